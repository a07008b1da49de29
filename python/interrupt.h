// Long evaluations on helper threads, while the calling Python thread waits
// without the GIL, in short steps, and runs the signal handlers between them:
// other Python threads go on, and Ctrl-C raises KeyboardInterrupt within a
// fraction of a second, once the call has stopped too (its stop flag is the
// task's) and freed what it held.  The helpers live as long as the process,
// so that their scratch records and factorial caches stay warm from call to
// call, as the calling thread's would.
#ifndef TAVREL_PYTHON_INTERRUPT_H
#define TAVREL_PYTHON_INTERRUPT_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "tavrel.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace tavrel_python {

// How often a waiting thread looks at the signals.
constexpr std::chrono::milliseconds kSignalPoll{50};

/* What a waiting thread and the thread doing the work share: the result,
 * the reason the call failed (tavrel_call_status, or 0), whether they are
 * there, and the flag that stops the call. */
template <typename Result> struct task {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    Result result{};
    int status = 0;
    volatile int stop = 0; // written and read atomically

    // Notified under the lock: the waiter may free the task as soon as it
    // sees done, and it cannot see it before the lock is released.
    void finish(Result r, int s) {
        const std::lock_guard<std::mutex> lock(mutex);
        result = r;
        status = s;
        done = true;
        finished.notify_all();
    }
};

/* Makes the calling thread's calls report allocation failures, so that
 * they raise MemoryError; once per thread. */
inline void report_failures_here() {
    static thread_local const bool reporting = (tavrel_set_failure_reports(1), true);
    (void)reporting;
}

/* fn() on a helper as the task's call: stopped by the task's flag, its
 * allocation failures reported; a call that failed leaves nothing held. */
template <typename Result, typename Fn> void run_call(task<Result> &t, Fn fn) {
    report_failures_here();
    tavrel_set_stop_flag(&t.stop);
    const Result r = fn();
    const int status = tavrel_call_status();
    tavrel_set_stop_flag(nullptr);
    if (status) tavrel_thread_cleanup();
    t.finish(r, status);
}

/* The helper threads: a job goes to an idle one, or to one started for it.
 * They never end (a helper still busy with an interrupted evaluation is
 * simply not idle), and the pool is never destroyed, so that nothing is
 * torn down under a helper at process exit. */
class helper_pool {
  public:
    static helper_pool &get() {
        // A child process of fork() has none of the helpers: it starts a
        // pool of its own (the parent's is left as it was, unused).
        static const int forks =
            pthread_atfork(nullptr, nullptr, [] { current() = new helper_pool; });
        (void)forks;
        return *current();
    }

    /* Runs job on a helper; std::system_error when no thread can be had. */
    void run(std::function<void()> job) {
        std::unique_lock<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        // Every queued job has an idle helper of its own, or a new one.
        if (idle_ >= jobs_.size()) {
            work_.notify_one();
            return;
        }
        try {
            std::thread([this] { serve(); }).detach();
        } catch (...) {
            jobs_.pop_back();
            throw;
        }
    }

  private:
    helper_pool() = default;

    static helper_pool *&current() {
        static helper_pool *pool = new helper_pool;
        return pool;
    }

    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++idle_;
            work_.wait(lock, [this] { return !jobs_.empty(); });
            --idle_;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<std::function<void()>> jobs_;
    size_t idle_ = 0;
};

/* Waits until the task is done: true then, or false with the exception a
 * signal handler raised (KeyboardInterrupt for Ctrl-C), once the task's
 * call, told to stop, has ended.  Called with the GIL, which it releases
 * while it waits. */
template <typename Result> bool wait_for(task<Result> &t) {
    for (;;) {
        bool done;
        Py_BEGIN_ALLOW_THREADS;
        {
            std::unique_lock<std::mutex> lock(t.mutex);
            done = t.finished.wait_for(lock, kSignalPoll, [&t] { return t.done; });
        }
        Py_END_ALLOW_THREADS;
        if (done) return true;
        if (PyErr_CheckSignals() < 0) break;
    }
    __atomic_store_n(&t.stop, 1, __ATOMIC_RELAXED);
    Py_BEGIN_ALLOW_THREADS;
    {
        std::unique_lock<std::mutex> lock(t.mutex);
        t.finished.wait(lock, [&t] { return t.done; });
    }
    Py_END_ALLOW_THREADS;
    return false;
}

} // namespace tavrel_python

#endif
