// Dense blocks of Wigner 3j symbols and Clebsch-Gordan coefficients: every
// projection of three angular momenta at once, and the same blocks in the
// real harmonics.
//
// All elements of a block share the triangle factor and the factorial rows of
// their projections.  While the block's factorials are small, each element's
// exact fields (the square-root prefactor, the common denominator and the
// Racah sum) are formed in machine words from those shared exponent rows:
// the very integers the scalar function forms, rounded by the same
// tavrel_exact_to_double, so every element has the scalar function's bits.
// An element whose fields leave the words, and every element of a larger
// block, is the scalar function's own value.
#include "exponent_vectors.h"
#include "float_scale.h"
#include "prime_powers.h"
#include "tavrel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using i64 = int64_t;
__extension__ typedef unsigned __int128 u128;

// The word path serves blocks whose largest factorial is below
// kWordFactorials, on the library's exponent rows of the small factorials
// (the 31 primes below 128 and one lane of padding).
constexpr int kWordFactorials = tavrel::SMALL_FACTORIALS;
constexpr int kWordPrimes = tavrel::SMALL_PRIMES;
using row = tavrel::small_exps;
const auto &kFactorialRows = tavrel::k_small_factorials;

// Rows are added and compared eight lanes at a time.
typedef int16_t eight __attribute__((vector_size(16)));
constexpr int kChunks = sizeof(row) / sizeof(eight);

/* r = op(r, o), lane by lane. */
template <typename Op> inline void lanewise(row &r, const row &o, Op op) {
#pragma GCC unroll 4
    for (int k = 0; k < kChunks; ++k) {
        eight x, y;
        std::memcpy(&x, r.e + 8 * k, sizeof x);
        std::memcpy(&y, o.e + 8 * k, sizeof y);
        x = op(x, y);
        std::memcpy(r.e + 8 * k, &x, sizeof x);
    }
}

inline void add(row &r, const row &o) {
    lanewise(r, o, [](eight x, eight y) { return x + y; });
}

inline void raise(row &r, const row &o) {
    lanewise(r, o, [](eight x, eight y) { return x > y ? x : y; });
}

/* x *= p, or false when the product leaves two words. */
inline bool mul_wide_word(u128 &x, uint64_t p) {
    const u128 lo = static_cast<u128>(static_cast<uint64_t>(x)) * p;
    const u128 hi = static_cast<u128>(static_cast<uint64_t>(x >> 64)) * p;
    if (hi >> 64) return false;
    return !__builtin_add_overflow(lo, hi << 64, &x);
}

/* A product of two words, multiplied in one while it fits. */
struct wide_product {
    u128 high = 1;
    uint64_t low = 1;
    bool ok = true;
    /* times p */
    void mul_word(uint64_t p) {
        uint64_t r;
        if (!__builtin_mul_overflow(low, p, &r)) {
            low = r;
        } else {
            ok &= mul_wide_word(high, low);
            low = p;
        }
    }
    /* times g_primes[i]^h, h >= 0 */
    void mul(int i, int h) {
        constexpr int top = tavrel::SMALL_POWER_EXPONENTS;
        const uint64_t p = tavrel::k_small_powers[i][h < top ? h : 0];
        ok &= h < top && p != 0;
        mul_word(p);
    }
    u128 value() {
        ok &= mul_wide_word(high, low);
        low = 1;
        return high;
    }
};

/* v = m 2^e with m in [0.5, 1), m the double nearest v (ties to even): the
 * split bigint_frexp makes of the same integer.  v >= 1, whose double is
 * normal: its exponent field is read and replaced. */
inline tavrel::split_int<double> split(u128 v) {
    const double d =
        v >> 64 ? static_cast<double>(v) : static_cast<double>(static_cast<uint64_t>(v));
    const uint64_t bits = std::bit_cast<uint64_t>(d);
    return {std::bit_cast<double>((bits & ~(uint64_t{0x7FF} << 52)) | (uint64_t{0x3FE} << 52)),
            static_cast<int>(bits >> 52) - 1022};
}

/* tavrel_exact_to_double's rounding on fields that fit two words:
 * sign sum (num / den) sqrt(sqrt_num / sqrt_den). */
double round_fields(int sign, u128 sum, u128 num, u128 den, u128 sqrt_num, u128 sqrt_den) {
    return tavrel::combine_splits(split(sum), split(num), split(den), split(sqrt_num),
                                  split(sqrt_den), std::sqrt(2.0)) *
           static_cast<double>(sign);
}

inline bool is_odd(i64 v) {
    return (v & 1) != 0;
}

/* Doubled momenta form a triad: even sum and the triangle rule. */
bool triad(i64 x, i64 y, i64 z) {
    return x >= 0 && y >= 0 && z >= 0 && !is_odd(x + y + z) && z <= x + y &&
           z >= (x > y ? x - y : y - x);
}

/* The doubled momenta of a block, and where its element (a, b, c) lies. */
struct shape {
    int t[3];
    size_t n2, n3; // the sizes of the last two axes
    size_t at(int a, int b, int c) const { return (a * n2 + b) * n3 + c; }
};

/* The 3j symbol (tj1 tj2 tj3; tm1 tm2 tm3) with tm1 + tm2 + tm3 = 0 and
 * every projection within its momentum, from the block's shared rows.  As
 * its scalar function forms it (the Racah sum form):
 *   sqrt(P) = num/den sqrt(sqrt_num/sqrt_den), from the exponents of
 *     P = Delta (j1+m1)! (j1-m1)! (j2+m2)! (j2-m2)! (j3+m3)! (j3-m3)!,
 *   den also times the common denominator L of the Racah sum's terms,
 *   sum = L |sum over k of (-1)^k / d(k)|,
 * with the phase (-1)^(j1 - j2 - m3); a Clebsch-Gordan coefficient also has
 * its own phase and sqrt(2J + 1) in num and sqrt_num. */
class word_block {
  public:
    word_block(const int (&tj)[3], uint64_t sqrt_square, uint64_t sqrt_free)
        : tj1(tj[0]), tj2(tj[1]), tj3(tj[2]), square(sqrt_square), free(sqrt_free) {
        const int J = (tj1 + tj2 + tj3) / 2;
        used = 0;
        while (used + 1 < kWordPrimes && g_primes[used] <= J + 1) ++used;
        triangle = sum_rows({(tj1 + tj2 - tj3) / 2, (tj1 - tj2 + tj3) / 2, (-tj1 + tj2 + tj3) / 2},
                            {J + 1});
        for (int k = 0; k < 3; ++k) {
            projections[k].resize(tj[k] + 1);
            for (int a = 0; a <= tj[k]; ++a) projections[k][a] = sum_rows({a, tj[k] - a}, {});
        }
    }

    /* The value at the indices a, b, c of the symbol's projections,
     * m1 = 2a - tj1 and so on, with phase (+1 or -1) multiplying the
     * symbol's own; false when its fields leave the words. */
    bool value(int a, int b, int c, int phase, double *out) {
        const i64 tm1 = 2 * a - tj1, tm2 = 2 * b - tj2, tm3 = 2 * c - tj3;
        // The Racah sum over k of (-1)^k / (k! (A-k)! (n2-k)! (n3-k)! (al+k)! (be+k)!).
        const i64 A = (tj1 + tj2 - tj3) / 2, n2 = (tj1 - tm1) / 2, n3 = (tj2 + tm2) / 2;
        const i64 al = (tj3 - tj2 + tm1) / 2, be = (tj3 - tj1 - tm2) / 2;
        const i64 kmin = std::max({i64{0}, -al, -be}), kmax = std::min({A, n2, n3});
        TAVREL_ASSERT(kmin <= kmax); // never empty: see racah_3j_range
        row pre = triangle, lcm{}, first{};
        add(pre, projections[0][a]);
        add(pre, projections[1][b]);
        add(pre, projections[2][c]);
        for (i64 k = kmin; k <= kmax; ++k) {
            row d = kFactorialRows[k];
            for (i64 n : {A - k, n2 - k, n3 - k, al + k, be + k}) add(d, kFactorialRows[n]);
            if (k == kmin) first = d;
            raise(lcm, d);
        }
        // num, den sqrt(sqrt_num / sqrt_den) = sqrt(pre), the den times L:
        // each prime's exponents go to one product of each.
        wide_product num, den, sqrt_num, sqrt_den, term;
        for (int i = 0; i < used; ++i) {
            const int e = pre.e[i], h = (e > 0 ? e : -e) / 2, l = lcm.e[i];
            if (e > 0 && h) num.mul(i, h);
            if (e & 1) (e > 0 ? sqrt_num : sqrt_den).mul(i, 1);
            if ((e < 0 ? h : 0) + l) den.mul(i, (e < 0 ? h : 0) + l);
            if (l > first.e[i]) term.mul(i, l - first.e[i]);
        }
        num.mul_word(square);
        sqrt_num.mul_word(free);
        // t(k+1) = t(k) (A-k) (n2-k) (n3-k) / ((k+1) (al+k+1) (be+k+1)), exactly.
        u128 t = term.value(), sums[2] = {0, 0};
        bool ok = term.ok;
        sums[kmin & 1] = t;
        for (i64 k = kmin; k < kmax && ok; ++k) {
            const uint64_t up = static_cast<uint64_t>((A - k) * (n2 - k) * (n3 - k));
            const uint64_t down = static_cast<uint64_t>((k + 1) * (al + k + 1) * (be + k + 1));
            ok = mul_wide_word(t, up);
            t /= down;
            u128 &sum = sums[(k + 1) & 1];
            ok = ok && !__builtin_add_overflow(sum, t, &sum);
        }
        const u128 fields[4] = {num.value(), den.value(), sqrt_num.value(), sqrt_den.value()};
        if (!(ok && num.ok && den.ok && sqrt_num.ok && sqrt_den.ok)) return false;
        if (sums[0] == sums[1]) {
            *out = 0.0; // the scalar function's zero
            return true;
        }
        const bool negative = sums[1] > sums[0];
        const int sign = (negative ? -phase : phase) * (is_odd((tj1 - tj2 - tm3) / 2) ? -1 : 1);
        *out = round_fields(sign, negative ? sums[1] - sums[0] : sums[0] - sums[1], fields[0],
                            fields[1], fields[2], fields[3]);
        return true;
    }

  private:
    int tj1, tj2, tj3;
    uint64_t square, free; // 2J + 1 = square^2 free for a Clebsch-Gordan block, else 1 and 1
    int used;              // the lanes of the primes up to the largest factorial
    row triangle;
    std::vector<row> projections[3]; // by index a: the rows of (j+m)! (j-m)!
    static row sum_rows(std::initializer_list<i64> up, std::initializer_list<i64> down) {
        row r{};
        for (i64 n : up) add(r, kFactorialRows[n]);
        for (i64 n : down)
            for (int i = 0; i < kWordPrimes; ++i)
                r.e[i] = static_cast<int16_t>(r.e[i] - kFactorialRows[n].e[i]);
        return r;
    }
};

/* The two families over the block's indices: the element at (a, b) of the
 * first two axes lies at index c of the third, or nowhere. */
struct wigner3j_family {
    static int third(const shape &s, int a, int b) {
        const i64 tm3 = -(i64{2} * a - s.t[0]) - (i64{2} * b - s.t[1]);
        return static_cast<int>((tm3 + s.t[2]) / 2);
    }
    static double scalar(const shape &s, int a, int b, int c) {
        return wigner3j(s.t[0], s.t[1], s.t[2], 2 * a - s.t[0], 2 * b - s.t[1], 2 * c - s.t[2]);
    }
    static int exceeds(const shape &s, int a, int b, int c) {
        return wigner3j_exceeds_limits(s.t[0], s.t[1], s.t[2], 2 * a - s.t[0], 2 * b - s.t[1],
                                       2 * c - s.t[2]);
    }
    static int phase(const shape &, int, int) { return 1; }
    /* (j1 j2 j3; -m1 -m2 -m3) = (j2 j1 j3; m2 m1 m3)
     *                        = (-1)^(j1 + j2 + j3) (j1 j2 j3; m1 m2 m3). */
    static double symmetry_sign(const shape &s) {
        return is_odd((i64{s.t[0]} + s.t[1] + s.t[2]) / 2) ? -1.0 : 1.0;
    }
    /* The index of the symbol's m3 for the element at index c. */
    static int symbol_index(const shape &, int c) { return c; }
    static constexpr bool coupled = false;
};

struct clebsch_gordan_family {
    static int third(const shape &s, int a, int b) {
        const i64 tM = (i64{2} * a - s.t[0]) + (i64{2} * b - s.t[1]);
        return static_cast<int>((tM + s.t[2]) / 2);
    }
    static double scalar(const shape &s, int a, int b, int c) {
        return clebsch_gordan(s.t[0], 2 * a - s.t[0], s.t[1], 2 * b - s.t[1], s.t[2],
                              2 * c - s.t[2]);
    }
    static int exceeds(const shape &s, int a, int b, int c) {
        return clebsch_gordan_exceeds_limits(s.t[0], 2 * a - s.t[0], s.t[1], 2 * b - s.t[1], s.t[2],
                                             2 * c - s.t[2]);
    }
    /* <j1 m1; j2 m2 | J M> = (-1)^(j1 - j2 + M) sqrt(2J + 1) (j1 j2 J; m1 m2 -M). */
    static int phase(const shape &s, int a, int b) {
        const i64 tM = (i64{2} * a - s.t[0]) + (i64{2} * b - s.t[1]);
        return is_odd((i64{s.t[0]} - s.t[1] + tM) / 2) ? -1 : 1;
    }
    /* <j1 -m1; j2 -m2 | J -M> = <j2 m2; j1 m1 | J M>
     *                         = (-1)^(j1 + j2 - J) <j1 m1; j2 m2 | J M>. */
    static double symmetry_sign(const shape &s) {
        return is_odd((i64{s.t[0]} + s.t[1] - s.t[2]) / 2) ? -1.0 : 1.0;
    }
    static int symbol_index(const shape &s, int c) { return s.t[2] - c; } // m3 = -M
    static constexpr bool coupled = true;
};

/* The shape of a block, or false for momenta that are negative or a block
 * whose size overflows. */
bool make_shape(int tj1, int tj2, int tj3, shape *s) {
    if (tj1 < 0 || tj2 < 0 || tj3 < 0 || tj1 == INT_MAX || tj2 == INT_MAX || tj3 == INT_MAX)
        return false;
    size_t n;
    s->t[0] = tj1, s->t[1] = tj2, s->t[2] = tj3;
    s->n2 = static_cast<size_t>(tj2) + 1, s->n3 = static_cast<size_t>(tj3) + 1;
    return !__builtin_mul_overflow(static_cast<size_t>(tj1) + 1, s->n2, &n) &&
           !__builtin_mul_overflow(n, s->n3, &n) && !__builtin_mul_overflow(n, sizeof(double), &n);
}

template <typename F> int fill_block(int tj1, int tj2, int tj3, double *out) {
    shape s;
    if (!out || !make_shape(tj1, tj2, tj3, &s)) return TAVREL_BATCH_INVALID;
    const size_t size = (tj1 + 1) * s.n2 * s.n3;
    if (!triad(tj1, tj2, tj3)) {
        std::memset(out, 0, size * sizeof(double));
        return 0;
    }
    const i64 largest = (i64{tj1} + tj2 + tj3) / 2 + 1;
    auto each = [&](auto &&visit) {
        for (int a = 0; a <= tj1; ++a)
            for (int b = 0; b <= tj2; ++b) {
                const int c = F::third(s, a, b);
                if (c >= 0 && c <= tj3) visit(a, b, c);
            }
    };
    if (largest > MAX_FACTORIAL_ARG) {
        // Before anything is written: the first element beyond the limits.
        int verdict = 0;
        each([&](int a, int b, int c) {
            if (!verdict) verdict = F::exceeds(s, a, b, c);
        });
        if (verdict) return verdict;
    }
    std::memset(out, 0, size * sizeof(double));
    // An element the scalar function gives is NaN where its call failed (a
    // stop, or memory where the thread asked for reports): so is the block.
    bool failed = false;
    const auto scalar = [&](int a, int b, int c) {
        const double v = F::scalar(s, a, b, c);
        failed |= std::isnan(v);
        return v;
    };
    const auto status = [&] {
        if (!failed) return 0;
        return tavrel_call_status() == TAVREL_CALL_STOPPED ? TAVREL_BATCH_STOPPED
                                                           : TAVREL_BATCH_OUT_OF_MEMORY;
    };
    if (largest >= kWordFactorials) {
        each([&](int a, int b, int c) { out[s.at(a, b, c)] = scalar(a, b, c); });
        return status();
    }
    const tavrel::square_split root =
        F::coupled ? tavrel::split_square(tj3 + 1) : tavrel::square_split{};
    word_block w(s.t, root.square_root, root.free);
    // An element has the same exact fields as its mirror image, every
    // projection negated (the Racah sum's terms in the opposite order), and,
    // in a block of j1 = j2, as the element with m1 and m2 exchanged; the
    // values differ by the sign flip, either way.  The first element of each
    // such orbit in index order stands for it; zeros, and the elements the
    // words cannot hold, are each their own.
    const double flip = F::symmetry_sign(s);
    const bool exchange = tj1 == tj2;
    // The element's value, true when it comes from the words.
    auto element = [&](int a, int b, int c, double *v) {
        if (w.value(a, b, F::symbol_index(s, c), F::phase(s, a, b), v)) return true;
        *v = scalar(a, b, c);
        return false;
    };
    each([&](int a, int b, int c) {
        const int ma = tj1 - a, mb = tj2 - b, mc = tj3 - c;
        const std::pair<int, int> here{a, b};
        if (std::pair{ma, mb} < here ||
            (exchange && (std::pair{b, a} < here || std::pair{mb, ma} < here)))
            return;
        double *v = &out[s.at(a, b, c)];
        // All projections zero: the closed form, whose fields are not the sum
        // form's.
        if (a == ma && b == mb) {
            *v = scalar(a, b, c);
            return;
        }
        struct member {
            int a, b, c;
            double sign;
        };
        const member others[3] = {{ma, mb, mc, flip}, {b, a, c, flip}, {mb, ma, mc, 1.0}};
        const bool shared = element(a, b, c, v) && *v != 0.0;
        for (int k = 0; k < (exchange ? 3 : 1); ++k) {
            const member &o = others[k];
            double *x = &out[s.at(o.a, o.b, o.c)];
            if (shared)
                *x = o.sign * *v;
            else
                element(o.a, o.b, o.c, x);
        }
    });
    return status();
}

/* A complex number, multiplied without the library's NaN and infinity
 * recovery, which no finite coefficient needs. */
struct cplx {
    double re, im;
};
inline cplx operator*(cplx a, cplx b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline cplx operator+(cplx a, cplx b) {
    return {a.re + b.re, a.im + b.im};
}

/* The basis matrix entries of one degree: S_l,r = sum over q of U[r, q] Y_l^q
 * mixes q = r and q = -r alone, so u(r, q) for q = +-r is all it takes. */
class basis {
  public:
    explicit basis(int l) : l_(l), n_(2 * static_cast<size_t>(l) + 1), m_(2 * n_ * n_) {
        tavrel_real_ylm_in_complex_ylm(l, m_.data());
    }
    cplx u(int r, int q) const {
        // Stored transposed: entry (q + l)(2l + 1) + r + l holds U[r, q].
        const size_t k = 2 * ((q + l_) * n_ + (r + l_));
        return {m_[k], m_[k + 1]};
    }

  private:
    int l_;
    size_t n_;
    std::vector<double> m_;
};

/* The block in the real basis, in place: on each axis the transform mixes
 * the projections m and -m only, so it acts on each orbit of sign changes
 * (+-m1, +-m2, +-m3) by itself.  An orbit holds non-zero elements only when
 * |m3| = |m1| + |m2| or ||m1| - |m2||; the others stay zero. */
template <typename F> int to_real_basis(int tl1, int tl2, int tl3, double *block) {
    shape s;
    if (!block || !make_shape(tl1, tl2, tl3, &s) || is_odd(tl1) || is_odd(tl2) || is_odd(tl3))
        return TAVREL_BATCH_INVALID;
    const int l[3] = {tl1 / 2, tl2 / 2, tl3 / 2};
    if (!triad(tl1, tl2, tl3)) return 0; // a zero block stays zero
    const basis u[3] = {basis(l[0]), basis(l[1]), basis(l[2])};
    // The coupled states' axes transform with conj(U), for Y = U^H S there.
    auto factor = [&](int axis, int r, int q) {
        const cplx f = u[axis].u(r, q);
        return F::coupled && axis < 2 ? cplx{f.re, -f.im} : f;
    };
    // (-i)^p, p = (l1 + l2 + l3) mod 2, makes the odd blocks real.
    const bool odd = is_odd(l[0] + l[1] + l[2]);
    for (int x = 0; x <= l[0]; ++x)
        for (int y = 0; y <= l[1]; ++y) {
            const int zs[2] = {x + y, x > y ? x - y : y - x};
            for (int k = 0; k < (zs[0] == zs[1] ? 1 : 2); ++k) {
                const int z = zs[k];
                if (z > l[2]) continue;
                const int m[3] = {x, y, z};
                // v[i][j][k]: the element at signs (i, j, k), 0 for +, 1 for -.
                cplx v[2][2][2];
                for (int i = 0; i < 2; ++i)
                    for (int j = 0; j < 2; ++j)
                        for (int h = 0; h < 2; ++h)
                            v[i][j][h] = cplx{block[s.at(l[0] + (i ? -x : x), l[1] + (j ? -y : y),
                                                         l[2] + (h ? -z : z))],
                                              0.0};
                for (int axis = 0; axis < 3; ++axis) {
                    if (m[axis] == 0) continue; // S_l,0 = Y_l^0; the two signs are one element
                    const int r = m[axis];
                    const cplx pp = factor(axis, r, r), pm = factor(axis, r, -r),
                               mp = factor(axis, -r, r), mm = factor(axis, -r, -r);
                    for (int i = 0; i < 2; ++i)
                        for (int j = 0; j < 2; ++j) {
                            cplx &plus = axis == 0   ? v[0][i][j]
                                         : axis == 1 ? v[i][0][j]
                                                     : v[i][j][0];
                            cplx &minus = axis == 0   ? v[1][i][j]
                                          : axis == 1 ? v[i][1][j]
                                                      : v[i][j][1];
                            const cplx p = plus, q = minus;
                            plus = pp * p + pm * q;
                            minus = mp * p + mm * q;
                        }
                }
                for (int i = 0; i < 2; ++i)
                    for (int j = 0; j < 2; ++j)
                        for (int h = 0; h < 2; ++h)
                            // + 0.0: no negative zeros from the vanishing part.
                            block[s.at(l[0] + (i ? -x : x), l[1] + (j ? -y : y),
                                       l[2] + (h ? -z : z))] =
                                (odd ? v[i][j][h].im : v[i][j][h].re) + 0.0;
            }
        }
    return 0;
}

} // namespace

extern "C" {

int tavrel_wigner3j_block(int tj1, int tj2, int tj3, double *out) {
    return fill_block<wigner3j_family>(tj1, tj2, tj3, out);
}

int tavrel_clebsch_gordan_block(int tj1, int tj2, int tJ, double *out) {
    return fill_block<clebsch_gordan_family>(tj1, tj2, tJ, out);
}

int tavrel_wigner3j_block_to_real(int tl1, int tl2, int tl3, double *block) {
    return to_real_basis<wigner3j_family>(tl1, tl2, tl3, block);
}

int tavrel_clebsch_gordan_block_to_real(int tl1, int tl2, int tL, double *block) {
    return to_real_basis<clebsch_gordan_family>(tl1, tl2, tL, block);
}

} // extern "C"
