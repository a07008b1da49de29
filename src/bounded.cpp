// Bounded-precision reals and sums for the rounded functions, and the
// decision of their splits.
//
// Error analysis.  A bounded_real is always a lower bound: products and
// quotients are truncated, never rounded up.  Each truncation (a cut) drops
// less than one unit of the last of `words` kept words whose top word is
// non-zero, so less than 2^-P of the kept value, P = 64 (words - 1).  After
// c cuts the true value x and the kept one v satisfy
//   v <= x <= v (1 - 2^-P)^-c <= v (1 + 2c 2^-P)   while c 2^-P <= 1/2,
// and v 2^-P < (top + 1) 2^e with top the top word of v: x - v is less than
// 2c (top + 1) units of v's last place (slack() below).
//
// A sum adds its terms, each such a lower bound, into two fixed-point
// accumulators (even and odd k) whose last place 2^low lies `words` words
// below the largest term's top bit; a term reaching below it is truncated
// again, less than one unit.  The error, rounded up, is the sum of every
// term's slack, summed in doubles with a factor for their roundings, and
// one unit for each of those truncations, so that
// |sum - (even - odd) 2^low| <= err 2^low.
#include "bounded.h"

#include "prime_powers.h"
#include "primes.h"

#ifndef TAVREL_BOUNDED_TEST_SLACK
#define TAVREL_BOUNDED_TEST_SLACK 0
#endif

namespace tavrel {

namespace {

// Bits by which a test build widens every bound, so that the retries and
// the exact fallback decide most values (0 in the library).
constexpr int TEST_SLACK = TAVREL_BOUNDED_TEST_SLACK;
static_assert(TEST_SLACK >= 0 && TEST_SLACK <= 256);

/* What v = m 2^e may lack, in units of 2^e: 2 cuts (top + 1). */
u128 slack(const uint64_t *m, int n, uint64_t cuts) {
    TAVREL_ASSERT(cuts < (uint64_t{1} << 62));
    return cuts == 0 ? 0 : static_cast<u128>(2 * cuts) * (static_cast<u128>(m[n - 1]) + 1);
}

/* acc[0..n) += a[0..an) 2^off, the bits below acc[0] dropped (with
 * round_up, the sum then raised by one unit): -1 when the sum leaves
 * acc[0..n), 1 when bits were dropped, else 0. */
int add_shifted(uint64_t *acc, int n, const uint64_t *a, int an, int64_t off, bool round_up) {
    // a 2^off = w 2^(64 q), w = a 2^b, b < 64, of the words w(0 .. an).
    const int64_t q = off >= 0 ? off / 64 : -((-off + 63) / 64);
    const unsigned b = static_cast<unsigned>(off - 64 * q);
    const auto w = [&](int i) {
        const uint64_t lo = i < an ? a[i] : 0;
        return b == 0 ? lo : (lo << b) | (i > 0 ? a[i - 1] >> (64 - b) : 0);
    };
    const int top = w(an) != 0 ? an : an - 1;
    // The words below acc[0] are dropped: all of them, a being non-zero,
    // for a below acc[0] altogether.
    if (q + top < 0) return round_up && words::incr(acc, static_cast<size_t>(n), 1) ? -1 : 1;
    bool dropped = false;
    int from = 0;
    if (q < 0) {
        from = static_cast<int>(std::min<int64_t>(-q, top + 1));
        for (int i = 0; i < from; ++i) dropped |= w(i) != 0;
    }
    if (from <= top) {
        if (q + top >= n) return -1;
        uint64_t *r = acc + q;
        uint64_t carry = 0;
        for (int i = from; i <= top; ++i) {
            const u128 t = static_cast<u128>(r[i]) + w(i) + carry;
            r[i] = static_cast<uint64_t>(t);
            carry = static_cast<uint64_t>(t >> 64);
        }
        if (words::incr(r + top + 1, static_cast<size_t>(n - q - top - 1), carry)) return -1;
    }
    if (dropped && round_up && words::incr(acc, static_cast<size_t>(n), 1)) return -1;
    return dropped ? 1 : 0;
}

/* A divisor d 2^-s with its top bit set and the reciprocal
 * v = floor((2^128 - 1) / d) - 2^64 of Moller and Granlund, so that a
 * two-word by one-word division is two multiplications. */
struct word_divisor {
    uint64_t d, v;
    unsigned s;
    explicit word_divisor(uint64_t down)
        : d(down << __builtin_clzll(down)), s(static_cast<unsigned>(__builtin_clzll(down))) {
        uint64_t r;
        v = div_word(~d, ~uint64_t{0}, d, &r);
    }
    /* (u1 2^64 + u0) / d for u1 < d, the remainder in *r. */
    uint64_t div(uint64_t u1, uint64_t u0, uint64_t *r) const {
        const u128 t = static_cast<u128>(v) * u1 + ((static_cast<u128>(u1) << 64) | u0);
        uint64_t q1 = static_cast<uint64_t>(t >> 64) + 1;
        const uint64_t q0 = static_cast<uint64_t>(t);
        uint64_t rem = u0 - q1 * d;
        // Taken about half the time: without a branch.
        const uint64_t over = -static_cast<uint64_t>(rem > q0);
        q1 += over;
        rem += over & d;
        if (__builtin_expect(rem >= d, 0)) {
            ++q1;
            rem -= d;
        }
        *r = rem;
        return q1;
    }
};

/* The split of w[0..n) 2^e (n normalised, non-zero) rounded to T. */
template <typename T> split_int<T> split_words(const uint64_t *w, size_t n, int64_t e) {
    const bigint_t view{const_cast<uint64_t *>(w), n, n};
    split_int<T> s;
    s.m = bigint_frexp_in<T>(&view, &s.e);
    s.e += static_cast<int>(e);
    return s;
}

/* The split of every integer in [lo, hi] 2^e, when they share one. */
template <typename T>
bool split_range(const uint64_t *lo, size_t lo_n, const uint64_t *hi, size_t hi_n, int64_t e,
                 split_int<T> *s) {
    lo_n = words::normalised_length(lo, lo_n);
    hi_n = words::normalised_length(hi, hi_n);
    if (lo_n == 0) return false;
    const split_int<T> a = split_words<T>(lo, lo_n, e), b = split_words<T>(hi, hi_n, e);
    if (a.m != b.m || a.e != b.e) return false;
    *s = a;
    return true;
}

} // namespace

void bounded_real::apply(uint64_t w) {
    const uint64_t carry = words::mul_1(m, m, static_cast<size_t>(n), w);
    if (carry == 0) return;
    m[n++] = carry;
    if (n <= words) return;
    cuts += m[0] != 0;
    std::memmove(m, m + 1, static_cast<size_t>(words) * sizeof(uint64_t));
    n = words;
    e += 64;
}

void bounded_real::mul_prime_power(int i, int k) {
    const uint64_t p = static_cast<uint64_t>(g_primes[i]);
    if (p == 2) {
        e += k;
        return;
    }
    uint64_t t;
    if (prime_word_power(i, k, &t)) {
        mul_word(t);
        return;
    }
    // p^k = (p^a)^(k / a) p^(k % a), p^a the largest power below 2^63
    // that the bit length of p vouches for.
    const int a = 63 / (64 - __builtin_clzll(p));
    uint64_t pa = 1;
    for (int j = 0; j < a; ++j) pa *= p;
    for (int j = 0; j < k / a; ++j) mul_word(pa);
    uint64_t r = 1;
    for (int j = 0; j < k % a; ++j) r *= p;
    if (r != 1) mul_word(r);
}

namespace {

/* One chain's state in a step x = x * up / down: y = m up 2^s, its words
 * divided from y[i] down by the normalised divisor, r the remainder. */
struct ratio_step {
    bounded_real &x;
    word_divisor dv;
    uint64_t y[BOUNDED_MAX_WORDS + 2];
    int i;
    uint64_t r = 0;
    ratio_step(bounded_real &t, uint64_t up, uint64_t down) : x(t), dv(down) {
        TAVREL_ASSERT(x.pending == 1 && down != 0 && up != 0);
        int yn = x.n;
        if (dv.s == 0) {
            if (const uint64_t c = words::mul_1(y, x.m, static_cast<size_t>(x.n), up)) y[yn++] = c;
        } else {
            // The product and its shift in one pass.
            const unsigned s = dv.s;
            uint64_t carry = 0, prev = 0;
            for (int k = 0; k < x.n; ++k) {
                const u128 t = static_cast<u128>(x.m[k]) * up + carry;
                const uint64_t z = static_cast<uint64_t>(t);
                carry = static_cast<uint64_t>(t >> 64);
                y[k] = (z << s) | (prev >> (64 - s));
                prev = z;
            }
            y[yn++] = (carry << s) | (prev >> (64 - s));
            y[yn++] = carry >> (64 - s);
            yn = static_cast<int>(words::normalised_length(y, static_cast<size_t>(yn)));
        }
        i = yn - 1;
        if (y[i] < dv.d) r = y[i--]; // the top quotient word would be zero
    }
    /* The quotient's next word, into m[j]. */
    void next(int j) {
        x.m[j] = dv.div(r, i >= 0 ? y[i] : 0, &r);
        --i;
    }
    /* The exponent of the words kept, and one cut when anything remains
     * below them. */
    void finish() {
        const int low = i + 1; // the place of the last word kept, in y's words
        bool rest = r != 0;
        for (int k = 0; k < low && !rest; ++k) rest = y[k] != 0;
        x.cuts += rest;
        x.n = x.words;
        x.e += 64 * static_cast<int64_t>(low);
    }
};

} // namespace

/* The quotient's words come from the top, the product's words and then
 * zeros below them divided by down, until `words` of them, the first
 * non-zero, are kept: one cut when anything remains below. */
void bounded_real::mul_ratio(uint64_t up, uint64_t down) {
    ratio_step a(*this, up, down);
    for (int j = words - 1; j >= 0; --j) a.next(j);
    a.finish();
}

void bounded_mul_ratio_2(bounded_real &a, uint64_t up_a, uint64_t down_a, bounded_real &b,
                         uint64_t up_b, uint64_t down_b) {
    TAVREL_ASSERT(a.words == b.words);
    ratio_step sa(a, up_a, down_a), sb(b, up_b, down_b);
    // Two chains of dependent divisions side by side.
    for (int j = a.words - 1; j >= 0; --j) {
        sa.next(j);
        sb.next(j);
    }
    sa.finish();
    sb.finish();
}

template <typename T> bool bounded_split(const bounded_real &x, split_int<T> *s) {
    TAVREL_ASSERT(x.pending == 1);
    if (x.cuts == 0) {
        *s = split_words<T>(x.m, static_cast<size_t>(x.n), x.e);
        return true;
    }
    constexpr int spare = 2 + TEST_SLACK / 64 + 1;
    uint64_t hi[BOUNDED_MAX_WORDS + spare] = {};
    std::memcpy(hi, x.m, static_cast<size_t>(x.n) * sizeof(uint64_t));
    const u128 d = slack(x.m, x.n, x.cuts);
    const uint64_t dw[2] = {static_cast<uint64_t>(d), static_cast<uint64_t>(d >> 64)};
    const int hn = x.n + spare;
    if (add_shifted(hi, hn, dw, 2, TEST_SLACK, true) < 0) return false;
    return split_range(x.m, static_cast<size_t>(x.n), hi, static_cast<size_t>(hn), x.e, s);
}
template bool bounded_split(const bounded_real &, split_int<float> *);
template bool bounded_split(const bounded_real &, split_int<double> *);
template bool bounded_split(const bounded_real &, split_int<long double> *);

/* With the largest term below 2^(top + 1), the accumulators' last place
 * lies `words` words below that; two words above hold the carries of up
 * to 2^64 terms and what the probe's top may lack. */
void bounded_sum::clear(int words, int64_t top) {
    acc_words_ = words + 3;
    TAVREL_ASSERT(acc_words_ <= ACC_WORDS);
    low_ = top + 1 - 64 * static_cast<int64_t>(words);
    slacks_ = 0;
    units_ = 0;
    terms_ = 0;
    for (uint64_t *a : {even_, odd_, err_}) std::fill(a, a + acc_words_, uint64_t{0});
}

bool bounded_sum::add_term(const bounded_real &t, bool odd) {
    TAVREL_ASSERT(t.cuts == 0 || t.n == t.words);
    const int64_t off = t.e - low_;
    const int r = add_shifted(odd ? odd_ : even_, acc_words_, t.m, t.n, off, false);
    if (r < 0) return false;
    // One unit for what the accumulator dropped of the term, and its slack,
    // in units of its last place, in the sum of slacks; one below 2^-200
    // units counts as a unit.
    units_ += static_cast<uint64_t>(r);
    ++terms_;
    if (t.cuts != 0) {
        const int64_t at = off + TEST_SLACK;
        if (at < -200)
            ++units_;
        else
            slacks_ += scale2(static_cast<double>(slack(t.m, t.n, t.cuts)), static_cast<int>(at));
    }
    return true;
}

/* The sum of slacks is of terms and partial sums each rounded to nearest,
 * so within (1 - 2^-53)^(terms + 1) of the true one from below: for fewer
 * than 2^20 terms, 1 + 2^-28 covers that and the rounding of the product.
 * err = ceil of it, plus the units. */
bool bounded_sum::close_error() {
    if (terms_ >= (int64_t{1} << 20)) return false;
    const double e = slacks_ * (1 + 0x1p-28);
    if (e != 0) {
        int ex;
        const uint64_t m = static_cast<uint64_t>(std::ldexp(std::frexp(e, &ex), 53));
        if (add_shifted(err_, acc_words_, &m, 1, ex - 53, true) < 0) return false;
    }
    return units_ == 0 || add_shifted(err_, acc_words_, &units_, 1, 0, false) >= 0;
}

namespace {

/* |a - b| into d[0..n), the sign of a - b returned. */
int difference(const uint64_t *a, const uint64_t *b, int n, uint64_t *d) {
    const int c = words::compare_n(a, b, static_cast<size_t>(n));
    if (c >= 0)
        words::sub_n(d, a, b, static_cast<size_t>(n));
    else
        words::sub_n(d, b, a, static_cast<size_t>(n));
    return c;
}

int64_t bit_length(const uint64_t *a, int n) {
    const int k = static_cast<int>(words::normalised_length(a, static_cast<size_t>(n)));
    return k == 0 ? 0 : 64 * k - __builtin_clzll(a[k - 1]);
}

} // namespace

double bounded_sum::margin_bits() const {
    uint64_t d[ACC_WORDS];
    difference(even_, odd_, acc_words_, d);
    if (words::compare_n(d, err_, static_cast<size_t>(acc_words_)) <= 0) return -1;
    return static_cast<double>(bit_length(d, acc_words_) - 1 - bit_length(err_, acc_words_));
}

int bounded_sum_words(int64_t top, double value_bits, double err_bits) {
    // The sum's place above the accumulators' last, 64 words - (top + 1 -
    // value_bits), must clear the error's, about 64 + err_bits, by 96 bits.
    const double bits = static_cast<double>(top + 1) - value_bits + 64 + err_bits + 96;
    return std::max(2, static_cast<int>(std::ceil(bits / 64)));
}

template <typename T>
bool bounded_sum_split(const uint64_t *even, const uint64_t *odd, const uint64_t *err, int n,
                       int64_t low, split_int<T> *s, int *sign) {
    uint64_t d[BOUNDED_MAX_WORDS + 3], lo[BOUNDED_MAX_WORDS + 3], hi[BOUNDED_MAX_WORDS + 3];
    const int c = difference(even, odd, n, d);
    if (words::compare_n(d, err, static_cast<size_t>(n)) <= 0) return false;
    words::sub_n(lo, d, err, static_cast<size_t>(n));
    if (words::add_n(hi, d, err, static_cast<size_t>(n))) return false;
    *sign = c > 0 ? 1 : -1;
    return split_range(lo, static_cast<size_t>(n), hi, static_cast<size_t>(n), low, s);
}
template bool bounded_sum_split(const uint64_t *, const uint64_t *, const uint64_t *, int, int64_t,
                                split_int<float> *, int *);
template bool bounded_sum_split(const uint64_t *, const uint64_t *, const uint64_t *, int, int64_t,
                                split_int<double> *, int *);
template bool bounded_sum_split(const uint64_t *, const uint64_t *, const uint64_t *, int, int64_t,
                                split_int<long double> *, int *);

} // namespace tavrel
