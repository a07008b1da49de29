// The rounding of an exact value whose five integers are one word each, as
// a small symbol's are: shared by the conversion of exact values and by the
// evaluators that round their words without storing them.
#ifndef TAVREL_WORD_ROUNDING_H
#define TAVREL_WORD_ROUNDING_H

#include "basics.h"
#include "float_scale.h"
#include "primes.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace tavrel {

/* v = f 2^e, v != 0, with f in [1/2, 1) rounded to T's precision, ties to
 * even, as bigint_frexp* give it for a one-word integer: the hardware's
 * conversion rounds the same way, and the binary exponent of the result is
 * read from its bits. */
template <typename T> T split_word(uint64_t v, int *e) {
    if constexpr (std::is_same_v<T, long double>) {
        // 64 significand bits with an explicit leading one: v is exact.
        static_assert(std::numeric_limits<long double>::digits == 64);
        const int lead = __builtin_clzll(v);
        const uint64_t significand = v << lead;
        const uint16_t half = 16382; // the biased exponent of [1/2, 1)
        long double f = 0;
        std::memcpy(&f, &significand, sizeof significand);
        std::memcpy(reinterpret_cast<char *>(&f) + sizeof significand, &half, sizeof half);
        *e = 64 - lead;
        return f;
    } else {
        using Bits = std::conditional_t<std::is_same_v<T, float>, uint32_t, uint64_t>;
        constexpr int fraction_bits = std::numeric_limits<T>::digits - 1;
        constexpr int bias = std::numeric_limits<T>::max_exponent - 1;
        const T t = static_cast<T>(v);
        const int k =
            static_cast<int>(std::bit_cast<Bits>(t) >> fraction_bits) - bias; // t in [2^k, 2^(k+1))
        *e = k + 1;
        return scale2(t, -(k + 1));
    }
}

/* sign * sum * (num/den) * sqrt(sqrt_num/sqrt_den) by the sequence of
 * tavrel_exact_to_double, for non-zero words.  Each split of that sequence
 * scales by a power of two, and such a scaling commutes with every rounding
 * while the values stay normal doubles, as the words' conversions and their
 * few products and quotients (within 2^+-200) do.  So the sequence runs on
 * the conversions themselves: the square root's argument keeps the parity
 * of the scaling it drops, and of the closing scaling only the 1/2 of an
 * odd exponent difference above sqrt(2) remains. */
inline double words_to_double(uint64_t sum, uint64_t num, uint64_t den, uint64_t sqrt_num,
                              uint64_t sqrt_den, int sign) {
    // Words below 2^63, as a small symbol's are, convert as signed ones: the
    // same rounding, without the unsigned conversion's fix-up.
    const bool signed_words = static_cast<int64_t>(sum | num | den | sqrt_num | sqrt_den) >= 0;
    const auto word = [signed_words](uint64_t w) {
        return signed_words ? static_cast<double>(static_cast<int64_t>(w)) : static_cast<double>(w);
    };
    const auto exponent = [](double t) {
        return static_cast<int>(std::bit_cast<uint64_t>(t) >> 52);
    };
    const double ts = word(sum), ta = word(num), tb = word(den);
    const double tc = word(sqrt_num), td = word(sqrt_den);
    const double sqrt2 = sqrt_two<double>();

    double r = ta / tb;
    r = r * ts;
    double q = tc / td;
    const int d = exponent(tc) - exponent(td);
    if (d % 2 != 0) q = q * 2.0;
    q = std::sqrt(q);
    double v = q * r;

    if (d % 2 != 0) v = d > 0 ? v * sqrt2 * 0.5 : v / sqrt2;
    return v * static_cast<double>(sign);
}

/* The five integers of an exact value that fit one word each, and its sign
 * (sum_sign times phase); all zero for a symbol that vanishes. */
struct exact_words {
    uint64_t sum, num, den, sqrt_num, sqrt_den;
    int sign;
};

/* tavrel_exact_to_float, _double or _long_double of such a value with a
 * non-zero sum: the double by words_to_double's register form, the others
 * by the conversion's sequence on the words' splits. */
template <typename T> [[gnu::always_inline]] inline T nonzero_words_to(const exact_words &w) {
    TAVREL_ASSERT(w.sum != 0);
    if constexpr (std::is_same_v<T, double>)
        return words_to_double(w.sum, w.num, w.den, w.sqrt_num, w.sqrt_den, w.sign);
    const auto split = [](uint64_t v) {
        split_int<T> s;
        s.m = split_word<T>(v, &s.e);
        return s;
    };
    const T v = combine_splits(split(w.sum), split(w.num), split(w.den), split(w.sqrt_num),
                               split(w.sqrt_den), sqrt_two<T>());
    return v * static_cast<T>(w.sign);
}

/* split_square(n) for 1 <= n < WORD_SQUARE_SPLITS, the 2j + 1 of a symbol
 * in the words (every doubled j at most 32 there): a table, which the word
 * routes read in a few cycles where the factoriser would cost them more. */
constexpr int WORD_SQUARE_SPLITS = 34;
inline constexpr auto k_word_square_splits = [] {
    std::array<square_split, WORD_SQUARE_SPLITS> t{};
    for (int n = 1; n < WORD_SQUARE_SPLITS; ++n) {
        uint64_t square_root = 1, free = 1;
        for (int p = 2, m = n; m > 1; ++p) {
            int k = 0;
            for (; m % p == 0; ++k) m /= p;
            for (int h = 0; h < k / 2; ++h) square_root *= static_cast<uint64_t>(p);
            if (k % 2) free *= static_cast<uint64_t>(p);
        }
        // Assigned whole: GCC 12 at -O2 drops the default member
        // initializers of elements updated in place here.
        t[n] = {square_root, free};
    }
    return t;
}();

/* w times sqrt(n), as tavrel_exact_mul_sqrt_int multiplies a value by it,
 * or false where num or sqrt_num leaves its word. */
inline bool mul_sqrt_int_words(exact_words *w, int n) {
    TAVREL_ASSERT(n >= 1 && n < WORD_SQUARE_SPLITS);
    const square_split &s = k_word_square_splits[static_cast<size_t>(n)];
    return !__builtin_mul_overflow(w->num, s.square_root, &w->num) &&
           !__builtin_mul_overflow(w->sqrt_num, s.free, &w->sqrt_num);
}

} // namespace tavrel

#endif
