// Wigner 6j symbol by Racah's single sum: the four triangle coefficients
// under one square root, times an alternating sum of integer terms.
#include "racah_sums.h"
#include "route.h"

#include <array>
#include <type_traits>

using namespace tavrel;

namespace {

/* The four triads of the symbol. */
std::array<std::array<i64, 3>, 4> triads_of(const i64 (&tj)[6]) {
    return {{{tj[0], tj[1], tj[2]},
             {tj[0], tj[4], tj[5]},
             {tj[1], tj[3], tj[5]},
             {tj[2], tj[3], tj[4]}}};
}

// Inlined into the evaluation, which then reads its plan from registers.
[[gnu::always_inline]] inline plan plan_6j(i64 tj1, i64 tj2, i64 tj3, i64 tj4, i64 tj5, i64 tj6) {
    plan p;
    p.factorial_bound =
        std::max({tj1 + tj2 + tj4 + tj5, tj2 + tj3 + tj5 + tj6, tj1 + tj3 + tj4 + tj6}) / 2 + 1;
    if (!triads_hold(triads_of({tj1, tj2, tj3, tj4, tj5, tj6}))) return p;
    return evaluation_plan(p, six_j_largest_factorial(tj1, tj2, tj3, tj4, tj5, tj6), 0,
                           (tj1 + tj2 + tj3 + tj4 + tj5 + tj6) / 2 + 5);
}

/* A symbol whose factorials reach at most WORD_FACTORIALS!, from its words
 * without an exact value: *v = round(words) on the words the exact path
 * sets (num and sqrt_num are 1), R{} for a symbol that vanishes, or false
 * where a field would leave its word, for that path. */
template <typename R, typename Round>
[[gnu::always_inline]] inline bool wigner6j_from_words(i64 a, i64 b, i64 c, i64 d, i64 e, i64 f,
                                                       R *v, Round round) {
    const bool zero = breaks_a_triad(triad_sums_or(a, b, c) | triad_sums_or(a, e, f) |
                                     triad_sums_or(b, d, f) | triad_sums_or(c, d, e));
    *v = R{};
    if (zero) return true;
    const racah_6j_range r(a, b, c, d, e, f);
    TAVREL_ASSERT(r.in_words()); // the route's choice
    // Where the triads hold, every triad sum is at most every quad sum.
    TAVREL_ASSERT(r.tmin <= r.tmax);
    const byte_lanes pre = triangle_exponents(a, b, c) + triangle_exponents(a, e, f) +
                           triangle_exponents(b, d, f) + triangle_exponents(c, d, e);
    uint64_t w[4];
    u128 sum;
    // Inlined: out of line, the split cost the 6j some 3 per cent.
    if (!split_byte_lanes<true>(pre, w)) return false;
    const int sign = six_j_sum_in_words(r.alpha, r.beta, r.tmin, r.tmax, &sum);
    if (sum >> 64 != 0) return false;
    // A zero sum rounds to +0, as the exact value's conversion gives it.
    if (sum != 0) *v = round(exact_words{static_cast<uint64_t>(sum), 1, w[1], 1, w[3], sign});
    return true;
}

/* The product of the four triangle coefficients under the square root,
 * times the Racah sum. */
template <typename Vectors>
void wigner6j_with(const i64 (&tj)[6], Vectors v, tavrel_exact_t *out, frame &f) {
    auto pre = v.vec(), first = v.vec(), last = v.vec();
    pre.zero();
    for (const auto &t : triads_of(tj)) mul_triangle(pre, t[0], t[1], t[2]);
    bigint_t *pos = f.integer(), *neg = f.integer(), *term = f.integer();
    racah_6j_sum(tj[0], tj[1], tj[2], tj[3], tj[4], tj[5], &out->sum, &out->sum_sign, first, last,
                 pos, neg, term, f.ws());
    set_sqrt_prefactor<true>(out, pre, f.ws());
}

/* Whether the bounded path may apply: the smallest quad sum, the largest
 * factorial, is at most a third of the sum of the doubled arguments.  A
 * test inlined into the rounded functions, so that a small symbol does not
 * pay bounded_6j's call. */
[[gnu::always_inline]] inline bool bounded_6j_may_apply(i64 tj1, i64 tj2, i64 tj3, i64 tj4, i64 tj5,
                                                        i64 tj6) {
    return tj1 + tj2 + tj3 + tj4 + tj5 + tj6 >= 3 * (BOUNDED_MIN_FACTORIAL_6J - 1);
}

/* The rounded value from bounded integers, or false where they do not
 * decide it. */
template <typename T> bool bounded_6j(const i64 (&tj)[6], T *v) {
    const plan p = plan_6j(tj[0], tj[1], tj[2], tj[3], tj[4], tj[5]);
    if (!bounded_applies(p, BOUNDED_MIN_FACTORIAL_6J)) return false;
    frame f(p);
    const wide_vectors vectors{f};
    const i64 triads[4][3] = {
        {tj[0], tj[1], tj[2]}, {tj[0], tj[4], tj[5]}, {tj[1], tj[3], tj[5]}, {tj[2], tj[3], tj[4]}};
    auto pre = vectors.vec(), first = vectors.vec(), last = vectors.vec();
    pre.zero();
    for (const auto &t : triads) mul_triangle(pre, t[0], t[1], t[2]);
    const bounded_prefactor prefactor(pre);
    const racah_6j_range r(tj[0], tj[1], tj[2], tj[3], tj[4], tj[5]);
    r.term_vector(first, r.tmin);
    r.term_vector(last, r.tmax);
    const bounded_sum sum(
        r.tmin, r.tmax,
        [&](bounded_real *x) {
            *x = bounded_prime_powers(x->words, first.len(), [&](int i) { return first[i]; });
        },
        [&](bounded_real *x) {
            *x = bounded_prime_powers(x->words, last.len(), [&](int i) { return last[i]; });
        },
        [&](i64 t) { return r.ratio(t); },
        bounded_value_guess(p.largest_factorial) - prefactor.log2_value());
    split_int<T> s;
    int sign;
    return sum.split(&s, &sign) && bounded_round(s, sign, prefactor, v);
}

/* The 6j's first route, from its arguments. */
[[gnu::always_inline]] inline route route_6j(const family_args<6> &a) {
    if (bounded_6j_may_apply(a[0], a[1], a[2], a[3], a[4], a[5])) return route::bounded;
    return racah_6j_range(a[0], a[1], a[2], a[3], a[4], a[5]).in_words() ? route::words
                                                                         : route::exact;
}

/* {j1 j2 j3; j4 j5 j6}. */
struct six_j {
    static constexpr const family_info &info = families::wigner6j;
    using args = family_args<6>;
    static constexpr bool over_sqrt_pi = false;

    static plan plan_of(const args &a) { return plan_6j(a[0], a[1], a[2], a[3], a[4], a[5]); }
    [[gnu::always_inline]] static route route_of(const args &a) { return route_6j(a); }
    template <typename R, typename Round>
    [[gnu::always_inline]] static bool words(const args &a, R *out, Round round) {
        return wigner6j_from_words(a[0], a[1], a[2], a[3], a[4], a[5], out, round);
    }
    template <typename T> static bool bounded(const args &a, T *v) {
        return bounded_6j<T>({a[0], a[1], a[2], a[3], a[4], a[5]}, v);
    }
    static void exact(const args &a, const plan &p, tavrel_exact_t *out) {
        if (exact_words w; nonzero_words(six_j{}, a, &w)) return set_exact_words(out, w, 1);
        out->phase = 1;
        const i64 tj[6] = {a[0], a[1], a[2], a[3], a[4], a[5]};
        frame f(p);
        f.reserve(out, 0, 1);
        on_vectors(p, f, [&](auto v) { wigner6j_with(tj, v, out, f); });
    }
};

/* W(j1 j2 J j3; j12 j23) = (-1)^(j1 + j2 + J + j3) {j1 j2 j12; j3 J j23}.  The
 * sign is applied after rounding, so a vanishing W with a negative sign is
 * -0.0. */
struct racah_w_coefficient {
    static constexpr const family_info &info = families::racah_w;
    using args = family_args<6>;
    static constexpr bool over_sqrt_pi = false;

    static six_j::args six(const args &a) { return {a[0], a[1], a[4], a[3], a[2], a[5]}; }
    static int sign_after(const args &a) {
        return is_odd((i64{a[0]} + a[1] + a[2] + a[3]) / 2) ? -1 : 1;
    }

    static plan plan_of(const args &a) { return six_j::plan_of(six(a)); }
    [[gnu::always_inline]] static route route_of(const args &a) { return six_j::route_of(six(a)); }
    template <typename R, typename Round>
    [[gnu::always_inline]] static bool words(const args &a, R *out, Round round) {
        return six_j::words(six(a), out, round);
    }
    template <typename T> static bool bounded(const args &a, T *v) {
        return six_j::bounded(six(a), v);
    }
    static void exact(const args &a, const plan &p, tavrel_exact_t *out) {
        six_j::exact(six(a), p, out);
    }
};

} // namespace

TAVREL_ENTRY_POINTS(wigner6j, 6, six_j)
TAVREL_ENTRY_POINTS(racah_w, 6, racah_w_coefficient)
