"""tavrel.rows against an independent exact rounding: Racah's formula in
integers (oracle), each square root rounded to nearest-even by integer
square roots (oracle_coupling.rounded_root), subnormals included.

Every 3j row of small momenta (half-integers too), random larger rows,
a row whose last elements underflow, rows with zeros inside the classical
region, and the Clebsch-Gordan rows; the default rounding within one unit
of the exact value, rounding='nearest' its correct rounding, the scalar
function's bits with rounding='nearest'.
"""

import math
import random
from fractions import Fraction

import numpy as np
import pytest

import oracle
import oracle_coupling as oc
import tavrel
import tavrel.rows

# (significand bits, least normal exponent, numpy type)
DOUBLE = (53, -1022, np.float64)
FLOAT = (24, -126, np.float32)


def rounded(v, fmt):
    """The exact value v (SignedRoot or BigRoot) rounded to nearest-even."""
    bits, emin, _ = fmt
    if v.sign == 0:
        return 0.0
    if isinstance(v, oracle.SignedRoot):
        num, den = v.square.numerator, v.square.denominator
    else:
        num, den = v.num, v.den
    m, k = oc.rounded_root(num, den, bits, emin)
    return v.sign * float(Fraction(m) / Fraction(2) ** k)


def within_one_unit(got, v, fmt):
    """|got - v| below one unit in the last place of v's binade (or of the
    subnormals), exactly."""
    bits, emin, _ = fmt
    if v.sign == 0:
        return got == 0
    want = rounded(v, fmt)
    if got == want:
        return True
    # The unit of v's binade is that of the correct rounding's, or of the
    # one below where the rounding carried into the next binade.
    e = max(math.frexp(want)[1] - 1, emin)
    unit = Fraction(2) ** (e - bits + 1)
    g = Fraction(got)
    if (g > 0) != (v.sign > 0) or abs(g - Fraction(want)) > unit:
        return False
    # got beside the correct rounding: the exact value must lie between.
    sq = (g - 0) ** 2
    exact_sq = Fraction(v.num, v.den) if isinstance(v, oracle.BigRoot) else v.square
    diff_want = Fraction(want) ** 2 - exact_sq
    diff_got = sq - exact_sq
    return diff_want == 0 or diff_got == 0 or (diff_want > 0) != (diff_got > 0)


def half(t):
    return t // 2 if t % 2 == 0 else t / 2


def check_3j_row(tj2, tj3, tm2, tm3, big=False):
    """Both roundings of one row, both precisions, against the oracle."""
    exact = oracle.wigner3j_big if big else oracle.wigner3j
    args = (half(tj2), half(tj3), half(tm2), half(tm3))
    for fmt in (DOUBLE, FLOAT):
        prec = "double" if fmt is DOUBLE else "float"
        fixed = tavrel.rows.wigner3j(*args, precision=prec)
        nearest = tavrel.rows.wigner3j(*args, precision=prec, rounding="nearest")
        assert fixed.values.dtype == nearest.values.dtype == fmt[2]
        assert fixed.first == nearest.first
        first = round(2 * fixed.first)
        assert isinstance(fixed.first, int) == (first % 2 == 0)
        assert len(fixed.values) == len(nearest.values)
        allowed = [t for t in range(tj2 + tj3 + 1)
                   if (t + tj2 + tj3) % 2 == 0 and oracle.triad(t, tj2, tj3)
                   and abs(tm2 + tm3) <= t and abs(tm2) <= tj2 and abs(tm3) <= tj3
                   and (tj2 - tm2) % 2 == 0 and (tj3 - tm3) % 2 == 0]
        assert len(fixed.values) == len(allowed)
        if allowed:
            assert first == allowed[0]
        for k, tj1 in enumerate(allowed):
            v = exact(tj1, tj2, tj3, -tm2 - tm3, tm2, tm3)
            assert float(nearest.values[k]) == rounded(v, fmt), (tj1, tj2, tj3, tm2, tm3)
            assert within_one_unit(float(fixed.values[k]), v, fmt), (tj1, tj2, tj3, tm2, tm3)
    return nearest


SMALL = 10  # doubled: every j2, j3 <= 5


def test_every_small_row():
    for tj2 in range(SMALL + 1):
        for tj3 in range(SMALL + 1):
            for tm2 in range(-tj2, tj2 + 1, 2):
                for tm3 in range(-tj3, tj3 + 1, 2):
                    check_3j_row(tj2, tj3, tm2, tm3)


def test_nearest_rows_are_the_scalar_nearest():
    for tj2, tj3, tm2, tm3 in ((40, 40, 0, 0), (39, 21, -7, 5), (40, 38, 40, -38), (1, 40, 1, 0)):
        row = tavrel.rows.wigner3j(half(tj2), half(tj3), half(tm2), half(tm3), rounding="nearest")
        m1 = half(-tm2 - tm3)
        for k, v in enumerate(row.values):
            j1 = row.first + k
            want = tavrel.wigner3j(j1, half(tj2), half(tj3), m1, half(tm2), half(tm3),
                                   rounding="nearest")
            assert v == want


def test_random_larger_rows():
    rng = random.Random(25)
    for _ in range(3):
        tj2 = 2 * rng.randint(100, 1500) + rng.randint(0, 1)
        tj3 = 2 * rng.randint(5, 40)
        tm2 = rng.randrange(-tj2, tj2 + 1, 2)
        tm3 = rng.randrange(-tj3, tj3 + 1, 2)
        assert len(check_3j_row(tj2, tj3, tm2, tm3, big=True).values) > 0


def test_elements_below_the_normal_range():
    # (j1 J J; 0 J -J) falls like 4^-j1: at J = 600 the last are subnormal,
    # the very last below even those.
    tJ = 1200
    row = tavrel.rows.wigner3j(600, 600, 600, -600, rounding="nearest")
    assert len(row.values) == tJ + 1
    tiny = np.abs(row.values) < 2.0 ** -1022
    assert tiny.any() and row.values[int(np.argmax(tiny))] != 0 and row.values[-1] == 0
    fixed = tavrel.rows.wigner3j(600, 600, 600, -600)
    for j1 in range(tJ - 250, tJ + 1, 7):
        v = oracle.wigner3j_big(2 * j1, tJ, tJ, 0, tJ, -tJ)
        assert row.values[j1] == rounded(v, DOUBLE)
        assert within_one_unit(float(fixed.values[j1]), v, DOUBLE)


def test_zeros_inside_the_classical_region():
    # (j1 j2 j3; 0 0 0) vanishes at odd j1 + j2 + j3, (j1 9/2 9/2; -1 1/2 1/2)
    # changes sign several times: both rows held exactly.
    zero_row = check_3j_row(20, 20, 0, 0)
    assert all(zero_row.values[1::2] == 0) and all(zero_row.values[0::2] != 0)
    signs = np.sign(check_3j_row(9, 9, 1, 1).values)
    assert (np.diff(signs) != 0).sum() >= 2


def test_clebsch_gordan_rows():
    for tj1 in range(9):
        for tj2 in range(9):
            for tm1 in range(-tj1, tj1 + 1, 2):
                for tm2 in range(-tj2, tj2 + 1, 2):
                    args = (half(tj1), half(tm1), half(tj2), half(tm2))
                    fixed = tavrel.rows.clebsch_gordan(*args)
                    nearest = tavrel.rows.clebsch_gordan(*args, rounding="nearest")
                    tM = tm1 + tm2
                    first = max(abs(tj1 - tj2), abs(tM))
                    assert 2 * nearest.first == first
                    assert len(nearest.values) == (tj1 + tj2 - first) // 2 + 1
                    for k in range(len(nearest.values)):
                        v = oc.clebsch_gordan(tj1, tm1, tj2, tm2, first + 2 * k, tM)
                        assert nearest.values[k] == rounded(v, DOUBLE)
                        assert within_one_unit(float(fixed.values[k]), v, DOUBLE)


@pytest.mark.parametrize("args", [(1, 1, 2, 0), (1, 1, 0.5, 0), (0.5, 1, 0, 0), (-1, 1, 0, 0)])
def test_empty_rows(args):
    row = tavrel.rows.wigner3j(*args)
    assert len(row.values) == 0 and row.values.dtype == np.float64


def test_arguments_as_the_scalar_functions_take_them():
    a = tavrel.rows.wigner3j(Fraction(3, 2), 1, Fraction(1, 2), 0)
    b = tavrel.rows.wigner3j(1.5, 1, 0.5, 0)
    assert a.first == b.first == 0.5 and list(a.values) == list(b.values)
    for bad in (0.3, "1", None):
        with pytest.raises((TypeError, ValueError)):
            tavrel.rows.wigner3j(bad, 1, 0, 0)
    with pytest.raises(ValueError):
        tavrel.rows.wigner3j(1, 1, 0, 0, rounding="up")
    with pytest.raises(ValueError):
        tavrel.rows.wigner3j(1, 1, 0, 0, precision="longdouble")


def test_rows_beyond_the_tables():
    with pytest.raises(ValueError) as e:
        tavrel.rows.wigner3j(12000, 12000, 0, 0)
    with pytest.raises(ValueError) as f:
        tavrel.wigner3j(24000, 12000, 12000, 0, 0, 0)
    assert str(e.value) == str(f.value)
    with pytest.raises(ValueError):
        tavrel.rows.clebsch_gordan(12000, 0, 12000, 0)


def test_the_module_doctest():
    import doctest

    [test] = doctest.DocTestFinder(recurse=False).find(tavrel.rows, "tavrel.rows", globs={})
    assert doctest.DocTestRunner().run(test, out=lambda s: None).failed == 0


def test_short_rows_of_long_momenta():
    # j2 + j3 + 1 = 302 bounds the row of 3 elements; the row is its own.
    row = tavrel.rows.wigner3j(300, 1, 5, -1, rounding="nearest")
    assert row.first == 299 and len(row.values) == 3
    assert row.values.base is None or len(row.values.base) == 3
    for k, v in enumerate(row.values):
        assert v == tavrel.wigner3j(299 + k, 300, 1, -4, 5, -1, rounding="nearest")
