// Scaling by a power of two, and the rounding of an exact value from its
// integers' splits, in the three precisions.
#ifndef TAVREL_FLOAT_SCALE_H
#define TAVREL_FLOAT_SCALE_H

#include "tavrel_arithmetic.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace tavrel {

/* bigint_frexpf, bigint_frexp or bigint_frexpl, by the precision T. */
template <typename T> T bigint_frexp_in(const bigint_t *a, int *e) {
    if constexpr (std::is_same_v<T, float>)
        return bigint_frexpf(a, e);
    else if constexpr (std::is_same_v<T, double>)
        return bigint_frexp(a, e);
    else
        return bigint_frexpl(a, e);
}

/* x * 2^e, as ldexp gives it.  Where 2^e is a normal number of T the
 * product is that same single rounding, without the library call. */
inline float scale2(float x, int e) {
    if (e >= -126 && e <= 127)
        return x * std::bit_cast<float>(static_cast<uint32_t>(e + 127) << 23);
    return std::ldexp(x, e);
}
inline double scale2(double x, int e) {
    if (e >= -1022 && e <= 1023)
        return x * std::bit_cast<double>(static_cast<uint64_t>(e + 1023) << 52);
    return std::ldexp(x, e);
}
inline long double scale2(long double x, int e) {
    return std::ldexp(x, e);
}

/* sqrt(2) rounded to T. */
template <typename T> T sqrt_two();
template <> inline float sqrt_two<float>() {
    return std::bit_cast<float>(uint32_t{0x3FB504F3});
}
template <> inline double sqrt_two<double>() {
    return std::bit_cast<double>(uint64_t{0x3FF6A09E667F3BCD});
}
template <> inline long double sqrt_two<long double>() {
    return std::sqrt(2.0L);
}

/* A positive integer as m 2^e, m in [1/2, 1) rounded to T. */
template <typename T> struct split_int {
    T m;
    int e;
};

/* sum (num / den) sqrt(sqrt_num / sqrt_den) from the splits of its five
 * integers.  Every operation is one rounding in T; the order is part of the
 * result, so it is not to be rearranged.  The integers may lie far outside
 * T's range, so the exponents are combined as integers; the odd half
 * exponent of the square root is folded in through sqrt2, sqrt(2) in T. */
template <typename T>
T combine_splits(split_int<T> sum, split_int<T> num, split_int<T> den, split_int<T> sqrt_num,
                 split_int<T> sqrt_den, T sqrt2) {
    T r = num.m / den.m;
    r = r * sum.m;
    T q = sqrt_num.m / sqrt_den.m;
    q = std::sqrt(q);
    T v = q * r;

    int e = num.e + sum.e - den.e;
    const int d = sqrt_num.e - sqrt_den.e;
    if (d % 2 == 0) {
        e += d / 2;
    } else if (d > 0) {
        v = v * sqrt2;
        e += (d - 1) / 2;
    } else {
        v = v / sqrt2;
        e += (d + 1) / 2;
    }
    return scale2(v, e);
}

} // namespace tavrel

#endif
