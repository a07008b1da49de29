// Concurrency: every thread owns its scratch record and factorial cache, so
// sixteen threads evaluating, warming up and cleaning up at random points
// must give exactly the bits one thread gives for the same sequences.  Run
// under ThreadSanitizer too (TAVREL_SANITIZE=thread).
#include <tavrel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kThreads = 16;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kStepsPerThread = 6000;
#else
constexpr int kStepsPerThread = 20000;
#endif

// The value bits of a result; a long double holds 10 significant bytes and
// 6 of padding whose content is not part of the value.
using value_bits = std::array<unsigned char, 10>;

template <typename T> value_bits bits_of(T v) {
    value_bits b{};
    std::memcpy(b.data(), &v, std::min(sizeof v, b.size()));
    return b;
}

struct family {
    const char *name;
    int arity;
    float (*as_float)(const int *a);
    double (*as_double)(const int *a);
    long double (*as_long)(const int *a);
};

// A function of K ints called with an array of them.
template <auto Fn, size_t... I> auto spread(const int *a, std::index_sequence<I...>) {
    return Fn(a[I]...);
}
template <auto Fn, size_t K> auto on_array(const int *a) {
    return spread<Fn>(a, std::make_index_sequence<K>{});
}

#define TAVREL_FAMILY(fn, k, ...)                                                                  \
    {#fn, k, on_array<fn##_f, k>, on_array<fn, k>, on_array<fn##_l, k>},
const family kFamilies[] = {
#include "../../src/families.inc"
};
#undef TAVREL_FAMILY
constexpr int kFamilyCount = sizeof kFamilies / sizeof kFamilies[0];

// The families in the table's order: a family without its arguments below
// does not compile (-Wswitch).
#define TAVREL_FAMILY(fn, ...) F_##fn,
enum family_id {
#include "../../src/families.inc"
};
#undef TAVREL_FAMILY

enum class action : uint8_t { evaluate, warmup, cleanup };

struct step {
    action what = action::evaluate;
    int family = 0;
    int precision = 0; // 0 float, 1 double, 2 long double
    int args[9] = {};  // the warm-up size in args[0]
};

// Small arguments, mostly admissible so that the sums really run: each j of
// a triad is drawn inside the triangle of the other two (doubled values, so
// half-integers come with odd draws), every m inside its j.
class symbol_source {
  public:
    explicit symbol_source(uint64_t seed) : rng_(seed) {}

    step next() {
        step s;
        const int r = uniform(0, 99);
        if (r < 2) {
            s.what = action::warmup;
            s.args[0] = uniform(20, 200);
            return s;
        }
        if (r < 3) {
            s.what = action::cleanup;
            return s;
        }
        s.family = uniform(0, kFamilyCount - 1);
        s.precision = uniform(0, 2);
        fill(s.family, s.args);
        if (uniform(0, 9) == 0) spoil(s.args, kFamilies[s.family].arity);
        return s;
    }

  private:
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // A third j closing the triad (a, b): inside its range, with its parity.
    int close(int a, int b) {
        const int lo = std::abs(a - b), hi = a + b;
        return lo + 2 * uniform(0, (hi - lo) / 2);
    }
    int projection(int tj) { return tj - 2 * uniform(0, tj); }

    void fill(int fam, int *a) {
        switch (static_cast<family_id>(fam)) {
        case F_wigner3j:
        case F_clebsch_gordan: {
            const int j1 = uniform(0, 12), j2 = uniform(0, 12), j3 = close(j1, j2);
            const int m1 = projection(j1), m2 = projection(j2);
            if (fam == F_wigner3j) {
                const int v[6] = {j1, j2, j3, m1, m2, -m1 - m2};
                std::copy(v, v + 6, a);
            } else {
                const int v[6] = {j1, m1, j2, m2, j3, m1 + m2};
                std::copy(v, v + 6, a);
            }
            break;
        }
        case F_wigner6j:
        case F_racah_w: {
            // {j1 j2 j3; j4 j5 j6}: triads (1 2 3), (1 5 6), (2 4 6), (3 4 5).
            const int j1 = uniform(0, 10), j2 = uniform(0, 10), j3 = close(j1, j2);
            const int j4 = uniform(0, 10), j5 = close(j3, j4), j6 = close(j1, j5);
            if (fam == F_wigner6j) {
                const int v[6] = {j1, j2, j3, j4, j5, j6};
                std::copy(v, v + 6, a);
            } else { // W(j1 j2 J j3; j12 j23) = +-{j1 j2 j12; j3 J j23}
                const int v[6] = {j1, j2, j5, j4, j3, j6};
                std::copy(v, v + 6, a);
            }
            break;
        }
        case F_wigner9j:
        case F_fano_x: {
            int v[9];
            for (int attempt = 0; attempt < 20; ++attempt) {
                v[0] = uniform(0, 7), v[1] = uniform(0, 7), v[2] = close(v[0], v[1]);
                v[3] = uniform(0, 7), v[6] = close(v[0], v[3]);
                v[4] = uniform(0, 7), v[7] = close(v[1], v[4]);
                v[5] = close(v[3], v[4]), v[8] = close(v[6], v[7]);
                if (triad(v[2], v[5], v[8])) break;
            }
            std::copy(v, v + 9, a);
            break;
        }
        case F_gaunt:
        case F_gaunt_real: {
            // Whole l and m, passed doubled.
            const int l1 = uniform(0, 8), l2 = uniform(0, 8);
            const int l3 = std::abs(l1 - l2) + 2 * uniform(0, std::min(l1, l2));
            const int m1 = uniform(-l1, l1), m2 = uniform(-l2, l2);
            int m3 = -m1 - m2;
            if (fam == F_gaunt_real) {
                // |m3| = |m1| +- |m2|, and an even number of sine types.
                const int a1 = std::abs(m1), a2 = std::abs(m2);
                m3 = uniform(0, 1) ? a1 + a2 : std::abs(a1 - a2);
                if ((m1 < 0) != (m2 < 0)) m3 = -m3;
            }
            const int v[6] = {2 * l1, 2 * m1, 2 * l2, 2 * m2, 2 * l3, 2 * m3};
            std::copy(v, v + 6, a);
            break;
        }
        }
    }

    static bool triad(int x, int y, int z) {
        return (x + y + z) % 2 == 0 && std::abs(x - y) <= z && z <= x + y;
    }

    // Off by a little, or negative: mostly outside the selection rules.
    void spoil(int *a, int arity) {
        const int i = uniform(0, arity - 1);
        a[i] = uniform(0, 3) == 0 ? -a[i] - 1 : a[i] + uniform(-3, 3);
    }

    std::mt19937_64 rng_;
};

std::vector<step> sequence(uint64_t seed) {
    symbol_source src(seed);
    std::vector<step> steps(kStepsPerThread);
    for (step &s : steps) s = src.next();
    return steps;
}

std::vector<value_bits> run(const std::vector<step> &steps) {
    std::vector<value_bits> out;
    out.reserve(steps.size());
    for (const step &s : steps) {
        switch (s.what) {
        case action::warmup:
            tavrel_warmup_to(s.args[0]);
            out.push_back({});
            break;
        case action::cleanup:
            tavrel_thread_cleanup();
            out.push_back({});
            break;
        case action::evaluate: {
            const family &f = kFamilies[s.family];
            out.push_back(s.precision == 0   ? bits_of(f.as_float(s.args))
                          : s.precision == 1 ? bits_of(f.as_double(s.args))
                                             : bits_of(f.as_long(s.args)));
            break;
        }
        }
    }
    return out;
}

std::string describe(const step &s) {
    std::ostringstream os;
    const family &f = kFamilies[s.family];
    os << f.name << (s.precision == 0 ? "_f" : s.precision == 2 ? "_l" : "") << "(";
    for (int i = 0; i < f.arity; ++i) os << (i ? ", " : "") << s.args[i];
    os << ")";
    return os.str();
}

TEST(Threads, SixteenThreadsGiveTheBitsOfOne) {
    std::vector<std::vector<step>> steps;
    for (int t = 0; t < kThreads; ++t) steps.push_back(sequence(0x7a5e1000u + t));

    // The same sequences one after another in one thread, beforehand.
    std::vector<std::vector<value_bits>> expected(kThreads);
    std::thread reference([&] {
        for (int t = 0; t < kThreads; ++t) expected[t] = run(steps[t]);
        tavrel_thread_cleanup();
    });
    reference.join();

    std::vector<std::vector<value_bits>> got(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            start.arrive_and_wait();
            got[t] = run(steps[t]);
            tavrel_thread_cleanup();
        });
    for (std::thread &w : workers) w.join();

    int evaluated[kFamilyCount] = {}, nonzero[kFamilyCount] = {};
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(got[t].size(), expected[t].size());
        for (size_t i = 0; i < got[t].size(); ++i) {
            const step &s = steps[t][i];
            if (s.what != action::evaluate) continue;
            ASSERT_EQ(got[t][i], expected[t][i])
                << "thread " << t << ", step " << i << ": " << describe(s);
            ++evaluated[s.family];
            nonzero[s.family] += got[t][i] != value_bits{};
        }
    }
    // A workload of zeros would prove little.
    for (int f = 0; f < kFamilyCount; ++f)
        EXPECT_GT(nonzero[f], evaluated[f] / 5) << kFamilies[f].name << ": " << nonzero[f] << " of "
                                                << evaluated[f] << " evaluations non-zero";
}

// One 9j on several threads: its x range in runs, each starting from its
// own direct sums, must give the exact fields of one thread, whatever the
// count and so wherever the runs begin.  The symbols beyond the compact
// vectors take the runs: x from 0 with one sum for all three, half-integer
// x, a 6j sum vanishing inside the range (at x = 15 and at x = 21/2), two x;
// the last, j = 20, keeps one thread.
struct exact_value {
    tavrel_exact_t x;
    exact_value() { tavrel_exact_init(&x); }
    ~exact_value() { tavrel_exact_free(&x); }
    exact_value(const exact_value &) = delete;
    exact_value &operator=(const exact_value &) = delete;
};

bool same_integer(const tavrel_bigint_t &a, const tavrel_bigint_t &b) {
    return a.len == b.len && std::equal(a.words, a.words + a.len, b.words);
}

bool same_fields(const tavrel_exact_t &a, const tavrel_exact_t &b) {
    return a.is_zero == b.is_zero && a.phase == b.phase && a.sum_sign == b.sum_sign &&
           same_integer(a.sum, b.sum) && same_integer(a.num, b.num) && same_integer(a.den, b.den) &&
           same_integer(a.sqrt_num, b.sqrt_num) && same_integer(a.sqrt_den, b.sqrt_den);
}

TEST(Threads, OneNineJOnManyThreadsHasTheExactFieldsOfOne) {
    const std::array<int, 9> symbols[] = {
        {80, 80, 80, 80, 80, 80, 80, 80, 80},      {81, 79, 80, 83, 77, 80, 80, 80, 80},
        {19, 112, 107, 18, 102, 110, 13, 28, 17},  {12, 103, 111, 26, 108, 110, 16, 19, 15},
        {40, 100, 100, 120, 100, 100, 82, 40, 42}, {40, 40, 40, 40, 40, 40, 40, 40, 40},
    };
    for (const auto &a : symbols) {
        exact_value one, many;
        wigner9j_exact(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], &one.x);
        ASSERT_NE(one.x.sum.len, 0u);
        for (int threads : {0, 1, 2, 3, 5, 8, 64}) {
            wigner9j_exact_threads(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], threads,
                                   &many.x);
            EXPECT_TRUE(same_fields(one.x, many.x))
                << "{" << a[0] << " ... " << a[8] << "} on " << threads << " threads";
        }
        const int t = 4;
        EXPECT_EQ(
            bits_of(wigner9j_threads_f(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], t)),
            bits_of(wigner9j_f(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8])));
        EXPECT_EQ(
            bits_of(wigner9j_threads(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], t)),
            bits_of(wigner9j(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8])));
        EXPECT_EQ(
            bits_of(wigner9j_threads_l(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], t)),
            bits_of(wigner9j_l(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8])));
        EXPECT_EQ(
            bits_of(wigner9j_cr_threads_f(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], t)),
            bits_of(wigner9j_cr_f(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8])));
        EXPECT_EQ(
            bits_of(wigner9j_cr_threads(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], t)),
            bits_of(wigner9j_cr(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8])));
        EXPECT_EQ(
            bits_of(wigner9j_cr_threads_l(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], t)),
            bits_of(wigner9j_cr_l(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8])));
    }
}

} // namespace
