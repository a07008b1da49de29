// Correctly rounded coefficients: the exact value rounded to nearest, ties
// to even, in float, double and long double.
//
// Algorithm: the value sign * S * (A/B) * sqrt(C/D), divided by sqrt(pi) for
// the Gaunt coefficients, is first formed in double-double arithmetic from
// the leading 128 bits of each integer, with a relative error below
// NEAREST_APPROX_EPS.  Scaled to the target's quantum 2^q, that approximation
// decides the rounding unless it lies within its error bound of a midpoint
// (2N+1) 2^(q-1); then the square of the midpoint times the denominators is
// compared with the numerators in big integers, S^2 A^2 C against
// (2N+1)^2 2^(2q-2) B^2 D, times pi for the Gaunt coefficients, with pi
// bracketed by Machin's formula to as many bits as the comparison needs.
#include "basics.h"
#include "calls.h"
#include "float_scale.h"
#include "word_rounding.h"
#include "words.h"
#include "nearest.h"

#include <bit>
#include <cmath>
#include <limits>

using namespace tavrel;

namespace {

/* An unevaluated sum hi + lo with |lo| <= ulp(hi) / 2. */
struct dd {
    double hi, lo;
};

dd quick_two_sum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

dd two_sum(double a, double b) {
    const double s = a + b, bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

/* a * b exactly, by Veltkamp's splitting (no fused multiply-add is assumed). */
dd two_prod(double a, double b) {
    constexpr double split = 134217729.0; // 2^27 + 1
    const double p = a * b;
    const double ta = split * a, ah = ta - (ta - a), al = a - ah;
    const double tb = split * b, bh = tb - (tb - b), bl = b - bh;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

dd mul(dd a, dd b) {
    const dd p = two_prod(a.hi, b.hi);
    return quick_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

dd div(dd a, dd b) {
    const double q1 = a.hi / b.hi;
    const dd p = two_prod(q1, b.hi);
    const dd r = two_sum(a.hi, -p.hi);
    const double rest = ((r.lo - p.lo) + a.lo) - q1 * b.lo;
    return quick_two_sum(q1, (r.hi + rest) / b.hi);
}

dd sqrt(dd a) {
    const double x = std::sqrt(a.hi);
    const dd p = two_prod(x, x);
    return quick_two_sum(x, ((a.hi - p.hi) - p.lo + a.lo) / (2 * x));
}

// Every input and each of the at most seven operations above errs by less
// than 2^-102 relatively; the sum of those bounds is below 2^-98, and the
// bound used leaves a factor of four more.
constexpr int NEAREST_APPROX_EPS_BITS = 96;

// 1/sqrt(pi) as a double-double, to 2^-106.
constexpr dd k_inv_sqrt_pi = {0x1.20dd750429b6dp-1, 0x1.1ae3a914fed80p-57};

/* The leading bits of a non-zero a as m * 2^e with m in [1, 2), m within
 * 2^-104 of the true mantissa. */
dd leading(const bigint_t *a, int *e) {
    const size_t n = a->len;
    const int s = __builtin_clzll(a->words[n - 1]);
    u128 top = (u128{a->words[n - 1]} << 64) | (n >= 2 ? a->words[n - 2] : 0);
    if (s > 0) top = (top << s) | (n >= 3 ? a->words[n - 3] >> (64 - s) : 0);
    *e = static_cast<int>(64 * n) - s - 1;
    // The leading bit is now bit 127: 53 bits go to hi, the next 64 to lo.
    const double hi = static_cast<double>(static_cast<uint64_t>(top >> 75)) * 0x1p-52;
    const double lo = static_cast<double>(static_cast<uint64_t>((top << 53) >> 64)) * 0x1p-116;
    return quick_two_sum(hi, lo);
}

/* The rounding target: its precision and its smallest normal exponent. */
template <typename T> struct target {
    static constexpr int precision = std::numeric_limits<T>::digits;
    static constexpr int min_exponent = std::numeric_limits<T>::min_exponent - 1;
    static constexpr int min_quantum = min_exponent - (precision - 1);
    static_assert(precision <= 64, "the scaled value must fit the 128-bit fixed point");
};

/* |value| as m * 2^e, m a double-double in [0.35, 8). */
dd approximate(const tavrel_exact_t *x, bool over_sqrt_pi, int *e) {
    int es, ea, eb, ec, ed;
    const dd ms = leading(&x->sum, &es), ma = leading(&x->num, &ea), mb = leading(&x->den, &eb);
    const dd mc = leading(&x->sqrt_num, &ec), md = leading(&x->sqrt_den, &ed);
    dd q = div(mc, md);
    int d = ec - ed;
    if (d & 1) q = {2 * q.hi, 2 * q.lo}, --d; // makes the root's exponent even
    dd v = mul(mul(div(ma, mb), ms), sqrt(q));
    if (over_sqrt_pi) v = mul(v, k_inv_sqrt_pi);
    *e = ea - eb + es + d / 2;
    return v;
}

// Fixed point of the scaled value: FRACTION_BITS binary places.
constexpr int FRACTION_BITS = 60;
constexpr u128 HALF = u128{1} << (FRACTION_BITS - 1);

__extension__ typedef __int128 i128;

/* m * 2^shift in fixed point, truncated: within 2 units of the exact product. */
u128 fixed(dd m, int shift) {
    const double hi = scale2(m.hi, shift + FRACTION_BITS);
    const double lo = scale2(m.lo, shift + FRACTION_BITS);
    const auto h = static_cast<i128>(hi), l = static_cast<i128>(lo);
    return static_cast<u128>(h + l);
}

/* r = a * a. */
void square(bigint_t *r, const bigint_t *a) {
    bigint_mul(r, a, a);
}

/* Big integers released on scope exit. */
struct big {
    bigint_t v;
    big() { bigint_init(&v); }
    ~big() { bigint_free(&v); }
    big(const big &) = delete;
    big &operator=(const big &) = delete;
    bigint_t *operator&() { return &v; }
};

/* sum over n of (-1)^n 2^K / ((2n+1) x^(2n+1)), every quotient truncated:
 * below the true 2^K atan(1/x) by less than 3 units per term and at most 2
 * for the neglected tail; the number of terms goes to *terms. */
void atan_inverse(bigint_t *out, int K, uint64_t x, uint64_t *terms) {
    big power, term, pos, neg;
    bigint_set_u64(&power, 1);
    bigint_mul_prime_pow(&power, 2, K);
    bigint_div_u64(&power, &power, x);
    bigint_set_zero(&pos);
    bigint_set_zero(&neg);
    uint64_t n = 0;
    for (; !bigint_is_zero(&power); ++n) {
        poll_stop();
        bigint_div_u64(&term, &power, 2 * n + 1);
        bigint_t *acc = (n & 1) ? &neg : &pos;
        bigint_add(acc, acc, &term);
        bigint_div_u64(&power, &power, x * x);
    }
    bigint_sub_signed(out, &pos, &neg);
    *terms = n;
}

/* pi bracketed: |pi 2^bits - P| <= err. */
struct pi_bracket {
    bigint_t P;
    uint64_t err = 0;
    int bits = 0;
    pi_bracket() { bigint_init(&P); }
    ~pi_bracket() { bigint_free(&P); }
    pi_bracket(const pi_bracket &) = delete;
    pi_bracket &operator=(const pi_bracket &) = delete;

    /* pi = 16 atan(1/5) - 4 atan(1/239), to at least K bits. */
    void refine(int K) {
        if (K <= bits) return;
        big a, b;
        uint64_t na, nb;
        atan_inverse(&a, K, 5, &na);
        atan_inverse(&b, K, 239, &nb);
        bigint_mul_u64(&a, &a, 16);
        bigint_mul_u64(&b, &b, 4);
        bigint_sub_signed(&P, &a, &b);
        err = 16 * (3 * na + 2) + 4 * (3 * nb + 2);
        bits = K;
    }
};

/* The sign of S^2 A^2 C - pi^g (2N+1)^2 2^(2q-2) B^2 D, g = 1 for the Gaunt
 * coefficients and 0 otherwise: the side of the midpoint (2N+1) 2^(q-1) on
 * which |value| lies. */
int side_of_midpoint(const tavrel_exact_t *x, bool over_sqrt_pi, u128 N, int q) {
    big lhs, rhs, t;
    square(&lhs, &x->sum);
    square(&t, &x->num);
    bigint_mul(&lhs, &lhs, &t);
    bigint_mul(&lhs, &lhs, &x->sqrt_num);
    set_u128(&t, 2 * N + 1);
    square(&rhs, &t);
    square(&t, &x->den);
    bigint_mul(&rhs, &rhs, &t);
    bigint_mul(&rhs, &rhs, &x->sqrt_den);
    const int k = 2 * q - 2;
    bigint_mul_prime_pow(k >= 0 ? &rhs : &lhs, 2, k >= 0 ? k : -k);
    if (!over_sqrt_pi) return bigint_cmp(&lhs, &rhs);

    // lhs against pi rhs: 2^K lhs outside [(P - err) rhs, (P + err) rhs].
    thread_local pi_bracket pi;
    big scaled, bound, width;
    for (int K = 256;; K *= 2) {
        pi.refine(K);
        bigint_copy(&scaled, &lhs);
        bigint_mul_prime_pow(&scaled, 2, pi.bits);
        bigint_mul(&bound, &pi.P, &rhs);
        bigint_mul_u64(&width, &rhs, pi.err);
        const int below = bigint_sub_signed(&t, &scaled, &bound); // sign of 2^K lhs - P rhs
        if (bigint_cmp(&t, &width) > 0) return below;
    }
}

/* The five integers each in at most two words, as they are for small
 * symbols. */
bool in_two_words(const tavrel_exact_t *x) {
    return x->sum.len <= 2 && x->num.len <= 2 && x->den.len <= 2 && x->sqrt_num.len <= 2 &&
           x->sqrt_den.len <= 2;
}

/* A non-zero integer of at most two words in long double: exact for one
 * word, one rounding (one addition) for two. */
long double to_long_double(const bigint_t *a) {
    const long double low = static_cast<long double>(a->words[0]);
    return a->len == 1 ? low : static_cast<long double>(a->words[1]) * 0x1p64L + low;
}

/* |value| rounded to nearest, ties to even, in T. */
template <typename T> T round_magnitude(const tavrel_exact_t *x, bool over_sqrt_pi) {
    if constexpr (std::numeric_limits<T>::digits <= 53) {
        T r;
        if (NEAREST_TEST_SLACK == 0 && in_two_words(x) &&
            round_words(to_long_double(&x->sum), to_long_double(&x->num), to_long_double(&x->den),
                        to_long_double(&x->sqrt_num), to_long_double(&x->sqrt_den), over_sqrt_pi,
                        &r))
            return r;
    }
    using F = target<T>;
    int E;
    const dd m = approximate(x, over_sqrt_pi, &E);
    const int ev = E + static_cast<int>(std::bit_cast<uint64_t>(m.hi) >> 52) - 1023;
    int q = std::max(ev - (F::precision - 1), F::min_quantum);
    u128 W = fixed(m, E - q);
    // The approximation may sit on the other side of a power of two.
    const u128 top = u128{1} << (F::precision + FRACTION_BITS);
    if (W >= top)
        W = fixed(m, E - ++q);
    else if (W < top / 2 && q > F::min_quantum)
        W = fixed(m, E - --q);

    const u128 delta = (W >> NEAREST_APPROX_EPS_BITS) + 4 + NEAREST_TEST_SLACK;
    const u128 N = W >> FRACTION_BITS, f = W & (2 * HALF - 1);
    bool up;
    if (f + delta < HALF || f > HALF + delta) {
        up = f > HALF;
    } else {
        const int side = side_of_midpoint(x, over_sqrt_pi, N, q);
        up = side > 0 || (side == 0 && (N & 1));
    }
    return scale2(static_cast<T>(N + up), q);
}

} // namespace

namespace tavrel {

template <typename T> T round_nearest(const tavrel_exact_t *x, bool over_sqrt_pi) {
    if (x->is_zero || bigint_is_zero(&x->sum)) return T(0);
    const T r = round_magnitude<T>(x, over_sqrt_pi);
    return x->sum_sign * x->phase < 0 ? -r : r;
}

template float round_nearest<float>(const tavrel_exact_t *, bool);
template double round_nearest<double>(const tavrel_exact_t *, bool);
template long double round_nearest<long double>(const tavrel_exact_t *, bool);

} // namespace tavrel
