// Whole rows against the scalar functions, element by element: the shape
// of every row (its first j and length from the selection rules of each
// element), the correctly rounded rows bit for bit, the default rows within
// one unit of the exact value, and the answers beyond the tables, for a
// null buffer and for a stopped call.
#include <tavrel.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace {

/* The longest row of the exhaustive sweep: j2, j3 <= 20, or 40 where
 * TAVREL_LONG=1 asks for the long sweep. */
int sweep_doubled() {
    const char *v = std::getenv("TAVREL_LONG");
    return v && *v == '1' ? 80 : 40;
}

/* Whether some symbol (tj1 tj2 tj3; -tm2-tm3 tm2 tm3) with this tj1 passes
 * the selection rules, from the exact value's zero flag and the rules
 * around zeros that are not structural. */
bool allowed(int tj1, int tj2, int tj3, int tm2, int tm3) {
    const int tm1 = -tm2 - tm3;
    if (tj1 < 0 || std::abs(tm1) > tj1 || (tj1 - tm1) % 2 != 0) return false;
    if (tm2 < -tj2 || tm2 > tj2 || tm3 < -tj3 || tm3 > tj3) return false;
    if ((tj2 - tm2) % 2 != 0 || (tj3 - tm3) % 2 != 0) return false;
    return tj1 <= tj2 + tj3 && tj1 >= std::abs(tj2 - tj3);
}

/* The exact value of a symbol, as a long double. */
long double exact_3j(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3) {
    tavrel_exact_t x;
    tavrel_exact_init(&x);
    wigner3j_exact(tj1, tj2, tj3, tm1, tm2, tm3, &x);
    const long double v = tavrel_exact_to_long_double(&x);
    tavrel_exact_free(&x);
    return v;
}

/* d within one unit in the last place of the exact value whose correct
 * rounding is cr: cr itself, or cr's neighbour on the exact value's side. */
::testing::AssertionResult within_one_unit(double d, double cr, long double exact) {
    if (std::bit_cast<uint64_t>(d) == std::bit_cast<uint64_t>(cr))
        return ::testing::AssertionSuccess();
    const bool neighbour = std::nextafter(cr, d) == d;
    const bool between = (exact - cr) * (exact - d) <= 0;
    if (neighbour && between) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << d << " against " << cr;
}

/* One 3j row checked against its elements; the number of elements. */
long check_3j_row(int tj2, int tj3, int tm2, int tm3) {
    const int tm1 = -tm2 - tm3;
    int first = -1, first_cr = -1;
    const long length = tavrel_wigner3j_row(tj2, tj3, tm2, tm3, nullptr, 0, &first);
    std::vector<double> row(length > 0 ? length : 0), cr(row.size());
    std::vector<float> row_f(row.size()), cr_f(row.size());
    EXPECT_EQ(tavrel_wigner3j_row(tj2, tj3, tm2, tm3, row.data(), row.size(), &first), length);
    EXPECT_EQ(tavrel_wigner3j_row_cr(tj2, tj3, tm2, tm3, cr.data(), cr.size(), &first_cr), length);
    EXPECT_EQ(tavrel_wigner3j_row_f(tj2, tj3, tm2, tm3, row_f.data(), row.size(), nullptr), length);
    EXPECT_EQ(tavrel_wigner3j_row_cr_f(tj2, tj3, tm2, tm3, cr_f.data(), row.size(), nullptr),
              length);
    EXPECT_EQ(first, first_cr);
    // The row is exactly the allowed j1, in steps of one.
    long expected = 0;
    int expected_first = -1;
    for (int tj1 = 0; tj1 <= tj2 + tj3; ++tj1)
        if (allowed(tj1, tj2, tj3, tm2, tm3)) {
            if (expected_first < 0) expected_first = tj1;
            EXPECT_EQ(tj1, expected_first + 2 * expected);
            ++expected;
        }
    EXPECT_EQ(length, expected) << tj2 << ' ' << tj3 << ' ' << tm2 << ' ' << tm3;
    if (expected > 0) {
        EXPECT_EQ(first, expected_first);
    }
    for (long k = 0; k < length && k < expected; ++k) {
        const int tj1 = first + 2 * static_cast<int>(k);
        const double want = wigner3j_cr(tj1, tj2, tj3, tm1, tm2, tm3);
        EXPECT_EQ(std::bit_cast<uint64_t>(cr[k]), std::bit_cast<uint64_t>(want))
            << tj1 << ' ' << tj2 << ' ' << tj3 << ' ' << tm2 << ' ' << tm3;
        EXPECT_EQ(std::bit_cast<uint32_t>(cr_f[k]),
                  std::bit_cast<uint32_t>(wigner3j_cr_f(tj1, tj2, tj3, tm1, tm2, tm3)));
        if (row[k] != want) {
            EXPECT_TRUE(within_one_unit(row[k], want, exact_3j(tj1, tj2, tj3, tm1, tm2, tm3)));
        }
        const float f = static_cast<float>(want);
        EXPECT_TRUE(row_f[k] == f || std::nextafter(f, row_f[k]) == row_f[k]);
    }
    return length;
}

TEST(Rows, EveryThreeJRowUpToTwenty) {
    const int top = sweep_doubled();
    for (int tj2 = 0; tj2 <= top; ++tj2)
        for (int tj3 = 0; tj3 <= top; ++tj3)
            for (int tm2 = -tj2; tm2 <= tj2; tm2 += 2)
                for (int tm3 = -tj3; tm3 <= tj3; tm3 += 2) check_3j_row(tj2, tj3, tm2, tm3);
}

TEST(Rows, EmptyRowsOfBrokenRules) {
    struct Case {
        int tj2, tj3, tm2, tm3;
    };
    for (const Case c : {Case{2, 2, 4, 0}, Case{2, 2, 1, 0}, Case{3, 2, 1, 1}, Case{-2, 2, 0, 0},
                         Case{2, 2, 0, -4}, Case{0, 0, 2, 0}}) {
        int first = 7;
        double out[4] = {1, 1, 1, 1};
        EXPECT_EQ(tavrel_wigner3j_row(c.tj2, c.tj3, c.tm2, c.tm3, out, 4, &first), 0);
        EXPECT_EQ(out[0], 1.0); // nothing written
        EXPECT_EQ(check_3j_row(c.tj2, c.tj3, c.tm2, c.tm3), 0);
    }
}

TEST(Rows, RandomLargeRows) {
    std::mt19937 gen(25);
    for (int i = 0; i < 3; ++i) {
        const int tj2 = std::uniform_int_distribution<int>(200, 3000)(gen) * 2;
        const int tj3 = std::uniform_int_distribution<int>(10, 300)(gen) * 2 + (i % 2);
        const int tm2 = std::uniform_int_distribution<int>(-tj2 / 2, tj2 / 2)(gen) * 2;
        const int tm3 =
            (std::uniform_int_distribution<int>(-tj3, tj3)(gen) | 1) - (tj3 % 2 ? 0 : 1);
        EXPECT_GT(check_3j_row(tj2, tj3, tm2, tm3), 0)
            << tj2 << ' ' << tj3 << ' ' << tm2 << ' ' << tm3;
    }
}

/* (j1 J J; 0 J -J) falls like 4^-j1 towards j1 = 2J: at J = 600 the last
 * elements are subnormal or zero. */
TEST(Rows, ElementsBelowTheNormalRange) {
    const int tJ = 1200;
    EXPECT_EQ(check_3j_row(tJ, tJ, tJ, -tJ), tJ + 1);
    std::vector<double> row(tJ + 1);
    ASSERT_EQ(tavrel_wigner3j_row_cr(tJ, tJ, tJ, -tJ, row.data(), row.size(), nullptr), tJ + 1);
    EXPECT_LT(std::fabs(row[tJ]), 0x1p-1022);
}

/* Rows of large projections, whose recurrence restarts from exact
 * neighbours (and whose forward pass ends early), and the zero-projection
 * row whose first coefficient vanishes at j1 = 0. */
TEST(Rows, RowsThatRestartTheirRecurrence) {
    struct Case {
        int tj2, tj3, tm2, tm3;
    };
    for (const Case c : {Case{2000, 2000, 2000, -2000}, Case{2000, 2000, 1000, -600},
                         Case{1001, 999, 601, -1}, Case{3000, 3000, 0, 0}})
        EXPECT_EQ(check_3j_row(c.tj2, c.tj3, c.tm2, c.tm3),
                  (c.tj2 + c.tj3 - std::max(std::abs(c.tj2 - c.tj3), std::abs(c.tm2 + c.tm3))) / 2 +
                      1);
}

TEST(Rows, ClebschGordanRowsAgainstTheScalars) {
    for (int tj1 = 0; tj1 <= 16; ++tj1)
        for (int tj2 = 0; tj2 <= 16; ++tj2)
            for (int tm1 = -tj1; tm1 <= tj1; tm1 += 2)
                for (int tm2 = -tj2; tm2 <= tj2; tm2 += 2) {
                    int first = -1;
                    const long length =
                        tavrel_clebsch_gordan_row_cr(tj1, tm1, tj2, tm2, nullptr, 0, &first);
                    ASSERT_GT(length, 0);
                    EXPECT_EQ(first, std::max(std::abs(tj1 - tj2), std::abs(tm1 + tm2)));
                    EXPECT_EQ(first + 2 * (length - 1), tj1 + tj2);
                    std::vector<double> row(length), cr(length);
                    std::vector<float> cr_f(length);
                    tavrel_clebsch_gordan_row(tj1, tm1, tj2, tm2, row.data(), length, nullptr);
                    tavrel_clebsch_gordan_row_cr(tj1, tm1, tj2, tm2, cr.data(), length, nullptr);
                    tavrel_clebsch_gordan_row_cr_f(tj1, tm1, tj2, tm2, cr_f.data(), length,
                                                   nullptr);
                    for (long k = 0; k < length; ++k) {
                        const int tJ = first + 2 * static_cast<int>(k);
                        const double want = clebsch_gordan_cr(tj1, tm1, tj2, tm2, tJ, tm1 + tm2);
                        EXPECT_EQ(std::bit_cast<uint64_t>(cr[k]), std::bit_cast<uint64_t>(want));
                        EXPECT_EQ(cr_f[k], clebsch_gordan_cr_f(tj1, tm1, tj2, tm2, tJ, tm1 + tm2));
                        EXPECT_TRUE(row[k] == want || std::nextafter(want, row[k]) == row[k]);
                    }
                }
}

TEST(Rows, PartialBuffersAndInvalidCalls) {
    double out[3] = {9, 9, 9};
    int first = -1;
    // (j1 5 5; 0 0 0): j1 = 0, 2, ..., 10 with the odd ones zero: 11 elements.
    EXPECT_EQ(tavrel_wigner3j_row(10, 10, 0, 0, out, 2, &first), 11);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(out[0], wigner3j_cr(0, 10, 10, 0, 0, 0));
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 9.0);
    EXPECT_EQ(tavrel_wigner3j_row(10, 10, 0, 0, nullptr, 2, &first), TAVREL_ROW_INVALID);
    EXPECT_EQ(tavrel_clebsch_gordan_row_cr(10, 0, 10, 0, nullptr, 1, nullptr), TAVREL_ROW_INVALID);
}

TEST(Rows, BeyondTheTablesANegativeVerdict) {
    double out[1] = {9};
    const int big = TAVREL_MAX_FACTORIAL_ARG; // j2 + j3 = big: (J + 1)! beyond
    EXPECT_EQ(tavrel_wigner3j_row(big, big, 0, 0, out, 1, nullptr), -TAVREL_LIMIT_FACTORIAL);
    EXPECT_EQ(tavrel_wigner3j_row_cr_f(2147483646, 2147483646, 0, 0, nullptr, 0, nullptr),
              -TAVREL_LIMIT_FACTORIAL);
    EXPECT_EQ(tavrel_clebsch_gordan_row(big, 0, big, 0, out, 1, nullptr), -TAVREL_LIMIT_FACTORIAL);
    EXPECT_EQ(out[0], 9.0);
    // The largest row within the tables has its length.
    const int within = TAVREL_MAX_FACTORIAL_ARG - 1;
    EXPECT_EQ(wigner3j_exceeds_limits(within - 1, within / 2, within / 2, 0, 0, 0), 0);
}

/* The thread's spare buffers, freed by tavrel_thread_cleanup between two
 * long rows (a use after free shows under AddressSanitizer). */
TEST(Rows, RowsAfterTheThreadsCleanup) {
    std::vector<double> a(4001), b(4001);
    ASSERT_EQ(tavrel_wigner3j_row_cr(4000, 4000, 2, -2, a.data(), a.size(), nullptr), 4001);
    tavrel_thread_cleanup();
    ASSERT_EQ(tavrel_wigner3j_row_cr(4000, 4000, 2, -2, b.data(), b.size(), nullptr), 4001);
    EXPECT_EQ(a, b);
    // A thread whose first call is a scalar one, then a row: at its end the
    // clean-up runs after the rows' buffers are gone.
    std::thread([] {
        EXPECT_NE(wigner3j(2000, 2000, 2000, 0, 0, 0), 0.0);
        std::vector<double> c(4001);
        EXPECT_EQ(tavrel_wigner3j_row(4000, 4000, 2, -2, c.data(), c.size(), nullptr), 4001);
    }).join();
}

TEST(Rows, AStoppedRowFails) {
    static std::atomic<int> stop{1};
    tavrel_set_stop_flag(reinterpret_cast<const volatile int *>(&stop));
    std::vector<double> row(4001);
    // Large enough that its elements leave the small routes.
    const long answer = tavrel_wigner3j_row(4000, 4000, 2, -2, row.data(), row.size(), nullptr);
    EXPECT_EQ(answer, TAVREL_ROW_STOPPED);
    EXPECT_EQ(tavrel_call_status(), TAVREL_CALL_STOPPED);
    tavrel_set_stop_flag(nullptr);
    EXPECT_EQ(tavrel_wigner3j_row(4000, 4000, 2, -2, row.data(), 3, nullptr), 4001);
}

TEST(Rows, TheCppInterfaceGivesTheCRows) {
    const auto r = tavrel::wigner3j_row(tavrel::spin::half(3), 1, tavrel::spin::half(1), 0);
    EXPECT_EQ(r.first, tavrel::spin::half(1));
    std::vector<double> c(3);
    ASSERT_EQ(tavrel_wigner3j_row(3, 2, 1, 0, c.data(), 3, nullptr), 3);
    EXPECT_EQ(r.values, c);
    const auto f = tavrel::clebsch_gordan_row_cr<float>(1, 0, 1, 0);
    ASSERT_EQ(f.values.size(), 3u);
    EXPECT_EQ(f.first, tavrel::spin(0));
    EXPECT_EQ(f.values[1], 0.0f);
    EXPECT_EQ(f.values[2], clebsch_gordan_cr_f(2, 0, 2, 0, 4, 0));
    EXPECT_THROW(tavrel::wigner3j_row_cr(12000, 12000, 0, 0), std::domain_error);
    EXPECT_TRUE(tavrel::wigner3j_row<float>(1, 1, 2, 0).values.empty());
}

/* The C++ rows of the 6j and Gaunt families, element by element against the
 * scalar functions: the correctly rounded ones their _cr bits, the default
 * ones within one unit. */
TEST(Rows, TheCppInterfaceGivesTheSixJAndGauntRows) {
    using tavrel::spin;
    // {j1 3/2 2; 5/2 3/2 2} for j1 = 1/2 .. 7/2.
    const auto six = tavrel::wigner6j_row_cr(spin::half(3), 2, spin::half(5), spin::half(3), 2);
    const auto six_f =
        tavrel::wigner6j_row<float>(spin::half(3), 2, spin::half(5), spin::half(3), 2);
    EXPECT_EQ(six.first, spin::half(1));
    EXPECT_EQ(six_f.first, spin::half(1));
    ASSERT_EQ(six.values.size(), 4u);
    ASSERT_EQ(six_f.values.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        const int tj1 = 1 + 2 * k;
        EXPECT_EQ(std::bit_cast<uint64_t>(six.values[k]),
                  std::bit_cast<uint64_t>(wigner6j_cr(tj1, 3, 4, 5, 3, 4)));
        const float want = wigner6j_cr_f(tj1, 3, 4, 5, 3, 4);
        EXPECT_TRUE(six_f.values[k] == want ||
                    std::nextafter(want, six_f.values[k]) == six_f.values[k]);
    }
    // gaunt(2, 1, 3, -2, l3, 1) for l3 = 1 .. 5, zero at even l3.
    const auto g = tavrel::gaunt_row_cr<float>(2, 1, 3, -2);
    EXPECT_EQ(g.first, spin(1));
    ASSERT_EQ(g.values.size(), 5u);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(std::bit_cast<uint32_t>(g.values[k]),
                  std::bit_cast<uint32_t>(gaunt_cr_f(4, 2, 6, -4, 2 + 2 * k, 2)));
    EXPECT_NE(g.values[0], 0.0f);
    EXPECT_EQ(g.values[1], 0.0f);
    // gaunt_real(2, -1, 3, -2, l3, 3) for l3 = 3 .. 5.
    const auto r = tavrel::gaunt_real_row(2, -1, 3, -2, 3);
    const auto r_cr = tavrel::gaunt_real_row_cr(2, -1, 3, -2, 3);
    EXPECT_EQ(r.first, spin(3));
    ASSERT_EQ(r.values.size(), 3u);
    ASSERT_EQ(r_cr.values.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        const double want = gaunt_real_cr(4, -2, 6, -4, 6 + 2 * k, 6);
        EXPECT_EQ(std::bit_cast<uint64_t>(r_cr.values[k]), std::bit_cast<uint64_t>(want));
        EXPECT_TRUE(r.values[k] == want || std::nextafter(want, r.values[k]) == r.values[k]);
    }
    EXPECT_TRUE(tavrel::gaunt_row(2, 3, 3, 0).values.empty()); // |m1| > l1
    EXPECT_THROW(tavrel::wigner6j_row_cr<float>(12000, 12000, 1, 12000, 12000), std::domain_error);
}

} // namespace
