// The unitary matrix expressing the real spherical harmonics in the complex
// ones, stored transposed: entry p*n + q is U[q - l, p - l].
#include "tavrel.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

template <typename T> T inv_sqrt2();
template <> float inv_sqrt2<float>() {
    return std::bit_cast<float>(uint32_t{0x3F3504F3});
}
template <> double inv_sqrt2<double>() {
    return std::bit_cast<double>(uint64_t{0x3FE6A09E667F3BCD});
}
template <> long double inv_sqrt2<long double>() {
    return 1.0L / std::sqrt(2.0L);
}

/* S_l,0 = Y_l^0;  S_l,m = (Y_l^-m + (-1)^m Y_l^m) / sqrt 2 for m > 0;
 * S_l,m = i (Y_l^m - (-1)^|m| Y_l^-m) / sqrt 2 for m < 0.
 * out holds (2l+1)^2 (real, imaginary) pairs.  An l whose matrix size does
 * not fit the integer types is rejected before anything is written. */
template <typename T> void fill_basis_matrix(int l, T *out) {
    if (l < 0 || !out || l > (INT_MAX - 1) / 2) return;
    const size_t n = 2 * static_cast<size_t>(l) + 1;
    size_t bytes;
    if (__builtin_mul_overflow(n, n, &bytes) ||
        __builtin_mul_overflow(bytes, 2 * sizeof(T), &bytes))
        return;
    std::memset(out, 0, bytes); // also the padding of the extended type's slots
    const T r = inv_sqrt2<T>();
    auto re = [&](size_t p, size_t q) -> T & { return out[2 * (p * n + q)]; };
    auto im = [&](size_t p, size_t q) -> T & { return out[2 * (p * n + q) + 1]; };
    const size_t L = static_cast<size_t>(l);
    re(L, L) = 1;
    for (size_t k = 1; k <= L; ++k) {
        const bool odd = k & 1;
        // S_l,k (cosine type), column L + k.
        re(L - k, L + k) = r;
        re(L + k, L + k) = odd ? -r : r;
        // S_l,-k (sine type), column L - k.
        im(L - k, L - k) = r;
        im(L + k, L - k) = odd ? r : -r;
    }
}

} // namespace

extern "C" {

void tavrel_real_ylm_in_complex_ylm_f(int l, float *out) {
    fill_basis_matrix(l, out);
}
void tavrel_real_ylm_in_complex_ylm(int l, double *out) {
    fill_basis_matrix(l, out);
}
void tavrel_real_ylm_in_complex_ylm_l(int l, long double *out) {
    fill_basis_matrix(l, out);
}

} // extern "C"
