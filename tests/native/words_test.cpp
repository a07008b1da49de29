// The word kernels of words.cpp against GMP: products around the Karatsuba
// and Toom-3 thresholds within exactly the scratch they declare, balanced
// products of many words, division by a word and the fused steps of the
// hypergeometric sums, on random operands and on long runs of zero and one
// bits; and the big-integer product's scratch request and workspace, which
// follow the kernel's declared need.
//
//   TAVREL_TEST_SEED, TAVREL_TEST_SCALE (count) set the random cases.
#include "gmp_exact.h"
#include "words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <csignal>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tavrel;
using gmp_exact::scaled;
using gmp_exact::seed;
using Words = std::vector<uint64_t>;

class ThreadsafeDeathTests : public testing::Environment {
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
testing::Environment *const threadsafe_death_tests =
    testing::AddGlobalTestEnvironment(new ThreadsafeDeathTests);

mpz_class to_mpz(const uint64_t *w, size_t n) {
    mpz_class z;
    mpz_import(z.get_mpz_t(), n, -1, sizeof(uint64_t), 0, 0, w);
    return z;
}
mpz_class to_mpz(const Words &w) {
    return to_mpz(w.data(), w.size());
}

enum pattern { RANDOM, RUNS, ONES, SPARSE };
const char *pattern_name(pattern p) {
    return p == RANDOM ? "random"
           : p == RUNS ? "runs of zeros and ones"
           : p == ONES ? "all ones"
                       : "sparse";
}

/* n words, the top one non-zero: random, runs of ones and zeros of random
 * lengths across word boundaries, all ones, or a few set bits. */
Words make(std::mt19937_64 &g, pattern p, size_t n) {
    Words w(n, 0);
    switch (p) {
    case RANDOM:
        for (auto &x : w) x = g();
        break;
    case RUNS: {
        bool bit = g() & 1;
        for (size_t b = 0; b < 64 * n;) {
            const size_t run = 1 + g() % 200;
            for (size_t k = b; k < std::min(b + run, 64 * n); ++k)
                if (bit) w[k / 64] |= uint64_t{1} << (k % 64);
            b += run;
            bit = !bit;
        }
        break;
    }
    case ONES:
        std::fill(w.begin(), w.end(), ~uint64_t{0});
        break;
    case SPARSE:
        for (int k = 0; k < 3; ++k) w[g() % n] |= uint64_t{1} << (g() % 64);
        break;
    }
    if (w.back() == 0) w.back() = 1;
    return w;
}

constexpr uint64_t sentinel(size_t i) {
    return 0x5bd1e9955bd1e995 ^ (i * 0x9e3779b97f4a7c15);
}

/* words::mul of a u by v product against GMP, given exactly its declared
 * scratch (filled with garbage) and guarded by sentinels after it and
 * after the product. */
void expect_mul(const Words &a, const Words &b, const std::string &what) {
    const size_t n = a.size() + b.size(), need = words::mul_scratch_words(a.size(), b.size());
    constexpr size_t guard = 64;
    Words out(n + guard), scratch(need + guard);
    for (size_t i = 0; i < n; ++i) out[i] = 0;
    for (size_t i = n; i < out.size(); ++i) out[i] = sentinel(i);
    for (size_t i = 0; i < need; ++i) scratch[i] = ~sentinel(i); // no zeros to rely on
    for (size_t i = need; i < scratch.size(); ++i) scratch[i] = sentinel(i);
    words::mul(out.data(), a.data(), a.size(), b.data(), b.size(), scratch.data());
    EXPECT_EQ(to_mpz(out.data(), n), to_mpz(a) * to_mpz(b)) << what << " (seed " << seed() << ")";
    for (size_t i = need; i < scratch.size(); ++i)
        if (scratch[i] != sentinel(i)) {
            ADD_FAILURE() << what << ": scratch word " << i << " written, the declared need "
                          << need;
            break;
        }
    for (size_t i = n; i < out.size(); ++i)
        if (out[i] != sentinel(i)) {
            ADD_FAILURE() << what << ": output word " << i << " written beyond the product";
            break;
        }
}

// Sizes at each threshold and one either side: schoolbook below 32 words,
// Karatsuba from there, Toom-3 from 160 words when both operands have a
// top third (min > 2 ceil(max / 3)); every pattern against every other.
TEST(WordsMul, AroundTheThresholdsAgainstGmp) {
    std::mt19937_64 g(seed());
    const size_t K = words::KARATSUBA_THRESHOLD, T = words::TOOM3_THRESHOLD;
    std::vector<std::pair<size_t, size_t>> sizes = {{1, 1},
                                                    {1, 40},
                                                    {K - 1, K - 1},
                                                    {K - 1, K},
                                                    {K, K},
                                                    {K, K + 1},
                                                    {K + 1, K + 1},
                                                    {2 * K - 1, 2 * K},
                                                    {2 * K, 2 * K + 1},
                                                    {K, 10 * K},
                                                    {T - 1, T - 1},
                                                    {T - 1, T},
                                                    {T, T},
                                                    {T, T + 1},
                                                    {T + 1, T + 1},
                                                    {T, 3 * T / 2},
                                                    {T + 1, 237},
                                                    {T + 1, 238},
                                                    {T + 1, 239},
                                                    {300, 451},
                                                    {450, 300},
                                                    {3 * T, 3 * T - 1},
                                                    {1000, 1001},
                                                    {T, 1000}};
    for (auto [u, v] : sizes)
        for (pattern pa : {RANDOM, RUNS, ONES, SPARSE})
            for (pattern pb : {RANDOM, RUNS, ONES}) {
                std::ostringstream what;
                what << u << " words, " << pattern_name(pa) << ", by " << v << ", "
                     << pattern_name(pb);
                expect_mul(make(g, pa, u), make(g, pb, v), what.str());
            }
}

// The declared scratch of every shape from 32 to 320 words suffices.
TEST(WordsMul, WithinTheDeclaredScratch) {
    std::mt19937_64 g(seed() + 1);
    for (size_t u = 32; u <= 320; u += u < 170 ? 1 : 7)
        for (size_t v : {u - 1, u, u + 1, u + u / 2, 2 * u + 3, 5 * u}) {
            if (v < 32) continue;
            std::ostringstream what;
            what << u << " x " << v << " words of ones";
            expect_mul(make(g, ONES, u), make(g, ONES, v), what.str());
        }
    expect_mul(make(g, RANDOM, 3001), make(g, RANDOM, 3000), "random 3001 x 3000");
}

// Products of n words, at the leaf run (64 words) and either side, and
// far above, within their declared scratch.
TEST(WordsProduct, BalancedProductsAgainstGmp) {
    std::mt19937_64 g(seed() + 2);
    for (size_t n : {size_t{1}, size_t{2}, size_t{63}, size_t{64}, size_t{65}, size_t{128},
                     size_t{129}, size_t{1000}, size_t{4097}}) {
        for (pattern p : {RANDOM, RUNS, ONES}) {
            Words w = make(g, p, n);
            for (auto &x : w)
                if (x == 0) x = 1;
            const size_t need = words::product_scratch_words(n);
            Words out(n + 8, 0), scratch(need + 8);
            for (size_t i = need; i < scratch.size(); ++i) scratch[i] = sentinel(i);
            words::product(out.data(), w.data(), n, scratch.data());
            mpz_class want = 1;
            for (uint64_t x : w) want *= to_mpz(&x, 1);
            EXPECT_EQ(to_mpz(out.data(), n), want) << n << " words, " << pattern_name(p);
            for (size_t i = need; i < scratch.size(); ++i)
                if (scratch[i] != sentinel(i)) {
                    ADD_FAILURE() << n << " words: scratch word " << i << " written, need " << need;
                    break;
                }
        }
    }
}

TEST(WordsDivision, DivremByAWordAgainstGmp) {
    std::mt19937_64 g(seed() + 3);
    for (int i = 0; i < scaled(400); ++i) {
        const size_t n = 1 + g() % 40;
        const Words a = make(g, static_cast<pattern>(i % 4), n);
        uint64_t d = i % 3 == 0 ? g() : i % 3 == 1 ? 1 + g() % 1000 : (~uint64_t{0} >> (g() % 64));
        if (d == 0) d = 1;
        Words q(n);
        const uint64_t rem = words::divrem_1(q.data(), a.data(), n, d);
        const mpz_class A = to_mpz(a), D = to_mpz(&d, 1);
        EXPECT_EQ(to_mpz(q), A / D) << n << " words by " << d;
        EXPECT_EQ(to_mpz(&rem, 1), A % D) << n << " words by " << d;
    }
}

/* A step of a hypergeometric sum: t, n words, becomes t up / (d 2^s) (the
 * division exact, so t is made a multiple of d 2^s) and acc gains it. */
struct step_case {
    Words t, acc;
    uint64_t up, d;
    unsigned s;
};
step_case make_step(std::mt19937_64 &g, size_t n, pattern p) {
    step_case c;
    c.s = static_cast<unsigned>(g() % 4 == 0 ? 0 : g() % 64);
    c.d = (g() % 3 == 0 ? g() : g() % 100000) | 1;
    c.up = g() % 4 == 0 ? ~uint64_t{0} : g() >> (g() % 64);
    // t = x d 2^s within n words.
    const mpz_class bound = gmp_exact::pow2(64 * static_cast<unsigned long>(n));
    while (c.s > 0 && to_mpz(&c.d, 1) * gmp_exact::pow2(c.s) >= bound) --c.s;
    mpz_class x = to_mpz(make(g, p, n)) % (bound / (to_mpz(&c.d, 1) * gmp_exact::pow2(c.s)));
    if (x == 0) x = 1;
    const mpz_class t = x * to_mpz(&c.d, 1) * gmp_exact::pow2(c.s);
    c.t.assign(n + 1, 0);
    mpz_export(c.t.data(), nullptr, -1, sizeof(uint64_t), 0, 0, t.get_mpz_t());
    c.acc = make(g, p == ONES ? ONES : RANDOM, n + 1);
    return c;
}

/* After the step: t = t0 up / (d 2^s) in n + 1 words, acc + t with the carry. */
void expect_step(const step_case &before, const Words &t, const Words &acc, uint64_t carry,
                 const std::string &what) {
    const size_t n = before.t.size() - 1;
    const mpz_class t0 = to_mpz(before.t.data(), n);
    const mpz_class want_t =
        t0 * to_mpz(&before.up, 1) / (to_mpz(&before.d, 1) * gmp_exact::pow2(before.s));
    EXPECT_EQ(to_mpz(t.data(), n + 1), want_t) << what << ": the term";
    const mpz_class sum = to_mpz(before.acc) + want_t;
    EXPECT_EQ(to_mpz(acc.data(), n + 1) + to_mpz(&carry, 1) * gmp_exact::pow2(64 * (n + 1)), sum)
        << what << ": the sum";
}

TEST(WordsSumSteps, OneAndTwoStepsAgainstGmp) {
    std::mt19937_64 g(seed() + 4);
    for (int i = 0; i < scaled(600); ++i) {
        const pattern p = static_cast<pattern>(i % 3);
        const size_t na = 1 + g() % 24, nb = i % 7 == 0 ? na : 1 + g() % 24;
        step_case a = make_step(g, na, p), b = make_step(g, nb, p);
        std::ostringstream what;
        what << "step of " << na << " words, up " << a.up << ", d " << a.d << ", s " << a.s
             << " (seed " << seed() << ")";
        {
            Words t = a.t, acc = a.acc;
            const words::sum_step st{t.data(), na, a.up, a.d, words::binvert(a.d), a.s, acc.data()};
            const uint64_t carry = words::mul_divexact_add(st);
            expect_step(a, t, acc, carry, what.str());
        }
        {
            Words ta = a.t, acca = a.acc, tb = b.t, accb = b.acc;
            const words::sum_step sa{ta.data(),           na,  a.up,       a.d,
                                     words::binvert(a.d), a.s, acca.data()};
            const words::sum_step sb{tb.data(),           nb,  b.up,       b.d,
                                     words::binvert(b.d), b.s, accb.data()};
            uint64_t ca, cb;
            words::mul_divexact_add_2(sa, sb, &ca, &cb);
            expect_step(a, ta, acca, ca, "paired " + what.str());
            std::ostringstream other;
            other << "paired with it, a step of " << nb << " words, up " << b.up << ", d " << b.d
                  << ", s " << b.s;
            expect_step(b, tb, accb, cb, other.str());
        }
    }
}

// --- the big-integer product's scratch ------------------------------------

struct big {
    bigint_t v;
    big() { bigint_init(&v); }
    explicit big(const Words &w) : big() {
        bigint_reserve(&v, w.size());
        std::copy(w.begin(), w.end(), v.words);
        v.len = words::normalised_length(v.words, w.size());
    }
    big(const big &) = delete;
    big &operator=(const big &) = delete;
    ~big() { bigint_free(&v); }
};

/* The capacity the growth rule gives a record that must hold n words. */
size_t growth_cap(size_t n) {
    return std::max<size_t>(4, std::bit_ceil(n));
}

// Without a workspace the kernel's scratch comes from a temporary one, in
// one request of its declared need by the growth rule: the only request
// when the output is already large enough.
TEST(BigintScratch, OneRequestOfTheDeclaredNeed) {
    std::mt19937_64 g(seed() + 5);
    const std::pair<size_t, size_t> sizes[] = {{32, 32}, {40, 1000}, {1000, 40},
                                               {65, 64}, {160, 161}, {16385, 16385}};
    for (auto [u, v] : sizes) {
        const big a(make(g, ONES, u)), b(make(g, RANDOM, v));
        big r;
        bigint_reserve(&r.v, u + v);
        const size_t words = growth_cap(words::mul_scratch_words(u, v));
        const std::string line =
            "^libtavrel: out of memory \\(xrealloc, " + std::to_string(8 * words) + " bytes\\)\n$";
        EXPECT_EXIT(
            {
                xalloc_set_test_failure_countdown(0);
                bigint_mul(&r.v, &a.v, &b.v);
                std::_Exit(0);
            },
            testing::KilledBySignal(SIGABRT), line)
            << u << " x " << v << " words: wanted one scratch request of " << words << " words";
    }
}

// A product through a workspace whose scratch exceeds the declared need,
// filled with garbage up to the need and sentinels after it, into a record
// with sentinels after the product's words: the scratch is neither regrown
// nor written past the need, the record not past the product.
void expect_workspace_product(const Words &wa, const Words &wb, const std::string &what) {
    const size_t need = words::mul_scratch_words(wa.size(), wb.size());
    const size_t n = wa.size() + wb.size();
    bigint_ws_t ws;
    bigint_ws_init(&ws);
    bigint_reserve(&ws.kar_scratch, need + 40);
    const size_t cap = ws.kar_scratch.cap;
    uint64_t *const scratch = ws.kar_scratch.words;
    for (size_t i = 0; i < need; ++i) scratch[i] = ~sentinel(i);
    for (size_t i = need; i < cap; ++i) scratch[i] = sentinel(i);
    const big a(wa), b(wb);
    big r;
    bigint_reserve(&r.v, n + 16);
    for (size_t i = n; i < r.v.cap; ++i) r.v.words[i] = sentinel(i);

    bigint_mul_ws(&r.v, &a.v, &b.v, &ws);

    EXPECT_EQ(ws.kar_scratch.cap, cap) << what << ": the scratch was regrown";
    ASSERT_EQ(ws.kar_scratch.words, scratch) << what << ": the scratch was reallocated";
    for (size_t i = need; i < cap; ++i)
        if (scratch[i] != sentinel(i)) {
            ADD_FAILURE() << what << ": scratch word " << i << " written, the declared need "
                          << need;
            break;
        }
    for (size_t i = n; i < r.v.cap; ++i)
        if (r.v.words[i] != sentinel(i)) {
            ADD_FAILURE() << what << ": output word " << i << " written beyond the product";
            break;
        }
    EXPECT_EQ(to_mpz(r.v.words, r.v.len), to_mpz(wa) * to_mpz(wb)) << what;
    bigint_ws_free(&ws);
}

TEST(BigintScratch, WorkspaceProductWithinTheDeclaredNeed) {
    std::mt19937_64 g(seed() + 6);
    const std::pair<size_t, size_t> sizes[] = {{32, 32},   {31, 400},   {159, 160},
                                               {161, 320}, {700, 1001}, {3001, 3000}};
    for (auto [u, v] : sizes) {
        std::ostringstream what;
        what << u << " x " << v << " words";
        expect_workspace_product(make(g, ONES, u), make(g, RANDOM, v), what.str());
    }
    Words top(16385, 0);
    top.back() = 1;
    expect_workspace_product(Words(16385, ~uint64_t{0}), top, "16385 words of ones x 2^(64*16384)");
}

// A workspace reserved for n words holds an n by n product's scratch.
TEST(BigintScratch, WorkspaceReserveCoversTheProduct) {
    for (size_t n : {size_t{1}, size_t{31}, size_t{32}, size_t{64}, size_t{160}, size_t{1000}}) {
        bigint_ws_t ws;
        bigint_ws_init(&ws);
        bigint_ws_reserve(&ws, n);
        EXPECT_GE(ws.kar_scratch.cap, words::mul_scratch_words(n, n)) << "ws_reserve(" << n << ")";
        EXPECT_EQ(ws.prod.cap, growth_cap(n)) << "prod after ws_reserve(" << n << ")";
        bigint_ws_free(&ws);
    }
}

} // namespace
