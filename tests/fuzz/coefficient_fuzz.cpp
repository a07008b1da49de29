// Coefficient fuzzer: the bytes choose a family and its doubled arguments,
// mostly admissible small ones, some near the factorial limit, some absurd.
// Each evaluation must not crash, its three precisions must agree within
// their rounding, the exact value must be well formed, and the family's
// symmetries must hold on the double results.
#include <tavrel_arithmetic.h>

#include "../native/family_table.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <numbers>
#include <vector>

namespace {

using i64 = int64_t;

// The families in the table's order, which the corpus's first byte picks
// from; a family of the table missing from a switch below does not compile
// (-Wswitch).
#define TAVREL_FAMILY(fn, ...) F_##fn,
enum Family {
#include "../../src/families.inc"
};
#undef TAVREL_FAMILY
constexpr int NFAMILIES = static_cast<int>(std::size(family_table::all));

struct Input {
    Family fam;
    int a[9];
    int n; // number of arguments
};

[[noreturn]] void fail(const Input &in, const char *what, double x = 0, double y = 0) {
    std::fprintf(stderr, "coefficient_fuzz: %s: %s(", what, family_table::all[in.fam].name);
    for (int i = 0; i < in.n; ++i) std::fprintf(stderr, i ? ", %d" : "%d", in.a[i]);
    std::fprintf(stderr, ")  %.17g vs %.17g\n", x, y);
    std::abort();
}
void show(const Input &in, const char *what);

struct Reader {
    const uint8_t *p;
    size_t n;
    uint8_t byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    int u16() { return byte() | (byte() << 8); }
    int below(int k) { return k > 0 ? u16() % k : 0; } // 0 .. k-1
};

/* An argument meant to break things: the int extremes, their neighbours,
 * twice the factorial limit, or a small value of either sign. */
int raw_arg(Reader &r) {
    const uint8_t c = r.byte();
    const int s = r.byte();
    switch (c % 10) {
    case 0:
        return INT_MIN + s % 4;
    case 1:
        return INT_MAX - s % 4;
    case 2:
        return (1 << 30) + s % 8 - 4;
    case 3:
        return -(1 << 30) + s % 8 - 4;
    case 4:
        return 2 * MAX_FACTORIAL_ARG + s % 64 - 32;
    case 5:
        return -(2 * MAX_FACTORIAL_ARG) + s % 64 - 32;
    case 6:
        return INT_MAX / 2 + s % 8 - 4;
    default:
        return s % 91 - 45;
    }
}

/* Doubled j3 with (j1 j2 j3) a triad, k choosing among the allowed values. */
int in_triad(int tj1, int tj2, int k) {
    const int lo = std::abs(tj1 - tj2), hi = tj1 + tj2;
    return lo + 2 * (k % ((hi - lo) / 2 + 1));
}

/* A doubled projection of tj: -tj, -tj + 2, ..., tj. */
int proj(int tj, int k) {
    return -tj + 2 * (k % (tj + 1));
}

/* Six doubled j forming a 6j whose four triads hold, where possible. */
void make_6j(Reader &r, int M, int *a) {
    a[0] = r.below(M + 1);
    a[1] = r.below(M + 1);
    a[2] = in_triad(a[0], a[1], r.u16());
    a[3] = r.below(M + 1);
    a[4] = in_triad(a[2], a[3], r.u16());
    const int lo = std::max(std::abs(a[0] - a[4]), std::abs(a[1] - a[3]));
    const int hi = std::min(a[0] + a[4], a[1] + a[3]);
    int v = lo;
    if ((v + a[0] + a[4]) % 2) ++v;
    if (hi >= v) v += 2 * (r.u16() % ((hi - v) / 2 + 1));
    a[5] = v;
}

/* A 6j at the factorial limit that is still cheap: with j4 = 0 the symbol
 * {j1 j2 j3; 0 j3 j2} has one term, and its largest factorial,
 * (j1 + j2 + j3 + 1)!, sits within a few of MAX_FACTORIAL_ARG. */
void make_6j_large(Reader &r, int *a) {
    const int total = 2 * MAX_FACTORIAL_ARG + r.byte() % 16 - 10; // j1 + j2 + j3, doubled
    a[0] = r.below(total / 2 + 1);
    a[1] = r.below(total / 2 + 1);
    a[2] = total - a[0] - a[1];
    a[3] = 0;
    a[4] = a[2];
    a[5] = a[1];
    if (r.byte() & 1) { // the zero in another place, by a symmetry
        std::swap(a[0], a[3]);
        std::swap(a[1], a[4]);
    }
}

/* Nine doubled j whose rows and columns are triads, where possible. */
void make_9j(Reader &r, int M, int *a) {
    a[0] = r.below(M + 1);
    a[1] = r.below(M + 1);
    a[2] = in_triad(a[0], a[1], r.byte());
    a[3] = r.below(M + 1);
    a[4] = r.below(M + 1);
    a[5] = in_triad(a[3], a[4], r.byte());
    a[6] = in_triad(a[0], a[3], r.byte());
    a[7] = in_triad(a[1], a[4], r.byte());
    const int lo = std::max(std::abs(a[6] - a[7]), std::abs(a[2] - a[5]));
    const int hi = std::min(a[6] + a[7], a[2] + a[5]);
    int v = lo + ((lo + a[6] + a[7]) % 2);
    if (hi >= v) v += 2 * (r.byte() % ((hi - v) / 2 + 1));
    a[8] = v;
}

/* 3j arguments (tj1 tj2 tj3 tm1 tm2 tm3): small, or at the factorial limit
 * with zero projections, whose closed form stays cheap there. */
void make_3j(Reader &r, int M, bool large, int *a) {
    if (large) {
        const int total = 2 * MAX_FACTORIAL_ARG + r.byte() % 16 - 10; // J + 1 near the limit
        a[0] = r.below(total / 2 + 1);
        a[1] = r.below(total / 2 + 1);
        a[2] = total - a[0] - a[1];
        a[3] = a[4] = a[5] = 0;
        return;
    }
    a[0] = r.below(M + 1);
    a[1] = r.below(M + 1);
    a[2] = in_triad(a[0], a[1], r.u16());
    const uint8_t c = r.byte();
    a[3] = c % 4 == 0 ? 0 : proj(a[0], r.u16());
    a[5] = c % 4 == 0 ? 0 : proj(a[2], r.u16());
    if (c % 8 == 1) a[3] = a[0]; // stretched projections
    a[4] = -a[3] - a[5];
}

/* Gaunt arguments (tl1 tm1 tl2 tm2 tl3 tm3), all even. */
void make_gaunt(Reader &r, int M, bool real, int *a) {
    const int l1 = r.below(M / 2 + 1), l2 = r.below(M / 2 + 1);
    const int l3 = in_triad(l1, l2, r.u16());
    const int m1 = -l1 + r.below(2 * l1 + 1);
    int m3 = -l3 + r.below(2 * l3 + 1), m2 = -m1 - m3;
    if (real) {
        // Real harmonics pair +|m| with -|m|: any signs, |m3| = |m1| +- |m2|.
        m2 = -l2 + r.below(2 * l2 + 1);
        const int s = r.byte();
        m3 = (s & 1) ? std::abs(m1) + std::abs(m2) : std::abs(std::abs(m1) - std::abs(m2));
        if (s & 2) m3 = -m3;
    }
    const int v[6] = {2 * l1, 2 * m1, 2 * l2, 2 * m2, 2 * l3, 2 * m3};
    std::copy(v, v + 6, a);
}

Input decode(Reader &r) {
    Input in{};
    const uint8_t f = r.byte();
    in.fam = static_cast<Family>(f % NFAMILIES);
    in.n = family_table::all[in.fam].arity;
    const uint8_t mode = r.byte();
    const bool nine = in.n == 9;
    if (mode >= 224) { // absurd arguments
        for (int i = 0; i < in.n; ++i) in.a[i] = raw_arg(r);
        return in;
    }
    const bool large = mode >= 192 && !nine;
    const int M = nine ? (mode < 128 ? 10 : 20) : (mode < 128 ? 40 : 300);
    switch (in.fam) {
    case F_wigner3j:
        make_3j(r, M, large, in.a);
        break;
    case F_clebsch_gordan: {
        int t[6];
        make_3j(r, M, large, t);
        const int v[6] = {t[0], t[3], t[1], t[4], t[2], -t[5]};
        std::copy(v, v + 6, in.a);
        break;
    }
    case F_wigner6j:
    case F_racah_w: {
        int t[6];
        if (large)
            make_6j_large(r, t);
        else
            make_6j(r, M, t);
        if (in.fam == F_wigner6j) {
            std::copy(t, t + 6, in.a);
        } else { // W(j1 j2 J j3; j12 j23) = +-{j1 j2 j12; j3 J j23}
            const int v[6] = {t[0], t[1], t[4], t[3], t[2], t[5]};
            std::copy(v, v + 6, in.a);
        }
        break;
    }
    case F_wigner9j:
    case F_fano_x:
        make_9j(r, M, in.a);
        break;
    case F_gaunt:
    case F_gaunt_real:
        // Large ones probe the limits only: they are skipped as too costly.
        make_gaunt(r, large ? 2 * MAX_FACTORIAL_ARG : M, in.fam == F_gaunt_real, in.a);
        break;
    }
    // Sometimes one argument nudged off its rule, or replaced by an absurd one.
    const uint8_t nudge = r.byte();
    if (nudge < 48) {
        const int i = nudge % in.n;
        if (nudge < 40)
            in.a[i] += (nudge & 8) ? 1 : -2;
        else
            in.a[i] = raw_arg(r);
    }
    return in;
}

/* Number of terms of a 3j Racah sum, 0 when the selection rules fail. */
i64 terms_3j(i64 j1, i64 j2, i64 j3, i64 m1, i64 m2, i64 m3) {
    if (m1 + m2 + m3 != 0 || std::llabs(m1) > j1 || std::llabs(m2) > j2 || std::llabs(m3) > j3 ||
        (j1 - m1) % 2 || (j2 - m2) % 2 || (j3 - m3) % 2 || (j1 + j2 + j3) % 2 || j1 + j2 < j3 ||
        std::llabs(j1 - j2) > j3)
        return 0;
    const i64 a = (j1 + j2 - j3) / 2, n2 = (j1 - m1) / 2, n3 = (j2 + m2) / 2;
    const i64 alpha = (j3 - j2 + m1) / 2, beta = (j3 - j1 - m2) / 2;
    const i64 kmin = std::max({i64{0}, -alpha, -beta}), kmax = std::min({a, n2, n3});
    return std::max<i64>(0, kmax - kmin + 1);
}

bool triad(i64 x, i64 y, i64 z) {
    return (x + y + z) % 2 == 0 && x + y >= z && std::llabs(x - y) <= z;
}

i64 terms_6j(const int *a) {
    const i64 t[6] = {a[0], a[1], a[2], a[3], a[4], a[5]};
    if (!triad(t[0], t[1], t[2]) || !triad(t[0], t[4], t[5]) || !triad(t[1], t[3], t[5]) ||
        !triad(t[2], t[3], t[4]))
        return 0;
    const i64 tmin =
        std::max({t[0] + t[1] + t[2], t[0] + t[4] + t[5], t[1] + t[3] + t[5], t[2] + t[3] + t[4]}) /
        2;
    const i64 tmax = std::min({t[0] + t[1] + t[3] + t[4], t[1] + t[2] + t[4] + t[5],
                               t[0] + t[2] + t[3] + t[5]}) /
                     2;
    return std::max<i64>(0, tmax - tmin + 1);
}

/* Inputs whose evaluation would take too long for a fuzzer under the
 * sanitizers.  Most of the time goes into the big integers of the square-root
 * prefactor, which grow with the sum of the arguments, and into long sums;
 * the closed forms (zero projections, a zero j in a 6j) stay cheap up to
 * the factorial limit. */
constexpr double kWork = 200000;
enum Cost { FULL, LIGHT, SKIP }; // LIGHT: one evaluation, without the other checks
Cost cost(const Input &in) {
    const int *a = in.a;
    i64 sum = 0;
    for (int i = 0; i < in.n; ++i) sum += std::llabs(i64{a[i]});
    const double work_sum = static_cast<double>(sum);
    switch (in.fam) {
    case F_wigner3j:
    case F_clebsch_gordan: {
        const bool cg = in.fam == F_clebsch_gordan;
        const i64 t = cg ? terms_3j(a[0], a[2], a[4], a[1], a[3], -i64{a[5]})
                         : terms_3j(a[0], a[1], a[2], a[3], a[4], a[5]);
        if (t == 0) return FULL;
        const bool zero_m = cg ? a[1] == 0 && a[3] == 0 : a[3] == 0 && a[4] == 0 && a[5] == 0;
        const i64 js = cg ? i64{a[0]} + a[2] + a[4] : i64{a[0]} + a[1] + a[2];
        if (js <= 1000 && static_cast<double>(t) * static_cast<double>(js) <= kWork) return FULL;
        return zero_m ? LIGHT : SKIP;
    }
    case F_wigner6j:
    case F_racah_w: {
        int t6[6];
        std::copy(a, a + 6, t6);
        if (in.fam == F_racah_w) std::swap(t6[2], t6[4]);
        const i64 t = terms_6j(t6);
        if (t == 0) return FULL;
        if (sum <= 2000 && static_cast<double>(t) * work_sum <= kWork) return FULL;
        return std::find(t6, t6 + 6, 0) != t6 + 6 ? LIGHT : SKIP;
    }
    case F_wigner9j:
    case F_fano_x: {
        // Only symbols whose rows and columns are triads cost anything.
        for (int i = 0; i < 3; ++i)
            if (!triad(a[3 * i], a[3 * i + 1], a[3 * i + 2]) || !triad(a[i], a[i + 3], a[i + 6]))
                return FULL;
        return sum > 120 ? SKIP : FULL;
    }
    case F_gaunt:
    case F_gaunt_real: {
        if (!triad(a[0], a[2], a[4])) return FULL;
        return sum > 1000 ? SKIP : FULL;
    }
    }
    fail(in, "a family without its cost");
}

template <typename T> T eval(const Input &in) {
    const family_table::family &f = family_table::all[in.fam];
    if constexpr (sizeof(T) == sizeof(float))
        return f.f(in.a);
    else if constexpr (sizeof(T) == sizeof(double))
        return f.d(in.a);
    else
        return f.l(in.a);
}

double d3j(int a, int b, int c, int d, int e, int f) {
    return wigner3j(a, b, c, d, e, f);
}
double d6j(const int *t) {
    return wigner6j(t[0], t[1], t[2], t[3], t[4], t[5]);
}
double d9j(const int *t) {
    return wigner9j(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
}

// Each precision rounds its exact value through about ten operations, each
// within half an ulp, so it may lie a few ulps from the exact value; the
// bound below is that sum with room, relative to the result.
constexpr double kFloatRel = 16.0 * 0x1p-24;
constexpr long double kDoubleRel = 16.0L * 0x1p-53L;
// Below these a precision has lost bits to underflow (or a value to zero).
constexpr double kFloatTiny = 0x1p-100;
constexpr long double kDoubleTiny = 0x1p-1000L;

void check_precisions(const Input &in, float f, double d, long double l, bool exact_zero) {
    if (!std::isfinite(d) || !std::isfinite(f) || !std::isfinite(l)) fail(in, "not finite", d, f);
    if (exact_zero) {
        if (f != 0 || d != 0 || l != 0) fail(in, "exact zero rounds to non-zero", d, f);
        return;
    }
    // The long double range covers every evaluation within the limits
    // except the most extreme; only there may it vanish.
    if (l == 0 && d != 0) fail(in, "long double zero, double not", d, 0);
    if (l == 0) return;
    if (std::signbit(l) != std::signbit(d) && d != 0) fail(in, "double sign", d, double(l));
    if (std::fabs(l) >= kDoubleTiny) {
        if (std::fabs(d - l) > kDoubleRel * std::fabs(l))
            fail(in, "double vs long double", d, double(l));
    } else if (std::fabs(d) > 2 * kDoubleTiny) {
        fail(in, "double of a tiny value", d, double(l));
    }
    if (f != 0 && std::signbit(f) != std::signbit(d)) fail(in, "float sign", d, f);
    if (std::fabs(d) >= kFloatTiny) {
        if (std::fabs(f - d) > kFloatRel * std::fabs(d)) fail(in, "float vs double", d, f);
    } else if (std::fabs(f) > 2 * kFloatTiny) {
        fail(in, "float of a tiny value", d, f);
    }
}

/* Equal results, up to ulps units in the last place of the larger. */
void check_close(const Input &in, const char *what, double x, double y, int ulps) {
    if (x == y) return;
    const double m = std::max(std::fabs(x), std::fabs(y));
    // Near the double underflow the relative error of a product grows.
    if (ulps > 0 && m < 0x1p-960 && std::signbit(x) == std::signbit(y)) return;
    if (ulps > 0 && std::fabs(x - y) <= ulps * (std::nextafter(m, INFINITY) - m)) return;
    fail(in, what, x, y);
}

struct Exact {
    tavrel_exact_t x;
    Exact() { tavrel_exact_init(&x); }
    ~Exact() { tavrel_exact_free(&x); }
    Exact(const Exact &) = delete;
    Exact &operator=(const Exact &) = delete;
};

bool normalised(const bigint_t &b) {
    return b.len <= b.cap && (b.len == 0 || b.words[b.len - 1] != 0);
}
bool at_least_one(const bigint_t &b) {
    return b.len > 0;
}

/* A well-formed exact value that rounds exactly as the public function. */
void check_exact(const Input &in, const tavrel_exact_t &x, double d) {
    for (const bigint_t *b : {&x.sum, &x.num, &x.den, &x.sqrt_num, &x.sqrt_den})
        if (!normalised(*b)) fail(in, "exact field unnormalised");
    if (x.is_zero != 0 && x.is_zero != 1) fail(in, "is_zero not 0 or 1");
    if (!x.is_zero) {
        if (x.phase != 1 && x.phase != -1) fail(in, "phase not +-1", x.phase);
        if (x.sum_sign != 1 && x.sum_sign != -1) fail(in, "sum_sign not +-1", x.sum_sign);
        for (const bigint_t *b : {&x.num, &x.den, &x.sqrt_num, &x.sqrt_den})
            if (!at_least_one(*b)) fail(in, "prefactor integer below 1");
    }
    const double r = tavrel_exact_to_double(&x);
    if (!(r == d)) fail(in, "exact value rounds differently", r, d);
}

double parity(i64 twice) { // (-1)^(twice / 2)
    return ((twice / 2) % 2 != 0) ? -1.0 : 1.0;
}

/* The 3j symmetries: even column permutations, odd ones and m -> -m with
 * (-1)^(j1+j2+j3).  They permute the terms of the same sums and leave the
 * exact integers as they were, so the doubles are equal, not merely close. */
void check_3j(const Input &in, Reader &r, double d) {
    const int *a = in.a;
    const i64 J = i64{a[0]} + a[1] + a[2];
    if (J > INT_MAX || J < INT_MIN) return;
    if (a[3] == INT_MIN || a[4] == INT_MIN || a[5] == INT_MIN) return;
    const double ph = (J % 2 == 0) ? parity(J) : 1.0;
    static const int perms[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1},
                                    {1, 0, 2}, {0, 2, 1}, {2, 1, 0}};
    const uint8_t pick = r.byte();
    for (int k : {1 + pick % 2, 3 + (pick >> 1) % 3}) {
        const int *p = perms[k];
        const double v = d3j(a[p[0]], a[p[1]], a[p[2]], a[3 + p[0]], a[3 + p[1]], a[3 + p[2]]);
        check_close(in, k < 3 ? "3j even permutation" : "3j odd permutation", k < 3 ? d : ph * d, v,
                    0);
    }
    const double neg = d3j(a[0], a[1], a[2], -a[3], -a[4], -a[5]);
    check_close(in, "3j m -> -m", ph * d, neg, 0);
}

/* The 24 symmetries of the 6j: column permutations, and the exchange of
 * upper and lower entries in two columns; three of them per input. */
void check_6j(const Input &in, Reader &r, double d) {
    static const int perms[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1},
                                    {1, 0, 2}, {0, 2, 1}, {2, 1, 0}};
    for (int n = 0; n < 3; ++n) {
        const uint8_t pick = r.byte();
        const int *p = perms[pick % 6];
        const int flip = (pick / 6) % 4; // 0: none, else the column left alone
        int t[6];
        for (int c = 0; c < 3; ++c) {
            const bool swap = flip != 0 && c != flip - 1;
            t[c] = in.a[(swap ? 3 : 0) + p[c]];
            t[3 + c] = in.a[(swap ? 0 : 3) + p[c]];
        }
        check_close(in, "6j symmetry", d, d6j(t), 0);
    }
}

/* 9j: transposition (exact, as the sum is the same), and row or column
 * exchanges with (-1)^(sum of all j). */
void check_9j(const Input &in, Reader &r, double d) {
    const int *a = in.a;
    i64 total = 0;
    for (int i = 0; i < 9; ++i) total += a[i];
    const double ph = total % 2 == 0 ? parity(total) : 1.0;
    int t[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t[3 * j + i] = a[3 * i + j];
    check_close(in, "9j transposition", d, d9j(t), 0);
    const uint8_t pick = r.byte();
    const int x = pick % 3, y = (x + 1 + (pick >> 2) % 2) % 3;
    std::copy(a, a + 9, t);
    if (pick & 2) {
        for (int j = 0; j < 3; ++j) std::swap(t[3 * x + j], t[3 * y + j]);
    } else {
        for (int i = 0; i < 3; ++i) std::swap(t[3 * i + x], t[3 * i + y]);
    }
    // An exchange reorders the sum over x, so the exact value arrives in
    // other integers and each rounding may differ by its own few ulps.
    check_close(in, "9j exchange", ph * d, d9j(t), 24);
}

/* Real-harmonic Gaunt from the complex ones through the basis matrices:
 * G_R = sum U1[m1, c1] U2[m2, c2] U3[m3, c3] G(c1, c2, c3), imaginary part 0. */
void check_gaunt_real(const Input &in, double d) {
    const int *a = in.a;
    int l[3], m[3];
    for (int i = 0; i < 3; ++i) {
        l[i] = a[2 * i] / 2;
        m[i] = a[2 * i + 1] / 2;
        if (a[2 * i] % 2 || a[2 * i + 1] % 2 || l[i] < 0 || l[i] > 60 || std::abs(m[i]) > l[i])
            return;
    }
    std::vector<double> U[3];
    for (int i = 0; i < 3; ++i) {
        const size_t n = static_cast<size_t>(2 * l[i] + 1);
        U[i].assign(2 * n * n, 0.0);
        tavrel_real_ylm_in_complex_ylm(l[i], U[i].data());
    }
    // U[q - l, p - l] sits at entry p*(2l+1) + q: row mr = q - l, column mc = p - l.
    auto entry = [&](int i, int mr, int mc, double *re, double *im) {
        const size_t n = static_cast<size_t>(2 * l[i] + 1);
        const size_t e = static_cast<size_t>(mc + l[i]) * n + static_cast<size_t>(mr + l[i]);
        *re = U[i][2 * e];
        *im = U[i][2 * e + 1];
    };
    double re = 0, im = 0, mag = 0;
    for (int s1 : {1, -1}) {
        for (int s2 : {1, -1}) {
            if ((m[0] == 0 && s1 < 0) || (m[1] == 0 && s2 < 0)) continue; // each c once
            const int c1 = s1 * m[0], c2 = s2 * m[1], c3 = -c1 - c2;
            if (std::abs(c3) != std::abs(m[2])) continue;
            double r1, i1, r2, i2, r3, i3;
            entry(0, m[0], c1, &r1, &i1);
            entry(1, m[1], c2, &r2, &i2);
            entry(2, m[2], c3, &r3, &i3);
            const double g = gaunt(a[0], 2 * c1, a[2], 2 * c2, a[4], 2 * c3);
            const double pr = r1 * r2 - i1 * i2, pi = r1 * i2 + i1 * r2;
            const double qr = pr * r3 - pi * i3, qi = pr * i3 + pi * r3;
            re += qr * g;
            im += qi * g;
            mag += std::fabs(g);
        }
    }
    const double tol = 64 * DBL_EPSILON * mag + DBL_MIN;
    if (std::fabs(re - d) > tol) fail(in, "real Gaunt vs complex expansion", d, re);
    if (std::fabs(im) > tol) fail(in, "real Gaunt has an imaginary part", im, 0);
}

void show(const Input &in, const char *what) {
    std::fprintf(stderr, "%s: %s(", what, family_table::all[in.fam].name);
    for (int i = 0; i < in.n; ++i) std::fprintf(stderr, i ? ", %d" : "%d", in.a[i]);
    std::fprintf(stderr, ")\n");
}

void run(const uint8_t *data, size_t size) {
    Reader r{data, size};
    const Input in = decode(r);
    // Set to see what each input decodes to, for reproducing a finding.
    static const bool verbose = std::getenv("TAVREL_FUZZ_SHOW") != nullptr;
    if (verbose) show(in, "input");
    if (family_table::all[in.fam].exceeds_limits(in.a) != 0)
        return; // would end the process by design
    const Cost c = cost(in);
    if (c == SKIP) return;
    if (c == LIGHT) {
        // At the factorial limit: that it evaluates at all is the test.
        const double d = eval<double>(in);
        if (!std::isfinite(d) || std::fabs(d) > 1) fail(in, "limit evaluation out of range", d);
        return;
    }
    const float f = eval<float>(in);
    const double d = eval<double>(in);
    const long double l = eval<long double>(in);
    const int *a = in.a;

    Exact ex;
    bool exact_zero = false;
    switch (in.fam) {
    case F_wigner3j:
        wigner3j_exact(a[0], a[1], a[2], a[3], a[4], a[5], &ex.x);
        check_exact(in, ex.x, d);
        exact_zero = ex.x.is_zero || bigint_is_zero(&ex.x.sum);
        break;
    case F_wigner6j:
        wigner6j_exact(a[0], a[1], a[2], a[3], a[4], a[5], &ex.x);
        check_exact(in, ex.x, d);
        exact_zero = ex.x.is_zero || bigint_is_zero(&ex.x.sum);
        break;
    case F_wigner9j:
    case F_fano_x:
        wigner9j_exact(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], &ex.x);
        if (in.fam == F_wigner9j) check_exact(in, ex.x, d);
        exact_zero = ex.x.is_zero || bigint_is_zero(&ex.x.sum);
        break;
    case F_clebsch_gordan:
        if (i64{a[1]} + a[3] != a[5] || a[5] == INT_MIN) {
            exact_zero = true;
        } else {
            wigner3j_exact(a[0], a[2], a[4], a[1], a[3], -a[5], &ex.x);
            exact_zero = ex.x.is_zero || bigint_is_zero(&ex.x.sum);
        }
        break;
    case F_racah_w:
        wigner6j_exact(a[0], a[1], a[4], a[3], a[2], a[5], &ex.x);
        exact_zero = ex.x.is_zero || bigint_is_zero(&ex.x.sum);
        break;
    case F_gaunt:
    case F_gaunt_real: // zero-ness is judged from the double alone
        exact_zero = false;
        break;
    }
    if (in.fam == F_gaunt || in.fam == F_gaunt_real) {
        if (d == 0 && (f != 0 || l != 0)) fail(in, "zero double, non-zero other", d, f);
        if (d != 0)
            check_precisions(in, f, d, l, false);
        else if (!std::isfinite(l) || !std::isfinite(f))
            fail(in, "not finite");
    } else {
        check_precisions(in, f, d, l, exact_zero);
    }

    switch (in.fam) {
    case F_wigner3j:
        check_3j(in, r, d);
        break;
    case F_wigner6j:
        check_6j(in, r, d);
        break;
    case F_wigner9j:
        check_9j(in, r, d);
        break;
    case F_clebsch_gordan: {
        if (exact_zero) break;
        const double w = d3j(a[0], a[2], a[4], a[1], a[3], -a[5]);
        const double want = parity(i64{a[0]} - a[2] + a[5]) * std::sqrt(a[4] + 1.0) * w;
        check_close(in, "Clebsch-Gordan vs 3j", d, want, 48);
        break;
    }
    case F_racah_w: {
        const int t[6] = {a[0], a[1], a[4], a[3], a[2], a[5]};
        const double want = parity(i64{a[0]} + a[1] + a[2] + a[3]) * d6j(t);
        if (!(d == want)) fail(in, "Racah W vs 6j", d, want);
        break;
    }
    case F_fano_x: {
        if (exact_zero) break;
        const double w = d9j(a);
        const double want =
            std::sqrt((a[2] + 1.0) * (a[5] + 1.0) * (a[6] + 1.0) * (a[7] + 1.0)) * w;
        check_close(in, "Fano X vs 9j", d, want, 48);
        if (std::fabs(d) > 1 + 1e-12) fail(in, "|Fano X| above 1", d);
        break;
    }
    case F_gaunt: {
        if (a[1] == INT_MIN || a[3] == INT_MIN || a[5] == INT_MIN) break;
        const double neg = gaunt(a[0], -a[1], a[2], -a[3], a[4], -a[5]);
        const i64 L = i64{a[0]} + a[2] + a[4];
        check_close(in, "Gaunt m -> -m", L % 4 == 0 ? d : -d, neg, 0);
        const double p = gaunt(a[2], a[3], a[4], a[5], a[0], a[1]);
        check_close(in, "Gaunt cyclic permutation", d, p, 0);
        if (d != 0) {
            const double w0 = d3j(a[0], a[2], a[4], 0, 0, 0),
                         w = d3j(a[0], a[2], a[4], a[1], a[3], a[5]);
            const double want =
                std::sqrt((a[0] + 1.0) * (a[2] + 1.0) * (a[4] + 1.0) / (4 * std::numbers::pi)) *
                w0 * w;
            check_close(in, "Gaunt vs 3j", d, want, 64);
        }
        break;
    }
    case F_gaunt_real:
        check_gaunt_real(in, d);
        break;
    }
    if (in.fam != F_gaunt && in.fam != F_gaunt_real && std::fabs(d) > 1 + 1e-12)
        fail(in, "magnitude above 1", d);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    run(data, size);
    return 0;
}
