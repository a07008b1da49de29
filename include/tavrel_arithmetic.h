/* tavrel's arithmetic layer: the big integers, prime tables, factorised
 * fractions, scratch record and allocation wrappers the coefficients are
 * built from.  They are exported for the tests and for callers who build
 * on the exact values; the coefficients themselves need none of them.
 *
 * Include this header (it includes tavrel.h), or define TAVREL_ARITHMETIC
 * before including tavrel.h.  Its names lack the tavrel_ prefix, which is
 * why tavrel.h leaves them out; the library binds its own uses of them to
 * its own definitions, so a program's own xmalloc or g_primes does not take
 * their place inside it. */
#ifndef TAVREL_ARITHMETIC_H
#define TAVREL_ARITHMETIC_H

#include "tavrel.h"

/* The limits of tavrel.h under the names the diagnostics print. */
#define PRIME_SIEVE_LIMIT TAVREL_PRIME_SIEVE_LIMIT
#define MAX_FACTORIAL_ARG TAVREL_MAX_FACTORIAL_ARG
/* Number of primes up to PRIME_SIEVE_LIMIT. */
#define TAVREL_NPRIMES 2263

#ifdef __cplusplus
extern "C" {
#endif

/* The big integer of tavrel.h: 64-bit words, least significant first,
 * normalised (len == 0 for zero, otherwise words[len-1] != 0). */
typedef tavrel_bigint_t bigint_t;

/* Every temporary of the workspace multiplications. */
typedef struct bigint_ws_t {
    bigint_t prod;
    bigint_t pow_acc;
    bigint_t pow_base;
    bigint_t kar_scratch;
} bigint_ws_t;

/* Positive rational as exponents over g_primes; entries at len and above are 0. */
typedef struct pfrac_t {
    int32_t *exps;
    int32_t len;
} pfrac_t;

/* The per-thread record every evaluation borrows its temporaries from.
 * ws comes first, so the record doubles as a bigint_ws_t. */
typedef struct tavrel_scratch_t {
    bigint_ws_t ws;
    bigint_t tmp[10];
    pfrac_t pf[2];
    int32_t *lcm[4];
    int lcm_len[4];
    pfrac_t *terms;
    int terms_cap;
    tavrel_exact_t exact;
} tavrel_scratch_t;

/* Allocation wrappers: never return null; on exhaustion print one line and abort. */
TAVREL_API void *xmalloc(size_t size);
TAVREL_API void *xcalloc(size_t count, size_t size);
TAVREL_API void *xrealloc(void *ptr, size_t size);
TAVREL_API void xalloc_set_test_failure_countdown(int64_t countdown);

/* Big integer core. */
TAVREL_API void bigint_init(bigint_t *x);
TAVREL_API void bigint_free(bigint_t *x);
TAVREL_API void bigint_reserve(bigint_t *x, size_t n);
TAVREL_API void bigint_set_zero(bigint_t *x);
TAVREL_API int bigint_is_zero(const bigint_t *a);
TAVREL_API void bigint_set_u64(bigint_t *x, uint64_t v);
TAVREL_API void bigint_copy(bigint_t *r, const bigint_t *a);
TAVREL_API int bigint_cmp(const bigint_t *a, const bigint_t *b);
TAVREL_API void bigint_add(bigint_t *r, const bigint_t *a, const bigint_t *b);
TAVREL_API int bigint_sub_signed(bigint_t *r, const bigint_t *a, const bigint_t *b);
TAVREL_API void bigint_mul_u64(bigint_t *r, const bigint_t *a, uint64_t k);
TAVREL_API void bigint_div_u64(bigint_t *q, const bigint_t *a, uint64_t d);
TAVREL_API void bigint_div_u64_exact(bigint_t *q, const bigint_t *a, uint64_t d);
TAVREL_API void bigint_div_prime_pow(bigint_t *x, uint64_t p, int e);
TAVREL_API int bigint_bit_length(const bigint_t *a);

/* Multiplication, workspace and prime powers. */
TAVREL_API void bigint_mul(bigint_t *r, const bigint_t *a, const bigint_t *b);
TAVREL_API void bigint_mul_ws(bigint_t *r, const bigint_t *a, const bigint_t *b, bigint_ws_t *ws);
TAVREL_API void bigint_mul_prime_pow(bigint_t *x, uint64_t p, int e);
TAVREL_API void bigint_mul_prime_pow_ws(bigint_t *x, uint64_t p, int e, bigint_ws_t *ws);
TAVREL_API void bigint_ws_init(bigint_ws_t *ws);
TAVREL_API void bigint_ws_free(bigint_ws_t *ws);
TAVREL_API void bigint_ws_reserve(bigint_ws_t *ws, size_t n);
TAVREL_API size_t bigint_words_for_factorial(int n);

/* Correctly rounded conversion (to nearest, ties to even). */
TAVREL_API float bigint_to_float(const bigint_t *a);
TAVREL_API double bigint_to_double(const bigint_t *a);
TAVREL_API long double bigint_to_long_double(const bigint_t *a);
TAVREL_API float bigint_frexpf(const bigint_t *a, int *exp);
TAVREL_API double bigint_frexp(const bigint_t *a, int *exp);
TAVREL_API long double bigint_frexpl(const bigint_t *a, int *exp);

/* Prime tables (constant data). */
TAVREL_API extern const int32_t g_primes[TAVREL_NPRIMES];
TAVREL_API extern const int32_t g_nprimes;
TAVREL_API extern const uint16_t g_pi_table[PRIME_SIEVE_LIMIT + 1];

/* The exponent of g_primes[i] in n!. */
TAVREL_API int legendre_valuation(int n, int i);

/* Prime-factorised fractions. */
TAVREL_API void pfrac_init(pfrac_t *f);
TAVREL_API void pfrac_free(pfrac_t *f);
TAVREL_API void pfrac_zero(pfrac_t *f);
TAVREL_API void pfrac_copy(pfrac_t *dst, const pfrac_t *src);
TAVREL_API void pfrac_mul_factorial(pfrac_t *f, int n);
TAVREL_API void pfrac_div_factorial(pfrac_t *f, int n);
TAVREL_API void pfrac_mul_int(pfrac_t *f, int n);
TAVREL_API void pfrac_to_sqrt_rational_ws(const pfrac_t *f, bigint_t *a, bigint_t *b, bigint_t *c,
                                          bigint_t *d, bigint_ws_t *ws);
TAVREL_API void pfrac_to_sqrt_rational(const pfrac_t *f, bigint_t *a, bigint_t *b, bigint_t *c,
                                       bigint_t *d);
TAVREL_API void pfrac_mul_pow_into_acc(bigint_t *x, uint64_t *acc, uint64_t p, int n,
                                       bigint_ws_t *ws);
TAVREL_API void pfrac_lcm_scaled_product(bigint_t *out, const int *base, const int *vec, int scale,
                                         int count, bigint_ws_t *ws);
TAVREL_API void pfrac_bigint_mul_prime_pow_array(bigint_t *x, const int *exps, int count,
                                                 bigint_ws_t *ws);

/* The calling thread's scratch record, created on first use and freed by
 * tavrel_scratch_release or at the thread's end.  tavrel_scratch_relinquish
 * does nothing, by design: the record stays the thread's. */
TAVREL_API tavrel_scratch_t *tavrel_scratch_acquire(void);
TAVREL_API void tavrel_scratch_relinquish(tavrel_scratch_t *s);
TAVREL_API void tavrel_scratch_lcm_clear(tavrel_scratch_t *s, int i);
TAVREL_API void tavrel_scratch_lcm_dirty(tavrel_scratch_t *s, int i, int n);
TAVREL_API void tavrel_scratch_terms_reserve(tavrel_scratch_t *s, int n);
TAVREL_API int tavrel_thread_local_scratch_available(void);

#ifdef __cplusplus
}
#endif

#endif /* TAVREL_ARITHMETIC_H */
