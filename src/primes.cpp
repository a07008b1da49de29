// The constant prime tables: the primes up to PRIME_SIEVE_LIMIT, the
// prime-counting function, the smallest prime factors, and the powers and
// factorial exponent vectors of the smallest primes, all from one sieve run
// at compile time and emitted as plain read-only arrays, so nothing runs
// when the library is loaded.
#include "exponent_vectors.h"
#include "prime_powers.h"
#include "primes.h"

#include <array>

namespace {

/* The primes up to PRIME_SIEVE_LIMIT, the prime-counting function there,
 * and the index of the smallest prime factor of every n up to
 * MAX_FACTORIAL_ARG (no prime lies between the two limits).  Plain arrays
 * keep the compile-time sieve within the compilers' evaluation limits. */
struct prime_tables {
    int32_t primes[TAVREL_NPRIMES]{};
    uint16_t pi[PRIME_SIEVE_LIMIT + 1]{};
    uint16_t smallest_factor[MAX_FACTORIAL_ARG + 1]{};
};

/* Algorithm: the sieve of Eratosthenes; the first prime to reach a
 * composite, from its square on, is its smallest factor. */
constexpr prime_tables sieve() {
    prime_tables t;
    bool composite[MAX_FACTORIAL_ARG + 1]{};
    int count = 0;
    for (int n = 2; n <= MAX_FACTORIAL_ARG; ++n) {
        if (!composite[n]) {
            t.smallest_factor[n] = static_cast<uint16_t>(count);
            for (long m = long{n} * n; m <= MAX_FACTORIAL_ARG; m += n) {
                if (!composite[m]) t.smallest_factor[m] = static_cast<uint16_t>(count);
                composite[m] = true;
            }
            t.primes[count++] = n;
        }
        if (n <= PRIME_SIEVE_LIMIT) t.pi[n] = static_cast<uint16_t>(count);
    }
    return t;
}

constexpr prime_tables k_tables = sieve();

static_assert(k_tables.pi[PRIME_SIEVE_LIMIT] == TAVREL_NPRIMES);
static_assert(k_tables.primes[TAVREL_NPRIMES - 1] == PRIME_SIEVE_LIMIT);
static_assert(k_tables.primes[tavrel::SMALL_PRIMES - 1] == 131);

using tavrel::small_exps;
using tavrel::SMALL_FACTORIALS;
using tavrel::SMALL_POWER_EXPONENTS;
using tavrel::SMALL_POWER_PRIMES;
using tavrel::SMALL_PRIMES;

/* The exponent vectors of n! for n < SMALL_FACTORIALS, by Legendre's formula. */
constexpr std::array<small_exps, SMALL_FACTORIALS> small_factorials() {
    std::array<small_exps, SMALL_FACTORIALS> t{};
    for (int n = 2; n < SMALL_FACTORIALS; ++n)
        for (int i = 0; i < SMALL_PRIMES && k_tables.primes[i] <= n; ++i)
            for (int pk = k_tables.primes[i]; pk <= n; pk *= k_tables.primes[i])
                t[n].e[i] += static_cast<int16_t>(n / pk);
    return t;
}

} // namespace

constexpr std::array<std::array<uint64_t, SMALL_POWER_EXPONENTS>, SMALL_POWER_PRIMES>
    tavrel::k_small_powers = [] {
        std::array<std::array<uint64_t, SMALL_POWER_EXPONENTS>, SMALL_POWER_PRIMES> t{};
        for (int i = 0; i < SMALL_POWER_PRIMES; ++i) {
            const auto p = static_cast<uint64_t>(k_tables.primes[i]);
            uint64_t v = 1;
            for (int k = 0; k < SMALL_POWER_EXPONENTS; ++k) {
                t[i][k] = v;
                if (v == 0 || __builtin_mul_overflow(v, p, &v)) v = 0;
            }
        }
        return t;
    }();

constexpr std::array<uint32_t, MAX_FACTORIAL_ARG + 1> tavrel::k_factor_steps = [] {
    std::array<uint32_t, MAX_FACTORIAL_ARG + 1> t{};
    for (int n = 2; n <= MAX_FACTORIAL_ARG; ++n) {
        const int i = k_tables.smallest_factor[n], p = k_tables.primes[i];
        int rest = n, k = 0;
        for (; rest % p == 0; ++k) rest /= p;
        t[n] = tavrel::factor_step(i, k, rest);
    }
    return t;
}();
// The fields' widths: 2^12 > TAVREL_NPRIMES, 2^4 > 14 >= k, 2^16 > n / 2.
static_assert(TAVREL_NPRIMES < 4096 && MAX_FACTORIAL_ARG < 32768);

constexpr std::array<small_exps, SMALL_FACTORIALS> tavrel::k_small_factorials = small_factorials();

constexpr std::array<small_exps, SMALL_FACTORIALS> tavrel::k_small_integers = [] {
    std::array<small_exps, SMALL_FACTORIALS> t{};
    for (int n = 2; n < SMALL_FACTORIALS; ++n)
        for (int i = 0; i < SMALL_PRIMES; ++i)
            t[n].e[i] = static_cast<int16_t>(tavrel::k_small_factorials[n].e[i] -
                                             tavrel::k_small_factorials[n - 1].e[i]);
    return t;
}();

// A C array can only be initialised by a braced list, so the entries are
// spelt out by binary repetition of one element expression.
#define TAVREL_REP1(F, i) F(i)
#define TAVREL_REP2(F, i) TAVREL_REP1(F, i), TAVREL_REP1(F, (i) + 1)
#define TAVREL_REP4(F, i) TAVREL_REP2(F, i), TAVREL_REP2(F, (i) + 2)
#define TAVREL_REP8(F, i) TAVREL_REP4(F, i), TAVREL_REP4(F, (i) + 4)
#define TAVREL_REP16(F, i) TAVREL_REP8(F, i), TAVREL_REP8(F, (i) + 8)
#define TAVREL_REP32(F, i) TAVREL_REP16(F, i), TAVREL_REP16(F, (i) + 16)
#define TAVREL_REP64(F, i) TAVREL_REP32(F, i), TAVREL_REP32(F, (i) + 32)
#define TAVREL_REP128(F, i) TAVREL_REP64(F, i), TAVREL_REP64(F, (i) + 64)
#define TAVREL_REP256(F, i) TAVREL_REP128(F, i), TAVREL_REP128(F, (i) + 128)
#define TAVREL_REP512(F, i) TAVREL_REP256(F, i), TAVREL_REP256(F, (i) + 256)
#define TAVREL_REP1024(F, i) TAVREL_REP512(F, i), TAVREL_REP512(F, (i) + 512)
#define TAVREL_REP2048(F, i) TAVREL_REP1024(F, i), TAVREL_REP1024(F, (i) + 1024)
#define TAVREL_REP4096(F, i) TAVREL_REP2048(F, i), TAVREL_REP2048(F, (i) + 2048)
#define TAVREL_REP8192(F, i) TAVREL_REP4096(F, i), TAVREL_REP4096(F, (i) + 4096)
#define TAVREL_REP16384(F, i) TAVREL_REP8192(F, i), TAVREL_REP8192(F, (i) + 8192)

#define TAVREL_PRIME(i) k_tables.primes[i]
#define TAVREL_PI(i) k_tables.pi[i]

extern "C" {

// 2263 = 2048 + 128 + 64 + 16 + 4 + 2 + 1
const int32_t g_primes[TAVREL_NPRIMES] = {
    TAVREL_REP2048(TAVREL_PRIME, 0),  TAVREL_REP128(TAVREL_PRIME, 2048),
    TAVREL_REP64(TAVREL_PRIME, 2176), TAVREL_REP16(TAVREL_PRIME, 2240),
    TAVREL_REP4(TAVREL_PRIME, 2256),  TAVREL_REP2(TAVREL_PRIME, 2260),
    TAVREL_REP1(TAVREL_PRIME, 2262)};

const int32_t g_nprimes = TAVREL_NPRIMES;

// 20012 = 16384 + 2048 + 1024 + 512 + 32 + 8 + 4
const uint16_t g_pi_table[PRIME_SIEVE_LIMIT + 1] = {
    TAVREL_REP16384(TAVREL_PI, 0),    TAVREL_REP2048(TAVREL_PI, 16384),
    TAVREL_REP1024(TAVREL_PI, 18432), TAVREL_REP512(TAVREL_PI, 19456),
    TAVREL_REP32(TAVREL_PI, 19968),   TAVREL_REP8(TAVREL_PI, 20000),
    TAVREL_REP4(TAVREL_PI, 20008)};

} // extern "C"
