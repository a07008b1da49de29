"""The measurements of the Accuracy page: each precision of each family of
the installed library against exact values, in units in the last place.

The exact values come from the test suite's oracles (tests/python/oracle.py
and oracle_coupling.py: the textbook formulas in Python integers and
Fractions, independent of the library); the library is called through
ctypes, so that float and long double results are seen as they are.
"""

import ctypes
import os
import random
import sys

import mpmath

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "python"))

import oracle  # noqa: E402
import oracle_coupling as oc  # noqa: E402

mpmath.mp.prec = 200

ORACLE = {"wigner3j": oracle.wigner3j, "wigner6j": oracle.wigner6j, "wigner9j": oracle.wigner9j,
          "clebsch_gordan": oc.clebsch_gordan, "racah_w": oc.racah_w, "fano_x": oc.fano_x,
          "gaunt": oc.gaunt_sqrt_pi, "gaunt_real": oc.gaunt_real_sqrt_pi}


class _LongDouble(ctypes.c_longdouble):
    """A long double result kept as its bytes (a subclass is not converted)."""


def _long_double_value(raw):
    """The exact value of an x87 extended long double, as an mpf."""
    mant, se = int.from_bytes(bytes(raw)[:8], "little"), int.from_bytes(bytes(raw)[8:10], "little")
    sign, ex = -1 if se >> 15 else 1, se & 0x7FFF
    if ex == 0:
        return mpmath.mpf(0) if mant == 0 else sign * mpmath.ldexp(mant, -16382 - 63)
    return sign * mpmath.ldexp(mant, ex - 16383 - 63)


def long_double_bits():
    if ctypes.sizeof(ctypes.c_longdouble) == 8:
        return 53
    return 64


def families():
    """{name: arity} of the coefficient families, from the extension's table."""
    import tavrel._tavrel

    return {name: len(params) for name, params in tavrel._tavrel.FAMILIES.items()}


def library():
    import tavrel

    lib = ctypes.CDLL(tavrel.get_library())
    for family, n in families().items():
        for suffix, restype in (("_f", ctypes.c_float), ("", ctypes.c_double),
                                ("_l", _LongDouble), ("_cr_f", ctypes.c_float),
                                ("_cr", ctypes.c_double), ("_cr_l", _LongDouble)):
            fn = getattr(lib, family + suffix)
            fn.restype, fn.argtypes = restype, [ctypes.c_int] * n
    return lib


def exact_value(family, args):
    """The exact value as an mpf at 200 bits (the Gaunt ones over sqrt(pi))."""
    want = ORACLE[family](*args)
    if want.sign == 0:
        return mpmath.mpf(0)
    q = want.square
    v = want.sign * mpmath.sqrt(mpmath.mpf(q.numerator) / q.denominator)
    return v / mpmath.sqrt(mpmath.pi) if family.startswith("gaunt") else v


# The least exponent e of a normal number f 2^e, 1/2 <= f < 1, by significand bits.
EMIN = {24: -125, 53: -1021, 64: -16381}


def ulp_error(got, exact, bits):
    """|got - exact| in units in the last place of exact's binade (of the
    subnormal numbers below the normal range)."""
    got = mpmath.mpf(got)
    if exact == 0:
        return 0.0 if got == 0 else float("inf")
    _, e = mpmath.frexp(exact)  # |exact| = f 2^e with 1/2 <= f < 1
    return float(abs(got - exact) / mpmath.ldexp(1, max(e, EMIN[bits]) - bits))


# --- random valid arguments, doubled -------------------------------------


def _third(rng, a, b, top):
    lo, hi = abs(a - b), min(a + b, top)
    return None if lo > hi else lo + 2 * rng.randint(0, (hi - lo) // 2)


def _m(rng, tj):
    return -tj + 2 * rng.randint(0, tj)


def _valid_3j(rng, top, integer=False):
    while True:
        a, b = rng.randint(0, top), rng.randint(0, top)
        if integer:
            a, b = a & ~1, b & ~1
        c = _third(rng, a, b, top)
        if c is None:
            continue
        m1, m2 = _m(rng, a), _m(rng, b)
        if abs(m1 + m2) <= c:
            return a, b, c, m1, m2, -m1 - m2


def _valid_6j(rng, top):
    while True:
        a, b, d = (rng.randint(0, top) for _ in range(3))
        c = _third(rng, a, b, top)
        e = None if c is None else _third(rng, c, d, top)
        if e is None:
            continue
        f = _third(rng, a, e, top)
        if f is not None and abs(b - d) <= f <= b + d and (b + d + f) % 2 == 0:
            return a, b, c, d, e, f


def _valid_9j(rng, top):
    while True:
        t11, t12, t21, t22 = (rng.randint(0, top) for _ in range(4))
        t13, t23 = _third(rng, t11, t12, top), _third(rng, t21, t22, top)
        t31, t32 = _third(rng, t11, t21, top), _third(rng, t12, t22, top)
        if None in (t13, t23, t31, t32):
            continue
        t33 = _third(rng, t13, t23, top)
        if t33 is not None and abs(t31 - t32) <= t33 <= t31 + t32 and (t31 + t32 + t33) % 2 == 0:
            return t11, t12, t13, t21, t22, t23, t31, t32, t33


def _gaunt_args(rng, top):
    while True:
        a, b, c, m1, m2, m3 = _valid_3j(rng, top, integer=True)
        if (a + b + c) % 4 == 0:  # an even l1 + l2 + l3
            return a, m1, b, m2, c, m3


def draw(family, rng, top=40):
    """One random argument tuple of the family whose selection rules hold."""
    if family == "wigner3j":
        return _valid_3j(rng, top)
    if family == "clebsch_gordan":
        a, b, c, m1, m2, m3 = _valid_3j(rng, top)
        return a, m1, b, m2, c, -m3
    if family == "wigner6j":
        return _valid_6j(rng, top // 2)
    if family == "racah_w":
        a, b, c, d, e, f = _valid_6j(rng, top // 2)
        return a, b, e, d, c, f
    if family in ("wigner9j", "fano_x"):
        return _valid_9j(rng, top // 4)
    if family == "gaunt":
        return _gaunt_args(rng, top)
    if family != "gaunt_real":
        raise KeyError(f"no draws for the family {family}")
    while True:  # signs with an even number of sine types
        a, m1, b, m2, c, m3 = _gaunt_args(rng, top)
        ms = [rng.choice((1, -1)) * abs(m) for m in (m1, m2, m3)]
        if sum(m < 0 for m in ms) % 2 == 0:
            return a, ms[0], b, ms[1], c, ms[2]


PRECISIONS = ("float", "python float", "double", "long double", "cr float", "cr double",
              "cr long double")


def worst_errors(cases, seed=2026):
    """{family: (cases, {precision: worst ulp error})} over random valid
    arguments: the C functions in float, double and long double, the
    Python functions' precision='float' (the double result rounded to
    float), and the correctly rounded C functions in the three precisions."""
    lib = library()
    ld_bits = long_double_bits()
    out = {}
    for family in families():
        rng = random.Random("%d:%s" % (seed, family))
        worst = dict.fromkeys(PRECISIONS, 0.0)
        for _ in range(cases):
            args = draw(family, rng)
            exact = exact_value(family, args)
            d = getattr(lib, family)(*args)

            def call(suffix):
                return getattr(lib, family + suffix)(*args)

            got = {"float": (call("_f"), 24),
                   "python float": (float(ctypes.c_float(d).value), 24),
                   "double": (d, 53),
                   "long double": (_long_double_value(call("_l")), ld_bits),
                   "cr float": (call("_cr_f"), 24),
                   "cr double": (call("_cr"), 53),
                   "cr long double": (_long_double_value(call("_cr_l")), ld_bits)}
            for prec, (value, bits) in got.items():
                worst[prec] = max(worst[prec], ulp_error(value, exact, bits))
        out[family] = (cases, worst)
    return out


def print_accuracy_table(cases):
    """The table of worst errors, as reStructuredText."""
    rows = worst_errors(cases)
    print(".. list-table::")
    print("   :header-rows: 1")
    print()
    header = [("family", "cases", "float", "double", "long double", "Python float",
               "float, nearest", "double, nearest", "long double, nearest")]
    body = [("``%s``" % f, str(n)) + tuple("%.2f" % w[p] for p in (
        "float", "double", "long double", "python float", "cr float", "cr double",
        "cr long double")) for f, (n, w) in rows.items()]
    for cells in header + body:
        print("   * - " + cells[0])
        for c in cells[1:]:
            print("     - " + c)
    print()


def _even(rng, lo, hi):
    """A random even integer in [lo, hi] (lo and hi even)."""
    return lo + 2 * rng.randint(0, (hi - lo) // 2)


def error_against_j(js, per_j, seed=7):
    """For each j of js, the worst errors of the double, float and correctly
    rounded double results over per_j random 3j and 6j symbols of integer
    momenta between j/2 and j (random projections):
    {family: [(double, float, correctly rounded double), ...]}."""
    lib = library()
    rng = random.Random(seed)
    result = {"wigner3j": [], "wigner6j": []}
    for j in js:
        lo, hi = 2 * (j // 2), 2 * j  # doubled
        worst = {"wigner3j": [0.0, 0.0, 0.0], "wigner6j": [0.0, 0.0, 0.0]}
        for _ in range(per_j):
            while True:
                a, b = _even(rng, lo, hi), _even(rng, lo, hi)
                c = _even(rng, max(abs(a - b), lo), min(a + b, hi))
                d, e, f = (_even(rng, lo, hi) for _ in range(3))
                six = (a, b, c, d, e, f)
                if all(oracle.triad(*t) for t in oracle._6j_triads(*six)):
                    break
            m1 = _even(rng, -a, a)
            m2 = _even(rng, max(-b, -c - m1), min(b, c - m1))
            for family, args, exact in (
                    ("wigner3j", (a, b, c, m1, m2, -m1 - m2), oracle.wigner3j_big),
                    ("wigner6j", six, oracle.wigner6j_big)):
                big = exact(*args)
                if not big.sign:
                    continue
                v = big.sign * mpmath.sqrt(mpmath.mpf(big.num) / big.den)
                w = worst[family]
                w[0] = max(w[0], ulp_error(getattr(lib, family)(*args), v, 53))
                w[1] = max(w[1], ulp_error(getattr(lib, family + "_f")(*args), v, 24))
                w[2] = max(w[2], ulp_error(getattr(lib, family + "_cr")(*args), v, 53))
        for family in result:
            result[family].append(tuple(worst[family]))
    return result
