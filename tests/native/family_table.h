// The families of src/families.inc as the tests call them: each entry point
// of a family through one array of its doubled arguments, in the table's
// order.  What cannot come from the table (argument draws, oracles, cases
// chosen by hand) is looked up by name where it is needed, and a test whose
// own list lacks a family of the table fails (missing_from).
#ifndef TAVREL_TESTS_FAMILY_TABLE_H
#define TAVREL_TESTS_FAMILY_TABLE_H

#include <tavrel.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace family_table {

// A function of K ints called with an array of them.
template <auto Fn, size_t... I> auto spread(const int *a, std::index_sequence<I...>) {
    return Fn(a[I]...);
}
template <auto Fn, size_t K> auto on_array(const int *a) {
    return spread<Fn>(a, std::make_index_sequence<K>{});
}
template <auto Fn, size_t... I>
void spread_exact(const int *a, tavrel_exact_t *x, std::index_sequence<I...>) {
    Fn(a[I]..., x);
}
template <auto Fn, size_t K> void exact_on_array(const int *a, tavrel_exact_t *x) {
    spread_exact<Fn>(a, x, std::make_index_sequence<K>{});
}

struct family {
    const char *name;
    int arity;
    float (*f)(const int *);
    double (*d)(const int *);
    long double (*l)(const int *);
    float (*cr_f)(const int *);
    double (*cr)(const int *);
    long double (*cr_l)(const int *);
    void (*exact)(const int *, tavrel_exact_t *);
    int (*exceeds_limits)(const int *);
    int (*max_factorial)(const int *);
};

#define TAVREL_FAMILY(fn, k, ...)                                                                  \
    family{#fn,                                                                                    \
           k,                                                                                      \
           on_array<fn##_f, k>,                                                                    \
           on_array<fn, k>,                                                                        \
           on_array<fn##_l, k>,                                                                    \
           on_array<fn##_cr_f, k>,                                                                 \
           on_array<fn##_cr, k>,                                                                   \
           on_array<fn##_cr_l, k>,                                                                 \
           exact_on_array<fn##_exact, k>,                                                          \
           on_array<fn##_exceeds_limits, k>,                                                       \
           on_array<fn##_max_factorial, k>},
inline constexpr family all[] = {
#include "../../src/families.inc"
};
#undef TAVREL_FAMILY

// The family of that name, or nullptr when the table has none.
inline const family *named(std::string_view name) {
    for (const family &f : all)
        if (name == f.name) return &f;
    return nullptr;
}

// The first family of the table that names leaves out, or "" when it holds
// every one.
template <typename Names> std::string missing_from(const Names &names) {
    for (const family &f : all) {
        bool found = false;
        for (const auto &name : names) found = found || std::string_view(name) == f.name;
        if (!found) return f.name;
    }
    return "";
}

// The same of a list of records, each naming its family in member.
template <typename List, typename Member>
std::string missing_from(const List &list, Member member) {
    std::vector<std::string_view> names;
    for (const auto &item : list) names.push_back(item.*member);
    return missing_from(names);
}

} // namespace family_table

#endif
