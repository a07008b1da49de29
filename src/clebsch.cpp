// Clebsch-Gordan coefficients in the Condon-Shortley convention, from the
// exact 3j value before it is rounded.
#include "internal.h"

using namespace tavrel;

namespace {

/* <j1 m1; j2 m2 | J M> = (-1)^(j1 - j2 + M) sqrt(2J + 1) 3j(j1 j2 J; m1 m2 -M). */
template <typename T> T clebsch_gordan_rounded(int tj1, int tm1, int tj2, int tm2, int tJ, int tM) {
    tavrel_scratch_t *s = tavrel_scratch_acquire();
    tavrel_exact_t *e = &s->exact;
    // -INT_MIN does not exist, and such an M exceeds every J anyway.
    if (i64{tm1} + tm2 != tM || tM == INT_MIN) {
        tavrel_exact_reset(e);
        e->is_zero = 1;
    } else {
        wigner3j_exact(tj1, tj2, tJ, tm1, tm2, -tM, e);
        if (!e->is_zero) {
            if (is_odd((i64{tj1} - tj2 + tM) / 2)) e->phase = -e->phase;
            tavrel_exact_mul_sqrt_int(e, tJ + 1);
        }
    }
    const T v = round_exact<T>(e);
    tavrel_scratch_relinquish(s);
    return v;
}

} // namespace

extern "C" {

float clebsch_gordan_f(int tj1, int tm1, int tj2, int tm2, int tJ, int tM) {
    return clebsch_gordan_rounded<float>(tj1, tm1, tj2, tm2, tJ, tM);
}

double clebsch_gordan(int tj1, int tm1, int tj2, int tm2, int tJ, int tM) {
    return clebsch_gordan_rounded<double>(tj1, tm1, tj2, tm2, tJ, tM);
}

long double clebsch_gordan_l(int tj1, int tm1, int tj2, int tm2, int tJ, int tM) {
    return clebsch_gordan_rounded<long double>(tj1, tm1, tj2, tm2, tJ, tM);
}

int clebsch_gordan_exceeds_limits(int tj1, int tm1, int tj2, int tm2, int tJ, int tM) {
    if (i64{tm1} + tm2 != tM || tM == INT_MIN) return 0;
    return wigner3j_exceeds_limits(tj1, tj2, tJ, tm1, tm2, -tM);
}

int clebsch_gordan_max_factorial(int tj1, int, int tj2, int, int tJ, int) {
    return wigner3j_max_factorial(tj1, tj2, tJ, 0, 0, 0); // the bound ignores projections
}

} // extern "C"
