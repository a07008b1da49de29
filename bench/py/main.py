"""Runs the benchmark suite and writes bench/results/results.json, the plots
and the table in bench/README.md.  bench/run.sh installs, builds and then
calls this; see bench/README.md for the options.

Entries of results.json are keyed by side/library/workload; a run with
--only, --workload or --lib replaces just the entries it measured.  The
batch side (tavrel.batch and the dense blocks, batch_bench.py) runs in a
full run, with --only batch, or when --workload matches "batch".

The side-by-side parts (smallj, largej, exact, rows: see PARTS) each keep one
record in results.json's "parts", replaced whole by the run that measures
it; they run in a full run or when named in --only, and take no
--workload or --lib.
"""

import argparse
import datetime
import json
import os
import platform
import re
import subprocess
import sys
import tempfile
import time
from array import array

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402
import workloads  # noqa: E402

NATIVE_LIBS = {"tavrel": ("3j", "6j", "9j", "cg", "gaunt"), "gsl": ("3j", "6j", "9j")}
PY_LIBS = ["tavrel", "pywigxjpf", "py3nj", "wigners", "sympy"]
SIDES = ["native", "python", "batch"]
PARTS = {
    "smallj": "small j, side by side: tavrel, GSL and wigxjpf in C (with the correctly rounded "
              "double where it exists), tavrel and pywigxjpf from Python",
    "largej": "large j: this checkout against commit %s, both built here and loaded in one "
              "process; --long adds the 9j with nine equal j = %d" % (common.BASE_COMMIT,
                                                                        common.LARGEST_9J),
    "exact": "tavrel.exact and tavrel.sympy against SymPy, 3j at j of about 30",
    "rows": "whole 3j rows: tavrel.rows against pyshtools and ducc0 at J = 10 ... 5000; "
            "tavrel's 6j and Gaunt rows alone",
}


def log(*a):
    print(*a, flush=True)


def median(xs):
    xs = sorted(x for x in xs if x is not None)
    n = len(xs)
    return None if n == 0 else (xs[n // 2] if n % 2 else 0.5 * (xs[n // 2 - 1] + xs[n // 2]))


def run_native(bin_path, w, lib, opt, tmp):
    """One Google Benchmark process for one library and workload."""
    name = "%s/%s" % (lib, w["name"])
    out = os.path.join(tmp, "gb.json")
    cmd = [bin_path, "--workloads=" + common.WORKDIR, "--benchmark_filter=^%s(/real_time)?$" % re.escape(name),
           "--benchmark_repetitions=%d" % opt.reps, "--benchmark_report_aggregates_only=true",
           "--benchmark_min_time=%g" % opt.min_time, "--benchmark_out=" + out,
           "--benchmark_out_format=json", "--benchmark_format=console"]
    t = time.time()
    p = subprocess.run(cmd, capture_output=True, text=True, timeout=opt.timeout)
    rec = dict(lib=lib, workload=w["name"], side="native", wall_s=time.time() - t)
    if p.returncode != 0:
        rec["error"] = (p.stderr or p.stdout or "exit status %d" % p.returncode)[-400:]
        return rec
    with open(out) as f:
        gb = json.load(f)
    by = {b.get("aggregate_name"): b for b in gb["benchmarks"]}
    med = by.get("median") or gb["benchmarks"][0]
    n = med["symbols"]
    rec.update(median_ns=med["real_time"] / n, symbols=int(n), rss_kb=med["rss_kb"],
               rss_base_kb=med["rss_base_kb"], reps=opt.reps,
               cv=by.get("cv", {}).get("real_time"),
               iterations=med["iterations"])
    vals = os.path.join(tmp, "vals.bin")
    p = subprocess.run([bin_path, "--workloads=" + common.WORKDIR, "--values=" + name, "--out=" + vals],
                       capture_output=True, timeout=opt.timeout)
    if p.returncode == 0:
        a = array("d")
        with open(vals, "rb") as f:
            a.frombytes(f.read())
        rec["values"] = list(a)[:opt.acc_rows or None]
    return rec


def run_python(w, lib, opt, tmp):
    out = os.path.join(tmp, "py.json")
    cmd = [sys.executable, os.path.join(common.BENCH, "py", "worker.py"), lib, w["name"],
           "--reps", str(opt.reps), "--budget", str(opt.budget), "--pass-budget", str(opt.pass_budget),
           "--out", out]
    if opt.acc_rows:
        cmd += ["--acc-rows", str(opt.acc_rows)]
    t = time.time()
    rec = dict(lib=lib, workload=w["name"], side="python")
    try:
        p = subprocess.run(cmd, capture_output=True, text=True, timeout=opt.timeout)
    except subprocess.TimeoutExpired:
        rec.update(error="timed out after %d s" % opt.timeout, timeout=True)
        return rec
    rec["wall_s"] = time.time() - t
    if p.returncode != 0:
        err = p.stderr or p.stdout or "exit status %d" % p.returncode
        slow = [line for line in err.splitlines() if "did not finish" in line]
        rec["error"] = slow[0] if slow else err[-600:]
        return rec
    with open(out) as f:
        rec.update(json.load(f))
    rec["side"] = "python"
    return rec


def run_batch(opt, tmp):
    """batch_bench.py in its own process; its records, or one error record."""
    out = os.path.join(tmp, "batch.json")
    cmd = [sys.executable, os.path.join(common.BENCH, "py", "batch_bench.py"), "--reps", str(opt.reps),
           "--out", out] + (["--quick"] if opt.quick else [])
    t = time.time()
    err = None
    try:
        p = subprocess.run(cmd, text=True, stdout=None, stderr=subprocess.PIPE, timeout=opt.timeout)
        if p.returncode != 0:
            err = (p.stderr or "exit status %d" % p.returncode)[-600:]
    except subprocess.TimeoutExpired:
        err = "timed out after %d s" % opt.timeout
    if err:
        return [dict(side="batch", lib="tavrel", workload="batch", error=err)]
    with open(out) as f:
        recs = json.load(f)
    for r in recs:
        r["wall_s"] = time.time() - t
    return recs


def part_meta(opt):
    """Where and when a part was measured, and how loaded the machine was."""
    def git(*a):
        p = subprocess.run(["git", "-C", common.ROOT] + list(a), capture_output=True, text=True)
        return p.stdout.strip() if p.returncode == 0 else None

    # The library is everything but bench/: its last commit, and whether
    # the tree measured differs from it.
    lib = ["--", ".", ":(exclude)bench"]
    return dict(updated=datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
                commit=git("rev-parse", "--short", "HEAD"),
                library_commit=git("log", "-1", "--format=%h", *lib),
                library_subject=git("log", "-1", "--format=%s", *lib),
                dirty=bool(git("status", "--porcelain", "--untracked-files=no", *lib)),
                load_before=os.getloadavg(), quick=opt.quick)


def run_json(cmd, out, opt, timeout=None):
    """Runs cmd, which writes JSON to out; (record, None) or (None, error)."""
    try:
        p = subprocess.run(cmd, text=True, stdout=None, stderr=subprocess.PIPE, timeout=timeout or opt.timeout)
    except subprocess.TimeoutExpired:
        return None, "timed out after %d s" % (timeout or opt.timeout)
    if p.returncode != 0:
        return None, (p.stderr or "exit status %d" % p.returncode)[-600:]
    sys.stderr.write(p.stderr)
    with open(out) as f:
        return json.load(f), None


def wigxjpf_library():
    """The shared object of the pywigxjpf wheel (the wigxjpf C library with
    its Python bindings), or None."""
    import importlib.util

    found = importlib.util.find_spec("pywigxjpf_ffi")
    return found.origin if found else None


def tavrel_library(opt):
    """The libtavrel.so that the native build made from this checkout."""
    with open(os.path.join(os.path.dirname(opt.native_bin), "tavrel_library.txt")) as f:
        return f.read().strip()


def base_library(log):
    """libtavrel.so of common.BASE_COMMIT, built once in its own directory
    (git archive of the commit) with the native benchmark's flags."""
    top = os.path.join(common.BUILD, "base-" + common.BASE_COMMIT)
    src, build = os.path.join(top, "src"), os.path.join(top, "build")
    lib = os.path.join(build, "libtavrel.so")
    if os.path.exists(lib):
        return lib
    log("largej: building libtavrel.so of %s in %s" % (common.BASE_COMMIT, top))
    os.makedirs(src, exist_ok=True)
    arch = subprocess.run(["git", "-C", common.ROOT, "archive", common.BASE_COMMIT], capture_output=True,
                          check=True).stdout
    subprocess.run(["tar", "-x", "-C", src], input=arch, check=True)
    flags = "-O2 -DNDEBUG"
    subprocess.run(["cmake", "-S", src, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DCMAKE_C_FLAGS_RELEASE=" + flags, "-DCMAKE_CXX_FLAGS_RELEASE=" + flags,
                    "-DTAVREL_BUILD_TESTS=OFF", "-DTAVREL_BUILD_PYTHON=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j", str(common.BUILD_JOBS), "--target", "tavrel"],
                   check=True, stdout=subprocess.DEVNULL)
    return lib


def run_smallj(opt, tmp, log):
    meta = part_meta(opt)
    wig = wigxjpf_library()
    if not wig:
        return dict(meta, error="no pywigxjpf_ffi module (pywigxjpf) in this Python")
    rows = os.path.join(tmp, "rows3j.bin")
    py = os.path.join(common.BENCH, "py", "smallj.py")
    subprocess.run([sys.executable, py, "--rows", rows], check=True)
    out = os.path.join(tmp, "smallc.json")
    c, err = run_json([opt.native_bin.replace("bench_native", "bench_compare"), "small",
                       "--tavrel=" + tavrel_library(opt), "--wigxjpf=" + wig, "--rows3j=" + rows,
                       "--reps=%d" % (opt.reps_given or (5 if opt.quick else 21)),
                       "--min-time=%g" % (0.02 if opt.quick else 0.05), "--out=" + out], out, opt)
    if err:
        return dict(meta, error="bench_compare small: " + err)
    out = os.path.join(tmp, "smallpy.json")
    loop = os.path.join(os.path.dirname(opt.native_bin), "libbench_loop.so")
    p, err = run_json([sys.executable, py, "--reps", str(opt.reps_given or (5 if opt.quick else 15)),
                       "--out", out] + (["--c-loop", loop] if os.path.exists(loop) else []), out, opt)
    if err:
        return dict(meta, error="smallj.py: " + err, c=c)
    return dict(meta, c=c, py=p, wigxjpf_library=os.path.basename(wig), load_after=os.getloadavg())


def run_largej(opt, tmp, log):
    meta = part_meta(opt)
    bin_path = opt.native_bin.replace("bench_native", "bench_compare")
    try:
        base = base_library(log)
    except subprocess.CalledProcessError as e:
        return dict(meta, error="building %s: %s" % (common.BASE_COMMIT, e))
    out = os.path.join(tmp, "large.json")
    rec, err = run_json([bin_path, "large", "--tavrel=" + tavrel_library(opt), "--base=" + base,
                         "--reps=%d" % (opt.reps_given or (3 if opt.quick else 11)),
                         "--min-time=%g" % (0.02 if opt.quick else 0.05), "--out=" + out], out, opt)
    if err:
        return dict(meta, error="bench_compare large: " + err)
    rec = dict(meta, base=common.BASE_COMMIT, **rec)
    if opt.long:
        # Once: it takes minutes.  Then on every core where the library has
        # a threaded 9j.
        for threads in (1, os.cpu_count()):
            out = os.path.join(tmp, "single.json")
            log("largej: the 9j with nine equal j = %d on %d thread(s)" % (common.LARGEST_9J, threads))
            r, err = run_json([bin_path, "single", "--tavrel=" + tavrel_library(opt),
                               "--j=%d" % common.LARGEST_9J, "--threads=%d" % threads, "--out=" + out],
                              out, opt, timeout=1800)
            key = "largest_9j_t%d" % (1 if threads == 1 else 0)
            rec[key] = dict(r or dict(error=err, threads=threads), commit=meta["commit"],
                            updated=meta["updated"])
            log("largej: %s" % (("%.1f s" % r["wall_s"]) if r else err.strip().splitlines()[-1]))
    rec["load_after"] = os.getloadavg()
    return rec


def run_exact(opt, tmp, log):
    meta = part_meta(opt)
    out = os.path.join(tmp, "exact.json")
    rec, err = run_json([sys.executable, os.path.join(common.BENCH, "py", "exact_bench.py"), "--reps",
                         str(opt.reps_given or (3 if opt.quick else 7)), "--count",
                         "50" if opt.quick else "200", "--out", out], out, opt)
    if err:
        return dict(meta, error="exact_bench.py: " + err)
    return dict(meta, load_after=os.getloadavg(), **rec)


def run_rows(opt, tmp, log):
    meta = part_meta(opt)
    out = os.path.join(tmp, "rows.json")
    rec, err = run_json([sys.executable, os.path.join(common.BENCH, "py", "rows.py"), "--reps",
                         str(opt.reps_given or (5 if opt.quick else 21)), "--out", out], out, opt)
    if err:
        return dict(meta, error="rows.py: " + err)
    return dict(meta, load_after=os.getloadavg(), **rec)


PART_RUNNERS = {"smallj": run_smallj, "largej": run_largej, "exact": run_exact, "rows": run_rows}


def add_accuracy(recs, man, opt):
    import reference

    todo = {}
    for r in recs:
        if r.get("values") is not None:
            todo[r["workload"]] = None
    entries = []
    for name in todo:
        w = dict(man[name])
        w["rows"] = common.read_rows(w["accfile"], w["arity"], 0, opt.acc_rows)
        entries.append(w)
    refs = reference.precompute(entries, jobs=opt.jobs, log=log)
    for r in recs:
        vals = r.pop("values", None)
        if vals is None:
            continue
        ref = refs[r["workload"]][:len(vals)]
        r["accuracy"] = reference.error_stats(man[r["workload"]]["family"], ref, vals)
        wi = r["accuracy"].get("worst_index")
        if wi is not None:
            row = common.read_rows(man[r["workload"]]["accfile"], man[r["workload"]]["arity"], wi, 1)[0]
            r["accuracy"]["worst_args"] = list(row)
            r["accuracy"]["worst_value"] = vals[wi]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--quick", action="store_true", help="few repetitions, small workloads only")
    ap.add_argument("--only", default=None,
                    help="comma-separated sides (%s) or parts (%s) to run" % (
                        ", ".join(SIDES), ", ".join(PARTS)))
    ap.add_argument("--long", action="store_true",
                    help="largej: also the 9j with nine equal j = %d (minutes)" % common.LARGEST_9J)
    ap.add_argument("--workload", default=None, help="regex of workload names to run")
    ap.add_argument("--lib", default=None, help="regex of library names to run")
    ap.add_argument("--reps", type=int, default=None, help="repetitions (default 5, quick 3)")
    ap.add_argument("--budget", type=float, default=None,
                    help="sympy's time per workload, s (default 30, quick 2)")
    ap.add_argument("--pass-budget", type=float, default=None,
                    help="stop repeating a Python workload after this many s (default 60, quick 10)")
    ap.add_argument("--acc-rows", type=int, default=None,
                    help="accuracy rows per workload (default all 20000, quick 1000)")
    ap.add_argument("--no-accuracy", action="store_true")
    ap.add_argument("--native-bin", default=os.path.join(common.BUILD, "native", "bench_native"))
    ap.add_argument("--jobs", type=int, default=None, help="processes for the exact values")
    ap.add_argument("--report-only", action="store_true", help="only regenerate table and plots")
    opt = ap.parse_args()
    q = opt.quick
    only = set(opt.only.split(",")) if opt.only else None
    if only and not only <= set(SIDES) | set(PARTS):
        ap.error("--only takes %s" % ", ".join(SIDES + list(PARTS)))
    opt.reps_given = opt.reps
    opt.reps = opt.reps or (3 if q else 5)
    opt.budget = opt.budget or (2.0 if q else 30.0)
    opt.pass_budget = opt.pass_budget or (10.0 if q else 60.0)
    opt.acc_rows = opt.acc_rows or (1000 if q else None)
    opt.min_time = 0.05 if q else 0.2
    opt.timeout = 300 if q else 900

    import report

    if opt.report_only:
        report.write(log)
        return

    if only is None or only & set(SIDES):
        workloads.ensure()
    man = common.load_manifest() if os.path.exists(os.path.join(common.WORKDIR, "manifest.txt")) else {}
    sel = [w for w in common.WORKLOADS if (not q or w["quick"])
           and (not opt.workload or re.search(opt.workload, w["name"]))]
    libsel = (lambda lib: not opt.lib or re.search(opt.lib, lib))
    recs = []
    t0 = time.time()
    with tempfile.TemporaryDirectory() as tmp:
        if only is None or "native" in only:
            if not os.path.exists(opt.native_bin):
                sys.exit("no %s: build it first (bench/run.sh does)" % opt.native_bin)
            for w in sel:
                for lib, fams in NATIVE_LIBS.items():
                    if w["family"] in fams and libsel(lib):
                        r = run_native(opt.native_bin, man[w["name"]], lib, opt, tmp)
                        log("native %-7s %-12s %s" % (lib, w["name"], fmt(r)))
                        recs.append(r)
        if only is None or "python" in only:
            import worker

            for w in sel:
                for lib in PY_LIBS:
                    if w["family"] in worker.FAMILIES[lib] and libsel(lib):
                        r = run_python(man[w["name"]], lib, opt, tmp)
                        log("python %-9s %-12s %s" % (lib, w["name"], fmt(r)))
                        recs.append(r)
        batch = []
        if (only and "batch" in only) or (only is None and not opt.lib and
                                          (not opt.workload or re.search(opt.workload, "batch"))):
            batch = run_batch(opt, tmp)
            for r in batch:
                if "error" in r:
                    log("batch   ERROR " + (r["error"].strip().splitlines() or ["?"])[-1][:120])
        parts = {}
        for name, runner in PART_RUNNERS.items():
            if (only and name in only) or (only is None and not opt.lib and not opt.workload):
                parts[name] = runner(opt, tmp, log)
                if "error" in parts[name]:
                    log("%s ERROR %s" % (name, parts[name]["error"].strip().splitlines()[-1][:200]))
    if opt.no_accuracy:
        for r in recs:
            r.pop("values", None)
    else:
        add_accuracy(recs, man, opt)
    res = {}
    if os.path.exists(common.RESULTS_JSON):
        with open(common.RESULTS_JSON) as f:
            res = json.load(f)
    entries = res.setdefault("entries", {})
    for r in recs:
        r["workload_count"] = man[r["workload"]]["count"]
        r["quick"] = q
        entries["%s/%s/%s" % (r["side"], r["lib"], r["workload"])] = r
    for name, rec in parts.items():
        if name == "largej" and not opt.long and "largest_9j_t1" in res.get("parts", {}).get(name, {}):
            # The largest 9j runs in the long mode only; a shorter run keeps it.
            old = res["parts"][name]
            rec.update({k: old[k] for k in ("largest_9j_t1", "largest_9j_t0") if k in old})
        res.setdefault("parts", {})[name] = rec
    if batch:
        # A batch run replaces every batch entry, an error with them.
        for k in [k for k in entries if k.startswith("batch/")]:
            del entries[k]
        for r in batch:
            entries["%s/%s/%s" % (r["side"], r["lib"], r["workload"])] = r
    res["meta"] = dict(
        updated=datetime.datetime.now().isoformat(timespec="seconds"),
        host=platform.node(), cpus=os.cpu_count(), python=platform.python_version(),
        last_run=" ".join(sys.argv[1:]) or "(full)", last_run_s=round(time.time() - t0, 1),
        versions=versions(), population={k: v["population"] for k, v in man.items() if "population" in v})
    os.makedirs(common.RESULTS, exist_ok=True)
    with open(common.RESULTS_JSON, "w") as f:
        json.dump(res, f, indent=1, sort_keys=True)
    report.write(log)


def versions():
    out = {}
    try:
        from importlib.metadata import version
        for p in ["tavrel", "pywigxjpf", "py3nj", "wigners", "sympy", "numpy", "pyshtools", "ducc0"]:
            try:
                out[p] = version(p)
            except Exception:
                out[p] = None
    except ImportError:
        pass
    for deb in ["libgsl-dev", "libbenchmark-dev"]:
        try:
            out[deb] = subprocess.run(["dpkg-query", "-W", "-f=${Version}", deb], capture_output=True,
                                      text=True).stdout or None
        except OSError:
            out[deb] = None
    return out


def fmt(r):
    if "error" in r:
        return "ERROR " + ((r["error"].strip().splitlines() or ["?"])[-1][:120])
    s = "%12.1f ns/symbol  rss %7.1f MiB" % (r["median_ns"], r["rss_kb"] / 1024)
    if r.get("sampled"):
        s += "  (%d sampled)" % r["symbols"]
    return s


if __name__ == "__main__":
    main()
