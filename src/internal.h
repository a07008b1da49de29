// Helpers shared by the coefficient modules; nothing here is exported.
#ifndef TAVREL_INTERNAL_H
#define TAVREL_INTERNAL_H

#include "tavrel.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <initializer_list>

namespace tavrel {

// Sums and differences of doubled arguments are formed in 64 bits: three
// ints can exceed the int range, and an absurd argument must reach the
// selection rules or the factorial-limit diagnostic, never wrap.
using i64 = int64_t;

inline bool is_odd(i64 v) {
    return (v & 1) != 0;
}

inline i64 abs64(i64 v) {
    return v < 0 ? -v : v;
}

/* Doubled values X, Y, Z form a triad: even sum and the triangle rule. */
inline bool triad_ok(i64 x, i64 y, i64 z) {
    return !is_odd(x + y + z) && x + y - z >= 0 && abs64(x - y) <= z;
}

/* Every triad of a symbol holds. */
template <typename Triads> bool triads_hold(const Triads &triads) {
    for (const auto &t : triads)
        if (!triad_ok(t[0], t[1], t[2])) return false;
    return true;
}

/* A factorial argument as the int the fraction operations take.  Only a
 * value beyond every table can exceed the int range, and an earlier, smaller
 * factor of the same evaluation has stopped the process by then. */
inline int fact_arg(i64 n) {
    return static_cast<int>(std::min<i64>(n, INT_MAX));
}

/* Clamp a 64-bit bound into an int result. */
inline int saturate(i64 v) {
    return static_cast<int>(std::clamp<i64>(v, INT_MIN, INT_MAX));
}

/* Word budget of an evaluation whose largest factorial is about n!.  Beyond
 * the table the evaluation stops at its first factorial, so the reservation
 * is capped there instead of asking for memory that will never be used. */
inline size_t word_budget(i64 n) {
    return bigint_words_for_factorial(fact_arg(std::min<i64>(n, MAX_FACTORIAL_ARG + 5)));
}

/* Multiply f by the triangle coefficient (x+y-z)! (x-y+z)! (-x+y+z)! / (x+y+z+1)!
 * of a triad given in doubled values. */
inline void mul_triangle(pfrac_t *f, i64 x, i64 y, i64 z) {
    pfrac_mul_factorial(f, fact_arg((x + y - z) / 2));
    pfrac_mul_factorial(f, fact_arg((x - y + z) / 2));
    pfrac_mul_factorial(f, fact_arg((-x + y + z) / 2));
    pfrac_div_factorial(f, fact_arg((x + y + z) / 2 + 1));
}

/* The largest factorial argument of a 6j evaluation whose triads hold: the
 * (t+1)! of the last term, min(beta) + 1; every other factorial is smaller. */
inline i64 six_j_largest_factorial(i64 tj1, i64 tj2, i64 tj3, i64 tj4, i64 tj5, i64 tj6) {
    return std::min({tj1 + tj2 + tj4 + tj5, tj2 + tj3 + tj5 + tj6, tj1 + tj3 + tj4 + tj6}) / 2 + 1;
}

/* Raise lcm[i] to e[i] for i < len. */
inline void lcm_raise(int32_t *lcm, const int32_t *e, int len) {
    for (int i = 0; i < len; ++i) lcm[i] = std::max(lcm[i], e[i]);
}

/* Capacity for the four integers of the square-root prefactor. */
inline void reserve_prefactor(tavrel_exact_t *out, size_t w) {
    for (bigint_t *b : {&out->num, &out->den, &out->sqrt_num, &out->sqrt_den}) bigint_reserve(b, w);
}

/* (num/den) sqrt(sqrt_num/sqrt_den) = sqrt(f), each integer started at 1. */
inline void set_sqrt_prefactor(tavrel_exact_t *out, const pfrac_t *f, bigint_ws_t *ws) {
    for (bigint_t *b : {&out->num, &out->den, &out->sqrt_num, &out->sqrt_den}) bigint_set_u64(b, 1);
    pfrac_to_sqrt_rational_ws(f, &out->num, &out->den, &out->sqrt_num, &out->sqrt_den, ws);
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

/* Racah sum of a 3j symbol (tj1 tj2 tj3; tm1 tm2 -tm1-tm2) whose selection
 * rules hold, without its square-root prefactor and phase:
 *   sum over k of (-1)^k / (k! (a-k)! (N2-k)! (N3-k)! (alpha+k)! (beta+k)!).
 * out = L * |sum|, *sign its sign (+1 for an empty or vanishing sum), and
 * lcm[0 .. *lcm_len) the exponents of the common denominator L; lcm must be
 * zero on entry.  even, odd and term are temporaries; only terms[0] and
 * terms[1] of the scratch record are used, whatever the number of terms. */
void racah_3j_sum(i64 tj1, i64 tj2, i64 tj3, i64 tm1, i64 tm2, bigint_t *out, int *sign,
                  int32_t *lcm, int *lcm_len, bigint_t *even, bigint_t *odd, bigint_t *term,
                  tavrel_scratch_t *s, bigint_ws_t *ws);

/* Racah single sum of a 6j symbol whose four triads hold, over the doubled
 * arguments: out = L * |sum|, *sign its sign, lcm[0 .. *lcm_len) the
 * exponents of the common denominator L.  *lcm_len says on entry how much
 * of lcm may be dirty.  pos, neg and term are temporaries. */
void racah_6j_sum(i64 tj1, i64 tj2, i64 tj3, i64 tj4, i64 tj5, i64 tj6, bigint_t *out, int *sign,
                  int32_t *lcm, int *lcm_len, bigint_t *pos, bigint_t *neg, bigint_t *term,
                  tavrel_scratch_t *s, bigint_ws_t *ws);

} // namespace tavrel

#endif
