// The reduction of a real-harmonic Gaunt integral to one complex one, for
// the modules that build on it: the coefficients themselves and their rows.
#ifndef TAVREL_GAUNT_H
#define TAVREL_GAUNT_H

#include <cstdint>

namespace tavrel {

/* K is the sum of the expansion coefficients over the admissible sign
 * choices of the three |m|, first the first such choice (all zero when
 * there is none). */
struct real_expansion {
    int K = 0;
    int first[3] = {0, 0, 0};
    bool admissible() const { return first[0] != 0; }
};

/* The rules that reject a real-harmonic integral of doubled l and m before
 * any complex one is formed, and its expansion when they pass: the
 * integral is K / 2^(z/2) times the complex one of the same l and the
 * signed |m| of first (z the number of non-zero m), which depend on the m
 * alone. */
real_expansion expand_real(const int64_t (&l)[3], const int64_t (&m)[3]);

} // namespace tavrel

#endif
