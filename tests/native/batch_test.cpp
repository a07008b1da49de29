// Batch evaluation: the bits of the scalar functions for every family,
// precision and thread count; the limits of all tuples checked before any
// value is written; empty and invalid calls; worker threads that clean up.
#include <tavrel_arithmetic.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>

namespace {

// The value bits of a result; a long double holds 10 significant bytes and
// 6 of padding whose content is not part of the value.
using value_bits = std::array<unsigned char, 10>;

template <typename T> value_bits bits_of(T v) {
    value_bits b{};
    std::memcpy(b.data(), &v, std::min(sizeof v, b.size()));
    return b;
}

template <typename T> using batch_fn = int (*)(const int *, size_t, T *, int, size_t *);

// What a parameter stands for, as families.inc writes it: a momentum, its
// projection, a harmonic's degree, its order.
enum kind { J, M, L, O };

struct family {
    const char *name;
    size_t arity;
    std::array<kind, 9> kinds;
    float (*as_float)(const int *a);
    double (*as_double)(const int *a);
    long double (*as_long)(const int *a);
    int (*exceeds)(const int *a);
    int (*max_factorial)(const int *a);
    batch_fn<float> batch_f;
    batch_fn<double> batch;
    batch_fn<long double> batch_l;
    // Two tuples beyond the prime table: a factorial one and another
    // (the prime verdict for the Gaunt coefficients).
    std::array<int, 9> too_large;
    std::array<int, 9> too_large_too;

    bool has(kind k) const {
        return std::find(kinds.begin(), kinds.begin() + arity, k) != kinds.begin() + arity;
    }
};

// A function of K ints called with an array of them.
template <auto Fn, size_t... I> auto spread(const int *a, std::index_sequence<I...>) {
    return Fn(a[I]...);
}
template <auto Fn, size_t K> auto on_array(const int *a) {
    return spread<Fn>(a, std::make_index_sequence<K>{});
}

constexpr int B = 2 * 10010; // doubled j whose 3j needs a factorial above the table
constexpr int S = 2 * 5005;  // doubled j whose 6j does
const std::array<int, 9> k3j{B, B, 0, 0, 0, 0};
const std::array<int, 9> k3j_too{B + 2, B, 2, 0, 0, 0};
const std::array<int, 9> k6j{S, S, S, S, S, S};
const std::array<int, 9> k6j_too{S + 2, S, S + 2, S, S + 2, S};
const std::array<int, 9> k9j{B, B, 0, B, B, 0, 0, 0, 0};
const std::array<int, 9> k9j_too{B + 2, B + 2, 0, B, B, 0, 2, 2, 0};
const std::array<int, 9> kcg{B, 0, B, 0, 0, 0};
const std::array<int, 9> kcg_too{B + 2, 0, B, 0, 2, 0};
const std::array<int, 9> kgaunt_prime{10010, 0, 10008, 0, 20018, 0};
const std::array<int, 9> kgaunt_factorial{B, 0, B, 0, B, 0};

// Each family's two tuples beyond the table; one without them fails the
// limit tests below.
struct beyond {
    const char *name;
    const std::array<int, 9> *too_large, *too_large_too;
};
const beyond kBeyond[] = {
    {"wigner3j", &k3j, &k3j_too},
    {"wigner6j", &k6j, &k6j_too},
    {"wigner9j", &k9j, &k9j_too},
    {"clebsch_gordan", &kcg, &kcg_too},
    {"racah_w", &k6j, &k6j_too},
    {"fano_x", &k9j, &k9j_too},
    {"gaunt", &kgaunt_prime, &kgaunt_factorial},
    {"gaunt_real", &kgaunt_prime, &kgaunt_factorial},
};

#define TAVREL_UNPAREN(...) __VA_ARGS__
#define TAVREL_FAMILY(fn, k, params, kinds, ...)                                                   \
    family{#fn,                                                                                    \
           k,                                                                                      \
           {TAVREL_UNPAREN kinds},                                                                 \
           on_array<fn##_f, k>,                                                                    \
           on_array<fn, k>,                                                                        \
           on_array<fn##_l, k>,                                                                    \
           on_array<fn##_exceeds_limits, k>,                                                       \
           on_array<fn##_max_factorial, k>,                                                        \
           tavrel_##fn##_batch_f,                                                                  \
           tavrel_##fn##_batch,                                                                    \
           tavrel_##fn##_batch_l,                                                                  \
           {},                                                                                     \
           {}},
std::vector<family> table_of_families() {
    std::vector<family> all{
#include "../../src/families.inc"
    };
    for (family &f : all)
        for (const beyond &b : kBeyond)
            if (std::string(b.name) == f.name) {
                f.too_large = *b.too_large;
                f.too_large_too = *b.too_large_too;
            }
    return all;
}
#undef TAVREL_FAMILY
#undef TAVREL_UNPAREN
const std::vector<family> kFamilies = table_of_families();

std::vector<const family *> families_with(bool (*keep)(const family &)) {
    std::vector<const family *> out;
    for (const family &f : kFamilies)
        if (keep(f)) out.push_back(&f);
    return out;
}

std::string family_name(const testing::TestParamInfo<const family *> &info) {
    return info.param->name;
}

bool is_projection_family(const family &f) {
    return f.has(M) || f.has(O);
}

/* A doubled z forming a triad with x and y. */
int in_triangle(int x, int y, std::mt19937 &rng) {
    return std::abs(x - y) + 2 * static_cast<int>(rng() % (std::min(x, y) + 1));
}

bool triad(int x, int y, int z) {
    return (x + y + z) % 2 == 0 && z <= x + y && z >= std::abs(x - y);
}

/* The doubled arguments of a 6j symbol {a b c; d e f} or a 9j symbol, row
 * by row, whose triads hold; a few tries, then whatever came out. */
void coupled_triads(int *t, size_t arity, int top, std::mt19937 &rng) {
    std::uniform_int_distribution<int> j(0, top);
    for (int tries = 0; tries < 100; ++tries) {
        if (arity == 6) {
            t[0] = j(rng), t[1] = j(rng), t[3] = j(rng), t[4] = j(rng);
            t[2] = in_triangle(t[0], t[1], rng);
            t[5] = in_triangle(t[0], t[4], rng);
            if (triad(t[3], t[1], t[5]) && triad(t[3], t[4], t[2])) return;
        } else {
            for (int r = 0; r < 2; ++r) {
                int *row = t + 3 * r;
                row[0] = j(rng);
                row[1] = j(rng);
                row[2] = in_triangle(row[0], row[1], rng);
            }
            for (int c = 0; c < 3; ++c) t[6 + c] = in_triangle(t[c], t[3 + c], rng);
            if (triad(t[6], t[7], t[8])) return;
        }
    }
}

/* n tuples of doubled arguments, mostly small with a few large ones so
 * that chunks differ in cost; three in four pass the triangle rules. */
std::vector<int> random_tuples(const family &f, size_t n, std::mt19937 &rng) {
    std::vector<int> out(n * f.arity);
    const std::string name = f.name;
    for (size_t i = 0; i < n; ++i) {
        int *t = &out[i * f.arity];
        const int top = rng() % 50 == 0 ? 120 : 16;
        std::uniform_int_distribution<int> j(0, top), m(-top, top);
        for (size_t k = 0; k < f.arity; ++k) t[k] = j(rng);
        if (is_projection_family(f)) {
            const bool gaunt = name.rfind("gaunt", 0) == 0;
            // (j, m) slots: 3j takes j1 j2 j3 m1 m2 m3, the others (j, m) pairs.
            const int js[3] = {0, name == "wigner3j" ? 1 : 2, name == "wigner3j" ? 2 : 4};
            const int ms[3] = {name == "wigner3j" ? 3 : 1, name == "wigner3j" ? 4 : 3, 5};
            if (rng() % 4 != 0) t[js[2]] = in_triangle(t[js[0]], t[js[1]], rng);
            for (int s = 0; s < 3; ++s) {
                if (gaunt) t[js[s]] &= ~1;
                int v = m(rng) % (t[js[s]] + 1);
                if ((v - t[js[s]]) % 2) v += v < t[js[s]] ? 1 : -1;
                t[ms[s]] = gaunt ? (v & ~1) : v;
            }
            if (rng() % 4 != 0) {
                if (name == "wigner3j") t[5] = -t[3] - t[4];
                if (name == "clebsch_gordan") t[5] = t[1] + t[3];
                if (name == "gaunt") t[5] = -t[1] - t[3];
            }
        } else if (rng() % 4 != 0) {
            coupled_triads(t, f.arity, top, rng);
            if (name == "racah_w") {
                // W(j1 j2 J j3; j12 j23) is {j1 j2 j12; j3 J j23}.
                std::swap(t[2], t[4]);
            }
        }
    }
    return out;
}

/* The scalar results for every tuple, in the test's own thread. */
struct scalar_results {
    std::vector<float> f;
    std::vector<double> d;
    std::vector<long double> l;
};

scalar_results scalar(const family &f, const std::vector<int> &args) {
    scalar_results r;
    for (size_t i = 0; i < args.size() / f.arity; ++i) {
        const int *a = &args[i * f.arity];
        r.f.push_back(f.as_float(a));
        r.d.push_back(f.as_double(a));
        r.l.push_back(f.as_long(a));
    }
    return r;
}

template <typename T>
void expect_same_bits(const std::vector<T> &got, const std::vector<T> &want,
                      const std::vector<int> &args, size_t arity, const std::string &what) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        if (bits_of(got[i]) == bits_of(want[i])) continue;
        std::string tuple;
        for (size_t k = 0; k < arity; ++k) tuple += std::to_string(args[i * arity + k]) + " ";
        ADD_FAILURE() << what << ": tuple " << i << " (" << tuple << "): batch "
                      << static_cast<double>(got[i]) << ", scalar " << static_cast<double>(want[i]);
        return;
    }
}

const double kSentinel = 12345.0;

class Batch : public testing::TestWithParam<const family *> {};

TEST_P(Batch, SameBitsAsTheScalarFunctionsWhateverTheThreads) {
    const family &f = *GetParam();
    std::mt19937 rng(std::hash<std::string>{}(f.name));
    const std::vector<int> args = random_tuples(f, 3000, rng);
    const size_t n = args.size() / f.arity;
    const scalar_results want = scalar(f, args);
    for (int threads : {1, 2, 0, 7}) {
        const std::string what = std::string(f.name) + " threads=" + std::to_string(threads);
        std::vector<float> gf(n, 7.0f);
        std::vector<double> gd(n, 7.0);
        std::vector<long double> gl(n, 7.0L);
        size_t bad = 99;
        ASSERT_EQ(f.batch_f(args.data(), n, gf.data(), threads, &bad), 0) << what;
        ASSERT_EQ(f.batch(args.data(), n, gd.data(), threads, &bad), 0) << what;
        ASSERT_EQ(f.batch_l(args.data(), n, gl.data(), threads, nullptr), 0) << what;
        EXPECT_EQ(bad, 99u) << "first_bad written on success";
        expect_same_bits(gf, want.f, args, f.arity, what + " float");
        expect_same_bits(gd, want.d, args, f.arity, what + " double");
        expect_same_bits(gl, want.l, args, f.arity, what + " long double");
    }
}

TEST_P(Batch, SomeNonZeroValuesAmongTheRandomTuples) {
    // Otherwise the comparison above could pass on selection-rule zeros alone.
    const family &f = *GetParam();
    std::mt19937 rng(std::hash<std::string>{}(f.name));
    const std::vector<int> args = random_tuples(f, 3000, rng);
    const scalar_results want = scalar(f, args);
    const auto nonzero = std::count_if(want.d.begin(), want.d.end(), [](double v) { return v; });
    EXPECT_GT(nonzero, 100) << f.name;
}

TEST_P(Batch, EmptyBatchDoesNothing) {
    const family &f = *GetParam();
    size_t bad = 99;
    EXPECT_EQ(f.batch(nullptr, 0, nullptr, 0, &bad), 0);
    EXPECT_EQ(f.batch_f(nullptr, 0, nullptr, 3, nullptr), 0);
    EXPECT_EQ(f.batch_l(nullptr, 0, nullptr, 1, &bad), 0);
    double out = kSentinel;
    const int args[9] = {};
    EXPECT_EQ(f.batch(args, 0, &out, 4, &bad), 0);
    EXPECT_EQ(out, kSentinel);
    EXPECT_EQ(bad, 99u);
}

TEST_P(Batch, InvalidCallsWriteNothing) {
    const family &f = *GetParam();
    const int args[9] = {2, 2, 2, 2, 2, 2, 2, 2, 2};
    double out = kSentinel;
    size_t bad = 99;
    EXPECT_EQ(f.batch(nullptr, 1, &out, 1, &bad), TAVREL_BATCH_INVALID);
    EXPECT_EQ(f.batch(args, 1, nullptr, 1, &bad), TAVREL_BATCH_INVALID);
    EXPECT_EQ(f.batch(args, 1, &out, -1, &bad), TAVREL_BATCH_INVALID);
    EXPECT_EQ(f.batch(args, 0, &out, -3, &bad), TAVREL_BATCH_INVALID);
    EXPECT_EQ(out, kSentinel);
    EXPECT_EQ(bad, 99u);
}

/* Valid, cheap tuples with too-large ones at the given indices. */
std::vector<int> with_too_large(const family &f, size_t n,
                                std::initializer_list<std::pair<size_t, const int *>> bad) {
    std::vector<int> args(n * f.arity, 2); // all j = 1: every triad holds
    if (is_projection_family(f))
        for (size_t i = 0; i < n; ++i) {
            int *t = &args[i * f.arity];
            const std::string name = f.name;
            if (name == "wigner3j")
                t[3] = t[4] = t[5] = 0;
            else
                t[1] = t[3] = t[5] = 0;
        }
    for (const auto &[i, tuple] : bad) std::copy(tuple, tuple + f.arity, &args[i * f.arity]);
    return args;
}

TEST_P(Batch, TupleBeyondTheLimitsIsReportedBeforeAnythingIsWritten) {
    const family &f = *GetParam();
    const int verdict = f.exceeds(f.too_large.data());
    ASSERT_NE(verdict, 0) << f.name << ": the test's too-large tuple evaluates";
    for (size_t n : {1u, 2u, 1000u, 5000u}) {
        for (size_t at : {size_t{0}, n / 2, n - 1}) {
            const std::vector<int> args = with_too_large(f, n, {{at, f.too_large.data()}});
            for (int threads : {1, 2, 0, 7}) {
                std::vector<double> out(n, kSentinel);
                std::vector<float> outf(n, 1.5f);
                std::vector<long double> outl(n, 2.5L);
                size_t bad = 99;
                EXPECT_EQ(f.batch(args.data(), n, out.data(), threads, &bad), verdict);
                EXPECT_EQ(bad, at) << f.name << " n=" << n << " threads=" << threads;
                bad = 99;
                EXPECT_EQ(f.batch_f(args.data(), n, outf.data(), threads, &bad), verdict);
                EXPECT_EQ(bad, at);
                EXPECT_EQ(f.batch_l(args.data(), n, outl.data(), threads, nullptr), verdict);
                EXPECT_TRUE(
                    std::all_of(out.begin(), out.end(), [](double v) { return v == kSentinel; }))
                    << f.name << ": a value was written";
                EXPECT_TRUE(
                    std::all_of(outf.begin(), outf.end(), [](float v) { return v == 1.5f; }));
                EXPECT_TRUE(
                    std::all_of(outl.begin(), outl.end(), [](long double v) { return v == 2.5L; }));
            }
        }
    }
}

TEST_P(Batch, FirstOfSeveralTuplesBeyondTheLimitsDecides) {
    // Bad tuples in several chunks: the lowest index and its verdict are
    // the answer, whichever worker finds which.
    const family &f = *GetParam();
    const int first = f.exceeds(f.too_large_too.data());
    ASSERT_NE(first, 0);
    const size_t n = 20000;
    const std::vector<int> args = with_too_large(
        f, n,
        {{3, f.too_large.data()}, {17000, f.too_large_too.data()}, {16999, f.too_large.data()}});
    const std::vector<int> later_first =
        with_too_large(f, n, {{12345, f.too_large_too.data()}, {19999, f.too_large.data()}});
    for (int threads : {1, 2, 0, 7, 100}) {
        size_t bad = 0;
        std::vector<double> out(n, kSentinel);
        EXPECT_EQ(f.batch(args.data(), n, out.data(), threads, &bad),
                  f.exceeds(f.too_large.data()));
        EXPECT_EQ(bad, 3u);
        EXPECT_EQ(f.batch(later_first.data(), n, out.data(), threads, &bad), first);
        EXPECT_EQ(bad, 12345u) << f.name << " threads=" << threads;
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](double v) { return v == kSentinel; }));
    }
}

TEST_P(Batch, SmallArgumentsAreWithinTheLimits) {
    // The batch and the Python functions test no tuple whose doubled
    // arguments all lie within TAVREL_WITHIN_LIMITS_DOUBLED: the factorials
    // of any arguments stay within 8 m + 1, and the largest valid tuples
    // below the bound evaluate.
    const family &f = *GetParam();
    const int b = TAVREL_WITHIN_LIMITS_DOUBLED;
    std::mt19937 rng(std::hash<std::string>{}(f.name) + 1);
    std::uniform_int_distribution<int> any(-b, b);
    for (int i = 0; i < 20000; ++i) {
        int t[9];
        for (size_t k = 0; k < f.arity; ++k) t[k] = any(rng) >> (i % 12);
        int m = 0;
        for (size_t k = 0; k < f.arity; ++k) m = std::max(m, std::abs(t[k]));
        ASSERT_LE(f.max_factorial(t), 8 * m + 1) << f.name << " tuple " << i;
        ASSERT_EQ(f.exceeds(t), 0) << f.name << " tuple " << i;
    }
    // All momenta at the bound, the projections zero, and (but for the 9j,
    // too slow to evaluate there) the parities that make the value non-zero.
    const std::string name = f.name;
    std::vector<int> top(f.arity, b);
    if (name == "wigner3j") top = {b, b, b - 2, 0, 0, 0};
    if (name == "clebsch_gordan" || name.rfind("gaunt", 0) == 0) top = {b, 0, b, 0, b - 2, 0};
    if (f.arity == 6) {
        EXPECT_NE(f.as_double(top.data()), 0.0) << f.name;
    }
    EXPECT_EQ(f.exceeds(top.data()), 0) << f.name;
    EXPECT_LE(f.max_factorial(top.data()), 8 * b + 1) << f.name;
}

TEST_P(Batch, MoreThreadsThanTuples) {
    const family &f = *GetParam();
    std::mt19937 rng(7);
    for (size_t n : {1u, 3u, 17u, 40u}) {
        const std::vector<int> args = random_tuples(f, n, rng);
        const scalar_results want = scalar(f, args);
        for (int threads : {static_cast<int>(n) + 1, 64, 1000}) {
            std::vector<double> got(n, kSentinel);
            ASSERT_EQ(f.batch(args.data(), n, got.data(), threads, nullptr), 0);
            expect_same_bits(got, want.d, args, f.arity,
                             std::string(f.name) + " threads=" + std::to_string(threads));
        }
    }
}

TEST_P(Batch, AStopFlagSetBeforehandStopsAtOnce) {
    const family &f = *GetParam();
    std::mt19937 rng(5);
    const size_t n = 600;
    const std::vector<int> args = random_tuples(f, n, rng);
    const scalar_results want = scalar(f, args);
    volatile int stop = 1;
    tavrel_batch_set_stop_flag(&stop);
    for (int threads : {1, 3}) {
        std::vector<double> out(n, kSentinel);
        EXPECT_EQ(f.batch(args.data(), n, out.data(), threads, nullptr), TAVREL_BATCH_STOPPED);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](double v) { return v == kSentinel; }));
    }
    // A flag that reads zero changes nothing.
    stop = 0;
    std::vector<double> got(n);
    EXPECT_EQ(f.batch(args.data(), n, got.data(), 3, nullptr), 0);
    expect_same_bits(got, want.d, args, f.arity, std::string(f.name) + " with the flag clear");
    tavrel_batch_set_stop_flag(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Families, Batch,
                         testing::ValuesIn(families_with([](const family &) { return true; })),
                         family_name);

TEST(BatchGauntVerdicts, PrimeAndFactorialAreTold) {
    // The one family with both verdicts: the first bad tuple's is returned.
    // The families of harmonics: those with degrees.
    for (const family *f : families_with([](const family &g) { return g.has(L); })) {
        ASSERT_EQ(f->exceeds(kgaunt_prime.data()), TAVREL_LIMIT_PRIME);
        ASSERT_EQ(f->exceeds(kgaunt_factorial.data()), TAVREL_LIMIT_FACTORIAL);
        const size_t n = 3000;
        const std::vector<int> p_first =
            with_too_large(*f, n, {{500, kgaunt_prime.data()}, {2500, kgaunt_factorial.data()}});
        const std::vector<int> f_first =
            with_too_large(*f, n, {{2500, kgaunt_prime.data()}, {500, kgaunt_factorial.data()}});
        std::vector<double> out(n);
        size_t bad = 0;
        EXPECT_EQ(f->batch(p_first.data(), n, out.data(), 4, &bad), TAVREL_LIMIT_PRIME);
        EXPECT_EQ(bad, 500u);
        EXPECT_EQ(f->batch(f_first.data(), n, out.data(), 4, &bad), TAVREL_LIMIT_FACTORIAL);
        EXPECT_EQ(bad, 500u);
    }
}

#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
const family &family_named(const std::string &name) {
    for (const family &f : kFamilies)
        if (f.name == name) return f;
    throw std::invalid_argument("no family " + name);
}

size_t bytes_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The workers' records and factorial caches go with them.  Sanitizers bring
// allocators this does not see; LeakSanitizer checks there instead.
TEST(BatchMemory, WorkerThreadsHandBackTheirRecords) {
    const family &f = family_named("wigner6j");
    std::mt19937 rng(11);
    const std::vector<int> args = random_tuples(f, 4000, rng);
    std::vector<double> out(args.size() / f.arity);
    // The calling thread, a worker too, keeps its grown records: it meets
    // every tuple first.  The first threaded batch brings the allocator's
    // per-thread arenas into being.
    ASSERT_EQ(f.batch(args.data(), out.size(), out.data(), 1, nullptr), 0);
    ASSERT_EQ(f.batch(args.data(), out.size(), out.data(), 4, nullptr), 0);
    const size_t before = bytes_in_use();
    for (int k = 0; k < 5; ++k)
        ASSERT_EQ(f.batch(args.data(), out.size(), out.data(), 4, nullptr), 0);
    // Threads racing for arenas may leave the allocator some bookkeeping (a
    // new arena when the machine is busy); one leaked record is its lcm
    // arrays alone, some 36 KB.
    const size_t slack = 16384;
    static_assert(slack < 4 * TAVREL_NPRIMES * sizeof(int32_t));
    EXPECT_LE(bytes_in_use(), before + slack);
}
#endif

/* The threads of this process now, from the kernel's list of them. */
size_t thread_count() {
    size_t n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (const dirent *e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// The tuple of the long batches: the 9j with all j = 100 (doubled 200),
// a millisecond or so.
constexpr int kLongTuple = 200;
constexpr size_t kNineArity = 9;

/* The seconds that tuple takes here: the best of three, after a first call
 * that also warms the tables. */
double seconds_per_long_tuple() {
    double best = HUGE_VAL;
    for (int k = 0; k < 4; ++k) {
        const auto start = std::chrono::steady_clock::now();
        const volatile double v =
            wigner9j(kLongTuple, kLongTuple, kLongTuple, kLongTuple, kLongTuple, kLongTuple,
                     kLongTuple, kLongTuple, kLongTuple);
        (void)v;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (k > 0) best = std::min(best, took.count());
    }
    return best;
}

/* As many long tuples as keep `workers` threads busy for `seconds` here, at
 * `each` seconds a tuple: a batch that must outlast a wait is sized by the
 * machine's own speed, so that none is fast enough to finish it early. */
std::vector<int> tuples_lasting(double seconds, unsigned workers, double each) {
    const auto n = static_cast<size_t>(std::ceil(seconds * workers / each));
    return std::vector<int>(kNineArity * n, kLongTuple);
}

// How many times its wait the work of a batch that must outlast it lasts.
constexpr double kOutlast = 10;

// A flag set while the batch computes ends it after the tuples begun, long
// before the rest would be done.  The wait before the flag lets the limit
// checks end and a few values be written, and the batch is sized to last
// ten times that wait.
TEST(BatchStop, AFlagSetWhileRunningEndsTheBatchSoon) {
    const unsigned threads = 2;
    const double each = seconds_per_long_tuple();
    const double wait = std::max(0.3, kOutlast * each);
    const std::vector<int> args = tuples_lasting(kOutlast * wait, threads, each);
    const size_t n = args.size() / kNineArity;
    std::vector<double> out(n, kSentinel);
    volatile int stop = 0;
    int status = -100;
    std::thread batch([&] {
        tavrel_batch_set_stop_flag(&stop);
        status = tavrel_wigner9j_batch(args.data(), n, out.data(), threads, nullptr);
        tavrel_batch_set_stop_flag(nullptr);
        tavrel_thread_cleanup();
    });
    std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    const auto asked = std::chrono::steady_clock::now();
    __atomic_store_n(&stop, 1, __ATOMIC_RELAXED);
    batch.join();
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_EQ(status, TAVREL_BATCH_STOPPED);
    // Only the tuples begun are finished: one a worker, with room for a
    // busy machine.
    EXPECT_LT(waited, std::max(1.0, kOutlast * each));
    const size_t written =
        std::count_if(out.begin(), out.end(), [](double v) { return v != kSentinel; });
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, n);
    EXPECT_EQ(out[0], wigner9j(kLongTuple, kLongTuple, kLongTuple, kLongTuple, kLongTuple,
                               kLongTuple, kLongTuple, kLongTuple, kLongTuple));
}

} // namespace

// The flag of stop_flag_c11.c, the header's C11 pattern.
extern "C" void c11_stop_flag_use(void);
extern "C" void c11_stop_flag_store(int value);

namespace {

// The header's pattern, an atomic_int stored to by another thread while
// the workers read it, stops the batch; under ThreadSanitizer, without a
// race reported.
TEST(BatchStop, TheHeadersAtomicFlagStopsABatchWithoutARace) {
    const unsigned threads = 2;
    const double each = seconds_per_long_tuple();
    const double wait = std::max(0.3, kOutlast * each);
    const std::vector<int> args = tuples_lasting(kOutlast * wait, threads, each);
    const size_t n = args.size() / kNineArity;
    std::vector<double> out(n, kSentinel);
    int status = -100;
    c11_stop_flag_store(0);
    std::thread batch([&] {
        c11_stop_flag_use();
        status = tavrel_wigner9j_batch(args.data(), n, out.data(), threads, nullptr);
        tavrel_batch_set_stop_flag(nullptr);
        tavrel_thread_cleanup();
    });
    std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    c11_stop_flag_store(1);
    batch.join();
    EXPECT_EQ(status, TAVREL_BATCH_STOPPED);
    EXPECT_LT(std::count_if(out.begin(), out.end(), [](double v) { return v != kSentinel; }),
              static_cast<std::ptrdiff_t>(n));
}

// However many threads are asked for, no more are started than the cores.
TEST(BatchThreads, NoMoreThreadsThanCores) {
    const auto sample = std::chrono::milliseconds(10);
    const int samples = 20;
    const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
    const std::chrono::duration<double> watched = samples * sample;
    const std::vector<int> args =
        tuples_lasting(kOutlast * watched.count(), cores, seconds_per_long_tuple());
    const size_t n = args.size() / kNineArity;
    std::vector<double> out(n);
    volatile int stop = 0;
    const size_t before = thread_count();
    std::thread batch([&] {
        tavrel_batch_set_stop_flag(&stop);
        EXPECT_EQ(tavrel_wigner9j_batch(args.data(), n, out.data(), 1000000, nullptr),
                  TAVREL_BATCH_STOPPED);
        tavrel_thread_cleanup();
    });
    size_t most = 0;
    for (int k = 0; k < samples; ++k) {
        std::this_thread::sleep_for(sample);
        most = std::max(most, thread_count());
    }
    __atomic_store_n(&stop, 1, __ATOMIC_RELAXED);
    batch.join();
    EXPECT_GT(most, before);
    // The batch's own thread and its helpers; ThreadSanitizer's runtime may
    // start one of its own meanwhile.
    EXPECT_LE(most, before + cores + 1);
}

} // namespace
