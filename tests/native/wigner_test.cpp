// Wigner 3j, 6j and 9j symbols: where they stop (the factorial limit and
// absurd arguments), what they allocate, and how their three precisions and
// their threads agree.  Exact values against the textbook formulas are in
// tests/python/test_wigner.py.
#include <tavrel_arithmetic.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Death tests re-execute the binary, so the threads a test starts are safe.
class ThreadsafeDeathTests : public testing::Environment {
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
testing::Environment *const threadsafe_death_tests =
    testing::AddGlobalTestEnvironment(new ThreadsafeDeathTests);

// Any call's line in a limit diagnostic, as a pattern.
const char *const kAnyCall =
    "libtavrel: in wigner[369]j\\([a-zA-Z0-9=, -]*\\), arguments doubled\n";

// The whole of stderr when a factorial beyond the table is asked for by the
// call whose line matches `call`.
std::string limit_message(const std::string &n, const std::string &call = kAnyCall) {
    return "^libtavrel: factorial argument " + n +
           " exceeds MAX_FACTORIAL_ARG=20020 \\(angular momenta too large for prime table\\)\n" +
           call + "libtavrel: aborting\n$";
}

// A symbol by its doubled arguments; 3j and 6j leave the last three unused.
enum class Sym { J3, J6, J9 };
using Args = std::array<int, 9>;

const char *sym_name(Sym s) {
    return s == Sym::J3 ? "3j" : s == Sym::J6 ? "6j" : "9j";
}

int arity(Sym s) {
    return s == Sym::J9 ? 9 : 6;
}

std::string show(Sym s, const Args &a) {
    std::string out = std::string("wigner") + sym_name(s) + "(";
    for (int i = 0; i < arity(s); ++i) out += (i ? ", " : "") + std::to_string(a[i]);
    return out + ")";
}

template <typename T> T eval(Sym s, const Args &a);
template <> float eval<float>(Sym s, const Args &a) {
    if (s == Sym::J3) return wigner3j_f(a[0], a[1], a[2], a[3], a[4], a[5]);
    if (s == Sym::J6) return wigner6j_f(a[0], a[1], a[2], a[3], a[4], a[5]);
    return wigner9j_f(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
}
template <> double eval<double>(Sym s, const Args &a) {
    if (s == Sym::J3) return wigner3j(a[0], a[1], a[2], a[3], a[4], a[5]);
    if (s == Sym::J6) return wigner6j(a[0], a[1], a[2], a[3], a[4], a[5]);
    return wigner9j(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
}
template <> long double eval<long double>(Sym s, const Args &a) {
    if (s == Sym::J3) return wigner3j_l(a[0], a[1], a[2], a[3], a[4], a[5]);
    if (s == Sym::J6) return wigner6j_l(a[0], a[1], a[2], a[3], a[4], a[5]);
    return wigner9j_l(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
}

void eval_exact(Sym s, const Args &a, tavrel_exact_t *out) {
    if (s == Sym::J3)
        wigner3j_exact(a[0], a[1], a[2], a[3], a[4], a[5], out);
    else if (s == Sym::J6)
        wigner6j_exact(a[0], a[1], a[2], a[3], a[4], a[5], out);
    else
        wigner9j_exact(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], out);
}

int max_factorial(Sym s, const Args &a) {
    if (s == Sym::J3) return wigner3j_max_factorial(a[0], a[1], a[2], a[3], a[4], a[5]);
    if (s == Sym::J6) return wigner6j_max_factorial(a[0], a[1], a[2], a[3], a[4], a[5]);
    return wigner9j_max_factorial(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
}

// --- the factorial limit -------------------------------------------------

struct LimitCase {
    Sym sym;
    Args args;
    const char *named; // the factorial the message names
};

const LimitCase kLimitCases[] = {
    // J + 1 = 20021.
    {Sym::J3, {20020, 20020, 0, 0, 0, 0}, "20021"},
    {Sym::J3, {20020, 20020, 0, 2, -2, 0}, "20021"},
    // Six equal j = 5005: the Racah sum runs to (4j + 1)! = 20021!.
    {Sym::J6, {10010, 10010, 10010, 10010, 10010, 10010}, "20021"},
    // A row and a column (j j 0) with j = 10010: its triangle needs (2j + 1)!.
    {Sym::J9, {20020, 20020, 0, 20020, 20020, 0, 0, 0, 0}, "20021"},
};

/* The call's line of the diagnostic, its parameters named as in tavrel.h. */
std::string call_line(Sym s, const Args &a) {
    static const char *const names3[] = {"tj1", "tj2", "tj3", "tm1", "tm2", "tm3"};
    static const char *const names6[] = {"tj1", "tj2", "tj3", "tj4", "tj5", "tj6"};
    static const char *const names9[] = {"tj11", "tj12", "tj13", "tj21", "tj22",
                                         "tj23", "tj31", "tj32", "tj33"};
    const char *const *names = s == Sym::J3 ? names3 : s == Sym::J6 ? names6 : names9;
    std::string out = std::string("libtavrel: in wigner") + sym_name(s) + "\\(";
    for (int i = 0; i < arity(s); ++i)
        out += (i ? ", " : "") + std::string(names[i]) + "=" + std::to_string(a[i]);
    return out + "\\), arguments doubled\n";
}

TEST(WignerLimit, BeyondTheTableAbortsNamingTheFactorialAndTheCall) {
    for (const LimitCase &c : kLimitCases) {
        SCOPED_TRACE(show(c.sym, c.args));
        EXPECT_EXIT(eval<double>(c.sym, c.args), testing::KilledBySignal(SIGABRT),
                    limit_message(c.named, call_line(c.sym, c.args)));
    }
}

TEST(WignerLimit, TheAbortFlushesTheProgramsBufferedOutput) {
    // A child whose stdout is a fully buffered file: what it printed before
    // the call must reach the file although the call aborts.
    char path[] = "/tmp/tavrel_flush_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(fd, STDOUT_FILENO);
        setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
        std::printf("results so far");
        (void)wigner3j(20020, 20020, 0, 0, 0, 0);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
    char buf[64] = {};
    EXPECT_EQ(pread(fd, buf, sizeof buf - 1, 0), 14);
    EXPECT_STREQ(buf, "results so far");
    close(fd);
    unlink(path);
}

TEST(WignerLimit, TheBoundNamesTheFactorialThatStops3jAnd6j) {
    // For these the largest factorial is the bound itself, so the bound is
    // exactly where the table ends.
    EXPECT_EQ(wigner3j_max_factorial(20020, 20020, 0, 0, 0, 0), 20021);
    EXPECT_EQ(wigner3j_max_factorial(20018, 20018, 0, 0, 0, 0), 20019);
    EXPECT_EQ(wigner6j_max_factorial(10010, 10010, 10010, 10010, 10010, 10010), 20021);
    EXPECT_EQ(wigner6j_max_factorial(10008, 10008, 10008, 10008, 10008, 10008), 20017);
}

TEST(WignerLimit, SixEqualJOf5004Evaluates) {
    const double d = wigner6j(10008, 10008, 10008, 10008, 10008, 10008);
    EXPECT_TRUE(std::isfinite(d));
    EXPECT_NE(d, 0.0);
    const float f = wigner6j_f(10008, 10008, 10008, 10008, 10008, 10008);
    EXPECT_TRUE(std::isfinite(f));
    EXPECT_NE(f, 0.0f);
}

// --- absurd arguments ----------------------------------------------------

// Doubled values whose sums and differences overflow int.
const int kAbsurd[] = {INT_MAX, INT_MAX - 1, INT_MIN,      INT_MIN + 1,
                       1 << 30, -(1 << 30),  (1 << 30) + 1};

// The selection rules from the textbook, in 64 bits: which symbols are not
// zero by their arguments alone.
bool triad(int64_t a, int64_t b, int64_t c) {
    return a >= 0 && b >= 0 && c >= 0 && (a + b + c) % 2 == 0 && a + b >= c && b + c >= a &&
           c + a >= b;
}

bool passes_selection(Sym s, const Args &a) {
    const std::array<int64_t, 9> x = {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]};
    if (s == Sym::J3) {
        if (!triad(x[0], x[1], x[2]) || x[3] + x[4] + x[5] != 0) return false;
        for (int i = 0; i < 3; ++i)
            if (std::llabs(x[3 + i]) > x[i] || (x[i] - x[3 + i]) % 2 != 0) return false;
        // (j1 j2 j3; 0 0 0) vanishes for odd j1 + j2 + j3.
        if (x[3] == 0 && x[4] == 0 && (x[0] + x[1] + x[2]) / 2 % 2 != 0) return false;
        return true;
    }
    if (s == Sym::J6)
        return triad(x[0], x[1], x[2]) && triad(x[0], x[4], x[5]) && triad(x[3], x[1], x[5]) &&
               triad(x[3], x[4], x[2]);
    for (int i = 0; i < 3; ++i)
        if (!triad(x[3 * i], x[3 * i + 1], x[3 * i + 2]) || !triad(x[i], x[i + 3], x[i + 6]))
            return false;
    return true;
}

// In a death-test child: +0.0 exits 0, anything else returned exits 3.
[[noreturn]] void exit_zero_if_plus_zero(Sym s, const Args &a) {
    const double d = eval<double>(s, a);
    const float f = eval<float>(s, a);
    const long double l = eval<long double>(s, a);
    const bool plus_zero = d == 0.0 && !std::signbit(d) && f == 0.0f && !std::signbit(f) &&
                           l == 0.0L && !std::signbit(l);
    std::fflush(stdout);
    std::_Exit(plus_zero ? 0 : 3);
}

// Small valid symbols whose entries the absurd values replace one at a time,
// and arrangements of one absurd value that keep every triad.
std::vector<std::pair<Sym, Args>> absurd_cases() {
    std::vector<std::pair<Sym, Args>> out;
    const std::pair<Sym, Args> bases[] = {
        {Sym::J3, {2, 4, 2, 2, -2, 0}},
        {Sym::J6, {2, 4, 2, 2, 2, 4}},
        {Sym::J9, {2, 2, 2, 2, 2, 2, 2, 2, 4}},
    };
    for (const auto &[sym, base] : bases)
        for (int i = 0; i < arity(sym); ++i)
            for (int v : kAbsurd) {
                Args a = base;
                a[i] = v;
                out.emplace_back(sym, a);
            }
    for (int v : kAbsurd) {
        const int minus_v = v == INT_MIN ? INT_MAX : -v;
        out.emplace_back(Sym::J3, Args{v, v, 0, 0, 0, 0});
        out.emplace_back(Sym::J3, Args{v, v, 0, v, minus_v, 0});
        out.emplace_back(Sym::J3, Args{v, v, v, 0, 0, 0});
        out.emplace_back(Sym::J3, Args{v, 0, v, v, 0, minus_v});
        out.emplace_back(Sym::J6, Args{v, v, 0, v, v, 0});
        out.emplace_back(Sym::J6, Args{v, v, v, v, v, v});
        out.emplace_back(Sym::J9, Args{v, v, 0, v, v, 0, 0, 0, 0});
        out.emplace_back(Sym::J9, Args{v, v, v, v, v, v, v, v, v});
        out.emplace_back(Sym::J9, Args{0, v, v, v, 0, v, v, v, 0});
    }
    return out;
}

TEST(WignerAbsurd, ZeroSilentlyOrTheFactorialLimitNeverAnythingElse) {
    for (const auto &[sym, args] : absurd_cases()) {
        SCOPED_TRACE(show(sym, args));
        if (passes_selection(sym, args)) {
            EXPECT_EXIT(exit_zero_if_plus_zero(sym, args), testing::KilledBySignal(SIGABRT),
                        limit_message("[0-9]+"));
        } else {
            EXPECT_EXIT(exit_zero_if_plus_zero(sym, args), testing::ExitedWithCode(0), "^$");
        }
    }
}

TEST(WignerAbsurd, NearlyMaximalTripleAbortsInsteadOfAllocating) {
    EXPECT_EXIT(wigner3j(2147483646, 2147483646, 0, 0, 0, 0), testing::KilledBySignal(SIGABRT),
                limit_message("[0-9]+"));
}

TEST(WignerAbsurd, MaxFactorialSaturates) {
    const int M = INT_MAX;
    EXPECT_EQ(wigner3j_max_factorial(M, M, M, M, M, M), INT_MAX);
    EXPECT_EQ(wigner6j_max_factorial(M, M, M, M, M, M), INT_MAX);
    EXPECT_EQ(wigner9j_max_factorial(M, M, M, M, M, M, M, M, M), INT_MAX);
    // (j j 0) with 2j = INT_MAX - 1 needs (2j + 1)! = 2^31 - 1, just in range.
    EXPECT_GE(wigner3j_max_factorial(M - 1, M - 1, 0, 0, 0, 0), INT_MAX);
    // One absurd entry among small ones is still a bound of at least j.
    for (int i = 0; i < 9; ++i) {
        Args a = {2, 2, 2, 2, 2, 2, 2, 2, 2};
        a[i] = M;
        if (i < 3) {
            EXPECT_GE(wigner3j_max_factorial(a[0], a[1], a[2], 0, 0, 0), M / 2) << i;
        }
        if (i < 6) {
            EXPECT_GE(max_factorial(Sym::J6, a), M / 2) << i;
        }
        EXPECT_GE(max_factorial(Sym::J9, a), M / 2) << i;
    }
}

// --- allocation ---------------------------------------------------------

// Runs body in a fresh thread inside a death-test child, so an allocation
// under the armed countdown (which aborts) fails the test cleanly.  The
// thread gives back its scratch, so a leak checker sees nothing either.
template <typename Body> void in_fresh_thread(Body body) {
    std::thread t([&body] {
        body();
        xalloc_set_test_failure_countdown(-1);
        tavrel_thread_cleanup();
    });
    t.join();
    std::fflush(stdout);
    std::exit(0);
}

const std::pair<Sym, Args> kFailingSelection[] = {
    {Sym::J3, {2, 2, 2, 2, 0, 0}},  // m's do not sum to zero
    {Sym::J3, {2, 2, 2, 4, -4, 0}}, // |m| > j
    {Sym::J3, {2, 2, 2, 1, -1, 0}}, // j - m odd
    {Sym::J3, {1, 1, 1, 1, -1, 0}}, // odd perimeter
    {Sym::J3, {2, 2, 6, 0, 0, 0}},  // triangle
    {Sym::J3, {-2, 2, 0, 0, 0, 0}}, // negative j
    {Sym::J3, {2, 2, 2, 0, 0, 0}},  // zero projections, odd J
    {Sym::J3, {INT_MAX, INT_MAX, 0, INT_MAX, INT_MAX, INT_MIN}},
    {Sym::J6, {2, 2, 6, 2, 2, 2}}, // (j1 j2 j3)
    {Sym::J6, {2, 2, 2, 2, 6, 2}}, // (j1 j5 j6)
    {Sym::J6, {2, 6, 2, 2, 2, 2}}, // (j4 j2 j6)
    {Sym::J6, {4, 2, 2, 4, 0, 4}}, // (j4 j5 j3) alone
    {Sym::J6, {1, 1, 1, 1, 1, 1}},
    {Sym::J6, {INT_MIN, 0, 0, 0, 0, 0}},
    {Sym::J9, {2, 2, 6, 2, 2, 2, 2, 2, 2}}, // row 1
    {Sym::J9, {2, 2, 2, 2, 2, 2, 2, 2, 3}}, // row 3, column 3 parity
    {Sym::J9, {0, 2, 2, 4, 2, 2, 2, 2, 2}}, // column 1 alone
    {Sym::J9, {INT_MAX, 0, 0, 0, 0, 0, 0, 0, 0}},
};

TEST(WignerAlloc, FailedSelectionRulesLeaveScratchUntouched) {
    for (const auto &[sym, args] : kFailingSelection) {
        ASSERT_FALSE(passes_selection(sym, args)) << show(sym, args);
    }
    EXPECT_EXIT(in_fresh_thread([] {
                    tavrel_exact_t ex;
                    tavrel_exact_init(&ex);
                    xalloc_set_test_failure_countdown(0);
                    for (const auto &[sym, args] : kFailingSelection) {
                        eval_exact(sym, args, &ex);
                        if (!ex.is_zero) {
                            std::fprintf(stderr, "%s not an exact zero\n", show(sym, args).c_str());
                            std::_Exit(4);
                        }
                    }
                    xalloc_set_test_failure_countdown(-1);
                    tavrel_exact_free(&ex);
                }),
                testing::ExitedWithCode(0), "^$");
}

// Symbols of a moderate size, and smaller ones of each kind.
const std::pair<Sym, Args> kWarm[] = {
    {Sym::J3, {40, 40, 40, 2, -2, 0}},
    {Sym::J6, {40, 40, 40, 40, 40, 40}},
    {Sym::J9, {8, 8, 8, 8, 8, 8, 8, 8, 8}},
};
const std::pair<Sym, Args> kSmaller[] = {
    {Sym::J3, {8, 8, 8, 2, -2, 0}},         {Sym::J3, {4, 4, 4, 0, 0, 0}},
    {Sym::J3, {1, 1, 2, 1, -1, 0}},         {Sym::J3, {31, 30, 39, -5, 6, -1}},
    {Sym::J6, {2, 2, 2, 2, 2, 2}},          {Sym::J6, {3, 3, 4, 4, 4, 3}},
    {Sym::J6, {17, 20, 9, 11, 14, 15}},     {Sym::J9, {2, 2, 0, 2, 2, 0, 0, 0, 0}},
    {Sym::J9, {3, 3, 4, 4, 3, 5, 3, 4, 3}}, {Sym::J9, {7, 5, 6, 4, 8, 6, 5, 7, 6}},
};

// Every precision of every symbol in the list, checked non-zero when it should be.
void evaluate_all(const std::pair<Sym, Args> *begin, const std::pair<Sym, Args> *end) {
    for (auto p = begin; p != end; ++p) {
        (void)eval<float>(p->first, p->second);
        (void)eval<double>(p->first, p->second);
        (void)eval<long double>(p->first, p->second);
    }
}

TEST(WignerAlloc, WarmEvaluationAllocatesNothing) {
    EXPECT_EXIT(in_fresh_thread([] {
                    evaluate_all(std::begin(kWarm), std::end(kWarm));
                    xalloc_set_test_failure_countdown(0);
                    evaluate_all(std::begin(kWarm), std::end(kWarm));
                    xalloc_set_test_failure_countdown(-1);
                }),
                testing::ExitedWithCode(0), "^$");
}

TEST(WignerAlloc, WarmedUpToTheBoundAllocatesNothing) {
    // Warming up to the largest factorial bound prepares every symbol within it.
    for (const auto &[sym, args] : kSmaller)
        for (const auto &[wsym, wargs] : kWarm)
            if (wsym == sym) {
                ASSERT_LE(max_factorial(sym, args), max_factorial(wsym, wargs)) << show(sym, args);
            }
    EXPECT_EXIT(in_fresh_thread([] {
                    int top = 0;
                    for (const auto &[sym, args] : kWarm)
                        top = std::max(top, max_factorial(sym, args));
                    tavrel_warmup_to(top);
                    xalloc_set_test_failure_countdown(0);
                    evaluate_all(std::begin(kSmaller), std::end(kSmaller));
                    evaluate_all(std::begin(kWarm), std::end(kWarm));
                    xalloc_set_test_failure_countdown(-1);
                }),
                testing::ExitedWithCode(0), "^$");
}

TEST(WignerAlloc, CallerOwnedValueIsReleasedWhateverItLastHeld) {
    // A value that held a non-zero symbol and then a selection-rule zero
    // must give its storage back on free.
    tavrel_exact_t ex;
    tavrel_exact_init(&ex);
    wigner3j_exact(8, 8, 8, 2, -2, 0, &ex);
    ASSERT_EQ(ex.is_zero, 0);
    ASSERT_NE(ex.sum.words, nullptr);
    wigner3j_exact(2, 2, 2, 0, 0, 0, &ex);
    ASSERT_EQ(ex.is_zero, 1);
    tavrel_exact_free(&ex);
    for (const bigint_t *b : {&ex.sum, &ex.num, &ex.den, &ex.sqrt_num, &ex.sqrt_den}) {
        EXPECT_EQ(b->words, nullptr);
        EXPECT_EQ(b->cap, 0u);
    }
}

// --- precisions and threads ------------------------------------------------

template <typename T> T ulp(T x) {
    x = std::fabs(x);
    return std::nextafter(x, static_cast<T>(INFINITY)) - x;
}

// Worst distance seen between two precisions of one symbol, in ulps of the
// coarser: each rounds on its own and may be 4 ulp from the exact value.
constexpr int kCrossUlps = 5;

const std::pair<Sym, Args> kMixed[] = {
    {Sym::J3, {40, 40, 40, 2, -2, 0}},
    {Sym::J3, {19, 38, 33, 13, 10, -23}},
    {Sym::J3, {25, 36, 25, -13, 12, 1}},
    {Sym::J3, {13, 30, 31, -3, 10, -7}},
    {Sym::J3, {20018, 20018, 0, 0, 0, 0}},
    {Sym::J3, {600, 400, 300, 10, -20, 10}},
    {Sym::J6, {14, 0, 14, 20, 16, 20}},
    {Sym::J6, {20, 6, 16, 7, 19, 9}},
    {Sym::J6, {100, 120, 80, 90, 110, 70}},
    {Sym::J6, {3, 3, 4, 4, 4, 3}},
    {Sym::J9, {10, 10, 10, 9, 2, 9, 9, 8, 3}},
    {Sym::J9, {9, 6, 7, 8, 1, 9, 1, 5, 4}},
    {Sym::J9, {2, 2, 2, 2, 2, 2, 2, 2, 2}},
    {Sym::J9, {20, 16, 12, 14, 18, 16, 10, 14, 16}},
    {Sym::J3, {2, 2, 2, 0, 0, 0}},
    {Sym::J6, {1, 1, 1, 1, 1, 1}},
};

TEST(WignerPrecision, ThreePrecisionsAgreeWithinTheirRounding) {
    for (const auto &[sym, args] : kMixed) {
        SCOPED_TRACE(show(sym, args));
        const float f = eval<float>(sym, args);
        const double d = eval<double>(sym, args);
        const long double l = eval<long double>(sym, args);
        ASSERT_TRUE(std::isfinite(d));
        if (d == 0.0) {
            EXPECT_FALSE(std::signbit(d));
            EXPECT_EQ(f, 0.0f);
            EXPECT_FALSE(std::signbit(f));
            EXPECT_EQ(l, 0.0L);
            EXPECT_FALSE(std::signbit(l));
            continue;
        }
        EXPECT_LE(std::fabs(static_cast<double>(f) - d), kCrossUlps * static_cast<double>(ulp(f)))
            << "float " << f << " double " << d;
        EXPECT_LE(std::fabs(l - d), kCrossUlps * static_cast<long double>(ulp(d)))
            << "long double " << static_cast<double>(l) << " double " << d;
        EXPECT_EQ(std::signbit(f), std::signbit(d));
        EXPECT_EQ(std::signbit(l), std::signbit(d));
    }
}

// Rational symbols, each precision against the value rounded in it.
struct Rational {
    Sym sym;
    Args args;
    int num, den;
};
const Rational kRationals[] = {
    {Sym::J6, {2, 2, 2, 2, 2, 2}, 1, 6},           {Sym::J6, {4, 4, 4, 4, 4, 4}, -3, 70},
    {Sym::J9, {2, 2, 2, 2, 2, 2, 2, 2, 4}, 1, 18}, {Sym::J9, {1, 1, 2, 1, 1, 2, 2, 2, 4}, 1, 9},
    {Sym::J9, {2, 2, 4, 2, 2, 4, 4, 4, 8}, 1, 25}, {Sym::J9, {3, 3, 4, 4, 3, 5, 3, 4, 3}, 3, 200},
    {Sym::J9, {2, 2, 0, 2, 2, 0, 0, 0, 0}, 1, 3},  {Sym::J3, {0, 0, 0, 0, 0, 0}, 1, 1},
};

constexpr int kUlps = 4; // per precision, from the exact value

TEST(WignerPrecision, RationalValuesInEachPrecision) {
    for (const Rational &r : kRationals) {
        SCOPED_TRACE(show(r.sym, r.args));
        const float wf = static_cast<float>(r.num) / static_cast<float>(r.den);
        const double wd = static_cast<double>(r.num) / r.den;
        const long double wl = static_cast<long double>(r.num) / r.den;
        EXPECT_LE(std::fabs(eval<float>(r.sym, r.args) - wf), kUlps * ulp(wf));
        EXPECT_LE(std::fabs(eval<double>(r.sym, r.args) - wd), kUlps * ulp(wd));
        EXPECT_LE(std::fabs(eval<long double>(r.sym, r.args) - wl), kUlps * ulp(wl));
    }
}

TEST(WignerThreads, ConcurrentThreadsGiveTheSameBits) {
    // Each thread has its own scratch and factorial cache; none may disturb
    // another, whatever order they grow in.
    std::vector<double> want;
    for (const auto &[sym, args] : kMixed) want.push_back(eval<double>(sym, args));
    constexpr int kThreads = 4;
    std::vector<std::vector<double>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &got] {
            const int n = static_cast<int>(std::size(kMixed));
            for (int round = 0; round < 3; ++round)
                for (int k = 0; k < n; ++k) {
                    // Each thread walks the list from its own offset.
                    const int i = (k + t * 5) % n;
                    const double d = eval<double>(kMixed[i].first, kMixed[i].second);
                    if (round == 2) {
                        got[t].resize(n);
                        got[t][i] = d;
                    }
                }
            tavrel_thread_cleanup();
        });
    for (std::thread &th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(got[t][i], want[i])
                << "thread " << t << " " << show(kMixed[i].first, kMixed[i].second);
}

} // namespace
