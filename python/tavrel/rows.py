"""Whole rows of coefficients: every allowed value of one momentum at once.

wigner3j(j2, j3, m2, m3) gives the 3j symbols (j1 j2 j3; -m2-m3 m2 m3) for
every j1 from max(|j2 - j3|, |m2 + m3|) to j2 + j3,
clebsch_gordan(j1, m1, j2, m2) the coefficients <j1 m1; j2 m2 | J, m1 + m2>
for every J from max(|j1 - j2|, |m1 + m2|) to j1 + j2,
wigner6j(j2, j3, j4, j5, j6) the 6j symbols {j1 j2 j3; j4 j5 j6} for every
j1 from max(|j2 - j3|, |j5 - j6|) to min(j2 + j3, j5 + j6),
gaunt(l1, m1, l2, m2) the Gaunt coefficients gaunt(l1, m1, l2, m2, l3,
-m1 - m2) for every l3 from max(|l1 - l2|, |m1 + m2|) to l1 + l2, and
gaunt_real(l1, m1, l2, m2, m3) the real ones gaunt_real(l1, m1, l2, m2, l3,
m3) for every l3 from max(|l1 - l2|, |m3|) to l1 + l2.  Each returns a Row
(first, values): values[k] is the coefficient at first + k, zeros included,
first an int or, for half-integers, a float such as 1.5:

    >>> import tavrel.rows
    >>> tavrel.rows.wigner3j(1, 1, 0, 0)
    Row(first=0, values=array([-0.57735027,  0.        ,  0.36514837]))

The arguments are taken as the scalar functions take them (ints, and
half-integers as floats or Fractions), with their errors; a row beyond the
library's tables raises their ValueError.  A row whose selection rules leave
no value (|m2| > j2, say) is empty.

rounding='nearest' gives every element correctly rounded, the exact value
rounded to nearest, bit for bit what the scalar function gives with
rounding='nearest'.  The default, rounding='fixed', gives every element
within one unit in the last place of the exact value; it need not be the
scalar function's own fixed rounding, so an element may differ in its last
bit from the scalar function unless rounding='nearest' is used on both.
precision='float' returns a float32 array: the correctly rounded floats
with rounding='nearest', else floats within one unit of the exact value.

The GIL is released while a row is evaluated, and Ctrl-C stops a long one.
numpy is imported on the first call, so that importing tavrel never needs it.
"""

from collections import namedtuple

from . import _batch

__all__ = ["Row", "clebsch_gordan", "gaunt", "gaunt_real", "wigner3j", "wigner6j"]

Row = namedtuple("Row", ["first", "values"])
Row.__doc__ = """A row of coefficients: values[k] is the one at the momentum first + k."""
Row.first.__doc__ = "The first momentum: an int, or a float for a half-integer."
Row.values.__doc__ = "The coefficients, a one-dimensional float64 (or float32) numpy array."


# Longer than any row within the tables (whose momenta stay below the
# largest factorial argument, 20020): a bound beyond it asks the length.
_LONGEST = 1 << 16

# Twice the largest momentum of each family's row, from its doubled
# arguments: the row holds at most one element more than that momentum.
_LAST = {
    "wigner3j": lambda tj2, tj3, tm2, tm3: tj2 + tj3,
    "clebsch_gordan": lambda tj1, tm1, tj2, tm2: tj1 + tj2,
    "wigner6j": lambda tj2, tj3, tj4, tj5, tj6: min(tj2 + tj3, tj5 + tj6),
    "gaunt": lambda tl1, tm1, tl2, tm2: tl1 + tl2,
    "gaunt_real": lambda tl1, tm1, tl2, tm2, tm3: tl1 + tl2,
}


def _longest(family, args):
    """An upper bound of the row's length, or None where the arguments are
    not plain numbers within the tables.  Each is doubled and rounded as the
    scalar functions take it, so that a float just below a half-integer
    counts as that half-integer."""
    try:
        n = _LAST[family](*(round(2 * float(a)) for a in args)) // 2 + 1
    except (TypeError, ValueError, OverflowError):
        return None
    return n if 0 < n <= _LONGEST else None


def _row(family, args, precision, rounding):
    import numpy as np

    dtype = np.float64 if _batch.precision(precision) == "double" else np.float32
    # One call into a buffer long enough, where the momenta bound the
    # length; else the length first.
    n = _longest(family, args)
    if n is None:
        n, _ = _batch.row(family, args, None, rounding)
    values = np.empty(n, dtype)
    length, first = _batch.row(family, args, values, rounding)
    values = values[:length] if 2 * length >= n else values[:length].copy()
    return Row(first // 2 if first % 2 == 0 else first / 2, values)


def wigner3j(j2, j3, m2, m3, precision="double", rounding="fixed"):
    """The 3j symbols (j1 j2 j3; -m2-m3 m2 m3) for every j1 from
    max(|j2 - j3|, |m2 + m3|) to j2 + j3, as a Row(first, values).

    rounding='nearest': each element correctly rounded (the scalar
    function's bits with rounding='nearest'); 'fixed' (the default): each
    within one unit in the last place of the exact value, which may differ
    in the last bit from the scalar function's default.  precision='float'
    returns float32 values."""
    return _row("wigner3j", (j2, j3, m2, m3), precision, rounding)


def clebsch_gordan(j1, m1, j2, m2, precision="double", rounding="fixed"):
    """The Clebsch-Gordan coefficients <j1 m1; j2 m2 | J, m1 + m2> for every
    J from max(|j1 - j2|, |m1 + m2|) to j1 + j2, as a Row(first, values).

    rounding='nearest': each element correctly rounded (the scalar
    function's bits with rounding='nearest'); 'fixed' (the default): each
    within one unit in the last place of the exact value, which may differ
    in the last bit from the scalar function's default.  precision='float'
    returns float32 values."""
    return _row("clebsch_gordan", (j1, m1, j2, m2), precision, rounding)


def wigner6j(j2, j3, j4, j5, j6, precision="double", rounding="fixed"):
    """The 6j symbols {j1 j2 j3; j4 j5 j6} for every j1 from
    max(|j2 - j3|, |j5 - j6|) to min(j2 + j3, j5 + j6), as a Row(first,
    values); all zero where (j4 j2 j6) or (j4 j5 j3) is not a triad.

    rounding='nearest': each element correctly rounded (the scalar
    function's bits with rounding='nearest'); 'fixed' (the default): each
    within one unit in the last place of the exact value, which may differ
    in the last bit from the scalar function's default.  precision='float'
    returns float32 values."""
    return _row("wigner6j", (j2, j3, j4, j5, j6), precision, rounding)


def gaunt(l1, m1, l2, m2, precision="double", rounding="fixed"):
    """The Gaunt coefficients gaunt(l1, m1, l2, m2, l3, -m1 - m2) for every
    l3 from max(|l1 - l2|, |m1 + m2|) to l1 + l2, as a Row(first, values).

    rounding='nearest': each element correctly rounded (the scalar
    function's bits with rounding='nearest'); 'fixed' (the default): each
    within one unit in the last place of the exact value, which may differ
    in the last bit from the scalar function's default.  precision='float'
    returns float32 values."""
    return _row("gaunt", (l1, m1, l2, m2), precision, rounding)


def gaunt_real(l1, m1, l2, m2, m3, precision="double", rounding="fixed"):
    """The real Gaunt coefficients gaunt_real(l1, m1, l2, m2, l3, m3) for
    every l3 from max(|l1 - l2|, |m3|) to l1 + l2, as a Row(first, values).

    rounding='nearest': each element correctly rounded (the scalar
    function's bits with rounding='nearest'); 'fixed' (the default): each
    within one unit in the last place of the exact value, which may differ
    in the last bit from the scalar function's default.  precision='float'
    returns float32 values."""
    return _row("gaunt_real", (l1, m1, l2, m2, m3), precision, rounding)
