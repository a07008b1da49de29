// The exact comparison of the correctly rounded functions.  This executable
// carries its own build of src/nearest.cpp, whose margins are widened so that
// most values take the big-integer decision; its rounding of the library's
// exact values must equal, bit for bit, the library's correctly rounded
// functions, which mostly decide without it and are checked against the
// Python oracle.
#include "nearest.h"
#include "tavrel.h"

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

/* The family's arguments in its own order, from a draw. */
args_t family_args(const std::string &family, rng &r, int top) {
    if (family == "wigner3j") return three_j(r, top, false);
    if (family == "clebsch_gordan") {
        const args_t t = three_j(r, top, false);
        return {t[0], t[3], t[1], t[4], t[2], -t[5]};
    }
    if (family == "gaunt" || family == "gaunt_real") {
        const args_t t = three_j(r, top, true);
        args_t g = {t[0], t[3], t[1], t[4], t[2], t[5]};
        if (family == "gaunt_real")
            for (int k : {1, 3, 5}) g[k] = r.upto(1) ? g[k] : -g[k];
        return g;
    }
    if (family == "wigner6j") return six_j(r, top);
    if (family == "racah_w") {
        const args_t t = six_j(r, top);
        return {t[0], t[1], t[4], t[3], t[2], t[5]};
    }
    return nine_j(r, top / 3);
}

template <typename T> bool same_bits(T a, T b) {
    // long double carries padding bytes: compare the significant ten.
    constexpr size_t n = sizeof(T) > 10 ? 10 : sizeof(T);
    return std::memcmp(&a, &b, n) == 0;
}

template <typename T> using fn6 = T (*)(int, int, int, int, int, int);
template <typename T> using fn9 = T (*)(int, int, int, int, int, int, int, int, int);
using exact6 = void (*)(int, int, int, int, int, int, tavrel_exact_t *);
using exact9 = void (*)(int, int, int, int, int, int, int, int, int, tavrel_exact_t *);

/* This build's rounding of the family's exact values and the library's
 * correctly rounded function cr agree. */
template <typename T, typename Cr, typename Exact>
void agree(const std::string &name, Cr cr, Exact exact, bool over_sqrt_pi,
           const std::string &family, int top, int count) {
    rng r;
    tavrel_exact_t x;
    tavrel_exact_init(&x);
    for (int i = 0; i < count; ++i) {
        const args_t a = family_args(family, r, top);
        T lib;
        if constexpr (std::is_same_v<Cr, fn9<T>>) {
            exact(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], &x);
            lib = cr(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
        } else {
            exact(a[0], a[1], a[2], a[3], a[4], a[5], &x);
            lib = cr(a[0], a[1], a[2], a[3], a[4], a[5]);
        }
        const T mine = tavrel::round_nearest<T>(&x, over_sqrt_pi);
        ASSERT_TRUE(same_bits(mine, lib))
            << name << "(" << a[0] << ", " << a[1] << ", " << a[2] << ", " << a[3] << ", " << a[4]
            << ", " << a[5] << ", ...): exact decision " << static_cast<long double>(mine)
            << ", library " << static_cast<long double>(lib);
    }
    tavrel_exact_free(&x);
}

#define AGREE(family, arity, top, count)                                                           \
    do {                                                                                           \
        const bool over_sqrt_pi = std::string(#family).rfind("gaunt", 0) == 0;                     \
        const auto exact = static_cast<exact##arity>(family##_exact);                              \
        agree<float>(#family "_cr_f", static_cast<fn##arity<float>>(family##_cr_f), exact,         \
                     over_sqrt_pi, #family, top, count);                                           \
        agree<double>(#family "_cr", static_cast<fn##arity<double>>(family##_cr), exact,           \
                      over_sqrt_pi, #family, top, count);                                          \
        agree<long double>(#family "_cr_l", static_cast<fn##arity<long double>>(family##_cr_l),    \
                           exact, over_sqrt_pi, #family, top, count);                              \
    } while (0)

TEST(NearestForced, SmallSymbols) {
    AGREE(wigner3j, 6, 40, 2000);
    AGREE(clebsch_gordan, 6, 40, 2000);
    AGREE(wigner6j, 6, 24, 2000);
    AGREE(racah_w, 6, 24, 2000);
    AGREE(wigner9j, 9, 24, 500);
    AGREE(fano_x, 9, 24, 500);
    AGREE(gaunt, 6, 40, 2000);
    AGREE(gaunt_real, 6, 40, 2000);
}

TEST(NearestForced, LargerSymbols) {
    AGREE(wigner3j, 6, 600, 200);
    AGREE(wigner6j, 6, 300, 200);
    AGREE(gaunt, 6, 600, 200);
}

} // namespace
