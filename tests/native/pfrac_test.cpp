// Prime-factorised fractions: Legendre exponents, the table limits and their
// diagnostics, the conversions at the edge of the word accumulator, and the
// per-thread factorial cache, observed through the allocations it makes.
#include <tavrel_arithmetic.h>

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Death tests here run in the threadsafe style: the child starts the test binary again and repeats
// the test body up to its death statement, instead of going on from a bare fork. Whatever stands
// before an EXPECT_EXIT therefore runs again in the child.
class ThreadsafeDeathTests : public testing::Environment {
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
// Registered by a static initialiser, so SetUp runs at the start of RUN_ALL_TESTS, before the
// first test, without a main of its own. googletest takes ownership of the environment; nobody
// else may delete it.
testing::Environment *const threadsafe_death_tests =
    testing::AddGlobalTestEnvironment(new ThreadsafeDeathTests);

using Words = std::vector<uint64_t>;
using Exps = std::map<int, int>; // prime index -> exponent, the rest 0
// The top bit of a word, 2^63, the largest power of two that the word accumulator can hold.
constexpr uint64_t HIGH = uint64_t{1} << 63;

// Owns one pfrac_t from init to free. Copying is disabled because a member-wise copy would pass
// the same record to pfrac_free twice.
struct Frac {
    pfrac_t f;
    Frac() { pfrac_init(&f); }
    explicit Frac(const Exps &e) : Frac() { set(e); }
    Frac(const Frac &) = delete;
    Frac &operator=(const Frac &) = delete;
    ~Frac() { pfrac_free(&f); }
    // Replaces the whole value, so the map names only the exponents that are not zero. Indices are
    // not checked and must lie inside the prime table.
    void set(const Exps &e) {
        pfrac_zero(&f);
        for (auto [i, v] : e) {
            f.exps[i] = v;
            // len ends one above the highest index named: {{0, 2}, {4, -1}} gives len 5, with
            // zeros in slots 1 to 3. An empty map leaves the len that pfrac_zero set.
            f.len = std::max(f.len, i + 1);
        }
    }
};

struct Big {
    bigint_t v;
    Big() { bigint_init(&v); }
    explicit Big(uint64_t x) : Big() { bigint_set_u64(&v, x); }
    Big(const Big &) = delete;
    Big &operator=(const Big &) = delete;
    ~Big() { bigint_free(&v); }
    // Words come least significant first, so 2^64 reads {0, 1}. The comparison covers the length
    // too: a superfluous leading zero word would count as a difference.
    Words words() const { return Words(v.words, v.words + v.len); }
};

std::string show(const Exps &e) {
    std::ostringstream os;
    os << "{";
    for (auto [i, v] : e) os << " p" << i << "=" << g_primes[i] << "^" << v;
    os << " }";
    return os.str();
}

std::string show(const Words &w) {
    std::ostringstream os;
    os << "{" << std::hex;
    for (size_t i = 0; i < w.size(); ++i) os << (i ? ", 0x" : "0x") << w[i];
    os << "}";
    return os.str();
}

// Exactly these exponents and this len, and zero everywhere else, also
// above len where nothing may be left behind.
testing::AssertionResult exps_are(const pfrac_t &f, const Exps &want, int want_len) {
    if (f.len != want_len)
        return testing::AssertionFailure() << "len " << f.len << ", wanted " << want_len;
    // Runs over the whole table rather than up to len, so a stale exponent above len is caught
    // even where len itself is right.
    for (int i = 0; i < g_nprimes; ++i) {
        const auto it = want.find(i);
        const int w = it == want.end() ? 0 : it->second;
        if (f.exps[i] != w)
            return testing::AssertionFailure() << "exps[" << i << "] (prime " << g_primes[i]
                                               << ") is " << f.exps[i] << ", wanted " << w;
    }
    return testing::AssertionSuccess();
}

// A new thread starts with an empty factorial cache; it leaves none behind.
template <typename Fn> void in_fresh_thread(Fn fn) {
    // The release has to run on the new thread, since the cache belongs to the thread that calls
    // it. It comes after fn has returned, when an Armed inside fn has already switched the
    // countdown off.
    std::thread t([&] {
        fn();
        tavrel_factorial_cache_release();
    });
    // Joining before the return keeps the reference captures of the lambda valid, and its
    // expectations are recorded before the caller goes on.
    t.join();
}

// In a child process: fn arms the countdown around what must not allocate;
// a library request there aborts the child with the out-of-memory line.
template <typename Fn> void expect_survives(const std::string &what, Fn fn) {
    // The child must leave through _Exit(0): a statement that merely returned would make the death
    // test fail. _Exit also skips static destructors and atexit handlers, so nothing but fn
    // decides the outcome.
    EXPECT_EXIT(
        {
            fn();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "")
        << what << ": wanted no library allocation while armed";
}

// n is the number of library requests that still succeed: with 0 the next one fails, with 2 the
// third. The destructor disarms with -1. Declare it after any Frac, so that pfrac_init runs
// uncounted and the countdown is off before pfrac_free.
struct Armed {
    explicit Armed(int64_t n) { xalloc_set_test_failure_countdown(n); }
    ~Armed() { xalloc_set_test_failure_countdown(-1); }
};

// --- exponents and limits ------------------------------------------------

TEST(PfracLegendre, ExponentOfEachPrimeInNFactorial) {
    // Legendre's formula sums n/p + n/p^2 + ... in integer division. For 10 and p = 2 that is 5 +
    // 2 + 1 = 8; for 19321 = 139^2 and p = 139 it is 139 + 1 = 140. 20010 and 20011 stand on
    // either side of the last prime of the table.
    const struct {
        int n, i, want;
    } cases[] = {{10, 0, 8},        {10, 1, 4},        {10, 2, 2},       {10, 3, 1}, {10, 4, 0},
                 {20020, 0, 20013}, {20020, 1, 10007}, {20020, 2262, 1}, {1, 0, 0},  {0, 0, 0},
                 {20011, 2262, 1},  {20010, 2262, 0},  {19321, 33, 140}, {8, 0, 7}};
    for (const auto &c : cases)
        EXPECT_EQ(legendre_valuation(c.n, c.i), c.want)
            << "exponent of " << g_primes[c.i] << " in " << c.n << "!";
    EXPECT_EQ(tavrel_max_factorial_arg(), MAX_FACTORIAL_ARG);
}

TEST(PfracFactorial, MultiplyAndDivide) {
    in_fresh_thread([] {
        Frac f;
        pfrac_mul_factorial(&f.f, 10);
        EXPECT_TRUE(exps_are(f.f, {{0, 8}, {1, 4}, {2, 2}, {3, 1}}, 4)) << "10!";
        pfrac_div_factorial(&f.f, 10);
        pfrac_mul_factorial(&f.f, 5);
        pfrac_div_factorial(&f.f, 5);
        // len is only an upper bound: division brings exponents back to zero without lowering it.
        // 10! raised it to 4 (primes 2, 3, 5, 7), and 5! needs just 3, so it stays 4.
        EXPECT_TRUE(exps_are(f.f, {}, 4)) << "10!/10! * 5!/5! keeps its len";

        // 0!, 1! and negative arguments are the empty product.
        Frac g({{0, 1}, {1, 1}});
        for (int n : {0, 1, -1, -20021, INT_MIN}) {
            pfrac_mul_factorial(&g.f, n);
            pfrac_div_factorial(&g.f, n);
            EXPECT_TRUE(exps_are(g.f, {{0, 1}, {1, 1}}, 2)) << "6 * " << n << "! / " << n << "!";
        }

        Frac top;
        pfrac_mul_factorial(&top.f, MAX_FACTORIAL_ARG);
        EXPECT_EQ(top.f.len, TAVREL_NPRIMES) << "20020!";
        EXPECT_EQ(top.f.exps[0], 20013) << "exponent of 2 in 20020!";
        EXPECT_EQ(top.f.exps[1], 10007) << "exponent of 3 in 20020!";
        EXPECT_EQ(top.f.exps[TAVREL_NPRIMES - 1], 1) << "exponent of 20011 in 20020!";
        // 20019! still contains the prime 20011, so that exponent falls from 1 to 0 while len
        // stays at the full table. What remains is the one factor 20020.
        pfrac_div_factorial(&top.f, 20019);
        EXPECT_TRUE(exps_are(top.f, {{0, 2}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}, TAVREL_NPRIMES))
            << "20020!/20019! = 20020 = 2^2 5 7 11 13";
    });
}

TEST(PfracFactorial, ArgumentBeyondTheTableAborts) {
    const char *const line =
        "^libtavrel: factorial argument 20021 exceeds MAX_FACTORIAL_ARG=20020 \\(angular "
        "momenta too large for prime table\\)\nlibtavrel: aborting\n$";
    // One record serves all three calls, because each abort happens in a child and the parent's f
    // is never touched.
    Frac f;
    EXPECT_EXIT(pfrac_mul_factorial(&f.f, 20021), testing::KilledBySignal(SIGABRT), line)
        << "pfrac_mul_factorial(20021)";
    EXPECT_EXIT(pfrac_div_factorial(&f.f, 20021), testing::KilledBySignal(SIGABRT), line)
        << "pfrac_div_factorial(20021)";
    // A check that first added something to n would overflow at INT_MAX. This pattern stops after
    // the limit, the rest of the line being covered above.
    EXPECT_EXIT(pfrac_mul_factorial(&f.f, INT_MAX), testing::KilledBySignal(SIGABRT),
                "^libtavrel: factorial argument 2147483647 exceeds MAX_FACTORIAL_ARG=20020 ")
        << "pfrac_mul_factorial(INT_MAX)";
}

TEST(PfracMulInt, FactorsOverTheTable) {
    // Zero, one and negative arguments leave the value alone instead of aborting. Otherwise
    // want_len is one above the index of the largest prime factor: 20010 = 2 3 5 23 29 ends at
    // index 9, hence 10.
    const struct {
        int n;
        Exps want;
        int want_len;
    } cases[] = {
        {0, {}, 0},
        {1, {}, 0},
        {-6, {}, 0},
        {4, {{0, 2}}, 1},
        {6, {{0, 1}, {1, 1}}, 2},
        {8192, {{0, 13}}, 1},
        {19683, {{1, 9}}, 2},
        {19321, {{33, 2}}, 34},             // 139^2: found by trial division
        {19946, {{0, 1}, {1228, 1}}, 1229}, // 2 * 9973: the prime left over
        {20010, {{0, 1}, {1, 1}, {2, 1}, {8, 1}, {9, 1}}, 10},
        {20011, {{2262, 1}}, 2263}, // the last prime of the table
    };
    for (const auto &c : cases) {
        Frac f;
        pfrac_mul_int(&f.f, c.n);
        EXPECT_TRUE(exps_are(f.f, c.want, c.want_len))
            << "1 * " << c.n << ", wanted " << show(c.want);
    }
    // Existing exponents add up and len never shrinks.
    Frac g({{0, 1}, {4, -2}});
    pfrac_mul_int(&g.f, 4);
    pfrac_mul_int(&g.f, 1);
    pfrac_mul_int(&g.f, 0);
    EXPECT_TRUE(exps_are(g.f, {{0, 3}, {4, -2}}, 5)) << "2 / 11^2 * 4";
}

TEST(PfracMulInt, ArgumentBeyondTheTableAborts) {
    Frac f;
    // The limit applies to the argument, not to its factors: 40022 = 2 * 20011 is refused although
    // both primes are in the table.
    for (int n : {20012, 40022, INT_MAX}) {
        const std::string line = "^libtavrel: pfrac_mul_int argument " + std::to_string(n) +
                                 " exceeds PRIME_SIEVE_LIMIT=20011 \\(angular momenta too large "
                                 "for prime table\\)\nlibtavrel: aborting\n$";
        EXPECT_EXIT(pfrac_mul_int(&f.f, n), testing::KilledBySignal(SIGABRT), line)
            << "pfrac_mul_int(" << n << ")";
    }
}

TEST(PfracRecord, CopyAndZeroLeaveNothingAboveLen) {
    // dst starts with slots 2 to 4 filled, which the shorter copy has to clear and not merely hide
    // behind a smaller len.
    Frac dst({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}), src({{0, -7}, {1, 8}});
    pfrac_copy(&dst.f, &src.f);
    EXPECT_TRUE(exps_are(dst.f, {{0, -7}, {1, 8}}, 2)) << "len-2 copy over len 5";
    Frac longer({{0, 1}, {6, 2}});
    pfrac_copy(&dst.f, &longer.f);
    EXPECT_TRUE(exps_are(dst.f, {{0, 1}, {6, 2}}, 7)) << "len-7 copy over len 2";
    pfrac_zero(&dst.f);
    EXPECT_TRUE(exps_are(dst.f, {}, 0)) << "after pfrac_zero";
    Frac fresh;
    EXPECT_TRUE(exps_are(fresh.f, {}, 0)) << "after pfrac_init";
}

// --- conversions ---------------------------------------------------------

TEST(PfracConversion, SqrtRationalSplitsSquaresAndRoots) {
    // The result reads sqrt(f) = (a/b) sqrt(c/d). Of an exponent e, |e|/2 goes to a or b and the
    // odd remainder to c or d, by the sign of e. For 1/8 = 2^-3 that gives b = 2 and d = 2, as
    // (1/2) sqrt(1/2) = sqrt(1/8).
    const struct {
        const char *what;
        Exps e;
        Words a, b, c, d;
    } cases[] = {
        {"1", {}, {1}, {1}, {1}, {1}},
        {"12 = 2^2 3", {{0, 2}, {1, 1}}, {2}, {1}, {3}, {1}},
        {"1/8", {{0, -3}}, {1}, {2}, {1}, {2}},
        {"2^5 5 / (3^4 7)", {{0, 5}, {1, -4}, {2, 1}, {3, -1}}, {4}, {9}, {10}, {7}},
        {"2^126: 2^63 stays in the word accumulator", {{0, 126}}, {HIGH}, {1}, {1}, {1}},
        {"2^128: 2^64 leaves it", {{0, 128}}, {0, 1}, {1}, {1}, {1}},
        {"2^-128", {{0, -128}}, {1}, {0, 1}, {1}, {1}},
        {"2^126 3^2: the accumulator overflows", {{0, 126}, {1, 2}}, {HIGH, 1}, {1}, {1}, {1}},
        {"2^2 3^82: a power too wide for a word after a pending one",
         {{0, 2}, {1, 82}},
         {0xf45439ecf6bf70c6, 0x3},
         {1},
         {1},
         {1}},
        {"20011^-3", {{2262, -3}}, {1}, {20011}, {1}, {20011}},
    };
    for (const auto &c : cases) {
        const Frac f(c.e);
        // Both entry points, with the caller's workspace and without one, must give the same four
        // numbers.
        for (bool with_ws : {false, true}) {
            // The outputs start at 1 because the conversion multiplies into them; an output left
            // at zero would stay zero.
            Big a(1), b(1), r(1), d(1);
            if (with_ws) {
                bigint_ws_t ws;
                bigint_ws_init(&ws);
                pfrac_to_sqrt_rational_ws(&f.f, &a.v, &b.v, &r.v, &d.v, &ws);
                bigint_ws_free(&ws);
            } else {
                pfrac_to_sqrt_rational(&f.f, &a.v, &b.v, &r.v, &d.v);
            }
            const char *via = with_ws ? " (ws)" : "";
            EXPECT_EQ(a.words(), c.a)
                << "a of sqrt(" << c.what << ")" << via << ": got " << show(a.words());
            EXPECT_EQ(b.words(), c.b)
                << "b of sqrt(" << c.what << ")" << via << ": got " << show(b.words());
            EXPECT_EQ(r.words(), c.c)
                << "c of sqrt(" << c.what << ")" << via << ": got " << show(r.words());
            EXPECT_EQ(d.words(), c.d)
                << "d of sqrt(" << c.what << ")" << via << ": got " << show(d.words());
        }
    }
}

TEST(PfracConversion, SqrtRationalPrimorialAndExistingFactors) {
    // The product of the primes up to 67 spans two words under the root:
    // the word accumulator hands over to the big integer part-way.
    Exps e;
    // Indices 0 to 18 are the primes 2 to 67, and index 19 is 71. With every exponent odd and of
    // size 1, a and b stay 1. The product up to 47 is about 6.1e17 and fits a word; times 53 it is
    // about 3.3e19 and no longer does.
    for (int i = 0; i < 19; ++i) e[i] = 1;
    e[19] = -1;
    const Frac f(e);
    Big a(1), b(1), c(1), d(1);
    pfrac_to_sqrt_rational(&f.f, &a.v, &b.v, &c.v, &d.v);
    EXPECT_EQ(a.words(), Words{1});
    EXPECT_EQ(b.words(), Words{1});
    EXPECT_EQ(c.words(), (Words{0x7702ef85b83bd3b2, 0x68010}))
        << "c of sqrt(2*3*...*67 / 71): got " << show(c.words());
    EXPECT_EQ(d.words(), Words{71}) << "d of sqrt(2*3*...*67 / 71)";

    // The four outputs are multiplied into, not overwritten.
    const Frac g({{0, 2}, {1, -2}, {2, 1}, {3, -1}});
    Big a5(5), b5(5), c5(5), d5(5);
    pfrac_to_sqrt_rational(&g.f, &a5.v, &b5.v, &c5.v, &d5.v);
    EXPECT_EQ(a5.words(), Words{10});
    EXPECT_EQ(b5.words(), Words{15});
    EXPECT_EQ(c5.words(), Words{25});
    EXPECT_EQ(d5.words(), Words{35});
}

TEST(PfracConversion, PowerIntoWordAccumulator) {
    // The product x * acc is what grows by p^n; how it is split depends on the sizes. If acc * p^n
    // fits a word, only acc changes. If just p^n fits, the old acc moves into x and acc becomes
    // p^n. If p^n itself is too wide, both go into x and acc returns to 1. The caller still has to
    // multiply in the final acc.
    const struct {
        const char *what;
        uint64_t x, acc, p;
        int n;
        Words want_x;
        uint64_t want_acc;
    } cases[] = {
        {"2^63 fits the word", 1, 1, 2, 63, {1}, HIGH},
        {"2^64 does not", 1, 1, 2, 64, {0, 1}, 1},
        {"3 * 2^63 overflows: the old word goes out", 1, 3, 2, 63, {3}, HIGH},
        {"a pending 5 goes out before 2^64", 1, 5, 2, 64, {0, 5}, 1},
        {"5^30 exceeds a word", 1, 1, 5, 30, {0x7cb2734119d3b7a9, 0x32}, 1},
        {"2 * 5^27 still fits", 1, 2, 5, 27, {1}, 2 * 7450580596923828125ull},
        {"n = 0 changes nothing", 7, 9, 3, 0, {7}, 9},
        {"negative n changes nothing", 7, 9, 3, -4, {7}, 9},
    };
    for (const auto &c : cases) {
        Big x(c.x);
        uint64_t acc = c.acc;
        bigint_ws_t ws;
        bigint_ws_init(&ws);
        pfrac_mul_pow_into_acc(&x.v, &acc, c.p, c.n, &ws);
        bigint_ws_free(&ws);
        EXPECT_EQ(x.words(), c.want_x) << c.what << ": x " << c.x << ", acc " << c.acc << ", "
                                       << c.p << "^" << c.n << "; got x " << show(x.words());
        EXPECT_EQ(acc, c.want_acc) << c.what;
    }
}

TEST(PfracConversion, LcmScaledProductAndPrimePowerArray) {
    // The result is the product of p_i^(base[i] + scale * vec[i]), without the factors whose
    // exponent is not positive. The second case has exponents 3, 2 and 2: 8 * 9 * 25 = 1800.
    const struct {
        const char *what;
        std::vector<int> base, vec;
        int scale;
        uint64_t want;
    } cases[] = {
        {"count 0 is 1", {}, {}, 3, 1},
        {"2^(1+2) 3^(0+2) 5^2", {1, 0, 2}, {1, 1, 0}, 2, 1800},
        {"non-positive exponents are skipped", {2, 1, 1}, {0, -1, -3}, 1, 4},
        {"negative scale", {3, 2, 0, 1}, {1, 2, 0, 1}, -1, 4},
    };
    bigint_ws_t ws;
    bigint_ws_init(&ws);
    for (const auto &c : cases) {
        // Starting from 77 shows that this function overwrites its output, unlike the power array
        // below, which multiplies into x.
        Big out(77);
        pfrac_lcm_scaled_product(&out.v, c.base.data(), c.vec.data(), c.scale,
                                 static_cast<int>(c.base.size()), &ws);
        EXPECT_EQ(out.words(), Words{c.want}) << c.what << ": got " << show(out.words());
    }
    const int exps[] = {3, 0, -1, 1};
    Big x(5);
    pfrac_bigint_mul_prime_pow_array(&x.v, exps, 4, &ws);
    EXPECT_EQ(x.words(), Words{5 * 8 * 7}) << "5 * 2^3 3^0 5^-1 7^1, negative skipped";
    pfrac_bigint_mul_prime_pow_array(&x.v, exps, 0, &ws);
    EXPECT_EQ(x.words(), Words{5 * 8 * 7}) << "count 0";
    bigint_ws_free(&ws);
}

// --- the factorial cache, seen through its allocations --------------------

class PfracCacheFill : public testing::TestWithParam<int> {};

// A full fill leaves nothing to build: every factorial is then free.
TEST_P(PfracCacheFill, BuildsEveryFactorial) {
    const int n = GetParam();
    // Zero and negative arguments ask for the full table, and 30000 is cut to the limit instead of
    // aborting as a factorial of that size would.
    expect_survives("fill(" + std::to_string(n) + ") then factorials", [n] {
        in_fresh_thread([n] {
            tavrel_factorial_cache_fill(n);
            Frac f;
            Armed none(0);
            for (int m : {2, 3, 4, 1000, 10007, 19999, 20020}) {
                pfrac_mul_factorial(&f.f, m);
                pfrac_div_factorial(&f.f, m);
            }
        });
    });
}
INSTANTIATE_TEST_SUITE_P(FillArguments, PfracCacheFill,
                         testing::Values(0, -1, INT_MIN, MAX_FACTORIAL_ARG, 30000));

TEST(PfracCache, FillBuildsUpToItsArgumentOnly) {
    // 6! has the vector of pi(6) = 3 exponents, 12 bytes.
    EXPECT_EXIT(in_fresh_thread([] {
                    tavrel_factorial_cache_fill(5);
                    Frac f;
                    Armed none(0);
                    for (int m : {2, 3, 4, 5}) pfrac_mul_factorial(&f.f, m);
                    // fill(5) has already made the slot array, so the first request under the
                    // countdown is the vector of 6! itself, which the size in the message
                    // confirms.
                    pfrac_mul_factorial(&f.f, 6);
                }),
                testing::KilledBySignal(SIGABRT),
                "^libtavrel: out of memory \\(xmalloc, 12 bytes\\)\n$")
        << "after fill(5): wanted 2!..5! free and 6! to need its vector";
    EXPECT_EXIT(in_fresh_thread([] {
                    // An argument of 1 builds no factorial, in contrast to 0, which builds all.
                    // The pattern names neither allocator nor size, so it does not matter which
                    // request of 2! fails first.
                    tavrel_factorial_cache_fill(1);
                    Frac f;
                    Armed none(0);
                    pfrac_mul_factorial(&f.f, 2);
                }),
                testing::KilledBySignal(SIGABRT), "^libtavrel: out of memory ")
        << "after fill(1): wanted 2! still to be built";
}

TEST(PfracCache, ReleaseFreesEverything) {
    // After a release the first factorial makes the slot array and its own
    // vector (2 requests); 7! then needs one more, pi(7) = 4 exponents.
    EXPECT_EXIT(in_fresh_thread([] {
                    tavrel_factorial_cache_fill(0);
                    tavrel_factorial_cache_release();
                    Frac f;
                    // The budget pins the count from both sides. Had the release kept the slot
                    // array, 5! would cost one request and 7! would still succeed, so the child
                    // would not abort; if repeated use of 5! allocated again, the failure would
                    // come before the 16-byte request.
                    Armed two(2);
                    pfrac_mul_factorial(&f.f, 5);
                    pfrac_mul_factorial(&f.f, 5);
                    pfrac_div_factorial(&f.f, 5);
                    pfrac_mul_factorial(&f.f, 7);
                }),
                testing::KilledBySignal(SIGABRT),
                "^libtavrel: out of memory \\(xmalloc, 16 bytes\\)\n$")
        << "after fill(0) and release: wanted 5! to cost 2 requests, then 7! one more";
}

TEST(PfracCache, ReleaseWithoutCacheDoesNothing) {
    expect_survives("release in a thread without cache", [] {
        in_fresh_thread([] {
            Armed none(0);
            // Neither call may allocate, not even to create a cache just to free it. The wrapper
            // then releases a third time, after the countdown is off.
            tavrel_factorial_cache_release();
            tavrel_factorial_cache_release();
        });
    });
    in_fresh_thread([] {
        tavrel_factorial_cache_release();
        Frac f;
        pfrac_mul_factorial(&f.f, 4);
        EXPECT_TRUE(exps_are(f.f, {{0, 3}, {1, 1}}, 2)) << "4! after a release of nothing";
    });
}

TEST(PfracCache, EachThreadHasItsOwn) {
    // The slot array is the first request of a thread's first factorial.
    EXPECT_EXIT(in_fresh_thread([] {
                    // The outer fill covers 5!, so a shared cache would let the inner thread
                    // finish without a request. Its own empty cache needs the slot array first,
                    // and that xcalloc is what fails.
                    tavrel_factorial_cache_fill(10);
                    std::thread other([] {
                        Frac f;
                        Armed none(0);
                        pfrac_mul_factorial(&f.f, 5);
                    });
                    other.join();
                }),
                testing::KilledBySignal(SIGABRT), "^libtavrel: out of memory \\(xcalloc, ")
        << "a second thread used the first thread's cache";
}

} // namespace
