// The word layer: unsigned integers as arrays of 64-bit words, least
// significant first, their lengths passed alongside, with the 128-bit
// integer and the hardware division of two words by one.  The bigint_*
// records are written over these primitives, as GMP's mpz functions over
// its mpn layer; nothing in tavrel::words allocates or normalises.
#ifndef TAVREL_WORDS_H
#define TAVREL_WORDS_H

#include "tavrel_arithmetic.h"

#include <cstddef>
#include <cstdint>

namespace tavrel {

__extension__ typedef unsigned __int128 u128;

/* (hi * 2^64 + lo) / d for hi < d, the remainder in *rem.  One hardware
 * division where there is one: the compiler's 128-bit division is a call. */
inline uint64_t div_word(uint64_t hi, uint64_t lo, uint64_t d, uint64_t *rem) {
#if defined(__x86_64__)
    uint64_t q, r;
    __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d));
    *rem = r;
    return q;
#else
    const u128 cur = (static_cast<u128>(hi) << 64) | lo;
    *rem = static_cast<uint64_t>(cur % d);
    return static_cast<uint64_t>(cur / d);
#endif
}

/* term = term * up / down, the division exact, then acc = acc + term: one
 * step of a hypergeometric sum, in one pass over the words. */
void bigint_mul_divexact_add(bigint_t *term, uint64_t up, uint64_t down, bigint_t *acc);

/* Two such steps at once, for terms distinct from each other and from the
 * sums; acc_a and acc_b may be the same sum. */
void bigint_mul_divexact_add_2(bigint_t *term_a, uint64_t up_a, uint64_t down_a, bigint_t *acc_a,
                               bigint_t *term_b, uint64_t up_b, uint64_t down_b, bigint_t *acc_b);

inline void set_u128(bigint_t *x, u128 v) {
    if (x->cap < 2) bigint_reserve(x, 2); // the call only for an integer yet without room
    x->words[0] = static_cast<uint64_t>(v);
    x->words[1] = static_cast<uint64_t>(v >> 64);
    x->len = x->words[1] ? 2 : x->words[0] ? 1 : 0;
}

/* x = x * v. */
inline void mul_u128(bigint_t *x, u128 v, bigint_t *tmp, bigint_ws_t *ws) {
    // A word times v within two words, as a small symbol's denominator is.
    if (u128 product; x->len == 1 && !__builtin_mul_overflow(u128{x->words[0]}, v, &product)) {
        set_u128(x, product);
        return;
    }
    if (v >> 64 == 0) {
        bigint_mul_u64(x, x, static_cast<uint64_t>(v));
        return;
    }
    set_u128(tmp, v);
    bigint_mul_ws(x, x, tmp, ws);
}

namespace words {

/* r[0..n) = a[0..n) + b[0..n); the carry out.  r may be a or b. */
inline uint64_t add_n(uint64_t *r, const uint64_t *a, const uint64_t *b, size_t n) {
    uint64_t carry = 0;
    for (size_t i = 0; i < n; ++i) {
        const u128 s = static_cast<u128>(a[i]) + b[i] + carry;
        r[i] = static_cast<uint64_t>(s);
        carry = static_cast<uint64_t>(s >> 64);
    }
    return carry;
}

/* r[0..n) = a[0..n) - b[0..n); the borrow out.  r may be a or b. */
inline uint64_t sub_n(uint64_t *r, const uint64_t *a, const uint64_t *b, size_t n) {
    uint64_t borrow = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t ai = a[i], bi = b[i];
        const uint64_t d = ai - bi;
        r[i] = d - borrow;
        borrow = (ai < bi) | (d < borrow);
    }
    return borrow;
}

/* r[0..n) += carry, carried while it lasts; the carry out of r[n-1]. */
inline uint64_t incr(uint64_t *r, size_t n, uint64_t carry) {
    for (size_t i = 0; carry && i < n; ++i) carry = (++r[i] == 0);
    return carry;
}

/* r[0..n) -= borrow, borrowed while it lasts; the borrow out of r[n-1]. */
inline uint64_t decr(uint64_t *r, size_t n, uint64_t borrow) {
    for (size_t i = 0; borrow && i < n; ++i) borrow = (r[i]-- == 0);
    return borrow;
}

/* r[0..an) = a[0..an) + b[0..bn) for an >= bn; the carry out.  r may be a. */
inline uint64_t add(uint64_t *r, const uint64_t *a, size_t an, const uint64_t *b, size_t bn) {
    uint64_t carry = add_n(r, a, b, bn);
    for (size_t i = bn; i < an; ++i) {
        const uint64_t s = a[i] + carry;
        carry = s < carry;
        r[i] = s;
    }
    return carry;
}

/* r[0..an) = a[0..an) - b[0..bn) for an >= bn; the borrow out.  r may be a. */
inline uint64_t sub(uint64_t *r, const uint64_t *a, size_t an, const uint64_t *b, size_t bn) {
    uint64_t borrow = sub_n(r, a, b, bn);
    for (size_t i = bn; i < an; ++i) {
        const uint64_t ai = a[i];
        r[i] = ai - borrow;
        borrow = ai < borrow;
    }
    return borrow;
}

/* r[0..n) = a[0..n) * k; the high word out.  r may be a. */
inline uint64_t mul_1(uint64_t *r, const uint64_t *a, size_t n, uint64_t k) {
    uint64_t carry = 0;
    for (size_t i = 0; i < n; ++i) {
        const u128 t = static_cast<u128>(a[i]) * k + carry;
        r[i] = static_cast<uint64_t>(t);
        carry = static_cast<uint64_t>(t >> 64);
    }
    return carry;
}

/* r[0..n) += a[0..n) * k; the high word out. */
inline uint64_t addmul_1(uint64_t *r, const uint64_t *a, size_t n, uint64_t k) {
    uint64_t carry = 0;
    for (size_t i = 0; i < n; ++i) {
        const u128 t = static_cast<u128>(a[i]) * k + r[i] + carry;
        r[i] = static_cast<uint64_t>(t);
        carry = static_cast<uint64_t>(t >> 64);
    }
    return carry;
}

/* The inverse of an odd d modulo 2^64, by Newton's iteration: 3d xor 2 is
 * right to 5 bits, and each step doubles that. */
constexpr uint64_t binvert(uint64_t d) {
    uint64_t inv = (3 * d) ^ 2;
    for (int i = 0; i < 4; ++i) inv *= 2 - d * inv;
    return inv;
}

/* q[0..n) = a[0..n) / d for an odd d that divides a, inv = binvert(d).
 *
 * Algorithm: Jebelean's exact division from the bottom: each quotient word
 * is the difference times the inverse of d modulo 2^64, and the high half of
 * that word times d is the borrow into the next word.  q may be a. */
inline void divexact_1(uint64_t *q, const uint64_t *a, size_t n, uint64_t d, uint64_t inv) {
    uint64_t borrow = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t w = a[i];
        const uint64_t t = (w - borrow) * inv;
        q[i] = t;
        borrow = static_cast<uint64_t>((static_cast<u128>(t) * d) >> 64) + (w < borrow);
    }
}

/* One step of a hypergeometric sum: t[0..n] = t[0..n) * up / (d 2^s), the
 * division exact, and acc[0..n] += the new t[0..n].  d is odd, inv is
 * binvert(d), s < 64, n >= 1, and t[n] is written, not read. */
struct sum_step {
    uint64_t *t;
    size_t n;
    uint64_t up, d, inv;
    unsigned s;
    uint64_t *acc;
};

/* The step in one pass over the words; the carry out of acc[n]. */
uint64_t mul_divexact_add(const sum_step &a);

/* Two independent steps in one pass, their carries out of acc[n] in
 * *carry_a and *carry_b; a.acc and b.acc may be the same. */
void mul_divexact_add_2(const sum_step &a, const sum_step &b, uint64_t *carry_a, uint64_t *carry_b);

/* q[0..n) = floor(a[0..n) / d); the remainder.  q may be a. */
uint64_t divrem_1(uint64_t *q, const uint64_t *a, size_t n, uint64_t d);

/* r[0..n) = a[0..n) >> t for 0 < t < 64; r may be a or below it. */
inline void rshift(uint64_t *r, const uint64_t *a, size_t n, unsigned t) {
    for (size_t j = 0; j + 1 < n; ++j) r[j] = (a[j] >> t) | (a[j + 1] << (64 - t));
    r[n - 1] = a[n - 1] >> t;
}

/* r[0..n) = a[0..n) << t for 0 < t < 64; the bits shifted out.  r may be
 * a or above it. */
inline uint64_t lshift(uint64_t *r, const uint64_t *a, size_t n, unsigned t) {
    const uint64_t out = a[n - 1] >> (64 - t);
    for (size_t i = n - 1; i > 0; --i) r[i] = (a[i] << t) | (a[i - 1] >> (64 - t));
    r[0] = a[0] << t;
    return out;
}

/* The sign of a[0..n) - b[0..n). */
inline int compare_n(const uint64_t *a, const uint64_t *b, size_t n) {
    for (size_t i = n; i-- > 0;)
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    return 0;
}

/* The length of a[0..n) without its zero top words. */
inline size_t normalised_length(const uint64_t *a, size_t n) {
    while (n > 0 && a[n - 1] == 0) --n;
    return n;
}

// Multiplication: schoolbook below KARATSUBA_THRESHOLD words of the shorter
// operand, Karatsuba above it, and Toom-3 from TOOM3_THRESHOLD words of
// both operands where they are balanced enough to split in thirds.
// Measured (square products, best of five): Toom-3 on top of Karatsuba
// breaks even near 160 words and takes 0.85 of the time at 500 words,
// 0.6 to 0.85 at 1000.
constexpr size_t KARATSUBA_THRESHOLD = 32;
constexpr size_t TOOM3_THRESHOLD = 160;

/* Scratch words mul needs for a u-word by v-word product. */
size_t mul_scratch_words(size_t u, size_t v);

/* out[0..an+bn) = a[0..an) * b[0..bn); out zero on entry and distinct from
 * a and b; scratch holds mul_scratch_words(an, bn) words.  Zero top words
 * of a and b are allowed. */
void mul(uint64_t *out, const uint64_t *a, size_t an, const uint64_t *b, size_t bn,
         uint64_t *scratch);

// Products of many words: a run of up to PRODUCT_LEAF_RUN words is folded
// one by one, longer runs are split in halves and the halves multiplied.

/* Scratch words product needs for n words. */
size_t product_scratch_words(size_t n);

/* out[0..n) = w[0] w[1] ... w[n-1] for n >= 1, zero top words kept, so
 * that every length in the tree, and so the scratch it needs, depends on n
 * alone; scratch holds product_scratch_words(n) words. */
void product(uint64_t *out, const uint64_t *w, size_t n, uint64_t *scratch);

} // namespace words
} // namespace tavrel

#endif
