/* A user of the installed library: the arithmetic header (and through it
 * tavrel.h) from the install, library linked by name.  Exits non-zero if
 * either answers wrongly. */
#include <stdio.h>
#include <tavrel_arithmetic.h>

int main(void) {
    bigint_t x, y;
    double d;

    bigint_init(&x);
    bigint_init(&y);
    bigint_set_u64(&x, UINT64_C(12345678901));
    bigint_mul_u64(&y, &x, 1000u);
    d = bigint_to_double(&y);
    bigint_free(&x);
    bigint_free(&y);
    if (d != 12345678901000.0) {
        fprintf(stderr, "bigint_to_double gave %.17g\n", d);
        return 1;
    }
    if (tavrel_max_factorial_arg() != MAX_FACTORIAL_ARG) {
        fprintf(stderr, "tavrel_max_factorial_arg gave %d\n", tavrel_max_factorial_arg());
        return 2;
    }
    if (g_nprimes != TAVREL_NPRIMES || g_primes[g_nprimes - 1] != PRIME_SIEVE_LIMIT) {
        fprintf(stderr, "prime table: %d primes, last %d\n", (int)g_nprimes,
                (int)g_primes[g_nprimes - 1]);
        return 3;
    }
    printf("tavrel consumer ok\n");
    return 0;
}
