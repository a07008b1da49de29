"""Spot checks at large arguments: 3j symbols with j in the thousands up to
the factorial limit, 6j up to j = 2000, 9j up to j = 60 and Gaunt
coefficients up to l = 2000, against the integer sums of oracle.py
(wigner3j_big, wigner6j_big), which are first checked against the
textbook oracle at small j.

The exact fields are compared with the oracle by cross-multiplication
(their squares run to millions of bits, too large to reduce), and every
rounded result must lie within the bounds of test_differential.py of the
correctly rounded exact value.
"""

import ctypes
from fractions import Fraction

import pytest

import oracle
import oracle_coupling as oc
import test_differential as td
from conftest import LD_BITS, long_double_to_fraction, scaled
from support import FIELDS, ExactFields
from test_differential import GAUNT_ULP_BOUND, ULP_BOUND

# (name, suffix, significand bits, least normal exponent): values far below
# the normal range occur here, and round to subnormals or zero.
PRECISIONS = (("float", "_f", 24, -126), ("double", "", 53, -1022),
              ("long double", "_l", LD_BITS, -16382 if LD_BITS > 53 else -1022))


class Exact(ExactFields):
    """The exact fields against an oracle value, with a short account of them."""

    def matches(self, family, args, want):
        """Whether the fields of family(args) are the oracle's value `want`
        (a BigRoot or SignedRoot); (bool, description of the fields)."""
        f = self.fields(family, args)
        shown = "is_zero %d phase %d sum_sign %d, bits: %s" % (
            f["is_zero"], f["phase"], f["sum_sign"], {k: f[k].bit_length() for k in FIELDS})
        return self.value_of(f) == want, shown


@pytest.fixture(scope="module")
def exact(lib):
    x = Exact(lib)
    yield x
    x.close()


def magnitude(v):
    """Sign and rough size of a SignedRoot or BigRoot, for messages."""
    if v.sign == 0:
        return "0"
    num, den = ((v.square.numerator, v.square.denominator) if isinstance(v, oracle.SignedRoot)
                else (v.num, v.den))
    return "%s2^%.1f" % ("-" if v.sign < 0 else "+", (num.bit_length() - den.bit_length()) / 2)


def check_rounded(lib, family, args, want, over_sqrt_pi=False):
    bound = GAUNT_ULP_BOUND if over_sqrt_pi else ULP_BOUND
    for prec, suffix, bits, emin in PRECISIONS:
        raw = getattr(lib, family + suffix)(*args)
        got = long_double_to_fraction(raw) if suffix == "_l" else Fraction(raw)
        err = oc.rounded_error(got, want, bits, over_sqrt_pi, emin)
        assert err <= bound, "%s%s%r = %r: %.3g ulp from the correctly rounded value, %s" % (
            family, suffix, args, float(got), float(err), magnitude(want))


def check_symbol(lib, exact, family, args, want):
    assert getattr(lib, family + "_exceeds_limits")(*args) == 0, "%s%r beyond the limits" % (
        family, args)
    same, fields = exact.matches(family, args, want)
    assert same, "%s%r: exact fields (%s) differ from the oracle's %r" % (family, args, fields, want)
    check_rounded(lib, family, args, want)


# --- the integer sums against the textbook oracle ----------------------------


def test_integer_sums_match_textbook_oracle():
    rng = td.TestRandom("large-oracle")
    for _ in range(scaled(300)):
        args = td.valid_3j(rng)
        if rng.random() < 0.2:
            args = td.perturbed(rng, args)
        assert oracle.wigner3j_big(*args) == oracle.wigner3j(*args), "3j%r" % (args,)
        args = td.valid_6j(rng, 24)
        if rng.random() < 0.2:
            args = td.perturbed(rng, args)
        assert oracle.wigner6j_big(*args) == oracle.wigner6j(*args), "6j%r" % (args,)
        args = td.draw_gaunt(rng)
        assert oc.gaunt_sqrt_pi_big(*args) == oc.gaunt_sqrt_pi(*args), "gaunt%r" % (args,)


def test_integer_sums_closed_forms():
    """Closed forms at j far beyond the textbook oracle's reach."""
    # (j j 0; m -m 0) = (-1)^(j - m) / sqrt(2j + 1)
    for tj, tm in ((19999, 1), (12000, -4000), (20018, 20018)):
        sign = -1 if ((tj - tm) // 2) % 2 else 1
        assert oracle.wigner3j_big(tj, tj, 0, tm, -tm, 0) == oracle.SignedRoot(
            sign, Fraction(1, tj + 1))
    # (j1 j2 j1+j2; j1 j2 -j1-j2) = (-1)^(2 j1) / sqrt(2(j1 + j2) + 1)
    tj1, tj2 = 6001, 3999
    assert oracle.wigner3j_big(tj1, tj2, tj1 + tj2, tj1, tj2, -tj1 - tj2) == oracle.SignedRoot(
        -1 if tj1 % 2 else 1, Fraction(1, tj1 + tj2 + 1))
    # {a b c; 0 c b} = (-1)^(a + b + c) / sqrt((2b + 1)(2c + 1))
    a, b, c = 3000, 1601, 2599
    sign = -1 if ((a + b + c) // 2) % 2 else 1
    assert oracle.wigner6j_big(a, b, c, 0, c, b) == oracle.SignedRoot(
        sign, Fraction(1, (b + 1) * (c + 1)))


# --- 3j ----------------------------------------------------------------------

# Doubled arguments, j from 1000 to 10000; the last reaches J + 1 = 20020,
# the largest factorial the library evaluates.
LARGE_3J = [
    (2000, 2000, 2000, 0, 0, 0),
    (2000, 2000, 2002, 0, 0, 0),             # odd J: zero
    (2000, 6000, 5000, 600, -2000, 1400),
    (6000, 6000, 6000, 3000, -5000, 2000),
    (6000, 7000, 7000, 2, -3000, 2998),
    (6001, 6999, 9000, 999, -1001, 2),       # half-integers
    (20000, 10000, 10000, 0, 0, 0),          # stretched
    (20000, 18000, 2000, 10000, -9000, -1000),
    (18000, 16000, 6000, 2, -2, 0),
    (20000, 10019, 10019, 0, 1, -1),         # J = 20019
    (20000, 10019, 10019, 20000, -10019, -9981),
    (10001, 9999, 2000, 9999, -9999, 0),     # about 2^-75
    (1032, 1032, 2064, 1032, -1032, 0),      # 2^-1034.5: a double subnormal, float 0
    (13000, 13000, 13000, 0, 0, 0),
    (10000, 10000, 20000, 10000, -10000, 0),  # 2^-10002.5: long double only
    (6000, 6000, 6000, 3000, -5000, 2002),   # m sum: zero
    (6000, 7000, 14000, 0, 0, 0),            # triangle: zero
]


@pytest.mark.parametrize("args", LARGE_3J, ids=str)
def test_large_3j(lib, exact, args):
    check_symbol(lib, exact, "wigner3j", args, oracle.wigner3j_big(*args))


# --- 6j ----------------------------------------------------------------------

LARGE_6J = [
    (400, 600, 800, 1000, 1200, 1400),
    (4000, 4000, 4000, 4000, 4000, 4000),
    (3001, 2999, 4000, 3999, 4001, 2000),    # half-integers
    (4000, 3000, 1200, 2000, 3200, 2400),
    (1000, 4000, 3000, 400, 3400, 3600),     # 2^-1350: long double only
    (400, 400, 400, 4000, 4000, 4000),
    (4000, 4000, 4001, 4000, 4000, 4000),    # odd perimeter: zero
]


@pytest.mark.parametrize("args", LARGE_6J, ids=str)
def test_large_6j(lib, exact, args):
    check_symbol(lib, exact, "wigner6j", args, oracle.wigner6j_big(*args))


# --- 9j ----------------------------------------------------------------------

LARGE_9J = [
    (40, 40, 40, 40, 40, 40, 40, 40, 40),
    (40, 39, 21, 37, 30, 9, 21, 23, 30),     # half-integers
    (20, 40, 30, 36, 24, 40, 30, 38, 40),
    (40, 40, 0, 40, 40, 0, 0, 0, 0),
    (31, 33, 40, 35, 29, 36, 38, 40, 26),
    # Beyond the compact vectors the sums run along x by their recurrence:
    (80, 80, 80, 80, 80, 80, 80, 80, 80),        # x from 0, one sum for all three
    (120, 120, 120, 120, 120, 120, 120, 120, 120),
    (81, 79, 80, 83, 77, 80, 80, 80, 80),        # half-integer x
    (19, 112, 107, 18, 102, 110, 13, 28, 17),    # the first 6j sum vanishes at x = 15
    (12, 103, 111, 26, 108, 110, 16, 19, 15),    # and at x = 21/2
    (40, 100, 100, 120, 100, 100, 82, 40, 42),   # two x
    (80, 80, 80, 80, 80, 80, 80, 2, 80),         # three x
]


@pytest.mark.parametrize("args", LARGE_9J, ids=str)
def test_large_9j(lib, exact, args):
    check_symbol(lib, exact, "wigner9j", args, oracle.wigner9j(*args))


# --- Gaunt -------------------------------------------------------------------

LARGE_GAUNT = [
    (4000, 0, 4000, 0, 4000, 0),
    (2000, 600, 3000, -2000, 4000, 1400),
    (4000, 3998, 3998, -3998, 2, 0),
    (1000, -1000, 3000, 2000, 3600, -1000),  # 2^-455 sqrt(pi): float 0
    (4000, 20, 4000, -20, 8, 0),
    (4000, 0, 4000, 0, 3998, 0),             # odd l sum: zero
]


@pytest.mark.parametrize("args", LARGE_GAUNT, ids=str)
def test_large_gaunt(lib, args):
    assert lib.gaunt_exceeds_limits(*args) == 0
    check_rounded(lib, "gaunt", args, oc.gaunt_sqrt_pi_big(*args), over_sqrt_pi=True)


def test_large_real_gaunt(lib):
    def complex_gaunt(*args):
        return oc.gaunt_sqrt_pi_big(*args).signed_root()

    for args in [(2400, 600, 1000, -400, 1800, -200), (2000, -600, 1600, 0, 1200, -600)]:
        want = oc.gaunt_real_sqrt_pi_from(complex_gaunt, *args)
        assert want.sign != 0
        check_rounded(lib, "gaunt_real", args, want, over_sqrt_pi=True)
