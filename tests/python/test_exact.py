"""tavrel.exact: values against SymPy's (1.14) and the textbook oracles,
their correctly rounded float and decimal forms against independent
roundings (integer square roots; mpmath for the Gaunt coefficients), and
the exact text, repr, equality and hashing of Value."""

import ctypes
import decimal
import doctest
import json
import math
import os
import re
import subprocess
import sys
from decimal import Decimal
from fractions import Fraction

import pytest

import oracle_coupling as oc
import test_differential as td
from conftest import for_every_family
import tavrel
import tavrel.exact
from tavrel import exact
from tavrel.exact import Value

sympy = pytest.importorskip("sympy")
mpmath = pytest.importorskip("mpmath")
from sympy.physics import wigner as sw  # noqa: E402


def halves(args):
    """Doubled arguments as the values Python takes: ints, or x.5 floats."""
    return tuple(a // 2 if a % 2 == 0 else a / 2 for a in args)


def real_sign(m):
    """tavrel's real harmonic over SymPy's Z_lm: (-1)^m for m > 0, -(-1)^m
    for m < 0 (found by comparing both on every l <= 5)."""
    return 1 if m == 0 else (-1) ** m * (1 if m > 0 else -1)


def sympy_value(family, a):
    """SymPy's value of tavrel's family at tavrel's arguments a."""
    R = sympy.Rational
    r = [R(x) if isinstance(x, int) else R(int(2 * x), 2) for x in a]
    if family == "wigner3j":
        return sw.wigner_3j(*r)
    if family == "wigner6j":
        return sw.wigner_6j(*r)
    if family == "wigner9j":
        return sw.wigner_9j(*r)
    if family == "clebsch_gordan":
        j1, m1, j2, m2, J, M = r
        return sw.clebsch_gordan(j1, j2, J, m1, m2, M)
    if family == "racah_w":
        return sw.racah(*r)
    if family == "fano_x":
        j12, j34, j13, j24 = r[2], r[5], r[6], r[7]
        return sympy.sqrt((2 * j12 + 1) * (2 * j34 + 1) * (2 * j13 + 1) * (2 * j24 + 1)) \
            * sw.wigner_9j(*r)
    l1, m1, l2, m2, l3, m3 = r
    if family == "gaunt":
        return sw.gaunt(l1, l2, l3, m1, m2, m3)
    sign = real_sign(m1) * real_sign(m2) * real_sign(m3)
    return sign * sw.real_gaunt(l1, l2, l3, m1, m2, m3)


# Small tops: SymPy's 9j costs seconds beyond them.
TOPS = for_every_family({"wigner3j": 12, "wigner6j": 8, "wigner9j": 4, "clebsch_gordan": 12,
                         "racah_w": 8, "fano_x": 4, "gaunt": 12, "gaunt_real": 10})


def draws(family, rng, count):
    """Valid doubled tuples of family with small j (a few zeros among them)."""
    top = TOPS[family]
    draw = {
        "wigner3j": lambda: td.valid_3j(rng, top),
        "clebsch_gordan": lambda: (lambda a: (a[0], a[3], a[1], a[4], a[2], -a[5]))(
            td.valid_3j(rng, top)),
        "wigner6j": lambda: td.valid_6j(rng, top),
        "racah_w": lambda: (lambda a: (a[0], a[1], a[4], a[3], a[2], a[5]))(
            td.valid_6j(rng, top)),
        "wigner9j": lambda: td.valid_9j(rng, top),
        "fano_x": lambda: td.valid_9j(rng, top),
        "gaunt": lambda: td.valid_gaunt(rng, top),
        "gaunt_real": lambda: td.draw_gaunt_real(rng) if rng.random() < 0.3 else
        (lambda a: tuple(-x if i % 2 and rng.random() < 0.5 else x
                         for i, x in enumerate(a)))(td.valid_gaunt(rng, top)),
    }[family]
    return [draw() for _ in range(count)]


@pytest.mark.parametrize("family", td.FAMILIES)
def test_values_are_sympys(rng, family):
    fn = getattr(exact, family)
    for args in draws(family, rng, 25):
        a = halves(args)
        try:
            want = sympy_value(family, a)
        except ValueError:
            continue  # outside SymPy's domain (tavrel gives 0 there)
        got = fn(*a)
        assert got.sympy() == want or sympy.simplify(got.sympy() - want) == 0, (family, a)
        assert sympy.sympify(str(got)) == got.sympy() or sympy.simplify(
            sympy.sympify(str(got)) - want) == 0, (family, a, str(got))


@pytest.fixture(scope="module")
def nearest():
    """The library's correctly rounded double functions, by family."""
    lib = ctypes.CDLL(tavrel.get_library())
    fns = {}
    for family in td.FAMILIES:
        fn = getattr(lib, family + "_cr")
        fn.restype, fn.argtypes = ctypes.c_double, [ctypes.c_int] * (
            9 if family in ("wigner9j", "fano_x") else 6)
        fns[family] = fn
    return fns


@pytest.mark.parametrize("family", td.FAMILIES)
def test_float_and_decimal_are_correctly_rounded(rng, nearest, family):
    fn = getattr(exact, family)
    gaunt = family.startswith("gaunt")
    for _ in range(200):
        args = td.DRAW[family](rng)
        want = td.ORACLE[family](*args)
        v = fn(*halves(args))
        assert (v.sign, v.square, v.over_sqrt_pi) == (want.sign, want.square,
                                                      gaunt and want.sign != 0), args
        x = float(v)
        assert x == nearest[family](*args)
        if want.sign:
            m, k = (oc.rounded_root_over_sqrt_pi if gaunt else oc.rounded_root)(
                want.square.numerator, want.square.denominator, 53, -1022)
            assert abs(Fraction(x)) == Fraction(m) / Fraction(2) ** k, args
        digits = rng.randint(1, 40)
        assert v.decimal(digits) == mp_decimal(want.sign, want.square, gaunt, digits), (
            args, digits)


def mp_decimal(sign, square, over_sqrt_pi, digits):
    """sign sqrt(square) [/ sqrt(pi)] to `digits` significant digits, by
    mpmath with 30 more digits rounded once, half to even (no case here lies
    so near a tie that they would not decide it)."""
    if sign == 0:
        return Decimal(0)
    with mpmath.workdps(digits + 40):
        value = sign * mpmath.sqrt(mpmath.mpf(square.numerator) / square.denominator)
        if over_sqrt_pi:
            value /= mpmath.sqrt(mpmath.pi)
        text = Decimal(mpmath.nstr(value, digits + 30, min_fixed=1, max_fixed=0))
    with decimal.localcontext() as ctx:
        ctx.prec, ctx.Emin, ctx.Emax = digits + 50, -10 ** 6, 10 ** 6
        return text.quantize(Decimal(1).scaleb(text.adjusted() - digits + 1),
                             rounding=decimal.ROUND_HALF_EVEN)


def test_subnormal_and_large_values(nearest):
    """A 3j symbol of 2^-1034.5 (a double subnormal) and the decimal form of
    one of 2^-10002.5, beyond every float."""
    v = exact.wigner3j(516, 516, 1032, 516, -516, 0)
    assert float(v) == nearest["wigner3j"](1032, 1032, 2064, 1032, -1032, 0) != 0
    tiny = exact.wigner3j(5000, 5000, 10000, 5000, -5000, 0)
    assert float(tiny) == 0.0
    assert tiny.decimal(20) == mp_decimal(1, tiny.square, False, 20)


def test_ties_round_to_even():
    # sqrt(square) with an exact midpoint at the last digit kept.
    assert Value(1, Fraction(1, 64)).decimal(2) == Decimal("0.12")   # 0.125
    assert Value(1, Fraction(9, 64)).decimal(2) == Decimal("0.38")   # 0.375
    assert Value(-1, Fraction(25, 4)).decimal(1) == Decimal("-2")    # -2.5
    assert float(Value(1, Fraction((2 ** 53 + 1) ** 2, 2 ** 106))) == 1.0
    assert float(Value(1, Fraction((2 ** 53 + 3) ** 2, 2 ** 106))) == 1 + 2 ** -51


TEXT_CASES = [
    # (value, str, float), the floats from Python's own correctly rounded
    # division where the value is rational.
    (Value(-1, Fraction(2, 15)), "-sqrt(2/15)", None),
    (Value(1, Fraction(5, 16), True), "sqrt(5/pi)/4", None),
    (Value(1, Fraction(1, 9)), "1/3", 1 / 3),
    (Value(1, Fraction(18, 1)), "3*sqrt(2)", None),
    (Value(1, Fraction(8, 9), True), "2*sqrt(2/pi)/3", None),
    (Value(0, 0), "0", 0.0),
]


@pytest.mark.parametrize("v, text, x", TEXT_CASES, ids=[t for _, t, _ in TEXT_CASES])
def test_text_repr_and_numbers(v, text, x):
    assert str(v) == text
    assert sympy.sympify(text) == v.sympy()
    assert eval(repr(v), {"Value": Value, "Fraction": Fraction}) == v
    if x is not None:
        assert float(v) == x
    with mpmath.workdps(30):
        want = mpmath.sqrt(mpmath.mpf(v.square.numerator) / v.square.denominator) * v.sign
        if v.over_sqrt_pi:
            want /= mpmath.sqrt(mpmath.pi)
        assert float(v) == float(want)


def test_equality_and_hash():
    third = exact.wigner9j(1, 1, 0, 1, 1, 0, 0, 0, 0)
    one = exact.fano_x(1, 1, 2, 1, 1, 2, 2, 2, 4)
    root = exact.clebsch_gordan(0.5, 0.5, 0.5, -0.5, 1, 0)
    assert third == Fraction(1, 3) and hash(third) == hash(Fraction(1, 3))
    assert one == 1 == one and one == 1.0 and hash(one) == hash(1)
    assert exact.wigner3j(1, 1, 0, 0, 0, 0) != Fraction(-1, 3)
    assert root != 0.7071067811865476 and root == Value(1, Fraction(1, 2))
    assert hash(root) == hash(Value(1, Fraction(2, 4)))
    assert exact.gaunt(0, 0, 0, 0, 0, 0) != Fraction(1, 2)
    assert exact.wigner3j(1, 1, 3, 0, 0, 0) == 0 and not exact.wigner3j(1, 1, 3, 0, 0, 0)
    assert -third == Fraction(-1, 3) and abs(-third) == third
    assert third != float("nan") and third != "1/3"


def test_equality_with_decimals_and_sympys_rationals():
    """Equal numbers of every exact kind compare equal both ways round, and
    hash as Python's numbers of the value do."""
    half = exact.racah_w(0.5, 0.5, 0.5, 0.5, 0, 0)
    one = exact.fano_x(1, 1, 2, 1, 1, 2, 2, 2, 4)
    np = pytest.importorskip("numpy")
    for v, x, equal in [
            (half, Decimal("-0.5"), True), (half, Decimal("-0.50000"), True),
            (half, sympy.Rational(-1, 2), True), (half, Decimal("0.5"), False),
            (half, sympy.Rational(-1, 3), False), (one, Decimal(1), True),
            (one, sympy.Integer(1), True), (one, np.int64(1), True),
            (one, Decimal("1.0000000000000000000001"), False),
            (one, Decimal("NaN"), False), (one, Decimal("Infinity"), False),
            (exact.gaunt(0, 0, 0, 0, 0, 0), Decimal("0.5"), False),
            (exact.wigner3j(1, 1, 3, 0, 0, 0), Decimal(0), True)]:
        assert ((v == x), (x == v), (v != x)) == (equal, equal, not equal), (v, x)
        if equal and not isinstance(x, sympy.Basic):
            assert hash(v) == hash(x), (v, x)
    assert hash(half) == hash(Decimal("-0.5")) == hash(Fraction(-1, 2))
    root = exact.clebsch_gordan(0.5, 0.5, 0.5, -0.5, 1, 0)
    assert root == sympy.sqrt(2) / 2 == root and sympy.sympify(root) == root.sympy()


def digits_of(text):
    """The int a run of decimal digits stands for, read by the decimal module
    (whose conversion knows no int-to-string limit)."""
    return int(Decimal(text))


_RATIONAL = re.compile(r"(-?)(\d+)(?:/(\d+))?")
_ROOT = re.compile(r"(-?)(?:(\d+)\*)?sqrt\((\d+)(?:/(\d+)|(/pi)|/\((\d+)\*pi\))?\)(?:/(\d+))?")


def value_of_text(text):
    """The (sign, square, over_sqrt_pi) that str() of a Value spells."""
    m = _RATIONAL.fullmatch(text)
    if m:
        a, b = digits_of(m[2]), digits_of(m[3] or "1")
        return (-1 if m[1] else 1) * (a != 0), Fraction(a * a, b * b), False
    m = _ROOT.fullmatch(text)
    assert m, text
    a, c, b = (digits_of(m[i] or "1") for i in (2, 3, 7))
    d = digits_of(m[4] or m[6] or "1")
    return -1 if m[1] else 1, Fraction(a * a * c, b * b * d), bool(m[5] or m[6])


def check_decimal_rounding(x, v, digits):
    """x is v (not over sqrt(pi)) rounded to `digits` significant digits:
    x = sign M 10^e with (M - 1/2) 10^e <= |v| <= (M + 1/2) 10^e, in
    integers."""
    t = x.as_tuple()
    assert len(t.digits) == digits and (-1 if t.sign else 1) == v.sign
    m, e = digits_of("".join(map(str, t.digits))), t.exponent
    num, den = v.square.numerator, v.square.denominator
    num, den = (num * 10 ** (-2 * e), den) if e < 0 else (num, den * 10 ** (2 * e))
    nearest = (2 * m - 1) ** 2 * den <= 4 * num <= (2 * m + 1) ** 2 * den
    assert nearest, digits


# Values whose integers pass Python's int-to-string limit, and digits for
# decimal(): (family, arguments, digits).  The 9j's integers pass 4300
# digits from j = 3150 on, at seconds a symbol; these take milliseconds.
HUGE = [
    ("wigner6j", (4000,) * 6, 4400),
    ("clebsch_gordan", (5000, 1, 5000, -1, 10000, 0), 4400),
    ("gaunt", (6000, 0, 6000, 0, 6000, 0), 700),
    ("wigner3j", (1, 1, 0, 0, 0, 0), 4400),
]

_HUGE_CHILD = """
import json, sys
from tavrel import exact
sys.set_int_max_str_digits(640)  # the least limit a process may set
out = [[repr(v), str(v), str(v.decimal(n))]
       for v, n in ((getattr(exact, f)(*a), n) for f, a, n in json.loads(sys.argv[1]))]
assert sys.get_int_max_str_digits() == 640, "the process's limit was changed"
print(json.dumps(out))
"""


def test_values_of_any_size_print_under_the_int_to_string_limit():
    """repr, str and decimal() in a process held to the least limit Python
    allows, which they leave as it is; their digits read back as the value."""
    run = subprocess.run([sys.executable, "-c", _HUGE_CHILD, json.dumps(HUGE)],
                         capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr[-2000:]
    for (family, args, digits), (r, text, dec) in zip(HUGE, json.loads(run.stdout)):
        v = getattr(exact, family)(*args)
        m = re.fullmatch(r"Value\((-?\d), Fraction\((\d+), (\d+)\)(, over_sqrt_pi=True)?\)", r)
        assert m and int(m[1]) == v.sign, (family, r[:80])
        # (Compared first, as pytest's account of unequal ints would print them.)
        same_repr = Fraction(digits_of(m[2]), digits_of(m[3])) == v.square
        assert same_repr and bool(m[4]) == v.over_sqrt_pi, family
        same_text = value_of_text(text) == (v.sign, v.square, v.over_sqrt_pi)
        assert same_text, family
        if v.over_sqrt_pi:
            assert Decimal(dec) == mp_decimal(v.sign, v.square, True, digits)
        else:
            check_decimal_rounding(Decimal(dec), v, digits)
        assert max(len(s) for s in re.findall(r"\d+", r)) > 4300 or digits > 4300, family


@pytest.mark.parametrize("family", td.FAMILIES)
def test_arguments_as_the_float_functions_take_them(family):
    params = tavrel._tavrel.FAMILIES[family]
    fn = getattr(exact, family)
    good = [0] * len(params)
    # Keywords by the same names.
    assert fn(**{p: 0 for p, _ in params}) == fn(*good)
    for bad, error in ((0.3, ValueError), ("1", TypeError), (2 ** 31, OverflowError)):
        args = [bad] + good[1:]
        with pytest.raises(error):
            getattr(tavrel, family)(*args)
        with pytest.raises(error):
            fn(*args)
    with pytest.raises(TypeError):
        fn(*good[:-1])
    if family == "wigner3j":
        with pytest.raises(ValueError):  # beyond the prime table
            fn(7000, 7000, 7000, 0, 0, 0)


def test_doc_string_examples_pass():
    finder = doctest.DocTestFinder()
    runner = doctest.DocTestRunner()
    for test in finder.find(tavrel.exact, "tavrel.exact", globs={}):
        runner.run(test, out=lambda s: None)
    assert runner.failures == 0 and runner.tries > 10
