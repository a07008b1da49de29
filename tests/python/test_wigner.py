"""Wigner 3j, 6j and 9j symbols against the exact formulas of oracle.py.

The library's exact fields are read back through a caller-owned
tavrel_exact_t and compared with the oracle as (sign, square) pairs, so an
irrational value is checked exactly; the three rounded results are then
measured in ulps against the correctly rounded exact value.
"""

import ctypes
import itertools
import math
from fractions import Fraction

import pytest

import oracle
from conftest import COEFFICIENTS, LD_BITS, long_double_to_fraction, scaled
from oracle import SignedRoot
from support import ExactFields, bits

c_int = ctypes.c_int

ORACLE = {"3j": oracle.wigner3j, "6j": oracle.wigner6j, "9j": oracle.wigner9j}


# Worst distance of a rounded result from the correctly rounded exact value,
# in ulps of the exact value's binade.  Each precision rounds on its own,
# through five splits, two divisions, two products, a square root and
# possibly a product by sqrt(2): about 10 unit roundoffs in all, so up to
# some 11 ulp in principle.  Over 2.5e5 random symbols the worst seen was
# 4 ulp in each precision; the bound leaves room for the rarer cases that
# longer runs reach (4.3 from the exact value has been seen in the related
# coefficients).
ULP_BOUND = 6
# Two precisions of one symbol then differ by at most that plus the half ulp
# between the exact and the correctly rounded value, in the coarser one's
# ulps (4.3 seen).
CROSS_ULP_BOUND = 7


class Wigner(ExactFields):
    """The three symbols of the library, with one caller-owned exact value."""

    def fields(self, sym, args):
        """The exact fields of one evaluation, as Python ints."""
        return super().fields("wigner" + sym, args)

    def value(self, sym, args):
        """The exact value as a SignedRoot, after checking the fields' form."""
        f = self.fields(sym, args)
        where = "wigner%s%r fields %r" % (sym, tuple(args), f)
        assert f["is_zero"] in (0, 1), where
        if f["is_zero"] or f["sum"] == 0:
            return oracle.ZERO
        assert f["phase"] in (-1, 1) and f["sum_sign"] in (-1, 1), where
        assert min(f["num"], f["den"], f["sqrt_num"], f["sqrt_den"]) > 0, where
        assert math.gcd(f["sqrt_num"], f["sqrt_den"]) == 1, where
        return SignedRoot(
            f["phase"] * f["sum_sign"],
            Fraction(f["sum"] * f["num"], f["den"]) ** 2 * Fraction(f["sqrt_num"], f["sqrt_den"]),
        )

    def rounded(self, sym, args):
        """(float, double, long double) results as exact Fractions, with the
        double also as a Python float."""
        name = "wigner" + sym
        f = getattr(self.lib, name + "_f")(*args)
        d = getattr(self.lib, name)(*args)
        ld = long_double_to_fraction(getattr(self.lib, name + "_l")(*args))
        return Fraction(f), Fraction(d), ld, d


@pytest.fixture
def w(lib):
    sym = Wigner(lib)
    yield sym
    sym.close()


# --- exact rounding reference -----------------------------------------


def correctly_rounded(square, bits):
    """(m, k): sqrt(square) rounded to nearest-even with `bits` significant
    bits is m / 2^k, 2^(bits-1) <= m <= 2^bits.  square > 0."""
    n, d = square.numerator, square.denominator
    e2 = n.bit_length() - d.bit_length()  # floor(log2 square) is e2 or e2 - 1
    if Fraction(n, d) < Fraction(2) ** e2:
        e2 -= 1
    k = bits - 1 - e2 // 2
    scaled_n, scaled_d = (n << (2 * k), d) if k >= 0 else (n, d << (-2 * k))
    m = math.isqrt(scaled_n // scaled_d)
    # Compare sqrt(T) with m + 1/2, that is 4T with (2m+1)^2.
    twice = (2 * m + 1) ** 2 * scaled_d
    if 4 * scaled_n > twice or (4 * scaled_n == twice and m % 2):
        m += 1
    return m, k


def ulp_error(got, want, bits):
    """Distance of the Fraction `got` from the correctly rounded `want`
    (a SignedRoot), in ulps of want's binade; inf on a sign mismatch."""
    if want.sign == 0:
        return Fraction(0) if got == 0 else math.inf
    if (got > 0) - (got < 0) != want.sign:
        return math.inf
    m, k = correctly_rounded(want.square, bits)
    return abs(abs(got) * Fraction(2) ** k - m)


def float_ulp(x):
    """ulp of the binary32 value x (normal range)."""
    return 2.0 ** (math.frexp(x)[1] - 24)


def check_rounding(w, sym, args, want):
    """The three precisions against the exact value; returns the worst ulp error."""
    f, d, ld, d_float = w.rounded(sym, args)
    errors = {"float": ulp_error(f, want, 24), "double": ulp_error(d, want, 53),
              "long double": ulp_error(ld, want, LD_BITS)}
    where = "wigner%s%r: float %r double %r long double %s, wanted %r (%r)" % (
        sym, tuple(args), float(f), d_float, float(ld), want, float(want))
    for name, err in errors.items():
        assert err <= ULP_BOUND, "%s off by %s ulp: %s" % (name, float(err), where)
    if want.sign == 0:
        # Zero is +0.0 in every precision.
        assert all(math.copysign(1.0, float(v)) == 1.0 for v in (f, d_float)), where
        assert ld == 0, where
    else:
        assert abs(f - d) <= CROSS_ULP_BOUND * Fraction(float_ulp(float(f))), where
        assert abs(ld - d) <= CROSS_ULP_BOUND * Fraction(math.ulp(d_float)), where
    # The public double and the rounding of the caller's exact value agree.
    assert w.lib.tavrel_exact_to_double(ctypes.byref(w.exact)) == d_float, where
    return max(errors.values())


# --- worked examples --------------------------------------------------

# (symbol, doubled args, expected exact fields, expected double or None)
WORKED = [
    ("3j", (2, 2, 0, 0, 0, 0),
     dict(sum=1, sum_sign=1, num=1, den=1, sqrt_num=1, sqrt_den=3, phase=-1, is_zero=0),
     -0.5773502691896257),
    ("3j", (1, 1, 2, 1, -1, 0),
     dict(sum=1, num=1, den=1, sqrt_num=1, sqrt_den=6, phase=1, is_zero=0),
     float.fromhex("0x1.a20bd700c2c3ep-2")),
    ("3j", (8, 8, 8, 2, -2, 0),
     dict(sum=9, sum_sign=-1, num=576, den=3456, sqrt_num=2, sqrt_den=1001, phase=1, is_zero=0),
     -0.06704852344015112),
    ("3j", (4, 4, 4, 0, 0, 0),
     dict(sum=6, num=1, den=3, sqrt_num=1, sqrt_den=70, phase=-1, is_zero=0),
     -0.23904572186687872),
    ("3j", (2, 2, 2, 0, 0, 0), dict(is_zero=1), 0.0),
    ("3j", (0, 0, 0, 0, 0, 0), dict(is_zero=0), 1.0),
    ("3j", (20018, 20018, 0, 0, 0, 0), dict(sum=1, sqrt_den=20019, is_zero=0),
     float.fromhex("-0x1.cf30858481b0ap-8")),
    ("6j", (2, 2, 2, 2, 2, 2), dict(is_zero=0), 0.16666666666666666),
    ("6j", (4, 4, 4, 4, 4, 4), dict(is_zero=0), -0.04285714285714286),
    ("6j", (0, 0, 0, 0, 0, 0), dict(is_zero=0), 1.0),
    ("6j", (1, 1, 1, 1, 1, 1), dict(is_zero=1), 0.0),
    # Every triad holds, but the Racah sum cancels.
    ("6j", (3, 3, 4, 4, 4, 3), dict(is_zero=0, sum=0), 0.0),
    ("9j", (2, 2, 0, 2, 2, 0, 0, 0, 0),
     dict(sum=81, sum_sign=1, num=1, den=243, sqrt_num=1, sqrt_den=1, phase=1, is_zero=0),
     # What the rounding sequence gives on these fields: one unit above
     # the correctly rounded 1/3.
     0.33333333333333337),
    ("9j", (0,) * 9, dict(is_zero=0), 1.0),
    # Odd total with two equal rows: zero by symmetry, through a full sum.
    ("9j", (2,) * 9, dict(is_zero=0, sum=0), 0.0),
]


@pytest.mark.parametrize("sym,args,fields,double", WORKED, ids=lambda v: repr(v))
def test_worked_example_fields(w, sym, args, fields, double):
    got = w.fields(sym, args)
    wanted = {k: got[k] for k in fields}
    assert wanted == fields, "wigner%s%r: got %r, wanted %r" % (sym, args, got, fields)
    d = getattr(w.lib, "wigner" + sym)(*args)
    assert bits(d) == bits(double), "wigner%s%r: got %r, wanted %r" % (sym, args, d, double)
    assert w.value(sym, args) == ORACLE[sym](*args)


# Exact rational values, checked against the oracle as well as by value.
RATIONAL = [
    ("9j", (2, 2, 2, 2, 2, 2, 2, 2, 4), Fraction(1, 18)),
    ("9j", (1, 1, 2, 1, 1, 2, 2, 2, 4), Fraction(1, 9)),
    ("9j", (2, 2, 4, 2, 2, 4, 4, 4, 8), Fraction(1, 25)),
    ("9j", (3, 3, 4, 4, 3, 5, 3, 4, 3), Fraction(3, 200)),
    ("9j", (2, 2, 0, 2, 2, 0, 0, 0, 0), Fraction(1, 3)),
    ("6j", (2, 2, 2, 2, 2, 2), Fraction(1, 6)),
    ("6j", (4, 4, 4, 4, 4, 4), Fraction(-3, 70)),
]


@pytest.mark.parametrize("sym,args,value", RATIONAL, ids=lambda v: repr(v))
def test_known_rational_values(w, sym, args, value):
    want = SignedRoot.of(value)
    assert ORACLE[sym](*args) == want, "oracle %s%r" % (sym, args)
    got = w.value(sym, args)
    assert got == want, "wigner%s%r: got %r, wanted %r" % (sym, args, got, want)
    check_rounding(w, sym, args, want)


# 6j symbols with a zero argument: {a b c; 0 c b} = (-1)^(a+b+c) / sqrt((2b+1)(2c+1)).
# The Racah sum has a single term, so over its own denominator the sum is
# that term's numerator in lowest terms.
ZERO_J_TRIADS = [(0, 0, 0), (2, 2, 2), (1, 1, 2), (3, 2, 1), (7, 4, 5), (20, 9, 13), (10, 10, 0)]


@pytest.mark.parametrize("a,b,c", ZERO_J_TRIADS)
def test_6j_with_a_zero_argument_is_one_term(w, a, b, c):
    sign = -1 if ((a + b + c) // 2) % 2 else 1
    # 2b+1 is tb+1 in doubled arguments.
    want = SignedRoot(sign, Fraction(1, (b + 1) * (c + 1)))
    for args in sorted(set(six_j_symmetries((a, b, c, 0, c, b)))):
        f = w.fields("6j", args)
        lone = abs(oracle.racah6j_parts(*args)[1]).numerator
        assert f["sum"] == lone, "wigner6j%r: sum %d, wanted %d" % (args, f["sum"], lone)
        got = w.value("6j", args)
        assert got == want, "wigner6j%r: got %r, wanted %r" % (args, got, want)


@pytest.mark.parametrize(
    "sym,args,bound",
    [("3j", (20018, 20018, 0, 0, 0, 0), 20019),
     ("3j", (0, 0, 0, 0, 0, 0), 1),
     ("6j", (2, 2, 2, 2, 2, 2), 5),
     ("9j", (2,) * 9, 14)],
)
def test_max_factorial_values(w, sym, args, bound):
    assert getattr(w.lib, "wigner%s_max_factorial" % sym)(*args) == bound


# --- invalid arguments ------------------------------------------------

INVALID = [
    ("3j", (2, 2, 2, 2, 0, 0)),      # m's do not sum to zero
    ("3j", (2, 2, 2, 4, -4, 0)),     # |m| > j
    ("3j", (2, 2, 2, 1, -1, 0)),     # j - m odd
    ("3j", (1, 1, 1, 1, -1, 0)),     # odd perimeter
    ("3j", (2, 2, 6, 0, 0, 0)),      # triangle
    ("3j", (-2, 2, 0, 0, 0, 0)),     # negative j
    ("3j", (2, 2, 2, 0, 0, 0)),      # odd J with zero projections
    ("6j", (-2, 2, 0, 2, 2, 0)),
    ("6j", (2, 2, 6, 2, 2, 2)),      # triad (j1 j2 j3)
    ("6j", (2, 2, 2, 2, 6, 2)),      # triad (j1 j5 j6)
    ("6j", (2, 2, 2, 6, 2, 2)),      # triads (j4 j2 j6), (j4 j5 j3)
    ("6j", (1, 1, 1, 1, 1, 1)),
    ("9j", (2, 2, 6, 2, 2, 2, 2, 2, 2)),  # row 1
    ("9j", (2, 2, 2, 2, 2, 6, 2, 2, 2)),  # row 2 and column 3
    ("9j", (1, 1, 2, 1, 1, 2, 2, 2, 3)),  # row 3 and column 3 parity
    ("9j", (0, 2, 2, 4, 2, 2, 2, 2, 2)),  # column 1 only
    ("9j", (-2, 2, 0, 2, 2, 0, 0, 0, 0)),
]


@pytest.mark.parametrize("sym,args", INVALID, ids=lambda v: repr(v))
def test_invalid_arguments_are_exact_zeros(w, sym, args):
    want = ORACLE[sym](*args)
    assert want == oracle.ZERO
    f = w.fields(sym, args)
    assert f["is_zero"] == 1, "wigner%s%r: %r" % (sym, args, f)
    got = w.value(sym, args)
    assert got == want, "wigner%s%r: got %r, wanted %r" % (sym, args, got, want)
    check_rounding(w, sym, args, want)


def test_negative_argument_is_exact_zero(w):
    for sym in ("3j", "6j", "9j"):
        n = COEFFICIENTS["wigner" + sym]
        base = {"3j": (2, 2, 2, 2, -2, 0), "6j": (2, 2, 2, 2, 2, 2), "9j": (2, 2, 2, 2, 2, 2, 2, 2, 4)}[sym]
        for i in range(n):
            if sym == "3j" and i >= 3:
                continue  # a negative m is legitimate
            args = list(base)
            args[i] = -args[i] or -2
            f = w.fields(sym, args)
            assert f["is_zero"] == 1, "wigner%s%r: %r" % (sym, tuple(args), f)


# --- random comparison with the oracle ------------------------------------


def third(rng, ta, tb, top):
    """A doubled c with (a, b, c) a triad and c <= top, or None."""
    lo, hi = abs(ta - tb), min(ta + tb, top)
    return None if lo > hi else rng.choice(range(lo, hi + 1, 2))


def common_third(rng, pairs, top):
    """A doubled c forming a triad with each (a, b) of pairs, or None."""
    lo = max(abs(a - b) for a, b in pairs)
    hi = min(min(a + b for a, b in pairs), top)
    parity = (pairs[0][0] + pairs[0][1]) % 2
    if any((a + b) % 2 != parity for a, b in pairs):
        return None
    lo += (lo - parity) % 2
    return None if lo > hi else rng.choice(range(lo, hi + 1, 2))


def random_3j(rng, top=40):
    if rng.random() < 0.2:
        # Zero projections take the closed form.
        tj1, tj2 = 2 * rng.randint(0, top // 2), 2 * rng.randint(0, top // 2)
        return (tj1, tj2, third(rng, tj1, tj2, top), 0, 0, 0)
    tj1, tj2 = rng.randint(0, top), rng.randint(0, top)
    tj3 = third(rng, tj1, tj2, top)
    tm1 = rng.choice(range(-tj1, tj1 + 1, 2))
    tm2 = rng.choice([m for m in range(-tj2, tj2 + 1, 2) if abs(tm1 + m) <= tj3])
    return (tj1, tj2, tj3, tm1, tm2, -tm1 - tm2)


def random_6j(rng, top=20):
    while True:
        tj1, tj2 = rng.randint(0, top), rng.randint(0, top)
        tj3 = third(rng, tj1, tj2, top)
        tj4 = rng.randint(0, top)
        tj5 = third(rng, tj3, tj4, top)
        tj6 = common_third(rng, [(tj1, tj5), (tj2, tj4)], top)
        if tj6 is not None:
            return (tj1, tj2, tj3, tj4, tj5, tj6)


def random_9j(rng, top=10):
    while True:
        t11, t12, t21, t22 = (rng.randint(0, top) for _ in range(4))
        t13, t23 = third(rng, t11, t12, top), third(rng, t21, t22, top)
        t31, t32 = third(rng, t11, t21, top), third(rng, t12, t22, top)
        t33 = common_third(rng, [(t13, t23), (t31, t32)], top)
        if t33 is not None:
            return (t11, t12, t13, t21, t22, t23, t31, t32, t33)


RANDOM = {"3j": random_3j, "6j": random_6j, "9j": random_9j}


def perturbed(rng, args):
    """args with one entry nudged, negated or made negative: mostly invalid."""
    args = list(args)
    i = rng.randrange(len(args))
    kind = rng.randrange(3)
    if kind == 0:
        args[i] += rng.choice((-2, -1, 1, 2))
    elif kind == 1:
        args[i] = -args[i]
    else:
        args[i] = -rng.randint(1, 4)
    return tuple(args)


@pytest.mark.parametrize("sym,count", [("3j", 3000), ("6j", 2000), ("9j", 600)])
def test_random_symbols_match_oracle(w, rng, sym, count):
    for _ in range(scaled(count)):
        args = RANDOM[sym](rng)
        if rng.random() < 0.3:
            args = perturbed(rng, args)
        want = ORACLE[sym](*args)
        got = w.value(sym, args)
        assert got == want, "wigner%s%r: got %r, wanted %r" % (sym, args, got, want)
        check_rounding(w, sym, args, want)


def test_oracle_agrees_with_sympy(rng):
    """A few symbols through sympy as an independent check of the oracle's
    conventions (phases, argument order, half-integers)."""
    wigner = pytest.importorskip("sympy.physics.wigner")
    from sympy import Rational

    def half(t):
        return Rational(t, 2)

    def as_root(expr):
        sq = Rational(expr ** 2)
        sign = 0 if expr == 0 else (1 if expr.is_positive else -1)
        return SignedRoot(int(sign), Fraction(int(sq.p), int(sq.q)))

    cases = [("3j", random_3j(rng, 12)) for _ in range(6)]
    cases += [("6j", random_6j(rng, 10)) for _ in range(6)]
    cases += [("9j", random_9j(rng, 6)) for _ in range(4)]
    cases += [("9j", (3, 3, 4, 4, 3, 5, 3, 4, 3)), ("6j", (3, 3, 4, 4, 4, 3))]
    fn = {"3j": wigner.wigner_3j, "6j": wigner.wigner_6j, "9j": wigner.wigner_9j}
    for sym, args in cases:
        kwargs = {"prec": None} if sym == "9j" else {}
        ref = as_root(fn[sym](*map(half, args), **kwargs))
        assert ORACLE[sym](*args) == ref, "oracle %s%r vs sympy %r" % (sym, args, ref)


# --- symmetries -------------------------------------------------------


def perm_parity(p):
    inversions = sum(1 for i in range(len(p)) for k in range(i + 1, len(p)) if p[i] > p[k])
    return inversions % 2


def three_j_symmetries(args):
    """(args', factor exponent): the value at args' is (-1)^(J * e) times the value at args."""
    tj, tm = args[:3], args[3:]
    for p in itertools.permutations(range(3)):
        odd = perm_parity(p)
        for flip in (False, True):
            m = [-tm[i] if flip else tm[i] for i in p]
            yield tuple(tj[i] for i in p) + tuple(m), odd ^ flip


def six_j_symmetries(args):
    """The 24 arrangements with the same 6j value."""
    cols = [(args[0], args[3]), (args[1], args[4]), (args[2], args[5])]
    for p in itertools.permutations(range(3)):
        c = [cols[i] for i in p]
        for swap in (None, 0, 1, 2):  # swap upper/lower in the two columns other than `swap`
            d = [col if swap is None or k == swap else col[::-1] for k, col in enumerate(c)]
            yield (d[0][0], d[1][0], d[2][0], d[0][1], d[1][1], d[2][1])


def nine_j_symmetries(args):
    """(args', odd): 9j(args') = (-1)^(sum of j * odd) 9j(args)."""
    rows = [args[0:3], args[3:6], args[6:9]]
    for transpose in (False, True):
        m = [list(r) for r in (zip(*rows) if transpose else rows)]
        for rp in itertools.permutations(range(3)):
            for cp in itertools.permutations(range(3)):
                out = tuple(m[r][c] for r in rp for c in cp)
                yield out, perm_parity(rp) ^ perm_parity(cp)


def test_3j_symmetries(w, rng):
    for _ in range(scaled(12)):
        args = random_3j(rng, 24)
        base = w.value("3j", args)
        J = sum(args[:3]) // 2
        for other, odd in three_j_symmetries(args):
            want = -base if odd and J % 2 else base
            got = w.value("3j", other)
            assert got == want, "3j%r from 3j%r: got %r, wanted %r" % (other, args, got, want)


def test_6j_symmetries(w, rng):
    for _ in range(scaled(8)):
        args = random_6j(rng, 16)
        base = w.value("6j", args)
        for other in six_j_symmetries(args):
            got = w.value("6j", other)
            assert got == base, "6j%r from 6j%r: got %r, wanted %r" % (other, args, got, base)


def test_9j_symmetries(w, rng):
    for _ in range(scaled(4)):
        args = random_9j(rng, 8)
        base = w.value("9j", args)
        odd_total = (sum(args) // 2) % 2
        for other, odd in nine_j_symmetries(args):
            want = -base if odd and odd_total else base
            got = w.value("9j", other)
            assert got == want, "9j%r from 9j%r: got %r, wanted %r" % (other, args, got, want)


# --- orthogonality of 3j, exactly -----------------------------------------


def root_parts(w, args):
    """(r, q): the library's 3j at args is r * sqrt(q), r rational, q a
    square-free integer; r = 0 for zero."""
    f = w.fields("3j", args)
    if f["is_zero"] or f["sum"] == 0:
        return Fraction(0), 1, 1
    r = f["phase"] * f["sum_sign"] * Fraction(f["sum"] * f["num"], f["den"])
    return r, f["sqrt_num"], f["sqrt_den"]


def product_of_roots(a, b):
    """a * b as {square-free q: rational coefficient of sqrt(q)}, where a and
    b are (r, A, B) with sqrt(A/B) in lowest square-free terms."""
    (ra, A1, B1), (rb, A2, B2) = a, b
    g = math.gcd(A1, A2)
    num, coef = (A1 // g) * (A2 // g), Fraction(g)
    g = math.gcd(B1, B2)
    den, coef = (B1 // g) * (B2 // g), coef / g
    g = math.gcd(num, den)
    num, den = num // g, den // g
    # sqrt(num/den) = sqrt(num*den) / den
    return num * den, ra * rb * coef / den


def exact_sum(terms):
    """Sum of a list of {q: c} terms; entries that cancel are dropped."""
    total = {}
    for q, c in terms:
        total[q] = total.get(q, 0) + c
    return {q: c for q, c in total.items() if c != 0}


# (2j1, 2j2) pairs, half-integers included.
ORTHO_PAIRS = [(1, 1), (2, 1), (3, 2), (4, 4), (5, 3), (6, 5), (4, 7)]


@pytest.mark.parametrize("tj1,tj2", ORTHO_PAIRS)
def test_3j_orthogonality(w, tj1, tj2):
    cache = {}

    def parts(*args):
        if args not in cache:
            cache[args] = root_parts(w, args)
        return cache[args]

    j3s = range(abs(tj1 - tj2), tj1 + tj2 + 1, 2)
    m1s = range(-tj1, tj1 + 1, 2)
    m2s = range(-tj2, tj2 + 1, 2)
    # sum over m1, m2 of (2j3+1) (j1 j2 j3; m1 m2 m3)(j1 j2 j3'; m1 m2 m3) = delta(j3, j3')
    for tj3, tj3p in itertools.product(j3s, j3s):
        for tm3 in range(-min(tj3, tj3p), min(tj3, tj3p) + 1, 2):
            terms = []
            for tm1 in m1s:
                tm2 = -tm3 - tm1
                if abs(tm2) > tj2:
                    continue
                q, c = product_of_roots(parts(tj1, tj2, tj3, tm1, tm2, tm3),
                                        parts(tj1, tj2, tj3p, tm1, tm2, tm3))
                terms.append((q, (tj3 + 1) * c))
            want = {1: Fraction(1)} if tj3 == tj3p else {}
            got = exact_sum(terms)
            assert got == want, "j1 j2 = %d/2 %d/2, j3 %d/2, j3' %d/2, m3 %d/2: %r" % (
                tj1, tj2, tj3, tj3p, tm3, got)
    # sum over j3, m3 of (2j3+1) (j1 j2 j3; m1 m2 m3)(j1 j2 j3; m1' m2' m3) = delta delta
    for tm1, tm2, tm1p in itertools.product(m1s, m2s, m1s):
        tm2p = tm1 + tm2 - tm1p
        if abs(tm2p) > tj2:
            continue
        terms = []
        for tj3 in j3s:
            tm3 = -tm1 - tm2
            if abs(tm3) > tj3:
                continue
            q, c = product_of_roots(parts(tj1, tj2, tj3, tm1, tm2, tm3),
                                    parts(tj1, tj2, tj3, tm1p, tm2p, tm3))
            terms.append((q, (tj3 + 1) * c))
        want = {1: Fraction(1)} if tm1 == tm1p else {}
        got = exact_sum(terms)
        assert got == want, "j1 j2 = %d/2 %d/2, m1 m2 %d/2 %d/2, m1' m2' %d/2 %d/2: %r" % (
            tj1, tj2, tm1, tm2, tm1p, tm2p, got)
