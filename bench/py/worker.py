"""One Python library on one workload, in a process of its own, so that its
peak RSS is its own:

    python worker.py LIB WORKLOAD --reps R --budget S --out FILE

Writes a JSON record: time per symbol of each repetition (ns), their
median, the set-up (import, table init) times, the first call, the peak
RSS before the first evaluation and at the end (KiB), and the values on the
accuracy rows.  Arguments are converted to each library's form outside the
timed loops; what is timed is the library calls alone (and, for sympy, the
float() of its exact result).
"""

import argparse
import json
import math
import resource
import sys
import time
import os

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

perf = time.perf_counter


def rss_kb():
    """Peak RSS of this process, KiB.  ru_maxrss would do, but on Linux it
    keeps the peak of the parent that forked us across exec; VmHWM starts
    afresh with this program."""
    try:
        with open("/proc/self/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def plain(t):
    """j from 2j: an int, or a float ending in .5."""
    return t // 2 if t % 2 == 0 else t / 2


class Adapter:
    """How one library evaluates one family.

    prepare(flat int array) -> object handed to run; run(prepared) evaluates
    every row; values(prepared) returns the results as floats (None for a
    row it does not evaluate); count(prepared) is the number of rows it
    evaluates.  clear, when set, is called before each timed pass (and each
    timed call of a single symbol), outside the timer."""

    vectorised = False
    budgeted = False
    clear = None
    note = ""

    def __init__(self, family, arity, max_tj):
        self.family, self.arity, self.max_tj = family, arity, max_tj

    def rows(self, flat):
        a = self.arity
        return [tuple(flat[i:i + a]) for i in range(0, len(flat), a)]

    def count(self, p):
        return len(p)

    def run(self, p):
        f = self.fn
        for a in p:
            f(*a)

    def values(self, p):
        f = self.fn
        return [float(f(*a)) for a in p]


class Tavrel(Adapter):
    def setup(self):
        import tavrel

        self.fn = {"3j": tavrel.wigner3j, "6j": tavrel.wigner6j, "9j": tavrel.wigner9j,
                   "cg": tavrel.clebsch_gordan, "gaunt": tavrel.gaunt}[self.family]

    def prepare(self, flat):
        return [tuple(plain(t) for t in r) for r in self.rows(flat)]


class Pywigxjpf(Adapter):
    def setup(self):
        import pywigxjpf as wx

        t = perf()
        # Tables for every symbol type up to this workload's largest 2j.
        wx.wig_table_init(self.max_tj, 9)
        wx.wig_temp_init(self.max_tj)
        self.init_s = perf() - t
        w3 = wx.wig3jj
        sqrt = math.sqrt
        if self.family == "cg":
            self.note = "composed: (-1)^(j1-j2+M) sqrt(2J+1) wig3jj"

            def cg(tj1, tm1, tj2, tm2, tJ, tM):
                s = -1.0 if (tj1 - tj2 + tM) // 2 % 2 else 1.0
                return s * sqrt(tJ + 1) * w3(tj1, tj2, tJ, tm1, tm2, -tM)

            self.fn = cg
        elif self.family == "gaunt":
            self.note = "composed: sqrt((2l1+1)(2l2+1)(2l3+1)/4pi) wig3jj(l;000) wig3jj(l;m)"
            four_pi = 4 * math.pi

            def gaunt(tl1, tm1, tl2, tm2, tl3, tm3):
                return (sqrt((tl1 + 1) * (tl2 + 1) * (tl3 + 1) / four_pi)
                        * w3(tl1, tl2, tl3, 0, 0, 0) * w3(tl1, tl2, tl3, tm1, tm2, tm3))

            self.fn = gaunt
        else:
            self.fn = {"3j": w3, "6j": wx.wig6jj, "9j": wx.wig9jj}[self.family]

    def prepare(self, flat):
        return self.rows(flat)


class Py3nj(Adapter):
    vectorised = True
    note = "one call per chunk of up to 8192 symbols (numpy arrays), one OpenMP thread"

    def setup(self):
        # It runs OpenMP threads; every other library here runs on one core,
        # and with a thread per core each call costs some 12 ms here.
        os.environ.setdefault("OMP_NUM_THREADS", "1")
        import numpy as np
        import py3nj

        self.np = np
        self.fn = {"3j": py3nj.wigner3j, "6j": py3nj.wigner6j, "9j": py3nj.wigner9j,
                   "cg": py3nj.clebsch_gordan}[self.family]
        self.kw = {} if self.family == "9j" else {"ignore_invalid": True}

    def prepare(self, flat):
        a = self.np.frombuffer(flat, dtype=self.np.int32).reshape(-1, self.arity).astype(self.np.int64)
        if self.family == "cg":  # (j1 j2 J m1 m2 M)
            a = a[:, [0, 2, 4, 1, 3, 5]]
        return [self.np.ascontiguousarray(a[:, i]) for i in range(self.arity)]

    def count(self, p):
        return len(p[0])

    def run(self, p):
        self.fn(*p, **self.kw)

    def values(self, p):
        return [float(v) for v in self.np.atleast_1d(self.fn(*p, **self.kw))]


class Wigners(Adapter):
    note = "integer j only: the rows with a half-integer are skipped"

    def setup(self):
        import wigners

        self.fn = {"3j": wigners.wigner_3j, "cg": wigners.clebsch_gordan}[self.family]
        # It keeps an LRU cache of 3j symbols; every pass starts with it empty.
        self.clear = wigners.clear_wigner_3j_cache

    def prepare(self, flat):
        return [None if any(t % 2 for t in r) else tuple(t // 2 for t in r) for r in self.rows(flat)]

    def count(self, p):
        return sum(a is not None for a in p)

    def run(self, p):
        f = self.fn
        for a in p:
            if a is not None:
                f(*a)

    def values(self, p):
        f = self.fn
        return [None if a is None else float(f(*a)) for a in p]


class Sympy(Adapter):
    budgeted = True
    note = "exact result, then float(); sampled within a time budget"

    def setup(self):
        from sympy import Rational
        from sympy.core.cache import clear_cache
        from sympy.physics import wigner as w

        self.R = Rational
        # sympy caches results; single symbols are timed from a cleared cache.
        self.clear = clear_cache
        if self.family == "cg":  # clebsch_gordan(j1, j2, J, m1, m2, M)
            self.fn = lambda j1, m1, j2, m2, J, M: w.clebsch_gordan(j1, j2, J, m1, m2, M)
        elif self.family == "gaunt":  # gaunt(l1, l2, l3, m1, m2, m3)
            self.fn = lambda l1, m1, l2, m2, l3, m3: w.gaunt(l1, l2, l3, m1, m2, m3)
        else:
            self.fn = {"3j": w.wigner_3j, "6j": w.wigner_6j, "9j": w.wigner_9j}[self.family]

    def prepare(self, flat):
        R = self.R
        return [tuple(R(t, 2) for t in r) for r in self.rows(flat)]

    def values(self, p):
        f = self.fn
        return [float(f(*a)) for a in p]


ADAPTERS = {"tavrel": Tavrel, "pywigxjpf": Pywigxjpf, "py3nj": Py3nj, "wigners": Wigners,
            "sympy": Sympy}
FAMILIES = {"tavrel": ("3j", "6j", "9j", "cg", "gaunt"), "pywigxjpf": ("3j", "6j", "9j", "cg", "gaunt"),
            "py3nj": ("3j", "6j", "9j", "cg"), "wigners": ("3j", "cg"),
            "sympy": ("3j", "6j", "9j", "cg", "gaunt")}


def median(xs):
    xs = sorted(xs)
    n = len(xs)
    return None if n == 0 else (xs[n // 2] if n % 2 else 0.5 * (xs[n // 2 - 1] + xs[n // 2]))


def time_passes(ad, w, reps, pass_budget):
    """Whole passes over the workload file; ns per symbol of each.  No
    pass starts once pass_budget seconds have gone."""
    first = next(common.iter_chunks(w["file"], w["arity"], 1000))
    p = ad.prepare(first)
    t = perf()
    ad.run(p[:1] if not ad.vectorised else [c[:1] for c in p])
    first_call = perf() - t
    ad.run(p)  # warm-up
    out, n = [], 0
    start = perf()
    for _ in range(reps):
        if out and perf() - start > pass_budget:
            break
        if ad.clear:
            ad.clear()
        total, n = 0.0, 0
        for chunk in common.iter_chunks(w["file"], w["arity"], common.CHUNK):
            p = ad.prepare(chunk)
            n += ad.count(p)
            t = perf()
            ad.run(p)
            total += perf() - t
        out.append(1e9 * total / n if n else None)
    return out, n, first_call


def time_single(ad, w, reps, budget, limit):
    """Repeated calls of the one symbol; ns per call of each repetition.
    The process ends (with a note on stderr) if one call outlasts limit s;
    fewer repetitions are made when they would take longer than that."""
    import faulthandler

    p = ad.prepare(next(common.iter_chunks(w["file"], w["arity"])))
    args = p if ad.vectorised else p[0]
    call = (lambda: ad.fn(*args, **ad.kw)) if ad.vectorised else (lambda: ad.fn(*args))
    if ad.clear:
        ad.clear()
    faulthandler.dump_traceback_later(limit, exit=True)
    t = perf()
    call()
    first_call = perf() - t
    if first_call > limit / 2:
        faulthandler.cancel_dump_traceback_later()
        return [1e9 * first_call], 1, first_call
    if ad.clear:
        ad.clear()
    t = perf()
    call()
    est = perf() - t
    faulthandler.cancel_dump_traceback_later()
    if (ad.budgeted and first_call + est > budget) or est * reps > limit:
        return [1e9 * min(first_call, est)], 1, first_call
    k = max(1, min(20000, int(0.02 / max(est, 1e-9))))
    if ad.budgeted:
        k = max(1, min(k, int(budget / reps / max(est, 1e-9))))
    out = []
    for _ in range(reps):
        if ad.clear:
            total = 0.0
            for _ in range(k):
                ad.clear()
                t = perf()
                call()
                total += perf() - t
        else:
            t = perf()
            for _ in range(k):
                call()
            total = perf() - t
        out.append(1e9 * total / k)
    return out, 1, first_call


def time_budgeted(ad, w, reps, budget):
    """Calls over the accuracy rows (a random sample, in random order) until
    the budget is spent; per-call times split into reps groups."""
    p = ad.prepare(next(common.iter_chunks(w["accfile"], w["arity"], w["acc_count"])))
    f = ad.fn
    times, vals = [], [None] * len(p)
    start = perf()
    first_call = None
    for i, a in enumerate(p):
        t = perf()
        v = float(f(*a))
        dt = perf() - t
        if first_call is None:
            first_call = dt
        times.append(dt)
        vals[i] = v
        if perf() - start > budget:
            break
    g = max(1, len(times) // reps)
    groups = [times[i:i + g] for i in range(0, g * min(reps, len(times)), g)]
    return [1e9 * sum(x) / len(x) for x in groups], len(times), first_call, vals


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("lib")
    ap.add_argument("workload")
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--budget", type=float, default=30.0)
    ap.add_argument("--pass-budget", type=float, default=60.0)
    ap.add_argument("--acc-rows", type=int, default=None)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    w = common.load_manifest()[args.workload]
    rec = dict(lib=args.lib, workload=w["name"], family=w["family"])
    t = perf()
    ad = ADAPTERS[args.lib](w["family"], w["arity"], w["max_tj"])
    ad.init_s = None
    ad.setup()
    rec["setup_s"] = perf() - t
    rec["init_s"] = ad.init_s
    rec["rss_base_kb"] = rss_kb()
    vals = None
    if ad.budgeted and w["count"] > 1:
        times, n, first, vals = time_budgeted(ad, w, args.reps, args.budget)
        rec["sampled"] = True
    elif w["count"] == 1:
        sys.stderr.write("a single call did not finish in %g s\n" % args.pass_budget)
        sys.stderr.flush()
        times, n, first = time_single(ad, w, args.reps, args.budget, args.pass_budget)
    else:
        times, n, first = time_passes(ad, w, args.reps, args.pass_budget)
    rec.update(times_ns=times, median_ns=median([x for x in times if x is not None]),
               symbols=n, first_call_s=first, note=ad.note)
    n_acc = min(w["acc_count"], args.acc_rows or w["acc_count"])
    if vals is None:
        vals = []
        for chunk in common.iter_chunks(w["accfile"], w["arity"], common.CHUNK):
            if len(vals) >= n_acc:
                break
            vals += ad.values(ad.prepare(chunk))
    rec["values"] = vals[:n_acc]
    rec["rss_kb"] = rss_kb()
    with open(args.out, "w") as f:
        json.dump(rec, f)


if __name__ == "__main__":
    main()
