// Wigner 3j symbol: selection rules, then either the closed form for zero
// projections or Racah's single sum over a common denominator.
#include "evaluator.h"
#include "racah_sums.h"

using namespace tavrel;

namespace {

bool selection_rules_hold(i64 tj1, i64 tj2, i64 tj3, i64 tm1, i64 tm2, i64 tm3) {
    if (tm1 + tm2 + tm3 != 0) return false;
    if (abs64(tm1) > tj1 || abs64(tm2) > tj2 || abs64(tm3) > tj3) return false;
    if (is_odd(tj1 - tm1) || is_odd(tj2 - tm2) || is_odd(tj3 - tm3)) return false;
    if (is_odd(tj1 + tj2 + tj3)) return false;
    return tj1 + tj2 >= tj3 && abs64(tj1 - tj2) <= tj3;
}

/* All projections zero:
 *   (-1)^g g! / ((g-j1)! (g-j2)! (g-j3)!) sqrt(a! b! c! / (J+1)!),  g = J/2. */
template <typename Vec>
void closed_form_with(i64 tj1, i64 tj2, i64 tj3, Vec &pre, Vec &multinomial, tavrel_exact_t *out,
                      bigint_ws_t *ws) {
    const i64 J = (tj1 + tj2 + tj3) / 2, g = J / 2;
    pre.zero();
    pre.mul((tj1 + tj2 - tj3) / 2);
    pre.mul((tj1 - tj2 + tj3) / 2);
    pre.mul((-tj1 + tj2 + tj3) / 2);
    pre.div(J + 1);

    if (J + 1 <= WORD_FACTORIALS) {
        // g! / ((g-j1)! (g-j2)! (g-j3)!), whose three parts add up to g.
        bigint_set_u64(&out->sum, binomial(g, g - tj1 / 2) * binomial(tj1 / 2, g - tj2 / 2));
    } else {
        multinomial.zero(); // every exponent of a multinomial coefficient is >= 0
        multinomial.mul(g);
        multinomial.div(g - tj1 / 2);
        multinomial.div(g - tj2 / 2);
        multinomial.div(g - tj3 / 2);
        set_prime_powers(&out->sum, multinomial.len(), ws, [&](int i) { return multinomial[i]; });
    }
    out->sum_sign = 1;
    set_sqrt_prefactor(out, pre, ws);
}

void closed_form(i64 tj1, i64 tj2, i64 tj3, tavrel_exact_t *out) {
    const i64 J = (tj1 + tj2 + tj3) / 2;
    if (is_odd(J)) {
        out->is_zero = 1;
        return;
    }
    out->phase = is_odd(J / 2) ? -1 : 1;
    tavrel_scratch_t *s = tavrel_scratch_acquire();
    const bool compact = on_compact_vectors(J + 1, [&](auto lanes, int used) {
        compact_vec<lanes> pre(used), multinomial(used);
        closed_form_with(tj1, tj2, tj3, pre, multinomial, out, &s->ws);
    });
    if (!compact) {
        const size_t w = word_budget(J + 5);
        bigint_ws_reserve(&s->ws, w);
        bigint_reserve(&out->sum, w);
        reserve_prefactor(out, w);
        wide_vec pre{&s->pf[0]}, multinomial{&s->pf[1]};
        closed_form_with(tj1, tj2, tj3, pre, multinomial, out, &s->ws);
    }
    tavrel_scratch_relinquish(s);
}

/* Some projection non-zero: (-1)^((tj1-tj2-tm3)/2) sqrt(P) times the Racah
 * sum, the sum's common denominator multiplied into den. */
template <typename Vec, typename Lcm>
void sum_form_with(i64 tj1, i64 tj2, i64 tj3, i64 tm1, i64 tm2, i64 tm3, Vec &pre, Vec &d0, Vec &d,
                   Lcm &lcm, tavrel_exact_t *out, tavrel_scratch_t *s) {
    pre.zero();
    for (i64 n :
         {(tj1 + tj2 - tj3) / 2, (tj1 - tj2 + tj3) / 2, (-tj1 + tj2 + tj3) / 2, (tj1 + tm1) / 2,
          (tj1 - tm1) / 2, (tj2 + tm2) / 2, (tj2 - tm2) / 2, (tj3 + tm3) / 2, (tj3 - tm3) / 2})
        pre.mul(n);
    pre.div((tj1 + tj2 + tj3) / 2 + 1);

    const racah_3j_range range(tj1, tj2, tj3, tm1, tm2);
    if ((tj1 + tj2 + tj3) / 2 + 1 <= WORD_FACTORIALS) {
        const u128 L = racah_3j_sum_in_words(range, &out->sum, &out->sum_sign);
        set_sqrt_prefactor(out, pre, &s->ws);
        mul_u128(&out->den, L, &s->tmp[0], &s->ws);
        return;
    }
    racah_3j_sum(range, &out->sum, &out->sum_sign, lcm, d0, d, &s->tmp[0], &s->tmp[1], &s->tmp[2],
                 &s->ws);
    set_sqrt_prefactor(out, pre, &s->ws);
    mul_prime_powers(&out->den, lcm.len, &s->ws, [&](int i) { return lcm[i]; });
}

void sum_form(i64 tj1, i64 tj2, i64 tj3, i64 tm1, i64 tm2, i64 tm3, tavrel_exact_t *out) {
    if (racah_3j_range(tj1, tj2, tj3, tm1, tm2).empty()) {
        out->is_zero = 1;
        return;
    }
    out->phase = is_odd((tj1 - tj2 - tm3) / 2) ? -1 : 1;
    const i64 J = (tj1 + tj2 + tj3) / 2;
    tavrel_scratch_t *s = tavrel_scratch_acquire();
    const bool compact = on_compact_vectors(J + 1, [&](auto lanes, int used) {
        compact_vec<lanes> pre(used), d0(used), d(used);
        compact_lcm<lanes> lcm;
        sum_form_with(tj1, tj2, tj3, tm1, tm2, tm3, pre, d0, d, lcm, out, s);
    });
    if (!compact) {
        const size_t w = word_budget(J + 5);
        bigint_ws_reserve(&s->ws, w);
        tavrel_scratch_lcm_clear(s, 0);
        for (int i = 0; i < 3; ++i) bigint_reserve(&s->tmp[i], w);
        reserve_prefactor(out, w);
        tavrel_scratch_terms_reserve(s, 2);
        wide_vec pre{&s->pf[0]}, d0{&s->terms[0]}, d{&s->terms[1]};
        wide_lcm lcm{s->lcm[0]};
        sum_form_with(tj1, tj2, tj3, tm1, tm2, tm3, pre, d0, d, lcm, out, s);
        tavrel_scratch_lcm_dirty(s, 0, lcm.len);
    }
    tavrel_scratch_relinquish(s);
}

} // namespace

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
