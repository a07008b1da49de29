// Digest of every coefficient over a fixed, seeded argument set: the rounded
// bits of all eight families in the three precisions and their exact fields.
// A change that keeps every result bit keeps the digest; `--dump` prints one
// line per case for finding the first difference.
//
// The first block of lines hashes the exact fields of the 3j, 6j and 9j
// symbols only, as the digest always has, so that its figures compare with
// earlier ones; the second ("+exact") adds the exact fields of the other five
// families; the third ("+cr") hashes the correctly rounded values in the
// three precisions.
//
//   tavrel_digest [--dump] [--large]
//
// --large adds symbols up to j of a few hundred (seconds, not minutes).
#include "tavrel.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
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

using fn6 = double (*)(int, int, int, int, int, int);
using fn6f = float (*)(int, int, int, int, int, int);
using fn6l = long double (*)(int, int, int, int, int, int);
using fn9 = double (*)(int, int, int, int, int, int, int, int, int);
using fn9f = float (*)(int, int, int, int, int, int, int, int, int);
using fn9l = long double (*)(int, int, int, int, int, int, int, int, int);
using ex6 = void (*)(int, int, int, int, int, int, tavrel_exact_t *);
using ex9 = void (*)(int, int, int, int, int, int, int, int, int, tavrel_exact_t *);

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

/* Arguments of one case of a family, in its argument order. */
std::vector<int> draw_args(rng &r, const char *family, int top) {
    const std::string f = family;
    if (f == "wigner3j" || f == "clebsch_gordan" || f == "gaunt" || f == "gaunt_real") {
        const bool l = f[0] == 'g'; // Gaunt arguments are doubled integers l
        int a = draw_j(r, top), b = draw_j(r, top);
        if (l) a &= ~1, b &= ~1;
        int c = draw_third(r, a, b);
        if (l) c &= ~1;
        int ma = draw_m(r, a), mb = draw_m(r, b);
        int mc = r.below(6) == 0 ? draw_m(r, c) : -(ma + mb);
        if (f == "wigner3j") return {a, b, c, ma, mb, mc};
        if (f == "clebsch_gordan") return {a, ma, b, mb, c, ma + mb};
        return {a, ma, b, mb, c, f == "gaunt" ? mc : draw_m(r, c)};
    }
    if (f == "wigner6j" || f == "racah_w") {
        int a = draw_j(r, top), b = draw_j(r, top), c = draw_third(r, a, b);
        int d = draw_j(r, top), e = draw_third(r, c, d), g = draw_third(r, a, e);
        return {a, b, c, d, e, g};
    }
    int a = draw_j(r, top), b = draw_j(r, top), c = draw_third(r, a, b);
    int d = draw_j(r, top), e = draw_j(r, top), f6 = draw_third(r, d, e);
    int g = draw_third(r, a, d), h = draw_third(r, b, e), i = draw_third(r, g, h);
    (void)f6;
    return {a, b, c, d, e, draw_third(r, c, i), g, h, i};
}

struct family {
    const char *name;
    fn6f f6f;
    fn6 f6;
    fn6l f6l;
    fn9f f9f;
    fn9 f9;
    fn9l f9l;
    ex6 e6;
    ex9 e9;
    int (*lim6)(int, int, int, int, int, int);
    int (*lim9)(int, int, int, int, int, int, int, int, int);
    bool exact_in_first_block;
    // The correctly rounded values.
    fn6f c6f;
    fn6 c6;
    fn6l c6l;
    fn9f c9f;
    fn9 c9;
    fn9l c9l; // the exact fields the first block has always held
};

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
    const bool nine = fam.f9 != nullptr;
    std::vector<tier> tiers = {{8, 3000}, {21, 3000}, {60, 1500}, {140, 600}};
    if (nine) tiers = {{6, 2000}, {12, 1500}, {30, 400}, {60, 60}};
    if (large) tiers.push_back(nine ? tier{120, 20} : tier{700, 120});
    for (const tier &t : tiers) {
        for (int n = 0; n < t.count; ++n) {
            const std::vector<int> a = draw_args(r, fam.name, t.top);
            if (nine ? fam.lim9(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8])
                     : fam.lim6(a[0], a[1], a[2], a[3], a[4], a[5]))
                continue;
            std::string line;
            if (g_dump) {
                line = fam.name;
                for (int v : a) append_ints(line, {v});
                line += " :";
            }
            if (nine) {
                add_float(d, line, fam.f9f(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]));
                add_float(d, line, fam.f9(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]));
                add_float(d, line, fam.f9l(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]));
                fam.e9(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], &x);
                add_float(d.nearest, line,
                          fam.c9f(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]));
                add_float(d.nearest, line,
                          fam.c9(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]));
                add_float(d.nearest, line,
                          fam.c9l(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]));
            } else {
                add_float(d, line, fam.f6f(a[0], a[1], a[2], a[3], a[4], a[5]));
                add_float(d, line, fam.f6(a[0], a[1], a[2], a[3], a[4], a[5]));
                add_float(d, line, fam.f6l(a[0], a[1], a[2], a[3], a[4], a[5]));
                fam.e6(a[0], a[1], a[2], a[3], a[4], a[5], &x);
                add_float(d.nearest, line, fam.c6f(a[0], a[1], a[2], a[3], a[4], a[5]));
                add_float(d.nearest, line, fam.c6(a[0], a[1], a[2], a[3], a[4], a[5]));
                add_float(d.nearest, line, fam.c6l(a[0], a[1], a[2], a[3], a[4], a[5]));
            }
            add_exact(d.with_exact, line, x);
            if (fam.exact_in_first_block) {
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
    const family families[] = {
        {"wigner3j", wigner3j_f, wigner3j, wigner3j_l, nullptr, nullptr, nullptr, wigner3j_exact,
         nullptr, wigner3j_exceeds_limits, nullptr, true, wigner3j_cr_f, wigner3j_cr, wigner3j_cr_l,
         nullptr, nullptr, nullptr},
        {"wigner6j", wigner6j_f, wigner6j, wigner6j_l, nullptr, nullptr, nullptr, wigner6j_exact,
         nullptr, wigner6j_exceeds_limits, nullptr, true, wigner6j_cr_f, wigner6j_cr, wigner6j_cr_l,
         nullptr, nullptr, nullptr},
        {"wigner9j", nullptr, nullptr, nullptr, wigner9j_f, wigner9j, wigner9j_l, nullptr,
         wigner9j_exact, nullptr, wigner9j_exceeds_limits, true, nullptr, nullptr, nullptr,
         wigner9j_cr_f, wigner9j_cr, wigner9j_cr_l},
        {"clebsch_gordan", clebsch_gordan_f, clebsch_gordan, clebsch_gordan_l, nullptr, nullptr,
         nullptr, clebsch_gordan_exact, nullptr, clebsch_gordan_exceeds_limits, nullptr, false,
         clebsch_gordan_cr_f, clebsch_gordan_cr, clebsch_gordan_cr_l, nullptr, nullptr, nullptr},
        {"racah_w", racah_w_f, racah_w, racah_w_l, nullptr, nullptr, nullptr, racah_w_exact,
         nullptr, racah_w_exceeds_limits, nullptr, false, racah_w_cr_f, racah_w_cr, racah_w_cr_l,
         nullptr, nullptr, nullptr},
        {"fano_x", nullptr, nullptr, nullptr, fano_x_f, fano_x, fano_x_l, nullptr, fano_x_exact,
         nullptr, fano_x_exceeds_limits, false, nullptr, nullptr, nullptr, fano_x_cr_f, fano_x_cr,
         fano_x_cr_l},
        {"gaunt", gaunt_f, gaunt, gaunt_l, nullptr, nullptr, nullptr, gaunt_exact, nullptr,
         gaunt_exceeds_limits, nullptr, false, gaunt_cr_f, gaunt_cr, gaunt_cr_l, nullptr, nullptr,
         nullptr},
        {"gaunt_real", gaunt_real_f, gaunt_real, gaunt_real_l, nullptr, nullptr, nullptr,
         gaunt_real_exact, nullptr, gaunt_real_exceeds_limits, nullptr, false, gaunt_real_cr_f,
         gaunt_real_cr, gaunt_real_cr_l, nullptr, nullptr, nullptr},
    };
    digests total;
    std::vector<digests> each;
    for (const family &fam : families) run_family(fam, total, each, large);
    if (g_dump) return 0;
    for (size_t i = 0; i < each.size(); ++i)
        std::printf("%-16s %016" PRIx64 "\n", families[i].name, each[i].first.h);
    std::printf("%-16s %016" PRIx64 "\n", "all", total.first.h);
    for (size_t i = 0; i < each.size(); ++i) {
        const std::string name = std::string(families[i].name) + "+exact";
        std::printf("%-22s %016" PRIx64 "\n", name.c_str(), each[i].with_exact.h);
    }
    std::printf("%-22s %016" PRIx64 "\n", "all+exact", total.with_exact.h);
    for (size_t i = 0; i < each.size(); ++i) {
        const std::string name = std::string(families[i].name) + "+cr";
        std::printf("%-22s %016" PRIx64 "\n", name.c_str(), each[i].nearest.h);
    }
    std::printf("%-22s %016" PRIx64 "\n", "all+cr", total.nearest.h);
    return 0;
}
