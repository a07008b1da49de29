// Doubled arguments in 64 bits, parity, the triangle rule and clamping:
// the vocabulary of every module; nothing here is exported.
#ifndef TAVREL_BASICS_H
#define TAVREL_BASICS_H

#include "tavrel_arithmetic.h"

#include <algorithm>
#include <climits>
#include <cstdint>

/* Invariants the arithmetic relies on, checked in debug and sanitizer
 * builds (TAVREL_CHECKS) and free elsewhere. */
#if defined(TAVREL_CHECKS)
#define TAVREL_ASSERT(cond)                                                                        \
    ((cond) ? void(0) : ::tavrel::assertion_failed(#cond, __FILE__, __LINE__))
#else
#define TAVREL_ASSERT(cond) void(0)
#endif

namespace tavrel {

/* The report of a failed TAVREL_ASSERT; ends the process. */
[[noreturn]] void assertion_failed(const char *what, const char *file, int line);

// Sums and differences of doubled arguments are formed in 64 bits: three
// ints can exceed the int range, and an absurd argument must reach the
// selection rules or the factorial-limit diagnostic, never wrap.
using i64 = int64_t;

inline bool is_odd(i64 v) {
    return (v & 1) != 0;
}

inline i64 abs64(i64 v) {
    return v < 0 ? -v : v;
}

/* Doubled values X, Y, Z form a triad: even sum and the triangle rule. */
inline bool triad_ok(i64 x, i64 y, i64 z) {
    return !is_odd(x + y + z) && x + y - z >= 0 && abs64(x - y) <= z;
}

/* Every triad of a symbol holds. */
template <typename Triads> bool triads_hold(const Triads &triads) {
    for (const auto &t : triads)
        if (!triad_ok(t[0], t[1], t[2])) return false;
    return true;
}

/* The triangle sums of a triad ORed together: negative or odd where the
 * triad breaks its rule.  The small symbols' own routes test all their
 * triads with one branch on such ORs, written out term by term: a loop over
 * an array of them is vectorised through the stack, which stalls. */
inline i64 triad_sums_or(i64 x, i64 y, i64 z) {
    return (x + y - z) | (x - y + z) | (y + z - x);
}
inline bool breaks_a_triad(i64 any) {
    return any < 0 || is_odd(any);
}

/* A factorial argument as the int the fraction operations take.  Only a
 * value beyond every table can exceed the int range, and an earlier, smaller
 * factor of the same evaluation has stopped the process by then. */
inline int fact_arg(i64 n) {
    return static_cast<int>(std::min<i64>(n, INT_MAX));
}

/* Clamp a 64-bit bound into an int result. */
inline int saturate(i64 v) {
    return static_cast<int>(std::clamp<i64>(v, INT_MIN, INT_MAX));
}

} // namespace tavrel

#endif
