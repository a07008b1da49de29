// Wigner 3j symbols and the Clebsch-Gordan coefficients built on them:
// selection rules, then either the closed form for zero projections or
// Racah's single sum over a common denominator.
#include "racah_sums.h"
#include "route.h"

using namespace tavrel;

namespace {

bool selection_rules_hold(i64 tj1, i64 tj2, i64 tj3, i64 tm1, i64 tm2, i64 tm3) {
    if (tm1 + tm2 + tm3 != 0) return false;
    if (abs64(tm1) > tj1 || abs64(tm2) > tj2 || abs64(tm3) > tj3) return false;
    if (is_odd(tj1 - tm1) || is_odd(tj2 - tm2) || is_odd(tj3 - tm3)) return false;
    if (is_odd(tj1 + tj2 + tj3)) return false;
    return tj1 + tj2 >= tj3 && abs64(tj1 - tj2) <= tj3;
}

bool zero_projections(i64 tm1, i64 tm2, i64 tm3) {
    return tm1 == 0 && tm2 == 0 && tm3 == 0;
}

/* Every factorial of either form is at most (J + 1)!.  The sum L S and the
 * prefactor's integers stay below (J + 1)! times a few small factors: a
 * budget of (J + 5)! holds them. */
[[gnu::always_inline]] inline plan plan_3j(i64 tj1, i64 tj2, i64 tj3, i64 tm1, i64 tm2, i64 tm3) {
    plan p;
    const i64 J = (tj1 + tj2 + tj3) / 2;
    p.factorial_bound = J + 1; // the bound ignores projections
    if (!selection_rules_hold(tj1, tj2, tj3, tm1, tm2, tm3)) return p;
    if (zero_projections(tm1, tm2, tm3) && is_odd(J)) return p;
    return evaluation_plan(p, J + 1, 0, J + 5);
}

/* The closed form's phase, the exponents under its square root, and its
 * multinomial coefficient (every exponent >= 0), g = J/2. */
int closed_form_phase(i64 tj1, i64 tj2, i64 tj3) {
    return is_odd((tj1 + tj2 + tj3) / 4) ? -1 : 1;
}
template <typename Vec> void closed_form_prefactor(Vec &pre, i64 tj1, i64 tj2, i64 tj3) {
    pre.zero();
    pre.mul((tj1 + tj2 - tj3) / 2);
    pre.mul((tj1 - tj2 + tj3) / 2);
    pre.mul((-tj1 + tj2 + tj3) / 2);
    pre.div((tj1 + tj2 + tj3) / 2 + 1);
}
template <typename Vec> void closed_form_multinomial(Vec &m, i64 g, i64 tj1, i64 tj2, i64 tj3) {
    m.zero();
    m.mul(g);
    m.div(g - tj1 / 2);
    m.div(g - tj2 / 2);
    m.div(g - tj3 / 2);
}

/* The sum form's phase and the exponents under its square root (inlined,
 * so that a compact vector stays in registers). */
int sum_form_phase(i64 tj1, i64 tj2, i64 tm3) {
    return is_odd((tj1 - tj2 - tm3) / 2) ? -1 : 1;
}
template <typename Vec>
[[gnu::always_inline]] inline void sum_form_prefactor(Vec &pre, i64 tj1, i64 tj2, i64 tj3, i64 tm1,
                                                      i64 tm2, i64 tm3) {
    pre.zero();
    // The selection rules make every sum even and non-negative: halved by shifts.
    for (i64 n :
         {(tj1 + tj2 - tj3) >> 1, (tj1 - tj2 + tj3) >> 1, (-tj1 + tj2 + tj3) >> 1, (tj1 + tm1) >> 1,
          (tj1 - tm1) >> 1, (tj2 + tm2) >> 1, (tj2 - tm2) >> 1, (tj3 + tm3) >> 1, (tj3 - tm3) >> 1})
        pre.mul(n);
    pre.div(((tj1 + tj2 + tj3) >> 1) + 1);
}

/* All projections zero:
 *   (-1)^g g! / ((g-j1)! (g-j2)! (g-j3)!) sqrt(a! b! c! / (J+1)!),  g = J/2. */
template <typename Vectors>
void closed_form(i64 tj1, i64 tj2, i64 tj3, Vectors v, tavrel_exact_t *out, frame &f) {
    const i64 J = (tj1 + tj2 + tj3) / 2, g = J / 2;
    out->phase = closed_form_phase(tj1, tj2, tj3);
    auto pre = v.vec();
    closed_form_prefactor(pre, tj1, tj2, tj3);

    auto multinomial = v.vec();
    closed_form_multinomial(multinomial, g, tj1, tj2, tj3);
    set_prime_powers(&out->sum, multinomial.len(), f.ws(), [&](int i) { return multinomial[i]; });
    out->sum_sign = 1;
    set_sqrt_prefactor<true>(out, pre, f.ws()); // a triangle coefficient
}

/* Some projection non-zero: (-1)^((tj1-tj2-tm3)/2) sqrt(P) times the Racah
 * sum, the sum's common denominator multiplied into den. */
template <typename Vectors>
void sum_form(i64 tj1, i64 tj2, i64 tj3, i64 tm1, i64 tm2, i64 tm3, Vectors v, tavrel_exact_t *out,
              frame &f) {
    out->phase = sum_form_phase(tj1, tj2, tm3);
    auto pre = v.vec();
    sum_form_prefactor(pre, tj1, tj2, tj3, tm1, tm2, tm3);

    const racah_3j_range range(tj1, tj2, tj3, tm1, tm2);
    auto d0 = v.vec(), d = v.vec();
    auto &&lcm = v.lcm();
    bigint_t *even = f.integer(), *odd = f.integer(), *term = f.integer();
    racah_3j_sum(range, &out->sum, &out->sum_sign, lcm, d0, d, even, odd, term, f.ws());
    set_sqrt_prefactor(out, pre, f.ws());
    mul_prime_powers(&out->den, lcm.len, f.ws(), [&](int i) { return lcm[i]; });
}

/* The nine sums of the selection rules are the doubled arguments of the
 * factorials under the root, so the rules and the prefactor come from one
 * table row each. */
bool wigner3j_words(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3, exact_words *w) {
    const i64 sums[9] = {i64{tj1} + tj2 - tj3, i64{tj1} - tj2 + tj3, i64{tj2} + tj3 - tj1,
                         i64{tj1} + tm1,       i64{tj1} - tm1,       i64{tj2} + tm2,
                         i64{tj2} - tm2,       i64{tj3} + tm3,       i64{tj3} - tm3};
    // Negative if a sum is, odd if one is; an unrolled OR, which the
    // compiler would otherwise vectorise through stores and wider loads.
    const i64 any =
        sums[0] | sums[1] | sums[2] | sums[3] | sums[4] | sums[5] | sums[6] | sums[7] | sums[8];
    const i64 J = (sums[0] + sums[1] + sums[2]) >> 1;
    const bool zero = any < 0 || is_odd(any) || i64{tm1} + tm2 + tm3 != 0;
    TAVREL_ASSERT(zero || J < WORD_FACTORIALS); // the route's choice: (J + 1)! in the words
    *w = {};
    if (zero) return true;
    byte_lanes pre = -reinterpret_cast<byte_lanes>(factorial_exponents(J + 1));
    const auto mul = [&pre](i64 s) {
        pre += reinterpret_cast<byte_lanes>(factorial_exponents(s >> 1));
    };
    uint64_t p[4];
    if (zero_projections(tm1, tm2, tm3)) {
        if (is_odd(J)) return true;
        for (int i = 0; i < 3; ++i) mul(sums[i]);
        if (!split_byte_exponents(pre, p)) return false;
        const i64 g = J / 2;
        *w = {binomial(g, g - tj1 / 2) * binomial(tj1 / 2, g - tj2 / 2),
              p[0],
              p[1],
              p[2],
              p[3],
              closed_form_phase(tj1, tj2, tj3)};
        return true;
    }
    const racah_3j_range range(tj1, tj2, tj3, tm1, tm2);
    for (i64 s : sums) mul(s);
    uint64_t sum, L, den;
    int sum_sign;
    if (!split_byte_exponents(pre, p) || !racah_3j_sum_in_bytes(range, &sum, &sum_sign, &L) ||
        __builtin_mul_overflow(p[1], L, &den))
        return false;
    *w = {sum, p[0], den, p[2], p[3], sum_sign * sum_form_phase(tj1, tj2, tm3)};
    return true;
}

/* Whether the bounded path may apply, by the largest factorial (J + 1)!,
 * at least its minimum and within the table: tested from the j alone, so
 * that a small symbol does not pay for the call, nor a huge one form its
 * arguments (2J + 1 can leave the int range). */
bool bounded_3j_may_apply(i64 tj1, i64 tj2, i64 tj3) {
    const i64 twice_j = tj1 + tj2 + tj3;
    return twice_j >= 2 * (BOUNDED_MIN_FACTORIAL_3J - 1) && twice_j <= 2 * (MAX_FACTORIAL_ARG - 1);
}

/* The 3j symbol times sign sqrt(sqrt_factor), rounded from bounded
 * integers (the Clebsch-Gordan coefficients build on it), or false where
 * they do not decide it. */
template <typename T>
bool bounded_3j(i64 tj1, i64 tj2, i64 tj3, i64 tm1, i64 tm2, i64 tm3, i64 sqrt_factor, int sign,
                T *v) {
    TAVREL_ASSERT(bounded_3j_may_apply(tj1, tj2, tj3)); // the route's choice
    const plan p = plan_3j(tj1, tj2, tj3, tm1, tm2, tm3);
    if (!bounded_applies(p, BOUNDED_MIN_FACTORIAL_3J)) return false;
    TAVREL_ASSERT(sqrt_factor >= 1 && sqrt_factor <= INT_MAX); // a j of a valid symbol
    frame f(p);
    const wide_vectors vectors{f};
    auto pre = vectors.vec();
    split_int<T> s;
    if (zero_projections(tm1, tm2, tm3)) {
        auto multinomial = vectors.vec();
        closed_form_prefactor(pre, tj1, tj2, tj3);
        closed_form_multinomial(multinomial, (tj1 + tj2 + tj3) / 4, tj1, tj2, tj3);
        const bounded_real sum = bounded_prime_powers(BOUNDED_PREFACTOR_WORDS, multinomial.len(),
                                                      [&](int i) { return multinomial[i]; });
        bounded_prefactor prefactor(pre);
        prefactor.mul_sqrt_int(static_cast<int>(sqrt_factor));
        return bounded_split(sum, &s) &&
               bounded_round(s, sign * closed_form_phase(tj1, tj2, tj3), prefactor, v);
    }
    sum_form_prefactor(pre, tj1, tj2, tj3, tm1, tm2, tm3);
    const racah_3j_range range(tj1, tj2, tj3, tm1, tm2);
    auto d0 = vectors.vec(), d = vectors.vec();
    auto &lcm = vectors.lcm();
    racah_3j_denominators(range, lcm, d0, d);
    // The common denominator L multiplies the sum and den alike.
    bounded_prefactor prefactor(pre, lcm.len, [&](int i) { return lcm[i]; });
    prefactor.mul_sqrt_int(static_cast<int>(sqrt_factor));
    const bounded_sum sum(
        range.kmin, range.kmax,
        [&](bounded_real *x) {
            *x = bounded_prime_powers(x->words, lcm.len, [&](int i) { return lcm[i] - d0[i]; });
        },
        [&](bounded_real *x) { // d holds d(kmax)
            *x = bounded_prime_powers(x->words, lcm.len, [&](int i) { return lcm[i] - d[i]; });
        },
        [&](i64 k) { return range.ratio(k); },
        bounded_value_guess(p.largest_factorial) - prefactor.log2_value());
    int sum_sign;
    return sum.split(&s, &sum_sign) &&
           bounded_round(s, sign * sum_sign * sum_form_phase(tj1, tj2, tm3), prefactor, v);
}

/* The 3j's first route, from its three j. */
[[gnu::always_inline]] inline route route_3j(i64 tj1, i64 tj2, i64 tj3) {
    if (tj1 + tj2 + tj3 < 2 * WORD_FACTORIALS) return route::words; // (J + 1)! in the words
    return bounded_3j_may_apply(tj1, tj2, tj3) ? route::bounded : route::exact;
}

/* Every field of a symbol planned non-zero. */
void exact_3j(const plan &p, i64 tj1, i64 tj2, i64 tj3, i64 tm1, i64 tm2, i64 tm3,
              tavrel_exact_t *out) {
    frame f(p);
    f.reserve(out, zero_projections(tm1, tm2, tm3) ? 1 : 0, 1);
    on_vectors(p, f, [&](auto v) {
        if (zero_projections(tm1, tm2, tm3))
            closed_form(tj1, tj2, tj3, v, out, f);
        else
            sum_form(tj1, tj2, tj3, tm1, tm2, tm3, v, out, f);
    });
}

/* (j1 j2 j3; m1 m2 m3). */
struct three_j {
    static constexpr const family_info &info = families::wigner3j;
    using args = family_args<6>;
    static constexpr bool over_sqrt_pi = false;

    static plan plan_of(const args &a) { return plan_3j(a[0], a[1], a[2], a[3], a[4], a[5]); }
    [[gnu::always_inline]] static route route_of(const args &a) {
        return route_3j(a[0], a[1], a[2]);
    }
    template <typename R, typename Round>
    [[gnu::always_inline]] static bool words(const args &a, R *out, Round round) {
        exact_words w;
        if (!wigner3j_words(a[0], a[1], a[2], a[3], a[4], a[5], &w)) return false;
        *out = w.sum != 0 ? round(w) : R{};
        return true;
    }
    template <typename T> static bool bounded(const args &a, T *v) {
        return bounded_3j(a[0], a[1], a[2], a[3], a[4], a[5], 1, 1, v);
    }
    static void exact(const args &a, const plan &p, tavrel_exact_t *out) {
        if (exact_words w; nonzero_words(three_j{}, a, &w)) {
            const int phase = zero_projections(a[3], a[4], a[5])
                                  ? closed_form_phase(a[0], a[1], a[2])
                                  : sum_form_phase(a[0], a[1], a[5]);
            return set_exact_words(out, w, phase);
        }
        exact_3j(p, a[0], a[1], a[2], a[3], a[4], a[5], out);
    }
};

/* <j1 m1; j2 m2 | J M> = (-1)^(j1 - j2 + M) sqrt(2J + 1) (j1 j2 J; m1 m2 -M),
 * Condon-Shortley. */
struct clebsch_gordan_coefficient {
    static constexpr const family_info &info = families::clebsch_gordan;
    using args = family_args<6>;
    static constexpr bool over_sqrt_pi = false;

    /* The sign that joins the 3j symbol. */
    static int coupling_sign(const args &a) {
        return is_odd((i64{a[0]} - a[2] + a[5]) / 2) ? -1 : 1;
    }
    /* Whether the projections can couple; -INT_MIN does not exist, and such
     * an M exceeds every J anyway. */
    static bool projections_add_up(const args &a) {
        return i64{a[1]} + a[3] == a[5] && a[5] != INT_MIN;
    }

    // The 3j's plan: m3 = -M breaks its rules where the projections do not add up.
    static plan plan_of(const args &a) { return plan_3j(a[0], a[2], a[4], a[1], a[3], -i64{a[5]}); }
    [[gnu::always_inline]] static route route_of(const args &a) {
        return route_3j(a[0], a[2], a[4]);
    }
    template <typename R, typename Round>
    [[gnu::always_inline]] static bool words(const args &a, R *out, Round round) {
        exact_words w{};
        if (projections_add_up(a)) {
            if (!wigner3j_words(a[0], a[2], a[4], a[1], a[3], -a[5], &w)) return false;
            w.sign *= coupling_sign(a);
            if (w.sum != 0 && !mul_sqrt_int_words(&w, a[4] + 1)) return false;
        }
        *out = w.sum != 0 ? round(w) : R{};
        return true;
    }
    template <typename T> static bool bounded(const args &a, T *v) {
        return projections_add_up(a) && bounded_3j(a[0], a[2], a[4], a[1], a[3], -i64{a[5]},
                                                   i64{a[4]} + 1, coupling_sign(a), v);
    }
    static void exact(const args &a, const plan &p, tavrel_exact_t *out) {
        // A symbol planned non-zero has |M| <= J: -M is an int.
        three_j::exact({a[0], a[2], a[4], a[1], a[3], -a[5]}, p, out);
        out->phase *= coupling_sign(a);
        tavrel_exact_mul_sqrt_int(out, a[4] + 1);
    }
};

} // namespace

TAVREL_ENTRY_POINTS(wigner3j, 6, three_j)
TAVREL_ENTRY_POINTS(clebsch_gordan, 6, clebsch_gordan_coefficient)
