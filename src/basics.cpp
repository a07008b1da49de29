// The report of a broken invariant in a checked build.
#include "basics.h"

#include <cstdio>
#include <cstdlib>

[[noreturn]] void tavrel::assertion_failed(const char *what, const char *file, int line) {
    std::fprintf(stderr, "libtavrel: internal check failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}
