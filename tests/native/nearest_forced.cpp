// The exact comparison of the correctly rounded functions.  This executable
// carries its own build of src/nearest.cpp, whose margins are widened so that
// most values take the big-integer decision; its rounding of the library's
// exact values must equal, bit for bit, the library's correctly rounded
// functions, which mostly decide without it and are checked against the
// Python oracle.
#include "nearest.h"
#include "tavrel.h"

#include "family_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using args_t = std::array<int, 9>;

struct rng {
    std::mt19937 g{20251230};
    int upto(int n) { return std::uniform_int_distribution<int>(0, n)(g); }
    /* A doubled j in [0, top]. */
    int j(int top, bool even) { return even ? 2 * upto(top / 2) : upto(top); }
    /* A doubled c forming a triad with a and b. */
    int third(int a, int b) { return std::abs(a - b) + 2 * upto((a + b - std::abs(a - b)) / 2); }
    /* A doubled m with |m| <= j and j - m even. */
    int m(int tj) { return -tj + 2 * upto(tj); }
};

/* (j1 j2 j3; m1 m2 m3) with the selection rules holding; for the Gaunt
 * coefficients integer l and m, so even doubled values. */
args_t three_j(rng &r, int top, bool gaunt) {
    for (;;) {
        int a = r.j(top, gaunt), b = r.j(top, gaunt);
        const int c = r.third(a, b);
        if (gaunt && (a + b + c) % 4 != 0) continue; // an odd l sum vanishes
        // Gaunt projections are doubled integers: twice those of the halved l.
        const int m1 = gaunt ? 2 * r.m(a / 2) : r.m(a), m2 = gaunt ? 2 * r.m(b / 2) : r.m(b);
        if (std::abs(m1 + m2) <= c) return {a, b, c, m1, m2, -m1 - m2};
    }
}

args_t six_j(rng &r, int top) {
    for (;;) {
        const int a = r.j(top, false), b = r.j(top, false), d = r.j(top, false);
        const int c = r.third(a, b), e = r.third(c, d);
        const int f = r.third(a, e);
        if (wigner6j(a, b, c, d, e, f) != 0) return {a, b, c, d, e, f};
    }
}

args_t nine_j(rng &r, int top) {
    for (;;) {
        const int a = r.j(top, false), b = r.j(top, false), d = r.j(top, false),
                  e = r.j(top, false);
        const int c = r.third(a, b), f = r.third(d, e), g = r.third(a, d), h = r.third(b, e);
        const int i = r.third(c, f);
        if (wigner9j(a, b, c, d, e, f, g, h, i) != 0) return {a, b, c, d, e, f, g, h, i};
    }
}

/* The family's arguments in its own order, from a draw; none for a family
 * this does not know. */
std::vector<int> family_args(const std::string &family, rng &r, int top) {
    const auto first = [](const args_t &t, size_t n) {
        return std::vector<int>(t.begin(), t.begin() + n);
    };
    if (family == "wigner3j") return first(three_j(r, top, false), 6);
    if (family == "clebsch_gordan") {
        const args_t t = three_j(r, top, false);
        return {t[0], t[3], t[1], t[4], t[2], -t[5]};
    }
    if (family == "gaunt" || family == "gaunt_real") {
        const args_t t = three_j(r, top, true);
        std::vector<int> g = {t[0], t[3], t[1], t[4], t[2], t[5]};
        if (family == "gaunt_real")
            for (int k : {1, 3, 5}) g[k] = r.upto(1) ? g[k] : -g[k];
        return g;
    }
    if (family == "wigner6j") return first(six_j(r, top), 6);
    if (family == "racah_w") {
        const args_t t = six_j(r, top);
        return {t[0], t[1], t[4], t[3], t[2], t[5]};
    }
    if (family == "wigner9j" || family == "fano_x") return first(nine_j(r, top / 3), 9);
    return {};
}

template <typename T> bool same_bits(T a, T b) {
    // long double carries padding bytes: compare the significant ten.
    constexpr size_t n = sizeof(T) > 10 ? 10 : sizeof(T);
    return std::memcmp(&a, &b, n) == 0;
}

template <typename T> using rounded = T (*)(const int *);

/* This build's rounding of the family's exact values and the library's
 * correctly rounded function cr agree. */
template <typename T>
void agree(const std::string &name, rounded<T> cr, const family_table::family &fam, int top,
           int count) {
    const bool over_sqrt_pi = std::string(fam.name).rfind("gaunt", 0) == 0;
    rng r;
    tavrel_exact_t x;
    tavrel_exact_init(&x);
    for (int i = 0; i < count; ++i) {
        const std::vector<int> a = family_args(fam.name, r, top);
        ASSERT_EQ(a.size(), static_cast<size_t>(fam.arity)) << fam.name << " has no draws here";
        fam.exact(a.data(), &x);
        const T lib = cr(a.data());
        const T mine = tavrel::round_nearest<T>(&x, over_sqrt_pi);
        ASSERT_TRUE(same_bits(mine, lib))
            << name << "(" << a[0] << ", " << a[1] << ", " << a[2] << ", " << a[3] << ", " << a[4]
            << ", " << a[5] << ", ...): exact decision " << static_cast<long double>(mine)
            << ", library " << static_cast<long double>(lib);
    }
    tavrel_exact_free(&x);
}

/* How far and how often a family is drawn. */
struct sizes {
    const char *name;
    int top, count;
};

void agree_all(const sizes &s) {
    const family_table::family *fam = family_table::named(s.name);
    ASSERT_NE(fam, nullptr) << s.name;
    const std::string name = fam->name;
    agree<float>(name + "_cr_f", fam->cr_f, *fam, s.top, s.count);
    agree<double>(name + "_cr", fam->cr, *fam, s.top, s.count);
    agree<long double>(name + "_cr_l", fam->cr_l, *fam, s.top, s.count);
}

// Every family of the table; one missing here fails.
const sizes k_small[] = {
    {"wigner3j", 40, 2000}, {"clebsch_gordan", 40, 2000}, {"wigner6j", 24, 2000},
    {"racah_w", 24, 2000},  {"wigner9j", 24, 500},        {"fano_x", 24, 500},
    {"gaunt", 40, 2000},    {"gaunt_real", 40, 2000},
};

TEST(NearestForced, SmallSymbols) {
    EXPECT_EQ(family_table::missing_from(k_small, &sizes::name), "");
    for (const sizes &s : k_small) agree_all(s);
}

TEST(NearestForced, LargerSymbols) {
    for (const sizes &s :
         {sizes{"wigner3j", 600, 200}, sizes{"wigner6j", 300, 200}, sizes{"gaunt", 600, 200}})
        agree_all(s);
}

} // namespace
