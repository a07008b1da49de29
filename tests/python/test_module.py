"""The extension module tavrel._tavrel: argument conversion, precision,
agreement with the C library it wraps, the basis matrix, the limits that
raise instead of aborting, and calls from many threads."""

import ast
import ctypes
import doctest
import inspect
import json
import math
import os
import signal
import struct
import subprocess
import sys
import threading
import time
from fractions import Fraction

import pytest

import tavrel
import tavrel._tavrel
from conftest import KINDS, PARAMS, TestRandom, for_every_family, table_of_families
from support import bits, triangle

COEFFICIENTS = sorted(PARAMS)

# One non-zero value per function, from its doc string.
EXAMPLES = for_every_family({
    "wigner3j": ((0.5, 0.5, 1, 0.5, -0.5, 0), 0.408248290463863),
    "wigner6j": ((2, 2, 2, 2, 2, 2), -0.04285714285714286),
    "wigner9j": ((1, 1, 0, 1, 1, 0, 0, 0, 0), 0.33333333333333337),
    "clebsch_gordan": ((0.5, 0.5, 0.5, -0.5, 1, 0), 0.7071067811865475),
    "racah_w": ((1, 1, 1, 1, 1, 1), 0.16666666666666666),
    "fano_x": ((1, 1, 2, 1, 1, 2, 2, 2, 4), 1.0000000000000002),
    "gaunt": ((1, 0, 1, 0, 2, 0), 0.252313252202016),
    "gaunt_real": ((1, 0, 1, 0, 2, 0), 0.252313252202016),
})

LONGDOUBLE_MESSAGE = (
    "tavrel: precision='longdouble' is not offered: a Python float is a C double, so the "
    "extra precision would be lost at the Python boundary; the same holds for binary128, so "
    "there is no 'quad' either. The library's long double functions (wigner3j_l and the "
    "other _l functions) are reachable through ctypes or cffi with tavrel.get_library()."
)


def f32(x):
    """x rounded to binary32 and widened back."""
    return struct.unpack("f", struct.pack("f", x))[0]


def interpreter_error(excinfo):
    """The exception came from the interpreter, not from tavrel's own checks."""
    return not str(excinfo.value).startswith("tavrel:")


# --- the C library, for comparison ------------------------------------------


@pytest.fixture(scope="module")
def clib():
    lib = ctypes.CDLL(tavrel.get_library())
    for name, params in PARAMS.items():
        fn = getattr(lib, name)
        fn.restype = ctypes.c_double
        fn.argtypes = [ctypes.c_int] * len(params)
    return lib


# --- random arguments ---------------------------------------------------------


def projections_fit(tj, tm):
    return all(abs(m) <= j and (j - m) % 2 == 0 for j, m in zip(tj, tm))


def valid(name, t):
    """Whether the doubled arguments t pass the family's selection rules."""
    if name == "wigner3j":
        return triangle(*t[:3]) and projections_fit(t[:3], t[3:]) and sum(t[3:]) == 0
    if name == "clebsch_gordan":
        return valid("wigner3j", [t[0], t[2], t[4], t[1], t[3], -t[5]])
    if name == "wigner6j":
        a = t
        return all(triangle(*x) for x in ((a[0], a[1], a[2]), (a[0], a[4], a[5]),
                                          (a[3], a[1], a[5]), (a[3], a[4], a[2])))
    if name == "racah_w":
        return valid("wigner6j", [t[0], t[1], t[4], t[3], t[2], t[5]])
    if name in ("wigner9j", "fano_x"):
        m = [t[0:3], t[3:6], t[6:9]]
        return all(triangle(*r) for r in m) and all(triangle(*c) for c in zip(*m))
    # Gaunt: integer l and m, |m| <= l, a triangle with an even sum
    tl, tm = t[0::2], t[1::2]
    if any(x % 2 for x in t) or not triangle(*tl) or (sum(tl) // 2) % 2:
        return False
    return projections_fit(tl, tm) and (name == "gaunt_real" or sum(tm) == 0)


def random_doubled(rng, name, top=8):
    """Doubled arguments, valid ones three times in four."""
    n = len(PARAMS[name])
    want_valid = rng.random() < 0.75
    for _ in range(5000):
        t = [rng.randint(0, top) for _ in range(n)]
        for i, kind in enumerate(KINDS[name]):
            if kind in ("projection", "order"):
                t[i] = rng.randint(-top, top)
        if "degree" in KINDS[name]:  # whole l and m
            t = [2 * (x // 2) for x in t]
        if name == "wigner3j" and rng.random() < 0.7:
            t[5] = -t[3] - t[4]
        if name == "clebsch_gordan" and rng.random() < 0.7:
            t[5] = t[1] + t[3]
        if name == "gaunt" and rng.random() < 0.7:
            t[5] = -t[1] - t[3]
        if not want_valid or valid(name, t):
            return t
    return t


def as_python(rng, d):
    """A Python number for the doubled value d, in a randomly chosen type."""
    choices = [d / 2, Fraction(d, 2)]
    if d % 2 == 0:
        choices += [d // 2, Fraction(d // 2)]
        if d in (0, 2):
            choices.append(bool(d))
    return rng.choice(choices)


# --- signatures and doc strings ------------------------------------------------


@pytest.mark.parametrize("name", COEFFICIENTS)
def test_doc_string_first_line_gives_the_signature(name):
    first = getattr(tavrel, name).__doc__.splitlines()[0]
    assert first == "%s(%s, precision='double', rounding='fixed'%s) -> float" % (
        name, ", ".join(PARAMS[name]), ", *, threads=None" if name == "wigner9j" else "")


def _stub_parameters():
    """{function: [parameter names]} of the type stubs of the extension."""
    path = os.path.join(os.path.dirname(tavrel.__file__), "_tavrel.pyi")
    with open(path, encoding="utf-8") as f:
        tree = ast.parse(f.read())
    return {node.name: [a.arg for a in node.args.posonlyargs + node.args.args
                        + node.args.kwonlyargs]
            for node in tree.body if isinstance(node, ast.FunctionDef)}


def test_the_table_of_families_is_what_the_functions_and_stubs_take():
    stubs = _stub_parameters()
    # The extension's table is src/families.inc's, in its order: each
    # parameter its C name less the 't' of "two times", each kind spelt out.
    table = table_of_families()
    assert list(tavrel._tavrel.FAMILIES) == list(table)
    kinds = {"J": "momentum", "M": "projection", "L": "degree", "O": "order"}
    for name, params in tavrel._tavrel.FAMILIES.items():
        names = [p for p, _ in params]
        c_params, c_kinds, threads = table[name]
        assert names == [p[1:] for p in c_params], name
        assert [k for _, k in params] == [kinds[k] for k in c_kinds], name
        keywords = ["precision", "rounding"] + (["threads"] if threads else [])
        assert stubs[name] == names + keywords, name
        assert list(inspect.signature(getattr(tavrel, name)).parameters) == names + keywords
    assert stubs["real_ylm_in_complex_ylm"] == ["l", "precision"]
    with pytest.raises(TypeError):
        tavrel._tavrel.FAMILIES["wigner3j"] = ()


def test_every_function_of_the_extension_has_a_signature():
    functions = [f for f in vars(tavrel._tavrel).values() if callable(f)]
    for fn in functions:
        inspect.signature(fn)  # no ValueError: a text signature was found
    assert str(inspect.signature(tavrel.wigner3j)) == (
        "(j1, j2, j3, m1, m2, m3, precision='double', rounding='fixed')")
    assert str(inspect.signature(tavrel.real_ylm_in_complex_ylm)) == "(l, precision='double')"


def test_matrix_doc_string_first_line():
    first = tavrel.real_ylm_in_complex_ylm.__doc__.splitlines()[0]
    assert first == "real_ylm_in_complex_ylm(l, precision='double') -> list[list[complex]]"


@pytest.mark.parametrize("name", sorted(PARAMS) + ["real_ylm_in_complex_ylm"])
def test_doc_string_examples_pass(name):
    if name == "real_ylm_in_complex_ylm":
        pytest.importorskip("numpy")
    fn = getattr(tavrel._tavrel, name)
    [test] = doctest.DocTestFinder().find(fn, "tavrel._tavrel." + name, globs={})
    assert test.examples, "no examples"
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    result = runner.run(test, out=lambda s: None)
    assert result.failed == 0, "doctest of %s failed" % name


@pytest.mark.parametrize("name", COEFFICIENTS)
def test_keywords_in_any_order(name, rng):
    fn = getattr(tavrel, name)
    args, want = EXAMPLES[name]
    names = list(PARAMS[name])
    assert fn(*args) == want
    for _ in range(5):
        order = names + ["precision"]
        rng.shuffle(order)
        values = dict(zip(names, args), precision="double")
        assert fn(**{k: values[k] for k in order}) == want
    # A prefix positionally, the rest by keyword, precision positionally too.
    k = rng.randrange(len(names))
    assert fn(*args[:k], **dict(zip(names[k:], args[k:]))) == want
    assert fn(*args, "float") == f32(want)


@pytest.mark.parametrize("name", COEFFICIENTS)
def test_argument_binding_errors_are_the_interpreters(name):
    fn = getattr(tavrel, name)
    args, _ = EXAMPLES[name]
    first = PARAMS[name][0]
    calls = [
        lambda: fn(*args[:-1]),                          # one missing
        lambda: fn(*args, "double", "fixed", 0),         # one too many
        lambda: fn(*args, colour=1),                     # unknown keyword
        lambda: fn(*args, **{first: args[0]}),           # given twice
        lambda: fn(**dict(zip(PARAMS[name][1:], args[1:]))),  # first one missing
    ]
    for call in calls:
        with pytest.raises(TypeError) as excinfo:
            call()
        assert interpreter_error(excinfo)


# --- argument conversion --------------------------------------------------------


class Ratio:
    """Not a Fraction, but has integer numerator and denominator."""

    def __init__(self, n, d):
        self.numerator, self.denominator = n, d


class OwnFloat(float):
    """A float subclass, taken by the value it holds, as numpy.float64 is."""

    def __float__(self):
        return 0.0


class OwnInt(int):
    """An int subclass, taken by the value it holds."""

    def __index__(self):
        return 0


# value of j1, its doubled value; read back through wigner3j(j1, 0, j1, m...)
ACCEPTED = [
    (1, 2), (-3, -6), (0, 0), (True, 2), (False, 0),
    (0.5, 1), (-0.5, -1), (2.0, 4), (-1.5, -3), (0.5000000001, 1), (-2.4999999996, -5),
    (Fraction(1, 2), 1), (Fraction(-1, 2), -1), (Fraction(3, 1), 6), (Fraction(-7, 2), -7),
    (Ratio(3, 2), 3), (Ratio(5, 1), 10), (OwnFloat(-1.5), -3), (OwnInt(2), 4),
]


@pytest.mark.parametrize("value, doubled", ACCEPTED)
def test_accepted_values_are_doubled(value, doubled, clib):
    # As a projection, the value must come out with its sign: (j j 0; m -m 0)
    # is (-1)**(j - m) / sqrt(2j + 1), and 1 for j = 0.
    tj = abs(doubled)
    j = Fraction(tj, 2)
    got = tavrel.wigner3j(j, j, 0, value, Fraction(-doubled, 2), 0)
    want = clib.wigner3j(tj, tj, 0, doubled, -doubled, 0)
    assert want != 0
    assert bits(got) == bits(want)
    # And as an angular momentum, with all three roles of the 6j's first column.
    if doubled >= 0:
        got6 = tavrel.wigner6j(value, 1, Fraction(doubled + 2, 2), 1, Fraction(doubled + 2, 2), 1)
        assert bits(got6) == bits(clib.wigner6j(doubled, 2, doubled + 2, 2, doubled + 2, 2))


# numpy numbers and one-element arrays: (how to make it from numpy, the doubled
# value or the error and the start of its message)
NUMPY_VALUES = [
    ("float32", lambda np: np.float32(0.5), 1),
    ("float16", lambda np: np.float16(-1.5), -3),
    ("longdouble", lambda np: np.longdouble(2.5), 5),
    ("float64", lambda np: np.float64(-0.5), -1),
    ("bool true", lambda np: np.bool_(True), 2),
    ("bool false", lambda np: np.bool_(False), 0),
    ("int8", lambda np: np.int8(-3), -6),
    ("uint64", lambda np: np.uint64(2), 4),
    ("0-d float", lambda np: np.array(1.5), 3),
    ("0-d int", lambda np: np.array(3, np.int16), 6),
    ("0-d object", lambda np: np.array(Fraction(1, 2), dtype=object), 1),
    ("object array", lambda np: np.array([Fraction(-3, 2)], dtype=object), -3),
    ("object of float32", lambda np: np.array([np.float32(2.5)], dtype=object), 5),
    ("2-d of one", lambda np: np.array([[0.5]], np.float32), 1),
    ("float32 0.3", lambda np: np.float32(0.3), (ValueError, "tavrel: 'j1' is not a half-integer")),
    ("0-d nan", lambda np: np.array(np.nan), (ValueError, "tavrel: 'j1' is not a half-integer")),
    ("float32 1e10", lambda np: np.float32(1e10), (OverflowError, "tavrel: 'j1' is too large")),
    ("int64 2**40", lambda np: np.int64(2**40), (OverflowError, "tavrel: 'j1' is too large")),
    ("two elements", lambda np: np.array([1, 2]),
     (TypeError, "tavrel: 'j1' must be one number, not an array of 2")),
    ("complex", lambda np: np.complex128(1), (TypeError, "tavrel: 'j1' must be int, float")),
    ("string", lambda np: np.array("1"), (TypeError, "tavrel: 'j1' must be int, float")),
    ("object of string", lambda np: np.array(["1"], dtype=object),
     (TypeError, "tavrel: 'j1' must be int, float")),
    # Masked arrays: a masked element has no value to take (tavrel.batch
    # masks its result); an element not masked is the number it holds.
    ("masked", lambda np: np.ma.masked_array(1, mask=True),
     (ValueError, "tavrel: 'j1' is masked; tavrel.batch honours masks")),
    ("masked of one", lambda np: np.ma.masked_array([0.5], mask=[True]),
     (ValueError, "tavrel: 'j1' is masked")),
    ("numpy.ma.masked", lambda np: np.ma.masked, (ValueError, "tavrel: 'j1' is masked")),
    ("masked, not set", lambda np: np.ma.masked_array(0.5, mask=False), 1),
    ("masked, no mask", lambda np: np.ma.masked_array([-1.5]), -3),
]


@pytest.mark.parametrize("make, want", [v[1:] for v in NUMPY_VALUES],
                         ids=[v[0] for v in NUMPY_VALUES])
def test_numpy_numbers_are_taken_as_batch_takes_them(make, want, clib):
    np = pytest.importorskip("numpy")
    import tavrel.batch

    value = make(np)
    if isinstance(want, tuple):
        error, message = want
        with pytest.raises(error) as excinfo:
            tavrel.wigner3j(value, 1, 1, 0, 0, 0)
        assert str(excinfo.value).startswith(message)
        return
    # As a projection, with its sign, against the library, and as batch
    # takes the same number.
    tj = abs(want)
    j = Fraction(tj, 2)
    got = tavrel.wigner3j(j, j, 0, value, Fraction(-want, 2), 0)
    assert bits(got) == bits(clib.wigner3j(tj, tj, 0, want, -want, 0))
    batch = tavrel.batch.wigner3j(j, j, 0, value, Fraction(-want, 2), 0)
    assert bits(float(np.asarray(batch).ravel()[0])) == bits(got)


def test_a_masked_element_raises_for_every_scalar_function():
    np = pytest.importorskip("numpy")
    import tavrel.batch

    masked = np.ma.masked_array(1, mask=True)
    for fn in (tavrel.wigner3j, tavrel.exact.wigner3j):
        with pytest.raises(ValueError, match="^tavrel: 'm1' is masked"):
            fn(1, 1, 0, masked, 0, 0)
    assert tavrel.batch.wigner3j(1, 1, 0, masked, 0, 0) is np.ma.masked


# the edges of the int range: twice the value must fit a 32-bit int
RANGE = [
    (2**30 - 1, True), (2**30, False), (-(2**30), True), (-(2**30) - 1, False), (2**70, False),
    (-(2**70), False), (2.0**30 - 0.5, True), (-(2.0**30), True),
    (Fraction(2**31 - 1, 2), True), (Fraction(2**31 + 1, 2), False),
    (Fraction(-(2**31) + 1, 2), True), (Fraction(-(2**31) - 1, 2), False),
    (Fraction(2**30), False), (Fraction(2**70, 3), False), (Ratio(2**80, 2), False),
    (1e10, False), (-1e300, False), (2.0**30, False), (-(2.0**30) - 0.5, False),
]


@pytest.mark.parametrize("value, fits", RANGE)
def test_range_of_the_doubled_int(value, fits):
    if fits:
        # A broken triangle: 0.0, whatever the size.
        assert tavrel.wigner3j(value, 0, 0, 0, 0, 0) == 0.0
    else:
        with pytest.raises(OverflowError, match=r"^tavrel: 'j1' is too large: twice its value "
                                                r"must fit a 32-bit int$"):
            tavrel.wigner3j(value, 0, 0, 0, 0, 0)


REJECTED = [
    (0.500000001, ValueError, "tavrel: 'j1' is not a half-integer"),
    (0.3, ValueError, "tavrel: 'j1' is not a half-integer"),
    (0.25, ValueError, "tavrel: 'j1' is not a half-integer"),
    (-0.75, ValueError, "tavrel: 'j1' is not a half-integer"),
    (math.inf, ValueError, "tavrel: 'j1' is not a half-integer"),
    (-math.inf, ValueError, "tavrel: 'j1' is not a half-integer"),
    (math.nan, ValueError, "tavrel: 'j1' is not a half-integer"),
    (Fraction(1, 3), ValueError, "tavrel: 'j1' = 1/3 is not a half-integer"),
    (Fraction(-5, 4), ValueError, "tavrel: 'j1' = -5/4 is not a half-integer"),
    ("1", TypeError, "tavrel: 'j1' must be int, float, or Fraction"),
    (None, TypeError, "tavrel: 'j1' must be int, float, or Fraction"),
    (1 + 0j, TypeError, "tavrel: 'j1' must be int, float, or Fraction"),
    ([1], TypeError, "tavrel: 'j1' must be int, float, or Fraction"),
]


@pytest.mark.parametrize("value, error, message", REJECTED)
def test_rejected_values(value, error, message):
    with pytest.raises(error) as excinfo:
        tavrel.wigner3j(value, 0.5, 0.5, 0, 0.5, -0.5)
    assert str(excinfo.value) == message


def test_non_integer_numerator_is_the_interpreters_type_error():
    with pytest.raises(TypeError) as excinfo:
        tavrel.wigner3j(Ratio(1.5, 2), 0, 0, 0, 0, 0)
    assert interpreter_error(excinfo)


class Failing:
    """Its numerator cannot be read: the error is the caller's own."""

    @property
    def numerator(self):
        raise RuntimeError("broken numerator")

    denominator = 1


def test_error_inside_numerator_is_not_replaced():
    with pytest.raises(RuntimeError, match="broken numerator"):
        tavrel.wigner3j(Failing(), 0, 0, 0, 0, 0)


def test_huge_denominator_is_tavrels_error():
    with pytest.raises((ValueError, OverflowError), match="^tavrel: 'j1'"):
        tavrel.wigner3j(Fraction(1, 2**70), 0, 0, 0, 0, 0)


BAD = {"type": "x", "value": 0.3, "range": 2**40}
MESSAGE = {"type": "must be int", "value": "is not a half-integer", "range": "is too large"}
ERROR = {"type": TypeError, "value": ValueError, "range": OverflowError}


@pytest.mark.parametrize("name", COEFFICIENTS)
def test_first_failing_argument_in_parameter_order_wins(name, rng):
    fn = getattr(tavrel, name)
    args, _ = EXAMPLES[name]
    names = PARAMS[name]
    for i in range(len(names)):
        kinds = list(BAD)
        rng.shuffle(kinds)
        first, later = kinds[0], kinds[1]
        values = dict(zip(names, args))
        values[names[i]] = BAD[first]
        for k in range(i + 1, len(names)):
            values[names[k]] = BAD[later]
        # Keywords given in reverse order, with a bad precision as well: the
        # parameter order decides, and precision comes after every number.
        kwargs = {k: values[k] for k in reversed(names)}
        with pytest.raises(ERROR[first]) as excinfo:
            fn(precision="quad", **kwargs)
        assert str(excinfo.value).startswith("tavrel: '%s' %s" % (names[i], MESSAGE[first]))


# --- precision -------------------------------------------------------------------


@pytest.mark.parametrize("name", COEFFICIENTS)
def test_precision_double_and_float(name, rng, clib):
    fn = getattr(tavrel, name)
    for _ in range(40):
        t = random_doubled(rng, name)
        args = [as_python(rng, d) for d in t]
        want = getattr(clib, name)(*t)
        for p in ({}, {"precision": None}, {"precision": "double"}):
            assert bits(fn(*args, **p)) == bits(want), (name, t, p)
        assert bits(fn(*args, precision="float")) == bits(f32(want)), (name, t)


def test_nine_j_threads_keyword():
    """threads= gives the bits of one thread in every rounding and precision,
    and takes None or a non-negative int; one x alone, j = 20 and j = 40 with
    x from 0 and half-integer x."""
    for args in [(40,) * 9, (40.5, 39.5, 40, 41.5, 38.5, 40, 40, 40, 40), (20,) * 9,
                 (20, 50, 50, 60, 50, 50, 41, 20, 21)]:
        for keywords in ({}, {"rounding": "nearest"}, {"precision": "float"},
                         {"precision": "float", "rounding": "nearest"}):
            want = bits(tavrel.wigner9j(*args, **keywords))
            for threads in (None, 0, 1, 3, 64):
                got = tavrel.wigner9j(*args, **keywords, threads=threads)
                assert bits(got) == want, (args, keywords, threads)
    assert tavrel.wigner9j(threads=2, **dict(zip(PARAMS["wigner9j"], (1, 1, 0, 1, 1, 0, 0, 0, 0)))) \
        == EXAMPLES["wigner9j"][1]
    large = "^tavrel: threads = %d is too large: it must fit a 32-bit int$"
    for threads, error, message in (
            (-1, ValueError, None), (-2**63 - 1, ValueError, None), (1.5, TypeError, None),
            ("2", TypeError, None), (2**31, OverflowError, large % 2**31),
            (2**63, OverflowError, large % 2**63)):
        with pytest.raises(error, match=message or
                           "^tavrel: threads must be a non-negative int or None$"):
            tavrel.wigner9j(40, 40, 40, 40, 40, 40, 40, 40, 40, threads=threads)
    with pytest.raises(TypeError):
        tavrel.wigner6j(1, 1, 1, 1, 1, 1, threads=2)


def test_float_precision_example():
    assert tavrel.wigner3j(1, 1, 0, 0, 0, 0, precision="float") == -0.5773502588272095
    assert tavrel.wigner3j(1, 1, 0, 0, 0, 0) == -0.5773502691896257


@pytest.mark.parametrize("name", COEFFICIENTS + ["real_ylm_in_complex_ylm"])
@pytest.mark.parametrize("precision, error, message", [
    ("longdouble", ValueError, LONGDOUBLE_MESSAGE),
    ("quad", ValueError, "tavrel: precision must be 'float' or 'double'"),
    ("Float", ValueError, "tavrel: precision must be 'float' or 'double'"),
    ("", ValueError, "tavrel: precision must be 'float' or 'double'"),
    (" double", ValueError, "tavrel: precision must be 'float' or 'double'"),
    (1, TypeError, "tavrel: precision must be 'float' or 'double', not int"),
    (b"double", TypeError, "tavrel: precision must be 'float' or 'double', not bytes"),
])
def test_bad_precision(name, precision, error, message):
    fn = getattr(tavrel, name)
    args = EXAMPLES[name][0] if name in EXAMPLES else (1,)
    with pytest.raises(error) as excinfo:
        fn(*args, precision=precision)
    if message is None:
        assert interpreter_error(excinfo)
    else:
        assert str(excinfo.value) == message


@pytest.mark.parametrize("precision", ["float\0", "double\0junk"])
def test_precision_with_embedded_nul_is_rejected(precision):
    with pytest.raises(ValueError):
        tavrel.wigner3j(1, 1, 0, 0, 0, 0, precision=precision)


def test_argument_type_error_comes_before_precision():
    with pytest.raises(TypeError, match="^tavrel: 'j1' must be int, float, or Fraction$"):
        tavrel.wigner3j("1", 1, 0, 0, 0, 0, precision="quad")


# --- values ----------------------------------------------------------------------

VALUES = [
    ("wigner3j", (1, 1, 0, 0, 0, 0), -0.5773502691896257),
    ("wigner3j", (0.5, 0.5, 1, 0.5, -0.5, 0), 0.408248290463863),
    ("wigner6j", (1, 1, 1, 1, 1, 1), 0.16666666666666666),
    ("wigner6j", (2, 2, 2, 2, 2, 2), -0.04285714285714286),
    ("wigner9j", (1, 1, 0, 1, 1, 0, 0, 0, 0), 0.33333333333333337),
    ("clebsch_gordan", (0.5, 0.5, 0.5, -0.5, 1, 0), 0.7071067811865475),
    ("clebsch_gordan", (1, 1, 1, -1, 2, 0), 0.408248290463863),
    ("racah_w", (1, 1, 1, 1, 1, 1), 0.16666666666666666),
    ("fano_x", (1, 1, 1, 1, 1, 1, 1, 1, 2), 0.5),
    ("fano_x", (1, 1, 2, 1, 1, 2, 2, 2, 4), 1.0000000000000002),
    ("gaunt", (1, 0, 1, 0, 2, 0), 0.252313252202016),
    ("gaunt_real", (1, 0, 1, 0, 2, 0), 0.252313252202016),
]


@pytest.mark.parametrize("name, args, want", VALUES)
def test_known_values(name, args, want):
    assert getattr(tavrel, name)(*args) == want


# --- the basis matrix -------------------------------------------------------------


def basis_row(l, mr, h):
    """Row m_r of U with 1/sqrt(2) rounded to h, from the definition of the
    real harmonics."""
    row = [0j] * (2 * l + 1)
    if mr == 0:
        row[l] = 1 + 0j
    elif mr > 0:
        row[l - mr] = complex(h, 0)
        row[l + mr] = complex((-1) ** mr * h, 0)
    else:
        m = -mr
        row[l - m] = complex(0, h)
        row[l + m] = complex(0, -((-1) ** m) * h)
    return row


def test_matrix_small_cases():
    assert tavrel.real_ylm_in_complex_ylm(0) == [[(1 + 0j)]]
    assert tavrel.real_ylm_in_complex_ylm(1) == [
        [0.7071067811865476j, 0j, 0.7071067811865476j],
        [0j, (1 + 0j), 0j],
        [(0.7071067811865476 + 0j), 0j, (-0.7071067811865476 + 0j)],
    ]
    assert tavrel.real_ylm_in_complex_ylm(1, precision="float") == [
        [0.7071067690849304j, 0j, 0.7071067690849304j],
        [0j, (1 + 0j), 0j],
        [(0.7071067690849304 + 0j), 0j, (-0.7071067690849304 + 0j)],
    ]
    assert tavrel.real_ylm_in_complex_ylm(l=2, precision=None) == tavrel.real_ylm_in_complex_ylm(2)


@pytest.mark.parametrize("precision, h, tol", [
    ("double", 0.7071067811865476, 4e-16),
    ("float", f32(0.7071067811865476), 2e-7),
])
def test_matrix_entries_and_unitarity(precision, h, tol):
    for l in range(31):
        U = tavrel.real_ylm_in_complex_ylm(l, precision=precision)
        assert U == [basis_row(l, mr, h) for mr in range(-l, l + 1)], l
        n = 2 * l + 1
        for i in range(n):
            for k in range(n):
                dot = sum(U[i][c] * U[k][c].conjugate() for c in range(n))
                assert abs(dot - (i == k)) <= tol, (l, i, k, dot)


@pytest.mark.parametrize("l, error, message", [
    (-1, ValueError, "l must be non-negative"),
    (-(2**31), ValueError, "l must be non-negative"),
    (1.5, TypeError, "l must be an int, not float"),
    (Fraction(1), TypeError, "l must be an int, not Fraction"),
    ("1", TypeError, "l must be an int, not str"),
    (2**31, OverflowError, "l = 2147483648 does not fit a 32-bit int"),
    (-(2**31) - 1, OverflowError, "l = -2147483649 does not fit a 32-bit int"),
    (2**70, OverflowError, "l = %d does not fit a 32-bit int" % 2**70),
])
def test_matrix_bad_degree(l, error, message):
    with pytest.raises(error) as excinfo:
        tavrel.real_ylm_in_complex_ylm(l)
    assert str(excinfo.value) == "tavrel: real_ylm_in_complex_ylm: " + message


@pytest.mark.parametrize("l", [10**5, 2**28, 2**30, 2**31 - 1])
@pytest.mark.parametrize("precision", ["double", "float"])
def test_matrix_larger_than_the_machine_raises_at_once(l, precision):
    # The lists alone take 8 (2l + 1)**2 bytes, more than any machine here
    # has: the call must give up before allocating anything, and say why.
    with pytest.raises(MemoryError, match=r"^tavrel: real_ylm_in_complex_ylm: l = %d needs "
                                          r"[0-9.e+]+ GiB, more than the [0-9.e+]+ GiB of "
                                          r"memory of this machine$" % l):
        tavrel.real_ylm_in_complex_ylm(l, precision=precision)


def test_matrix_entries_share_their_numbers():
    # Equal entries are one object, so a large matrix costs a pointer an
    # entry; the values and their signs stay those of the library.
    U = tavrel.real_ylm_in_complex_ylm(3)
    zeros = {id(z) for row in U for z in row if z == 0}
    assert len(zeros) == 1
    assert len({id(z) for row in U for z in row}) <= 6


def test_real_harmonics_relate_to_sympys_znm_as_the_package_doc_says():
    sympy = pytest.importorskip("sympy")
    theta, phi = 0.7, 1.3

    def value(f, l, m):
        return complex(sympy.N(f(l, m, theta, phi).expand(func=True)))

    assert "S_l,m = (-1)**m Znm(l, m) for m > 0, S_l,m = -Znm(l, m) for" in " ".join(
        tavrel.__doc__.split())
    for l in range(4):
        U = tavrel.real_ylm_in_complex_ylm(l)
        for m in range(-l, l + 1):
            s = sum(U[m + l][c + l] * value(sympy.Ynm, l, c) for c in range(-l, l + 1))
            z = value(sympy.Znm, l, m)
            assert abs(s - (z if m == 0 else (-1) ** m * z if m > 0 else -z)) < 1e-12, (l, m)


# --- limits: raising instead of ending the process --------------------------------

FACTORIAL = "MAX_FACTORIAL_ARG=20020"
PRIME = "PRIME_SIEVE_LIMIT=20011"

# name, args, FACTORIAL / PRIME for the error expected, else the value or
# "non-zero" for a finite non-zero value.
LIMITS = [
    ("wigner3j", (10010, 10010, 0, 0, 0, 0), FACTORIAL),
    ("wigner3j", (10009, 10009, 0, 0, 0, 0), -0.007067711445876377),  # J + 1 = 20019
    ("wigner3j", (10009.5, 10009.5, 1, 0.5, -0.5, 0), FACTORIAL),  # J + 1 = 20021
    ("wigner3j", (10009.5, 10009.5, 0, 0.5, -0.5, 0), "non-zero"),  # J + 1 = 20020
    ("wigner3j", (20000, 1, 1, 0, 0, 0), 0.0),  # odd sum
    ("wigner3j", (10010, 10010, 1, 0, 0, 0), 0.0),  # odd J with zero projections
    ("wigner3j", (2**30 - 1, 2**30 - 1, 0, 0, 0, 0), FACTORIAL),
    ("wigner3j", (2**30 - 1, 0, 0, 0, 0, 0), 0.0),
    ("clebsch_gordan", (10010, 0, 10010, 0, 0, 0), FACTORIAL),
    ("clebsch_gordan", (5003, 0, 5003, 0, 10006, 0), "non-zero"),  # 2J + 1 = 20013
    ("clebsch_gordan", (20000, 0, 1, 0, 1, 0), 0.0),
    ("wigner6j", (5004,) * 6, "non-zero"),
    ("wigner6j", (5005,) * 6, FACTORIAL),
    ("wigner6j", (20000, 1, 1, 1, 1, 1), 0.0),
    ("racah_w", (5005,) * 6, FACTORIAL),
    ("racah_w", (10000, 10000, 1, 1, 10000, 10000.5), 0.0),
    ("wigner9j", (10010, 10010, 0, 10010, 10010, 0, 0, 0, 0), FACTORIAL),
    ("wigner9j", (10008, 10009, 2, 10008, 10009, 2, 1, 0, 1), FACTORIAL),  # through the x range
    ("wigner9j", (10007, 10008, 2, 10007, 10008, 2, 1, 0, 1), "non-zero"),
    ("wigner9j", (20000, 1, 1, 1, 1, 1, 1, 1, 1), 0.0),
    ("fano_x", (10010, 10010, 0, 10010, 10010, 0, 0, 0, 0), FACTORIAL),
    ("fano_x", (10007, 10008, 2, 10007, 10008, 2, 1, 0, 1), "non-zero"),
    ("gaunt", (5005, 0, 5004, 0, 10009, 0), PRIME),  # 2l + 1 = 20019 > 20011, J + 1 = 20019
    ("gaunt", (5003, 0, 5002, 0, 10005, 0), "non-zero"),  # 2l + 1 = 20011
    ("gaunt", (10010, 0, 10010, 0, 10010, 0), FACTORIAL),  # both: the factorial one
    ("gaunt", (20000, 0, 1, 0, 1, 0), 0.0),
    ("gaunt_real", (5005, 0, 5004, 0, 10009, 0), PRIME),
    ("gaunt_real", (10010, 0, 10010, 0, 10010, 0), FACTORIAL),
    ("gaunt_real", (5003, 1, 5002, 1, 10005, 2), "non-zero"),
    ("gaunt_real", (20000, 0, 1, 0, 1, 0), 0.0),
]

# Runs each case of stdin and prints one JSON line per case, then "alive":
# an abort in the library would end the process before that line.
LIMIT_SCRIPT = r"""
import json, sys, tavrel
from fractions import Fraction
for name, args in json.load(sys.stdin):
    args = [Fraction(a) for a in args]
    try:
        out = ["value", getattr(tavrel, name)(*args)]
    except Exception as e:
        out = [type(e).__name__, str(e)]
    print(json.dumps(out), flush=True)
print("alive")
"""


@pytest.fixture(scope="module")
def limit_results():
    cases = [(name, [str(Fraction(a)) for a in args]) for name, args, _ in LIMITS]
    proc = subprocess.run([sys.executable, "-c", LIMIT_SCRIPT], input=json.dumps(cases),
                          capture_output=True, text=True, timeout=120, cwd="/")
    lines = proc.stdout.splitlines()
    assert proc.returncode == 0 and lines[-1:] == ["alive"], (
        "the interpreter did not carry on (return code %d): %s"
        % (proc.returncode, proc.stderr[-2000:]))
    return [json.loads(line) for line in lines[:-1]]


@pytest.mark.parametrize("index", range(len(LIMITS)),
                         ids=["%s%s" % (n, a) for n, a, _ in LIMITS])
def test_limits(limit_results, index):
    name, args, want = LIMITS[index]
    kind, got = limit_results[index]
    if want in (FACTORIAL, PRIME):
        assert kind == "ValueError"
        assert got.startswith("tavrel: ") and want in got
    else:
        assert kind == "value", got
        if want == "non-zero":
            assert math.isfinite(got) and got != 0.0
        else:
            assert got == want


# --- threads ----------------------------------------------------------------------


def test_threads_give_the_results_of_one_thread(rng):
    calls = []
    for _ in range(300):
        name = rng.choice(COEFFICIENTS + ["real_ylm_in_complex_ylm"])
        precision = rng.choice(("double", "float"))
        if name == "real_ylm_in_complex_ylm":
            calls.append((name, (rng.randint(0, 12),), precision))
        else:
            t = random_doubled(rng, name, top=16)
            calls.append((name, tuple(as_python(rng, d) for d in t), precision))

    def run(order):
        return [(i, getattr(tavrel, calls[i][0])(*calls[i][1], precision=calls[i][2]))
                for i in order]

    want = dict(run(range(len(calls))))
    nthreads = 8
    results = [None] * nthreads
    barrier = threading.Barrier(nthreads)

    def worker(k):
        order = list(range(len(calls)))
        TestRandom(k).shuffle(order)
        barrier.wait()
        results[k] = run(order)

    threads = [threading.Thread(target=worker, args=(k,)) for k in range(nthreads)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for k, got in enumerate(results):
        assert got is not None, "thread %d did not finish" % k
        for i, value in got:
            assert repr(value) == repr(want[i]), (k, calls[i])


# --- long calls: the GIL released, Ctrl-C honoured ----------------------------

# Each prints "go", makes a long call and reports how it ended: "ended" if it
# returned before the signal (the work was too short to show anything), or
# "interrupted" with the processor time the process used in the half second
# after.  A batch is sized on the spot, from the time its tuple takes on this
# machine, to WORK seconds on all its workers: far beyond the half second the
# parent waits, however fast the machine or the library.  The scalar call,
# which no size can stretch, is the longest the tables allow (some seconds).
INTERRUPTED = r"""
import math, os, signal, sys, time, tavrel
# Started from a background job, the child inherits SIGINT ignored; an
# interactive interpreter, the case under test, has Python's own handler.
signal.signal(signal.SIGINT, signal.default_int_handler)
WORK = 20.0
SAMPLE = 64
def busy():
    start = time.process_time()
    time.sleep(0.5)
    return time.process_time() - start
def seconds(f):
    # The best of three: the first also warms the tables.
    best = math.inf
    for _ in range(3):
        start = time.perf_counter()
        f()
        best = min(best, time.perf_counter() - start)
    return best
call = sys.argv[1]
# The scalar calls, which no size can stretch, are the longest the tables
# allow: all nine j equal at the tables' end (some seconds).
LONGEST = [5004] * 9
if call == "scalar 9j":
    run = lambda: tavrel.wigner9j(*LONGEST)
elif call == "scalar 9j on all cores":
    run = lambda: tavrel.wigner9j(*LONGEST, threads=0)
elif call == "exact 9j":
    run = lambda: tavrel.exact.wigner9j(*LONGEST)
elif call == "sympy 9j":
    import tavrel.sympy
    run = lambda: tavrel.sympy.wigner_9j(*LONGEST)
elif call == "batch 9j of one tuple":
    import numpy as np, tavrel.batch
    run = lambda: tavrel.batch.wigner9j(*[np.array(LONGEST[:1])] * 9)
else:
    import numpy as np, tavrel.batch
    fn, j, rest, threads = {
        "batch 3j": (tavrel.batch.wigner3j, 3000, (3000, 3000, 1, -1, 0), 1),
        "batch 3j on 4 threads": (tavrel.batch.wigner3j, 3000, (3000, 3000, 1, -1, 0), 4),
        "batch 9j": (tavrel.batch.wigner9j, 150, (150,) * 8, None),
    }[call]
    each = seconds(lambda: fn(np.full(SAMPLE, j), *rest, threads=1)) / SAMPLE
    first = np.full(math.ceil(WORK * (threads or os.cpu_count()) / each), j)
    run = lambda: fn(first, *rest, threads=threads)
print("go", flush=True)
try:
    run()
    print("ended", flush=True)
except KeyboardInterrupt:
    print("interrupted", busy(), flush=True)
"""


@pytest.mark.parametrize("call", ["scalar 9j", "scalar 9j on all cores", "exact 9j", "sympy 9j",
                                  "batch 3j", "batch 3j on 4 threads", "batch 9j",
                                  "batch 9j of one tuple"])
def test_ctrl_c_stops_a_long_call_soon(call):
    if call.startswith("batch"):
        pytest.importorskip("numpy")
    if call.startswith("sympy"):
        pytest.importorskip("sympy")
    child = subprocess.Popen([sys.executable, "-c", INTERRUPTED, call], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, cwd="/")
    try:
        assert child.stdout.readline() == "go\n", child.communicate(timeout=30)[1][-2000:]
        time.sleep(0.5)
        child.send_signal(signal.SIGINT)
        asked = time.monotonic()
        out, err = child.communicate(timeout=30)
        waited = time.monotonic() - asked
    finally:
        child.kill()
    assert out.split()[:1] == ["interrupted"], (out, err[-2000:])
    assert waited < 3, "the call went on for %.1f s after SIGINT" % waited
    # Nothing of the call runs on: its evaluation, and every thread of it,
    # has stopped.
    assert float(out.split()[1]) < 0.2, "the call went on after KeyboardInterrupt"


# The same long calls under an address-space limit a little above what the
# process holds once a helper thread is warm: each needs far more, so each
# raises MemoryError, and the interpreter goes on, whole.
OUT_OF_MEMORY = r"""
import resource, sys, tavrel
def address_space():
    with open("/proc/self/status") as f:
        return next(int(l.split()[1]) * 1024 for l in f if l.startswith("VmSize:"))
call = sys.argv[1]
if call.startswith("batch"):
    import numpy as np, tavrel.batch
tavrel.exact.wigner9j(*[800] * 9)  # a long call: its helper thread starts now
LONGEST = [5004] * 9
run = {
    "scalar 9j": lambda: tavrel.wigner9j(*LONGEST),
    "nearest 9j": lambda: tavrel.wigner9j(*LONGEST, rounding="nearest"),
    "exact 9j": lambda: tavrel.exact.wigner9j(*LONGEST),
    "batch 9j of one tuple": lambda: tavrel.batch.wigner9j(*[np.array(LONGEST[:1])] * 9),
}[call]
resource.setrlimit(resource.RLIMIT_AS, (address_space() + 16 * 2**20, resource.RLIM_INFINITY))
try:
    run()
    print("ended")
except MemoryError:
    print("MemoryError", tavrel.wigner3j(1, 1, 1, 1, -1, 0), tavrel.exact.wigner6j(1, 1, 1, 1, 1, 1))
"""


@pytest.mark.parametrize("call", ["scalar 9j", "nearest 9j", "exact 9j", "batch 9j of one tuple"])
def test_running_out_of_memory_raises_memory_error(call):
    if call.startswith("batch"):
        pytest.importorskip("numpy")
    run = subprocess.run([sys.executable, "-c", OUT_OF_MEMORY, call], capture_output=True,
                         text=True, timeout=120, cwd="/")
    assert run.returncode == 0, run.stderr[-2000:]
    assert run.stdout.split() == ["MemoryError", "0.408248290463863", "1/6"], run.stdout


def test_a_long_call_lets_other_threads_run(clib):
    # While a long 9j runs on another thread, this one, which needs the GIL
    # for each step, keeps stepping.  Only the steps within the call count:
    # holding the GIL, the call would allow none, or one at a switch on its
    # way in or out.  The call grows until it spans ten, however fast the
    # machine (the 9j with all j = 1000 takes a tenth of a second or more).
    steps = 0
    for j in (1000, 2000, 4000):
        args = [j] * 9
        result = []

        def call():
            before = steps
            result.append(tavrel.wigner9j(*args))
            result.append(steps - before)

        worker = threading.Thread(target=call)
        worker.start()
        while worker.is_alive():
            time.sleep(0.001)
            steps += 1
        worker.join()
        value, spanned = result
        if spanned >= 10:
            break
    assert spanned >= 10, "the 9j with all j = %d spanned %d steps" % (j, spanned)
    assert bits(value) == bits(clib.wigner9j(*[2 * a for a in args]))


FORKED = r"""
import os, signal, tavrel
want = tavrel.wigner9j(*[100] * 9)  # a long call: a helper thread starts
pid = os.fork()
if pid == 0:
    signal.alarm(30)  # a child waiting for the parent's helpers would hang
    os._exit(0 if tavrel.wigner9j(*[100] * 9) == want else 1)
print(os.waitpid(pid, 0)[1])
"""


def test_long_calls_work_in_a_child_of_fork():
    run = subprocess.run([sys.executable, "-c", FORKED], capture_output=True, text=True,
                         timeout=120, cwd="/")
    assert (run.returncode, run.stdout) == (0, "0\n"), run.stderr[-2000:]

