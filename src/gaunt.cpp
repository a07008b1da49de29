// Gaunt coefficients: integrals of three complex, or three real, spherical
// harmonics, exact apart from the final division by sqrt(pi).
#include "racah_sums.h"
#include "gaunt.h"
#include "route.h"

#include <bit>
#include <cmath>

using namespace tavrel;

namespace {

/* R(0, 0) = (-1)^(g - l1 + l2) g! / (l1! l2! l3! (g-l1)! (g-l2)! (g-l3)!),
 * g = (l1 + l2 + l3) / 2, as its numerator in out and its denominator's
 * exponents in lcm (zero on entry); f is a temporary. */
template <typename Vec, typename Lcm>
void zero_projection_sum(i64 l1, i64 l2, i64 l3, bigint_t *out, int *sign, Lcm &lcm, Vec &f,
                         bigint_ws_t *ws) {
    *sign = 1;
    if (is_odd(l1 + l2 + l3)) {
        set_zero(out);
        return;
    }
    const i64 g = (l1 + l2 + l3) / 2;
    f.zero();
    f.mul(g);
    for (i64 n : {l1, l2, l3, g - l1, g - l2, g - l3}) f.div(n);
    lcm.template raise<-1>(f);
    set_prime_powers(out, f.len(), ws, [&](int i) { return f[i]; });
    *sign = is_odd(g - l1 + l2) ? -1 : 1;
}

/* Selection rules, in doubled values.  Half-integer l or m lie outside the
 * definition (the halvings would truncate them into an unrelated number), so
 * they give zero; with every argument even, l1 + l2 + l3 is even too. */
bool gaunt_rules_hold(const i64 (&l)[3], const i64 (&m)[3]) {
    for (int i = 0; i < 3; ++i)
        if (is_odd(l[i]) || is_odd(m[i])) return false;
    return m[0] + m[1] + m[2] == 0 && abs64(m[0]) <= l[0] && abs64(m[1]) <= l[1] &&
           abs64(m[2]) <= l[2] && abs64(l[0] - l[1]) <= l[2] && l[2] <= l[0] + l[1];
}

/* The factorials, all at most (J + 1)!, come before the factors 2l + 1. */
plan plan_gaunt(const i64 (&l)[3], const i64 (&m)[3]) {
    plan p;
    const i64 J = (l[0] + l[1] + l[2]) / 2;
    p.factorial_bound = J + 1;
    if (!gaunt_rules_hold(l, m)) return p;
    return evaluation_plan(p, J + 1, std::max({l[0], l[1], l[2]}) + 1, J + 5);
}

/* sqrt(pi) G = (-1)^m3 s0 s1 S0 S1 sqrt(P) / (L0 L1): both 3j symbols share
 * one prefactor and one square root,
 *   P = Delta^2 (l1! l2! l3!)^2 prod (l_i + m_i)! (l_i - m_i)! prod (2 l_i + 1) / 4,
 * and their bare Racah sums R(0, 0) = s0 S0 / L0 and R(m1, m2) = s1 S1 / L1. */
template <typename Vectors>
void gaunt_with(const i64 (&l)[3], const i64 (&m)[3], Vectors v, tavrel_exact_t *out, frame &f) {
    auto pre = v.vec(), d0 = v.vec(), d = v.vec();
    auto &&lcm0 = v.lcm();
    auto &&lcm1 = v.lcm();
    pre.zero();
    mul_triangle(pre, l[0], l[1], l[2]);
    mul_triangle(pre, l[0], l[1], l[2]);
    for (int i = 0; i < 3; ++i) {
        pre.mul(l[i] / 2);
        pre.mul(l[i] / 2);
    }
    for (int i = 0; i < 3; ++i) {
        pre.mul((l[i] + m[i]) / 2);
        pre.mul((l[i] - m[i]) / 2);
    }
    for (int i = 0; i < 3; ++i) pre.mul_int(l[i] + 1);
    pre.add_to_two(-2); // the 1/4 of 1/(4 pi)

    int s0 = 1, s1 = 1;
    bigint_t *sum0 = f.integer(), *sum1 = f.integer();
    bigint_t *even = f.integer(), *odd = f.integer(), *term = f.integer();
    zero_projection_sum(l[0] / 2, l[1] / 2, l[2] / 2, sum0, &s0, lcm0, d, f.ws());
    if (bigint_is_zero(sum0)) {
        out->is_zero = 1;
        return;
    }
    if (m[0] == 0 && m[1] == 0)
        zero_projection_sum(l[0] / 2, l[1] / 2, l[2] / 2, sum1, &s1, lcm1, d, f.ws());
    else
        racah_3j_sum(racah_3j_range(l[0], l[1], l[2], m[0], m[1]), sum1, &s1, lcm1, d0, d, even,
                     odd, term, f.ws());
    if (bigint_is_zero(sum1)) {
        out->is_zero = 1;
        return;
    }
    bigint_mul_ws(&out->sum, sum0, sum1, f.ws());
    out->sum_sign = s1 * s0;
    set_sqrt_prefactor(out, pre, f.ws());
    mul_prime_powers(&out->den, std::max(lcm0.len, lcm1.len), f.ws(),
                     [&](int i) { return lcm0[i] + lcm1[i]; });
}

/* The exponents of R(0, 0)'s multinomial g! / (l1! l2! l3! (g-l1)! (g-l2)!
 * (g-l3)!), g = (l1 + l2 + l3) / 2 even, as bytes. */
byte_lanes zero_projection_exponents(i64 l1, i64 l2, i64 l3) {
    const auto row = [](i64 n) { return reinterpret_cast<byte_lanes>(factorial_exponents(n)); };
    const i64 g = (l1 + l2 + l3) / 2;
    return row(g) - row(l1) - row(l2) - row(l3) - row(g - l1) - row(g - l2) - row(g - l3);
}

/* gaunt_exact's words for a coefficient whose factorials reach at most
 * WORD_FACTORIALS!, formed without an exact value, as gaunt_with sets
 * them: a coefficient that vanishes has a zero sum; false for any other,
 * which takes the exact path. */
bool complex_words(const i64 (&l)[3], const i64 (&m)[3], exact_words *w) {
    *w = {};
    if (!gaunt_rules_hold(l, m)) return true;
    const i64 J = (l[0] + l[1] + l[2]) / 2, L[3] = {l[0] / 2, l[1] / 2, l[2] / 2};
    TAVREL_ASSERT(J < WORD_FACTORIALS);          // the route's choice
    if (is_odd(L[0] + L[1] + L[2])) return true; // R(0, 0) vanishes
    // The prefactor P of gaunt_with.  Its exponents stay below 127: those
    // of 2 add up to at most 2 (J - 3) from the l! and 2J - 1 from the
    // (l +- m)!, and the triangle coefficients' are negative.
    const auto row = [](i64 n) { return reinterpret_cast<byte_lanes>(factorial_exponents(n)); };
    byte_lanes pre = triangle_exponents(l[0], l[1], l[2]) * 2;
    for (int i = 0; i < 3; ++i)
        pre += row(L[i]) * 2 + row((l[i] + m[i]) / 2) + row((l[i] - m[i]) / 2) + row(l[i] + 1) -
               row(l[i]);                     // (2l + 1)! / (2l)!
    pre[0] = static_cast<int8_t>(pre[0] - 2); // the 1/4 of 1/(4 pi)
    const byte_lanes f = zero_projection_exponents(L[0], L[1], L[2]);
    const byte_lanes zero{};
    // R(0, 0) = s0 S0 / L0: S0 the positive exponents of f, L0 the negative.
    const auto s0_exps = reinterpret_cast<ubyte_lanes>(f > zero ? f : zero);
    const auto l0_exps = reinterpret_cast<ubyte_lanes>(f < zero ? -f : zero);
    const int s0 = is_odd((J / 2) - L[0] + L[1]) ? -1 : 1;
    uint64_t p[4], sum0, sum1, L0L1, L1 = 1;
    int s1 = s0;
    const byte_words a = words_of(s0_exps);
    if (!words_power_product(a.lo, a.hi, &sum0)) return false;
    ubyte_lanes den_exps = l0_exps;
    if (m[0] == 0 && m[1] == 0) {
        sum1 = sum0;
        den_exps += l0_exps;
    } else {
        const racah_3j_range range(l[0], l[1], l[2], m[0], m[1]);
        if (!racah_3j_sum_in_bytes(range, &sum1, &s1, &L1)) return false;
        if (sum1 == 0) return true;
    }
    const byte_words d = words_of(den_exps);
    uint64_t den;
    if (!split_byte_exponents(pre, p) || !words_power_product(d.lo, d.hi, &L0L1) ||
        __builtin_mul_overflow(p[1], L0L1, &den) || __builtin_mul_overflow(den, L1, &den) ||
        __builtin_mul_overflow(sum0, sum1, &w->sum))
        return false;
    *w = {w->sum, p[0], den, p[2], p[3], (is_odd(m[2] / 2) ? -1 : 1) * s0 * s1};
    return true;
}

/* Real part of the coefficient of Y_l^(sigma |m|) in S_l,m, without the
 * 1/sqrt(2) and the i of the sine type. */
int kappa(i64 m, int sigma) {
    if (m == 0 || sigma < 0) return 1;
    const int parity = is_odd(m) ? -1 : 1;
    return m > 0 ? parity : -parity;
}

} // namespace

real_expansion tavrel::expand_real(const i64 (&l)[3], const i64 (&m)[3]) {
    real_expansion x;
    for (int i = 0; i < 3; ++i)
        if (is_odd(l[i]) || is_odd(m[i]) || l[i] < 0 || abs64(m[i]) > l[i]) return x;
    const int negatives = (m[0] < 0) + (m[1] < 0) + (m[2] < 0);
    if (is_odd(negatives)) return x; // the integrand is then odd in the azimuth
    const i64 M[3] = {abs64(m[0]), abs64(m[1]), abs64(m[2])};
    constexpr int later_signs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (int s1 : {1, -1}) {
        for (const auto &[s2, s3] : later_signs) {
            const int sigma[3] = {s1, s2, s3};
            bool usable = true;
            for (int i = 0; i < 3; ++i) usable &= !(sigma[i] < 0 && m[i] == 0);
            if (!usable || s1 * M[0] + s2 * M[1] + s3 * M[2] != 0) continue;
            const int product = kappa(m[0] / 2, s1) * kappa(m[1] / 2, s2) * kappa(m[2] / 2, s3);
            x.K += negatives == 2 ? -product : product;
            if (!x.admissible()) std::copy(sigma, sigma + 3, x.first);
        }
    }
    return x;
}

namespace {

/* gaunt_real_exact's words from those of its complex coefficient, as it
 * sets them, or false where one leaves its word. */
bool real_words(const i64 (&l)[3], const i64 (&m)[3], exact_words *w) {
    const real_expansion x = expand_real(l, m);
    *w = {};
    if (!x.admissible()) return true;
    const i64 M[3] = {abs64(m[0]), abs64(m[1]), abs64(m[2])};
    if (!complex_words(l, {x.first[0] * M[0], x.first[1] * M[1], x.first[2] * M[2]}, w))
        return false;
    const int nonzero = (m[0] != 0) + (m[1] != 0) + (m[2] != 0);
    if (x.K < 0) w->sign = -w->sign;
    return !__builtin_mul_overflow(w->num, static_cast<uint64_t>(std::abs(x.K)), &w->num) &&
           !__builtin_mul_overflow(w->den, uint64_t{nonzero >= 2 ? 2u : 1u}, &w->den) &&
           !__builtin_mul_overflow(w->sqrt_den, uint64_t{nonzero & 1 ? 2u : 1u}, &w->sqrt_den);
}

/* Both integrals' first route, by their factorials up to (J + 1)!. */
[[gnu::always_inline]] inline route route_gaunt(const family_args<6> &a) {
    return i64{a[0]} + a[2] + a[4] < 2 * WORD_FACTORIALS ? route::words : route::exact;
}

/* The integral of Y_l1^m1 Y_l2^m2 Y_l3^m3, whose exact value is sqrt(pi)
 * times it. */
struct complex_gaunt {
    static constexpr const family_info &info = families::gaunt;
    using args = family_args<6>;
    static constexpr bool over_sqrt_pi = true;

    static plan plan_of(const args &a) {
        return plan_gaunt({a[0], a[2], a[4]}, {a[1], a[3], a[5]});
    }
    [[gnu::always_inline]] static route route_of(const args &a) { return route_gaunt(a); }
    template <typename R, typename Round>
    [[gnu::always_inline]] static bool words(const args &a, R *out, Round round) {
        exact_words w;
        if (!complex_words({a[0], a[2], a[4]}, {a[1], a[3], a[5]}, &w)) return false;
        *out = w.sum != 0 ? round(w) : R{};
        return true;
    }
    static void exact(const args &a, const plan &p, tavrel_exact_t *out) {
        const i64 l[3] = {a[0], a[2], a[4]}, m[3] = {a[1], a[3], a[5]};
        const int phase = is_odd(m[2] / 2) ? -1 : 1;
        if (exact_words w; nonzero_words(complex_gaunt{}, a, &w))
            return set_exact_words(out, w, phase);
        out->phase = phase;
        // The value's sum, and so the workspace, hold the product of two 3j sums.
        frame f(p, 2);
        f.reserve(out, 2, 2);
        on_vectors(p, f, [&](auto v) { gaunt_with(l, m, v, out, f); });
    }
};

/* The same integral over three real spherical harmonics S_l,m.  Expanding
 * them gives up to eight complex Gaunt coefficients; those with m1 + m2 +
 * m3 = 0 come in pairs of opposite m with equal value, so one evaluation
 * times the integer sum K of the expansion coefficients suffices, and
 * (1/sqrt 2)^n for the n non-zero m goes into den and sqrt_den. */
struct real_gaunt {
    static constexpr const family_info &info = families::gaunt_real;
    using args = family_args<6>;
    static constexpr bool over_sqrt_pi = true;

    static real_expansion expansion(const args &a) {
        return expand_real({a[0], a[2], a[4]}, {a[1], a[3], a[5]});
    }
    /* The complex integral evaluated: the same l and |m|, the signs of the
     * expansion's first admissible choice. */
    static complex_gaunt::args complex(const args &a, const real_expansion &x) {
        return {a[0], x.first[0] * std::abs(a[1]), a[2], x.first[1] * std::abs(a[3]),
                a[4], x.first[2] * std::abs(a[5])};
    }

    static plan plan_of(const args &a) {
        const real_expansion x = expansion(a);
        if (x.admissible()) return complex_gaunt::plan_of(complex(a, x));
        plan p;
        p.factorial_bound = complex_gaunt::plan_of(a).factorial_bound; // from the l alone
        return p;
    }
    [[gnu::always_inline]] static route route_of(const args &a) { return route_gaunt(a); }
    template <typename R, typename Round>
    [[gnu::always_inline]] static bool words(const args &a, R *out, Round round) {
        exact_words w;
        if (!real_words({a[0], a[2], a[4]}, {a[1], a[3], a[5]}, &w)) return false;
        *out = w.sum != 0 ? round(w) : R{};
        return true;
    }
    static void exact(const args &a, const plan &p, tavrel_exact_t *out) {
        const real_expansion x = expansion(a);
        complex_gaunt::exact(complex(a, x), p, out);
        if (out->is_zero) return;
        if (x.K < 0) out->phase = -out->phase;
        if (std::abs(x.K) != 1)
            bigint_mul_u64(&out->num, &out->num, static_cast<uint64_t>(std::abs(x.K)));
        const int nonzero = (a[1] != 0) + (a[3] != 0) + (a[5] != 0);
        if (nonzero >= 2) bigint_mul_u64(&out->den, &out->den, 2);
        if (nonzero & 1) bigint_mul_u64(&out->sqrt_den, &out->sqrt_den, 2);
    }
};

} // namespace

TAVREL_ENTRY_POINTS(gaunt, 6, complex_gaunt)
TAVREL_ENTRY_POINTS(gaunt_real, 6, real_gaunt)
