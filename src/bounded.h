// Rounded values without exact integers: each of an exact value's five
// integers formed to a bounded precision, from below, with a proven bound
// on what was cut, and its split into m 2^e decided when both ends of the
// interval round alike.  Where they do not, the exact value decides.
//
// The rounding of an exact value (exact_to in wigner_exact.cpp) splits each
// of sum, num, den, sqrt_num and sqrt_den on its own, rounded to nearest in
// T, and combines the splits in a fixed order.  Rounding to nearest is
// monotone, so an integer known to lie in [lo, hi] has the split of lo when
// hi has the same one: the bits are those of the exact sequence.
#ifndef TAVREL_BOUNDED_H
#define TAVREL_BOUNDED_H

#include "basics.h"
#include "calls.h"
#include "evaluator.h"
#include "float_scale.h"
#include "primes.h"
#include "words.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace tavrel {

// The most words of a bounded number: the 3j(J J J; 1 -1 0) at J = 6600,
// near the factorial table's end, needs some 70; beyond this a sum
// cancels too much to gain on its exact terms.
constexpr int BOUNDED_MAX_WORDS = 128;
// The precision of the prefactor's integers: their only error is the cuts
// of a product, a few thousand at most, so 3 words (P = 128) leave some 50
// bits beyond the long double's for the decision.
constexpr int BOUNDED_PREFACTOR_WORDS = 3;
// The symbols whose largest factorial reaches these take the bounded path:
// below them the exact integers cost less (3j(J J J; 1 -1 0) and
// 6j{J J J; J J J}, rounded against exact, one process: even near J = 250
// for the 3j, whose largest factorial is (3J + 1)!, and near J = 140 for
// the 6j, whose is (2J + 1)!).
constexpr i64 BOUNDED_MIN_FACTORIAL_3J = 800;
constexpr i64 BOUNDED_MIN_FACTORIAL_6J = 300;

// Sums of at least this many steps run from both ends.
constexpr i64 BOUNDED_TWO_CHAINS_MIN_STEPS = 8;

/* A positive real x with m 2^e <= x <= m 2^e (1 - 2^-P)^-cuts, m the words
 * m[0..n) (the top one non-zero), P = 64 (words - 1): every cut drops less
 * than one unit of a mantissa of `words` words whose top word is non-zero.
 * Exact while cuts == 0. */
struct bounded_real {
    int words; // the working precision, at least 2
    int n = 1;
    int64_t e = 0;
    uint64_t cuts = 0;
    uint64_t pending = 1;              // small factors folded into one word, not yet in m
    uint64_t m[BOUNDED_MAX_WORDS + 1]; // m[0..n) hold the value, the rest is not read

    explicit bounded_real(int w) : words(w) {
        TAVREL_ASSERT(w >= 2 && w <= BOUNDED_MAX_WORDS);
        m[0] = 1;
    }
    /* x = x * w, w >= 1, folded into pending while that fits a word. */
    void mul_word(uint64_t w) {
        uint64_t p;
        if (!__builtin_mul_overflow(pending, w, &p)) {
            pending = p;
            return;
        }
        apply(pending);
        pending = w;
    }
    /* x = x * g_primes[i]^k, k >= 1. */
    void mul_prime_power(int i, int k);
    /* Bring the pending factors into m; the other members read m alone. */
    void flush() {
        if (pending != 1) apply(pending);
        pending = 1;
    }
    /* x = x * up / down: one step of a sum's term recurrence. */
    void mul_ratio(uint64_t up, uint64_t down);
    /* x < 2^top_bit(), and x >= 2^(top_bit() - 1). */
    int64_t top_bit() const {
        TAVREL_ASSERT(pending == 1);
        return e + 64 * n - __builtin_clzll(m[n - 1]);
    }

  private:
    void apply(uint64_t w); // m = m * w, cut back to `words` words
};

/* a = a * up_a / down_a and b = b * up_b / down_b as mul_ratio gives
 * them, the two chains of divisions interleaved; a and b of one precision. */
void bounded_mul_ratio_2(bounded_real &a, uint64_t up_a, uint64_t down_a, bounded_real &b,
                         uint64_t up_b, uint64_t down_b);

/* The split of x rounded to T, or false when the interval of x does not
 * decide it. */
template <typename T> bool bounded_split(const bounded_real &x, split_int<T> *s);

/* The product of g_primes[i]^exponent(i) over i < count with a positive
 * exponent, to `words` words. */
template <typename Exponent>
bounded_real bounded_prime_powers(int words, int count, Exponent exponent) {
    bounded_real x(words);
    for (int i = 0; i < count; ++i)
        if (const int k = exponent(i); k > 0) x.mul_prime_power(i, k);
    x.flush();
    return x;
}

/* The square-root split of an exponent vector f, sqrt(f) = (num/den)
 * sqrt(sqrt_num/sqrt_den) as set_sqrt_prefactor forms it, den multiplied
 * by the product of g_primes[i]^extra_den(i) over i < extra_count. */
struct bounded_prefactor {
    bounded_real num{BOUNDED_PREFACTOR_WORDS}, den{BOUNDED_PREFACTOR_WORDS},
        sqrt_num{BOUNDED_PREFACTOR_WORDS}, sqrt_den{BOUNDED_PREFACTOR_WORDS};
    template <typename Vec, typename Extra>
    bounded_prefactor(const Vec &f, int extra_count, Extra extra_den) {
        const int count = std::max(f.len(), extra_count);
        for (int i = 0; i < count; ++i) {
            const int e = i < f.len() ? f[i] : 0, h = (e > 0 ? e : -e) / 2;
            const int d = (e < 0 ? h : 0) + (i < extra_count ? extra_den(i) : 0);
            if (e > 0 && h > 0) num.mul_prime_power(i, h);
            if (d > 0) den.mul_prime_power(i, d);
            if (e & 1) (e > 0 ? sqrt_num : sqrt_den).mul_prime_power(i, 1);
        }
        for (bounded_real *x : {&num, &den, &sqrt_num, &sqrt_den}) x->flush();
    }
    template <typename Vec>
    explicit bounded_prefactor(const Vec &f) : bounded_prefactor(f, 0, [](int) { return 0; }) {}
    /* The split times sqrt(n), n >= 1, as tavrel_exact_mul_sqrt_int forms
     * it: square parts to num, the square-free rest to sqrt_num. */
    void mul_sqrt_int(int n) {
        if (n == 1) return;
        const square_split s = split_square(n);
        num.mul_word(s.square_root);
        sqrt_num.mul_word(s.free);
        num.flush();
        sqrt_num.flush();
    }
    /* log2 of (num/den) sqrt(sqrt_num/sqrt_den), to within a few units. */
    double log2_value() const {
        return static_cast<double>(num.top_bit() - den.top_bit()) +
               0.5 * static_cast<double>(sqrt_num.top_bit() - sqrt_den.top_bit());
    }
};

/* The rounded value sign * sum (num/den) sqrt(sqrt_num/sqrt_den) in T, the
 * sum's split and sign given, or false when a split is undecided. */
template <typename T>
bool bounded_round(split_int<T> sum, int sign, const bounded_prefactor &pre, T *v) {
    split_int<T> num, den, sqrt_num, sqrt_den;
    if (!bounded_split(pre.num, &num) || !bounded_split(pre.den, &den) ||
        !bounded_split(pre.sqrt_num, &sqrt_num) || !bounded_split(pre.sqrt_den, &sqrt_den))
        return false;
    *v = combine_splits(sum, num, den, sqrt_num, sqrt_den, sqrt_two<T>()) * static_cast<T>(sign);
    return true;
}

/* An alternating sum sum over k = first .. last of (-1)^k t_k with
 * t_(k+1) = t_k * up / down, {up, down} = ratio(k), t_first and t_last set
 * by set_first(bounded_real *) and set_last to that real's precision: its
 * magnitude's split and its sign, or false when the bounded path cannot
 * decide them.  log2_expected is a guess of log2 |sum|, which sets the
 * first precision.  A long sum runs from both ends, two chains of
 * dependent divisions side by side. */
class bounded_sum {
  public:
    template <typename SetFirst, typename SetLast, typename Ratio>
    bounded_sum(i64 first, i64 last, SetFirst set_first, SetLast set_last, Ratio ratio,
                double log2_expected);
    template <typename T> bool split(split_int<T> *s, int *sign) const;
    /* What a decided sum rests on, for the tests: |sum - (even - odd)
     * 2^low| <= err 2^low, each of n words; false where it is undecided. */
    struct bounds {
        const uint64_t *even, *odd, *err;
        int n;
        int64_t low;
    };
    bool decided_bounds(bounds *b) const {
        if (ok_) *b = {even_, odd_, err_, acc_words_, low_};
        return ok_;
    }

  private:
    static constexpr int ACC_WORDS = BOUNDED_MAX_WORDS + 3;
    // The sum is d 2^low, d = even - odd (signed), its error at most err 2^low.
    // Set by clear(), before an attempt reads them.
    uint64_t even_[ACC_WORDS], odd_[ACC_WORDS], err_[ACC_WORDS];
    int acc_words_ = 0;
    int64_t low_ = 0;
    double slacks_ = 0; // the terms' slacks in units of 2^low, rounded to nearest
    uint64_t units_ = 0;
    int64_t terms_ = 0;
    bool ok_ = false;

    template <typename SetFirst, typename Ratio>
    int64_t probe(i64 first, i64 last, SetFirst &set_first, Ratio &ratio, uint64_t *cuts);
    template <typename SetFirst, typename SetLast, typename Ratio>
    bool attempt(int words, int64_t top, i64 first, i64 last, SetFirst &set_first,
                 SetLast &set_last, Ratio &ratio);
    void clear(int words, int64_t top);
    bool add_term(const bounded_real &t, bool odd);
    /* err from the slacks and the units, or false when it does not fit. */
    bool close_error();
    /* log2 |d| - log2 err, or a negative number when err reaches d. */
    double margin_bits() const;
};

/* The words that put a sum of about 2^value_bits, of terms below
 * 2^(top + 1), 96 bits above its error, about 2^(64 + err_bits) units of
 * the accumulators' last place. */
int bounded_sum_words(int64_t top, double value_bits, double err_bits);

/* The terms' sizes in doubles: t_k = t_first x_k, x_k the product of the
 * ratios, renormalised by powers of two.  Its roundings, a few parts in
 * 2^50 over the sum, move the top bit by far less than the accumulators'
 * spare words absorb. */
template <typename SetFirst, typename Ratio>
int64_t bounded_sum::probe(i64 first, i64 last, SetFirst &set_first, Ratio &ratio, uint64_t *cuts) {
    bounded_real t(2);
    set_first(&t);
    *cuts = t.cuts;
    int64_t base = t.top_bit(), top = base; // t_first < 2^base
    double x = 1;
    for (i64 k = first; k < last; ++k) {
        const auto [up, down] = ratio(k);
        x *= static_cast<double>(up) / static_cast<double>(down);
        const int ex = static_cast<int>(std::bit_cast<uint64_t>(x) >> 52) - 1023; // 2^ex <= x
        top = std::max(top, base + ex + 1);
        if (ex > 512 || ex < -512) {
            x = scale2(x, -ex);
            base += ex;
        }
    }
    return top + 1;
}

template <typename SetFirst, typename SetLast, typename Ratio>
bool bounded_sum::attempt(int words, int64_t top, i64 first, i64 last, SetFirst &set_first,
                          SetLast &set_last, Ratio &ratio) {
    clear(words, top);
    bounded_real a(words), b(words);
    set_first(&a);
    if (!add_term(a, is_odd(first))) return false;
    i64 k = first, j = last + 1; // a holds t_k; t_j .. t_last are added
    if (last - first >= BOUNDED_TWO_CHAINS_MIN_STEPS) {
        // b from the last term down, t_(j-1) = t_j down / up.
        set_last(&b);
        if (!add_term(b, is_odd(last))) return false;
        for (j = last; k + 2 < j; ++k, --j) {
            poll_stop();
            const auto [up, down] = ratio(k);
            const auto [up_back, down_back] = ratio(j - 1);
            bounded_mul_ratio_2(a, up, down, b, down_back, up_back);
            if (!add_term(a, is_odd(k + 1)) || !add_term(b, is_odd(j - 1))) return false;
        }
    }
    for (; k + 1 < j; ++k) {
        poll_stop();
        const auto [up, down] = ratio(k);
        a.mul_ratio(up, down);
        if (!add_term(a, is_odd(k + 1))) return false;
    }
    return close_error();
}

template <typename SetFirst, typename SetLast, typename Ratio>
bounded_sum::bounded_sum(i64 first, i64 last, SetFirst set_first, SetLast set_last, Ratio ratio,
                         double log2_expected) {
    uint64_t cuts = 0;
    const int64_t top = probe(first, last, set_first, ratio, &cuts);
    // Each term's slack is about 2 cuts 2^64 units of the accumulators'
    // last place at most, cuts growing by one a step from those of the
    // first term: the error is about 2^64 times the terms times their cuts.
    const double err_bits = std::log2(static_cast<double>(last - first + 1)) +
                            std::log2(static_cast<double>(cuts + 2 * (last - first) + 2)) + 2;
    // An alternating sum of decreasing terms stays below its largest.
    int words = bounded_sum_words(top, std::min(log2_expected, static_cast<double>(top)), err_bits);
    // Beyond the words of the exact terms the exact sum is faster.
    const int exact_words = static_cast<int>(top / 64) + 1;
    for (int tries = 0; tries < 3; ++tries) {
        if (words > BOUNDED_MAX_WORDS || words > exact_words) return;
        if (!attempt(words, top, first, last, set_first, set_last, ratio)) return;
        const double margin = margin_bits();
        if (margin >= 96) { // the 64 bits of a long double and 32 to spare
            ok_ = true;
            return;
        }
        // Too little of the sum is left above its error: once more with
        // the precision the observed cancellation calls for.
        const int more = margin > 0 ? static_cast<int>((64 + 48 - margin) / 64) + 1 : words;
        words += more;
    }
}

template <typename T>
bool bounded_sum_split(const uint64_t *even, const uint64_t *odd, const uint64_t *err, int n,
                       int64_t low, split_int<T> *s, int *sign);

template <typename T> bool bounded_sum::split(split_int<T> *s, int *sign) const {
    return ok_ && bounded_sum_split(even_, odd_, err_, acc_words_, low_, s, sign);
}

/* A guess of log2 |value| for a symbol whose largest factorial is n!,
 * which the values of such symbols rarely exceed: it sets a sum's first
 * precision, which the cancellation a first attempt shows corrects. */
inline double bounded_value_guess(i64 n) {
    return -2 * std::log2(static_cast<double>(n)) - 8;
}

/* Whether a plan's symbol is large enough for the bounded path. */
inline bool bounded_applies(const plan &p, i64 min_factorial) {
    return !p.zero && p.verdict == 0 && p.form == vector_form::wide &&
           p.largest_factorial >= min_factorial;
}

} // namespace tavrel

#endif
