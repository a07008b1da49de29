"""Small symbols from Python, tavrel against pywigxjpf, in one process with
the two taking turns:

    python smallj.py --out FILE [--reps R] [--rows FILE] [--c-loop SO]

- scalar_3j: a Python loop over tavrel.wigner3j on 100,000 valid 3j drawn
  uniformly (seeded, with replacement) from all those with j <= 10,
  half-integers included (arguments as ints, or floats such as 1.5); the
  same loop with rounding='nearest' where the keyword exists; pywigxjpf's
  wig3jj looped over the same symbols (doubled ints); and
  tavrel.batch.wigner3j on one thread over them, as float64 arrays of j
  and m, per symbol; with --c-loop, a plain C loop (bench/native/loop.c)
  over the package's own C wigner3j on the same symbols, as doubled int32
  rows: the C function's time in this process.
- cg_block_complex, cg_block_real: tavrel.clebsch_gordan_array(10, 10, 20)
  in both bases against pywigxjpf element by element (batch_bench.py's
  composition), per block.

The process runs on one core, the one it starts on, so that everything
it times (the batch's helper thread too) shares that core.  Each
repetition takes one sample of every measurement, starting from a
different one each time; a sample's process CPU time and wall time are
recorded (ns per symbol, or per block).  With --rows, only writes the 3j
rows (doubled int32, six a row) for the native side to time the same
symbols, and exits.
"""

import argparse
import json
import os
import sys
import time

# One core for everything, numpy's BLAS included (the real-basis blocks
# are tensor products), so that the process's CPU time is one core's.
for _v in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_v, "1")

import numpy as np  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import batch_bench  # noqa: E402

SEED = 20261231
N_SCALAR = 10**5


def rows_3j():
    rng = np.random.Generator(np.random.PCG64(SEED))
    rows, population = batch_bench.sample_3j(rng, 20, N_SCALAR)
    return np.ascontiguousarray(rows, np.int32), population


def sample(f, per, k=1):
    """One sample of k calls of f: (CPU, wall) per unit, in ns."""
    c, w = time.process_time_ns(), time.perf_counter_ns()
    for _ in range(k):
        f()
    return ((time.process_time_ns() - c) / (k * per), (time.perf_counter_ns() - w) / (k * per))


def calls_for(f, target=0.05):
    """How many calls of f last about target seconds."""
    f()
    t = time.perf_counter()
    f()
    return max(1, int(target / max(time.perf_counter() - t, 1e-9)))


def takes_rounding(f, args):
    try:
        f(*args, rounding="nearest")
        return True
    except TypeError:
        return False


def pin_to_one_core():
    """Keep the process, and the threads it starts, on the core it runs on
    now (field 39 of /proc/self/stat); the core, or None where unknown."""
    try:
        with open("/proc/self/stat") as f:
            cpu = int(f.read().rsplit(")", 1)[1].split()[36])
        os.sched_setaffinity(0, {cpu})
        return cpu
    except (OSError, ValueError, IndexError, AttributeError):
        return None


def c_loop(path, rows):
    """A call of the C loop over the package's wigner3j on rows, or None."""
    import ctypes

    import tavrel

    lib = ctypes.CDLL(os.path.join(os.path.dirname(tavrel.__file__), "lib", "libtavrel.so.0"))
    loop = ctypes.CDLL(path).bench_loop_3j
    loop.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p]
    loop.restype = None
    fn = ctypes.cast(lib.wigner3j, ctypes.c_void_p).value
    out = np.empty(len(rows))
    return lambda: loop(fn, rows.ctypes.data, len(rows), out.ctypes.data)


def measurements(pw3j, pw_cg, loop_path):
    """{name: (callable, units per call, lib, group)} of everything timed."""
    import tavrel
    import tavrel.batch

    rows, population = rows_3j()
    n = len(rows)
    args = [tuple(int(t) // 2 if t % 2 == 0 else t / 2 for t in r) for r in rows]
    cols = batch_bench.columns(rows)
    f = tavrel.wigner3j
    m = {}

    def scalar():
        for a in args:
            f(*a)

    m["scalar_3j/tavrel"] = scalar
    if takes_rounding(f, args[0]):
        def nearest():
            for a in args:
                f(*a, rounding="nearest")

        m["scalar_3j/tavrel_nearest"] = nearest
    m["scalar_3j/tavrel_batch_t1"] = lambda: tavrel.batch.wigner3j(*cols, threads=1)
    if loop_path:
        m["scalar_3j/tavrel_c"] = c_loop(loop_path, rows)
    if pw3j is not None:
        targs = [tuple(int(t) for t in r) for r in rows]

        def pw():
            for a in targs:
                pw3j(*a)

        m["scalar_3j/pywigxjpf"] = pw
    j1, j2, J = batch_bench.CG_BLOCK
    pw = batch_bench.pw_blocks(pw_cg, j1, j2, J) if pw_cg is not None else {}
    for basis in ("complex", "real"):
        m["cg_block_%s/tavrel" % basis] = (
            lambda basis=basis: tavrel.clebsch_gordan_array(j1, j2, J, basis=basis))
        if basis in pw:
            m["cg_block_%s/pywigxjpf" % basis] = pw[basis]
    per = {k: (n if k.startswith("scalar_3j/") else 1) for k in m}
    info = dict(symbols=n, population=population,
                half_integer_rows=int(np.any(rows[:, :3] % 2, axis=1).sum()))
    checks = check(f, args, cols, m, pw)
    return m, per, info, checks


def check(f, args, cols, m, pw):
    """The values behind the timings, compared outside the timers."""
    import tavrel
    import tavrel.batch

    ref = np.array([f(*a) for a in args])
    out = dict(batch_differs=int(np.sum(tavrel.batch.wigner3j(*cols, threads=1) != ref)))
    if "scalar_3j/tavrel_nearest" in m:
        near = np.array([f(*a, rounding="nearest") for a in args])
        out["nearest_differs"] = int(np.sum(near != ref))
    j1, j2, J = batch_bench.CG_BLOCK
    for basis, g in pw.items():
        out["block_max_abs_diff_" + basis] = float(np.max(np.abs(
            g() - tavrel.clebsch_gordan_array(j1, j2, J, basis=basis))))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--reps", type=int, default=11)
    ap.add_argument("--out")
    ap.add_argument("--rows", help="write the 3j rows to this file and exit")
    ap.add_argument("--c-loop", help="the shared object of bench/native/loop.c")
    a = ap.parse_args()
    if a.rows:
        rows_3j()[0].tofile(a.rows)
        return
    log = lambda *x: print(*x, flush=True)  # noqa: E731
    pw3j = pw_cg = None
    try:
        import worker

        # worker.py's set-up: tables up to the largest 2j (that of J = 20),
        # and its composed Clebsch-Gordan.
        pw = worker.Pywigxjpf("cg", 6, 2 * max(batch_bench.CG_BLOCK))
        pw.setup()
        import pywigxjpf

        pw3j, pw_cg = pywigxjpf.wig3jj, pw.fn
    except ImportError as e:
        log("smallj: no pywigxjpf (%s)" % e)
    core = pin_to_one_core()
    m, per, info, checks = measurements(pw3j, pw_cg, a.c_loop)
    info["core"] = core
    names = list(m)
    k = {name: (1 if per[name] > 1 else calls_for(m[name])) for name in names}
    for name in names:
        m[name]()  # warm-up
    samples = {name: [] for name in names}
    for r in range(a.reps):
        for i in range(len(names)):
            name = names[(i + r) % len(names)]
            samples[name].append(sample(m[name], per[name], k[name]))
    out = dict(mode="smallj_py", info=info, checks=checks, reps=a.reps, results={})
    for name in names:
        cpu = [s[0] for s in samples[name]]
        wall = [s[1] for s in samples[name]]
        out["results"][name] = dict(cpu_ns=cpu, wall_ns=wall, calls_per_sample=k[name],
                                    unit="symbol" if per[name] > 1 else "block")
        log("smallj  %-28s %10.1f ns" % (name, sorted(cpu)[len(cpu) // 2]))
    with open(a.out, "w") as f:
        json.dump(out, f)


if __name__ == "__main__":
    main()
