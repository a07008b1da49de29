// Wigner 6j symbol by Racah's single sum: the four triangle coefficients
// under one square root, times an alternating sum of integer terms.
#include "bounded.h"
#include "evaluator.h"
#include "racah_sums.h"
#include "word_rounding.h"

#include <array>
#include <type_traits>

using namespace tavrel;

namespace {

/* The four triads of the symbol. */
std::array<std::array<i64, 3>, 4> triads_of(const i64 (&tj)[6]) {
    return {{{tj[0], tj[1], tj[2]},
             {tj[0], tj[4], tj[5]},
             {tj[1], tj[3], tj[5]},
             {tj[2], tj[3], tj[4]}}};
}

// Inlined into the evaluation, which then reads its plan from registers.
[[gnu::always_inline]] inline plan plan_6j(i64 tj1, i64 tj2, i64 tj3, i64 tj4, i64 tj5, i64 tj6) {
    plan p;
    p.factorial_bound =
        std::max({tj1 + tj2 + tj4 + tj5, tj2 + tj3 + tj5 + tj6, tj1 + tj3 + tj4 + tj6}) / 2 + 1;
    if (!triads_hold(triads_of({tj1, tj2, tj3, tj4, tj5, tj6}))) return p;
    return evaluation_plan(p, six_j_largest_factorial(tj1, tj2, tj3, tj4, tj5, tj6), 0,
                           (tj1 + tj2 + tj3 + tj4 + tj5 + tj6) / 2 + 5);
}

/* wigner6j_with for a symbol whose sum runs in words, in registers and
 * without a frame; false, with out's integers untouched, where the
 * prefactor's split leaves its words. */
bool wigner6j_in_words(const plan &p, const i64 (&tj)[6], tavrel_exact_t *out) {
    compact_vec<16> pre(p.lanes_used);
    pre.zero();
    for (const auto &t : triads_of(tj)) mul_triangle(pre, t[0], t[1], t[2]);
    // The four triangle coefficients' factorials reach at most
    // WORD_FACTORIALS! (33!, whose exponent of 2 is 31): the exponents lie
    // within -124 .. 0, over at most 11 primes, where the one-sided split
    // needs no checks.
    static_assert(WORD_FACTORIALS <= 33);
    uint64_t words[4] = {1, 1, 1, 1};
    if (!split_lanes<false, -1>(pre, words)) return false;
    const racah_6j_range r(tj[0], tj[1], tj[2], tj[3], tj[4], tj[5]);
    TAVREL_ASSERT(r.in_words());
    out->sum_sign = six_j_sum_in_words(r.alpha, r.beta, r.tmin, r.tmax, &out->sum);
    set_prefactor_words(out, words);
    return true;
}

/* A symbol whose factorials reach at most WORD_FACTORIALS!, from its words
 * without an exact value: *v = round(sum, den, sqrt_den, sign) on the words
 * the exact path sets (num and sqrt_num are 1), T{} for a symbol that
 * vanishes, or false where a field would leave its word (or the symbol is
 * larger), for that path. */
template <typename T, typename Round>
bool wigner6j_from_words(i64 a, i64 b, i64 c, i64 d, i64 e, i64 f, T *v, Round round) {
    const bool zero = breaks_a_triad(triad_sums_or(a, b, c) | triad_sums_or(a, e, f) |
                                     triad_sums_or(b, d, f) | triad_sums_or(c, d, e));
    const racah_6j_range r(a, b, c, d, e, f);
    if (!zero && !r.in_words()) return false;
    *v = T{};
    if (zero) return true;
    // Where the triads hold, every triad sum is at most every quad sum.
    TAVREL_ASSERT(r.tmin <= r.tmax);
    const byte_lanes pre = triangle_exponents(a, b, c) + triangle_exponents(a, e, f) +
                           triangle_exponents(b, d, f) + triangle_exponents(c, d, e);
    uint64_t w[4];
    u128 sum;
    if (!split_byte_exponents<true>(pre, w)) return false;
    const int sign = six_j_sum_in_words(r.alpha, r.beta, r.tmin, r.tmax, &sum);
    if (sum >> 64 != 0) return false;
    // A zero sum rounds to +0, as the exact value's conversion gives it.
    if (sum != 0) *v = round(static_cast<uint64_t>(sum), w[1], w[3], sign);
    return true;
}

/* wigner6j_from_words rounded to T by the conversion's sequence. */
template <typename T> bool wigner6j_rounded_from_words(const int (&tj)[6], T *v) {
    return wigner6j_from_words(
        tj[0], tj[1], tj[2], tj[3], tj[4], tj[5], v,
        [](uint64_t sum, uint64_t den, uint64_t sqrt_den, int sign) {
            if constexpr (std::is_same_v<T, double>) // non-zero words: no test
                return words_to_double(sum, 1, den, 1, sqrt_den, sign);
            else
                return words_to<T>(exact_words{sum, 1, den, 1, sqrt_den, sign});
        });
}

/* The product of the four triangle coefficients under the square root,
 * times the Racah sum. */
template <typename Vectors>
void wigner6j_with(const i64 (&tj)[6], Vectors v, tavrel_exact_t *out, frame &f) {
    auto pre = v.vec(), first = v.vec(), last = v.vec();
    pre.zero();
    for (const auto &t : triads_of(tj)) mul_triangle(pre, t[0], t[1], t[2]);
    bigint_t *pos = f.integer(), *neg = f.integer(), *term = f.integer();
    racah_6j_sum(tj[0], tj[1], tj[2], tj[3], tj[4], tj[5], &out->sum, &out->sum_sign, first, last,
                 pos, neg, term, f.ws());
    set_sqrt_prefactor<true>(out, pre, f.ws());
}

/* Whether the bounded path may apply: the smallest quad sum, the largest
 * factorial, is at most a third of the sum of the doubled arguments.  A
 * test inlined into the rounded functions, so that a small symbol does not
 * pay bounded_6j's call. */
bool bounded_6j_may_apply(i64 tj1, i64 tj2, i64 tj3, i64 tj4, i64 tj5, i64 tj6) {
    return tj1 + tj2 + tj3 + tj4 + tj5 + tj6 >= 3 * (BOUNDED_MIN_FACTORIAL_6J - 1);
}

/* The rounded value from bounded integers, or false where they do not
 * decide it. */
template <typename T> bool bounded_6j(const i64 (&tj)[6], T *v) {
    const plan p = plan_6j(tj[0], tj[1], tj[2], tj[3], tj[4], tj[5]);
    if (!bounded_applies(p, BOUNDED_MIN_FACTORIAL_6J)) return false;
    frame f(p);
    const wide_vectors vectors{f};
    const i64 triads[4][3] = {
        {tj[0], tj[1], tj[2]}, {tj[0], tj[4], tj[5]}, {tj[1], tj[3], tj[5]}, {tj[2], tj[3], tj[4]}};
    auto pre = vectors.vec(), first = vectors.vec(), last = vectors.vec();
    pre.zero();
    for (const auto &t : triads) mul_triangle(pre, t[0], t[1], t[2]);
    const bounded_prefactor prefactor(pre);
    const racah_6j_range r(tj[0], tj[1], tj[2], tj[3], tj[4], tj[5]);
    r.term_vector(first, r.tmin);
    r.term_vector(last, r.tmax);
    const bounded_sum sum(
        r.tmin, r.tmax,
        [&](bounded_real *x) {
            *x = bounded_prime_powers(x->words, first.len(), [&](int i) { return first[i]; });
        },
        [&](bounded_real *x) {
            *x = bounded_prime_powers(x->words, last.len(), [&](int i) { return last[i]; });
        },
        [&](i64 t) { return r.ratio(t); },
        bounded_value_guess(p.largest_factorial) - prefactor.log2_value());
    split_int<T> s;
    int sign;
    return sum.split(&s, &sign) && bounded_round(s, sign, prefactor, v);
}

template <typename T> T wigner6j_rounded(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    if (T v; !bounded_6j_may_apply(tj1, tj2, tj3, tj4, tj5, tj6) &&
             wigner6j_rounded_from_words({tj1, tj2, tj3, tj4, tj5, tj6}, &v))
        return v;
    return bounded_or_exact<T>(
        [=](T *v) {
            return bounded_6j_may_apply(tj1, tj2, tj3, tj4, tj5, tj6) &&
                   bounded_6j<T>({tj1, tj2, tj3, tj4, tj5, tj6}, v);
        },
        [=](tavrel_exact_t *e) { wigner6j_exact(tj1, tj2, tj3, tj4, tj5, tj6, e); });
}

} // namespace

bool tavrel::wigner6j_words(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, exact_words *w) {
    return wigner6j_from_words(tj1, tj2, tj3, tj4, tj5, tj6, w,
                               [](uint64_t sum, uint64_t den, uint64_t sqrt_den, int sign) {
                                   return exact_words{sum, 1, den, 1, sqrt_den, sign};
                               });
}

extern "C" {

void wigner6j_exact(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6, tavrel_exact_t *out) {
    tavrel_exact_reset(out);
    const plan p = plan_6j(tj1, tj2, tj3, tj4, tj5, tj6);
    if (p.zero) {
        out->is_zero = 1;
        return;
    }
    if (p.verdict) stop_at_limit(p);
    out->phase = 1;
    const i64 tj[6] = {tj1, tj2, tj3, tj4, tj5, tj6};
    if (p.words && p.form == vector_form::compact16 && wigner6j_in_words(p, tj, out)) return;
    frame f(p);
    f.reserve(out, 0, 1);
    on_vectors(p, f, [&](auto v) { wigner6j_with(tj, v, out, f); });
}

float wigner6j_f(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    return wigner6j_rounded<float>(tj1, tj2, tj3, tj4, tj5, tj6);
}

double wigner6j(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    return wigner6j_rounded<double>(tj1, tj2, tj3, tj4, tj5, tj6);
}

long double wigner6j_l(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    return wigner6j_rounded<long double>(tj1, tj2, tj3, tj4, tj5, tj6);
}

int wigner6j_exceeds_limits(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    return plan_6j(tj1, tj2, tj3, tj4, tj5, tj6).verdict;
}

int wigner6j_max_factorial(int tj1, int tj2, int tj3, int tj4, int tj5, int tj6) {
    return saturate(plan_6j(tj1, tj2, tj3, tj4, tj5, tj6).factorial_bound);
}

} // extern "C"
