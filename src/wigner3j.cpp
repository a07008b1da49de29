// Wigner 3j symbol: selection rules, then either the closed form for zero
// projections or Racah's single sum over a common denominator.
#include "internal.h"

using namespace tavrel;

namespace {

/* The summation range and the parameters of the 3j Racah sum's terms. */
struct racah_3j_range {
    i64 a, n2, n3, alpha, beta, kmin, kmax;
    racah_3j_range(i64 tj1, i64 tj2, i64 tj3, i64 tm1, i64 tm2)
        : a((tj1 + tj2 - tj3) / 2), n2((tj1 - tm1) / 2), n3((tj2 + tm2) / 2),
          alpha((tj3 - tj2 + tm1) / 2), beta((tj3 - tj1 - tm2) / 2),
          kmin(std::max({i64{0}, -alpha, -beta})), kmax(std::min({a, n2, n3})) {}
    bool empty() const { return kmax < kmin; }
};

bool selection_rules_hold(i64 tj1, i64 tj2, i64 tj3, i64 tm1, i64 tm2, i64 tm3) {
    if (tm1 + tm2 + tm3 != 0) return false;
    if (abs64(tm1) > tj1 || abs64(tm2) > tj2 || abs64(tm3) > tj3) return false;
    if (is_odd(tj1 - tm1) || is_odd(tj2 - tm2) || is_odd(tj3 - tm3)) return false;
    if (is_odd(tj1 + tj2 + tj3)) return false;
    return tj1 + tj2 >= tj3 && abs64(tj1 - tj2) <= tj3;
}

/* All projections zero:
 *   (-1)^g g! / ((g-j1)! (g-j2)! (g-j3)!) sqrt(a! b! c! / (J+1)!),  g = J/2. */
void closed_form(i64 tj1, i64 tj2, i64 tj3, tavrel_exact_t *out) {
    const i64 J = (tj1 + tj2 + tj3) / 2;
    if (is_odd(J)) {
        out->is_zero = 1;
        return;
    }
    const i64 g = J / 2;
    out->phase = is_odd(g) ? -1 : 1;
    tavrel_scratch_t *s = tavrel_scratch_acquire();
    const size_t w = word_budget(J + 5);
    bigint_ws_reserve(&s->ws, w);
    bigint_reserve(&out->sum, w);
    reserve_prefactor(out, w);

    pfrac_t *pre = &s->pf[0], *multinomial = &s->pf[1];
    pfrac_zero(pre);
    pfrac_mul_factorial(pre, fact_arg((tj1 + tj2 - tj3) / 2));
    pfrac_mul_factorial(pre, fact_arg((tj1 - tj2 + tj3) / 2));
    pfrac_mul_factorial(pre, fact_arg((-tj1 + tj2 + tj3) / 2));
    pfrac_div_factorial(pre, fact_arg(J + 1));

    pfrac_zero(multinomial);
    pfrac_mul_factorial(multinomial, fact_arg(g));
    pfrac_div_factorial(multinomial, fact_arg(g - tj1 / 2));
    pfrac_div_factorial(multinomial, fact_arg(g - tj2 / 2));
    pfrac_div_factorial(multinomial, fact_arg(g - tj3 / 2));

    bigint_set_u64(&out->sum, 1);
    pfrac_bigint_mul_prime_pow_array(&out->sum, multinomial->exps, multinomial->len, &s->ws);
    out->sum_sign = 1;
    set_sqrt_prefactor(out, pre, &s->ws);
    tavrel_scratch_relinquish(s);
}

/* Some projection non-zero: (-1)^((tj1-tj2-tm3)/2) sqrt(P) times the Racah
 * sum, the sum's common denominator multiplied into den. */
void sum_form(i64 tj1, i64 tj2, i64 tj3, i64 tm1, i64 tm2, i64 tm3, tavrel_exact_t *out) {
    if (racah_3j_range(tj1, tj2, tj3, tm1, tm2).empty()) {
        out->is_zero = 1;
        return;
    }
    out->phase = is_odd((tj1 - tj2 - tm3) / 2) ? -1 : 1;
    const i64 J = (tj1 + tj2 + tj3) / 2;
    const size_t w = word_budget(J + 5);
    tavrel_scratch_t *s = tavrel_scratch_acquire();
    bigint_ws_reserve(&s->ws, w);
    pfrac_zero(&s->pf[0]);
    tavrel_scratch_lcm_clear(s, 0);
    for (int i = 0; i < 3; ++i) {
        bigint_set_zero(&s->tmp[i]);
        bigint_reserve(&s->tmp[i], w);
    }

    pfrac_t *pre = &s->pf[0];
    for (i64 n :
         {(tj1 + tj2 - tj3) / 2, (tj1 - tj2 + tj3) / 2, (-tj1 + tj2 + tj3) / 2, (tj1 + tm1) / 2,
          (tj1 - tm1) / 2, (tj2 + tm2) / 2, (tj2 - tm2) / 2, (tj3 + tm3) / 2, (tj3 - tm3) / 2})
        pfrac_mul_factorial(pre, fact_arg(n));
    pfrac_div_factorial(pre, fact_arg(J + 1));

    int len = 0;
    racah_3j_sum(tj1, tj2, tj3, tm1, tm2, &out->sum, &out->sum_sign, s->lcm[0], &len, &s->tmp[0],
                 &s->tmp[1], &s->tmp[2], s, &s->ws);
    tavrel_scratch_lcm_dirty(s, 0, len);

    reserve_prefactor(out, w);
    set_sqrt_prefactor(out, pre, &s->ws);
    pfrac_bigint_mul_prime_pow_array(&out->den, s->lcm[0], len, &s->ws);
    tavrel_scratch_relinquish(s);
}

} // namespace

namespace tavrel {

/* Algorithm: every term's denominator d(k) is held factorised; their
 * exponent-wise maximum is the LCM M.  Only the first term M / d(kmin) is
 * built from primes; each next one follows by one word multiplication and
 * one exact word division, and even and odd terms go to separate
 * non-negative sums that are subtracted once. */
void racah_3j_sum(i64 tj1, i64 tj2, i64 tj3, i64 tm1, i64 tm2, bigint_t *out, int *sign,
                  int32_t *lcm, int *lcm_len, bigint_t *even, bigint_t *odd, bigint_t *term,
                  tavrel_scratch_t *s, bigint_ws_t *ws) {
    const racah_3j_range r(tj1, tj2, tj3, tm1, tm2);
    const i64 a = r.a, n2 = r.n2, n3 = r.n3, alpha = r.alpha, beta = r.beta;
    const i64 kmin = r.kmin, kmax = r.kmax;
    *lcm_len = 0;
    *sign = 1;
    if (kmax < kmin) {
        bigint_set_zero(out);
        return;
    }
    bigint_set_zero(even);
    bigint_set_zero(odd);
    tavrel_scratch_terms_reserve(s, 2);
    for (i64 k = kmin; k <= kmax; ++k) {
        pfrac_t *d = &s->terms[k == kmin ? 0 : 1];
        pfrac_zero(d);
        for (i64 n : {k, a - k, n2 - k, n3 - k, alpha + k, beta + k})
            pfrac_mul_factorial(d, fact_arg(n));
        lcm_raise(lcm, d->exps, d->len);
        *lcm_len = std::max(*lcm_len, d->len);
    }

    pfrac_lcm_scaled_product(term, lcm, s->terms[0].exps, -1, *lcm_len, ws);
    bigint_add(is_odd(kmin) ? odd : even, is_odd(kmin) ? odd : even, term);
    for (i64 k = kmin; k < kmax; ++k) {
        bigint_mul_u64(term, term, static_cast<uint64_t>((a - k) * (n2 - k) * (n3 - k)));
        bigint_div_u64_exact(term, term,
                             static_cast<uint64_t>((k + 1) * (alpha + k + 1) * (beta + k + 1)));
        bigint_t *acc = is_odd(k + 1) ? odd : even;
        bigint_add(acc, acc, term);
    }
    *sign = bigint_sub_signed(out, even, odd);
}

} // namespace tavrel

extern "C" {

void wigner3j_exact(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3, tavrel_exact_t *out) {
    tavrel_exact_reset(out);
    if (!selection_rules_hold(tj1, tj2, tj3, tm1, tm2, tm3)) {
        out->is_zero = 1;
        return;
    }
    if (tm1 == 0 && tm2 == 0 && tm3 == 0)
        closed_form(tj1, tj2, tj3, out);
    else
        sum_form(tj1, tj2, tj3, tm1, tm2, tm3, out);
}

float wigner3j_f(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3) {
    return evaluate_rounded<float>(
        [=](tavrel_exact_t *e) { wigner3j_exact(tj1, tj2, tj3, tm1, tm2, tm3, e); });
}

double wigner3j(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3) {
    return evaluate_rounded<double>(
        [=](tavrel_exact_t *e) { wigner3j_exact(tj1, tj2, tj3, tm1, tm2, tm3, e); });
}

long double wigner3j_l(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3) {
    return evaluate_rounded<long double>(
        [=](tavrel_exact_t *e) { wigner3j_exact(tj1, tj2, tj3, tm1, tm2, tm3, e); });
}

int wigner3j_exceeds_limits(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3) {
    if (!selection_rules_hold(tj1, tj2, tj3, tm1, tm2, tm3)) return 0;
    const i64 J = (i64{tj1} + tj2 + tj3) / 2;
    const bool zero_projections = tm1 == 0 && tm2 == 0 && tm3 == 0;
    if (zero_projections ? is_odd(J) : racah_3j_range(tj1, tj2, tj3, tm1, tm2).empty()) return 0;
    // Every factorial of either form is at most (J + 1)!.
    return J + 1 > MAX_FACTORIAL_ARG ? TAVREL_LIMIT_FACTORIAL : 0;
}

int wigner3j_max_factorial(int tj1, int tj2, int tj3, int, int, int) {
    return saturate((i64{tj1} + tj2 + tj3) / 2 + 1);
}

} // extern "C"
