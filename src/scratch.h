// The per-thread records' side of the library: what a module that keeps
// per-thread storage calls so that the thread's end frees it.
#ifndef TAVREL_SCRATCH_H
#define TAVREL_SCRATCH_H

namespace tavrel {

/* Have this thread's scratch record and factorial caches freed when the
 * thread ends (tavrel_thread_cleanup, run for it); cheap after the first
 * call. */
void free_at_thread_exit();

/* Free this thread's spare buffers of the rows (rows.cpp). */
void release_row_buffers();

/* The number of evaluation frames alive in this thread, which the checked
 * builds hold at one. */
int &frames_alive();

} // namespace tavrel

#endif
