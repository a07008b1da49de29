// The rounded 3j and 6j functions of large symbols and the coefficients
// built on them, which decide most values from bounded-precision integers,
// against the rounding of their exact values, bit for bit, in the three
// precisions.  A library built with
// TAVREL_BOUNDED_TEST_SLACK widens every bound, so that the retries at a
// higher precision and the exact fallback decide most values instead.
//
//   TAVREL_TEST_SEED, TAVREL_TEST_SCALE (count) set the random cases.
#include <tavrel.h>

#include "rounded_family.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using args_t = std::array<int, 6>;

unsigned seed() {
    const char *s = std::getenv("TAVREL_TEST_SEED");
    return s ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : 20261230u;
}
int scaled(int n) {
    const char *s = std::getenv("TAVREL_TEST_SCALE");
    return std::max(1, static_cast<int>(n * (s ? std::atof(s) : 1.0)));
}

struct rng {
    std::mt19937 g{seed()};
    int upto(int n) { return std::uniform_int_distribution<int>(0, n)(g); }
    int between(int lo, int hi) { return lo + upto(hi - lo); }
    /* A doubled c forming a triad with a and b. */
    int third(int a, int b) { return std::abs(a - b) + 2 * upto((a + b - std::abs(a - b)) / 2); }
    /* A doubled m with |m| <= j and j - m even. */
    int m(int tj) { return -tj + 2 * upto(tj); }
};

/* A 3j symbol that obeys the selection rules, doubled j in [lo, hi]. */
args_t random_3j(rng &r, int lo, int hi, bool zero_m) {
    for (;;) {
        const int a = r.between(lo, hi), b = r.between(lo, hi), c = r.third(a, b);
        if ((a + b + c) % 2 != 0 || c < lo) continue;
        if (zero_m) {
            if (a % 2 || b % 2 || c % 2 || (a + b + c) % 4) continue;
            return {a, b, c, 0, 0, 0};
        }
        const int m1 = r.m(a), m2 = r.m(b);
        if (std::abs(m1 + m2) > c) continue;
        return {a, b, c, m1, m2, -m1 - m2};
    }
}

/* A 6j symbol whose four triads hold, doubled j in [lo, hi]. */
args_t random_6j(rng &r, int lo, int hi) {
    for (;;) {
        const int a = r.between(lo, hi), b = r.between(lo, hi), c = r.third(a, b);
        const int d = r.between(lo, hi), e = r.third(c, d);
        const int f = r.third(a, e);
        if (c < lo || e < lo || f < lo) continue;
        if (wigner6j_exceeds_limits(a, b, c, d, e, f)) continue;
        const int triads[4][3] = {{a, b, c}, {a, e, f}, {b, d, f}, {c, d, e}};
        bool ok = true;
        for (const auto &t : triads)
            ok = ok && (t[0] + t[1] + t[2]) % 2 == 0 && std::abs(t[0] - t[1]) <= t[2] &&
                 t[2] <= t[0] + t[1];
        if (ok) return {a, b, c, d, e, f};
    }
}

template <typename T> std::string hex(T v) {
    std::ostringstream os;
    os << std::hexfloat << v;
    return os.str();
}

template <typename T> bool same(T a, T b) {
    return a == b && std::signbit(a) == std::signbit(b);
}

using family = rounded_family;
const family k_3j{"wigner3j", wigner3j_exact, wigner3j_f, wigner3j, wigner3j_l};
const family k_6j{"wigner6j", wigner6j_exact, wigner6j_f, wigner6j, wigner6j_l};
const family k_cg{"clebsch_gordan", clebsch_gordan_exact, clebsch_gordan_f, clebsch_gordan,
                  clebsch_gordan_l};
const family k_w{"racah_w", racah_w_exact, racah_w_f, racah_w, racah_w_l};

/* Every precision of fam at a against the rounding of the exact value. */
void expect_exact_bits(const family &fam, const args_t &a) {
    tavrel_exact_t x;
    tavrel_exact_init(&x);
    fam.exact(a[0], a[1], a[2], a[3], a[4], a[5], &x);
    const float wf = tavrel_exact_to_float(&x);
    const double wd = tavrel_exact_to_double(&x);
    const long double wl = tavrel_exact_to_long_double(&x);
    tavrel_exact_free(&x);
    const float gf = fam.f(a[0], a[1], a[2], a[3], a[4], a[5]);
    const double gd = fam.d(a[0], a[1], a[2], a[3], a[4], a[5]);
    const long double gl = fam.l(a[0], a[1], a[2], a[3], a[4], a[5]);
    std::ostringstream args;
    for (int v : a) args << v << ' ';
    EXPECT_TRUE(same(gf, wf)) << fam.name << "_f(" << args.str() << ") = " << hex(gf)
                              << ", the exact value rounds to " << hex(wf) << ", seed " << seed();
    EXPECT_TRUE(same(gd, wd)) << fam.name << "(" << args.str() << ") = " << hex(gd)
                              << ", the exact value rounds to " << hex(wd) << ", seed " << seed();
    EXPECT_TRUE(same(gl, wl)) << fam.name << "_l(" << args.str() << ") = " << hex(gl)
                              << ", the exact value rounds to " << hex(wl) << ", seed " << seed();
}

// Random symbols across the sizes of the bounded path's sums, integer and
// half-integer j, non-zero and zero projections.
TEST(Bounded, Random3jMatchTheExactRounding) {
    rng r;
    for (int i = 0; i < scaled(150); ++i) expect_exact_bits(k_3j, random_3j(r, 800, 3000, false));
    for (int i = 0; i < scaled(20); ++i) expect_exact_bits(k_3j, random_3j(r, 2000, 6000, false));
    for (int i = 0; i < scaled(40); ++i) expect_exact_bits(k_3j, random_3j(r, 1000, 3000, true));
}

TEST(Bounded, Random6jMatchTheExactRounding) {
    rng r;
    for (int i = 0; i < scaled(150); ++i) expect_exact_bits(k_6j, random_6j(r, 100, 1600));
    for (int i = 0; i < scaled(20); ++i) expect_exact_bits(k_6j, random_6j(r, 1000, 4000));
}

// The coefficients built on them: <j1 m1; j2 m2 | J M> on the 3j symbol
// (j1 j2 J; m1 m2 -M), W(j1 j2 J j3; j12 j23) on {j1 j2 j12; j3 J j23}.
TEST(Bounded, CoefficientsOnTheSymbolsMatchTheExactRounding) {
    rng r;
    for (int i = 0; i < scaled(40); ++i) {
        const args_t a = random_3j(r, 800, 3000, i % 8 == 0);
        expect_exact_bits(k_cg, {a[0], a[3], a[1], a[4], a[2], -a[5]});
    }
    for (int i = 0; i < scaled(20); ++i) {
        const args_t a = random_6j(r, 100, 1600);
        expect_exact_bits(k_w, {a[0], a[1], a[4], a[3], a[2], a[5]});
    }
}

// Rows across the oscillation of a symbol pass close to its zeros, where
// the sum cancels most: (j j j; m -m 0) for every m, {a b c; d e f} for
// every f, and the symbols of the benchmark.
TEST(Bounded, RowsThroughTheZerosMatchTheExactRounding) {
    const int tj = 2 * 520;
    for (int tm = 2; tm <= tj; tm += 2 * scaled(1))
        expect_exact_bits(k_3j, {tj, tj, tj, tm, -tm, 0});
    const int a = 301, b = 401, c = 500, d = 451, e = 351;
    for (int f = std::max(std::abs(a - e), std::abs(b - d)); f <= std::min(a + e, b + d); f += 2)
        expect_exact_bits(k_6j, {a, b, c, d, e, f});
    for (int J : {100, 200, 500, 1000, 2000}) {
        expect_exact_bits(k_3j, {2 * J, 2 * J, 2 * J, 2, -2, 0});
        expect_exact_bits(k_6j, {2 * J, 2 * J, 2 * J, 2 * J, 2 * J, 2 * J});
    }
    // Near the end of the factorial table, the sum needs some 70 words.
    expect_exact_bits(k_3j, {13200, 13200, 13200, 2, -2, 0});
}

} // namespace
