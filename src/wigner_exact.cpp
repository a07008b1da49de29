// The exact value of a coefficient, sign * S * (A/B) * sqrt(C/D), and the
// fixed sequence of floating-point operations that rounds it.
#include "float_scale.h"
#include "prime_powers.h"
#include "primes.h"
#include "tavrel.h"
#include "word_rounding.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

/* The conversion of an exact value: each of its five integers split into a
 * fraction and an exponent, then combined in a fixed order. */
template <typename T> T exact_to(const tavrel_exact_t *x) {
    if (x->is_zero || bigint_is_zero(&x->sum)) return T(0);
    // A one-word integer splits as the hardware converts it, the same rounding.
    auto split = [](const bigint_t *a) {
        tavrel::split_int<T> s;
        s.m = a->len == 1 ? tavrel::split_word<T>(a->words[0], &s.e)
                          : tavrel::bigint_frexp_in<T>(a, &s.e);
        return s;
    };
    const T v =
        tavrel::combine_splits(split(&x->sum), split(&x->num), split(&x->den), split(&x->sqrt_num),
                               split(&x->sqrt_den), tavrel::sqrt_two<T>());
    const T sign = static_cast<T>(x->sum_sign * x->phase);
    return v * sign;
}

/* exact_to<double> where the five integers are one word each. */
double words_to_double(const tavrel_exact_t *x) {
    return tavrel::words_to_double(x->sum.words[0], x->num.words[0], x->den.words[0],
                                   x->sqrt_num.words[0], x->sqrt_den.words[0],
                                   x->sum_sign * x->phase);
}

/* exact_to<double> out of line, so that the words' path saves no registers for it. */
[[gnu::noinline]] double big_to_double(const tavrel_exact_t *x) {
    return exact_to<double>(x);
}

bool in_words(const tavrel_exact_t *x) {
    return x->sum.len == 1 && x->num.len == 1 && x->den.len == 1 && x->sqrt_num.len == 1 &&
           x->sqrt_den.len == 1;
}

} // namespace

extern "C" {

void tavrel_exact_init(tavrel_exact_t *x) {
    bigint_init(&x->sum);
    bigint_init(&x->num);
    bigint_init(&x->den);
    bigint_init(&x->sqrt_num);
    bigint_init(&x->sqrt_den);
    x->sum_sign = 1;
    x->phase = 1;
    x->is_zero = 0;
}

void tavrel_exact_reset(tavrel_exact_t *x) {
    using tavrel::set_zero;
    set_zero(&x->sum);
    set_zero(&x->num);
    set_zero(&x->den);
    set_zero(&x->sqrt_num);
    set_zero(&x->sqrt_den);
    x->sum_sign = 1;
    x->phase = 1;
    x->is_zero = 0;
}

/* Releases the storage whatever the last value was: a selection-rule zero
 * keeps the buffers of earlier values, which would otherwise be lost. */
void tavrel_exact_free(tavrel_exact_t *x) {
    bigint_free(&x->sum);
    bigint_free(&x->num);
    bigint_free(&x->den);
    bigint_free(&x->sqrt_num);
    bigint_free(&x->sqrt_den);
}

/* Square parts of n go to num, the square-free rest to sqrt_num: each a
 * word (n is an int), multiplied in once. */
void tavrel_exact_mul_sqrt_int(tavrel_exact_t *x, int n) {
    if (n == 1 || x->is_zero) return;
    const tavrel::square_split s = tavrel::split_square(n);
    tavrel::mul_word(&x->num, s.square_root);
    tavrel::mul_word(&x->sqrt_num, s.free);
}

float tavrel_exact_to_float(const tavrel_exact_t *x) {
    return exact_to<float>(x);
}
double tavrel_exact_to_double(const tavrel_exact_t *x) {
    if (!x->is_zero && in_words(x)) return words_to_double(x);
    return big_to_double(x);
}
long double tavrel_exact_to_long_double(const tavrel_exact_t *x) {
    return exact_to<long double>(x);
}

} // extern "C"
