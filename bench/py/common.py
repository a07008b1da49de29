"""Paths, the workload table and the manifest shared by every bench script.

Every workload is a file of little-endian int32 rows, all doubled (2j, 2m),
in the argument order of the C function of its family:

    3j     tj1 tj2 tj3 tm1 tm2 tm3
    6j     tj1 .. tj6
    9j     tj11 .. tj33, row-major
    cg     tj1 tm1 tj2 tm2 tJ tM
    gaunt  tl1 tm1 tl2 tm2 tl3 tm3

Beside it, <name>.acc holds the rows (a seeded random subset) on which
accuracy is measured.  The manifest (manifest.txt, read by the native
benchmark too) has one line per workload: name family arity count file
accfile accuracy_count.
"""

import json
import os

BENCH = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.dirname(BENCH)
BUILD = os.path.join(ROOT, "build", "bench")
WORKDIR = os.path.join(BUILD, "workloads")
REFDIR = os.path.join(BUILD, "ref")
RESULTS = os.path.join(BENCH, "results")
RESULTS_JSON = os.path.join(RESULTS, "results.json")
SINGLES_REF = os.path.join(BENCH, "data", "reference_singles.json")
ORACLE_DIR = os.path.join(ROOT, "tests", "python")

# The earlier commit the large-j timings are measured against, and the 9j
# with nine equal j that is the library's ceiling.
BASE_COMMIT = "120f55c"
LARGEST_9J = 5004
# Parallel jobs of the builds the benchmark makes (the machine is shared).
BUILD_JOBS = 6

# Rows converted at a time, outside the timer.
CHUNK = 8192

ARITY = {"3j": 6, "6j": 6, "9j": 9, "cg": 6, "gaunt": 6}

# Goal classes: "small" compares tavrel C with GSL and tavrel Python with
# pywigxjpf; "large" compares tavrel Python with pywigxjpf and sympy.
SMALL, LARGE = "small", "large"


def _w(name, family, desc, group, goal=None, quick=False, j=None):
    return dict(name=name, family=family, desc=desc, group=group, goal=goal, quick=quick, j=j)


WORKLOADS = [
    _w("3j_a_N8", "3j", "every 3j, all j < 8 (half-integers too), all m", "a", SMALL, True),
    _w("3j_a_N12", "3j", "every 3j, all j < 12, all m", "a", SMALL),
    _w("3j_a_N20", "3j", "every 3j, all j < 20, all m", "a", SMALL),
    _w("3j_b", "3j", "(300 100 250; m1 m2 -m1-m2), |m1|,|m2| <= 10", "b", LARGE, True),
    _w("6j_c_J10", "6j", "every 6j, all j <= 10 (half-integers too)", "c", SMALL),
    _w("6j_c_J20", "6j", "6j, all j <= 20: 200000 drawn uniformly (seeded)", "c", LARGE),
    _w("9j_d_J4", "9j", "9j, all j <= 4: 100000 drawn uniformly (seeded)", "d", SMALL, True),
    _w("9j_d_J6", "9j", "9j, all j <= 6: 100000 drawn uniformly (seeded)", "d", LARGE),
]
for _j in (2, 10, 100, 1000, 5000):
    WORKLOADS.append(_w("3j_e_j%d" % _j, "3j", "(j j j; 1 -1 0), j = %d" % _j, "e",
                        LARGE if _j >= 100 else None, _j <= 100, _j))
for _j in (2, 10, 100, 1000, 5000):
    WORKLOADS.append(_w("6j_e_j%d" % _j, "6j", "{j j j; j j j}, j = %d" % _j, "e",
                        LARGE if _j >= 100 else None, _j <= 100, _j))
for _j in (2, 10, 20, 50):
    WORKLOADS.append(_w("9j_e_j%d" % _j, "9j", "{j j j; j j j; j j j}, j = %d" % _j, "e",
                        None, _j <= 10, _j))
for _n in (8, 12, 20):
    WORKLOADS.append(_w("cg_f_N%d" % _n, "cg", "<j1 m1; j2 m2|J M> over the rows of 3j_a_N%d" % _n,
                        "f", None, _n == 8))
WORKLOADS.append(_w("cg_f_b", "cg", "<300 m1; 100 m2|250 m1+m2>, |m1|,|m2| <= 10", "f", None, True))
for _n in (8, 12, 20):
    WORKLOADS.append(_w("gaunt_f_N%d" % _n, "gaunt",
                        "G(l1 m1, l2 m2, l3 m3) over the integer rows of 3j_a_N%d" % _n,
                        "f", None, _n == 8))
WORKLOADS.append(_w("gaunt_f_b", "gaunt", "G(300 m1, 100 m2, 250 -m1-m2), |m1|,|m2| <= 10",
                    "f", None, True))

BY_NAME = {w["name"]: w for w in WORKLOADS}


def load_manifest():
    path = os.path.join(WORKDIR, "manifest.txt")
    out = {}
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            name, family, arity, count, fname, accname, acc_count = line.split()
            out[name] = dict(name=name, family=family, arity=int(arity), count=int(count),
                             file=os.path.join(WORKDIR, fname),
                             accfile=os.path.join(WORKDIR, accname), acc_count=int(acc_count))
    extra = os.path.join(WORKDIR, "info.json")
    if os.path.exists(extra):
        with open(extra) as f:
            for name, info in json.load(f).items():
                if name in out:
                    out[name].update(info)
    return out


def read_rows(path, arity, start=0, count=None):
    """Rows of a workload file as tuples of ints (standard library only)."""
    from array import array

    a = array("i")
    with open(path, "rb") as f:
        f.seek(start * arity * 4)
        data = f.read(-1 if count is None else count * arity * 4)
    a.frombytes(data)
    return [tuple(a[i:i + arity]) for i in range(0, len(a), arity)]


def iter_chunks(path, arity, chunk=65536):
    """The rows of a workload file, chunk by chunk, as flat int arrays."""
    from array import array

    with open(path, "rb") as f:
        while True:
            data = f.read(chunk * arity * 4)
            if not data:
                return
            a = array("i")
            a.frombytes(data)
            yield a
