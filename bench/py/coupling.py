"""The mode-coupling matrix of a pseudo-power-spectrum estimator from whole
3j rows: tavrel.rows.wigner3j against pyshtools' utils.Wigner3j.

    M(l1, l2) = (2 l2 + 1) / (4 pi) * sum_l3 (2 l3 + 1) W(l3) (l1 l2 l3; 0 0 0)^2

for l1, l2 in 0 .. lmax, with the synthetic mask power spectrum
W(l) = exp(-l / 50) / (1 + l) given for l = 0 .. 2 lmax.  The sum S(l1, l2)
is symmetric, so it is computed for l2 >= l1 only, each element one row
over l3 (from |l1 - l2| to l1 + l2) squared and dotted with the weights.
Each whole matrix is timed in one process, the libraries taking turns;
medians where there is more than one repetition.  The reference, tavrel's
matrix from correctly rounded rows (rounding='nearest'), is computed once
per lmax in --jobs processes; its wall time is shown but is not
comparable with the single-process ones.

    python bench/py/coupling.py [--lmax 1000,3000] [--reps N] [--jobs 8]

in a venv with tavrel and pyshtools installed (pip install pyshtools).
--reps defaults to 3 for lmax <= 1000 and 1 above; --lmax 1000,3000 takes
about ten minutes.
"""

import argparse
import concurrent.futures
import functools
import math
import statistics
import time

import numpy as np
import pyshtools.utils

import tavrel.rows


def mask_weights(lmax):
    """(2 l + 1) W(l) for l = 0 .. 2 lmax: a smooth, positive synthetic mask
    spectrum, falling off over some fifty multipoles."""
    ell = np.arange(2 * lmax + 1, dtype=np.float64)
    return (2 * ell + 1) * np.exp(-ell / 50) / (1 + ell)


def tavrel_row(l1, l2):
    return tavrel.rows.wigner3j(l1, l2, 0, 0)


def nearest_row(l1, l2):
    return tavrel.rows.wigner3j(l1, l2, 0, 0, rounding="nearest")


def shtools_row(l1, l2):
    w, jmin, jmax = pyshtools.utils.Wigner3j(l1, l2, 0, 0, 0)
    return int(jmin), w[: int(jmax) - int(jmin) + 1]


def upper_sums(row, weights, lmax, l1):
    """S(l1, l2) for l2 = l1 .. lmax."""
    out = np.empty(lmax + 1 - l1)
    for k, l2 in enumerate(range(l1, lmax + 1)):
        first, values = row(l1, l2)
        out[k] = np.dot(values * values, weights[first : first + len(values)])
    return out


def coupling_matrix(row, weights, lmax, jobs=1):
    """M(l1, l2), from S(l1, l2) on and above the diagonal; with jobs > 1
    the rows l1 are shared among processes (threads would queue on the GIL,
    which each short row's call takes again)."""
    S = np.zeros((lmax + 1, lmax + 1))
    if jobs == 1:
        for l1 in range(lmax + 1):
            S[l1, l1:] = upper_sums(row, weights, lmax, l1)
    else:
        work = functools.partial(upper_sums, row, weights, lmax)
        with concurrent.futures.ProcessPoolExecutor(jobs) as pool:
            for l1, part in enumerate(pool.map(work, range(lmax + 1), chunksize=8)):
                S[l1, l1:] = part
    S = S + np.triu(S, 1).T
    return S * ((2 * np.arange(lmax + 1) + 1) / (4 * math.pi))[np.newaxis, :]


def max_relative(got, want):
    """max |got - want| / |want|; every M(l1, l2) is positive (the term
    l3 = l1 + l2 is), so no element divides by zero."""
    return float(np.max(np.abs(got - want) / np.abs(want)))


def timed(fn, *args):
    t0 = time.perf_counter()
    result = fn(*args)
    return time.perf_counter() - t0, result


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--lmax", default="1000")
    ap.add_argument("--reps", type=int, default=None)
    ap.add_argument("--jobs", type=int, default=8)
    opt = ap.parse_args()
    contenders = {"tavrel": tavrel_row, "pyshtools": shtools_row}
    lines = []
    for lmax in (int(x) for x in opt.lmax.split(",")):
        weights = mask_weights(lmax)
        reps = opt.reps if opt.reps is not None else (3 if lmax <= 1000 else 1)
        times = {name: [] for name in contenders}
        matrices = {}
        for rep in range(reps):
            order = list(contenders) if rep % 2 == 0 else list(reversed(contenders))
            for name in order:
                t, matrices[name] = timed(coupling_matrix, contenders[name], weights, lmax)
                times[name].append(t)
        t_ref, reference = timed(
            coupling_matrix, nearest_row, weights, lmax, opt.jobs)
        lines.append(
            "| %d | %d | %.2f | %.2f | %.2f | %.2g | %.2g | %.2g |"
            % (lmax, reps, statistics.median(times["tavrel"]),
               statistics.median(times["pyshtools"]), t_ref,
               max_relative(matrices["tavrel"], matrices["pyshtools"]),
               max_relative(matrices["tavrel"], reference),
               max_relative(matrices["pyshtools"], reference)))
        print(lines[-1], flush=True)
    print()
    print("mode-coupling matrix, W(l) = exp(-l/50)/(1+l); time of the whole matrix (s), "
          "medians of the repetitions, one core; the reference (tavrel's nearest rows) "
          "in %d processes, timed once" % opt.jobs)
    print("| lmax | reps | tavrel (s) | pyshtools (s) | reference, %d processes (s) "
          "| tavrel vs pyshtools | tavrel vs reference | pyshtools vs reference |" % opt.jobs)
    print("|--:|--:|--:|--:|--:|--:|--:|--:|")
    for line in lines:
        print(line)


if __name__ == "__main__":
    main()
