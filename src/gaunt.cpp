// Gaunt coefficients: integrals of three complex, or three real, spherical
// harmonics, exact apart from the final division by sqrt(pi).
#include "evaluator.h"
#include "racah_sums.h"
#include "word_rounding.h"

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
void gaunt_with(const plan &p, const i64 (&l)[3], const i64 (&m)[3], Vectors v, tavrel_exact_t *out,
                frame &f) {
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
    u128 L1 = 1; // the second sum's denominator, when the word sum gives it whole
    if (m[0] == 0 && m[1] == 0)
        zero_projection_sum(l[0] / 2, l[1] / 2, l[2] / 2, sum1, &s1, lcm1, d, f.ws());
    else if (const racah_3j_range range(l[0], l[1], l[2], m[0], m[1]); p.words)
        L1 = racah_3j_sum_in_words(range, sum1, &s1);
    else
        racah_3j_sum(range, sum1, &s1, lcm1, d0, d, even, odd, term, f.ws());
    if (bigint_is_zero(sum1)) {
        out->is_zero = 1;
        return;
    }
    bigint_mul_ws(&out->sum, sum0, sum1, f.ws());
    out->sum_sign = s1 * s0;
    set_sqrt_prefactor(out, pre, f.ws());
    mul_prime_powers(&out->den, std::max(lcm0.len, lcm1.len), f.ws(),
                     [&](int i) { return lcm0[i] + lcm1[i]; });
    mul_u128(&out->den, L1, even, f.ws());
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
    if (J >= WORD_FACTORIALS) return false;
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

/* The reduction of a real-harmonic integral to one complex one: K is the
 * sum of the expansion coefficients over the admissible sign choices, first
 * the first such choice (all zero when there is none). */
struct real_expansion {
    int K = 0;
    int first[3] = {0, 0, 0};
    bool admissible() const { return first[0] != 0; }
};

/* The rules that reject a real-harmonic integral before any complex one is
 * formed, and its expansion when they pass. */
real_expansion expand_real(const i64 (&l)[3], const i64 (&m)[3]) {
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

template <typename T> T sqrt_pi();
template <> float sqrt_pi<float>() {
    return std::bit_cast<float>(uint32_t{0x3FE2DFC5});
}
// sqrt of the binary64 pi, rounded: one unit below the value nearest sqrt(pi).
template <> double sqrt_pi<double>() {
    return std::bit_cast<double>(uint64_t{0x3FFC5BF891B4EF6A});
}
template <> long double sqrt_pi<long double>() {
    return std::sqrt(std::acos(-1.0L));
}

/* A Gaunt family's rounded value: its exact part, from the words where they
 * hold it, else from the exact value, divided by sqrt(pi). */
template <typename T, auto Words, auto Exact>
T divided_by_sqrt_pi(int l1, int m1, int l2, int m2, int l3, int m3) {
    if (exact_words w; Words(l1, m1, l2, m2, l3, m3, &w)) return words_to<T>(w) / sqrt_pi<T>();
    return evaluate_rounded<T>([=](tavrel_exact_t *e) { Exact(l1, m1, l2, m2, l3, m3, e); }) /
           sqrt_pi<T>();
}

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

} // namespace

bool tavrel::gaunt_words(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3, exact_words *w) {
    return complex_words({tl1, tl2, tl3}, {tm1, tm2, tm3}, w);
}
bool tavrel::gaunt_real_words(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3,
                              exact_words *w) {
    return real_words({tl1, tl2, tl3}, {tm1, tm2, tm3}, w);
}

extern "C" {

/* sqrt(pi) G, the exact part of the complex Gaunt coefficient. */
void gaunt_exact(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3, tavrel_exact_t *out) {
    tavrel_exact_reset(out);
    const i64 l[3] = {tl1, tl2, tl3}, m[3] = {tm1, tm2, tm3};
    const plan p = plan_gaunt(l, m);
    if (p.zero) {
        out->is_zero = 1;
        return;
    }
    if (p.verdict) stop_at_limit(p);
    out->phase = is_odd(m[2] / 2) ? -1 : 1;
    // The value's sum, and so the workspace, hold the product of two 3j sums.
    frame f(p, 2);
    f.reserve(out, 2, 2);
    on_vectors(p, f, [&](auto v) { gaunt_with(p, l, m, v, out, f); });
}

/* sqrt(pi) G_R.  Expanding the three real harmonics gives up to eight
 * complex Gaunt coefficients; those with m1 + m2 + m3 = 0 come in pairs of
 * opposite m with equal value, so one evaluation times the integer sum K of
 * the expansion coefficients suffices, and (1/sqrt 2)^n for the n non-zero m
 * goes into den and sqrt_den. */
void gaunt_real_exact(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3, tavrel_exact_t *out) {
    tavrel_exact_reset(out);
    const i64 l[3] = {tl1, tl2, tl3}, m[3] = {tm1, tm2, tm3};
    const real_expansion x = expand_real(l, m);
    if (!x.admissible()) {
        out->is_zero = 1;
        return;
    }
    const int K = x.K;
    const int *first = x.first;
    const i64 M[3] = {abs64(m[0]), abs64(m[1]), abs64(m[2])};
    gaunt_exact(tl1, static_cast<int>(first[0] * M[0]), tl2, static_cast<int>(first[1] * M[1]), tl3,
                static_cast<int>(first[2] * M[2]), out);
    if (out->is_zero) return;
    if (K < 0) out->phase = -out->phase;
    if (std::abs(K) != 1) bigint_mul_u64(&out->num, &out->num, static_cast<uint64_t>(std::abs(K)));
    const int nonzero = (m[0] != 0) + (m[1] != 0) + (m[2] != 0);
    if (nonzero >= 2) bigint_mul_u64(&out->den, &out->den, 2);
    if (nonzero & 1) bigint_mul_u64(&out->sqrt_den, &out->sqrt_den, 2);
}

float gaunt_f(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return divided_by_sqrt_pi<float, gaunt_words, gaunt_exact>(tl1, tm1, tl2, tm2, tl3, tm3);
}

double gaunt(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return divided_by_sqrt_pi<double, gaunt_words, gaunt_exact>(tl1, tm1, tl2, tm2, tl3, tm3);
}

long double gaunt_l(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return divided_by_sqrt_pi<long double, gaunt_words, gaunt_exact>(tl1, tm1, tl2, tm2, tl3, tm3);
}

int gaunt_exceeds_limits(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return plan_gaunt({tl1, tl2, tl3}, {tm1, tm2, tm3}).verdict;
}

int gaunt_max_factorial(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return saturate(plan_gaunt({tl1, tl2, tl3}, {tm1, tm2, tm3}).factorial_bound);
}

float gaunt_real_f(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return divided_by_sqrt_pi<float, gaunt_real_words, gaunt_real_exact>(tl1, tm1, tl2, tm2, tl3,
                                                                         tm3);
}

double gaunt_real(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return divided_by_sqrt_pi<double, gaunt_real_words, gaunt_real_exact>(tl1, tm1, tl2, tm2, tl3,
                                                                          tm3);
}

long double gaunt_real_l(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return divided_by_sqrt_pi<long double, gaunt_real_words, gaunt_real_exact>(tl1, tm1, tl2, tm2,
                                                                               tl3, tm3);
}

int gaunt_real_exceeds_limits(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    const real_expansion x = expand_real({tl1, tl2, tl3}, {tm1, tm2, tm3});
    if (!x.admissible()) return 0;
    // The complex integral evaluated has the same l and |m|.
    return gaunt_exceeds_limits(tl1, x.first[0] * std::abs(tm1), tl2, x.first[1] * std::abs(tm2),
                                tl3, x.first[2] * std::abs(tm3));
}

int gaunt_real_max_factorial(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return gaunt_max_factorial(tl1, tm1, tl2, tm2, tl3, tm3);
}

} // extern "C"
