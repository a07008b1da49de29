"""The correctly rounded results (<family>_cr_f, _cr, _cr_l) against an
independent exact rounding: the oracles' exact squares rounded to nearest,
ties to even, by integer square roots (oracle_coupling.rounded_root), with
pi bracketed by Machin's formula for the Gaunt coefficients.

Random cases of every family at small j (valid and perturbed, as the
differential suite draws them) and the large cases of test_large.py, in all
three precisions, subnormal ranges included: every result must be the
correctly rounded value itself, and every zero the zero of the default
function.
"""

import ctypes
import math
from fractions import Fraction

import pytest

import oracle
import oracle_coupling as oc
import test_differential as td
import test_large as tl
from conftest import LD, LD_BITS, long_double_to_fraction, scaled, signbit

# (suffix, ctypes result, significand bits, least normal exponent)
PRECISIONS = (("_f", ctypes.c_float, 24, -126), ("", ctypes.c_double, 53, -1022),
              ("_l", LD, LD_BITS, -16382 if LD_BITS > 53 else -1022))

ARITY = {"wigner9j": 9, "fano_x": 9}


@pytest.fixture(scope="module")
def cr(lib):
    """family, suffix -> the correctly rounded function."""
    fns = {}
    for family in td.FAMILIES:
        for suffix, restype, _, _ in PRECISIONS:
            fn = getattr(lib, family + "_cr" + suffix)
            fn.restype, fn.argtypes = restype, [ctypes.c_int] * ARITY.get(family, 6)
            fns[family, suffix] = fn
    return fns


def value_of(raw, suffix):
    return long_double_to_fraction(raw) if suffix == "_l" else Fraction(raw)


def check_nearest(lib, cr, family, args, want):
    """Every precision of family_cr(args) is `want` (a SignedRoot or BigRoot,
    times sqrt(pi) for the Gaunt coefficients) correctly rounded."""
    gaunt = family.startswith("gaunt")
    for suffix, _, bits, emin in PRECISIONS:
        raw = cr[family, suffix](*args)
        got = value_of(raw, suffix)
        where = "%s_cr%s%r = %r" % (family, suffix, tuple(args), float(got))
        if want.sign == 0:
            default = getattr(lib, family + suffix)(*args)
            assert got == 0 and signbit(raw) == signbit(default), where + ": not the default zero"
            continue
        err = oc.rounded_error(got, want, bits, gaunt, emin)
        assert err == 0, "%s: %s units from the correctly rounded value" % (where, float(err))


@pytest.mark.parametrize("family", td.FAMILIES)
def test_random_small(lib, cr, rng, family):
    for _ in range(scaled(td.BASE_CASES[family] // 10)):
        args = td.DRAW[family](rng)
        if rng.random() < 0.2:
            args = td.perturbed(rng, args)
        if getattr(lib, family + "_exceeds_limits")(*args):
            continue
        check_nearest(lib, cr, family, args, td.ORACLE[family](*args))


@pytest.mark.parametrize("args", tl.LARGE_3J, ids=str)
def test_large_3j(lib, cr, args):
    check_nearest(lib, cr, "wigner3j", args, oracle.wigner3j_big(*args))


@pytest.mark.parametrize("args", tl.LARGE_6J, ids=str)
def test_large_6j(lib, cr, args):
    check_nearest(lib, cr, "wigner6j", args, oracle.wigner6j_big(*args))


@pytest.mark.parametrize("args", tl.LARGE_9J, ids=str)
def test_large_9j_and_fano_x(lib, cr, args):
    check_nearest(lib, cr, "wigner9j", args, oracle.wigner9j(*args))
    check_nearest(lib, cr, "fano_x", args, oc.fano_x(*args))


@pytest.mark.parametrize("args", tl.LARGE_GAUNT, ids=str)
def test_large_gaunt(lib, cr, args):
    check_nearest(lib, cr, "gaunt", args, oc.gaunt_sqrt_pi_big(*args))


def test_large_coupling(lib, cr):
    """Clebsch-Gordan and Racah W at large j, from the large 3j and 6j."""
    for a, b, c, m1, m2, m3 in tl.LARGE_3J:
        check_nearest(lib, cr, "clebsch_gordan", (a, m1, b, m2, c, -m3),
                      oracle.wigner3j_big(a, b, c, m1, m2, m3)
                      * oracle.SignedRoot((-1) ** ((a - b - m3) // 2 % 2), c + 1))
    for a, b, c, d, e, f in tl.LARGE_6J:
        sign = oc.racah_w_sign(a, b, e, d)
        check_nearest(lib, cr, "racah_w", (a, b, e, d, c, f),
                      oracle.wigner6j_big(a, b, c, d, e, f) * oracle.SignedRoot(sign or 1, 1))

    def complex_gaunt(*args):
        return oc.gaunt_sqrt_pi_big(*args).signed_root()

    for args in [(2400, 600, 1000, -400, 1800, -200), (2000, -600, 1600, 0, 1200, -600)]:
        check_nearest(lib, cr, "gaunt_real", args,
                      oc.gaunt_real_sqrt_pi_from(complex_gaunt, *args))


def test_stretched_3j_through_the_subnormals(lib, cr):
    """(j1 j2 j1+j2; m1 m2 -m1-m2) has one term, so values from 2^-100 down
    to 2^-10000, past the float and double subnormals, are cheap: sqrt of
    (2j1)! (2j2)! (J+M)! (J-M)! / ((2J+1)! (j1+m1)! (j1-m1)! (j2+m2)! (j2-m2)!),
    sign (-1)^(j1-j2+M); integer j here."""
    f = math.factorial
    for tj in list(range(100, 700, 38)) + [1030, 1032, 1034, 1036, 1038, 1100, 6000, 10008]:
        tj1, tj2, tm1, tm2 = tj, tj, tj, -tj + 2
        j1, j2, m1, m2 = tj1 // 2, tj2 // 2, tm1 // 2, tm2 // 2
        J, M = j1 + j2, m1 + m2
        square = Fraction(f(2 * j1) * f(2 * j2) * f(J + M) * f(J - M),
                          f(2 * J + 1) * f(j1 + m1) * f(j1 - m1) * f(j2 + m2) * f(j2 - m2))
        want = oracle.SignedRoot(-1 if (j1 - j2 + M) % 2 else 1, square)
        check_nearest(lib, cr, "wigner3j", (tj1, tj2, tj1 + tj2, tm1, tm2, -tm1 - tm2), want)


def test_values_the_fixed_sequence_misses(lib, cr):
    """9j {1 1 0; 1 1 0; 0 0 0} = 1/3, <1/2 1/2; 1/2 -1/2 | 1 0> = 1/sqrt 2 and
    X(1 1 2; 1 1 2; 2 2 4) = 1 come out as the nearest doubles, the ones
    Python's correctly rounded 1/3, sqrt(0.5) and 1.0 give."""
    assert cr["wigner9j", ""](2, 2, 0, 2, 2, 0, 0, 0, 0) == 1 / 3
    assert cr["clebsch_gordan", ""](1, 1, 1, -1, 2, 0) == math.sqrt(0.5)
    assert cr["fano_x", ""](2, 2, 4, 2, 2, 4, 4, 4, 8) == 1.0


@pytest.mark.parametrize("family", td.FAMILIES)
def test_batches_are_the_scalar_values(lib, cr, rng, family):
    arity = ARITY.get(family, 6)
    tuples = [td.DRAW[family](rng) for _ in range(600)]
    flat = (ctypes.c_int * (arity * len(tuples)))(*[v for t in tuples for v in t])
    for suffix, restype, _, _ in PRECISIONS:
        batch = getattr(lib, "tavrel_%s_batch_cr%s" % (family, suffix))
        batch.restype = ctypes.c_int
        out = (restype * len(tuples))()
        assert batch(flat, ctypes.c_size_t(len(tuples)), out, 4, None) == 0
        for t, got in zip(tuples, out):
            want = cr[family, suffix](*t)
            assert bytes(restype(got) if suffix != "_l" else got)[:10] == bytes(
                want if suffix == "_l" else restype(want))[:10], (family, suffix, t)
