// Two-word arithmetic: the 128-bit integer, the hardware division of two
// words by one, and a big integer set from two words.
#ifndef TAVREL_WORDS_H
#define TAVREL_WORDS_H

#include "tavrel.h"

#include <cstdint>

namespace tavrel {

__extension__ typedef unsigned __int128 u128;

/* (hi * 2^64 + lo) / d for hi < d, the remainder in *rem.  One hardware
 * division where there is one: the compiler's 128-bit division is a call. */
inline uint64_t div_word(uint64_t hi, uint64_t lo, uint64_t d, uint64_t *rem) {
#if defined(__x86_64__)
    uint64_t q, r;
    __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d));
    *rem = r;
    return q;
#else
    const u128 cur = (static_cast<u128>(hi) << 64) | lo;
    *rem = static_cast<uint64_t>(cur % d);
    return static_cast<uint64_t>(cur / d);
#endif
}

inline void set_u128(bigint_t *x, u128 v) {
    bigint_reserve(x, 2);
    x->words[0] = static_cast<uint64_t>(v);
    x->words[1] = static_cast<uint64_t>(v >> 64);
    x->len = x->words[1] ? 2 : x->words[0] ? 1 : 0;
}

} // namespace tavrel

#endif
