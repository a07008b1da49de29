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

from ._batch import row as _row

__all__ = ["Row", "clebsch_gordan", "gaunt", "gaunt_real", "wigner3j", "wigner6j"]

Row = namedtuple("Row", ["first", "values"])
Row.__doc__ = """A row of coefficients: values[k] is the one at the momentum first + k."""
Row.first.__doc__ = "The first momentum: an int, or a float for a half-integer."
Row.values.__doc__ = "The coefficients, a one-dimensional float64 (or float32) numpy array."


def wigner3j(j2, j3, m2, m3, precision="double", rounding="fixed"):
    """The 3j symbols (j1 j2 j3; -m2-m3 m2 m3) for every j1 from
    max(|j2 - j3|, |m2 + m3|) to j2 + j3, as a Row(first, values).

    rounding='nearest': each element correctly rounded (the scalar
    function's bits with rounding='nearest'); 'fixed' (the default): each
    within one unit in the last place of the exact value, which may differ
    in the last bit from the scalar function's default.  precision='float'
    returns float32 values."""
    return Row(*_row("wigner3j", (j2, j3, m2, m3), precision, rounding))


def clebsch_gordan(j1, m1, j2, m2, precision="double", rounding="fixed"):
    """The Clebsch-Gordan coefficients <j1 m1; j2 m2 | J, m1 + m2> for every
    J from max(|j1 - j2|, |m1 + m2|) to j1 + j2, as a Row(first, values).

    rounding='nearest': each element correctly rounded (the scalar
    function's bits with rounding='nearest'); 'fixed' (the default): each
    within one unit in the last place of the exact value, which may differ
    in the last bit from the scalar function's default.  precision='float'
    returns float32 values."""
    return Row(*_row("clebsch_gordan", (j1, m1, j2, m2), precision, rounding))


def wigner6j(j2, j3, j4, j5, j6, precision="double", rounding="fixed"):
    """The 6j symbols {j1 j2 j3; j4 j5 j6} for every j1 from
    max(|j2 - j3|, |j5 - j6|) to min(j2 + j3, j5 + j6), as a Row(first,
    values); all zero where (j4 j2 j6) or (j4 j5 j3) is not a triad.

    rounding='nearest': each element correctly rounded (the scalar
    function's bits with rounding='nearest'); 'fixed' (the default): each
    within one unit in the last place of the exact value, which may differ
    in the last bit from the scalar function's default.  precision='float'
    returns float32 values."""
    return Row(*_row("wigner6j", (j2, j3, j4, j5, j6), precision, rounding))


def gaunt(l1, m1, l2, m2, precision="double", rounding="fixed"):
    """The Gaunt coefficients gaunt(l1, m1, l2, m2, l3, -m1 - m2) for every
    l3 from max(|l1 - l2|, |m1 + m2|) to l1 + l2, as a Row(first, values).

    rounding='nearest': each element correctly rounded (the scalar
    function's bits with rounding='nearest'); 'fixed' (the default): each
    within one unit in the last place of the exact value, which may differ
    in the last bit from the scalar function's default.  precision='float'
    returns float32 values."""
    return Row(*_row("gaunt", (l1, m1, l2, m2), precision, rounding))


def gaunt_real(l1, m1, l2, m2, m3, precision="double", rounding="fixed"):
    """The real Gaunt coefficients gaunt_real(l1, m1, l2, m2, l3, m3) for
    every l3 from max(|l1 - l2|, |m3|) to l1 + l2, as a Row(first, values).

    rounding='nearest': each element correctly rounded (the scalar
    function's bits with rounding='nearest'); 'fixed' (the default): each
    within one unit in the last place of the exact value, which may differ
    in the last bit from the scalar function's default.  precision='float'
    returns float32 values."""
    return Row(*_row("gaunt_real", (l1, m1, l2, m2, m3), precision, rounding))
