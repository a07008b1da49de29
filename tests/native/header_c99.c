/* Compiled as strict C99 with -Werror: the public headers must not need C++
 * or any extension, and the library must link and run from plain C.  The
 * arithmetic layer comes in through TAVREL_ARITHMETIC, as its callers ask
 * for it; tests/native/user_symbols.c compiles tavrel.h alone. */
#define TAVREL_ARITHMETIC
#include <tavrel.h>

int main(void) {
    bigint_t x;
    int bits;

    bigint_init(&x);
    if (!bigint_is_zero(&x) || bigint_bit_length(&x) != 0) {
        bigint_free(&x);
        return 1;
    }
    /* 2^40 + 1 needs 41 bits: a wrong word or bit count shows here. */
    bigint_set_u64(&x, (UINT64_C(1) << 40) + 1u);
    bits = bigint_bit_length(&x);
    bigint_free(&x);
    if (bits != 41) return 2;
    if (tavrel_max_factorial_arg() != MAX_FACTORIAL_ARG) return 3;
    return 0;
}
