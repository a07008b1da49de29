"""tavrel.batch and the extension module under it, tavrel._batch: the scalar
functions' bits element by element, broadcasting, the scalar functions'
conversion rules and errors raised before any work, the limits, the GIL
released during a batch, and a package that imports without numpy."""

import ctypes
import math
import struct
import subprocess
import sys
import threading
import time
from fractions import Fraction

import pytest

import tavrel

np = pytest.importorskip("numpy")
import tavrel._batch as _batch  # noqa: E402
import tavrel.batch as tb  # noqa: E402
from conftest import PARAMS, for_every_family  # noqa: E402
from support import bits  # noqa: E402

FAMILIES = sorted(PARAMS)

# One non-zero value per family.
EXAMPLES = for_every_family({
    "wigner3j": (0.5, 0.5, 1, 0.5, -0.5, 0),
    "wigner6j": (2, 2, 2, 2, 2, 2),
    "wigner9j": (1, 1, 0, 1, 1, 0, 0, 0, 0),
    "clebsch_gordan": (0.5, 0.5, 0.5, -0.5, 1, 0),
    "racah_w": (1, 1, 1, 1, 1, 1),
    "fano_x": (1, 1, 2, 1, 1, 2, 2, 2, 4),
    "gaunt": (1, 0, 1, 0, 2, 0),
    "gaunt_real": (1, 0, 1, 0, 2, 0),
})

# Arguments beyond the prime table, from the scalar module's suite.
TOO_LARGE = for_every_family({
    "wigner3j": (10010, 10010, 0, 0, 0, 0),
    "wigner6j": (5005,) * 6,
    "wigner9j": (10010, 10010, 0, 10010, 10010, 0, 0, 0, 0),
    "clebsch_gordan": (10010, 0, 10010, 0, 0, 0),
    "racah_w": (5005,) * 6,
    "fano_x": (10010, 10010, 0, 10010, 10010, 0, 0, 0, 0),
    "gaunt": (5005, 0, 5004, 0, 10009, 0),  # the prime limit
    "gaunt_real": (10010, 0, 10010, 0, 10010, 0),
})


def bits_array(a):
    return [bits(float(x)) for x in np.asarray(a, np.float64).ravel()]


def scalar_all(name, columns, precision="double"):
    """The scalar function over the columns of Python numbers, element by element."""
    fn = getattr(tavrel, name)
    return [fn(*row, precision=precision) for row in zip(*columns)]


# --- random arguments ---------------------------------------------------------


def in_triangle(rng, a, b):
    return abs(a - b) + 2 * rng.randint(0, min(a, b))


def triad(a, b, c):
    return (a + b + c) % 2 == 0 and abs(a - b) <= c <= a + b


def coupled(rng, arity, top):
    """Doubled momenta of a 6j or (row by row) 9j symbol whose triads
    hold, after a few tries."""
    for _ in range(200):
        if arity == 6:
            a, b, d, e = (rng.randint(0, top) for _ in range(4))
            c, f = in_triangle(rng, a, b), in_triangle(rng, a, e)
            t = [a, b, c, d, e, f]
            if triad(d, b, f) and triad(d, e, c):
                return t
        else:
            rows = []
            for _ in range(2):
                x, y = rng.randint(0, top), rng.randint(0, top)
                rows += [x, y, in_triangle(rng, x, y)]
            t = rows + [in_triangle(rng, rows[c], rows[3 + c]) for c in range(3)]
            if triad(*t[6:]):
                return t
    return t


def random_doubled(rng, name, top=16):
    """One tuple of doubled arguments, three in four passing the triangle rules."""
    n = len(PARAMS[name])
    if rng.random() < 0.02:
        top = 80  # a few costly ones among the cheap
    t = [rng.randint(0, top) for _ in range(n)]
    good = rng.random() < 0.75
    if name in ("wigner6j", "racah_w", "wigner9j", "fano_x"):
        if good:
            t = coupled(rng, n, top)
            if name == "racah_w":
                t[2], t[4] = t[4], t[2]  # W(j1 j2 J j3; j12 j23) = {j1 j2 j12; j3 J j23}
        return t
    js, ms = ((0, 1, 2), (3, 4, 5)) if name == "wigner3j" else ((0, 2, 4), (1, 3, 5))
    gaunt = name.startswith("gaunt")
    if gaunt:
        for j in js:
            t[j] -= t[j] % 2
    if good:
        t[js[2]] = in_triangle(rng, t[js[0]], t[js[1]])
        if gaunt and t[js[2]] // 2 % 2 != (t[js[0]] + t[js[1]]) // 2 % 2:
            # An odd l1 + l2 + l3: the integrand is odd.
            t[js[2]] += 2 if t[js[2]] + 2 <= t[js[0]] + t[js[1]] else -2
    for j, m in zip(js, ms):
        t[m] = rng.choice(range(-t[j], t[j] + 1, 2)) if rng.random() < 0.9 else t[m]
        if gaunt:
            t[m] -= t[m] % 2
    if rng.random() < 0.75:
        if name == "wigner3j":
            t[5] = -t[3] - t[4]
        elif name == "clebsch_gordan":
            t[5] = t[1] + t[3]
        elif name == "gaunt":
            t[5] = -t[1] - t[3]
        elif name == "gaunt_real":
            a, b = abs(t[1]), abs(t[3])
            t[5] = rng.choice((a + b, -a - b, abs(a - b), -abs(a - b)))
    return t


def as_argument(rng, doubled):
    """One column of doubled values as a batch argument of a random kind,
    and the same values as Python numbers for the scalar function."""
    values = [Fraction(d, 2) for d in doubled]
    kinds = ["float", "fraction"]
    if all(d % 2 == 0 for d in doubled):
        kinds += ["int", "int", "list"]
    kind = rng.choice(kinds)
    if kind == "float":
        return np.array([d / 2 for d in doubled], np.float64), values
    if kind == "fraction":
        return np.array(values, dtype=object), values
    if kind == "int":
        dtype = rng.choice((np.int64, np.int32, np.int16))
        return np.array([d // 2 for d in doubled], dtype), values
    return [d // 2 for d in doubled], values


# --- agreement with the scalar functions ------------------------------------------


@pytest.mark.parametrize("threads", [1, None, 3])
@pytest.mark.parametrize("precision", ["double", "float"])
@pytest.mark.parametrize("name", FAMILIES)
def test_equals_the_scalar_function_element_by_element(name, precision, threads, rng):
    tuples = [random_doubled(rng, name) for _ in range(400)]
    args, columns = zip(*(as_argument(rng, list(col)) for col in zip(*tuples)))
    got = getattr(tb, name)(*args, precision=precision, threads=threads)
    want = scalar_all(name, columns, precision)
    assert got.dtype == np.float64 and got.shape == (len(tuples),)
    assert bits_array(got) == [bits(w) for w in want]
    assert sum(w != 0 for w in want) > 40, "too few non-zero values to tell"


@pytest.mark.parametrize("name", FAMILIES)
def test_keywords_and_default_precision(name):
    args = EXAMPLES[name]
    want = getattr(tavrel, name)(*args)
    fn = getattr(tb, name)
    assert fn(**dict(zip(PARAMS[name], args))) == want
    assert fn(*args, precision=None) == want
    assert fn(*args, "float", 2) == getattr(tavrel, name)(*args, precision="float")


class Ratio:
    """Not a Fraction, but has integer numerator and denominator."""

    def __init__(self, n, d):
        self.numerator, self.denominator = n, d


# Ways of writing the j1 = 3/2 ... of (j1 j1 0; m -m 0) that numpy turns into
# arrays of every kind; each must give the scalar function's value.
ARGUMENT_KINDS = [
    ([1, 2, 3], [1, 2, 3]),
    ((1, 2, 3), [1, 2, 3]),
    (np.array([1, 2, 3], np.uint8), [1, 2, 3]),
    (np.array([1, 2, 3], np.uint64), [1, 2, 3]),
    (np.array([True, False]), [1, 0]),
    ([True, 2], [1, 2]),
    (np.array([0.5, 1.5], np.float32), [0.5, 1.5]),
    (np.array([0.5, 1.5], np.float16), [0.5, 1.5]),
    ([0.5000000001, -0.4999999999], [0.5, -0.5]),
    ([Fraction(1, 2), 2, 1.5], [0.5, 2, 1.5]),
    ([Ratio(3, 2), Ratio(5, 1)], [1.5, 5]),
    (np.int64(3), [3]),
    (np.float64(2.5), [2.5]),
    (Fraction(7, 2), [3.5]),
    (2, [2]),
]


@pytest.mark.parametrize("value, plain", ARGUMENT_KINDS)
def test_argument_kinds(value, plain):
    got = tb.wigner3j(np.abs(np.asarray(plain, np.float64)),
                      np.abs(np.asarray(plain, np.float64)), 0, value,
                      -np.asarray(plain, np.float64), 0)
    want = [tavrel.wigner3j(abs(p), abs(p), 0, p, -p, 0) for p in plain]
    assert bits_array(got) == [bits(w) for w in want]
    assert all(w != 0 for w in want)


# --- shapes ----------------------------------------------------------------------------


SHAPES = [
    # shapes of j3 and m1 (the others are scalars), and the broadcast shape
    ((), (), ()),
    ((3, 1), (4,), (3, 4)),
    ((4,), (3, 1), (3, 4)),
    ((0,), (), (0,)),
    ((3, 0), (1,), (3, 0)),
    ((2, 1, 3), (1, 5, 1), (2, 5, 3)),
    ((1,), (), (1,)),
]


@pytest.mark.parametrize("shape_j3, shape_m1, shape", SHAPES)
def test_broadcasting(shape_j3, shape_m1, shape, rng):
    j3 = np.array([rng.randint(0, 4) for _ in range(math.prod(shape_j3))]).reshape(shape_j3)
    m1 = np.array([rng.randint(-2, 2) for _ in range(math.prod(shape_m1))]).reshape(shape_m1)
    got = tb.wigner3j(2, 2, j3, m1, 0, -m1)
    # numpy's rule: a scalar, not a 0-d array, when every argument is one.
    assert isinstance(got, np.float64 if shape == () else np.ndarray)
    assert got.shape == shape and got.dtype == np.float64
    j3b, m1b = np.broadcast_arrays(j3, m1)
    want = [tavrel.wigner3j(2, 2, int(a), int(b), 0, -int(b))
            for a, b in zip(j3b.ravel(), m1b.ravel())]
    assert bits_array(got) == [bits(w) for w in want]


def test_zero_dimensional_arrays_give_a_numpy_scalar():
    got = tb.clebsch_gordan(np.array(0.5), 0.5, np.array(Fraction(1, 2), dtype=object), -0.5, 1, 0)
    assert type(got) is np.float64
    assert bits(got) == bits(tavrel.clebsch_gordan(0.5, 0.5, 0.5, -0.5, 1, 0))
    assert type(tb.wigner3j(1, 1, 0, 0, 0, 0, precision="float")) is np.float64


def test_masked_elements_are_masked_in_the_result_and_never_looked_at():
    # Masked: a value that is no half-integer, one beyond the limits, and a
    # plain one; the mask of j1 and that of m1 combine.
    j1 = np.ma.array([0.3, 10010, 1, 1, 2], mask=[1, 1, 0, 0, 0])
    m1 = np.ma.array([0, 0, 1, 0, 7], mask=[0, 0, 1, 0, 0])
    got = tb.wigner3j(j1, j1, 0, m1, -np.asarray(m1), 0)
    assert isinstance(got, np.ma.MaskedArray) and got.dtype == np.float64
    assert got.mask.tolist() == [True, True, True, False, False]
    assert bits_array(got.compressed()) == [bits(tavrel.wigner3j(1, 1, 0, 0, 0, 0)), bits(0.0)]
    # Without masked elements, and with a mask that hides a whole scalar.
    ok = tb.wigner3j(np.ma.array([1, 2]), 1, 0, 0, 0, 0)
    assert isinstance(ok, np.ma.MaskedArray) and not ok.mask.any()
    assert tb.wigner3j(np.ma.masked_array(0.3, mask=True), 1, 0, 0, 0, 0) is np.ma.masked
    # An unmasked bad element still raises, with its position.
    with pytest.raises(ValueError, match="is not a half-integer") as excinfo:
        tb.wigner3j(np.ma.array([0.3, 0.3], mask=[1, 0]), 1, 0, 0, 0, 0)
    assert excinfo.value.index == (1,)


def test_shapes_that_do_not_broadcast():
    with pytest.raises(ValueError):
        tb.wigner3j([1, 2], [1, 2, 3], 0, 0, 0, 0)


def test_empty_arrays_with_arguments_beyond_the_limits_elsewhere():
    # Nothing to evaluate, so nothing is beyond the limits.
    got = tb.wigner3j(np.zeros((0, 2)), 10010, 10010, 0, 0, 0)
    assert got.shape == (0, 2)


# --- conversion errors ---------------------------------------------------------------

# A bad element among good ones; the error must be the scalar function's for it.
REJECTED = [
    0.500000001, 0.3, 0.25, -0.75, 1e10, math.inf, -math.inf, math.nan,
    Fraction(1, 3), Fraction(-5, 4), "1", None, 1 + 0j, 2**30, -(2**30) - 1, 2**70,
    Fraction(2**31 + 1, 2), Ratio(2**80, 2), Fraction(1, 2**70),
]


def scalar_error(value):
    with pytest.raises(Exception) as excinfo:
        tavrel.wigner3j(value, 0.5, 0.5, 0, 0.5, -0.5)
    return excinfo.type, str(excinfo.value)


@pytest.mark.parametrize("value", REJECTED, ids=repr)
@pytest.mark.parametrize("layout", ["alone", "list", "object array", "typed array"])
def test_rejected_values_raise_the_scalar_functions_error(value, layout):
    if layout == "alone":
        arg = value
    elif layout == "list":
        arg = [0.5, value, 1.5]
    elif layout == "object array":
        arg = np.array([0.5, value, 1.5], dtype=object)
    else:
        try:
            arg = np.array([1, value, 2])  # a float, int, complex or str array
        except (OverflowError, TypeError, ValueError):
            pytest.skip("numpy has no typed array for %r" % (value,))
        if arg.dtype == object:
            pytest.skip("numpy made an object array")
    # The rules are those of the element as numpy holds it: an int among
    # floats in a list has become a float.
    held = np.asarray(arg).tolist()
    error, message = scalar_error(held if layout == "alone" else held[1])
    with pytest.raises(error) as excinfo:
        tb.wigner3j(arg, 0.5, 0.5, 0, 0.5, -0.5)
    assert str(excinfo.value) == message


@pytest.mark.parametrize("value, fits", [
    (2**30 - 1, True), (2**30, False), (-(2**30), True), (-(2**30) - 1, False),
])
@pytest.mark.parametrize("dtype", [np.int64, np.uint64, object])
def test_range_of_the_doubled_int(value, fits, dtype):
    if dtype is np.uint64 and value < 0:
        pytest.skip("unsigned")
    arg = np.array([0, value], dtype)
    if fits:
        assert list(tb.wigner3j(arg, 0, 0, 0, 0, 0)) == [1.0, 0.0]
    else:
        with pytest.raises(OverflowError, match=r"^tavrel: 'j1' is too large: twice its value "
                                                r"must fit a 32-bit int$"):
            tb.wigner3j(arg, 0, 0, 0, 0, 0)


@pytest.mark.parametrize("dtype", [np.float64, np.float32, object, None])
@pytest.mark.parametrize("bad", [0.3, math.nan, Fraction(1, 3), 2**40])
def test_conversion_errors_carry_the_position_in_the_broadcast_shape(dtype, bad):
    # m1 of shape (2, 3) broadcast with a j1 of shape (4, 1, 1): its element
    # [1, 1] is the first bad one, [1, 2] the second.
    rows = [[0, 0.5, 1], [0, bad, bad]]
    if dtype is None:
        m1 = rows
    elif dtype is not object and isinstance(bad, Fraction):
        pytest.skip("a Fraction in a float array is a float")
    else:
        m1 = np.array(rows, dtype)
    error, message = scalar_error(np.asarray(m1).tolist()[1][1])
    with pytest.raises(error) as excinfo:
        tb.wigner3j(np.full((4, 1, 1), 1.5), 1.5, 0, m1, 0, 0)
    assert str(excinfo.value).replace("'m1'", "'j1'") == message
    assert excinfo.value.index == (0, 1, 1)


@pytest.mark.parametrize("offset", [0, 1])
def test_float64_columns_convert_as_the_scalar_functions_do(offset):
    # Exact doubles, the ends of the int range and values within the
    # tolerance of a half-integer, at even and odd positions of a contiguous
    # column and of a strided one, against the scalar rules element by element.
    from tavrel import _batch

    values = [0.0, -0.0, 0.5, -1.5, 2.0**30 - 0.5, -(2.0**30), 3.0, 0.5000000001,
              -2.4999999996, 7.5, 1e-300, 4.0]
    column = np.array([1.0] * offset + values + values[::-1] + [2.5])
    for col in (column, column[::2]):
        args = np.empty((len(col), 1), np.int32)
        _batch.doubled_columns((col,), ("j1",), args)
        want = np.empty(len(col), np.int32)
        _batch.doubled(col.tolist(), "j1", want)
        assert args[:, 0].tolist() == want.tolist()


@pytest.mark.parametrize("arity", [6, 9])
def test_contiguous_float64_rows_convert_as_the_scalar_functions_do(arity, rng):
    # Every column contiguous float64, as the batch functions' arrays of
    # half-integers are: rows of exact doubles go together, and a row with a
    # value only within the tolerance, anywhere in a chunk of rows, must
    # still come out as the scalar rules give it, and so must every row after.
    from tavrel import _batch

    n = 5000
    columns = [np.array([rng.randint(-40, 40) / 2.0 for _ in range(n)]) for _ in range(arity)]
    for row, column in [(0, 0), (1, arity - 1), (2047, 2), (2048, 3), (2049, 1), (4999, 4)]:
        columns[column][row] = 3.5000000001
    columns[arity - 1][3001] = -2.4999999996
    args = np.empty((n, arity), np.int32)
    _batch.doubled_columns(tuple(columns), tuple("a%d" % i for i in range(arity)), args)
    for i, column in enumerate(columns):
        want = np.empty(n, np.int32)
        _batch.doubled(column.tolist(), "a%d" % i, want)
        assert args[:, i].tolist() == want.tolist()
    # A bad element decides by parameter order, wherever its row lies.
    columns[4][4500], columns[2][4700] = 0.3, 2.0**40
    with pytest.raises(OverflowError, match="'a2' is too large") as excinfo:
        _batch.doubled_columns(tuple(columns), tuple("a%d" % i for i in range(arity)), args)
    assert excinfo.value.index == 4700


def test_an_earlier_parameter_decides_even_when_its_bad_element_comes_later():
    # The rows are converted in chunks; j1's bad element lies chunks after
    # m1's, and j1's error still wins.
    j1 = np.full(10000, 1.0)
    j1[7777] = 0.3
    m1 = np.zeros(10000)
    m1[5] = 2**40
    with pytest.raises(ValueError, match="'j1' is not a half-integer") as excinfo:
        tb.wigner3j(j1, 1, 0, m1, 0, 0)
    assert excinfo.value.index == (7777,)


@pytest.mark.parametrize("make", [
    lambda a: a.astype(">f8"), lambda a: a.astype(np.longdouble), lambda a: a.astype(np.float16),
    lambda a: np.repeat(a, 3)[::3], lambda a: a.reshape(5, 4).T.ravel(order="K"),
    lambda a: np.trunc(a).astype(">i4"),
], ids=["big-endian", "longdouble", "float16", "strided", "transposed", "big-endian int"])
def test_arrays_of_any_layout_and_byte_order(make):
    values = np.arange(20) / 2.0 - 4.5
    arg = make(values)
    got = tb.wigner3j(np.abs(arg), np.abs(arg), 0, arg, -np.asarray(arg, np.float64), 0)
    want = [tavrel.wigner3j(abs(v), abs(v), 0, v, -v, 0) for v in np.asarray(arg, np.float64)]
    assert bits_array(got) == [bits(w) for w in want]


def test_first_bad_element_of_an_object_array_decides():
    with pytest.raises(ValueError, match=r"^tavrel: 'j1' = 1/3 is not a half-integer$"):
        tb.wigner3j(np.array([1, Fraction(1, 3), None, 2**70], dtype=object), 0, 0, 0, 0, 0)


BAD = {"type": "x", "value": 0.3, "range": 2**40}
MESSAGE = {"type": "must be int", "value": "is not a half-integer", "range": "is too large"}
ERROR = {"type": TypeError, "value": ValueError, "range": OverflowError}


@pytest.mark.parametrize("name", FAMILIES)
def test_first_failing_argument_in_parameter_order_wins(name, rng):
    names = PARAMS[name]
    for i in range(len(names)):
        kinds = list(BAD)
        rng.shuffle(kinds)
        first, later = kinds[0], kinds[1]
        # Object arrays, so that every element keeps its Python type.
        column = lambda *v: np.array(v, dtype=object)  # noqa: E731
        values = {n: column(v, v, v) for n, v in zip(names, EXAMPLES[name])}
        values[names[i]] = column(EXAMPLES[name][i], BAD[first], EXAMPLES[name][i])
        for k in range(i + 1, len(names)):
            values[names[k]] = column(*[BAD[later]] * 3)
        # A bad precision and bad threads as well: the numbers are checked
        # first, in parameter order.
        kwargs = {k: values[k] for k in reversed(names)}
        with pytest.raises(ERROR[first]) as excinfo:
            getattr(tb, name)(precision="quad", threads=-1, **kwargs)
        assert str(excinfo.value).startswith("tavrel: '%s' %s" % (names[i], MESSAGE[first]))


LONGDOUBLE_MESSAGE = (
    "tavrel: precision='longdouble' is not offered: a Python float is a C double, so the "
    "extra precision would be lost at the Python boundary; the same holds for binary128, so "
    "there is no 'quad' either. The library's long double functions (wigner3j_l and the "
    "other _l functions) are reachable through ctypes or cffi with tavrel.get_library()."
)


@pytest.mark.parametrize("name", FAMILIES)
@pytest.mark.parametrize("precision", ["longdouble", "quad", "Float", "", " double", "float\0",
                                       1, b"double"])
def test_bad_precision_is_the_scalar_functions_error(name, precision):
    args = EXAMPLES[name]
    with pytest.raises(Exception) as want:
        getattr(tavrel, name)(*args, precision=precision)
    with pytest.raises(want.type) as got:
        getattr(tb, name)(*args, precision=precision)
    assert str(got.value) == str(want.value) and str(got.value).startswith("tavrel: ")
    if not isinstance(precision, str):
        assert want.type is TypeError
    if precision == "longdouble":
        assert str(got.value) == LONGDOUBLE_MESSAGE


def test_precision_comes_after_the_numbers_and_before_the_limits():
    with pytest.raises(TypeError, match="^tavrel: 'j1' must be int, float, or Fraction$"):
        tb.wigner3j(["1"], 1, 0, 0, 0, 0, precision="quad")
    with pytest.raises(ValueError, match="^tavrel: precision must be 'float' or 'double'$"):
        tb.wigner3j(10010, 10010, 0, 0, 0, 0, precision="quad")


@pytest.mark.parametrize("threads, error, message", [
    (-1, ValueError, "threads must be a non-negative int or None"),
    (1.5, TypeError, "threads must be a non-negative int or None"),
    ("2", TypeError, "threads must be a non-negative int or None"),
    (2**40, OverflowError, "threads = 1099511627776 is too large: it must fit a 32-bit int"),
    (2**63, OverflowError, "threads = 9223372036854775808 is too large: it must fit a 32-bit int"),
])
def test_bad_threads(threads, error, message):
    with pytest.raises(error) as excinfo:
        tb.wigner3j(1, 1, 0, 0, 0, 0, threads=threads)
    assert str(excinfo.value) == "tavrel: " + message


@pytest.mark.parametrize("threads", [None, 0, 1, 2, 64])
def test_good_threads(threads):
    assert tb.wigner3j(1, 1, 0, 0, 0, 0, threads=threads) == tavrel.wigner3j(1, 1, 0, 0, 0, 0)


def test_a_batch_beyond_the_memory_raises_at_once():
    # 10^12 elements: a broadcast that numpy could describe but no machine hold.
    column = np.zeros((10**6, 1))
    with pytest.raises(MemoryError, match=r"^tavrel: the batch of shape \(1000000, 1000000\) "
                                          r"needs 29802\.3 GiB, more than the [0-9.]+ GiB "
                                          r"of memory this machine can spare$"):
        tb.wigner3j(column, column.T, 0, 0, 0, 0)


# --- limits ----------------------------------------------------------------------------


@pytest.mark.parametrize("name", FAMILIES)
def test_limit_raises_the_scalar_functions_error_with_its_position(name):
    with pytest.raises(ValueError) as want:
        getattr(tavrel, name)(*TOO_LARGE[name])
    # A (3, 4) grid of the example, with the too-large tuple at (1, 2) and (2, 0).
    columns = []
    for good, bad in zip(EXAMPLES[name], TOO_LARGE[name]):
        col = np.full((3, 4), Fraction(good), dtype=object)
        col[1, 2] = col[2, 0] = Fraction(bad)
        columns.append(col)
    for threads in (1, None):
        with pytest.raises(ValueError) as got:
            getattr(tb, name)(*columns, threads=threads)
        assert str(got.value) == str(want.value)
        assert got.value.index == (1, 2)


def test_limit_in_a_long_batch_is_found_whichever_thread_checks_it():
    j3 = np.zeros(50000, np.int64)
    j3[[31337, 40000]] = 20000
    for threads in (1, 2, 7, None):
        with pytest.raises(ValueError, match="MAX_FACTORIAL_ARG=20020") as excinfo:
            tb.wigner3j(10000, 10000, j3, 0, 0, 0, threads=threads)
        assert excinfo.value.index == (31337,)


# --- the extension module itself ---------------------------------------------------------


@pytest.fixture(scope="module")
def clib():
    return ctypes.CDLL(tavrel.get_library())


def int_args(rows):
    return np.ascontiguousarray(rows, np.int32)


@pytest.mark.parametrize("name", FAMILIES)
def test_float_and_long_double_outputs_are_the_librarys(name, clib, rng):
    tuples = [random_doubled(rng, name) for _ in range(200)]
    args = int_args(tuples)
    f32 = np.full(len(tuples), -7.0, np.float32)
    _batch.evaluate(name, args, f32)
    fn = getattr(clib, name + "_f")
    fn.restype, fn.argtypes = ctypes.c_float, [ctypes.c_int] * len(PARAMS[name])
    assert [struct.pack("<f", x) for x in f32.tolist()] == [
        struct.pack("<f", fn(*t)) for t in tuples]
    if np.dtype(np.longdouble).itemsize == ctypes.sizeof(ctypes.c_longdouble):
        class Raw(ctypes.c_longdouble):
            """Kept raw, not converted to a Python float."""
        ld = np.zeros(len(tuples), np.longdouble)
        _batch.evaluate(name, args, ld, threads=2)
        fl = getattr(clib, name + "_l")
        fl.restype, fl.argtypes = Raw, [ctypes.c_int] * len(PARAMS[name])
        # The value bits only: x87 long doubles carry six bytes of padding.
        size = 10 if np.finfo(np.longdouble).nmant == 63 else ctypes.sizeof(Raw)
        assert [x.tobytes()[:size] for x in ld] == [bytes(fl(*t))[:size] for t in tuples]


BAD_BUFFERS = [
    # args, out, error
    (np.zeros((2, 6), np.int64), np.zeros(2), ValueError),
    (np.zeros((2, 5), np.int32), np.zeros(2), ValueError),
    (np.zeros(12, np.int32), np.zeros(2), ValueError),
    (np.zeros((2, 12), np.int32)[:, ::2], np.zeros(2), (ValueError, BufferError)),
    (np.zeros((2, 6), np.int32), np.zeros(3), ValueError),
    (np.zeros((2, 6), np.int32), np.zeros((2, 1)), ValueError),
    (np.zeros((2, 6), np.int32), np.zeros(2, np.int64), ValueError),
    (np.zeros((2, 6), np.int32), np.zeros(4)[::2], (ValueError, BufferError)),
    (np.zeros((2, 6), np.int32), b"0123456789abcdef", (TypeError, BufferError)),
    ([[0] * 6] * 2, np.zeros(2), TypeError),
]


@pytest.mark.parametrize("args, out, error", BAD_BUFFERS)
def test_evaluate_rejects_the_wrong_buffers(args, out, error):
    before = np.array(out, copy=True) if isinstance(out, np.ndarray) else None
    with pytest.raises(error):
        _batch.evaluate("wigner3j", args, out)
    if before is not None:
        assert np.array_equal(out, before)


def test_evaluate_rejects_unknown_families_and_negative_threads():
    args, out = np.zeros((1, 6), np.int32), np.zeros(1)
    with pytest.raises(ValueError, match="^tavrel: unknown coefficient 'wigner12j'$"):
        _batch.evaluate("wigner12j", args, out)
    with pytest.raises(ValueError, match="^tavrel: threads must be non-negative$"):
        _batch.evaluate("wigner3j", args, out, -1)


def test_evaluate_writes_nothing_when_a_tuple_is_beyond_the_limits():
    args = np.tile(np.array([2, 2, 0, 0, 0, 0], np.int32), (5000, 1))
    args[4321] = [20020, 20020, 0, 0, 0, 0]
    out = np.full(5000, 42.0)
    with pytest.raises(ValueError) as excinfo:
        _batch.evaluate("wigner3j", args, out, threads=4)
    assert excinfo.value.index == 4321
    assert (out == 42.0).all()


def best_seconds(call, repeats=3):
    """The shortest of some timings of call(); the first also warms the tables."""
    best = math.inf
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best


# How long a batch must last for another thread to watch it, sized by the
# time its rows take here, so that no machine finishes it unwatched.
WATCHED_SECONDS = 0.5


def test_the_gil_is_released_during_a_batch():
    # The main thread watches the output of a single-threaded batch running in
    # another thread.  Holding the GIL, the batch would let it see only the
    # untouched or the finished array; it must see one partly written.
    sample = int_args([[2 * j] * 6 for j in range(200, 400)] * 5)
    each = best_seconds(lambda: _batch.evaluate("wigner6j", sample, np.empty(len(sample)),
                                                threads=1)) / len(sample)
    args = np.tile(sample, (math.ceil(WATCHED_SECONDS / each / len(sample)), 1))
    out = np.full(len(args), np.nan)
    done = threading.Event()
    counter = 0

    def run():
        try:
            _batch.evaluate("wigner6j", args, out, threads=1)
        finally:
            done.set()

    worker = threading.Thread(target=run)
    worker.start()
    partial = 0
    while not done.is_set():
        counter += 1
        written = np.count_nonzero(~np.isnan(out))
        partial += 0 < written < len(args)
    worker.join()
    assert not np.isnan(out).any()
    assert counter > 0 and partial > 0, "no Python code ran while the batch did"


def test_doubled_and_precision_helpers():
    out = np.zeros(3, np.int32)
    _batch.doubled([1, 0.5, Fraction(-3, 2)], "j1", out)
    assert out.tolist() == [2, 1, -3]
    with pytest.raises(ValueError):
        _batch.doubled([1, 2], "j1", np.zeros(3, np.int32))
    assert _batch.precision(None) == "double" and _batch.precision("float") == "float"


# --- without numpy ------------------------------------------------------------------------

NO_NUMPY = r"""
import sys
sys.modules["numpy"] = None  # any import of numpy now fails
import tavrel, tavrel._batch, tavrel.batch
from array import array
assert tavrel.wigner3j(1, 1, 0, 0, 0, 0) == -0.5773502691896257
# The extension module needs only buffers.
args = array("i", [2, 2, 0, 0, 0, 0, 1, 1, 2, 1, -1, 0])
out = array("d", [0.0, 0.0])
tavrel._batch.evaluate("wigner3j", memoryview(args).cast("B").cast("i", (2, 6)), out)
assert list(out) == [tavrel.wigner3j(1, 1, 0, 0, 0, 0), tavrel.wigner3j(0.5, 0.5, 1, 0.5, -0.5, 0)]
for call in (lambda: tavrel.batch.wigner3j(1, 1, 0, 0, 0, 0),
             lambda: tavrel.clebsch_gordan_array(1, 1, 2)):
    try:
        call()
    except ImportError:
        pass
    else:
        raise AssertionError("numpy was imported")
assert "numpy" not in sys.modules or sys.modules["numpy"] is None
print("ok")
"""


def test_the_package_imports_and_works_without_numpy():
    proc = subprocess.run([sys.executable, "-c", NO_NUMPY], capture_output=True, text=True,
                          timeout=120, cwd="/")
    assert proc.returncode == 0 and proc.stdout.strip() == "ok", proc.stderr[-2000:]


def test_module_doc_string_example_passes():
    import doctest

    [test] = doctest.DocTestFinder(recurse=False).find(tb, "tavrel.batch", globs={})
    assert test.examples, "no examples"
    result = doctest.DocTestRunner().run(test, out=lambda s: None)
    assert result.failed == 0
