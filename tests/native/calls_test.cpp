// Stopping a call from another thread, and allocation failures reported to
// the call instead of ending the process: what each kind of call returns,
// that the reason is given once, and that the thread's next calls are
// whole.
#include <tavrel_arithmetic.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Nine equal j = 5004: seconds of work on any machine, far beyond the
// moment the flag is set.
constexpr int kLong = 2 * 5004;

double long_9j(int threads) {
    return wigner9j_threads(kLong, kLong, kLong, kLong, kLong, kLong, kLong, kLong, kLong, threads);
}

/* The flag, set from another thread once the call has surely begun. */
struct stopper {
    std::atomic<int> flag{0};
    std::thread setter;
    stopper() {
        tavrel_set_stop_flag(reinterpret_cast<const volatile int *>(&flag));
        setter = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            flag.store(1, std::memory_order_relaxed);
        });
    }
    ~stopper() {
        setter.join();
        tavrel_set_stop_flag(nullptr);
    }
};

// (1 1 1; 1 -1 0) = 1/sqrt(6), doubled.
double small_3j() {
    return wigner3j(2, 2, 2, 2, -2, 0);
}

TEST(CallStop, ALongCallStopsWithNaNAndSaysWhy) {
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        {
            stopper s;
            EXPECT_TRUE(std::isnan(long_9j(threads)));
        }
        EXPECT_EQ(tavrel_call_status(), TAVREL_CALL_STOPPED);
        EXPECT_EQ(tavrel_call_status(), 0) << "the reason is given once";
        EXPECT_DOUBLE_EQ(small_3j(), 1 / std::sqrt(6.0));
    }
}

TEST(CallStop, AnExactValueStopsWithPhaseZero) {
    tavrel_exact_t x;
    tavrel_exact_init(&x);
    {
        stopper s;
        wigner9j_exact(kLong, kLong, kLong, kLong, kLong, kLong, kLong, kLong, kLong, &x);
    }
    EXPECT_EQ(x.phase, 0);
    EXPECT_EQ(x.is_zero, 0);
    EXPECT_EQ(tavrel_call_status(), TAVREL_CALL_STOPPED);
    // The same record takes the next value whole.
    wigner3j_exact(2, 2, 2, 2, -2, 0, &x);
    EXPECT_DOUBLE_EQ(tavrel_exact_to_double(&x), 1 / std::sqrt(6.0));
    tavrel_exact_free(&x);
}

TEST(CallStop, ABatchStopsWithinItsTuple) {
    const std::vector<int> args(9, kLong);
    double out = 0;
    {
        stopper s;
        EXPECT_EQ(tavrel_wigner9j_batch(args.data(), 1, &out, 1, nullptr), TAVREL_BATCH_STOPPED);
    }
    EXPECT_EQ(tavrel_call_status(), 0) << "a batch answers for its tuples";
}

TEST(CallStop, AFlagSetBeforehandStopsOnlyLongCalls) {
    std::atomic<int> flag{1};
    tavrel_set_stop_flag(reinterpret_cast<const volatile int *>(&flag));
    // A small symbol has no long loop to look at the flag in.
    EXPECT_DOUBLE_EQ(small_3j(), 1 / std::sqrt(6.0));
    EXPECT_TRUE(std::isnan(wigner3j_cr(2000, 2000, 2000, 2, -2, 0)));
    EXPECT_EQ(tavrel_call_status(), TAVREL_CALL_STOPPED);
    tavrel_set_stop_flag(nullptr);
    EXPECT_FALSE(std::isnan(wigner3j_cr(2000, 2000, 2000, 2, -2, 0)));
    EXPECT_EQ(tavrel_call_status(), 0);
}

// A symbol beyond the words, whose evaluation allocates.
double mid_6j() {
    return wigner6j(400, 400, 400, 400, 400, 400);
}

TEST(CallFailure, AnAllocationFailureFailsTheCallWhereAskedFor) {
    const double want = mid_6j();
    tavrel_thread_cleanup(); // so that the next evaluation allocates again
    tavrel_set_failure_reports(1);
    int failures = 0;
    for (int64_t countdown : {0, 1, 3, 10}) {
        SCOPED_TRACE(countdown);
        xalloc_set_test_failure_countdown(countdown);
        const double v = mid_6j();
        xalloc_set_test_failure_countdown(-1);
        if (std::isnan(v)) {
            ++failures;
            EXPECT_EQ(tavrel_call_status(), TAVREL_CALL_OUT_OF_MEMORY);
        } else {
            EXPECT_EQ(v, want) << "a call that allocates nothing more succeeds";
        }
        EXPECT_EQ(mid_6j(), want) << "the thread's records are whole after it";
        tavrel_thread_cleanup();
    }
    tavrel_set_failure_reports(0);
    EXPECT_GE(failures, 1) << "the first allocation of a cold thread failed";
}

// Calls through each route beyond the words, and across threads.
struct failing_call {
    const char *name;
    double (*call)();
};
const failing_call kFailingCalls[] = {
    {"3j, exact", [] { return wigner3j(300, 300, 300, 2, -2, 0); }},
    {"3j, bounded", [] { return wigner3j(1000, 1000, 1000, 2, -2, 0); }},
    {"correctly rounded Gaunt", [] { return gaunt_cr(200, 2, 200, -2, 200, 0); }},
    {"Clebsch-Gordan", [] { return clebsch_gordan(300, 2, 300, -2, 300, 0); }},
    {"6j, bounded", [] { return wigner6j(400, 400, 400, 400, 400, 400); }},
    {"9j", [] { return wigner9j(60, 60, 60, 60, 60, 60, 60, 60, 60); }},
    {"9j on 4 threads",
     [] { return wigner9j_threads(400, 400, 400, 400, 400, 400, 400, 400, 400, 4); }},
};

TEST(CallFailure, EveryAllocationOfACallMayFailIt) {
    // The n-th allocation of a cold thread's call fails, for every n until
    // the call needs no more: each time the call fails or has its value,
    // and the thread's next call is whole (the checked builds also look
    // for a leak or a record left half made).
    tavrel_set_failure_reports(1);
    for (const failing_call &c : kFailingCalls) {
        SCOPED_TRACE(c.name);
        const double want = c.call();
        int failures = 0;
        for (int64_t n = 0;; n += 1 + n / 8) {
            tavrel_thread_cleanup();
            xalloc_set_test_failure_countdown(n);
            const double v = c.call();
            xalloc_set_test_failure_countdown(-1);
            const int status = tavrel_call_status();
            if (!std::isnan(v)) {
                EXPECT_EQ(v, want) << n;
                EXPECT_EQ(status, 0) << n;
                break;
            }
            ++failures;
            EXPECT_EQ(status, TAVREL_CALL_OUT_OF_MEMORY) << n;
            EXPECT_EQ(c.call(), want) << "after the failure of allocation " << n;
            ASSERT_LT(n, 100000) << "the call never succeeded";
        }
        EXPECT_GT(failures, 2) << "too few of the call's allocations failed to show anything";
    }
    tavrel_set_failure_reports(0);
}

TEST(CallFailure, ABlockWhoseElementFailedSaysSo) {
    // Beyond the block's word path every element is the scalar function's.
    const int tj[3] = {80, 80, 100}; // the largest factorial 131!
    std::vector<double> want(81 * 81 * 101), got(want.size());
    ASSERT_EQ(tavrel_wigner3j_block(tj[0], tj[1], tj[2], want.data()), 0);
    tavrel_set_failure_reports(1);
    tavrel_thread_cleanup();
    xalloc_set_test_failure_countdown(0);
    const int status = tavrel_wigner3j_block(tj[0], tj[1], tj[2], got.data());
    xalloc_set_test_failure_countdown(-1);
    tavrel_set_failure_reports(0);
    EXPECT_EQ(status, TAVREL_BATCH_OUT_OF_MEMORY);
    EXPECT_EQ(tavrel_wigner3j_block(tj[0], tj[1], tj[2], got.data()), 0);
    EXPECT_EQ(got, want);
}

TEST(CallFailure, WithoutReportsAnAllocationFailureStillEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            tavrel_thread_cleanup();
            xalloc_set_test_failure_countdown(0);
            (void)mid_6j();
        },
        testing::KilledBySignal(SIGABRT), "out of memory");
}

} // namespace
