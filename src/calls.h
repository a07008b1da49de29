// What the calling thread asks of its calls: that they stop when its flag is
// set, and that an allocation failure fails the call instead of ending the
// process.  A call that does either unwinds as a C++ exception, call_failed,
// to the guard at its entry point, which frees what the call held (every
// temporary is owned by a frame or a scratch record) and returns the
// failure value; the exception never leaves the library.
#ifndef TAVREL_CALLS_H
#define TAVREL_CALLS_H

#include "tavrel.h"

#include <cmath>
#include <limits>
#include <new>

namespace tavrel {

/* The unwinding of a call that stops or runs out of memory. */
struct call_failed {
    int status; // TAVREL_CALL_STOPPED or TAVREL_CALL_OUT_OF_MEMORY
};

/* One thread's requests and the state of its calls. */
struct call_requests {
    const volatile int *stop_flag = nullptr;
    bool report_failures = false; // tavrel_set_failure_reports
    int guards = 0;               // guarded calls running on this thread
    int failed = 0;               // the status of the last failed call, until read
};
// Constant-initialised, so that reaching it takes no initialisation check.
inline constinit thread_local call_requests t_calls{};
inline call_requests &this_thread_calls() {
    return t_calls;
}

/* Whether the thread's stop flag is set; read without ordering, as a flag
 * another thread or a signal handler writes. */
inline bool stop_flag_set(const volatile int *flag) {
    return flag && __atomic_load_n(flag, __ATOMIC_RELAXED) != 0;
}

/* Called in every long loop: unwinds a guarded call whose stop flag is set.
 * Loops poll often enough that a call stops within about 0.1 s. */
inline void poll_stop() {
    const call_requests &c = this_thread_calls();
    if (c.guards && stop_flag_set(c.stop_flag)) throw call_failed{TAVREL_CALL_STOPPED};
}

/* Whether an allocation failure should unwind the call instead of ending
 * the process. */
inline bool failures_unwind() {
    const call_requests &c = this_thread_calls();
    return c.guards && c.report_failures;
}

/* fn() under a guard: its value, or on_failure where the call stopped or
 * ran out of memory, with the status kept for tavrel_call_status.  A call
 * within a guarded one leaves the unwinding to the outer guard. */
template <typename R, typename Fn> R guarded(R on_failure, Fn fn) {
    call_requests &c = this_thread_calls();
    if (c.guards) return fn();
    struct entered {
        call_requests &c;
        explicit entered(call_requests &r) : c(r) { ++c.guards; }
        ~entered() { --c.guards; }
    } guard(c);
    try {
        return fn();
    } catch (const call_failed &e) {
        c.failed = e.status;
    } catch (const std::bad_alloc &) {
        // The standard containers' and threads' own failures, reported
        // only where they were asked for (else they end the process, as
        // an allocation failure always has).
        if (!c.report_failures) throw;
        c.failed = TAVREL_CALL_OUT_OF_MEMORY;
    }
    return on_failure;
}

/* The status of the thread's last failed call, cleared: 0 where none
 * failed since it was last taken. */
inline int take_failure() {
    call_requests &c = this_thread_calls();
    const int s = c.failed;
    c.failed = 0;
    return s;
}

/* The value of a rounded call that failed. */
template <typename T> constexpr T failed_value() {
    return std::numeric_limits<T>::quiet_NaN();
}

/* The requests of the calling thread for a thread that works for it (the
 * threaded 9j's, a batch's workers), applied there for its lifetime. */
struct inherited_requests {
    const volatile int *stop_flag;
    bool report_failures;
    static inherited_requests of_this_thread() {
        const call_requests &c = this_thread_calls();
        return {c.stop_flag, c.report_failures};
    }
    void apply() const {
        call_requests &c = this_thread_calls();
        c.stop_flag = stop_flag;
        c.report_failures = report_failures;
    }
};

} // namespace tavrel

#endif
