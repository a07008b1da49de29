// Side-by-side timings in one process, the libraries taking turns, so that a
// noisy spell on the shared machine hits every library alike.
//
//   bench_compare small --tavrel=SO --wigxjpf=SO [--rows3j=FILE] [--reps=N] [--min-time=S]
//                       --out=FILE
//       Every valid 3j with all 2j <= 15, 6j with all 2j <= 12 and 9j with
//       all 2j <= 6 (half-integers included), each in the order it is
//       enumerated: tavrel's double functions against GSL's and those of
//       the wigxjpf library inside the pywigxjpf wheel, and, where the
//       tavrel library has them, its correctly rounded <family>_cr.  With
//       --rows3j=FILE also the 3j rows of that file (doubled int32, six a
//       row): the random symbols that bench/py/smallj.py times from Python.
//   bench_compare large --tavrel=SO --base=SO [--reps=N] [--min-time=S] --out=FILE
//       3j(J J J; 1 -1 0) and 6j{J J J; J J J} at J = 100 ... 5000 and the 9j
//       with nine equal j = 40 and 50, with two tavrel libraries (this
//       checkout's and an earlier commit's) loaded side by side.
//   bench_compare single --tavrel=SO --j=J [--threads=N] --out=FILE
//       One 9j with nine equal j, timed once (for the largest symbols).
//
// Every library is loaded with dlopen and called through pointers of the
// same type.  A sample is k whole passes over a workload (k chosen so that a
// sample lasts at least --min-time); in each repetition every library takes
// one sample, starting from a different library each time.  The output is
// JSON: each sample's process CPU time and wall time per symbol, in ns.
#include <dlfcn.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_coupling.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The pywigxjpf wheel's library is a CPython extension module that also
// holds the wigxjpf C library.  Only its C functions are called here; its
// Python wrappers, never called, still refer to one CPython data object,
// which must exist for dlopen to succeed.
extern "C" __attribute__((visibility("default"))) char _Py_NoneStruct[256];
char _Py_NoneStruct[256];

namespace {

using Fn6 = double (*)(int, int, int, int, int, int);
using Fn9 = double (*)(int, int, int, int, int, int, int, int, int);

struct Workload {
    std::string name, family;
    int arity;
    std::vector<int> rows;
    size_t count() const { return rows.size() / static_cast<size_t>(arity); }
};

struct Impl {
    std::string name;
    Fn6 f3 = nullptr, f6 = nullptr;
    Fn9 f9 = nullptr;
    bool has(const std::string &family) const {
        return family == "3j" ? f3 != nullptr : family == "6j" ? f6 != nullptr : f9 != nullptr;
    }
};

double now_ns(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return 1e9 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec);
}

// One pass over every row; the sum keeps the calls from being dropped.
double pass(const Impl &impl, const Workload &w) {
    const int *r = w.rows.data();
    const size_t n = w.count();
    double sum = 0;
    if (w.arity == 9) {
        for (size_t i = 0; i < n; ++i, r += 9)
            sum += impl.f9(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]);
    } else {
        Fn6 f = w.family == "3j" ? impl.f3 : impl.f6;
        for (size_t i = 0; i < n; ++i, r += 6) sum += f(r[0], r[1], r[2], r[3], r[4], r[5]);
    }
    return sum;
}

std::vector<double> values(const Impl &impl, const Workload &w) {
    std::vector<double> v(w.count());
    const int *r = w.rows.data();
    for (size_t i = 0; i < v.size(); ++i, r += w.arity)
        v[i] = w.arity == 9
                   ? impl.f9(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8])
                   : (w.family == "3j" ? impl.f3 : impl.f6)(r[0], r[1], r[2], r[3], r[4], r[5]);
    return v;
}

volatile double g_sink;

struct Sample {
    double cpu_ns, wall_ns; // per symbol
};

Sample take(const Impl &impl, const Workload &w, long passes) {
    const double c0 = now_ns(CLOCK_PROCESS_CPUTIME_ID), w0 = now_ns(CLOCK_MONOTONIC);
    double s = 0;
    for (long k = 0; k < passes; ++k) s += pass(impl, w);
    const double c1 = now_ns(CLOCK_PROCESS_CPUTIME_ID), w1 = now_ns(CLOCK_MONOTONIC);
    g_sink = s;
    const double per = static_cast<double>(passes) * static_cast<double>(w.count());
    return {(c1 - c0) / per, (w1 - w0) / per};
}

bool triad(int a, int b, int c) {
    return (a + b + c) % 2 == 0 && std::abs(a - b) <= c && c <= a + b;
}

Workload every_3j(int tmax) {
    Workload w{"3j_all_tj" + std::to_string(tmax), "3j", 6, {}};
    for (int a = 0; a <= tmax; ++a)
        for (int b = 0; b <= tmax; ++b)
            for (int c = 0; c <= tmax; ++c) {
                if (!triad(a, b, c)) continue;
                for (int m1 = -a; m1 <= a; m1 += 2)
                    for (int m2 = -b; m2 <= b; m2 += 2)
                        if (std::abs(m1 + m2) <= c)
                            w.rows.insert(w.rows.end(), {a, b, c, m1, m2, -m1 - m2});
            }
    return w;
}

Workload every_6j(int tmax) {
    Workload w{"6j_all_tj" + std::to_string(tmax), "6j", 6, {}};
    for (int a = 0; a <= tmax; ++a)
        for (int b = 0; b <= tmax; ++b)
            for (int c = 0; c <= tmax; ++c) {
                if (!triad(a, b, c)) continue;
                for (int d = 0; d <= tmax; ++d)
                    for (int e = 0; e <= tmax; ++e) {
                        if (!triad(d, e, c)) continue;
                        for (int f = 0; f <= tmax; ++f)
                            if (triad(a, e, f) && triad(d, b, f))
                                w.rows.insert(w.rows.end(), {a, b, c, d, e, f});
                    }
            }
    return w;
}

Workload every_9j(int tmax) {
    Workload w{"9j_all_tj" + std::to_string(tmax), "9j", 9, {}};
    std::vector<std::array<int, 3>> rows;
    for (int a = 0; a <= tmax; ++a)
        for (int b = 0; b <= tmax; ++b)
            for (int c = 0; c <= tmax; ++c)
                if (triad(a, b, c)) rows.push_back({a, b, c});
    for (const auto &r1 : rows)
        for (const auto &r2 : rows)
            for (const auto &r3 : rows)
                if (triad(r1[0], r2[0], r3[0]) && triad(r1[1], r2[1], r3[1]) &&
                    triad(r1[2], r2[2], r3[2]))
                    w.rows.insert(w.rows.end(),
                                  {r1[0], r1[1], r1[2], r2[0], r2[1], r2[2], r3[0], r3[1], r3[2]});
    return w;
}

// A file of doubled int32 rows, arity a row.
Workload read_rows(const char *name, const char *family, int arity, const std::string &path) {
    Workload w{name, family, arity, {}};
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "bench_compare: cannot read %s\n", path.c_str());
        std::exit(2);
    }
    int32_t buf[9];
    while (std::fread(buf, sizeof(int32_t), static_cast<size_t>(arity), f) ==
           static_cast<size_t>(arity))
        w.rows.insert(w.rows.end(), buf, buf + arity);
    std::fclose(f);
    return w;
}

void *open_or_die(const std::string &path) {
    // Lazy binding: the wheel's module refers to CPython functions that are
    // never called here.
    void *h = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!h) {
        std::fprintf(stderr, "bench_compare: %s\n", dlerror());
        std::exit(2);
    }
    return h;
}

template <class F> F sym(void *h, const char *name) {
    return reinterpret_cast<F>(dlsym(h, name));
}

Impl tavrel_impl(void *h, const std::string &name, const char *suffix) {
    const std::string s = suffix;
    Impl i{name};
    i.f3 = sym<Fn6>(h, ("wigner3j" + s).c_str());
    i.f6 = sym<Fn6>(h, ("wigner6j" + s).c_str());
    i.f9 = sym<Fn9>(h, ("wigner9j" + s).c_str());
    return i;
}

// Order-preserving key of a double, so that the distance in ulp is a
// difference of integers.
int64_t ordered(double x) {
    int64_t i;
    std::memcpy(&i, &x, sizeof i);
    return i < 0 ? INT64_MIN - i : i;
}

struct Json {
    std::string s;
    bool first = true;
    void sep() {
        if (!first) s += ",";
        first = false;
    }
    void key(const char *k) {
        sep();
        s += "\"";
        s += k;
        s += "\":";
        first = true;
    }
    void open(char c) {
        sep();
        s += c;
        first = true;
    }
    void close(char c) {
        s += c;
        first = false;
    }
    void num(double x) {
        sep();
        char buf[40];
        if (std::isfinite(x))
            std::snprintf(buf, sizeof buf, "%.17g", x);
        else
            std::snprintf(buf, sizeof buf, "null");
        s += buf;
    }
    void str(const std::string &x) {
        sep();
        s += "\"" + x + "\"";
    }
    void nums(const char *k, const std::vector<double> &v) {
        key(k);
        open('[');
        for (double x : v) num(x);
        close(']');
    }
};

struct Options {
    std::string mode, tavrel, base, wigxjpf, out, rows3j;
    int reps = 15, j = 0, threads = 1;
    double min_time = 0.05;
};

// Calibrates k for each library, then takes opt.reps samples of each,
// in turn; writes one workload's record.
void compare(Json &js, const Workload &w, const std::vector<const Impl *> &impls,
             const Options &opt) {
    std::vector<long> passes;
    for (const Impl *i : impls) {
        (void)pass(*i, w); // warm-up: tables, caches, page faults
        const Sample s = take(*i, w, 1);
        const double pass_s = s.wall_ns * static_cast<double>(w.count()) * 1e-9;
        passes.push_back(std::max(1L, static_cast<long>(std::ceil(opt.min_time / pass_s))));
    }
    std::vector<std::vector<Sample>> samples(impls.size());
    for (int r = 0; r < opt.reps; ++r)
        for (size_t t = 0; t < impls.size(); ++t) {
            const size_t i = (t + static_cast<size_t>(r)) % impls.size();
            samples[i].push_back(take(*impls[i], w, passes[i]));
        }
    const std::vector<double> ref = values(*impls[0], w);
    js.key(w.name.c_str());
    js.open('{');
    js.key("family");
    js.str(w.family);
    js.key("symbols");
    js.num(static_cast<double>(w.count()));
    js.key("libs");
    js.open('{');
    for (size_t i = 0; i < impls.size(); ++i) {
        js.key(impls[i]->name.c_str());
        js.open('{');
        std::vector<double> cpu, wall;
        for (const Sample &s : samples[i]) {
            cpu.push_back(s.cpu_ns);
            wall.push_back(s.wall_ns);
        }
        js.nums("cpu_ns", cpu);
        js.nums("wall_ns", wall);
        js.key("passes_per_sample");
        js.num(static_cast<double>(passes[i]));
        // Agreement with the first library (tavrel's default rounding).
        const std::vector<double> v = i == 0 ? ref : values(*impls[i], w);
        double max_abs = 0, max_ulp = 0;
        size_t differ = 0, zero_or_sign = 0;
        for (size_t k = 0; k < v.size(); ++k) {
            if (std::memcmp(&v[k], &ref[k], sizeof(double)) != 0) ++differ;
            max_abs = std::max(max_abs, std::fabs(v[k] - ref[k]));
            // A distance in ulp means something only between non-zero
            // values of one sign.
            if ((v[k] == 0) != (ref[k] == 0) || std::signbit(v[k]) != std::signbit(ref[k]))
                ++zero_or_sign;
            else if (ref[k] != 0)
                max_ulp = std::max(max_ulp,
                                   std::fabs(static_cast<double>(ordered(v[k]) - ordered(ref[k]))));
        }
        js.key("differ_from_first");
        js.num(static_cast<double>(differ));
        js.key("zero_or_sign_differ");
        js.num(static_cast<double>(zero_or_sign));
        js.key("max_abs_diff");
        js.num(max_abs);
        js.key("max_ulp_diff");
        js.num(max_ulp);
        js.close('}');
    }
    js.close('}');
    js.close('}');
    std::fprintf(stderr, "%-14s", w.name.c_str());
    for (size_t i = 0; i < impls.size(); ++i) {
        std::vector<double> c;
        for (const Sample &s : samples[i]) c.push_back(s.cpu_ns);
        std::nth_element(c.begin(), c.begin() + c.size() / 2, c.end());
        std::fprintf(stderr, "  %s %.1f ns", impls[i]->name.c_str(), c[c.size() / 2]);
    }
    std::fprintf(stderr, "\n");
}

void run_small(Json &js, const Options &opt) {
    const Impl tav = tavrel_impl(open_or_die(opt.tavrel), "tavrel", "");
    const Impl cr = tavrel_impl(open_or_die(opt.tavrel), "tavrel_cr", "_cr");
    Impl gsl{"gsl", gsl_sf_coupling_3j, gsl_sf_coupling_6j, gsl_sf_coupling_9j};
    void *wh = open_or_die(opt.wigxjpf);
    Impl wig{"wigxjpf", sym<Fn6>(wh, "wig3jj"), sym<Fn6>(wh, "wig6jj"), sym<Fn9>(wh, "wig9jj")};
    auto table_init = sym<void (*)(int, int)>(wh, "wig_table_init");
    auto temp_init = sym<void (*)(int)>(wh, "wig_temp_init");
    if (!table_init || !temp_init || !wig.f3 || !wig.f6 || !wig.f9) {
        std::fprintf(stderr, "bench_compare: %s lacks the wigxjpf functions\n",
                     opt.wigxjpf.c_str());
        std::exit(2);
    }
    std::vector<Workload> ws{every_3j(15), every_6j(12), every_9j(6)};
    if (!opt.rows3j.empty()) ws.push_back(read_rows("3j_rand_j10", "3j", 6, opt.rows3j));
    int max_tj = 0;
    for (const Workload &w : ws)
        for (int x : w.rows) max_tj = std::max(max_tj, x);
    // wigxjpf's tables, once, up to the largest 2j of the workloads, for
    // every symbol type; then its temporaries for this thread.
    table_init(max_tj, 9);
    temp_init(max_tj);
    js.open('{');
    js.key("wigxjpf_max_two_j");
    js.num(max_tj);
    js.key("mode");
    js.str("small");
    js.key("has_cr");
    js.num(cr.f3 && cr.f6 && cr.f9 ? 1 : 0);
    js.key("workloads");
    js.open('{');
    for (const Workload &w : ws) {
        std::vector<const Impl *> impls{&tav, &gsl, &wig};
        if (cr.has(w.family)) impls.push_back(&cr);
        compare(js, w, impls, opt);
    }
    js.close('}');
    js.close('}');
}

void run_large(Json &js, const Options &opt) {
    const Impl tav = tavrel_impl(open_or_die(opt.tavrel), "tavrel", "");
    const Impl base = tavrel_impl(open_or_die(opt.base), "base", "");
    js.open('{');
    js.key("mode");
    js.str("large");
    js.key("workloads");
    js.open('{');
    std::vector<Workload> ws;
    for (int J : {100, 200, 500, 1000, 2000, 5000}) {
        ws.push_back({"3j_J" + std::to_string(J), "3j", 6, {2 * J, 2 * J, 2 * J, 2, -2, 0}});
        ws.push_back({"6j_J" + std::to_string(J), "6j", 6, std::vector<int>(6, 2 * J)});
    }
    for (int j : {40, 50})
        ws.push_back({"9j_J" + std::to_string(j), "9j", 9, std::vector<int>(9, 2 * j)});
    for (const Workload &w : ws) compare(js, w, {&tav, &base}, opt);
    js.close('}');
    js.close('}');
}

void run_single(Json &js, const Options &opt) {
    void *h = open_or_die(opt.tavrel);
    const int t = 2 * opt.j;
    double v;
    const double c0 = now_ns(CLOCK_PROCESS_CPUTIME_ID), w0 = now_ns(CLOCK_MONOTONIC);
    if (opt.threads == 1) {
        v = sym<Fn9>(h, "wigner9j")(t, t, t, t, t, t, t, t, t);
    } else {
        // The 9j on several threads, where the library has that form.
        using Fn9t = double (*)(int, int, int, int, int, int, int, int, int, int);
        auto f = sym<Fn9t>(h, "wigner9j_threads");
        if (!f) {
            std::fprintf(stderr, "bench_compare: no wigner9j_threads in %s\n", opt.tavrel.c_str());
            std::exit(3);
        }
        v = f(t, t, t, t, t, t, t, t, t, opt.threads);
    }
    const double c1 = now_ns(CLOCK_PROCESS_CPUTIME_ID), w1 = now_ns(CLOCK_MONOTONIC);
    js.open('{');
    js.key("mode");
    js.str("single");
    js.key("j");
    js.num(opt.j);
    js.key("threads");
    js.num(opt.threads);
    js.key("value");
    js.num(v);
    js.key("cpu_s");
    js.num((c1 - c0) * 1e-9);
    js.key("wall_s");
    js.num((w1 - w0) * 1e-9);
    js.close('}');
}

std::string arg(const char *a, const char *name) {
    const size_t n = std::strlen(name);
    return std::strncmp(a, name, n) == 0 && a[n] == '=' ? std::string(a + n + 1) : std::string();
}

} // namespace

int main(int argc, char **argv) {
    gsl_set_error_handler_off();
    Options opt;
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: bench_compare small|large|single --tavrel=SO ... --out=FILE\n");
        return 1;
    }
    opt.mode = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string v;
        if (!(v = arg(argv[i], "--tavrel")).empty())
            opt.tavrel = v;
        else if (!(v = arg(argv[i], "--base")).empty())
            opt.base = v;
        else if (!(v = arg(argv[i], "--wigxjpf")).empty())
            opt.wigxjpf = v;
        else if (!(v = arg(argv[i], "--out")).empty())
            opt.out = v;
        else if (!(v = arg(argv[i], "--rows3j")).empty())
            opt.rows3j = v;
        else if (!(v = arg(argv[i], "--reps")).empty())
            opt.reps = std::atoi(v.c_str());
        else if (!(v = arg(argv[i], "--min-time")).empty())
            opt.min_time = std::atof(v.c_str());
        else if (!(v = arg(argv[i], "--j")).empty())
            opt.j = std::atoi(v.c_str());
        else if (!(v = arg(argv[i], "--threads")).empty())
            opt.threads = std::atoi(v.c_str());
        else {
            std::fprintf(stderr, "bench_compare: unknown argument %s\n", argv[i]);
            return 1;
        }
    }
    Json js;
    if (opt.mode == "small")
        run_small(js, opt);
    else if (opt.mode == "large")
        run_large(js, opt);
    else if (opt.mode == "single")
        run_single(js, opt);
    else {
        std::fprintf(stderr, "bench_compare: unknown mode %s\n", opt.mode.c_str());
        return 1;
    }
    std::FILE *f = opt.out.empty() ? stdout : std::fopen(opt.out.c_str(), "w");
    if (!f) return 4;
    std::fprintf(f, "%s\n", js.s.c_str());
    if (f != stdout) std::fclose(f);
    return 0;
}
