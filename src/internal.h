// Helpers shared by the coefficient modules; nothing here is exported.
#ifndef TAVREL_INTERNAL_H
#define TAVREL_INTERNAL_H

#include "tavrel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace tavrel {

// Sums and differences of doubled arguments are formed in 64 bits: three
// ints can exceed the int range, and an absurd argument must reach the
// selection rules or the factorial-limit diagnostic, never wrap.
using i64 = int64_t;

inline bool is_odd(i64 v) {
    return (v & 1) != 0;
}

inline i64 abs64(i64 v) {
    return v < 0 ? -v : v;
}

/* Doubled values X, Y, Z form a triad: even sum and the triangle rule. */
inline bool triad_ok(i64 x, i64 y, i64 z) {
    return !is_odd(x + y + z) && x + y - z >= 0 && abs64(x - y) <= z;
}

/* Every triad of a symbol holds. */
template <typename Triads> bool triads_hold(const Triads &triads) {
    for (const auto &t : triads)
        if (!triad_ok(t[0], t[1], t[2])) return false;
    return true;
}

/* A factorial argument as the int the fraction operations take.  Only a
 * value beyond every table can exceed the int range, and an earlier, smaller
 * factor of the same evaluation has stopped the process by then. */
inline int fact_arg(i64 n) {
    return static_cast<int>(std::min<i64>(n, INT_MAX));
}

// Small symbols, whose factorials are all below SMALL_FACTORIALS, work on
// compact exponent vectors over the primes below 128 (31 of them, one lane of
// padding), held on the stack and added lane by lane; the exponent vectors
// of their factorials are constant data, shared by all threads.
constexpr int SMALL_FACTORIALS = 128;
constexpr int SMALL_PRIMES = 32;
struct small_exps {
    alignas(16) int16_t e[SMALL_PRIMES];
};
extern const std::array<small_exps, SMALL_FACTORIALS> k_small_factorials;
// And of n itself.
extern const std::array<small_exps, SMALL_FACTORIALS> k_small_integers;

/* f = f * n!^Sign, the evaluators' form of pfrac_mul_factorial and
 * pfrac_div_factorial (which stop the process beyond the table). */
template <int Sign> inline void add_factorial(pfrac_t *f, i64 n) {
    if (n >= SMALL_FACTORIALS) {
        Sign > 0 ? pfrac_mul_factorial(f, fact_arg(n)) : pfrac_div_factorial(f, fact_arg(n));
        return;
    }
    if (n < 2) return;
    const int16_t *r = k_small_factorials[n].e;
    const int len = g_pi_table[n];
    for (int i = 0; i < len; ++i) f->exps[i] += Sign * r[i];
    if (f->len < len) f->len = len;
}
inline void mul_factorial(pfrac_t *f, i64 n) {
    add_factorial<1>(f, n);
}
inline void div_factorial(pfrac_t *f, i64 n) {
    add_factorial<-1>(f, n);
}

/* *r = p^k, or false when that does not fit a word; right-to-left
 * square-and-multiply, squaring only while bits of k remain. */
inline bool word_power(uint64_t p, int k, uint64_t *r) {
    uint64_t acc = 1;
    for (;;) {
        if ((k & 1) && __builtin_mul_overflow(acc, p, &acc)) return false;
        k >>= 1;
        if (k == 0) break;
        if (__builtin_mul_overflow(p, p, &p)) return false;
    }
    *r = acc;
    return true;
}

/* x = x * p^k for a p^k beyond a word, flushing *acc into x first. */
void fold_large_power(bigint_t *x, uint64_t *acc, uint64_t p, int k, bigint_ws_t *ws);

// The powers p^k < 2^64 of the primes below 128, by prime index and k < 64;
// 0 where p^k needs more than a word.
constexpr int SMALL_POWER_PRIMES = 32, SMALL_POWER_EXPONENTS = 64;
extern const std::array<std::array<uint64_t, SMALL_POWER_EXPONENTS>, SMALL_POWER_PRIMES>
    k_small_powers;

/* *r = g_primes[i]^k, or false when that does not fit a word. */
inline bool prime_word_power(int i, int k, uint64_t *r) {
    if (i < SMALL_POWER_PRIMES && k < SMALL_POWER_EXPONENTS) {
        *r = k_small_powers[i][k];
        return *r != 0;
    }
    return word_power(static_cast<uint64_t>(g_primes[i]), k, r);
}

/* Fold g_primes[i]^k (k >= 1) into the pair (x, *acc), which stands for
 * x * *acc, touching the big integer only when the word accumulator would
 * overflow. */
inline void fold_prime_power(bigint_t *x, uint64_t *acc, int i, int k, bigint_ws_t *ws) {
    uint64_t t, product;
    if (!prime_word_power(i, k, &t)) {
        fold_large_power(x, acc, static_cast<uint64_t>(g_primes[i]), k, ws);
    } else if (!__builtin_mul_overflow(*acc, t, &product)) {
        *acc = product;
    } else {
        bigint_mul_u64(x, x, *acc);
        *acc = t;
    }
}

/* *acc = *acc * g_primes[i]^k, or false when that leaves a word. */
inline bool fold_word(uint64_t *acc, int i, int k) {
    uint64_t t;
    return prime_word_power(i, k, &t) && !__builtin_mul_overflow(*acc, t, acc);
}

/* x *= product of g_primes[i]^e(i) over i < count with e(i) > 0. */
template <typename Exponent>
void mul_prime_powers(bigint_t *x, int count, bigint_ws_t *ws, Exponent exponent) {
    uint64_t acc = 1;
    for (int i = 0; i < count; ++i) {
        const int e = exponent(i);
        if (e > 0) fold_prime_power(x, &acc, i, e, ws);
    }
    if (acc > 1) bigint_mul_u64(x, x, acc);
}

/* x = product of g_primes[i]^e(i) over i < count with e(i) > 0; in one
 * word while it fits. */
template <typename Exponent>
void set_prime_powers(bigint_t *x, int count, bigint_ws_t *ws, Exponent exponent) {
    uint64_t acc = 1;
    int i = 0;
    for (; i < count; ++i) {
        const int e = exponent(i);
        if (e > 0 && !fold_word(&acc, i, e)) break;
    }
    if (i == count) {
        bigint_set_u64(x, acc);
        return;
    }
    bigint_set_u64(x, 1);
    mul_prime_powers(x, count, ws, exponent);
}

/* Multiply a, b, c, d so that sqrt(product of g_primes[i]^e(i), i < count)
 * = (a/b) sqrt(c/d): even halves of the exponents go to a or b, the odd
 * remainders to c or d, which so come out square-free. */
template <typename Exponent>
void mul_sqrt_split(int count, Exponent exponent, bigint_t *a, bigint_t *b, bigint_t *c,
                    bigint_t *d, bigint_ws_t *ws) {
    uint64_t acc[4] = {1, 1, 1, 1};
    bigint_t *out[4] = {a, b, c, d};
    for (int i = 0; i < count; ++i) {
        const int e = exponent(i);
        if (e == 0) continue;
        const int side = e > 0 ? 0 : 1, h = (e > 0 ? e : -e) / 2;
        if (h >= 1) fold_prime_power(out[side], &acc[side], i, h, ws);
        if (e & 1) fold_prime_power(out[side + 2], &acc[side + 2], i, 1, ws);
    }
    for (int i = 0; i < 4; ++i)
        if (acc[i] > 1) bigint_mul_u64(out[i], out[i], acc[i]);
}

/* Clamp a 64-bit bound into an int result. */
inline int saturate(i64 v) {
    return static_cast<int>(std::clamp<i64>(v, INT_MIN, INT_MAX));
}

/* Word budget of an evaluation whose largest factorial is about n!.  Beyond
 * the table the evaluation stops at its first factorial, so the reservation
 * is capped there instead of asking for memory that will never be used. */
inline size_t word_budget(i64 n) {
    return bigint_words_for_factorial(fact_arg(std::min<i64>(n, MAX_FACTORIAL_ARG + 5)));
}

// Exponent vectors in two forms with one interface, so that an evaluator is
// written once: wide vectors are fractions and LCM arrays of the scratch
// record, for any symbol; compact vectors live on the stack and serve the
// symbols whose factorials all lie below SMALL_FACTORIALS.

/* Index in g_primes of the smallest prime factor of n, 2 <= n <= MAX_FACTORIAL_ARG. */
extern const std::array<uint16_t, MAX_FACTORIAL_ARG + 1> k_smallest_factor;

/* The diagnostic of a factorial argument n beyond the table; ends the process. */
[[noreturn]] void factorial_limit_exceeded(int n);

/* A fraction of the scratch record. */
struct wide_vec {
    static constexpr bool sparse = true; // ratios of terms touch few exponents
    pfrac_t *f;
    void zero() { pfrac_zero(f); }
    void copy_from(const wide_vec &o) { pfrac_copy(f, o.f); }
    /* Multiply by the integers up and divide by the integers down, all in
     * 1 .. MAX_FACTORIAL_ARG, raising lcm to LcmSign times every exponent
     * that changes: a few factors instead of whole factorial vectors. */
    template <int LcmSign, typename Lcm, size_t U, size_t D>
    void ratio_step(const i64 (&up)[U], const i64 (&down)[D], Lcm &lcm) {
        // At most 5 distinct primes divide an n <= 20020 (2*3*5*7*11*13 exceeds it).
        int touched[5 * (U + D)], count = 0;
        for (i64 n : up) factor<1>(n, touched, count);
        for (i64 n : down) factor<-1>(n, touched, count);
        for (int j = 0; j < count; ++j) lcm.raise_at(touched[j], LcmSign * f->exps[touched[j]]);
    }
    void mul(i64 n) { mul_factorial(f, n); }
    void div(i64 n) { div_factorial(f, n); }
    void mul_int(i64 n) { pfrac_mul_int(f, fact_arg(n)); }
    void add_to_two(int k) { f->exps[0] += k, f->len = std::max(f->len, 1); }
    int len() const { return f->len; }
    int operator[](int i) const { return f->exps[i]; }

  private:
    template <int Sign> void factor(i64 n, int *touched, int &count) {
        while (n > 1) {
            const int i = k_smallest_factor[n];
            const int p = g_primes[i];
            do {
                n /= p;
                f->exps[i] += Sign;
            } while (n % p == 0);
            f->len = std::max(f->len, i + 1);
            touched[count++] = i;
        }
    }
};

/* An LCM exponent array of the scratch record, zero at and beyond len. */
struct wide_lcm {
    int32_t *e;
    int len = 0;
    /* Raise to the exponents Sign * d. */
    template <int Sign> void raise(const wide_vec &d) {
        for (int i = 0; i < d.len(); ++i) e[i] = std::max(e[i], Sign * d.f->exps[i]);
        len = std::max(len, d.len());
    }
    void raise_at(int i, int v) { e[i] = std::max(e[i], v), len = std::max(len, i + 1); }
    void reset() { std::fill(e, e + len, 0), len = 0; }
    int operator[](int i) const { return e[i]; }
};

/* A compact vector on the stack, of the first Lanes primes; len() bounds
 * its non-zero lanes. */
template <int Lanes> struct compact_vec {
    static constexpr bool sparse = false;
    alignas(16) int16_t e[Lanes]{};
    int hi; // the number of primes up to the symbol's largest factorial
    explicit compact_vec(int used) : hi(used) {}
    void zero() { std::fill(e, e + Lanes, int16_t{0}); }
    void copy_from(const compact_vec &o) { *this = o; }
    template <int LcmSign, typename Lcm, size_t U, size_t D>
    void ratio_step(const i64 (&up)[U], const i64 (&down)[D], Lcm &lcm) {
        for (i64 n : up) add_integer<1>(n);
        for (i64 n : down) add_integer<-1>(n);
        lcm.template raise<LcmSign>(*this);
    }
    void mul(i64 n) { add<1>(n); }
    void div(i64 n) { add<-1>(n); }
    void mul_int(i64 n) { add_integer<1>(n); } // 1 <= n < SMALL_FACTORIALS
    void add_to_two(int k) { e[0] = static_cast<int16_t>(e[0] + k); }
    int len() const { return hi; }
    int operator[](int i) const { return e[i]; }

  private:
    template <int Sign> void add(i64 n) { add_row<Sign>(k_small_factorials, n); }
    template <int Sign> void add_integer(i64 n) { add_row<Sign>(k_small_integers, n); }
    /* e += Sign * table[n]; a row's primes are at most n. */
    template <int Sign> void add_row(const std::array<small_exps, SMALL_FACTORIALS> &table, i64 n) {
        if (n < 2) return;
        const int16_t *r = table[n].e;
        for (int i = 0; i < Lanes; ++i) e[i] = static_cast<int16_t>(e[i] + Sign * r[i]);
    }
};

template <int Lanes> struct compact_lcm {
    alignas(16) int16_t e[Lanes]{};
    int len = 0;
    template <int Sign> void raise(const compact_vec<Lanes> &d) {
        for (int i = 0; i < Lanes; ++i)
            e[i] = std::max<int16_t>(e[i], static_cast<int16_t>(Sign * d.e[i]));
        len = std::max(len, d.len());
    }
    void raise_at(int i, int x) {
        e[i] = static_cast<int16_t>(std::max<int>(e[i], x)), len = std::max(len, i + 1);
    }
    void reset() { *this = {}; }
    int operator[](int i) const { return e[i]; }
};

/* Runs f(std::integral_constant<int, Lanes>, used) with the fewest lanes
 * that hold every prime up to n, used of them up to n, when the factorials
 * up to n! are small; false otherwise, for the wide vectors to take over. */
template <typename F> bool on_compact_vectors(i64 n, F &&f) {
    if (n >= SMALL_FACTORIALS) return false;
    const int used = n < 2 ? 1 : g_pi_table[n]; // the prime 2 at least, for add_to_two
    if (n < 59) return f(std::integral_constant<int, 16>{}, used), true; // the primes below 59
    return f(std::integral_constant<int, SMALL_PRIMES>{}, used), true;
}

/* Capacity for the four integers of the square-root prefactor. */
inline void reserve_prefactor(tavrel_exact_t *out, size_t w) {
    for (bigint_t *b : {&out->num, &out->den, &out->sqrt_num, &out->sqrt_den}) bigint_reserve(b, w);
}

/* (num/den) sqrt(sqrt_num/sqrt_den) = sqrt(f), each integer started at 1. */
template <typename Vec>
void set_sqrt_prefactor(tavrel_exact_t *out, const Vec &f, bigint_ws_t *ws) {
    bigint_t *parts[4] = {&out->num, &out->den, &out->sqrt_num, &out->sqrt_den};
    // In four words while they fit, as the small symbols' do.
    uint64_t acc[4] = {1, 1, 1, 1};
    bool fits = true;
    for (int i = 0; i < f.len() && fits; ++i) {
        const int e = f[i];
        if (e == 0) continue;
        const int side = e > 0 ? 0 : 1, h = (e > 0 ? e : -e) / 2;
        fits = (h == 0 || fold_word(&acc[side], i, h)) &&
               (!(e & 1) || fold_word(&acc[side + 2], i, 1));
    }
    for (int k = 0; k < 4; ++k) bigint_set_u64(parts[k], fits ? acc[k] : 1);
    if (!fits)
        mul_sqrt_split(
            f.len(), [&](int i) { return f[i]; }, parts[0], parts[1], parts[2], parts[3], ws);
}
inline void set_sqrt_prefactor(tavrel_exact_t *out, pfrac_t *f, bigint_ws_t *ws) {
    set_sqrt_prefactor(out, wide_vec{f}, ws);
}

/* x * 2^e, as ldexp gives it.  Where 2^e is a normal number of T the
 * product is that same single rounding, without the library call. */
inline float scale2(float x, int e) {
    if (e >= -126 && e <= 127)
        return x * std::bit_cast<float>(static_cast<uint32_t>(e + 127) << 23);
    return std::ldexp(x, e);
}
inline double scale2(double x, int e) {
    if (e >= -1022 && e <= 1023)
        return x * std::bit_cast<double>(static_cast<uint64_t>(e + 1023) << 52);
    return std::ldexp(x, e);
}
inline long double scale2(long double x, int e) {
    return std::ldexp(x, e);
}

template <typename T> T round_exact(const tavrel_exact_t *x);
template <> inline float round_exact<float>(const tavrel_exact_t *x) {
    return tavrel_exact_to_float(x);
}
template <> inline double round_exact<double>(const tavrel_exact_t *x) {
    return tavrel_exact_to_double(x);
}
template <> inline long double round_exact<long double>(const tavrel_exact_t *x) {
    return tavrel_exact_to_long_double(x);
}

/* The public wrapper: evaluate into the thread's scratch value, round it. */
template <typename T, typename Evaluate> T evaluate_rounded(Evaluate evaluate) {
    tavrel_scratch_t *s = tavrel_scratch_acquire();
    evaluate(&s->exact);
    const T v = round_exact<T>(&s->exact);
    tavrel_scratch_relinquish(s);
    return v;
}

/* The summation range and the parameters of the terms of the Racah sum of
 * the 3j symbol (tj1 tj2 tj3; tm1 tm2 -tm1-tm2),
 *   sum over k of (-1)^k / (k! (a-k)! (n2-k)! (n3-k)! (alpha+k)! (beta+k)!). */
struct racah_3j_range {
    i64 a, n2, n3, alpha, beta, kmin, kmax;
    racah_3j_range(i64 tj1, i64 tj2, i64 tj3, i64 tm1, i64 tm2)
        : a((tj1 + tj2 - tj3) / 2), n2((tj1 - tm1) / 2), n3((tj2 + tm2) / 2),
          alpha((tj3 - tj2 + tm1) / 2), beta((tj3 - tj1 - tm2) / 2),
          kmin(std::max({i64{0}, -alpha, -beta})), kmax(std::min({a, n2, n3})) {}
    bool empty() const { return kmax < kmin; }
};

/* The Racah sum of a 3j symbol whose selection rules hold, without its
 * prefactor and phase: out = L * |sum|, *sign its sign (+1 for an empty or
 * vanishing sum), lcm the exponents of the common denominator L (zero on
 * entry).  d0 and d hold the first and the current term's denominator;
 * even, odd and term are temporaries.
 *
 * Algorithm: every term's denominator is held factorised and their
 * exponent-wise maximum is L.  Only the first term L / d(kmin) is built from
 * primes; each next one follows by one word multiplication and one exact
 * word division, and even and odd terms go to separate non-negative sums
 * that are subtracted once. */
template <typename Vec, typename Lcm>
void racah_3j_sum(const racah_3j_range &r, bigint_t *out, int *sign, Lcm &lcm, Vec &d0, Vec &d,
                  bigint_t *even, bigint_t *odd, bigint_t *term, bigint_ws_t *ws) {
    *sign = 1;
    if (r.empty()) {
        bigint_set_zero(out);
        return;
    }
    bigint_set_zero(even);
    bigint_set_zero(odd);
    if constexpr (Vec::sparse) {
        d0.zero();
        for (i64 n : {r.kmin, r.a - r.kmin, r.n2 - r.kmin, r.n3 - r.kmin, r.alpha + r.kmin,
                      r.beta + r.kmin})
            d0.mul(n);
        lcm.template raise<1>(d0);
        // d(k) = d(k-1) k (alpha+k) (beta+k) / ((a-k+1) (n2-k+1) (n3-k+1))
        d.copy_from(d0);
        for (i64 k = r.kmin + 1; k <= r.kmax; ++k)
            d.template ratio_step<1>({k, r.alpha + k, r.beta + k},
                                     {r.a - k + 1, r.n2 - k + 1, r.n3 - k + 1}, lcm);
    } else {
        // Six factorial rows cost a compact vector no more than six integer ones.
        for (i64 k = r.kmin; k <= r.kmax; ++k) {
            Vec &v = k == r.kmin ? d0 : d;
            v.zero();
            for (i64 n : {k, r.a - k, r.n2 - k, r.n3 - k, r.alpha + k, r.beta + k}) v.mul(n);
            lcm.template raise<1>(v);
        }
    }
    set_prime_powers(term, lcm.len, ws, [&](int i) { return lcm[i] - d0[i]; });
    *sign = alternating_sum(out, even, odd, term, r.kmin, r.kmax, [&](i64 k) {
        return std::pair{static_cast<uint64_t>((r.a - k) * (r.n2 - k) * (r.n3 - k)),
                         static_cast<uint64_t>((k + 1) * (r.alpha + k + 1) * (r.beta + k + 1))};
    });
}

/* Multiply f by the triangle coefficient (x+y-z)! (x-y+z)! (-x+y+z)! / (x+y+z+1)!
 * of a triad given in doubled values. */
template <typename Vec> void mul_triangle(Vec &f, i64 x, i64 y, i64 z) {
    f.mul((x + y - z) / 2);
    f.mul((x - y + z) / 2);
    f.mul((-x + y + z) / 2);
    f.div((x + y + z) / 2 + 1);
}
inline void mul_triangle(pfrac_t *f, i64 x, i64 y, i64 z) {
    wide_vec v{f};
    mul_triangle(v, x, y, z);
}

__extension__ typedef unsigned __int128 u128;

/* (hi * 2^64 + lo) / d for hi < d, the remainder in *rem.  One hardware
 * division where there is one: the compiler's 128-bit division is a call. */
inline uint64_t div_word(uint64_t hi, uint64_t lo, uint64_t d, uint64_t *rem) {
#if defined(__x86_64__)
    uint64_t q, r;
    __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d));
    *rem = r;
    return q;
#else
    const u128 cur = (static_cast<u128>(hi) << 64) | lo;
    *rem = static_cast<uint64_t>(cur % d);
    return static_cast<uint64_t>(cur / d);
#endif
}

inline void set_u128(bigint_t *x, u128 v) {
    bigint_reserve(x, 2);
    x->words[0] = static_cast<uint64_t>(v);
    x->words[1] = static_cast<uint64_t>(v >> 64);
    x->len = x->words[1] ? 2 : x->words[0] ? 1 : 0;
}

/* The alternating sum of the terms t_first .. t_last, given t_first in term
 * and t_(k+1) = t_k * up / down (an exact division) from ratio(k) = {up,
 * down}: out = |sum of (-1)^k t_k|, its sign returned (+1 for zero).  The
 * terms of even and odd k go to two non-negative sums, subtracted once.
 * While the terms fit a word and the sums two, this runs in machine words;
 * big integers take over from where they stop fitting. */
template <typename Ratio>
int alternating_sum(bigint_t *out, bigint_t *even, bigint_t *odd, bigint_t *term, i64 first,
                    i64 last, Ratio ratio) {
    i64 k = first;
    if (term->len <= 1) {
        uint64_t t = term->len ? term->words[0] : 0;
        u128 sums[2] = {0, 0};
        sums[k & 1] = t;
        bool fits = true;
        for (; k < last; ++k) {
            const auto [up, down] = ratio(k);
            const u128 p = static_cast<u128>(t) * up;
            const uint64_t hi = static_cast<uint64_t>(p >> 64);
            if (hi >= down) { // the next term needs more than a word
                fits = false;
                break;
            }
            uint64_t rem;
            const uint64_t next = div_word(hi, static_cast<uint64_t>(p), down, &rem);
            u128 &s = sums[(k + 1) & 1];
            if (s + next < s) { // the sum needs more than two words
                fits = false;
                break;
            }
            t = next;
            s += next;
        }
        if (fits) {
            const bool neg = sums[1] > sums[0];
            set_u128(out, neg ? sums[1] - sums[0] : sums[0] - sums[1]);
            return neg ? -1 : 1;
        }
        bigint_set_u64(term, t); // the state at k: term t_k, the sums up to it
        set_u128(even, sums[0]);
        set_u128(odd, sums[1]);
    } else {
        bigint_set_zero(even);
        bigint_set_zero(odd);
        bigint_add(is_odd(k) ? odd : even, is_odd(k) ? odd : even, term);
    }
    for (; k < last; ++k) {
        const auto [up, down] = ratio(k);
        bigint_mul_u64(term, term, up);
        bigint_div_u64_exact(term, term, down);
        bigint_t *acc = is_odd(k + 1) ? odd : even;
        bigint_add(acc, acc, term);
    }
    return bigint_sub_signed(out, even, odd);
}

/* The largest factorial argument of a 6j evaluation whose triads hold: the
 * (t+1)! of the last term, min(beta) + 1; every other factorial is smaller. */
inline i64 six_j_largest_factorial(i64 tj1, i64 tj2, i64 tj3, i64 tj4, i64 tj5, i64 tj6) {
    return std::min({tj1 + tj2 + tj4 + tj5, tj2 + tj3 + tj5 + tj6, tj1 + tj3 + tj4 + tj6}) / 2 + 1;
}

/* The Racah single sum of a 6j symbol whose four triads hold, over the
 * doubled arguments: out = L * |sum|, *sign its sign, lcm the exponents of
 * the common denominator L (zero on entry).  q0 and q hold the first and the
 * current term; pos, neg and term are temporaries.  Without WithSum only lcm
 * is computed.
 *
 * Algorithm: with the triad sums alpha_i and quad sums beta_i,
 *   R = sum over t of (-1)^t (t+1)! / (prod (t - alpha_i)! prod (beta_i - t)!).
 * The term denominators are held factorised and their exponent-wise maximum
 * is L; the first term L T_tmin is built from primes and each next one by
 * one word multiplication and one exact word division. */
template <bool WithSum = true, typename Vec, typename Lcm>
void racah_6j_sum(i64 tj1, i64 tj2, i64 tj3, i64 tj4, i64 tj5, i64 tj6, bigint_t *out, int *sign,
                  Lcm &lcm, Vec &q0, Vec &q, bigint_t *pos, bigint_t *neg, bigint_t *term,
                  bigint_ws_t *ws) {
    const i64 alpha[4] = {(tj1 + tj2 + tj3) / 2, (tj1 + tj5 + tj6) / 2, (tj2 + tj4 + tj6) / 2,
                          (tj3 + tj4 + tj5) / 2};
    const i64 beta[3] = {(tj1 + tj2 + tj4 + tj5) / 2, (tj2 + tj3 + tj5 + tj6) / 2,
                         (tj1 + tj3 + tj4 + tj6) / 2};
    const i64 tmin = *std::max_element(alpha, alpha + 4);
    const i64 tmax = *std::min_element(beta, beta + 3);

    bigint_set_zero(pos);
    bigint_set_zero(neg);
    q0.zero();
    for (i64 a : alpha) q0.div(tmin - a);
    for (i64 b : beta) q0.div(b - tmin);
    q0.mul(tmin + 1);
    lcm.template raise<-1>(q0);
    // The last term holds (tmax+1)!; its predecessors fit the table.
    if (tmax + 1 > MAX_FACTORIAL_ARG) factorial_limit_exceeded(MAX_FACTORIAL_ARG + 1);
    // T_{t+1} = T_t (t+2) prod (beta_i - t) / prod (t+1 - alpha_i)
    q.copy_from(q0);
    for (i64 t = tmin; t < tmax; ++t)
        q.template ratio_step<-1>(
            {t + 2, beta[0] - t, beta[1] - t, beta[2] - t},
            {t + 1 - alpha[0], t + 1 - alpha[1], t + 1 - alpha[2], t + 1 - alpha[3]}, lcm);
    if constexpr (!WithSum) return; // only the common denominator was wanted

    set_prime_powers(term, lcm.len, ws, [&](int i) { return lcm[i] + q0[i]; });
    *sign = alternating_sum(out, pos, neg, term, tmin, tmax, [&](i64 t) {
        return std::pair{
            static_cast<uint64_t>((t + 2) * (beta[0] - t) * (beta[1] - t) * (beta[2] - t)),
            static_cast<uint64_t>((t + 1 - alpha[0]) * (t + 1 - alpha[1]) * (t + 1 - alpha[2]) *
                                  (t + 1 - alpha[3]))};
    });
}

} // namespace tavrel

#endif
