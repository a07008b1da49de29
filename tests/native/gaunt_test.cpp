// Gaunt coefficients and the coupling coefficients at the edges of what the
// prime table can hold: the diagnostics and the abort beyond it, exact zeros
// (never a crash or a wrapped argument) for absurd arguments that vanish,
// and the basis matrix refusing sizes it cannot address.
#include <tavrel.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Death tests re-execute the binary, so the process state of earlier tests
// cannot leak into the child.
class ThreadsafeDeathTests : public testing::Environment {
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
testing::Environment *const threadsafe_death_tests =
    testing::AddGlobalTestEnvironment(new ThreadsafeDeathTests);

constexpr int X = INT_MAX;
constexpr int N = INT_MIN;

// The line of the call that stopped, any of this file's families.
const std::string kCall = "libtavrel: in [a-z_]+\\([a-zA-Z0-9=, -]*\\), arguments doubled\n";

std::string factorial_line(const std::string &n) {
    return "^libtavrel: factorial argument " + n +
           " exceeds MAX_FACTORIAL_ARG=20020 \\(angular momenta too large for prime "
           "table\\)\n" +
           kCall + "libtavrel: aborting\n$";
}

std::string prime_line(int n) {
    return "^libtavrel: pfrac_mul_int argument " + std::to_string(n) +
           " exceeds PRIME_SIEVE_LIMIT=20011 \\(angular momenta too large for prime "
           "table\\)\n" +
           kCall + "libtavrel: aborting\n$";
}

struct Args6 {
    int a[6];
};

std::string show(const int *a, int n) {
    std::string s = "(";
    for (int i = 0; i < n; ++i) s += (i ? ", " : "") + std::to_string(a[i]);
    return s + ")";
}

using Fn6 = long double (*)(const Args6 &);

// Every precision of both Gaunt integrals, as one signature.
struct GauntFn {
    const char *name;
    Fn6 call;
};

#define GAUNT_FN(f)                                                                                \
    GauntFn {                                                                                      \
        #f, [](const Args6 &x) -> long double {                                                    \
            return f(x.a[0], x.a[1], x.a[2], x.a[3], x.a[4], x.a[5]);                              \
        }                                                                                          \
    }

const GauntFn kGauntFns[] = {GAUNT_FN(gaunt_f),      GAUNT_FN(gaunt),      GAUNT_FN(gaunt_l),
                             GAUNT_FN(gaunt_real_f), GAUNT_FN(gaunt_real), GAUNT_FN(gaunt_real_l)};

// --- Gaunt at the limits ----------------------------------------------------

TEST(GauntLimits, BeyondTheTableAbortsWithTheFirstLimitReached) {
    // Doubled (l1 m1 l2 m2 l3 m3); the (l1 + l2 + l3 + 1)! of the triangle
    // coefficient comes before the factors 2l + 1, and the message names the
    // largest factorial or factor the evaluation needs.
    const struct {
        Args6 args;
        std::string line;
        int code;
        const char *why;
    } cases[] = {
        {{14000, 0, 14000, 0, 12040, 0},
         factorial_line("20021"),
         TAVREL_LIMIT_FACTORIAL,
         "l = 7000 7000 6020: (J + 1)! = 20021!, every 2l + 1 in the table"},
        {{14000, 2, 14000, 2, 12040, -4},
         factorial_line("20021"),
         TAVREL_LIMIT_FACTORIAL,
         "the same with m"},
        {{10010, 0, 10008, 0, 20018, 0},
         prime_line(20019),
         TAVREL_LIMIT_PRIME,
         "l = 5005 5004 10009: (J + 1)! = 20019! fits, 2 l3 + 1 = 20019 does not"},
        {{20012, 0, 10006, 0, 10006, 0},
         prime_line(20013),
         TAVREL_LIMIT_PRIME,
         "l = 10006 5003 5003: 2 l1 + 1 = 20013, the first past the table"},
        {{20020, 0, 20020, 0, 0, 0},
         factorial_line("20021"),
         TAVREL_LIMIT_FACTORIAL,
         "l = 10010 10010 0: both limits passed, the factorial is reached first"},
        {{X - 1, 0, X - 1, 0, 0, 0},
         factorial_line("2147483647"),
         TAVREL_LIMIT_FACTORIAL,
         "l near INT_MAX / 2: (J + 1)!, J + 1 = INT_MAX, without wrapping"},
        {{X - 1, X - 1, X - 1, 1 - X, 0, 0},
         factorial_line("2147483647"),
         TAVREL_LIMIT_FACTORIAL,
         "the same with m = +-l"},
    };
    for (const auto &c : cases) {
        const std::string where = std::string(c.why) + ": args " + show(c.args.a, 6);
        EXPECT_EQ(gaunt_exceeds_limits(c.args.a[0], c.args.a[1], c.args.a[2], c.args.a[3],
                                       c.args.a[4], c.args.a[5]),
                  c.code)
            << where;
        for (const GauntFn &f : kGauntFns) {
            // Both integrals evaluate the complex one when every m is >= 0.
            const bool real_vanishes = std::string(f.name).rfind("gaunt_real", 0) == 0 &&
                                       (c.args.a[1] < 0 || c.args.a[3] < 0 || c.args.a[5] < 0);
            if (real_vanishes) continue;
            EXPECT_EXIT(
                { (void)f.call(c.args); }, testing::KilledBySignal(SIGABRT), c.line)
                << f.name << ": " << where;
        }
    }
}

TEST(GauntLimits, RealGauntAbortsThroughItsComplexTerm) {
    // Two sine types of m = -1: the complex term evaluated, (l -1; l 1; 0 0)
    // or its mirror, reaches the same factorial.
    const Args6 two_sines{{20020, -2, 20020, -2, 0, 0}};
    EXPECT_EQ(gaunt_real_exceeds_limits(20020, -2, 20020, -2, 0, 0), TAVREL_LIMIT_FACTORIAL);
    EXPECT_EXIT(
        { (void)gaunt_real(20020, -2, 20020, -2, 0, 0); }, testing::KilledBySignal(SIGABRT),
        factorial_line("20021"))
        << "gaunt_real" << show(two_sines.a, 6);
    EXPECT_EQ(gaunt_real_exceeds_limits(10010, -2, 10008, -2, 20018, 0), TAVREL_LIMIT_PRIME);
    EXPECT_EXIT(
        { (void)gaunt_real(10010, -2, 10008, -2, 20018, 0); }, testing::KilledBySignal(SIGABRT),
        prime_line(20019));
}

TEST(GauntLimits, SelectionRulesComeBeforeTheLimits) {
    // Arguments beyond the table whose integral vanishes by its selection
    // rules: exactly zero, no diagnostic.
    const struct {
        Args6 args;
        const char *why;
    } cases[] = {
        {{20020, 2, 20020, 0, 0, 0}, "m1 + m2 + m3 != 0"},
        {{20020, 0, 20020, 0, 40042, 0}, "triangle"},
        {{20020, 20022, 20020, -20022, 0, 0}, "|m| > l"},
        {{X, 0, X, 0, 0, 0}, "half-integer l"},
        {{X - 1, 1, X - 1, -1, 0, 0}, "half-integer m"},
        {{N, 0, N, 0, 0, 0}, "negative l"},
        {{N, N, N, N, 0, 0}, "INT_MIN everywhere it fits"},
        {{X - 1, X - 1, X - 1, X - 1, X - 1, X - 1}, "m sum far outside the int range"},
    };
    for (const auto &c : cases) {
        const std::string where = std::string(c.why) + ": args " + show(c.args.a, 6);
        const int *a = c.args.a;
        EXPECT_EQ(gaunt_exceeds_limits(a[0], a[1], a[2], a[3], a[4], a[5]), 0) << where;
        for (const GauntFn &f : kGauntFns) {
            if (std::string(f.name).rfind("gaunt_real", 0) == 0) continue;
            EXPECT_EQ(f.call(c.args), 0.0L) << f.name << ": " << where;
        }
    }
    // The real integral's own rules: an odd number of sine types, or no
    // choice of complex m adding to zero.
    const Args6 real_cases[] = {
        {{20020, 2, 20020, -2, 0, 0}}, {{20020, -2, 20020, -2, 20020, -2}},
        {{20020, 2, 20020, 0, 0, 0}},  {{N, N, N, N, 0, 0}},
        {{-2, 0, 20020, 0, 20020, 0}},
    };
    for (const Args6 &c : real_cases) {
        EXPECT_EQ(gaunt_real_exceeds_limits(c.a[0], c.a[1], c.a[2], c.a[3], c.a[4], c.a[5]), 0)
            << show(c.a, 6);
        for (const GauntFn &f : kGauntFns) {
            if (std::string(f.name).rfind("gaunt_real", 0) != 0) continue;
            EXPECT_EQ(f.call(c), 0.0L) << f.name << show(c.a, 6);
        }
    }
}

TEST(GauntLimits, LargestEvaluableArguments) {
    // J + 1 = 20019 (the largest with an even l sum) and 2 l1 + 1 = 20011.
    const Args6 cases[] = {
        {{14000, 0, 14000, 0, 12036, 0}},
        {{14000, 6000, 14000, -2000, 12036, -4000}},
        {{20010, 0, 10000, 0, 10010, 0}},
        {{20010, 20010, 10000, -10000, 10010, -10010}},
    };
    for (const Args6 &c : cases) {
        const int *a = c.a;
        EXPECT_EQ(gaunt_exceeds_limits(a[0], a[1], a[2], a[3], a[4], a[5]), 0) << show(a, 6);
        const long double l = gaunt_l(a[0], a[1], a[2], a[3], a[4], a[5]);
        const double d = gaunt(a[0], a[1], a[2], a[3], a[4], a[5]);
        EXPECT_TRUE(std::isfinite(d) && d != 0.0) << "gaunt" << show(a, 6) << " = " << d;
        // The two precisions round the same exact value: a few double ulps apart.
        EXPECT_LE(std::fabs(static_cast<long double>(d) - l), 8 * std::fabs(l) * 0x1p-53L)
            << "gaunt" << show(a, 6) << ": double " << d << ", long double " << l;
    }
}

TEST(GauntLimits, MaxFactorialSaturates) {
    EXPECT_EQ(gaunt_max_factorial(2, 0, 2, 0, 4, 0), 5);
    EXPECT_EQ(gaunt_max_factorial(X - 1, 0, X - 1, 0, X - 1, 0), INT_MAX);
    EXPECT_EQ(gaunt_real_max_factorial(X - 1, 0, X - 1, 0, X - 1, 0), INT_MAX);
    EXPECT_EQ(gaunt_max_factorial(14000, 0, 14000, 0, 12040, 0), 20021);
}

// --- the coupling coefficients at absurd arguments ---------------------------

template <int K> struct ArgsK {
    int a[K];
};

TEST(CouplingLimits, AbsurdArgumentsVanishOrStopWithTheDiagnostic) {
    // Vanishing by their selection rules, whatever the size.
    const ArgsK<6> cg_zero[] = {
        {{N, N, 0, 0, N, N}}, // 2M = INT_MIN, whose negation does not exist
        {{0, N, 0, 0, 0, N}}, // the same with j = 0
        {{X, N, 0, 0, X, N}}, // |m1| > j1
        {{X, X, X, X, X, X}}, // m1 + m2 != M, beyond the int range
        {{N, 0, N, 0, N, 0}}, // negative j
        {{X, X, X, X, N, N}}, {{X, 1, X, -1, N, 0}},
    };
    for (const auto &c : cg_zero) {
        const int *a = c.a;
        EXPECT_EQ(clebsch_gordan(a[0], a[1], a[2], a[3], a[4], a[5]), 0.0) << show(a, 6);
        EXPECT_EQ(clebsch_gordan_f(a[0], a[1], a[2], a[3], a[4], a[5]), 0.0f) << show(a, 6);
        EXPECT_EQ(clebsch_gordan_l(a[0], a[1], a[2], a[3], a[4], a[5]), 0.0L) << show(a, 6);
        EXPECT_EQ(clebsch_gordan_exceeds_limits(a[0], a[1], a[2], a[3], a[4], a[5]), 0)
            << show(a, 6);
    }
    const struct {
        ArgsK<6> args;
        bool negative;
    } w_zero[] = {
        {{{N, N, N, N, N, N}}, false},
        {{{X - 1, X - 1, 0, 0, 0, 0}}, false}, // j1 + j2 = X - 1, even: phase +1
        {{{X, X, 0, 0, 0, 0}}, true},          // j1 + j2 = X, odd: phase -1
        {{{X, X, X, X, X, X}}, false},
        {{{N, N, 0, 0, 0, 0}}, false},
    };
    for (const auto &c : w_zero) {
        const int *a = c.args.a;
        const double d = racah_w(a[0], a[1], a[2], a[3], a[4], a[5]);
        EXPECT_EQ(d, 0.0) << show(a, 6);
        EXPECT_EQ(std::signbit(d), c.negative) << "sign of the zero W" << show(a, 6);
        EXPECT_EQ(racah_w_f(a[0], a[1], a[2], a[3], a[4], a[5]), 0.0f) << show(a, 6);
        EXPECT_EQ(racah_w_l(a[0], a[1], a[2], a[3], a[4], a[5]), 0.0L) << show(a, 6);
        EXPECT_EQ(racah_w_exceeds_limits(a[0], a[1], a[2], a[3], a[4], a[5]), 0) << show(a, 6);
    }
    const ArgsK<9> x_zero[] = {
        {{X, X, X, X, X, X, X, X, X}},
        {{N, N, N, N, N, N, N, N, N}},
        {{X - 1, X - 1, X - 1, X - 1, X - 1, X - 1, X - 1, X - 1, X}}, // odd perimeter
        {{X - 1, 0, 0, 0, 0, 0, 0, 0, 0}},                             // triangle
        {{N, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : x_zero) {
        const int *a = c.a;
        EXPECT_EQ(fano_x(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]), 0.0) << show(a, 9);
        EXPECT_EQ(fano_x_f(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]), 0.0f)
            << show(a, 9);
        EXPECT_EQ(fano_x_l(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]), 0.0L)
            << show(a, 9);
        EXPECT_EQ(fano_x_exceeds_limits(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]), 0)
            << show(a, 9);
    }
}

TEST(CouplingLimits, ValidButHugeArgumentsStopWithTheFactorialDiagnostic) {
    // Which factorial comes first is the symbol's business; the line is fixed.
    const std::string line = factorial_line("[0-9]+");
    const ArgsK<6> cg[] = {
        {{X, X, 0, 0, X, X}},                 // <j j; 0 0 | j j> = 1, j = INT_MAX / 2
        {{X - 1, 1 - X, X - 1, X - 1, 0, 0}}, // J = 0 from two huge j
        {{20000, 0, 20000, 0, 40000, 0}},     // (j1 + j2 + J + 1)! = 40001!
    };
    for (const auto &c : cg) {
        const int *a = c.a;
        EXPECT_EQ(clebsch_gordan_exceeds_limits(a[0], a[1], a[2], a[3], a[4], a[5]),
                  TAVREL_LIMIT_FACTORIAL)
            << show(a, 6);
        EXPECT_EXIT(
            { (void)clebsch_gordan(a[0], a[1], a[2], a[3], a[4], a[5]); },
            testing::KilledBySignal(SIGABRT), line)
            << "clebsch_gordan" << show(a, 6);
        EXPECT_EXIT(
            { (void)clebsch_gordan_l(a[0], a[1], a[2], a[3], a[4], a[5]); },
            testing::KilledBySignal(SIGABRT), line)
            << "clebsch_gordan_l" << show(a, 6);
    }
    const ArgsK<6> w[] = {{{X - 1, X - 1, X - 1, X - 1, X - 1, X - 1}}};
    for (const auto &c : w) {
        const int *a = c.a;
        EXPECT_EQ(racah_w_exceeds_limits(a[0], a[1], a[2], a[3], a[4], a[5]),
                  TAVREL_LIMIT_FACTORIAL);
        EXPECT_EXIT(
            { (void)racah_w_f(a[0], a[1], a[2], a[3], a[4], a[5]); },
            testing::KilledBySignal(SIGABRT), line)
            << "racah_w_f" << show(a, 6);
    }
    const ArgsK<9> x[] = {
        {{X - 1, X - 1, 0, 0, 0, 0, X - 1, X - 1, 0}},
        {{X - 1, 0, X - 1, 0, 0, 0, X - 1, 0, X - 1}},
        {{X - 1, X - 1, X - 1, X - 1, X - 1, X - 1, X - 1, X - 1, X - 1}},
    };
    for (const auto &c : x) {
        const int *a = c.a;
        EXPECT_EQ(fano_x_exceeds_limits(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]),
                  TAVREL_LIMIT_FACTORIAL)
            << show(a, 9);
        EXPECT_EXIT(
            { (void)fano_x(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); },
            testing::KilledBySignal(SIGABRT), line)
            << "fano_x" << show(a, 9);
    }
}

// --- the basis matrix refusing what it cannot address -------------------------

template <typename T> void expect_untouched(void (*fill)(int, T *), int l, const char *name) {
    constexpr size_t kSlots = 18; // fits l = 1
    unsigned char buf[kSlots * sizeof(T)];
    std::memset(buf, 0xA5, sizeof buf);
    fill(l, reinterpret_cast<T *>(buf));
    size_t first = sizeof buf;
    for (size_t i = 0; i < sizeof buf && first == sizeof buf; ++i)
        if (buf[i] != 0xA5) first = i;
    EXPECT_EQ(first, sizeof buf) << name << "(" << l << ") wrote byte " << first;
}

TEST(BasisMatrix, SizesThatOverflowWriteNothing) {
    // Negative; 2l + 1 beyond int; (2l + 1)^2 pairs beyond size_t bytes.
    for (int l : {-1, N, X, (1 << 30), (1 << 30) - 1}) {
        expect_untouched<float>(tavrel_real_ylm_in_complex_ylm_f, l, "_f");
        expect_untouched<double>(tavrel_real_ylm_in_complex_ylm, l, "double");
        expect_untouched<long double>(tavrel_real_ylm_in_complex_ylm_l, l, "_l");
    }
    // 2^58 + ... pairs of 16 or 8 bytes pass 2^64; float's 4 bytes do not.
    expect_untouched<double>(tavrel_real_ylm_in_complex_ylm, 1 << 29, "double");
    expect_untouched<long double>(tavrel_real_ylm_in_complex_ylm_l, 1 << 29, "_l");
    tavrel_real_ylm_in_complex_ylm_f(1, nullptr);
    tavrel_real_ylm_in_complex_ylm(1, nullptr);
    tavrel_real_ylm_in_complex_ylm_l(1, nullptr);
}

TEST(BasisMatrix, FillsExactlyItsMatrix) {
    // l = 1 writes 9 pairs and not one byte past them.
    double buf[20];
    for (double &v : buf) v = -7.0;
    tavrel_real_ylm_in_complex_ylm(1, buf);
    EXPECT_EQ(buf[18], -7.0);
    EXPECT_EQ(buf[19], -7.0);
    const double r = 0.7071067811865476;
    const double want[18] = {0, r, 0, 0, r, 0, 0, 0, 1, 0, 0, 0, 0, r, 0, 0, -r, 0};
    for (int i = 0; i < 18; ++i) EXPECT_EQ(buf[i], want[i]) << "element " << i;
}

} // namespace
