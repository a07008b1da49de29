// The one factoriser of integers over the prime table.
#ifndef TAVREL_PRIMES_H
#define TAVREL_PRIMES_H

#include "tavrel_arithmetic.h"

#include <array>
#include <cstdint>

namespace tavrel {

/* For 2 <= n <= MAX_FACTORIAL_ARG, with p = g_primes[i] the smallest prime
 * factor of n and p^k the power of it that exactly divides n: i, k and
 * n / p^k in one word, so that factorising walks the table without a
 * division. */
extern const std::array<uint32_t, MAX_FACTORIAL_ARG + 1> k_factor_steps;
constexpr uint32_t factor_step(int i, int k, int rest) {
    return static_cast<uint32_t>(i) | static_cast<uint32_t>(k) << 12 |
           static_cast<uint32_t>(rest) << 16;
}

/* Calls f(i, k) for every prime power g_primes[i]^k that exactly divides
 * n >= 1, smallest prime first; returns the cofactor left without a prime
 * factor in the table (1 when n <= MAX_FACTORIAL_ARG).
 *
 * Algorithm: beyond the table of factor steps, trial division brings n
 * into it, or shows that what is left is a prime or has only factors
 * beyond the table; within it, each step is a look-up. */
template <typename F> int factorise(int n, F f) {
    for (int i = 0; n > MAX_FACTORIAL_ARG && i < g_nprimes; ++i) {
        const int p = g_primes[i];
        if (int64_t{p} * p > n) return n;
        int k = 0;
        for (; n % p == 0; ++k) n /= p;
        if (k > 0) f(i, k);
    }
    if (n > MAX_FACTORIAL_ARG) return n;
    while (n > 1) {
        const uint32_t step = k_factor_steps[n];
        f(static_cast<int>(step & 0xfff), static_cast<int>(step >> 12 & 0xf));
        n = static_cast<int>(step >> 16);
    }
    return 1;
}

/* n = square_root^2 free, n >= 1: each prime's square part in square_root,
 * its odd power in free, and in free too a cofactor beyond the table, whose
 * root is irrational unless it is a square, so that square_root sqrt(free)
 * is sqrt(n) either way.  The one split of a 2j + 1 that a value's num and
 * sqrt_num take in. */
struct square_split {
    uint64_t square_root = 1, free = 1;
};
inline square_split split_square(int n) {
    square_split s;
    const int rest = factorise(n, [&](int i, int k) {
        const auto p = static_cast<uint64_t>(g_primes[i]);
        for (int h = 0; h < k / 2; ++h) s.square_root *= p;
        if (k & 1) s.free *= p;
    });
    s.free *= static_cast<uint64_t>(rest);
    return s;
}

} // namespace tavrel

#endif
