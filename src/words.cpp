// The word layer's kernels: schoolbook, Karatsuba and Toom-3 multiplication
// and the scratch each needs; the fused step of the alternating sums (a term
// times a word, divided exactly by another, added to a sum), for one term or
// two side by side; division by a word; balanced products of many words.
#include "words.h"

#include <algorithm>
#include <cstring>

namespace tavrel::words {

namespace {

constexpr size_t KAR_SPARE_WORDS = 16;
// Halving pays once the halves reach the Karatsuba threshold; below it they
// multiply by schoolbook, which costs what folding word by word does.
// Measured (callgrind, 3j(J J J; 1 -1 0) at J = 2000 and 5000): runs of 8,
// 32, 64 and 128 words differ by 2% at most.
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

/* Toom-3 applies to a u by v product when both operands are long and
 * each has a non-empty top third of the split. */
bool toom3_applies(size_t u, size_t v) {
    if (std::min(u, v) < TOOM3_THRESHOLD) return false;
    const size_t k = (std::max(u, v) + 2) / 3;
    return std::min(u, v) > 2 * k;
}

/* x(1) = x0 + x1 + x2 into p1, |x(-1)| = |x0 - x1 + x2| into pm1 (its sign
 * returned) and x(2) = x0 + 2 x1 + 4 x2 into p2, each of k + 1 words, for x
 * of n words split at k and 2k. */
int toom3_evaluate(const uint64_t *x, size_t n, size_t k, uint64_t *p1, uint64_t *pm1,
                   uint64_t *p2) {
    const uint64_t *x0 = x, *x1 = x + k, *x2 = x + 2 * k;
    const size_t n2 = n - 2 * k;
    pm1[k] = add(pm1, x0, k, x2, n2); // x0 + x2
    p1[k] = pm1[k] + add_n(p1, pm1, x1, k);
    int sign = 1;
    if (pm1[k] == 0 && compare_n(pm1, x1, k) < 0) {
        sub_n(pm1, x1, pm1, k);
        sign = -1;
    } else {
        pm1[k] -= sub_n(pm1, pm1, x1, k);
    }
    std::memcpy(p2, x2, n2 * sizeof(uint64_t));
    std::memset(p2 + n2, 0, (k + 1 - n2) * sizeof(uint64_t));
    p2[k] = lshift(p2, p2, k, 1); // 2 x2
    p2[k] += add_n(p2, p2, x1, k);
    lshift(p2, p2, k + 1, 1); // 2 x1 + 4 x2, below 6 B^k
    p2[k] += add_n(p2, p2, x0, k);
    return sign;
}

/* out[0..an+bn) = a * b by Toom-3; out zero on entry, toom3_applies(an, bn).
 *
 * Algorithm: with a = a2 X^2 + a1 X + a0, b likewise, X = B^k, the product
 * c4 X^4 + ... + c0 is found from its values at 0, 1, -1, 2 and infinity,
 * v0 = c0, v1, vm1, v2 and vinf = c4, by
 *   c2 = (v1 + vm1)/2 - c0 - c4,   c1 + c3 = (v1 - vm1)/2,
 *   c1 + 4 c3 = (v2 - c0 - 4 c2 - 16 c4)/2,
 * so that every intermediate is a non-negative sum of coefficients and only
 * |vm1| needs a sign.  The divisions by 2 and 3 are exact. */
void toom3(uint64_t *out, const uint64_t *a, size_t an, const uint64_t *b, size_t bn,
           uint64_t *scratch) {
    const size_t k = (std::max(an, bn) + 2) / 3, L = 2 * k + 2, n = an + bn;
    const size_t a2n = an - 2 * k, b2n = bn - 2 * k, n4 = a2n + b2n;
    uint64_t *p1 = scratch, *pm1 = p1 + k + 1, *p2 = pm1 + k + 1;
    uint64_t *q1 = p2 + k + 1, *qm1 = q1 + k + 1, *q2 = qm1 + k + 1;
    uint64_t *v1 = q2 + k + 1, *vm1 = v1 + L, *v2 = vm1 + L, *deeper = v2 + L;
    uint64_t *c2 = p1; // the evaluations are done with by then
    const bool negative =
        toom3_evaluate(a, an, k, p1, pm1, p2) * toom3_evaluate(b, bn, k, q1, qm1, q2) < 0;

    mul(out, a, k, b, k, deeper);                             // c0
    mul(out + 4 * k, a + 2 * k, a2n, b + 2 * k, b2n, deeper); // c4
    std::memset(v1, 0, 3 * L * sizeof(uint64_t));
    mul(v1, p1, k + 1, q1, k + 1, deeper);
    mul(vm1, pm1, k + 1, qm1, k + 1, deeper);
    mul(v2, p2, k + 1, q2, k + 1, deeper);

    // c2 = (v1 + vm1)/2 - c0 - c4, and c1 + c3 = (v1 - vm1)/2 into v1.
    negative ? sub_n(c2, v1, vm1, L) : add_n(c2, v1, vm1, L);
    negative ? add_n(v1, v1, vm1, L) : sub_n(v1, v1, vm1, L);
    rshift(c2, c2, L, 1);
    rshift(v1, v1, L, 1);
    sub(c2, c2, L, out, 2 * k);
    sub(c2, c2, L, out + 4 * k, n4);
    // c3 = ((v2 - c0 - 4 c2 - 16 c4)/2 - (c1 + c3))/3 into v2; vm1 is free.
    sub(v2, v2, L, out, 2 * k);
    lshift(vm1, c2, L, 2);
    sub_n(v2, v2, vm1, L);
    std::memcpy(vm1, out + 4 * k, n4 * sizeof(uint64_t));
    std::memset(vm1 + n4, 0, (L - n4) * sizeof(uint64_t));
    lshift(vm1, vm1, L, 4);
    sub_n(v2, v2, vm1, L);
    rshift(v2, v2, L, 1);
    sub_n(v2, v2, v1, L);
    divexact_1(v2, v2, L, 3, binvert(3));
    sub_n(v1, v1, v2, L); // c1

    // The coefficients into place; the product fits n words, so whatever
    // of c3 lies beyond them is zero.
    incr(out + k + L, n - k - L, add_n(out + k, out + k, v1, L));
    incr(out + 2 * k + L, n - 2 * k - L, add_n(out + 2 * k, out + 2 * k, c2, L));
    const size_t l3 = std::min(L, n - 3 * k);
    incr(out + 3 * k + l3, n - 3 * k - l3, add_n(out + 3 * k, out + 3 * k, v2, l3));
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

// The interleaved loop needs 12 registers, more than an unoptimised build
// leaves free.
#if defined(__x86_64__) && defined(__OPTIMIZE__)
#define TAVREL_INTERLEAVED_ASM 1

// One word of one chain of the interleaved loop: the product word, the
// quotient word of the exact division, and the add with carry (its carry
// kept as a mask).  The chain's constants (up, d, inv, s at K), its
// multiplication carry and, with a shift, its quotient word before (at ST
// and ST+8), and its sum's address (at ACC) live in memory at w.  Unshifted, the term's word i is
// the quotient word; shifted, word i-1 is formed by shrd.
#define TAVREL_QUOTIENT(T, K, B, ST)                                                               \
    "movq (%[" T "],%[i],8), %%rax\n\t"                                                            \
    "mulq " K "(%[w])\n\t"                                                                         \
    "addq " ST "(%[w]), %%rax\n\t"                                                                 \
    "adcq $0, %%rdx\n\t"                                                                           \
    "movq %%rdx, " ST "(%[w])\n\t"                                                                 \
    "movq %%rax, %[q]\n\t"                                                                         \
    "subq %[" B "], %[q]\n\t"                                                                      \
    "sbbq %%rcx, %%rcx\n\t"                                                                        \
    "imulq " K "+16(%[w]), %[q]\n\t"                                                               \
    "movq %[q], %%rax\n\t"                                                                         \
    "mulq " K "+8(%[w])\n\t"                                                                       \
    "subq %%rcx, %%rdx\n\t"                                                                        \
    "movq %%rdx, %[" B "]\n\t"
#define TAVREL_PLAIN(T, ACC, K, B, MASK, ST)                                                       \
    TAVREL_QUOTIENT(T, K, B, ST)                                                                   \
    "movq %[q], (%[" T "],%[i],8)\n\t"                                                             \
    "movq " ACC "(%[w]), %%rcx\n\t"                                                                \
    "negq %[" MASK "]\n\t"                                                                         \
    "adcq %[q], (%%rcx,%[i],8)\n\t"                                                                \
    "sbbq %[" MASK "], %[" MASK "]\n\t"
#define TAVREL_SHIFTED(T, ACC, K, B, MASK, ST)                                                     \
    TAVREL_QUOTIENT(T, K, B, ST)                                                                   \
    "movq " ST "+8(%[w]), %%rax\n\t"                                                               \
    "movq " K "+24(%[w]), %%rcx\n\t"                                                               \
    "shrdq %%cl, %[q], %%rax\n\t"                                                                  \
    "movq %[q], " ST "+8(%[w])\n\t"                                                                \
    "movq %%rax, -8(%[" T "],%[i],8)\n\t"                                                          \
    "movq " ACC "(%[w]), %%rcx\n\t"                                                                \
    "negq %[" MASK "]\n\t"                                                                         \
    "adcq %%rax, -8(%%rcx,%[i],8)\n\t"                                                             \
    "sbbq %[" MASK "], %[" MASK "]\n\t"
#define TAVREL_INTERLEAVED(CHAIN_A, CHAIN_B)                                                       \
    __asm__("cmpq %[m], %[i]\n\t"                                                                  \
            "jae 2f\n"                                                                             \
            "1:\n\t" CHAIN_A("ta", "96", "0", "ba", "ka", "64")                                    \
                CHAIN_B("tb", "104", "32", "bb", "kb", "80") "incq %[i]\n\t"                       \
                                                             "cmpq %[m], %[i]\n\t"                 \
                                                             "jb 1b\n"                             \
                                                             "2:"                                  \
            : [ba] "+r"(borrow_a), [bb] "+r"(borrow_b), [ka] "+r"(mask_a), [kb] "+r"(mask_b),      \
              [i] "+r"(i), [q] "=&r"(q)                                                            \
            : [ta] "r"(a.t), [tb] "r"(b.t), [m] "m"(m), [w] "r"(w)                                 \
            : "rax", "rcx", "rdx", "cc", "memory")

/* Words i0 .. m-1 of both steps, the two chains interleaved word by word,
 * in the forms of pass_word.  The loop's state lives in 12 registers: the
 * borrows and add carries (as masks) of both chains, the index, a quotient
 * word, the two terms, the pointer w, and rax, rcx and rdx; the
 * multiplication carries, whose chains are shorter than those of the exact
 * division, the quotient words before and the sums' addresses live in
 * memory. */
template <bool ShiftA, bool ShiftB>
inline void interleaved_words(const sum_step &a, const sum_step &b, size_t i0, size_t m,
                              uint64_t &mc_a, uint64_t &borrow_a, uint64_t &c_a, uint64_t &prev_a,
                              uint64_t &mc_b, uint64_t &borrow_b, uint64_t &c_b, uint64_t &prev_b) {
    // Bytes 0..24: up, d, inv and s of a, 32..56 those of b; 64 and 72: the
    // multiplication carry and the quotient word before of a, 80 and 88 of
    // b; 96 and 104: the addresses of the sums a and b add into.
    uint64_t w[14] = {a.up,
                      a.d,
                      a.inv,
                      a.s,
                      b.up,
                      b.d,
                      b.inv,
                      b.s,
                      mc_a,
                      prev_a,
                      mc_b,
                      prev_b,
                      reinterpret_cast<uint64_t>(a.acc),
                      reinterpret_cast<uint64_t>(b.acc)};
    uint64_t q, mask_a = -c_a, mask_b = -c_b;
    size_t i = i0;
    if constexpr (ShiftA && ShiftB)
        TAVREL_INTERLEAVED(TAVREL_SHIFTED, TAVREL_SHIFTED);
    else if constexpr (ShiftA)
        TAVREL_INTERLEAVED(TAVREL_SHIFTED, TAVREL_PLAIN);
    else if constexpr (ShiftB)
        TAVREL_INTERLEAVED(TAVREL_PLAIN, TAVREL_SHIFTED);
    else
        TAVREL_INTERLEAVED(TAVREL_PLAIN, TAVREL_PLAIN);
    c_a = -mask_a, c_b = -mask_b, mc_a = w[8], prev_a = w[9], mc_b = w[10], prev_b = w[11];
}
#undef TAVREL_INTERLEAVED
#undef TAVREL_SHIFTED
#undef TAVREL_PLAIN
#undef TAVREL_QUOTIENT
#endif

/* Two terms word by word side by side: two independent chains of
 * dependent multiplications, which the processor overlaps. */
template <bool ShiftA, bool ShiftB>
void two_passes(const sum_step &a, const sum_step &b, uint64_t *carry_a, uint64_t *carry_b) {
    uint64_t mc_a = 0, borrow_a = 0, c_a = 0, prev_a = 0;
    uint64_t mc_b = 0, borrow_b = 0, c_b = 0, prev_b = 0;
    pass_first<ShiftA>(a, mc_a, borrow_a, c_a, prev_a);
    pass_first<ShiftB>(b, mc_b, borrow_b, c_b, prev_b);
    const size_t m = std::min(a.n, b.n);
#ifdef TAVREL_INTERLEAVED_ASM
    interleaved_words<ShiftA, ShiftB>(a, b, 1, m, mc_a, borrow_a, c_a, prev_a, mc_b, borrow_b, c_b,
                                      prev_b);
#else
    for (size_t i = 1; i < m; ++i) {
        pass_word<ShiftA>(a, i, mc_a, borrow_a, c_a, prev_a);
        pass_word<ShiftB>(b, i, mc_b, borrow_b, c_b, prev_b);
    }
#endif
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
    if (toom3_applies(u, v)) {
        // Six evaluations of k + 1 words, three products of 2k + 2, and the
        // largest need of the five sub-products.
        const size_t k = (std::max(u, v) + 2) / 3;
        const size_t deeper = std::max({mul_scratch_words(k + 1, k + 1), mul_scratch_words(k, k),
                                        mul_scratch_words(u - 2 * k, v - 2 * k)});
        const size_t here = 6 * (k + 1) + 3 * (2 * k + 2);
        return deeper > SIZE_MAX - here ? SIZE_MAX : here + deeper;
    }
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
    else if (toom3_applies(an, bn))
        toom3(out, a, an, b, bn, scratch);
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
