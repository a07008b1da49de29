"""rounding='nearest' on the scalar, batch and block functions, and the
command line's --rounding, --exact and --digits: the values are the
library's correctly rounded ones (<family>_cr and _cr_f, checked against
the exact oracles in test_nearest.py), 'fixed' is the default sequence,
and bad values raise as bad precisions do."""

import ctypes
import doctest
import math
import struct
from decimal import Decimal

import pytest

import test_differential as td
import tavrel
from tavrel import exact
from tavrel.cli import main

ARITY = {"wigner9j": 9, "fano_x": 9}


@pytest.fixture(scope="module")
def cr():
    """(family, 'double' or 'float') -> the library's correctly rounded function."""
    lib = ctypes.CDLL(tavrel.get_library())
    fns = {}
    for family in td.FAMILIES:
        for precision, suffix, restype in (("double", "", ctypes.c_double),
                                           ("float", "_f", ctypes.c_float)):
            fn = getattr(lib, family + "_cr" + suffix)
            fn.restype, fn.argtypes = restype, [ctypes.c_int] * ARITY.get(family, 6)
            fns[family, precision] = fn
    return fns


def halves(args):
    return tuple(a // 2 if a % 2 == 0 else a / 2 for a in args)


def bits(x):
    return struct.pack("<d", x)


@pytest.mark.parametrize("family", td.FAMILIES)
def test_scalar_keyword(rng, cr, family):
    fn = getattr(tavrel, family)
    for _ in range(300):
        args = td.DRAW[family](rng)
        values = halves(args)
        for precision in ("double", "float"):
            want = cr[family, precision](*args)
            assert bits(fn(*values, precision=precision, rounding="nearest")) == bits(want)
            assert bits(fn(*values, precision, "nearest")) == bits(want)
            assert bits(fn(*values, precision=precision, rounding="fixed")) == bits(
                fn(*values, precision=precision))
        assert bits(fn(*values, rounding=None)) == bits(fn(*values))
        assert fn(*values, rounding="nearest") == float(getattr(exact, family)(*values))


def test_bad_rounding_raises_as_a_bad_precision_does():
    for bad, error in (("Nearest", ValueError), ("", ValueError), ("near\0est", ValueError),
                       (1, TypeError), (b"nearest", TypeError)):
        with pytest.raises(error, match="rounding must be 'fixed' or 'nearest'"):
            tavrel.wigner3j(1, 1, 0, 0, 0, 0, rounding=bad)
        with pytest.raises(error, match="rounding must be 'fixed' or 'nearest'"):
            tavrel.batch.wigner3j(1, 1, [0, 2], 0, 0, 0, rounding=bad)
    with pytest.raises(TypeError):  # one argument too many
        tavrel.wigner3j(1, 1, 0, 0, 0, 0, "double", "nearest", 1)
    # The numbers are checked before precision and rounding.
    with pytest.raises(ValueError, match="half-integer"):
        tavrel.wigner3j(0.3, 1, 0, 0, 0, 0, rounding="bad")


@pytest.mark.parametrize("family", td.FAMILIES)
def test_batch_keyword(rng, family):
    np = pytest.importorskip("numpy")
    tuples = [halves(td.DRAW[family](rng)) for _ in range(200)]
    columns = [np.array([t[i] for t in tuples], dtype=float) for i in range(len(tuples[0]))]
    fn, batch = getattr(tavrel, family), getattr(tavrel.batch, family)
    for precision in ("double", "float"):
        got = batch(*columns, precision=precision, rounding="nearest", threads=3)
        want = [fn(*t, precision=precision, rounding="nearest") for t in tuples]
        assert got.tolist() == want and [math.copysign(1, x) for x in got] == [
            math.copysign(1, x) for x in want]


def test_block_keyword():
    np = pytest.importorskip("numpy")
    c = tavrel.clebsch_gordan_array(1.5, 1, 1.5, rounding="nearest")
    w = tavrel.wigner3j_array(2, 1, 2, rounding="nearest")
    g = tavrel.gaunt_array(2, 1, 3, rounding="nearest")
    gr = tavrel.gaunt_array(2, 1, 3, basis="real", rounding="nearest")
    for m1 in (-1.5, -0.5, 0.5, 1.5):
        for m2 in (-1, 0, 1):
            for M in (-1.5, -0.5, 0.5, 1.5):
                assert c[int(m1 + 1.5), m2 + 1, int(M + 1.5)] == tavrel.clebsch_gordan(
                    1.5, m1, 1, m2, 1.5, M, rounding="nearest")
    for i, j, k in np.ndindex(*w.shape):
        assert w[i, j, k] == tavrel.wigner3j(2, 1, 2, i - 2, j - 1, k - 2, rounding="nearest")
    for i, j, k in np.ndindex(*g.shape):
        assert g[i, j, k] == tavrel.gaunt(2, i - 2, 1, j - 1, 3, k - 3, rounding="nearest")
        assert gr[i, j, k] == tavrel.gaunt_real(2, i - 2, 1, j - 1, 3, k - 3,
                                                rounding="nearest")
    assert (tavrel.gaunt_array(2, 1, 3) == tavrel.gaunt_array(2, 1, 3, rounding="fixed")).all()
    with pytest.raises(ValueError, match="rounding"):
        tavrel.wigner3j_array(1, 1, 1, rounding="up")


def run(capsys, *argv):
    status = main(list(argv))
    out, err = capsys.readouterr()
    return status, out.strip(), err.strip()


COMMANDS = [
    (["--exact", "wigner3j", "1", "2", "2", "0", "-2", "2"], "-sqrt(2/15)"),
    (["gaunt", "2", "0", "2", "0", "2", "0", "--exact"], "sqrt(5/pi)/7"),
    (["--exact", "wigner9j", "1", "1", "0", "1", "1", "0", "0", "0", "0"], "1/3"),
    (["--exact", "wigner3j", "1", "1", "3", "0", "0", "0"], "0"),
    (["--digits", "30", "clebsch_gordan", "1/2", "1/2", "1/2", "-1/2", "1", "0"],
     "0.707106781186547524400844362105"),
    (["--digits=3", "wigner9j", "1", "1", "0", "1", "1", "0", "0", "0", "0"], "0.333"),
    (["--digits", "1", "wigner3j", "1", "1", "0", "0", "0", "0"], "-0.6"),
    (["--rounding", "nearest", "wigner9j", "1", "1", "0", "1", "1", "0", "0", "0", "0"],
     repr(1 / 3)),
    (["--rounding=nearest", "--precision", "float", "clebsch_gordan", "1/2", "1/2", "1/2",
      "-1/2", "1", "0"], repr(struct.unpack("<f", struct.pack("<f", math.sqrt(0.5)))[0])),
    (["--rounding", "fixed", "wigner9j", "1", "1", "0", "1", "1", "0", "0", "0", "0"],
     repr(tavrel.wigner9j(1, 1, 0, 1, 1, 0, 0, 0, 0))),
]


@pytest.mark.parametrize("argv, printed", COMMANDS, ids=[" ".join(a) for a, _ in COMMANDS])
def test_command_line(capsys, argv, printed):
    assert run(capsys, *argv) == (0, printed, "")


def test_command_line_digits_are_the_values():
    """--digits prints Value.decimal, checked against mpmath in test_exact.py."""
    assert Decimal("-0.57735026918962576450914878050195745564760175127013") == (
        exact.wigner3j(1, 1, 0, 0, 0, 0).decimal(50))


@pytest.mark.parametrize("argv, message", [
    (["--rounding", "up", "wigner3j", "1", "1", "0", "0", "0", "0"], "rounding must be"),
    (["--rounding"], "--rounding needs a value"),
    (["--digits", "0", "wigner3j", "1", "1", "0", "0", "0", "0"], "positive integer"),
    (["--digits", "x", "wigner3j", "1", "1", "0", "0", "0", "0"], "positive integer"),
    (["--exact", "--digits", "3", "wigner3j", "1", "1", "0", "0", "0", "0"], "exclude"),
    (["--exact", "real_ylm_in_complex_ylm", "1"], "for the coefficients"),
    (["--exact", "wigner3j", "0.3", "1", "0", "0", "0", "0"], "half-integer"),
    (["--digits", "5", "wigner3j", "7000", "7000", "7000", "0", "0", "0"], "tavrel: "),
])
def test_command_line_errors(capsys, argv, message):
    status, out, err = run(capsys, *argv)
    assert status == 2 and out == "" and message in err


def test_package_doc_string_examples_pass():
    [test] = doctest.DocTestFinder(recurse=False).find(tavrel, "tavrel", globs={})
    result = doctest.DocTestRunner().run(test, out=lambda s: None)
    assert result.failed == 0 and result.attempted >= 3
