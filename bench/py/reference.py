"""Exact reference values, from the test oracle (tests/python/oracle.py and
oracle_coupling.py), and the error in ulp of a library's results.

The oracle gives each value as a sign and an exact square.  That is kept as
sign * M * 2^-k with a 160-bit M (about 2^-100 ulp of a double away from
the exact value), cached per workload under build/bench/ref; the slow large
single symbols are also kept in bench/data/reference_singles.json, so that a
new machine need not spend minutes on them.
"""

import json
import math
import os
import sys
from fractions import Fraction
from math import isqrt
from multiprocessing import Pool

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

sys.path.insert(0, common.ORACLE_DIR)
import oracle  # noqa: E402
import oracle_coupling  # noqa: E402

BITS = 160
_EXACT = {
    "3j": oracle.wigner3j,
    "6j": oracle.wigner6j,
    "9j": oracle.wigner9j,
    "cg": oracle_coupling.clebsch_gordan,
    "gaunt": oracle_coupling.gaunt_sqrt_pi,  # sqrt(pi) times the coefficient
}


def _approx(root):
    if root.sign == 0:
        return [0, "0", 0]
    num, den = root.square.numerator, root.square.denominator
    e2 = (num.bit_length() - den.bit_length()) // 2
    k = BITS - e2
    m = isqrt((num << (2 * k)) // den) if k >= 0 else isqrt(num // (den << (-2 * k)))
    return [root.sign, "%x" % m, k]


def _exact_job(job):
    family, row = job
    return _approx(_EXACT[family](*row))


def to_root(ref):
    sign, m, k = ref
    if sign == 0:
        return oracle.ZERO
    m = int(m, 16)
    sq = Fraction(m * m, 1 << (2 * k)) if k >= 0 else Fraction((m * m) << (-2 * k))
    return oracle.SignedRoot(sign, sq)


def _key(family, row):
    return "%s:%s" % (family, ",".join(map(str, row)))


def _load(path):
    if os.path.exists(path):
        with open(path) as f:
            return json.load(f)
    return {}


def precompute(entries, jobs=None, log=print):
    """Fills the caches of the workloads (manifest entries, with the rows
    under "rows") in one pool, the slowest first."""
    singles = _load(common.SINGLES_REF)
    caches, todo = {}, {}
    for w in entries:
        path = os.path.join(common.REFDIR, w["name"] + ".json")
        cache = caches[w["name"]] = _load(path)
        for r in w["rows"]:
            k = _key(w["family"], r)
            if k not in cache:
                if k in singles:
                    cache[k] = singles[k]
                else:
                    todo[k] = (w["family"], r)
    if todo:
        jobs = jobs or os.cpu_count()
        log("  exact values: %d symbols on %d processes" % (len(todo), jobs))
        # Largest arguments first, so the long single symbols start at once.
        items = sorted(todo.items(), key=lambda kv: -sum(kv[1][1]))
        with Pool(jobs) as pool:
            got = dict(zip((k for k, _ in items),
                           pool.imap(_exact_job, (j for _, j in items), chunksize=16)))
        new_singles = False
        for w in entries:
            cache = caches[w["name"]]
            for r in w["rows"]:
                k = _key(w["family"], r)
                if k in got:
                    cache[k] = got[k]
                    if len(w["rows"]) == 1:
                        singles[k], new_singles = got[k], True
        if new_singles:
            os.makedirs(os.path.dirname(common.SINGLES_REF), exist_ok=True)
            with open(common.SINGLES_REF, "w") as f:
                json.dump(singles, f, indent=0, sort_keys=True)
    os.makedirs(common.REFDIR, exist_ok=True)
    for w in entries:
        with open(os.path.join(common.REFDIR, w["name"] + ".json"), "w") as f:
            json.dump(caches[w["name"]], f)
    return {w["name"]: [caches[w["name"]][_key(w["family"], r)] for r in w["rows"]]
            for w in entries}


def error_stats(family, refs, values):
    """Largest error in ulp over the values (None where not computed), with
    the counts of non-finite results, wrong signs and non-zero results for
    an exact zero."""
    worst, n, nonfinite, wrong_sign, spurious, worst_row = 0.0, 0, 0, 0, 0, None
    over_pi = family == "gaunt"
    for i, (ref, v) in enumerate(zip(refs, values)):
        if v is None:
            continue
        n += 1
        if not math.isfinite(v):
            nonfinite += 1
            continue
        if ref[0] == 0:
            if v != 0:
                spurious += 1
            continue
        if (v > 0) - (v < 0) != ref[0]:
            wrong_sign += 1
            continue
        e = oracle_coupling.ulp_error(Fraction(v), to_root(ref), 53, over_sqrt_pi=over_pi)
        if e > worst:
            worst, worst_row = e, i
    return dict(max_ulp=worst, checked=n, nonfinite=nonfinite, wrong_sign=wrong_sign,
                nonzero_for_zero=spurious, worst_index=worst_row)
