// Memory over time: once a thread is warm, evaluations take no memory at
// all (the allocation countdown armed at zero proves it; the resident size
// shows it), and thread clean-up, or the thread's end, hands back
// everything the thread took.
// MemoryLeak also runs under valgrind (memory_valgrind.cmake).
#include <tavrel_arithmetic.h>

#include "family_table.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

struct call {
    const family_table::family *fam;
    int args[9];
};

// A fixed mix of small symbols, mostly admissible (doubled arguments, every
// j inside the triangle of two others), one 9j in sixteen.
std::vector<call> workload() {
    std::mt19937 rng(20020);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto close = [&](int a, int b) { return std::abs(a - b) + 2 * uniform(0, std::min(a, b)); };
    auto projection = [&](int tj) { return tj - 2 * uniform(0, tj); };
    std::vector<call> calls;
    for (int i = 0; i < 4096; ++i) {
        call c{};
        int *a = c.args;
        switch (i % 16 == 15 ? 4 : i % 4) {
        case 0: {
            const int j1 = uniform(0, 16), j2 = uniform(0, 16), j3 = close(j1, j2);
            const int m1 = projection(j1), m2 = projection(j2);
            const int v[6] = {j1, j2, j3, m1, m2, -m1 - m2};
            std::copy(v, v + 6, a);
            c.fam = family_table::named("wigner3j");
            break;
        }
        case 1: {
            const int j1 = uniform(0, 12), j2 = uniform(0, 12), j3 = close(j1, j2);
            const int j4 = uniform(0, 12), j5 = close(j3, j4), j6 = close(j1, j5);
            const int v[6] = {j1, j2, j3, j4, j5, j6};
            std::copy(v, v + 6, a);
            c.fam = family_table::named("wigner6j");
            break;
        }
        case 2: {
            const int j1 = uniform(0, 16), j2 = uniform(0, 16), J = close(j1, j2);
            const int m1 = projection(j1), m2 = projection(j2);
            const int v[6] = {j1, m1, j2, m2, J, m1 + m2};
            std::copy(v, v + 6, a);
            c.fam = family_table::named("clebsch_gordan");
            break;
        }
        case 3: {
            const int l1 = uniform(0, 10), l2 = uniform(0, 10);
            const int l3 = std::abs(l1 - l2) + 2 * uniform(0, std::min(l1, l2));
            const int m1 = uniform(-l1, l1), m2 = uniform(-l2, l2);
            const int v[6] = {2 * l1, 2 * m1, 2 * l2, 2 * m2, 2 * l3, -2 * (m1 + m2)};
            std::copy(v, v + 6, a);
            c.fam = family_table::named("gaunt");
            break;
        }
        default: {
            int *v = a;
            v[0] = uniform(0, 8), v[1] = uniform(0, 8), v[2] = close(v[0], v[1]);
            v[3] = uniform(0, 8), v[6] = close(v[0], v[3]);
            v[4] = uniform(0, 8), v[7] = close(v[1], v[4]);
            v[5] = close(v[3], v[4]), v[8] = close(v[6], v[7]);
            c.fam = family_table::named("wigner9j");
            break;
        }
        }
        calls.push_back(c);
    }
    return calls;
}

int largest_factorial(const std::vector<call> &calls) {
    int n = 0;
    for (const call &c : calls) n = std::max(n, c.fam->max_factorial(c.args));
    return n;
}

// Resident set size in KiB, from /proc/self/status; -1 if unreadable.
long resident_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

constexpr long kEvaluations = 1000000;
// Page-granular noise of the process itself stays far below this; one
// leaked block per evaluation (32 bytes at least) would be some 30 MiB.
constexpr long kResidentSlackKiB = 1024;

// In a child, so that an allocation aborting it under the armed countdown
// fails this test alone; the exit code says what went wrong.
int million_warm_evaluations() {
    const std::vector<call> calls = workload();
    std::vector<double> first(calls.size());
    tavrel_warmup_to(largest_factorial(calls));
    for (size_t i = 0; i < calls.size(); ++i) first[i] = calls[i].fam->d(calls[i].args);

    const long before = resident_kib();
    long mismatches = 0;
    xalloc_set_test_failure_countdown(0); // any library request now aborts
    for (long n = 0; n < kEvaluations; ++n) {
        const size_t i = static_cast<size_t>(n) % calls.size();
        const double v = calls[i].fam->d(calls[i].args);
        mismatches += std::memcmp(&v, &first[i], sizeof v) != 0;
    }
    xalloc_set_test_failure_countdown(-1);
    const long after = resident_kib();
    tavrel_thread_cleanup();

    if (mismatches != 0) {
        std::fprintf(stderr, "%ld warm results differ from the first pass\n", mismatches);
        return 2;
    }
    if (before < 0 || after < 0) {
        std::fprintf(stderr, "VmRSS unreadable\n");
        return 3;
    }
    if (after - before > kResidentSlackKiB) {
        std::fprintf(stderr, "VmRSS grew from %ld to %ld KiB\n", before, after);
        return 4;
    }
    return 0;
}

TEST(MemoryFlat, MillionWarmEvaluationsTakeNoMemory) {
    EXPECT_EXIT(std::_Exit(million_warm_evaluations()), testing::ExitedWithCode(0), "")
        << "an out-of-memory line means an allocation after warm-up";
}

// Bytes the C allocator holds for the program, heap and mmapped alike.
// Sanitizers and valgrind bring allocators of their own, which this does not
// see; there LeakSanitizer and valgrind do the checking.
size_t bytes_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Small arguments of every family of the table, one set per precision.
struct small_symbols {
    const char *name;
    std::array<int, 9> d, f, l;
};
const small_symbols kSmallSymbols[] = {
    {"wigner3j", {8, 8, 8, 2, -2, 0}, {4, 4, 4, 0, 0, 0}, {3, 5, 4, 1, -3, 2}},
    {"wigner6j", {4, 4, 4, 4, 4, 4}, {3, 3, 2, 3, 3, 2}, {5, 3, 4, 3, 5, 4}},
    {"wigner9j",
     {3, 3, 4, 4, 3, 5, 3, 4, 3},
     {2, 2, 4, 2, 2, 4, 4, 4, 8},
     {1, 1, 2, 1, 1, 2, 2, 2, 4}},
    {"clebsch_gordan", {2, 2, 2, -2, 4, 0}, {1, 1, 1, -1, 2, 0}, {3, 1, 2, 0, 5, 1}},
    {"racah_w", {2, 2, 2, 2, 2, 2}, {3, 3, 2, 3, 3, 2}, {4, 2, 4, 2, 4, 2}},
    {"fano_x",
     {2, 2, 4, 2, 2, 4, 4, 4, 8},
     {1, 1, 2, 1, 1, 2, 2, 2, 4},
     {3, 3, 4, 4, 3, 5, 3, 4, 3}},
    {"gaunt", {4, -4, 4, 2, 4, 2}, {2, 0, 2, 0, 4, 0}, {6, 2, 4, -2, 6, 0}},
    {"gaunt_real", {2, 2, 2, 2, 4, 4}, {2, -2, 2, -2, 4, 4}, {4, 2, 4, -2, 4, -4}},
};

TEST(MemoryLeak, EveryFamilyOfTheTableIsEvaluated) {
    EXPECT_EQ(family_table::missing_from(kSmallSymbols, &small_symbols::name), "");
    for (const small_symbols &c : kSmallSymbols)
        EXPECT_NE(family_table::named(c.name), nullptr) << c.name;
}

// Every family in every precision, a user-owned exact value reused across a
// non-zero and a zero result, the basis matrices, and records grown past
// the warm-up by a larger 3j.
void evaluate_everything() {
    volatile long double sink = 0;
    for (const small_symbols &c : kSmallSymbols) {
        const family_table::family *fam = family_table::named(c.name);
        sink = sink + fam->d(c.d.data()) + fam->f(c.f.data()) + fam->l(c.l.data());
    }
    sink = sink + wigner3j(600, 600, 600, 0, 0, 0) + wigner6j(120, 120, 120, 120, 120, 120);

    tavrel_exact_t e;
    tavrel_exact_init(&e);
    wigner6j_exact(4, 4, 4, 4, 4, 4, &e);
    wigner3j_exact(2, 2, 2, 0, 0, 0, &e); // zero: the storage stays with e
    tavrel_exact_free(&e);

    double basis[2 * 9 * 9];
    tavrel_real_ylm_in_complex_ylm(4, basis);
    sink = sink + basis[0];
    (void)sink;
}

void evaluate_warm_up_evaluate_clean_up() {
    evaluate_everything();
    tavrel_warmup_to(150);
    evaluate_everything();
    tavrel_thread_cleanup();
}

// Under valgrind: nothing of the thread's may be left once it cleaned up.
TEST(MemoryLeak, ThreadCleanupHandsBackEverything) {
    // The first thread also brings the allocator's per-thread arena into
    // being, which outlives it; the second is measured.
    std::thread(evaluate_warm_up_evaluate_clean_up).join();
    const size_t before = bytes_in_use();
    std::thread(evaluate_warm_up_evaluate_clean_up).join();
    // Not equality: the main thread's own allocator caches may shrink meanwhile.
    EXPECT_LE(bytes_in_use(), before) << "bytes the allocator holds after the thread's clean-up";
}

// Threads that end without tavrel_thread_cleanup, as those of a pool or a
// server do, leave nothing behind: their end frees their records.
TEST(MemoryLeak, EndedThreadsKeepNothing) {
    auto evaluate_and_end = [] {
        volatile double sink =
            wigner6j(1000, 1000, 1000, 1000, 1000, 1000) + wigner3j(800, 800, 800, 2, -2, 0);
        (void)sink;
    };
    std::thread(evaluate_and_end).join(); // brings the allocator's thread arena into being
    const size_t before = bytes_in_use();
    for (int i = 0; i < 120; ++i) std::thread(evaluate_and_end).join();
    // One such thread alone holds some 0.5 MB of records and caches.
    EXPECT_LE(bytes_in_use(), before + (2u << 20)) << "bytes held after 120 ended threads";
}

} // namespace
