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
needs more memory than the machine can spare (what it has available, less a
sixteenth of its memory) raises MemoryError before anything is allocated.

precision='float' gives, like the scalar functions, the binary64 results
rounded to binary32, still in a float64 array.  rounding='nearest' gives,
like theirs, the correctly rounded values in the precision asked for:

    >>> tavrel.batch.wigner9j(1, 1, 0, 1, 1, 0, 0, 0, [0, 2], rounding="nearest")
    array([0.33333333, 0.        ])

threads is the number of threads (None or 0: up to one per core, one for
every 512 elements); the GIL is released meanwhile.

numpy is imported on the first call, so that importing tavrel never needs it.
"""

import inspect
import operator
import os

from . import _batch
from ._tavrel import DOUBLED_MAX, FAMILIES

__all__ = sorted(FAMILIES)


def _raise_at(np, a, bad, name, shape):
    """The scalar functions' error for the first element of the array a
    that bad (of a's shape) flags, with its position in the broadcast shape
    as the attribute index."""
    own = tuple(int(i) for i in np.unravel_index(int(np.argmax(bad)), a.shape))
    # Broadcasting keeps the order of an argument's elements, so its first
    # bad element is the first in the broadcast shape too: the one at its
    # own position, padded with zeros in front.
    index = (0,) * (len(shape) - a.ndim) + own
    try:
        _batch.doubled([a[own]], name, np.empty(1, np.int32))
    except (TypeError, ValueError, OverflowError) as e:
        e.index = index
        raise
    raise AssertionError("tavrel: element %r of '%s' was rejected but converts" % (a[own], name))


def _doubled_into(np, arrays, names, args, shape):
    """Twice every element of the arrays, each broadcast to shape, into the
    columns of args (rows in the C order of shape), by the scalar functions'
    rules, in parameter order."""
    typed = []

    def convert_typed():
        _doubled_columns(np, typed + [None] * (len(names) - len(typed)), names, args, shape)

    for column, (a, name) in enumerate(zip(arrays, names)):
        kind = a.dtype.kind
        if kind == "O":
            # Only what the typed columns before it accept matters first.
            convert_typed()
            typed = [None] * (column + 1)
            _doubled_objects(np, a, name, args, column, shape)
            continue
        if kind not in "biuf":
            convert_typed()
            raise TypeError("tavrel: '%s' must be int, float, or Fraction" % name)
        if not a.dtype.isnative or a.dtype.itemsize == 2 and kind == "f":
            a = a.astype(np.float32 if kind == "f" else a.dtype.newbyteorder("="))
        typed.append(np.broadcast_to(a, shape))
    convert_typed()


def _doubled_columns(np, values, names, args, shape):
    """The typed columns, in one pass over the rows, in C."""
    if all(v is None for v in values):
        return
    try:
        _batch.doubled_columns(tuple(values), tuple(names), args)
    except (TypeError, ValueError, OverflowError) as e:
        if hasattr(e, "index"):
            e.index = tuple(int(i) for i in np.unravel_index(e.index, shape))
        raise


def _doubled_objects(np, a, name, args, column, shape):
    """An object array, element by element by the scalar functions' rules."""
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
    args[:, column] = np.broadcast_to(own, shape).reshape(-1)


def _threads(threads):
    if threads is None:
        return 0
    try:
        threads = operator.index(threads)
    except TypeError:
        raise TypeError("tavrel: threads must be a non-negative int or None") from None
    if threads < 0:
        raise ValueError("tavrel: threads must be a non-negative int or None")
    if threads > DOUBLED_MAX:
        raise OverflowError("tavrel: threads = %d is too large: it must fit a 32-bit int" % threads)
    return threads


def _memory():
    """The bytes of memory a new array may take: what the kernel says is
    available (MemAvailable), else the physical memory, less a sixteenth of
    the physical memory, which the system needs before it starts ending
    processes; None if unknown."""
    try:
        total = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES")
    except (AttributeError, ValueError, OSError):
        return None
    available = total
    try:
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("MemAvailable:"):
                    available = int(line.split()[1]) * 1024
                    break
    except (OSError, ValueError, IndexError):
        pass
    return max(0, available - total // 16)


def _require_memory(nbytes, what, shape):
    """MemoryError, at once, for work that needs more than the machine's
    memory, instead of pages filled until the system ends the process;
    what % (shape,) names the work.  Below 64 MiB the question is not worth
    asking the system."""
    if nbytes < 2**26:
        return
    have = _memory()
    if have is not None and nbytes > have:
        raise MemoryError("tavrel: %s needs %.1f GiB, more than the %.1f GiB of memory this "
                          "machine can spare" % (what % (shape,), nbytes / 2**30, have / 2**30))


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
    _require_memory(size * (8 + 4 * len(names)), "the batch of shape %s", shape)
    mask = _mask(np, arrays, shape)
    if mask is not None:
        # Masked elements are neither checked nor evaluated: each becomes a
        # zero there, and the result is masked where any argument is.
        arrays = [np.where(mask, np.zeros((), a.dtype), np.ma.getdata(a)) for a in arrays]
    args = np.empty((size, len(names)), np.int32)
    _doubled_into(np, arrays, names, args, shape)
    double = _batch.precision(precision) == "double"
    threads = _threads(threads)
    # Correctly rounded binary32 values come from the library's float
    # functions; the fixed sequence's from its double ones, rounded below.
    nearest_float = not double and rounding == "nearest"
    out = np.empty(shape, np.float32 if nearest_float else np.float64)
    try:
        _batch.evaluate(family, args, out.reshape(-1), threads, rounding=rounding)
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


def _batch_function(family, names):
    """tavrel.batch's function of one family, with the scalar function's
    parameters, precision, threads and rounding."""
    parameters = [inspect.Parameter(n, inspect.Parameter.POSITIONAL_OR_KEYWORD) for n in names]
    parameters += [inspect.Parameter("precision", inspect.Parameter.POSITIONAL_OR_KEYWORD,
                                     default="double"),
                   inspect.Parameter("threads", inspect.Parameter.POSITIONAL_OR_KEYWORD,
                                     default=None),
                   inspect.Parameter("rounding", inspect.Parameter.POSITIONAL_OR_KEYWORD,
                                     default="fixed")]
    signature = inspect.Signature(parameters)

    def function(*args, **kwargs):
        bound = signature.bind(*args, **kwargs)
        bound.apply_defaults()
        a = bound.arguments
        return _evaluate(family, names, [a[n] for n in names], a["precision"], a["threads"],
                         a["rounding"])

    function.__name__ = function.__qualname__ = family
    function.__module__ = __name__
    function.__signature__ = signature
    function.__doc__ = ("tavrel.%s over broadcast arrays, element by element with its bits;\n"
                        "see the module tavrel.batch." % family)
    return function


for _family, _parameters in FAMILIES.items():
    globals()[_family] = _batch_function(_family, tuple(n for n, _ in _parameters))
del _family, _parameters
