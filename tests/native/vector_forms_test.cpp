// Symbols on each side of every switch between the evaluators' forms: the
// largest factorial argument at 58/59/60 (16 and 32 compact lanes) and
// 127/128/129 (compact and wide vectors), checked by orthogonality, by a
// closed form, and the real Gaunt coefficients against their expansion in
// complex ones; and the small symbols whose doubles are rounded from their
// words without an exact value, against the rounding of their exact values.
#include <tavrel.h>

#include "family_table.h"
#include "rounded_family.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <complex>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The families whose small values the tests below check against their
// exact values' rounding: every family of the table, or the test after
// this fails.
const char *const k_rounding_checked[] = {"wigner3j", "clebsch_gordan", "wigner6j", "racah_w",
                                          "wigner9j", "fano_x",         "gaunt",    "gaunt_real"};

TEST(VectorForms, EveryFamilyOfTheTableIsCheckedHere) {
    EXPECT_EQ(family_table::missing_from(k_rounding_checked), "");
}

constexpr int k_boundaries[] = {58, 59, 60, 127, 128, 129};

/* Doubled j1 = j2 and j3 whose 3j symbols have the largest factorial
 * (j1 + j2 + j3 + 1)! = n!. */
struct Triple {
    int tj1, tj2, tj3;
};
Triple triple_with_largest(int n) {
    const int sum = 2 * (n - 1); // tj1 + tj2 + tj3
    const int t = sum / 3 + (sum % 3 == 2);
    return {t, t, sum - 2 * t};
}

// sum over m1 of (2 j3 + 1) 3j(j1 j2 j3; m1, -m1 - m3, m3)^2 = 1 for each m3.
TEST(VectorForms, ThreeJOrthogonalityOnEachSide) {
    for (int n : k_boundaries) {
        const Triple t = triple_with_largest(n);
        ASSERT_EQ((t.tj1 + t.tj2 + t.tj3) / 2 + 1, n);
        for (int tm3 : {t.tj3 % 2, t.tj3 % 2 + 2, t.tj3}) {
            long double total = 0;
            for (int tm1 = -t.tj1; tm1 <= t.tj1; tm1 += 2) {
                const long double v = wigner3j_l(t.tj1, t.tj2, t.tj3, tm1, -tm1 - tm3, tm3);
                total += (t.tj3 + 1) * v * v;
            }
            EXPECT_NEAR(static_cast<double>(total), 1.0, 1e-13)
                << "largest factorial " << n << "!, j = " << t.tj1 << "/2 " << t.tj2 << "/2 "
                << t.tj3 << "/2, m3 = " << tm3 << "/2";
        }
    }
}

/* The small symbols' doubles take their own routes, from byte exponent
 * vectors and word sums, up to a largest factorial of 33!; the exact
 * values' fields come from the lane vectors, a gcd and the record's
 * integers.  Each double must have the bits of its exact value's rounding:
 * compare counts the comparisons and the non-zero values among them. */
struct rounding_check {
    tavrel_exact_t e;
    long compared = 0, nonzero = 0;
    rounding_check() { tavrel_exact_init(&e); }
    ~rounding_check() { tavrel_exact_free(&e); }
    rounding_check(const rounding_check &) = delete;
    rounding_check &operator=(const rounding_check &) = delete;
    /* got against want = the rounding of e, set just before: the same
     * value with the same sign, which is the same bits (no NaN comes). */
    template <typename T> bool compare(T got, T want) {
        ++compared;
        nonzero += want != 0;
        return got == want && std::signbit(got) == std::signbit(want);
    }
    bool compare(double got) { return compare(got, tavrel_exact_to_double(&e)); }
    /* The three precisions of one symbol against e's three roundings. */
    bool compare(float f, double d, long double l) {
        return compare(f, tavrel_exact_to_float(&e)) && compare(d) &&
               compare(l, tavrel_exact_to_long_double(&e));
    }
};

bool triad(int x, int y, int z) {
    return (x + y + z) % 2 == 0 && x + y >= z && std::abs(x - y) <= z;
}

/* xorshift64*, uniform enough for drawing symbols. */
struct draws {
    uint64_t state = 20261230;
    int operator()(int n) {
        state ^= state >> 12, state ^= state << 25, state ^= state >> 27;
        return static_cast<int>((state * 0x2545F4914F6CDD1D >> 33) % static_cast<uint64_t>(n));
    }
};

/* Every 3j up to J = 34 (and neighbours that break a selection rule), and
 * the Clebsch-Gordan coefficient of each, which takes the 3j's words, in
 * the three precisions. */
TEST(VectorForms, SmallThreeJAndClebschGordanAreTheirExactValuesRounded) {
    rounding_check c;
    const auto same = [&](int tj1, int tj2, int tj3, int tm1, int tm2, int tm3) {
        wigner3j_exact(tj1, tj2, tj3, tm1, tm2, tm3, &c.e);
        if (!c.compare(wigner3j_f(tj1, tj2, tj3, tm1, tm2, tm3),
                       wigner3j(tj1, tj2, tj3, tm1, tm2, tm3),
                       wigner3j_l(tj1, tj2, tj3, tm1, tm2, tm3)))
            return false;
        const int tM = -tm3;
        clebsch_gordan_exact(tj1, tm1, tj2, tm2, tj3, tM, &c.e);
        return c.compare(clebsch_gordan_f(tj1, tm1, tj2, tm2, tj3, tM),
                         clebsch_gordan(tj1, tm1, tj2, tm2, tj3, tM),
                         clebsch_gordan_l(tj1, tm1, tj2, tm2, tj3, tM));
    };
    for (int tj1 = 0; tj1 <= 68; ++tj1)
        for (int tj2 = 0; tj1 + tj2 <= 68; ++tj2)
            for (int tj3 = std::abs(tj1 - tj2); tj1 + tj2 + tj3 <= 68; tj3 += 2)
                for (int tm1 = -tj1 - 1; tm1 <= tj1 + 1; ++tm1)
                    for (int tm2 = -tj2; tm2 <= tj2; tm2 += 2) {
                        const int tm3 = -tm1 - tm2;
                        if (!same(tj1, tj2, tj3, tm1, tm2, tm3) ||
                            !same(tj1, tj2, tj3, tm1, tm2, tm3 + 2))
                            FAIL() << "3j(" << tj1 << " " << tj2 << " " << tj3 << "; " << tm1 << " "
                                   << tm2 << " " << tm3 << ")/2";
                    }
    EXPECT_GT(c.nonzero, c.compared / 10);
}

/* Every 6j with all 2j <= 14, and random ones whose largest factorial is
 * 32! to 35! (with a broken triad now and then), in the three precisions,
 * and the Racah W of each. */
TEST(VectorForms, SmallSixJAndRacahWAreTheirExactValuesRounded) {
    rounding_check c;
    const auto same = [&](const int (&t)[6]) {
        wigner6j_exact(t[0], t[1], t[2], t[3], t[4], t[5], &c.e);
        bool same = c.compare(wigner6j_f(t[0], t[1], t[2], t[3], t[4], t[5]),
                              wigner6j(t[0], t[1], t[2], t[3], t[4], t[5]),
                              wigner6j_l(t[0], t[1], t[2], t[3], t[4], t[5]));
        // W(j1 j2 J j3; j12 j23) = (-1)^(j1 + j2 + J + j3) {j1 j2 j12; j3 J j23}
        // takes the 6j's words; a vanishing W takes its sign after rounding.
        const int w[6] = {t[0], t[1], t[4], t[3], t[2], t[5]};
        const bool negative = ((w[0] + w[1] + w[2] + w[3]) / 2) & 1;
        racah_w_exact(w[0], w[1], w[2], w[3], w[4], w[5], &c.e);
        const auto signed_zero = [&](auto v) { return v == 0 && negative ? -v : v; };
        same = same &&
               c.compare(racah_w_f(w[0], w[1], w[2], w[3], w[4], w[5]),
                         signed_zero(tavrel_exact_to_float(&c.e))) &&
               c.compare(racah_w(w[0], w[1], w[2], w[3], w[4], w[5]),
                         signed_zero(tavrel_exact_to_double(&c.e))) &&
               c.compare(racah_w_l(w[0], w[1], w[2], w[3], w[4], w[5]),
                         signed_zero(tavrel_exact_to_long_double(&c.e)));
        if (same) return true;
        ADD_FAILURE() << "6j and W of {" << t[0] << " " << t[1] << " " << t[2] << "; " << t[3]
                      << " " << t[4] << " " << t[5] << "}/2";
        return false;
    };
    int t[6];
    for (t[0] = 0; t[0] <= 14; ++t[0])
        for (t[1] = 0; t[1] <= 14; ++t[1])
            for (t[2] = std::abs(t[0] - t[1]); t[2] <= std::min(14, t[0] + t[1]); t[2] += 2)
                for (t[3] = 0; t[3] <= 14; ++t[3])
                    for (t[4] = 0; t[4] <= 14; ++t[4])
                        for (t[5] = 0; t[5] <= 14; ++t[5])
                            if (triad(t[0], t[4], t[5]) && triad(t[1], t[3], t[5]) &&
                                triad(t[2], t[3], t[4]) && !same(t))
                                return;
    draws draw;
    for (int found = 0; found < 20000;) {
        for (int &x : t) x = draw(34);
        const int quads[3] = {t[0] + t[1] + t[3] + t[4], t[1] + t[2] + t[4] + t[5],
                              t[0] + t[2] + t[3] + t[5]};
        const int largest = *std::min_element(quads, quads + 3) / 2 + 1;
        const bool triads = triad(t[0], t[1], t[2]) && triad(t[0], t[4], t[5]) &&
                            triad(t[1], t[3], t[5]) && triad(t[2], t[3], t[4]);
        if (largest < 32 || largest > 35 || (!triads && draw(16) != 0)) continue;
        ++found;
        if (!same(t)) return;
    }
    EXPECT_GT(c.nonzero, c.compared / 2);
}

/* Every 9j with all 2j <= 6, and random ones with 2j up to 23 in the first
 * two rows (the last row's triad broken now and then), some of which leave
 * the route, in the three precisions, and the Fano X of each. */
TEST(VectorForms, SmallNineJAndFanoXAreTheirExactValuesRounded) {
    rounding_check c;
    const auto same = [&](const int (&t)[9]) {
        wigner9j_exact(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], &c.e);
        bool same = c.compare(wigner9j_f(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]),
                              wigner9j(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]),
                              wigner9j_l(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]));
        // The Fano X of the same arguments takes the 9j's words.
        fano_x_exact(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], &c.e);
        same = same && c.compare(fano_x_f(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]),
                                 fano_x(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]),
                                 fano_x_l(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]));
        if (same) return true;
        ADD_FAILURE() << "9j{" << t[0] << " " << t[1] << " " << t[2] << "; " << t[3] << " " << t[4]
                      << " " << t[5] << "; " << t[6] << " " << t[7] << " " << t[8] << "}/2";
        return false;
    };
    const auto holds = [](const int (&t)[9]) {
        return triad(t[0], t[1], t[2]) && triad(t[3], t[4], t[5]) && triad(t[6], t[7], t[8]) &&
               triad(t[0], t[3], t[6]) && triad(t[1], t[4], t[7]) && triad(t[2], t[5], t[8]);
    };
    int t[9];
    for (int code = 0; code < 7 * 7 * 7 * 7 * 7 * 7 * 7 * 7 * 7; ++code) {
        for (int i = 0, k = code; i < 9; ++i, k /= 7) t[i] = k % 7;
        if (holds(t) && !same(t)) return;
    }
    draws draw;
    // z within the triangle of x and y, of their parity.
    const auto third = [&](int x, int y) { return std::abs(x - y) + 2 * draw(std::min(x, y) + 1); };
    for (int found = 0; found < 20000;) {
        for (int i : {0, 1, 3, 4}) t[i] = draw(24);
        t[2] = third(t[0], t[1]), t[5] = third(t[3], t[4]);
        t[6] = third(t[0], t[3]), t[7] = third(t[1], t[4]), t[8] = third(t[2], t[5]);
        if (!holds(t) && draw(8) != 0) continue;
        ++found;
        if (!same(t)) return;
    }
    EXPECT_GT(c.nonzero, c.compared / 2);
}

/* Every complex Gaunt coefficient up to J = 34 and every real one with all
 * l <= 8, with neighbours that break a rule: each value is its exact
 * part's rounding over the rounded sqrt of pi in its precision. */
TEST(VectorForms, SmallGauntAreTheirExactValuesRounded) {
    rounding_check c;
    const double sqrt_pi = std::sqrt(std::acos(-1.0));
    const float sqrt_pi_f = std::sqrt(std::acos(-1.0f));
    const long double sqrt_pi_l = std::sqrt(std::acos(-1.0L));
    const rounded_family complex{"gaunt", gaunt_exact, gaunt_f, gaunt, gaunt_l};
    const rounded_family real{"gaunt_real", gaunt_real_exact, gaunt_real_f, gaunt_real,
                              gaunt_real_l};
    const auto same = [&](const rounded_family &g, int l1, int m1, int l2, int m2, int l3, int m3) {
        const int a[6] = {2 * l1, 2 * m1, 2 * l2, 2 * m2, 2 * l3, 2 * m3};
        g.exact(a[0], a[1], a[2], a[3], a[4], a[5], &c.e);
        if (c.compare(g.f(a[0], a[1], a[2], a[3], a[4], a[5]),
                      tavrel_exact_to_float(&c.e) / sqrt_pi_f) &&
            c.compare(g.d(a[0], a[1], a[2], a[3], a[4], a[5]),
                      tavrel_exact_to_double(&c.e) / sqrt_pi) &&
            c.compare(g.l(a[0], a[1], a[2], a[3], a[4], a[5]),
                      tavrel_exact_to_long_double(&c.e) / sqrt_pi_l))
            return true;
        ADD_FAILURE() << g.name << "(l " << l1 << " " << l2 << " " << l3 << ", m " << m1 << " "
                      << m2 << " " << m3 << ")";
        return false;
    };
    for (int l1 = 0; l1 <= 34; ++l1)
        for (int l2 = 0; l1 + l2 <= 34; ++l2)
            for (int l3 = std::abs(l1 - l2); l1 + l2 + l3 <= 34; ++l3)
                for (int m1 = -l1; m1 <= l1; ++m1)
                    for (int m2 = -l2; m2 <= l2; ++m2)
                        if (!same(complex, l1, m1, l2, m2, l3, -m1 - m2) ||
                            !same(complex, l1, m1, l2, m2, l3, 1 - m1 - m2))
                            return;
    for (int l1 = 0; l1 <= 8; ++l1)
        for (int l2 = 0; l2 <= 8; ++l2)
            for (int l3 = 0; l3 <= 9; ++l3) // l3 = 9 breaks the triangle at times
                for (int m1 = -l1; m1 <= l1; ++m1)
                    for (int m2 = -l2; m2 <= l2; ++m2)
                        for (int m3 = -l3; m3 <= l3; ++m3)
                            if (!same(real, l1, m1, l2, m2, l3, m3)) return;
    EXPECT_GT(c.nonzero, c.compared / 20);
}

/* sum over x of (2x + 1)(2f + 1) {a b x; c d f}^2 = 1, with a = c, b = d and
 * f = a + b at its largest: every term then has the largest factorial
 * ((a + b + c + d)/2 + 1)!, which is n! here. */
TEST(VectorForms, SixJOrthogonalityOnEachSide) {
    for (int n : k_boundaries) {
        const int a = n - 1 - (n - 1) / 2, b = (n - 1) / 2, f = a + b; // (2a + 2b)/2 + 1 = n
        for (int ff : {f, f - 2}) {
            long double total = 0;
            for (int x = std::abs(a - b); x <= a + b; x += 2) {
                const long double v = wigner6j_l(a, b, x, a, b, ff);
                total += (x + 1) * (ff + 1) * v * v;
            }
            EXPECT_NEAR(static_cast<double>(total), 1.0, 1e-13)
                << "largest factorial " << n << "!, a = " << a << "/2, b = " << b
                << "/2, f = " << ff << "/2";
        }
    }
}

/* {a b c; 0 c b} = (-1)^(a+b+c) / sqrt((2b+1)(2c+1)), a single term whose
 * largest factorial is (a + b + c + 1)!. */
TEST(VectorForms, SixJWithAZeroOnEachSide) {
    for (int n : k_boundaries) {
        const Triple t = triple_with_largest(n);
        const int a = t.tj3, b = t.tj1, c = t.tj2;
        const double want = (((a + b + c) / 2) % 2 ? -1.0 : 1.0) / std::sqrt((b + 1.0) * (c + 1.0));
        EXPECT_NEAR(wigner6j(a, b, c, 0, c, b), want, 1e-15 * std::fabs(want))
            << "largest factorial " << n << "!";
    }
}

/* {a b c; d e c; f f 0} = (-1)^(b+c+d+f) {a b c; e d f} / sqrt((2c+1)(2f+1)):
 * the 9j symbol's three Racah sums against a 6j symbol, over sizes whose
 * largest factorials run across both bounds. */
TEST(VectorForms, NineJWithAZeroAgainstTheSixJ) {
    for (int s = 24; s <= 76; ++s) {
        const int a = s, b = s - 2, c = a + b, d = s, e = s - 2;
        for (int f = 0; f <= 8; f += 2) {
            const double six = wigner6j(a, b, c, e, d, f);
            const double sign = ((b + c + d + f) / 2) % 2 ? -1.0 : 1.0;
            const double want = sign * six / std::sqrt((c + 1.0) * (f + 1.0));
            EXPECT_NEAR(wigner9j(a, b, c, d, e, c, f, f, 0), want, 1e-14 * std::fabs(want))
                << "a = " << a << "/2, f = " << f << "/2";
        }
    }
}

/* The real harmonic S_l,m in the complex ones, as the header defines it:
 * coefficients of Y_l^mu for mu = -|m| and +|m|. */
struct Expansion {
    int mu[2];
    std::complex<long double> c[2];
    int terms;
};
Expansion real_in_complex(int m) {
    const long double r = 1 / std::sqrt(2.0L);
    const int a = std::abs(m);
    const long double parity = a % 2 ? -1 : 1;
    if (m == 0) return {{0, 0}, {1, 0}, 1};
    if (m > 0) return {{-a, a}, {r, parity * r}, 2};
    const std::complex<long double> i(0, 1);
    return {{-a, a}, {i * r, -parity * i * r}, 2};
}

// The integral of three real harmonics, sine types (m < 0) included, as the
// sum of complex Gaunt coefficients their expansions give.
TEST(VectorForms, RealGauntIsItsComplexExpansion) {
    int checked = 0;
    for (int l1 = 0; l1 <= 4; ++l1)
        for (int l2 = 0; l2 <= 4; ++l2)
            for (int l3 = std::abs(l1 - l2); l3 <= l1 + l2; ++l3)
                for (int m1 = -l1; m1 <= l1; ++m1)
                    for (int m2 = -l2; m2 <= l2; ++m2)
                        for (int m3 = -l3; m3 <= l3; ++m3) {
                            const Expansion e[3] = {real_in_complex(m1), real_in_complex(m2),
                                                    real_in_complex(m3)};
                            std::complex<long double> total = 0;
                            for (int i = 0; i < e[0].terms; ++i)
                                for (int j = 0; j < e[1].terms; ++j)
                                    for (int k = 0; k < e[2].terms; ++k)
                                        total += e[0].c[i] * e[1].c[j] * e[2].c[k] *
                                                 gaunt_l(2 * l1, 2 * e[0].mu[i], 2 * l2,
                                                         2 * e[1].mu[j], 2 * l3, 2 * e[2].mu[k]);
                            const long double got =
                                gaunt_real_l(2 * l1, 2 * m1, 2 * l2, 2 * m2, 2 * l3, 2 * m3);
                            EXPECT_NEAR(static_cast<double>(total.imag()), 0.0, 1e-16);
                            EXPECT_NEAR(static_cast<double>(got), static_cast<double>(total.real()),
                                        1e-15)
                                << "l " << l1 << " " << l2 << " " << l3 << ", m " << m1 << " " << m2
                                << " " << m3;
                            checked += got != 0 && (m1 < 0 || m2 < 0 || m3 < 0);
                        }
    EXPECT_GT(checked, 100); // non-zero integrals with sine types among them
}

} // namespace
