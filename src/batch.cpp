// Batch evaluation: many tuples of one coefficient family, spread over worker
// threads.  Every value goes through the scalar function, so the bits do not
// depend on the thread count; the limits of every tuple are checked before
// the first value is computed, so a batch either completes or writes nothing
// (unless its caller's stop flag ends it early).
#include "calls.h"
#include "tavrel.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Chunks of at most this many tuples balance a few costly symbols against
// many cheap ones; at least kMinChunk, so that a handful of tuples does not
// start a thread each.
constexpr size_t kMaxChunk = 256;
constexpr size_t kMinChunk = 16;
// Chunks wanted per worker, for the dynamic schedule to even out.
constexpr size_t kChunksPerWorker = 8;
constexpr size_t kNone = SIZE_MAX;
// With threads = 0, one worker per this many tuples, up to the cores.
constexpr size_t kTuplesPerCore = 512;

template <typename Fn, size_t... I>
auto apply_tuple(Fn fn, const int *a, std::index_sequence<I...>) {
    return fn(a[I]...);
}

/* One family: its arity, its limit test and its three evaluators. */
template <size_t K, auto Exceeds, auto AsFloat, auto AsDouble, auto AsLong> struct batch_family {
    static constexpr size_t arity = K;

    static int exceeds(const int *a) {
        return apply_tuple(Exceeds, a, std::make_index_sequence<K>{});
    }

    template <typename T> static T value(const int *a) {
        if constexpr (std::is_same_v<T, float>)
            return apply_tuple(AsFloat, a, std::make_index_sequence<K>{});
        else if constexpr (std::is_same_v<T, double>)
            return apply_tuple(AsDouble, a, std::make_index_sequence<K>{});
        else
            return apply_tuple(AsLong, a, std::make_index_sequence<K>{});
    }
};

/* The shared state of one batch.  Two passes over the same chunks: every
 * worker checks chunks until none is left, waits until all are checked,
 * then evaluates, unless a tuple was beyond the limits.  Workers look at the
 * caller's stop flag before every tuple, and the evaluations within, so
 * that a stop request ends the batch within about 0.1 s. */
struct job {
    size_t n;
    size_t chunk;
    size_t nchunks;
    const volatile int *stop_flag;
    std::atomic<bool> stopped{false};
    std::atomic<bool> out_of_memory{false}; // a tuple's call failed for memory
    std::atomic<size_t> next_check{0};
    std::atomic<size_t> checked{0};
    std::atomic<size_t> next_eval{0};
    std::atomic<size_t> first_bad{kNone};
    std::mutex mutex;
    std::condition_variable all_checked;
};

/* Whether the caller asked the batch to stop; remembered for the others. */
bool stop_requested(job &jb) {
    if (!jb.stop_flag) return false;
    if (jb.stopped.load(std::memory_order_relaxed)) return true;
    if (__atomic_load_n(jb.stop_flag, __ATOMIC_RELAXED) == 0) return false;
    jb.stopped.store(true, std::memory_order_relaxed);
    return true;
}

/* After a tuple's call failed: whether it failed as asked (stopped, or out
 * of memory where reports were asked for), the reason kept for the batch. */
bool failed(job &jb) {
    const int status = tavrel_call_status();
    if (status == TAVREL_CALL_STOPPED) jb.stopped.store(true, std::memory_order_relaxed);
    if (status == TAVREL_CALL_OUT_OF_MEMORY)
        jb.out_of_memory.store(true, std::memory_order_relaxed);
    return status != 0;
}

void lower_to(std::atomic<size_t> &a, size_t v) {
    size_t cur = a.load(std::memory_order_relaxed);
    while (v < cur && !a.compare_exchange_weak(cur, v, std::memory_order_relaxed)) {
    }
}

/* Whether the numbers of n tuples of K, all small, put them within the
 * limits without a test of each. */
template <size_t K> bool plainly_within_limits(const int *args, size_t n) {
    constexpr int bound = TAVREL_WITHIN_LIMITS_DOUBLED;
    int beyond = 0; // an int rather than a bool, for the loop to vectorise
    for (size_t i = 0; i < n * K; ++i) beyond |= (args[i] > bound) | (args[i] < -bound);
    return !beyond;
}

template <typename F, typename T> void work(job &jb, const int *args, T *out) {
    for (;;) {
        const size_t c = jb.next_check.fetch_add(1, std::memory_order_relaxed);
        if (c >= jb.nchunks) break;
        const size_t lo = c * jb.chunk, hi = std::min(jb.n, lo + jb.chunk);
        const bool plain = plainly_within_limits<F::arity>(args + lo * F::arity, hi - lo);
        // Tuples after a known bad one cannot be the first.
        for (size_t i = lo; !plain && i < hi && i < jb.first_bad.load(std::memory_order_relaxed);
             ++i)
            if (stop_requested(jb)) {
                break;
            } else if (F::exceeds(args + i * F::arity)) {
                lower_to(jb.first_bad, i);
                break;
            }
        if (jb.checked.fetch_add(1, std::memory_order_acq_rel) + 1 == jb.nchunks) {
            const std::lock_guard<std::mutex> lock(jb.mutex);
            jb.all_checked.notify_all();
        }
    }
    // Chunks are only claimed by running workers, which finish them, so this
    // wait ends whatever number of workers could be started.
    {
        std::unique_lock<std::mutex> lock(jb.mutex);
        while (jb.checked.load(std::memory_order_acquire) != jb.nchunks) jb.all_checked.wait(lock);
    }
    if (jb.first_bad.load(std::memory_order_relaxed) != kNone) return;
    for (;;) {
        const size_t c = jb.next_eval.fetch_add(1, std::memory_order_relaxed);
        if (c >= jb.nchunks) break;
        const size_t lo = c * jb.chunk, hi = std::min(jb.n, lo + jb.chunk);
        for (size_t i = lo; i < hi; ++i) {
            if (stop_requested(jb)) return;
            out[i] = F::template value<T>(args + i * F::arity);
            // No coefficient is NaN: that is a call that failed.
            if (std::isnan(out[i]) && failed(jb)) return;
        }
    }
}

// A type of this file, so that the vector's code stays out of the export table.
struct worker {
    std::thread thread;
};

template <typename F, typename T>
int run_batch(const int *args, size_t n, T *out, int threads, size_t *first_bad) {
    if (threads < 0) return TAVREL_BATCH_INVALID;
    if (n == 0) return 0;
    if (!args || !out) return TAVREL_BATCH_INVALID;

    // All cores, when asked for, only as far as the work pays for starting
    // them: a few hundred tuples per thread at least.  More threads than
    // cores only share them, at the cost of their records.
    const size_t cores = std::max(std::thread::hardware_concurrency(), 1u);
    size_t wanted = threads > 0 ? std::min(static_cast<size_t>(threads), cores)
                                : std::min(cores, (n + kTuplesPerCore - 1) / kTuplesPerCore);
    wanted = std::max<size_t>(wanted, 1);
    job jb;
    jb.n = n;
    const tavrel::inherited_requests requests = tavrel::inherited_requests::of_this_thread();
    jb.stop_flag = requests.stop_flag;
    jb.chunk = std::clamp<size_t>(n / (kChunksPerWorker * wanted), kMinChunk, kMaxChunk);
    jb.nchunks = (n + jb.chunk - 1) / jb.chunk;
    const size_t workers = std::min(wanted, jb.nchunks);

    // The calling thread is one of the workers; the others are started here
    // and clean up their thread-local records when done.  A thread that
    // cannot be started leaves its share to the rest.
    std::vector<worker> team;
    try {
        team.reserve(workers - 1);
        for (size_t k = 1; k < workers; ++k)
            team.push_back(worker{std::thread([&jb, args, out, requests] {
                requests.apply();
                work<F>(jb, args, out);
                tavrel_thread_cleanup();
            })});
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
    }
    work<F>(jb, args, out);
    for (worker &w : team) w.thread.join();

    const size_t bad = jb.first_bad.load(std::memory_order_relaxed);
    if (bad == kNone) {
        if (jb.out_of_memory.load(std::memory_order_relaxed)) return TAVREL_BATCH_OUT_OF_MEMORY;
        return jb.stopped.load(std::memory_order_relaxed) ? TAVREL_BATCH_STOPPED : 0;
    }
    if (first_bad) *first_bad = bad;
    return F::exceeds(args + bad * F::arity);
}

} // namespace

// The batches of one family, of its default or (kind _cr) correctly rounded values.
#define TAVREL_BATCH_DEFINE(name, arity, kind)                                                     \
    using name##kind##_family =                                                                    \
        batch_family<arity, name##_exceeds_limits, name##kind##_f, name##kind, name##kind##_l>;    \
    int tavrel_##name##_batch##kind##_f(const int *args, size_t n, float *out, int threads,        \
                                        size_t *first_bad) {                                       \
        return run_batch<name##kind##_family>(args, n, out, threads, first_bad);                   \
    }                                                                                              \
    int tavrel_##name##_batch##kind(const int *args, size_t n, double *out, int threads,           \
                                    size_t *first_bad) {                                           \
        return run_batch<name##kind##_family>(args, n, out, threads, first_bad);                   \
    }                                                                                              \
    int tavrel_##name##_batch##kind##_l(const int *args, size_t n, long double *out, int threads,  \
                                        size_t *first_bad) {                                       \
        return run_batch<name##kind##_family>(args, n, out, threads, first_bad);                   \
    }

extern "C" {

#define TAVREL_FAMILY(name, arity, params, kinds, slow, threads)                                   \
    TAVREL_BATCH_DEFINE(name, arity, )                                                             \
    TAVREL_BATCH_DEFINE(name, arity, _cr)
#include "families.inc"
#undef TAVREL_FAMILY

} // extern "C"
