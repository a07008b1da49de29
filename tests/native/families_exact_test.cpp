// The exact value of every family, rounded by tavrel_exact_to_*, gives the
// bits of the family's rounded functions in all three precisions.
#include <tavrel.h>

#include "family_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Exact {
    tavrel_exact_t x;
    Exact() { tavrel_exact_init(&x); }
    Exact(const Exact &) = delete;
    Exact &operator=(const Exact &) = delete;
    ~Exact() { tavrel_exact_free(&x); }
};

template <typename T> bool same_bits(T a, T b) {
    const size_t n = sizeof(T) == 16 ? 10 : sizeof(T); // long double's value bytes
    return std::memcmp(&a, &b, n) == 0;
}

// The exact value rounded, then as the family's rounded functions finish it.
enum class Finish { none, by_sqrt_pi, by_sign_after };

template <typename T> T finish(T v, Finish how, bool negative_sign) {
    if (how == Finish::by_sqrt_pi) return v / std::sqrt(std::acos(T(-1)));
    // A vanishing Racah W takes its sign after rounding, so it may be -0.0.
    if (how == Finish::by_sign_after && v == 0 && negative_sign) return -v;
    return v;
}

// How each family's rounded functions finish the rounding of its exact
// value; the test below fails for a family of the table missing here.
struct Finishing {
    const char *name;
    Finish how;
};
const Finishing k_finishing[] = {
    {"wigner3j", Finish::none},         {"wigner6j", Finish::none},
    {"wigner9j", Finish::none},         {"clebsch_gordan", Finish::none},
    {"racah_w", Finish::by_sign_after}, {"fano_x", Finish::none},
    {"gaunt", Finish::by_sqrt_pi},      {"gaunt_real", Finish::by_sqrt_pi},
};

struct Lcg {
    uint64_t s;
    int below(int n) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>((s >> 33) % static_cast<uint64_t>(n));
    }
};

/* Doubled arguments that mostly satisfy the selection rules: j of one
 * parity class drawn up to top, projections of matching parity; none for a
 * family this does not know. */
std::vector<int> draw(Lcg &r, const family_table::family &fam, int top) {
    const bool even = std::string(fam.name).rfind("gaunt", 0) == 0;
    auto j = [&] { return even ? 2 * r.below(top / 2 + 1) : r.below(top + 1); };
    auto third = [&](int a, int b) {
        const int lo = std::abs(a - b);
        return lo + 2 * r.below((a + b - lo) / 2 + 1);
    };
    auto m = [&](int tj) { return -tj + 2 * r.below(tj + 1); };
    const std::string n = fam.name;
    if (n == "wigner9j" || n == "fano_x") {
        const int a = j(), b = j(), d = j(), e = j(), c = third(a, b), f = third(d, e);
        const int g = third(a, d), h = third(b, e);
        return {a, b, c, d, e, f, g, h, third(g, h)};
    }
    if (n == "wigner6j" || n == "racah_w") {
        const int a = j(), b = j(), c = third(a, b), d = j(), e = third(c, d), f = third(a, e);
        if (n == "racah_w") return {a, b, e, d, c, f}; // W(j1 j2 J j3; j12 j23)
        return {a, b, c, d, e, f};
    }
    const int a = j(), b = j(), c = third(a, b), ma = m(a), mb = m(b);
    if (n == "wigner3j") return {a, b, c, ma, mb, -ma - mb};
    if (n == "clebsch_gordan") return {a, ma, b, mb, c, ma + mb};
    if (n == "gaunt") return {a, ma, b, mb, c, -ma - mb};
    if (n != "gaunt_real") return {};
    // Real harmonics: |m3| = |m1| +- |m2|, an even number of sine types.
    const int big =
        r.below(2) ? std::abs(ma) + std::abs(mb) : std::abs(std::abs(ma) - std::abs(mb));
    return {a, ma, b, mb, c, (ma < 0) != (mb < 0) ? -big : big};
}

TEST(FamiliesExact, RoundingTheExactValueGivesTheRoundedFunctionsBits) {
    Exact e;
    for (const family_table::family &fam : family_table::all) {
        const Finishing *finishing = nullptr;
        for (const Finishing &f : k_finishing)
            if (std::string(f.name) == fam.name) finishing = &f;
        ASSERT_NE(finishing, nullptr) << fam.name << " has no finishing here";
        Lcg r{0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(fam.arity)};
        int nonzero = 0;
        // Small symbols on the compact vectors, larger ones past 128! on the wide.
        for (int top : {6, 14, 40, 150}) {
            for (int n = 0; n < 120; ++n) {
                const std::vector<int> a = draw(r, fam, fam.arity == 9 ? top / 3 : top);
                ASSERT_EQ(a.size(), static_cast<size_t>(fam.arity)) << fam.name << " has no draws";
                fam.exact(a.data(), &e.x);
                nonzero += !e.x.is_zero;
                // Racah W's sign (-1)^(j1 + j2 + J + j3), for its signed zeros.
                const bool negative = ((a[0] + a[1] + a[2] + a[3]) / 2) & 1;
                const std::string what = std::string(fam.name) + " case " + std::to_string(n) +
                                         " top " + std::to_string(top);
                EXPECT_TRUE(same_bits(finish(tavrel_exact_to_float(&e.x), finishing->how, negative),
                                      fam.f(a.data())))
                    << what;
                EXPECT_TRUE(
                    same_bits(finish(tavrel_exact_to_double(&e.x), finishing->how, negative),
                              fam.d(a.data())))
                    << what;
                EXPECT_TRUE(
                    same_bits(finish(tavrel_exact_to_long_double(&e.x), finishing->how, negative),
                              fam.l(a.data())))
                    << what;
            }
        }
        EXPECT_GT(nonzero, 100) << fam.name << ": the cases must mostly be non-zero";
    }
}

// Clebsch-Gordan over the 3j symbol, Fano X over the 9j: the exact value of
// the derived family is its parent's with the phase and the square-root
// factors applied, whatever the parent evaluated before.
TEST(FamiliesExact, DerivedFamiliesScaleTheirParentsExactValue) {
    Exact cg, three, x, nine;
    clebsch_gordan_exact(3, 1, 2, 0, 3, 1, &cg.x);
    wigner3j_exact(3, 2, 3, 1, 0, -1, &three.x);
    ASSERT_FALSE(cg.x.is_zero);
    // <3/2 1/2; 1 0 | 3/2 1/2> = (-1)^(3/2 - 1 + 1/2) sqrt(4) 3j: the sqrt(4) becomes num 2.
    EXPECT_EQ(cg.x.phase, -three.x.phase);
    EXPECT_DOUBLE_EQ(tavrel_exact_to_double(&cg.x), -2 * tavrel_exact_to_double(&three.x));

    fano_x_exact(2, 2, 2, 2, 2, 2, 2, 2, 4, &x.x);
    wigner9j_exact(2, 2, 2, 2, 2, 2, 2, 2, 4, &nine.x);
    ASSERT_NE(tavrel_exact_to_double(&nine.x), 0.0);
    // sqrt(3^4) = 9.
    EXPECT_DOUBLE_EQ(tavrel_exact_to_double(&x.x), 9 * tavrel_exact_to_double(&nine.x));
}

} // namespace
