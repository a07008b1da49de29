// Products of prime powers over g_primes, folded through a word
// accumulator into big integers, and the square-root split of an exponent
// vector into (a/b) sqrt(c/d).
#ifndef TAVREL_PRIME_POWERS_H
#define TAVREL_PRIME_POWERS_H

#include "tavrel.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tavrel {

/* A product of prime powers g_primes[i]^k, gathered as words and formed by
 * a balanced product tree, so that its cost follows the multiplication of
 * two halves instead of growing with the square of its length.
 *
 * The words live in the workspace (pow_base, the tree's product in
 * pow_acc, the tree's temporaries in kar_scratch); bigint_ws_reserve(ws, n)
 * makes room for any product of up to n words.  Powers of two are held as
 * a count and shifted in at the end. */
class prime_power_product {
  public:
    explicit prime_power_product(bigint_ws_t *ws) : ws_(ws) {}
    /* Multiply in g_primes[i]^k, k >= 1. */
    void add(int i, int k);
    /* x = x * the product. */
    void mul_into(bigint_t *x);
    /* x = the product. */
    void set(bigint_t *x);

  private:
    bigint_ws_t *ws_;
    uint64_t acc_ = 1;  // small powers, folded while they fit a word
    size_t leaves_ = 0; // words gathered in ws_->pow_base
    uint64_t twos_ = 0; // the exponent of 2
    void push(uint64_t w);
    void gather(uint64_t t);
    const bigint_t *build();
};

/* *r = p^k, or false when that does not fit a word; right-to-left
 * square-and-multiply, squaring only while bits of k remain. */
inline bool word_power(uint64_t p, int k, uint64_t *r) {
    uint64_t acc = 1;
    for (;;) {
        if ((k & 1) && __builtin_mul_overflow(acc, p, &acc)) return false;
        k >>= 1;
        if (k == 0) break;
        if (__builtin_mul_overflow(p, p, &p)) return false;
    }
    *r = acc;
    return true;
}

/* x = x * p^k for a p^k beyond a word, flushing *acc into x first. */
void fold_large_power(bigint_t *x, uint64_t *acc, uint64_t p, int k, bigint_ws_t *ws);

// The powers p^k < 2^64 of the primes below 128, by prime index and k < 64;
// 0 where p^k needs more than a word.
constexpr int SMALL_POWER_PRIMES = 32, SMALL_POWER_EXPONENTS = 64;
extern const std::array<std::array<uint64_t, SMALL_POWER_EXPONENTS>, SMALL_POWER_PRIMES>
    k_small_powers;

/* *r = g_primes[i]^k, or false when that does not fit a word. */
inline bool prime_word_power(int i, int k, uint64_t *r) {
    if (i < SMALL_POWER_PRIMES && k < SMALL_POWER_EXPONENTS) {
        *r = k_small_powers[i][k];
        return *r != 0;
    }
    return word_power(static_cast<uint64_t>(g_primes[i]), k, r);
}

/* Fold g_primes[i]^k (k >= 1) into the pair (x, *acc), which stands for
 * x * *acc, touching the big integer only when the word accumulator would
 * overflow. */
inline void fold_prime_power(bigint_t *x, uint64_t *acc, int i, int k, bigint_ws_t *ws) {
    uint64_t t, product;
    if (!prime_word_power(i, k, &t)) {
        fold_large_power(x, acc, static_cast<uint64_t>(g_primes[i]), k, ws);
    } else if (!__builtin_mul_overflow(*acc, t, &product)) {
        *acc = product;
    } else {
        bigint_mul_u64(x, x, *acc);
        *acc = t;
    }
}

/* *acc = *acc * g_primes[i]^k, or false when that leaves a word. */
inline bool fold_word(uint64_t *acc, int i, int k) {
    uint64_t t;
    return prime_word_power(i, k, &t) && !__builtin_mul_overflow(*acc, t, acc);
}

/* x *= product of g_primes[i]^e(i) over i < count with e(i) > 0. */
template <typename Exponent>
void mul_prime_powers(bigint_t *x, int count, bigint_ws_t *ws, Exponent exponent) {
    uint64_t acc = 1;
    for (int i = 0; i < count; ++i) {
        const int e = exponent(i);
        if (e > 0) fold_prime_power(x, &acc, i, e, ws);
    }
    if (acc > 1) bigint_mul_u64(x, x, acc);
}

/* x = product of g_primes[i]^e(i) over i < count with e(i) > 0; in one
 * word while it fits. */
template <typename Exponent>
void set_prime_powers(bigint_t *x, int count, bigint_ws_t *ws, Exponent exponent) {
    uint64_t acc = 1;
    int i = 0;
    for (; i < count; ++i) {
        const int e = exponent(i);
        if (e > 0 && !fold_word(&acc, i, e)) break;
    }
    if (i == count) {
        bigint_set_u64(x, acc);
        return;
    }
    bigint_set_u64(x, 1);
    mul_prime_powers(x, count, ws, exponent);
}

/* Multiply a, b, c, d so that sqrt(product of g_primes[i]^e(i), i < count)
 * = (a/b) sqrt(c/d): even halves of the exponents go to a or b, the odd
 * remainders to c or d, which so come out square-free. */
template <typename Exponent>
void mul_sqrt_split(int count, Exponent exponent, bigint_t *a, bigint_t *b, bigint_t *c,
                    bigint_t *d, bigint_ws_t *ws) {
    uint64_t acc[4] = {1, 1, 1, 1};
    bigint_t *out[4] = {a, b, c, d};
    for (int i = 0; i < count; ++i) {
        const int e = exponent(i);
        if (e == 0) continue;
        const int side = e > 0 ? 0 : 1, h = (e > 0 ? e : -e) / 2;
        if (h >= 1) fold_prime_power(out[side], &acc[side], i, h, ws);
        if (e & 1) fold_prime_power(out[side + 2], &acc[side + 2], i, 1, ws);
    }
    for (int i = 0; i < 4; ++i)
        if (acc[i] > 1) bigint_mul_u64(out[i], out[i], acc[i]);
}

} // namespace tavrel

#endif
