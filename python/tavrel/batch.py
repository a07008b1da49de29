"""The coefficients over arrays.

Each function takes the scalar function's arguments as anything numpy can
turn into arrays (numbers, lists, int or float arrays holding half-integers,
object arrays of Fractions), broadcasts them together and returns a float64
array of the broadcast shape whose every element is, bit for bit, what the
scalar function of the package returns for those arguments:

    >>> import tavrel.batch
    >>> tavrel.batch.wigner3j(1, 1, [0, 1, 2], 0, 0, 0)
    array([-0.57735027,  0.        ,  0.36514837])

As with numpy's functions, scalar arguments alone give a numpy float64
scalar rather than a 0-d array, and masked arrays are honoured: an element
masked in any argument is neither checked nor evaluated, and is masked in
the result, a numpy.ma.MaskedArray.

The arguments are converted and checked exactly as by the scalar functions,
the whole of every array before anything is computed, in parameter order,
with the same errors; then the precision, then threads.  An element that
fails, and arguments beyond the library's prime table, raise the scalar
functions' error, whose attribute index is the position of the first such
element in the broadcast shape; nothing is computed then.  A batch that
needs more memory than the machine has available raises MemoryError before
anything is allocated.

precision='float' gives, like the scalar functions, the binary64 results
rounded to binary32, still in a float64 array.  rounding='nearest' gives,
like theirs, the correctly rounded values in the precision asked for:

    >>> tavrel.batch.wigner9j(1, 1, 0, 1, 1, 0, 0, 0, [0, 2], rounding="nearest")
    array([0.33333333, 0.        ])

threads is the number of threads (None or 0: up to one per core, one for
every 512 elements); the GIL is released meanwhile.

numpy is imported on the first call, so that importing tavrel never needs it.
"""

import operator
import os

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


def _raise_at(np, a, bad, name, shape):
    """The scalar functions' error for the first element of the array a
    that bad (of a's shape) flags, with its position in the broadcast shape
    as the attribute index."""
    own = tuple(int(i) for i in np.unravel_index(int(np.argmax(bad)), a.shape))
    # Broadcasting keeps the order of an argument's elements, so its first
    # bad element is the first in the broadcast shape too: the one at its
    # own position, padded with zeros in front.
    index = (0,) * (len(shape) - a.ndim) + own
    item = a[own]
    if a.dtype.kind == "f":
        item = float(item)
    elif a.dtype.kind in "biu":
        item = int(item)
    try:
        _batch.doubled([item], name, np.empty(1, np.int32))
    except (TypeError, ValueError, OverflowError) as e:
        e.index = index
        raise
    raise AssertionError("tavrel: element %r of '%s' was rejected but converts" % (item, name))


def _doubled_into(np, a, name, out, shape):
    """Twice every element of the array a into out, an int32 view of the
    broadcast shape, by the scalar functions' rules."""
    kind = a.dtype.kind
    if kind in "biu":
        # Compared as Python ints: no dtype of numpy's can overflow here.
        if a.size and kind != "b":
            lo, hi = int(a.min()), int(a.max())
            if lo < _INT_MIN // 2 or hi > _INT_MAX // 2:
                _raise_at(np, a, (a < _INT_MIN // 2) | (a > _INT_MAX // 2), name, shape)
        np.multiply(a, 2, out=out, casting="unsafe")
        return
    if kind == "f":
        # The scalar rule: t = 2a within 1e-9 of an integer, rounded half
        # away from zero; rounding half to even differs only at an odd
        # multiple of 0.5, which is rejected either way, so rint serves.  NaN
        # and infinities fail the comparisons (the maxima carry NaN).
        t = np.multiply(a.reshape(-1), 2.0, dtype=np.float64)
        b = np.rint(t)
        with np.errstate(invalid="ignore"):
            ok = a.size == 0 or b.min() >= _INT_MIN and b.max() <= _INT_MAX
            if ok and a.size:
                np.subtract(t, b, out=t)
                np.abs(t, out=t)
                ok = t.max() <= _HALF_INT_TOLERANCE
            if not ok:
                t = np.multiply(a.reshape(-1), 2.0, dtype=np.float64)
                good = (np.abs(t - b) <= _HALF_INT_TOLERANCE) & (b >= _INT_MIN) & (b <= _INT_MAX)
                _raise_at(np, a, ~good.reshape(a.shape), name, shape)
        np.copyto(out, b.reshape(a.shape), casting="unsafe")
        return
    if kind == "O":
        own = np.empty(a.shape, np.int32)
        flat = a.ravel().tolist()
        try:
            _batch.doubled(flat, name, own.reshape(-1))
        except (TypeError, ValueError, OverflowError):
            one = np.empty(1, np.int32)
            bad = np.zeros(a.shape, bool)
            for i, v in enumerate(flat):
                try:
                    _batch.doubled([v], name, one)
                except (TypeError, ValueError, OverflowError):
                    bad.flat[i] = True
                    break
            _raise_at(np, a, bad, name, shape)
        np.copyto(out, own)
        return
    raise TypeError("tavrel: '%s' must be int, float, or Fraction" % name)


def _threads(threads):
    if threads is None:
        return 0
    try:
        threads = operator.index(threads)
    except TypeError:
        raise TypeError("tavrel: threads must be a non-negative int or None") from None
    if threads < 0:
        raise ValueError("tavrel: threads must be a non-negative int or None")
    if threads > _INT_MAX:
        raise OverflowError("tavrel: threads = %d is too large: it must fit a 32-bit int" % threads)
    return threads


def _memory():
    """The bytes of memory this machine has for a new array: MemAvailable
    where the kernel says it, else the physical memory; None if unknown."""
    try:
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("MemAvailable:"):
                    return int(line.split()[1]) * 1024
    except (OSError, ValueError, IndexError):
        pass
    try:
        return os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES")
    except (AttributeError, ValueError, OSError):
        return None


def _require_memory(nbytes, what):
    """MemoryError, at once, for work that needs more than the machine's
    memory, instead of pages filled until the system ends the process."""
    have = _memory()
    if have is not None and nbytes > have:
        raise MemoryError("tavrel: %s needs %.1f GiB, more than the %.1f GiB of memory "
                          "available" % (what, nbytes / 2**30, have / 2**30))


def _mask(np, arrays, shape):
    """The union of the masks of the masked arrays among arrays, broadcast
    to shape, or None when none is masked."""
    masks = [np.ma.getmaskarray(a) for a in arrays if isinstance(a, np.ma.MaskedArray)]
    if not masks:
        return None
    mask = np.zeros(shape, bool)
    for m in masks:
        mask |= m
    return mask


def _evaluate(family, names, values, precision, threads, rounding):
    import numpy as np

    arrays = [np.asanyarray(v) for v in values]
    shape = np.broadcast_shapes(*(a.shape for a in arrays))
    size = 1
    for n in shape:
        size *= n
    _require_memory(size * (8 + 4 * len(names)), "the batch of shape %s" % (shape,))
    mask = _mask(np, arrays, shape)
    if mask is not None:
        # Masked elements are neither checked nor evaluated: each becomes a
        # zero there, and the result is masked where any argument is.
        arrays = [np.where(mask, np.zeros((), a.dtype), np.ma.getdata(a)) for a in arrays]
    args = np.empty(shape + (len(names),), np.int32)
    for i, (a, n) in enumerate(zip(arrays, names)):
        _doubled_into(np, a, n, args[..., i], shape)
    double = _batch.precision(precision) == "double"
    threads = _threads(threads)
    # Correctly rounded binary32 values come from the library's float
    # functions; the fixed sequence's from its double ones, rounded below.
    nearest_float = not double and rounding == "nearest"
    out = np.empty(shape, np.float32 if nearest_float else np.float64)
    try:
        _batch.evaluate(family, args.reshape(-1, len(names)), out.reshape(-1), threads,
                        rounding=rounding)
    except ValueError as e:
        if hasattr(e, "index"):
            e.index = tuple(int(i) for i in np.unravel_index(e.index, shape))
        raise
    if not double:
        out = out.astype(np.float32).astype(np.float64)  # exact for nearest_float
    if mask is not None:
        out = np.ma.MaskedArray(out, mask)
    # Like numpy's functions: a scalar for scalars.
    return out[()] if out.ndim == 0 else out


def wigner3j(j1, j2, j3, m1, m2, m3, precision="double", threads=None,
        rounding="fixed"):
    """Wigner 3j symbols (j1 j2 j3; m1 m2 m3) over arrays; see tavrel.wigner3j."""
    return _evaluate("wigner3j", ("j1", "j2", "j3", "m1", "m2", "m3"),
                     (j1, j2, j3, m1, m2, m3), precision, threads, rounding)


def wigner6j(j1, j2, j3, j4, j5, j6, precision="double", threads=None,
        rounding="fixed"):
    """Wigner 6j symbols {j1 j2 j3; j4 j5 j6} over arrays; see tavrel.wigner6j."""
    return _evaluate("wigner6j", ("j1", "j2", "j3", "j4", "j5", "j6"),
                     (j1, j2, j3, j4, j5, j6), precision, threads, rounding)


def wigner9j(j11, j12, j13, j21, j22, j23, j31, j32, j33, precision="double", threads=None,
        rounding="fixed"):
    """Wigner 9j symbols, row by row, over arrays; see tavrel.wigner9j."""
    return _evaluate("wigner9j", ("j11", "j12", "j13", "j21", "j22", "j23", "j31", "j32", "j33"),
                     (j11, j12, j13, j21, j22, j23, j31, j32, j33), precision, threads, rounding)


def clebsch_gordan(j1, m1, j2, m2, J, M, precision="double", threads=None,
        rounding="fixed"):
    """Clebsch-Gordan coefficients <j1 m1; j2 m2|J M> over arrays; see
    tavrel.clebsch_gordan."""
    return _evaluate("clebsch_gordan", ("j1", "m1", "j2", "m2", "J", "M"),
                     (j1, m1, j2, m2, J, M), precision, threads, rounding)


def racah_w(j1, j2, J, j3, j12, j23, precision="double", threads=None,
        rounding="fixed"):
    """Racah W(j1 j2 J j3; j12 j23) over arrays; see tavrel.racah_w."""
    return _evaluate("racah_w", ("j1", "j2", "J", "j3", "j12", "j23"),
                     (j1, j2, J, j3, j12, j23), precision, threads, rounding)


def fano_x(j1, j2, j12, j3, j4, j34, j13, j24, J, precision="double", threads=None,
        rounding="fixed"):
    """Fano X(j1 j2 j12; j3 j4 j34; j13 j24 J) over arrays; see tavrel.fano_x."""
    return _evaluate("fano_x", ("j1", "j2", "j12", "j3", "j4", "j34", "j13", "j24", "J"),
                     (j1, j2, j12, j3, j4, j34, j13, j24, J), precision, threads, rounding)


def gaunt(l1, m1, l2, m2, l3, m3, precision="double", threads=None,
        rounding="fixed"):
    """Gaunt coefficients over arrays, one (l, m) pair per harmonic; see tavrel.gaunt."""
    return _evaluate("gaunt", ("l1", "m1", "l2", "m2", "l3", "m3"),
                     (l1, m1, l2, m2, l3, m3), precision, threads, rounding)


def gaunt_real(l1, m1, l2, m2, l3, m3, precision="double", threads=None,
        rounding="fixed"):
    """Real-harmonic Gaunt coefficients over arrays; see tavrel.gaunt_real."""
    return _evaluate("gaunt_real", ("l1", "m1", "l2", "m2", "l3", "m3"),
                     (l1, m1, l2, m2, l3, m3), precision, threads, rounding)
