// The coefficient families of the extension, made from src/families.inc:
// each one's name, its parameters in order with what each stands for, and
// the library's functions for it.  The scalar and batch functions,
// tavrel._tavrel.FAMILIES and, through that, the command line and the tests
// read this table.
#ifndef TAVREL_PYTHON_FAMILIES_H
#define TAVREL_PYTHON_FAMILIES_H

#include "tavrel.h"

#include <cstddef>
#include <string_view>
#include <utility>

namespace tavrel_python {

constexpr size_t kMaxArity = 9;

// What a parameter stands for, which decides the values that select a
// non-zero coefficient: an angular momentum j >= 0 and a projection m of one,
// both half-integers, or a harmonic's integer degree l >= 0 and order m.
constexpr const char *kMomentum = "momentum";
constexpr const char *kProjection = "projection";
constexpr const char *kDegree = "degree";
constexpr const char *kOrder = "order";

template <typename T> using batch_fn = int (*)(const int *, size_t, T *, int, size_t *);

/* A function of K ints called with an array of them. */
template <auto Fn, typename Seq> struct spread;
template <auto Fn, size_t... I> struct spread<Fn, std::index_sequence<I...>> {
    static auto call(const int *a) { return Fn(a[I]...); }
};
template <auto Fn, size_t K>
constexpr auto on_array = &spread<Fn, std::make_index_sequence<K>>::call;

/* A family's exact evaluator called with an array of its ints. */
template <auto Fn, typename Seq> struct spread_exact;
template <auto Fn, size_t... I> struct spread_exact<Fn, std::index_sequence<I...>> {
    static void call(const int *a, tavrel_exact_t *out) { Fn(a[I]..., out); }
};
template <auto Fn, size_t K>
constexpr auto exact_on_array = &spread_exact<Fn, std::make_index_sequence<K>>::call;

struct family {
    const char *name;
    size_t arity;
    // The parameters, then "precision", "rounding" and a null: a keyword list.
    const char *keywords[kMaxArity + 3];
    const char *kinds[kMaxArity];
    double (*value)(const int *);
    // The correctly rounded values, in double and in float.
    double (*nearest)(const int *);
    float (*nearest_f)(const int *);
    int (*exceeds_limits)(const int *);
    int (*max_factorial)(const int *);
    void (*exact)(const int *, tavrel_exact_t *);
    // A largest factorial argument above which one evaluation takes about a
    // millisecond or more (measured at equal arguments): such calls let the
    // other Python threads run, and Ctrl-C through.
    int long_factorial;
    batch_fn<float> batch_f;
    batch_fn<double> batch;
    batch_fn<long double> batch_l;
    batch_fn<float> batch_cr_f;
    batch_fn<double> batch_cr;
    batch_fn<long double> batch_cr_l;
};

// The keyword of a parameter: its name in families.inc less the leading 't'
// of "two times" (tj1 is j1).
#define TAVREL_KEYWORD(p) &#p[1]
#define TAVREL_KEYWORDS6(a, b, c, d, e, f)                                                         \
    TAVREL_KEYWORD(a), TAVREL_KEYWORD(b), TAVREL_KEYWORD(c), TAVREL_KEYWORD(d), TAVREL_KEYWORD(e), \
        TAVREL_KEYWORD(f)
#define TAVREL_KEYWORDS9(a, b, c, d, e, f, g, h, i)                                                \
    TAVREL_KEYWORDS6(a, b, c, d, e, f), TAVREL_KEYWORD(g), TAVREL_KEYWORD(h), TAVREL_KEYWORD(i)
#define TAVREL_UNPAREN(...) __VA_ARGS__
#define TAVREL_FAMILY(fn, k, params, kinds, slow, threads)                                         \
    family{#fn,                                                                                    \
           k,                                                                                      \
           {TAVREL_KEYWORDS##k params, "precision", "rounding", nullptr},                          \
           {TAVREL_UNPAREN kinds},                                                                 \
           on_array<fn, k>,                                                                        \
           on_array<fn##_cr, k>,                                                                   \
           on_array<fn##_cr_f, k>,                                                                 \
           on_array<fn##_exceeds_limits, k>,                                                       \
           on_array<fn##_max_factorial, k>,                                                        \
           exact_on_array<fn##_exact, k>,                                                          \
           slow,                                                                                   \
           tavrel_##fn##_batch_f,                                                                  \
           tavrel_##fn##_batch,                                                                    \
           tavrel_##fn##_batch_l,                                                                  \
           tavrel_##fn##_batch_cr_f,                                                               \
           tavrel_##fn##_batch_cr,                                                                 \
           tavrel_##fn##_batch_cr_l},

constexpr const char *J = kMomentum, *M = kProjection, *L = kDegree, *O = kOrder;

inline constexpr family kFamilies[] = {
#include "../src/families.inc"
};

#undef TAVREL_FAMILY
#undef TAVREL_UNPAREN
#undef TAVREL_KEYWORDS9
#undef TAVREL_KEYWORDS6
#undef TAVREL_KEYWORD

/* The position of a family in the table, at compile time. */
constexpr size_t family_index(std::string_view name) {
    for (size_t i = 0; i < std::size(kFamilies); ++i)
        if (name == kFamilies[i].name) return i;
    return std::size(kFamilies);
}

} // namespace tavrel_python

#endif
