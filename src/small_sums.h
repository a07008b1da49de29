// Machine-word pieces of the Racah sums of small symbols: every factorial
// up to WORD_FACTORIALS! fits two words, so their sums need neither
// exponent vectors nor big integers beyond their results.
#ifndef TAVREL_SMALL_SUMS_H
#define TAVREL_SMALL_SUMS_H

#include "basics.h"
#include "exponent_vectors.h"
#include "words.h"

#include <array>
#include <cstdint>

namespace tavrel {

// The factorials of the word tables, 0! ... 33!: 33! < 2^128 and every
// binomial coefficient C(n, k), n <= 33, is below 2^32.
constexpr int WORD_TABLE_ARGS = 34;
// Symbols whose largest factorial argument is at most this take the word
// forms.  A build that sends every symbol to the wide vectors sends none
// here.
constexpr int WORD_FACTORIALS = COMPACT_FACTORIALS == 0 ? 0 : WORD_TABLE_ARGS - 1;

inline constexpr auto k_word_factorials = [] {
    std::array<u128, WORD_TABLE_ARGS> f{};
    f[0] = 1;
    for (int n = 1; n < WORD_TABLE_ARGS; ++n) f[n] = f[n - 1] * static_cast<u128>(n);
    return f;
}();

inline constexpr auto k_binomials = [] {
    std::array<std::array<uint64_t, WORD_TABLE_ARGS>, WORD_TABLE_ARGS> c{};
    for (int n = 0; n < WORD_TABLE_ARGS; ++n) {
        c[n][0] = c[n][n] = 1;
        for (int k = 1; k < n; ++k) c[n][k] = c[n - 1][k - 1] + c[n - 1][k];
    }
    return c;
}();

/* n! = 2^twos odd, with odd's inverse modulo 2^64, for n <= WORD_FACTORIALS:
 * a quotient of factorials that fits a word is its odd parts' product
 * modulo 2^64, shifted by its twos, without a division. */
struct factorial_split {
    uint64_t odd, inverse;
    int twos;
};
inline constexpr auto k_factorial_splits = [] {
    std::array<factorial_split, WORD_TABLE_ARGS> f{};
    uint64_t odd = 1;
    int twos = 0;
    for (int n = 0; n < WORD_TABLE_ARGS; ++n) {
        if (n > 1) {
            const int z = __builtin_ctz(static_cast<unsigned>(n));
            twos += z;
            odd *= static_cast<uint64_t>(n >> z);
        }
        f[n] = {odd, words::binvert(odd), twos};
    }
    return f;
}();

/* C(n, k) for 0 <= k <= n <= WORD_FACTORIALS. */
inline uint64_t binomial(i64 n, i64 k) {
    TAVREL_ASSERT(0 <= k && k <= n && n < WORD_TABLE_ARGS);
    return k_binomials[n][k];
}

inline uint64_t gcd_words(uint64_t a, uint64_t b) {
    if (a == 0) return b;
    if (b == 0) return a;
    const int shift = __builtin_ctzll(a | b);
    a >>= __builtin_ctzll(a);
    do {
        b >>= __builtin_ctzll(b);
        if (a > b) std::swap(a, b);
        b -= a;
    } while (b != 0);
    return a << shift;
}

/* x / d for a word d that divides x. */
inline u128 divide_u128(u128 x, uint64_t d) {
    const uint64_t hi = static_cast<uint64_t>(x >> 64);
    uint64_t rem;
    const uint64_t q_lo = div_word(hi % d, static_cast<uint64_t>(x), d, &rem);
    TAVREL_ASSERT(rem == 0);
    return (static_cast<u128>(hi / d) << 64) | q_lo;
}

// Every 6j term of t < SIX_J_TERM_IN_A_WORD fits a word: it divides (t+1)!.
constexpr i64 SIX_J_TERM_IN_A_WORD = 20;

/* The 6j term of t < SIX_J_TERM_IN_A_WORD, (t+1)! / prod (t - alpha_i)!
 * prod (beta_i - t)!, over the triad sums alpha and quad sums beta. */
inline uint64_t six_j_term_in_a_word(i64 t, const i64 (&alpha)[4], const i64 (&beta)[3]) {
    TAVREL_ASSERT(t < SIX_J_TERM_IN_A_WORD);
    const factorial_split &top = k_factorial_splits[t + 1];
    uint64_t odd = top.odd;
    int twos = top.twos;
    const auto divide = [&](i64 n) {
        const factorial_split &d = k_factorial_splits[n];
        odd *= d.inverse, twos -= d.twos;
    };
    for (i64 a : alpha) divide(t - a);
    for (i64 b : beta) divide(b - t);
    TAVREL_ASSERT(twos >= 0 && twos < 64);
    return odd << twos;
}

/* The Racah sum of a 6j symbol over the triad sums alpha and quad sums
 * beta, for tmax + 1 <= WORD_FACTORIALS: out = |sum|, its sign returned (+1
 * for zero), as racah_6j_sum gives them.  A term is t + 1 times a
 * multinomial coefficient, below (t + 1) 7^t, so the terms fit two words
 * and the sums of either parity too.  Below SIX_J_TERM_IN_A_WORD each term
 * is formed on its own, without a chain of divisions; above, the first
 * comes from binomials (each partial product divides (t+1)!) and each next
 * one by one multiplication and one exact division. */
inline int six_j_sum_in_words(const i64 (&alpha)[4], const i64 (&beta)[3], i64 tmin, i64 tmax,
                              u128 *out) {
    u128 sums[2] = {0, 0}; // of the terms of even and of odd t
    if (tmax < SIX_J_TERM_IN_A_WORD) {
        for (i64 t = tmin; t <= tmax; ++t) sums[t & 1] += six_j_term_in_a_word(t, alpha, beta);
    } else {
        u128 term = static_cast<u128>(tmin + 1);
        i64 left = tmin;
        for (i64 p : {tmin - alpha[0], tmin - alpha[1], tmin - alpha[2], tmin - alpha[3],
                      beta[0] - tmin, beta[1] - tmin, beta[2] - tmin}) {
            term *= binomial(left, p);
            left -= p;
        }
        TAVREL_ASSERT(left == 0);
        for (i64 t = tmin;; ++t) {
            sums[t & 1] += term;
            if (t == tmax) break;
            // T_{t+1} = T_t (t+2) prod (beta_i - t) / prod (t+1 - alpha_i)
            const auto up =
                static_cast<uint64_t>((t + 2) * (beta[0] - t) * (beta[1] - t) * (beta[2] - t));
            const auto down = static_cast<uint64_t>((t + 1 - alpha[0]) * (t + 1 - alpha[1]) *
                                                    (t + 1 - alpha[2]) * (t + 1 - alpha[3]));
            term = divide_u128(term * up, down);
        }
    }
    const bool neg = sums[1] > sums[0];
    *out = neg ? sums[1] - sums[0] : sums[0] - sums[1];
    return neg ? -1 : 1;
}
inline int six_j_sum_in_words(const i64 (&alpha)[4], const i64 (&beta)[3], i64 tmin, i64 tmax,
                              bigint_t *out) {
    u128 sum;
    const int sign = six_j_sum_in_words(alpha, beta, tmin, tmax, &sum);
    set_u128(out, sum);
    return sign;
}

} // namespace tavrel

#endif
