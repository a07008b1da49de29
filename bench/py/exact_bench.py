"""Exact values from Python: tavrel.exact (and the SymPy-form functions of
tavrel.sympy) against SymPy's own, in one process, taking turns:

    python exact_bench.py --out FILE [--reps R] [--count N]

The symbols: N valid 3j drawn (seeded) with every j in 28, 28.5, ..., 32
and every valid m equally likely, half-integers included.  Measured per
symbol, each sample a pass over all N:

- tavrel_exact: tavrel.exact.wigner3j(j1, j2, j3, m1, m2, m3), the exact
  value (a tavrel.exact.Value);
- tavrel_exact_float: the same and float() of it (correctly rounded);
- tavrel_sympy: tavrel.sympy.wigner_3j on Rationals, a SymPy expression;
- sympy: sympy.physics.wigner.wigner_3j on Rationals, its exact expression.

SymPy's cache is cleared before each of its samples, outside the timer.
The values are compared outside the timers: sign and square of each
tavrel.exact value against SymPy's.  Where tavrel.exact does not exist the
output says so and nothing is timed.
"""

import argparse
import json
import os
import random
import sys
import time
from fractions import Fraction

SEED = 20261230
LO, HI = 56, 64  # 2j


def symbols(count):
    """count doubled 3j rows with every 2j in LO ... HI."""
    rng = random.Random(SEED)
    out = []
    while len(out) < count:
        a, b, c = (rng.randint(LO, HI) for _ in range(3))
        if (a + b + c) % 2 or not abs(a - b) <= c <= a + b:
            continue
        m1 = rng.randrange(-a, a + 1, 2)
        m2 = rng.randrange(-b, b + 1, 2)
        if abs(m1 + m2) > c:
            continue
        out.append((a, b, c, m1, m2, -m1 - m2))
    return out


def sgn(x):
    return 1 if x > 0 else -1 if x < 0 else 0


def plain(t):
    return t // 2 if t % 2 == 0 else t / 2


def sample(f, per, before=None):
    if before:
        before()
    c, w = time.process_time_ns(), time.perf_counter_ns()
    f()
    return ((time.process_time_ns() - c) / per, (time.perf_counter_ns() - w) / per)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--reps", type=int, default=7)
    ap.add_argument("--count", type=int, default=200)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    log = lambda *x: print(*x, flush=True)  # noqa: E731
    out = dict(mode="exact", reps=a.reps, results={}, j_range=[LO / 2, HI / 2])
    try:
        import tavrel.exact as te
    except ImportError as e:
        out["skipped"] = "no tavrel.exact (%s)" % e
        log("exact: skipped, " + out["skipped"])
        with open(a.out, "w") as f:
            json.dump(out, f)
        return
    from sympy import Rational
    from sympy.core.cache import clear_cache
    from sympy.physics.wigner import wigner_3j

    rows = symbols(a.count)
    n = len(rows)
    targs = [tuple(plain(t) for t in r) for r in rows]
    rargs = [tuple(Rational(t, 2) for t in r) for r in rows]
    f = te.wigner3j
    m = {}

    def exact():
        for x in targs:
            f(*x)

    def exact_float():
        for x in targs:
            float(f(*x))

    def sym():
        for x in rargs:
            wigner_3j(*x)

    m["tavrel_exact"] = (exact, None)
    m["tavrel_exact_float"] = (exact_float, None)
    try:
        import tavrel.sympy as ts

        g = ts.wigner_3j

        def drop_in():
            for x in rargs:
                g(*x)

        m["tavrel_sympy"] = (drop_in, clear_cache)
    except ImportError:
        g = None
    m["sympy"] = (sym, clear_cache)
    # The values, outside the timers.
    bad = bad_sympy = 0
    for x, r in zip(targs, rargs):
        v, s = f(*x), wigner_3j(*r)
        sq = s**2
        sign = sgn(s)
        if v.sign != sign or v.square != Fraction(int(sq.p), int(sq.q)):
            bad += 1
        if g is not None:
            t = g(*r)
            if not (t == s or (t**2 == sq and sgn(t) == sign)):
                bad_sympy += 1
    out.update(symbols=n, mismatches=bad, sympy_form_mismatches=bad_sympy if g else None)
    for fn, before in m.values():
        fn()  # warm-up
    names = list(m)
    samples = {k: [] for k in names}
    for r in range(a.reps):
        for i in range(len(names)):
            k = names[(i + r) % len(names)]
            samples[k].append(sample(m[k][0], n, m[k][1]))
    for k in names:
        cpu = [s[0] for s in samples[k]]
        out["results"][k] = dict(cpu_ns=cpu, wall_ns=[s[1] for s in samples[k]])
        log("exact   %-20s %12.1f ns/symbol" % (k, sorted(cpu)[len(cpu) // 2]))
    with open(a.out, "w") as f:
        json.dump(out, f)


if __name__ == "__main__":
    main()
