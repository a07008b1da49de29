// Long evaluations on a thread of their own, while the calling Python thread
// waits without the GIL, in short steps, and runs the signal handlers between
// them: other Python threads go on, and Ctrl-C raises KeyboardInterrupt
// within a fraction of a second.
#ifndef TAVREL_PYTHON_INTERRUPT_H
#define TAVREL_PYTHON_INTERRUPT_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tavrel_python {

// How often a waiting thread looks at the signals.
constexpr std::chrono::milliseconds kSignalPoll{50};

/* What a waiting thread and the thread doing the work share: the result,
 * and whether it is there. */
template <typename Result> struct task {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    Result result{};

    void finish(Result r) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            result = r;
            done = true;
        }
        finished.notify_all();
    }
};

/* Waits until the task is done: true then, or false with the exception a
 * signal handler raised (KeyboardInterrupt for Ctrl-C), the task still
 * running.  Called with the GIL, which it releases while it waits. */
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
        if (PyErr_CheckSignals() < 0) return false;
    }
}

} // namespace tavrel_python

#endif
