// The reports that end the process: a broken invariant in a checked build,
// and an evaluation planned beyond the tables; and the message of a limit
// verdict for the interfaces that raise it instead.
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

size_t tavrel_limit_message(int verdict, char *buf, size_t n) {
    const char *const kAbove = "tavrel: angular momenta too large: the evaluation needs ";
    const char *const kTable = ", the limit of the prime table";
    int len;
    if (verdict == TAVREL_LIMIT_FACTORIAL)
        len = std::snprintf(buf, n, "%sfactorials above MAX_FACTORIAL_ARG=%d%s", kAbove,
                            MAX_FACTORIAL_ARG, kTable);
    else if (verdict == TAVREL_LIMIT_PRIME)
        len = std::snprintf(buf, n, "%sa factor 2l+1 above PRIME_SIEVE_LIMIT=%d%s", kAbove,
                            PRIME_SIEVE_LIMIT, kTable);
    else
        len = std::snprintf(buf, n, "%s", "");
    return static_cast<size_t>(len);
}
