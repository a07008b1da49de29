// Scaling by a power of two in the three precisions.
#ifndef TAVREL_FLOAT_SCALE_H
#define TAVREL_FLOAT_SCALE_H

#include <bit>
#include <cmath>
#include <cstdint>

namespace tavrel {

/* x * 2^e, as ldexp gives it.  Where 2^e is a normal number of T the
 * product is that same single rounding, without the library call. */
inline float scale2(float x, int e) {
    if (e >= -126 && e <= 127)
        return x * std::bit_cast<float>(static_cast<uint32_t>(e + 127) << 23);
    return std::ldexp(x, e);
}
inline double scale2(double x, int e) {
    if (e >= -1022 && e <= 1023)
        return x * std::bit_cast<double>(static_cast<uint64_t>(e + 1023) << 52);
    return std::ldexp(x, e);
}
inline long double scale2(long double x, int e) {
    return std::ldexp(x, e);
}

} // namespace tavrel

#endif
