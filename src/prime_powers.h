// Products of prime powers over g_primes, gathered into words and
// multiplied by a balanced product tree, and the square-root split of an
// exponent vector into (a/b) sqrt(c/d).
#ifndef TAVREL_PRIME_POWERS_H
#define TAVREL_PRIME_POWERS_H

#include "tavrel_arithmetic.h"
#include "words.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tavrel {

/* x = 0 and x = v, as bigint_set_zero and bigint_set_u64, without the call
 * where x already holds a word: the small symbols set their integers from
 * words many times over. */
inline void set_zero(bigint_t *x) {
    x->len = 0;
}
inline void set_word(bigint_t *x, uint64_t v) {
    if (x->cap == 0) return bigint_set_u64(x, v);
    x->words[0] = v;
    x->len = v != 0;
}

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
    uint64_t twos_ = 0; // the exponent of 2 from its large powers
    void push(uint64_t w);
    void gather(uint64_t t);
    void add_large(int i, int k);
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

// The powers p^k < 2^64 of the first 32 primes (2 to 131), by prime index
// and k < 64; 0 where p^k needs more than a word.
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

/* Words of 32 bits or more go in alone and smaller ones are folded, so that
 * every word gathered but the last exceeds 2^32: a product of n words
 * gathers at most 2n + 1. */
inline void prime_power_product::gather(uint64_t t) {
    constexpr uint64_t LARGE = uint64_t{1} << 32;
    uint64_t product;
    if (t >= LARGE) {
        push(t);
    } else if (!__builtin_mul_overflow(acc_, t, &product)) {
        acc_ = product;
    } else {
        push(acc_);
        acc_ = t;
    }
}

inline void prime_power_product::add(int i, int k) {
    uint64_t t;
    if (i == 0 && k >= 32)
        twos_ += static_cast<uint64_t>(k);
    else if (prime_word_power(i, k, &t))
        gather(t);
    else
        add_large(i, k);
}

/* *acc = *acc * g_primes[i]^k, or false when that leaves a word. */
inline bool fold_word(uint64_t *acc, int i, int k) {
    uint64_t t;
    return prime_word_power(i, k, &t) && !__builtin_mul_overflow(*acc, t, acc);
}

/* x = x * k, in two words without a call where x is one. */
inline void mul_word(bigint_t *x, uint64_t k) {
    if (x->len == 1) {
        set_u128(x, static_cast<u128>(x->words[0]) * k);
        return;
    }
    if (k != 1) bigint_mul_u64(x, x, k);
}

/* acc = product of g_primes[i]^e(i) over i < count with e(i) > 0, or false
 * when it leaves one word. */
template <typename Exponent>
bool prime_powers_in_word(int count, Exponent exponent, uint64_t *acc) {
    *acc = 1;
    for (int i = 0; i < count; ++i)
        if (const int e = exponent(i); e > 0 && !fold_word(acc, i, e)) return false;
    return true;
}

/* x *= the same product by the product tree. */
template <typename Exponent>
void mul_prime_powers_by_tree(bigint_t *x, int count, bigint_ws_t *ws, Exponent exponent) {
    prime_power_product p(ws);
    for (int i = 0; i < count; ++i)
        if (const int e = exponent(i); e > 0) p.add(i, e);
    p.mul_into(x);
}

/* x *= product of g_primes[i]^e(i) over i < count with e(i) > 0; in one
 * word while the product fits it, as a small symbol's does. */
template <typename Exponent>
void mul_prime_powers(bigint_t *x, int count, bigint_ws_t *ws, Exponent exponent) {
    if (uint64_t acc; prime_powers_in_word(count, exponent, &acc))
        mul_word(x, acc);
    else
        mul_prime_powers_by_tree(x, count, ws, exponent);
}

/* x = product of g_primes[i]^e(i) over i < count with e(i) > 0; in one
 * word while it fits. */
template <typename Exponent>
void set_prime_powers(bigint_t *x, int count, bigint_ws_t *ws, Exponent exponent) {
    uint64_t acc;
    const bool in_word = prime_powers_in_word(count, exponent, &acc);
    set_word(x, in_word ? acc : 1);
    if (!in_word) mul_prime_powers_by_tree(x, count, ws, exponent);
}

/* A product of prime powers in a few words on the stack, gathered as
 * prime_power_product gathers them; false from add once it needs more. */
struct few_words_product {
    static constexpr int WORDS = 8;
    uint64_t w[WORDS];
    int n = 0;
    uint64_t acc = 1;
    bool add(int i, int k) {
        uint64_t t, product;
        if (!prime_word_power(i, k, &t)) return false;
        if (!__builtin_mul_overflow(acc, t, &product)) {
            acc = product;
            return true;
        }
        if (n == WORDS) return false;
        w[n++] = acc;
        acc = t;
        return true;
    }
    void mul_into(bigint_t *x) const {
        for (int j = 0; j < n; ++j) bigint_mul_u64(x, x, w[j]);
        if (acc > 1) bigint_mul_u64(x, x, acc);
    }
};

/* Multiply a, b, c, d so that sqrt(product of g_primes[i]^e(i), i < count)
 * = (a/b) sqrt(c/d): even halves of the exponents go to a or b, the odd
 * remainders to c or d, which so come out square-free.  In one pass into
 * a few words each where they suffice, else by a product tree each. */
template <typename Exponent>
void mul_sqrt_split(int count, Exponent exponent, bigint_t *a, bigint_t *b, bigint_t *c,
                    bigint_t *d, bigint_ws_t *ws) {
    bigint_t *out[4] = {a, b, c, d};
    few_words_product few[4];
    bool fits = true;
    for (int i = 0; i < count && fits; ++i) {
        const int e = exponent(i);
        if (e == 0) continue;
        const int side = e > 0 ? 0 : 1, h = (e > 0 ? e : -e) / 2;
        fits = (h == 0 || few[side].add(i, h)) && (!(e & 1) || few[side + 2].add(i, 1));
    }
    for (int k = 0; k < 4; ++k) {
        if (fits) {
            few[k].mul_into(out[k]);
            continue;
        }
        prime_power_product p(ws);
        const bool positive = k % 2 == 0, halves = k < 2;
        for (int i = 0; i < count; ++i) {
            const int e = exponent(i);
            if (e == 0 || (e > 0) != positive) continue;
            const int part = halves ? (e > 0 ? e : -e) / 2 : e & 1;
            if (part > 0) p.add(i, part);
        }
        p.mul_into(out[k]);
    }
}

} // namespace tavrel

#endif
