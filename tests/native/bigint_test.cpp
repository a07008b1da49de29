// Big integers: fixed edge cases of every operation, aliasing, the
// Karatsuba kernel against a plain schoolbook product, the kernel's scratch
// bound checked with guard words, allocation-free work on reserved records,
// and correctly rounded conversion at the carry, tie and overflow edges.
#include <tavrel_arithmetic.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Death tests in the threadsafe style run the test binary again in a child process and repeat the
// test body up to the death statement. Code placed before an EXPECT_EXIT therefore runs in the
// child too, and must build the same state there.
class ThreadsafeDeathTests : public testing::Environment {
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
// The pointer exists so that its initialiser registers the environment during static
// initialisation, before the tests run. GoogleTest takes ownership of the object, so it must not
// be deleted here.
testing::Environment *const threadsafe_death_tests =
    testing::AddGlobalTestEnvironment(new ThreadsafeDeathTests);

// `__extension__` keeps pedantic builds quiet about the non-standard 128-bit type.
__extension__ typedef unsigned __int128 u128;
using Words = std::vector<uint64_t>;
constexpr uint64_t ONES = ~uint64_t{0};
constexpr uint64_t HIGH = uint64_t{1} << 63;

// Brings a value to the normal form used for comparisons: no zero word at the top, and zero as the
// empty vector. {5, 0, 0} becomes {5}, and {0, 0} becomes {}.
Words trimmed(Words w) {
    while (!w.empty() && w.back() == 0) w.pop_back();
    return w;
}

// An owned bigint_t.  A value is stored with the smallest capacity the
// growth rule allows, so a result one word longer must grow the record.
struct Big {
    bigint_t v;
    Big() { bigint_init(&v); }
    // Delegating to the default constructor means `v` is initialised before `assign` reserves on
    // it, and the destructor still runs should `assign` throw.
    explicit Big(const Words &w) : Big() { assign(w); }
    // Copying is disabled because a memberwise copy would leave two owners of one word array, each
    // calling bigint_free on it.
    Big(const Big &) = delete;
    Big &operator=(const Big &) = delete;
    ~Big() { bigint_free(&v); }
    // Writes the record's fields directly instead of going through the library's arithmetic, so an
    // operand does not depend on the operations under test. The reserve must come before the
    // stores. For a zero value the loop does not run and `len` becomes 0.
    void assign(const Words &w) {
        const Words t = trimmed(w);
        bigint_reserve(&v, t.size());
        for (size_t i = 0; i < t.size(); ++i) v.words[i] = t[i];
        v.len = t.size();
    }
    // Works for an empty record whose `words` is null: both iterators are then null and the vector
    // is empty.
    Words words() const { return Words(v.words, v.words + v.len); }
    // Lets a Big be passed as `&x` wherever the C interface wants a bigint_t pointer. As a result
    // `&x` does not yield a Big pointer; std::addressof would be needed for that.
    bigint_t *operator&() { return &v; }
    const bigint_t *operator&() const { return &v; }
};

// A value with the bits [lo, hi) of each range set.
Words bits(std::initializer_list<std::pair<int, int>> ranges) {
    int top = 0;
    for (auto [lo, hi] : ranges) top = std::max(top, hi);
    Words w(static_cast<size_t>(top + 63) / 64, 0);
    for (auto [lo, hi] : ranges)
        for (int b = lo; b < hi; ++b) w[b / 64] |= uint64_t{1} << (b % 64);
    return trimmed(w);
}
Words pow2(int k) {
    return bits({{k, k + 1}});
}

// Prints the least significant words first and stops after six, which keeps failure messages for
// products of thousands of words readable. The length goes out before std::hex is set, so it stays
// decimal.
std::string show(const Words &w) {
    std::ostringstream os;
    os << "len " << w.size() << " {";
    for (size_t i = 0; i < w.size() && i < 6; ++i)
        os << (i ? ", " : "") << "0x" << std::hex << w[i];
    if (w.size() > 6) os << ", ...";
    os << "}";
    return os.str();
}

// Accepts 0 or four times a power of two, the power being tested by x & (x - 1). 16 passes, since
// 4 & 3 is 0; 12 is refused, since 3 & 2 is 2.
bool cap_follows_growth_rule(size_t cap) {
    return cap == 0 || (cap >= 4 && cap % 4 == 0 && ((cap / 4) & (cap / 4 - 1)) == 0);
}

// The record is well formed (normalised, cap by the growth rule) and holds want.
testing::AssertionResult holds(const bigint_t &x, const Words &want_raw) {
    const Words want = trimmed(want_raw);
    if (x.len > x.cap)
        return testing::AssertionFailure() << "len " << x.len << " exceeds cap " << x.cap;
    if (!cap_follows_growth_rule(x.cap))
        return testing::AssertionFailure() << "cap " << x.cap << " is neither 0 nor 4*2^k";
    if (x.len > 0 && x.words[x.len - 1] == 0)
        return testing::AssertionFailure()
               << "not normalised: top word of len " << x.len << " is 0";
    const Words got(x.words, x.words + x.len);
    if (got == want) return testing::AssertionSuccess();
    // When one value is a prefix of the other, the scan stops at the shorter length, and `at` then
    // supplies 0 for the side that has no such word.
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    auto at = [](const Words &w, size_t k) { return k < w.size() ? w[k] : 0; };
    return testing::AssertionFailure()
           << "got " << show(got) << ", wanted " << show(want) << "; first difference at word " << i
           << ": got 0x" << std::hex << at(got, i) << ", wanted 0x" << at(want, i);
}

// --- records and linear operations -------------------------------------

TEST(BigintRecord, GrowthRuleAndZeros) {
    // Storing zero leaves `len` at 0 but still brings the capacity to the minimum of 4, whereas
    // adding two zeros below has to leave the output without storage.
    Big x;
    bigint_set_u64(&x, 0);
    EXPECT_EQ(x.v.len, 0u);
    EXPECT_EQ(x.v.cap, 4u) << "set_u64(0) on an empty record";

    Big r, z1, z2;
    bigint_add(&r, &z1, &z2);
    EXPECT_EQ(r.v.len, 0u);
    EXPECT_EQ(r.v.cap, 0u) << "0 + 0 must not grow the output";
    EXPECT_EQ(r.v.words, nullptr);

    // Two reservations in a row on one record. {33, 33} ends at 64 because 4 doubles through 8, 16
    // and 32 to 64; {8, 9} must move from 8 to 16; {64, 3} shows that a smaller request does not
    // shrink the record.
    const struct {
        size_t first, then, want_cap;
    } reserves[] = {{1, 1, 4},          {4, 4, 4},  {5, 5, 8},     {33, 33, 64},
                    {1000, 1000, 1024}, {8, 9, 16}, {4, 100, 128}, {64, 3, 64}};
    for (const auto &c : reserves) {
        Big y;
        bigint_reserve(&y, c.first);
        // One live word is stored between the two reservations, so the second one has a value to
        // carry over when it grows the array.
        y.v.words[0] = 0x1234;
        y.v.len = 1;
        bigint_reserve(&y, c.then);
        EXPECT_EQ(y.v.cap, c.want_cap) << "reserve " << c.first << " then " << c.then;
        EXPECT_TRUE(holds(y.v, {0x1234})) << "growth must keep the value";
    }
}

TEST(BigintLinear, AddCarries) {
    // In {ONES, 5} + {ONES, 7} the low words sum to 2^65 - 2, which leaves ONES - 1 and carries 1;
    // the next word is 5 + 7 + 1 = 13. Thirteen needs four bits, hence the bit length 64 + 4 = 68.
    // The {1} + {ONES, ONES} row has the shorter operand on the left.
    const struct {
        Words a, b, want;
        int want_bits;
    } cases[] = {
        {{ONES}, {1}, {0, 1}, 65},
        {{ONES, ONES, ONES}, {1}, {0, 0, 0, 1}, 193},
        {{1}, {ONES, ONES}, {0, 0, 1}, 129},
        {{ONES, 5}, {ONES, 7}, {ONES - 1, 13}, 68},
        {{0, 1}, {}, {0, 1}, 65},
        {{}, {3}, {3}, 2},
    };
    for (const auto &c : cases) {
        Big a(c.a), b(c.b), r;
        bigint_add(&r, &a, &b);
        EXPECT_TRUE(holds(r.v, c.want)) << show(c.a) << " + " << show(c.b);
        EXPECT_EQ(bigint_bit_length(&r), c.want_bits) << "bit length of " << show(c.want);
    }
}

TEST(BigintLinear, SubSignedGivesMagnitudeAndSign) {
    // The sign is 1 for a zero difference as well as for a positive one. In {0, 5, 1} - {1, 5}
    // word 0 borrows, 5 - 5 - 1 borrows again, and the top word 1 - 1 vanishes, so the result must
    // shrink from three words to two.
    const struct {
        Words a, b, want;
        int sign;
    } cases[] = {
        {{9, 9}, {9, 9}, {}, 1},
        {{5}, {7}, {2}, -1},
        {{7}, {5}, {2}, 1},
        {{0, 1}, {1}, {ONES}, 1},
        {{1}, {0, 1}, {ONES}, -1},
        {{0, 0, 1}, {1}, {ONES, ONES}, 1},
        {{0, 5, 1}, {1, 5}, {ONES, ONES}, 1}, // a borrow through equal words
        {{3, 4}, {}, {3, 4}, 1},
        {{}, {3, 4}, {3, 4}, -1},
        {{}, {}, {}, 1},
    };
    for (const auto &c : cases) {
        // The output starts with three unrelated words, so a result that kept the old length or
        // left old words in place would be caught.
        Big a(c.a), b(c.b), r(Words{0xdead, 0xbeef, 0xf00d});
        const int sign = bigint_sub_signed(&r, &a, &b);
        EXPECT_TRUE(holds(r.v, c.want)) << show(c.a) << " - " << show(c.b);
        EXPECT_EQ(sign, c.sign) << show(c.a) << " - " << show(c.b);
    }
}

TEST(BigintLinear, CompareOrdersByLengthThenTopWord) {
    // The result is compared for equality with -1, 0 or 1, not just by sign. {ONES, 1} against {0,
    // 2} checks that the top word decides although the low word points the other way, and {5, 7}
    // against {6, 7} that equal top words pass the decision down.
    const struct {
        Words a, b;
        int want;
    } cases[] = {
        {{}, {}, 0},         {{1}, {}, 1},        {{ONES}, {0, 1}, -1},    {{5, 7}, {6, 7}, -1},
        {{6, 8}, {5, 7}, 1}, {{5, 7}, {5, 7}, 0}, {{ONES, 1}, {0, 2}, -1},
    };
    for (const auto &c : cases) {
        Big a(c.a), b(c.b);
        EXPECT_EQ(bigint_cmp(&a, &b), c.want) << show(c.a) << " vs " << show(c.b);
    }
}

TEST(BigintLinear, MulU64) {
    // ONES * ONES is (2^64 - 1)^2 = 2^128 - 2^65 + 1, which has low word 1 and high word ONES - 1.
    // The factor 0 must give an empty record, not two zero words.
    const struct {
        Words a;
        uint64_t k;
        Words want;
    } cases[] = {
        {{ONES}, ONES, {1, ONES - 1}},
        {{ONES, ONES}, 2, {ONES - 1, ONES, 1}},
        {{12, 34}, 0, {}},
        {{}, 99, {}},
        {{12, 34}, 1, {12, 34}},
        {{HIGH}, 2, {0, 1}},
    };
    for (const auto &c : cases) {
        Big a(c.a), r;
        bigint_mul_u64(&r, &a, c.k);
        EXPECT_TRUE(holds(r.v, c.want)) << show(c.a) << " * " << c.k;
        // The in-place call comes last because it overwrites the operand that the separate output
        // was computed from.
        bigint_mul_u64(&a, &a, c.k);
        EXPECT_TRUE(holds(a.v, c.want)) << "in place: " << show(c.a) << " * " << c.k;
    }
}

TEST(BigintLinear, DivU64Truncates) {
    // For {0, 0, 1} / 7 the first step divides 2^64 by 7, giving 0x2492492492492492 and remainder
    // 2; the second divides 2 * 2^64 by 7, giving 0x4924924924924924. {ONES, ONES} / ONES is
    // (2^128 - 1) / (2^64 - 1) = 2^64 + 1, that is {1, 1}.
    const struct {
        Words a;
        uint64_t d;
        Words want;
    } cases[] = {
        {{7}, 2, {3}},
        {{1}, 2, {}},
        {{0, 1}, 2, {HIGH}},
        {{0, 0, 1}, 7, {0x4924924924924924, 0x2492492492492492}},
        {{ONES, ONES, ONES}, 10, {0x9999999999999999, 0x9999999999999999, 0x1999999999999999}},
        {{ONES, ONES}, ONES, {1, 1}},
        {{5, 6}, 1, {5, 6}},
    };
    for (const auto &c : cases) {
        // The quotient record starts with five words, more than the largest result here has, so
        // its length must be set anew.
        Big a(c.a), q(Words{1, 2, 3, 4, 5});
        bigint_div_u64(&q, &a, c.d);
        EXPECT_TRUE(holds(q.v, c.want)) << show(c.a) << " / " << c.d;
    }
}

// Exact division takes a shift-and-multiply path from four words up; the
// quotient is the input, the dividend q*d is built from it.
TEST(BigintLinear, DivU64ExactRecoversTheQuotient) {
    // What selects the path is the length of the dividend, not of the quotient: {ONES, ONES, ONES}
    // times 12 carries into a fourth word, while {ONES, ONES, 0x7fff} times 12 stays at three. The
    // divisors cover odd, even, power-of-two and 1, since the power of two in a divisor is handled
    // by a shift.
    const struct {
        Words q;
        uint64_t d;
    } cases[] = {
        {{0x123456789abcdef, 0xfedcba987654321, 5}, 3}, // 3 words: plain division
        {{ONES, ONES, 0x7fff}, 12},                     // 3 words, even divisor
        {{ONES, ONES, ONES}, 12},                       // 4-word multiple of 12
        {{0x0123456789abcdef, ONES, 0, 0x42}, 12},
        {{ONES, ONES, ONES, ONES, ONES}, 0xffffffffffffffc5}, // largest 64-bit prime
        {{1, 0, 0, 0, 1}, uint64_t{1} << 40},                 // power of two: a shift
        {{0xdeadbeef, 0, 0, 0x99}, uint64_t{3} << 61},        // odd factor 3, large shift
        {{0x55, 0x66, 0x77, 0x88, 0x99}, HIGH},
        {{0x55, 0x66, 0x77, 0x88}, 1}, // copies
        {{ONES, ONES, ONES, ONES, ONES, ONES, ONES}, 0x9e3779b97f4a7c15},
    };
    for (const auto &c : cases) {
        Big q(c.q), a;
        bigint_mul_u64(&a, &q, c.d);
        // Ten old words exceed the longest quotient in the table, seven, so leftovers in `exact`
        // would show; `plain` starts without storage.
        Big exact(Words{9, 9, 9, 9, 9, 9, 9, 9, 9, 9}), plain;
        bigint_div_u64_exact(&exact, &a, c.d);
        EXPECT_TRUE(holds(exact.v, c.q)) << show(c.q) << " * " << c.d << " exactly / " << c.d;
        // The general division runs on the same dividend. If both checks fail, the multiplication
        // that built the dividend is a likelier cause than the exact path.
        bigint_div_u64(&plain, &a, c.d);
        EXPECT_TRUE(holds(plain.v, c.q)) << show(c.q) << " * " << c.d << " / " << c.d;
        bigint_div_u64_exact(&a, &a, c.d);
        EXPECT_TRUE(holds(a.v, c.q)) << "in place: " << show(c.q) << " * " << c.d;
    }
}

TEST(BigintPrimePow, DivideAndMultiply) {
    // An empty `want` has two meanings. With `multiply` set it asks for the expected value to be
    // computed below; in a division row it is a real expected zero, as for ONES / 2^70. By hand,
    // {ONES, 3} is 2^66 - 1; times 2^130 that is two zero words followed by 2^68 - 4, or {ONES -
    // 3, 0xf}.
    const struct {
        const char *what;
        Words x;
        uint64_t p;
        int e;
        bool multiply;
        Words want;
    } cases[] = {
        {"2^70 divides a word to 0", {ONES}, 2, 70, false, {}},
        {"2^64 drops a word", {5, 7}, 2, 64, false, {7}},
        {"2^3 across a word", {0, 1}, 2, 3, false, {HIGH >> 2}},
        {"3^2", {90}, 3, 2, false, {10}},
        {"p^0 divides nothing", {5, 7}, 3, 0, false, {5, 7}},
        {"negative e divides nothing", {5, 7}, 2, -3, false, {5, 7}},
        {"2^130: two words and two bits", {ONES, 3}, 2, 130, true, {0, 0, ONES - 3, 0xf}},
        {"2^64: one whole word", {ONES, 3}, 2, 64, true, {0, ONES, 3}},
        {"2^1", {HIGH, HIGH}, 2, 1, true, {0, 1, 1}},
        {"3^8 by repetition", {ONES, ONES}, 3, 8, true, {}},
        {"3^9 by squaring", {ONES, ONES}, 3, 9, true, {}},
        {"3^100", {ONES, 1}, 3, 100, true, {}},
        {"20011^40", {7}, 20011, 40, true, {}},
        {"e = 0 multiplies nothing", {5, 7}, 3, 0, true, {5, 7}},
        {"negative e multiplies nothing", {5, 7}, 2, -1, true, {5, 7}},
        {"negative e, odd p", {5, 7}, 5, -9, true, {5, 7}},
    };
    for (const auto &c : cases) {
        Words want = c.want;
        // The test on `multiply` is needed so that a division expecting zero is not replaced by a
        // product. The reference uses repeated bigint_mul_u64, which has its own test with fixed
        // results, so the faster power routes are measured against a simpler one.
        if (c.multiply && want.empty()) { // expected by e single-word multiplications
            Big ref(c.x);
            for (int i = 0; i < c.e; ++i) bigint_mul_u64(&ref, &ref, c.p);
            want = ref.words();
        }
        Big x(c.x);
        if (c.multiply) {
            bigint_mul_prime_pow(&x, c.p, c.e);
            EXPECT_TRUE(holds(x.v, want))
                << c.what << ": " << show(c.x) << " * " << c.p << "^" << c.e;
            bigint_ws_t ws;
            // The workspace is initialised but not reserved, so this call also covers a workspace
            // that has to grow on demand.
            bigint_ws_init(&ws);
            Big y(c.x);
            bigint_mul_prime_pow_ws(&y, c.p, c.e, &ws);
            EXPECT_TRUE(holds(y.v, want)) << c.what << " (ws): " << show(c.x);
            bigint_ws_free(&ws);
        } else {
            bigint_div_prime_pow(&x, c.p, c.e);
            EXPECT_TRUE(holds(x.v, want))
                << c.what << ": " << show(c.x) << " / " << c.p << "^" << c.e;
        }
    }
}

TEST(BigintSizes, BitLengthAndFactorialWordBudget) {
    const struct {
        Words a;
        int want;
    } lengths[] = {{{}, 0}, {{1}, 1}, {{HIGH}, 64}, {{0, 1}, 65}, {{0, 0, HIGH}, 192}};
    for (const auto &c : lengths) {
        Big a(c.a);
        EXPECT_EQ(bigint_bit_length(&a), c.want) << show(c.a);
    }
    // Values of n below 2 share one budget of 8, including INT32_MIN, whose negation does not fit
    // in an int. The budget stays at 10 up to 20, the last factorial that fits in one 64-bit word,
    // and is 12 for 21.
    const struct {
        int n;
        size_t want;
    } budgets[] = {{-5, 8},  {0, 8},    {1, 8},      {2, 10},       {20, 10},      {21, 12},
                   {50, 16}, {100, 26}, {1000, 276}, {20020, 8046}, {INT32_MIN, 8}};
    for (const auto &c : budgets)
        EXPECT_EQ(bigint_words_for_factorial(c.n), c.want) << "words for " << c.n << "!";
    for (int n = 2; n <= 20; ++n)
        EXPECT_EQ(bigint_words_for_factorial(n), 10u) << "words for " << n << "!";
}

// --- aliasing ---------------------------------------------------------

// Every operation with its output one of its inputs, at lengths where the
// output has to grow (each input's cap equals its len), against the same
// operation into a separate record.
TEST(BigintAliasing, OutputMayBeAnInput) {
    // A fixed seed gives the same operands on each run. ORing HIGH into the words keeps them
    // non-zero, so trimming cannot shorten an operand and its length stays exactly n.
    std::mt19937_64 rng(20020);
    auto random_words = [&](size_t n) {
        Words w(n);
        for (uint64_t &x : w) x = rng() | HIGH;
        return w;
    };
    using Op = std::function<void(bigint_t *, const bigint_t *, const bigint_t *)>;
    bigint_ws_t ws;
    bigint_ws_init(&ws);
    // Operations with one operand ignore `b`, which lets one signature serve the whole table.
    // Exact division uses the divisor 1 because a random dividend is not known to be a multiple of
    // anything else.
    const struct {
        const char *name;
        Op op;
    } ops[] = {
        {"add", [](bigint_t *r, const bigint_t *a, const bigint_t *b) { bigint_add(r, a, b); }},
        {"sub_signed", [](bigint_t *r, const bigint_t *a,
                          const bigint_t *b) { (void)bigint_sub_signed(r, a, b); }},
        {"mul", [](bigint_t *r, const bigint_t *a, const bigint_t *b) { bigint_mul(r, a, b); }},
        {"mul_ws",
         [&ws](bigint_t *r, const bigint_t *a, const bigint_t *b) { bigint_mul_ws(r, a, b, &ws); }},
        {"copy", [](bigint_t *r, const bigint_t *a, const bigint_t *) { bigint_copy(r, a); }},
        {"mul_u64",
         [](bigint_t *r, const bigint_t *a, const bigint_t *) { bigint_mul_u64(r, a, ONES - 4); }},
        {"div_u64",
         [](bigint_t *r, const bigint_t *a, const bigint_t *) { bigint_div_u64(r, a, 1000003); }},
        {"div_u64_exact",
         [](bigint_t *r, const bigint_t *a, const bigint_t *) { bigint_div_u64_exact(r, a, 1); }},
    };
    enum Alias { R_IS_A, R_IS_B, ALL_SAME };
    // The lengths 4, 64 and 32 are themselves growth-rule capacities, which is what makes capacity
    // equal length. The 64 by 32 word pair is also just long enough for kar_scratch_bound to count
    // a Karatsuba level, so aliasing is tried with the kernel as well as with short operands.
    for (size_t n : {4u, 64u}) {
        const Words wa = random_words(n), wb = random_words(n == 4 ? 4 : 32);
        for (const auto &o : ops) {
            for (Alias alias : {R_IS_A, R_IS_B, ALL_SAME}) {
                Big a(wa), b(wb), want;
                const bigint_t *lhs = &a, *rhs = alias == ALL_SAME ? &a : &b;
                // The expected result is computed into a separate record from the same operands.
                // For ALL_SAME the right operand must be `a` as well, since the aliased call will
                // see one value on both sides.
                o.op(&want, lhs, rhs);
                // `x` gets a copy of whichever operand the output will overwrite, and `other` the
                // remaining one; ALL_SAME leaves `other` unused.
                Big x(alias == R_IS_B ? wb : wa), other(alias == R_IS_B ? wa : wb);
                ASSERT_EQ(x.v.cap, x.v.len) << "the output must be full so that it has to grow";
                switch (alias) {
                case R_IS_A:
                    o.op(&x, &x, &other);
                    break;
                case R_IS_B:
                    o.op(&x, &other, &x);
                    break;
                case ALL_SAME:
                    o.op(&x, &x, &x);
                    break;
                }
                EXPECT_TRUE(holds(x.v, want.words())) << o.name << " with "
                                                      << (alias == R_IS_A   ? "r == a"
                                                          : alias == R_IS_B ? "r == b"
                                                                            : "r == a == b")
                                                      << ", " << n << "-word a";
            }
        }
    }
    bigint_ws_free(&ws);
}

// --- multiplication -----------------------------------------------------

// Deliberately plain: one row of the product at a time.
Words reference_product(const Words &a, const Words &b) {
    Words r(a.size() + b.size(), 0);
    for (size_t i = 0; i < a.size(); ++i) {
        uint64_t carry = 0;
        for (size_t j = 0; j < b.size(); ++j) {
            // The sum cannot overflow 128 bits: with all words at their maximum it is (2^64 - 1)^2
            // + 2 * (2^64 - 1) = 2^128 - 1.
            const u128 t = static_cast<u128>(a[i]) * b[j] + r[i + j] + carry;
            r[i + j] = static_cast<uint64_t>(t);
            carry = static_cast<uint64_t>(t >> 64);
        }
        // Assignment is enough here because earlier rows reached at most word i - 1 + b.size(), so
        // this word is still 0.
        r[i + b.size()] = carry;
    }
    return trimmed(r);
}

// ALL_ONES drives carries through long chains, HIGH_BITS makes sums of two halves carry out of
// each word, and RUNS places whole zero words inside an operand.
enum Pattern { ALL_ONES, HIGH_BITS, RUNS, RANDOM };
const char *pattern_name(Pattern p) {
    switch (p) {
    case ALL_ONES:
        return "all ones";
    case HIGH_BITS:
        return "high bit only";
    case RUNS:
        return "runs of ones and zeros";
    case RANDOM:
        return "random";
    }
    // Not reached for the four enumerators; it gives the function a return value on the path after
    // the switch.
    return "?";
}

// Top word always non-zero so the operand has exactly n words.
Words make(Pattern p, size_t n, uint64_t seed) {
    Words w(n);
    std::mt19937_64 rng(seed);
    for (size_t i = 0; i < n; ++i) {
        switch (p) {
        case ALL_ONES:
            w[i] = ONES;
            break;
        case HIGH_BITS:
            w[i] = HIGH;
            break;
        case RUNS:
            w[i] = (i / 3) % 2 ? 0 : ONES;
            break; // three full words, three empty
        case RANDOM:
            w[i] = rng();
            break;
        }
    }
    // RUNS can end in an empty stretch: for n = 1025 the top index is 1024, 1024 / 3 = 341 is odd,
    // and the word would be 0. Setting it to 1 keeps the operand at n words.
    if (w[n - 1] == 0) w[n - 1] = 1;
    return w;
}

// Both entry points, into fresh records, against the reference.
void expect_product(const Words &wa, const Words &wb, const std::string &what) {
    const Words want = reference_product(wa, wb);
    Big a(wa), b(wb), r1, r2;
    bigint_mul(&r1, &a, &b);
    EXPECT_TRUE(holds(r1.v, want)) << "bigint_mul, " << what;
    bigint_ws_t ws;
    bigint_ws_init(&ws);
    bigint_mul_ws(&r2, &a, &b, &ws);
    EXPECT_TRUE(holds(r2.v, want)) << "bigint_mul_ws, " << what;
    bigint_ws_free(&ws);
}

TEST(BigintMul, KaratsubaAndToomMatchSchoolbookAroundTheThresholds) {
    // By the formulas in kar_scratch_bound, 31 against 32 is where Karatsuba begins, and a
    // lopsided pair such as 40 x 1000 splits by its shorter side. For 700 x 1001 the third is k =
    // 334, which leaves the shorter operand a top piece of 700 - 668 = 32 words, while 1002 x 999
    // has nearly equal pieces.
    const std::pair<size_t, size_t> sizes[] = {
        {31, 31},   {32, 32},   {33, 33},   {63, 63},   {64, 64},    {65, 65},
        {32, 33},   {65, 64},   {31, 1000}, {32, 1000}, {40, 1000},  {1000, 40},
        {99, 99},   {100, 100}, {101, 101}, {102, 103}, {100, 150},  {100, 151},
        {151, 100}, {299, 300}, {301, 302}, {302, 301}, {700, 1001}, {1002, 999}};
    const std::pair<Pattern, Pattern> patterns[] = {
        {ALL_ONES, ALL_ONES}, {HIGH_BITS, HIGH_BITS}, {RUNS, ALL_ONES}, {RANDOM, RANDOM}};
    for (auto [u, v] : sizes)
        for (auto [pa, pb] : patterns) {
            std::ostringstream what;
            what << u << " words of " << pattern_name(pa) << " x " << v << " words of "
                 << pattern_name(pb);
            // The seeds u and 7 * v + 1 differ for equal sizes too, so a random square-shaped
            // product still multiplies two different numbers.
            expect_product(make(pa, u, u), make(pb, v, 7 * v + 1), what.str());
        }
}

TEST(BigintMul, LongOperands) {
    // One word more than 2^14, so an even split is not possible at the top. The expected values of
    // the three fixed cases come from closed forms, independent of the schoolbook routine.
    constexpr size_t N = 16385;
    const Words ones(N, ONES);
    Words top(N, 0); // 2^(64*16384)
    top[N - 1] = 1;

    // (B^N - 1) * B^(N-1): N-1 zero words, then N words of ones.
    Words shifted(N - 1, 0);
    // The result has 2N - 1 words although the operands have N each, so the product's top word is
    // zero and must be dropped from the length.
    shifted.insert(shifted.end(), N, ONES);
    // (B^N - 1)^2 = B^2N - 2 B^N + 1.
    Words square(2 * N, ONES);
    // With B = 2^64 the upper N words hold B^N - 2, whose lowest word is ONES - 1 and whose others
    // are ONES; the lower N words hold 1. For N = 1 this gives {1, ONES - 1}, the ONES * ONES case
    // of the single-word test.
    square[0] = 1;
    for (size_t i = 1; i < N; ++i) square[i] = 0;
    square[N] = ONES - 1;

    const struct {
        const char *what;
        const Words &a, &b, &want;
    } cases[] = {{"16385 words of ones x 2^(64*16384)", ones, top, shifted},
                 {"2^(64*16384) x 16385 words of ones", top, ones, shifted},
                 {"16385 words of ones squared", ones, ones, square}};
    for (const auto &c : cases) {
        Big a(c.a), b(c.b), r1, r2;
        bigint_mul(&r1, &a, &b);
        EXPECT_TRUE(holds(r1.v, c.want)) << "bigint_mul, " << c.what;
        bigint_ws_t ws;
        bigint_ws_init(&ws);
        bigint_mul_ws(&r2, &a, &b, &ws);
        EXPECT_TRUE(holds(r2.v, c.want)) << "bigint_mul_ws, " << c.what;
        bigint_ws_free(&ws);
    }
    expect_product(make(RANDOM, 4097, 1), make(RANDOM, 4097, 2), "random 4097 x 4097 words");
    expect_product(make(RANDOM, 2500, 3), make(ALL_ONES, 9001, 0),
                   "random 2500 x 9001 words of ones");
    expect_product(make(RUNS, 1025, 0), make(HIGH_BITS, 1023, 0),
                   "runs 1025 x high bits 1023 words");
}

// The scratch a u x v product may use.  Toom-3 splits operands of 160
// words or more in thirds of k = ceil(max(u, v) / 3) words when both have a
// non-empty top third; it takes six evaluations of k + 1 words and three
// products of 2k + 2, and then the most any of its products (k + 1 by
// k + 1, k by k, and the top thirds) needs.  Below that, each Karatsuba
// level takes its two half sums and their product, 2(u'+v')+4 words, and
// the deepest path follows the middle product; 16 spare words on top.
size_t kar_scratch_bound(size_t u, size_t v) {
    const size_t k = (std::max(u, v) + 2) / 3;
    // The second condition keeps u - 2 * k and v - 2 * k positive; without it the unsigned
    // subtraction in the last recursive call could wrap.
    if (std::min(u, v) >= 160 && std::min(u, v) > 2 * k)
        return 6 * (k + 1) + 3 * (2 * k + 2) +
               std::max({kar_scratch_bound(k + 1, k + 1), kar_scratch_bound(k, k),
                         kar_scratch_bound(u - 2 * k, v - 2 * k)});
    size_t total = 0;
    for (size_t m = std::min(u, v); m >= 32; m = std::min(u, v)) {
        // Half of the shorter operand is cut from both, so `u` and `v` become the lengths of the
        // upper parts, which are at least `h`.
        const size_t h = m / 2;
        u -= h;
        v -= h;
        total += 2 * (u + v) + 4;
        // A half sum can carry out of its upper part, so the middle product works on operands one
        // word longer; the next level has to be sized for that.
        ++u;
        ++v;
    }
    return total + 16;
}

// The value depends on the index, and since the multiplier is odd, different indices give
// different sentinels. A guard word overwritten by a neighbour's sentinel is therefore noticed,
// which a constant filler would miss.
constexpr uint64_t sentinel(size_t i) {
    return 0x5bd1e9955bd1e995 ^ (i * 0x9e3779b97f4a7c15);
}

// A product through a workspace whose scratch is larger than the bound,
// filled with garbage below the bound and sentinels above it; the output
// record likewise carries sentinels above the product's words.
void expect_product_within_scratch(const Words &wa, const Words &wb, const std::string &what) {
    const size_t bound = kar_scratch_bound(wa.size(), wb.size());
    const size_t n = wa.size() + wb.size();
    bigint_ws_t ws;
    bigint_ws_init(&ws);
    // The 40 extra words are a minimum, as the growth rule may add more. For 32 x 32 the bound is
    // 84, the request 124 and the capacity 128, which leaves 44 guard words. Reading `cap` back
    // lets the whole tail be checked.
    bigint_reserve(&ws.kar_scratch, bound + 40);
    const size_t cap = ws.kar_scratch.cap;
    uint64_t *const scratch = ws.kar_scratch.words;
    for (size_t i = 0; i < bound; ++i)
        scratch[i] = ~sentinel(i); // the kernel must not rely on zeros
    for (size_t i = bound; i < cap; ++i) scratch[i] = sentinel(i);
    Big a(wa), b(wb), r;
    bigint_reserve(&r, n + 16);
    // These words lie above the product's maximum length and below the capacity, so the record
    // owns them and they can be written while `len` is still 0.
    for (size_t i = n; i < r.v.cap; ++i) r.v.words[i] = sentinel(i);

    bigint_mul_ws(&r, &a, &b, &ws);

    EXPECT_EQ(ws.kar_scratch.cap, cap) << what << ": the scratch was regrown";
    // Both the capacity and the address are checked because a reallocation may grow a block
    // without moving it. The guard scan below runs only if the address is unchanged, since
    // otherwise `scratch` could point to released memory.
    EXPECT_EQ(ws.kar_scratch.words, scratch) << what << ": the scratch was reallocated";
    if (ws.kar_scratch.words == scratch) {
        // `first` equal to `cap` means that no guard word changed; the loop ends at the first one
        // that did.
        size_t first = cap;
        for (size_t i = bound; i < cap && first == cap; ++i)
            if (scratch[i] != sentinel(i)) first = i;
        EXPECT_EQ(first, cap) << what << ": scratch word " << first << " written, bound " << bound
                              << " (cap " << cap << ")";
    }
    for (size_t i = n; i < r.v.cap; ++i)
        if (r.v.words[i] != sentinel(i)) {
            ADD_FAILURE() << what << ": output word " << i << " written beyond the " << n
                          << "-word product";
            break;
        }
    EXPECT_TRUE(holds(r.v, reference_product(wa, wb))) << what;
    bigint_ws_free(&ws);
}

TEST(BigintMul, KernelStaysWithinItsScratchBound) {
    // Steps of 1 cover the lengths up to the Toom-3 limit of 160, then steps of 7 go on to 314.
    // The shape u by u + u / 2 sits on the edge where Toom-3 stops applying: for 160 x 240, k = 80
    // and 2k = 160, so the shorter operand has no top third.
    for (size_t u = 32; u <= 320; u += u < 160 ? 1 : 7)
        for (size_t v : {u, u + 1, u + u / 2, 2 * u + 3, 5 * u, u - 1}) {
            // Drops 32 x 31, the one pair whose shorter side falls under the kernel's minimum.
            if (v < 32) continue;
            std::ostringstream what;
            what << u << " x " << v << " words of ones";
            expect_product_within_scratch(make(ALL_ONES, u, 0), make(ALL_ONES, v, 0), what.str());
        }
    Words top(16385, 0);
    top.back() = 1;
    expect_product_within_scratch(Words(16385, ONES), top, "16385 words of ones x 2^(64*16384)");
    expect_product_within_scratch(make(RANDOM, 3001, 5), make(RANDOM, 3000, 6),
                                  "random 3001 x 3000");
}

// The capacity the growth rule gives a record that must hold n words.
size_t growth_cap(size_t n) {
    return std::max<size_t>(4, std::bit_ceil(n));
}

// Without a workspace the kernel's scratch comes from a temporary one, in
// one request by the growth rule: the only one when the output is already
// large enough.
TEST(BigintMul, ScratchRequestIsTheBound) {
    const std::pair<size_t, size_t> sizes[] = {
        {32, 32}, {40, 1000}, {1000, 40}, {65, 64}, {16385, 16385}};
    for (auto [u, v] : sizes) {
        const Big a(make(ALL_ONES, u, 0)), b(make(RANDOM, v, 9));
        Big r;
        // The output is reserved before the failure countdown is armed, so the first request
        // inside bigint_mul is the one for scratch and the byte count in the abort message reveals
        // its size.
        bigint_reserve(&r, u + v);
        // For 32 x 32 the bound of 84 words becomes 128, so the message must name 1024 bytes. If
        // the product made no request at all, the child would exit with 0 and the test would fail
        // as well.
        const size_t words = growth_cap(kar_scratch_bound(u, v));
        const std::string line =
            "^libtavrel: out of memory \\(xrealloc, " + std::to_string(8 * words) + " bytes\\)\n$";
        EXPECT_EXIT(
            {
                xalloc_set_test_failure_countdown(0);
                bigint_mul(&r, &a, &b);
                std::_Exit(0);
            },
            testing::KilledBySignal(SIGABRT), line)
            << u << " x " << v << " words: wanted one scratch request of " << words
            << " words, the growth rule's cover of the bound " << kar_scratch_bound(u, v);
    }
}

// A workspace reserved for n words holds an n by n product and any product
// of prime powers up to n words (the allocation-free tests below show the
// latter); its product record is sized by the growth rule.
TEST(BigintMul, WorkspaceReserveSizesTheScratch) {
    // For 31 words kar_scratch_bound adds no level and returns just the 16 spare words; from 32 on
    // a level is counted. The scratch is checked with >= because it may be larger for other
    // shapes, while `prod` must match the rule exactly.
    for (size_t n : {size_t{31}, size_t{32}, size_t{1}, size_t{64}, size_t{1000}}) {
        bigint_ws_t ws;
        bigint_ws_init(&ws);
        bigint_ws_reserve(&ws, n);
        EXPECT_GE(ws.kar_scratch.cap, kar_scratch_bound(n, n)) << "ws_reserve(" << n << ")";
        EXPECT_EQ(ws.prod.cap, growth_cap(n)) << "prod after ws_reserve(" << n << ")";
        bigint_ws_free(&ws);
    }
}

// Word counts whose byte count a size_t cannot hold end like any failed
// allocation, on an empty record and on one the doubling starts from.
TEST(BigintReserve, ByteCountOverflowIsOutOfMemory) {
    const std::string line =
        "^libtavrel: out of memory \\(xrealloc, " + std::to_string(SIZE_MAX) + " bytes\\)\n$";
    // 2^61 words take 2^64 bytes, one more than SIZE_MAX. For 2^63 + 5 words the byte count would
    // wrap to 40 and look like a small request, so the message has to show SIZE_MAX instead.
    const size_t counts[] = {size_t{1} << 61, (size_t{1} << 63) + 5, SIZE_MAX / 2, SIZE_MAX};
    for (size_t n : counts) {
        // Starting from 5 gives a capacity of 8. Plain doubling from there would pass 2^63 and
        // wrap to 0 before covering the larger counts, so the limit has to hold on that path too.
        for (size_t start : {size_t{0}, size_t{5}}) {
            EXPECT_EXIT(
                {
                    Big x;
                    if (start) bigint_reserve(&x, start);
                    bigint_reserve(&x, n);
                    std::_Exit(0);
                },
                testing::KilledBySignal(SIGABRT), line)
                << "bigint_reserve(" << n << ") from cap " << start;
        }
        EXPECT_EXIT(
            {
                bigint_ws_t ws;
                bigint_ws_init(&ws);
                bigint_ws_reserve(&ws, n);
                std::_Exit(0);
            },
            testing::KilledBySignal(SIGABRT), line)
            << "bigint_ws_reserve(" << n << ")";
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces the sanitizers through these macros, Clang through __has_feature. The latter is
// tested in a nested #if because a compiler without it could not parse the call, even behind a
// defined() in the same condition.
constexpr bool kSanitizedAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizedAllocator = true;
#else
constexpr bool kSanitizedAllocator = false;
#endif
#else
constexpr bool kSanitizedAllocator = false;
#endif

// A count that fits but whose doubling would not: the capacity stops at the
// largest byte count, which the allocator refuses.
TEST(BigintReserve, DoublingStopsAtTheLargestByteCount) {
    if (kSanitizedAllocator) GTEST_SKIP() << "a sanitizer's allocator reports huge requests itself";
    // 2^60 + 1 words are 2^63 + 8 bytes, which fit, but the next power of two is 2^61 words or
    // 2^64 bytes, which do not. The expected request is the largest multiple of 8 in a size_t,
    // 2^64 - 8 bytes.
    const std::string line = "^libtavrel: out of memory \\(xrealloc, " +
                             std::to_string(SIZE_MAX / 8 * 8) + " bytes\\)\n$";
    EXPECT_EXIT(
        {
            Big x;
            bigint_reserve(&x, 5);
            bigint_reserve(&x, (size_t{1} << 60) + 1);
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGABRT), line);
}

// --- no allocation on reserved records ----------------------------------

// In a child process with the countdown at 0: any library request aborts
// the child with the out-of-memory line, which the failure message shows.
template <typename Fn> void expect_no_allocation(const std::string &what, Fn fn) {
    EXPECT_EXIT(
        {
            xalloc_set_test_failure_countdown(0);
            fn();
            xalloc_set_test_failure_countdown(-1);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "")
        << what << ": wanted no library allocation with capacity reserved";
}

TEST(BigintNoAllocation, ReservedRecordsAndWorkspace) {
    Big a(make(RANDOM, 40, 1)), b(make(RANDOM, 1000, 2)), c(make(RANDOM, 4, 3)), r, x;
    // 2100 words cover the largest result of the steps below: x = a * b takes up to 1040 words and
    // a further factor `a` up to 1080.
    bigint_reserve(&r, 2100);
    bigint_reserve(&x, 2100);
    bigint_ws_t ws;
    bigint_ws_init(&ws);
    bigint_ws_reserve(&ws, 2100);

    expect_no_allocation("mul_ws 40 x 40, 40 x 1000, 1000 x 40 and 40 x 4", [&] {
        // A square, lopsided pairs in both orders and a factor of 4 words, so that operand order
        // and the short-operand route are covered with one reserved workspace.
        bigint_mul_ws(&r, &a, &a, &ws);
        bigint_mul_ws(&r, &a, &b, &ws);
        bigint_mul_ws(&r, &b, &a, &ws);
        bigint_mul_ws(&r, &a, &c, &ws);
    });
    expect_no_allocation("mul_ws in place, x = x * b", [&] {
        // `x` is filled here because it is empty when the child reaches this lambda; the copy must
        // fit in the capacity reserved above.
        bigint_copy(&x, &a);
        bigint_mul_ws(&x, &x, &b, &ws);
        bigint_mul_ws(&x, &a, &x, &ws);
    });
    expect_no_allocation("linear operations", [&] {
        bigint_set_u64(&r, 12345);
        bigint_copy(&r, &b);
        bigint_add(&r, &b, &a);
        (void)bigint_sub_signed(&r, &a, &b);
        bigint_mul_u64(&r, &b, ONES);
        bigint_div_u64(&r, &b, 97);
        // Multiplying by 12 first makes the following exact division valid, since a random `b`
        // need not be a multiple of 12.
        bigint_mul_u64(&x, &b, 12);
        bigint_div_u64_exact(&r, &x, 12);
        bigint_div_prime_pow(&x, 2, 77);
        bigint_div_prime_pow(&x, 3, 5);
    });
    // 7 times 2^100, 3^600 and every other prime up to 8191 to the power
    // 10: some 1830 words, gathered as some 1900 and multiplied as a tree.
    std::vector<int> exps(1028, 10);
    exps[0] = 100;
    exps[1] = 600;
    Big p;
    bigint_reserve(&p, 2100);
    expect_no_allocation("a product of prime powers of 1830 words", [&] {
        bigint_set_u64(&p, 7);
        pfrac_bigint_mul_prime_pow_array(&p, exps.data(), static_cast<int>(exps.size()), &ws);
    });
    expect_no_allocation("prime powers through the workspace", [&] {
        bigint_copy(&x, &c);
        // The four powers add about 4740 bits to a value of at most 256, so the result needs about
        // 80 words, far below the reserved 2100.
        bigint_mul_prime_pow_ws(&x, 3, 1000, &ws);
        bigint_mul_prime_pow_ws(&x, 20011, 9, &ws);
        bigint_mul_prime_pow_ws(&x, 7, 8, &ws);
        bigint_mul_prime_pow_ws(&x, 2, 3000, &ws);
    });
    expect_no_allocation("conversions", [&] {
        int e;
        // The volatile target makes the sum an observable result, so the conversions cannot be
        // optimised away.
        volatile long double sink = bigint_to_float(&b) + bigint_to_double(&b) +
                                    bigint_to_long_double(&b) + bigint_frexpf(&b, &e) +
                                    bigint_frexp(&b, &e) + bigint_frexpl(&b, &e);
        (void)sink;
    });
    bigint_ws_free(&ws);
}

// --- conversion -------------------------------------------------------

template <typename T> std::string hex(T v) {
    std::ostringstream os;
    os << std::hexfloat << v;
    return os.str();
}

// The sign is compared separately because +0 and -0 are equal under ==. A NaN compares unequal to
// everything and therefore fails.
template <typename T> testing::AssertionResult same_value(T got, T want) {
    if (got == want && std::signbit(got) == std::signbit(want)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got " << hex(got) << ", wanted " << hex(want);
}

constexpr float FINF = std::numeric_limits<float>::infinity();
constexpr double DINF = std::numeric_limits<double>::infinity();
constexpr long double LINF = std::numeric_limits<long double>::infinity();

struct ConversionCase {
    const char *what;
    Words a;
    float f;
    double d;
    // Expected for a long double with a 64-bit mantissa; the tests skip this column where
    // LDBL_MANT_DIG differs.
    long double ld;
};

// Floats near 2^24 are 2 apart, so 2^24 + 1 is a tie and goes to the even 2^24, while 2^24 + 3
// goes up to 2^24 + 4. At 2^130 doubles are 2^78 apart: adding 2^77 is a tie and rounds down, but
// one more set bit at position 0 rounds it up. 2^128 - 2^103 is 25 one bits, a tie whose carry
// reaches 2^128 and so infinity; one less gives FLT_MAX.
const ConversionCase kConversions[] = {
    {"1", {1}, 1.0f, 1.0, 1.0L},
    {"2^24+1: float tie to even", bits({{24, 25}, {0, 1}}), 0x1p24f, 0x1p24 + 1, 0x1p24L + 1},
    {"2^24+3: float tie to even, upwards", bits({{24, 25}, {0, 2}}), 0x1p24f + 4, 0x1p24 + 3,
     0x1p24L + 3},
    {"2^53+1: double tie to even", bits({{53, 54}, {0, 1}}), 0x1p53f, 0x1p53, 0x1p53L + 1},
    {"2^53+3: double tie to even, upwards", bits({{53, 54}, {0, 2}}), 0x1p53f, 0x1p53 + 4,
     0x1p53L + 3},
    {"2^25+3: float sticky bit is bit 0", bits({{25, 26}, {0, 2}}), 0x1p25f + 4, 0x1p25 + 3,
     0x1p25L + 3},
    {"2^54+3: double sticky bit is bit 0", bits({{54, 55}, {0, 2}}), 0x1p54f, 0x1p54 + 4,
     0x1p54L + 3},
    {"2^66+3: long double sticky bit is bit 0", bits({{66, 67}, {0, 2}}), 0x1p66f, 0x1p66,
     0x1p66L + 4},
    {"2^54-1: double carries out of the mantissa", bits({{0, 54}}), 0x1p54f, 0x1p54, 0x1p54L - 1},
    {"2^64-1: exact in long double", {ONES}, 0x1p64f, 0x1p64, 0x1p64L - 1},
    {"2^65-1: long double carries out of a full word", bits({{0, 65}}), 0x1p65f, 0x1p65, 0x1p65L},
    {"2^64+1: long double tie to even", {1, 1}, 0x1p64f, 0x1p64, 0x1p64L},
    {"2^64+3: long double tie to even, upwards", {3, 1}, 0x1p64f, 0x1p64, 0x1p64L + 4},
    {"2^130+2^77+1: sticky bit a word below", bits({{130, 131}, {77, 78}, {0, 1}}), FINF,
     0x1p130 + 0x1p78, 0x1p130L + 0x1p77L},
    {"2^130+2^77: a tie", bits({{130, 131}, {77, 78}}), FINF, 0x1p130, 0x1p130L + 0x1p77L},
    {"2^300+2^247+1: sticky across whole zero words", bits({{300, 301}, {247, 248}, {0, 1}}), FINF,
     0x1p300 + 0x1p248, 0x1p300L + 0x1p247L},
    {"2^300+2^247: a tie over zero words", bits({{300, 301}, {247, 248}}), FINF, 0x1p300,
     0x1p300L + 0x1p247L},
    {"2^128-2^103: float rounds to infinity", bits({{103, 128}}), FINF, 0x1p128 - 0x1p103,
     0x1p128L - 0x1p103L},
    {"2^128-2^103-1: FLT_MAX", bits({{104, 128}, {0, 103}}), FLT_MAX, 0x1p128 - 0x1p103,
     0x1p128L - 0x1p103L},
    {"2^1024-2^970: double rounds to infinity", bits({{970, 1024}}), FINF, DINF,
     0x1p1024L - 0x1p970L},
    {"2^1024-2^970-1: DBL_MAX", bits({{971, 1024}, {0, 970}}), FINF, DBL_MAX, 0x1p1024L - 0x1p970L},
    {"2^16384-2^16319: long double rounds to infinity", bits({{16319, 16384}}), FINF, DINF, LINF},
    {"2^16384-2^16319-1: LDBL_MAX", bits({{16320, 16384}, {0, 16319}}), FINF, DINF, LDBL_MAX},
};

template <typename T>
void expect_frexp_of(T (*split)(const bigint_t *, int *), const bigint_t *a, T want,
                     const char *what) {
    // The expected pair is derived by splitting the already rounded value: 2^24 + 1 as a float is
    // 0x1p24, so the fraction is 0.5 and the exponent 25. `want` must be finite, because
    // std::frexp leaves the exponent of an infinity unspecified.
    int want_e = 0, got_e = 0;
    const T want_m = std::frexp(want, &want_e);
    const T got_m = split(a, &got_e);
    EXPECT_TRUE(same_value(got_m, want_m)) << what << ": fraction";
    EXPECT_EQ(got_e, want_e) << what << ": exponent, fraction " << hex(got_m);
}

TEST(BigintConversion, CorrectlyRoundedAtTheEdges) {
    // The expected float and double columns are written for these mantissa widths, so a platform
    // with others fails to compile instead of reporting wrong results.
    static_assert(FLT_MANT_DIG == 24 && DBL_MANT_DIG == 53);
    for (const ConversionCase &c : kConversions) {
        const Big a(c.a);
        EXPECT_TRUE(same_value(bigint_to_float(&a), c.f)) << "float of " << c.what;
        EXPECT_TRUE(same_value(bigint_to_double(&a), c.d)) << "double of " << c.what;
        if (LDBL_MANT_DIG == 64) {
            EXPECT_TRUE(same_value(bigint_to_long_double(&a), c.ld)) << "long double of " << c.what;
        }
        // The split form rounds the same way but never overflows.
        if (std::isfinite(c.f)) expect_frexp_of<float>(bigint_frexpf, &a, c.f, c.what);
        // An infinite expected value has no fraction and exponent to compare with; such inputs are
        // split in the next test.
        if (std::isfinite(c.d)) expect_frexp_of<double>(bigint_frexp, &a, c.d, c.what);
        if (LDBL_MANT_DIG == 64 && std::isfinite(c.ld))
            expect_frexp_of<long double>(bigint_frexpl, &a, c.ld, c.what);
    }
}

TEST(BigintConversion, SplitBeyondTheRangeAndZero) {
    // Values that round up to a power of two in the types marked: the split
    // form is then 1/2 * 2^e even where the value itself overflows.
    const struct {
        const char *what;
        Words a;
        // Flags for the types in which the value rounds up to a power of two. 2^128 - 2^103 has 25
        // one bits, too many for a float but exact in a double, so only `f` is set; 2^1024 - 2^970
        // has 54, which still fit a 64-bit long double.
        bool f, d, ld;
        // One above the power reached, because the fraction lies in [1/2, 1): 2^128 is 1/2 *
        // 2^129.
        int e;
    } cases[] = {
        {"2^128-2^103", bits({{103, 128}}), true, false, false, 129},
        {"2^1024-2^970", bits({{970, 1024}}), true, true, false, 1025},
        {"2^5000", pow2(5000), true, true, true, 5001},
        {"2^5000-1", bits({{0, 5000}}), true, true, true, 5001},
        {"2^16384-2^16319", bits({{16319, 16384}}), true, true, true, 16385},
    };
    for (const auto &c : cases) {
        const Big a(c.a);
        int e = 0;
        if (c.f) {
            const float m = bigint_frexpf(&a, &e);
            EXPECT_TRUE(m == 0.5f && e == c.e) << "frexpf of " << c.what << ": got " << hex(m)
                                               << " * 2^" << e << ", wanted 0x1p-1 * 2^" << c.e;
        }
        if (c.d) {
            const double m = bigint_frexp(&a, &e);
            EXPECT_TRUE(m == 0.5 && e == c.e) << "frexp of " << c.what << ": got " << hex(m)
                                              << " * 2^" << e << ", wanted 0x1p-1 * 2^" << c.e;
        }
        if (c.ld && LDBL_MANT_DIG == 64) {
            const long double m = bigint_frexpl(&a, &e);
            EXPECT_TRUE(m == 0.5L && e == c.e) << "frexpl of " << c.what << ": got " << hex(m)
                                               << " * 2^" << e << ", wanted 0x1p-1 * 2^" << c.e;
        }
    }

    const Big zero;
    // The exponent starts at a non-zero value and is reset before the later calls, so a split that
    // left it untouched for zero would fail the check for 0. `zero` itself has had no storage
    // reserved.
    int e = 12345;
    EXPECT_TRUE(same_value(bigint_frexpf(&zero, &e), 0.0f));
    EXPECT_EQ(e, 0) << "frexpf of 0";
    e = 12345;
    EXPECT_TRUE(same_value(bigint_frexp(&zero, &e), 0.0));
    EXPECT_EQ(e, 0) << "frexp of 0";
    e = 12345;
    EXPECT_TRUE(same_value(bigint_frexpl(&zero, &e), 0.0L));
    EXPECT_EQ(e, 0) << "frexpl of 0";
    EXPECT_TRUE(same_value(bigint_to_float(&zero), 0.0f)) << "float of 0 must be +0";
    EXPECT_TRUE(same_value(bigint_to_double(&zero), 0.0)) << "double of 0 must be +0";
    EXPECT_TRUE(same_value(bigint_to_long_double(&zero), 0.0L)) << "long double of 0 must be +0";
}

} // namespace
