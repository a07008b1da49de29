// Allocation wrappers: the out-of-memory line and abort, and the failure
// countdown the other suites use to prove that warm paths allocate nothing.
#include <tavrel_arithmetic.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Death tests re-execute the binary, so threads started by a test are safe.
class ThreadsafeDeathTests : public testing::Environment {
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
testing::Environment *const threadsafe_death_tests =
    testing::AddGlobalTestEnvironment(new ThreadsafeDeathTests);

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
constexpr bool kSanitizedAllocator = true;
#else
constexpr bool kSanitizedAllocator = false;
#endif
#else
constexpr bool kSanitizedAllocator = false;
#endif

// One request through one of the wrappers; freed at once so a surviving
// sequence leaks nothing.
struct Request {
    enum Kind { MALLOC, CALLOC, REALLOC_NULL, REALLOC_LIVE } kind;
    size_t a, b;
};

void issue(const Request &r) {
    switch (r.kind) {
    case Request::MALLOC:
        std::free(xmalloc(r.a));
        break;
    case Request::CALLOC:
        std::free(xcalloc(r.a, r.b));
        break;
    case Request::REALLOC_NULL:
        std::free(xrealloc(nullptr, r.a));
        break;
    case Request::REALLOC_LIVE: {
        void *p = std::malloc(8); // not through a wrapper: does not count
        std::free(xrealloc(p, r.a));
        break;
    }
    }
}

void issue_all(const std::vector<Request> &rs) {
    for (const Request &r : rs) issue(r);
}

constexpr size_t kHalfPlusOne = (SIZE_MAX >> 1) + 1; // 2^63 on LP64

struct CountdownDeath {
    const char *name;
    int64_t countdown;
    std::vector<Request> requests; // the last one must be the failing one
    const char *line;              // the whole of stderr
};

const CountdownDeath kCountdownDeaths[] = {
    {"zero fails the very next xmalloc",
     0,
     {{Request::MALLOC, 100, 0}},
     "^libtavrel: out of memory \\(xmalloc, 100 bytes\\)\n$"},
    {"xcalloc reports count*size",
     0,
     {{Request::CALLOC, 3, 8}},
     "^libtavrel: out of memory \\(xcalloc, 24 bytes\\)\n$"},
    {"xcalloc size wraps in size_t",
     0,
     {{Request::CALLOC, kHalfPlusOne + 1, 2}},
     "^libtavrel: out of memory \\(xcalloc, 2 bytes\\)\n$"},
    {"xrealloc of null is named xrealloc",
     0,
     {{Request::REALLOC_NULL, 40, 0}},
     "^libtavrel: out of memory \\(xrealloc, 40 bytes\\)\n$"},
    {"xrealloc of a live block",
     0,
     {{Request::REALLOC_LIVE, 4096, 0}},
     "^libtavrel: out of memory \\(xrealloc, 4096 bytes\\)\n$"},
    {"two served, the third names its own wrapper and size",
     2,
     {{Request::MALLOC, 11, 0}, {Request::CALLOC, 1, 1}, {Request::REALLOC_NULL, 33, 0}},
     "^libtavrel: out of memory \\(xrealloc, 33 bytes\\)\n$"},
    {"two served, the third is an xcalloc",
     2,
     {{Request::REALLOC_NULL, 11, 0}, {Request::MALLOC, 12, 0}, {Request::CALLOC, 5, 7}},
     "^libtavrel: out of memory \\(xcalloc, 35 bytes\\)\n$"},
    {"seven served across all wrappers",
     7,
     {{Request::MALLOC, 1, 0},
      {Request::CALLOC, 2, 2},
      {Request::REALLOC_NULL, 3, 0},
      {Request::REALLOC_LIVE, 4, 0},
      {Request::MALLOC, 5, 0},
      {Request::CALLOC, 6, 1},
      {Request::REALLOC_LIVE, 7, 0},
      {Request::MALLOC, 808, 0}},
     "^libtavrel: out of memory \\(xmalloc, 808 bytes\\)\n$"},
};

TEST(XallocCountdown, ServesExactlyNThenAbortsOnTheNext) {
    for (const CountdownDeath &c : kCountdownDeaths) {
        EXPECT_EXIT(
            {
                xalloc_set_test_failure_countdown(c.countdown);
                issue_all(c.requests);
                std::_Exit(0); // reached only if the last request was served
            },
            testing::KilledBySignal(SIGABRT), c.line)
            << c.name << ": countdown " << c.countdown << ", " << c.requests.size()
            << " requests; wanted the last to abort with " << c.line;
    }
}

TEST(XallocCountdown, NRequestsWithNArmedAllSucceed) {
    const std::vector<Request> seven = {
        {Request::MALLOC, 1, 0},       {Request::CALLOC, 2, 2}, {Request::REALLOC_NULL, 3, 0},
        {Request::REALLOC_LIVE, 4, 0}, {Request::MALLOC, 5, 0}, {Request::CALLOC, 6, 1},
        {Request::REALLOC_LIVE, 7, 0}};
    xalloc_set_test_failure_countdown(7);
    issue_all(seven);
    xalloc_set_test_failure_countdown(-1);
    SUCCEED() << "seven requests served with the countdown at 7";
}

TEST(XallocCountdown, NegativeMeansOffAndDisarmingWorks) {
    for (int64_t off : {int64_t{-1}, int64_t{-2}, INT64_MIN}) {
        xalloc_set_test_failure_countdown(off);
        for (int i = 0; i < 100; ++i) issue({Request::MALLOC, 16, 0});
    }
    // Armed at zero and switched off again before any request: nothing fails.
    xalloc_set_test_failure_countdown(0);
    xalloc_set_test_failure_countdown(-1);
    issue({Request::CALLOC, 4, 4});
    SUCCEED();
}

// Every thread waits for the others, then allocates its share, so the
// decrements really do race.
void allocate_from_threads(int threads, int per_thread) {
    std::atomic<int> ready{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < threads) {
            }
            for (int i = 0; i < per_thread; ++i) {
                const Request::Kind k = static_cast<Request::Kind>((t + i) % 3);
                issue({k, 16, 1});
            }
        });
    }
    for (std::thread &th : pool) th.join();
}

constexpr int kThreads = 8, kPerThread = 5000;

TEST(XallocCountdown, ThreadsConsumeExactlyTheArmedCount) {
    xalloc_set_test_failure_countdown(kThreads * kPerThread);
    allocate_from_threads(kThreads, kPerThread);
    xalloc_set_test_failure_countdown(-1);
    SUCCEED() << kThreads * kPerThread << " racing requests served with as many armed";
}

TEST(XallocCountdown, ThreadsLeaveNothingOfTheArmedCount) {
    // A lost decrement would let the 77-byte request through; an extra one
    // would fail a 16-byte request in a thread.
    EXPECT_EXIT(
        {
            xalloc_set_test_failure_countdown(kThreads * kPerThread);
            allocate_from_threads(kThreads, kPerThread);
            std::free(xmalloc(77));
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGABRT), "^libtavrel: out of memory \\(xmalloc, 77 bytes\\)\n$")
        << kThreads << " threads x " << kPerThread
        << " requests with as many armed; wanted the next request, in the main thread, to abort";
}

TEST(XallocExhaustion, RealFailureOfTheAllocatorAborts) {
    if (kSanitizedAllocator) GTEST_SKIP() << "a sanitizer's allocator reports huge requests itself";
    xalloc_set_test_failure_countdown(-1);
    EXPECT_EXIT(std::free(xmalloc(SIZE_MAX)), testing::KilledBySignal(SIGABRT),
                "^libtavrel: out of memory \\(xmalloc, 18446744073709551615 bytes\\)\n$");
    // calloc itself refuses the overflowing product; the line shows it wrapped.
    EXPECT_EXIT(std::free(xcalloc(SIZE_MAX / 2, 4)), testing::KilledBySignal(SIGABRT),
                "^libtavrel: out of memory \\(xcalloc, 18446744073709551612 bytes\\)\n$");
    EXPECT_EXIT(std::free(xrealloc(nullptr, SIZE_MAX - 7)), testing::KilledBySignal(SIGABRT),
                "^libtavrel: out of memory \\(xrealloc, 18446744073709551608 bytes\\)\n$");
}

} // namespace
