"""Writes the workload files (see common.py) into build/bench/workloads.

They are written once and kept: a stamp of this generator's version and of
the numpy release (whose random streams draw the samples) decides whether
they are still current.  python bench/py/workloads.py [--force]
"""

import json
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402

VERSION = 1
SEED = 20240611
ACC_ROWS = 20000
SAMPLE_6J = 200000
SAMPLE_9J = 100000


def triad(a, b, c):
    """Doubled a, b, c couple (numpy-vectorised)."""
    return ((a + b + c) % 2 == 0) & (np.abs(a - b) <= c) & (c <= a + b)


def all_3j(n):
    """Every valid 3j with 2j < 2n, in the order j1, j2, j3, m1, m2."""
    out = []
    r = np.arange(2 * n)
    for a in r:
        for b in r:
            cs = r[triad(a, b, r)]
            for c in cs:
                m1, m2 = np.meshgrid(np.arange(-a, a + 1, 2), np.arange(-b, b + 1, 2), indexing="ij")
                m1, m2 = m1.ravel(), m2.ravel()
                keep = np.abs(m1 + m2) <= c
                m1, m2 = m1[keep], m2[keep]
                k = len(m1)
                out.append(np.column_stack([np.full(k, a), np.full(k, b), np.full(k, c), m1, m2, -m1 - m2]))
    return np.concatenate(out).astype(np.int32)


def fixed_3j(tj1, tj2, tj3, tm_max):
    rows = []
    for m1 in range(-tm_max, tm_max + 1, 2):
        for m2 in range(-tm_max, tm_max + 1, 2):
            rows.append((tj1, tj2, tj3, m1, m2, -m1 - m2))
    return np.array(rows, dtype=np.int32)


def all_6j(tmax):
    r = np.arange(tmax + 1)
    d, e, f = (x.ravel() for x in np.meshgrid(r, r, r, indexing="ij"))
    out = []
    for a in r:
        for b in r:
            for c in r[triad(a, b, r)]:
                keep = triad(a, e, f) & triad(d, b, f) & triad(d, e, c)
                k = int(keep.sum())
                out.append(np.column_stack([np.full(k, a), np.full(k, b), np.full(k, c),
                                            d[keep], e[keep], f[keep]]))
    return np.concatenate(out).astype(np.int32)


def sample_valid(rng, tmax, arity, valid, want, batch=2000000):
    """want rows drawn uniformly from the valid ones, and the fraction of
    all (tmax+1)^arity tuples that are valid."""
    got, tried, hits = [], 0, 0
    while hits < want:
        x = rng.integers(0, tmax + 1, size=(batch, arity), dtype=np.int32)
        ok = valid(x)
        tried += batch
        hits += int(ok.sum())
        got.append(x[ok])
    return np.concatenate(got)[:want], hits / tried


def valid_6j(x):
    a, b, c, d, e, f = x.T
    return triad(a, b, c) & triad(a, e, f) & triad(d, b, f) & triad(d, e, c)


def valid_9j(x):
    m = x.reshape(-1, 3, 3)
    ok = np.ones(len(x), dtype=bool)
    for i in range(3):
        ok &= triad(m[:, i, 0], m[:, i, 1], m[:, i, 2])
        ok &= triad(m[:, 0, i], m[:, 1, i], m[:, 2, i])
    return ok


def to_cg(rows3j):
    """<j1 m1; j2 m2|J M> with M = -m3: the 3j (j1 j2 J; m1 m2 -M)."""
    a, b, c, m1, m2, m3 = rows3j.T
    return np.column_stack([a, m1, b, m2, c, -m3]).astype(np.int32)


def to_gaunt(rows3j):
    even = np.all(rows3j % 2 == 0, axis=1)
    a, b, c, m1, m2, m3 = rows3j[even].T
    return np.column_stack([a, m1, b, m2, c, m3]).astype(np.int32)


def build():
    rng = np.random.Generator(np.random.PCG64(SEED))
    rows, info = {}, {}
    a = {n: all_3j(n) for n in (8, 12, 20)}
    for n in (8, 12, 20):
        rows["3j_a_N%d" % n] = a[n]
        rows["cg_f_N%d" % n] = to_cg(a[n])
        rows["gaunt_f_N%d" % n] = to_gaunt(a[n])
    b = fixed_3j(600, 200, 500, 20)
    rows["3j_b"] = b
    rows["cg_f_b"] = to_cg(b)
    rows["gaunt_f_b"] = to_gaunt(b)
    rows["6j_c_J10"] = all_6j(20)
    rows["6j_c_J20"], frac = sample_valid(rng, 40, 6, valid_6j, SAMPLE_6J)
    info["6j_c_J20"] = dict(population=round(frac * 41 ** 6))
    rows["9j_d_J4"], frac = sample_valid(rng, 8, 9, valid_9j, SAMPLE_9J)
    info["9j_d_J4"] = dict(population=round(frac * 9 ** 9))
    rows["9j_d_J6"], frac = sample_valid(rng, 12, 9, valid_9j, SAMPLE_9J)
    info["9j_d_J6"] = dict(population=round(frac * 13 ** 9))
    for w in common.WORKLOADS:
        if w["group"] == "e":
            t = 2 * w["j"]
            if w["family"] == "3j":
                rows[w["name"]] = np.array([[t, t, t, 2, -2, 0]], dtype=np.int32)
            else:
                rows[w["name"]] = np.full((1, common.ARITY[w["family"]]), t, dtype=np.int32)
    os.makedirs(common.WORKDIR, exist_ok=True)
    lines = ["# name family arity count file accfile accuracy_count"]
    for w in common.WORKLOADS:
        name, fam = w["name"], w["family"]
        r = np.ascontiguousarray(rows[name], dtype="<i4")
        assert r.shape[1] == common.ARITY[fam], name
        r.tofile(os.path.join(common.WORKDIR, name + ".i32"))
        # In random order, so that any prefix is itself a uniform sample.
        idx = rng.permutation(len(r))[:ACC_ROWS]
        np.ascontiguousarray(r[idx]).tofile(os.path.join(common.WORKDIR, name + ".acc.i32"))
        lines.append("%s %s %d %d %s %s %d" % (name, fam, r.shape[1], len(r), name + ".i32",
                                                name + ".acc.i32", len(idx)))
        info.setdefault(name, {})["max_tj"] = int(r.max())
    with open(os.path.join(common.WORKDIR, "manifest.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(common.WORKDIR, "info.json"), "w") as f:
        json.dump(info, f, indent=1)


def stamp():
    return "%d %s %s" % (VERSION, np.__version__, " ".join(w["name"] for w in common.WORKLOADS))


def ensure(force=False):
    path = os.path.join(common.WORKDIR, "stamp")
    if not force and os.path.exists(path) and open(path).read() == stamp():
        return False
    build()
    with open(path, "w") as f:
        f.write(stamp())
    return True


if __name__ == "__main__":
    made = ensure("--force" in sys.argv)
    print("workloads: %s in %s" % ("written" if made else "current", common.WORKDIR))
