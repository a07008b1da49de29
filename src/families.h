// The families table (families.inc) as constants the library reads: each
// family's name, arity and parameters, for its entry points and its
// diagnostics.
#ifndef TAVREL_FAMILIES_H
#define TAVREL_FAMILIES_H

namespace tavrel {

struct family_info {
    const char *name;
    int arity;
    const char *params; // "(tj1, tj2, ...)", the doubled arguments' names
    bool threads;       // the family has _threads forms too
};

namespace families {
#define TAVREL_FAMILY(name, arity, params, kinds, slow, threads)                                   \
    inline constexpr family_info name{#name, arity, #params, threads != 0};
#include "families.inc"
#undef TAVREL_FAMILY
} // namespace families

} // namespace tavrel

#endif
