// An exact value sign * sum * (num/den) * sqrt(sqrt_num/sqrt_den), divided
// by sqrt(pi) for the Gaunt coefficients, in GMP integers, and its correct
// rounding found by GMP alone: a binary search over the targets' encodings
// with exact comparisons, pi bracketed by Gauss's arctangent formula.  The
// reference of the tests built on the core.
#ifndef TAVREL_TESTS_GMP_EXACT_H
#define TAVREL_TESTS_GMP_EXACT_H

#include <tavrel_arithmetic.h>

#include <gmpxx.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace gmp_exact {

__extension__ typedef unsigned __int128 u128;

unsigned seed() {
    const char *s = std::getenv("TAVREL_TEST_SEED");
    return s ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : 20260415u;
}
int scaled(int n) {
    const char *s = std::getenv("TAVREL_TEST_SCALE");
    const int v = static_cast<int>(n * (s ? std::atof(s) : 1.0));
    return v < 1 ? 1 : v;
}

/* The integer of a record, and a record of an integer. */
inline mpz_class from_bigint(const bigint_t &b) {
    mpz_class z;
    mpz_import(z.get_mpz_t(), b.len, -1, sizeof(uint64_t), 0, 0, b.words);
    return z;
}
inline void to_bigint(bigint_t *b, const mpz_class &z) {
    const size_t n = (mpz_sizeinbase(z.get_mpz_t(), 2) + 63) / 64;
    bigint_reserve(b, n + 1);
    size_t count = 0;
    if (z != 0) mpz_export(b->words, &count, -1, sizeof(uint64_t), 0, 0, z.get_mpz_t());
    b->len = count;
}
inline mpz_class pow2(unsigned long k) {
    mpz_class z = 1;
    mpz_mul_2exp(z.get_mpz_t(), z.get_mpz_t(), k);
    return z;
}
/* 2^k as a rational, for any integer k. */
inline mpq_class pow2q(long k) {
    return k >= 0 ? mpq_class(pow2(static_cast<unsigned long>(k)))
                  : mpq_class(mpz_class(1), pow2(static_cast<unsigned long>(-k)));
}

/* The value's integers and sign, and whether it is over sqrt(pi). */
struct value {
    mpz_class sum, num, den, sqrt_num, sqrt_den;
    int sign = 1;
    bool over_sqrt_pi = false;

    /* |value|^2 without the pi. */
    mpq_class square() const {
        mpq_class r(sum * sum * num * num * sqrt_num, den * den * sqrt_den);
        r.canonicalize();
        return r;
    }
    std::string show() const {
        std::ostringstream os;
        os << (sign < 0 ? "-" : "") << "0x" << sum.get_str(16) << " * 0x" << num.get_str(16)
           << " / 0x" << den.get_str(16) << " * sqrt(0x" << sqrt_num.get_str(16) << " / 0x"
           << sqrt_den.get_str(16) << ")" << (over_sqrt_pi ? " / sqrt(pi)" : "");
        return os.str();
    }
};

/* The value as the library's record: sum_sign carries the sign. */
struct record {
    tavrel_exact_t x;
    explicit record(const value &v) {
        tavrel_exact_init(&x);
        to_bigint(&x.sum, v.sum);
        to_bigint(&x.num, v.num);
        to_bigint(&x.den, v.den);
        to_bigint(&x.sqrt_num, v.sqrt_num);
        to_bigint(&x.sqrt_den, v.sqrt_den);
        x.sum_sign = v.sign;
        x.phase = 1;
        x.is_zero = v.sum == 0;
    }
    record(const record &) = delete;
    record &operator=(const record &) = delete;
    ~record() { tavrel_exact_free(&x); }
};

/* atan(1/x) between the partial sums of n and n + 1 terms. */
inline void atan_inverse_bracket(unsigned long x, int n, mpq_class *lo, mpq_class *hi) {
    mpq_class s = 0, last = 0;
    mpz_class power = x; // x^(2k+1)
    for (int k = 0; k <= n; ++k) {
        last = s;
        const mpq_class term(1, mpz_class(2 * k + 1) * power);
        s += k % 2 ? mpq_class(-term) : term;
        power *= x * x;
    }
    *lo = last < s ? last : s;
    *hi = last < s ? s : last;
}

/* pi in [lo, hi], 48 atan(1/18) + 32 atan(1/57) - 20 atan(1/239), the
 * bracket narrower for a larger n. */
struct pi_bracket {
    mpq_class lo, hi;
    explicit pi_bracket(int n) {
        mpq_class a_lo, a_hi, b_lo, b_hi, c_lo, c_hi;
        atan_inverse_bracket(18, n, &a_lo, &a_hi);
        atan_inverse_bracket(57, n, &b_lo, &b_hi);
        atan_inverse_bracket(239, n, &c_lo, &c_hi);
        lo = 48 * a_lo + 32 * b_lo - 20 * c_hi;
        hi = 48 * a_hi + 32 * b_hi - 20 * c_lo;
    }
};
inline const pi_bracket &pi_at(int level) {
    static thread_local std::vector<pi_bracket> levels;
    while (static_cast<int>(levels.size()) <= level) levels.emplace_back(8 << levels.size());
    return levels[static_cast<size_t>(level)];
}

/* The sign of |v| - m for a rational m >= 0. */
inline int compare(const value &v, const mpq_class &m) {
    const mpq_class s = v.square(), m2 = m * m;
    if (!v.over_sqrt_pi) return cmp(s, m2);
    if (m == 0) return s > 0 ? 1 : 0;
    // |v|^2 = s / pi against m^2: s against m^2 pi.
    for (int level = 0;; ++level) {
        const pi_bracket &p = pi_at(level);
        if (s > m2 * p.hi) return 1;
        if (s < m2 * p.lo) return -1;
    }
}

/* The encodings of the non-negative values of T as integers in their
 * order, from +0 to the one of infinity. */
template <typename T> struct encoding {
    static constexpr int precision = std::numeric_limits<T>::digits;
    static constexpr int min_exponent = std::numeric_limits<T>::min_exponent - 1;
    static constexpr int field_bits = std::is_same_v<T, float>    ? 8
                                      : std::is_same_v<T, double> ? 11
                                                                  : 15;
    static constexpr u128 fraction_mask = (u128{1} << (precision - 1)) - 1;
    static constexpr u128 infinity = ((u128{1} << field_bits) - 1) << (precision - 1);

    /* The value of encoding i, i <= infinity, infinity standing for the
     * power of two above the largest finite value. */
    static mpq_class exact(u128 i) {
        const long field = static_cast<long>(i >> (precision - 1));
        const u128 fraction = i & fraction_mask;
        const u128 m = field == 0 ? fraction : fraction | (u128{1} << (precision - 1));
        const long e = (field == 0 ? 1 : field) - 1 + min_exponent - (precision - 1);
        mpz_class mz;
        mpz_import(mz.get_mpz_t(), 2, -1, sizeof(uint64_t), 0, 0,
                   std::array<uint64_t, 2>{static_cast<uint64_t>(m), static_cast<uint64_t>(m >> 64)}
                       .data());
        return mpq_class(mz) * pow2q(e);
    }
    static T of(u128 i) {
        if constexpr (std::is_same_v<T, long double>) {
            const uint64_t field = static_cast<uint64_t>(i >> (precision - 1));
            const uint64_t significand =
                static_cast<uint64_t>(i & fraction_mask) | (field != 0 ? uint64_t{1} << 63 : 0);
            const uint16_t top = static_cast<uint16_t>(field);
            long double r = 0;
            std::memcpy(&r, &significand, 8);
            std::memcpy(reinterpret_cast<char *>(&r) + 8, &top, 2);
            return r;
        } else {
            using U = std::conditional_t<std::is_same_v<T, float>, uint32_t, uint64_t>;
            return std::bit_cast<T>(static_cast<U>(i));
        }
    }
};

/* v rounded to nearest, ties to even, in T. */
template <typename T> T correctly_rounded(const value &v) {
    using E = encoding<T>;
    if (v.sum == 0) return T(0);
    // The largest encoding whose value is at most |v|: lo <= it < hi.
    u128 lo = 0, hi = E::infinity;
    if (compare(v, E::exact(hi)) >= 0) {
        lo = hi;
    } else {
        while (hi - lo > 1) {
            const u128 mid = lo + (hi - lo) / 2;
            (compare(v, E::exact(mid)) >= 0 ? lo : hi) = mid;
        }
        const int side = compare(v, (E::exact(lo) + E::exact(hi)) / 2);
        if (side > 0 || (side == 0 && (lo & 1))) lo = hi;
    }
    const T r = E::of(lo);
    return v.sign < 0 ? -r : r;
}

template <typename T> std::string hex(T v) {
    std::ostringstream os;
    os << std::hexfloat << v;
    return os.str();
}

template <typename T> bool same_bits(T a, T b) {
    return (a == b && std::signbit(a) == std::signbit(b)) || (a != a && b != b);
}

/* A uniformly random integer of exactly bits bits (bits >= 1), or with long
 * runs of ones and zeros where runs. */
inline mpz_class random_bits(std::mt19937_64 &g, unsigned bits, bool runs = false) {
    mpz_class z = 0;
    for (unsigned done = 0; done < bits;) {
        const unsigned take = std::min(64u, bits - done);
        uint64_t w = g();
        if (runs) w = (g() & 1) ? ~uint64_t{0} : 0;
        mpz_class piece;
        mpz_import(piece.get_mpz_t(), 1, -1, 8, 0, 0, &w);
        if (take < 64) piece &= pow2(take) - 1;
        z += piece * pow2(done);
        done += take;
    }
    mpz_setbit(z.get_mpz_t(), bits - 1);
    return z;
}

} // namespace gmp_exact

#endif
