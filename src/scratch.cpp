// The per-thread scratch record that every evaluation borrows its
// temporaries from, with warm-up and thread clean-up.
#include "scratch.h"
#include "tavrel_arithmetic.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// One record per thread, created on first use, grown and never shrunk.
thread_local tavrel_scratch_t *g_scratch = nullptr;

// A thread that ends without tavrel_thread_cleanup would keep its records
// for ever: this object's destructor runs the clean-up at the thread's end.
// It is a separate thread_local so that the hot g_scratch stays a plain one.
struct cleanup_at_thread_exit {
    ~cleanup_at_thread_exit() { tavrel_thread_cleanup(); }
};
thread_local cleanup_at_thread_exit g_cleanup;

/* Frees a record and all it holds; its zeroed members hold nothing. */
void destroy_scratch(tavrel_scratch_t *s) {
    bigint_ws_free(&s->ws);
    for (bigint_t &t : s->tmp) bigint_free(&t);
    for (pfrac_t &f : s->pf) pfrac_free(&f);
    for (int32_t *a : s->lcm) std::free(a);
    for (int i = 0; i < s->terms_cap; ++i) pfrac_free(&s->terms[i]);
    std::free(s->terms);
    tavrel_exact_free(&s->exact);
    std::free(s);
}

tavrel_scratch_t *create_scratch() {
    tavrel::free_at_thread_exit();
    // Zeroed, so that a failure part way, in a call that unwinds, frees
    // what was made.
    auto *s = static_cast<tavrel_scratch_t *>(xcalloc(1, sizeof(tavrel_scratch_t)));
    try {
        bigint_ws_init(&s->ws);
        for (bigint_t &t : s->tmp) bigint_init(&t);
        tavrel_exact_init(&s->exact);
        for (pfrac_t &f : s->pf) pfrac_init(&f);
        for (int32_t *&a : s->lcm)
            a = static_cast<int32_t *>(xcalloc(static_cast<size_t>(g_nprimes), sizeof(int32_t)));
    } catch (...) {
        destroy_scratch(s);
        throw;
    }
    return s;
}

/* Grow the term array to exactly n initialised fractions. */
void grow_terms(tavrel_scratch_t *s, int n) {
    s->terms = static_cast<pfrac_t *>(xrealloc(s->terms, static_cast<size_t>(n) * sizeof(pfrac_t)));
    // Counted one by one: a failed allocation of a call that unwinds leaves
    // the record whole.
    for (int i = s->terms_cap; i < n; ++i) {
        pfrac_init(&s->terms[i]);
        s->terms_cap = i + 1;
    }
}

} // namespace

int &tavrel::frames_alive() {
    static thread_local int alive = 0;
    return alive;
}

void tavrel::free_at_thread_exit() {
    (void)&g_cleanup; // the first use of g_cleanup in a thread registers its destructor
}

extern "C" {

tavrel_scratch_t *tavrel_scratch_acquire(void) {
    if (!g_scratch) g_scratch = create_scratch();
    return g_scratch;
}

void tavrel_scratch_relinquish(tavrel_scratch_t *) {}

void tavrel_scratch_release(void) {
    if (!g_scratch) return;
    destroy_scratch(g_scratch);
    g_scratch = nullptr;
}

void tavrel_scratch_lcm_clear(tavrel_scratch_t *s, int i) {
    std::memset(s->lcm[i], 0, static_cast<size_t>(s->lcm_len[i]) * sizeof(int32_t));
    s->lcm_len[i] = 0;
}

void tavrel_scratch_lcm_dirty(tavrel_scratch_t *s, int i, int n) {
    if (s->lcm_len[i] < n) s->lcm_len[i] = n;
}

void tavrel_scratch_terms_reserve(tavrel_scratch_t *s, int n) {
    if (s->terms_cap < n) grow_terms(s, n);
}

void tavrel_warmup_to(int n) {
    const int top = (n >= 1 && n <= MAX_FACTORIAL_ARG) ? n : MAX_FACTORIAL_ARG;
    tavrel_scratch_t *s = tavrel_scratch_acquire();
    // The largest reservation of any evaluation: a 9j term and its totals
    // take five word budgets.
    const size_t w = 5 * bigint_words_for_factorial(top);
    bigint_ws_reserve(&s->ws, w);
    for (bigint_t &t : s->tmp) bigint_reserve(&t, w);
    tavrel_exact_t *x = &s->exact;
    for (bigint_t *b : {&x->sum, &x->num, &x->den, &x->sqrt_num, &x->sqrt_den})
        bigint_reserve(b, w);
    // The Racah sums hold the first and the current term, whatever their length.
    tavrel_scratch_terms_reserve(s, 2);
    tavrel_factorial_cache_fill(n);
}

int tavrel_thread_local_scratch_available(void) {
    return 1;
}

void tavrel_thread_cleanup(void) {
    tavrel_scratch_release();
    tavrel_factorial_cache_release();
    tavrel::release_row_buffers();
}

} // extern "C"
