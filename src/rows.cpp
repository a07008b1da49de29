// Whole rows of 3j symbols and Clebsch-Gordan coefficients along their
// first (resp. coupled) momentum, by Schulten and Gordon's three-term
// recurrence in j1, with a rigorous bound on every element.
//
// The recurrence runs in double-double from both ends of the row, each
// pass started by its end element's exact value (which the exact 3j gives;
// the element beyond the end is zero, since the recurrence's outer
// coefficient vanishes there), so that no normalisation sum and no sign
// convention enter: every element's value and sign come from exact ends.
//
// Error analysis.  Each double-double operation (sum, product, quotient,
// square root of an integer held exactly) is within eta = 2^-100 of its
// exact result, relative (the algorithms' bounds are a few 2^-106).  The
// coefficients a (an integer, exact), b~ and c~ (an integer times the
// square root of an exact integer: within 2 eta) enter
//     x' = (a x - b~ y) / c~,
// and if x, y are within E, F of the exact values f, g (all at one scale),
// the exact f' = (a f - b g) / c lies within
//     E' = [(|a| E + |b~| F)(1 + 8 eta) + 16 eta (|a x| + |b~ y|)] / (|c~| (1 - 4 eta))
// of x': the carried errors, the coefficients' own, and the operations'
// rounding, with the magnitudes of x and y taken from their leading
// doubles (whose slack the 16 eta absorbs).  Every bound is evaluated in
// doubles and rounded up by a factor 1 + 2^-48, more than the few
// roundings of its evaluation lose.  Where the row crosses zeros the bound
// carries the cancellation honestly (an all-zero-projection row's odd
// elements stay exactly 0 with bound 0, its coefficient a being 0); where a
// pass's bound exceeds 2^-60 of its values the backward pass restarts from
// the exact values of two neighbours (the forward pass, which may be
// following a decaying row into its unstable direction, stops there and
// leaves the rest to the backward one), as both do where a coefficient
// they divide by vanishes.  The seeds, converted
// from the exact fields' top 106 bits, are within 2^-95.  Values are
// rescaled by powers of two to stay within [2^-400, 2^400] (a part pushed
// into the subnormals by the shift adds 2^-1060 to its bound), the scale
// kept as a separate exponent, so that no element underflows before its
// rounding.
//
// Rounding.  Each element takes the pass with the smaller relative bound.
// With c its leading double rounded to the format and r = x - c, the exact
// value lies within |r| + E of c: it rounds to c when that is below half
// the gap to c's neighbours (a quarter of c's unit on both sides when c is
// a power of two), and c is within one unit of it when that is at most
// twice as much (the exact value then lies in c's binade or above it).
// Only results in the normal range are decided so.  An element that the
// bound cannot decide, one near the subnormals or below them, and a zero
// that is not exact in the recurrence, is evaluated by the correctly
// rounded scalar function instead, whatever the rounding asked for: the
// default rows' promise holds for it too.  The Clebsch-Gordan rows
// multiply each element by its sign and sqrt(2J + 1) in double-double
// before rounding, the bound growing by 4 eta.
//
// A row's limits are those of its last element: the 3j symbol's factorial
// bound, (j1 + j2 + j3)/2 + 1, grows with j1, and the last element of a row
// is never excluded by the selection rules, so its verdict is the row's.
#include "basics.h"
#include "calls.h"
#include "tavrel_arithmetic.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

using i64 = int64_t;
__extension__ typedef __int128 i128;
__extension__ typedef unsigned __int128 u128;

/* A row's doubled first j and length; length 0 where no j satisfies the
 * selection rules. */
struct row_shape {
    i64 first = 0;
    long length = 0;
};

/* The j1 of (j1 j2 j3; -m2-m3 m2 m3) that the selection rules allow. */
row_shape shape_3j(i64 tj2, i64 tj3, i64 tm2, i64 tm3) {
    row_shape s;
    s.first = std::max(std::llabs(tj2 - tj3), std::llabs(tm2 + tm3));
    if (tj2 < 0 || tj3 < 0 || std::llabs(tm2) > tj2 || std::llabs(tm3) > tj3) return s;
    if ((tj2 - tm2) % 2 != 0 || (tj3 - tm3) % 2 != 0) return s;
    // |tj2 - tj3| and tm2 + tm3 have the parity of tj2 + tj3, so the first
    // is a j1 of the row.
    s.length = static_cast<long>((tj2 + tj3 - s.first) / 2 + 1);
    return s;
}

/* A guarded row that stopped or ran out of memory, before its reason. */
constexpr long kFailed = LONG_MIN;
/* A doubled j2 + j3 whose row is certainly beyond the factorial table. */
constexpr i64 kFarBeyond = 2 * i64{TAVREL_MAX_FACTORIAL_ARG};
/* The scales 2^e of the recurrence stay within these. */
constexpr i64 kScaleLimit = i64{1} << 30;

/* The answer of a row whose arguments pass its limits, or the negative
 * verdict of those that do not. */
long limit_answer(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3) {
    const int verdict = wigner3j_exceeds_limits(tj1, tj2, tj3, tm1, tm2, tm3);
    return verdict ? -static_cast<long>(verdict) : 0;
}

// ---- double-double arithmetic ------------------------------------------------
//
// hi + lo with |lo| <= ulp(hi)/2: every operation below returns such a pair
// within eta of the exact result (relative), the classical error-free
// transformations (Dekker's product, Knuth's sum; no fused multiply-add
// is assumed, and the library is built without contraction).

/* The relative error that bounds each double-double operation here (the
 * algorithms' own bounds are a few units of 2^-106). */
constexpr double kEta = 0x1p-100;

struct dd {
    double hi = 0, lo = 0;
};

inline dd two_sum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}
inline dd fast_two_sum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}
inline void split(double a, double *h, double *l) {
    constexpr double kSplitter = 134217729.0; // 2^27 + 1
    const double t = kSplitter * a;
    *h = t - (t - a);
    *l = a - *h;
}
inline dd two_prod(double a, double b) {
    const double p = a * b;
    double ah, al, bh, bl;
    split(a, &ah, &al);
    split(b, &bh, &bl);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}
inline dd add(dd a, dd b) {
    dd s = two_sum(a.hi, b.hi);
    const dd t = two_sum(a.lo, b.lo);
    s.lo += t.hi;
    s = fast_two_sum(s.hi, s.lo);
    s.lo += t.lo;
    return fast_two_sum(s.hi, s.lo);
}
inline dd neg(dd a) {
    return {-a.hi, -a.lo};
}
inline dd mul(dd a, dd b) {
    dd p = two_prod(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return fast_two_sum(p.hi, p.lo);
}
/* b times a double t (Joldes, Muller and Popescu's DWTimesFP, within
 * 2 u^2, u = 2^-53). */
inline dd mul_double(dd b, double t) {
    const dd c = two_prod(b.hi, t);
    const dd h = fast_two_sum(c.hi, b.lo * t);
    return fast_two_sum(h.hi, h.lo + c.lo);
}
/* a / b by their DWDivDW2, within 15 u^2 + 56 u^3. */
inline dd div(dd a, dd b) {
    const double th = a.hi / b.hi;
    const dd r = mul_double(b, th);
    const double delta = (a.hi - r.hi) + (a.lo - r.lo);
    return fast_two_sum(th, delta / b.hi);
}
inline dd sqrt_dd(dd a) {
    if (a.hi == 0) return {};
    const double s = std::sqrt(a.hi);
    const dd r = add(a, neg(two_prod(s, s)));
    return fast_two_sum(s, r.hi / (2 * s));
}
/* 2^e, exactly, for the normal exponents. */
inline double pow2(int e) {
    TAVREL_ASSERT(e >= -1022 && e <= 1023);
    return std::bit_cast<double>(static_cast<uint64_t>(e + 1023) << 52);
}
/* a 2^e: by one exact product where 2^e is a normal double and the
 * product stays one (the scalings of values near 1 here), else ldexp. */
inline dd ldexp_dd(dd a, int e) {
    if (e >= -400 && e <= 400 && std::fabs(a.hi) < 0x1p500 && std::fabs(a.hi) > 0x1p-500) {
        const double f = pow2(e);
        return {a.hi * f, a.lo * f};
    }
    return {std::ldexp(a.hi, e), std::ldexp(a.lo, e)};
}
/* An integer below 2^106 in magnitude, exactly. */
inline dd exact_dd(i128 v) {
    const bool negative = v < 0;
    const auto u = static_cast<u128>(negative ? -v : v);
    const double h = static_cast<double>(static_cast<uint64_t>(u >> 53)) * 0x1p53;
    const double l = static_cast<double>(static_cast<uint64_t>(u & ((uint64_t{1} << 53) - 1)));
    const dd r = two_sum(h, l);
    return negative ? neg(r) : r;
}

/* Rounds up a non-negative bound computed in a few double operations. */
inline double up(double x) {
    return x * (1 + 0x1p-48);
}
// ---- the recurrence ----------------------------------------------------------

/* A value x 2^e, x a double-double, and a bound err 2^e of its distance
 * from the exact value. */
struct approx {
    dd x;
    double err = 0;
    int e = 0;
    bool known = false; // false: no bound, the element goes the exact way
};

/* The big integer's top 106 bits, truncated, as m 2^e with m in [1, 2):
 * within 2^-105 of the integer (relative). */
dd top_bits(const tavrel_bigint_t &b, i64 *e) {
    const int bits = bigint_bit_length(&b);
    const int shift = bits - 106;
    u128 t = 0;
    for (int i = 105; i >= 0; --i) {
        const i64 pos = shift + i;
        const bool bit = pos >= 0 && ((b.words[pos / 64] >> (pos % 64)) & 1);
        t = (t << 1) | (bit ? 1 : 0);
    }
    *e = shift + 105;
    return ldexp_dd(exact_dd(static_cast<i128>(t)), -105);
}

/* The seed's relative bound: five truncations and five operations. */
constexpr double kSeedError = 0x1p-96;

/* An exact value as an approx, or unknown for zero (a stopped call unwinds
 * through here). */
approx from_exact(const tavrel_exact_t &v) {
    approx a;
    if (v.is_zero) {
        a.known = true; // exactly zero
        return a;
    }
    i64 es, en, ed, eq, er;
    const dd s = top_bits(v.sum, &es), n = top_bits(v.num, &en), d = top_bits(v.den, &ed);
    const dd q = top_bits(v.sqrt_num, &eq), r = top_bits(v.sqrt_den, &er);
    dd ratio = div(q, r);
    i64 half = eq - er;
    if (half % 2 != 0) ratio = ldexp_dd(ratio, 1), --half;
    dd x = mul(div(mul(s, n), d), sqrt_dd(ratio));
    if (v.phase * v.sum_sign < 0) x = neg(x);
    const i64 e = es + en - ed + half / 2;
    // Values far outside the double-double's reach of 2^e are left to the
    // exact path: the scale is an int, and such an element cannot round to
    // a normal double anyway.
    if (e < -kScaleLimit || e > kScaleLimit) return a;
    a.x = x;
    a.e = static_cast<int>(e);
    a.err = up(kSeedError * std::fabs(x.hi) * 2);
    a.known = true;
    return a;
}

/* The row's recurrence, Schulten and Gordon's in j1, in doubled arguments
 * (t = 2j1 = first + 2k for element k):
 *   c(t) f(t + 2) = a(t) f(t) - b(t) f(t - 2),
 *   a(t) = 2 (t + 1) [(t2 (t2 + 2) - t3 (t3 + 2)) tm1 - t (t + 2) (tm3 - tm2)],
 *   b(t) = (t + 2) sqrt(P(t)),  c(t) = t sqrt(P(t + 2)),
 *   P(t) = (t^2 - (t2 - t3)^2) ((t2 + t3 + 2)^2 - t^2) (t^2 - tm1^2),
 * P vanishing at the first element and one step beyond the last, so that
 * either end starts the recurrence alone. */
struct recurrence {
    i64 tj2, tj3, tm1, tm2, tm3, first;
    long length;
    std::vector<dd> root; // sqrt(P) of elements 0 .. length, within 2 eta

    i64 t_of(long k) const { return first + 2 * i64{k}; }
    i128 p_of(i64 t) const {
        const i128 x = t * t - (tj2 - tj3) * (tj2 - tj3);
        const i128 y = (tj2 + tj3 + 2) * (tj2 + tj3 + 2) - t * t;
        const i128 z = t * t - tm1 * tm1;
        return x * y * z;
    }
    dd a_of(long k) const {
        const i64 t = t_of(k);
        const i128 q =
            i128{tj2 * (tj2 + 2) - tj3 * (tj3 + 2)} * tm1 - i128{t * (t + 2)} * (tm3 - tm2);
        return exact_dd(2 * i128{t + 1} * q);
    }
    dd b_of(long k) const { return mul(exact_dd(t_of(k) + 2), root[k]); }
    dd c_of(long k) const { return mul(exact_dd(t_of(k)), root[k + 1]); }
};

/* One step: next = (a cur - w other) / v, with its bound, all at cur's
 * scale; false where v vanishes. */
bool step(const dd &a, const dd &w, const dd &v, const approx &cur, const approx &other,
          approx *next) {
    if (v.hi == 0) return false;
    const dd x = div(add(mul(a, cur.x), neg(mul(w, other.x))), v);
    const double aa = std::fabs(a.hi), ww = std::fabs(w.hi);
    const double carried = (aa * cur.err + ww * other.err) * (1 + 8 * kEta);
    const double made = 16 * kEta * (aa * std::fabs(cur.x.hi) + ww * std::fabs(other.x.hi));
    next->x = x;
    next->err = up(up(carried + made) / (std::fabs(v.hi) * (1 - 4 * kEta)));
    next->e = cur.e;
    next->known = true;
    return true;
}

/* Brings cur and next (one scale) near 1 when they leave [2^-400, 2^400];
 * the shift may make the smaller one subnormal, which its bound absorbs. */
void rescale(approx *cur, approx *next) {
    const double big = std::max(std::fabs(cur->x.hi), std::fabs(next->x.hi));
    if (big == 0 || (big < 0x1p400 && big > 0x1p-400)) return;
    const int s = std::ilogb(big);
    for (approx *p : {cur, next}) {
        p->x = ldexp_dd(p->x, -s);
        p->err = up(std::ldexp(p->err, -s)) + 0x1p-1060;
        p->e += s;
    }
}

/* A relative bound that decides all but about one rounding in 2^17. */
constexpr double kGoodEnough = 0x1p-70;

/* v at the scale 2^e; a part shifted into the subnormals (or below) adds
 * 2^-1060 to its bound, negligible beside any value it is stepped with. */
approx at_scale(approx v, int e) {
    if (v.e == e) return v;
    const int shift = v.e - e; // both scales within kScaleLimit
    v.x = ldexp_dd(v.x, shift);
    v.err = up(std::ldexp(v.err, shift)) + 0x1p-1060;
    v.e = e;
    return v;
}

/* A pass starts again from two exact neighbours where its bound has grown
 * beyond this share of its values: the elements it still decides. */
constexpr double kRestart = 0x1p-60;
/* The fewest steps between restarts of a pass that goes on. */
constexpr long kShortestRun = 8;

/* A pass from start towards stop (dir +1 or -1), the element beyond start
 * zero: each element into out, restarted from the exact values seed(k) of
 * two neighbours where a coefficient vanishes, and (restart_on_growth)
 * where the bound grows too large, else ending there; it ends too where
 * enough(k) says another serves the rest. */
template <typename Step, typename Enough, typename Seed>
void run_pass(long start, long stop, int dir, bool restart_on_growth, std::vector<approx> *out,
              Step coefficients, Enough enough, Seed seed) {
    approx cur = seed(start), other{}; // other: the element beyond the end, zero
    if (!cur.known) return;
    other.known = true;
    other.e = cur.e;
    (*out)[start] = cur;
    long last_restart = start;
    for (long k = start; k != stop; k += dir) {
        if (((k - start) & 1023) == 0) tavrel::poll_stop();
        if (enough(k + dir)) return;
        dd a, w, v;
        coefficients(k, &a, &w, &v);
        approx next;
        bool restart = !step(a, w, v, cur, other, &next);
        if (!restart) {
            rescale(&cur, &next);
            const double scale = std::max(std::fabs(cur.x.hi), std::fabs(next.x.hi));
            restart = !(next.err <= kRestart * scale);
            if (restart && !restart_on_growth) return;
        }
        if (restart) {
            // Element k again, exactly, and its neighbour beyond; a pass
            // that would restart at almost every step ends instead.
            if (k != start && std::abs(k - last_restart) < kShortestRun) return;
            last_restart = k;
            const approx here = k == start ? cur : seed(k), there = seed(k + dir);
            if (!here.known || !there.known || (here.x.hi == 0 && there.x.hi == 0)) return;
            const int e = here.x.hi != 0 ? here.e : there.e;
            cur = at_scale(here, e);
            next = at_scale(there, e);
            rescale(&cur, &next);
            (*out)[k] = here;
        }
        (*out)[k + dir] = next;
        other = cur;
        cur = next;
    }
}

/* The rounding of an approx to T where its bound decides it: to nearest,
 * or (not nearest) within one unit in the last place of the exact value.
 * Zero only where the bound is 0, or where the value lies certainly below
 * half the least subnormal (a signed zero then, as rounding gives). */
/* The coarsest grid decide() looks at, as a power of two of the value's
 * scale. */
constexpr i64 kCoarsest = 1000;

template <typename T> bool decide(const approx &approximation, bool nearest, T *out) {
    if (!approximation.known) return false;
    if (approximation.x.hi == 0) {
        if (approximation.err != 0) return false;
        *out = T(0);
        return true;
    }
    // At the scale that brings the leading double to [1, 2), exactly.
    approx v = approximation;
    const int s = std::ilogb(v.x.hi);
    v.x = ldexp_dd(v.x, -s);
    // (A part of lo shifted into the subnormals loses at most 2^-1075.)
    v.err = up(std::ldexp(v.err, -s)) + 0x1p-1060;
    const i64 ex = i64{v.e} + s; // the value's binade
    constexpr int kDigits = std::numeric_limits<T>::digits;
    constexpr int kMinExp = std::numeric_limits<T>::min_exponent - 1; // of the least normal
    constexpr int kMaxExp = std::numeric_limits<T>::max_exponent - 2;
    if (ex > kMaxExp) return false;
    double c, half_gap;
    if (ex > kMinExp) {
        // The candidate c, the rest r = x - c (exact for double: r = lo;
        // for float, hi - c is exact and the sum rounds once).
        c = static_cast<T>(v.x.hi);
        const double unit = std::ldexp(1.0, std::ilogb(c) - kDigits + 1);
        half_gap = std::fabs(c) == std::ldexp(1.0, std::ilogb(c)) ? unit / 4 : unit / 2;
    } else {
        // The subnormals' grid (and zero): the least subnormal is
        // 2^(kMinExp - kDigits + 1), 2^k at this scale; a coarser grid than
        // 2^1000 decides the same (to zero), only more strictly.
        const i64 k = std::min<i64>(kMinExp - ex - kDigits + 1, kCoarsest);
        const double unit = std::ldexp(1.0, static_cast<int>(k));
        c = std::nearbyint(v.x.hi / unit) * unit;
        half_gap = unit / 2;
    }
    const double r = (v.x.hi - c) + v.x.lo;
    const double distance = up(std::fabs(r) + v.err);
    if (nearest ? !(distance < half_gap) : !(distance <= 2 * half_gap)) return false;
    *out = c == 0 ? std::copysign(T(0), static_cast<T>(v.x.hi))
                  : static_cast<T>(std::ldexp(c, static_cast<int>(ex)));
    return true;
}

/* A value multiplied by a double-double factor within eta of the exact
 * one, with its bound. */
approx scaled_by(const approx &v, const dd &f) {
    approx s = v;
    s.x = mul(v.x, f);
    s.err = up(v.err * std::fabs(f.hi) * (1 + 4 * kEta) + 4 * kEta * std::fabs(s.x.hi));
    return s;
}

/* The integer of a float's or a double's size. */
template <typename T> using int_of = std::conditional_t<sizeof(T) == 4, int32_t, int64_t>;

/* The exact value of an element, held for its conversion. */
struct held_exact {
    tavrel_exact_t v;
    held_exact() { tavrel_exact_init(&v); }
    ~held_exact() { tavrel_exact_free(&v); }
    held_exact(const held_exact &) = delete;
    held_exact &operator=(const held_exact &) = delete;
};

approx exact_approx(i64 t, const recurrence &r) {
    held_exact h;
    wigner3j_exact(static_cast<int>(t), static_cast<int>(r.tj2), static_cast<int>(r.tj3),
                   static_cast<int>(r.tm1), static_cast<int>(r.tm2), static_cast<int>(r.tm3), &h.v);
    return from_exact(h.v);
}

double relative_bound(const approx &a) {
    if (!a.known) return INFINITY;
    if (a.x.hi == 0) return a.err == 0 ? 0 : INFINITY;
    return a.err / std::fabs(a.x.hi);
}

/* The row (tj1 tj2 tj3; -tm2-tm3 tm2 tm3) for tj1 = first, first + 2, ...:
 * its first count elements into out, each from the recurrence run from
 * either end where its bound decides the rounding, times factor(k), else
 * by exact(k). */
template <typename T, typename Factor, typename Exact>
void recur_row(row_shape s, i64 tj2, i64 tj3, i64 tm2, i64 tm3, T *out, size_t count, bool nearest,
               Factor factor, Exact exact) {
    const long n = s.length;
    recurrence r{tj2, tj3, -tm2 - tm3, tm2, tm3, s.first, n, std::vector<dd>(n + 1)};
    for (long k = 0; k <= n; ++k) {
        if ((k & 1023) == 0) tavrel::poll_stop();
        r.root[k] = sqrt_dd(exact_dd(r.p_of(r.t_of(k))));
    }
    std::vector<approx> forward(n), backward(n);
    const auto seed_at = [&](long k) { return exact_approx(r.t_of(k), r); };
    // The forward pass restarts only where a coefficient vanishes: where its
    // bound grows, the row may decay towards its far end, which only the
    // backward pass follows stably; that one restarts where it must.
    run_pass(
        0, n - 1, 1, false, &forward,
        [&](long k, dd *a, dd *w, dd *v) { *a = r.a_of(k), *w = r.b_of(k), *v = r.c_of(k); },
        [](long) { return false; }, seed_at);
    // Where the forward pass is already that good, it serves the rest; it
    // may serve the whole row, and then the other end's value is not needed.
    const auto enough = [&](long k) {
        return forward[k].x.hi != 0 && relative_bound(forward[k]) <= kGoodEnough;
    };
    if (n > 1 && !enough(n - 1))
        run_pass(
            n - 1, 0, -1, true, &backward,
            [&](long k, dd *a, dd *w, dd *v) { *a = r.a_of(k), *w = r.c_of(k), *v = r.b_of(k); },
            enough, seed_at);
    for (size_t k = 0; k < count; ++k) {
        const approx &f = forward[k], &b = backward[k];
        const approx &best = relative_bound(f) <= relative_bound(b) ? f : b;
        const auto i = static_cast<long>(k);
        if (!decide(factor(i, best), nearest, &out[k])) {
            if ((k & 63) == 0) tavrel::poll_stop();
            out[k] = exact(i);
            continue;
        }
#if defined(TAVREL_CHECKS)
        // The bound's promise, against the correctly rounded value.
        const T want = exact(i);
        TAVREL_ASSERT(nearest ? std::bit_cast<std::make_unsigned_t<int_of<T>>>(out[k]) ==
                                    std::bit_cast<std::make_unsigned_t<int_of<T>>>(want)
                              : out[k] == want || std::nextafter(want, out[k]) == out[k]);
#endif
    }
}

/* The checks of a row, then the row under a guard: its answer. */
template <typename T, typename Fill>
long fill_row(row_shape s, int tj2, int tj3, int tm2, int tm3, T *out, size_t n, int *first,
              Fill fill) {
    if (!out && n > 0) return TAVREL_ROW_INVALID;
    if (first) *first = static_cast<int>(s.first);
    if (s.length == 0) return 0;
    // Far beyond the table, the sums of the arguments could leave an int.
    if (i64{tj2} + tj3 > kFarBeyond) return -long{TAVREL_LIMIT_FACTORIAL};
    if (const long verdict = limit_answer(tj2 + tj3, tj2, tj3, -tm2 - tm3, tm2, tm3))
        return verdict;
    const size_t count = std::min(n, static_cast<size_t>(s.length));
    return tavrel::guarded(kFailed, [&] {
        if (count > 0) fill(out, count);
        return s.length;
    });
}

/* The answer of a guarded row that failed: why, from the call's status. */
long failure_answer(long answer) {
    if (answer != kFailed) return answer;
    // The status stays for tavrel_call_status, as after any failed call.
    return tavrel::this_thread_calls().failed == TAVREL_CALL_OUT_OF_MEMORY
               ? TAVREL_ROW_OUT_OF_MEMORY
               : TAVREL_ROW_STOPPED;
}

/* The exact path of an element of T: correctly rounded, which the default
 * promise allows too. */
template <typename T> T exact_3j(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3) {
    if constexpr (std::is_same_v<T, float>)
        return wigner3j_cr_f(tj1, tj2, tj3, tm1, tm2, tm3);
    else
        return wigner3j_cr(tj1, tj2, tj3, tm1, tm2, tm3);
}
template <typename T> T exact_cg(int tj1, int tm1, int tj2, int tm2, int tJ, int tM) {
    if constexpr (std::is_same_v<T, float>)
        return clebsch_gordan_cr_f(tj1, tm1, tj2, tm2, tJ, tM);
    else
        return clebsch_gordan_cr(tj1, tm1, tj2, tm2, tJ, tM);
}

template <typename T>
long wigner3j_row(int tj2, int tj3, int tm2, int tm3, T *out, size_t n, int *first, bool nearest) {
    const row_shape s = shape_3j(tj2, tj3, tm2, tm3);
    return failure_answer(fill_row(s, tj2, tj3, tm2, tm3, out, n, first, [&](T *o, size_t count) {
        const int tm1 = -tm2 - tm3; // |tm2 + tm3| <= tj2 + tj3 in a non-empty row
        recur_row(
            s, tj2, tj3, tm2, tm3, o, count, nearest, [](long, const approx &v) { return v; },
            [&](long k) {
                return exact_3j<T>(static_cast<int>(s.first + 2 * k), tj2, tj3, tm1, tm2, tm3);
            });
    }));
}

/* <j1 m1; j2 m2 | J, m1 + m2> = (-1)^(j1 - j2 + M) sqrt(2J + 1) (J j1 j2; -M m1 m2): the
 * row over J is a 3j row times those factors. */
template <typename T>
long clebsch_gordan_row(int tj1, int tm1, int tj2, int tm2, T *out, size_t n, int *first,
                        bool nearest) {
    const row_shape s = shape_3j(tj1, tj2, tm1, tm2);
    return failure_answer(fill_row(s, tj1, tj2, tm1, tm2, out, n, first, [&](T *o, size_t count) {
        const int tM = tm1 + tm2;
        const double sign = ((i64{tj1} - tj2 + tM) / 2) % 2 != 0 ? -1.0 : 1.0;
        recur_row(
            s, tj1, tj2, tm1, tm2, o, count, nearest,
            [&](long k, const approx &v) {
                if (!v.known) return v;
                const dd root = sqrt_dd(exact_dd(s.first + 2 * i64{k} + 1));
                return scaled_by(v, {sign * root.hi, sign * root.lo});
            },
            [&](long k) {
                return exact_cg<T>(tj1, tm1, tj2, tm2, static_cast<int>(s.first + 2 * k), tM);
            });
    }));
}

} // namespace

extern "C" {

long tavrel_wigner3j_row(int tj2, int tj3, int tm2, int tm3, double *out, size_t n,
                         int *first_tj1) {
    return wigner3j_row(tj2, tj3, tm2, tm3, out, n, first_tj1, false);
}
long tavrel_wigner3j_row_cr(int tj2, int tj3, int tm2, int tm3, double *out, size_t n,
                            int *first_tj1) {
    return wigner3j_row(tj2, tj3, tm2, tm3, out, n, first_tj1, true);
}
long tavrel_wigner3j_row_f(int tj2, int tj3, int tm2, int tm3, float *out, size_t n,
                           int *first_tj1) {
    return wigner3j_row(tj2, tj3, tm2, tm3, out, n, first_tj1, false);
}
long tavrel_wigner3j_row_cr_f(int tj2, int tj3, int tm2, int tm3, float *out, size_t n,
                              int *first_tj1) {
    return wigner3j_row(tj2, tj3, tm2, tm3, out, n, first_tj1, true);
}

long tavrel_clebsch_gordan_row(int tj1, int tm1, int tj2, int tm2, double *out, size_t n,
                               int *first_tJ) {
    return clebsch_gordan_row(tj1, tm1, tj2, tm2, out, n, first_tJ, false);
}
long tavrel_clebsch_gordan_row_cr(int tj1, int tm1, int tj2, int tm2, double *out, size_t n,
                                  int *first_tJ) {
    return clebsch_gordan_row(tj1, tm1, tj2, tm2, out, n, first_tJ, true);
}
long tavrel_clebsch_gordan_row_f(int tj1, int tm1, int tj2, int tm2, float *out, size_t n,
                                 int *first_tJ) {
    return clebsch_gordan_row(tj1, tm1, tj2, tm2, out, n, first_tJ, false);
}
long tavrel_clebsch_gordan_row_cr_f(int tj1, int tm1, int tj2, int tm2, float *out, size_t n,
                                    int *first_tJ) {
    return clebsch_gordan_row(tj1, tm1, tj2, tm2, out, n, first_tJ, true);
}

} // extern "C"
