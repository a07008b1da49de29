// The calling thread's requests of its calls: its stop flag and whether
// allocation failures are reported, and the status of its last failed call.
#include "calls.h"

using tavrel::t_calls;

extern "C" {

void tavrel_set_stop_flag(const volatile int *flag) {
    t_calls.stop_flag = flag;
}

void tavrel_batch_set_stop_flag(const volatile int *flag) {
    t_calls.stop_flag = flag;
}

void tavrel_set_failure_reports(int on) {
    t_calls.report_failures = on != 0;
}

int tavrel_call_status(void) {
    return tavrel::take_failure();
}

} // extern "C"
