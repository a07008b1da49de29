// The byte lanes of byte_exponents.h against direct computations in GMP:
// the factorial rows against Legendre's formula, the triangle exponents,
// the power tables and their ternary index, words_power_product against
// the product itself with its overflow, and the square-root split of
// split_byte_exponents against the split formed prime by prime.
//
//   TAVREL_TEST_SEED, TAVREL_TEST_SCALE (count) set the random cases.
#include "gmp_exact.h"

#include "byte_exponents.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>

namespace {

using namespace tavrel;
using gmp_exact::pow2;
using gmp_exact::scaled;
using gmp_exact::seed;

// The vectors hold 16 byte lanes, so lanes 11 to 15 stand for no prime and are expected to stay
// zero.
constexpr int LANES = 11; // the primes 2 ... 31

// Importing the word as one 8-byte limb in native order keeps all 64 bits, even where unsigned
// long is narrower.
mpz_class mpz_of(uint64_t w) {
    mpz_class z;
    mpz_import(z.get_mpz_t(), 1, -1, sizeof(uint64_t), 0, 0, &w);
    return z;
}
// Sums floor(n / p^k) over the powers of p up to n: for n = 10, p = 2 that is 5 + 2 + 1 = 8. It
// gives 0 when n < p, and p must be at least 2, or q would never grow past n.
int legendre(long n, long p) {
    int e = 0;
    for (long q = p; q <= n; q *= p) e += static_cast<int>(n / q);
    return e;
}
/* The product of the lane primes to the exponents e (all >= 0). */
mpz_class product(const std::array<int, 16> &e) {
    // Lanes from LANES on are ignored here, so a stray exponent there doesn't change the product.
    mpz_class x = 1, pk;
    for (int i = 0; i < LANES; ++i) {
        mpz_ui_pow_ui(pk.get_mpz_t(), static_cast<unsigned long>(byte_tables::primes[i]),
                      static_cast<unsigned long>(e[static_cast<size_t>(i)]));
        x *= pk;
    }
    return x;
}
// The seed is printed with the exponents so that a failing random case can be drawn again.
std::string show(const std::array<int, 16> &e) {
    std::ostringstream os;
    for (int x : e) os << x << " ";
    os << "(seed " << seed() << ")";
    return os.str();
}
template <typename V> std::array<int, 16> lanes_of(V v) {
    std::array<int, 16> e{};
    for (int i = 0; i < 16; ++i) e[static_cast<size_t>(i)] = v[i];
    return e;
}

// The lane primes are the primes up to 31, in order.
TEST(ByteExponents, LanePrimes) {
    for (int i = 0; i < LANES; ++i) EXPECT_EQ(byte_tables::primes[i], g_primes[i]);
    // The next prime must exceed every row's argument, or some factorial would have a prime factor
    // without a lane.
    EXPECT_GT(g_primes[LANES], WORD_TABLE_ARGS - 1);
}

TEST(ByteExponents, FactorialRowsAreLegendres) {
    for (int n = 0; n < WORD_TABLE_ARGS; ++n) {
        const auto &row = byte_tables::factorials[static_cast<size_t>(n)].e;
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(row[i], i < LANES ? legendre(n, byte_tables::primes[i]) : 0)
                << n << "!, lane " << i;
        if (n <= WORD_FACTORIALS) {
            const std::array<int, 16> e = lanes_of(factorial_exponents(n));
            mpz_class f;
            mpz_fac_ui(f.get_mpz_t(), static_cast<unsigned long>(n));
            // Unlike the comparison by lanes, this would also show a prime factor that has no
            // lane.
            ASSERT_EQ(product(e), f) << n << "!";
        }
    }
}

TEST(ByteExponents, TriangleExponents) {
    if (WORD_FACTORIALS == 0) GTEST_SKIP() << "a build without the word forms";
    // Every doubled triad whose (x + y + z) / 2 + 1 lies within the rows.
    for (int x = 0; x <= 2 * WORD_FACTORIALS; ++x)
        for (int y = 0; y <= 2 * WORD_FACTORIALS; ++y)
            for (int z = std::abs(x - y); z <= x + y; z += 2) {
                // The sum only grows with z, so no later z of this pair can fit either. Stepping z
                // by 2 from |x - y| keeps x + y + z even and the halves below exact and
                // non-negative.
                if ((x + y + z) / 2 + 1 > WORD_FACTORIALS) break;
                const std::array<int, 16> e = lanes_of(triangle_exponents(x, y, z));
                for (int i = 0; i < 16; ++i) {
                    // Zero marks a lane without a prime; legendre must not be called with it.
                    const long p = i < LANES ? byte_tables::primes[i] : 0;
                    // The exponent of p in a! b! c! / (s + 1)!, which may be negative. For x = y =
                    // z = 2 it is 1! 1! 1! / 4!, so lane 0 holds -3 and lane 1 holds -1.
                    const int want =
                        p == 0
                            ? 0
                            : legendre((x + y - z) / 2, p) + legendre((x - y + z) / 2, p) +
                                  legendre((y + z - x) / 2, p) - legendre((x + y + z) / 2 + 1, p);
                    ASSERT_EQ(e[static_cast<size_t>(i)], want)
                        << "triad " << x << " " << y << " " << z << ", lane " << i;
                }
            }
}

TEST(ByteExponents, PowerTables) {
    using namespace byte_tables;
    const auto power = [](int p, int k) {
        mpz_class x;
        mpz_ui_pow_ui(x.get_mpz_t(), static_cast<unsigned long>(p), static_cast<unsigned long>(k));
        return x;
    };
    for (int h = 0; h < 32; ++h) EXPECT_EQ(mpz_of(powers_3[static_cast<size_t>(h)]), power(3, h));
    // The exponent of 5 takes the low four bits of the index and that of 7 the three above: a = 2,
    // b = 1 is entry 18, which holds 25 * 7 = 175.
    for (int a = 0; a < 16; ++a)
        for (int b = 0; b < 8; ++b)
            EXPECT_EQ(mpz_of(powers_5_7[static_cast<size_t>(a | b << 4)]),
                      power(5, a) * power(7, b));
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(mpz_of(powers_11_13[static_cast<size_t>(a | b << 3)]),
                      power(11, a) * power(13, b));
    // The ternary digits of 17 ... 31, packed in bytes, index their product.
    for (int d = 0; d < 243; ++d) {
        // The least significant digit belongs to 17, which is primes[6]. For d = 5 the digits are
        // 2, 1, 0, 0, 0, packed as 0x0102, and the product is 17^2 * 19 = 5491.
        uint64_t digits = 0;
        mpz_class want = 1;
        for (int i = 0, x = d; i < 5; ++i, x /= 3) {
            digits |= static_cast<uint64_t>(x % 3) << (8 * i);
            want *= power(primes[6 + i], x % 3);
        }
        ASSERT_EQ(ternary_index(digits), d);
        EXPECT_EQ(mpz_of(powers_17_31[static_cast<size_t>(d)]), want) << d;
    }
    // Square-free products of the lanes with bit 0 set.
    for (int m = 0; m < 1 << LANES; ++m) {
        // Each m is a subset of the lanes. Even the full one, 200560490130, fits a word, so no
        // overflow case arises here.
        uint64_t lo = 0, hi = 0;
        mpz_class want = 1;
        for (int i = 0; i < LANES; ++i)
            if (m >> i & 1) {
                (i < 8 ? lo : hi) |= uint64_t{1} << (8 * (i % 8));
                want *= primes[i];
            }
        ASSERT_EQ(mpz_of(odd_prime_product(lo, hi)), want) << "lanes " << m;
    }
}

// The engine's sequence is fixed by the standard but the distribution's is not, so one seed may
// give other cases with another standard library. Both bounds are inclusive.
struct rng {
    std::mt19937_64 g;
    explicit rng(unsigned s) : g(s) {}
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); }
};

/* Exponents for the lanes, each near its table's bound at times. */
std::array<int, 16> random_lanes(rng &r, bool past_tables) {
    std::array<int, 16> e{};
    for (int i = 0; i < LANES; ++i) {
        const int radix = byte_tables::radix[i];
        const int kind = r.between(0, 5);
        // The last case draws its own upper bound first, which favours small exponents; otherwise
        // few products would fit 64 bits. Kind 2 falls through to it when past_tables is false.
        e[static_cast<size_t>(i)] = kind == 0   ? 0
                                    : kind == 1 ? radix - 1
                                    : kind == 2 && past_tables
                                        ? r.between(radix, 127)
                                        : r.between(0, std::min(radix - 1, r.between(0, 6)));
    }
    return e;
}
// Lane i goes to byte i % 8 of its word, so e[9] = 3 makes *hi 0x300. Exponents must lie in 0 to
// 255: a negative one would sign-extend over the higher lanes.
void pack(const std::array<int, 16> &e, uint64_t *lo, uint64_t *hi) {
    *lo = *hi = 0;
    for (int i = 0; i < 16; ++i)
        (i < 8 ? *lo : *hi) |= static_cast<uint64_t>(e[static_cast<size_t>(i)]) << (8 * (i % 8));
}
bool within_tables(const std::array<int, 16> &e) {
    for (int i = 0; i < 16; ++i)
        if (e[static_cast<size_t>(i)] >= byte_tables::radix[i]) return false;
    return true;
}

TEST(ByteExponents, WordsPowerProduct) {
    rng r(seed());
    for (int c = 0; c < scaled(20000); ++c) {
        std::array<int, 16> e = random_lanes(r, c % 3 == 0);
        // Sets a lane that has no prime. product() skips it, so for such a lane the expected
        // result depends on radix alone.
        if (c % 50 == 0) e[static_cast<size_t>(r.between(LANES, 15))] = r.between(1, 3);
        uint64_t lo, hi, out = 0;
        pack(e, &lo, &hi);
        const mpz_class want = product(e);
        // Two separate reasons to refuse: an exponent past its table, or a product of 2^64 or more
        // although every exponent is within its table.
        const bool fits = within_tables(e) && want < pow2(64);
        ASSERT_EQ(words_power_product(lo, hi, &out), fits) << show(e);
        if (fits) {
            ASSERT_EQ(mpz_of(out), want) << show(e);
        }
    }
}

/* The split of sqrt(prod p^e): num, den, sqrt_num, sqrt_den, as integers. */
std::array<mpz_class, 4> split_of(const std::array<int, 16> &e) {
    std::array<int, 16> half_pos{}, half_neg{}, odd_pos{}, odd_neg{};
    for (size_t i = 0; i < 16; ++i) {
        // Halving the magnitude keeps both parts non-negative, as product() needs. An exponent of
        // -5 on 3 gives half 2 and odd 1 on the negative side: 3^(-5/2) = 1 / (9 sqrt(3)). A zero
        // exponent only writes zeros.
        const int x = e[i], m = x < 0 ? -x : x;
        (x > 0 ? half_pos : half_neg)[i] = m / 2;
        (x > 0 ? odd_pos : odd_neg)[i] = m % 2;
    }
    return {product(half_pos), product(half_neg), product(odd_pos), product(odd_neg)};
}

// With Reciprocal set no exponent is positive, which is the precondition under which that
// instantiation is exercised.
template <bool Reciprocal> void expect_splits(rng &r, int count) {
    for (int c = 0; c < count; ++c) {
        std::array<int, 16> e{};
        byte_lanes v{};
        bool tables = true;
        for (int i = 0; i < LANES; ++i) {
            const int radix = byte_tables::radix[i];
            const int kind = r.between(0, 4);
            // Kind 1 gives 2 * radix - 1 or 2 * radix - 2; both halve to radix - 1, the last table
            // entry, with odd part 1 or 0.
            int m = kind == 0   ? 0
                    : kind == 1 ? 2 * radix - 1 - r.between(0, 1) // the half at its bound
                    : kind == 2 ? r.between(0, 127)
                                : r.between(0, 9);
            const bool negative = Reciprocal || r.between(0, 1);
            e[static_cast<size_t>(i)] = negative ? -m : m;
            v[i] = static_cast<int8_t>(e[static_cast<size_t>(i)]);
            // The bound applies to the half, not the exponent, since the odd part is only 0 or 1.
            tables = tables && m / 2 < radix;
        }
        const std::array<mpz_class, 4> want = split_of(e);
        uint64_t acc[4] = {0, 0, 0, 0};
        // Only num and den can overflow: the square-root parts are square-free, at most
        // 200560490130.
        const bool fits = tables && want[0] < pow2(64) && want[1] < pow2(64);
        ASSERT_EQ(split_byte_exponents<Reciprocal>(v, acc), fits) << show(e);
        // After a refusal the contents of acc are left unchecked.
        if (!fits) continue;
        for (size_t k = 0; k < 4; ++k) ASSERT_EQ(mpz_of(acc[k]), want[k]) << k << " of " << show(e);
    }
}

TEST(ByteExponents, SquareRootSplit) {
    // The offset gives this test a different seed from WordsPowerProduct, and the reciprocal test
    // below uses a third.
    rng r(seed() + 1);
    expect_splits<false>(r, scaled(20000));
}
TEST(ByteExponents, SquareRootSplitOfReciprocals) {
    rng r(seed() + 2);
    expect_splits<true>(r, scaled(20000));
}

} // namespace
