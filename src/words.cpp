// The word layer's kernels: division by a word, schoolbook and Karatsuba
// multiplication, and balanced products of many words.
#include "words.h"

#include <algorithm>
#include <cstring>

namespace tavrel::words {

namespace {

constexpr size_t KAR_SPARE_WORDS = 16;
// Measured: folding word by word is as fast as halving up to about this
// many words, where the halves reach the Karatsuba threshold.
constexpr size_t PRODUCT_LEAF_RUN = 2 * KARATSUBA_THRESHOLD;

// The most words whose byte count a size_t holds.
constexpr size_t MAX_WORDS = SIZE_MAX / sizeof(uint64_t);

/* out[0..an+bn) += a * b; out must be zero there. */
void schoolbook(uint64_t *out, const uint64_t *a, size_t an, const uint64_t *b, size_t bn) {
    for (size_t i = 0; i < an; ++i) out[i + bn] = addmul_1(out + i, b, bn, a[i]);
}

/* out[0..an+bn) = a * b by Karatsuba; out zero on entry.
 *
 * Algorithm: with a = a1 B^h + a0 and b = b1 B^h + b0,
 *   a b = z2 B^2h + ((a0 + a1)(b0 + b1) - z0 - z2) B^h + z0,
 * z0 = a0 b0 and z2 = a1 b1.  The middle term a0 b1 + a1 b0 is never
 * negative and fits the an + bn - h words above word h. */
void karatsuba(uint64_t *out, const uint64_t *a, size_t an, const uint64_t *b, size_t bn,
               uint64_t *scratch) {
    const size_t m = std::min(an, bn);
    if (m < KARATSUBA_THRESHOLD) {
        schoolbook(out, a, an, b, bn);
        return;
    }
    const size_t h = m / 2, ta = an - h, tb = bn - h;
    uint64_t *s1 = scratch, *s2 = s1 + ta + 1, *p = s2 + tb + 1;
    uint64_t *deeper = p + ta + tb + 2;
    const size_t plen = ta + tb + 2;

    karatsuba(out, a, h, b, h, deeper);
    karatsuba(out + 2 * h, a + h, ta, b + h, tb, deeper);

    std::memcpy(s1, a + h, ta * sizeof(uint64_t));
    s1[ta] = 0;
    incr(s1 + h, ta + 1 - h, add_n(s1, s1, a, h));
    std::memcpy(s2, b + h, tb * sizeof(uint64_t));
    s2[tb] = 0;
    incr(s2 + h, tb + 1 - h, add_n(s2, s2, b, h));

    std::memset(p, 0, plen * sizeof(uint64_t));
    karatsuba(p, s1, ta + 1, s2, tb + 1, deeper);
    decr(p + 2 * h, plen - 2 * h, sub_n(p, p, out, 2 * h));
    decr(p + ta + tb, 2, sub_n(p, p, out + 2 * h, ta + tb));

    // plen <= an + bn - h because h >= 2.
    const size_t room = an + bn - h;
    incr(out + h + plen, room - plen, add_n(out + h, out + h, p, plen));
}

} // namespace

namespace {

/* The next quotient word of the exact division of t * up by d, the state
 * carried in mul_carry and borrow.  Spelt out for x86-64, where the
 * compiler's 128-bit form takes registers the callers' loops need. */
inline uint64_t divexact_step(uint64_t ti, uint64_t up, uint64_t d, uint64_t inv,
                              uint64_t &mul_carry, uint64_t &borrow) {
#if defined(__x86_64__)
    uint64_t q, below, lo, hi;
    __asm__("mulq %[up]\n\t"        // hi:lo = ti * up
            "addq %[mc], %[lo]\n\t" // + mul_carry
            "adcq $0, %[hi]\n\t"
            "movq %[hi], %[mc]\n\t" // the next mul_carry
            "movq %[lo], %[q]\n\t"
            "subq %[borrow], %[q]\n\t"    // w - borrow, and w < borrow
            "sbbq %[below], %[below]\n\t" // -(w < borrow)
            "imulq %[inv], %[q]\n\t"      // the quotient word
            "movq %[q], %[lo]\n\t"
            "mulq %[d]\n\t" // hi = high half of q * d
            "subq %[below], %[hi]\n\t"
            "movq %[hi], %[borrow]"
            : [lo] "=&a"(lo), [hi] "=&d"(hi), [q] "=&r"(q), [below] "=&r"(below),
              [mc] "+r"(mul_carry), [borrow] "+r"(borrow)
            : "0"(ti), [up] "rm"(up), [d] "rm"(d), [inv] "rm"(inv)
            : "cc");
    return q;
#else
    const u128 p = static_cast<u128>(ti) * up + mul_carry;
    mul_carry = static_cast<uint64_t>(p >> 64);
    const uint64_t w = static_cast<uint64_t>(p);
    const uint64_t q = (w - borrow) * inv;
    borrow = static_cast<uint64_t>((static_cast<u128>(q) * d) >> 64) + (w < borrow);
    return q;
#endif
}

/* acc += o with the carry c (0 or 1) in and out.  Spelt out for x86-64,
 * where the compiler's 128-bit form spills the loop's registers. */
inline void add_step(uint64_t *acc, uint64_t o, uint64_t &c) {
#if defined(__x86_64__)
    uint64_t a = *acc;
    __asm__("addq $-1, %[c]\n\t" // the carry flag is c
            "adcq %[o], %[a]\n\t"
            "sbbq %[c], %[c]\n\t"
            "negq %[c]"
            : [a] "+r"(a), [c] "+r"(c)
            : [o] "r"(o)
            : "cc");
    *acc = a;
#else
    const u128 sum = static_cast<u128>(*acc) + o + c;
    *acc = static_cast<uint64_t>(sum);
    c = static_cast<uint64_t>(sum >> 64);
#endif
}

// A term's pass carries, in scalars of its caller that stay in registers,
// the carries of its multiplication (mc), exact division (borrow) and
// addition (c), and the quotient word before (prev).

/* Emits quotient word i of step a.  The quotient of the exact division by
 * d is 2^s times the new term, so with a shift each word of the term is
 * formed one quotient word behind. */
template <bool Shift>
inline void emit(const sum_step &a, size_t i, uint64_t q, uint64_t &c, uint64_t &prev) {
    if constexpr (Shift) {
        const uint64_t o = (prev >> a.s) | (q << (64 - a.s)); // 0 < s < 64
        a.t[i - 1] = o;
        add_step(a.acc + i - 1, o, c);
        prev = q;
    } else {
        a.t[i] = q;
        add_step(a.acc + i, q, c);
    }
}

/* Word i of step a, 0 < i < n. */
template <bool Shift>
inline void pass_word(const sum_step &a, size_t i, uint64_t &mul_carry, uint64_t &borrow,
                      uint64_t &c, uint64_t &prev) {
    emit<Shift>(a, i, divexact_step(a.t[i], a.up, a.d, a.inv, mul_carry, borrow), c, prev);
}

/* Word 0 of step a. */
template <bool Shift>
inline void pass_first(const sum_step &a, uint64_t &mul_carry, uint64_t &borrow, uint64_t &c,
                       uint64_t &prev) {
    const uint64_t q = divexact_step(a.t[0], a.up, a.d, a.inv, mul_carry, borrow);
    if constexpr (Shift)
        prev = q;
    else
        emit<Shift>(a, 0, q, c, prev);
}

/* Word n of step a, which reads nothing; the carry out of acc[n]. */
template <bool Shift>
inline uint64_t pass_top(const sum_step &a, uint64_t &mul_carry, uint64_t &borrow, uint64_t &c,
                         uint64_t &prev) {
    const uint64_t q = divexact_step(0, a.up, a.d, a.inv, mul_carry, borrow);
    emit<Shift>(a, a.n, q, c, prev);
    if constexpr (Shift) {
        a.t[a.n] = q >> a.s;
        add_step(a.acc + a.n, q >> a.s, c);
    }
    return c;
}

template <bool Shift> uint64_t one_pass(const sum_step &a) {
    uint64_t mc = 0, borrow = 0, c = 0, prev = 0;
    pass_first<Shift>(a, mc, borrow, c, prev);
    for (size_t i = 1; i < a.n; ++i) pass_word<Shift>(a, i, mc, borrow, c, prev);
    return pass_top<Shift>(a, mc, borrow, c, prev);
}

/* Two terms word by word side by side: two independent chains of
 * dependent multiplications, which the processor overlaps. */
template <bool ShiftA, bool ShiftB>
void two_passes(const sum_step &a, const sum_step &b, uint64_t *carry_a, uint64_t *carry_b) {
    uint64_t mc_a = 0, borrow_a = 0, c_a = 0, prev_a = 0;
    uint64_t mc_b = 0, borrow_b = 0, c_b = 0, prev_b = 0;
    pass_first<ShiftA>(a, mc_a, borrow_a, c_a, prev_a);
    pass_first<ShiftB>(b, mc_b, borrow_b, c_b, prev_b);
    const size_t m = std::min(a.n, b.n);
    for (size_t i = 1; i < m; ++i) {
        pass_word<ShiftA>(a, i, mc_a, borrow_a, c_a, prev_a);
        pass_word<ShiftB>(b, i, mc_b, borrow_b, c_b, prev_b);
    }
    for (size_t i = std::max<size_t>(m, 1); i < a.n; ++i)
        pass_word<ShiftA>(a, i, mc_a, borrow_a, c_a, prev_a);
    for (size_t i = std::max<size_t>(m, 1); i < b.n; ++i)
        pass_word<ShiftB>(b, i, mc_b, borrow_b, c_b, prev_b);
    *carry_a = pass_top<ShiftA>(a, mc_a, borrow_a, c_a, prev_a);
    *carry_b = pass_top<ShiftB>(b, mc_b, borrow_b, c_b, prev_b);
}

} // namespace

uint64_t mul_divexact_add(const sum_step &a) {
    return a.s ? one_pass<true>(a) : one_pass<false>(a);
}

void mul_divexact_add_2(const sum_step &a, const sum_step &b, uint64_t *carry_a,
                        uint64_t *carry_b) {
    if (a.s)
        b.s ? two_passes<true, true>(a, b, carry_a, carry_b)
            : two_passes<true, false>(a, b, carry_a, carry_b);
    else
        b.s ? two_passes<false, true>(a, b, carry_a, carry_b)
            : two_passes<false, false>(a, b, carry_a, carry_b);
}

uint64_t divrem_1(uint64_t *q, const uint64_t *a, size_t n, uint64_t d) {
    uint64_t rem = 0;
    for (size_t i = n; i-- > 0;) q[i] = div_word(rem, a[i], d, &rem);
    return rem;
}

// The kernel always multiplies the half sums at their full lengths ta + 1
// and tb + 1 (a zero top word is allowed), so its recursion does not depend
// on the data.  The need f(u, v) is then this level's 2(ta + tb) + 4 words
// plus the largest need of the three sub-products (h, h), (ta, tb) and
// (ta + 1, tb + 1).  f grows along the diagonal (f(u+1, v+1) >= f(u, v): for
// an even minimum both high parts grow, for an odd one the split moves and
// the high parts stay) and in its larger argument, so the middle product
// dominates the other two and following it alone, as below, is exact.
//
// Beyond any allocatable size the count saturates at SIZE_MAX, which the
// growth rule of the records refuses, instead of wrapping to a small request.
size_t mul_scratch_words(size_t u, size_t v) {
    if (u > MAX_WORDS || v > MAX_WORDS) return SIZE_MAX;
    size_t total = KAR_SPARE_WORDS;
    for (size_t m = std::min(u, v); m >= KARATSUBA_THRESHOLD; m = std::min(u, v)) {
        const size_t h = m / 2;
        u -= h;
        v -= h;
        if (__builtin_add_overflow(total, 2 * (u + v) + 4, &total)) return SIZE_MAX;
        ++u;
        ++v;
    }
    return total;
}

void mul(uint64_t *out, const uint64_t *a, size_t an, const uint64_t *b, size_t bn,
         uint64_t *scratch) {
    if (std::min(an, bn) < KARATSUBA_THRESHOLD)
        schoolbook(out, a, an, b, bn);
    else
        karatsuba(out, a, an, b, bn, scratch);
}

// A node of n words keeps its two halves' products side by side in the
// first n scratch words and gives the rest to the halves and to its own
// multiplication, which run one after the other.
size_t product_scratch_words(size_t n) {
    if (n <= PRODUCT_LEAF_RUN) return 0;
    if (n > MAX_WORDS) return SIZE_MAX;
    const size_t h = n / 2;
    const size_t deeper = std::max(
        {product_scratch_words(h), product_scratch_words(n - h), mul_scratch_words(h, n - h)});
    return deeper > SIZE_MAX - n ? SIZE_MAX : n + deeper;
}

void product(uint64_t *out, const uint64_t *w, size_t n, uint64_t *scratch) {
    if (n <= PRODUCT_LEAF_RUN) {
        out[0] = w[0];
        for (size_t len = 1; len < n; ++len) out[len] = mul_1(out, out, len, w[len]);
        return;
    }
    const size_t h = n / 2;
    product(scratch, w, h, scratch + n);
    product(scratch + h, w + h, n - h, scratch + n);
    std::memset(out, 0, n * sizeof(uint64_t));
    mul(out, scratch, h, scratch + h, n - h, scratch + n);
}

} // namespace tavrel::words
