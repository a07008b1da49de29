// The 6j and Gaunt rows against their scalar functions, element by
// element: every row of small momenta (TAVREL_LONG=1 widens the sweeps to
// j <= 40), random rows far into the tables, and rows whose extreme
// elements leave the normal range.  The correctly rounded rows must be the
// _cr functions' bits in both precisions, the default rows within one
// unit of them on the exact value's side.
#include <tavrel.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

bool long_mode() {
    const char *v = std::getenv("TAVREL_LONG");
    return v && *v == '1';
}

template <typename T> using row_fn = std::function<long(T *, size_t, int *)>;

/* A row family bound to one row's arguments: its four forms, and the
 * correctly rounded scalar function of the element at a doubled momentum
 * in both precisions, with the exact value's sign side from long double. */
struct bound_row {
    row_fn<double> fixed, nearest;
    row_fn<float> fixed_f, nearest_f;
    std::function<double(int)> cr;
    std::function<float(int)> cr_f;
    std::function<long double(int)> exact;
};

template <typename T> bool bits_equal(T a, T b) {
    return std::bit_cast<std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>(a) ==
           std::bit_cast<std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>(b);
}

/* got within one unit of the exact value whose correct rounding is cr. */
template <typename T> bool within_one_unit(T got, T cr, long double exact) {
    if (bits_equal(got, cr)) return true;
    return std::nextafter(cr, got) == got && (exact - cr) * (exact - got) <= 0;
}

/* The row's checks, given its expected first doubled momentum and length:
 * the number of elements that failed. */
long check_row(const bound_row &r, int want_first, long want_length, const char *what) {
    int first = -1;
    const long length = r.nearest(nullptr, 0, &first);
    EXPECT_EQ(length, want_length) << what;
    if (length != want_length || length <= 0) return length == want_length ? 0 : 1;
    EXPECT_EQ(first, want_first) << what;
    std::vector<double> fixed(length), nearest(length);
    std::vector<float> fixed_f(length), nearest_f(length);
    EXPECT_EQ(r.fixed(fixed.data(), length, nullptr), length);
    EXPECT_EQ(r.nearest(nearest.data(), length, nullptr), length);
    EXPECT_EQ(r.fixed_f(fixed_f.data(), length, nullptr), length);
    EXPECT_EQ(r.nearest_f(nearest_f.data(), length, nullptr), length);
    long failed = 0;
    for (long k = 0; k < length; ++k) {
        const int t = first + 2 * static_cast<int>(k);
        const double cr = r.cr(t);
        const float cr_f = r.cr_f(t);
        bool ok = bits_equal(nearest[k], cr) && bits_equal(nearest_f[k], cr_f);
        if (ok && !bits_equal(fixed[k], cr)) ok = within_one_unit(fixed[k], cr, r.exact(t));
        if (ok && !bits_equal(fixed_f[k], cr_f)) ok = within_one_unit(fixed_f[k], cr_f, r.exact(t));
        if (!ok && failed++ < 3)
            ADD_FAILURE() << what << " at doubled " << t << ": " << nearest[k] << " / " << fixed[k]
                          << " against " << cr;
    }
    return failed;
}

template <typename Fn> long double exact_of(Fn fill) {
    tavrel_exact_t x;
    tavrel_exact_init(&x);
    fill(&x);
    const long double v = tavrel_exact_to_long_double(&x);
    tavrel_exact_free(&x);
    return v;
}

bool triad(int a, int b, int c) {
    return c >= std::abs(a - b) && c <= a + b && (a + b + c) % 2 == 0;
}

/* {j1 j2 j3; j4 j5 j6} over j1. */
long check_6j(int t2, int t3, int t4, int t5, int t6) {
    bound_row r;
    r.fixed = [=](double *o, size_t n, int *f) {
        return tavrel_wigner6j_row(t2, t3, t4, t5, t6, o, n, f);
    };
    r.nearest = [=](double *o, size_t n, int *f) {
        return tavrel_wigner6j_row_cr(t2, t3, t4, t5, t6, o, n, f);
    };
    r.fixed_f = [=](float *o, size_t n, int *f) {
        return tavrel_wigner6j_row_f(t2, t3, t4, t5, t6, o, n, f);
    };
    r.nearest_f = [=](float *o, size_t n, int *f) {
        return tavrel_wigner6j_row_cr_f(t2, t3, t4, t5, t6, o, n, f);
    };
    r.cr = [=](int t) { return wigner6j_cr(t, t2, t3, t4, t5, t6); };
    r.cr_f = [=](int t) { return wigner6j_cr_f(t, t2, t3, t4, t5, t6); };
    r.exact = [=](int t) {
        return exact_of([&](tavrel_exact_t *x) { wigner6j_exact(t, t2, t3, t4, t5, t6, x); });
    };
    // The j1 that both triads with j1 allow, from the triads themselves.
    int first = -1;
    long length = 0;
    for (int t = 0; t <= t2 + t3; ++t)
        if (triad(t2, t3, t) && triad(t5, t6, t)) {
            if (first < 0) first = t;
            ++length;
        }
    return check_row(r, first, length, "6j");
}

/* gaunt(l1, m1, l2, m2, l3, -m1 - m2) over l3, all doubled. */
long check_gaunt(int l1, int m1, int l2, int m2) {
    bound_row r;
    r.fixed = [=](double *o, size_t n, int *f) {
        return tavrel_gaunt_row(l1, m1, l2, m2, o, n, f);
    };
    r.nearest = [=](double *o, size_t n, int *f) {
        return tavrel_gaunt_row_cr(l1, m1, l2, m2, o, n, f);
    };
    r.fixed_f = [=](float *o, size_t n, int *f) {
        return tavrel_gaunt_row_f(l1, m1, l2, m2, o, n, f);
    };
    r.nearest_f = [=](float *o, size_t n, int *f) {
        return tavrel_gaunt_row_cr_f(l1, m1, l2, m2, o, n, f);
    };
    const int m3 = -m1 - m2;
    r.cr = [=](int t) { return gaunt_cr(l1, m1, l2, m2, t, m3); };
    r.cr_f = [=](int t) { return gaunt_cr_f(l1, m1, l2, m2, t, m3); };
    r.exact = [=](int t) {
        // sqrt(pi) times the integral
        return exact_of([&](tavrel_exact_t *x) { gaunt_exact(l1, m1, l2, m2, t, m3, x); }) /
               std::sqrt(3.14159265358979323846264338327950288L);
    };
    const int first = std::max(std::abs(l1 - l2), std::abs(m3));
    return check_row(r, first, (l1 + l2 - first) / 2 + 1, "gaunt");
}

/* gaunt_real(l1, m1, l2, m2, l3, m3) over l3. */
long check_gaunt_real(int l1, int m1, int l2, int m2, int m3) {
    bound_row r;
    r.fixed = [=](double *o, size_t n, int *f) {
        return tavrel_gaunt_real_row(l1, m1, l2, m2, m3, o, n, f);
    };
    r.nearest = [=](double *o, size_t n, int *f) {
        return tavrel_gaunt_real_row_cr(l1, m1, l2, m2, m3, o, n, f);
    };
    r.fixed_f = [=](float *o, size_t n, int *f) {
        return tavrel_gaunt_real_row_f(l1, m1, l2, m2, m3, o, n, f);
    };
    r.nearest_f = [=](float *o, size_t n, int *f) {
        return tavrel_gaunt_real_row_cr_f(l1, m1, l2, m2, m3, o, n, f);
    };
    r.cr = [=](int t) { return gaunt_real_cr(l1, m1, l2, m2, t, m3); };
    r.cr_f = [=](int t) { return gaunt_real_cr_f(l1, m1, l2, m2, t, m3); };
    r.exact = [=](int t) {
        return exact_of([&](tavrel_exact_t *x) { gaunt_real_exact(l1, m1, l2, m2, t, m3, x); }) /
               std::sqrt(3.14159265358979323846264338327950288L);
    };
    const int first = std::max(std::abs(l1 - l2), std::abs(m3));
    const long length = first <= l1 + l2 ? (l1 + l2 - first) / 2 + 1 : 0;
    return check_row(r, first, length, "gaunt_real");
}

TEST(FamilyRows, EverySmallSixJRow) {
    const int top = long_mode() ? 24 : 9;
    long failed = 0;
    for (int t2 = 0; t2 <= top; ++t2)
        for (int t3 = 0; t3 <= top; ++t3)
            for (int t4 = 0; t4 <= top; ++t4)
                for (int t5 = 0; t5 <= top; ++t5)
                    for (int t6 = 0; t6 <= top; ++t6) failed += check_6j(t2, t3, t4, t5, t6);
    EXPECT_EQ(failed, 0);
}

TEST(FamilyRows, EverySmallGauntRow) {
    const int top = long_mode() ? 80 : 16; // doubled l
    long failed = 0;
    for (int l1 = 0; l1 <= top; l1 += 2)
        for (int l2 = 0; l2 <= top; l2 += 2)
            for (int m1 = -l1; m1 <= l1; m1 += 2)
                for (int m2 = -l2; m2 <= l2; m2 += 2) failed += check_gaunt(l1, m1, l2, m2);
    EXPECT_EQ(failed, 0);
}

TEST(FamilyRows, EverySmallRealGauntRow) {
    const int top = long_mode() ? 24 : 10;
    long failed = 0;
    for (int l1 = 0; l1 <= top; l1 += 2)
        for (int l2 = 0; l2 <= top; l2 += 2)
            for (int m1 = -l1; m1 <= l1; m1 += 2)
                for (int m2 = -l2; m2 <= l2; m2 += 2)
                    for (int m3 = -(l1 + l2); m3 <= l1 + l2; m3 += 2)
                        failed += check_gaunt_real(l1, m1, l2, m2, m3);
    EXPECT_EQ(failed, 0);
}

TEST(FamilyRows, RandomLargeRows) {
    std::mt19937 gen(26);
    const auto draw = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(gen);
    };
    for (int i = 0; i < 4; ++i) {
        const int t2 = draw(100, 1500), t3 = draw(100, 1500), t5 = draw(100, 1500);
        const int t6 = t5 + ((t2 + t3 + t5) % 2 != 0 ? 1 : 0) + 2 * draw(0, 40);
        const int t4 = 2 * draw(0, 300) + ((t2 + t6) % 2);
        EXPECT_EQ(check_6j(t2, t3, t4, t5, t6), 0)
            << t2 << ' ' << t3 << ' ' << t4 << ' ' << t5 << ' ' << t6;
        const int l1 = 2 * draw(50, 800), l2 = 2 * draw(50, 800);
        const int m1 = 2 * draw(-l1 / 2, l1 / 2), m2 = 2 * draw(-l2 / 2, l2 / 2);
        EXPECT_EQ(check_gaunt(l1, m1, l2, m2), 0) << l1 << ' ' << m1 << ' ' << l2 << ' ' << m2;
        EXPECT_EQ(check_gaunt_real(l1, m1, l2, m2, -2 * std::abs(m1) + 2 * (i % 2) * std::abs(m2)),
                  0);
    }
}

/* Rows whose ends fall far below the normal range: {j1 J J; J J J} at its
 * smallest elements, and the Gaunt row of two stretched harmonics. */
TEST(FamilyRows, ElementsBelowTheNormalRange) {
    EXPECT_EQ(check_6j(1600, 1600, 3200, 1600, 1600), 0);
    EXPECT_EQ(check_gaunt(1600, 1600, 1600, -1600), 0);
    std::vector<double> row(1601);
    ASSERT_EQ(tavrel_gaunt_row_cr(1600, 1600, 1600, -1600, row.data(), row.size(), nullptr), 1601);
    EXPECT_LT(std::fabs(row[1600]), 0x1p-1022);
}

TEST(FamilyRows, RowsOfBrokenRules) {
    int first = -1;
    double out[2] = {9, 9};
    // 6j: j2 + j3 and j5 + j6 of different integrality, a negative j.
    EXPECT_EQ(tavrel_wigner6j_row(1, 2, 2, 2, 2, out, 2, &first), 0);
    EXPECT_EQ(tavrel_wigner6j_row(-2, 2, 2, 2, 2, out, 2, &first), 0);
    // Gaunt: half-integer l or m, |m| > l.
    EXPECT_EQ(tavrel_gaunt_row(1, 1, 2, 0, out, 2, &first), 0);
    EXPECT_EQ(tavrel_gaunt_row(2, 4, 2, 0, out, 2, &first), 0);
    EXPECT_EQ(tavrel_gaunt_real_row(2, 0, 2, 0, 6, out, 2, &first), 0);
    EXPECT_EQ(out[0], 9.0);
    // The 6j row whose other triads fail is all zeros, of its length.
    EXPECT_EQ(tavrel_wigner6j_row(2, 2, 8, 2, 2, out, 2, &first), 3);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
    // Beyond the tables.
    const int big = TAVREL_MAX_FACTORIAL_ARG;
    EXPECT_EQ(tavrel_wigner6j_row(big, big, 0, big, big, out, 1, nullptr), -TAVREL_LIMIT_FACTORIAL);
    EXPECT_EQ(tavrel_gaunt_row(big, 0, big, 0, out, 1, nullptr), -TAVREL_LIMIT_FACTORIAL);
}

} // namespace
