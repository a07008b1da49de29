// Correct rounding of exact values: the decision on an exact value, and the
// fast test on a small symbol's words that most values take instead.
#ifndef TAVREL_NEAREST_H
#define TAVREL_NEAREST_H

#include "tavrel.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace tavrel {

// Widens every margin by this many units of 2^-60 of the quantum, so that a
// test build sends most values through the exact comparison; 0 otherwise.
#ifndef TAVREL_NEAREST_TEST_SLACK
#define TAVREL_NEAREST_TEST_SLACK 0
#endif
constexpr uint64_t NEAREST_TEST_SLACK = TAVREL_NEAREST_TEST_SLACK;

// 1/sqrt(pi) rounded to 64 bits, within 2^-65 relatively.
constexpr long double k_inv_sqrt_pi_l = 0x906eba8214db688dp-64L;

/* The fast path for float and double when the integers fit two words: long
 * double arithmetic on them errs by less than 10 units of 2^-64 (five
 * conversions, six operations, half of the error under the square root
 * through it, and the constant), below the 16 units of the test.  The value
 * lies between 2^-192 and 2^256, so a float result may be subnormal or
 * infinite: those, and every value nearer than that bound to a midpoint
 * between neighbours of T, are left to the general path.  True with the
 * rounding in *r otherwise. */
template <typename T>
bool round_words(long double sum, long double num, long double den, long double sqrt_num,
                 long double sqrt_den, bool over_sqrt_pi, T *r) {
    using L = long double;
    static_assert(std::numeric_limits<L>::digits >= 64 || sizeof(T) == 0);
    const L ratio = num / den;
    const L root = std::sqrt(sqrt_num / sqrt_den);
    L v = root * (ratio * sum);
    if (over_sqrt_pi) v *= k_inv_sqrt_pi_l;
    const T d = static_cast<T>(v);
    const L off = v - static_cast<L>(d); // exact: d is v rounded
    // Half the gap to the neighbour on v's side, from d's exponent field: a
    // quarter of it below a power of two.
    using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
    constexpr int fraction_bits = std::numeric_limits<T>::digits - 1;
    constexpr U top_field = (U{1} << (8 * sizeof(T) - 1 - fraction_bits)) - 1; // inf and NaN
    const U bits = std::bit_cast<U>(d);
    const U field = bits >> fraction_bits;
    if (field <= fraction_bits + 2 || field == top_field) return false;
    const bool power_of_two = (bits & ((U{1} << fraction_bits) - 1)) == 0;
    const U gap_field = field - (fraction_bits + 1) - (off < 0 && power_of_two);
    const L half_gap = std::bit_cast<T>(static_cast<U>(gap_field << fraction_bits));
    if (half_gap - std::fabs(off) <= v * 0x1p-60L) return false;
    *r = d;
    return true;
}

/* The exact value rounded to nearest, ties to even, in T: +0 for zero, as
 * the fixed sequence gives it; divided by sqrt(pi) where over_sqrt_pi. */
template <typename T> T round_nearest(const tavrel_exact_t *x, bool over_sqrt_pi);

} // namespace tavrel

#endif
