// tavrel's double functions against GSL's, over the workload files that
// bench/py/workloads.py writes (see bench/py/common.py for their layout).
//
//   bench_native --workloads=DIR [Google Benchmark flags]
//       One benchmark per library and workload, named LIB/WORKLOAD; one
//       iteration is one pass over every row of the workload.  Counters:
//       symbols per pass, the process's peak RSS (rss_kb) and its peak
//       before the first evaluation (rss_base_kb), in KiB.
//   bench_native --workloads=DIR --values=LIB/WORKLOAD --out=FILE
//       Writes the values on the accuracy rows as native doubles.
//   bench_native --workloads=DIR --list
#include <benchmark/benchmark.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_sf_coupling.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tavrel.h"

namespace {

// Times the coupling functions of two libraries over int32 rows read from disk, or writes their
// values to a file. main reads the manifest into a map of these records, pairs each record with
// the kLibs entries of the same family, and registers pass once per pair with a pointer into that
// map. The first pass over a workload loads its rows into the shared record, and later ones reuse
// them. flag has to take this program's own options out of argv before Google Benchmark parses
// what is left.
struct Workload {
    std::string name, family, file, accfile;
    int arity = 0;
    size_t count = 0;
    // Stays empty until pass first needs it; row i then starts at i * arity.
    std::vector<int32_t> rows;
};

using Fn = double (*)(const int32_t *);

// main pairs a library with a workload by comparing the family strings, so the text here must
// equal the manifest's.
struct Lib {
    const char *name;
    const char *family;
    Fn fn;
};

// These adapters give six- and nine-argument functions one signature, so a single loop can time
// them all. Each reads a fixed number of ints, which the workload's arity has to match.
double t3j(const int32_t *a) { return wigner3j(a[0], a[1], a[2], a[3], a[4], a[5]); }
double t6j(const int32_t *a) { return wigner6j(a[0], a[1], a[2], a[3], a[4], a[5]); }
double t9j(const int32_t *a) {
    return wigner9j(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
}
// Rows for this one run j1 m1 j2 m2 J M, not the three j followed by three m of the 3j.
double tcg(const int32_t *a) { return clebsch_gordan(a[0], a[1], a[2], a[3], a[4], a[5]); }
double tgaunt(const int32_t *a) { return gaunt(a[0], a[1], a[2], a[3], a[4], a[5]); }
double g3j(const int32_t *a) { return gsl_sf_coupling_3j(a[0], a[1], a[2], a[3], a[4], a[5]); }
double g6j(const int32_t *a) { return gsl_sf_coupling_6j(a[0], a[1], a[2], a[3], a[4], a[5]); }
double g9j(const int32_t *a) {
    return gsl_sf_coupling_9j(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
}

// The cg and gaunt families have no gsl entry, so their workloads run with tavrel alone.
const Lib kLibs[] = {
    {"tavrel", "3j", t3j}, {"tavrel", "6j", t6j},       {"tavrel", "9j", t9j},
    {"tavrel", "cg", tcg}, {"tavrel", "gaunt", tgaunt}, {"gsl", "3j", g3j},
    {"gsl", "6j", g6j},    {"gsl", "9j", g9j},
};

// Peak RSS in KiB.  VmHWM rather than ru_maxrss, which on Linux keeps the
// peak of the process that forked us across exec.
long peak_rss_kb() {
    if (std::FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        // Stays -1 if no line matches, which sends control to the getrusage fallback.
        long kb = -1;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) break;
        std::fclose(f);
        if (kb >= 0) return kb;
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

std::vector<int32_t> read_file(const std::string &path) {
    // Opening at the end makes tellg give the file size; the seek back to 0 must then precede the
    // read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        std::fprintf(stderr, "bench_native: cannot read %s\n", path.c_str());
        std::exit(2);
    }
    std::vector<int32_t> v(static_cast<size_t>(in.tellg()) / 4);
    in.seekg(0);
    in.read(reinterpret_cast<char *>(v.data()), static_cast<std::streamsize>(v.size() * 4));
    return v;
}

std::map<std::string, Workload> read_manifest(const std::string &dir) {
    std::ifstream in(dir + "/manifest.txt");
    if (!in) {
        std::fprintf(stderr, "bench_native: no %s/manifest.txt\n", dir.c_str());
        std::exit(2);
    }
    std::map<std::string, Workload> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Workload w;
        std::string file, acc;
        size_t acc_count;
        // Fields are separated by whitespace, so no name or path in the manifest may contain a
        // space.
        s >> w.name >> w.family >> w.arity >> w.count >> file >> acc >> acc_count;
        w.file = dir + "/" + file;
        w.accfile = dir + "/" + acc;
        out[w.name] = w;
    }
    return out;
}

void pass(benchmark::State &state, Workload *w, Fn fn) {
    // Loaded before the timed loop, so file reading is not measured.
    if (w->rows.empty()) w->rows = read_file(w->file);
    // Taken after the rows are in memory, so they count in the base. The peak belongs to the
    // process and never falls, so benchmarks run earlier also raise it.
    const long base = peak_rss_kb();
    const int32_t *p = w->rows.data();
    const size_t n = w->count, ar = static_cast<size_t>(w->arity);
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) {
            double v = fn(p + i * ar);
            // Keeps the compiler from dropping a call whose result is otherwise unused.
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    state.counters["symbols"] = static_cast<double>(n);
    state.counters["rss_kb"] = static_cast<double>(peak_rss_kb());
    state.counters["rss_base_kb"] = static_cast<double>(base);
}

// Returns an option's value and removes it from argv: "--values=gsl/x" gives "gsl/x", a bare
// "--list" gives "1", and an absent option gives "".
std::string flag(int &argc, char **argv, const char *name) {
    const size_t len = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        // Requiring '=' right after the name keeps a longer option with the same prefix from
        // matching.
        if (std::strncmp(argv[i], name, len) == 0 && argv[i][len] == '=') {
            std::string v = argv[i] + len + 1;
            for (int j = i; j < argc - 1; ++j) argv[j] = argv[j + 1];
            --argc;
            return v;
        }
        if (std::strcmp(argv[i], name) == 0) {
            for (int j = i; j < argc - 1; ++j) argv[j] = argv[j + 1];
            --argc;
            return "1";
        }
    }
    return "";
}

}  // namespace

int main(int argc, char **argv) {
    // GSL reports overflow through its handler, which aborts by default;
    // with it off the functions return what they computed (inf or nan).
    gsl_set_error_handler_off();
    std::string dir = flag(argc, argv, "--workloads");
    if (dir.empty()) dir = "build/bench/workloads";
    const std::string values = flag(argc, argv, "--values");
    const std::string out = flag(argc, argv, "--out");
    const bool list = !flag(argc, argv, "--list").empty();
    static std::map<std::string, Workload> workloads = read_manifest(dir);

    if (!values.empty()) {
        const size_t slash = values.find('/');
        // "gsl/x" splits into "gsl" and "x". Without a slash, npos + 1 wraps to 0 and both parts
        // become the whole string.
        const std::string lib = values.substr(0, slash), name = values.substr(slash + 1);
        auto it = workloads.find(name);
        if (it == workloads.end()) return 2;
        const Workload &w = it->second;
        Fn fn = nullptr;
        for (const Lib &l : kLibs)
            if (lib == l.name && w.family == l.family) fn = l.fn;
        if (!fn) return 3;
        std::vector<int32_t> rows = read_file(w.accfile);
        // The row count comes from the file size: 240 bytes are 60 ints, or 10 values at arity 6.
        std::vector<double> v(rows.size() / static_cast<size_t>(w.arity));
        for (size_t i = 0; i < v.size(); ++i) v[i] = fn(rows.data() + i * w.arity);
        std::FILE *f = std::fopen(out.c_str(), "wb");
        if (!f || std::fwrite(v.data(), sizeof(double), v.size(), f) != v.size()) return 4;
        std::fclose(f);
        return 0;
    }

    for (auto &[name, w] : workloads) {
        for (const Lib &l : kLibs) {
            if (w.family != l.family) continue;
            const std::string bname = std::string(l.name) + "/" + name;
            if (list) {
                std::printf("%s\n", bname.c_str());
                continue;
            }
            // The pointer stays valid because map elements do not move, and pass writes the loaded
            // rows through it.
            benchmark::RegisterBenchmark(bname.c_str(), pass, &w, l.fn)
                ->Unit(benchmark::kNanosecond)
                ->UseRealTime();
        }
    }
    if (list) return 0;
    // Initialize removes the flags it recognises, so anything still in argv is reported and ends
    // the run with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
