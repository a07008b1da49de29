"""The coefficients over arrays.

Each function takes the scalar function's arguments as anything numpy can
turn into arrays (numbers, lists, int or float arrays holding half-integers,
object arrays of Fractions), broadcasts them together and returns a float64
array of the broadcast shape whose every element is, bit for bit, what the
scalar function of the package returns for those arguments:

    >>> import tavrel.batch
    >>> tavrel.batch.wigner3j(1, 1, [0, 1, 2], 0, 0, 0)
    array([-0.57735027,  0.        ,  0.36514837])

The arguments are converted and checked exactly as by the scalar functions,
the whole of every array before anything is computed, in parameter order,
with the same errors; then the precision, then threads.  Arguments beyond
the library's prime table raise the scalar functions' ValueError, whose
attribute index is the position of the first such element in the broadcast
shape; nothing is computed then.

precision='float' gives, like the scalar functions, the binary64 results
rounded to binary32, still in a float64 array.  threads is the number of
threads (None or 0: up to one per core, one for every 512 elements); the GIL
is released meanwhile.

numpy is imported on the first call, so that importing tavrel never needs it.
"""

import operator

from . import _batch

__all__ = [
    "clebsch_gordan",
    "fano_x",
    "gaunt",
    "gaunt_real",
    "racah_w",
    "wigner3j",
    "wigner6j",
    "wigner9j",
]

_INT_MIN = -(2**31)
_INT_MAX = 2**31 - 1
_HALF_INT_TOLERANCE = 1e-9


def _doubled(np, value, name):
    """Twice every element of value as an int32 array of its shape."""
    a = np.asarray(value)
    kind = a.dtype.kind
    if kind == "b":
        a, kind = a.astype(np.int64), "i"
    if kind in "iu":
        # Compared as Python ints: no dtype of numpy's can overflow here.
        if a.size and (int(a.min()) < _INT_MIN // 2 or int(a.max()) > _INT_MAX // 2):
            raise OverflowError(
                "tavrel: '%s' is too large: twice its value must fit a 32-bit int" % name)
        out = a.astype(np.int32)  # a copy, even of an int32 array
        out *= 2
        return out
    if kind == "f":
        # The scalar module accepts t = 2a within 1e-9 of an integer, rounded
        # half away from zero; rounding half to even differs only at an odd
        # multiple of 0.5, which is rejected either way, so rint serves.  NaN
        # and infinities fail the comparisons (the maxima carry NaN).
        a = a.astype(np.float64)
        with np.errstate(invalid="ignore", over="ignore"):
            t = a + a
            b = np.rint(t)
            ok = a.size == 0 or (np.abs(t - b).max() <= _HALF_INT_TOLERANCE and
                                 b.min() >= _INT_MIN and b.max() <= _INT_MAX)
        if not ok:
            raise ValueError("tavrel: '%s' is not a half-integer" % name)
        return b.astype(np.int32)
    if kind == "O":
        out = np.empty(a.shape, np.int32)
        _batch.doubled(a.ravel().tolist(), name, out.reshape(-1))
        return out
    raise TypeError("tavrel: '%s' must be int, float, or Fraction" % name)


def _threads(threads):
    if threads is None:
        return 0
    threads = operator.index(threads)
    if threads < 0:
        raise ValueError("tavrel: threads must be a non-negative int or None")
    return threads


def _evaluate(family, names, values, precision, threads):
    import numpy as np

    doubled = [_doubled(np, v, n) for v, n in zip(values, names)]
    double = _batch.precision(precision) == "double"
    threads = _threads(threads)
    shape = np.broadcast_shapes(*(d.shape for d in doubled))
    args = np.empty(shape + (len(names),), np.int32)
    for i, d in enumerate(doubled):
        args[..., i] = d
    args = args.reshape(-1, len(names))
    out = np.empty(shape, np.float64)
    try:
        _batch.evaluate(family, args, out.reshape(-1), threads)
    except ValueError as e:
        if hasattr(e, "index"):
            e.index = tuple(int(i) for i in np.unravel_index(e.index, shape))
        raise
    if not double:
        out = out.astype(np.float32).astype(np.float64)
    return out


def wigner3j(j1, j2, j3, m1, m2, m3, precision="double", threads=None):
    """Wigner 3j symbols (j1 j2 j3; m1 m2 m3) over arrays; see tavrel.wigner3j."""
    return _evaluate("wigner3j", ("j1", "j2", "j3", "m1", "m2", "m3"),
                     (j1, j2, j3, m1, m2, m3), precision, threads)


def wigner6j(j1, j2, j3, j4, j5, j6, precision="double", threads=None):
    """Wigner 6j symbols {j1 j2 j3; j4 j5 j6} over arrays; see tavrel.wigner6j."""
    return _evaluate("wigner6j", ("j1", "j2", "j3", "j4", "j5", "j6"),
                     (j1, j2, j3, j4, j5, j6), precision, threads)


def wigner9j(j11, j12, j13, j21, j22, j23, j31, j32, j33, precision="double", threads=None):
    """Wigner 9j symbols, row by row, over arrays; see tavrel.wigner9j."""
    return _evaluate("wigner9j", ("j11", "j12", "j13", "j21", "j22", "j23", "j31", "j32", "j33"),
                     (j11, j12, j13, j21, j22, j23, j31, j32, j33), precision, threads)


def clebsch_gordan(j1, m1, j2, m2, J, M, precision="double", threads=None):
    """Clebsch-Gordan coefficients <j1 m1; j2 m2|J M> over arrays; see
    tavrel.clebsch_gordan."""
    return _evaluate("clebsch_gordan", ("j1", "m1", "j2", "m2", "J", "M"),
                     (j1, m1, j2, m2, J, M), precision, threads)


def racah_w(j1, j2, J, j3, j12, j23, precision="double", threads=None):
    """Racah W(j1 j2 J j3; j12 j23) over arrays; see tavrel.racah_w."""
    return _evaluate("racah_w", ("j1", "j2", "J", "j3", "j12", "j23"),
                     (j1, j2, J, j3, j12, j23), precision, threads)


def fano_x(j1, j2, j12, j3, j4, j34, j13, j24, J, precision="double", threads=None):
    """Fano X(j1 j2 j12; j3 j4 j34; j13 j24 J) over arrays; see tavrel.fano_x."""
    return _evaluate("fano_x", ("j1", "j2", "j12", "j3", "j4", "j34", "j13", "j24", "J"),
                     (j1, j2, j12, j3, j4, j34, j13, j24, J), precision, threads)


def gaunt(l1, m1, l2, m2, l3, m3, precision="double", threads=None):
    """Gaunt coefficients over arrays, one (l, m) pair per harmonic; see tavrel.gaunt."""
    return _evaluate("gaunt", ("l1", "m1", "l2", "m2", "l3", "m3"),
                     (l1, m1, l2, m2, l3, m3), precision, threads)


def gaunt_real(l1, m1, l2, m2, l3, m3, precision="double", threads=None):
    """Real-harmonic Gaunt coefficients over arrays; see tavrel.gaunt_real."""
    return _evaluate("gaunt_real", ("l1", "m1", "l2", "m2", "l3", "m3"),
                     (l1, m1, l2, m2, l3, m3), precision, threads)
