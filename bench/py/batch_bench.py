"""tavrel's array functions: tavrel.batch and the dense blocks, in one
process of their own:

    python batch_bench.py --out FILE [--reps R] [--quick]

Writes a JSON list of records (side "batch"), one per measurement, each
with the times of its repetitions (ns) and their median:

- 3j_rand_j10_t1, _all: one tavrel.batch.wigner3j call on 10^6 valid 3j
  drawn uniformly (seeded, with replacement) from all those with j <= 10, half-integers
  included, passed as float64 arrays of j and m (1.5 for a half); the wall
  time of the call, conversion of the arrays included, per symbol; on one
  thread, and on one per core; 3j_rand_j10_core_t1, the evaluation alone
  (tavrel.batch's internal entry point on the doubled int32 rows, without
  the conversion), on one thread.  For scale, the scalar tavrel.wigner3j and
  pywigxjpf's wig3jj called in a Python loop on the first 10^5 of them
  (arguments converted outside the timer).
- 6j_j45_55_tN: one tavrel.batch.wigner6j call on 20000 valid 6j drawn
  uniformly (seeded) from those with every j in 45, 45.5, ..., 55, on
  N = 1, 2, 4, 8 threads and on one per core; per symbol.
- cg_block_10_10_20_complex, _real: one tavrel.clebsch_gordan_array(10,
  10, 20, basis) block, and the same block from pywigxjpf element by
  element in Python: <j1 m1; j2 m2|J m1+m2> for every m1, m2 (the others
  are zero), composed from wig3jj as worker.py does for the cg rows, written
  into a numpy array; for the real basis that array is then transformed on
  its three axes with the matrices of tavrel.real_ylm_in_complex_ylm,
  made once outside the timer.  Per block.

The batch calls are repeated reps times after one warm-up call; a block is
called repeatedly (about 20 ms) in each repetition.  Results are checked
against the scalar functions and the pywigxjpf blocks (outside the timers,
recorded as max_abs_diff), not asserted.
"""

import argparse
import json
import os
import sys
import time

# numpy's BLAS on one thread: the real-basis blocks are tensor products,
# and a BLAS thread per core only contends on a loaded machine.
for _v in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_v, "1")

import numpy as np  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import worker  # noqa: E402
import workloads  # noqa: E402

perf = time.perf_counter
SEED = 20261230
N_3J, N_3J_QUICK = 10**6, 10**5
N_SCALAR = 10**5
N_6J = 20000
THREADS_6J = (1, 2, 4, 8, None)
CG_BLOCK = (10, 10, 20)


def median(xs):
    return worker.median(xs)


def triad(a, b, c):
    return ((a + b + c) % 2 == 0) & (np.abs(a - b) <= c) & (c <= a + b)


def sample_3j(rng, tmax, want):
    """want doubled 3j rows (tj1 tj2 tj3 tm1 tm2 tm3), drawn uniformly, with
    replacement, from every valid symbol with 2j <= tmax; and how many
    there are."""
    every = workloads.all_3j(tmax // 2 + 1)
    every = every[every[:, :3].max(axis=1) <= tmax]
    return every[rng.integers(0, len(every), size=want)], len(every)


def sample_6j(rng, tlo, thi, want):
    got, n = [], 0
    while n < want:
        x = rng.integers(tlo, thi + 1, size=(16 * want, 6), dtype=np.int32)
        a, b, c, d, e, f = x.T
        ok = triad(a, b, c) & triad(a, e, f) & triad(d, b, f) & triad(d, e, c)
        got.append(x[ok])
        n += int(ok.sum())
    return np.concatenate(got)[:want]


def columns(rows):
    """Doubled rows as float64 columns of the plain values (1.5 for 3/2)."""
    return [np.ascontiguousarray(rows[:, i] / 2.0) for i in range(rows.shape[1])]


def time_call(f, reps):
    f()  # warm-up
    out = []
    for _ in range(reps):
        t = perf()
        f()
        out.append(perf() - t)
    return out


def time_repeated(f, reps, target=0.02):
    """Seconds per call of f, each repetition k calls lasting about target s."""
    f()
    t = perf()
    f()
    est = perf() - t
    k = max(1, min(10000, int(target / max(est, 1e-9))))
    out = []
    for _ in range(reps):
        t = perf()
        for _ in range(k):
            f()
        out.append((perf() - t) / k)
    return out, k


def rec(name, lib, per_ns, what, **kw):
    r = dict(side="batch", lib=lib, workload=name, times_ns=per_ns, median_ns=median(per_ns), unit=what)
    r.update(kw)
    return r


def bench_3j(rng, reps, quick, pw3j, log):
    import tavrel
    import tavrel.batch

    n = N_3J_QUICK if quick else N_3J
    rows, population = sample_3j(rng, 20, n)
    cols = columns(rows)
    half = int(np.any(rows[:, :3] % 2, axis=1).sum())
    out = []
    for label, threads in (("t1", 1), ("all", None)):
        ts = time_call(lambda: tavrel.batch.wigner3j(*cols, threads=threads), reps)
        out.append(rec("3j_rand_j10_" + label, "tavrel", [1e9 * t / n for t in ts], "symbol",
                       symbols=n, threads=threads or os.cpu_count(), half_integer_rows=half,
                       population=population))
        log("batch   3j %-4s %8.1f ns/symbol" % (label, out[-1]["median_ns"]))
    # For the split: the evaluation alone, on the doubled int32 rows the
    # conversion makes (tavrel.batch's internal entry point), one thread.
    from tavrel import _batch

    args = np.ascontiguousarray(rows, np.int32)
    buf = np.empty(n, np.float64)
    ts = time_call(lambda: _batch.evaluate("wigner3j", args, buf, 1), reps)
    out.append(rec("3j_rand_j10_core_t1", "tavrel", [1e9 * t / n for t in ts], "symbol", symbols=n,
                   threads=1))
    log("batch   3j core %8.1f ns/symbol" % out[-1]["median_ns"])
    # The batch against the scalar function, outside the timers.
    m = min(n, N_SCALAR)
    got = tavrel.batch.wigner3j(*cols, threads=1)[:m]
    args = [tuple(float(c[i]) if c[i] % 1 else int(c[i]) for c in cols) for i in range(m)]
    ref = np.array([tavrel.wigner3j(*a) for a in args])
    out[0]["checked"] = m
    out[0]["mismatches"] = int(np.sum(got != ref))
    # For scale: one Python call per symbol.
    f = tavrel.wigner3j

    def scalar():
        for a in args:
            f(*a)

    ts = time_call(scalar, reps)
    out.append(rec("3j_rand_j10_scalar", "tavrel", [1e9 * t / m for t in ts], "symbol", symbols=m))
    if pw3j is not None:
        targs = [tuple(int(x) for x in r) for r in rows[:m]]

        def pw():
            for a in targs:
                pw3j(*a)

        ts = time_call(pw, reps)
        out.append(rec("3j_rand_j10_scalar", "pywigxjpf", [1e9 * t / m for t in ts], "symbol",
                       symbols=m))
    return out


def bench_6j(rng, reps, log):
    import tavrel.batch

    rows = sample_6j(rng, 90, 110, N_6J)
    cols = columns(rows)
    calls = {th: (lambda th=th: tavrel.batch.wigner6j(*cols, threads=th)) for th in THREADS_6J}
    ref = calls[1]()
    same = all(np.array_equal(calls[th](), ref) for th in THREADS_6J)
    for c in calls.values():
        c()  # warm-up
    times = {th: [] for th in THREADS_6J}
    for _ in range(reps):  # interleaved, so that a noisy spell hits every thread count
        for th, c in calls.items():
            t = perf()
            c()
            times[th].append(perf() - t)
    out = []
    for th in THREADS_6J:
        label = "all" if th is None else "t%d" % th
        out.append(rec("6j_j45_55_" + label, "tavrel", [1e9 * t / N_6J for t in times[th]], "symbol",
                       symbols=N_6J, threads=th or os.cpu_count(), same_bits_all_threads=same))
        log("batch   6j %-4s %8.1f ns/symbol" % (label, out[-1]["median_ns"]))
    return out


def pw_cg_block(cg, tj1, tj2, tJ):
    """The complex block, element by element from the composed pywigxjpf cg."""
    def block():
        out = np.zeros((tj1 + 1, tj2 + 1, tJ + 1))
        for a in range(tj1 + 1):
            tm1 = 2 * a - tj1
            for b in range(tj2 + 1):
                tm2 = 2 * b - tj2
                tM = tm1 + tm2
                if -tJ <= tM <= tJ:
                    out[a, b, (tM + tJ) // 2] = cg(tj1, tm1, tj2, tm2, tJ, tM)
        return out
    return block


def pw_blocks(cg, j1, j2, J):
    """pywigxjpf's clebsch_gordan_array(j1, j2, J) in both bases, as
    {"complex": f, "real": f}; j integer."""
    import tavrel

    tj = (2 * j1, 2 * j2, 2 * J)
    u = [np.array(tavrel.real_ylm_in_complex_ylm(t // 2), np.complex128) for t in tj]
    u1, u2, uj = u[0].conj(), u[1].conj(), u[2]
    parity = sum(tj) // 2 % 2
    complex_block = pw_cg_block(cg, *tj)

    def real_block():
        # The same transform as tavrel's, one axis at a time.
        x = np.tensordot(u1, complex_block(), axes=(1, 0))
        x = np.tensordot(u2, x, axes=(1, 1))
        x = np.tensordot(uj, x, axes=(1, 2)).transpose(2, 1, 0)
        return np.ascontiguousarray(x.real) if parity == 0 else 1j * x.imag

    return {"complex": complex_block, "real": real_block}


def bench_blocks(reps, pw_cg, log):
    import tavrel

    j1, j2, J = CG_BLOCK
    tj = (2 * j1, 2 * j2, 2 * J)
    name = "cg_block_%d_%d_%d_" % CG_BLOCK
    out = []
    for basis in ("complex", "real"):
        f = lambda basis=basis: tavrel.clebsch_gordan_array(j1, j2, J, basis=basis)  # noqa: E731
        ts, k = time_repeated(f, reps)
        r = rec(name + basis, "tavrel", [1e9 * t for t in ts], "block", calls_per_rep=k,
                elements=int(np.prod([t + 1 for t in tj])), shape=list(f().shape))
        out.append(r)
        log("batch   cg block %-7s tavrel    %10.0f ns/block" % (basis, r["median_ns"]))
        if pw_cg is None:
            continue
        g = pw_blocks(pw_cg, j1, j2, J)[basis]
        ts, k = time_repeated(g, reps)
        p = rec(name + basis, "pywigxjpf", [1e9 * t for t in ts], "block", calls_per_rep=k,
                max_abs_diff=float(np.max(np.abs(g() - f()))))
        out.append(p)
        log("batch   cg block %-7s pywigxjpf %10.0f ns/block" % (basis, p["median_ns"]))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    log = lambda *a: print(*a, flush=True)  # noqa: E731
    rng = np.random.Generator(np.random.PCG64(SEED))
    pw = None
    try:
        # worker.py's set-up: tables up to the largest 2j (that of J = 20),
        # and its composed Clebsch-Gordan.
        pw = worker.Pywigxjpf("cg", 6, 2 * max(CG_BLOCK))
        pw.setup()
        import pywigxjpf

        pw3j = pywigxjpf.wig3jj
    except ImportError as e:
        log("batch: no pywigxjpf (%s)" % e)
        pw = pw3j = None
    recs = []
    recs += bench_3j(rng, args.reps, args.quick, pw3j, log)
    recs += bench_6j(rng, args.reps, log)
    recs += bench_blocks(args.reps, pw and pw.fn, log)
    for r in recs:
        r["quick"] = args.quick
        r["reps"] = args.reps
    with open(args.out, "w") as f:
        json.dump(recs, f)


if __name__ == "__main__":
    main()
