"""The long run of test_differential.py over a process pool, and the rerun
of single cases.

    python tests/python/differential_long.py [--cases N] [--seed S] [--jobs J]
    python tests/python/differential_long.py --seed S --case FAMILY:INDEX

The first runs cases 0..N-1 of every family (N = 125000 by default: a
million cases), prints per family the cases, the exact zeros among them and
the worst ulp error per precision with its case, and exits 1 if any case
failed.  The second checks one case and prints its arguments and values.
The library comes from the tavrel package or TAVREL_LIBRARY, as for pytest.
"""

import argparse
import multiprocessing
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import conftest  # noqa: E402
import test_differential as td  # noqa: E402

CHUNK = 2500
_DIFF = None


def _start_worker():
    global _DIFF
    _DIFF = td.Differential(conftest.load_library())


def _run_chunk(job):
    family, seed, start, stop = job
    failures = []
    tally = td.run_cases(_DIFF, family, seed, start, stop, failures)
    return family, tally, failures[:5], len(failures)


def run_one(seed, which):
    family, _, index = which.partition(":")
    if family not in td.FAMILIES or not index.isdigit():
        raise SystemExit("--case wants FAMILY:INDEX with FAMILY one of " + ", ".join(td.FAMILIES))
    index = int(index)
    args = td.case_args(seed, family, index)
    diff = td.Differential(conftest.load_library())
    print("%s case %d, seed %d: %s%r" % (family, index, seed, family, args))
    print("oracle: %r" % (td.ORACLE[family](*args),))
    try:
        errors = diff.check(family, args)
    except td.CaseFailure as e:
        print("FAILED: %s" % e)
        return 1
    print("ulp errors: " + ", ".join("%s %.3g" % (p, float(e)) for p, e in errors.items()))
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--cases", type=int, default=125000, help="cases per family")
    ap.add_argument("--seed", type=lambda s: int(s, 0), default=conftest.BASE_SEED)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--family", action="append", choices=td.FAMILIES,
                    help="only these families (repeatable)")
    ap.add_argument("--case", help="check the one case FAMILY:INDEX")
    opt = ap.parse_args()
    if opt.case:
        return run_one(opt.seed, opt.case)

    families = opt.family or td.FAMILIES
    # The costly families first, so that the pool drains evenly.
    order = sorted(families, key=lambda f: f not in ("wigner9j", "fano_x", "gaunt_real"))
    jobs = [(f, opt.seed, s, min(s + CHUNK, opt.cases))
            for f in order for s in range(0, opt.cases, CHUNK)]
    print("seed %d, %d cases per family, %d processes" % (opt.seed, opt.cases, opt.jobs), flush=True)
    began = time.time()
    totals = {f: td.Tally() for f in families}
    failed = 0
    with multiprocessing.Pool(opt.jobs, initializer=_start_worker) as pool:
        for family, tally, failures, n_failed in pool.imap_unordered(_run_chunk, jobs):
            totals[family].merge(tally)
            failed += n_failed
            for msg in failures:
                print("FAILED " + msg, flush=True)
    all_cases = 0
    for family in families:
        t = totals[family]
        all_cases += t.cases
        print("%-15s %8d cases (%d zero), worst ulp: %s" % (family, t.cases, t.zeros, t.summary()))
        for prec, (err, where) in t.worst.items():
            if where:
                print("    %-12s %.2f at case %d %r" % (prec, float(err), where[0], where[1]))
    print("%d cases checked, %d failed, %.0f s" % (all_cases, failed, time.time() - began))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
