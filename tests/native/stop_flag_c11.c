/* The batch stop flag as tavrel.h shows it: a C11 atomic_int, set by an
 * atomic store from another thread while the batch reads it, which the
 * ThreadSanitizer build of batch_test watches for races. */
#include <stdatomic.h>

#include "tavrel.h"

_Static_assert(ATOMIC_INT_LOCK_FREE == 2 && sizeof(atomic_int) == sizeof(int),
               "the flag is read as an int");

static atomic_int stop;

/* Gives the flag to the calling thread's batches. */
void c11_stop_flag_use(void) {
    tavrel_batch_set_stop_flag((const volatile int *)&stop);
}

/* Sets the flag, 1 to stop the batches that read it, 0 to let them run:
 * from any thread. */
void c11_stop_flag_store(int value) {
    atomic_store_explicit(&stop, value, memory_order_relaxed);
}
