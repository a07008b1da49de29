"""The library's limit test is exact: <family>_exceeds_limits is non-zero for
precisely the arguments on which the plain C call ends the process.

Each case runs in a forked child of a fresh worker interpreter, so an abort
costs one fork rather than one interpreter.  The cases are seeded random
arguments straddling the table limits, invalid ones, far-out ones and a
few small ones.
"""

import concurrent.futures
import ctypes
import json
import math
import os
import signal
import subprocess
import sys

import pytest

import tavrel
from conftest import (BASE_SEED, COEFFICIENTS, MAX_FACTORIAL_ARG, PRIME_SIEVE_LIMIT, TestRandom,
                      for_every_family)
from support import triangle

ARITY = dict(COEFFICIENTS)

INT_MAX = 2**31 - 1

# Loads the library, then evaluates each case of stdin in a forked child and
# prints one JSON line per case: [index, how, value, stderr of the child].
WORKER = r"""
import ctypes, json, os, resource, struct, sys
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # an abort must not dump core
lib = ctypes.CDLL(sys.argv[1])
for index, name, args in json.load(sys.stdin):
    fn = getattr(lib, name)
    fn.restype = ctypes.c_double
    fn.argtypes = [ctypes.c_int] * len(args)
    out_r, out_w = os.pipe()
    err_r, err_w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.dup2(err_w, 2)
        value = fn(*args)
        os.write(out_w, struct.pack("d", value))
        os._exit(0)
    os.close(out_w)
    os.close(err_w)
    _, status = os.waitpid(pid, 0)
    raw = os.read(out_r, 8)
    err = os.read(err_r, 65536).decode(errors="replace")
    os.close(out_r)
    os.close(err_r)
    if os.WIFSIGNALED(status):
        how = -os.WTERMSIG(status)
    else:
        how = os.WEXITSTATUS(status)
    value = struct.unpack("d", raw)[0] if len(raw) == 8 else None
    print(json.dumps([index, how, value, err]), flush=True)
"""


# --- argument generators, all in doubled units --------------------------


def composition(rng, total):
    x, y = sorted((rng.randint(0, total), rng.randint(0, total)))
    return x, y - x, total - y


def triad(rng, half_sum, shape=None):
    """Three doubled j in triangle with tj1 + tj2 + tj3 = 2 * half_sum, in
    random order; shape 'small' makes one of them at most 4, 'large' one of
    them at least half_sum - 4."""
    a, b, c = composition(rng, half_sum)
    if shape == "small":
        a, b = rng.randint(0, 2), rng.randint(0, 2)
        c = half_sum - a - b
    elif shape == "large":
        c = rng.randint(0, min(4, half_sum))
        a = rng.randint(0, half_sum - c)
        b = half_sum - c - a
    t = [b + c, a + c, a + b]
    rng.shuffle(t)
    return t


def projection(rng, tj):
    return rng.randrange(-tj, tj + 1, 2)


def near(rng, tj):
    """A doubled j within a few units of tj that keeps its parity."""
    return max(0, tj + rng.randrange(-4, 5, 2))


def perturb(rng, args):
    """Usually args; sometimes one entry nudged, mostly breaking a rule."""
    args = list(args)
    if rng.random() < 0.2:
        i = rng.randrange(len(args))
        args[i] += rng.choice((-2, -1, 1, 2))
    return args


def gen_3j(rng):
    J = rng.randint(MAX_FACTORIAL_ARG - 10, MAX_FACTORIAL_ARG + 5)
    tj = triad(rng, J, rng.choice(("small", "small", "large", None)))
    if rng.random() < 0.3:
        tm = [0, 0, 0]
    else:
        for _ in range(50):
            tm1, tm2 = projection(rng, tj[0]), projection(rng, tj[1])
            if abs(tm1 + tm2) <= tj[2]:
                break
        tm = [tm1, tm2, -tm1 - tm2]
    return perturb(rng, tj + tm)


def gen_clebsch_gordan(rng):
    tj1, tj2, tj3, tm1, tm2, tm3 = gen_3j(rng)
    return [tj1, tm1, tj2, tm2, tj3, -tm3]


def gen_6j(rng):
    """{j1 j2 j3; j4 j5 j6} with one small j, so that the Racah sum is short
    while its largest factorial passes the limit or not."""
    J = rng.randint(MAX_FACTORIAL_ARG - 12, MAX_FACTORIAL_ARG + 2)
    tj1, tj2, tj3 = triad(rng, J)
    tj4 = rng.randint(0, 6)
    tj5 = max(0, tj3 + rng.randrange(-tj4, tj4 + 1, 2))
    tj6 = max(0, tj2 + rng.randrange(-tj4, tj4 + 1, 2))
    cols = [[tj1, tj4], [tj2, tj5], [tj3, tj6]]
    rng.shuffle(cols)
    flip = rng.choice(((0, 1), (0, 2), (1, 2), None))  # swap top and bottom in two columns
    if flip:
        for c in flip:
            cols[c].reverse()
    return perturb(rng, [c[0] for c in cols] + [c[1] for c in cols])


def gen_racah_w(rng):
    a1, a2, a3, a4, a5, a6 = gen_6j(rng)  # W(j1 j2 J j3; j12 j23) = {j1 j2 j12; j3 J j23}
    return [a1, a2, a5, a4, a3, a6]


def gen_9j(rng):
    """{A B s1; C D s2; s3 s4 s5} with small s, rows and columns shuffled:
    few x values and short 6j sums, with factorials around the limit from
    the large triads or from the x range."""
    for _ in range(1000):
        s = [rng.randint(0, 4) for _ in range(5)]
        A = rng.randint(MAX_FACTORIAL_ARG - 12, MAX_FACTORIAL_ARG + 4)
        B = max(0, A + rng.randrange(-s[0], s[0] + 1, 2))
        C = max(0, A + rng.randrange(-s[2], s[2] + 1, 2))
        D = max(0, B + rng.randrange(-s[3], s[3] + 1, 2))
        m = [[A, B, s[0]], [C, D, s[1]], [s[2], s[3], s[4]]]
        if all(triangle(*r) for r in m) and all(triangle(*c) for c in zip(*m)):
            break
    rows = [0, 1, 2]
    cols = [0, 1, 2]
    rng.shuffle(rows)
    rng.shuffle(cols)
    m = [[m[r][c] for c in cols] for r in rows]
    if rng.random() < 0.5:
        m = [list(c) for c in zip(*m)]
    return perturb(rng, [x for r in m for x in r])


def gen_gaunt(rng, real=False):
    # l1 + l2 + l3 straddles the factorial limit; a large l near 10006 ... 10009
    # passes the factor limit 2l + 1 <= 20011 alone.
    S = 2 * rng.randint((MAX_FACTORIAL_ARG - 12) // 2, (MAX_FACTORIAL_ARG + 4) // 2)
    l = triad(rng, S // 2, rng.choice(("small", "large", "large", None)))  # l1 + l2 + l3 = S
    if rng.random() < 0.4:
        m = [0, 0, 0]
    elif real:
        a, b = projection(rng, 2 * l[0]) // 2, projection(rng, 2 * l[1]) // 2
        c = rng.choice((abs(a) + abs(b), abs(abs(a) - abs(b))))
        c = min(c, l[2]) * rng.choice((1, -1))
        m = [a, b, c]
    else:
        for _ in range(50):
            a, b = projection(rng, 2 * l[0]) // 2, projection(rng, 2 * l[1]) // 2
            if abs(a + b) <= l[2]:
                break
        m = [a, b, -a - b]
    args = [2 * l[0], 2 * m[0], 2 * l[1], 2 * m[1], 2 * l[2], 2 * m[2]]
    if rng.random() < 0.15:  # odd doubled values: not integer degrees or orders
        args[rng.randrange(6)] += 1
    return args


def small(rng, n):
    """Small doubled arguments, mostly breaking some rule; all inside."""
    return [rng.randint(0, 8) for _ in range(n)]


def far(rng, n):
    """Arguments up to the int range: mostly invalid, some valid and far over."""
    big = rng.choice((INT_MAX, INT_MAX - 1, 2**30, 10**6, 3 * MAX_FACTORIAL_ARG))
    args = [rng.choice((0, 1, 2, big, big - 1, big - 2)) for _ in range(n)]
    return args


GENERATORS = for_every_family({
    "wigner3j": gen_3j,
    "wigner6j": gen_6j,
    "wigner9j": gen_9j,
    "clebsch_gordan": gen_clebsch_gordan,
    "racah_w": gen_racah_w,
    "fano_x": gen_9j,
    "gaunt": gen_gaunt,
    "gaunt_real": lambda rng: gen_gaunt(rng, real=True),
})

# Near-limit cases per family: the 6j family costs up to ~0.1 s a case.
NEAR = {"wigner6j": 40, "racah_w": 30, "wigner9j": 60, "fano_x": 30}

# Fixed cases where the limit is reached in a less common way.
FIXED = {
    "wigner3j": [
        [20018, 20018, 0, 0, 0, 0],  # J + 1 = 20019
        [20020, 20020, 0, 0, 0, 0],  # J + 1 = 20021
        [20020, 20020, 2, 0, 0, 0],  # odd J with zero projections: 0 before any factorial
        [INT_MAX, INT_MAX, 0, 1, -1, 0],
    ],
    "wigner6j": [
        [10008] * 6,
        [10010] * 6,
        [10009] * 6,
        [19553, 16350, 4133, 16348, 19557, 6],  # triads inside, the Racah sum beyond
    ],
    "racah_w": [[19553, 16350, 19557, 16348, 4133, 6]],  # the same 6j
    # Triads inside, the factorials of the x range beyond; then one just inside.
    "wigner9j": [[20016, 20018, 4, 20016, 20018, 4, 2, 0, 2], [20014, 20016, 4, 20014, 20016, 4, 2, 0, 2]],
    "fano_x": [[20016, 20018, 4, 20016, 20018, 4, 2, 0, 2], [20014, 20016, 4, 20014, 20016, 4, 2, 0, 2]],
    "gaunt": [
        [10010, 0, 10008, 0, 20018, 0],  # 2l + 1 = 20019: the factor limit alone
        [10002, 0, 10000, 0, 20002, 0],  # 2l + 1 = 20003: inside both
        [20020, 0, 20020, 0, 20020, 0],  # both limits: the factorial one is reported
    ],
    "gaunt_real": [
        [10010, 2, 10008, -2, 20018, 0],  # an odd number of sine types: 0 before any limit
        [10010, 2, 10008, 2, 20018, 4],  # 2l + 1 = 20019: the factor limit alone
        [10002, 2, 10000, -2, 20002, -4],  # inside both, non-zero
        [20020, 0, 20020, 0, 20020, 0],  # both limits: the factorial one is reported
    ],
}


def cases(family, rng):
    """(kind, doubled arguments) pairs."""
    n = ARITY[family]
    out = [("fixed", list(a)) for a in FIXED.get(family, [])]
    out += [("near", GENERATORS[family](rng)) for _ in range(NEAR.get(family, 60))]
    out += [("small", small(rng, n)) for _ in range(5)]
    out += [("far", far(rng, n)) for _ in range(10)]
    return out


# --- the run --------------------------------------------------------------


def verdict_fn(lib, family):
    fn = getattr(lib, family + "_exceeds_limits")
    fn.restype = ctypes.c_int
    fn.argtypes = [ctypes.c_int] * ARITY[family]
    return fn


def run_worker(batch):
    proc = subprocess.run(
        [sys.executable, "-c", WORKER, tavrel.get_library()],
        input=json.dumps(batch),
        capture_output=True,
        text=True,
        timeout=240,
    )
    assert proc.returncode == 0, "worker failed: %s" % proc.stderr[-2000:]
    return [json.loads(line) for line in proc.stdout.splitlines()]


@pytest.fixture(scope="module")
def outcomes():
    """family -> list of (kind, args, verdict, how, value, stderr)."""
    lib = ctypes.CDLL(tavrel.get_library())
    rng = TestRandom(BASE_SEED ^ 0x5EED11)
    table = []
    for family in ARITY:
        for kind, args in cases(family, rng):
            table.append((family, kind, args, verdict_fn(lib, family)(*args)))
    work = [[i, family, args] for i, (family, _, args, _) in enumerate(table)]
    # Interleaved so that each worker gets a mix of cheap and costly cases.
    nworkers = max(2, min(16, os.cpu_count() or 2))
    batches = [work[k::nworkers] for k in range(nworkers)]
    results = {}
    with concurrent.futures.ThreadPoolExecutor(nworkers) as pool:
        for lines in pool.map(run_worker, batches):
            for index, how, value, err in lines:
                results[index] = (how, value, err)
    assert len(results) == len(table)
    by_family = {}
    for i, (family, kind, args, verdict) in enumerate(table):
        by_family.setdefault(family, []).append((kind, args, verdict) + results[i])
    return by_family


LIMIT_NAMES = {1: "MAX_FACTORIAL_ARG=%d" % MAX_FACTORIAL_ARG, 2: "PRIME_SIEVE_LIMIT=%d" % PRIME_SIEVE_LIMIT}


@pytest.mark.parametrize("family", sorted(ARITY))
def test_exceeds_limits_is_exact(outcomes, family):
    wrong = []
    for _, args, verdict, how, value, err in outcomes[family]:
        if verdict == 0:
            ok = how == 0 and value is not None and math.isfinite(value)
        else:
            ok = (
                verdict in LIMIT_NAMES
                and how == -signal.SIGABRT
                and "libtavrel: " in err
                and LIMIT_NAMES[verdict] in err
            )
        if not ok:
            wrong.append("%s%s: exceeds_limits %d, child %s value %r stderr %r"
                         % (family, tuple(args), verdict, how, value, err.strip()))
    assert not wrong, "\n".join(wrong[:20])


@pytest.mark.parametrize("family", sorted(ARITY))
def test_cases_reach_both_sides(outcomes, family):
    # Guards the table of cases: all on one side it would prove nothing.  The
    # fixed cases reach every side by construction, so that the guard holds
    # whatever the seed; the random ones add to them.
    near = [(v, value) for kind, _, v, _, value, _ in outcomes[family]
            if kind in ("near", "fixed")]
    verdicts = {v for v, _ in near}
    wanted = {0, 1, 2} if family.startswith("gaunt") else {0, 1}
    assert wanted <= verdicts
    assert any(v == 0 and value for v, value in near), "no non-zero value just inside the limit"


def six_j_triads_inside(t):
    sums = ((t[0] + t[1] + t[2]), (t[0] + t[4] + t[5]), (t[3] + t[1] + t[5]), (t[3] + t[4] + t[2]))
    return max(sums) // 2 + 1 <= MAX_FACTORIAL_ARG


def nine_j_triads_inside(t):
    m = [t[0:3], t[3:6], t[6:9]]
    sums = [sum(r) for r in m] + [sum(c) for c in zip(*m)]
    return max(sums) // 2 + 1 <= MAX_FACTORIAL_ARG


@pytest.mark.parametrize("family, triads_inside", [("wigner6j", six_j_triads_inside),
                                                    ("wigner9j", nine_j_triads_inside)])
def test_limit_is_crossed_inside_the_sum(outcomes, family, triads_inside):
    # Symbols whose triangle factorials all fit but whose summation range
    # needs a larger one: a test of the triads alone would miss them.
    crossing = [a for _, a, v, *_ in outcomes[family] if v == 1 and triads_inside(a)]
    assert crossing, "the cases never cross the limit inside the sum"
