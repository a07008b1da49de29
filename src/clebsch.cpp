// Clebsch-Gordan coefficients in the Condon-Shortley convention, from the
// exact 3j value before it is rounded.
#include "bounded.h"
#include "evaluator.h"
#include "word_rounding.h"

using namespace tavrel;

namespace {

/* Whether the projections can couple; -INT_MIN does not exist, and such
 * an M exceeds every J anyway. */
bool projections_add_up(int tm1, int tm2, int tM) {
    return i64{tm1} + tm2 == tM && tM != INT_MIN;
}

/* (-1)^(j1 - j2 + M), the sign that joins the 3j symbol. */
int coupling_sign(int tj1, int tj2, int tM) {
    return is_odd((i64{tj1} - tj2 + tM) / 2) ? -1 : 1;
}

template <typename T> T clebsch_gordan_rounded(int tj1, int tm1, int tj2, int tm2, int tJ, int tM) {
    if (exact_words w;
        !bounded_3j_may_apply(tj1, tj2, tJ) && clebsch_gordan_words(tj1, tm1, tj2, tm2, tJ, tM, &w))
        return words_to<T>(w);
    return bounded_or_exact<T>(
        [=](T *v) {
            return bounded_3j_may_apply(tj1, tj2, tJ) && projections_add_up(tm1, tm2, tM) &&
                   bounded_3j(tj1, tj2, tJ, tm1, tm2, -i64{tM}, i64{tJ} + 1,
                              coupling_sign(tj1, tj2, tM), v);
        },
        [=](tavrel_exact_t *e) { clebsch_gordan_exact(tj1, tm1, tj2, tm2, tJ, tM, e); });
}

} // namespace

/* The 3j's words times the sign, sqrt(2J + 1) multiplied in. */
bool tavrel::clebsch_gordan_words(int tj1, int tm1, int tj2, int tm2, int tJ, int tM,
                                  exact_words *w) {
    *w = {};
    if (!projections_add_up(tm1, tm2, tM)) return true;
    if (!wigner3j_words(tj1, tj2, tJ, tm1, tm2, -tM, w)) return false;
    w->sign *= coupling_sign(tj1, tj2, tM);
    return w->sum == 0 || mul_sqrt_int_words(w, tJ + 1);
}

extern "C" {

/* <j1 m1; j2 m2 | J M> = (-1)^(j1 - j2 + M) sqrt(2J + 1) 3j(j1 j2 J; m1 m2 -M). */
void clebsch_gordan_exact(int tj1, int tm1, int tj2, int tm2, int tJ, int tM, tavrel_exact_t *out) {
    if (!projections_add_up(tm1, tm2, tM)) {
        tavrel_exact_reset(out);
        out->is_zero = 1;
        return;
    }
    wigner3j_exact(tj1, tj2, tJ, tm1, tm2, -tM, out);
    if (out->is_zero) return;
    out->phase *= coupling_sign(tj1, tj2, tM);
    tavrel_exact_mul_sqrt_int(out, tJ + 1);
}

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
    if (!projections_add_up(tm1, tm2, tM)) return 0;
    return wigner3j_exceeds_limits(tj1, tj2, tJ, tm1, tm2, -tM);
}

int clebsch_gordan_max_factorial(int tj1, int, int tj2, int, int tJ, int) {
    return wigner3j_max_factorial(tj1, tj2, tJ, 0, 0, 0); // the bound ignores projections
}

} // extern "C"
