"""Whole rows of coefficients: every allowed value of one momentum at once.

wigner3j(j2, j3, m2, m3) gives the 3j symbols (j1 j2 j3; -m2-m3 m2 m3) for
every j1 from max(|j2 - j3|, |m2 + m3|) to j2 + j3, and
clebsch_gordan(j1, m1, j2, m2) the coefficients <j1 m1; j2 m2 | J, m1 + m2>
for every J from max(|j1 - j2|, |m1 + m2|) to j1 + j2.  Each returns a Row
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

__all__ = ["Row", "clebsch_gordan", "wigner3j"]

Row = namedtuple("Row", ["first", "values"])
Row.__doc__ = """A row of coefficients: values[k] is the one at the momentum first + k."""
Row.first.__doc__ = "The first momentum: an int, or a float for a half-integer."
Row.values.__doc__ = "The coefficients, a one-dimensional float64 (or float32) numpy array."


# Longer than any row within the tables (whose j2 + j3 stay below the
# largest factorial argument, 20020): a bound beyond it asks the length.
_LONGEST = 1 << 16


def _longest(a, b):
    """An upper bound of a row's length from its two momenta, j + j' + 1, or
    None where they are not plain numbers within the tables."""
    try:
        n = int(float(a) + float(b)) + 1
    except (TypeError, ValueError, OverflowError):
        return None
    return n if 0 < n <= _LONGEST else None


def _row(family, a, b, c, d, precision, rounding):
    import numpy as np

    dtype = np.float64 if _batch.precision(precision) == "double" else np.float32
    # One call into a buffer long enough, where the momenta bound the
    # length; else the length first.
    n = _longest(a, b) if family == "wigner3j" else _longest(a, c)
    if n is None:
        n, _ = _batch.row(family, a, b, c, d, None, rounding)
    values = np.empty(n, dtype)
    length, first = _batch.row(family, a, b, c, d, values, rounding)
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
    return _row("wigner3j", j2, j3, m2, m3, precision, rounding)


def clebsch_gordan(j1, m1, j2, m2, precision="double", rounding="fixed"):
    """The Clebsch-Gordan coefficients <j1 m1; j2 m2 | J, m1 + m2> for every
    J from max(|j1 - j2|, |m1 + m2|) to j1 + j2, as a Row(first, values).

    rounding='nearest': each element correctly rounded (the scalar
    function's bits with rounding='nearest'); 'fixed' (the default): each
    within one unit in the last place of the exact value, which may differ
    in the last bit from the scalar function's default.  precision='float'
    returns float32 values."""
    return _row("clebsch_gordan", j1, m1, j2, m2, precision, rounding)
