// Exponent vectors of the smallest symbols, whose factorials reach at most
// WORD_FACTORIALS!: the exponents of the eleven primes 2 ... 31 as the
// bytes of one vector, added a row at a time, and the integers they stand
// for (and the square-root split) by a few table look-ups instead of a loop
// over the primes.
#ifndef TAVREL_BYTE_EXPONENTS_H
#define TAVREL_BYTE_EXPONENTS_H

#include "basics.h"
#include "small_sums.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace tavrel {

// Lanes 0 ... 10 of a byte vector: the exponents of the primes 2 ... 31;
// the rest stay zero.  An exponent stays within -128 ... 127 (or 0 ... 255
// unsigned), as every exponent of a factorial up to 33! does, far below.
typedef int8_t byte_lanes __attribute__((vector_size(16)));
typedef uint8_t ubyte_lanes __attribute__((vector_size(16)));

namespace byte_tables {

constexpr int primes[11] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31};
static_assert(WORD_TABLE_ARGS <= 37, "primes above 31 would need lanes");

constexpr uint64_t bytes(std::array<int, 8> b) {
    uint64_t w = 0;
    for (int i = 0; i < 8; ++i) w |= static_cast<uint64_t>(b[i]) << (8 * i);
    return w;
}

struct byte_row {
    alignas(16) uint8_t e[16];
};
inline constexpr auto factorials = [] {
    std::array<byte_row, WORD_TABLE_ARGS> rows{};
    for (int n = 0; n < WORD_TABLE_ARGS; ++n)
        for (int i = 0; i < 11; ++i) {
            int e = 0; // Legendre: the exponent of p in n!
            for (int q = primes[i]; q <= n; q *= primes[i]) e += n / q;
            rows[n].e[i] = static_cast<uint8_t>(e);
        }
    return rows;
}();

/* A prime power product's exponents index these, one lane or a few
 * at a time: 2 by a shift, 3 alone, 5 with 7, 11 with 13 and the five from
 * 17 on as ternary digits.  A byte's bound is its lane's radix. */
constexpr int radix[16] = {64, 32, 16, 8, 8, 4, 3, 3, 3, 3, 3, 1, 1, 1, 1, 1};
constexpr uint64_t over_radix(int word) {
    std::array<int, 8> b{};
    for (int i = 0; i < 8; ++i) b[i] = 0x80 - radix[8 * word + i];
    return bytes(b);
}
constexpr uint64_t power(int p, int k) {
    uint64_t v = 1;
    while (k-- > 0) v *= static_cast<uint64_t>(p);
    return v;
}
inline constexpr auto powers_3 = [] {
    std::array<uint64_t, 32> t{};
    for (int h = 0; h < 32; ++h) t[h] = power(3, h);
    return t;
}();
inline constexpr auto powers_5_7 = [] {
    std::array<uint64_t, 16 * 8> t{};
    for (int a = 0; a < 16; ++a)
        for (int b = 0; b < 8; ++b) t[a | b << 4] = power(5, a) * power(7, b);
    return t;
}();
inline constexpr auto powers_11_13 = [] {
    std::array<uint64_t, 8 * 4> t{};
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 4; ++b) t[a | b << 3] = power(11, a) * power(13, b);
    return t;
}();
inline constexpr auto powers_17_31 = [] {
    std::array<uint64_t, 243> t{};
    for (int d = 0; d < 243; ++d) {
        uint64_t v = 1;
        for (int i = 0, x = d; i < 5; ++i, x /= 3) v *= power(primes[6 + i], x % 3);
        t[d] = v;
    }
    return t;
}();
// Ternary digits in bytes 0 ... 4, times this, leave their value in byte 4:
// no partial sum of a byte reaches 256.
constexpr uint64_t ternary = 81 | 27u << 8 | 9u << 16 | 3u << 24 | uint64_t{1} << 32;
constexpr int ternary_index(uint64_t digits) {
    return static_cast<int>((digits * ternary) >> 32 & 0xff);
}
static_assert([] {
    for (int d = 0; d < 243; ++d) {
        uint64_t digits = 0;
        for (int i = 0, x = d; i < 5; ++i, x /= 3)
            digits |= static_cast<uint64_t>(x % 3) << (8 * i);
        if (ternary_index(digits) != d) return false;
    }
    return true;
}());

// Bits 0, 8, ..., 56 of a word, times this, land in bits 56 ... 63.
constexpr uint64_t gather = 0x0102040810204080;
constexpr int gathered(uint64_t bits) {
    return static_cast<int>((bits * gather) >> 56);
}
static_assert([] {
    for (int m = 0; m < 256; ++m) {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(m >> i & 1) << (8 * i);
        if (gathered(bits) != m) return false;
    }
    return true;
}());
inline constexpr auto prime_products = [] {
    std::array<std::array<uint32_t, 256>, 2> t{};
    for (int w = 0; w < 2; ++w)
        for (int m = 0; m < 256; ++m) {
            uint32_t v = 1;
            for (int i = 0; i < 8 && 8 * w + i < 11; ++i)
                if (m >> i & 1) v *= static_cast<uint32_t>(primes[8 * w + i]);
            t[w][m] = v;
        }
    return t;
}();

} // namespace byte_tables

/* The exponents of n!, 0 <= n <= WORD_FACTORIALS. */
inline ubyte_lanes factorial_exponents(i64 n) {
    TAVREL_ASSERT(0 <= n && n <= WORD_FACTORIALS);
    ubyte_lanes v;
    std::memcpy(&v, byte_tables::factorials[static_cast<size_t>(n)].e, sizeof v);
    return v;
}

/* The exponents of the triangle coefficient (x+y-z)! (x-y+z)! (-x+y+z)! /
 * (x+y+z+1)! of a triad given doubled, within the words.  Such a
 * coefficient's exponents are a few dozen at most, as are those of the
 * products of a few of them that a symbol forms, so the lanes' wrapping
 * on the way never shows in the result. */
inline byte_lanes triangle_exponents(i64 x, i64 y, i64 z) {
    const auto row = [](i64 n) { return reinterpret_cast<byte_lanes>(factorial_exponents(n)); };
    return row((x + y - z) >> 1) + row((x - y + z) >> 1) + row((y + z - x) >> 1) -
           row(((x + y + z) >> 1) + 1);
}

/* The low and high words of a byte vector. */
struct byte_words {
    uint64_t lo, hi;
};
inline byte_words words_of(ubyte_lanes v) {
    byte_words w;
    std::memcpy(&w, &v, sizeof w);
    return w;
}

/* The product of the primes to the exponents in the bytes of lo and hi
 * (lanes 0 ... 7 and 8 ... 15), or false where a byte passes its table or
 * the product its word. */
inline bool words_power_product(uint64_t lo, uint64_t hi, uint64_t *out) {
    using namespace byte_tables;
    constexpr uint64_t top_bits = 0x8080808080808080;
    if (((lo + over_radix(0)) | (hi + over_radix(1))) & top_bits) return false;
    const auto twos = static_cast<int>(lo & 0xff);
    const uint64_t digits = lo >> 48 | hi << 16; // the ternary lanes in bytes 0 ... 4
    uint64_t r = powers_3[lo >> 8 & 0xff];
    bool over =
        __builtin_mul_overflow(r, powers_5_7[(lo >> 16 & 0xff) | (lo >> 24 & 0xff) << 4], &r);
    over |= __builtin_mul_overflow(r, powers_11_13[(lo >> 32 & 0xff) | (lo >> 40 & 0xff) << 3], &r);
    over |= __builtin_mul_overflow(r, powers_17_31[ternary_index(digits)], &r);
    if (over || twos > __builtin_clzll(r)) return false; // r is odd, at least 1
    *out = r << twos;
    return true;
}

/* The square-free product of the primes whose lanes have bit 0 set in bits. */
inline uint64_t odd_prime_product(uint64_t lo_bits, uint64_t hi_bits) {
    using namespace byte_tables;
    return uint64_t{prime_products[0][gathered(lo_bits)]} * prime_products[1][gathered(hi_bits)];
}

/* The split of sqrt(2^e[0] 3^e[1] ... 31^e[10]) into
 * (num/den) sqrt(sqrt_num/sqrt_den), the words of acc in that order;
 * false where a word would not hold its integer or
 * the tables do not reach, for the general split.  Reciprocal: no exponent
 * is positive (a product of triangle coefficients), and num and sqrt_num
 * are 1 without a look. */
template <bool Reciprocal>
[[gnu::always_inline]] inline bool split_byte_lanes(byte_lanes e, uint64_t (&acc)[4]) {
    const byte_lanes zero{}, one = zero + 1;
    const byte_lanes pos = e > zero, neg = e < zero; // all ones where so
    const auto magnitude = reinterpret_cast<ubyte_lanes>((e ^ neg) - neg);
    const ubyte_lanes half = magnitude >> 1;
    const auto odd = reinterpret_cast<byte_lanes>(magnitude) & one;
    const auto lanes = [](byte_lanes x) { return words_of(reinterpret_cast<ubyte_lanes>(x)); };
    const byte_words odd_pos = lanes(odd & pos), odd_neg = lanes(odd & neg);
    const byte_words half_pos = lanes(reinterpret_cast<byte_lanes>(half) & pos);
    const byte_words half_neg = lanes(reinterpret_cast<byte_lanes>(half) & neg);
    acc[3] = odd_prime_product(odd_neg.lo, odd_neg.hi);
    if constexpr (Reciprocal) {
        TAVREL_ASSERT((odd_pos.lo | odd_pos.hi | half_pos.lo | half_pos.hi) == 0);
        acc[0] = acc[2] = 1;
    } else {
        acc[2] = odd_prime_product(odd_pos.lo, odd_pos.hi);
        if (!words_power_product(half_pos.lo, half_pos.hi, &acc[0])) return false;
    }
    return words_power_product(half_neg.lo, half_neg.hi, &acc[1]);
}

/* split_byte_lanes, which the compiler may keep out of line. */
template <bool Reciprocal = false>
inline bool split_byte_exponents(byte_lanes e, uint64_t (&acc)[4]) {
    return split_byte_lanes<Reciprocal>(e, acc);
}

} // namespace tavrel

#endif
