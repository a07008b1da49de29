// Wigner 6j symbol by Racah's single sum: the four triangle coefficients
// under one square root, times an alternating sum over a common denominator.
#include "internal.h"

using namespace tavrel;

namespace tavrel {

/* Algorithm: with the triad sums alpha_i and quad sums beta_i,
 *   R = sum over t of (-1)^t (t+1)! / (prod (t - alpha_i)! prod (beta_i - t)!).
 * The term denominators are held factorised and their exponent-wise maximum
 * is L; the first term L T_tmin is built from primes and each next one by
 * one word multiplication and one exact word division.  Only terms[0] (the
 * first term) and terms[1] (the term being examined) are kept. */
void racah_6j_sum(i64 tj1, i64 tj2, i64 tj3, i64 tj4, i64 tj5, i64 tj6, bigint_t *out, int *sign,
                  int32_t *lcm, int *lcm_len, bigint_t *pos, bigint_t *neg, bigint_t *term,
                  tavrel_scratch_t *s, bigint_ws_t *ws) {
    const i64 alpha[4] = {(tj1 + tj2 + tj3) / 2, (tj1 + tj5 + tj6) / 2, (tj2 + tj4 + tj6) / 2,
                          (tj3 + tj4 + tj5) / 2};
    const i64 beta[3] = {(tj1 + tj2 + tj4 + tj5) / 2, (tj2 + tj3 + tj5 + tj6) / 2,
                         (tj1 + tj3 + tj4 + tj6) / 2};
    const i64 tmin = *std::max_element(alpha, alpha + 4);
    const i64 tmax = *std::min_element(beta, beta + 3);

    std::fill(lcm, lcm + *lcm_len, 0);
    bigint_set_zero(pos);
    bigint_set_zero(neg);
    tavrel_scratch_terms_reserve(s, 2);
    int len = 0;
    for (i64 t = tmin; t <= tmax; ++t) {
        pfrac_t *q = &s->terms[t == tmin ? 0 : 1];
        pfrac_zero(q);
        for (i64 a : alpha) div_factorial(q, t - a);
        for (i64 b : beta) div_factorial(q, b - t);
        mul_factorial(q, t + 1);
        for (int k = 0; k < q->len; ++k) lcm[k] = std::max(lcm[k], -q->exps[k]);
        len = std::max(len, q->len);
    }

    pfrac_lcm_scaled_product(term, lcm, s->terms[0].exps, 1, len, ws);
    bigint_add(is_odd(tmin) ? neg : pos, is_odd(tmin) ? neg : pos, term);
    for (i64 t = tmin; t < tmax; ++t) {
        const i64 up = (t + 2) * (beta[0] - t) * (beta[1] - t) * (beta[2] - t);
        const i64 down =
            (t + 1 - alpha[0]) * (t + 1 - alpha[1]) * (t + 1 - alpha[2]) * (t + 1 - alpha[3]);
        bigint_mul_u64(term, term, static_cast<uint64_t>(up));
        bigint_div_u64_exact(term, term, static_cast<uint64_t>(down));
        bigint_t *acc = is_odd(t) ? pos : neg;
        bigint_add(acc, acc, term);
    }
    *sign = bigint_sub_signed(out, pos, neg);
    *lcm_len = len;
}

} // namespace tavrel

extern "C" {

void wigner6j_exact(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, tavrel_exact_t *out) {
    tavrel_exact_reset(out);
    const i64 triads[4][3] = {{tj1, tj2, tj3}, {tj1, tj5, tj6}, {tj2, tj4, tj6}, {tj3, tj4, tj5}};
    if (!triads_hold(triads)) {
        out->is_zero = 1;
        return;
    }
    out->phase = 1;
    const size_t w = word_budget((i64{tj1} + tj2 + tj3 + tj4 + tj5 + tj6) / 2 + 5);
    tavrel_scratch_t *s = tavrel_scratch_acquire();
    bigint_ws_reserve(&s->ws, w);
    pfrac_zero(&s->pf[0]);
    tavrel_scratch_lcm_clear(s, 0);
    for (int i = 0; i < 3; ++i) {
        bigint_set_zero(&s->tmp[i]);
        bigint_reserve(&s->tmp[i], w);
    }
    for (const auto &t : triads) mul_triangle(&s->pf[0], t[0], t[1], t[2]);

    int len = 0;
    racah_6j_sum(tj1, tj2, tj3, tj4, tj5, tj6, &out->sum, &out->sum_sign, s->lcm[0], &len,
                 &s->tmp[0], &s->tmp[1], &s->tmp[2], s, &s->ws);
    tavrel_scratch_lcm_dirty(s, 0, len);

    reserve_prefactor(out, w);
    set_sqrt_prefactor(out, &s->pf[0], &s->ws);
    pfrac_bigint_mul_prime_pow_array(&out->den, s->lcm[0], len, &s->ws);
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
