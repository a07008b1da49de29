// Unsigned big integers of 64-bit words: linear-time operations, schoolbook
// and Karatsuba multiplication, prime powers, and correctly rounded
// conversion to the three binary floating-point types.
#include "float_scale.h"
#include "words.h"
#include "xalloc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

using tavrel::div_word;
using tavrel::u128;

constexpr size_t KARATSUBA_THRESHOLD = 32;
constexpr size_t EXACT_DIV_MIN_WORDS = 4;
constexpr int POW_REPEAT_MAX = 8;
constexpr size_t KAR_SPARE_WORDS = 16;

// The most words whose byte count a size_t holds.
constexpr size_t MAX_WORDS = SIZE_MAX / sizeof(uint64_t);

// Growth rule shared by every operation: double from 4 until need fits,
// zero the new words, keep the old ones (stale words above len included).
// A count beyond MAX_WORDS is a failed allocation; the doubling stops at
// MAX_WORDS, so its byte count never wraps.
void grow(bigint_t *x, size_t need) {
    if (x->cap >= need) return;
    if (need > MAX_WORDS) xalloc_exhausted("xrealloc", SIZE_MAX);
    size_t cap = x->cap ? x->cap : 2;
    do cap = cap <= MAX_WORDS / 2 ? 2 * cap : MAX_WORDS;
    while (cap < need);
    x->words = static_cast<uint64_t *>(xrealloc(x->words, cap * sizeof(uint64_t)));
    std::memset(x->words + x->cap, 0, (cap - x->cap) * sizeof(uint64_t));
    x->cap = cap;
}

void normalise(bigint_t *x) {
    while (x->len > 0 && x->words[x->len - 1] == 0) --x->len;
}

/* r = a - b; requires a >= b. */
void bigint_sub_uu(bigint_t *r, const bigint_t *a, const bigint_t *b) {
    if (a->len == 0) {
        r->len = 0;
        return;
    }
    const size_t an = a->len, bn = b->len;
    grow(r, an);
    uint64_t borrow = 0;
    for (size_t i = 0; i < bn; ++i) {
        const uint64_t ai = a->words[i], bi = b->words[i];
        const uint64_t d = ai - bi;
        r->words[i] = d - borrow;
        borrow = (ai < bi) | (d < borrow);
    }
    for (size_t i = bn; i < an; ++i) {
        const uint64_t ai = a->words[i];
        r->words[i] = ai - borrow;
        borrow = ai < borrow;
    }
    r->len = an;
    normalise(r);
}

/* x = floor(x / 2^s). */
void bigint_shr_inplace(bigint_t *x, int s) {
    if (x->len == 0 || s <= 0) return;
    const size_t w = static_cast<size_t>(s) / 64;
    const unsigned t = static_cast<unsigned>(s) % 64;
    if (x->len <= w) {
        x->len = 0;
        return;
    }
    const size_t n = x->len - w;
    uint64_t *v = x->words;
    if (t == 0) {
        std::memmove(v, v + w, n * sizeof(uint64_t));
    } else {
        for (size_t j = 0; j + 1 < n; ++j) v[j] = (v[j + w] >> t) | (v[j + w + 1] << (64 - t));
        v[n - 1] = v[x->len - 1] >> t;
    }
    x->len = n;
    normalise(x);
}

/* x = x * 2^s. */
void bigint_shl_inplace(bigint_t *x, unsigned s) {
    if (x->len == 0) return;
    const size_t w = s / 64;
    const unsigned t = s % 64;
    const size_t L = x->len;
    grow(x, L + w + 1);
    uint64_t *v = x->words;
    if (t == 0) {
        std::memmove(v + w, v, L * sizeof(uint64_t));
        std::memset(v, 0, w * sizeof(uint64_t));
        x->len = L + w;
    } else {
        v[L + w] = v[L - 1] >> (64 - t);
        for (size_t i = L + w - 1; i > w; --i) v[i] = (v[i - w] << t) | (v[i - w - 1] >> (64 - t));
        v[w] = v[0] << t;
        std::memset(v, 0, w * sizeof(uint64_t));
        x->len = L + w + 1;
    }
    normalise(x);
}

// --- word-array helpers of the multiplication kernels ---

/* r[0..n) = a[0..n) + b[0..n); returns the carry out.  r may be a. */
uint64_t add_words(uint64_t *r, const uint64_t *a, const uint64_t *b, size_t n) {
    uint64_t carry = 0;
    for (size_t i = 0; i < n; ++i) {
        const u128 s = static_cast<u128>(a[i]) + b[i] + carry;
        r[i] = static_cast<uint64_t>(s);
        carry = static_cast<uint64_t>(s >> 64);
    }
    return carry;
}

/* r[0..n) = a[0..n) - b[0..n); returns the borrow out.  r may be a. */
uint64_t sub_words(uint64_t *r, const uint64_t *a, const uint64_t *b, size_t n) {
    uint64_t borrow = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t ai = a[i], bi = b[i];
        const uint64_t d = ai - bi;
        r[i] = d - borrow;
        borrow = (ai < bi) | (d < borrow);
    }
    return borrow;
}

/* Carry (or borrow, with step -1) through r[0..n) while it lasts. */
void propagate_carry(uint64_t *r, size_t n, uint64_t carry) {
    for (size_t i = 0; carry && i < n; ++i) carry = (++r[i] == 0);
}
void propagate_borrow(uint64_t *r, size_t n, uint64_t borrow) {
    for (size_t i = 0; borrow && i < n; ++i) borrow = (r[i]-- == 0);
}

/* out[0..an+bn) += a * b; out must be zero there. */
void schoolbook_words(uint64_t *out, const uint64_t *a, size_t an, const uint64_t *b, size_t bn) {
    for (size_t i = 0; i < an; ++i) {
        const uint64_t ai = a[i];
        uint64_t carry = 0;
        for (size_t j = 0; j < bn; ++j) {
            const u128 t = static_cast<u128>(ai) * b[j] + out[i + j] + carry;
            out[i + j] = static_cast<uint64_t>(t);
            carry = static_cast<uint64_t>(t >> 64);
        }
        out[i + bn] = carry;
    }
}

// Scratch words the kernel needs for a u-word by v-word product.
//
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
// growth rule refuses, instead of wrapping to a small request.
size_t kar_scratch_words(size_t u, size_t v) {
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

/* out[0..an+bn) = a * b by Karatsuba; out zero on entry.
 *
 * Algorithm: with a = a1 B^h + a0 and b = b1 B^h + b0,
 *   a b = z2 B^2h + ((a0 + a1)(b0 + b1) - z0 - z2) B^h + z0,
 * z0 = a0 b0 and z2 = a1 b1.  The middle term a0 b1 + a1 b0 is never
 * negative and fits the an + bn - h words above word h. */
void kar_mul_words(uint64_t *out, const uint64_t *a, size_t an, const uint64_t *b, size_t bn,
                   uint64_t *scratch) {
    const size_t m = std::min(an, bn);
    if (m < KARATSUBA_THRESHOLD) {
        schoolbook_words(out, a, an, b, bn);
        return;
    }
    const size_t h = m / 2, ta = an - h, tb = bn - h;
    uint64_t *s1 = scratch, *s2 = s1 + ta + 1, *p = s2 + tb + 1;
    uint64_t *deeper = p + ta + tb + 2;
    const size_t plen = ta + tb + 2;

    kar_mul_words(out, a, h, b, h, deeper);
    kar_mul_words(out + 2 * h, a + h, ta, b + h, tb, deeper);

    std::memcpy(s1, a + h, ta * sizeof(uint64_t));
    s1[ta] = 0;
    propagate_carry(s1 + h, ta + 1 - h, add_words(s1, s1, a, h));
    std::memcpy(s2, b + h, tb * sizeof(uint64_t));
    s2[tb] = 0;
    propagate_carry(s2 + h, tb + 1 - h, add_words(s2, s2, b, h));

    std::memset(p, 0, plen * sizeof(uint64_t));
    kar_mul_words(p, s1, ta + 1, s2, tb + 1, deeper);
    propagate_borrow(p + 2 * h, plen - 2 * h, sub_words(p, p, out, 2 * h));
    propagate_borrow(p + ta + tb, 2, sub_words(p, p, out + 2 * h, ta + tb));

    // plen <= an + bn - h because h >= 2.
    const size_t room = an + bn - h;
    propagate_carry(out + h + plen, room - plen, add_words(out + h, out + h, p, plen));
}

/* target = a * b for a, b non-zero and target distinct from both; scratch
 * is what the kernel may use when the operands are long enough. */
template <typename ScratchFn>
void mul_into(bigint_t *target, const bigint_t *a, const bigint_t *b, ScratchFn scratch_for) {
    const size_t n = a->len + b->len;
    grow(target, n);
    std::memset(target->words, 0, n * sizeof(uint64_t));
    target->len = n;
    if (std::min(a->len, b->len) < KARATSUBA_THRESHOLD) {
        schoolbook_words(target->words, a->words, a->len, b->words, b->len);
    } else {
        kar_mul_words(target->words, a->words, a->len, b->words, b->len,
                      scratch_for(kar_scratch_words(a->len, b->len)));
    }
    normalise(target);
}

void copy_words_into(bigint_t *r, const bigint_t *a) {
    grow(r, a->len);
    std::memcpy(r->words, a->words, a->len * sizeof(uint64_t));
    r->len = a->len;
}

// --- conversion ---

/* a ~ m * 2^e with m of exactly P bits, rounded to nearest, ties to even. */
uint64_t extract_mantissa(const bigint_t *a, int P, int *e) {
    if (a->len == 0) {
        *e = 0;
        return 0;
    }
    const int nb = bigint_bit_length(a);
    const int shift = nb - P;
    *e = shift;
    if (shift <= 0) return a->words[0] << (P - nb);

    const uint64_t *w = a->words;
    const size_t q = static_cast<size_t>(shift) / 64;
    const unsigned t = static_cast<unsigned>(shift) % 64;
    uint64_t m = w[q] >> t;
    if (t != 0 && q + 1 < a->len) m |= w[q + 1] << (64 - t);
    if (P < 64) m &= (uint64_t{1} << P) - 1;

    const unsigned rb = static_cast<unsigned>(shift - 1);
    const bool round_bit = (w[rb / 64] >> (rb % 64)) & 1;
    if (!round_bit) return m;

    bool sticky = false;
    if (shift >= 2) {
        const unsigned sb = static_cast<unsigned>(shift - 2);
        const unsigned top = sb % 64;
        const uint64_t mask = top == 63 ? ~uint64_t{0} : (uint64_t{2} << top) - 1;
        sticky = (w[sb / 64] & mask) != 0;
        for (size_t i = sb / 64; !sticky && i > 0; --i) sticky = w[i - 1] != 0;
    }
    if (!sticky && (m & 1) == 0) return m;

    ++m;
    const bool carried_out = P < 64 ? m == (uint64_t{1} << P) : m == 0;
    if (carried_out) {
        *e = shift + 1;
        return uint64_t{1} << (P - 1);
    }
    return m;
}

/* Significand bits of each target type (x87 extended for long double). */
template <typename T> constexpr int mantissa_bits = 0;
template <> constexpr int mantissa_bits<float> = 24;
template <> constexpr int mantissa_bits<double> = 53;
template <> constexpr int mantissa_bits<long double> = 64;

template <typename T> T to_binary(const bigint_t *a) {
    if (a->len == 0) return T(0);
    int e;
    const uint64_t m = extract_mantissa(a, mantissa_bits<T>, &e);
    return tavrel::scale2(static_cast<T>(m), e);
}

template <typename T> T frexp_binary(const bigint_t *a, int *exp) {
    if (a->len == 0) {
        *exp = 0;
        return T(0);
    }
    constexpr int P = mantissa_bits<T>;
    int e;
    const uint64_t m = extract_mantissa(a, P, &e);
    *exp = e + P;
    return tavrel::scale2(static_cast<T>(m), -P);
}

} // namespace

extern "C" {

void bigint_init(bigint_t *x) {
    x->words = nullptr;
    x->len = 0;
    x->cap = 0;
}

void bigint_free(bigint_t *x) {
    std::free(x->words);
    bigint_init(x);
}

void bigint_reserve(bigint_t *x, size_t n) {
    grow(x, n);
}

void bigint_set_zero(bigint_t *x) {
    x->len = 0;
}

int bigint_is_zero(const bigint_t *a) {
    return a->len == 0;
}

void bigint_set_u64(bigint_t *x, uint64_t v) {
    grow(x, 1);
    x->words[0] = v;
    x->len = v != 0;
}

void bigint_copy(bigint_t *r, const bigint_t *a) {
    if (r == a) return;
    if (a->len == 0) {
        r->len = 0;
        return;
    }
    copy_words_into(r, a);
}

int bigint_cmp(const bigint_t *a, const bigint_t *b) {
    if (a->len != b->len) return a->len > b->len ? 1 : -1;
    for (size_t i = a->len; i-- > 0;) {
        if (a->words[i] != b->words[i]) return a->words[i] > b->words[i] ? 1 : -1;
    }
    return 0;
}

void bigint_add(bigint_t *r, const bigint_t *a, const bigint_t *b) {
    const bigint_t *lng = a, *sht = b;
    if (b->len > a->len) std::swap(lng, sht);
    const size_t n = lng->len, sn = sht->len;
    if (n == 0) {
        r->len = 0;
        return;
    }
    grow(r, n + 1);
    uint64_t carry = add_words(r->words, lng->words, sht->words, sn);
    for (size_t i = sn; i < n; ++i) {
        const uint64_t s = lng->words[i] + carry;
        carry = s < carry;
        r->words[i] = s;
    }
    r->words[n] = carry;
    r->len = n + 1;
    normalise(r);
}

int bigint_sub_signed(bigint_t *r, const bigint_t *a, const bigint_t *b) {
    const int c = bigint_cmp(a, b);
    if (c == 0) {
        r->len = 0;
        return 1;
    }
    if (c > 0) {
        bigint_sub_uu(r, a, b);
        return 1;
    }
    bigint_sub_uu(r, b, a);
    return -1;
}

void bigint_mul_u64(bigint_t *r, const bigint_t *a, uint64_t k) {
    const size_t n = a->len;
    if (k == 0 || n == 0) {
        r->len = 0;
        return;
    }
    grow(r, n + 1);
    uint64_t carry = 0;
    for (size_t i = 0; i < n; ++i) {
        const u128 t = static_cast<u128>(a->words[i]) * k + carry;
        r->words[i] = static_cast<uint64_t>(t);
        carry = static_cast<uint64_t>(t >> 64);
    }
    r->words[n] = carry;
    r->len = n + 1;
    normalise(r);
}

void bigint_div_u64(bigint_t *q, const bigint_t *a, uint64_t d) {
    const size_t n = a->len;
    if (n == 0) {
        q->len = 0;
        return;
    }
    grow(q, n);
    uint64_t rem = 0;
    for (size_t i = n; i-- > 0;) q->words[i] = div_word(rem, a->words[i], d, &rem);
    q->len = n;
    normalise(q);
}

/* q = a / d for d dividing a.
 *
 * Algorithm: strip the power of two by a shift, then Jebelean's exact
 * division by the odd part from the bottom: each quotient word is the
 * difference times the inverse of d_odd modulo 2^64, and the high half of
 * that word times d_odd is the borrow into the next word. */
void bigint_div_u64_exact(bigint_t *q, const bigint_t *a, uint64_t d) {
    if (a->len == 0) {
        q->len = 0;
        return;
    }
    if (d == 1) {
        bigint_copy(q, a);
        return;
    }
    if (a->len < EXACT_DIV_MIN_WORDS) {
        bigint_div_u64(q, a, d);
        return;
    }
    const int s = __builtin_ctzll(d);
    const uint64_t d_odd = d >> s;
    bigint_copy(q, a);
    bigint_shr_inplace(q, s);
    if (d_odd == 1 || q->len == 0) return;

    uint64_t inv = (3 * d_odd) ^ 2; // correct to 5 bits; each step doubles that
    for (int i = 0; i < 5; ++i) inv *= 2 - d_odd * inv;

    uint64_t borrow = 0;
    for (size_t i = 0; i < q->len; ++i) {
        const uint64_t w = q->words[i];
        const uint64_t t = (w - borrow) * inv;
        q->words[i] = t;
        borrow = static_cast<uint64_t>((static_cast<u128>(t) * d_odd) >> 64) + (w < borrow);
    }
    normalise(q);
}

void bigint_div_prime_pow(bigint_t *x, uint64_t p, int e) {
    if (p == 2) {
        bigint_shr_inplace(x, e);
        return;
    }
    for (int i = 0; i < e; ++i) bigint_div_u64(x, x, p);
}

int bigint_bit_length(const bigint_t *a) {
    if (a->len == 0) return 0;
    return static_cast<int>((a->len - 1) * 64 + 64 - __builtin_clzll(a->words[a->len - 1]));
}

void bigint_mul(bigint_t *r, const bigint_t *a, const bigint_t *b) {
    if (a->len == 0 || b->len == 0) {
        r->len = 0;
        return;
    }
    uint64_t *scratch = nullptr;
    auto allocate = [&scratch](size_t words) {
        scratch = static_cast<uint64_t *>(xmalloc(words * sizeof(uint64_t)));
        return scratch;
    };
    if (r == a || r == b) {
        bigint_t prod;
        bigint_init(&prod);
        mul_into(&prod, a, b, allocate);
        copy_words_into(r, &prod);
        bigint_free(&prod);
    } else {
        mul_into(r, a, b, allocate);
    }
    std::free(scratch);
}

void bigint_mul_ws(bigint_t *r, const bigint_t *a, const bigint_t *b, bigint_ws_t *ws) {
    if (a->len == 0 || b->len == 0) {
        r->len = 0;
        return;
    }
    auto from_ws = [ws](size_t words) {
        grow(&ws->kar_scratch, words);
        return ws->kar_scratch.words;
    };
    if (r == a || r == b) {
        mul_into(&ws->prod, a, b, from_ws);
        copy_words_into(r, &ws->prod);
    } else {
        mul_into(r, a, b, from_ws);
    }
}

void bigint_mul_prime_pow(bigint_t *x, uint64_t p, int e) {
    if (e <= 0) return;
    if (p == 2) {
        bigint_shl_inplace(x, static_cast<unsigned>(e));
        return;
    }
    if (e <= POW_REPEAT_MAX) {
        for (int i = 0; i < e; ++i) bigint_mul_u64(x, x, p);
        return;
    }
    bigint_t acc, base;
    bigint_init(&acc);
    bigint_init(&base);
    bigint_set_u64(&acc, 1);
    bigint_set_u64(&base, p);
    for (;; e /= 2) {
        if (e & 1) bigint_mul(&acc, &acc, &base);
        if (e == 1) break;
        bigint_mul(&base, &base, &base);
    }
    bigint_mul(x, x, &acc);
    bigint_free(&acc);
    bigint_free(&base);
}

void bigint_mul_prime_pow_ws(bigint_t *x, uint64_t p, int e, bigint_ws_t *ws) {
    if (e <= 0) return;
    if (p == 2) {
        bigint_shl_inplace(x, static_cast<unsigned>(e));
        return;
    }
    if (e <= POW_REPEAT_MAX) {
        for (int i = 0; i < e; ++i) bigint_mul_u64(x, x, p);
        return;
    }
    bigint_t *acc = &ws->pow_acc, *base = &ws->pow_base;
    bigint_set_u64(acc, 1);
    bigint_set_u64(base, p);
    for (;; e /= 2) {
        if (e & 1) bigint_mul_ws(acc, acc, base, ws);
        if (e == 1) break;
        bigint_mul_ws(base, base, base, ws);
    }
    bigint_mul_ws(x, x, acc, ws);
}

void bigint_ws_init(bigint_ws_t *ws) {
    bigint_init(&ws->prod);
    bigint_init(&ws->pow_acc);
    bigint_init(&ws->pow_base);
    bigint_init(&ws->kar_scratch);
}

void bigint_ws_free(bigint_ws_t *ws) {
    bigint_free(&ws->prod);
    bigint_free(&ws->pow_acc);
    bigint_free(&ws->pow_base);
    bigint_free(&ws->kar_scratch);
}

void bigint_ws_reserve(bigint_ws_t *ws, size_t n) {
    grow(&ws->prod, n);
    grow(&ws->pow_acc, n);
    grow(&ws->pow_base, n);
    grow(&ws->kar_scratch, kar_scratch_words(n, n));
}

/* About twice the word count of n! plus 8, from Stirling's formula
 * n log2 n - n log2 e + 0.5 log2 n + 0.5 log2(2 pi). */
size_t bigint_words_for_factorial(int n) {
    if (n < 2) return 8;
    constexpr double LOG2_E = 1.4426950408889634;
    const double L = std::log(static_cast<double>(n)) * LOG2_E;
    const double est = (n * L + (-LOG2_E) * n) + 0.5 * L + 1.33;
    const double bits = std::max(64.0, est + 64);
    const size_t words = static_cast<size_t>(bits * 0.015625);
    return 2 * words + 8;
}

float bigint_to_float(const bigint_t *a) {
    return to_binary<float>(a);
}
double bigint_to_double(const bigint_t *a) {
    return to_binary<double>(a);
}
long double bigint_to_long_double(const bigint_t *a) {
    return to_binary<long double>(a);
}
float bigint_frexpf(const bigint_t *a, int *exp) {
    return frexp_binary<float>(a, exp);
}
double bigint_frexp(const bigint_t *a, int *exp) {
    return frexp_binary<double>(a, exp);
}
long double bigint_frexpl(const bigint_t *a, int *exp) {
    return frexp_binary<long double>(a, exp);
}

} // extern "C"
