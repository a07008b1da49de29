// The library's side of the allocation wrappers declared in tavrel.h.
#ifndef TAVREL_XALLOC_H
#define TAVREL_XALLOC_H

#include "tavrel_arithmetic.h"

#include <cstddef>

/* The end of every failed allocation: one line on stderr, then abort, or,
 * within a call of a thread that asked for failure reports, the call's
 * unwinding (call_failed, calls.h).  The
 * line gives the byte count asked for: SIZE_MAX for a big integer whose
 * words no size_t byte count holds, and for xcalloc count * size in
 * size_t, wrapped where the product overflows (calloc itself refuses it). */
[[noreturn]] void xalloc_exhausted(const char *who, size_t size);

#endif
