// The word routes of the small 3j, Clebsch-Gordan and 6j symbols against
// Racah's formulas in GMP, above all where an integer of the exact value
// reaches the top bit of its word (a den of 2^63 or more), which signed
// conversions of the words would turn negative: every precision, rounded
// and correctly rounded, and the exact value itself.
//
//   TAVREL_TEST_SEED, TAVREL_TEST_SCALE (count) set the random cases.
#include "gmp_exact.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace gmp_exact;
using args_t = std::array<int, 6>;

mpz_class factorial(long n) {
    mpz_class f;
    mpz_fac_ui(f.get_mpz_t(), static_cast<unsigned long>(n));
    return f;
}

/* (j1 j2 j3; m1 m2 m3) by Racah's formula, doubled arguments obeying the
 * selection rules:
 *   (-1)^(j1-j2-m3) sqrt(Delta F) sum_k (-1)^k / (k! (j1+j2-j3-k)!
 *     (j1-m1-k)! (j2+m2-k)! (j3-j2+m1+k)! (j3-j1-m2+k)!),
 * Delta the triangle coefficient, F the six (j +- m)!. */
value racah_3j(const args_t &t) {
    const long j1 = t[0], j2 = t[1], j3 = t[2], m1 = t[3], m2 = t[4], m3 = t[5]; // doubled
    const auto f = [](long doubled) { return factorial(doubled / 2); };
    mpq_class radicand(f(j1 + j2 - j3) * f(j1 - j2 + j3) * f(-j1 + j2 + j3) * f(j1 + m1) *
                           f(j1 - m1) * f(j2 + m2) * f(j2 - m2) * f(j3 + m3) * f(j3 - m3),
                       f(j1 + j2 + j3 + 2));
    radicand.canonicalize();
    mpq_class s = 0;
    for (long k = 0;; ++k) {
        const long d[6] = {2 * k,           j1 + j2 - j3 - 2 * k, j1 - m1 - 2 * k,
                           j2 + m2 - 2 * k, j3 - j2 + m1 + 2 * k, j3 - j1 - m2 + 2 * k};
        if (d[1] < 0 || d[2] < 0 || d[3] < 0) break;
        if (d[4] < 0 || d[5] < 0) continue;
        mpz_class den = 1;
        for (long x : d) den *= f(x);
        s += mpq_class(k % 2 ? -1 : 1, den);
    }
    s.canonicalize();
    value v;
    v.sum = abs(s.get_num());
    v.num = 1;
    v.den = s.get_den();
    v.sqrt_num = radicand.get_num();
    v.sqrt_den = radicand.get_den();
    const long phase = (j1 - j2 - m3) / 2;
    v.sign = (s < 0) != (phase % 2 != 0) ? -1 : 1;
    return v;
}

/* {j1 j2 j3; j4 j5 j6} by Racah's formula, doubled arguments whose four
 * triads hold: sqrt of the four triangle coefficients times
 *   sum_t (-1)^t (t+1)! / (prod (t - alpha_i)! prod (beta_i - t)!). */
value racah_6j(const args_t &t) {
    const auto f = [](long doubled) { return factorial(doubled / 2); };
    const auto delta = [&](long a, long b, long c) {
        return mpq_class(f(a + b - c) * f(a - b + c) * f(-a + b + c), f(a + b + c + 2));
    };
    const long j1 = t[0], j2 = t[1], j3 = t[2], j4 = t[3], j5 = t[4], j6 = t[5];
    mpq_class radicand =
        delta(j1, j2, j3) * delta(j1, j5, j6) * delta(j4, j2, j6) * delta(j4, j5, j3);
    radicand.canonicalize();
    const long alpha[4] = {(j1 + j2 + j3) / 2, (j1 + j5 + j6) / 2, (j4 + j2 + j6) / 2,
                           (j4 + j5 + j3) / 2};
    const long beta[3] = {(j1 + j2 + j4 + j5) / 2, (j2 + j3 + j5 + j6) / 2,
                          (j3 + j1 + j6 + j4) / 2};
    mpq_class s = 0;
    for (long u = *std::max_element(alpha, alpha + 4); u <= *std::min_element(beta, beta + 3);
         ++u) {
        mpz_class den = 1;
        for (long a : alpha) den *= factorial(u - a);
        for (long b : beta) den *= factorial(b - u);
        s += mpq_class(u % 2 ? -factorial(u + 1) : factorial(u + 1), den);
    }
    s.canonicalize();
    value v;
    v.sum = abs(s.get_num());
    v.num = 1;
    v.den = s.get_den();
    v.sqrt_num = radicand.get_num();
    v.sqrt_den = radicand.get_den();
    v.sign = s < 0 ? -1 : 1;
    return v;
}

/* <j1 m1; j2 m2 | J M> = (-1)^(j1 - j2 + M) sqrt(2J + 1) (j1 j2 J; m1 m2 -M). */
value racah_cg(const args_t &t) {
    value v = racah_3j({t[0], t[2], t[4], t[1], t[3], -t[5]});
    v.sqrt_num *= t[4] + 1;
    if (((t[0] - t[2] + t[5]) / 2) % 2 != 0) v.sign = -v.sign;
    return v;
}

struct family {
    const char *name;
    void (*exact)(int, int, int, int, int, int, tavrel_exact_t *);
    float (*f)(int, int, int, int, int, int);
    double (*d)(int, int, int, int, int, int);
    long double (*l)(int, int, int, int, int, int);
    float (*cr_f)(int, int, int, int, int, int);
    double (*cr_d)(int, int, int, int, int, int);
    long double (*cr_l)(int, int, int, int, int, int);
    value (*reference)(const args_t &);
};
const family k_3j{"wigner3j",    wigner3j_exact, wigner3j_f,    wigner3j, wigner3j_l,
                  wigner3j_cr_f, wigner3j_cr,    wigner3j_cr_l, racah_3j};
const family k_cg{"clebsch_gordan",  clebsch_gordan_exact, clebsch_gordan_f,
                  clebsch_gordan,    clebsch_gordan_l,     clebsch_gordan_cr_f,
                  clebsch_gordan_cr, clebsch_gordan_cr_l,  racah_cg};
const family k_6j{"wigner6j",    wigner6j_exact, wigner6j_f,    wigner6j, wigner6j_l,
                  wigner6j_cr_f, wigner6j_cr,    wigner6j_cr_l, racah_6j};

std::string show(const family &fam, const args_t &a) {
    std::string s = std::string(fam.name) + "(";
    for (size_t i = 0; i < a.size(); ++i) s += (i ? ", " : "") + std::to_string(a[i]);
    return s + ")";
}

/* The library's exact value, as a GMP value. */
value library_exact(const family &fam, const args_t &a) {
    tavrel_exact_t x;
    tavrel_exact_init(&x);
    fam.exact(a[0], a[1], a[2], a[3], a[4], a[5], &x);
    value v;
    v.sum = x.is_zero ? mpz_class(0) : from_bigint(x.sum);
    v.num = from_bigint(x.num);
    v.den = from_bigint(x.den);
    v.sqrt_num = from_bigint(x.sqrt_num);
    v.sqrt_den = from_bigint(x.sqrt_den);
    v.sign = x.sum_sign * x.phase;
    tavrel_exact_free(&x);
    return v;
}

/* The largest of the exact value's integers reaches bit 63 of its word. */
bool top_bit(const value &v) {
    for (const mpz_class *z : {&v.sum, &v.num, &v.den, &v.sqrt_num, &v.sqrt_den})
        if (mpz_sizeinbase(z->get_mpz_t(), 2) == 64) return true;
    return false;
}

/* Every precision of fam at a against Racah's value and the exact one. */
void expect_symbol(const family &fam, const args_t &a) {
    const value want = fam.reference(a), lib = library_exact(fam, a);
    const std::string what =
        show(fam, a) + ", Racah's value " + want.show() + " (seed " + std::to_string(seed()) + ")";
    const bool zero = want.sum == 0;
    ASSERT_EQ(lib.sum == 0, zero) << what << ": the exact value is " << lib.show();
    if (!zero) {
        EXPECT_TRUE(lib.sign == want.sign && lib.square() == want.square())
            << what << ": the exact value is " << lib.show();
    }
    EXPECT_TRUE(
        same_bits(fam.cr_f(a[0], a[1], a[2], a[3], a[4], a[5]), correctly_rounded<float>(want)))
        << what << ": " << fam.name << "_cr_f "
        << hex(fam.cr_f(a[0], a[1], a[2], a[3], a[4], a[5]));
    EXPECT_TRUE(
        same_bits(fam.cr_d(a[0], a[1], a[2], a[3], a[4], a[5]), correctly_rounded<double>(want)))
        << what << ": " << fam.name << "_cr " << hex(fam.cr_d(a[0], a[1], a[2], a[3], a[4], a[5]));
    EXPECT_TRUE(same_bits(fam.cr_l(a[0], a[1], a[2], a[3], a[4], a[5]),
                          correctly_rounded<long double>(want)))
        << what << ": " << fam.name << "_cr_l "
        << hex(fam.cr_l(a[0], a[1], a[2], a[3], a[4], a[5]));
    // The rounded functions: the conversions of the exact value, bit for
    // bit, and within four units of the correct rounding.
    {
        tavrel_exact_t x;
        tavrel_exact_init(&x);
        fam.exact(a[0], a[1], a[2], a[3], a[4], a[5], &x);
        const float xf = tavrel_exact_to_float(&x);
        const double xd = tavrel_exact_to_double(&x);
        const long double xl = tavrel_exact_to_long_double(&x);
        tavrel_exact_free(&x);
        EXPECT_TRUE(same_bits(fam.f(a[0], a[1], a[2], a[3], a[4], a[5]), xf))
            << what << ": " << fam.name << "_f, the exact value's float " << hex(xf);
        EXPECT_TRUE(same_bits(fam.d(a[0], a[1], a[2], a[3], a[4], a[5]), xd))
            << what << ": " << fam.name << ", the exact value's double " << hex(xd);
        EXPECT_TRUE(same_bits(fam.l(a[0], a[1], a[2], a[3], a[4], a[5]), xl))
            << what << ": " << fam.name << "_l, the exact value's long double " << hex(xl);
    }
    const double d = fam.d(a[0], a[1], a[2], a[3], a[4], a[5]);
    const double cr = correctly_rounded<double>(want);
    EXPECT_LE(std::fabs(d - cr), 4 * std::fabs(std::nextafter(cr, 2 * cr) - cr))
        << what << ": " << fam.name << " " << hex(d) << ", correctly rounded " << hex(cr);
    const float fv = fam.f(a[0], a[1], a[2], a[3], a[4], a[5]);
    const float cf = correctly_rounded<float>(want);
    EXPECT_LE(std::fabs(fv - cf), 4 * std::fabs(std::nextafter(cf, 2 * cf) - cf))
        << what << ": " << fam.name << "_f " << hex(fv) << ", correctly rounded " << hex(cf);
    const long double lv = fam.l(a[0], a[1], a[2], a[3], a[4], a[5]);
    const long double cl = correctly_rounded<long double>(want);
    EXPECT_LE(std::fabs(lv - cl), 4 * std::fabs(std::nextafter(cl, 2 * cl) - cl))
        << what << ": " << fam.name << "_l " << hex(lv) << ", correctly rounded " << hex(cl);
}

struct rng {
    std::mt19937 g{seed()};
    int upto(int n) { return std::uniform_int_distribution<int>(0, n)(g); }
    int third(int a, int b) { return std::abs(a - b) + 2 * upto((a + b - std::abs(a - b)) / 2); }
    int m(int tj) { return -tj + 2 * upto(tj); }
};

args_t random_3j(rng &r, int top) {
    for (;;) {
        const int a = r.upto(top), b = r.upto(top), c = r.third(a, b);
        const int m1 = r.m(a), m2 = r.m(b);
        if (c <= top && std::abs(m1 + m2) <= c) return {a, b, c, m1, m2, -m1 - m2};
    }
}
args_t random_6j(rng &r, int top) {
    for (;;) {
        const int a = r.upto(top), b = r.upto(top), d = r.upto(top);
        const int c = r.third(a, b), e = r.third(c, d), f = r.third(a, e);
        const int t[3][3] = {{b, d, f}, {c, d, e}, {a, e, f}};
        bool ok = c <= top && e <= top && f <= top;
        for (const auto &x : t)
            ok = ok && (x[0] + x[1] + x[2]) % 2 == 0 && std::abs(x[0] - x[1]) <= x[2] &&
                 x[2] <= x[0] + x[1];
        if (ok) return {a, b, c, d, e, f};
    }
}

/* Draws of the small symbols: every one whose exact value has an integer
 * at the top bit of its word, and every tenth of the others. */
template <typename Draw>
void symbols(const family &fam, Draw draw, int count, const std::vector<args_t> &fixed) {
    for (const args_t &a : fixed) expect_symbol(fam, a);
    rng r;
    int top = 0;
    for (int i = 0; i < count; ++i) {
        const args_t a = draw(r);
        const value lib = library_exact(fam, a);
        const bool wide = top_bit(lib);
        top += wide;
        if (wide || i % 10 == 0) expect_symbol(fam, a);
    }
    EXPECT_GT(top, 0) << fam.name << ": no draw reached the top bit of a word";
}

// (0 23/2 23/2; 0 -17/2 17/2) = 1/sqrt(24) has a den of 2^63 and more in
// its words; so do the others found among the draws.
TEST(WordRoutes, ThreeJAgainstRacah) {
    symbols(k_3j, [](rng &r) { return random_3j(r, 32); }, scaled(8000),
            {{0, 23, 23, 0, -17, 17}, {23, 23, 0, 17, -17, 0}, {32, 32, 32, 0, 0, 0}});
}
TEST(WordRoutes, ClebschGordanAgainstRacah) {
    symbols(k_cg,
            [](rng &r) {
                const args_t t = random_3j(r, 32);
                return args_t{t[0], t[3], t[1], t[4], t[2], -t[5]};
            },
            scaled(8000), {{0, 0, 23, -17, 23, -17}});
}
TEST(WordRoutes, SixJAgainstRacah) {
    symbols(k_6j, [](rng &r) { return random_6j(r, 32); }, scaled(8000), {});
}

} // namespace
