// The exact value phase * sum_sign * S * (A/B) * sqrt(C/D): its rounding to
// the three binary types, the signs of zero, and the square-root factor.
#include <tavrel_arithmetic.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Words = std::vector<uint64_t>;

// A value built field by field; each field is v * 2^shift.
struct Field {
    // A default Field is 1, which leaves a product or a quotient unchanged.
    uint64_t v = 1;
    int shift = 0;
};

// Owns one tavrel_exact_t for a test: the constructor initialises and fills it, the destructor
// frees it. The five fields come in the order S, A, B, C, D of the formula, so {5, 3000} as the
// second argument makes A = 5 * 2^3000.
struct Exact {
    tavrel_exact_t x;
    Exact(Field s, Field a, Field b, Field c, Field d, int phase = 1, int sum_sign = 1) {
        tavrel_exact_init(&x);
        // fs and bs are parallel arrays: the order of the values here must match the order of the
        // bigint pointers below, or a value lands in the wrong factor.
        const Field fs[] = {s, a, b, c, d};
        bigint_t *const bs[] = {&x.sum, &x.num, &x.den, &x.sqrt_num, &x.sqrt_den};
        for (int i = 0; i < 5; ++i) {
            bigint_set_u64(bs[i], fs[i].v);
            // The power of two is multiplied in afterwards because a shift such as 3000 cannot be
            // applied within the 64 bits of v.
            bigint_mul_prime_pow(bs[i], 2, fs[i].shift);
        }
        // is_zero has no parameter and keeps the 0 that init gave it; a test that wants the flag
        // sets it on x afterwards.
        x.phase = phase;
        x.sum_sign = sum_sign;
    }
    // The record holds raw pointers to its words, so a copied Exact would free the same storage
    // twice.
    Exact(const Exact &) = delete;
    Exact &operator=(const Exact &) = delete;
    ~Exact() { tavrel_exact_free(&x); }
};

// Comparing the result checks the length as well as the digits: a leftover high zero word would
// make it differ from Words{5}.
Words words(const bigint_t &b) {
    return Words(b.words, b.words + b.len);
}

// Hexfloat shows the exact bits, so a failure that is off by one ulp still prints two different
// numbers.
template <typename T> std::string hex(T v) {
    std::ostringstream os;
    os << std::hexfloat << v;
    return os.str();
}

// The sign bit is compared separately because == holds between +0 and -0. A NaN fails, since it
// equals nothing.
template <typename T> testing::AssertionResult is_exactly(T got, T want) {
    if (got == want && std::signbit(got) == std::signbit(want)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got " << hex(got) << ", wanted " << hex(want);
}

// Within one unit in the last place of the correctly rounded value.
template <typename T> testing::AssertionResult within_one_ulp(T got, T want) {
    // The step is measured away from zero. Where want is a power of two the values just below it
    // lie half as far apart, so two steps down still pass: for 1.0 in double the allowance is
    // 2^-52, while the neighbour below is 2^-53 away.
    const T ulp =
        std::nextafter(std::fabs(want), std::numeric_limits<T>::infinity()) - std::fabs(want);
    if (std::signbit(got) == std::signbit(want) && std::fabs(got - want) <= ulp)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got " << hex(got) << ", wanted " << hex(want)
                                       << " to within one ulp (" << hex(ulp) << ")";
}

constexpr Field ONE{1, 0};

// 1/sqrt 6, sqrt 2 and 1/sqrt 3 to long double precision.
constexpr long double INV_SQRT6 = 0.408248290463863016366214012450981898661L;
constexpr long double SQRT2 = 1.41421356237309504880168872420969807857L;
constexpr long double INV_SQRT3 = 0.577350269189625764509148780501957455648L;

// The last row traces as sqrt(2^4001) = 2^2000 * sqrt(2), and dividing by B = 2^2000 leaves
// sqrt(2). Its odd exponent means that halving it alone is not enough: one factor of 2 has to stay
// under the root.
TEST(ExactRounding, SmallRoots) {
    const struct {
        const char *what;
        Field s, a, b, c, d;
        int phase;
        double want_double; // bit for bit
        long double want;   // the true value, for float and long double
        bool float_exact;   // float and long double are then exact too
    } cases[] = {
        // The correctly rounded value; 1/std::sqrt(6.0) is one ulp above.
        {"sqrt(1/6)", ONE, ONE, ONE, ONE, {6, 0}, 1, 0x1.a20bd700c2c3ep-2, INV_SQRT6, false},
        {"sqrt(2)", ONE, ONE, ONE, {2, 0}, ONE, 1, 1.4142135623730951, SQRT2, true},
        {"-sqrt(1/3)", ONE, ONE, ONE, ONE, {3, 0}, -1, -0.5773502691896257, -INV_SQRT3, false},
        // Far outside every type, but only the ratios matter.
        {"sqrt(2^4001) / 2^2000",
         ONE,
         ONE,
         {1, 2000},
         {1, 4001},
         ONE,
         1,
         1.4142135623730951,
         SQRT2,
         true},
    };
    for (const auto &c : cases) {
        const Exact e(c.s, c.a, c.b, c.c, c.d, c.phase);
        EXPECT_TRUE(is_exactly(tavrel_exact_to_double(&e.x), c.want_double))
            << "double of " << c.what;
        // The float reference is narrowed from the long double constant, so one table entry serves
        // both types.
        const float want_f = static_cast<float>(c.want);
        const float got_f = tavrel_exact_to_float(&e.x);
        const long double got_l = tavrel_exact_to_long_double(&e.x);
        if (c.float_exact) {
            EXPECT_TRUE(is_exactly(got_f, want_f)) << "float of " << c.what;
            EXPECT_TRUE(is_exactly(got_l, c.want)) << "long double of " << c.what;
        } else {
            EXPECT_TRUE(within_one_ulp(got_f, want_f)) << "float of " << c.what;
            EXPECT_TRUE(within_one_ulp(got_l, c.want)) << "long double of " << c.what;
        }
    }
}

// One rounded division and otherwise exact scalings, so 5/den is correctly
// rounded in every type although no field fits any of them.
TEST(ExactRounding, HugeFieldsCombineTheirExponents) {
    const struct {
        const char *what;
        Field s, a, b, c, d;
        // The value of the whole row is 5/den. In the last row neither C nor D is a perfect
        // square, but C/D = 2^5999 / 2^6001 = 1/4, whose root 1/2 turns 5/7 into 5/14.
        int den;
    } cases[] = {
        {"5 2^3000 / (7 2^3000)", ONE, {5, 3000}, {7, 3000}, ONE, ONE, 7},
        {"2^1100 * 5 / (7 2^1100)", {1, 1100}, {5, 0}, {7, 1100}, ONE, ONE, 7},
        {"5/7 sqrt(2^6000 / 2^6002)", ONE, {5, 0}, {7, 0}, {1, 6000}, {1, 6002}, 14},
        {"5/7 sqrt(3 2^5999 / (3 2^6001))", ONE, {5, 0}, {7, 0}, {3, 5999}, {3, 6001}, 14},
    };
    for (const auto &c : cases) {
        const Exact e(c.s, c.a, c.b, c.c, c.d);
        EXPECT_TRUE(is_exactly(tavrel_exact_to_float(&e.x), 5.0f / static_cast<float>(c.den)))
            << "float of " << c.what;
        EXPECT_TRUE(is_exactly(tavrel_exact_to_double(&e.x), 5.0 / c.den))
            << "double of " << c.what;
        EXPECT_TRUE(is_exactly(tavrel_exact_to_long_double(&e.x), 5.0L / c.den))
            << "long double of " << c.what;
    }
}

// The magnitude 3 is exact in all three types, so only the sign can go wrong. The two signs
// multiply: -1 and -1 give +3, and a single -1 gives -3.
TEST(ExactRounding, Signs) {
    const struct {
        int phase, sum_sign;
        double want;
    } cases[] = {{1, 1, 3}, {-1, -1, 3}, {-1, 1, -3}, {1, -1, -3}};
    for (const auto &c : cases) {
        const Exact e({3, 0}, ONE, ONE, ONE, ONE, c.phase, c.sum_sign);
        EXPECT_TRUE(is_exactly(tavrel_exact_to_float(&e.x), static_cast<float>(c.want)))
            << "phase " << c.phase << ", sum_sign " << c.sum_sign;
        EXPECT_TRUE(is_exactly(tavrel_exact_to_double(&e.x), c.want))
            << "phase " << c.phase << ", sum_sign " << c.sum_sign;
        EXPECT_TRUE(is_exactly(tavrel_exact_to_long_double(&e.x), static_cast<long double>(c.want)))
            << "phase " << c.phase << ", sum_sign " << c.sum_sign;
    }
}

// An exact zero is +0 whatever the signs say; a value too small for the
// type underflows and keeps its sign.
TEST(ExactRounding, Zeros) {
    // The rows reach zero in three ways: the is_zero flag over a non-zero sum, a zero sum with the
    // flag clear, and a quotient of 2^-20000, which is below the smallest subnormal even of long
    // double. Only the last way may give -0, and only when phase * sum_sign is -1.
    const struct {
        const char *what;
        Field s, b;
        int is_zero, phase, sum_sign;
        bool negative_zero;
    } cases[] = {
        {"is_zero", {3, 0}, ONE, 1, -1, 1, false},
        {"is_zero with both signs negative", {3, 0}, ONE, 1, -1, -1, false},
        {"zero sum", {0, 0}, ONE, 0, -1, 1, false},
        {"zero sum, sum_sign -1", {0, 0}, ONE, 0, 1, -1, false},
        {"1 / 2^20000, phase -1", ONE, {1, 20000}, 0, -1, 1, true},
        {"1 / 2^20000, sum_sign -1", ONE, {1, 20000}, 0, 1, -1, true},
        {"1 / 2^20000", ONE, {1, 20000}, 0, 1, 1, false},
        {"1 / 2^20000, both signs negative", ONE, {1, 20000}, 0, -1, -1, false},
    };
    for (const auto &c : cases) {
        Exact e(c.s, ONE, c.b, ONE, ONE, c.phase, c.sum_sign);
        e.x.is_zero = c.is_zero;
        EXPECT_TRUE(is_exactly(tavrel_exact_to_float(&e.x), c.negative_zero ? -0.0f : 0.0f))
            << "float of " << c.what;
        EXPECT_TRUE(is_exactly(tavrel_exact_to_double(&e.x), c.negative_zero ? -0.0 : 0.0))
            << "double of " << c.what;
        EXPECT_TRUE(is_exactly(tavrel_exact_to_long_double(&e.x), c.negative_zero ? -0.0L : 0.0L))
            << "long double of " << c.what;
    }
    // Still representable below the normal range.
    const Exact tiny(ONE, ONE, {1, 1070}, ONE, ONE, -1);
    // The smallest subnormal double is 2^-1074, so 2^-1070 is still exact and must not be flushed
    // to zero.
    EXPECT_TRUE(is_exactly(tavrel_exact_to_double(&tiny.x), -0x1p-1070)) << "-1 / 2^1070";
    EXPECT_TRUE(is_exactly(tavrel_exact_to_long_double(&tiny.x), -0x1p-1070L)) << "-1 / 2^1070";
    // The smallest subnormal float is 2^-149, so the same value underflows here and only its sign
    // is left.
    EXPECT_TRUE(is_exactly(tavrel_exact_to_float(&tiny.x), -0.0f)) << "-1 / 2^1070 in float";
}

TEST(ExactRecord, InitResetAndFree) {
    // Both signs and the flag start away from their reset values, so a reset that skipped one of
    // them would show.
    Exact e({3, 0}, {5, 0}, {7, 0}, {11, 0}, {13, 0}, -1, -1);
    e.x.is_zero = 1;
    tavrel_exact_reset(&e.x);
    EXPECT_EQ(e.x.phase, 1);
    EXPECT_EQ(e.x.sum_sign, 1);
    EXPECT_EQ(e.x.is_zero, 0);
    for (const bigint_t *b : {&e.x.sum, &e.x.num, &e.x.den, &e.x.sqrt_num, &e.x.sqrt_den}) {
        EXPECT_EQ(b->len, 0u) << "reset leaves every field zero";
        // Each field held a one-word value, and 4 words is the capacity expected for that; a
        // change to the smallest allocation has to change this number too.
        EXPECT_EQ(b->cap, 4u) << "reset keeps the storage";
    }

    // A zero value still owns the buffers of the values before it.
    Exact z({3, 0}, {5, 0}, {7, 0}, {11, 0}, {13, 0});
    z.x.is_zero = 1;
    // The destructor of z frees the record once more at the end of the test, so this call has to
    // leave null pointers and zero sizes behind.
    tavrel_exact_free(&z.x);
    for (const bigint_t *b : {&z.x.sum, &z.x.num, &z.x.den, &z.x.sqrt_num, &z.x.sqrt_den}) {
        EXPECT_EQ(b->words, nullptr) << "free of a zero value kept a field's storage";
        EXPECT_EQ(b->len, 0u);
        EXPECT_EQ(b->cap, 0u);
    }

    tavrel_exact_t fresh;
    // The 7s make sure that the values checked below come from init and not from memory that
    // happened to hold them.
    fresh.phase = fresh.sum_sign = fresh.is_zero = 7;
    tavrel_exact_init(&fresh);
    EXPECT_EQ(fresh.phase, 1);
    EXPECT_EQ(fresh.sum_sign, 1);
    EXPECT_EQ(fresh.is_zero, 0);
    EXPECT_EQ(fresh.sum.words, nullptr);
    EXPECT_EQ(fresh.sqrt_den.cap, 0u);
    tavrel_exact_free(&fresh);
}

// With n = k^2 * m, k goes into num and m into sqrt_num: 12 = 2^2 * 3 turns 5 and 7 into 10 and
// 21. Only n is split, not the product under the root: 343 = 7^2 * 7 gives 35 and 49, and that 49
// stays where it is.
TEST(ExactMulSqrtInt, SquaresOutsideTheRoot) {
    const struct {
        // Zero and negative n must leave the record as it was. INT_MIN is listed because its
        // negation does not fit an int.
        int n;
        // The ull suffix in the last rows is needed: 7 * 400840441 = 2805883087 exceeds INT_MAX.
        // That n is a perfect square, yet it stays whole under the root, which keeps the value
        // right though not reduced.
        uint64_t num, sqrt_num; // from num = 5, sqrt_num = 7
    } cases[] = {
        {12, 10, 21},
        {4, 10, 7},
        {1, 5, 7},
        {0, 5, 7},
        {-3, 5, 7},
        {INT_MIN, 5, 7},
        {18, 15, 14},
        {20011, 5, 7 * 20011},
        {1024, 5 * 32, 7},
        {343, 35, 49},
        {30030, 5, 7 * 30030},
        {19321, 5 * 139, 7},
        {2, 5, 14},
        // Prime factors beyond the table stay under the root instead of being lost.
        {40042, 5, 7 * 40042ull},
        {400840441, 5, 7 * 400840441ull}, // 20021^2
    };
    for (const auto &c : cases) {
        // Different primes in A, B, C and D show which field a stray factor went to; den, sqrt_den
        // and sum must come through unchanged.
        Exact e(ONE, {5, 0}, {11, 0}, {7, 0}, {13, 0});
        tavrel_exact_mul_sqrt_int(&e.x, c.n);
        EXPECT_EQ(words(e.x.num), Words{c.num}) << "num after sqrt(" << c.n << ")";
        EXPECT_EQ(words(e.x.sqrt_num), Words{c.sqrt_num}) << "sqrt_num after sqrt(" << c.n << ")";
        EXPECT_EQ(words(e.x.den), Words{11}) << "den after sqrt(" << c.n << ")";
        EXPECT_EQ(words(e.x.sqrt_den), Words{13}) << "sqrt_den after sqrt(" << c.n << ")";
        EXPECT_EQ(words(e.x.sum), Words{1}) << "sum after sqrt(" << c.n << ")";
    }
    Exact z(ONE, {5, 0}, ONE, {7, 0}, ONE);
    // Without the flag the same call would give 10 and 21, as in the first row of the table.
    z.x.is_zero = 1;
    tavrel_exact_mul_sqrt_int(&z.x, 12);
    EXPECT_EQ(words(z.x.num), Words{5}) << "a zero value is left alone";
    EXPECT_EQ(words(z.x.sqrt_num), Words{7}) << "a zero value is left alone";
}

} // namespace
