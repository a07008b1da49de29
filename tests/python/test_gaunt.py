"""Gaunt coefficients of three complex, and of three real, spherical
harmonics against the exact values of oracle_coupling.py, and against a
quadrature of the harmonics themselves where scipy is at hand.
"""

import ctypes
import math
import struct
from fractions import Fraction

import pytest

import oracle_coupling as oc
from conftest import LD_BITS, long_double_to_fraction, scaled

c_int = ctypes.c_int
INT_MAX, INT_MIN = 2 ** 31 - 1, -(2 ** 31)

BITS = {"f": 24, "d": 53, "l": LD_BITS}
SUFFIX = {"f": "_f", "d": "", "l": "_l"}

# Worst distance from G itself, in ulps of its binade.  sqrt(pi) G is
# rounded as the other coefficients are (about 4 ulp at worst in practice),
# then divided by a rounded sqrt(pi): the double constant sits one unit
# below the nearest double, the float one is the nearest float, and the long
# double one is the rounded square root of the rounded pi.  Over some 10^5
# random non-zero coefficients the worst seen was 4.8 ulp (double), 4.7
# (float) and 4.1 (long double).
ULP_BOUND = 7

ORACLE = {"gaunt": oc.gaunt_sqrt_pi, "gaunt_real": oc.gaunt_real_sqrt_pi}


class Gaunt:
    def __init__(self, lib):
        self.lib = lib

    def call(self, name, args):
        return getattr(self.lib, name)(*args)

    def value(self, name, prec, args):
        v = self.call(name + SUFFIX[prec], args)
        return long_double_to_fraction(v) if prec == "l" else Fraction(v)


@pytest.fixture(scope="module")
def g(lib):
    return Gaunt(lib)


def check_against_oracle(g, name, args):
    """Every precision within ULP_BOUND of the exact G; exact zeros are 0."""
    want = ORACLE[name](*args)
    got = {p: g.value(name, p, args) for p in BITS}
    where = "%s%r: got f=%r d=%r l=%r, wanted sqrt(pi) G = %r, G = %r" % (
        name, tuple(args), float(got["f"]), float(got["d"]), float(got["l"]), want,
        float(want) / math.sqrt(math.pi))
    for prec, v in got.items():
        err = oc.ulp_error(v, want, BITS[prec], over_sqrt_pi=True)
        assert err <= ULP_BOUND, "%s: precision %s off by %g ulp" % (where, prec, err)


# --- worked values -----------------------------------------------------------

WORKED = [
    ("gaunt", (2, 0, 2, 0, 4, 0), 0.252313252202016),  # 1 / sqrt(5 pi)
    ("gaunt", (0, 0, 0, 0, 0, 0), 0.28209479177387814),  # 1 / (2 sqrt(pi))
    ("gaunt", (2, 2, 2, -2, 0, 0), -0.28209479177387814),
    ("gaunt", (4, 2, 2, -2, 2, 0), -0.2185096861184158),
    ("gaunt", (4, -4, 4, 2, 4, 2), 0.22072811544182264),
    ("gaunt", (2, 0, 2, 0, 2, 0), 0.0),  # odd l1 + l2 + l3
    ("gaunt", (2, 2, 2, 0, 2, -2), 0.0),  # 3j(1 1 1; 0 0 0) = 0
    ("gaunt", (0, 0, 0, 0, 4, 0), 0.0),  # triangle
    ("gaunt", (2, 2, 2, 2, 4, -2), 0.0),  # m sum
    ("gaunt", (2, 4, 2, -4, 0, 0), 0.0),  # |m| > l
    ("gaunt", (-2, 0, 2, 0, 2, 0), 0.0),
    ("gaunt_real", (2, 0, 2, 0, 4, 0), 0.252313252202016),
    ("gaunt_real", (2, 2, 2, 2, 4, 0), -0.126156626101008),
    ("gaunt_real", (2, -2, 2, -2, 4, 0), -0.126156626101008),
    ("gaunt_real", (2, 2, 2, 2, 4, 4), 0.2185096861184158),
    ("gaunt_real", (2, 2, 2, -2, 4, -4), 0.2185096861184158),
    ("gaunt_real", (2, -2, 2, 2, 4, 4), 0.0),  # one sine type
    ("gaunt_real", (2, -2, 2, -2, 4, -4), 0.0),  # three
    ("gaunt_real", (2, 2, 2, 0, 4, 0), 0.0),  # no m choice adds to zero
    ("gaunt_real", (-2, 0, 2, 0, 2, 0), 0.0),
    ("gaunt_real", (-2, 0, -2, 0, 0, 0), 0.0),
    ("gaunt_real", (2, 4, 2, 4, 0, 0), 0.0),  # |m| > l
]


@pytest.mark.parametrize("name, args, want", WORKED)
def test_worked_values(g, name, args, want):
    got = g.call(name, args)
    assert got == want, "%s%r = %r, wanted %r" % (name, args, got, want)
    check_against_oracle(g, name, args)


def test_gaunt_f_bit_pattern(g):
    got = struct.unpack("<I", struct.pack("<f", g.call("gaunt_f", (2, 0, 2, 0, 4, 0))))[0]
    assert got == 0x3E812F34, "gaunt_f(2, 0, 2, 0, 4, 0) bits 0x%08X, wanted 0x3E812F34" % got


@pytest.mark.parametrize("name", ["gaunt", "gaunt_real"])
@pytest.mark.parametrize(
    "args",
    [
        (1, 1, 1, -1, 0, 0),
        (3, 1, 3, -1, 2, 0),
        (1, 1, 1, 1, 2, -2),
        (2, 1, 2, -1, 0, 0),  # integer l, half-integer m
        (3, 3, 3, -3, 0, 0),
        (4, 0, 4, 0, 3, 0),
        (INT_MAX, 0, 0, 0, INT_MAX, 0),
    ],
)
def test_half_integer_arguments_are_zero(g, name, args):
    """Half-integer l or m lie outside the definition: exactly 0.0."""
    for prec in BITS:
        v = g.value(name, prec, args)
        assert v == 0, "%s%s%r = %r, wanted 0" % (name, SUFFIX[prec], args, float(v))


# --- factorial bounds --------------------------------------------------------


def test_max_factorial(g, rng):
    assert g.call("gaunt_max_factorial", (2, 0, 2, 0, 4, 0)) == 5
    assert g.call("gaunt_real_max_factorial", (2, 2, 2, 2, 4, 4)) == 5
    for _ in range(scaled(100)):
        ls = [2 * rng.randint(0, 300) for _ in range(3)]
        ms = [rng.randint(-700, 700) for _ in range(3)]
        ref = g.call("gaunt_max_factorial", (ls[0], 0, ls[1], 0, ls[2], 0))
        # The largest factorial of the formula is (l1 + l2 + l3 + 1)!.
        assert ref >= sum(ls) // 2 + 1, "gaunt_max_factorial of 2l = %r is %d" % (ls, ref)
        args = (ls[0], ms[0], ls[1], ms[1], ls[2], ms[2])
        for name in ("gaunt_max_factorial", "gaunt_real_max_factorial"):
            got = g.call(name, args)
            assert got == ref, "%s%r = %d, wanted %d as with m = 0" % (name, args, got, ref)


def test_max_factorial_does_not_wrap(g):
    for name in ("gaunt_max_factorial", "gaunt_real_max_factorial"):
        got = g.call(name, (INT_MAX - 1, 0, INT_MAX - 1, 0, INT_MAX - 1, 0))
        assert got == INT_MAX, "%s at 2l = INT_MAX - 1: %d, wanted INT_MAX" % (name, got)


# --- random arguments --------------------------------------------------------


def random_ls(rng, top=40):
    """Doubled l1, l2, l3 (even) up to top / 2, mostly a valid triangle with an
    even sum, sometimes an odd sum."""
    while True:
        a, b = 2 * rng.randint(0, top // 2), 2 * rng.randint(0, top // 2)
        step = 4 if rng.random() < 0.85 else 2
        lo, hi = abs(a - b), min(a + b, top)
        if lo <= hi:
            return a, b, lo + step * rng.randint(0, (hi - lo) // step)


def random_abs_m(rng, ls):
    """|m| (doubled) with m1 + m2 + m3 = 0 possible, or arbitrary ones."""
    a, b, c = ls
    m1 = 2 * rng.randint(-a // 2, a // 2)
    m2 = 2 * rng.randint(-b // 2, b // 2)
    m3 = -m1 - m2
    if abs(m3) > c or rng.random() < 0.1:
        m3 = 2 * rng.randint(-c // 2, c // 2)
    return abs(m1), abs(m2), abs(m3)


SIGNS = [(s1, s2, s3) for s1 in (1, -1) for s2 in (1, -1) for s3 in (1, -1)]


def perturbed(rng, args):
    args = list(args)
    i = rng.randrange(6)
    kind = rng.randrange(3)
    if kind == 0:
        args[i] += rng.choice((-1, 1))  # half-integer
    elif kind == 1:
        args[i] += rng.choice((-4, -2, 2, 4))
    else:
        args[i] = -args[i] - 2  # negative l, or m beyond l
    return tuple(args)


@pytest.mark.parametrize("name", ["gaunt", "gaunt_real"])
def test_random_against_oracle(g, rng, name):
    """l up to 20, every sign pattern of each drawn |m|."""
    for _ in range(scaled(250)):
        ls = random_ls(rng)
        ms = random_abs_m(rng, ls)
        for signs in SIGNS:
            args = (ls[0], signs[0] * ms[0], ls[1], signs[1] * ms[1], ls[2], signs[2] * ms[2])
            check_against_oracle(g, name, args)
        check_against_oracle(g, name, perturbed(rng, args))


def test_oracle_against_legendre_integral(rng):
    """The 3j route of the oracle and the exact polynomial integral agree."""
    for _ in range(scaled(60)):
        ls = random_ls(rng, top=20)
        ms = random_abs_m(rng, ls)
        for signs in SIGNS:
            args = (ls[0], signs[0] * ms[0], ls[1], signs[1] * ms[1], ls[2], signs[2] * ms[2])
            a, b = oc.gaunt_sqrt_pi(*args), oc.gaunt_legendre(*args)
            assert a == b, "sqrt(pi) G%r: 3j %r, Legendre %r" % (args, a, b)


# --- quadrature --------------------------------------------------------------

QUAD_LMAX = 4


@pytest.fixture(scope="module")
def quadrature():
    """Every integral of three harmonics with l <= QUAD_LMAX, complex and
    real, by a rule exact for them: Gauss-Legendre in cos(theta) (the
    integrand is a polynomial there once the m add to zero) and the
    trapezoid rule in phi."""
    np = pytest.importorskip("numpy")
    sph = pytest.importorskip("scipy.special")
    x, wx = np.polynomial.legendre.leggauss(3 * QUAD_LMAX + 4)
    nphi = 8 * QUAD_LMAX + 2
    phi = 2 * np.pi * np.arange(nphi) / nphi
    theta = np.arccos(x)[:, None]
    weight = (wx[:, None] * np.full(nphi, 2 * np.pi / nphi)[None, :]).ravel()

    def Y(l, m):
        if hasattr(sph, "sph_harm_y"):
            return sph.sph_harm_y(l, m, theta, phi[None, :]).ravel()
        return sph.sph_harm(m, l, phi[None, :], theta).ravel()  # before scipy 1.15

    def S(l, m):
        if m == 0:
            return Y(l, 0)
        if m > 0:
            return (Y(l, -m) + (-1) ** m * Y(l, m)) / math.sqrt(2)
        return 1j / math.sqrt(2) * (Y(l, m) - (-1) ** (-m) * Y(l, -m))

    keys = [(l, m) for l in range(QUAD_LMAX + 1) for m in range(-l, l + 1)]
    complex_ = np.array([Y(l, m) for l, m in keys])
    real = np.array([S(l, m) for l, m in keys])
    out = {}
    for kind, table in (("gaunt", complex_), ("gaunt_real", real)):
        out[kind] = np.einsum("q,aq,bq,cq->abc", weight, table, table, table)
    return keys, out


@pytest.mark.parametrize("name", ["gaunt", "gaunt_real"])
def test_against_quadrature(g, quadrature, name):
    keys, integrals = quadrature
    table = integrals[name]
    for a, (l1, m1) in enumerate(keys):
        for b, (l2, m2) in enumerate(keys):
            for c, (l3, m3) in enumerate(keys):
                args = (2 * l1, 2 * m1, 2 * l2, 2 * m2, 2 * l3, 2 * m3)
                want = table[a, b, c]
                got = g.call(name, args)
                assert abs(got - want) <= 1e-12, "%s%r = %r, quadrature %r" % (
                    name, args, got, want)
