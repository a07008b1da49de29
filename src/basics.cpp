// The reports that end the process: a broken invariant in a checked build,
// and an evaluation planned beyond the tables; and the message of a limit
// verdict for the interfaces that raise it instead.
#include "basics.h"
#include "evaluator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

[[noreturn]] void tavrel::assertion_failed(const char *what, const char *file, int line) {
    std::fprintf(stderr, "libtavrel: internal check failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

namespace {

/* "libtavrel: in wigner3j(tj1=6674, ...), arguments doubled": the call that
 * reached the limit, its parameters' names read from the families table. */
void report_call(const tavrel::family_info &f, const int *args) {
    std::fprintf(stderr, "libtavrel: in %s(", f.name);
    const char *name = f.params + 1; // past the '('
    for (int i = 0; i < f.arity; ++i) {
        const size_t len = std::strcspn(name, ",)");
        std::fprintf(stderr, "%s%.*s=%d", i ? ", " : "", static_cast<int>(len), name, args[i]);
        name += len + std::strspn(name + len, ", ");
    }
    std::fprintf(stderr, "), arguments doubled\n");
}

} // namespace

[[noreturn]] void tavrel::stop_at_limit(const plan &p, const family_info &f, const int *args) {
    TAVREL_ASSERT(p.verdict != 0);
    if (p.verdict == TAVREL_LIMIT_FACTORIAL)
        std::fprintf(stderr,
                     "libtavrel: factorial argument %d exceeds MAX_FACTORIAL_ARG=%d (angular "
                     "momenta too large for prime table)\n",
                     fact_arg(p.largest_factorial), MAX_FACTORIAL_ARG);
    else // the factor's own diagnostic, as its factorisation would give it
        std::fprintf(stderr,
                     "libtavrel: pfrac_mul_int argument %d exceeds PRIME_SIEVE_LIMIT=%d (angular "
                     "momenta too large for prime table)\n",
                     fact_arg(p.largest_factor), PRIME_SIEVE_LIMIT);
    report_call(f, args);
    // The program's own buffered output would be lost with the abort.
    std::fflush(nullptr);
    std::fprintf(stderr, "libtavrel: aborting\n");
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
