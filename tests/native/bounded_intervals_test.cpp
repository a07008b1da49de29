// The bounded path's intervals against exact values in GMP: every
// bounded_real a product, a chain of ratios, a prime power product or a
// prefactor forms must hold m 2^e <= x <= m 2^e (1 - 2^-P)^-cuts for its
// exact x, and every decided bounded_sum |sum - d 2^low| <= err 2^low, on
// random operands and on the Racah sums of random 3j and 6j symbols, and
// on binomial sums whose cancellation is known in closed form.  The
// rounded results alone would not show a cut left out of the count.
//
//   TAVREL_TEST_SEED, TAVREL_TEST_SCALE (count) set the random cases.
#include "gmp_exact.h"

#include "bounded.h"
#include "racah_sums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tavrel;
using gmp_exact::pow2;
using gmp_exact::pow2q;
using gmp_exact::scaled;
using gmp_exact::seed;

mpz_class to_mpz(const uint64_t *w, int n) {
    mpz_class z;
    mpz_import(z.get_mpz_t(), static_cast<size_t>(n), -1, sizeof(uint64_t), 0, 0, w);
    return z;
}
mpz_class mpz_of(uint64_t w) {
    return to_mpz(&w, 1);
}
mpz_class factorial(long n) {
    mpz_class f;
    mpz_fac_ui(f.get_mpz_t(), static_cast<unsigned long>(n));
    return f;
}

/* Whether x holds exact as its interval claims, decided exactly.  With
 * q = 2^-P and r = (m 2^e) / exact, the upper end is r >= (1 - q)^cuts;
 * 1 - c q <= (1 - q)^c <= 1 - c q + c (c - 1) / 2 q^2 settles nearly every
 * case, the powers themselves the rest. */
testing::AssertionResult holds(const bounded_real &x, const mpq_class &exact) {
    if (x.pending != 1) return testing::AssertionFailure() << "pending factors " << x.pending;
    if (x.n < 1 || x.n > x.words || x.m[x.n - 1] == 0)
        return testing::AssertionFailure() << "n = " << x.n << " of " << x.words << " words";
    if (x.cuts != 0 && x.n != x.words)
        return testing::AssertionFailure()
               << x.cuts << " cuts in " << x.n << " of " << x.words << " words";
    const mpq_class v = mpq_class(to_mpz(x.m, x.n)) * pow2q(x.e);
    const auto show = [&] {
        std::ostringstream os;
        os << "m = 0x" << to_mpz(x.m, x.n).get_str(16) << ", e = " << x.e << ", cuts " << x.cuts
           << ", words " << x.words << "; exact = " << exact.get_str(16);
        return os.str();
    };
    if (v > exact) return testing::AssertionFailure() << "above the exact value: " << show();
    const long P = 64L * (x.words - 1);
    const mpz_class c = mpz_of(x.cuts);
    if (x.cuts == 0)
        return v == exact ? testing::AssertionSuccess()
                          : testing::AssertionFailure() << "inexact without a cut: " << show();
    mpq_class r = v / exact;
    r.canonicalize();
    const mpq_class q = pow2q(-P);
    if (r >= 1 - c * q + mpq_class(c * (c - 1), 2) * q * q) return testing::AssertionSuccess();
    if (r >= 1 - c * q) {
        // r.num 2^(P c) >= r.den (2^P - 1)^c.
        mpz_class lhs = r.get_num(), rhs, base = pow2(static_cast<unsigned long>(P)) - 1;
        mpz_mul_2exp(lhs.get_mpz_t(), lhs.get_mpz_t(), static_cast<mp_bitcnt_t>(P) * x.cuts);
        mpz_pow_ui(rhs.get_mpz_t(), base.get_mpz_t(), x.cuts);
        if (lhs >= rhs * r.get_den()) return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "more cut than the count allows: " << show();
}

struct rng {
    std::mt19937_64 g;
    explicit rng(unsigned s) : g(s) {}
    uint64_t upto(uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n)(g); }
    int between(int lo, int hi) {
        return lo + static_cast<int>(upto(static_cast<uint64_t>(hi - lo)));
    }
    /* A word factor >= 1 of a random kind: small, full, a power of two,
     * one with its top bit set, one below a power of two. */
    uint64_t word() {
        switch (upto(5)) {
        case 0:
            return 1 + upto(1000);
        case 1:
            return g() | 1;
        case 2:
            return uint64_t{1} << upto(63);
        case 3:
            return g() | uint64_t{1} << 63;
        case 4:
            return (uint64_t{1} << (1 + upto(62))) - 1;
        default:
            return 1 + (g() >> upto(63));
        }
    }
};

std::string where(const std::string &what, int step) {
    std::ostringstream os;
    os << what << ", step " << step << " (seed " << seed() << ")";
    return os.str();
}

// Chains of products by words and prime powers and of ratios, checked after
// every step, at precisions from the smallest to the largest.
TEST(BoundedReal, ChainsHoldTheirExactValues) {
    rng r(seed());
    for (int chain = 0; chain < scaled(40); ++chain) {
        const int words = std::array<int, 6>{2, 2, 3, 5, 17, BOUNDED_MAX_WORDS}[chain % 6];
        const int steps = words > 20 ? 120 : 300;
        bounded_real x(words);
        mpq_class exact = 1;
        std::ostringstream what;
        what << "chain " << chain << ", " << words << " words";
        for (int step = 0; step < steps; ++step) {
            switch (r.upto(3)) {
            case 0: { // a few words, folded into pending
                for (int k = 0, n = r.between(1, 4); k < n; ++k) {
                    const uint64_t w = r.word();
                    x.mul_word(w);
                    exact *= mpz_of(w);
                }
                x.flush();
                break;
            }
            case 1: { // a prime power, at times beyond a word
                const int i = r.upto(3) == 0 ? 0 : r.between(0, 300);
                const int k = r.between(1, r.upto(1) ? 8 : 200);
                x.mul_prime_power(i, k);
                mpz_class pk;
                mpz_ui_pow_ui(pk.get_mpz_t(), static_cast<unsigned long>(g_primes[i]),
                              static_cast<unsigned long>(k));
                exact *= pk;
                x.flush();
                break;
            }
            default: { // a ratio, growing or shrinking
                const uint64_t up = r.word(), down = r.word();
                x.mul_ratio(up, down);
                exact *= mpq_class(mpz_of(up), mpz_of(down));
                exact.canonicalize();
                break;
            }
            }
            ASSERT_TRUE(holds(x, exact)) << where(what.str(), step);
        }
    }
}

// The two chains of bounded_mul_ratio_2, interleaved, as mul_ratio each.
TEST(BoundedReal, TwoChainsHoldTheirExactValues) {
    rng r(seed() + 1);
    for (int chain = 0; chain < scaled(20); ++chain) {
        const int words = r.between(2, 40);
        bounded_real a(words), b(words);
        mpq_class xa = 1, xb = 1;
        for (int k = 0; k < 3; ++k) {
            const uint64_t w = r.word(), v = r.word();
            a.mul_word(w);
            b.mul_word(v);
            xa *= mpz_of(w);
            xb *= mpz_of(v);
        }
        a.flush();
        b.flush();
        std::ostringstream what;
        what << "chain " << chain << ", " << words << " words";
        for (int step = 0; step < 150; ++step) {
            const uint64_t ua = r.word(), da = r.word(), ub = r.word(), db = r.word();
            bounded_mul_ratio_2(a, ua, da, b, ub, db);
            xa *= mpq_class(mpz_of(ua), mpz_of(da));
            xb *= mpq_class(mpz_of(ub), mpz_of(db));
            xa.canonicalize();
            xb.canonicalize();
            ASSERT_TRUE(holds(a, xa)) << where(what.str() + ", first", step);
            ASSERT_TRUE(holds(b, xb)) << where(what.str() + ", second", step);
        }
    }
}

/* An exponent vector as bounded_prefactor reads one. */
struct exponents {
    std::vector<int> e;
    int len() const { return static_cast<int>(e.size()); }
    int operator[](int i) const { return e[static_cast<size_t>(i)]; }
};

mpz_class prime_product(const std::vector<int> &e) {
    mpz_class x = 1, pk;
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i] > 0) {
            mpz_ui_pow_ui(pk.get_mpz_t(), static_cast<unsigned long>(g_primes[i]),
                          static_cast<unsigned long>(e[i]));
            x *= pk;
        }
    return x;
}

std::string show(const std::vector<int> &e) {
    std::ostringstream os;
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i] != 0) os << g_primes[i] << "^" << e[i] << " ";
    return os.str();
}

/* Exponents over the first count primes, zero at random places, with
 * magnitudes up to most and negative ones where signed. */
std::vector<int> random_exponents(rng &r, int count, int most, bool signed_ones) {
    std::vector<int> e(static_cast<size_t>(count));
    for (int &x : e) {
        if (r.upto(2) == 0) continue;
        x = r.between(0, r.upto(3) == 0 ? most : 3);
        if (signed_ones && r.upto(1)) x = -x;
    }
    return e;
}

TEST(BoundedPrimePowers, HoldTheirProducts) {
    rng r(seed() + 2);
    for (int c = 0; c < scaled(200); ++c) {
        const int words = r.between(2, 12);
        const std::vector<int> e = random_exponents(r, r.between(1, 250), 120, true);
        const bounded_real x =
            bounded_prime_powers(words, static_cast<int>(e.size()), [&](int i) { return e[i]; });
        ASSERT_TRUE(holds(x, mpq_class(prime_product(e))))
            << words << " words of " << show(e) << " (seed " << seed() << ")";
    }
}

// num, den, sqrt_num and sqrt_den of the square-root split, den with its
// extra factors, and the split after sqrt(n) joins it.
TEST(BoundedPrefactor, HoldsTheSplit) {
    rng r(seed() + 3);
    for (int c = 0; c < scaled(200); ++c) {
        exponents f{random_exponents(r, r.between(1, 200), 300, true)};
        std::vector<int> extra = random_exponents(r, r.upto(2) ? 0 : r.between(1, 220), 40, false);
        bounded_prefactor pre(f, static_cast<int>(extra.size()), [&](int i) { return extra[i]; });
        std::vector<int> num, den, sqrt_num, sqrt_den;
        for (size_t i = 0; i < std::max(f.e.size(), extra.size()); ++i) {
            const int e = i < f.e.size() ? f.e[i] : 0, x = i < extra.size() ? extra[i] : 0;
            num.push_back(e > 0 ? e / 2 : 0);
            den.push_back((e < 0 ? -e / 2 : 0) + x);
            sqrt_num.push_back(e > 0 ? e % 2 : 0);
            sqrt_den.push_back(e < 0 ? -e % 2 : 0);
        }
        mpz_class n_num = prime_product(num), n_sqrt_num = prime_product(sqrt_num);
        const std::string what = "f = " + show(f.e) + ", extra den " + show(extra) + " (seed " +
                                 std::to_string(seed()) + ")";
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(holds(pre.num, mpq_class(n_num))) << "num of " << what;
            ASSERT_TRUE(holds(pre.den, mpq_class(prime_product(den)))) << "den of " << what;
            ASSERT_TRUE(holds(pre.sqrt_num, mpq_class(n_sqrt_num))) << "sqrt_num of " << what;
            ASSERT_TRUE(holds(pre.sqrt_den, mpq_class(prime_product(sqrt_den))))
                << "sqrt_den of " << what;
            // sqrt(s^2 t), t square-free: s to num, t to sqrt_num.
            const int n = r.between(1, 1 << 20);
            pre.mul_sqrt_int(n);
            int s = 1, t = n;
            for (int p = 2; p * p <= t; ++p)
                while (t % (p * p) == 0) {
                    t /= p * p;
                    s *= p;
                }
            n_num *= s;
            n_sqrt_num *= t;
        }
    }
}

/* An alternating sum's exact terms, for the sums below: t[k - first]. */
struct exact_sum {
    long first, last;
    std::vector<mpz_class> t;
    mpz_class value() const {
        mpz_class s = 0;
        for (long k = first; k <= last; ++k)
            s += (k & 1) ? mpz_class(-t[static_cast<size_t>(k - first)])
                         : t[static_cast<size_t>(k - first)];
        return s;
    }
};

/* d as an integer, from even - odd over n words. */
mpz_class signed_difference(const uint64_t *even, const uint64_t *odd, int n) {
    return to_mpz(even, n) - to_mpz(odd, n);
}

/* Whether a decided sum's interval holds the exact sum, and its split the
 * exact sum's rounding to double. */
testing::AssertionResult sum_holds(const bounded_sum &s, const mpz_class &exact) {
    bounded_sum::bounds b;
    if (!s.decided_bounds(&b)) return testing::AssertionSuccess();
    const mpz_class d = signed_difference(b.even, b.odd, b.n), err = to_mpz(b.err, b.n);
    const mpq_class off = mpq_class(exact) - mpq_class(d) * pow2q(b.low);
    if (abs(off) > mpq_class(err) * pow2q(b.low))
        return testing::AssertionFailure()
               << "the exact sum lies " << mpq_class(abs(off) / pow2q(b.low)).get_d()
               << " units of 2^" << b.low << " from d, err " << err.get_d();
    split_int<double> sp;
    int sign;
    if (!s.split(&sp, &sign)) return testing::AssertionSuccess();
    if (sign != (exact < 0 ? -1 : 1)) return testing::AssertionFailure() << "sign " << sign;
    // |exact| rounded to 53 bits, ties to even: mantissa * 2^shift.
    const mpz_class a = abs(exact);
    const long bits = static_cast<long>(mpz_sizeinbase(a.get_mpz_t(), 2));
    const long shift = std::max(0L, bits - 53);
    mpz_class mant = a >> static_cast<mp_bitcnt_t>(shift);
    const mpz_class rest = a - (mant << static_cast<mp_bitcnt_t>(shift));
    const mpz_class half = shift > 0 ? pow2(static_cast<unsigned long>(shift - 1)) : mpz_class(0);
    if (shift > 0 && (rest > half || (rest == half && mpz_odd_p(mant.get_mpz_t())))) ++mant;
    int ex;
    const double m = std::frexp(mant.get_d(), &ex);
    if (sp.m != m || static_cast<long>(sp.e) != ex + shift)
        return testing::AssertionFailure()
               << "split " << sp.m << " 2^" << sp.e << ", rounded " << m << " 2^" << ex + shift;
    return testing::AssertionSuccess();
}

/* The exponent of p in n!. */
int legendre(long n, long p) {
    int e = 0;
    for (long q = p; q <= n; q *= p) e += static_cast<int>(n / q);
    return e;
}
/* The exponents of a product of factorials over the primes up to top. */
std::vector<int> factorial_exponents_of(const std::vector<long> &args, long top) {
    std::vector<int> e;
    for (int i = 0; g_primes[i] <= top; ++i) {
        int s = 0;
        for (long n : args) s += legendre(n, g_primes[i]);
        e.push_back(s);
    }
    return e;
}

/* A doubled c forming a triad with a and b. */
int third(rng &r, int a, int b) {
    return std::abs(a - b) + 2 * static_cast<int>(r.upto(static_cast<uint64_t>(std::min(a, b))));
}

// The 3j form's sum as bounded_3j sets it up, L / d(k) with L the lcm of
// the denominators, against the Racah sum in GMP.
TEST(BoundedSum, ThreeJRacahSumsHoldTheirExactValues) {
    rng r(seed() + 4);
    int decided = 0;
    for (int c = 0; c < scaled(150); ++c) {
        int j1, j2, j3, m1, m2;
        do {
            j1 = r.between(100, 700);
            j2 = r.between(100, 700);
            j3 = third(r, j1, j2);
            m1 = -j1 + 2 * static_cast<int>(r.upto(static_cast<uint64_t>(j1)));
            m2 = -j2 + 2 * static_cast<int>(r.upto(static_cast<uint64_t>(j2)));
        } while ((j1 + j2 + j3) % 2 || std::abs(m1 + m2) > j3 || (m1 == 0 && m2 == 0));
        std::ostringstream what;
        what << "3j doubled (" << j1 << " " << j2 << " " << j3 << "; " << m1 << " " << m2 << " "
             << -m1 - m2 << ") (seed " << seed() << ")";
        const auto args = [&](long k) {
            return std::vector<long>{k,
                                     (j1 + j2 - j3) / 2 - k,
                                     (j1 - m1) / 2 - k,
                                     (j2 + m2) / 2 - k,
                                     (j3 - j2 + m1) / 2 + k,
                                     (j3 - j1 - m2) / 2 + k};
        };
        long kmin = 0, kmax = 0;
        while (std::min(args(kmin)[4], args(kmin)[5]) < 0) ++kmin;
        kmax = kmin;
        while (std::min({args(kmax + 1)[1], args(kmax + 1)[2], args(kmax + 1)[3]}) >= 0) ++kmax;
        const racah_3j_range range(j1, j2, j3, m1, m2);
        ASSERT_EQ(range.kmin, kmin) << what.str();
        ASSERT_EQ(range.kmax, kmax) << what.str();
        const long top = (j1 + j2 + j3) / 2 + 1;
        std::vector<int> lcm = factorial_exponents_of(args(kmin), top);
        for (long k = kmin + 1; k <= kmax; ++k) {
            const std::vector<int> d = factorial_exponents_of(args(k), top);
            for (size_t i = 0; i < lcm.size(); ++i) lcm[i] = std::max(lcm[i], d[i]);
        }
        const mpz_class L = prime_product(lcm);
        exact_sum s{kmin, kmax, {}};
        for (long k = kmin; k <= kmax; ++k) {
            mpz_class d = 1;
            for (long n : args(k)) d *= factorial(n);
            ASSERT_TRUE(mpz_divisible_p(L.get_mpz_t(), d.get_mpz_t())) << what.str();
            s.t.push_back(L / d);
        }
        const auto set_at = [&](long k) {
            std::vector<int> e = factorial_exponents_of(args(k), top);
            for (size_t i = 0; i < e.size(); ++i) e[i] = lcm[i] - e[i];
            return [e](bounded_real *x) {
                *x = bounded_prime_powers(x->words, static_cast<int>(e.size()),
                                          [&](int i) { return e[static_cast<size_t>(i)]; });
            };
        };
        const mpz_class exact = s.value();
        // A guess of log2 |sum| too high at times, so that retries run.
        const double guess = static_cast<double>(mpz_sizeinbase(exact.get_mpz_t(), 2)) +
                             (r.upto(2) == 0 ? 300.0 : 0.0);
        const bounded_sum sum(
            kmin, kmax, set_at(kmin), set_at(kmax), [&](i64 k) { return range.ratio(k); }, guess);
        bounded_sum::bounds b;
        decided += sum.decided_bounds(&b);
        ASSERT_TRUE(sum_holds(sum, exact)) << what.str();
    }
    EXPECT_GT(decided, 0) << "no sum decided: nothing was checked";
}

// The 6j form's sum, integer terms (t+1)! / (prod (t - alpha)! prod (beta -
// t)!), against the Racah sum in GMP.
TEST(BoundedSum, SixJRacahSumsHoldTheirExactValues) {
    rng r(seed() + 5);
    int decided = 0;
    for (int c = 0; c < scaled(100); ++c) {
        int a, b, cc, d, e, f;
        for (;;) {
            a = r.between(100, 600), b = r.between(100, 600), cc = third(r, a, b);
            d = r.between(100, 600), e = third(r, cc, d), f = third(r, a, e);
            const int t[4][3] = {{a, b, cc}, {a, e, f}, {b, d, f}, {cc, d, e}};
            bool ok = true;
            for (const auto &x : t)
                ok = ok && (x[0] + x[1] + x[2]) % 2 == 0 && std::abs(x[0] - x[1]) <= x[2] &&
                     x[2] <= x[0] + x[1];
            if (ok) break;
        }
        std::ostringstream what;
        what << "6j doubled {" << a << " " << b << " " << cc << "; " << d << " " << e << " " << f
             << "} (seed " << seed() << ")";
        const long alpha[4] = {(a + b + cc) / 2, (a + e + f) / 2, (b + d + f) / 2,
                               (cc + d + e) / 2};
        const long beta[3] = {(a + b + d + e) / 2, (b + cc + e + f) / 2, (a + cc + d + f) / 2};
        const long tmin = *std::max_element(alpha, alpha + 4),
                   tmax = *std::min_element(beta, beta + 3);
        const racah_6j_range range(a, b, cc, d, e, f);
        ASSERT_EQ(range.tmin, tmin) << what.str();
        ASSERT_EQ(range.tmax, tmax) << what.str();
        const auto denominators = [&](long t) {
            std::vector<long> v;
            for (long x : alpha) v.push_back(t - x);
            for (long x : beta) v.push_back(x - t);
            return v;
        };
        exact_sum s{tmin, tmax, {}};
        for (long t = tmin; t <= tmax; ++t) {
            mpz_class den = 1;
            for (long n : denominators(t)) den *= factorial(n);
            const mpz_class num = factorial(t + 1);
            ASSERT_TRUE(mpz_divisible_p(num.get_mpz_t(), den.get_mpz_t())) << what.str();
            s.t.push_back(num / den);
        }
        const auto set_at = [&](long t) {
            const std::vector<int> up = factorial_exponents_of({t + 1}, tmax + 1);
            std::vector<int> ex = factorial_exponents_of(denominators(t), tmax + 1);
            for (size_t i = 0; i < ex.size(); ++i) ex[i] = up[i] - ex[i];
            return [ex](bounded_real *x) {
                *x = bounded_prime_powers(x->words, static_cast<int>(ex.size()),
                                          [&](int i) { return ex[static_cast<size_t>(i)]; });
            };
        };
        const mpz_class exact = s.value();
        const double guess = static_cast<double>(mpz_sizeinbase(exact.get_mpz_t(), 2)) +
                             (r.upto(2) == 0 ? 300.0 : 0.0);
        const bounded_sum sum(
            tmin, tmax, set_at(tmin), set_at(tmax), [&](i64 t) { return range.ratio(t); }, guess);
        bounded_sum::bounds bd;
        decided += sum.decided_bounds(&bd);
        ASSERT_TRUE(sum_holds(sum, exact)) << what.str();
    }
    EXPECT_GT(decided, 0) << "no sum decided: nothing was checked";
}

// sum over k of (-1)^k C(n, k) u^k w^(n-k) = (w - u)^n: with u near w the
// sum cancels all but a few of its bits, and the attempts must widen.
TEST(BoundedSum, BinomialSumsHoldTheirClosedForms) {
    rng r(seed() + 6);
    int decided = 0;
    for (int c = 0; c < scaled(400); ++c) {
        const long n = r.between(1, 90);
        const int bits = r.between(2, 44);
        const uint64_t w = (uint64_t{1} << (bits - 1)) | r.upto((uint64_t{1} << (bits - 1)) - 1);
        const uint64_t gap = r.upto(2) == 0 ? r.upto(w - 1) : r.upto(std::min<uint64_t>(w - 1, 3));
        const uint64_t u = w - gap;
        std::ostringstream what;
        what << "n " << n << ", u " << u << ", w " << w << " (seed " << seed() << ")";
        const auto power = [](uint64_t base, long k) {
            return [base, k](bounded_real *x) {
                bounded_real t(x->words);
                for (long i = 0; i < k; ++i) t.mul_word(base);
                t.flush();
                *x = t;
            };
        };
        mpz_class exact;
        mpz_ui_pow_ui(exact.get_mpz_t(), gap, static_cast<unsigned long>(n));
        const bounded_sum sum(
            0, n, power(w, n), power(u, n),
            [&](i64 k) {
                return std::pair<uint64_t, uint64_t>{static_cast<uint64_t>(n - k) * u,
                                                     static_cast<uint64_t>(k + 1) * w};
            },
            static_cast<double>(n) * std::log2(static_cast<double>(std::max<uint64_t>(gap, 1))));
        bounded_sum::bounds b;
        decided += sum.decided_bounds(&b);
        ASSERT_TRUE(sum_holds(sum, exact)) << what.str();
    }
    EXPECT_GT(decided, 0) << "no sum decided: nothing was checked";
}

/* Whether a sum is decided and its interval holds an exact rational sum. */
testing::AssertionResult decided_sum_holds(const bounded_sum &s, const mpq_class &exact) {
    bounded_sum::bounds b;
    if (!s.decided_bounds(&b)) return testing::AssertionFailure() << "undecided";
    const mpz_class d = signed_difference(b.even, b.odd, b.n), err = to_mpz(b.err, b.n);
    mpq_class off = (exact - mpq_class(d) * pow2q(b.low)) / pow2q(b.low);
    off.canonicalize();
    if (abs(off) > err)
        return testing::AssertionFailure() << "the exact sum lies " << off.get_d() << " units of 2^"
                                           << b.low << " from d, err " << err.get_d();
    return testing::AssertionSuccess();
}

// Exact terms t_k = t_0 (up / 2^s)^k, t_0 three odd words and up 1 or 3, no
// cut in any term where up is 1: the later terms fall below the
// accumulators' last place, and only the units counted for what they lose
// widen the interval.
TEST(BoundedSum, TermsBelowTheLastPlaceAreCounted) {
    rng r(seed() + 7);
    for (int c = 0; c < scaled(200); ++c) {
        const uint64_t w[3] = {r.g() | 1, r.g() | 1, (r.g() >> r.upto(40)) | 1};
        const uint64_t up = r.upto(1) ? 3 : 1, down = uint64_t{1} << r.between(20, 63);
        const long last = r.between(1, 40);
        std::ostringstream what;
        what << "t_0 = " << w[0] << " * " << w[1] << " * " << w[2] << ", ratio " << up << " / "
             << down << ", " << last + 1 << " terms (seed " << seed() << ")";
        const auto term = [&](long k) {
            return [&, k](bounded_real *x) {
                bounded_real t(x->words);
                for (uint64_t f : w) t.mul_word(f);
                t.flush();
                for (long i = 0; i < k; ++i) t.mul_ratio(up, down);
                *x = t;
            };
        };
        mpq_class exact = 0, t = mpq_class(mpz_of(w[0]) * mpz_of(w[1]) * mpz_of(w[2]));
        const mpq_class ratio(mpz_of(up), mpz_of(down));
        for (long k = 0; k <= last; ++k, t *= ratio) exact += k & 1 ? mpq_class(-t) : t;
        const bounded_sum sum(
            0, last, term(0), term(last),
            [&](i64) { return std::pair<uint64_t, uint64_t>{up, down}; },
            std::log2(mpq_class(abs(exact)).get_d()));
        ASSERT_TRUE(decided_sum_holds(sum, exact)) << what.str();
    }
}

} // namespace
