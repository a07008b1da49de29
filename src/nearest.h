// The correct rounding of exact values, for the modules and tests that
// round a value they built themselves.
#ifndef TAVREL_NEAREST_H
#define TAVREL_NEAREST_H

#include "tavrel.h"

namespace tavrel {

/* The exact value x rounded to nearest, ties to even, in T (float, double or
 * long double), divided by sqrt(pi) first where over_sqrt_pi; +0 for zero. */
template <typename T> T round_nearest(const tavrel_exact_t *x, bool over_sqrt_pi);

/* The fast rounding of |sum (num/den) sqrt(sqrt_num/sqrt_den)| (over
 * sqrt(pi) where over_sqrt_pi) from its integers in long double, for T float
 * or double: true with the correct rounding in *r, false where it cannot
 * decide (near a midpoint, or subnormal or infinite in T). */
template <typename T>
bool round_words(long double sum, long double num, long double den, long double sqrt_num,
                 long double sqrt_den, bool over_sqrt_pi, T *r);

} // namespace tavrel

#endif
