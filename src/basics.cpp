// The reports that end the process: a broken invariant in a checked build,
// and an evaluation planned beyond the tables.
#include "basics.h"
#include "evaluator.h"

#include <cstdio>
#include <cstdlib>

[[noreturn]] void tavrel::assertion_failed(const char *what, const char *file, int line) {
    std::fprintf(stderr, "libtavrel: internal check failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

[[noreturn]] void tavrel::stop_at_limit(const plan &p) {
    TAVREL_ASSERT(p.verdict != 0);
    if (p.verdict == TAVREL_LIMIT_FACTORIAL)
        factorial_limit_exceeded(fact_arg(p.largest_factorial));
    // The factor's own diagnostic, as its factorisation would give it.
    std::fprintf(stderr,
                 "libtavrel: pfrac_mul_int argument %d exceeds PRIME_SIEVE_LIMIT=%d (angular "
                 "momenta too large for prime table)\nlibtavrel: aborting\n",
                 fact_arg(p.largest_factor), PRIME_SIEVE_LIMIT);
    std::abort();
}
