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
