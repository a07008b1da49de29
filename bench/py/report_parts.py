"""The tables and the plot of the side-by-side parts (smallj, largej, exact,
rows in results.json's "parts"), for report.py.

Every time is the median of a measurement's samples (the process's CPU time;
wall time in rows, whose calls are timed one by one); a ratio of two
libraries is the median over the repetitions of the ratio of their samples
in that repetition, in which they took turns."""

import math
import os

import common
from report import FAIL, PASS, ns_unit

# Goals: (bound, stretch bound or None); a ratio must be <= the bound,
# a speed-up >= it.
C_GOALS = {"3j_all_tj15": dict(gsl=(0.5, 0.25), wigxjpf=(0.5, None)),
           "6j_all_tj12": dict(gsl=(1.0, 0.6), wigxjpf=(0.5, None)),
           "9j_all_tj6": dict(gsl=(1.0, 0.7), wigxjpf=(0.5, None))}
C_NAMES = {"3j_all_tj15": "3j, every valid one with all 2j ≤ 15",
           "6j_all_tj12": "6j, every valid one with all 2j ≤ 12",
           "9j_all_tj6": "9j, every valid one with all 2j ≤ 6",
           "3j_rand_j10": "3j, the Python side's 100,000 random ones (j ≤ 10)"}
PY_GOALS = dict(scalar=(0.4, 0.3), batch=(0.15, None), block_complex=(0.1, 0.05), block_real=(0.2, None))
BATCH_OVER_C_STRETCH = 1.2
CR_GOAL = 1.0
LARGE_GOAL, LARGE_STRETCH = 3.0, 5.0
LARGE_GOAL_CASES = ("3j_J2000", "6j_J2000", "9j_J40")
LARGEST_GOAL_S, LARGEST_STRETCH_S = 60.0, 10.0
# The 9j with nine equal j = 5004 at the base commit, one core, measured
# before these parts existed (it takes minutes; not rerun).
LARGEST_BASE_S = 446.0
EXACT_GOAL = 1000.0
# Whole 3j rows: tavrel's default over each peer at every J, and the
# correctly rounded row over the default.
ROWS_PEERS = ("pyshtools", "ducc0")
ROWS_GOALS = dict(pyshtools=(1.0, None), ducc0=(2.0, 1.0), nearest=(2.0, None))


def median(xs):
    xs = sorted(x for x in xs if x is not None)
    n = len(xs)
    return None if n == 0 else (xs[n // 2] if n % 2 else 0.5 * (xs[n // 2 - 1] + xs[n // 2]))


def paired(a, b, key="cpu_ns"):
    """Median over repetitions of a's sample over b's."""
    return median([x / y for x, y in zip(a[key], b[key]) if x and y])


def t(r, key="cpu_ns"):
    return median(r[key]) if r else None


def verdict(x, bound, le=True):
    """✅, or ❌ with the factor by which x misses the bound."""
    if x is None:
        return "—"
    ok = x <= bound if le else x >= bound
    off = x / bound if le else bound / x
    return PASS if ok else "%s missed by ×%s" % (FAIL, "%.3g" % off if off >= 1.005 else "%.4f" % off)


def ordered(ws):
    """A part's workloads by family, then size (results.json sorts its keys)."""
    def key(item):
        name = item[0]
        fam, _, rest = name.partition("_")
        digits = "".join(ch for ch in rest if ch.isdigit())
        return ("rand" in name, fam, int(digits or 0))
    return sorted(ws.items(), key=key)


def goal_cell(x, goal, le=True):
    bound, stretch = goal
    sign = "≤" if le else "≥"
    s = "%s %g %s" % (sign, bound, verdict(x, bound, le))
    if stretch is not None:
        s += "; stretch %s %g %s" % (sign, stretch, verdict(x, stretch, le))
    return s


def r3(x):
    return "—" if x is None else "%.3g" % x


def measured(p):
    load = p.get("load_before")
    after = p.get("load_after")
    s = "Measured %s UTC at `%s`, the library as of `%s` (%s)%s%s" % (
        (p.get("updated") or "?").replace("T", " ")[:16], p.get("commit"), p.get("library_commit"),
        p.get("library_subject", ""), " with local changes" if p.get("dirty") else "",
        ", a --quick run" if p.get("quick") else "")
    if load:
        s += "; load average %.1f before" % load[0] + (", %.1f after" % after[0] if after else "")
        s += " on %d cores shared with other builds and tests" % os.cpu_count()
    return s + "."


def small_c(p):
    c = p["c"]
    ws = c["workloads"]
    out = ["#### C: tavrel, GSL and wigxjpf", "",
           measured(p) + " One process (`bench_compare small`); the libraries take turns, %d "
           "repetitions of at least 50 ms each; ns per symbol (median process CPU time). wigxjpf is "
           "the C library inside the pywigxjpf wheel (`%s`), loaded with dlopen, its tables made "
           "once (`wig_table_init(%d, 9)`, `wig_temp_init(%d)`: the largest 2j of the workloads) outside the timer." % (
               len(next(iter(ws.values()))["libs"]["tavrel"]["cpu_ns"]), p.get("wigxjpf_library"),
               c.get("wigxjpf_max_two_j", 0), c.get("wigxjpf_max_two_j", 0)),
           "",
           "| workload | symbols | tavrel | GSL | wigxjpf | tavrel / GSL | goal | tavrel / wigxjpf | goal |",
           "|---|--:|--:|--:|--:|--:|---|--:|---|"]
    for name, w in ordered(ws):
        libs = w["libs"]
        tav, gsl, wig = libs["tavrel"], libs.get("gsl"), libs.get("wigxjpf")
        rg, rw = paired(tav, gsl), paired(tav, wig)
        goals = C_GOALS.get(name)
        out.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            C_NAMES.get(name, name), "{:,}".format(int(w["symbols"])), ns_unit(t(tav)), ns_unit(t(gsl)),
            ns_unit(t(wig)), r3(rg), goal_cell(rg, goals["gsl"]) if goals else "—", r3(rw),
            goal_cell(rw, goals["wigxjpf"]) if goals else "—"))
    agree = []
    for name, w in ordered(ws):
        wig, gsl = w["libs"].get("wigxjpf"), w["libs"].get("gsl")
        if wig and gsl:
            agree.append("%s: wigxjpf %s ulp at most (%d zero or sign differences), GSL %.2g at most "
                         "absolute (%d zero or sign differences)" % (
                             name, "%.3g" % wig["max_ulp_diff"], wig["zero_or_sign_differ"],
                             gsl["max_abs_diff"], gsl["zero_or_sign_differ"]))
    out += ["", "Values against tavrel's, outside the timers: " + "; ".join(agree) + "."]
    return out


def small_py(p):
    py = p.get("py")
    if not py:
        return []
    r = py["results"]
    g = lambda k: r.get(k)  # noqa: E731
    sc, pw, b1 = g("scalar_3j/tavrel"), g("scalar_3j/pywigxjpf"), g("scalar_3j/tavrel_batch_t1")
    c_here = g("scalar_3j/tavrel_c")
    c_rand = p["c"]["workloads"].get("3j_rand_j10", {}).get("libs", {}).get("tavrel")
    out = ["#### Python: tavrel and pywigxjpf", "",
           "Same run, one process (`bench/py/smallj.py`); the measurements take turns, %d "
           "repetitions; median process CPU time. The 3j: %s valid symbols drawn (seeded, with "
           "replacement) from the %s with j ≤ 10, %s of them with a half-integer j; tavrel gets "
           "ints or floats such as 1.5, pywigxjpf the doubled ints, `tavrel.batch` float64 "
           "arrays (the call timed whole), and a C loop (`bench/native/loop.c`) over the package's own "
           "C `wigner3j` on them as doubled int32 rows. The process is kept on the core it starts "
           "on, so the batch's helper thread shares it. The blocks: pywigxjpf element by element from "
           "`wig3jj` in Python, for the real basis then the same three axis-by-axis products as "
           "tavrel's; numpy on one thread." % (
               py["reps"], "{:,}".format(py["info"]["symbols"]), "{:,}".format(py["info"]["population"]),
               "{:,}".format(py["info"]["half_integer_rows"])), "",
           "| measurement | tavrel | pywigxjpf | tavrel / pywigxjpf | goal |",
           "|---|--:|--:|--:|---|"]
    if sc and pw:
        x = paired(sc, pw)
        out.append("| loop over `tavrel.wigner3j` against a loop over `wig3jj`, per call | %s | %s | %s | %s |"
                   % (ns_unit(t(sc)), ns_unit(t(pw)), r3(x), goal_cell(x, PY_GOALS["scalar"])))
    if b1 and pw:
        x = paired(b1, pw)
        cell = goal_cell(x, PY_GOALS["batch"])
        if c_here:
            y = paired(b1, c_here)
            cell += ("; stretch: within %g× the C `wigner3j` on the same symbols, a C loop in this "
                     "process (%s): %.2f× %s" % (BATCH_OVER_C_STRETCH, ns_unit(t(c_here)), y,
                                                 verdict(y, BATCH_OVER_C_STRETCH)))
        elif c_rand:
            y = t(b1) / t(c_rand)
            cell += "; stretch: within %g× the C `wigner3j` on the same symbols (%s): %.2f× %s" % (
                BATCH_OVER_C_STRETCH, ns_unit(t(c_rand)), y, verdict(y, BATCH_OVER_C_STRETCH))
        out.append("| `tavrel.batch.wigner3j(..., threads=1)` on the same symbols, per symbol, against "
                   "the `wig3jj` loop | %s | %s | %s | %s |" % (ns_unit(t(b1)), ns_unit(t(pw)), r3(x), cell))
    for basis in ("complex", "real"):
        a, b = g("cg_block_%s/tavrel" % basis), g("cg_block_%s/pywigxjpf" % basis)
        if a and b:
            x = paired(a, b)
            what = "`clebsch_gordan_array(10, 10, 20%s)`" % (", basis='real'" if basis == "real" else "")
            out.append("| %s, per block, against pywigxjpf element by element | %s | %s | %s | %s |" % (
                what, ns_unit(t(a)), ns_unit(t(b)), r3(x), goal_cell(x, PY_GOALS["block_" + basis])))
    ch = py.get("checks", {})
    out += ["", "Outside the timers: the batch's values differ from the scalar function's on %s of "
            "the symbols; the blocks differ from pywigxjpf's by at most %s (complex) and %s (real)." % (
                ch.get("batch_differs", "?"), "%.2g" % ch.get("block_max_abs_diff_complex", math.nan),
                "%.2g" % ch.get("block_max_abs_diff_real", math.nan))]
    return out


def large(p):
    ws = p["workloads"]
    base = p.get("base", common.BASE_COMMIT)
    reps = len(next(iter(ws.values()))["libs"]["tavrel"]["cpu_ns"])
    out = [measured(p) + " One process (`bench_compare large`) with both libraries loaded, "
           "each built here with the same compiler and flags (`-O2 -DNDEBUG`); they take turns, "
           "%d repetitions of at least 50 ms; median process CPU time per symbol." % reps, "",
           "| symbol | %s | this checkout | speed-up | same bits | goal |" % base,
           "|---|--:|--:|--:|:-:|---|"]
    for name, w in ordered(ws):
        a, b = w["libs"]["tavrel"], w["libs"]["base"]
        x = paired(b, a)
        fam, J = name.split("_J")
        what = {"3j": "3j(J J J; 1 −1 0)", "6j": "6j{J J J; J J J}", "9j": "9j, nine j ="}[fam]
        what = what.replace("J", J) if fam != "9j" else what + " " + J
        goal = goal_cell(x, (LARGE_GOAL, LARGE_STRETCH if fam != "9j" else None), le=False) \
            if name in LARGE_GOAL_CASES else ""
        out.append("| %s | %s | %s | %.2f× | %s | %s |" % (
            what, ns_unit(t(b)), ns_unit(t(a)), x, "yes" if a["differ_from_first"] == 0 else "**no**", goal))
    out += ["", "Growth exponents (time ∝ J^k, from the medians at the two ends):", "",
            "| symbol | J | %s | this checkout |" % base, "|---|---|--:|--:|"]
    for fam in ("3j", "6j"):
        for lo, hi in ((100, 1000), (1000, 5000)):
            wl, wh = ws.get("%s_J%d" % (fam, lo)), ws.get("%s_J%d" % (fam, hi))
            if not (wl and wh):
                continue
            k = lambda lib: math.log(t(wh["libs"][lib]) / t(wl["libs"][lib])) / math.log(hi / lo)  # noqa: E731
            out.append("| %s | %d → %d | %.2f | %.2f |" % (fam, lo, hi, k("base"), k("tavrel")))
    out += ["", largest(p)]
    return out


def largest(p):
    one, allc = p.get("largest_9j_t1"), p.get("largest_9j_t0")
    head = "The 9j with nine equal j = %d (`run.sh --only largej --long`, once): " % common.LARGEST_9J
    if not one:
        return head + "not measured yet."
    when = "at `%s`, %s UTC" % (one.get("commit"), (one.get("updated") or "?")[:16].replace("T", " "))
    if "error" in one:
        s = head + "one core: %s (%s)" % (one["error"].strip().splitlines()[-1][:200], when)
    else:
        s = head + "one core %.1f s (CPU %.1f s; %s), goal ≤ %g s %s; %s: %g s on one core, as measured " \
            "before (not rerun)" % (one["wall_s"], one["cpu_s"], when, LARGEST_GOAL_S,
                                    verdict(one["wall_s"], LARGEST_GOAL_S), common.BASE_COMMIT, LARGEST_BASE_S)
    if allc and "error" not in allc:
        s += "; on %d threads %.1f s, stretch ≤ %g s %s" % (
            allc["threads"], allc["wall_s"], LARGEST_STRETCH_S, verdict(allc["wall_s"], LARGEST_STRETCH_S))
    elif allc:
        err = allc["error"].strip().splitlines()[-1]
        s += "; on all cores: not measured (%s)" % (
            "the library has no threaded 9j, `wigner9j_threads`" if "no wigner9j_threads" in err else err[:120])
    return s + "."


def rounding(small, exact):
    out = []
    if small and "c" in small:
        ws = small["c"]["workloads"]
        if small["c"].get("has_cr"):
            out += ["The correctly rounded double (`<family>_cr`) beside the default rounding, in the "
                    "small-symbol run above (same process, taking turns):", "",
                    "| workload | default | `_cr` | `_cr` / default | goal | results that differ | largest difference |",
                    "|---|--:|--:|--:|---|--:|--:|"]
            for name, w in ordered(ws):
                a, b = w["libs"]["tavrel"], w["libs"].get("tavrel_cr")
                if not b:
                    continue
                x = paired(b, a)
                out.append("| %s | %s | %s | %s | ≤ %g %s | %s of %s | %s ulp |" % (
                    C_NAMES.get(name, name), ns_unit(t(a)), ns_unit(t(b)), r3(x), CR_GOAL, verdict(x, CR_GOAL),
                    "{:,}".format(int(b["differ_from_first"])), "{:,}".format(int(w["symbols"])),
                    "%.3g" % b["max_ulp_diff"]))
        else:
            out.append("The correctly rounded double (`<family>_cr`): not in the library measured "
                       "(`%s`), so not timed." % small.get("commit"))
        py = small.get("py", {}).get("results", {})
        a, b = py.get("scalar_3j/tavrel"), py.get("scalar_3j/tavrel_nearest")
        if a and b:
            out += ["", "From Python, the 3j loop above with `rounding='nearest'`: %s a call against %s "
                    "for the default (%.2f×)." % (ns_unit(t(b)), ns_unit(t(a)), paired(b, a))]
    if exact:
        out += [""]
        if exact.get("skipped") or exact.get("error"):
            out.append("`tavrel.exact` against SymPy: not measured (%s) at `%s`." % (
                (exact.get("skipped") or exact.get("error")).strip().splitlines()[-1][:160], exact.get("commit")))
        else:
            r = exact["results"]
            s = r["sympy"]
            out += [measured(exact) + " One process (`bench/py/exact_bench.py`), taking turns, %d repetitions; "
                    "%d valid 3j with every j in %g ... %g (half-integers included), per symbol, median process "
                    "CPU time. SymPy's cache is cleared before each of its passes. Values checked against "
                    "SymPy's outside the timers: %d differ%s." % (
                        exact["reps"], exact["symbols"], exact["j_range"][0], exact["j_range"][1],
                        exact["mismatches"],
                        "" if exact.get("sympy_form_mismatches") is None
                        else " (tavrel.sympy's expressions: %d)" % exact["sympy_form_mismatches"]), "",
                    "| measurement | tavrel | SymPy `wigner_3j` | SymPy / tavrel | goal |", "|---|--:|--:|--:|---|"]
            rows = [("tavrel_exact", "`tavrel.exact.wigner3j`, the exact value", True),
                    ("tavrel_exact_float", "the same, then `float()` of it", False),
                    ("tavrel_sympy", "`tavrel.sympy.wigner_3j`, a SymPy expression", False)]
            for k, what, goal in rows:
                if k in r:
                    x = paired(s, r[k])
                    out.append("| %s | %s | %s | %s | %s |" % (
                        what, ns_unit(t(r[k])), ns_unit(t(s)), "%.0f×" % x,
                        "≥ %g× %s" % (EXACT_GOAL, verdict(x, EXACT_GOAL, le=False)) if goal else ""))
    return out


def rows_ratio(row, a, b):
    """a's time over b's on one 3j row, or None where either is missing."""
    x, y = row["libs"].get(a), row["libs"].get(b)
    return paired(x, y, "wall_ns") if x and y else None


def rows_worst(p, a, b):
    """The largest ratio a / b over the rows; None if a row lacks either."""
    xs = [rows_ratio(row, a, b) for row in p["rows3j"]]
    return None if not xs or None in xs else max(xs)


def rows_part(p):
    libs = p["libs"]
    peers = [lib for lib in ROWS_PEERS if lib in libs]
    absent = [lib for lib in ROWS_PEERS if lib not in libs]
    out = [measured(p) + " One process (`bench/py/rows.py`); each repetition calls every "
           "library once on the row, in turn, the whole call timed (arguments and the array "
           "included); %d repetitions, median wall time per element. pyshtools: "
           "`utils.Wigner3j`, ducc0: `misc.wigner3j_int`. In brackets each one's worst error in "
           "ulp against tavrel's correctly rounded row (`rounding='nearest'`)%s." % (
               p["reps"], "; not installed, so left out: " + ", ".join(absent) if absent else ""), "",
           "| row | elements | tavrel | nearest | " + " | ".join(peers) + " | " +
           " | ".join("tavrel / %s | goal" % lib for lib in peers) + " | nearest / default | goal |",
           "|---|--:|--:|--:|" + "--:|" * len(peers) + "--:|---|" * (len(peers) + 1)]
    for row in p["rows3j"]:
        r = row["libs"]

        def cell(lib):
            err = r[lib]["max_ulp"]
            return "%s (%s)" % (ns_unit(t(r[lib], "wall_ns")),
                                "other range" if err is None else "%.3g" % err)

        ratios = [(rows_ratio(row, "tavrel", lib), ROWS_GOALS[lib]) for lib in peers]
        ratios.append((rows_ratio(row, "tavrel_nearest", "tavrel"), ROWS_GOALS["nearest"]))
        out.append("| (%d %d; %d %d) | %s | %s | %s | " % (
            row["j"], row["j"], row["m2"], row["m3"], "{:,}".format(row["length"]), cell("tavrel"),
            ns_unit(t(r["tavrel_nearest"], "wall_ns"))) + " | ".join(cell(lib) for lib in peers) + " | " +
            " | ".join("%s | %s" % (r3(x), goal_cell(x, g)) for x, g in ratios) + " |")
    fams = p.get("families") or []
    if fams:
        heads = ["J = %d%s" % (c["j"], ", nearest" if c["rounding"] == "nearest" else "")
                 for c in fams[0]["cells"]]
        out += ["", "tavrel's other rows alone (no peer gives a whole 6j or Gaunt row from Python), "
                "same run and repetitions, median wall time per element:", "",
                "| row | " + " | ".join(heads) + " |", "|---|" + "--:|" * len(heads)]
        for f in fams:
            out.append("| %s | " % f["row"] + " | ".join(ns_unit(t(c, "wall_ns")) for c in f["cells"]) + " |")
    return out


def goals(small, lj, exact, whole):
    """(goal, figure, verdict) of every goal the parts measure."""
    rows = []

    def add(what, x, bound, le=True, fmt="%.3g"):
        sign = "≤" if le else "≥"
        rows.append(("%s %s %g" % (what, sign, bound), "—" if x is None else fmt % x,
                     "not measured" if x is None else verdict(x, bound, le)))

    if small and "c" in small:
        ws = small["c"]["workloads"]
        for name, g in C_GOALS.items():
            w = ws.get(name)
            if not w:
                continue
            fam = name[:2]
            for lib, label in (("gsl", "GSL"), ("wigxjpf", "wigxjpf")):
                x = paired(w["libs"]["tavrel"], w["libs"][lib])
                add("C %s: tavrel / %s" % (fam, label), x, g[lib][0])
                if g[lib][1] is not None:
                    add("stretch: C %s: tavrel / %s" % (fam, label), x, g[lib][1])
        for name in C_GOALS:
            w = ws.get(name)
            cr = w and w["libs"].get("tavrel_cr")
            add("C %s: correctly rounded / default double" % name[:2], cr and paired(cr, w["libs"]["tavrel"]),
                CR_GOAL)
    py = (small or {}).get("py", {}).get("results", {})
    pw = py.get("scalar_3j/pywigxjpf")
    if pw:
        sc, b1 = py.get("scalar_3j/tavrel"), py.get("scalar_3j/tavrel_batch_t1")
        add("Python 3j loop: tavrel / pywigxjpf", paired(sc, pw), PY_GOALS["scalar"][0])
        add("stretch: Python 3j loop: tavrel / pywigxjpf", paired(sc, pw), PY_GOALS["scalar"][1])
        add("tavrel.batch, one thread, per symbol / pywigxjpf loop", paired(b1, pw), PY_GOALS["batch"][0])
        c_here = py.get("scalar_3j/tavrel_c")
        c_rand = small["c"]["workloads"].get("3j_rand_j10", {}).get("libs", {}).get("tavrel")
        if c_here:
            add("stretch: tavrel.batch per symbol / C wigner3j on the same symbols, same process",
                paired(b1, c_here), BATCH_OVER_C_STRETCH)
        elif c_rand:
            add("stretch: tavrel.batch per symbol / C wigner3j on the same symbols", t(b1) / t(c_rand),
                BATCH_OVER_C_STRETCH)
        for basis in ("complex", "real"):
            a, b = py.get("cg_block_%s/tavrel" % basis), py.get("cg_block_%s/pywigxjpf" % basis)
            if a and b:
                g = PY_GOALS["block_" + basis]
                add("clebsch_gordan_array(10, 10, 20%s) / pywigxjpf" % (", 'real'" if basis == "real" else ""),
                    paired(a, b), g[0])
                if g[1] is not None:
                    add("stretch: clebsch_gordan_array(10, 10, 20) / pywigxjpf", paired(a, b), g[1])
    if lj and "workloads" in lj:
        for name in LARGE_GOAL_CASES:
            w = lj["workloads"].get(name)
            x = w and paired(w["libs"]["base"], w["libs"]["tavrel"])
            what = name.replace("_J", " at J = ") if name[0] != "9" else "9j, nine j = 40"
            add("%s: speed-up over %s" % (what, common.BASE_COMMIT), x, LARGE_GOAL, le=False, fmt="%.2f×")
            if name[0] != "9":
                add("stretch: %s: speed-up over %s" % (what, common.BASE_COMMIT), x, LARGE_STRETCH, le=False,
                    fmt="%.2f×")
        one, allc = lj.get("largest_9j_t1"), lj.get("largest_9j_t0")
        add("9j, nine j = %d, one core, s" % common.LARGEST_9J, one and one.get("wall_s"), LARGEST_GOAL_S,
            fmt="%.1f s")
        add("stretch: the same on all cores, s", allc and allc.get("wall_s"), LARGEST_STRETCH_S, fmt="%.1f s")
    if exact:
        r = exact.get("results", {})
        x = paired(r["sympy"], r["tavrel_exact"]) if "tavrel_exact" in r else None
        add("3j at j ≈ 30: SymPy / tavrel.exact", x, EXACT_GOAL, le=False, fmt="%.0f×")
    if whole and "rows3j" in whole:
        for lib in ROWS_PEERS:
            x = rows_worst(whole, "tavrel", lib)
            bound, stretch = ROWS_GOALS[lib]
            add("rows 3j, worst over J and m: tavrel / %s" % lib, x, bound)
            if stretch is not None:
                add("stretch: rows 3j, worst over J and m: tavrel / %s" % lib, x, stretch)
        add("rows 3j, worst over J and m: nearest / default", rows_worst(whole, "tavrel_nearest", "tavrel"),
            ROWS_GOALS["nearest"][0])
    return rows


def section(res):
    parts = res.get("parts", {})
    small, lj, exact = parts.get("smallj"), parts.get("largej"), parts.get("exact")
    whole = parts.get("rows")
    out = []
    rows = goals(small, lj, exact, whole)
    if rows:
        out += ["### Goals of the current work at a glance", "",
                "From the side-by-side parts below (each with the commit it measured).", "",
                "| goal | latest figure | met |", "|---|--:|---|"]
        out += ["| %s | %s | %s |" % r for r in rows] + [""]
    if small:
        out += ["### Small symbols, side by side", ""]
        out += (["Not measured: " + small["error"].strip().splitlines()[-1][:200]] if "error" in small and "c" not in small
                else small_c(small) + [""] + small_py(small))
        out += [""]
    if lj:
        out += ["### Large j against %s" % common.BASE_COMMIT, ""]
        out += ["Not measured: " + lj["error"].strip().splitlines()[-1][:200]] if "error" in lj else large(lj)
        out += ["", "![large j against %s](results/largej.png)" % common.BASE_COMMIT, ""]
    if small or exact:
        body = rounding(small, exact)
        if body:
            out += ["### Correctly rounded and exact values", ""] + body + [""]
    if whole:
        out += ["### Whole rows, side by side", ""]
        out += (["Not measured: " + whole["error"].strip().splitlines()[-1][:200]] if "error" in whole
                else rows_part(whole))
        out += [""]
    return out


def plot(res, plt):
    """largej.png: time against J for both commits, and the speed-ups."""
    lj = res.get("parts", {}).get("largej")
    if not lj or "workloads" not in lj:
        return
    ws = lj["workloads"]
    fig, axes = plt.subplots(1, 3, figsize=(15, 4.4))
    for ax, fam in zip(axes[:2], ("3j", "6j")):
        cases = sorted((int(k.split("_J")[1]), w) for k, w in ws.items() if k.startswith(fam + "_"))
        xs = [j for j, _ in cases]
        for lib, label, style in (("base", common.BASE_COMMIT, "s--"), ("tavrel", "this checkout", "o-")):
            ax.plot(xs, [t(w["libs"][lib]) / 1e6 for _, w in cases], style, label=label,
                    color="C7" if lib == "base" else "C0")
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_xlabel("J")
        ax.set_ylabel("ms per symbol")
        ax.set_title({"3j": "3j(J J J; 1 -1 0)", "6j": "6j{J J J; J J J}"}[fam])
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize=8)
    ax = axes[2]
    names = [k for k, _ in ordered(ws)]
    x = [paired(ws[k]["libs"]["base"], ws[k]["libs"]["tavrel"]) for k in names]
    ax.bar(range(len(names)), x, color=["C2" if k in LARGE_GOAL_CASES else "C0" for k in names])
    ax.axhline(LARGE_GOAL, color="grey", ls="--", lw=1, label="goal ×%g" % LARGE_GOAL)
    ax.axhline(1, color="black", lw=0.6)
    ax.set_xticks(range(len(names)))
    ax.set_xticklabels([k.replace("_J", " J=") for k in names], rotation=60, fontsize=7)
    ax.set_ylabel("speed-up over %s" % common.BASE_COMMIT)
    ax.set_title("speed-up (green: the goal's cases)")
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(os.path.join(common.RESULTS, "largej.png"), dpi=90)
    plt.close(fig)
