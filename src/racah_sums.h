// The Racah single sums of the 3j symbol, over the common denominator of its
// terms, and of the 6j symbol, whose terms are integers; the alternating sum
// of integer terms both run as; and the 6j sum's recurrence in one argument.
#ifndef TAVREL_RACAH_SUMS_H
#define TAVREL_RACAH_SUMS_H

#include "basics.h"
#include "byte_exponents.h"
#include "calls.h"
#include "exponent_vectors.h"
#include "prime_powers.h"
#include "small_sums.h"
#include "words.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tavrel {

/* The summation range and the parameters of the terms of the Racah sum of
 * the 3j symbol (tj1 tj2 tj3; tm1 tm2 -tm1-tm2),
 *   sum over k of (-1)^k / (k! (a-k)! (n2-k)! (n3-k)! (alpha+k)! (beta+k)!). */
struct racah_3j_range {
    i64 a, n2, n3, alpha, beta, kmin, kmax;
    // For arguments that meet the selection rules: the sums are even, halved
    // by shifts.  The range is never empty then: each of 0, -alpha, -beta is
    // at most each of a, n2, n3 by a triangle rule or a |m| <= j.
    racah_3j_range(i64 tj1, i64 tj2, i64 tj3, i64 tm1, i64 tm2)
        : a((tj1 + tj2 - tj3) >> 1), n2((tj1 - tm1) >> 1), n3((tj2 + tm2) >> 1),
          alpha((tj3 - tj2 + tm1) >> 1), beta((tj3 - tj1 - tm2) >> 1),
          kmin(std::max({i64{0}, -alpha, -beta})), kmax(std::min({a, n2, n3})) {
        TAVREL_ASSERT(kmin <= kmax);
    }
    /* {up, down}: the term of k + 1 over L is that of k times up / down. */
    std::pair<uint64_t, uint64_t> ratio(i64 k) const {
        return {static_cast<uint64_t>((a - k) * (n2 - k) * (n3 - k)),
                static_cast<uint64_t>((k + 1) * (alpha + k + 1) * (beta + k + 1))};
    }
};

/* The 3j Racah sum of the range r, whose largest factorial
 * (a + n2 + n3 + alpha + beta + 1)! is at most WORD_FACTORIALS!: out and
 * *sign as racah_3j_sum gives them, the common denominator L = lcm d_k in
 * *L; false where L leaves its word.
 *
 * With J1 = a, J2 = n2 + alpha, J3 = n3 + beta and N = J1! J2! J3!, each
 * term's denominator is d_k = N / c_k, c_k = C(J1, k) C(J2, n2-k)
 * C(J3, n3-k), so L = N / g with g = gcd c_k, and L * sum (-1)^k / d_k =
 * sum (-1)^k c_k / g.  Neither the gcd nor a division is formed, whose
 * branches a processor cannot foresee: the exponents of each d_k, added
 * from byte rows, give those of L, and sum / g = sum L / N is exact modulo
 * 2^64 on the odd parts, with N's inverse from the factorials' splits. */
inline bool racah_3j_sum_in_bytes(const racah_3j_range &r, uint64_t *out, int *sign, uint64_t *L) {
    const i64 J1 = r.a, J2 = r.n2 + r.alpha, J3 = r.n3 + r.beta;
    int64_t total = 0;
    ubyte_lanes lcm{};
    for (i64 k = r.kmin; k <= r.kmax; ++k) {
        const uint64_t c = binomial(J1, k) * binomial(J2, r.n2 - k) * binomial(J3, r.n3 - k);
        total += is_odd(k) ? -static_cast<int64_t>(c) : static_cast<int64_t>(c);
        const ubyte_lanes d = factorial_exponents(k) + factorial_exponents(r.a - k) +
                              factorial_exponents(r.n2 - k) + factorial_exponents(r.n3 - k) +
                              factorial_exponents(r.alpha + k) + factorial_exponents(r.beta + k);
        lcm = lcm > d ? lcm : d;
    }
    const byte_words l = words_of(lcm);
    if (!words_power_product(l.lo, l.hi, L)) return false;
    *sign = total < 0 ? -1 : 1;
    const uint64_t magnitude = static_cast<uint64_t>(total < 0 ? -total : total);
    const factorial_split &f1 = k_factorial_splits[J1], &f2 = k_factorial_splits[J2],
                          &f3 = k_factorial_splits[J3];
    const int l_twos = static_cast<int>(l.lo & 0xff);
    const int g_twos = f1.twos + f2.twos + f3.twos - l_twos; // of g = N / L
    *out = (magnitude >> g_twos) * (*L >> l_twos) * f1.inverse * f2.inverse * f3.inverse;
    TAVREL_ASSERT(static_cast<u128>(*out) * k_word_factorials[J1] * k_word_factorials[J2] *
                      k_word_factorials[J3] ==
                  static_cast<u128>(magnitude) * *L);
    return true;
}

/* The exponents of the 3j sum's denominators: d0 those of d(kmin), d those
 * of d(kmax) when there is more than one term, lcm (zero on entry) their
 * exponent-wise maximum L over every k.  r is not empty. */
template <typename Vec, typename Lcm>
void racah_3j_denominators(const racah_3j_range &r, Lcm &lcm, Vec &d0, Vec &d) {
    if constexpr (Vec::sparse) {
        d0.zero();
        for (i64 n : {r.kmin, r.a - r.kmin, r.n2 - r.kmin, r.n3 - r.kmin, r.alpha + r.kmin,
                      r.beta + r.kmin})
            d0.mul(n);
        lcm.template raise<1>(d0);
        // d(k) = d(k-1) k (alpha+k) (beta+k) / ((a-k+1) (n2-k+1) (n3-k+1))
        d.copy_from(d0);
        for (i64 k = r.kmin + 1; k <= r.kmax; ++k)
            d.template ratio_step<1>({k, r.alpha + k, r.beta + k},
                                     {r.a - k + 1, r.n2 - k + 1, r.n3 - k + 1}, lcm);
    } else {
        // Six factorial rows cost a compact vector no more than six integer ones.
        for (i64 k = r.kmin; k <= r.kmax; ++k) {
            Vec &v = k == r.kmin ? d0 : d;
            v.zero();
            for (i64 n : {k, r.a - k, r.n2 - k, r.n3 - k, r.alpha + k, r.beta + k}) v.mul(n);
            lcm.template raise<1>(v);
        }
    }
}

/* The Racah sum of a 3j symbol whose selection rules hold, without its
 * prefactor and phase: out = L * |sum|, *sign its sign (+1 for a vanishing
 * sum), lcm the exponents of the common denominator L (zero on
 * entry).  d0 and d hold the first and the current term's denominator;
 * even, odd and term are temporaries.
 *
 * Algorithm: every term's denominator is held factorised and their
 * exponent-wise maximum is L.  Only the first term L / d(kmin) is built from
 * primes; each next one follows by one word multiplication and one exact
 * word division, and even and odd terms go to separate non-negative sums
 * that are subtracted once. */
template <typename Vec, typename Lcm>
[[gnu::always_inline]] inline void racah_3j_sum(const racah_3j_range &r, bigint_t *out, int *sign,
                                                Lcm &lcm, Vec &d0, Vec &d, bigint_t *even,
                                                bigint_t *odd, bigint_t *term, bigint_ws_t *ws) {
    *sign = 1;
    set_zero(even);
    set_zero(odd);
    racah_3j_denominators(r, lcm, d0, d);
    set_prime_powers(term, lcm.len, ws, [&](int i) { return lcm[i] - d0[i]; });
    const auto ratio = [&](i64 k) { return r.ratio(k); };
    // d holds d(kmax) once there is more than one term.
    const auto set_last = [&](bigint_t *x) {
        set_prime_powers(x, lcm.len, ws, [&](int i) { return lcm[i] - d[i]; });
    };
    *sign = alternating_sum(out, even, odd, term, r.kmin, r.kmax, ratio, set_last);
}

// Sums whose terms have at least this many words, with at least this many
// steps left, run from both ends (measured on the 6j and 3j at J >= 100).
constexpr size_t TWO_ENDED_MIN_WORDS = 8;
constexpr i64 TWO_ENDED_MIN_STEPS = 8;

/* The alternating sum of the terms t_first .. t_last, given t_first in term
 * and t_(k+1) = t_k * up / down (an exact division) from ratio(k) = {up,
 * down}: out = |sum of (-1)^k t_k|, its sign returned (+1 for zero).  The
 * terms of even and odd k go to two non-negative sums, subtracted once.
 * While the terms fit a word and the sums two, this runs in machine words;
 * big integers take over from where they stop fitting.
 *
 * Long sums run from both ends once their terms are long: set_last(x) sets
 * x to t_last,
 * and t_(j-1) = t_j * down / up follows from ratio(j - 1), so two chains
 * of dependent word multiplications run side by side and meet in the
 * middle.  out holds the second chain's term until the sums are done. */
template <typename Ratio, typename SetLast>
int alternating_sum(bigint_t *out, bigint_t *even, bigint_t *odd, bigint_t *term, i64 first,
                    i64 last, Ratio ratio, SetLast set_last) {
    i64 k = first;
    if (term->len <= 1) {
        uint64_t t = term->len ? term->words[0] : 0;
        u128 sums[2] = {0, 0};
        sums[k & 1] = t;
        bool fits = true;
        for (; k < last; ++k) {
            const auto [up, down] = ratio(k);
            const u128 p = static_cast<u128>(t) * up;
            const uint64_t hi = static_cast<uint64_t>(p >> 64);
            if (hi >= down) { // the next term needs more than a word
                fits = false;
                break;
            }
            uint64_t rem;
            const uint64_t next = div_word(hi, static_cast<uint64_t>(p), down, &rem);
            u128 &s = sums[(k + 1) & 1];
            if (s + next < s) { // the sum needs more than two words
                fits = false;
                break;
            }
            t = next;
            s += next;
        }
        if (fits) {
            const bool neg = sums[1] > sums[0];
            set_u128(out, neg ? sums[1] - sums[0] : sums[0] - sums[1]);
            return neg ? -1 : 1;
        }
        set_word(term, t); // the state at k: term t_k, the sums up to it
        set_u128(even, sums[0]);
        set_u128(odd, sums[1]);
    } else {
        set_zero(even);
        set_zero(odd);
        bigint_add(is_odd(k) ? odd : even, is_odd(k) ? odd : even, term);
    }
    auto sum_of = [&](i64 n) { return is_odd(n) ? odd : even; };
    // The big-integer steps take long enough for a stop request to be
    // looked at with each.
    auto step = [&](i64 n) {
        poll_stop();
        const auto [up, down] = ratio(n);
        bigint_mul_divexact_add(term, up, down, sum_of(n + 1));
    };
    for (; k < last && (term->len < TWO_ENDED_MIN_WORDS || last - k < TWO_ENDED_MIN_STEPS); ++k)
        step(k);
    i64 j = last; // the second chain's term t_j, when there is one
    if (k < last) {
        set_last(out);
        bigint_add(sum_of(last), sum_of(last), out);
        const i64 mid = k + (last - k) / 2; // the first chain ends at t_mid
        for (; k < mid && j > mid + 1; ++k, --j) {
            poll_stop();
            const auto [up, down] = ratio(k);
            const auto [up_back, down_back] = ratio(j - 1);
            bigint_mul_divexact_add_2(term, up, down, sum_of(k + 1), out, down_back, up_back,
                                      sum_of(j - 1));
        }
        // The pairs have used up the second chain: its floor((last - k - 1) / 2)
        // steps to t_(mid+1) are never more than the first's floor((last - k) / 2).
        TAVREL_ASSERT(j == mid + 1);
        last = mid;
    }
    for (; k < last; ++k) step(k);
    return bigint_sub_signed(out, even, odd);
}

/* The largest factorial argument of a 6j evaluation whose triads hold: the
 * (t+1)! of the last term, min(beta) + 1; every other factorial is smaller. */
inline i64 six_j_largest_factorial(i64 tj1, i64 tj2, i64 tj3, i64 tj4, i64 tj5, i64 tj6) {
    // The quad sums are even and non-negative: halved by a shift.
    return (std::min({tj1 + tj2 + tj4 + tj5, tj2 + tj3 + tj5 + tj6, tj1 + tj3 + tj4 + tj6}) >> 1) +
           1;
}

/* The triad sums alpha_i, the quad sums beta_i and the summation range
 * tmin .. tmax of the Racah sum of a 6j symbol whose four triads hold, over
 * the doubled arguments. */
struct racah_6j_range {
    i64 alpha[4], beta[3], tmin, tmax;
    // Sums of triads and of two triads: even and non-negative, halved by shifts.
    racah_6j_range(i64 tj1, i64 tj2, i64 tj3, i64 tj4, i64 tj5, i64 tj6)
        : alpha{(tj1 + tj2 + tj3) >> 1, (tj1 + tj5 + tj6) >> 1, (tj2 + tj4 + tj6) >> 1,
                (tj3 + tj4 + tj5) >> 1},
          beta{(tj1 + tj2 + tj4 + tj5) >> 1, (tj2 + tj3 + tj5 + tj6) >> 1,
               (tj1 + tj3 + tj4 + tj6) >> 1},
          tmin(*std::max_element(alpha, alpha + 4)), tmax(*std::min_element(beta, beta + 3)) {}
    /* The sum runs in words: its last factorial (tmax+1)! fits them. */
    bool in_words() const { return tmax + 1 <= WORD_FACTORIALS; }
    /* T_{t+1} = T_t (t+2) prod (beta_i - t) / prod (t+1 - alpha_i): {up, down}. */
    std::pair<uint64_t, uint64_t> ratio(i64 t) const {
        return {static_cast<uint64_t>((t + 2) * (beta[0] - t) * (beta[1] - t) * (beta[2] - t)),
                static_cast<uint64_t>((t + 1 - alpha[0]) * (t + 1 - alpha[1]) * (t + 1 - alpha[2]) *
                                      (t + 1 - alpha[3]))};
    }
    /* v = the exponents of the term T_t, all non-negative. */
    template <typename Vec> void term_vector(Vec &v, i64 t) const {
        v.zero();
        for (i64 a : alpha) v.div(t - a);
        for (i64 b : beta) v.div(b - t);
        v.mul(t + 1);
    }
};

/* racah_6j_sum beyond the word range: the first term from primes, the
 * rest by alternating_sum.  Out of line, so that the small symbols' sums
 * inline without it. */
template <typename Vec>
[[gnu::noinline]] void racah_6j_sum_in_primes(const racah_6j_range &r, bigint_t *out, int *sign,
                                              Vec &q0, Vec &q, bigint_t *pos, bigint_t *neg,
                                              bigint_t *term, bigint_ws_t *ws) {
    const i64 tmin = r.tmin, tmax = r.tmax;
    // The term of t, into x.
    const auto set_term = [&](bigint_t *x, Vec &v, i64 t) {
        r.term_vector(v, t);
        set_prime_powers(x, v.len(), ws, [&](int i) {
            TAVREL_ASSERT(v[i] >= 0);
            return v[i];
        });
    };

    set_zero(pos);
    set_zero(neg);
    set_term(term, q0, tmin);
    // The last term holds (tmax+1)!; its predecessors fit the table.
    if (tmax + 1 > MAX_FACTORIAL_ARG) factorial_limit_exceeded(MAX_FACTORIAL_ARG + 1);
    const auto ratio = [&](i64 t) { return r.ratio(t); };
    const auto set_last = [&](bigint_t *x) { set_term(x, q, tmax); };
    *sign = alternating_sum(out, pos, neg, term, tmin, tmax, ratio, set_last);
}

/* The Racah single sum of a 6j symbol whose four triads hold, over the
 * doubled arguments: out = |sum|, *sign its sign.  q0 and q hold the first
 * and, for a long sum run from both ends, the last term; pos, neg and term
 * are temporaries.
 *
 * Algorithm: with the triad sums alpha_i and quad sums beta_i,
 *   R = sum over t of (-1)^t (t+1)! / (prod (t - alpha_i)! prod (beta_i - t)!).
 * The seven denominator arguments add up to t (each j lies in two triads
 * and two quads), so every term is t + 1 times a multinomial coefficient:
 * an integer, and the sum needs no common denominator.  A small symbol's
 * sum runs in words (six_j_sum_in_words); otherwise the first term is
 * built from primes and each next one by one word multiplication and one
 * exact word division. */
template <typename Vec>
[[gnu::always_inline]] inline void
racah_6j_sum(i64 tj1, i64 tj2, i64 tj3, i64 tj4, i64 tj5, i64 tj6, bigint_t *out, int *sign,
             Vec &q0, Vec &q, bigint_t *pos, bigint_t *neg, bigint_t *term, bigint_ws_t *ws) {
    const racah_6j_range r(tj1, tj2, tj3, tj4, tj5, tj6);
    if (r.in_words())
        *sign = six_j_sum_in_words(r.alpha, r.beta, r.tmin, r.tmax, out);
    else
        racah_6j_sum_in_primes(r, out, sign, q0, q, pos, neg, term, ws);
}

__extension__ typedef __int128 i128;

/* A sum that changes sign along a recurrence: sign * mag, sign +1 for zero. */
struct signed_sum {
    bigint_t *mag;
    int sign;
};

/* The 6j Racah sum of {x j2 j3; l1 l2 l3} (doubled arguments) as a
 * function R(x) of its first argument: out and sign of racah_6j_sum, which
 * the 6j symmetries leave alone, so any of the symbol's six arguments can
 * be put first.  With xx = x(x+2), jjk = jk(jk+2) and llk = lk(lk+2), the
 * 6j symbol's three-term recurrence in one argument, cleared of its roots
 * and doubled, reads
 *   x p(x) R(x+2) + 2 (x+1) f(x) R(x) + (x+2) q(x) R(x-2) = 0,
 *   p(x) = (x+2+j2-j3) (x+2-j2+j3) (x+2+l2-l3) (x+2-l2+l3),
 *   q(x) = (j2+j3+2-x) (j2+j3+2+x) (l2+l3+2-x) (l2+l3+2+x),
 *   f(x) = xx (jj2+jj3-xx) + ll2 (xx+jj2-jj3) + ll3 (xx-jj2+jj3) - 2 xx ll1,
 * R = 0 beyond the x whose triads hold.  Over that range p > 0, so for
 * x > 0 R(x+2) follows from R(x) and R(x-2) by an exact division. */
struct six_j_in_x {
    i64 j2, j3, l1, l2, l3;

    /* The lowest x of the range, where R(x-2) = 0. */
    i64 lowest() const { return std::max(abs64(j2 - j3), abs64(l2 - l3)); }
    /* What R depends on besides x: two symbols with the same key have the same R. */
    std::array<i64, 6> key() const {
        const auto sorted = [](i64 u, i64 v) { return std::pair{std::min(u, v), std::max(u, v)}; };
        const auto [a, b] = sorted(j2 + j3, l2 + l3);
        const auto [c, d] = sorted(l1 + j2 + l3, l1 + l2 + j3);
        const auto [e, g] = sorted(j2 + l1 + l2, j3 + l1 + l3);
        return {a, b, c, d, e, g};
    }
    /* *out = R(x) by its alternating sum, the temporaries as racah_6j_sum's. */
    template <typename Vec>
    void direct(i64 x, signed_sum *out, Vec &q0, Vec &q, bigint_t *pos, bigint_t *neg,
                bigint_t *term, bigint_ws_t *ws) const {
        racah_6j_sum(x, j2, j3, l1, l2, l3, out->mag, &out->sign, q0, q, pos, neg, term, ws);
    }
    /* *next = R(x+2) from cur = R(x) and prev = R(x-2), for x > 0 on the
     * range with x+2 on it too; a and b are temporaries, next may be prev. */
    void step(i64 x, signed_sum prev, signed_sum cur, signed_sum *next, bigint_t *a,
              bigint_t *b) const;
};

/* r = a * c, r distinct from a. */
inline void mul_u128_into(bigint_t *r, const bigint_t *a, u128 c) {
    const size_t n = a->len;
    if (n == 0 || c == 0) {
        set_zero(r);
        return;
    }
    if (r->cap < n + 2) bigint_reserve(r, n + 2);
    const uint64_t hi = static_cast<uint64_t>(c >> 64);
    r->words[n] = words::mul_1(r->words, a->words, n, static_cast<uint64_t>(c));
    r->words[n + 1] = hi ? words::addmul_1(r->words + 1, a->words, n, hi) : 0;
    r->len = words::normalised_length(r->words, n + 2);
}

inline void six_j_in_x::step(i64 x, signed_sum prev, signed_sum cur, signed_sum *next, bigint_t *a,
                             bigint_t *b) const {
    TAVREL_ASSERT(x > 0 && x >= lowest());
    const i128 xx = x * (x + 2), jj2 = j2 * (j2 + 2), jj3 = j3 * (j3 + 2);
    const i128 ll1 = l1 * (l1 + 2), ll2 = l2 * (l2 + 2), ll3 = l3 * (l3 + 2);
    const i128 f =
        xx * (jj2 + jj3 - xx) + ll2 * (xx + jj2 - jj3) + ll3 * (xx - jj2 + jj3) - 2 * xx * ll1;
    // Every factor is below 2^16 (the triads' sums are bounded by the
    // factorial table), so p and q fit a word.
    const uint64_t p = static_cast<uint64_t>((x + 2 + j2 - j3) * (x + 2 - j2 + j3)) *
                       static_cast<uint64_t>((x + 2 + l2 - l3) * (x + 2 - l2 + l3));
    const uint64_t q = static_cast<uint64_t>((j2 + j3 + 2 - x) * (j2 + j3 + 2 + x)) *
                       static_cast<uint64_t>((l2 + l3 + 2 - x) * (l2 + l3 + 2 + x));
    const i128 c_cur = 2 * (x + 1) * f;
    mul_u128_into(a, cur.mag, static_cast<u128>(c_cur < 0 ? -c_cur : c_cur));
    mul_u128_into(b, prev.mag, static_cast<u128>(x + 2) * q);
    // a, b = |c_cur R(x)|, |c_prev R(x-2)| with signs sa, sb; R(x+2) = -(sa a + sb b) / (x p).
    const int sa = c_cur < 0 ? -cur.sign : cur.sign, sb = prev.sign;
    int s = sa;
    if (sa == sb)
        bigint_add(a, a, b);
    else
        s = sa * bigint_sub_signed(a, a, b);
    bigint_div_u64_exact(a, a, p);
    bigint_div_u64_exact(next->mag, a, static_cast<uint64_t>(x));
    next->sign = bigint_is_zero(next->mag) ? 1 : -s;
}

} // namespace tavrel

#endif
