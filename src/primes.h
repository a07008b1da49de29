// The one factoriser of integers over the prime table.
#ifndef TAVREL_PRIMES_H
#define TAVREL_PRIMES_H

#include "exponent_vectors.h"
#include "tavrel.h"

#include <cstdint>

namespace tavrel {

/* Calls f(i, k) for every prime power g_primes[i]^k that exactly divides
 * n >= 1, smallest prime first; returns the cofactor left without a prime
 * factor in the table (1 when n <= MAX_FACTORIAL_ARG).
 *
 * Algorithm: beyond the smallest-factor table, trial division brings n
 * into it, or shows that what is left is a prime or has only factors
 * beyond the table; within it, each smallest factor is a table look-up. */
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
        const int i = k_smallest_factor[n];
        const int p = g_primes[i];
        int k = 0;
        for (; n % p == 0; ++k) n /= p;
        f(i, k);
    }
    return 1;
}

} // namespace tavrel

#endif
