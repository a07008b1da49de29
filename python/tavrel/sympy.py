"""SymPy's coupling coefficients, computed by tavrel.

The functions of sympy.physics.wigner with their names, argument orders and
``prec`` arguments, returning the same exact SymPy expressions, so that code
written against SymPy runs unchanged after one changed import::

    from tavrel.sympy import wigner_3j, clebsch_gordan   # was sympy.physics.wigner

>>> from tavrel.sympy import wigner_3j, clebsch_gordan, gaunt, wigner_6j
>>> wigner_3j(1, 2, 2, 0, -2, 2)
-sqrt(30)/15
>>> clebsch_gordan(0.5, 0.5, 1, 0.5, -0.5, 0)
sqrt(2)/2
>>> gaunt(2, 2, 2, 0, 0, 0)
sqrt(5)/(7*sqrt(pi))
>>> wigner_6j(1, 1, 1, 1, 1, 1, prec=10)
0.1666666667

Beware the orders, which are SymPy's here and tavrel's elsewhere:
``clebsch_gordan(j1, j2, j3, m1, m2, m3)`` is <j1 m1; j2 m2 | j3 m3>, which
tavrel.clebsch_gordan takes as (j1, m1, j2, m2, j3, m3); ``gaunt`` and
``real_gaunt`` take (l1, l2, l3, m1, m2, m3) here and (l1, m1, l2, m2, l3,
m3) in tavrel; ``racah`` is tavrel.racah_w in the same order.  SymPy's real
harmonics Znm differ from tavrel's in sign (S_l,m = (-1)^m Znm for m > 0
and -Znm for m < 0), but a non-zero real Gaunt coefficient has an even
number of negative m and an even sum of |m|, so the signs cancel and
real_gaunt is tavrel.gaunt_real in SymPy's argument order.

With ``prec``, the result is the exact value's Float at that precision,
``expr.n(prec)``, correctly rounded; SymPy's own functions evaluate
differently and now and then differ from it in the last bit.

Arguments are what SymPy accepts: ints, half-integer floats such as 0.5,
SymPy Integers and Rationals, Fractions and numpy scalars (ints alone for
the Gaunt coefficients, and neither numpy scalars nor Fractions for racah,
which SymPy refuses there too).  From float arguments the result is the same exact
expression, where SymPy's own carries floating-point coefficients (such as
-0.2*sqrt(15) for -sqrt(15)/5).  Whatever else
(strings, symbols, arguments that fail a selection rule in a way SymPy may
answer with an error, arguments beyond tavrel's prime table) is handed to
SymPy's own function, so that it raises, or answers, as SymPy does.  A zero
where every selection rule holds (a vanishing Racah sum, such as
wigner_9j(a, a, a, a, a, a, a, a, 2a - 1)) is answered here, S.Zero, as
SymPy would after summing: at a = 400 in milliseconds where SymPy takes
half a minute.
"""

import numbers
from fractions import Fraction

import sympy as _sympy
from sympy.physics import wigner as _wigner

from . import exact as _exact

__all__ = ["clebsch_gordan", "gaunt", "racah", "real_gaunt", "wigner_3j", "wigner_6j",
           "wigner_9j"]


class _Unsupported(Exception):
    """An argument for SymPy itself to judge."""


def _half(x):
    """x as an int or a Fraction with denominator 2, or _Unsupported."""
    if isinstance(x, bool):
        raise _Unsupported
    if isinstance(x, numbers.Integral):
        return int(x)
    if isinstance(x, numbers.Rational):  # Fraction, SymPy's Rational
        q = Fraction(int(x.numerator), int(x.denominator))
    elif isinstance(x, numbers.Real):  # float, numpy floats, SymPy's Float
        try:
            q = Fraction(float(x))
        except (OverflowError, ValueError):  # inf, nan
            raise _Unsupported from None
    else:
        raise _Unsupported
    if q.denominator not in (1, 2):
        raise _Unsupported
    return q


def _integer(x):
    """x as an int, or _Unsupported: SymPy's Gaunt coefficients take integers
    alone."""
    if isinstance(x, bool) or not isinstance(x, numbers.Integral):
        raise _Unsupported
    return int(x)


def _plain_half(x):
    """_half of a Python int or float or a SymPy number, or _Unsupported:
    SymPy's racah takes no numpy scalars or Fractions."""
    # numpy's float64 is a float subclass, refused as well.
    if type(x) not in (int, float) and not isinstance(x, _sympy.Basic):
        raise _Unsupported
    return _half(x)


def _exact_value(family, args):
    """(args as Fractions, tavrel.exact's Value of family at args), or
    _Unsupported."""
    convert = {"gaunt": _integer, "gaunt_real": _integer, "racah_w": _plain_half}.get(family, _half)
    values = [convert(a) for a in args]
    try:
        return [Fraction(x) for x in values], getattr(_exact, family)(*values)
    except (ValueError, OverflowError, TypeError):
        raise _Unsupported from None


def _triads_hold(j, triads):
    """Whether each triad (a, b, c) of j has an integer sum and a <= b + c,
    b <= c + a, c <= a + b."""
    for a, b, c in ((j[x], j[y], j[z]) for x, y, z in triads):
        if (a + b + c).denominator != 1 or a > b + c or b > c + a or c > a + b:
            return False
    return True


def _harmonics_hold(v, real):
    """The rules of a Gaunt coefficient (l1, m1, l2, m2, l3, m3): the l's a
    triad of even sum, each |m| <= l, and m1 + m2 + m3 = 0 (for the real
    harmonics: one |m| the sum of the others, and an even number of sine
    harmonics, m < 0)."""
    ls, ms = v[0::2], v[1::2]
    if not _triads_hold(ls, [(0, 1, 2)]) or sum(ls) % 2 or any(abs(m) > l for l, m in zip(ls, ms)):
        return False
    if not real:
        return sum(ms) == 0
    a = sorted(abs(m) for m in ms)
    return a[2] == a[0] + a[1] and sum(m < 0 for m in ms) % 2 == 0


# The selection rules of each family, in tavrel's argument order: where they
# hold, a zero is the sum's own (or a symmetry's), which SymPy's exact sums find
# as well, and it is answered here.
_RULES = {
    "wigner6j": lambda j: _triads_hold(j, [(0, 1, 2), (0, 4, 5), (3, 1, 5), (3, 4, 2)]),
    "racah_w": lambda j: _triads_hold(j, [(0, 1, 4), (2, 3, 4), (0, 2, 5), (1, 3, 5)]),
    "wigner9j": lambda j: _triads_hold(j, [(0, 1, 2), (3, 4, 5), (6, 7, 8),
                                           (0, 3, 6), (1, 4, 7), (2, 5, 8)]),
    "gaunt": lambda v: _harmonics_hold(v, False),
    "gaunt_real": lambda v: _harmonics_hold(v, True),
}


def _finish(expr, prec):
    return expr.n(prec) if prec else expr


def _as_sympy(name, family, order, args, prec, zero_is_sympys=True):
    """SymPy's name(*args[, prec]) from tavrel's family at args reordered.

    A zero goes to SymPy itself when it may come from a rule SymPy answers
    with an error (zero_is_sympys) and a selection rule fails: a zero where
    every rule holds is SymPy's S.Zero, answered here."""
    full = args if prec is None else args + (prec,)
    try:
        values, v = _exact_value(family, [args[i] for i in order])
    except _Unsupported:
        return getattr(_wigner, name)(*full)
    if v.sign == 0 and zero_is_sympys and not _RULES[family](values):
        # SymPy's exact answer (a zero, or its error), without its Floats,
        # which can miss an exact zero.
        return _finish(getattr(_wigner, name)(*args), prec)
    return _finish(v.sympy(), prec)


def wigner_3j(j_1, j_2, j_3, m_1, m_2, m_3):
    """SymPy's wigner_3j: the 3j symbol (j_1 j_2 j_3; m_1 m_2 m_3)."""
    return _as_sympy("wigner_3j", "wigner3j", (0, 1, 2, 3, 4, 5),
                     (j_1, j_2, j_3, m_1, m_2, m_3), None, zero_is_sympys=False)


def clebsch_gordan(j_1, j_2, j_3, m_1, m_2, m_3):
    """SymPy's clebsch_gordan: <j_1 m_1; j_2 m_2 | j_3 m_3>."""
    return _as_sympy("clebsch_gordan", "clebsch_gordan", (0, 3, 1, 4, 2, 5),
                     (j_1, j_2, j_3, m_1, m_2, m_3), None, zero_is_sympys=False)


def wigner_6j(j_1, j_2, j_3, j_4, j_5, j_6, prec=None):
    """SymPy's wigner_6j: the 6j symbol {j_1 j_2 j_3; j_4 j_5 j_6}."""
    return _as_sympy("wigner_6j", "wigner6j", (0, 1, 2, 3, 4, 5),
                     (j_1, j_2, j_3, j_4, j_5, j_6), prec)


def wigner_9j(j_1, j_2, j_3, j_4, j_5, j_6, j_7, j_8, j_9, prec=None):
    """SymPy's wigner_9j: the 9j symbol {j_1 j_2 j_3; j_4 j_5 j_6; j_7 j_8 j_9}."""
    return _as_sympy("wigner_9j", "wigner9j", tuple(range(9)),
                     (j_1, j_2, j_3, j_4, j_5, j_6, j_7, j_8, j_9), prec)


def racah(aa, bb, cc, dd, ee, ff, prec=None):
    """SymPy's racah: the Racah symbol W(aa, bb, cc, dd; ee, ff)."""
    return _as_sympy("racah", "racah_w", (0, 1, 2, 3, 4, 5), (aa, bb, cc, dd, ee, ff), prec)


def gaunt(l_1, l_2, l_3, m_1, m_2, m_3, prec=None):
    """SymPy's gaunt: the integral of Y_l_1^m_1 Y_l_2^m_2 Y_l_3^m_3."""
    return _as_sympy("gaunt", "gaunt", (0, 3, 1, 4, 2, 5), (l_1, l_2, l_3, m_1, m_2, m_3), prec)


def real_gaunt(l_1, l_2, l_3, mu_1, mu_2, mu_3, prec=None):
    """SymPy's real_gaunt: the integral of three of SymPy's real harmonics."""
    return _as_sympy("real_gaunt", "gaunt_real", (0, 3, 1, 4, 2, 5),
                     (l_1, l_2, l_3, mu_1, mu_2, mu_3), prec)
