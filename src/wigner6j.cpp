// Wigner 6j symbol by Racah's single sum: the four triangle coefficients
// under one square root, times an alternating sum over a common denominator.
#include "evaluator.h"
#include "racah_sums.h"

using namespace tavrel;

namespace {

/* The product of the four triangle coefficients under the square root,
 * times the Racah sum. */
template <typename Vec>
void wigner6j_with(const i64 (&tj)[6], Vec &pre, Vec &q0, Vec &q, tavrel_exact_t *out,
                   tavrel_scratch_t *s) {
    const i64 triads[4][3] = {
        {tj[0], tj[1], tj[2]}, {tj[0], tj[4], tj[5]}, {tj[1], tj[3], tj[5]}, {tj[2], tj[3], tj[4]}};
    pre.zero();
    for (const auto &t : triads) mul_triangle(pre, t[0], t[1], t[2]);
    racah_6j_sum(tj[0], tj[1], tj[2], tj[3], tj[4], tj[5], &out->sum, &out->sum_sign, q0, q,
                 &s->tmp[0], &s->tmp[1], &s->tmp[2], &s->ws);
    set_sqrt_prefactor(out, pre, &s->ws);
}

} // namespace

extern "C" {

void wigner6j_exact(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, tavrel_exact_t *out) {
    tavrel_exact_reset(out);
    const i64 triads[4][3] = {{tj1, tj2, tj3}, {tj1, tj5, tj6}, {tj2, tj4, tj6}, {tj3, tj4, tj5}};
    if (!triads_hold(triads)) {
        out->is_zero = 1;
        return;
    }
    out->phase = 1;
    const i64 tj[6] = {tj1, tj2, tj3, tj4, tj5, tj6};
    tavrel_scratch_t *s = tavrel_scratch_acquire();
    const bool compact = on_compact_vectors(six_j_largest_factorial(tj1, tj2, tj3, tj4, tj5, tj6),
                                            [&](auto lanes, int used) {
                                                compact_vec<lanes> pre(used), q0(used), q(used);
                                                wigner6j_with(tj, pre, q0, q, out, s);
                                            });
    if (!compact) {
        const size_t w = word_budget((i64{tj1} + tj2 + tj3 + tj4 + tj5 + tj6) / 2 + 5);
        bigint_ws_reserve(&s->ws, w);
        for (int i = 0; i < 3; ++i) bigint_reserve(&s->tmp[i], w);
        reserve_prefactor(out, w);
        tavrel_scratch_terms_reserve(s, 1);
        wide_vec pre{&s->pf[0]}, q0{&s->pf[1]}, q{&s->terms[0]};
        wigner6j_with(tj, pre, q0, q, out, s);
    }
    tavrel_scratch_relinquish(s);
}

float wigner6j_f(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    return evaluate_rounded<float>(
        [=](tavrel_exact_t *e) { wigner6j_exact(tj1, tj2, tj3, tj4, tj5, tj6, e); });
}

double wigner6j(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    return evaluate_rounded<double>(
        [=](tavrel_exact_t *e) { wigner6j_exact(tj1, tj2, tj3, tj4, tj5, tj6, e); });
}

long double wigner6j_l(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    return evaluate_rounded<long double>(
        [=](tavrel_exact_t *e) { wigner6j_exact(tj1, tj2, tj3, tj4, tj5, tj6, e); });
}

int wigner6j_exceeds_limits(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    const i64 triads[4][3] = {{tj1, tj2, tj3}, {tj1, tj5, tj6}, {tj2, tj4, tj6}, {tj3, tj4, tj5}};
    if (!triads_hold(triads)) return 0;
    return six_j_largest_factorial(tj1, tj2, tj3, tj4, tj5, tj6) > MAX_FACTORIAL_ARG
               ? TAVREL_LIMIT_FACTORIAL
               : 0;
}

int wigner6j_max_factorial(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    const i64 b1 = (i64{tj1} + tj2 + tj4 + tj5) / 2, b2 = (i64{tj2} + tj3 + tj5 + tj6) / 2,
              b3 = (i64{tj1} + tj3 + tj4 + tj6) / 2;
    return saturate(std::max({b1, b2, b3}) + 1);
}

} // extern "C"
