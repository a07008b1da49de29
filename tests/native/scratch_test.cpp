// The per-thread scratch record: identity per thread, release and clean-up,
// the lcm and term bookkeeping, warm-up, and that a warm record serves an
// evaluation without a single allocation.  ScratchLeak also runs under
// valgrind (valgrind.cmake).
#include <tavrel_arithmetic.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

class ThreadsafeDeathTests : public testing::Environment {
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
testing::Environment *const threadsafe_death_tests =
    testing::AddGlobalTestEnvironment(new ThreadsafeDeathTests);

// Every test works in threads of its own, so each starts without a record
// or factorial cache and leaves none behind.
template <typename Fn> void in_fresh_thread(Fn fn) {
    std::thread t([&] {
        fn();
        tavrel_thread_cleanup();
    });
    t.join();
}

struct Armed {
    explicit Armed(int64_t n) { xalloc_set_test_failure_countdown(n); }
    ~Armed() { xalloc_set_test_failure_countdown(-1); }
};

// In a child process: fn arms the countdown around what must not allocate;
// a library request there aborts the child with the out-of-memory line.
template <typename Fn> void expect_survives(const std::string &what, Fn fn) {
    EXPECT_EXIT(
        {
            fn();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "")
        << what << ": wanted no library allocation while armed";
}

void expect_fresh(const tavrel_scratch_t *s) {
    EXPECT_EQ(s->terms_cap, 0);
    EXPECT_EQ(s->terms, nullptr);
    for (const bigint_t *b :
         {&s->ws.prod, &s->ws.pow_acc, &s->ws.pow_base, &s->ws.kar_scratch, &s->exact.sum,
          &s->exact.num, &s->exact.den, &s->exact.sqrt_num, &s->exact.sqrt_den})
        EXPECT_EQ(b->cap, 0u) << "a fresh record holds no big integer storage";
    for (const bigint_t &t : s->tmp) EXPECT_EQ(t.cap, 0u) << "tmp of a fresh record";
    for (const pfrac_t &f : s->pf) {
        ASSERT_NE(f.exps, nullptr);
        EXPECT_EQ(f.len, 0);
        for (int i = 0; i < g_nprimes; ++i) ASSERT_EQ(f.exps[i], 0) << "pf exps[" << i << "]";
    }
    for (int k = 0; k < 4; ++k) {
        ASSERT_NE(s->lcm[k], nullptr);
        EXPECT_EQ(s->lcm_len[k], 0);
        for (int i = 0; i < g_nprimes; ++i)
            ASSERT_EQ(s->lcm[k][i], 0) << "lcm[" << k << "][" << i << "]";
    }
    EXPECT_EQ(s->exact.phase, 1);
    EXPECT_EQ(s->exact.sum_sign, 1);
    EXPECT_EQ(s->exact.is_zero, 0);
}

TEST(ScratchRecord, OnePerThread) {
    in_fresh_thread([] {
        tavrel_scratch_t *const s = tavrel_scratch_acquire();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(tavrel_scratch_acquire(), s) << "a second acquire in the same thread";
        expect_fresh(s);
        tavrel_scratch_relinquish(s);
        EXPECT_EQ(tavrel_scratch_acquire(), s) << "an acquire after relinquish";

        // The first record is still alive while the other thread has its own.
        tavrel_scratch_t *other = nullptr;
        std::thread t([&other] {
            other = tavrel_scratch_acquire();
            tavrel_thread_cleanup();
        });
        t.join();
        EXPECT_NE(other, s) << "two threads were given the same record";
        EXPECT_EQ(tavrel_thread_local_scratch_available(), 1);
    });
}

TEST(ScratchRecord, ReleaseMakesTheNextAcquireFresh) {
    in_fresh_thread([] {
        tavrel_scratch_t *s = tavrel_scratch_acquire();
        tavrel_scratch_terms_reserve(s, 10);
        tavrel_scratch_lcm_dirty(s, 1, 7);
        s->lcm[1][3] = 2;
        bigint_reserve(&s->tmp[4], 100);
        bigint_reserve(&s->exact.den, 100);
        s->exact.phase = -1;
        tavrel_scratch_release();
        s = tavrel_scratch_acquire();
        expect_fresh(s);
    });
}

TEST(ScratchRecord, ReleaseAndCleanupOfAnUnusedThreadDoNothing) {
    expect_survives("release and cleanup without a record or cache", [] {
        std::thread t([] {
            Armed none(0);
            tavrel_scratch_release();
            tavrel_thread_cleanup();
            tavrel_scratch_release();
            tavrel_thread_cleanup();
        });
        t.join();
    });
    in_fresh_thread([] {
        tavrel_thread_cleanup();
        tavrel_scratch_release();
        expect_fresh(tavrel_scratch_acquire());
    });
}

TEST(ScratchLcm, DirtyOnlyRaisesAndClearZeroesTheDirtyPart) {
    in_fresh_thread([] {
        tavrel_scratch_t *s = tavrel_scratch_acquire();
        for (int i = 0; i < 9; ++i) s->lcm[0][i] = i + 1;
        tavrel_scratch_lcm_dirty(s, 0, 9);
        tavrel_scratch_lcm_dirty(s, 0, 5);
        EXPECT_EQ(s->lcm_len[0], 9) << "dirty(5) after dirty(9)";
        s->lcm[2][0] = 4;
        tavrel_scratch_lcm_dirty(s, 2, 1);

        tavrel_scratch_lcm_clear(s, 0);
        EXPECT_EQ(s->lcm_len[0], 0);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(s->lcm[0][i], 0) << "lcm[0][" << i << "] after clear";
        EXPECT_EQ(s->lcm[2][0], 4) << "clearing lcm[0] touched lcm[2]";
        EXPECT_EQ(s->lcm_len[2], 1);
        tavrel_scratch_lcm_clear(s, 2);
        EXPECT_EQ(s->lcm[2][0], 0);
    });
}

TEST(ScratchTerms, ReserveOnlyGrowsAndInitialises) {
    in_fresh_thread([] {
        tavrel_scratch_t *s = tavrel_scratch_acquire();
        tavrel_scratch_terms_reserve(s, 10);
        ASSERT_EQ(s->terms_cap, 10);
        for (int t = 0; t < 10; ++t) {
            ASSERT_NE(s->terms[t].exps, nullptr) << "terms[" << t << "]";
            EXPECT_EQ(s->terms[t].len, 0) << "terms[" << t << "]";
            for (int i = 0; i < g_nprimes; ++i)
                ASSERT_EQ(s->terms[t].exps[i], 0) << "terms[" << t << "].exps[" << i << "]";
        }
        s->terms[9].exps[2] = 5;
        s->terms[9].len = 3;
        pfrac_t *const before = s->terms;
        tavrel_scratch_terms_reserve(s, 3);
        EXPECT_EQ(s->terms_cap, 10) << "reserve(3) after reserve(10)";
        EXPECT_EQ(s->terms, before) << "reserve(3) after reserve(10) moved the terms";
        tavrel_scratch_terms_reserve(s, 12);
        EXPECT_EQ(s->terms_cap, 12);
        EXPECT_EQ(s->terms[9].exps[2], 5) << "growing lost an existing term";
        EXPECT_EQ(s->terms[9].len, 3);
        ASSERT_NE(s->terms[11].exps, nullptr);
        EXPECT_EQ(s->terms[11].len, 0);
    });
}

TEST(ScratchWarmup, ToOneBuildsTheTermsButNoFactorial) {
    in_fresh_thread([] {
        tavrel_warmup_to(1);
        EXPECT_EQ(tavrel_scratch_acquire()->terms_cap, 2) << "after warmup_to(1)";
    });
    EXPECT_EXIT(in_fresh_thread([] {
                    tavrel_warmup_to(1);
                    tavrel_scratch_t *s = tavrel_scratch_acquire();
                    Armed none(0);
                    pfrac_mul_factorial(&s->pf[0], 2);
                }),
                testing::KilledBySignal(SIGABRT), "^libtavrel: out of memory ")
        << "after warmup_to(1): wanted 2! still to be built";
}

// A stand-in for one evaluation whose largest factorial is n (n >= 4):
// factorials into both fractions, their conversion into the exact value,
// a scaled lcm product, term bookkeeping, sums and the final rounding.
void evaluate_by_hand(tavrel_scratch_t *s, int n) {
    bigint_ws_t *ws = &s->ws;
    tavrel_exact_t *x = &s->exact;
    pfrac_t *multinomial = &s->pf[0], *pre = &s->pf[1];
    pfrac_zero(multinomial);
    pfrac_mul_factorial(multinomial, n);
    pfrac_div_factorial(multinomial, n / 2);
    pfrac_div_factorial(multinomial, n - n / 2);
    pfrac_zero(pre);
    pfrac_mul_factorial(pre, n);
    pfrac_mul_factorial(pre, n - 1);
    pfrac_div_factorial(pre, 3);
    pfrac_mul_int(pre, n / 2);

    tavrel_exact_reset(x);
    bigint_set_u64(&x->sum, 1);
    pfrac_bigint_mul_prime_pow_array(&x->sum, multinomial->exps, multinomial->len, ws);
    for (bigint_t *b : {&x->num, &x->den, &x->sqrt_num, &x->sqrt_den}) bigint_set_u64(b, 1);
    pfrac_to_sqrt_rational_ws(pre, &x->num, &x->den, &x->sqrt_num, &x->sqrt_den, ws);
    tavrel_exact_mul_sqrt_int(x, 12);

    tavrel_scratch_lcm_clear(s, 0);
    pfrac_lcm_scaled_product(&s->tmp[2], s->lcm[0], multinomial->exps, 1, multinomial->len, ws);
    tavrel_scratch_lcm_dirty(s, 0, multinomial->len);
    tavrel_scratch_terms_reserve(s, 2); // the first and the current term, as the sums hold
    pfrac_copy(&s->terms[1], multinomial);
    pfrac_copy(&s->terms[0], pre);

    bigint_add(&s->tmp[0], &s->tmp[2], &x->sum);
    x->sum_sign = bigint_sub_signed(&s->tmp[1], &x->sum, &s->tmp[0]);
    bigint_mul_ws(&s->tmp[3], &s->tmp[0], &x->num, ws);
    bigint_mul_ws(&x->sum, &x->sum, &s->tmp[2], ws);
    bigint_mul_u64(&x->sum, &x->sum, 6);
    bigint_div_u64_exact(&x->sum, &x->sum, 6);
    volatile long double sink =
        tavrel_exact_to_float(x) + tavrel_exact_to_double(x) + tavrel_exact_to_long_double(x);
    (void)sink;
}

TEST(ScratchWarmup, WarmRecordEvaluatesWithoutAllocating) {
    expect_survives("evaluation up to 50! after warmup_to(50)", [] {
        in_fresh_thread([] {
            tavrel_warmup_to(50);
            tavrel_scratch_t *s = tavrel_scratch_acquire();
            Armed none(0);
            for (int n : {4, 17, 50}) evaluate_by_hand(s, n);
        });
    });
}

// A whole warm-up builds every factorial vector (about 100 MB) and the two
// terms the sums hold; one argument at a time, each released before the next.
TEST(ScratchWarmup, OutOfRangeArgumentsWarmToTheTableLimit) {
    const size_t words = 5 * bigint_words_for_factorial(MAX_FACTORIAL_ARG);
    for (int n : {0, -7, 25000}) {
        in_fresh_thread([n, words] {
            tavrel_warmup_to(n);
            tavrel_scratch_t *s = tavrel_scratch_acquire();
            EXPECT_EQ(s->terms_cap, 2) << "after warmup_to(" << n << ")";
            for (const bigint_t *b : {&s->ws.prod, &s->ws.pow_acc, &s->ws.pow_base, &s->tmp[0],
                                      &s->tmp[9], &s->exact.sum, &s->exact.sqrt_den})
                EXPECT_GE(b->cap, words) << "after warmup_to(" << n << ")";
            // Crashes with the out-of-memory line if anything is left to grow.
            Armed none(0);
            evaluate_by_hand(s, MAX_FACTORIAL_ARG);
            evaluate_by_hand(s, 12345);
        });
    }
}

// Run under valgrind too: everything a thread built must go with its clean-up.
TEST(ScratchLeak, ThreadCleanupFreesEverything) {
    std::thread t([] {
        for (int round = 0; round < 2; ++round) {
            tavrel_scratch_t *s = tavrel_scratch_acquire();
            tavrel_warmup_to(50);
            evaluate_by_hand(s, 50);
            evaluate_by_hand(s, 300); // beyond the warm-up: records grow
            tavrel_scratch_terms_reserve(s, 400);
            bigint_copy(&s->tmp[5], &s->exact.sum);
            for (int i = 0; i < 500; ++i)
                bigint_mul_u64(&s->tmp[5], &s->tmp[5], 0xffffffffffffffc5);
            s->exact.is_zero = round; // a zero value's storage must go as well
            tavrel_scratch_relinquish(s);
            tavrel_thread_cleanup();
        }
    });
    t.join();
}

} // namespace
