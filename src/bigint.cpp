// Unsigned big integers of 64-bit words, as records over the word layer:
// growth, linear-time operations, multiplication, prime powers, and
// correctly rounded conversion to the three binary floating-point types.
#include "float_scale.h"
#include "prime_powers.h"
#include "words.h"
#include "xalloc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

namespace words = tavrel::words;

constexpr size_t EXACT_DIV_MIN_WORDS = 4;
constexpr int POW_REPEAT_MAX = 8;
// Products of prime powers gathered into at most this many words are
// multiplied in word by word.
constexpr size_t PRODUCT_DIRECT_WORDS = 8;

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
    x->len = words::normalised_length(x->words, x->len);
}

/* r = a - b; requires a >= b. */
void bigint_sub_uu(bigint_t *r, const bigint_t *a, const bigint_t *b) {
    grow(r, a->len);
    words::sub(r->words, a->words, a->len, b->words, b->len);
    r->len = a->len;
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
    if (t == 0)
        std::memmove(x->words, x->words + w, n * sizeof(uint64_t));
    else
        words::rshift(x->words, x->words + w, n, t);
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
        x->len = L + w;
    } else {
        v[L + w] = words::lshift(v + w, v, L, t);
        x->len = L + w + 1;
    }
    std::memset(v, 0, w * sizeof(uint64_t));
    normalise(x);
}

/* target = a * b for a, b non-zero and target distinct from both. */
void mul_into(bigint_t *target, const bigint_t *a, const bigint_t *b, bigint_ws_t *ws) {
    const size_t n = a->len + b->len;
    grow(target, n);
    std::memset(target->words, 0, n * sizeof(uint64_t));
    target->len = n;
    uint64_t *scratch = nullptr;
    if (std::min(a->len, b->len) >= words::KARATSUBA_THRESHOLD) {
        grow(&ws->kar_scratch, words::mul_scratch_words(a->len, b->len));
        scratch = ws->kar_scratch.words;
    }
    words::mul(target->words, a->words, a->len, b->words, b->len, scratch);
    normalise(target);
}

void copy_words_into(bigint_t *r, const bigint_t *a) {
    grow(r, a->len);
    std::memcpy(r->words, a->words, a->len * sizeof(uint64_t));
    r->len = a->len;
}

/* A temporary workspace for the functions without one. */
struct temporary_ws {
    bigint_ws_t ws;
    temporary_ws() { bigint_ws_init(&ws); }
    ~temporary_ws() { bigint_ws_free(&ws); }
    temporary_ws(const temporary_ws &) = delete;
    temporary_ws &operator=(const temporary_ws &) = delete;
};

/* The most words a product of prime powers of n words gathers: each but
 * the last holds more than 32 bits (see prime_power_product::add). */
size_t max_product_leaves(size_t n) {
    return n > (MAX_WORDS - 1) / 2 ? SIZE_MAX : 2 * n + 1;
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
static_assert(std::numeric_limits<float>::digits == mantissa_bits<float> &&
                  std::numeric_limits<double>::digits == mantissa_bits<double> &&
                  std::numeric_limits<long double>::digits == mantissa_bits<long double>,
              "the conversions assume IEEE binary32, binary64 and the x87 64-bit extended type");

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

namespace {

/* Room for steps of sums into acc up to word top: words zero from its
 * length on, and one above top for the carries out. */
void open_sum(bigint_t *acc, size_t top) {
    grow(acc, top + 1);
    std::fill(acc->words + acc->len, acc->words + top + 1, 0);
}

/* The word-layer step term = term * up / down into acc, term grown by the
 * word it may gain; acc opened for it. */
words::sum_step sum_step_of(bigint_t *term, uint64_t up, uint64_t down, bigint_t *acc) {
    const unsigned s = static_cast<unsigned>(__builtin_ctzll(down));
    const uint64_t d = down >> s;
    grow(term, term->len + 1);
    return {term->words, term->len, up, d, words::binvert(d), s, acc->words};
}

/* A step's carry out of word n of acc carried up to word top, and the
 * term's new length. */
void close_step(bigint_t *term, bigint_t *acc, size_t top, uint64_t carry) {
    const size_t n = term->len;
    acc->words[top] += words::incr(acc->words + n + 1, top - n - 1, carry);
    term->len = n + 1;
    normalise(term);
}

void close_sum(bigint_t *acc, size_t top) {
    acc->len = top + 1;
    normalise(acc);
}

} // namespace

void tavrel::bigint_mul_divexact_add(bigint_t *term, uint64_t up, uint64_t down, bigint_t *acc) {
    if (term->len == 0) return;
    const size_t top = std::max(acc->len, term->len + 1);
    open_sum(acc, top);
    const words::sum_step step = sum_step_of(term, up, down, acc);
    close_step(term, acc, top, words::mul_divexact_add(step));
    close_sum(acc, top);
}

void tavrel::bigint_mul_divexact_add_2(bigint_t *term_a, uint64_t up_a, uint64_t down_a,
                                       bigint_t *acc_a, bigint_t *term_b, uint64_t up_b,
                                       uint64_t down_b, bigint_t *acc_b) {
    if (term_a->len == 0 || term_b->len == 0) {
        bigint_mul_divexact_add(term_a, up_a, down_a, acc_a);
        bigint_mul_divexact_add(term_b, up_b, down_b, acc_b);
        return;
    }
    size_t top_a = std::max(acc_a->len, term_a->len + 1);
    size_t top_b = std::max(acc_b->len, term_b->len + 1);
    if (acc_a == acc_b) top_a = top_b = std::max(top_a, top_b);
    open_sum(acc_a, top_a);
    if (acc_b != acc_a) open_sum(acc_b, top_b);
    const words::sum_step a = sum_step_of(term_a, up_a, down_a, acc_a);
    const words::sum_step b = sum_step_of(term_b, up_b, down_b, acc_b);
    uint64_t carry_a, carry_b;
    words::mul_divexact_add_2(a, b, &carry_a, &carry_b);
    close_step(term_a, acc_a, top_a, carry_a);
    close_step(term_b, acc_b, top_b, carry_b);
    close_sum(acc_a, top_a);
    if (acc_b != acc_a) close_sum(acc_b, top_b);
}

void tavrel::prime_power_product::push(uint64_t w) {
    grow(&ws_->pow_base, leaves_ + 1);
    ws_->pow_base.words[leaves_++] = w;
}

void tavrel::prime_power_product::add_large(int i, int k) {
    // p^k = (p^m)^(k / m) p^(k mod m), p^m the largest power in a word.
    int m = 1;
    uint64_t pm = static_cast<uint64_t>(g_primes[i]), next;
    while (prime_word_power(i, m + 1, &next)) pm = next, ++m;
    for (int j = 0; j < k / m; ++j) push(pm);
    if (k % m) add(i, k % m);
}

const bigint_t *tavrel::prime_power_product::build() {
    if (acc_ > 1) push(acc_);
    acc_ = 1;
    bigint_t *p = &ws_->pow_acc;
    if (leaves_ == 0) {
        bigint_set_u64(p, 1);
    } else {
        grow(p, leaves_);
        grow(&ws_->kar_scratch, words::product_scratch_words(leaves_));
        words::product(p->words, ws_->pow_base.words, leaves_, ws_->kar_scratch.words);
        p->len = leaves_;
        normalise(p);
    }
    leaves_ = 0;
    if (twos_ > 0) bigint_shl_inplace(p, static_cast<unsigned>(twos_));
    twos_ = 0;
    return p;
}

void tavrel::prime_power_product::mul_into(bigint_t *x) {
    if (leaves_ < PRODUCT_DIRECT_WORDS) {
        // A few words cost less one by one than as a tree and a product.
        for (size_t j = 0; j < leaves_; ++j) bigint_mul_u64(x, x, ws_->pow_base.words[j]);
        if (acc_ > 1) bigint_mul_u64(x, x, acc_);
        leaves_ = 0, acc_ = 1;
        if (twos_ > 0) bigint_shl_inplace(x, static_cast<unsigned>(twos_));
        twos_ = 0;
    } else if (x->len == 1) {
        // A one-word factor is one more word of the tree.
        gather(x->words[0]);
        copy_words_into(x, build());
    } else if (x->len > 1) {
        bigint_mul_ws(x, x, build(), ws_);
    }
}

void tavrel::prime_power_product::set(bigint_t *x) {
    bigint_set_u64(x, 1);
    mul_into(x);
}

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
    const size_t n = lng->len;
    if (n == 0) {
        r->len = 0;
        return;
    }
    grow(r, n + 1);
    r->words[n] = words::add(r->words, lng->words, n, sht->words, sht->len);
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
    r->words[n] = words::mul_1(r->words, a->words, n, k);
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
    words::divrem_1(q->words, a->words, n, d);
    q->len = n;
    normalise(q);
}

/* q = a / d for d dividing a: the power of two goes by a shift, the odd
 * part by an exact division from the bottom. */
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
    words::divexact_1(q->words, q->words, q->len, d_odd, words::binvert(d_odd));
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
    temporary_ws t;
    bigint_mul_ws(r, a, b, &t.ws);
}

void bigint_mul_ws(bigint_t *r, const bigint_t *a, const bigint_t *b, bigint_ws_t *ws) {
    if (a->len == 0 || b->len == 0) {
        r->len = 0;
        return;
    }
    if (r == a || r == b) {
        mul_into(&ws->prod, a, b, ws);
        copy_words_into(r, &ws->prod);
    } else {
        mul_into(r, a, b, ws);
    }
}

void bigint_mul_prime_pow(bigint_t *x, uint64_t p, int e) {
    temporary_ws t;
    bigint_mul_prime_pow_ws(x, p, e, &t.ws);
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
    const size_t leaves = max_product_leaves(n);
    grow(&ws->pow_acc, leaves);
    grow(&ws->pow_base, leaves);
    grow(&ws->kar_scratch,
         std::max(words::mul_scratch_words(n, n), words::product_scratch_words(leaves)));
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
