// Racah W coefficients: the 6j symbol times a sign.
#include "basics.h"

using namespace tavrel;

namespace {

template <typename T> T wigner6j_rounded(int a, int b, int c, int d, int e, int f);
template <> float wigner6j_rounded<float>(int a, int b, int c, int d, int e, int f) {
    return wigner6j_f(a, b, c, d, e, f);
}
template <> double wigner6j_rounded<double>(int a, int b, int c, int d, int e, int f) {
    return wigner6j(a, b, c, d, e, f);
}
template <> long double wigner6j_rounded<long double>(int a, int b, int c, int d, int e, int f) {
    return wigner6j_l(a, b, c, d, e, f);
}

/* W(j1 j2 J j3; j12 j23) = (-1)^(j1 + j2 + J + j3) {j1 j2 j12; j3 J j23}.  The
 * sign is applied after rounding, so a vanishing W with a negative sign is
 * -0.0. */
template <typename T> T racah_w_rounded(int tj1, int tj2, int tJ, int tj3, int tj12, int tj23) {
    const T sign = is_odd((i64{tj1} + tj2 + tJ + tj3) / 2) ? T(-1) : T(1);
    return wigner6j_rounded<T>(tj1, tj2, tj12, tj3, tJ, tj23) * sign;
}

} // namespace

extern "C" {

void racah_w_exact(int tj1, int tj2, int tJ, int tj3, int tj12, int tj23, tavrel_exact_t *out) {
    wigner6j_exact(tj1, tj2, tj12, tj3, tJ, tj23, out);
    if (!out->is_zero && is_odd((i64{tj1} + tj2 + tJ + tj3) / 2)) out->phase = -out->phase;
}

float racah_w_f(int tj1, int tj2, int tJ, int tj3, int tj12, int tj23) {
    return racah_w_rounded<float>(tj1, tj2, tJ, tj3, tj12, tj23);
}

double racah_w(int tj1, int tj2, int tJ, int tj3, int tj12, int tj23) {
    return racah_w_rounded<double>(tj1, tj2, tJ, tj3, tj12, tj23);
}

long double racah_w_l(int tj1, int tj2, int tJ, int tj3, int tj12, int tj23) {
    return racah_w_rounded<long double>(tj1, tj2, tJ, tj3, tj12, tj23);
}

int racah_w_exceeds_limits(int tj1, int tj2, int tJ, int tj3, int tj12, int tj23) {
    return wigner6j_exceeds_limits(tj1, tj2, tj12, tj3, tJ, tj23);
}

int racah_w_max_factorial(int tj1, int tj2, int tJ, int tj3, int tj12, int tj23) {
    return wigner6j_max_factorial(tj1, tj2, tj12, tj3, tJ, tj23);
}

} // extern "C"
