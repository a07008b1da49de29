"""Whole 3j rows from Python: tavrel.rows.wigner3j against pyshtools'
utils.Wigner3j and ducc0's misc.wigner3j_int, on the rows (J J; 0 0) and
(J J; 2 -2) over j1.  One process, the libraries taking turns within each
repetition, medians; the whole call is timed (argument conversion and the
array included) and divided by the row's length.  Each peer's worst error
is in units in the last place of tavrel's correctly rounded row (which is
the exact value rounded to nearest).

    python bench/py/rows.py [--reps N] [--j 10,100,1000,5000] [--out FILE]

The peers are black boxes, installed from PyPI (pip install pyshtools
ducc0); a missing one is left out of the table.  --out also writes the
measurements as JSON (every sample, ns per element), for the benchmark
runner's "rows" part.
"""

import argparse
import json
import statistics
import time

import numpy as np

import tavrel.rows


def peers():
    found = {}
    try:
        import pyshtools.utils

        def shtools(j, m2, m3):
            w, jmin, jmax = pyshtools.utils.Wigner3j(j, j, -m2 - m3, m2, m3)
            return int(jmin), np.asarray(w[: int(jmax) - int(jmin) + 1])

        found["pyshtools"] = shtools
    except ImportError:
        pass
    try:
        import ducc0.misc

        def ducc(j, m2, m3):
            first, w = ducc0.misc.wigner3j_int(j, j, m2, m3)
            return int(first), np.asarray(w)

        found["ducc0"] = ducc
    except ImportError:
        pass
    return found


def ulps(got, want):
    """|got - want| in units in the last place of want (of the least normal
    binade for values below it); inf where lengths differ."""
    if len(got) != len(want):
        return float("inf")
    unit = np.spacing(np.maximum(np.abs(want), np.finfo(np.float64).tiny))
    return float(np.max(np.abs(got - want) / unit)) if len(want) else 0.0


def timed(fn, *args):
    t0 = time.perf_counter()
    fn(*args)
    return time.perf_counter() - t0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--reps", type=int, default=21)
    ap.add_argument("--j", default="10,100,1000,5000")
    ap.add_argument("--out", default=None, help="also write the measurements as JSON to this file")
    opt = ap.parse_args()
    others = peers()
    fixed = lambda j, m2, m3: tavrel.rows.wigner3j(j, j, m2, m3)  # noqa: E731
    nearest = lambda j, m2, m3: tavrel.rows.wigner3j(j, j, m2, m3, rounding="nearest")  # noqa: E731
    contenders = {"tavrel": fixed, "tavrel nearest": nearest, **others}
    names = list(contenders)
    print("time per element (ns), medians of %d alternating runs; worst error (ulp) "
          "against tavrel's correctly rounded row" % opt.reps)
    print("| row | " + " | ".join(names) + " |")
    print("|---|" + "--:|" * len(names))
    rows3j = []
    for m2, m3 in ((0, 0), (2, -2)):
        for j in (int(x) for x in opt.j.split(",")):
            reference = nearest(j, m2, m3)
            length = len(reference.values)
            errors = {}
            for name, fn in contenders.items():
                if name.startswith("tavrel"):
                    row = fn(j, m2, m3)
                    got = (row.first, row.values)
                else:
                    got = fn(j, m2, m3)
                errors[name] = (ulps(got[1], reference.values)
                                if got[0] == reference.first else float("inf"))
            times = {name: [] for name in names}
            for _ in range(opt.reps):
                for name, fn in contenders.items():
                    times[name].append(timed(fn, j, m2, m3))
            cells = ["%.1f (%.3g)" % (statistics.median(times[n]) / length * 1e9, errors[n])
                     for n in names]
            print("| (%d %d; %d %d) | " % (j, j, m2, m3) + " | ".join(cells) + " |")
            rows3j.append(dict(j=j, m2=m2, m3=m3, first=int(reference.first), length=length, libs={
                # max_ulp None: the peer's row has another first index or length.
                key(n): dict(wall_ns=per_element(times[n], length),
                             max_ulp=errors[n] if errors[n] != float("inf") else None)
                for n in names}))
    alone = families(opt.reps)
    if opt.out:
        with open(opt.out, "w") as f:
            json.dump(dict(reps=opt.reps, libs=[key(n) for n in names], rows3j=rows3j,
                           families=alone), f)


def key(name):
    """A contender's name as a JSON key."""
    return name.replace(" ", "_")


def per_element(seconds, length):
    return [s / length * 1e9 for s in seconds]


def families(reps):
    """tavrel's other rows alone: no peer here gives a whole 6j or Gaunt row
    from Python.  Their samples, ns per element, by row."""
    rows = [
        ("{j1 J J; J J J}", lambda j, r: tavrel.rows.wigner6j(j, j, j, j, j, rounding=r)),
        ("Gaunt (J 2; J -1)", lambda j, r: tavrel.rows.gaunt(j, 2, j, -1, rounding=r)),
        ("real Gaunt (J 2; J -1; -3)",
         lambda j, r: tavrel.rows.gaunt_real(j, 2, j, -1, -3, rounding=r)),
    ]
    print()
    print("tavrel's 6j and Gaunt rows: time per element (ns), medians of %d" % reps)
    print("| row | J = 10 | 100 | 1000 | nearest, J = 1000 |")
    print("|---|--:|--:|--:|--:|")
    out = []
    for label, fn in rows:
        cells = []
        for j, rounding in ((10, "fixed"), (100, "fixed"), (1000, "fixed"), (1000, "nearest")):
            length = len(fn(j, rounding).values)
            samples = [timed(fn, j, rounding) for _ in range(reps)]
            cells.append(dict(j=j, rounding=rounding, length=length,
                              wall_ns=per_element(samples, length)))
        print("| %s | " % label + " | ".join("%.1f" % statistics.median(c["wall_ns"]) for c in cells)
              + " |")
        out.append(dict(row=label, cells=cells))
    return out


if __name__ == "__main__":
    main()
