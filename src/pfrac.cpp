// Prime-factorised arithmetic: the per-thread cache of factorial exponent
// vectors, and positive rationals held as exponent vectors over g_primes,
// with their conversion into big integers.
#include "exponent_vectors.h"
#include "prime_powers.h"
#include "primes.h"
#include "scratch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int CACHE_SLOTS = MAX_FACTORIAL_ARG + 1;

// Entry n owns the exponent vector of n!, built on first use; per thread,
// so no thread ever sees another's vectors and no locks are needed.
thread_local int32_t **g_fact_cache = nullptr;
// The slots above it are empty: the release frees no more than were built.
thread_local int g_fact_cache_top = 0;

/* Length of the exponent vector of n!: the number of primes up to n. */
int pi_of(int n) {
    return n <= PRIME_SIEVE_LIMIT ? g_pi_table[n] : g_nprimes;
}

int32_t **cache_slots() {
    if (!g_fact_cache) {
        tavrel::free_at_thread_exit();
        g_fact_cache = static_cast<int32_t **>(xcalloc(CACHE_SLOTS, sizeof(int32_t *)));
    }
    return g_fact_cache;
}

void build_vector(int32_t **slots, int n) {
    const int len = pi_of(n);
    int32_t *v = static_cast<int32_t *>(xmalloc(static_cast<size_t>(len) * sizeof(int32_t)));
    for (int j = 0; j < len; ++j) v[j] = legendre_valuation(n, j);
    slots[n] = v;
    g_fact_cache_top = std::max(g_fact_cache_top, n);
}

/* The calling thread's vector of n! (2 <= n <= MAX_FACTORIAL_ARG). */
const int32_t *cached_factorial_exponents(int n, int *len) {
    int32_t **slots = cache_slots();
    if (!slots[n]) build_vector(slots, n);
    *len = pi_of(n);
    return slots[n];
}

[[noreturn]] void abort_with(const char *what) {
    std::fprintf(stderr, "libtavrel: %s\n", what);
    std::abort();
}

} // namespace

[[noreturn]] void tavrel::factorial_limit_exceeded(int n) {
    std::fprintf(stderr,
                 "libtavrel: factorial argument %d exceeds MAX_FACTORIAL_ARG=%d (angular "
                 "momenta too large for prime table)\n",
                 n, MAX_FACTORIAL_ARG);
    abort_with("aborting");
}

namespace {

/* Add sign * (exponents of n!) into f. */
void add_cached_factorial(pfrac_t *f, int n, int sign) {
    if (n < 2) return;
    if (n > MAX_FACTORIAL_ARG) tavrel::factorial_limit_exceeded(n);
    int len;
    const int32_t *v = cached_factorial_exponents(n, &len);
    int32_t *e = f->exps;
    if (sign > 0)
        for (int i = 0; i < len; ++i) e[i] += v[i];
    else
        for (int i = 0; i < len; ++i) e[i] -= v[i];
    if (f->len < len) f->len = len;
}

} // namespace

void tavrel::fold_large_power(bigint_t *x, uint64_t *acc, uint64_t p, int k, bigint_ws_t *ws) {
    if (*acc > 1) {
        bigint_mul_u64(x, x, *acc);
        *acc = 1;
    }
    bigint_mul_prime_pow_ws(x, p, k, ws);
}

extern "C" {

int tavrel_max_factorial_arg(void) {
    return MAX_FACTORIAL_ARG;
}

/* Legendre's formula: the exponent of p in n! is the sum of n / p^k. */
int legendre_valuation(int n, int i) {
    const int p = g_primes[i];
    if (p > n) return 0;
    const int q = n / p;
    int s = 0;
    for (int pk = p;;) {
        s += n / pk;
        if (pk > q) break; // the next power exceeds n; also keeps pk * p in range
        pk *= p;
        if (pk > n) break;
    }
    return s;
}

void tavrel_factorial_cache_fill(int n) {
    const int top = (n >= 1 && n <= MAX_FACTORIAL_ARG) ? n : MAX_FACTORIAL_ARG;
    int32_t **slots = cache_slots();
    for (int m = 2; m <= top; ++m)
        if (!slots[m]) build_vector(slots, m);
}

void tavrel_factorial_cache_release(void) {
    if (!g_fact_cache) return;
    for (int n = 0; n <= g_fact_cache_top; ++n) std::free(g_fact_cache[n]);
    std::free(g_fact_cache);
    g_fact_cache = nullptr;
    g_fact_cache_top = 0;
}

void pfrac_init(pfrac_t *f) {
    f->exps = static_cast<int32_t *>(xcalloc(static_cast<size_t>(g_nprimes), sizeof(int32_t)));
    f->len = 0;
}

void pfrac_free(pfrac_t *f) {
    std::free(f->exps);
    f->exps = nullptr;
    f->len = 0;
}

void pfrac_zero(pfrac_t *f) {
    std::memset(f->exps, 0, static_cast<size_t>(f->len) * sizeof(int32_t));
    f->len = 0;
}

void pfrac_copy(pfrac_t *dst, const pfrac_t *src) {
    if (dst->len > src->len)
        std::memset(dst->exps + src->len, 0,
                    static_cast<size_t>(dst->len - src->len) * sizeof(int32_t));
    std::memcpy(dst->exps, src->exps, static_cast<size_t>(src->len) * sizeof(int32_t));
    dst->len = src->len;
}

void pfrac_mul_factorial(pfrac_t *f, int n) {
    add_cached_factorial(f, n, +1);
}

void pfrac_div_factorial(pfrac_t *f, int n) {
    add_cached_factorial(f, n, -1);
}

/* f *= n, factorised over the table. */
void pfrac_mul_int(pfrac_t *f, int n) {
    if (n < 2) return;
    if (n > PRIME_SIEVE_LIMIT) {
        std::fprintf(stderr,
                     "libtavrel: pfrac_mul_int argument %d exceeds PRIME_SIEVE_LIMIT=%d (angular "
                     "momenta too large for prime table)\n",
                     n, PRIME_SIEVE_LIMIT);
        abort_with("aborting");
    }
    tavrel::factorise(n, [f](int i, int k) {
        f->exps[i] += k;
        f->len = std::max(f->len, i + 1);
    });
}

void pfrac_to_sqrt_rational_ws(const pfrac_t *f, bigint_t *a, bigint_t *b, bigint_t *c, bigint_t *d,
                               bigint_ws_t *ws) {
    tavrel::mul_sqrt_split(f->len, [=](int i) { return f->exps[i]; }, a, b, c, d, ws);
}

void pfrac_to_sqrt_rational(const pfrac_t *f, bigint_t *a, bigint_t *b, bigint_t *c, bigint_t *d) {
    bigint_ws_t ws;
    bigint_ws_init(&ws);
    pfrac_to_sqrt_rational_ws(f, a, b, c, d, &ws);
    bigint_ws_free(&ws);
}

void pfrac_mul_pow_into_acc(bigint_t *x, uint64_t *acc, uint64_t p, int n, bigint_ws_t *ws) {
    if (n <= 0) return;
    uint64_t t, product;
    if (!tavrel::word_power(p, n, &t)) {
        tavrel::fold_large_power(x, acc, p, n, ws);
    } else if (!__builtin_mul_overflow(*acc, t, &product)) {
        *acc = product;
    } else {
        bigint_mul_u64(x, x, *acc);
        *acc = t;
    }
}

void pfrac_lcm_scaled_product(bigint_t *out, const int *base, const int *vec, int scale, int count,
                              bigint_ws_t *ws) {
    tavrel::prime_power_product p(ws);
    for (int i = 0; i < count; ++i)
        if (const int e = base[i] + scale * vec[i]; e > 0) p.add(i, e);
    p.set(out);
}

void pfrac_bigint_mul_prime_pow_array(bigint_t *x, const int *exps, int count, bigint_ws_t *ws) {
    tavrel::prime_power_product p(ws);
    for (int i = 0; i < count; ++i)
        if (exps[i] > 0) p.add(i, exps[i]);
    p.mul_into(x);
}

} // extern "C"
