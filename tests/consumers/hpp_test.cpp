// The C++ interface: spin values, the coefficients against the C functions
// they wrap, the limit errors, exact values, batches, rows and the basis
// matrix.
// Built as C++17 and as C++20 (where the batches also take spans).
#include <tavrel.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using tavrel::spin;

// The C++ calls below take j and m themselves while the C functions take them doubled, so one
// coefficient reads wigner3j(h, h, 1, h, -h, 0) here and ::wigner3j(1, 1, 2, 1, -1, 0) there. h
// fills in for 1/2, which no integer literal can express.
constexpr spin h = spin::half(1);

// An integer is doubled on the way in and half(n) takes n as already doubled: spin(1) holds 2,
// spin::half(3) holds 3. As static assertions these also keep the constructors, comparisons and
// negation usable in constant expressions.
static_assert(spin(1).twice() == 2 && spin::half(3).twice() == 3);
static_assert(spin::half(4) == spin(2) && spin::half(3) != spin(1));
static_assert(spin::half(1) < spin(1) && spin(1) <= spin(1) && spin(2) > h && h >= h);
static_assert((-spin::half(3)).twice() == -3 && spin(-2).twice() == -4);
// 5/2 is exact in binary, so the floating-point comparison needs no tolerance.
static_assert(spin::half(5).value() == 2.5);

// 0.5 would be truncated to 0, so a floating-point j does not compile.
static_assert(std::is_convertible_v<int, spin> && std::is_convertible_v<unsigned char, spin>);
// is_constructible also rules out the explicit form spin(0.5f), where is_convertible looks at
// implicit conversion alone.
static_assert(!std::is_convertible_v<double, spin> && !std::is_constructible_v<spin, float> &&
              !std::is_constructible_v<spin, bool>);

TEST(Spin, ImplicitFromIntegersRejectsWhatTwiceCannotHold) {
    const spin j = 5;
    EXPECT_EQ(j.twice(), 10);
    // INT_MAX is odd, so INT_MAX / 2 drops a half and doubles back to INT_MAX - 1; INT_MIN is even
    // and comes back whole.
    EXPECT_EQ(spin(INT_MAX / 2).twice(), INT_MAX - 1);
    EXPECT_EQ(spin(INT_MIN / 2).twice(), INT_MIN);
    EXPECT_EQ(spin(7u).twice(), 14);
    EXPECT_EQ(spin(-3LL).twice(), -6);
    // The first integers past either end: INT_MAX / 2 + 1 is 2^30, whose double, 2^31, is one more
    // than an int holds.
    EXPECT_THROW(spin(INT_MAX / 2 + 1), std::overflow_error);
    EXPECT_THROW(spin(INT_MIN / 2 - 1), std::overflow_error);
    // This value fits an int and its double, 2^32 - 2, still fits an unsigned, so the range test
    // has to be on the doubled value against int, not on the argument's own type.
    EXPECT_THROW(spin(static_cast<unsigned>(INT_MAX)), std::overflow_error);
    EXPECT_THROW(spin(1LL << 32), std::overflow_error); // would wrap to 0 as an int
    EXPECT_THROW(spin(-(1LL << 40)), std::overflow_error);
}

// The float, double and long double results of one rounding, widened.
using three = std::array<long double, 3>;

// A coefficient's C++ forms and the C functions they must reproduce bit for
// bit, in both roundings, on doubled arguments chosen so that any exchange
// of two changes the value.
template <size_t N> struct family_case {
    // Printed with each failed expectation, since one test body runs through all the cases; CASE
    // makes it from the family's name.
    const char *name;
    // The single source of arguments for both sides: the C functions take these numbers as they
    // are, the C++ ones take spins() of them.
    std::array<int, N> twice;
    std::function<three(const std::array<spin, N> &)> cpp, cpp_cr;
    std::function<three(const std::array<int, N> &)> c, c_cr;
    // The C++ batches of one tuple, both roundings.
    std::function<three(const std::array<int, N> &)> batch, batch_cr;
    // The limit verdict and largest factorial: C++ then C.
    std::function<std::array<int, 2>(const std::array<spin, N> &)> cpp_limits;
    std::function<std::array<int, 2>(const std::array<int, N> &)> c_limits;
};

// The three precisions of a batch of the one tuple t.
template <class Batch, size_t N> three batch_of_one(Batch batch, const std::array<int, N> &t) {
    // Left uninitialised because the batch writes all three; a form that skipped its output would
    // leave an indeterminate value to be compared.
    float f;
    double d;
    long double l;
    batch(t.data(), &f, &d, &l);
    // Widening float and double to long double is exact, so two results compare equal here just
    // when they were equal in their own precision.
    return three{f, d, l};
}

// Going through half() keeps odd entries: 5 becomes 5/2, where spin(5) would make it 5.
template <size_t N> std::array<spin, N> spins(const std::array<int, N> &twice) {
    std::array<spin, N> s;
    for (size_t i = 0; i < N; ++i) s[i] = spin::half(twice[i]);
    return s;
}

// Turns an array into a parenthesised argument list, as the coefficients take separate arguments.
// CASE pastes ARGS and n together, and the rescan then expands ARGS6(s) into (s[0], ..., s[5]).
#define ARGS6(a) (a[0], a[1], a[2], a[3], a[4], a[5])
#define ARGS9(a) (a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8])
// Builds one family_case from a family name. The initialisers are positional, so the lambdas must
// stay in the order of the struct's members: two C++ scalar forms, two C ones, two batches, then
// the limits. The leading :: selects the C function where the wrapper has the same name in tavrel.
// Within each batch lambda the last argument is 1 for float, 2 for double and left to its default
// for long double, so one case covers all three uses.
#define CASE(n, fam, ...)                                                                          \
    family_case<n> {                                                                               \
        #fam, {__VA_ARGS__},                                                                       \
            [](const auto &s) {                                                                    \
                return three{tavrel::fam<float> ARGS##n(s), tavrel::fam<double> ARGS##n(s),        \
                             tavrel::fam<long double> ARGS##n(s)};                                 \
            },                                                                                     \
            [](const auto &s) {                                                                    \
                return three{tavrel::fam##_cr<float> ARGS##n(s),                                   \
                             tavrel::fam##_cr<double> ARGS##n(s),                                  \
                             tavrel::fam##_cr<long double> ARGS##n(s)};                            \
            },                                                                                     \
            [](const auto &t) {                                                                    \
                return three{::fam##_f ARGS##n(t), ::fam ARGS##n(t), ::fam##_l ARGS##n(t)};        \
            },                                                                                     \
            [](const auto &t) {                                                                    \
                return three{::fam##_cr_f ARGS##n(t), ::fam##_cr ARGS##n(t),                       \
                             ::fam##_cr_l ARGS##n(t)};                                             \
            },                                                                                     \
            [](const auto &t) {                                                                    \
                return batch_of_one(                                                               \
                    [](const int *a, auto *f, auto *d, auto *l) {                                  \
                        tavrel::fam##_batch(a, 1, f, 1), tavrel::fam##_batch(a, 1, d, 2);          \
                        tavrel::fam##_batch(a, 1, l);                                              \
                    },                                                                             \
                    t);                                                                            \
            },                                                                                     \
            [](const auto &t) {                                                                    \
                return batch_of_one(                                                               \
                    [](const int *a, auto *f, auto *d, auto *l) {                                  \
                        tavrel::fam##_batch_cr(a, 1, f, 1), tavrel::fam##_batch_cr(a, 1, d, 2);    \
                        tavrel::fam##_batch_cr(a, 1, l);                                           \
                    },                                                                             \
                    t);                                                                            \
            },                                                                                     \
            [](const auto &s) {                                                                    \
                return std::array<int, 2>{tavrel::fam##_exceeds_limits ARGS##n(s),                 \
                                          tavrel::fam##_max_factorial ARGS##n(s)};                 \
            },                                                                                     \
            [](const auto &t) {                                                                    \
                return std::array<int, 2>{::fam##_exceeds_limits ARGS##n(t),                       \
                                          ::fam##_max_factorial ARGS##n(t)};                       \
            },                                                                                     \
    }

// 3j (5/2 2 3/2; 1/2 -1 1/2) and the like: no two arguments alike.
const family_case<6> cases6[] = {
    CASE(6, wigner3j, 5, 4, 3, 1, -2, 1),        CASE(6, wigner6j, 4, 6, 8, 5, 3, 7),
    CASE(6, clebsch_gordan, 3, 1, 4, -2, 5, -1), CASE(6, racah_w, 4, 6, 3, 5, 8, 7),
    CASE(6, gaunt, 4, 2, 6, -4, 10, 2),          CASE(6, gaunt_real, 4, -2, 6, -4, 10, 6),
};
// Read as a 3 by 3 array, the numbers are the rows 1/2 3/2 2, 5/2 3/2 1 and 2 1 3, and each row
// and column meets the triangle rule. A tuple that broke it would give zero, which expect_c_bits
// refuses.
const family_case<9> cases9[] = {
    CASE(9, wigner9j, 1, 3, 4, 5, 3, 2, 4, 2, 6),
    CASE(9, fano_x, 1, 3, 4, 5, 3, 2, 4, 2, 6),
};

// N and K are deduced from the table, so a case added to cases6 or cases9 is picked up without
// further change.
template <size_t N, size_t K> void expect_c_bits(const family_case<N> (&cases)[K]) {
    for (const auto &c : cases) {
        const auto s = spins(c.twice);
        const three values = c.cpp(s);
        // The double result must not vanish: two zeros agree whatever the order of the arguments,
        // and the comparisons below would then prove nothing.
        EXPECT_NE(values[1], 0.0L) << c.name;
        EXPECT_EQ(values, c.c(c.twice)) << c.name;
        EXPECT_EQ(c.cpp_cr(s), c.c_cr(c.twice)) << c.name;
        // The batches are held to the C scalars rather than to the C++ ones, so an error shared by
        // the C++ forms cannot hide.
        EXPECT_EQ(c.batch(c.twice), c.c(c.twice)) << c.name;
        EXPECT_EQ(c.batch_cr(c.twice), c.c_cr(c.twice)) << c.name;
        const std::array<int, 2> limits = c.cpp_limits(s);
        EXPECT_EQ(limits, c.c_limits(c.twice)) << c.name;
        // Verdict 0 means the arguments lie within the tables. The positive factorial on the next
        // line keeps two functions that merely return zero from passing as equal.
        EXPECT_EQ(limits[0], 0) << c.name;
        EXPECT_GT(limits[1], 0) << c.name;
    }
}

TEST(Coefficients, ScalarsBatchesAndLimitsAreTheCFunctions) {
    expect_c_bits(cases6);
    expect_c_bits(cases9);
}

TEST(Coefficients, KnownExactValues) {
    // epsilon is the spacing of doubles at 1 and the bounds below are absolute. Around 1/6 doubles
    // lie 2^-55 apart, so 4 * ulp = 2^-50 allows 32 such steps there.
    const double ulp = std::numeric_limits<double>::epsilon();
    // (1/2 1/2 1; 1/2 -1/2 0) = 1/sqrt(6); <1/2 1/2; 1/2 -1/2 | 1 0> = 1/sqrt(2);
    // {1 1 1; 1 1 1} = 1/6; Gaunt of three Y_0^0 = 1/sqrt(4 pi).
    EXPECT_NEAR(tavrel::wigner3j(h, h, 1, h, -h, 0), 1 / std::sqrt(6.0), 4 * ulp);
    // Clebsch-Gordan arguments come in pairs, j1 m1 j2 m2 J M, while the 3j symbol takes its three
    // j first and then the three m. The Gaunt functions pair l and m likewise.
    EXPECT_NEAR(tavrel::clebsch_gordan(h, h, h, -h, 1, 0), std::sqrt(0.5), 4 * ulp);
    EXPECT_NEAR(tavrel::wigner6j(1, 1, 1, 1, 1, 1), 1.0 / 6, 4 * ulp);
    EXPECT_NEAR(tavrel::gaunt(0, 0, 0, 0, 0, 0), 1 / std::sqrt(4 * M_PI), 4 * ulp);
    // A selection rule broken: zero, not an error.
    EXPECT_EQ(tavrel::wigner3j(1, 1, 3, 0, 0, 0), 0.0);
}

TEST(Coefficients, CorrectlyRoundedWhereOneIeeeOperationIsToo) {
    // 1/6, -1/18 and sqrt(1/2) are each one correctly rounded operation.
    EXPECT_EQ(tavrel::wigner6j_cr(1, 1, 1, 1, 1, 1), 1.0 / 6);
    // Each expected quotient is formed in the precision under test. 1/6 is not representable, so
    // the double 1.0 / 6 would differ from a correctly rounded float.
    EXPECT_EQ(tavrel::wigner6j_cr<float>(1, 1, 1, 1, 1, 1), 1.0f / 6);
    EXPECT_EQ(tavrel::wigner6j_cr<long double>(1, 1, 1, 1, 1, 1), 1.0L / 6);
    EXPECT_EQ(tavrel::wigner9j_cr(h, h, 1, h, h, 1, 1, 1, 0), -1.0 / 18);
    // 0.5 is exact and IEEE square roots are correctly rounded, so this is a single rounding; 1 /
    // sqrt(2.0) would round twice and could miss the last bit.
    EXPECT_EQ(tavrel::clebsch_gordan_cr(h, h, h, -h, 1, 0), std::sqrt(0.5));
}

// Python's ValueError message for arguments beyond the prime table.
const std::string factorial_message = "tavrel: angular momenta too large: the evaluation needs "
                                      "factorials above MAX_FACTORIAL_ARG=20020, the limit of "
                                      "the prime table";
// Both messages are compared whole, limits included, so a change to either table limit has to be
// carried into these strings.
const std::string prime_message = "tavrel: angular momenta too large: the evaluation needs a "
                                  "factor 2l+1 above PRIME_SIEVE_LIMIT=20011, the limit of the "
                                  "prime table";

// Runs f and returns the text of the domain_error it throws, derived classes included. Other
// exceptions pass through and fail the test that called it.
template <class F> std::string domain_message(F f) {
    try {
        f();
    } catch (const std::domain_error &e) {
        return e.what();
    }
    // A text that equals neither message, so a call that fails to throw shows up as a mismatch
    // with a readable value.
    return "(nothing thrown)";
}

TEST(Limits, TheCMessageIsWrittenAsSnprintfWritesIt) {
    char small[8];
    // The return value is the full length of the message although the buffer takes only 7
    // characters and the terminator; a caller can therefore size a buffer from it.
    EXPECT_EQ(::tavrel_limit_message(TAVREL_LIMIT_PRIME, small, sizeof small),
              prime_message.size());
    // The 7 characters that fit are "tavrel:".
    EXPECT_EQ(std::string(small), prime_message.substr(0, sizeof small - 1));
    // Code 0 names no limit: the length is 0 and the buffer is still written, since the text of
    // the previous call would otherwise remain in it.
    EXPECT_EQ(::tavrel_limit_message(0, small, sizeof small), 0u);
    EXPECT_EQ(std::string(small), "");
}

TEST(Limits, BeyondTheTableThrowsThePythonMessageInsteadOfEnding) {
    // j1 + j2 + j3 + 1 = 20021 needs 20021!; one less is the largest 3j.
    EXPECT_EQ(domain_message([] { tavrel::wigner3j(6674, 6673, 6673, 0, 0, 0); }),
              factorial_message);
    EXPECT_EQ(domain_message([] { tavrel::wigner3j_cr(6674, 6673, 6673, 0, 0, 0); }),
              factorial_message);
    // The last 3j inside the table: 3 * 6673 + 1 = 20020, exactly MAX_FACTORIAL_ARG.
    EXPECT_NO_THROW(tavrel::wigner3j<float>(6673, 6673, 6673, 0, 0, 0));
    // For a 6j the four-momentum sums count as well: 4 * 5005 + 1 = 20021 is one too many,
    // although a single triad needs only 15016.
    EXPECT_EQ(
        domain_message([] { tavrel::wigner6j<long double>(5005, 5005, 5005, 5005, 5005, 5005); }),
        factorial_message);
    // A single triad needs just 3 * 6000 + 1 = 18001, so the overrun here comes from larger
    // factorials within the sum.
    EXPECT_EQ(domain_message([] {
                  tavrel::wigner9j_exact(6000, 6000, 6000, 6000, 6000, 6000, 6000, 6000, 6000);
              }),
              factorial_message);
    // Gaunt needs 2l + 1 <= 20011 as a factor, while the factorials still fit.
    EXPECT_EQ(domain_message([] { tavrel::gaunt(10006, 0, 10006, 0, 0, 0); }), prime_message);
    EXPECT_EQ(domain_message([] { tavrel::gaunt_real(10006, 0, 10006, 0, 0, 0); }), prime_message);
    // 2 * 10005 + 1 = 20011, the limit itself, is still accepted.
    EXPECT_NO_THROW(tavrel::gaunt(10005, 0, 10005, 0, 0, 0));
}

TEST(Exact, RoundsToTheCoefficientAndOwnsItsStorage) {
    const tavrel::exact x = tavrel::wigner6j_exact(2, 3, 3, 2, 2, 1);
    EXPECT_EQ(x.value(), tavrel::wigner6j(2, 3, 3, 2, 2, 1));
    EXPECT_EQ(x.value<float>(), tavrel::wigner6j<float>(2, 3, 3, 2, 2, 1));
    EXPECT_EQ(x.value<long double>(), tavrel::wigner6j<long double>(2, 3, 3, 2, 2, 1));
    // The two-way choice relies on this symbol being nonzero; a zero would have sign() 0 and match
    // neither branch.
    EXPECT_EQ(x.sign(), x.value() > 0 ? 1 : -1);

    // x is const and is read again after copy has been moved from, so the copy must have its own
    // words and not share those of x.
    tavrel::exact copy = x;
    tavrel::exact moved = std::move(copy);
    EXPECT_EQ(moved.value(), x.value());
    copy = moved; // a moved-from value takes a new one
    EXPECT_EQ(copy.value(), x.value());
    // Assigns a temporary over a value that already holds storage, with a different coefficient so
    // that a stale value would be seen.
    moved = tavrel::wigner3j_exact(h, h, 1, h, -h, 0);
    EXPECT_EQ(moved.value(), tavrel::wigner3j(h, h, 1, h, -h, 0));
    // The part under the root is kept as a fraction, here 1/6. With a length of one word, words[0]
    // is the whole denominator, which the product on the next line relies on.
    EXPECT_EQ(moved.c().sqrt_den.len, 1u); // 1/sqrt(6)
    EXPECT_EQ(moved.c().sqrt_den.words[0] * moved.c().sqrt_num.words[0], 6u);

    // The trailing 3 is the thread count. The result may not depend on it, so the threaded forms
    // are compared for equality with the plain ones, in the exact value and in both roundings.
    const tavrel::exact nine =
        tavrel::wigner9j_exact_threads(40, 40, 40, 40, 40, 40, 40, 40, 40, 3);
    EXPECT_EQ(nine.value(), tavrel::wigner9j(40, 40, 40, 40, 40, 40, 40, 40, 40));
    EXPECT_EQ(tavrel::wigner9j_threads<long double>(40, 40, 40, 40, 40, 40, 40, 40, 40, 3),
              tavrel::wigner9j<long double>(40, 40, 40, 40, 40, 40, 40, 40, 40));
    EXPECT_EQ(tavrel::wigner9j_cr_threads<float>(40, 40, 40, 40, 40, 40, 40, 40, 40, 3),
              tavrel::wigner9j_cr<float>(40, 40, 40, 40, 40, 40, 40, 40, 40));

    // All triads hold here, yet the symbol is zero by symmetry: exchanging two rows multiplies it
    // by (-1)^9 = -1 and leaves it unchanged. The zero thus comes out of the sum and not from a
    // selection rule.
    const tavrel::exact zero = tavrel::wigner9j_exact(1, 1, 1, 1, 1, 1, 1, 1, 1);
    EXPECT_TRUE(zero.is_zero());
    EXPECT_EQ(zero.sign(), 0);
    EXPECT_EQ(zero.value(), 0.0);
}

TEST(Exact, EveryFamilyHasTheCoefficientsBits) {
    // Half-integers mixed with integers below, so that an argument passed in the wrong scale or
    // place breaks a triad or changes the value.
    const spin a = spin::half(3), b = spin::half(5);
    EXPECT_EQ(tavrel::wigner3j_exact(b, 2, a, h, -1, h).value(),
              tavrel::wigner3j(b, 2, a, h, -1, h));
    EXPECT_EQ(tavrel::clebsch_gordan_exact(a, h, 2, -1, b, -h).value<long double>(),
              tavrel::clebsch_gordan<long double>(a, h, 2, -1, b, -h));
    EXPECT_EQ(tavrel::racah_w_exact(2, 3, a, b, 4, spin::half(7)).value<float>(),
              tavrel::racah_w<float>(2, 3, a, b, 4, spin::half(7)));
    EXPECT_EQ(tavrel::fano_x_exact(h, a, 2, b, a, 1, 2, 1, 3).value(),
              tavrel::fano_x(h, a, 2, b, a, 1, 2, 1, 3));
    // The Gaunt exact values are sqrt(pi) times the integral.
    const double rpi = std::sqrt(M_PI), ulp = std::numeric_limits<double>::epsilon();
    const double g = tavrel::gaunt(2, 1, 3, -2, 5, 1), gr = tavrel::gaunt_real(2, -1, 3, -2, 5, 3);
    // The bounds below scale with |g| and |gr|. If either were zero its bound would be zero too
    // and the comparison would say nothing, so the test stops here instead.
    ASSERT_TRUE(g != 0 && gr != 0);
    // Dividing by a rounded sqrt(pi) adds roundings of its own, hence a relative bound of a few
    // units where the other families demand equality.
    EXPECT_NEAR(tavrel::gaunt_exact(2, 1, 3, -2, 5, 1).value() / rpi, g, 4 * ulp * std::fabs(g));
    EXPECT_NEAR(tavrel::gaunt_real_exact(2, -1, 3, -2, 5, 3).value() / rpi, gr,
                4 * ulp * std::fabs(gr));
    // The exact form meets the same limit: the factor 2l + 1 = 20013 is beyond the prime table.
    EXPECT_THROW(tavrel::gaunt_exact(10006, 0, 10006, 0, 0, 0), std::domain_error);
}

TEST(Batch, PointerFormMatchesTheScalarsAndReportsTheFirstBadTuple) {
    // Three tuples of six doubled arguments, laid end to end; tuple i starts at 6 * i.
    const std::vector<int> args{2, 2, 2, 2, 2, 2, 4, 6, 8, 5, 3, 7, 2, 2, 0, 2, 2, 2};
    std::vector<float> out(3);
    tavrel::wigner6j_batch(args.data(), 3, out.data(), 2);
    for (size_t i = 0; i < 3; ++i) {
        const int *t = &args[6 * i];
        EXPECT_EQ(out[i], ::wigner6j_f(t[0], t[1], t[2], t[3], t[4], t[5])) << i;
    }

    // {5005 5005 5005; 5005 5005 5005} needs factorials beyond the table.
    std::vector<int> bad = args;
    // Index 12 starts the third tuple, and 10010 is 5005 doubled. The first two tuples stay good,
    // so the reported index must be 2, counted from zero.
    std::fill(bad.begin() + 12, bad.end(), 10010);
    // A 6j symbol never exceeds 1 in magnitude, so -7 cannot be mistaken for a result.
    std::vector<double> untouched(3, -7.0);
    try {
        tavrel::wigner6j_batch(bad.data(), 3, untouched.data());
        // Reached only when the call returns normally; without it a batch that threw nothing would
        // pass.
        ADD_FAILURE() << "no batch_limit_error";
    } catch (const tavrel::batch_limit_error &e) {
        EXPECT_EQ(e.what(), factorial_message);
        EXPECT_EQ(e.index(), 2u);
    }
    // Nothing was written, not even for the two good tuples ahead of the bad one: a batch that
    // throws this error leaves its output as it was.
    EXPECT_EQ(untouched, std::vector<double>(3, -7.0));
    // The tuples are the good ones again, so the error can come only from the -1.
    EXPECT_THROW(tavrel::wigner6j_batch(args.data(), 3, untouched.data(), -1),
                 std::invalid_argument);
}

TEST(Batch, StopFlagThrowsBatchStopped) {
    const std::vector<int> args(6 * 1000, 2);
    std::vector<double> out(1000);
    // Set before the batch starts, so the outcome does not depend on timing. The library is given
    // the address of this local variable, and the registration must be withdrawn before the test
    // returns, or later batches would read a dead object.
    volatile int stop = 1;
    ::tavrel_batch_set_stop_flag(&stop);
    EXPECT_THROW(tavrel::wigner6j_batch(args.data(), 1000, out.data(), 2), tavrel::batch_stopped);
    // The flag is cleared while still registered: it is the value that stops a batch, not the
    // registration, and a stopped batch leaves nothing behind that hinders the next.
    stop = 0;
    tavrel::wigner6j_batch(args.data(), 1000, out.data(), 2);
    ::tavrel_batch_set_stop_flag(nullptr);
    EXPECT_EQ(out, std::vector<double>(1000, ::wigner6j(2, 2, 2, 2, 2, 2)));
}

#ifdef TAVREL_HPP_SPAN
TEST(Batch, SpanFormTakesContiguousRanges) {
    // The tuple count comes from the sizes: 18 integers at nine a tuple need exactly two outputs.
    // An array and a vector are passed to cover both kinds of range.
    const std::array<int, 18> args{1, 3, 4, 5, 3, 2, 4, 2, 6, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    std::vector<long double> out(2);
    tavrel::fano_x_batch(args, out);
    EXPECT_EQ(out[0], ::fano_x_l(1, 3, 4, 5, 3, 2, 4, 2, 6));
    EXPECT_EQ(out[1], ::fano_x_l(2, 2, 2, 2, 2, 2, 2, 2, 2));
    // Three slots for two tuples: a larger output is refused as well, not partly filled.
    std::array<double, 3> wrong_size{};
    EXPECT_THROW(tavrel::fano_x_batch(args, wrong_size), std::invalid_argument);
}
#endif

TEST(Batch, CorrectlyRoundedBatchesReportAsTheOthers) {
    const std::vector<int> args{1, 1, 2, 1, -1, 0, 2, 2, 4, 2, -2, 0};
    std::vector<double> out(2);
    tavrel::wigner3j_batch_cr(args.data(), 2, out.data());
    EXPECT_EQ(out, (std::vector<double>{::wigner3j_cr(1, 1, 2, 1, -1, 0),
                                        ::wigner3j_cr(2, 2, 4, 2, -2, 0)}));
    std::vector<int> bad = args;
    // Raises j1 and j2 of the second tuple to 10010 with j3 = 2, which needs (10010 + 10010 + 2 +
    // 1)! = 20023!.
    bad[6] = bad[7] = 2 * 10010;
    try {
        tavrel::wigner3j_batch_cr(bad.data(), 2, out.data());
        ADD_FAILURE() << "no batch_limit_error";
    } catch (const tavrel::batch_limit_error &e) {
        EXPECT_EQ(e.what(), factorial_message);
        EXPECT_EQ(e.index(), 1u);
    }
    try {
        tavrel::gaunt_batch_cr(args.data(), 2, out.data(), -1);
        ADD_FAILURE() << "no invalid_argument";
    } catch (const std::invalid_argument &e) {
        // rfind with position 0 tries only the start of the string, so this asks that the message
        // begin with the name of the function called.
        EXPECT_EQ(std::string(e.what()).rfind("tavrel: gaunt_batch_cr:", 0), 0u) << e.what();
    }
#ifdef TAVREL_HPP_SPAN
    std::array<float, 2> out_f{};
    tavrel::wigner3j_batch_cr(args, out_f, 1);
    EXPECT_EQ(out_f[1], ::wigner3j_cr_f(2, 2, 4, 2, -2, 0));
    EXPECT_THROW(tavrel::wigner3j_batch_cr(args, std::vector<float>(3)), std::invalid_argument);
#endif
}

TEST(Blocks, EveryElementIsTheScalarFunctionsDouble) {
    // (1/2 1/2 1; 1/2 -1/2 0) = 1/sqrt(6) at a = 1, b = 0, c = 1.
    const std::vector<double> small = tavrel::wigner3j_block(h, h, 1);
    // One axis per momentum with 2j + 1 entries each: 2 * 2 * 3 = 12.
    ASSERT_EQ(small.size(), 2u * 2 * 3);
    // The projections rise from -j along each axis, the last one fastest: m1 = 1/2 is a = 1, m2 =
    // -1/2 is b = 0, m3 = 0 is c = 1, giving index (1 * 2 + 0) * 3 + 1 = 7.
    EXPECT_NEAR(small[(1 * 2 + 0) * 3 + 1], 1 / std::sqrt(6.0), 4e-16);

    // Doubled momenta 3/2, 2 and 5/2. The calls below write the second as a plain 2, so t2 must
    // change together with them.
    const int t1 = 3, t2 = 4, t3 = 5;
    const std::vector<double> w = tavrel::wigner3j_block(spin::half(t1), 2, spin::half(t3));
    const std::vector<double> cg = tavrel::clebsch_gordan_block(spin::half(t1), 2, spin::half(t3));
    ASSERT_EQ(w.size(), size_t{(t1 + 1) * (t2 + 1) * (t3 + 1)});
    ASSERT_EQ(cg.size(), w.size());
    size_t nonzero = 0;
    for (int a = 0; a <= t1; ++a)
        for (int b = 0; b <= t2; ++b)
            for (int c = 0; c <= t3; ++c) {
                // Row-major with strides (t2 + 1) * (t3 + 1), t3 + 1 and 1; the cast makes the
                // whole product size_t.
                const size_t at = (size_t(a) * (t2 + 1) + b) * (t3 + 1) + c;
                // From index to doubled projection: for t1 = 3, a = 0, 1, 2, 3 gives m1 = -3, -1,
                // 1, 3. Combinations with m1 + m2 + m3 != 0 are visited too and must hold the
                // scalar's zero.
                const int m1 = 2 * a - t1, m2 = 2 * b - t2, m3 = 2 * c - t3;
                EXPECT_EQ(w[at], ::wigner3j(t1, t2, t3, m1, m2, m3)) << at;
                EXPECT_EQ(cg[at], ::clebsch_gordan(t1, m1, t2, m2, t3, m3)) << at;
                nonzero += w[at] != 0;
            }
    // Guards against a block of zeros matching a scalar that is zero everywhere.
    EXPECT_GT(nonzero, 0u);

    // Beyond the table: the limit message, before a block of 3 * 10^11
    // doubles is allocated.
    EXPECT_EQ(domain_message([] { tavrel::wigner3j_block(6674, 6673, 6673); }), factorial_message);
    EXPECT_EQ(domain_message([] { tavrel::clebsch_gordan_block(6674, 6673, 6673); }),
              factorial_message);
    EXPECT_THROW(tavrel::wigner3j_block(-1, 1, 1), std::domain_error);
}

TEST(Blocks, RealBasisIsTheCFunctionsInPlace) {
    // c_form is copied before either conversion, because both work in place and must start from
    // the same block.
    std::vector<double> w = tavrel::wigner3j_block(1, 2, 3), c_form = w;
    // The C function takes the momenta doubled and returns 0 on success; a failure ends the test,
    // as the comparison below would have no meaning.
    ASSERT_EQ(::tavrel_wigner3j_block_to_real(2, 4, 6, c_form.data()), 0);
    tavrel::wigner3j_block_to_real(1, 2, 3, w);
    EXPECT_EQ(w, c_form);
    std::vector<double> cg = tavrel::clebsch_gordan_block(1, 1, 2), cg_c = cg;
    ASSERT_EQ(::tavrel_clebsch_gordan_block_to_real(2, 2, 4, cg_c.data()), 0);
    tavrel::clebsch_gordan_block_to_real(1, 1, 2, cg);
    EXPECT_EQ(cg, cg_c);

    // (1 1 0) in the real basis: -delta_ab / sqrt(3).
    std::vector<double> r = tavrel::wigner3j_block(1, 1, 0);
    tavrel::wigner3j_block_to_real(1, 1, 0, r);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(r[3 * a + b], a == b ? -1 / std::sqrt(3.0) : 0.0, 4e-16) << a << b;

    // The (1 1 0) block has 3 * 3 * 1 = 9 elements, so five are refused.
    std::vector<double> wrong(5);
    EXPECT_THROW(tavrel::wigner3j_block_to_real(1, 1, 0, wrong), std::invalid_argument);
    // This block has the right size for its momenta, so the error can only be about the
    // half-integers, for which there are no real harmonics.
    std::vector<double> half = tavrel::wigner3j_block(h, h, 1);
    EXPECT_THROW(tavrel::wigner3j_block_to_real(h, h, 1, half), std::domain_error);
}

// A row as its doubled first momentum and the bits of its values.
struct row_bits {
    // Kept doubled, as the C function reports it, since a row may start at a half-integer.
    int first;
    // Bit patterns are stricter than == on the values: 0.0 and -0.0 differ, and a NaN equals
    // itself.
    std::vector<std::uint64_t> bits;
    bool operator==(const row_bits &o) const { return first == o.first && bits == o.bits; }
};

// Holds float and double in one 64-bit type, a float's 32 bits zero-extended. The size assertion
// turns away a type that neither integer matches.
template <class Real> std::uint64_t bits_of(Real v) {
    std::conditional_t<sizeof(Real) == 4, std::uint32_t, std::uint64_t> b;
    static_assert(sizeof b == sizeof v);
    // memcpy is the defined way to read a value's bytes in C++17, which has no std::bit_cast; a
    // pointer cast would break the aliasing rules.
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The overload for a whole C++ row, giving the same form as c_row so that the two can be compared
// directly.
template <class Real> row_bits bits_of(const tavrel::row<Real> &r) {
    row_bits b{r.first.twice(), {}};
    for (const Real v : r.values) b.bits.push_back(bits_of(v));
    return b;
}

// The row of the C function fn of Real, as the C caller gets it: its
// length asked first.
template <class Real, class Fn> auto c_row(Fn fn) {
    // Returns a callable rather than a row because the ARGS macros expand to a parenthesised list,
    // which then becomes the call.
    return [fn](auto... twice) {
        int first = -1;
        // A null buffer of capacity 0 asks for the length alone.
        const long length = fn(twice..., nullptr, 0, &first);
        // A length of zero or less gives an empty vector instead of a huge size_t, and
        // expect_row_bits then fails on the empty row.
        std::vector<Real> values(length > 0 ? static_cast<size_t>(length) : 0);
        // The second call fills the buffer and must report the same length; first is taken from
        // this call.
        EXPECT_EQ(fn(twice..., values.data(), values.size(), &first), length);
        row_bits b{first, {}};
        for (const Real v : values) b.bits.push_back(bits_of(v));
        return b;
    };
}

// A row family's four C++ forms (double, float, then _cr's) and the C
// functions they wrap, on doubled arguments.
template <size_t N> struct row_case {
    const char *name;
    // Shorter than the coefficient's own list, because the running momentum is left out, and with
    // it, for the 3j, Clebsch-Gordan and complex Gaunt rows, the projection that the other two
    // fix.
    std::array<int, N> twice;
    std::function<std::array<row_bits, 4>(const std::array<spin, N> &)> cpp;
    std::function<std::array<row_bits, 4>(const std::array<int, N> &)> c;
};

#define ARGS4(a) (a[0], a[1], a[2], a[3])
#define ARGS5(a) (a[0], a[1], a[2], a[3], a[4])
// The counterpart of CASE for rows, with positional initialisers again. The four forms must be in
// the same order in both lambdas, double, float, then the correctly rounded double and float,
// since expect_row_bits compares them by index.
#define ROW_CASE(n, fam, ...)                                                                      \
    row_case<n> {                                                                                  \
        #fam, {__VA_ARGS__},                                                                       \
            [](const auto &s) {                                                                    \
                return std::array<row_bits, 4>{bits_of(tavrel::fam##_row<double> ARGS##n(s)),      \
                                               bits_of(tavrel::fam##_row<float> ARGS##n(s)),       \
                                               bits_of(tavrel::fam##_row_cr<double> ARGS##n(s)),   \
                                               bits_of(tavrel::fam##_row_cr<float> ARGS##n(s))};   \
            },                                                                                     \
            [](const auto &t) {                                                                    \
                return std::array<row_bits, 4>{c_row<double>(::tavrel_##fam##_row) ARGS##n(t),     \
                                               c_row<float>(::tavrel_##fam##_row_f) ARGS##n(t),    \
                                               c_row<double>(::tavrel_##fam##_row_cr) ARGS##n(t),  \
                                               c_row<float>(::tavrel_##fam##_row_cr_f)             \
                                                   ARGS##n(t)};                                    \
            },                                                                                     \
    }

// Two rows of each family, half-integers among them; the second 6j row is
// all zeros, (j4 j2 j6) = (5 2 1) not a triad.
const row_case<4> rows4[] = {
    ROW_CASE(4, wigner3j, 5, 4, 1, -2),       ROW_CASE(4, wigner3j, 6, 8, 2, -4),
    ROW_CASE(4, clebsch_gordan, 3, 1, 4, -2), ROW_CASE(4, clebsch_gordan, 6, -2, 8, 4),
    ROW_CASE(4, gaunt, 4, 2, 6, -4),          ROW_CASE(4, gaunt, 8, 0, 4, 0),
};
// gaunt_real takes a fifth argument for m3, which m1 and m2 do not fix for real harmonics: |m1| =
// 1 and |m2| = 2 allow |m3| = 1 or 3.
const row_case<5> rows5[] = {
    ROW_CASE(5, wigner6j, 3, 4, 5, 3, 4),    ROW_CASE(5, wigner6j, 6, 8, 5, 3, 7),
    ROW_CASE(5, wigner6j, 4, 4, 10, 2, 2),   ROW_CASE(5, gaunt_real, 4, -2, 6, -4, 6),
    ROW_CASE(5, gaunt_real, 4, 4, 4, -2, 2),
};

template <size_t N, size_t K> void expect_row_bits(const row_case<N> (&cases)[K]) {
    for (const auto &c : cases) {
        const std::array<row_bits, 4> cpp = c.cpp(spins(c.twice)), want = c.c(c.twice);
        for (size_t form = 0; form < 4; ++form) {
            // An empty row from the C side would equal an empty C++ row without one value
            // compared. A row of zeros is not empty and passes.
            EXPECT_FALSE(want[form].bits.empty()) << c.name << ' ' << form;
            EXPECT_EQ(cpp[form], want[form]) << c.name << ' ' << form;
        }
    }
}

TEST(Rows, EveryFormIsTheCFunctions) {
    expect_row_bits(rows4);
    expect_row_bits(rows5);
}

TEST(Rows, BeyondTheTablesThrowsTheLimitMessage) {
    // The smallest running momentum is 0, and even there the triad needs 12000 + 12000 + 1 = 24001
    // as a factorial, so no element of the row is within the table.
    EXPECT_EQ(domain_message([] { tavrel::wigner6j_row(12000, 12000, 1, 12000, 12000); }),
              factorial_message);
    // The Gaunt rows' last element, l3 = l1 + l2, has the scalar's message.
    const std::string gaunt_message =
        domain_message([] { tavrel::gaunt(12000, 0, 12000, 0, 24000, 0); });
    // If the scalar threw nothing, domain_message would return its marker here and for the rows
    // alike, and the comparisons below would pass for the wrong reason.
    EXPECT_NE(gaunt_message, "(nothing thrown)");
    EXPECT_EQ(domain_message([] { tavrel::gaunt_row_cr<float>(12000, 0, 12000, 0); }),
              gaunt_message);
    EXPECT_EQ(domain_message([] { tavrel::gaunt_real_row(12000, 0, 12000, 0, 0); }), gaunt_message);
}

TEST(BasisMatrix, RowsAreTheRealHarmonicsInTheComplexOnes) {
    // S_1,-1 = i (Y_1^-1 + Y_1^1)/sqrt(2), S_1,0 = Y_1^0,
    // S_1,1 = (Y_1^-1 - Y_1^1)/sqrt(2); row-major, [mr + 1][mc + 1].
    const double r = std::sqrt(0.5);
    const std::complex<double> i(0, 1);
    // Rows are mr = -1, 0, 1 and columns mc = -1, 0, 1, so i * r, 0, i * r is the row of S_1,-1
    // and r, 0, -r that of S_1,1.
    const std::vector<std::complex<double>> want{i * r, 0, i * r, 0, 1, 0, r, 0, -r};
    const auto u = tavrel::real_ylm_in_complex_ylm(1);
    // Stops the test on a wrong size, because the loop below indexes want by the size of u.
    ASSERT_EQ(u.size(), want.size());
    for (size_t k = 0; k < u.size(); ++k) {
        EXPECT_NEAR(u[k].real(), want[k].real(), 1e-15) << k;
        EXPECT_NEAR(u[k].imag(), want[k].imag(), 1e-15) << k;
    }
    // For l = 0 the real and the complex harmonic are the same function, so the matrix is the
    // single element 1, exact in float and compared without tolerance.
    EXPECT_EQ(tavrel::real_ylm_in_complex_ylm<float>(0),
              std::vector<std::complex<float>>{std::complex<float>(1)});
    EXPECT_THROW(tavrel::real_ylm_in_complex_ylm(-1), std::domain_error);
}

} // namespace
