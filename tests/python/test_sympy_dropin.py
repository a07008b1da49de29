"""tavrel.sympy against sympy.physics.wigner itself: the same expressions
on random valid arguments of every function (and at prec the exact value's
Float, agreeing with SymPy's own to the digits asked for), and the same answer
or the same exception type on a table of odd and bad ones."""

import doctest
import itertools
from fractions import Fraction

import pytest

import test_differential as td

sympy = pytest.importorskip("sympy")
np = pytest.importorskip("numpy")
from sympy.physics import wigner as sw  # noqa: E402

import tavrel.sympy as ts  # noqa: E402

NAMES = ("wigner_3j", "clebsch_gordan", "wigner_6j", "wigner_9j", "racah", "gaunt", "real_gaunt")
HAS_PREC = {"wigner_6j", "wigner_9j", "racah", "gaunt", "real_gaunt"}


def halves(args):
    return tuple(a // 2 if a % 2 == 0 else sympy.Rational(a, 2) for a in args)


def sympy_order(name, rng):
    """Random valid arguments in SymPy's order (doubled draws halved)."""
    if name in ("wigner_3j", "clebsch_gordan"):
        a, b, c, m1, m2, m3 = td.valid_3j(rng, 14)
        return halves((a, b, c, m1, m2, m3 if name == "wigner_3j" else m1 + m2))
    if name == "wigner_6j":
        return halves(td.valid_6j(rng, 10))
    if name == "racah":  # W(a b e d; c f) = +-{a b c; d e f}
        a, b, c, d, e, f = td.valid_6j(rng, 10)
        return halves((a, b, e, d, c, f))
    if name == "wigner_9j":
        return halves(td.valid_9j(rng, 4))
    l1, m1, l2, m2, l3, m3 = td.valid_gaunt(rng, 12)
    if name == "real_gaunt":
        m1, m2, m3 = (-m if rng.random() < 0.5 else m for m in (m1, m2, m3))
    return halves((l1, l2, l3, m1, m2, m3))


def outcome(fn, args, kwargs=None):
    """('value', result) or ('raises', exception type)."""
    try:
        return "value", fn(*args, **(kwargs or {}))
    except Exception as e:  # noqa: BLE001 - the type is what is compared
        return "raises", type(e)


@pytest.mark.parametrize("name", NAMES)
def test_random_arguments_give_sympys_expressions(rng, name):
    ours, theirs = getattr(ts, name), getattr(sw, name)
    for _ in range(25):
        args = sympy_order(name, rng)
        want = theirs(*args)
        got = ours(*args)
        assert got == want, (name, args, got, want)
        # The same from numpy ints; from floats the same error, or the exact
        # value where SymPy's carries floating-point coefficients.
        ints = [np.int64(a) if a == int(a) else a for a in args]
        assert outcome(ours, ints) == outcome(theirs, ints), (name, ints)
        for convert in (float, np.float64):
            floats = [convert(a) for a in args]
            (kind, got), (kind_sympy, theirs_float) = outcome(ours, floats), outcome(theirs, floats)
            assert kind == kind_sympy, (name, floats)
            if kind == "value":
                assert got == want and abs(sympy.N(theirs_float - want)) < 1e-12, (name, floats)
            else:
                assert got == theirs_float, (name, floats)
        if name in HAS_PREC:
            # SymPy's own Floats at prec miss the nearest by some units of the
            # last bit (a dozen for the 9j symbol); these are the exact
            # value's rounding, and agree with them to the digits asked for.
            prec = rng.randint(2, 40)
            got, theirs_prec = ours(*args, prec=prec), theirs(*args, prec=prec)
            assert got == want.n(prec), (name, args, prec)
            # (SymPy's 9j at prec can miss an exact zero: -3.5e-18 for one.)
            if want != 0:
                assert abs(got - theirs_prec) <= abs(want.n(prec + 10)) * sympy.Float(10) ** (
                    1 - prec)


R = sympy.Rational
# Arguments in SymPy's order with one entry replaced; each must give what
# SymPy gives: the same expression, or an exception of the same type.
BASES = {
    "wigner_3j": (1, 1, 1, 1, -1, 0),
    "clebsch_gordan": (1, 1, 1, 1, -1, 0),
    "wigner_6j": (1, 1, 1, 1, 1, 1),
    "wigner_9j": (1, 1, 0, 1, 1, 0, 0, 0, 0),
    "racah": (1, 1, 1, 1, 1, 1),
    "gaunt": (1, 1, 2, 1, -1, 0),
    "real_gaunt": (1, 1, 2, 1, 1, 0),
}
ODD = [0, 2, -1, 0.5, -0.5, R(1, 2), R(3, 2), sympy.Integer(1), sympy.Float(0.5), Fraction(1, 2),
       np.int64(1), np.int32(2), np.float64(0.5), np.float32(1.5), 0.3, R(1, 3), True, False,
       None, "1", "x", 1 + 0j, sympy.Symbol("x"), float("nan"), float("inf"), sympy.oo,
       2 ** 40, -(2 ** 40), 1.0000000001, 20000, 7.5]


@pytest.mark.parametrize("name", NAMES)
def test_odd_arguments_answer_as_sympy(name):
    ours, theirs = getattr(ts, name), getattr(sw, name)
    base = BASES[name]
    assert ours(*base) == theirs(*base) != 0
    for i in range(len(base)):
        for v in ODD:
            args = list(base)
            args[i] = v
            want, got = outcome(theirs, args), outcome(ours, args)
            assert got == want, (name, args, got, want)


def test_half_integer_sums_and_selection_rules():
    """Cases where SymPy raises for a rule rather than returning zero, and
    the zeros it returns."""
    cases = [
        ("wigner_6j", (1, R(1, 2), 1, 1, 1, 1)),       # a half-integer triad sum
        ("wigner_6j", (1, 1, 3, 1, 1, 1)),             # a triangle failed
        ("racah", (R(1, 2), 1, 1, 1, 1, 1)),
        ("wigner_9j", (1, 1, 1, 1, 1, 1, 1, 1, R(1, 2))),
        ("wigner_9j", (1, 1, 3, 1, 1, 1, 1, 1, 1)),
        ("gaunt", (1, 1, 1, 0, 0, 0)),                 # odd l sum
        ("gaunt", (1, 1, 2, 2, -1, -1)),               # |m| > l
        ("gaunt", (R(1, 2), R(1, 2), 1, R(1, 2), R(-1, 2), 0)),
        ("real_gaunt", (1, 1, 2, 1, -1, 0)),           # odd in the azimuth
        ("real_gaunt", (1, 1, 2, R(1, 2), 1, 0)),
        ("wigner_3j", (1, 1, 1, R(1, 2), R(-1, 2), 0)),
        ("clebsch_gordan", (-1, 1, 1, 0, 0, 0)),
        ("wigner_6j", (1, 2, 2, 3, 2, 2)),             # a zero of the sum itself
    ]
    for name, args in cases:
        for prec in ((None,) if name not in HAS_PREC else (None, 15)):
            kw = {} if prec is None else {"prec": prec}
            got, want = outcome(getattr(ts, name), args, kw), outcome(getattr(sw, name), args, kw)
            if got[0] == want[0] == "value" and prec:
                got, want = (got[0], float(got[1])), (want[0], float(want[1]))
            assert got == want, (name, args, prec)


def test_doc_string_examples_pass():
    runner = doctest.DocTestRunner()
    for test in doctest.DocTestFinder().find(ts, "tavrel.sympy", globs={}):
        runner.run(test, out=lambda s: None)
    assert runner.failures == 0 and runner.tries >= 5


def test_larger_symbols_keep_sympys_canonical_form(rng):
    """At j near 30 the Racah sums carry large primes, some squared: the
    expressions are still SymPy's own, and str() of tavrel.exact's value
    still reads back as it."""
    from tavrel import exact

    for _ in range(20):
        a, b, c, m1, m2, m3 = halves(td.valid_3j(rng, 70))
        want = sw.wigner_3j(a, b, c, m1, m2, m3)
        assert ts.wigner_3j(a, b, c, m1, m2, m3) == want, (a, b, c, m1, m2, m3)
        assert sympy.sympify(str(exact.wigner3j(a, b, c, m1, m2, m3))) == want


H = (0, R(1, 2), 1, R(3, 2), 2)
# Arguments in SymPy's order that hold zeros where every selection rule
# holds (the Racah sums' own, and symmetry's, such as the 9j of nine 1s):
# small grids, and for the 9j, whose grids SymPy answers slowly, valid draws.
ZERO_GRIDS = {
    "wigner_6j": lambda rng: itertools.product(H, repeat=6),
    "racah": lambda rng: itertools.product(H, repeat=6),
    "wigner_9j": lambda rng: (halves(td.valid_9j(rng, 4)) for _ in range(400)),
    "gaunt": lambda rng: itertools.product(range(4), range(4), range(4), *[range(-3, 4)] * 3),
    "real_gaunt": lambda rng: itertools.product(range(4), range(4), range(4),
                                                *[range(-3, 4)] * 3),
}


class Watched:
    """SymPy's function, counting the calls that reach it."""

    def __init__(self, fn):
        self.fn, self.calls = fn, 0

    def __call__(self, *args):
        self.calls += 1
        return self.fn(*args)


@pytest.mark.parametrize("name", sorted(ZERO_GRIDS))
def test_zeros_answered_here_are_sympys(rng, monkeypatch, name):
    """Every zero tavrel.sympy answers without SymPy is SymPy's own S.Zero,
    and such zeros occur (the rest of the grid's zeros go to SymPy, whose
    answers the tests above compare)."""
    watched = Watched(getattr(sw, name))
    monkeypatch.setattr(sw, name, watched)
    ours = getattr(ts, name)
    answered = []
    for args in ZERO_GRIDS[name](rng):
        before = watched.calls
        got = outcome(ours, args)
        if watched.calls == before and got[0] == "value" and got[1] == 0:
            assert got[1] is sympy.S.Zero, (name, args)
            answered.append(args)
    assert answered, name
    monkeypatch.undo()
    for args in rng.sample(answered, min(25, len(answered))):
        assert getattr(sw, name)(*args) == 0, (name, args)


def test_a_vanishing_nine_j_sum_needs_no_sympy(monkeypatch):
    """{a a a; a a a; a a 2a-1} at a = 400 vanishes with every triangle
    holding: SymPy's own takes half a minute for it."""

    def refused(*args):
        raise AssertionError("SymPy's wigner_9j was called")

    monkeypatch.setattr(sw, "wigner_9j", refused)
    a = 400
    assert ts.wigner_9j(*[a] * 8, 2 * a - 1) is sympy.S.Zero
    assert ts.wigner_9j(*[a] * 8, 2 * a - 1, prec=30) == 0
