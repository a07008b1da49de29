// The correct-rounding decision on exact values built to sit where ordinary
// coefficients seldom do: exactly on a midpoint between neighbours of the
// target, a tiny rational amount off one, within the fast path's margin of
// one, over sqrt(pi), subnormal and at the overflow threshold.  Each result
// is compared with the rounding GMP alone finds (gmp_exact.h).
//
//   TAVREL_TEST_SEED, TAVREL_TEST_SCALE (count) set the random cases.
#include "gmp_exact.h"
#include "nearest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

using namespace gmp_exact;

template <typename T> const char *type_name() {
    return std::is_same_v<T, float>    ? "float"
           : std::is_same_v<T, double> ? "double"
                                       : "long double";
}

/* round_nearest on v agrees with GMP's rounding. */
template <typename T> void expect_rounding(const value &v, const std::string &what) {
    const record r(v);
    const T got = tavrel::round_nearest<T>(&r.x, v.over_sqrt_pi);
    const T want = correctly_rounded<T>(v);
    EXPECT_TRUE(same_bits(got, want))
        << type_name<T>() << " " << what << ": " << v.show() << " rounds to " << hex(want)
        << ", round_nearest gave " << hex(got) << " (seed " << seed() << ")";
}

/* The target's parameters: precision p, the smallest quantum of its normal
 * numbers and of its subnormals, and the largest quantum of finite ones. */
template <typename T> struct target {
    static constexpr int p = std::numeric_limits<T>::digits;
    static constexpr int min_quantum = std::numeric_limits<T>::min_exponent - 1 - (p - 1);
    static constexpr int max_quantum = std::numeric_limits<T>::max_exponent - p;
};

/* v = n 2^e (n > 0) written with cofactors of the given bits that cancel:
 * sum = n u, num = w 2^max(e, 0), den = u w s 2^max(-e, 0) and
 * sqrt(s^2 t / t) = s, so that neither the integers nor their sizes show
 * the value. */
value spread(std::mt19937_64 &g, const mpz_class &n, long e, unsigned bits) {
    const mpz_class u = random_bits(g, 1 + g() % bits), w = random_bits(g, 1 + g() % bits);
    const mpz_class s = random_bits(g, 1 + g() % bits), t = random_bits(g, 1 + g() % bits);
    value v;
    v.sum = n * u;
    v.num = w * pow2(static_cast<unsigned long>(std::max(e, 0L)));
    v.den = u * w * s * pow2(static_cast<unsigned long>(std::max(-e, 0L)));
    v.sqrt_num = s * s * t;
    v.sqrt_den = t;
    v.sign = g() & 1 ? 1 : -1;
    return v;
}

/* A random midpoint (2N+1) 2^(q-1) of T: N with p bits (or fewer at the
 * smallest quantum, for subnormal neighbours) and q in [qlo, qhi]. */
template <typename T> mpz_class midpoint(std::mt19937_64 &g, int qlo, int qhi, long *e) {
    using F = target<T>;
    const int q = qlo + static_cast<int>(g() % static_cast<uint64_t>(qhi - qlo + 1));
    const unsigned nbits = q == F::min_quantum ? 1 + g() % F::p : F::p;
    mpz_class N = random_bits(g, nbits, g() % 4 == 0);
    if (g() % 8 == 0) N = pow2(nbits) - 1; // the midpoint below a power of two
    *e = q - 1;
    return 2 * N + 1;
}

// Values exactly on a midpoint: the even neighbour wins, in every precision,
// for normal and subnormal neighbours, with integers of a few words (which
// the fast path must leave alone) and of many.
template <typename T> void ties(int count) {
    using F = target<T>;
    std::mt19937_64 g(seed());
    for (int i = 0; i < count; ++i) {
        long e;
        const int qlo = i % 5 == 0 ? F::min_quantum : std::max(F::min_quantum, -200);
        const mpz_class m = midpoint<T>(g, qlo, i % 5 == 0 ? F::min_quantum : 100, &e);
        expect_rounding<T>(spread(g, m, e, i % 2 ? 20 : 300), "tie");
    }
    // The midpoint between the largest finite value and the next power of
    // two rounds to infinity, and the one between 0 and the smallest
    // subnormal to 0.
    std::mt19937_64 h(seed() + 1);
    expect_rounding<T>(spread(h, pow2(F::p + 1) - 1, F::max_quantum - 1, 40), "tie below overflow");
    expect_rounding<T>(spread(h, mpz_class(1), F::min_quantum - 1, 40), "tie at zero");
    expect_rounding<T>(spread(h, mpz_class(3), F::min_quantum - 1, 40), "tie at the least");
}

TEST(NearestRounding, TiesGoToEven) {
    ties<float>(scaled(300));
    ties<double>(scaled(300));
    ties<long double>(scaled(300));
}

// A midpoint times (K + d) / K, d = +-1: above or below it by a relative
// 1/K far inside every approximation's error, K of 20 to 400 bits.
template <typename T> void rational_neighbours(int count) {
    using F = target<T>;
    std::mt19937_64 g(seed() + 2);
    for (int i = 0; i < count; ++i) {
        long e;
        const mpz_class m = midpoint<T>(g, F::min_quantum, 60, &e);
        const mpz_class K = random_bits(g, 20 + g() % 380, g() % 3 == 0);
        value v = spread(g, m * (K + (g() & 1 ? 1 : -1)), e, i % 2 ? 10 : 200);
        v.den *= K;
        expect_rounding<T>(v, "a rational amount off a midpoint");
    }
}

TEST(NearestRounding, JustOffAMidpoint) {
    rational_neighbours<float>(scaled(300));
    rational_neighbours<double>(scaled(300));
    rational_neighbours<long double>(scaled(300));
}

/* An integer of at most 64 significant bits times a power of two, below
 * 2^128: exact in long double and within the fast path's two words. */
mpz_class exact_in_long_double(std::mt19937_64 &g, unsigned max_bits) {
    const unsigned bits = 1 + static_cast<unsigned>(g() % max_bits);
    const unsigned significant = std::min(bits, 1u + static_cast<unsigned>(g() % 64));
    return random_bits(g, significant) * pow2(bits - significant);
}

/* The integer nearest x = sqrt(P / Q) / 2^k, floor or ceiling at random,
 * times 2^k. */
mpz_class near_root(std::mt19937_64 &g, const mpq_class &x2, unsigned k) {
    mpz_class r;
    const mpz_class pq = x2.get_num() * x2.get_den();
    mpz_sqrt(r.get_mpz_t(), pq.get_mpz_t());
    r /= x2.get_den() * pow2(k);
    if (g() & 1) ++r;
    return std::max(r, mpz_class(1)) * pow2(k);
}

/* A value within about 2^-s relatively of a random midpoint of T with
 * exponent b in [blo, bhi], its integers exact in long double: the one
 * solved for (sum, or den where solve_den) of s significant bits, the
 * integer that brings the value nearest the midpoint, the others random;
 * over sqrt(pi) where over_pi.  The midpoint in *m. */
template <typename T>
value near_midpoint(std::mt19937_64 &g, int blo, int bhi, unsigned s, bool over_pi, mpq_class *m,
                    bool solve_den = false) {
    using F = target<T>;
    value v;
    v.sum = exact_in_long_double(g, 64);
    v.num = exact_in_long_double(g, 64);
    v.den = exact_in_long_double(g, 128);
    v.sqrt_num = exact_in_long_double(g, 64);
    v.sqrt_den = exact_in_long_double(g, 64);
    v.over_sqrt_pi = over_pi;
    v.sign = g() & 1 ? 1 : -1;
    const int b = blo + static_cast<int>(g() % static_cast<uint64_t>(bhi - blo + 1));
    const int q = std::max(b - (F::p - 1), F::min_quantum);
    const mpz_class N = random_bits(g, static_cast<unsigned>(b - q + 1), g() % 4 == 0);
    *m = mpq_class(2 * N + 1) * pow2q(q - 1);
    // sum^2 = m^2 den^2 sqrt_den pi / (num^2 sqrt_num), without pi for the
    // value itself; den^2 is its inverse times sum^2 den^2.
    mpq_class x2 = *m * *m * mpq_class(v.den * v.den * v.sqrt_den, v.num * v.num * v.sqrt_num);
    if (over_pi) x2 *= pi_at(4).lo;
    if (solve_den) x2 = v.sum * v.sum * v.den * v.den / x2;
    x2.canonicalize();
    mpz_class approx;
    mpz_sqrt(approx.get_mpz_t(), mpz_class(x2.get_num() / x2.get_den()).get_mpz_t());
    const long size = static_cast<long>(mpz_sizeinbase(approx.get_mpz_t(), 2));
    const unsigned k = static_cast<unsigned>(std::max(0L, size - static_cast<long>(s)));
    (solve_den ? v.den : v.sum) = near_root(g, x2, k);
    return v;
}

/* A value of integers exact in long double, from about 2^-190 to 2^250,
 * none near a midpoint by construction (m = 0). */
value anywhere(std::mt19937_64 &g, bool over_pi, mpq_class *m) {
    value v;
    v.sum = exact_in_long_double(g, 128);
    v.num = exact_in_long_double(g, 128);
    v.den = exact_in_long_double(g, 128);
    v.sqrt_num = exact_in_long_double(g, 64);
    v.sqrt_den = exact_in_long_double(g, 64);
    v.over_sqrt_pi = over_pi;
    *m = 0;
    return v;
}

/* A value from about 2^-160 to 2^-90, float's smallest normal numbers and
 * its subnormals, of integers exact in long double (m = 0). */
value tiny(std::mt19937_64 &g, bool over_pi, mpq_class *m) {
    value v = anywhere(g, over_pi, m);
    v.sum = exact_in_long_double(g, 16);
    v.num = exact_in_long_double(g, 20);
    v.den = random_bits(g, 64) * pow2(63);
    v.sqrt_num = exact_in_long_double(g, 8);
    return v;
}

/* |v| within a relative r of m, r = 2^-bits. */
bool within(const value &v, const mpq_class &m, int bits) {
    if (m == 0) return false;
    const mpq_class r = pow2q(-bits);
    return compare(v, m * (1 - r)) > 0 && compare(v, m * (1 + r)) < 0;
}

long double ld(const mpz_class &z) {
    // get_d would round to double: two halves, each exact.
    const mpz_class hi = z >> 64, lo = z - (hi << 64);
    return static_cast<long double>(hi.get_ui()) * 0x1p64L + static_cast<long double>(lo.get_ui());
}
/* The fast path on v's integers, as long doubles (exact for these). */
template <typename T> bool fast(const value &v, T *r) {
    return tavrel::round_words<T>(ld(v.sum), ld(v.num), ld(v.den), ld(v.sqrt_num), ld(v.sqrt_den),
                                  v.over_sqrt_pi, r);
}

// The fast path decides only where its long double value is far from a
// midpoint: every value within 2^-62 of one (its error bound is 2^-60.7) is
// left to the exact decision, and every value it decides is decided right;
// so are subnormal and infinite results left alone.  Values 2^-60 to 2^-64
// from a midpoint, over sqrt(pi) or not, in float and double.
template <typename T> void fast_path_margin(int count) {
    std::mt19937_64 g(seed() + 3);
    int near = 0;
    for (int i = 0; i < count; ++i) {
        mpq_class m;
        const bool pi = i % 2;
        const unsigned s = 58 + static_cast<unsigned>(g() % 7);
        const int bhi = std::min(std::numeric_limits<T>::max_exponent - 1, 250);
        value v;
        // The fast path takes two words; a near value needs its s bits.
        const auto fits = [&] {
            const mpz_class &solved = i % 8 == 6 ? v.den : v.sum;
            return v.sum < pow2(128) && v.den < pow2(128) && (i % 8 == 7 || solved >= pow2(s - 1));
        };
        do {
            if (i % 8 < 4)
                v = near_midpoint<T>(g, -40, 40, s, pi, &m);
            else if (i % 8 < 6)
                v = near_midpoint<T>(g, -100, bhi, s, pi, &m);
            else if (i % 8 == 6) // float's smallest exponent fields too
                v = near_midpoint<T>(g, -106, -100, s, pi, &m, true);
            else
                v = i % 16 == 7 ? anywhere(g, pi, &m) : tiny(g, pi, &m);
        } while (!fits());
        T r = T(0);
        const bool decided = fast<T>(v, &r);
        const T want = correctly_rounded<T>(v);
        const bool close = within(v, m, 62);
        near += close;
        const bool ordinary = std::isnormal(want);
        EXPECT_FALSE(decided && close)
            << type_name<T>() << ": the fast path decided " << v.show() << " (" << hex(r)
            << "), within 2^-62 of a midpoint (seed " << seed() << ")";
        EXPECT_FALSE(decided && !ordinary)
            << type_name<T>() << ": the fast path decided " << v.show() << " (" << hex(r)
            << "), whose rounding " << hex(want) << " is not a normal number (seed " << seed()
            << ")";
        if (decided) {
            const T magnitude = std::fabs(want);
            EXPECT_TRUE(same_bits(r, magnitude))
                << type_name<T>() << ": the fast path rounded " << v.show() << " to " << hex(r)
                << ", GMP to " << hex(want) << " (seed " << seed() << ")";
        }
        expect_rounding<T>(v, "near a midpoint");
    }
    EXPECT_GT(near, count / 8) << "too few values drawn within the margin";
}

TEST(NearestRounding, FastPathMargin) {
    fast_path_margin<float>(scaled(1500));
    fast_path_margin<double>(scaled(1500));
}

// The same values through the general decision in long double, whose
// 64 bits the fast path does not serve.
TEST(NearestRounding, NearAMidpointInLongDouble) {
    std::mt19937_64 g(seed() + 4);
    for (int i = 0; i < scaled(400); ++i) {
        mpq_class m;
        expect_rounding<long double>(
            near_midpoint<long double>(g, -300, 300, 70 + g() % 60, i % 2, &m), "near a midpoint");
    }
}

} // namespace
