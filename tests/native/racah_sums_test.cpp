// The Racah sums of racah_sums.h against the plain Racah formulas in GMP
// fractions: the 3j sum in words (with its gcd) and in bytes (with its
// exponent rows), the 6j sum in words, and the general sums over the
// compact and the wide exponent vectors, the 6j's from primes and from
// both ends; on random symbols, single-term ranges and the largest symbols
// of each form.
//
//   TAVREL_TEST_SEED, TAVREL_TEST_SCALE (count) set the random cases.
#include "gmp_exact.h"

#include "racah_sums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tavrel;
using gmp_exact::from_bigint;
using gmp_exact::pow2;
using gmp_exact::scaled;
using gmp_exact::seed;

mpz_class factorial(long n) {
    mpz_class f;
    mpz_fac_ui(f.get_mpz_t(), static_cast<unsigned long>(n));
    return f;
}
mpz_class mpz_of(u128 v) {
    const uint64_t w[2] = {static_cast<uint64_t>(v), static_cast<uint64_t>(v >> 64)};
    mpz_class z;
    mpz_import(z.get_mpz_t(), 2, -1, sizeof(uint64_t), 0, 0, w);
    return z;
}
/* The product of g_primes[i]^e[i] over i < len, e >= 0. */
template <typename Exponents> mpz_class prime_product(const Exponents &e, int len) {
    mpz_class x = 1, pk;
    for (int i = 0; i < len; ++i) {
        EXPECT_GE(e[i], 0);
        mpz_ui_pow_ui(pk.get_mpz_t(), static_cast<unsigned long>(g_primes[i]),
                      static_cast<unsigned long>(e[i]));
        x *= pk;
    }
    return x;
}

/* A doubled 3j symbol (j1 j2 j3; m1 m2 -m1-m2) that obeys the selection rules. */
struct three_j {
    long j1, j2, j3, m1, m2;
    std::string show() const {
        std::ostringstream os;
        os << "3j doubled (" << j1 << " " << j2 << " " << j3 << "; " << m1 << " " << m2 << " "
           << -m1 - m2 << ") (seed " << seed() << ")";
        return os.str();
    }
    /* The six factorial arguments of the term of k. */
    std::array<long, 6> args(long k) const {
        return {k,
                (j1 + j2 - j3) / 2 - k,
                (j1 - m1) / 2 - k,
                (j2 + m2) / 2 - k,
                (j3 - j2 + m1) / 2 + k,
                (j3 - j1 - m2) / 2 + k};
    }
};

/* Racah's 3j sum, sum over k of (-1)^k / d_k, and L = lcm d_k. */
struct exact_3j_sum {
    mpq_class sum = 0;
    mpz_class L = 1;
    long kmin = 0, kmax = -1;
    explicit exact_3j_sum(const three_j &s) {
        for (long k = 0; k <= s.j1 + s.j2 + s.j3; ++k) {
            const auto a = s.args(k);
            if (*std::min_element(a.begin(), a.end()) < 0) continue;
            if (kmax < kmin) kmin = k;
            kmax = k;
            mpz_class d = 1;
            for (long n : a) d *= factorial(n);
            sum += mpq_class(k % 2 ? -1 : 1, d);
            mpz_lcm(L.get_mpz_t(), L.get_mpz_t(), d.get_mpz_t());
        }
        sum.canonicalize();
    }
    /* L |sum|, an integer. */
    mpz_class scaled_magnitude() const {
        const mpq_class x = abs(sum) * L;
        EXPECT_EQ(x.get_den(), 1);
        return x.get_num();
    }
    int sign() const { return sum < 0 ? -1 : 1; }
};

/* A doubled 6j symbol whose four triads hold. */
struct six_j {
    long a, b, c, d, e, f;
    std::string show() const {
        std::ostringstream os;
        os << "6j doubled {" << a << " " << b << " " << c << "; " << d << " " << e << " " << f
           << "} (seed " << seed() << ")";
        return os.str();
    }
};

/* Racah's 6j sum, sum over t of (-1)^t (t+1)! / (prod (t - alpha)! prod (beta - t)!). */
struct exact_6j_sum {
    mpz_class sum = 0;
    long tmin, tmax;
    explicit exact_6j_sum(const six_j &s) {
        const long alpha[4] = {(s.a + s.b + s.c) / 2, (s.a + s.e + s.f) / 2, (s.b + s.d + s.f) / 2,
                               (s.c + s.d + s.e) / 2};
        const long beta[3] = {(s.a + s.b + s.d + s.e) / 2, (s.b + s.c + s.e + s.f) / 2,
                              (s.a + s.c + s.d + s.f) / 2};
        tmin = *std::max_element(alpha, alpha + 4);
        tmax = *std::min_element(beta, beta + 3);
        for (long t = tmin; t <= tmax; ++t) {
            mpz_class den = 1;
            for (long x : alpha) den *= factorial(t - x);
            for (long x : beta) den *= factorial(x - t);
            const mpz_class num = factorial(t + 1);
            EXPECT_TRUE(mpz_divisible_p(num.get_mpz_t(), den.get_mpz_t()));
            sum += (t % 2 ? -1 : 1) * (num / den);
        }
    }
    int sign() const { return sum < 0 ? -1 : 1; }
};

struct rng {
    std::mt19937_64 g;
    explicit rng(unsigned s) : g(s) {}
    long upto(long n) { return std::uniform_int_distribution<long>(0, n)(g); }
    long between(long lo, long hi) { return lo + upto(hi - lo); }
    long third(long a, long b) { return std::abs(a - b) + 2 * upto(std::min(a, b)); }
    long m(long tj) { return -tj + 2 * upto(tj); }
};

/* A random 3j symbol with doubled j in [lo, hi] and j1 + j2 + j3 <= 2 most. */
three_j random_3j(rng &r, long lo, long hi, long most) {
    for (;;) {
        const long j1 = r.between(lo, hi), j2 = r.between(lo, hi), j3 = r.third(j1, j2);
        const long m1 = r.m(j1), m2 = r.m(j2);
        if ((j1 + j2 + j3) % 2 || j1 + j2 + j3 > 2 * most || std::abs(m1 + m2) > j3) continue;
        return {j1, j2, j3, m1, m2};
    }
}
/* A random 6j symbol with doubled j in [lo, hi] and its last factorial at most most!. */
six_j random_6j(rng &r, long lo, long hi, long most) {
    for (;;) {
        const long a = r.between(lo, hi), b = r.between(lo, hi), c = r.third(a, b);
        const long d = r.between(lo, hi), e = r.third(c, d), f = r.third(a, e);
        if (std::abs(b - d) > f || f > b + d || (b + d + f) % 2) continue;
        const six_j s{a, b, c, d, e, f};
        if (exact_6j_sum(s).tmax + 1 <= most) return s;
    }
}

/* Symbols with a single term: a stretched projection, m1 = j1 or m2 = -j2
 * (kmax = 0), or j3 = j1 + j2. */
three_j single_term_3j(rng &r, long most) {
    for (;;) {
        three_j s = random_3j(r, 0, most, most);
        switch (r.upto(2)) {
        case 0:
            s.m1 = s.j1;
            break;
        case 1:
            s.m2 = -s.j2;
            break;
        default:
            s.j3 = s.j1 + s.j2;
        }
        if ((s.j1 + s.j2 + s.j3) / 2 <= most && std::abs(s.m1 + s.m2) <= s.j3) return s;
    }
}

/* Random symbols, single-term ones and the largest ones within most. */
std::vector<three_j> cases_3j(rng &r, long most, int count) {
    std::vector<three_j> v;
    for (int i = 0; i < count; ++i) v.push_back(random_3j(r, 0, most, most));
    for (int i = 0; i < count / 4; ++i) v.push_back(single_term_3j(r, most));
    for (int i = 0; i < count / 4; ++i) {
        // j1 + j2 + j3 = 2 most: the largest factorial of the form.
        three_j s;
        do s = random_3j(r, most / 3, most, most);
        while (s.j1 + s.j2 + s.j3 != 2 * most);
        v.push_back(s);
    }
    return v;
}

TEST(RacahSums, ThreeJInBytes) {
    if (WORD_FACTORIALS == 0) GTEST_SKIP() << "a build without the word forms";
    rng r(seed());
    // The largest factorial (J + 1)! within the words.
    for (const three_j &s : cases_3j(r, WORD_FACTORIALS - 1, scaled(3000))) {
        const exact_3j_sum x(s);
        const racah_3j_range range(s.j1, s.j2, s.j3, s.m1, s.m2);
        ASSERT_EQ(range.kmin, x.kmin) << s.show();
        ASSERT_EQ(range.kmax, x.kmax) << s.show();
        uint64_t out;
        int sign;
        uint64_t L_word;
        if (racah_3j_sum_in_bytes(range, &out, &sign, &L_word)) {
            ASSERT_EQ(mpz_of(L_word), x.L) << "L, in bytes, of " << s.show();
            ASSERT_EQ(mpz_of(out), x.scaled_magnitude()) << "in bytes, " << s.show();
            ASSERT_EQ(sign, x.sign()) << "in bytes, " << s.show();
        } else {
            ASSERT_GE(x.L, pow2(64)) << "in bytes, refused with L in a word: " << s.show();
        }
    }
}

TEST(RacahSums, SixJInWords) {
    if (WORD_FACTORIALS == 0) GTEST_SKIP() << "a build without the word forms";
    rng r(seed() + 1);
    std::vector<six_j> cases;
    for (int i = 0; i < scaled(2000); ++i) cases.push_back(random_6j(r, 0, 40, WORD_FACTORIALS));
    // A single term: a j that is the sum of two others, as c = a + b.
    for (int i = 0; i < scaled(300); ++i) {
        const six_j s = random_6j(r, 0, 30, WORD_FACTORIALS);
        const six_j t{s.a, s.b, s.a + s.b, s.d, s.e, s.f};
        if (std::abs(t.c - t.d) <= t.e && t.e <= t.c + t.d && (t.c + t.d + t.e) % 2 == 0 &&
            exact_6j_sum(t).tmax + 1 <= WORD_FACTORIALS)
            cases.push_back(t);
    }
    // The largest symbols of the form.
    for (int i = 0; i < scaled(300); ++i) {
        six_j s;
        do s = random_6j(r, 10, 40, WORD_FACTORIALS);
        while (exact_6j_sum(s).tmax + 1 < WORD_FACTORIALS - 1);
        cases.push_back(s);
    }
    bool single = false;
    for (const six_j &s : cases) {
        const exact_6j_sum x(s);
        const racah_6j_range range(s.a, s.b, s.c, s.d, s.e, s.f);
        ASSERT_TRUE(range.in_words()) << s.show();
        ASSERT_EQ(range.tmin, x.tmin) << s.show();
        ASSERT_EQ(range.tmax, x.tmax) << s.show();
        single |= x.tmin == x.tmax;
        u128 out;
        const int sign = six_j_sum_in_words(range.alpha, range.beta, range.tmin, range.tmax, &out);
        ASSERT_EQ(mpz_of(out), abs(x.sum)) << s.show();
        ASSERT_EQ(sign, x.sign()) << s.show();
    }
    EXPECT_TRUE(single) << "no single-term symbol drawn";
}

/* The temporaries of the general sums. */
struct temporaries {
    bigint_t out, even, odd, term;
    bigint_ws_t ws;
    std::vector<int32_t> storage[3];
    pfrac_t fractions[2];
    temporaries() {
        for (bigint_t *b : {&out, &even, &odd, &term}) bigint_init(b);
        bigint_ws_init(&ws);
        for (auto &s : storage) s.assign(TAVREL_NPRIMES, 0);
        for (int i = 0; i < 2; ++i) fractions[i] = {storage[i].data(), 0};
    }
    temporaries(const temporaries &) = delete;
    temporaries &operator=(const temporaries &) = delete;
    ~temporaries() {
        for (bigint_t *b : {&out, &even, &odd, &term}) bigint_free(b);
        bigint_ws_free(&ws);
    }
    wide_lcm lcm() {
        std::fill(storage[2].begin(), storage[2].end(), 0);
        return wide_lcm{storage[2].data()};
    }
};

/* The lanes of a compact vector for a symbol whose factorials reach n!. */
int lanes_for(long n) {
    return n < 2 ? 1 : g_pi_table[n];
}

/* racah_3j_sum on the vectors made by vec() and the lcm given. */
template <typename MakeVec, typename Lcm>
void expect_3j_sum(const three_j &s, MakeVec vec, Lcm lcm, temporaries &t, const char *form) {
    const exact_3j_sum x(s);
    const racah_3j_range range(s.j1, s.j2, s.j3, s.m1, s.m2);
    auto d0 = vec(), d = vec();
    int sign = 0;
    racah_3j_sum(range, &t.out, &sign, lcm, d0, d, &t.even, &t.odd, &t.term, &t.ws);
    ASSERT_EQ(prime_product(lcm, lcm.len), x.L) << "L, " << form << ", of " << s.show();
    ASSERT_EQ(from_bigint(t.out), x.scaled_magnitude()) << form << ", " << s.show();
    ASSERT_EQ(sign, x.sign()) << form << ", " << s.show();
}

TEST(RacahSums, ThreeJOverExponentVectors) {
    rng r(seed() + 2);
    temporaries t;
    const auto wide = [&, n = 0]() mutable { return wide_vec{&t.fractions[n++ % 2]}; };
    // The compact forms: the primes below 59 and below 128.
    for (const three_j &s : cases_3j(r, 57, scaled(300))) {
        const int lanes = lanes_for((s.j1 + s.j2 + s.j3) / 2 + 1);
        expect_3j_sum(s, [&] { return compact_vec<16>(lanes); }, compact_lcm<16>{}, t, "compact16");
        expect_3j_sum(
            s, [&] { return compact_vec<SMALL_PRIMES>(lanes); }, compact_lcm<SMALL_PRIMES>{}, t,
            "compact32");
        expect_3j_sum(s, wide, t.lcm(), t, "wide");
    }
    for (const three_j &s : cases_3j(r, 126, scaled(100))) {
        const int lanes = lanes_for((s.j1 + s.j2 + s.j3) / 2 + 1);
        expect_3j_sum(
            s, [&] { return compact_vec<SMALL_PRIMES>(lanes); }, compact_lcm<SMALL_PRIMES>{}, t,
            "compact32");
    }
    // The wide form up to j of a few hundred, whose long sums run from both ends.
    for (const three_j &s : cases_3j(r, 700, scaled(20)))
        expect_3j_sum(s, wide, t.lcm(), t, "wide");
    // Terms up to about 2^J: from J = 600 on, of ten words.
    for (int i = 0; i < scaled(30); ++i)
        expect_3j_sum(random_3j(r, 400, 700, 700), wide, t.lcm(), t, "wide");
}

/* racah_6j_sum on the vectors made by vec(). */
template <typename MakeVec>
void expect_6j_sum(const six_j &s, MakeVec vec, temporaries &t, const char *form) {
    const exact_6j_sum x(s);
    auto q0 = vec(), q = vec();
    int sign = 0;
    racah_6j_sum(s.a, s.b, s.c, s.d, s.e, s.f, &t.out, &sign, q0, q, &t.even, &t.odd, &t.term,
                 &t.ws);
    ASSERT_EQ(from_bigint(t.out), abs(x.sum)) << form << ", " << s.show();
    ASSERT_EQ(sign, x.sign()) << form << ", " << s.show();
}

TEST(RacahSums, SixJOverExponentVectors) {
    rng r(seed() + 3);
    temporaries t;
    const auto wide = [&, n = 0]() mutable { return wide_vec{&t.fractions[n++ % 2]}; };
    for (int i = 0; i < scaled(300); ++i) {
        const six_j s = random_6j(r, 0, 100, 58);
        const int lanes = lanes_for(exact_6j_sum(s).tmax + 1);
        expect_6j_sum(s, [&] { return compact_vec<16>(lanes); }, t, "compact16");
        expect_6j_sum(s, [&] { return compact_vec<SMALL_PRIMES>(lanes); }, t, "compact32");
        expect_6j_sum(s, wide, t, "wide");
    }
    for (int i = 0; i < scaled(100); ++i) {
        const six_j s = random_6j(r, 40, 200, 127);
        expect_6j_sum(s, [&] { return compact_vec<SMALL_PRIMES>(lanes_for(127)); }, t, "compact32");
    }
    // Long sums of long terms, run from both ends.
    for (int i = 0; i < scaled(40); ++i)
        expect_6j_sum(random_6j(r, 100, 700, 2000), wide, t, "wide");
}

} // namespace
