// What every evaluator shares: word budgets and reservations, the
// square-root prefactor of the exact value, and the rounding wrapper.
#ifndef TAVREL_EVALUATOR_H
#define TAVREL_EVALUATOR_H

#include "basics.h"
#include "exponent_vectors.h"
#include "prime_powers.h"

#include <initializer_list>

namespace tavrel {

/* Word budget of an evaluation whose largest factorial is about n!.  Beyond
 * the table the evaluation stops at its first factorial, so the reservation
 * is capped there instead of asking for memory that will never be used. */
inline size_t word_budget(i64 n) {
    return bigint_words_for_factorial(fact_arg(std::min<i64>(n, MAX_FACTORIAL_ARG + 5)));
}

/* Capacity for the four integers of the square-root prefactor. */
inline void reserve_prefactor(tavrel_exact_t *out, size_t w) {
    for (bigint_t *b : {&out->num, &out->den, &out->sqrt_num, &out->sqrt_den}) bigint_reserve(b, w);
}

/* (num/den) sqrt(sqrt_num/sqrt_den) = sqrt(f), each integer started at 1. */
template <typename Vec>
void set_sqrt_prefactor(tavrel_exact_t *out, const Vec &f, bigint_ws_t *ws) {
    bigint_t *parts[4] = {&out->num, &out->den, &out->sqrt_num, &out->sqrt_den};
    // In four words while they fit, as the small symbols' do.
    uint64_t acc[4] = {1, 1, 1, 1};
    bool fits = true;
    for (int i = 0; i < f.len() && fits; ++i) {
        const int e = f[i];
        if (e == 0) continue;
        const int side = e > 0 ? 0 : 1, h = (e > 0 ? e : -e) / 2;
        fits = (h == 0 || fold_word(&acc[side], i, h)) &&
               (!(e & 1) || fold_word(&acc[side + 2], i, 1));
    }
    for (int k = 0; k < 4; ++k) bigint_set_u64(parts[k], fits ? acc[k] : 1);
    if (!fits)
        mul_sqrt_split(
            f.len(), [&](int i) { return f[i]; }, parts[0], parts[1], parts[2], parts[3], ws);
}
inline void set_sqrt_prefactor(tavrel_exact_t *out, pfrac_t *f, bigint_ws_t *ws) {
    set_sqrt_prefactor(out, wide_vec{f}, ws);
}

template <typename T> T round_exact(const tavrel_exact_t *x);
template <> inline float round_exact<float>(const tavrel_exact_t *x) {
    return tavrel_exact_to_float(x);
}
template <> inline double round_exact<double>(const tavrel_exact_t *x) {
    return tavrel_exact_to_double(x);
}
template <> inline long double round_exact<long double>(const tavrel_exact_t *x) {
    return tavrel_exact_to_long_double(x);
}

/* The public wrapper: evaluate into the thread's scratch value, round it. */
template <typename T, typename Evaluate> T evaluate_rounded(Evaluate evaluate) {
    tavrel_scratch_t *s = tavrel_scratch_acquire();
    evaluate(&s->exact);
    const T v = round_exact<T>(&s->exact);
    tavrel_scratch_relinquish(s);
    return v;
}

} // namespace tavrel

#endif
