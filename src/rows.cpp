// Whole rows of coefficients along one momentum: 3j symbols and
// Clebsch-Gordan coefficients over j1 (resp. J), 6j symbols over j1, and
// Gaunt coefficients over l3, by Schulten and Gordon's three-term
// recurrences, with a rigorous bound on every element.
//
// A row's recurrence  c_k x_{k+1} = a_k x_k - b_k x_{k-1}  has an outer
// coefficient that vanishes one step beyond either end, so that either end
// starts it alone.  It runs in double-double forwards from the first element
// and, where the forward pass loses its accuracy (a row decaying towards its
// far end, which only the backward direction follows stably), backwards from
// the last, each started from 1.  The two passes meet at an element both
// hold well; their ratio there scales the backward one to the forward one.
// The row is then normalised by its orthogonality sum  sum_k w_k x_k^2 = 1
// (3j: w = 2 j1 + 1; 6j: w = (2 j1 + 1)(2 j4 + 1)) and signed by its last
// element, whose sign the closed form of a stretched symbol gives.  Rows
// where this cannot be done with a small bound (the passes never meet well,
// the last element's sign undecided) take the seeded way instead: both
// passes started from exact end values, and restarted from the exact values
// of two neighbours where they lose their accuracy.
//
// Error analysis.  Each double-double operation (sum, product, quotient,
// square root) is within eta = 2^-100 of its exact result, relative (the
// algorithms' bounds are a few 2^-106).  The coefficients: a_k is an exact
// integer; b_k and c_k are small integers times the square root of a
// radicand exact or within eta, so within 3 eta; the quotients A = a/c,
// B = b/c (forwards; a/b and c/b backwards) within 8 eta.  One step
//     x' = A x - B y,
// a compensated pair (step()), makes an error of its own within
// 16 eta (|A x| + |B y| + |x'|) and a few units of the trailing doubles'
// products; the errors it carries follow the recurrence itself and are
// bounded in the norm the step nearly preserves (energy_bound).  A pass
// ends where its bound exceeds 2^-60 of its values.  A row whose a
// vanishes everywhere (all m zero) is a product every other element
// (two_step_pass).  The meeting element's ratio is within the sum of the
// two relative bounds; the magnitudes are taken from leading doubles, and
// each bound, evaluated in a few double operations, is rounded up by a
// factor 1 + 2^-48, which covers both and the products of relative bounds
// that the compositions add.  The normalisation sum S of the assembled
// values v_k (bounds e_k) lies within
//     dS = sum_k w_k (2 |v_k| e_k + e_k^2) + 4 (n + 2) eta S
// of the exact one, so 1/sqrt(S) is within dS/S (the square root halves
// it) plus 4 eta.  Values are rescaled by powers of two to stay within
// [2^-400, 2^400], the scale kept as a separate exponent, so that no
// element underflows before its rounding; a value shifted below 2^-900
// adds 2^-1000 to its bound for what the subnormals may lose.
//
// Rounding.  With c the leading double rounded to the format and r = x - c,
// the exact value lies within |r| + E of c: it rounds to c when that is
// below half the gap to c's neighbours (a quarter of c's unit on both sides
// when c is a power of two), and c is within one unit of it when that is at
// most twice as much; both roundings then give c.  Below the normal range
// the candidate is taken on the subnormals' grid (zero below half the
// least subnormal).  An element that the bound cannot decide, and a zero
// that is not exact in the recurrence, is evaluated by the correctly
// rounded scalar function instead, whatever the rounding asked for: the
// default rows' promise holds for it too.
//
// The double-double products use a fused multiply-add where the processor
// has one (a separate instantiation, chosen at run time) and Dekker's
// product elsewhere; both are exact, so the rows are the same bits.
//
// A row's limits are those of its last element: the factorial bound grows
// with the row's momentum, and the last element is never excluded by the
// selection rules, so its verdict is the row's.

#include "basics.h"
#include "calls.h"
#include "gaunt.h"
#include "scratch.h"
#include "tavrel_arithmetic.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

using i64 = int64_t;
__extension__ typedef __int128 i128;
__extension__ typedef unsigned __int128 u128;

/* A row's doubled first momentum and length; length 0 where no momentum
 * satisfies the selection rules. */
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

/* The j1 of {j1 j2 j3; j4 j5 j6} that both triads (j1 j2 j3) and
 * (j1 j5 j6) allow. */
row_shape shape_6j(i64 tj2, i64 tj3, i64 tj5, i64 tj6) {
    row_shape s;
    s.first = std::max(std::llabs(tj2 - tj3), std::llabs(tj5 - tj6));
    const i64 last = std::min(tj2 + tj3, tj5 + tj6);
    if (std::min({tj2, tj3, tj5, tj6}) < 0 || (tj2 + tj3 - tj5 - tj6) % 2 != 0 || last < s.first)
        return s;
    s.length = static_cast<long>((last - s.first) / 2 + 1);
    return s;
}

bool triad(i64 a, i64 b, i64 c) {
    return c >= std::llabs(a - b) && c <= a + b && (a + b + c) % 2 == 0;
}

/* A guarded row that stopped or ran out of memory, before its reason. */
constexpr long kFailed = LONG_MIN;
/* A doubled momentum sum whose row is certainly beyond the factorial table. */
constexpr i64 kFarBeyond = 2 * i64{TAVREL_MAX_FACTORIAL_ARG};
/* The scales 2^e of the recurrence stay within these. */
constexpr i64 kScaleLimit = i64{1} << 30;

long limit_answer(int verdict) {
    return verdict ? -static_cast<long>(verdict) : 0;
}

// ---- double-double arithmetic ------------------------------------------------
//
// hi + lo with |lo| <= ulp(hi)/2: every operation below returns such a pair
// within eta of the exact result (relative), by the classical error-free
// transformations (Knuth's sum; the exact product by a fused multiply-add
// where Fma, else Dekker's; the library is built without contraction).

/* The relative error that bounds each double-double operation here. */
constexpr double kEta = 0x1p-100;

/* (Not zeroed by default, so that the blocks of quotients cost nothing
 * to declare.) */
struct dd {
    double hi, lo;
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
template <bool Fma> inline dd two_prod(double a, double b) {
    const double p = a * b;
    if constexpr (Fma) {
        return {p, std::fma(a, b, -p)};
    } else {
        constexpr double kSplitter = 134217729.0; // 2^27 + 1
        const double ta = kSplitter * a, tb = kSplitter * b;
        const double ah = ta - (ta - a), al = a - ah, bh = tb - (tb - b), bl = b - bh;
        return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
    }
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
template <bool Fma> inline dd mul(dd a, dd b) {
    dd p = two_prod<Fma>(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return fast_two_sum(p.hi, p.lo);
}
/* b times a double t (Joldes, Muller and Popescu's DWTimesFP, within
 * 2 u^2, u = 2^-53). */
template <bool Fma> inline dd mul_double(dd b, double t) {
    const dd c = two_prod<Fma>(b.hi, t);
    const dd h = fast_two_sum(c.hi, b.lo * t);
    return fast_two_sum(h.hi, h.lo + c.lo);
}
/* a / b by their DWDivDW2, within 15 u^2 + 56 u^3. */
template <bool Fma> inline dd div(dd a, dd b) {
    const double th = a.hi / b.hi;
    const dd r = mul_double<Fma>(b, th);
    const double delta = (a.hi - r.hi) + (a.lo - r.lo);
    return fast_two_sum(th, delta / b.hi);
}
/* The square root, one Newton correction of the double's: a.hi - s^2 is
 * exact (s^2 lies within a unit of a.hi), and the correction's few
 * roundings are within u^2. */
template <bool Fma> inline dd sqrt_dd(dd a) {
    if (a.hi == 0) return {};
    const double s = std::sqrt(a.hi);
    const dd p = two_prod<Fma>(s, s);
    return fast_two_sum(s, (((a.hi - p.hi) - p.lo) + a.lo) / (2 * s));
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
/* An integer below 2^106 in magnitude exactly; larger ones within eta. */
inline dd exact_dd(i128 v) {
    const bool negative = v < 0;
    const auto u = static_cast<u128>(negative ? -v : v);
    const double h = static_cast<double>(static_cast<uint64_t>(u >> 53)) * 0x1p53;
    const double l = static_cast<double>(static_cast<uint64_t>(u & ((uint64_t{1} << 53) - 1)));
    const dd r = fast_two_sum(h, l); // h is 0 or a multiple of 2^53 above l
    return negative ? neg(r) : r;
}

/* Rounds up a non-negative bound computed in a few double operations. */
inline double up(double x) {
    return x * (1 + 0x1p-48);
}

// ---- values with bounds ------------------------------------------------------

/* A value x 2^e, x a double-double, and a bound err 2^e of its distance
 * from the exact value. */
struct approx {
    dd x{};
    double err = 0;
    int e = 0;
    bool known = false; // false: no bound, the element goes the exact way
};

double relative_bound(const approx &a) {
    if (!a.known) return INFINITY;
    if (a.x.hi == 0) return a.err == 0 ? 0 : INFINITY;
    return a.err / std::fabs(a.x.hi);
}

/* A relative bound that decides all but about one rounding in 2^17. */
constexpr double kGoodEnough = 0x1p-70;

bool good(const approx &a) {
    return a.known && a.x.hi != 0 && a.err <= kGoodEnough * std::fabs(a.x.hi);
}

/* v times a factor f 2^fe whose relative bound is rho (f within eta of the
 * product of the two when rho is 0). */
template <bool Fma> approx times(const approx &v, const dd &f, int fe, double rho) {
    approx s = v;
    s.x = mul<Fma>(v.x, f);
    s.e = v.e + fe;
    s.err = up(v.err * std::fabs(f.hi) * (1 + rho) + (rho + 2 * kEta) * std::fabs(s.x.hi));
    return s;
}

/* The product of two values, with its bound. */
template <bool Fma> approx product(const approx &a, const approx &b) {
    approx p;
    p.known = a.known && b.known;
    p.x = mul<Fma>(a.x, b.x);
    p.e = a.e + b.e;
    const double x = std::fabs(a.x.hi), y = std::fabs(b.x.hi);
    p.err = up(x * b.err + y * a.err + a.err * b.err + 2 * kEta * std::fabs(p.x.hi));
    return p;
}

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

/* An exact value as an approx, or unknown for one far beyond the scales. */
approx from_exact(const tavrel_exact_t &v) {
    approx a;
    if (v.is_zero) {
        a.known = true; // exactly zero
        return a;
    }
    i64 es, en, ed, eq, er;
    const dd s = top_bits(v.sum, &es), n = top_bits(v.num, &en), d = top_bits(v.den, &ed);
    const dd q = top_bits(v.sqrt_num, &eq), r = top_bits(v.sqrt_den, &er);
    dd ratio = div<false>(q, r);
    i64 half = eq - er;
    if (half % 2 != 0) ratio = ldexp_dd(ratio, 1), --half;
    dd x = mul<false>(div<false>(mul<false>(s, n), d), sqrt_dd<false>(ratio));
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

/* The exact value of an element, held for its conversion. */
struct held_exact {
    tavrel_exact_t v;
    held_exact() { tavrel_exact_init(&v); }
    ~held_exact() { tavrel_exact_free(&v); }
    held_exact(const held_exact &) = delete;
    held_exact &operator=(const held_exact &) = delete;
};

template <typename Fn> approx exact_approx(Fn exact) {
    held_exact h;
    exact(&h.v);
    return from_exact(h.v);
}

/* A vector of this thread's, kept for its next rows so that long rows do
 * not fault their pages in again at every call: taken from the thread's
 * few spare ones, handed back (emptied, its capacity kept) at the end. */
template <typename T> class pooled {
    static constexpr size_t kSpares = 4;
    /* Whether this thread's spares exist: a plain flag, which outlives
     * them at the thread's end (where tavrel_thread_cleanup may run after
     * they are gone). */
    static bool &alive() {
        thread_local bool flag = false;
        return flag;
    }
    struct spare_list {
        std::vector<std::vector<T>> v;
        spare_list() {
            v.reserve(kSpares); // so that handing back never allocates
            alive() = true;
        }
        ~spare_list() { alive() = false; }
    };
    static std::vector<std::vector<T>> &spares() {
        thread_local spare_list spare;
        return spare.v;
    }
    std::vector<T> v_;

  public:
    pooled() {
        auto &spare = spares();
        if (!spare.empty()) v_ = std::move(spare.back()), spare.pop_back();
    }
    pooled(pooled &&other) noexcept : v_(std::move(other.v_)) {}
    pooled &operator=(pooled &&) = delete;
    ~pooled() {
        auto &spare = spares();
        if (v_.capacity() > 0 && spare.size() < kSpares) {
            v_.clear();
            spare.push_back(std::move(v_));
        }
    }
    /* Frees the thread's spares (none is taken while this runs). */
    static void release() {
        if (alive()) spares().clear();
    }

    std::vector<T> &operator*() { return v_; }
    const std::vector<T> &operator*() const { return v_; }
    std::vector<T> *operator->() { return &v_; }
    const std::vector<T> *operator->() const { return &v_; }
};

// ---- the recurrences ---------------------------------------------------------
//
// A row's recurrence: a_k exact; b_k = bf_k root_k and c_k = cf_k root_{k+1}
// with bf, cf exact doubles and root_k the square root of the radicand at
// element k, which vanishes at element 0 and at element n.

/* (j1 j2 j3; -m2-m3 m2 m3) over j1, doubled (t = 2 j1 = first + 2k):
 *   t sqrt(P(t + 2)) f(t + 2) = a(t) f(t) - (t + 2) sqrt(P(t)) f(t - 2),
 *   a(t) = 2 (t + 1) [(t2 (t2 + 2) - t3 (t3 + 2)) tm1 - t (t + 2) (tm3 - tm2)],
 *   P(t) = (t^2 - (t2 - t3)^2) ((t2 + t3 + 2)^2 - t^2) (t^2 - tm1^2). */
struct three_j_row {
    i64 tj2, tj3, tm2, tm3, first;
    long n;

    i64 tm1() const { return -tm2 - tm3; }
    i64 t_of(long k) const { return first + 2 * i64{k}; }
    // In doubles, cheaper than in 128-bit integers: within the tables
    // (t < 2^16) each factor of P is an exact double below 2^33, the first
    // two's product exact, the third's within 2 u^2; a's bracket is an
    // exact double below 2^50 and its product by 2(t + 1) exact.
    double t_at(long k) const { return static_cast<double>(first) + 2 * static_cast<double>(k); }
    template <bool Fma> dd radicand(long k) const {
        const double t = t_at(k), d = static_cast<double>(tj2 - tj3);
        const double s = static_cast<double>(tj2 + tj3 + 2), m1 = static_cast<double>(tm1());
        const double x = t * t - d * d, y = s * s - t * t, z = t * t - m1 * m1;
        return mul_double<Fma>(two_prod<Fma>(x, y), z);
    }
    template <bool Fma> dd a_of(long k) const {
        const double t = t_at(k);
        const double u23 = static_cast<double>(tj2 * (tj2 + 2) - tj3 * (tj3 + 2));
        const double q =
            u23 * static_cast<double>(tm1()) - t * (t + 2) * static_cast<double>(tm3 - tm2);
        return two_prod<Fma>(2 * (t + 1), q);
    }
    double bf(long k) const { return static_cast<double>(t_of(k) + 2); }
    double cf(long k) const { return static_cast<double>(t_of(k)); }
    double weight(long k) const { return static_cast<double>(t_of(k) + 1); }
    /* Where all m vanish, so does a: every other element is zero. */
    bool alternates() const { return tm2 == 0 && tm3 == 0; }
    /* The last element, stretched, has the sign (-1)^(j2 - j3 - m1). */
    int last_sign() const { return ((tj2 - tj3 - tm1()) / 2) % 2 != 0 ? -1 : 1; }
    approx seed(long k) const {
        return exact_approx([&](tavrel_exact_t *v) {
            wigner3j_exact(static_cast<int>(t_of(k)), static_cast<int>(tj2), static_cast<int>(tj3),
                           static_cast<int>(tm1()), static_cast<int>(tm2), static_cast<int>(tm3),
                           v);
        });
    }
};

/* {j1 j2 j3; j4 j5 j6} over j1, doubled (t = 2 j1), Schulten and Gordon's
 * recurrence times 32:
 *   t sqrt(Q(t + 2)) f(t + 2) = -2 (t + 1) G(t) f(t) - (t + 2) sqrt(Q(t)) f(t - 2),
 *   Q(t) = (t^2 - (t2 - t3)^2) ((t2 + t3 + 2)^2 - t^2)
 *          (t^2 - (t5 - t6)^2) ((t5 + t6 + 2)^2 - t^2),
 *   G(t) = u (-u + u2 + u3 - 2 u4) + u5 (u + u2 - u3) + u6 (u - u2 + u3),
 * u = t (t + 2) and ui = ti (ti + 2). */
struct six_j_row {
    i64 tj2, tj3, tj4, tj5, tj6, first;
    long n;

    i64 t_of(long k) const { return first + 2 * i64{k}; }
    static i128 pair(i64 t, i64 ta, i64 tb) {
        return i128{t * t - (ta - tb) * (ta - tb)} * ((ta + tb + 2) * (ta + tb + 2) - t * t);
    }
    template <bool Fma> dd radicand(long k) const {
        const i64 t = t_of(k);
        // Each factor below 2^64 within the tables, exact; the product
        // within eta.
        return mul<Fma>(exact_dd(pair(t, tj2, tj3)), exact_dd(pair(t, tj5, tj6)));
    }
    template <bool> dd a_of(long k) const {
        const i64 t = t_of(k);
        const i128 u = t * (t + 2), u2 = tj2 * (tj2 + 2), u3 = tj3 * (tj3 + 2);
        const i128 u4 = tj4 * (tj4 + 2), u5 = tj5 * (tj5 + 2), u6 = tj6 * (tj6 + 2);
        const i128 g = u * (-u + u2 + u3 - 2 * u4) + u5 * (u + u2 - u3) + u6 * (u - u2 + u3);
        return exact_dd(-2 * (t + 1) * g);
    }
    double bf(long k) const { return static_cast<double>(t_of(k) + 2); }
    double cf(long k) const { return static_cast<double>(t_of(k)); }
    double weight(long k) const { return static_cast<double>((t_of(k) + 1) * (tj4 + 1)); }
    bool alternates() const { return false; }
    /* The last element, stretched, has the sign (-1)^(j2 + j3 + j5 + j6). */
    int last_sign() const { return ((tj2 + tj3 + tj5 + tj6) / 2) % 2 != 0 ? -1 : 1; }
    approx seed(long k) const {
        return exact_approx([&](tavrel_exact_t *v) {
            wigner6j_exact(static_cast<int>(t_of(k)), static_cast<int>(tj2), static_cast<int>(tj3),
                           static_cast<int>(tj4), static_cast<int>(tj5), static_cast<int>(tj6), v);
        });
    }
};

/* The quotients a/v and b/v, by one reciprocal of v's leading double and
 * a correction each (a division's residual, as in DWDivDW2): each within
 * 8 u^2 of the exact quotient of its double-doubles, below eta. */
template <bool Fma>
inline void quotient_pair(const dd &a, const dd &b, const dd &v, dd *qa, dd *qb) {
    const double r = 1 / v.hi;
    const auto one = [&](const dd &x) {
        const double q = x.hi * r;
        const dd p = mul_double<Fma>(v, q);
        return fast_two_sum(q, ((x.hi - p.hi) + (x.lo - p.lo)) * r);
    };
    *qa = one(a);
    *qb = one(b);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The 3j rows' roots and quotients four elements at a time: the same
// operations as sqrt_dd, mul_double and quotient_pair with a fused
// multiply-add, lane by lane, so the same bits.
namespace lanes {

using v4 = double __attribute__((vector_size(32)));
struct dd4 {
    v4 hi, lo;
};

[[gnu::target("avx2,fma")]] inline v4 fma4(v4 a, v4 b, v4 c) {
    return _mm256_fmadd_pd(a, b, c);
}
[[gnu::target("avx2,fma")]] inline dd4 fast_two_sum4(v4 a, v4 b) {
    const v4 s = a + b;
    return {s, b - (s - a)};
}
[[gnu::target("avx2,fma")]] inline dd4 two_prod4(v4 a, v4 b) {
    const v4 p = a * b;
    return {p, fma4(a, b, -p)};
}
[[gnu::target("avx2,fma")]] inline dd4 mul_double4(dd4 b, v4 t) {
    const dd4 c = two_prod4(b.hi, t);
    const dd4 h = fast_two_sum4(c.hi, b.lo * t);
    return fast_two_sum4(h.hi, h.lo + c.lo);
}
[[gnu::target("avx2,fma")]] inline dd4 quotient4(dd4 x, dd4 v, v4 r) {
    const v4 q = x.hi * r;
    const dd4 p = mul_double4(v, q);
    return fast_two_sum4(q, ((x.hi - p.hi) + (x.lo - p.lo)) * r);
}
/* sqrt_dd's steps; a zero radicand gives zero, as there. */
[[gnu::target("avx2,fma")]] inline dd4 sqrt4(dd4 a) {
    const v4 s = _mm256_sqrt_pd(a.hi);
    const dd4 p = two_prod4(s, s);
    const dd4 r = fast_two_sum4(s, (((a.hi - p.hi) - p.lo) + a.lo) / (2 * s));
    const v4 zero = {0, 0, 0, 0};
    const auto nonzero = a.hi != zero;
    return {nonzero ? r.hi : zero, nonzero ? r.lo : zero};
}

/* The elements k0 + dir i, i < 4, of a row's t = first + 2k. */
[[gnu::target("avx2,fma")]] inline v4 t_lanes(const three_j_row &r, long k0, int dir) {
    const double t = r.t_at(k0), d = 2.0 * dir;
    return v4{t, t + d, t + 2 * d, t + 3 * d};
}

[[gnu::target("avx2,fma")]] inline dd4 load(const dd *p, long k0, int dir) {
    const dd &a = p[k0], &b = p[k0 + dir], &c = p[k0 + 2 * dir], &d = p[k0 + 3 * dir];
    return {v4{a.hi, b.hi, c.hi, d.hi}, v4{a.lo, b.lo, c.lo, d.lo}};
}

[[gnu::target("avx2,fma")]] inline void store(dd4 x, dd *p) {
    for (int i = 0; i < 4; ++i) p[i] = {x.hi[i], x.lo[i]};
}

/* three_j_row's radicands' square roots of elements from .. to - 1. */
[[gnu::target("avx2,fma")]] void roots(const three_j_row &r, long from, long to, dd *root) {
    const v4 d = v4{1, 1, 1, 1} * static_cast<double>(r.tj2 - r.tj3);
    const v4 s = v4{1, 1, 1, 1} * static_cast<double>(r.tj2 + r.tj3 + 2);
    const v4 m1 = v4{1, 1, 1, 1} * static_cast<double>(r.tm1());
    long k = from;
    for (; k + 4 <= to; k += 4) {
        const v4 t = t_lanes(r, k, 1);
        const v4 x = t * t - d * d, y = s * s - t * t, z = t * t - m1 * m1;
        store(sqrt4(mul_double4(two_prod4(x, y), z)), root + k);
    }
    for (; k < to; ++k) root[k] = sqrt_dd<true>(r.radicand<true>(k));
}

/* three_j_row's quotients of the steps from k = from + dir i, i < count,
 * as coefficients::quotients gives them. */
[[gnu::target("avx2,fma")]] void quotients(const three_j_row &r, const dd *root, long from, int dir,
                                           long count, dd *A, dd *B) {
    const v4 u23 = v4{1, 1, 1, 1} * static_cast<double>(r.tj2 * (r.tj2 + 2) - r.tj3 * (r.tj3 + 2));
    const v4 m1 = v4{1, 1, 1, 1} * static_cast<double>(r.tm1());
    const v4 dm = v4{1, 1, 1, 1} * static_cast<double>(r.tm3 - r.tm2);
    long i = 0;
    for (; i + 4 <= count; i += 4) {
        const long k = from + dir * i;
        const v4 t = t_lanes(r, k, dir);
        const dd4 a = two_prod4(2 * (t + 1), u23 * m1 - t * (t + 2) * dm);
        const dd4 b = mul_double4(load(root, k, dir), t + 2);
        const dd4 c = mul_double4(load(root, k + 1, dir), t);
        const dd4 &v = dir > 0 ? c : b;
        const v4 inv = 1 / v.hi;
        store(quotient4(a, v, inv), A + i);
        store(quotient4(dir > 0 ? b : c, v, inv), B + i);
    }
    for (; i < count; ++i) {
        const long k = from + dir * i;
        const dd a = r.a_of<true>(k);
        const dd b = mul_double<true>(root[k], r.bf(k)), c = mul_double<true>(root[k + 1], r.cf(k));
        quotient_pair<true>(a, dir > 0 ? b : c, dir > 0 ? c : b, &A[i], &B[i]);
    }
}

} // namespace lanes
#endif

/* A row's coefficients, the square roots computed once. */
template <bool Fma, typename Row> struct coefficients {
    const Row &row;
    pooled<dd> root; // of elements 0 .. n

    static constexpr bool kLanes =
#if defined(__x86_64__) && defined(__GNUC__)
        Fma && std::is_same_v<Row, three_j_row>;
#else
        false;
#endif

    explicit coefficients(const Row &r) : row(r) {
        root->resize(static_cast<size_t>(r.n) + 1);
        for (long k = 0; k <= r.n; k += 1024) {
            tavrel::poll_stop();
            const long to = std::min(k + 1024, r.n + 1);
#if defined(__x86_64__) && defined(__GNUC__)
            if constexpr (kLanes) {
                lanes::roots(r, k, to, root->data());
                continue;
            }
#endif
            for (long j = k; j < to; ++j) (*root)[j] = sqrt_dd<Fma>(r.template radicand<Fma>(j));
        }
    }
    dd a(long k) const { return row.template a_of<Fma>(k); }
    dd b(long k) const { return mul_double<Fma>((*root)[k], row.bf(k)); }
    dd c(long k) const { return mul_double<Fma>((*root)[k + 1], row.cf(k)); }
    /* Whether the step from element k in direction dir divides by zero. */
    bool vanishes(long k, int dir) const {
        return dir > 0 ? row.cf(k) == 0 || (*root)[k + 1].hi == 0 : (*root)[k].hi == 0;
    }
    /* The quotients of the steps from the elements k = from + dir i,
     * i < count, into A[i] and B[i]: forwards a/c and b/c, backwards a/b
     * and c/b, a block ahead of the steps, whose chain they then do not
     * hold up. */
    void quotients(long from, int dir, long count, dd *A, dd *B) const {
#if defined(__x86_64__) && defined(__GNUC__)
        if constexpr (kLanes) return lanes::quotients(row, root->data(), from, dir, count, A, B);
#endif
        if (dir > 0) {
            for (long i = 0; i < count; ++i)
                quotient_pair<Fma>(a(from + i), b(from + i), c(from + i), &A[i], &B[i]);
        } else {
            for (long i = 0; i < count; ++i)
                quotient_pair<Fma>(a(from - i), c(from - i), b(from - i), &A[i], &B[i]);
        }
    }
};

// ---- the passes --------------------------------------------------------------

/* One step of the compensated recurrence: next = A cur - B other, and the
 * bound of the error the step makes, with cur, other and next pairs h + l that are not renormalised
 * (the leading doubles follow the plain recurrence; the trailing ones gather its rounding errors,
 * exactly found, and the coefficients' trailing parts), so that the step's dependency chains are a
 * plain double's.  With p = Ah xh, q = Bh yh and s = p - q, the exact A x - B y is s plus the seven
 * terms summed into l, less Al xl - Bl yl; that sum's eight roundings and its two rounded products
 * (together below 32 u^2 (|p| + |q| + |s|) and 10 u (|Ah xl| + |Bh yl|)), the two terms left out
 * (below u |Ah xl| and u |Bh yl|) and the coefficients' own errors (8 eta, relative) lie within 16
 * eta (|p| + |q| + |s|) + 16 u (|Ah xl| + |Bh yl|). */
template <bool Fma> approx step(const dd &A, const dd &B, const approx &cur, const approx &other) {
    const double p = A.hi * cur.x.hi, q = B.hi * other.x.hi;
    const dd ep = two_prod<Fma>(A.hi, cur.x.hi), eq = two_prod<Fma>(B.hi, other.x.hi);
    const dd sum = two_sum(p, -q);
    const double ax = A.hi * cur.x.lo, by = B.hi * other.x.lo;
    approx next;
    next.x.hi = sum.hi;
    next.x.lo = ((((ep.lo - eq.lo) + sum.lo) + (A.lo * cur.x.hi - B.lo * other.x.hi)) + ax) - by;
    // The step's own error, before the carried ones: energy_bound adds them.
    next.err = up(16 * kEta * (std::fabs(p) + std::fabs(q) + std::fabs(sum.hi)) +
                  0x1p-49 * (std::fabs(ax) + std::fabs(by)));
    next.e = cur.e;
    next.known = true;
    return next;
}

/* The bound of the errors a pass carries.  They follow the recurrence
 * itself: with e_k the error of element k and d_k the step's own,
 *     e_{k+1} = A e_k - B e_{k-1} + d_k  (exact A, B),
 * a map z = (e_k, e_{k-1}) -> M z + (d_k, 0).  The majorant
 * |A| E_k + |B| E_{k-1} + d_k bounds that, but it grows like its own root
 * (|A| + sqrt(A^2 + 4B))/2, up to 2.4 a step where the row oscillates and
 * some 1.5 times the row's own growth where it does not.  So the bound is
 * carried instead in a norm in which M is nearly as small as it must be,
 * S bounding ||z|| in step k's norm:
 * - where A^2 < 4B (oscillation), ||(a, b)||^2 = a^2 - A a b + B b^2,
 *   which M takes to B times itself: S' = sqrt(B) S + d_k;
 * - where A^2 > 4B (growth or decay), the 1-norm of z's coordinates
 *   (alpha, beta) along M's eigenvectors (r, 1), r = r_big, r_small the
 *   roots of r^2 - A r + B: S' = |r_big| S + 2 d_k / |r_big - r_small|.
 * From one step to the next the norm changes: by rho^2 <= 1 + (|dA|/2 +
 * |dB|)(1 + B)/det (det = B - A^2/4, lambda_min of the form at least
 * det/(1 + B)) in the first case, and by the 1-norm of the change of
 * eigenvector coordinates in the second.  An element's bound is then the
 * largest first component of a vector of norm S: S sqrt(B/det), resp.
 * |r_big| S.  Near the turning points, where either norm is ill
 * conditioned (det within B/4096 of 0, resp. A^2 - 4B below A^2/256),
 * the majorant serves, and every step takes the smaller bound.  The
 * coefficients are taken from leading doubles and the norms evaluated in
 * doubles: det within 2^-36 of itself, M's image within 2^-36 of the
 * rotation or scaling there (both absorbed by those factors), sqrt(B)
 * below (1 + B)/2, and each product rounded up. */
struct energy_bound {
    enum regime { none, oscillating, monotone };
    static constexpr double kConditioned = 0x1p-12, kSeparated = 0x1p-8;
    static constexpr double kMargin = 1 + 0x1p-36;
    regime kind = none;
    double S = 0, A = 0, B = 0, inv_det = 0; // oscillating: 1/det rounded up
    double big = 0, small = 0, gap = 0;      // monotone: the roots, |big - small|

    /* The next element's bound, from the current two's and the step's own. */
    double next(double Ah, double Bh, double e_cur, double e_other, double made) {
        const double majorant = up(std::fabs(Ah) * e_cur + std::fabs(Bh) * e_other + made);
        const double det_k = (Bh - Ah * Ah / 4) * (1 - 0x1p-36);
        if (det_k > kConditioned * Bh)
            return oscillating_step(Ah, Bh, det_k, e_cur, e_other, made, majorant);
        const double disc = Ah * Ah - 4 * Bh;
        if (Bh > 0 && disc > kSeparated * Ah * Ah)
            return monotone_step(Ah, Bh, disc, e_cur, e_other, made, majorant);
        kind = none;
        return majorant;
    }

    double oscillating_step(double Ah, double Bh, double det_k, double e_cur, double e_other,
                            double made, double majorant) {
        const double half = (1 + Bh) / 2; // at least sqrt(B)
        // S' = f S + made, f = sqrt(B) rho (with the margins), computed
        // beside the chain of S, which is three operations long.
        if (kind == oscillating) {
            const double growth =
                up((std::fabs(Ah - A) / 2 + std::fabs(Bh - B)) * (1 + B) * inv_det);
            const double f = up(up(half * up(1 + growth / 2 + 0x1p-36)) * kMargin);
            S = up(S * f + made);
        } else {
            S = up(up(half * up(e_cur + half * e_other)) * kMargin + made);
        }
        kind = oscillating, A = Ah, B = Bh, inv_det = up(1 / det_k);
        // sqrt(x) <= (x + 1)/2, within 12% where x <= 4: no square root
        // where the norm is well conditioned.
        const double x = up(Bh * inv_det);
        return std::min(majorant, up(S * (x <= 4 ? up((x + 1) / 2) : std::sqrt(x))));
    }

    double monotone_step(double Ah, double Bh, double disc, double e_cur, double e_other,
                         double made, double majorant) {
        const double root = std::sqrt(disc);
        const double big_k = (Ah + std::copysign(root, Ah)) / 2, small_k = Bh / big_k;
        const double gap_k = std::fabs(big_k - small_k), inv_gap = up(1 / gap_k);
        // The coordinates of (a, b): ((a - small b), (big b - a)) / (big - small).
        const double scale = up(std::fabs(big_k) * kMargin), added = up(2 * made * inv_gap);
        if (kind == monotone) {
            const auto moved = [&](double r) {
                return (std::fabs(r - small_k) + std::fabs(big_k - r)) * inv_gap;
            };
            const double rho = up(std::max(moved(big), moved(small)));
            S = up(S * up(up(rho * kMargin) * scale) + added);
        } else {
            const double s =
                (2 * e_cur + (std::fabs(big_k) + std::fabs(small_k)) * e_other) * inv_gap;
            S = up(up(up(s) * scale) + added);
        }
        kind = monotone, big = big_k, small = small_k, gap = gap_k;
        return std::min(majorant, up(std::fabs(big_k) * S));
    }

    /* The values were multiplied by 2^-shift (each bound then grew by at
     * most 2^-1000 for the subnormals). */
    void rescaled(int shift) {
        if (kind == none) return;
        const double extra =
            kind == oscillating ? 1 + (1 + B) / 2 : (2 + std::fabs(big) + std::fabs(small)) / gap;
        S = up(std::ldexp(S, -shift)) + up(extra * 0x1p-1000);
    }
};

/* A pair renormalised: the same value, |lo| at most half hi's unit. */
inline dd renormalised(const dd &x) {
    return two_sum(x.hi, x.lo);
}

/* v times 2^shift.  Exact while its leading double stays above 2^-900
 * (its trailing one then stays normal too), the bound's product rounded
 * up; below that, what the subnormals lose is covered by 2^-1000, which
 * is negligible beside the values near 1 that such a value is stepped or
 * summed with. */
void shift_by(approx *v, int shift) {
    const bool nonzero = v->x.hi != 0 || v->err != 0;
    v->x = ldexp_dd(v->x, shift);
    v->err = up(shift >= -1000 && shift <= 1000 ? v->err * pow2(shift) : std::ldexp(v->err, shift));
    if (nonzero && !(std::fabs(v->x.hi) >= 0x1p-900 && v->err >= 0x1p-1000)) v->err += 0x1p-1000;
    v->e -= shift;
}

/* Brings cur and next (one scale) near 1 when they leave [2^-400, 2^400]:
 * the power of two it divided them by. */
int rescale(approx *cur, approx *next) {
    const double big = std::max(std::fabs(cur->x.hi), std::fabs(next->x.hi));
    if (big == 0 || (big < 0x1p400 && big > 0x1p-400)) return 0;
    const int s = std::ilogb(big);
    shift_by(cur, -s);
    shift_by(next, -s);
    return s;
}

/* v at the scale 2^e. */
approx at_scale(approx v, int e) {
    if (v.e != e) shift_by(&v, v.e - e); // both scales within kScaleLimit
    return v;
}

/* A pass's bound beyond this share of its values ends it, or restarts it. */
constexpr double kRestart = 0x1p-60;
/* The fewest steps between restarts of a pass that goes on. */
constexpr long kShortestRun = 8;

/* A pass from start towards stop (dir +1 or -1), the element beyond start
 * zero, each element into out.  Where a coefficient it divides by vanishes,
 * and (restart_on_growth) where its bound grows too large, it starts again
 * from the values seed(k) of two neighbours, and ends where seed gives
 * none; it ends at an element k where enough(k) says another serves the
 * rest.  Returns the element where enough ended it, or -1; *reached is
 * the last element it wrote (the elements from start to it, and no
 * others). */
template <bool Fma, typename Coefficients, typename Enough, typename Seed>
long run_pass(const Coefficients &co, long start, long stop, int dir, bool restart_on_growth,
              std::vector<approx> *out, Enough enough, Seed seed, long *reached) {
    approx cur = seed(start), other{}; // other: the element beyond the end, zero
    *reached = start - dir;
    if (!cur.known) return -1;
    other.known = true;
    other.e = cur.e;
    (*out)[start] = cur;
    *reached = start;
    long last_restart = start;
    energy_bound carried;
    // The steps' quotients, a block at a time.
    constexpr long kBlock = 64;
    dd A[kBlock], B[kBlock];
    long block = start - kBlock * dir;
    for (long k = start; k != stop; k += dir) {
        if (((k - start) & 1023) == 0) tavrel::poll_stop();
        if (enough(k)) return k;
        const long i = (k - block) * dir;
        if (i == kBlock) {
            block = k;
            co.quotients(k, dir, std::min(kBlock, (stop - k) * dir), A, B);
        }
        const long j = (k - block) * dir;
        approx next;
        bool restart = co.vanishes(k, dir);
        if (!restart) {
            next = step<Fma>(A[j], B[j], cur, other);
            next.err = carried.next(A[j].hi, B[j].hi, cur.err, other.err, next.err);
            if (((k - start) & 7) == 7) {
                // The trailing doubles grow by a few units a step: folded
                // back every eight steps, and the scales checked then too
                // (the values grow by less than 4 a step).
                next.x = renormalised(next.x);
                carried.rescaled(rescale(&cur, &next));
            }
            const double scale = std::max(std::fabs(cur.x.hi), std::fabs(next.x.hi));
            restart = !(next.err <= kRestart * scale);
            if (restart && !restart_on_growth) return -1;
        }
        if (restart) {
            // Element k again, and its neighbour beyond; a pass that would
            // restart at almost every step ends instead.
            if (k != start && std::abs(k - last_restart) < kShortestRun) return -1;
            last_restart = k;
            const approx here = k == start ? cur : seed(k), there = seed(k + dir);
            if (!here.known || !there.known || (here.x.hi == 0 && there.x.hi == 0)) return -1;
            const int e = here.x.hi != 0 ? here.e : there.e;
            cur = at_scale(here, e);
            next = at_scale(there, e);
            rescale(&cur, &next);
            carried.kind = energy_bound::none;
            (*out)[k] = here;
        }
        (*out)[k + dir] = next;
        (*out)[k + dir].x = renormalised(next.x);
        *reached = k + dir;
        other = cur;
        cur = next;
    }
    return enough(stop) ? stop : -1;
}

/* The pass of a row whose coefficient a vanishes everywhere: from the
 * last element, x_{k-2} = -(c_{k-1}/b_{k-1}) x_k, and every other element
 * exactly zero.  A product at each step, which no direction makes
 * unstable: each adds the ratio's error (8 eta) and the product's (eta)
 * to the relative bound, the leading doubles' slack covered by up(). */
template <bool Fma, typename Coefficients>
void two_step_pass(const Coefficients &co, long n, std::vector<approx> *out) {
    std::vector<approx> &w = *out;
    TAVREL_ASSERT(n % 2 == 1); // all m zero: integer j, 2 min(j2, j3) + 1 elements
    approx zero;
    zero.known = true;
    w.resize(n);
    approx cur = zero, beyond = zero;
    cur.x.hi = 1;
    w[n - 1] = cur;
    for (long k = n - 1; k >= 2; k -= 2) {
        w[k - 1] = zero;
        if (((n - 1 - k) & 2047) == 0) tavrel::poll_stop();
        const dd ratio = div<Fma>(co.c(k - 1), co.b(k - 1));
        approx next = cur;
        next.x = neg(mul<Fma>(ratio, cur.x));
        next.err = up(std::fabs(ratio.hi) * cur.err + 9 * kEta * std::fabs(next.x.hi));
        // (beyond stands for the zero between them, which rescale leaves.)
        rescale(&next, &beyond);
        beyond = zero;
        beyond.e = next.e;
        w[k - 2] = next;
        cur = next;
    }
}

/* The value 1, exactly, at element start, and none elsewhere. */
struct unit_at {
    long start;
    approx operator()(long k) const {
        approx one;
        if (k == start) one.x.hi = 1, one.known = true;
        return one;
    }
};

/* A row's elements as two passes, each times its own factor: elements up
 * to meet from below, the rest from above. */
struct row_values_t {
    pooled<approx> below, above;
    long meet = 0;
    dd factor[2]{{1, 0}, {1, 0}}; // the seeded way's values are the row's
    int factor_e[2] = {0, 0};
    double factor_rho[2] = {0, 0}; // relative bounds

    template <bool Fma> approx at(long k) const {
        const int i = k > meet;
        return times<Fma>((i ? *above : *below)[k], factor[i], factor_e[i], factor_rho[i]);
    }
};

/* The exponent of a non-zero double's leading bit. */
inline int binade(double x) {
    const int biased = static_cast<int>((std::bit_cast<uint64_t>(x) >> 52) & 0x7ff);
    return biased != 0 ? biased - 1023 : std::ilogb(x);
}

/* sum_k weight_k v_k^2 over [from, to) of a pass, at the scale 2^(2 top),
 * and dsum, a bound of its distance from the sum of the exact values'.
 * Each run of elements of one scale 2^e is summed at 2^(2e) (the values
 * there stay below 2^420, their weighted squares below 2^900), then
 * shifted once.  Four sums in turn, so that their additions overlap; each
 * rounds at most (to - from)/4 + 4 times, within eta of its partial sum
 * (all terms are positive). */
template <bool Fma, typename Row>
dd weighted_squares(const Row &r, const std::vector<approx> &v, long from, long to, int top,
                    double *dsum) {
    dd total{0, 0};
    double dtotal = 0;
    bool skipped = false;
    for (long k = from; k < to;) {
        const int e = v[k].e;
        dd sums[4]{};
        double dsums[4] = {0, 0, 0, 0};
        for (; k < to && v[k].e == e; ++k) {
            // A value whose magnitude and bound lie below 2^-400 at the
            // scale 2^top adds less than 2^-750 to the sum (whose largest
            // term is at least 1), all of them together less than 2^-700.
            const approx &x = v[k];
            const double magnitude = std::max(std::fabs(x.x.hi), x.err);
            if (magnitude == 0) continue; // exactly zero
            if (e + binade(magnitude) < top - 400) {
                skipped = true;
                continue;
            }
            const double weight = r.weight(k), m = std::fabs(x.x.hi);
            const int i = static_cast<int>(k & 3);
            sums[i] = add(sums[i], mul_double<Fma>(mul<Fma>(x.x, x.x), weight));
            dsums[i] += weight * (2 * m * x.err + x.err * x.err);
        }
        approx part{add(add(sums[0], sums[1]), add(sums[2], sums[3])),
                    up((dsums[0] + dsums[1]) + (dsums[2] + dsums[3])), 2 * e, true};
        if (part.x.hi == 0 && part.err == 0) continue;
        part = at_scale(part, 2 * top);
        total = add(total, part.x);
        dtotal += part.err;
    }
    *dsum += up(dtotal) + (skipped ? 0x1p-700 : 0);
    return total;
}

/* The largest binade of a pass's values over [from, to). */
int top_binade(const std::vector<approx> &v, long from, long to) {
    int top = INT_MIN;
    for (long k = from; k < to; ++k)
        if (v[k].x.hi != 0) top = std::max(top, v[k].e + binade(v[k].x.hi));
    return top;
}

/* The row from two passes started at 1, the backward one scaled to the
 * forward one where they meet, normalised by the weights and signed by the
 * last element; false where that cannot be done within small bounds. */
template <bool Fma, typename Row>
bool unit_passes(const Row &r, const coefficients<Fma, Row> &co, row_values_t *out) {
    const long n = r.n;
    std::vector<approx> &w = *out->below;
    long meet = n - 1;
    dd lambda{1, 0};
    int lambda_e = 0;
    double rho = 0;
    // The passes write only the elements they reach (the buffers are
    // reused, not cleared), and only those are read.
    long reached = n - 1, back_reached;
    if (r.alternates()) {
        two_step_pass<Fma>(co, n, &w);
    } else {
        w.resize(n);
        run_pass<Fma>(co, 0, n - 1, 1, false, &w, [](long) { return false; }, unit_at{0}, &reached);
    }
    const auto forward_good = [&](long k) { return k <= reached && good(w[k]); };
    if (!forward_good(n - 1)) {
        out->above->resize(n);
        std::vector<approx> &back = *out->above;
        meet = run_pass<Fma>(
            co, n - 1, 0, -1, false, &back,
            [&](long k) { return forward_good(k) && good(back[k]); }, unit_at{n - 1},
            &back_reached);
        if (meet < 0) return false;
        // The backward pass at the forward one's scale: lambda = w / back.
        lambda = div<Fma>(w[meet].x, back[meet].x);
        lambda_e = w[meet].e - back[meet].e;
        rho = up(relative_bound(w[meet]) + relative_bound(back[meet]) + kEta);
    }
    const approx &last = meet == n - 1 ? w[n - 1] : (*out->above)[n - 1];
    if (!(last.x.hi != 0 && last.err < std::fabs(last.x.hi))) return false;
    // The normalisation sum at the scale of the largest value, each pass's
    // part at its own scale first.
    const int top_f = top_binade(w, 0, meet + 1);
    double dsum_f = 0, dsum_b = 0;
    dd sum = weighted_squares<Fma>(r, w, 0, meet + 1, top_f, &dsum_f);
    int top = top_f;
    if (meet < n - 1) {
        const std::vector<approx> &back = *out->above;
        const int top_b = top_binade(back, meet + 1, n);
        const dd part = weighted_squares<Fma>(r, back, meet + 1, n, top_b, &dsum_b);
        // lambda^2 part, both sums then at the larger of the two scales.
        const dd scaled = mul<Fma>(part, mul<Fma>(lambda, lambda));
        const int shift = 2 * (top_b + lambda_e);
        const double rel_b = up(dsum_b / part.hi + 2 * rho + 4 * kEta);
        const int lambda_binade = binade(lambda.hi);
        const int top_scaled = top_b + lambda_e + lambda_binade;
        top = std::max(top_f, top_scaled);
        const approx f = at_scale(approx{sum, dsum_f, 2 * top_f, true}, 2 * top);
        const approx b =
            at_scale(approx{scaled, up(rel_b * std::fabs(scaled.hi)), shift, true}, 2 * top);
        sum = add(f.x, b.x);
        dsum_f = up(f.err + b.err);
    }
    if (!(sum.hi > 0)) return false;
    const double rho_sum = up(up(dsum_f) / sum.hi + 4 * (n + 2) * kEta);
    if (!(rho_sum < 0x1p-60)) return false;
    // 1 / sqrt(sum), signed, at the scale 2^-top.
    dd norm = div<Fma>(dd{1, 0}, sqrt_dd<Fma>(sum));
    const bool negative = (last.x.hi < 0) != (meet < n - 1 && lambda.hi < 0);
    if (negative != (r.last_sign() < 0)) norm = neg(norm);
    const double rho_norm = up(rho_sum / 2 + 4 * kEta);
    out->meet = meet;
    out->factor[0] = norm;
    out->factor_e[0] = -top;
    out->factor_rho[0] = rho_norm;
    out->factor[1] = mul<Fma>(norm, lambda);
    out->factor_e[1] = lambda_e - top;
    out->factor_rho[1] = up(rho_norm + rho + 2 * kEta);
    return true;
}

/* The row from passes started at exact end values and restarted from exact
 * neighbours: the forward pass restarts only where a coefficient vanishes
 * (where its bound grows, the row may decay towards its far end, which only
 * the backward pass follows stably), the backward one where it must. */
template <bool Fma, typename Row>
void seeded_passes(const Row &r, const coefficients<Fma, Row> &co, row_values_t *out) {
    const long n = r.n;
    out->below->assign(n, approx{});
    const auto seed = [&](long k) { return r.seed(k); };
    std::vector<approx> &forward = *out->below;
    long reached;
    run_pass<Fma>(co, 0, n - 1, 1, false, &forward, [](long) { return false; }, seed, &reached);
    if (n == 1 || good(forward[n - 1])) return;
    std::vector<approx> &back = *out->above;
    back.assign(n, approx{});
    run_pass<Fma>(
        co, n - 1, 0, -1, true, &back, [&](long k) { return good(forward[k]); }, seed, &reached);
    for (long k = 0; k < n; ++k)
        if (relative_bound(back[k]) < relative_bound(forward[k])) forward[k] = back[k];
}

/* Every element of the row, normalised and signed, with its bound. */
template <bool Fma, typename Row> row_values_t row_values(const Row &r) {
    row_values_t v;
    v.meet = r.n - 1; // as the seeded way leaves it; the unit passes set their own
    if (r.n == 1) {
        v.below->assign(1, r.seed(0));
        return v;
    }
    const coefficients<Fma, Row> co(r);
    if (!unit_passes(r, co, &v)) seeded_passes(r, co, &v);
    return v;
}

/* fn.operator()<Fma>(), with Fma true where the processor has a fused
 * multiply-add: that instantiation compiled for it, all of it inlined. */
#if defined(__x86_64__) && defined(__GNUC__)
template <typename Fn> [[gnu::target("avx2,fma"), gnu::flatten]] void call_with_fma(Fn &fn) {
    fn.template operator()<true>();
}
#endif

template <typename Fn> void with_fma(Fn fn) {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool has_fma = __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2");
    if (has_fma) return call_with_fma(fn);
#endif
    fn.template operator()<false>();
}

// ---- rounding ----------------------------------------------------------------

/* The coarsest grid decide() looks at, as a power of two of the value's
 * scale. */
constexpr i64 kCoarsest = 1000;

/* The rounding of an approx to T where its bound decides it: to nearest,
 * or (not nearest) within one unit in the last place of the exact value.
 * Zero only where the bound is 0, or where the value lies certainly below
 * half the least subnormal (a signed zero then, as rounding gives). */
template <typename T> bool decide(const approx &approximation, bool nearest, T *out) {
    if (!approximation.known) return false;
    if (approximation.x.hi == 0) {
        if (approximation.err != 0) return false;
        *out = T(0);
        return true;
    }
    if (const int e = approximation.e; e >= -1000 && e <= 1000) {
        // Well inside T's normal range, the value at its own scale: the
        // products by 2^e are exact (what the bound's may lose to the
        // subnormals, 2^-1000 covers).
        constexpr int kFloor = sizeof(T) == 4 ? -120 : -900, kCeiling = sizeof(T) == 4 ? 120 : 1000;
        const int ex = e + binade(approximation.x.hi);
        if (ex >= kFloor && ex <= kCeiling) {
            const double f = pow2(e);
            const double h = approximation.x.hi * f, l = approximation.x.lo * f;
            const double err = up(approximation.err * f) + 0x1p-1000;
            const T c = static_cast<T>(h);
            const double r = (h - static_cast<double>(c)) + l;
            constexpr int kDigits = std::numeric_limits<T>::digits;
            const int bc = binade(static_cast<double>(c));
            const double unit = pow2(bc - kDigits + 1);
            const bool power = std::fabs(static_cast<double>(c)) == pow2(bc);
            const double half_gap = power ? unit / 4 : unit / 2;
            const double distance = up(std::fabs(r) + err);
            if (nearest ? !(distance < half_gap) : !(distance <= 2 * half_gap)) return false;
            *out = c;
            return true;
        }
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

/* The integer of a float's or a double's size. */
template <typename T> using int_of = std::conditional_t<sizeof(T) == 4, int32_t, int64_t>;

/* The first count elements into out: value(k) where its bound decides its
 * rounding, else exact(k), the correctly rounded scalar function. */
template <typename T, typename Value, typename Exact>
void round_row(size_t count, bool nearest, Value value, Exact exact, T *out) {
    for (size_t k = 0; k < count; ++k) {
        const auto i = static_cast<long>(k);
        if (!decide(value(i), nearest, &out[k])) {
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

/* The checks of a row, then the row under a guard: its answer.  verdict
 * gives the last element's limits. */
template <typename T, typename Verdict, typename Fill>
long fill_row(row_shape s, i64 reach, T *out, size_t n, int *first, Verdict verdict, Fill fill) {
    if (!out && n > 0) return TAVREL_ROW_INVALID;
    if (first) *first = static_cast<int>(s.first);
    if (s.length == 0) return 0;
    // Far beyond the table, the sums of the arguments could leave an int.
    if (reach > kFarBeyond) return -long{TAVREL_LIMIT_FACTORIAL};
    if (const long answer = limit_answer(verdict())) return answer;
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

/* The correctly rounded scalar functions in T. */
#define TAVREL_CORRECTLY_ROUNDED(name)                                                             \
    template <typename T, typename... Args> T name##_in(Args... args) {                            \
        if constexpr (std::is_same_v<T, float>)                                                    \
            return name##_cr_f(static_cast<int>(args)...);                                         \
        else                                                                                       \
            return name##_cr(static_cast<int>(args)...);                                           \
    }
TAVREL_CORRECTLY_ROUNDED(wigner3j)
TAVREL_CORRECTLY_ROUNDED(clebsch_gordan)
TAVREL_CORRECTLY_ROUNDED(wigner6j)
TAVREL_CORRECTLY_ROUNDED(gaunt)
TAVREL_CORRECTLY_ROUNDED(gaunt_real)
#undef TAVREL_CORRECTLY_ROUNDED

// ---- the families' rows ------------------------------------------------------

template <typename T>
long wigner3j_row(int tj2, int tj3, int tm2, int tm3, T *out, size_t n, int *first, bool nearest) {
    const row_shape s = shape_3j(tj2, tj3, tm2, tm3);
    const int tm1 = -tm2 - tm3; // |tm2 + tm3| <= tj2 + tj3 in a non-empty row
    const auto verdict = [&] {
        return wigner3j_exceeds_limits(tj2 + tj3, tj2, tj3, tm1, tm2, tm3);
    };
    return failure_answer(
        fill_row(s, i64{tj2} + tj3, out, n, first, verdict, [&](T *o, size_t count) {
            with_fma([&]<bool Fma>() {
                const auto values =
                    row_values<Fma>(three_j_row{tj2, tj3, tm2, tm3, s.first, s.length});
                round_row(
                    count, nearest, [&](long k) { return values.template at<Fma>(k); },
                    [&](long k) {
                        return wigner3j_in<T>(s.first + 2 * k, tj2, tj3, tm1, tm2, tm3);
                    },
                    o);
            });
        }));
}

/* <j1 m1; j2 m2 | J, m1 + m2> = (-1)^(j1 - j2 + M) sqrt(2J + 1) (J j1 j2; -M m1 m2): the
 * row over J is a 3j row times those factors. */
template <typename T>
long clebsch_gordan_row(int tj1, int tm1, int tj2, int tm2, T *out, size_t n, int *first,
                        bool nearest) {
    const row_shape s = shape_3j(tj1, tj2, tm1, tm2);
    const int tM = tm1 + tm2;
    const auto verdict = [&] {
        return wigner3j_exceeds_limits(tj1 + tj2, tj1, tj2, -tM, tm1, tm2);
    };
    return failure_answer(
        fill_row(s, i64{tj1} + tj2, out, n, first, verdict, [&](T *o, size_t count) {
            const double sign = ((i64{tj1} - tj2 + tM) / 2) % 2 != 0 ? -1.0 : 1.0;
            with_fma([&]<bool Fma>() {
                const auto values =
                    row_values<Fma>(three_j_row{tj1, tj2, tm1, tm2, s.first, s.length});
                round_row(
                    count, nearest,
                    [&](long k) {
                        const dd root = sqrt_dd<Fma>(exact_dd(s.first + 2 * i64{k} + 1));
                        return times<Fma>(values.template at<Fma>(k),
                                          {sign * root.hi, sign * root.lo}, 0, 0);
                    },
                    [&](long k) {
                        return clebsch_gordan_in<T>(tj1, tm1, tj2, tm2, s.first + 2 * k, tM);
                    },
                    o);
            });
        }));
}

template <typename T>
long wigner6j_row(int tj2, int tj3, int tj4, int tj5, int tj6, T *out, size_t n, int *first,
                  bool nearest) {
    const row_shape s = shape_6j(tj2, tj3, tj5, tj6);
    const i64 last = s.first + 2 * i64{s.length - 1};
    const auto verdict = [&] {
        return wigner6j_exceeds_limits(static_cast<int>(last), tj2, tj3, tj4, tj5, tj6);
    };
    const i64 reach = std::max(i64{tj2} + tj3, i64{tj5} + tj6) + tj4;
    return failure_answer(fill_row(s, reach, out, n, first, verdict, [&](T *o, size_t count) {
        // The triads without j1 decide for the whole row.
        if (tj4 < 0 || !triad(tj4, tj2, tj6) || !triad(tj4, tj5, tj3)) {
            std::fill(o, o + count, T(0));
            return;
        }
        with_fma([&]<bool Fma>() {
            const auto values =
                row_values<Fma>(six_j_row{tj2, tj3, tj4, tj5, tj6, s.first, s.length});
            round_row(
                count, nearest, [&](long k) { return values.template at<Fma>(k); },
                [&](long k) { return wigner6j_in<T>(s.first + 2 * k, tj2, tj3, tj4, tj5, tj6); },
                o);
        });
    }));
}

/* 1/(2 sqrt(pi)) in double-double, within eta. */
constexpr dd kHalfOverSqrtPi = {0x1.20dd750429b6dp-2, 0x1.1ae3a914fed80p-58};

/* The Gaunt coefficients over l3 with m3 = -m1 - m2,
 *   G = sqrt((2l1 + 1)(2l2 + 1)(2l3 + 1)/(4 pi)) (l1 l2 l3; 0 0 0) (l1 l2 l3; m1 m2 m3),
 * as values with bounds: each 3j row is one over l3, (l3 l1 l2; m3 m1 m2). */
template <bool Fma> pooled<approx> gaunt_values(row_shape s, i64 tl1, i64 tm1, i64 tl2, i64 tm2) {
    const row_shape zero = shape_3j(tl1, tl2, 0, 0);
    const auto with_m = row_values<Fma>(three_j_row{tl1, tl2, tm1, tm2, s.first, s.length});
    const auto plain = row_values<Fma>(three_j_row{tl1, tl2, 0, 0, zero.first, zero.length});
    const long offset = static_cast<long>((s.first - zero.first) / 2);
    pooled<approx> g;
    g->resize(s.length);
    for (long k = 0; k < s.length; ++k) {
        const i64 tl3 = s.first + 2 * i64{k};
        const dd root = sqrt_dd<Fma>(exact_dd(i128{tl1 + 1} * (tl2 + 1) * (tl3 + 1)));
        (*g)[k] =
            times<Fma>(product<Fma>(with_m.template at<Fma>(k), plain.template at<Fma>(k + offset)),
                       mul<Fma>(root, kHalfOverSqrtPi), 0, 0);
    }
    return g;
}

row_shape shape_gaunt(i64 tl1, i64 tm1, i64 tl2, i64 tm2) {
    row_shape s = shape_3j(tl1, tl2, tm1, tm2);
    if (tl1 % 2 != 0 || tl2 % 2 != 0 || tm1 % 2 != 0 || tm2 % 2 != 0) s.length = 0;
    return s;
}

template <typename T>
long gaunt_row(int tl1, int tm1, int tl2, int tm2, T *out, size_t n, int *first, bool nearest) {
    const row_shape s = shape_gaunt(tl1, tm1, tl2, tm2);
    const int tm3 = -tm1 - tm2;
    const auto verdict = [&] { return gaunt_exceeds_limits(tl1, tm1, tl2, tm2, tl1 + tl2, tm3); };
    return failure_answer(
        fill_row(s, i64{tl1} + tl2, out, n, first, verdict, [&](T *o, size_t count) {
            with_fma([&]<bool Fma>() {
                const auto values = gaunt_values<Fma>(s, tl1, tm1, tl2, tm2);
                round_row(
                    count, nearest, [&](long k) { return (*values)[k]; },
                    [&](long k) { return gaunt_in<T>(tl1, tm1, tl2, tm2, s.first + 2 * k, tm3); },
                    o);
            });
        }));
}

template <typename T>
long gaunt_real_row(int tl1, int tm1, int tl2, int tm2, int tm3, T *out, size_t n, int *first,
                    bool nearest) {
    // The l3 from max(|l1 - l2|, |m3|) to l1 + l2.
    row_shape s = shape_gaunt(tl1, tm1, tl2, tm2);
    s.first = std::max(std::abs(tl1 - tl2), std::abs(tm3));
    if (tm3 % 2 != 0 || s.first > tl1 + tl2) s.length = 0;
    if (s.length > 0) s.length = static_cast<long>((tl1 + tl2 - s.first) / 2 + 1);
    const auto verdict = [&] {
        return gaunt_real_exceeds_limits(tl1, tm1, tl2, tm2, tl1 + tl2, tm3);
    };
    return failure_answer(
        fill_row(s, i64{tl1} + tl2, out, n, first, verdict, [&](T *o, size_t count) {
            // The expansion depends on the m alone; the last l3 stands for all.
            const tavrel::real_expansion x =
                tavrel::expand_real({tl1, tl2, i64{tl1} + tl2}, {tm1, tm2, tm3});
            if (!x.admissible() || x.K == 0) {
                std::fill(o, o + count, T(0));
                return;
            }
            const int z = (tm1 != 0) + (tm2 != 0) + (tm3 != 0);
            // K / 2^(z/2): 1/sqrt(2) in double-double within eta where z is odd.
            constexpr dd kHalfSqrt2 = {0x1.6a09e667f3bcdp-1, -0x1.bdd3413b26456p-55};
            dd factor = {static_cast<double>(x.K) / (z >= 2 ? 2 : 1), 0};
            if (z % 2 != 0) factor = mul<false>(factor, kHalfSqrt2);
            const i64 cm1 = x.first[0] * std::abs(tm1), cm2 = x.first[1] * std::abs(tm2);
            const row_shape complex = shape_gaunt(tl1, cm1, tl2, cm2);
            const long offset = static_cast<long>((s.first - complex.first) / 2);
            with_fma([&]<bool Fma>() {
                const auto values = gaunt_values<Fma>(complex, tl1, cm1, tl2, cm2);
                round_row(
                    count, nearest,
                    [&](long k) { return times<Fma>((*values)[k + offset], factor, 0, 0); },
                    [&](long k) {
                        return gaunt_real_in<T>(tl1, tm1, tl2, tm2, s.first + 2 * k, tm3);
                    },
                    o);
            });
        }));
}

} // namespace

void tavrel::release_row_buffers() {
    pooled<approx>::release();
    pooled<dd>::release();
}

extern "C" {

#define TAVREL_UNPAREN(...) __VA_ARGS__
/* A family's four row functions: PARAMS its parameters, ARGS their names. */
#define TAVREL_ROW_FORMS(name, first_name, PARAMS, ARGS)                                           \
    long tavrel_##name##_row(TAVREL_UNPAREN PARAMS, double *out, size_t n, int *first_name) {      \
        return name##_row<double>(TAVREL_UNPAREN ARGS, out, n, first_name, false);                 \
    }                                                                                              \
    long tavrel_##name##_row_cr(TAVREL_UNPAREN PARAMS, double *out, size_t n, int *first_name) {   \
        return name##_row<double>(TAVREL_UNPAREN ARGS, out, n, first_name, true);                  \
    }                                                                                              \
    long tavrel_##name##_row_f(TAVREL_UNPAREN PARAMS, float *out, size_t n, int *first_name) {     \
        return name##_row<float>(TAVREL_UNPAREN ARGS, out, n, first_name, false);                  \
    }                                                                                              \
    long tavrel_##name##_row_cr_f(TAVREL_UNPAREN PARAMS, float *out, size_t n, int *first_name) {  \
        return name##_row<float>(TAVREL_UNPAREN ARGS, out, n, first_name, true);                   \
    }

TAVREL_ROW_FORMS(wigner3j, first_tj1, (int tj2, int tj3, int tm2, int tm3), (tj2, tj3, tm2, tm3))
TAVREL_ROW_FORMS(clebsch_gordan, first_tJ, (int tj1, int tm1, int tj2, int tm2),
                 (tj1, tm1, tj2, tm2))
TAVREL_ROW_FORMS(wigner6j, first_tj1, (int tj2, int tj3, int tj4, int tj5, int tj6),
                 (tj2, tj3, tj4, tj5, tj6))
TAVREL_ROW_FORMS(gaunt, first_tl3, (int tl1, int tm1, int tl2, int tm2), (tl1, tm1, tl2, tm2))
TAVREL_ROW_FORMS(gaunt_real, first_tl3, (int tl1, int tm1, int tl2, int tm2, int tm3),
                 (tl1, tm1, tl2, tm2, tm3))

#undef TAVREL_ROW_FORMS
#undef TAVREL_UNPAREN

} // extern "C"
