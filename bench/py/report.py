"""The tables in bench/README.md (between the results markers) and the
plots in bench/results/, from bench/results/results.json."""

import json
import math
import os
import re

import common

BEGIN, END = "<!-- results:begin -->", "<!-- results:end -->"
COLS = [("native", "tavrel", "tavrel C"), ("native", "gsl", "GSL"),
        ("python", "tavrel", "tavrel Py"), ("python", "pywigxjpf", "pywigxjpf"),
        ("python", "py3nj", "py3nj"), ("python", "wigners", "wigners"),
        ("python", "sympy", "sympy")]
COLORS = {"tavrel": "C0", "gsl": "C1", "pywigxjpf": "C3", "py3nj": "C4", "wigners": "C5",
          "sympy": "C6"}
PASS, FAIL = "✅", "❌"


def load():
    with open(common.RESULTS_JSON) as f:
        return json.load(f)


def get(res, side, lib, wl):
    r = res["entries"].get("%s/%s/%s" % (side, lib, wl))
    return r if r and "error" not in r and r.get("median_ns") else None


def ns(x):
    if x is None:
        return "—"
    if x >= 1e9:
        return "%.3g s" % (x / 1e9)
    if x >= 1e6:
        return "%.3g ms" % (x / 1e6)
    if x >= 1e4:
        return "%.3g µs" % (x / 1e3)
    return "%.0f" % x if x >= 100 else "%.1f" % x


def ratio(a, b, goal, le):
    if a is None or b is None or not b:
        return "—"
    x = a / b
    s = ("%.3g" % x)
    if goal is None:
        return s
    ok = x <= goal if le else x >= goal
    return "%s %s" % (s, PASS if ok else FAIL)


def ulp_cell(r):
    if r is None:
        return "—"
    a = r.get("accuracy")
    if not a:
        return "?"
    bad = []
    if a["nonfinite"]:
        bad.append("%d non-finite" % a["nonfinite"])
    if a["wrong_sign"]:
        bad.append("%d wrong sign" % a["wrong_sign"])
    if a["nonzero_for_zero"]:
        bad.append("%d ≠0 for 0" % a["nonzero_for_zero"])
    m = a["max_ulp"]
    good = a["checked"] - a["nonfinite"] - a["wrong_sign"] - a["nonzero_for_zero"]
    s = ("%.3g" % m if m < 1e6 else "%.1e" % m) if good else "✗"
    if r.get("sampled") or a["checked"] < r.get("workload_count", 0):
        s += "<sup>%s</sup>" % short(a["checked"])
    return s + ("" if not bad else " (" + ", ".join(bad) + ")")


def short(n):
    return "%dk" % round(n / 1000) if n >= 10000 else str(n)


def goal_table(res):
    out = ["| workload | class | tavrel C ns | GSL ns | C / GSL | tavrel Py ns | pywigxjpf ns "
           "| Py / pywigxjpf | sympy / tavrel Py | RSS tavrel / pywigxjpf |",
           "|---|---|--:|--:|--:|--:|--:|--:|--:|--:|"]
    for w in common.WORKLOADS:
        name, goal = w["name"], w["goal"]
        c, g = get(res, "native", "tavrel", name), get(res, "native", "gsl", name)
        p, x = get(res, "python", "tavrel", name), get(res, "python", "pywigxjpf", name)
        s = get(res, "python", "sympy", name)
        if not any((c, g, p, x, s)):
            continue
        t = lambda r: r["median_ns"] if r else None  # noqa: E731
        m = lambda r: r["rss_kb"] if r else None  # noqa: E731
        small, large = goal == common.SMALL, goal == common.LARGE
        cls = {common.SMALL: "small j", common.LARGE: "medium/large"}.get(goal, "—")
        if w["family"] in ("cg", "gaunt"):
            cls = "info¹"
        out.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            name, cls, ns(t(c)), ns(t(g)),
            ratio(t(c), t(g), 1.0 if small else None, True),
            ns(t(p)), ns(t(x)),
            ratio(t(p), t(x), 0.7 if (small or large) else None, True),
            ratio(t(s), t(p), 100 if large else None, False),
            ratio(m(p), m(x), 2.0 if (x and w["family"] not in ("cg", "gaunt")) else None, True)))
    return out


def lib_table(res, cell, header):
    out = ["| workload | symbols | " + " | ".join(c[2] for c in COLS) + " |",
           "|---|--:|" + "--:|" * len(COLS)]
    for w in common.WORKLOADS:
        rs = [get(res, side, lib, w["name"]) for side, lib, _ in COLS]
        if not any(rs):
            continue
        count = next(r["workload_count"] for r in rs if r)
        out.append("| %s | %s | %s |" % (w["name"], short(count), " | ".join(cell(r) for r in rs)))
    return out


def time_cell(r):
    if r is None:
        return "—"
    s = ns(r["median_ns"])
    if r.get("sampled"):
        s += "<sup>%s</sup>" % short(r["symbols"])
    elif r["side"] == "python" and r["symbols"] < r["workload_count"]:
        s += "<sup>int</sup>"
    return s


def rss_cell(r):
    if r is None:
        return "—"
    return "%.1f" % (r["rss_kb"] / 1024)


def init_table(res):
    out = ["| workload | pywigxjpf table init | first tavrel Py call | first pywigxjpf call |",
           "|---|--:|--:|--:|"]
    for w in common.WORKLOADS:
        x = get(res, "python", "pywigxjpf", w["name"])
        p = get(res, "python", "tavrel", w["name"])
        if not x or x.get("init_s") is None or w["family"] in ("cg", "gaunt"):
            continue
        f = lambda v: ns(1e9 * v) if v is not None else "—"  # noqa: E731
        out.append("| %s | %s | %s | %s |" % (w["name"], f(x["init_s"]),
                                             f(p and p.get("first_call_s")), f(x.get("first_call_s"))))
    return out


def errors(res):
    out = []
    for k, r in sorted(res["entries"].items()):
        if "error" in r:
            out.append("- `%s`: %s" % (k, (r["error"].strip().splitlines() or ["?"])[-1][:200]))
    return out


BATCH_GOALS = dict(ns_3j=100.0, speedup_6j=5.0, block=10.0)


def ns_unit(x):
    """ns(x) with its unit: "85.2 ns", "40.1 µs"."""
    s = ns(x)
    return s if s == "—" or s[-1] == "s" else s + " ns"


def bget(res, lib, name):
    return get(res, "batch", lib, name)


def threads_6j(res):
    """(threads, entry) of the 6j thread series, by thread count."""
    out = []
    for k, r in res["entries"].items():
        if k.startswith("batch/tavrel/6j_j45_55_") and r.get("median_ns") and "error" not in r:
            out.append((r["threads"], r))
    return sorted(out, key=lambda x: x[0])


def batch_section(res):
    """The "Batch and blocks" subsection; empty before the batch part has run."""
    t1 = bget(res, "tavrel", "3j_rand_j10_t1")
    s1, s8 = bget(res, "tavrel", "6j_j45_55_t1"), bget(res, "tavrel", "6j_j45_55_t8")
    blocks = [(b, bget(res, "tavrel", "cg_block_10_10_20_" + b), bget(res, "pywigxjpf", "cg_block_10_10_20_" + b))
              for b in ("complex", "real")]
    if not (t1 or s1 or any(t for _, t, _ in blocks)):
        return []
    mark = lambda ok: PASS if ok else FAIL  # noqa: E731
    g = BATCH_GOALS
    rows = ["| measurement | tavrel | compared with | result | goal |", "|---|--:|--:|--:|--:|"]
    if t1:
        x = t1["median_ns"]
        rows.append("| 3j batch, %s random valid symbols (j ≤ 10, half-integers too), `threads=1`, "
                    "per symbol, Python call included | %s | — | %s %s | ≤ %g ns |"
                    % ("{:,}".format(t1["symbols"]), ns_unit(x), ns_unit(x), mark(x <= g["ns_3j"]), g["ns_3j"]))
    if s1 and s8:
        x = s1["median_ns"] / s8["median_ns"]
        rows.append("| 6j batch, %s random valid symbols (every j in 45 ... 55), throughput on 8 threads "
                    "against 1, per symbol | 8 threads: %s | 1 thread: %s | %.2f× %s | ≥ %g× |"
                    % ("{:,}".format(s1["symbols"]), ns_unit(s8["median_ns"]), ns_unit(s1["median_ns"]), x,
                       mark(x >= g["speedup_6j"]), g["speedup_6j"]))
    for b, t, p in blocks:
        if not t:
            continue
        what = ("`clebsch_gordan_array(10, 10, 20)`" if b == "complex"
                else "`clebsch_gordan_array(10, 10, 20, basis='real')`")
        if p:
            x = p["median_ns"] / t["median_ns"]
            res_cell = "%.3g× %s" % (x, mark(x >= g["block"]))
        else:
            res_cell = "—"
        rows.append("| %s, per block (21 × 21 × 41), pywigxjpf element by element | %s | pywigxjpf: %s "
                    "| %s | ≥ %g× faster |" % (what, ns_unit(t["median_ns"]), ns_unit(p and p["median_ns"]),
                                              res_cell, g["block"]))
    out = ["### Batch and blocks", "",
           "`tavrel.batch` and the dense blocks, measured by `bench/py/batch_bench.py` (`run.sh --only "
           "batch`) in one process; medians of %s repetitions. A batch time is the wall time of one "
           "call on numpy float64 arrays of j and m (1.5 for 3/2), conversion and checks of the "
           "arrays included, divided by the symbols. The 3j and 6j symbols are drawn with a fixed "
           "seed, uniformly from all valid ones. pywigxjpf's block is <j1 m1; j2 m2|J m1+m2> for "
           "every m1, m2 (the other elements are zero), each composed from `wig3jj` as in the cg "
           "rows above and written into a numpy array; for the real basis that array is then "
           "transformed with the same three axis-by-axis products as tavrel's, with the basis "
           "matrices made once outside the timer. The block functions take no `threads` "
           "argument: their batch takes up to one thread per core, one for every 512 elements." % ((t1 or s1 or {}).get("reps", "?")),
           ""] + rows
    info = []
    if t1:
        a = bget(res, "tavrel", "3j_rand_j10_all")
        core = bget(res, "tavrel", "3j_rand_j10_core_t1")
        sc = bget(res, "tavrel", "3j_rand_j10_scalar")
        pw = bget(res, "pywigxjpf", "3j_rand_j10_scalar")
        info += ["", "3j with j ≤ 10 (%s distinct valid symbols), ns per symbol: batch on 1 thread %s "
                 "(of which the evaluation alone, without the conversion of the arrays, %s), "
                 "on %s threads %s; for scale, a Python loop over %s of them: `tavrel.wigner3j` %s, "
                 "pywigxjpf `wig3jj` %s. The batch's values equal the scalar function's on %s of "
                 "those (%s differ)." % (
                     t1.get("population", "?"), ns(t1["median_ns"]), ns(core and core["median_ns"]),
                     a and a["threads"],
                     ns(a and a["median_ns"]), short((sc or {}).get("symbols", 0)),
                     ns(sc and sc["median_ns"]), ns(pw and pw["median_ns"]), short(t1.get("checked", 0)),
                     t1.get("mismatches", "?"))]
    series = threads_6j(res)
    if series and s1:
        info += ["", "6j thread scaling (same bits on every thread count: %s):" % (
                     "yes" if all(r.get("same_bits_all_threads") for _, r in series) else "no"), "",
                 "| threads | " + " | ".join(str(n) for n, _ in series) + " |",
                 "|---|" + "--:|" * len(series),
                 "| ns per symbol | " + " | ".join(ns(r["median_ns"]) for _, r in series) + " |",
                 "| throughput / 1 thread | " + " | ".join("%.2f" % (s1["median_ns"] / r["median_ns"])
                                                          for _, r in series) + " |"]
    diffs = ["%s %.2g" % (b, p["max_abs_diff"]) for b, t, p in blocks if p and p.get("max_abs_diff") is not None]
    if diffs:
        info += ["", "Largest difference between the tavrel and pywigxjpf blocks: " + ", ".join(diffs) + "."]
    out += info + ["", "![batch and blocks](results/batch.png)"]
    return out


def batch_plot(res, plt):
    """batch.png: the 3j times per symbol, the 6j thread scaling and the blocks."""
    t1 = bget(res, "tavrel", "3j_rand_j10_t1")
    series = threads_6j(res)
    blocks = [(b, bget(res, "tavrel", "cg_block_10_10_20_" + b), bget(res, "pywigxjpf", "cg_block_10_10_20_" + b))
              for b in ("complex", "real")]
    if not (t1 or series or any(t for _, t, _ in blocks)):
        return
    fig, axes = plt.subplots(1, 3, figsize=(15, 4.2))
    ax = axes[0]
    bars = [("batch\n1 thread", t1, COLORS["tavrel"]),
            ("batch\nall cores", bget(res, "tavrel", "3j_rand_j10_all"), COLORS["tavrel"]),
            ("tavrel.wigner3j\nloop", bget(res, "tavrel", "3j_rand_j10_scalar"), "C9"),
            ("pywigxjpf\nloop", bget(res, "pywigxjpf", "3j_rand_j10_scalar"), COLORS["pywigxjpf"])]
    bars = [b for b in bars if b[1]]
    c = ax.bar([b[0] for b in bars], [b[1]["median_ns"] for b in bars], color=[b[2] for b in bars])
    ax.bar_label(c, labels=[ns_unit(b[1]["median_ns"]) for b in bars], fontsize=8)
    ax.axhline(BATCH_GOALS["ns_3j"], color="grey", ls="--", lw=1, label="goal (1 thread)")
    ax.set_yscale("log")
    v = [b[1]["median_ns"] for b in bars] + [BATCH_GOALS["ns_3j"]]
    ax.set_ylim(min(v) / 3, 4 * max(v))
    ax.set_ylabel("ns per symbol")
    ax.set_title("3j, random, j ≤ 10")
    ax.legend(fontsize=8)
    ax = axes[1]
    if series:
        base = series[0][1]["median_ns"] if series[0][0] == 1 else None
        if base:
            xs = [n for n, _ in series]
            ax.plot(xs, [base / r["median_ns"] for _, r in series], "o-", color=COLORS["tavrel"],
                    label="tavrel.batch.wigner6j")
            ax.plot(xs, xs, ":", color="grey", label="linear")
            ax.plot([8], [BATCH_GOALS["speedup_6j"]], "v", color="C3", label="goal at 8 threads")
            ax.set_xticks(xs)
    ax.set_xlabel("threads")
    ax.set_ylabel("throughput / 1 thread")
    ax.set_title("6j, random, j in 45 ... 55")
    ax.grid(True, alpha=0.3)
    ax.legend(fontsize=8)
    ax = axes[2]
    labels, tv, pv = [], [], []
    for b, t, p in blocks:
        if t:
            labels.append(b)
            tv.append(t["median_ns"] / 1e3)
            pv.append(p["median_ns"] / 1e3 if p else 0)
    x = list(range(len(labels)))
    c = ax.bar([i - 0.2 for i in x], tv, 0.4, color=COLORS["tavrel"], label="tavrel block")
    ax.bar_label(c, labels=[ns_unit(1e3 * v) for v in tv], fontsize=8)
    c = ax.bar([i + 0.2 for i in x], pv, 0.4, color=COLORS["pywigxjpf"], label="pywigxjpf, element by element")
    ax.bar_label(c, labels=[ns_unit(1e3 * v) if v else "" for v in pv], fontsize=8)
    ax.set_xticks(x)
    ax.set_xticklabels(labels)
    ax.set_yscale("log")
    v = [y for y in tv + pv if y]
    if v:
        ax.set_ylim(min(v) / 3, 6 * max(v))
    ax.yaxis.set_minor_formatter(plt.NullFormatter())
    ax.set_ylabel("µs per block")
    ax.set_title("clebsch_gordan_array(10, 10, 20)")
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(os.path.join(common.RESULTS, "batch.png"), dpi=90)
    plt.close(fig)


def markdown(res):
    import report_parts

    meta = res.get("meta", {})
    v = meta.get("versions", {})
    quick = any(r.get("quick") for r in res["entries"].values())
    lines = [
        "Last updated %s on %s (%s CPUs), `run.sh %s`%s." % (
            meta.get("updated"), meta.get("host"), meta.get("cpus"), meta.get("last_run"),
            " — some entries come from a --quick run" if quick else ""),
        "Versions: " + ", ".join("%s %s" % (k, v[k]) for k in sorted(v) if v[k]) + ".",
        "",
    ] + report_parts.section(res) + [
        "### Goals of the earlier work, every library",
        "",
        "Times are medians over repetitions, per symbol, in ns unless marked. "
        "Goals: small j — tavrel C / GSL ≤ 1.0, tavrel Py / pywigxjpf ≤ 0.7; "
        "medium/large — tavrel Py / pywigxjpf ≤ 0.7, sympy / tavrel Py ≥ 100; "
        "peak RSS tavrel / pywigxjpf ≤ 2 (each Python workload in its own process).",
        "",
    ] + goal_table(res) + [
        "",
        "¹ No goal: pywigxjpf has no Clebsch-Gordan or Gaunt function, so its column is composed "
        "from its 3j in Python (one 3j and a sqrt, or two 3j for Gaunt).",
        "",
    ] + batch_section(res) + ([""] if batch_section(res) else []) + [
        "### Time per symbol, every library",
        "",
        "<sup>n</sup>: sympy timed on n symbols drawn at random from the workload within its time "
        "budget; <sup>int</sup>: wigners takes integer j only and ran the integer rows. py3nj is "
        "called on numpy arrays of up to 8192 symbols.",
        "",
    ] + lib_table(res, time_cell, "ns") + [
        "",
        "### Largest error in ulp",
        "",
        "Against the exact values of tests/python/oracle.py, on up to 20000 rows of each workload "
        "drawn at random (<sup>n</sup>: rows checked, when fewer than the workload). "
        "A non-finite or wrong-sign result is counted apart, not in the ulp figure.",
        "",
    ] + lib_table(res, ulp_cell, "ulp") + [
        "",
        "### Peak RSS (MiB)",
        "",
        "Native: one Google Benchmark process per library and workload, holding the workload's "
        "rows (24 or 36 bytes a symbol). Python: one process per library and workload; the "
        "arguments are streamed from the file in chunks.",
        "",
    ] + lib_table(res, rss_cell, "MiB") + [
        "",
        "### Set-up costs (not in the times above)",
        "",
    ] + init_table(res)
    errs = errors(res)
    if errs:
        lines += ["", "### Failures", ""] + errs
    lines += ["", "![time per symbol against j](results/time_vs_j.png)",
              "", "![error in ulp against j](results/ulp_vs_j.png)"]
    return "\n".join(lines)


def plots(res):
    import matplotlib

    import report_parts

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import matplotlib.ticker

    fams = ["3j", "6j", "9j"]
    for what, fname, ylabel in [("time", "time_vs_j.png", "time per symbol (ns)"),
                                ("ulp", "ulp_vs_j.png", "error (ulp)")]:
        fig, axes = plt.subplots(1, 3, figsize=(15, 4.6))
        for ax, fam in zip(axes, fams):
            ws = [w for w in common.WORKLOADS if w["group"] == "e" and w["family"] == fam]
            for side, lib, label in COLS:
                xs, ys = [], []
                for w in ws:
                    r = get(res, side, lib, w["name"])
                    if not r:
                        continue
                    if what == "time":
                        y = r["median_ns"]
                    else:
                        a = r.get("accuracy")
                        if not a or not a["checked"]:
                            continue
                        bad = a["nonfinite"] or a["wrong_sign"] or a["nonzero_for_zero"]
                        y = 1e20 if bad else min(max(a["max_ulp"], 0.1), 1e20)
                    xs.append(w["j"])
                    ys.append(y)
                if xs:
                    ax.plot(xs, ys, "o-" if side == "python" else "s--", label=label,
                            color=COLORS[lib], markersize=7 if side == "native" else 4,
                            alpha=0.85)
            ax.set_xscale("log")
            ax.set_yscale("log")
            ax.set_xticks([w["j"] for w in ws])
            ax.xaxis.set_major_formatter(matplotlib.ticker.ScalarFormatter())
            ax.xaxis.set_minor_formatter(matplotlib.ticker.NullFormatter())
            ax.set_xlabel("j (all j equal)")
            ax.set_ylabel(ylabel)
            ax.set_title({"3j": "3j (j j j; 1 -1 0)", "6j": "6j {j j j; j j j}",
                          "9j": "9j, all j equal"}[fam])
            ax.grid(True, which="both", alpha=0.3)
            if what == "ulp":
                ax.axhline(1, color="grey", lw=0.8)
        axes[0].legend(fontsize=8)
        if what == "ulp":
            fig.suptitle("largest error; 0 ulp drawn at 0.1, non-finite or wrong sign at 1e20", fontsize=10)
        fig.tight_layout()
        fig.savefig(os.path.join(common.RESULTS, fname), dpi=90)
        plt.close(fig)
    batch_plot(res, plt)
    report_parts.plot(res, plt)


def write(log=print):
    res = load()
    path = os.path.join(common.BENCH, "README.md")
    with open(path) as f:
        text = f.read()
    if BEGIN not in text or END not in text:
        text = text.rstrip("\n") + "\n\n" + BEGIN + "\n" + END + "\n"
    body = markdown(res)
    text = re.sub(re.escape(BEGIN) + ".*?" + re.escape(END), lambda _: BEGIN + "\n" + body + "\n" + END,
                  text, flags=re.S)
    with open(path, "w") as f:
        f.write(text)
    try:
        plots(res)
    except ImportError as e:
        log("no plots: %s" % e)
    log("wrote %s, %s and the plots in %s" % (common.RESULTS_JSON, path, common.RESULTS))
