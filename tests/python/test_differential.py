"""Every coefficient against the exact oracle over random arguments, valid
and not, half-integers included.

Case i of family F under seed S is drawn from its own generator, seeded
with "S:F:i", so any one case can be rerun alone:

    python tests/python/differential_long.py --seed S --case F:i

For each case the exact fields of every family must equal the oracle's
value (sign and square; sqrt(pi) times the Gaunt coefficients), every
rounded result (float, double, long double) must have the bits of the
conversion sequence replayed in numpy on those fields, and lie within
ULP_BOUND of the correctly rounded exact value (GAUNT_ULP_BOUND of
exact / sqrt(pi) for the Gaunt coefficients); exact zeros must be 0.0
(-0.0 for a Racah W whose phase is negative).  A share of the cases lies
above the compact exponent vectors' bound (factorials of 128 and more).

The default run draws BASE_CASES[F] * TAVREL_TEST_SCALE cases per family,
130000 in all.  The long run, a million cases over a process pool with this
file's code, is

    python tests/python/differential_long.py [--seed S] [--jobs J]
"""

import ctypes
import math
from fractions import Fraction
from functools import lru_cache

import numpy as np
import pytest

import oracle
import oracle_coupling as oc
from conftest import (BASE_SEED, COEFFICIENTS, LD_BITS, TestRandom, for_every_family,
                      long_double_to_fraction, scaled, signbit)
from support import ExactFields
from oracle import SignedRoot

INT_MAX, INT_MIN = 2 ** 31 - 1, -(2 ** 31)

# The families, in the order of src/families.inc.
FAMILIES = tuple(COEFFICIENTS)

# Cases per family at TAVREL_TEST_SCALE=1: some 30 s in all.
BASE_CASES = for_every_family({
    "wigner3j": 20000, "wigner6j": 20000, "wigner9j": 5000, "clebsch_gordan": 20000,
    "racah_w": 20000, "fano_x": 5000, "gaunt": 20000, "gaunt_real": 10000,
})

PRECISIONS = (("float", "_f", 24), ("double", "", 53), ("long double", "_l", LD_BITS))

# Distance from the correctly rounded value, in ulps of the exact value's
# binade.  The exact value is rounded through five splits, two divisions,
# two products, a square root and possibly a product by sqrt(2), each one
# rounding: some 10 unit roundoffs, so up to about 10.5 ulp from the
# correctly rounded value in principle.  Over 2.4e6 cases (differential_long.py
# --cases 150000 with seeds 1 and 2) the worst seen was 4 ulp in each
# precision (float, double, long double), 3 for the 6j symbol and Racah W.
ULP_BOUND = 6
# The Gaunt coefficients then divide by a rounded sqrt(pi) (the double one a
# unit below the nearest double): one more rounding and up to 1.5 ulp of
# the constant.  Worst seen over the same run: 5 ulp in float and double, 4
# in long double.
GAUNT_ULP_BOUND = 7


# --- the oracle --------------------------------------------------------------

# Random draws at these sizes repeat often; every oracle here is a pure function.
ORACLE = {name: lru_cache(maxsize=1 << 15)(fn) for name, fn in for_every_family({
    "wigner3j": oracle.wigner3j, "wigner6j": oracle.wigner6j, "wigner9j": oracle.wigner9j,
    "clebsch_gordan": oc.clebsch_gordan, "racah_w": oc.racah_w, "fano_x": oc.fano_x,
    "gaunt": oc.gaunt_sqrt_pi, "gaunt_real": oc.gaunt_real_sqrt_pi,
}).items()}


# --- random arguments ----------------------------------------------------------


def pick(rng, lo, hi):
    """One of lo, lo + 2, ..., hi, the ends more often; None when empty."""
    if lo > hi:
        return None
    r = rng.random()
    if r < 0.1:
        return lo
    if r < 0.2:
        return hi - (hi - lo) % 2
    return lo + 2 * rng.randint(0, (hi - lo) // 2)


def doubled(rng, top):
    """A doubled j in [0, top], small ones more often."""
    return rng.randint(0, 3) if rng.random() < 0.15 else rng.randint(0, top)


def third(rng, ta, tb, top):
    return pick(rng, abs(ta - tb), min(ta + tb, top))


def common_third(rng, pairs, top):
    """A doubled c forming a triad with each (a, b) of pairs, or None."""
    parity = (pairs[0][0] + pairs[0][1]) % 2
    if any((a + b) % 2 != parity for a, b in pairs):
        return None
    lo = max(abs(a - b) for a, b in pairs)
    return pick(rng, lo, min(min(a + b for a, b in pairs), top))


def valid_3j(rng, top=40, integer=False):
    """A 3j symbol whose selection rules hold (zero projections one time in
    seven, when the j allow them); integer j and m when asked."""
    while True:
        a, b = doubled(rng, top), doubled(rng, top)
        if integer:
            a, b = a & ~1, b & ~1
        c = third(rng, a, b, top)
        if c is None:
            continue
        if rng.random() < 0.15 and a % 2 == 0 and b % 2 == 0:
            return (a, b, c, 0, 0, 0)
        m1 = pick(rng, -a, a)
        # m2 with |m1 + m2| <= j3; both ends have the parity of b.
        m2 = pick(rng, max(-b, -c - m1), min(b, c - m1))
        if m2 is not None:
            return (a, b, c, m1, m2, -m1 - m2)


def valid_6j(rng, top=20):
    while True:
        a, b, d = doubled(rng, top), doubled(rng, top), doubled(rng, top)
        c = third(rng, a, b, top)
        e = None if c is None else third(rng, c, d, top)
        f = None if e is None else common_third(rng, [(a, e), (b, d)], top)
        if f is not None:
            return (a, b, c, d, e, f)


def valid_9j(rng, top=10):
    while True:
        t11, t12, t21, t22 = (doubled(rng, top) for _ in range(4))
        t13, t23 = third(rng, t11, t12, top), third(rng, t21, t22, top)
        t31, t32 = third(rng, t11, t21, top), third(rng, t12, t22, top)
        if None in (t13, t23, t31, t32):
            continue
        t33 = common_third(rng, [(t13, t23), (t31, t32)], top)
        if t33 is not None:
            return (t11, t12, t13, t21, t22, t23, t31, t32, t33)


def valid_gaunt(rng, top=40):
    """Even doubled l and m with m1 + m2 + m3 = 0 and the triangle rule; the l
    sum is odd (a zero) one time in six."""
    while True:
        a, b = 2 * rng.randint(0, top // 2), 2 * rng.randint(0, top // 2)
        step = 2 if rng.random() < 1 / 6 else 4
        lo, hi = abs(a - b), min(a + b, top)
        if lo > hi:
            continue
        c = lo + step * rng.randint(0, (hi - lo) // step)
        m1 = pick(rng, -a, a)
        m2 = pick(rng, max(-b, -c - m1), min(b, c - m1))
        if m2 is not None:
            return (a, m1, b, m2, c, -m1 - m2)


# Doubled j bounds past which most symbols need factorials of 128 and more,
# beyond the compact exponent vectors; one case in LARGE_SHARE draws there.
LARGE_TOP = {"3j": 170, "6j": 90, "9j": 46}
LARGE_SHARE = 20


def large(rng, share=LARGE_SHARE):
    return rng.randrange(share) == 0


def draw_3j(rng):
    return valid_3j(rng, LARGE_TOP["3j"]) if large(rng) else valid_3j(rng)


def draw_6j(rng):
    return valid_6j(rng, LARGE_TOP["6j"]) if large(rng) else valid_6j(rng)


def draw_9j(rng):
    # The 9j oracle is slow at these sizes: fewer of them.
    return valid_9j(rng, LARGE_TOP["9j"]) if large(rng, 4 * LARGE_SHARE) else valid_9j(rng)


def draw_cg(rng):
    a, b, c, m1, m2, _ = draw_3j(rng)
    return (a, m1, b, m2, c, m1 + m2)


def draw_w(rng):
    a, b, c, d, e, f = draw_6j(rng)
    return (a, b, e, d, c, f)  # {a b c; d e f} = +-W(a b e d; c f)


def draw_gaunt(rng):
    if rng.random() < 0.05:
        # Half-integer j or m: a valid 3j, but no Gaunt coefficient.
        while True:
            a, b, c, m1, m2, m3 = valid_3j(rng)
            if (a | b | c | m1 | m2 | m3) & 1:
                return (a, m1, b, m2, c, m3)
    return valid_gaunt(rng, LARGE_TOP["3j"]) if large(rng) else valid_gaunt(rng)


def draw_gaunt_real(rng):
    args = list(draw_gaunt(rng))
    ms = [i for i in (1, 3, 5) if args[i]]
    for i in ms:
        if rng.random() < 0.5:
            args[i] = -args[i]
    # An odd number of sine types (m < 0) integrates to zero: keep that rarer.
    if ms and sum(args[i] < 0 for i in ms) % 2 and rng.random() < 0.8:
        i = rng.choice(ms)
        args[i] = -args[i]
    return tuple(args)


DRAW = for_every_family({
    "wigner3j": draw_3j, "wigner6j": draw_6j, "wigner9j": draw_9j, "clebsch_gordan": draw_cg,
    "racah_w": draw_w, "fano_x": draw_9j, "gaunt": draw_gaunt, "gaunt_real": draw_gaunt_real,
})


def perturbed(rng, args):
    """args with one or two entries moved: mostly off the selection rules."""
    args = list(args)
    for turn in range(1 if rng.random() < 0.8 else 2):
        i = rng.randrange(len(args))
        # One huge entry at most: two could make a valid symbol beyond the limits.
        kind = rng.randrange(10 if turn == 0 else 8)
        if kind < 3:
            args[i] += rng.choice((-1, 1))  # parity: half-integer sums
        elif kind < 6:
            args[i] += rng.choice((-4, -2, 2, 4))  # triangle, |m| <= j, m sum
        elif kind < 8:
            args[i] = -args[i] - rng.choice((0, 2))  # negative j, flipped m
        else:
            args[i] = rng.choice((INT_MIN, INT_MAX, INT_MIN + 1, 2 ** 20, -(2 ** 20), -1))
    return tuple(args)


def case_args(seed, family, index):
    """The arguments of case `index` of `family` under `seed`."""
    rng = TestRandom("%d:%s:%d" % (seed, family, index))
    args = DRAW[family](rng)
    if rng.random() < 0.3:
        args = perturbed(rng, args)
    return args


# --- the conversion sequence, replayed in numpy ----------------------------------

NUMPY_TYPES = {"float": (np.float32, 24), "double": (np.float64, 53),
               "long double": (np.longdouble, LD_BITS)}


def _from_bits(dtype, bits):
    return np.frombuffer(bits.to_bytes(np.dtype(dtype).itemsize, "little"), dtype=dtype)[0]


def _sqrt_pi(t):
    """The library's sqrt(pi) in type t: the float and double ones are
    written out as bit patterns there, the long double one computed."""
    if t is np.float32:
        return _from_bits(t, 0x3FE2DFC5)
    if t is np.float64:
        return _from_bits(t, 0x3FFC5BF891B4EF6A)
    return np.sqrt(np.arccos(t(-1)))


def _split(n, t, bits):
    """n = f * 2^e with f the correctly rounded (ties to even) bits-bit
    fraction in [1/2, 1], as a value of type t."""
    length = n.bit_length()
    shift = length - bits
    if shift <= 0:
        m = n << -shift
    else:
        m, rest = n >> shift, n & ((1 << shift) - 1)
        half = 1 << (shift - 1)
        if rest > half or (rest == half and m & 1):
            m += 1
        if m == 1 << bits:
            m, length = m >> 1, length + 1
    # m has at most 64 bits: two exact halves, whatever numpy does with big ints.
    f = t(m >> 32) * t(2 ** 32) + t(m & 0xFFFFFFFF)
    return np.ldexp(f, -bits), length


def replayed(fields, prec, gaunt):
    """The rounding of the exact fields by the library's sequence of
    operations, each one rounding in the target type."""
    t, bits = NUMPY_TYPES[prec]
    if fields["is_zero"] or fields["sum"] == 0:
        v = t(0)
    else:
        (ms, es), (ma, ea), (mb, eb), (mc, ec), (md, ed) = (
            _split(fields[k], t, bits) for k in ("sum", "num", "den", "sqrt_num", "sqrt_den"))
        r = ma / mb
        r = r * ms
        q = np.sqrt(mc / md)
        v = q * r
        e, d = ea + es - eb, ec - ed
        if d % 2 == 0:
            e += d // 2
        elif d > 0:
            v, e = v * np.sqrt(t(2)), e + (d - 1) // 2
        else:
            v, e = v / np.sqrt(t(2)), e + (d + 1) // 2
        v = np.ldexp(v, e) * t(fields["sum_sign"] * fields["phase"])
    return v / _sqrt_pi(t) if gaunt else v


def _numpy_fraction(v):
    return Fraction(*v.as_integer_ratio())


# --- one case ------------------------------------------------------------------


class CaseFailure(AssertionError):
    pass


class Differential:
    """The library's side of each comparison, with a caller-owned exact value."""

    def __init__(self, lib):
        self.lib = lib
        self.exact = ExactFields(lib)

    def close(self):
        self.exact.close()

    def exact_value(self, family, args):
        """The exact fields of a case as a SignedRoot, and the fields."""
        f = self.exact.fields(family, args)
        if f["is_zero"] not in (0, 1):
            raise CaseFailure("is_zero is %r" % f["is_zero"])
        if f["is_zero"] or f["sum"] == 0:
            return oracle.ZERO, f
        if f["phase"] not in (-1, 1) or f["sum_sign"] not in (-1, 1) or min(
                f["num"], f["den"], f["sqrt_num"], f["sqrt_den"]) <= 0:
            raise CaseFailure("malformed exact fields %r" % f)
        square = Fraction(f["sum"] * f["num"], f["den"]) ** 2 * Fraction(f["sqrt_num"], f["sqrt_den"])
        return SignedRoot(f["phase"] * f["sum_sign"], square), f

    def check(self, family, args):
        """{precision: ulp error} of one case, or CaseFailure."""
        lib = self.lib
        if getattr(lib, family + "_exceeds_limits")(*args):
            raise CaseFailure("drawn beyond the library's limits")  # would abort the process
        want = ORACLE[family](*args)
        gaunt = family.startswith("gaunt")
        bound = GAUNT_ULP_BOUND if gaunt else ULP_BOUND
        got, errors = {}, {}
        for prec, suffix, bits in PRECISIONS:
            raw = getattr(lib, family + suffix)(*args)
            got[prec] = raw
            value = long_double_to_fraction(raw) if suffix == "_l" else Fraction(raw)
            errors[prec] = oc.rounded_error(value, want, bits, over_sqrt_pi=gaunt)

        def where():
            return "%s%r: got float %r double %r long double %r, wanted %r = %.17g" % (
                family, tuple(args), got["float"], got["double"],
                float(long_double_to_fraction(got["long double"])), want,
                float(want) / (math.sqrt(math.pi) if gaunt else 1))

        exact, fields = self.exact_value(family, args)
        if exact != want:
            raise CaseFailure("%s: exact fields %r give %r" % (where(), fields, exact))
        # The public results are the rounding of exactly these fields, by the
        # conversion's own sequence of operations.
        for prec, suffix, _ in PRECISIONS:
            again = replayed(fields, prec, gaunt)
            value = long_double_to_fraction(got[prec]) if suffix == "_l" else Fraction(got[prec])
            same = _numpy_fraction(again) == value
            # A vanishing Racah W takes its phase's sign after rounding.
            if value != 0 or family != "racah_w":
                same = same and bool(np.signbit(again)) == signbit(got[prec])
            if not same:
                raise CaseFailure("%s: the %s conversion of the exact fields gives %r" % (
                    where(), prec, again))
        for prec, err in errors.items():
            if err > bound:
                raise CaseFailure("%s: %s off by %.3g ulp (bound %d)" % (
                    where(), prec, float(err), bound))
        if want.sign == 0:
            # +0.0, but for a Racah W: the sign of its phase, when it has one.
            sign = oc.racah_w_sign(*args[:4]) if family == "racah_w" else 1
            for prec, v in got.items():
                if sign is not None and signbit(v) != (sign < 0):
                    raise CaseFailure("%s: %s zero is %s0.0" % (
                        where(), prec, "-" if signbit(v) else "+"))
        return errors


class Tally:
    """Cases run, exact zeros among them, and the worst error per precision."""

    def __init__(self):
        self.cases = 0
        self.zeros = 0
        self.worst = {prec: (Fraction(0), None) for prec, _, _ in PRECISIONS}

    def add(self, index, args, errors):
        self.cases += 1
        if all(e == 0 for e in errors.values()):
            self.zeros += 1
        for prec, err in errors.items():
            if err > self.worst[prec][0]:
                self.worst[prec] = (err, (index, args))

    def merge(self, other):
        self.cases += other.cases
        self.zeros += other.zeros
        for prec, (err, where) in other.worst.items():
            if err > self.worst[prec][0]:
                self.worst[prec] = (err, where)

    def summary(self):
        return ", ".join("%s %.2f" % (p, float(e)) for p, (e, _) in self.worst.items())


def run_cases(diff, family, seed, start, stop, failures=None):
    """Cases start..stop-1 of family; a failure raises, or is appended to
    `failures` (as a message) when that is a list."""
    tally = Tally()
    for index in range(start, stop):
        args = case_args(seed, family, index)
        try:
            errors = diff.check(family, args)
        except CaseFailure as e:
            msg = "%s case %d, seed %d: %s\n  rerun: python tests/python/differential_long.py " \
                  "--seed %d --case %s:%d" % (family, index, seed, e, seed, family, index)
            if failures is None:
                raise CaseFailure(msg) from None
            failures.append(msg)
            continue
        tally.add(index, args, errors)
    return tally


# --- the test ------------------------------------------------------------------


@pytest.fixture(scope="module")
def diff(lib):
    d = Differential(lib)
    yield d
    d.close()


@pytest.mark.parametrize("family", FAMILIES)
def test_differential(diff, family):
    tally = run_cases(diff, family, BASE_SEED, 0, scaled(BASE_CASES[family]))
    print("%s: %d cases (%d zero), worst ulp: %s" % (family, tally.cases, tally.zeros,
                                                    tally.summary()))
    # A generator that drew only zeros, or only non-zeros, would test little.
    assert 0 < tally.zeros < tally.cases
