// Allocation wrappers: every heap request of the library, and the only place
// that decides what exhaustion means (one line on stderr, then abort).
#include "xalloc.h"

#include "calls.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Negative: off.  N >= 0: N more requests are served, the next one fails.
std::atomic<int64_t> g_fail_countdown{-1};

// Consume one request of the countdown; true when this request must fail.
// A compare-exchange loop keeps the count exact when several threads
// allocate while it is armed.
bool countdown_says_fail() {
    int64_t v = g_fail_countdown.load(std::memory_order_relaxed);
    while (v > 0) {
        if (g_fail_countdown.compare_exchange_weak(v, v - 1, std::memory_order_relaxed))
            return false;
    }
    return v == 0;
}

} // namespace

void xalloc_exhausted(const char *who, size_t size) {
    // A call whose thread asked for it fails instead, and unwinds.
    if (tavrel::failures_unwind()) throw tavrel::call_failed{TAVREL_CALL_OUT_OF_MEMORY};
    std::fprintf(stderr, "libtavrel: out of memory (%s, %zu bytes)\n", who, size);
    std::abort();
}

extern "C" {

void *xmalloc(size_t size) {
    if (countdown_says_fail()) xalloc_exhausted("xmalloc", size);
    void *p = std::malloc(size);
    if (!p) xalloc_exhausted("xmalloc", size);
    return p;
}

void *xcalloc(size_t count, size_t size) {
    if (countdown_says_fail()) xalloc_exhausted("xcalloc", count * size);
    void *p = std::calloc(count, size);
    if (!p) xalloc_exhausted("xcalloc", count * size);
    return p;
}

void *xrealloc(void *ptr, size_t size) {
    if (countdown_says_fail()) xalloc_exhausted("xrealloc", size);
    void *p = std::realloc(ptr, size);
    if (!p) xalloc_exhausted("xrealloc", size);
    return p;
}

void xalloc_set_test_failure_countdown(int64_t countdown) {
    g_fail_countdown.store(countdown, std::memory_order_relaxed);
}

} // extern "C"
