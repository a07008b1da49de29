"""The tables in bench/README.md (between the results markers) and the two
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


def markdown(res):
    meta = res.get("meta", {})
    v = meta.get("versions", {})
    quick = any(r.get("quick") for r in res["entries"].values())
    lines = [
        "Last updated %s on %s (%s CPUs), `run.sh %s`%s." % (
            meta.get("updated"), meta.get("host"), meta.get("cpus"), meta.get("last_run"),
            " — some entries come from a --quick run" if quick else ""),
        "Versions: " + ", ".join("%s %s" % (k, v[k]) for k in sorted(v) if v[k]) + ".",
        "",
        "### Goals",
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
