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
#include "float_scale.h"
#include "nearest.h"
#include "word_rounding.h"
#include "words.h"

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

// Widens every margin by this many units of 2^-60 of the quantum, so that a
// test build sends most values through the exact comparison; 0 otherwise.
#ifndef TAVREL_NEAREST_TEST_SLACK
#define TAVREL_NEAREST_TEST_SLACK 0
#endif
constexpr uint64_t NEAREST_TEST_SLACK = TAVREL_NEAREST_TEST_SLACK;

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

// 1/sqrt(pi) rounded to 64 bits, within 2^-65 relatively.
constexpr long double k_inv_sqrt_pi_l = 0x906eba8214db688dp-64L;

} // namespace

namespace tavrel {

/* The fast path for float and double when the integers fit two words: long
 * double arithmetic on them errs by less than 10 units of 2^-64 (five
 * conversions, six operations, half of the error under the square root
 * through it, and the constant), below the 16 units of the test.  The value
 * lies between 2^-192 and 2^256, so a float result may be subnormal or
 * infinite: those, and every value nearer than that bound to a midpoint
 * between neighbours of T, are left to the general path.  True with the
 * rounding in *r otherwise. */
template <typename T>
bool round_words(long double sum, long double num, long double den, long double sqrt_num,
                 long double sqrt_den, bool over_sqrt_pi, T *r) {
    using L = long double;
    static_assert(std::numeric_limits<L>::digits >= 64 || sizeof(T) == 0);
    const L ratio = num / den;
    const L root = std::sqrt(sqrt_num / sqrt_den);
    L v = root * (ratio * sum);
    if (over_sqrt_pi) v *= k_inv_sqrt_pi_l;
    const T d = static_cast<T>(v);
    const L off = v - static_cast<L>(d); // exact: d is v rounded
    // Half the gap to the neighbour on v's side, from d's exponent field: a
    // quarter of it below a power of two.
    using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
    constexpr int fraction_bits = std::numeric_limits<T>::digits - 1;
    constexpr U top_field = (U{1} << (8 * sizeof(T) - 1 - fraction_bits)) - 1; // inf and NaN
    const U bits = std::bit_cast<U>(d);
    const U field = bits >> fraction_bits;
    if (field <= fraction_bits + 2 || field == top_field) return false;
    const bool power_of_two = (bits & ((U{1} << fraction_bits) - 1)) == 0;
    const U gap_field = field - (fraction_bits + 1) - (off < 0 && power_of_two);
    const L half_gap = std::bit_cast<T>(static_cast<U>(gap_field << fraction_bits));
    if (half_gap - std::fabs(off) <= v * 0x1p-60L) return false;
    *r = d;
    return true;
}

namespace {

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

/* The exact value rounded to nearest; +0 for zero, as the fixed sequence. */
template <typename T> T round_nearest(const tavrel_exact_t *x, bool over_sqrt_pi) {
    if (x->is_zero || bigint_is_zero(&x->sum)) return T(0);
    const T r = round_magnitude<T>(x, over_sqrt_pi);
    return x->sum_sign * x->phase < 0 ? -r : r;
}

template float round_nearest<float>(const tavrel_exact_t *, bool);
template double round_nearest<double>(const tavrel_exact_t *, bool);
template long double round_nearest<long double>(const tavrel_exact_t *, bool);
template bool round_words<float>(long double, long double, long double, long double, long double,
                                 bool, float *);
template bool round_words<double>(long double, long double, long double, long double, long double,
                                  bool, double *);

} // namespace tavrel

namespace {

/* Evaluate into the thread's scratch value and round it to nearest. */
template <typename T, typename Evaluate> T evaluate_nearest(Evaluate evaluate, bool over_sqrt_pi) {
    tavrel_scratch_t *s = tavrel_scratch_acquire();
    evaluate(&s->exact);
    const T v = round_nearest<T>(&s->exact, over_sqrt_pi);
    tavrel_scratch_relinquish(s);
    return v;
}

/* A family's correctly rounded value from its exact evaluator. */
template <typename T, auto Exact, typename... Args> T nearest_of(bool over_sqrt_pi, Args... args) {
    return evaluate_nearest<T>([=](tavrel_exact_t *e) { Exact(args..., e); }, over_sqrt_pi);
}

/* The same where the family forms a small symbol's words without an exact
 * value: the fast rounding of the words when it decides, the exact value
 * otherwise. */
template <typename T, auto Words, auto Exact, typename... Args>
T nearest_of_words(bool over_sqrt_pi, Args... args) {
    if constexpr (std::numeric_limits<T>::digits <= 53) {
        if (exact_words w; NEAREST_TEST_SLACK == 0 && Words(args..., &w)) {
            using L = long double;
            T r;
            if (w.sum == 0) return T(0);
            if (round_words(L(w.sum), L(w.num), L(w.den), L(w.sqrt_num), L(w.sqrt_den),
                            over_sqrt_pi, &r))
                return w.sign < 0 ? -r : r;
        }
    }
    return nearest_of<T, Exact>(over_sqrt_pi, args...);
}

/* W(j1 j2 J j3; j12 j23) = (-1)^(j1 + j2 + J + j3) {j1 j2 j12; j3 J j23}, the
 * sign applied after rounding, as racah_w applies it: a vanishing W with a
 * negative sign is -0.0 in both. */
template <typename T> T racah_w_nearest(int tj1, int tj2, int tJ, int tj3, int tj12, int tj23) {
    const T sign = is_odd((i64{tj1} + tj2 + tJ + tj3) / 2) ? T(-1) : T(1);
    return nearest_of_words<T, wigner6j_words, wigner6j_exact>(false, tj1, tj2, tj12, tj3, tJ,
                                                               tj23) *
           sign;
}

} // namespace

extern "C" {

float wigner3j_cr_f(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3) {
    return nearest_of_words<float, wigner3j_words, wigner3j_exact>(false, tj1, tj2, tj3, tm1, tm2,
                                                                   tm3);
}
double wigner3j_cr(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3) {
    return nearest_of_words<double, wigner3j_words, wigner3j_exact>(false, tj1, tj2, tj3, tm1, tm2,
                                                                    tm3);
}
long double wigner3j_cr_l(int tj1, int tj2, int tj3, int tm1, int tm2, int tm3) {
    return nearest_of<long double, wigner3j_exact>(false, tj1, tj2, tj3, tm1, tm2, tm3);
}

float wigner6j_cr_f(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    return nearest_of_words<float, wigner6j_words, wigner6j_exact>(false, tj1, tj2, tj3, tj4, tj5,
                                                                   tj6);
}
double wigner6j_cr(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    return nearest_of_words<double, wigner6j_words, wigner6j_exact>(false, tj1, tj2, tj3, tj4, tj5,
                                                                    tj6);
}
long double wigner6j_cr_l(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    return nearest_of<long double, wigner6j_exact>(false, tj1, tj2, tj3, tj4, tj5, tj6);
}

float wigner9j_cr_f(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23, int tj31, int tj32,
                    int tj33) {
    return nearest_of_words<float, wigner9j_words, wigner9j_exact>(false, tj11, tj12, tj13, tj21,
                                                                   tj22, tj23, tj31, tj32, tj33);
}
double wigner9j_cr(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23, int tj31, int tj32,
                   int tj33) {
    return nearest_of_words<double, wigner9j_words, wigner9j_exact>(false, tj11, tj12, tj13, tj21,
                                                                    tj22, tj23, tj31, tj32, tj33);
}
long double wigner9j_cr_l(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23, int tj31,
                          int tj32, int tj33) {
    return nearest_of<long double, wigner9j_exact>(false, tj11, tj12, tj13, tj21, tj22, tj23, tj31,
                                                   tj32, tj33);
}

float wigner9j_cr_threads_f(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23, int tj31,
                            int tj32, int tj33, int threads) {
    return nearest_of<float, wigner9j_exact_threads>(false, tj11, tj12, tj13, tj21, tj22, tj23,
                                                     tj31, tj32, tj33, threads);
}
double wigner9j_cr_threads(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23, int tj31,
                           int tj32, int tj33, int threads) {
    return nearest_of<double, wigner9j_exact_threads>(false, tj11, tj12, tj13, tj21, tj22, tj23,
                                                      tj31, tj32, tj33, threads);
}
long double wigner9j_cr_threads_l(int tj11, int tj12, int tj13, int tj21, int tj22, int tj23,
                                  int tj31, int tj32, int tj33, int threads) {
    return nearest_of<long double, wigner9j_exact_threads>(false, tj11, tj12, tj13, tj21, tj22,
                                                           tj23, tj31, tj32, tj33, threads);
}

float clebsch_gordan_cr_f(int tj1, int tm1, int tj2, int tm2, int tJ, int tM) {
    return nearest_of_words<float, clebsch_gordan_words, clebsch_gordan_exact>(false, tj1, tm1, tj2,
                                                                               tm2, tJ, tM);
}
double clebsch_gordan_cr(int tj1, int tm1, int tj2, int tm2, int tJ, int tM) {
    return nearest_of_words<double, clebsch_gordan_words, clebsch_gordan_exact>(false, tj1, tm1,
                                                                                tj2, tm2, tJ, tM);
}
long double clebsch_gordan_cr_l(int tj1, int tm1, int tj2, int tm2, int tJ, int tM) {
    return nearest_of<long double, clebsch_gordan_exact>(false, tj1, tm1, tj2, tm2, tJ, tM);
}

float racah_w_cr_f(int tj1, int tj2, int tJ, int tj3, int tj12, int tj23) {
    return racah_w_nearest<float>(tj1, tj2, tJ, tj3, tj12, tj23);
}
double racah_w_cr(int tj1, int tj2, int tJ, int tj3, int tj12, int tj23) {
    return racah_w_nearest<double>(tj1, tj2, tJ, tj3, tj12, tj23);
}
long double racah_w_cr_l(int tj1, int tj2, int tJ, int tj3, int tj12, int tj23) {
    return racah_w_nearest<long double>(tj1, tj2, tJ, tj3, tj12, tj23);
}

float fano_x_cr_f(int tj1, int tj2, int tj12, int tj3, int tj4, int tj34, int tj13, int tj24,
                  int tJ) {
    return nearest_of_words<float, fano_x_words, fano_x_exact>(false, tj1, tj2, tj12, tj3, tj4,
                                                               tj34, tj13, tj24, tJ);
}
double fano_x_cr(int tj1, int tj2, int tj12, int tj3, int tj4, int tj34, int tj13, int tj24,
                 int tJ) {
    return nearest_of_words<double, fano_x_words, fano_x_exact>(false, tj1, tj2, tj12, tj3, tj4,
                                                                tj34, tj13, tj24, tJ);
}
long double fano_x_cr_l(int tj1, int tj2, int tj12, int tj3, int tj4, int tj34, int tj13, int tj24,
                        int tJ) {
    return nearest_of<long double, fano_x_exact>(false, tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24,
                                                 tJ);
}

float gaunt_cr_f(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return nearest_of_words<float, gaunt_words, gaunt_exact>(true, tl1, tm1, tl2, tm2, tl3, tm3);
}
double gaunt_cr(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return nearest_of_words<double, gaunt_words, gaunt_exact>(true, tl1, tm1, tl2, tm2, tl3, tm3);
}
long double gaunt_cr_l(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return nearest_of<long double, gaunt_exact>(true, tl1, tm1, tl2, tm2, tl3, tm3);
}

float gaunt_real_cr_f(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return nearest_of_words<float, gaunt_real_words, gaunt_real_exact>(true, tl1, tm1, tl2, tm2,
                                                                       tl3, tm3);
}
double gaunt_real_cr(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return nearest_of_words<double, gaunt_real_words, gaunt_real_exact>(true, tl1, tm1, tl2, tm2,
                                                                        tl3, tm3);
}
long double gaunt_real_cr_l(int tl1, int tm1, int tl2, int tm2, int tl3, int tm3) {
    return nearest_of<long double, gaunt_real_exact>(true, tl1, tm1, tl2, tm2, tl3, tm3);
}

} // extern "C"
