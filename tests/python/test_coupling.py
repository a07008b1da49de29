"""Clebsch-Gordan, Racah W and Fano X coefficients against the exact
formulas of oracle_coupling.py, with the identities the rounded values must
keep: Clebsch-Gordan orthogonality and the Condon-Shortley sign.
"""

import ctypes
from fractions import Fraction

import pytest

import oracle
import oracle_coupling as oc
from conftest import LD_BITS, long_double_to_fraction, scaled, signbit

c_int = ctypes.c_int

# The coefficients of this file and the symbols they are built on.
ARITY = {"clebsch_gordan": 6, "racah_w": 6, "fano_x": 9}
SYMBOL_ARITY = {"wigner3j": 6, "wigner6j": 6, "wigner9j": 9}

BITS = {"f": 24, "d": 53, "l": LD_BITS}

# Worst distance from the exact value, in ulps of its binade.  The exact
# value goes through five correctly rounded splits, two divisions, two
# products, a square root and possibly a product by sqrt(2), each rounding
# once: about 10 ulp in the worst alignment.  Over 2 * 10^5 random
# coefficients the worst seen was 4.3 ulp (long double Clebsch-Gordan), 4.2
# (float Fano X) and 4.0 (double).
ULP_BOUND = 6

ORACLE = {"clebsch_gordan": oc.clebsch_gordan, "racah_w": oc.racah_w, "fano_x": oc.fano_x}


class Coupling:
    def __init__(self, lib):
        self.lib = lib

    def call(self, name, args):
        return getattr(self.lib, name)(*args)

    def value(self, name, args):
        """The result as an exact Fraction, whatever the precision."""
        v = self.call(name, args)
        return long_double_to_fraction(v) if isinstance(v, ctypes.c_longdouble) else Fraction(v)

    def three(self, name, args):
        """{precision: (exact Fraction, sign bit)} of one coefficient."""
        f = self.call(name + "_f", args)
        d = self.call(name, args)
        ld = self.call(name + "_l", args)
        return {"f": (Fraction(f), signbit(f)), "d": (Fraction(d), signbit(d)),
                "l": (long_double_to_fraction(ld), signbit(ld))}


@pytest.fixture(scope="module")
def cp(lib):
    return Coupling(lib)


def check_against_oracle(cp, name, args, want=None):
    """Every precision within ULP_BOUND of the exact value, exact zeros exactly
    zero; a vanishing W carries the sign of its phase.  Returns the worst error."""
    if want is None:
        want = ORACLE[name](*args)
    got = cp.three(name, args)
    where = "%s%r: got f=%r d=%r l=%r, wanted %r = %r" % (
        name, tuple(args), float(got["f"][0]), float(got["d"][0]), float(got["l"][0]),
        want, float(want))
    worst = 0.0
    for prec, (value, negative) in got.items():
        err = oc.ulp_error(value, want, BITS[prec])
        assert err <= ULP_BOUND, "%s: precision %s off by %g ulp" % (where, prec, err)
        worst = max(worst, err)
        if want.sign == 0 and name == "racah_w":
            sign = oc.racah_w_sign(*args[:4])
            if sign is not None:
                assert negative == (sign < 0), "%s: precision %s, zero has the wrong sign" % (
                    where, prec)
    return worst


# --- worked values -----------------------------------------------------------


@pytest.mark.parametrize(
    "name, args, want",
    [
        ("clebsch_gordan", (1, 1, 1, -1, 2, 0), 0.7071067811865475),
        ("clebsch_gordan", (2, 2, 2, -2, 4, 0), 0.408248290463863),
        ("clebsch_gordan", (1, -1, 1, 1, 0, 0), -0.7071067811865475),
        ("clebsch_gordan", (1, 1, 1, -1, 0, 0), 0.7071067811865475),
        ("clebsch_gordan", (2, 0, 0, 0, 2, 0), 1.0),
        ("clebsch_gordan", (1, 1, 1, 1, 2, 0), 0.0),  # m1 + m2 != M
        ("clebsch_gordan", (1, 1, 1, 1, 2, 2), 1.0),  # stretched state
        ("racah_w", (2, 2, 2, 2, 2, 2), 0.16666666666666666),
        ("racah_w", (1, 1, 0, 0, 1, 1), -0.0),  # 6j vanishes, phase -1
        ("racah_w", (1, 1, 2, 0, 0, 0), 0.0),  # the same with phase +1
        ("fano_x", (2, 2, 2, 2, 2, 2, 2, 2, 4), 0.5),
        ("fano_x", (2, 2, 4, 2, 2, 4, 4, 4, 8), 1.0000000000000002),  # the rounding sequence's
        ("fano_x", (0, 0, 0, 0, 0, 0, 0, 0, 0), 1.0),
    ],
)
def test_worked_values(cp, name, args, want):
    got = cp.call(name, args)
    assert (got, signbit(got)) == (want, signbit(want)), "%s%r = %r, wanted %r" % (
        name, args, got, want)
    check_against_oracle(cp, name, args)


def test_oracle_worked_values():
    """The oracle itself on values known in closed form."""
    assert oc.clebsch_gordan(1, 1, 1, -1, 2, 0) == oracle.SignedRoot(1, Fraction(1, 2))
    assert oc.clebsch_gordan(1, -1, 1, 1, 0, 0) == oracle.SignedRoot(-1, Fraction(1, 2))
    assert oc.clebsch_gordan(2, 2, 2, -2, 4, 0) == oracle.SignedRoot(1, Fraction(1, 6))
    # <1 0; 1 0 | 1 0> vanishes, <1 1; 1 -1 | 1 0> = 1/sqrt 2.
    assert oc.clebsch_gordan(2, 0, 2, 0, 2, 0) == oracle.ZERO
    assert oc.clebsch_gordan(2, 2, 2, -2, 2, 0) == oracle.SignedRoot(1, Fraction(1, 2))
    assert oc.racah_w(2, 2, 2, 2, 2, 2) == oracle.SignedRoot(1, Fraction(1, 36))
    assert oc.fano_x(2, 2, 2, 2, 2, 2, 2, 2, 4) == oracle.SignedRoot(1, Fraction(1, 4))


# --- factorial bounds --------------------------------------------------------


def test_clebsch_gordan_max_factorial(cp, rng):
    assert cp.call("clebsch_gordan_max_factorial", (2, 2, 2, -2, 4, 0)) == 5
    for _ in range(scaled(50)):
        tj1, tj2, tJ = (rng.randint(0, 200) for _ in range(3))
        ms = [rng.randint(-300, 300) for _ in range(3)]
        args = (tj1, ms[0], tj2, ms[1], tJ, ms[2])
        want = cp.call("wigner3j_max_factorial", (tj1, tj2, tJ, 0, 0, 0))
        got = cp.call("clebsch_gordan_max_factorial", args)
        assert got == want, "clebsch_gordan_max_factorial%r = %d, wanted %d" % (args, got, want)


def test_racah_w_and_fano_x_max_factorial(cp, rng):
    # Asymmetric arguments, so that a wrong reordering changes the bound.
    for _ in range(scaled(50)):
        a = [rng.randint(0, 300) for _ in range(9)]
        tj1, tj2, tJ, tj3, tj12, tj23 = a[:6]
        got = cp.call("racah_w_max_factorial", a[:6])
        want = cp.call("wigner6j_max_factorial", (tj1, tj2, tj12, tj3, tJ, tj23))
        assert got == want, "racah_w_max_factorial%r = %d, wanted %d" % (tuple(a[:6]), got, want)
        got = cp.call("fano_x_max_factorial", a)
        want = cp.call("wigner9j_max_factorial", a)
        assert got == want, "fano_x_max_factorial%r = %d, wanted %d" % (tuple(a), got, want)


def test_racah_w_max_factorial_bounds_the_racah_sum(cp, rng):
    """The bound covers the (t+1)! of the 6j sum, min(beta) + 1."""
    for _ in range(scaled(50)):
        args = random_w(rng)
        tj1, tj2, tJ, tj3, tj12, tj23 = args
        betas = ((tj1 + tj2 + tj3 + tJ) // 2, (tj2 + tj12 + tJ + tj23) // 2,
                 (tj1 + tj12 + tj3 + tj23) // 2)
        got = cp.call("racah_w_max_factorial", args)
        assert got >= min(betas) + 1, "racah_w_max_factorial%r = %d < %d" % (
            args, got, min(betas) + 1)


# --- random arguments --------------------------------------------------------


def _pick(rng, lo, hi):
    """A value of lo, lo + 2, ..., hi, or None when there is none."""
    if lo > hi:
        return None
    return lo + 2 * rng.randint(0, (hi - lo) // 2)


def random_cg(rng, top=40):
    """Doubled arguments of a Clebsch-Gordan coefficient with j up to top / 2
    whose selection rules hold."""
    while True:
        tj1, tj2 = rng.randint(0, top), rng.randint(0, top)
        tJ = _pick(rng, abs(tj1 - tj2), min(tj1 + tj2, top))
        if tJ is None:
            continue
        tM = _pick(rng, -tJ, tJ)
        tm1 = _pick(rng, max(-tj1, tM - tj2), min(tj1, tM + tj2))
        if tm1 is not None:
            return (tj1, tm1, tj2, tM - tm1, tJ, tM)


def random_w(rng, top=20):
    """Doubled W(j1 j2 J j3; j12 j23) arguments, j up to top / 2, with the four
    triads of {j1 j2 j12; j3 J j23} holding."""
    while True:
        a, b, d = rng.randint(0, top), rng.randint(0, top), rng.randint(0, top)
        c = _pick(rng, abs(a - b), min(a + b, top))
        e = None if c is None else _pick(rng, abs(c - d), min(c + d, top))
        if e is None:
            continue
        # f couples with (a, e) and with (d, b); a + e and d + b have one parity.
        f = _pick(rng, max(abs(a - e), abs(d - b)), min(a + e, d + b, top))
        if f is not None:
            return (a, b, e, d, c, f)  # 6j {a b c; d e f} as W(a b e d; c f)


def random_x(rng, top=10):
    """Doubled Fano X arguments, j up to top / 2, with all six triads holding."""
    while True:
        j1, j2, j3, j4 = (rng.randint(0, top) for _ in range(4))
        j12 = _pick(rng, abs(j1 - j2), min(j1 + j2, top))
        j34 = _pick(rng, abs(j3 - j4), min(j3 + j4, top))
        j13 = _pick(rng, abs(j1 - j3), min(j1 + j3, top))
        j24 = _pick(rng, abs(j2 - j4), min(j2 + j4, top))
        if None in (j12, j34, j13, j24):
            continue
        # j12 + j34 and j13 + j24 have the parity of j1 + j2 + j3 + j4.
        tJ = _pick(rng, max(abs(j12 - j34), abs(j13 - j24)), min(j12 + j34, j13 + j24, top))
        if tJ is not None:
            return (j1, j2, j12, j3, j4, j34, j13, j24, tJ)


def perturbed(rng, args):
    """args with one entry moved off its selection rules (or not, by chance)."""
    args = list(args)
    i = rng.randrange(len(args))
    kind = rng.randrange(4)
    if kind == 0:
        args[i] += rng.choice((-1, 1))  # parity
    elif kind == 1:
        args[i] += rng.choice((-4, -2, 2, 4))  # triangle or |m| <= j
    elif kind == 2:
        args[i] = -args[i] - rng.choice((0, 2))  # negative j, or a flipped m
    else:
        args[i] = rng.choice((-(2 ** 31), 2 ** 31 - 1, -2, 2 ** 20))
    return tuple(args)


GENERATORS = {"clebsch_gordan": random_cg, "racah_w": random_w, "fano_x": random_x}


@pytest.mark.parametrize("name, count", [("clebsch_gordan", 1500), ("racah_w", 1000), ("fano_x", 300)])
def test_random_against_oracle(cp, rng, name, count):
    generate = GENERATORS[name]
    for _ in range(scaled(count)):
        args = generate(rng)
        check_against_oracle(cp, name, args)
        check_against_oracle(cp, name, perturbed(rng, args))


@pytest.mark.parametrize(
    "name, args",
    [
        ("clebsch_gordan", (1, 1, 1, 1, 2, 3)),  # M parity
        ("clebsch_gordan", (2, 4, 2, -4, 4, 0)),  # |m1| > j1
        ("clebsch_gordan", (2, 0, 2, 0, 6, 0)),  # J > j1 + j2
        ("clebsch_gordan", (-2, 0, 2, 0, 0, 0)),  # negative j
        ("clebsch_gordan", (2, 0, 2, 0, 4, -(2 ** 31))),
        ("clebsch_gordan", (-(2 ** 31), -(2 ** 31), 0, 0, 2 ** 31 - 1, -(2 ** 31))),
        ("clebsch_gordan", (0, -(2 ** 31), 0, 0, 0, -(2 ** 31))),
        ("racah_w", (2, 2, 2, 2, 2, 8)),
        ("racah_w", (1, 1, 1, 1, 1, 1)),  # half-integer perimeter
        ("racah_w", (-2, 2, 2, 2, 2, 2)),
        ("racah_w", (2 ** 31 - 1, 2 ** 31 - 1, 0, 0, 0, 0)),
        ("fano_x", (2, 2, 2, 2, 2, 2, 2, 2, 6)),
        ("fano_x", (1, 1, 1, 1, 1, 1, 1, 1, 1)),
        ("fano_x", (-2, 2, 2, 2, 2, 2, 2, 2, 4)),
        ("fano_x", (-(2 ** 31), 0, 0, 0, 0, 0, 0, 0, 0)),
    ],
)
def test_invalid_arguments_are_zero(cp, name, args):
    assert ORACLE[name](*args).sign == 0
    check_against_oracle(cp, name, args)


# --- identities --------------------------------------------------------------

PAIRS = [(1, 1), (2, 1), (3, 4), (4, 4), (5, 3), (7, 6), (10, 9), (12, 12), (15, 8)]

# A sum of at most 2 min(j1, j2) + 1 products of values each within a few
# ulp of exact; up to j = 20 the worst deviation seen was 2.9e-7 in float,
# 4.6e-16 in double and 2.2e-19 in x87 long double.
ORTHO_TOL = {"f": 1e-6, "d": 2e-15, "l": 1e-18 if LD_BITS > 53 else 2e-15}


def cg_table(cp, prec, tj1, tj2):
    """{(m1, m2, J): <j1 m1; j2 m2 | J, m1 + m2>} over all valid arguments."""
    name = {"f": "clebsch_gordan_f", "d": "clebsch_gordan", "l": "clebsch_gordan_l"}[prec]
    table = {}
    for tm1 in range(-tj1, tj1 + 1, 2):
        for tm2 in range(-tj2, tj2 + 1, 2):
            for tJ in range(abs(tj1 - tj2), tj1 + tj2 + 1, 2):
                if abs(tm1 + tm2) <= tJ:
                    table[tm1, tm2, tJ] = cp.value(name, (tj1, tm1, tj2, tm2, tJ, tm1 + tm2))
    return table


@pytest.mark.parametrize("prec", ["f", "d", "l"])
@pytest.mark.parametrize("tj1, tj2", PAIRS)
def test_clebsch_gordan_orthogonality(cp, prec, tj1, tj2):
    t = cg_table(cp, prec, tj1, tj2)
    tol = ORTHO_TOL[prec]
    Js = range(abs(tj1 - tj2), tj1 + tj2 + 1, 2)
    by_M = {}
    for (tm1, tm2, tJ) in t:
        by_M.setdefault(tm1 + tm2, set()).add(tm1)
    for tM, m1s in by_M.items():
        m1s = sorted(m1s)
        # Over m1 (m2 = M - m1): rows of different J are orthonormal.
        for tJ in Js:
            for tJ2 in Js:
                if abs(tM) > min(tJ, tJ2):
                    continue
                s = sum(t[m1, tM - m1, tJ] * t[m1, tM - m1, tJ2] for m1 in m1s)
                want = 1 if tJ == tJ2 else 0
                assert abs(s - want) <= tol, (
                    "<%d/2 m1; %d/2 m2 | J M> summed over m1 for 2M=%d, 2J=%d, 2J'=%d "
                    "(%s): got %r, wanted %d" % (tj1, tj2, tM, tJ, tJ2, prec, float(s), want))
        # Over J: columns of different m1 are orthonormal.
        for a in m1s:
            for b in m1s:
                s = sum(t[a, tM - a, tJ] * t[b, tM - b, tJ] for tJ in Js if abs(tM) <= tJ)
                want = 1 if a == b else 0
                assert abs(s - want) <= tol, (
                    "<%d/2 m1; %d/2 m2 | J M> summed over J for 2M=%d, 2m1=%d, 2m1'=%d "
                    "(%s): got %r, wanted %d" % (tj1, tj2, tM, a, b, prec, float(s), want))


@pytest.mark.parametrize("tj1, tj2", PAIRS + [(2, 5), (0, 7), (9, 0)])
def test_condon_shortley_sign(cp, tj1, tj2):
    """<j1 j1; j2 (J - j1) | J J> > 0 for every J."""
    for tJ in range(abs(tj1 - tj2), tj1 + tj2 + 1, 2):
        args = (tj1, tj1, tj2, tJ - tj1, tJ, tJ)
        for prec in ("clebsch_gordan_f", "clebsch_gordan", "clebsch_gordan_l"):
            got = cp.value(prec, args)
            assert got > 0, "%s%r = %r, wanted > 0" % (prec, args, float(got))
