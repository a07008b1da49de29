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

// Symbols whose largest factorial argument is at most this take the word
// forms: 33! < 2^128 and every binomial coefficient C(n, k), n <= 33, is
// below 2^32.  A build that sends every symbol to the wide vectors sends
// none here.
constexpr int WORD_FACTORIALS = COMPACT_FACTORIALS == 0 ? 0 : 33;

inline constexpr auto k_word_factorials = [] {
    std::array<u128, 34> f{};
    f[0] = 1;
    for (int n = 1; n < 34; ++n) f[n] = f[n - 1] * static_cast<u128>(n);
    return f;
}();

inline constexpr auto k_binomials = [] {
    std::array<std::array<uint64_t, 34>, 34> c{};
    for (int n = 0; n < 34; ++n) {
        c[n][0] = c[n][n] = 1;
        for (int k = 1; k < n; ++k) c[n][k] = c[n - 1][k - 1] + c[n - 1][k];
    }
    return c;
}();

/* C(n, k) for 0 <= k <= n <= WORD_FACTORIALS. */
inline uint64_t binomial(i64 n, i64 k) {
    TAVREL_ASSERT(0 <= k && k <= n && n < 34);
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

/* The first term of a 6j Racah sum whose last factorial (tmax+1)! is at
 * most WORD_FACTORIALS!: (t+1) t! / prod of the seven denominator
 * factorials, which add up to t, formed as a product of binomials.  Every
 * partial product divides (t+1)!, so a Word of 64 bits holds it for
 * t < SIX_J_TERM_IN_A_WORD (20! < 2^64). */
constexpr i64 SIX_J_TERM_IN_A_WORD = 20;
template <typename Word, size_t N>
inline Word six_j_first_term_in_words(i64 t, const i64 (&parts)[N]) {
    Word term = static_cast<Word>(t + 1);
    i64 left = t;
    for (i64 p : parts) {
        term *= binomial(left, p);
        left -= p;
    }
    TAVREL_ASSERT(left == 0);
    return term;
}

} // namespace tavrel

#endif
