// Digest of every coefficient over a fixed, seeded argument set: the rounded
// bits of every family of src/families.inc in the three precisions and their
// exact fields, one line per family in the table's order.
// A change that keeps every result bit keeps the digest; `--dump` prints one
// line per case for finding the first difference.
//
// The first block of lines hashes the exact fields of the 3j, 6j and 9j
// symbols only, as the digest always has, so that its figures compare with
// earlier ones; the second ("+exact") adds the exact fields of the other
// families; the third ("+cr") hashes the correctly rounded values in the
// three precisions.
//
//   tavrel_digest [--dump] [--large]
//
// --large adds symbols up to j of a few hundred (seconds, not minutes).
#include "tavrel.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

struct fnv {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void *p, size_t n) {
        const auto *c = static_cast<const unsigned char *>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
    }
    template <typename T> void value(const T &v) { bytes(&v, sizeof v); }
};

struct rng {
    uint64_t s;
    uint32_t next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(s >> 33);
    }
    int below(int n) { return n > 0 ? static_cast<int>(next() % static_cast<uint32_t>(n)) : 0; }
};

bool g_dump = false;

/* line += " v1 v2 ...".  Appended piece by piece: GCC 12 at -O3 warns
 * (-Wrestrict, falsely) on " " + std::to_string(v). */
void append_ints(std::string &line, std::initializer_list<int> values) {
    for (int v : values) {
        line += ' ';
        line += std::to_string(v);
    }
}

/* The two digests of one family, or of all. */
struct digests {
    fnv first, with_exact, nearest;
    void bytes(const void *p, size_t n) { first.bytes(p, n), with_exact.bytes(p, n); }
};

void add_bigint(fnv &f, std::string &line, const tavrel_bigint_t &b) {
    f.value(b.len);
    f.bytes(b.words, b.len * sizeof(uint64_t));
    if (!g_dump) return;
    char buf[32];
    std::snprintf(buf, sizeof buf, " %zu:", b.len);
    line += buf;
    for (size_t i = b.len; i-- > 0;) {
        std::snprintf(buf, sizeof buf, "%016" PRIx64, b.words[i]);
        line += buf;
    }
}

void add_exact(fnv &f, std::string &line, const tavrel_exact_t &x) {
    f.value(x.is_zero);
    if (g_dump) line += x.is_zero ? " zero" : " exact";
    if (x.is_zero) return;
    f.value(x.phase);
    f.value(x.sum_sign);
    if (g_dump) append_ints(line, {x.phase, x.sum_sign});
    for (const tavrel_bigint_t *b : {&x.sum, &x.num, &x.den, &x.sqrt_num, &x.sqrt_den})
        add_bigint(f, line, *b);
}

template <typename T, typename Sink> void add_float(Sink &f, std::string &line, T v) {
    unsigned char b[sizeof(T)] = {};
    // Only the value bits of long double: its padding bytes are undefined.
    std::memcpy(b, &v, sizeof(T) == 16 ? 10 : sizeof(T));
    f.bytes(b, sizeof b);
    if (!g_dump) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, " %.21Lg", static_cast<long double>(v));
    line += buf;
}

/* A doubled j in [0, top], and a doubled projection of it. */
int draw_j(rng &r, int top) {
    return r.below(top + 1);
}
int draw_m(rng &r, int tj) {
    return -tj + 2 * r.below(tj + 1);
}
/* A third doubled j closing a triangle with a and b, mostly valid. */
int draw_third(rng &r, int a, int b) {
    const int lo = a > b ? a - b : b - a;
    if (r.below(8) == 0) return r.below(a + b + 3);
    return lo + 2 * r.below((a + b - lo) / 2 + 1);
}

/* One triad and its projections, mc mostly closing them; for the harmonics
 * (even) doubled integers l. */
struct triad {
    int a, b, c, ma, mb, mc;
};
triad draw_triad(rng &r, int top, bool even) {
    triad t{};
    t.a = draw_j(r, top), t.b = draw_j(r, top);
    if (even) t.a &= ~1, t.b &= ~1;
    t.c = draw_third(r, t.a, t.b);
    if (even) t.c &= ~1;
    t.ma = draw_m(r, t.a), t.mb = draw_m(r, t.b);
    t.mc = r.below(6) == 0 ? draw_m(r, t.c) : -(t.ma + t.mb);
    return t;
}

std::vector<int> draw_six(rng &r, int top) {
    int a = draw_j(r, top), b = draw_j(r, top), c = draw_third(r, a, b);
    int d = draw_j(r, top), e = draw_third(r, c, d), g = draw_third(r, a, e);
    return {a, b, c, d, e, g};
}

std::vector<int> draw_nine(rng &r, int top) {
    int a = draw_j(r, top), b = draw_j(r, top), c = draw_third(r, a, b);
    int d = draw_j(r, top), e = draw_j(r, top);
    draw_third(r, d, e); // drawn and dropped, as the digest always has
    int g = draw_third(r, a, d), h = draw_third(r, b, e), i = draw_third(r, g, h);
    return {a, b, c, d, e, draw_third(r, c, i), g, h, i};
}

/* Each family's arguments in its own order: draw_<name> for every family of
 * the table, or the table below does not compile. */
std::vector<int> draw_wigner3j(rng &r, int top) {
    const triad t = draw_triad(r, top, false);
    return {t.a, t.b, t.c, t.ma, t.mb, t.mc};
}
std::vector<int> draw_clebsch_gordan(rng &r, int top) {
    const triad t = draw_triad(r, top, false);
    return {t.a, t.ma, t.b, t.mb, t.c, t.ma + t.mb};
}
std::vector<int> draw_gaunt(rng &r, int top) {
    const triad t = draw_triad(r, top, true);
    return {t.a, t.ma, t.b, t.mb, t.c, t.mc};
}
std::vector<int> draw_gaunt_real(rng &r, int top) {
    const triad t = draw_triad(r, top, true);
    return {t.a, t.ma, t.b, t.mb, t.c, draw_m(r, t.c)};
}
std::vector<int> draw_wigner6j(rng &r, int top) {
    return draw_six(r, top);
}
std::vector<int> draw_racah_w(rng &r, int top) {
    return draw_six(r, top);
}
std::vector<int> draw_wigner9j(rng &r, int top) {
    return draw_nine(r, top);
}
std::vector<int> draw_fano_x(rng &r, int top) {
    return draw_nine(r, top);
}

/* The families whose exact fields the first block has always held; the
 * others, and any family added since, enter the +exact block only. */
bool exact_in_first_block(const char *name) {
    for (const char *f : {"wigner3j", "wigner6j", "wigner9j"})
        if (!std::strcmp(name, f)) return true;
    return false;
}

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
    std::vector<int> (*draw)(rng &, int top);
    int (*exceeds_limits)(const int *);
    float (*f)(const int *);
    double (*d)(const int *);
    long double (*l)(const int *);
    void (*exact)(const int *, tavrel_exact_t *);
    // The correctly rounded values.
    float (*cr_f)(const int *);
    double (*cr)(const int *);
    long double (*cr_l)(const int *);
};

// In the table's order, which is the order of the digest's lines.
#define TAVREL_FAMILY(fn, k, ...)                                                                  \
    {#fn,                                                                                          \
     k,                                                                                            \
     draw_##fn,                                                                                    \
     on_array<fn##_exceeds_limits, k>,                                                             \
     on_array<fn##_f, k>,                                                                          \
     on_array<fn, k>,                                                                              \
     on_array<fn##_l, k>,                                                                          \
     exact_on_array<fn##_exact, k>,                                                                \
     on_array<fn##_cr_f, k>,                                                                       \
     on_array<fn##_cr, k>,                                                                         \
     on_array<fn##_cr_l, k>},
const family kFamilies[] = {
#include "../src/families.inc"
};
#undef TAVREL_FAMILY

void run_family(const family &fam, digests &total, std::vector<digests> &fam_digests, bool large) {
    digests d;
    fnv seed;
    seed.bytes(fam.name, std::strlen(fam.name));
    rng r{seed.h};
    tavrel_exact_t x;
    tavrel_exact_init(&x);
    struct tier {
        int top, count;
    };
    const bool nine = fam.arity == 9;
    std::vector<tier> tiers = {{8, 3000}, {21, 3000}, {60, 1500}, {140, 600}};
    if (nine) tiers = {{6, 2000}, {12, 1500}, {30, 400}, {60, 60}};
    if (large) tiers.push_back(nine ? tier{120, 20} : tier{700, 120});
    const bool first_block = exact_in_first_block(fam.name);
    for (const tier &t : tiers) {
        for (int n = 0; n < t.count; ++n) {
            const std::vector<int> a = fam.draw(r, t.top);
            if (a.size() != static_cast<size_t>(fam.arity)) {
                std::fprintf(stderr, "%s: %zu arguments drawn for %d\n", fam.name, a.size(),
                             fam.arity);
                std::exit(1);
            }
            if (fam.exceeds_limits(a.data())) continue;
            std::string line;
            if (g_dump) {
                line = fam.name;
                for (int v : a) append_ints(line, {v});
                line += " :";
            }
            add_float(d, line, fam.f(a.data()));
            add_float(d, line, fam.d(a.data()));
            add_float(d, line, fam.l(a.data()));
            fam.exact(a.data(), &x);
            add_float(d.nearest, line, fam.cr_f(a.data()));
            add_float(d.nearest, line, fam.cr(a.data()));
            add_float(d.nearest, line, fam.cr_l(a.data()));
            add_exact(d.with_exact, line, x);
            if (first_block) {
                std::string ignored;
                add_exact(d.first, ignored, x);
            }
            if (g_dump) std::puts(line.c_str());
        }
    }
    tavrel_exact_free(&x);
    fam_digests.push_back(d);
    total.first.value(d.first.h);
    total.with_exact.value(d.with_exact.h);
    total.nearest.value(d.nearest.h);
}

} // namespace

int main(int argc, char **argv) {
    bool large = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--dump")) {
            g_dump = true;
        } else if (!std::strcmp(argv[i], "--large")) {
            large = true;
        } else {
            std::fprintf(stderr, "usage: %s [--dump] [--large]\n", argv[0]);
            return 2;
        }
    }
    digests total;
    std::vector<digests> each;
    for (const family &fam : kFamilies) run_family(fam, total, each, large);
    if (g_dump) return 0;
    for (size_t i = 0; i < each.size(); ++i)
        std::printf("%-16s %016" PRIx64 "\n", kFamilies[i].name, each[i].first.h);
    std::printf("%-16s %016" PRIx64 "\n", "all", total.first.h);
    for (size_t i = 0; i < each.size(); ++i) {
        const std::string name = std::string(kFamilies[i].name) + "+exact";
        std::printf("%-22s %016" PRIx64 "\n", name.c_str(), each[i].with_exact.h);
    }
    std::printf("%-22s %016" PRIx64 "\n", "all+exact", total.with_exact.h);
    for (size_t i = 0; i < each.size(); ++i) {
        const std::string name = std::string(kFamilies[i].name) + "+cr";
        std::printf("%-22s %016" PRIx64 "\n", name.c_str(), each[i].nearest.h);
    }
    std::printf("%-22s %016" PRIx64 "\n", "all+cr", total.nearest.h);
    return 0;
}
