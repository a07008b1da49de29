"""tavrel.rows against an independent exact rounding: Racah's formula in
integers (oracle), each square root rounded to nearest-even by integer
square roots (oracle_coupling.rounded_root), subnormals included.

Every 3j row of small momenta (half-integers too), random larger rows,
a row whose last elements underflow, rows with zeros inside the classical
region, and the Clebsch-Gordan rows; the default rounding within one unit
of the exact value, rounding='nearest' its correct rounding, the scalar
function's bits with rounding='nearest'.
"""

import itertools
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


# ---- the 6j and Gaunt rows against the scalar functions ----------------------


def _6j_allowed(tj2, tj3, tj4, tj5, tj6):
    """The doubled j1 that both triads (j1 j2 j3) and (j1 j5 j6) allow."""
    return [t for t in range(min(tj2 + tj3, tj5 + tj6) + 1)
            if oracle.triad(t, tj2, tj3) and oracle.triad(t, tj5, tj6)]


def _gaunt_allowed(tl1, tm1, tl2, tm2, least):
    """The doubled l3 from least to l1 + l2 where (l1 m1) and (l2 m2) are
    harmonics of integer degrees."""
    if any(t % 2 for t in (tl1, tm1, tl2, tm2)) or abs(tm1) > tl1 or abs(tm2) > tl2:
        return []
    return [t for t in range(0, tl1 + tl2 + 1, 2) if t >= max(abs(tl1 - tl2), least)]


# Each family: its row, the scalar function of an element, the scalar's
# arguments (doubled) at the doubled momentum t, the allowed momenta, and
# the documented first and last doubled momenta of a row that is not empty.
ROW_FAMILIES = {
    "wigner6j": (tavrel.rows.wigner6j, tavrel.wigner6j,
                 lambda a, t: (t,) + a,
                 lambda a: _6j_allowed(*a),
                 lambda a: (max(abs(a[0] - a[1]), abs(a[3] - a[4])),
                            min(a[0] + a[1], a[3] + a[4]))),
    "gaunt": (tavrel.rows.gaunt, tavrel.gaunt,
              lambda a, t: a + (t, -a[1] - a[3]),
              lambda a: _gaunt_allowed(*a, abs(a[1] + a[3])),
              lambda a: (max(abs(a[0] - a[2]), abs(a[1] + a[3])), a[0] + a[2])),
    "gaunt_real": (tavrel.rows.gaunt_real, tavrel.gaunt_real,
                   lambda a, t: a[:4] + (t, a[4]),
                   lambda a: _gaunt_allowed(*a[:4], abs(a[4])),
                   lambda a: (max(abs(a[0] - a[2]), abs(a[4])), a[0] + a[2])),
}


def _bits(values, dtype):
    return np.asarray(values, dtype).view(np.uint64 if dtype == np.float64 else np.uint32)


def check_row(family, twice):
    """Both roundings and precisions of one row: its shape from the selection
    rules and the documented range, rounding='nearest' the scalar function's
    bits with rounding='nearest', 'fixed' within one unit of them."""
    row_of, scalar, element, allowed, documented = ROW_FAMILIES[family]
    args = tuple(half(t) for t in twice)
    momenta = allowed(twice)
    if momenta:
        assert (momenta[0], momenta[-1]) == documented(twice), (family, twice)
        assert momenta == list(range(momenta[0], momenta[-1] + 1, 2))
    for precision, dtype in (("double", np.float64), ("float", np.float32)):
        fixed = row_of(*args, precision=precision)
        nearest = row_of(*args, precision=precision, rounding="nearest")
        for row in (fixed, nearest):
            assert row.values.dtype == dtype
            assert len(row.values) == len(momenta), (family, twice, precision)
            if momenta:
                assert 2 * row.first == momenta[0] and isinstance(row.first, int) == (
                    momenta[0] % 2 == 0)
        want = [scalar(*(half(t) for t in element(twice, m)), precision=precision,
                       rounding="nearest") for m in momenta]
        assert (_bits(nearest.values, dtype) == _bits(want, dtype)).all(), (family, twice)
        want = np.asarray(want, dtype)
        off = np.abs(fixed.values.astype(np.float64) - want)
        assert (off <= np.spacing(np.abs(want)).astype(np.float64)).all(), (family, twice)
        assert (fixed.values[want == 0] == 0).all(), (family, twice)
    return nearest


def test_every_small_6j_row():
    # Every j2 ... j6 up to 3, half-integers among them: rows with zeros
    # where (j4 j2 j6) or (j4 j5 j3) is no triad, and empty ones.
    for twice in itertools.product(range(7), repeat=5):
        check_row("wigner6j", twice)


def test_every_small_gaunt_row():
    for tl1 in range(0, 13, 2):
        for tl2 in range(0, 13, 2):
            for tm1 in range(-tl1 - 2, tl1 + 3, 2):
                for tm2 in range(-tl2, tl2 + 1, 2):
                    check_row("gaunt", (tl1, tm1, tl2, tm2))


def test_every_small_real_gaunt_row():
    # The rows whose |m3| is |m1 + m2| or |m1 - m2|, which may hold other
    # values than zeros; test_real_gaunt_rows_of_zeros has the others.
    for tl1 in range(0, 9, 2):
        for tl2 in range(0, 9, 2):
            for tm1 in range(-tl1, tl1 + 1, 2):
                for tm2 in range(-tl2, tl2 + 1, 2):
                    for tm3 in {tm1 + tm2, tm1 - tm2, tm2 - tm1, -tm1 - tm2}:
                        check_row("gaunt_real", (tl1, tm1, tl2, tm2, tm3))


@pytest.mark.parametrize("twice", [
    (4, 2, 2, 2, 2),
    (0, 0, 2, -2, 0),
    (8, -4, 6, 2, 4),
    (2, -2, 0, 0, 0),
    (2, 0, 2, 0, 4),
    (2, 0, 4, 2, 6),
])
def test_real_gaunt_rows_of_zeros(twice):
    # |m3| neither |m1 + m2| nor |m1 - m2|: zero for every l3.
    assert not check_row("gaunt_real", twice).values.any()


@pytest.mark.parametrize("family, twice", [
    ("wigner6j", (11, 12, 9, 11, 10)),
    ("wigner6j", (12, 12, 12, 12, 12)),
    ("wigner6j", (7, 5, 12, 9, 11)),
    ("wigner6j", (40, 41, 3, 40, 41)),
    ("gaunt", (24, 6, 20, -10)),
    ("gaunt", (40, 0, 40, 0)),
    ("gaunt_real", (16, -6, 14, 4, -2)),
    ("gaunt_real", (30, 12, 20, -20, -8)),
])
def test_larger_rows(family, twice):
    assert (check_row(family, twice).values != 0).any()


@pytest.mark.parametrize("family, args", [
    ("wigner6j", (1, 1.5, 1, 1, 1)),  # no j1 an integer step from both |j2 - j3| and |j5 - j6|
    ("wigner6j", (5, 0, 1, 1, 0)),  # |j2 - j3| beyond j5 + j6
    ("wigner6j", (-1, 2, 1, 1, 1)),
    ("gaunt", (1, 2, 1, 0)),  # |m1| > l1
    ("gaunt", (0.5, 0.5, 0.5, 0.5)),  # no harmonic of a half-integer degree
    ("gaunt_real", (1, 0, 1, 0, 3)),  # |m3| > l1 + l2
    ("gaunt_real", (2, 1, 1, 2, 1)),  # |m2| > l2
])
def test_empty_6j_and_gaunt_rows(family, args):
    for precision, dtype in (("double", np.float64), ("float", np.float32)):
        row = ROW_FAMILIES[family][0](*args, precision=precision)
        assert len(row.values) == 0 and row.values.dtype == dtype


@pytest.mark.parametrize("family, args", [
    ("wigner3j", (3, 3, 0, 0)),
    ("clebsch_gordan", (3, 0, 3, 0)),
    ("wigner6j", (3, 3, 3, 3, 3)),
    ("gaunt", (3, 0, 3, 0)),
    ("gaunt_real", (3, 0, 3, 0, 0)),
])
def test_floats_just_below_an_integer_give_the_whole_row(family, args):
    # The scalar functions take 3 - 1e-10 as 3: the row is that of 3, all
    # of it, the last momentum j + j' included.
    row_of = getattr(tavrel.rows, family)
    want = row_of(*args, rounding="nearest")
    near = (args[0] - 1e-10,) + args[1:]
    got = row_of(*near, rounding="nearest")
    assert got.first == want.first and _bits(got.values, np.float64).tolist() == _bits(
        want.values, np.float64).tolist()


def test_6j_and_gaunt_rows_beyond_the_tables():
    cases = [
        (tavrel.rows.wigner6j, (12000, 12000, 1, 12000, 12000),
         tavrel.wigner6j, (24000, 12000, 12000, 1, 12000, 12000)),
        (tavrel.rows.gaunt, (12000, 0, 12000, 0), tavrel.gaunt, (12000, 0, 12000, 0, 24000, 0)),
        (tavrel.rows.gaunt_real, (12000, 0, 12000, 0, 0),
         tavrel.gaunt_real, (12000, 0, 12000, 0, 24000, 0)),
    ]
    for row_of, args, scalar, last in cases:
        with pytest.raises(ValueError) as e:
            row_of(*args)
        with pytest.raises(ValueError) as f:
            scalar(*last)
        assert str(e.value) == str(f.value)


def test_a_row_takes_its_familys_arguments():
    from tavrel import _batch

    with pytest.raises(TypeError):
        _batch.row("wigner6j", (1, 1, 1, 1))
    with pytest.raises(TypeError):
        tavrel.rows.gaunt_real(1, 0, 1, 0)
    with pytest.raises(ValueError, match="'j5'"):
        tavrel.rows.wigner6j(1, 1, 1, 0.3, 1)
