// The constant prime tables: the primes up to PRIME_SIEVE_LIMIT and the
// prime-counting function, computed by a sieve at compile time and emitted
// as plain read-only arrays, so nothing runs when the library is loaded.
#include "tavrel.h"

#include <array>

namespace {

struct prime_tables {
    std::array<int32_t, TAVREL_NPRIMES> primes{};
    std::array<uint16_t, PRIME_SIEVE_LIMIT + 1> pi{};
};

constexpr prime_tables sieve() {
    std::array<bool, PRIME_SIEVE_LIMIT + 1> composite{};
    prime_tables t;
    int count = 0;
    for (int n = 2; n <= PRIME_SIEVE_LIMIT; ++n) {
        if (!composite[n]) {
            t.primes[count++] = n;
            for (long k = long(n) * n; k <= PRIME_SIEVE_LIMIT; k += n) composite[k] = true;
        }
        t.pi[n] = static_cast<uint16_t>(count);
    }
    return t;
}

constexpr prime_tables k_tables = sieve();

static_assert(k_tables.pi[PRIME_SIEVE_LIMIT] == TAVREL_NPRIMES);
static_assert(k_tables.primes[TAVREL_NPRIMES - 1] == PRIME_SIEVE_LIMIT);

} // namespace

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
