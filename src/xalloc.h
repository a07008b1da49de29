// The library's side of the allocation wrappers declared in tavrel.h.
#ifndef TAVREL_XALLOC_H
#define TAVREL_XALLOC_H

#include "tavrel_arithmetic.h"

#include <cstddef>

/* The end of every failed allocation: one line on stderr, then abort.  A
 * request whose byte count a size_t cannot hold reports SIZE_MAX bytes. */
[[noreturn]] void xalloc_exhausted(const char *who, size_t size);

#endif
