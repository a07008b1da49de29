"""Exact reference values of the coupling coefficients built on the 3j, 6j
and 9j symbols: Clebsch-Gordan, Racah W, Fano X, the Gaunt integral of
three complex harmonics and of three real ones, and the matrix of the real
harmonics in the complex ones.

Arguments are doubled, as in the C interface, except the l of the basis
matrix.  Values are oracle.SignedRoot (sign, exact square).  The Gaunt
integrals carry a factor sqrt(pi): what is returned is sqrt(pi) * G, which
is the square root of a rational.

gaunt_legendre computes the same integral a second way, from the
associated Legendre polynomials integrated exactly over [-1, 1], so the
3j route above can be checked against something that shares none of it.
"""

from fractions import Fraction
from functools import lru_cache
from itertools import product
from math import comb, factorial, isqrt

import oracle
from oracle import ZERO, SignedRoot, sqrt_fraction


def _parity(n):
    return -1 if n % 2 else 1


# --- Clebsch-Gordan, Racah W, Fano X ---------------------------------------


def clebsch_gordan(tj1, tm1, tj2, tm2, tJ, tM):
    """<j1 m1; j2 m2 | J M> = (-1)^(j1 - j2 + M) sqrt(2J + 1) 3j(j1 j2 J; m1 m2 -M)."""
    if tm1 + tm2 != tM:
        return ZERO
    w = oracle.wigner3j(tj1, tj2, tJ, tm1, tm2, -tM)
    if w.sign == 0:
        return ZERO
    return w * SignedRoot(_parity((tj1 - tj2 + tM) // 2), tJ + 1)


def racah_w_sign(tj1, tj2, tJ, tj3):
    """(-1)^(j1 + j2 + J + j3), or None when that exponent is not an integer."""
    s = tj1 + tj2 + tJ + tj3
    return None if s % 2 else _parity(s // 2)


def racah_w(tj1, tj2, tJ, tj3, tj12, tj23):
    """W(j1 j2 J j3; j12 j23) = (-1)^(j1 + j2 + J + j3) {j1 j2 j12; j3 J j23}."""
    six = oracle.wigner6j(tj1, tj2, tj12, tj3, tJ, tj23)
    if six.sign == 0:
        return ZERO
    return six * racah_w_sign(tj1, tj2, tJ, tj3)


def fano_x(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ):
    """sqrt((2j12+1)(2j34+1)(2j13+1)(2j24+1)) {j1 j2 j12; j3 j4 j34; j13 j24 J}."""
    nine = oracle.wigner9j(tj1, tj2, tj12, tj3, tj4, tj34, tj13, tj24, tJ)
    if nine.sign == 0:
        return ZERO
    return nine * SignedRoot(1, (tj12 + 1) * (tj34 + 1) * (tj13 + 1) * (tj24 + 1))


# --- Gaunt -------------------------------------------------------------------


def _all_even(*args):
    return all(a % 2 == 0 for a in args)


def gaunt_sqrt_pi(tl1, tm1, tl2, tm2, tl3, tm3):
    """sqrt(pi) * integral of Y_l1^m1 Y_l2^m2 Y_l3^m3 (Condon-Shortley, none
    conjugated) = sqrt((2l1+1)(2l2+1)(2l3+1) / 4) 3j(l; 0 0 0) 3j(l; m).

    Half-integer l or m give zero."""
    if not _all_even(tl1, tm1, tl2, tm2, tl3, tm3):
        return ZERO
    a = oracle.wigner3j(tl1, tl2, tl3, 0, 0, 0)
    b = oracle.wigner3j(tl1, tl2, tl3, tm1, tm2, tm3)
    if a.sign == 0 or b.sign == 0:
        return ZERO
    return a * b * SignedRoot(1, Fraction((tl1 + 1) * (tl2 + 1) * (tl3 + 1), 4))


# Coefficients of S_l,m in the Y_l^mc: (mc, (re, im), k) for the value
# (re + i im) * 2^(-k/2).  Plain (not doubled) m.
def real_in_complex(m):
    """The expansion of S_l,m over Y_l^mc as [(mc, (re, im), k)]."""
    if m == 0:
        return [(0, (1, 0), 0)]
    if m > 0:
        return [(-m, (1, 0), 1), (m, (_parity(m), 0), 1)]
    a = -m
    return [(m, (0, 1), 1), (a, (0, -_parity(a)), 1)]


class _RootSum:
    """An exact sum of terms c * sqrt(q), c and q rational, under the
    assumption (checked) that every q is a rational square times one
    common q0."""

    def __init__(self):
        self.base = None
        self.coef = Fraction(0)

    def add(self, c, q):
        if c == 0 or q == 0:
            return
        if self.base is None:
            self.base = Fraction(q)
        ratio = sqrt_fraction(Fraction(q) / self.base)
        if ratio is None:
            raise AssertionError("terms with incommensurable square roots")
        self.coef += c * ratio

    def value(self):
        if self.base is None or self.coef == 0:
            return ZERO
        return SignedRoot(1 if self.coef > 0 else -1, self.coef * self.coef * self.base)


def gaunt_real_sqrt_pi(tl1, tm1, tl2, tm2, tl3, tm3):
    """sqrt(pi) * integral of S_l1,m1 S_l2,m2 S_l3,m3, from the complex
    expansion of each S summed term by term.  Half-integer l or m give zero."""
    return gaunt_real_sqrt_pi_from(gaunt_sqrt_pi, tl1, tm1, tl2, tm2, tl3, tm3)


def gaunt_real_sqrt_pi_from(complex_gaunt, tl1, tm1, tl2, tm2, tl3, tm3):
    """gaunt_real_sqrt_pi with the complex integrals (SignedRoot, times
    sqrt(pi)) taken from complex_gaunt(tl1, tm1, tl2, tm2, tl3, tm3)."""
    if not _all_even(tl1, tm1, tl2, tm2, tl3, tm3):
        return ZERO
    ls = (tl1, tl2, tl3)
    ms = (tm1 // 2, tm2 // 2, tm3 // 2)
    re, im = _RootSum(), _RootSum()
    for parts in product(*(real_in_complex(m) for m in ms)):
        g = complex_gaunt(ls[0], 2 * parts[0][0], ls[1], 2 * parts[1][0], ls[2], 2 * parts[2][0])
        if g.sign == 0:
            continue
        c, k = (1, 0), 0
        for _, (a, b), kk in parts:
            c = (c[0] * a - c[1] * b, c[0] * b + c[1] * a)
            k += kk
        q = g.square / Fraction(2) ** k
        re.add(c[0] * g.sign, q)
        im.add(c[1] * g.sign, q)
    if im.value().sign != 0:
        raise AssertionError("real Gaunt integral with an imaginary part")
    return re.value()


def basis_matrix(l):
    """U[mr][mc] (indices shifted by l) with S_l,mr = sum U[mr, mc] Y_l^mc, as
    entries (re, im, k) meaning (re + i im) 2^(-k/2)."""
    n = 2 * l + 1
    u = [[(0, 0, 0)] * n for _ in range(n)]
    for mr in range(-l, l + 1):
        for mc, (a, b), k in real_in_complex(mr):
            u[mr + l][mc + l] = (a, b, k)
    return u


# --- the Gaunt integral from Legendre polynomials ----------------------------


@lru_cache(maxsize=None)
def _legendre_poly(l, m):
    """d^m/dx^m P_l(x) as exact coefficients (lowest power first), m >= 0.
    P_l^m(x) = (-1)^m (1 - x^2)^(m/2) d^m/dx^m P_l(x), Condon-Shortley."""
    # Rodrigues: P_l = d^l/dx^l (x^2 - 1)^l / (2^l l!).
    p = [Fraction(0)] * (2 * l + 1)
    for k in range(l + 1):
        p[2 * k] = Fraction(comb(l, k) * _parity(l - k), 2 ** l * factorial(l))
    for _ in range(l + m):
        p = [p[i] * i for i in range(1, len(p))] or [Fraction(0)]
    return tuple(p)


def _poly_mul(a, b):
    out = [Fraction(0)] * (len(a) + len(b) - 1)
    for i, x in enumerate(a):
        if x:
            for j, y in enumerate(b):
                out[i + j] += x * y
    return out


def gaunt_legendre(tl1, tm1, tl2, tm2, tl3, tm3):
    """sqrt(pi) G from Y_l^m = N (-1)^m P_l^m(cos theta) e^(i m phi) with
    Y_l^-m = (-1)^m conj(Y_l^m): the azimuthal integral is 2 pi when the m add
    to zero, and the polar one is a polynomial integral over [-1, 1]:

        sqrt(pi) G = (1/4) sqrt(prod (2l+1) (l-|m|)!/(l+|m|)!)
                     * prod c_i * int (1-x^2)^(sum|m|/2) prod d^|m| P_l dx

    with c_i = (-1)^|m_i| for m_i >= 0 (the Condon-Shortley sign of P) and 1
    for m_i < 0 (that sign cancels against the (-1)^m of the conjugate)."""
    if not _all_even(tl1, tm1, tl2, tm2, tl3, tm3):
        return ZERO
    ls, ms = (tl1 // 2, tl2 // 2, tl3 // 2), (tm1 // 2, tm2 // 2, tm3 // 2)
    if sum(ms) != 0 or any(l < 0 or abs(m) > l for l, m in zip(ls, ms)):
        return ZERO
    sign = 1
    poly = [Fraction(1)]
    square = Fraction(1, 16)
    for l, m in zip(ls, ms):
        a = abs(m)
        if m >= 0:
            sign *= _parity(a)
        poly = _poly_mul(poly, _legendre_poly(l, a))
        square *= Fraction((2 * l + 1) * factorial(l - a), factorial(l + a))
    half = sum(abs(m) for m in ms) // 2  # the m add to zero, so sum |m| is even
    weight = [Fraction(comb(half, k) * _parity(k)) for k in range(half + 1)]
    full = [Fraction(0)] * (2 * half + 1)
    for k, w in enumerate(weight):
        full[2 * k] = w
    poly = _poly_mul(poly, full)
    integral = sum(c * Fraction(2, i + 1) for i, c in enumerate(poly) if i % 2 == 0)
    if integral == 0:
        return ZERO
    return SignedRoot(sign * (1 if integral > 0 else -1), square * integral * integral)


# --- distance of a rounded result from the exact value -----------------------


def _arctan_inv(x, one):
    """arctan(1/x) * one, for an integer x > 1, by its alternating series."""
    total = term = one // x
    x2, n, sign = x * x, 1, 1
    while term:
        term //= x2
        n += 2
        sign = -sign
        total += sign * (term // n)
    return total


@lru_cache(maxsize=None)
def _pi_scaled(bits):
    """floor(pi * 2^bits) within a few units, by Machin's formula."""
    guard = 32
    one = 1 << (bits + guard)
    return (16 * _arctan_inv(5, one) - 4 * _arctan_inv(239, one)) >> guard


def ulp_error(got, want, bits, over_sqrt_pi=False):
    """|got - v| in ulps of v's binade for a `bits`-bit significand, where v
    is the SignedRoot `want`, divided by sqrt(pi) when over_sqrt_pi; got is
    a Fraction.  inf for a wrong sign or a non-zero result where v is 0."""
    got = Fraction(got)
    if want.sign == 0:
        return 0.0 if got == 0 else float("inf")
    if (got > 0) - (got < 0) != want.sign:
        return float("inf")
    q = want.square
    # A fixed point with some 64 bits beyond the target precision.
    e2 = (q.numerator.bit_length() - q.denominator.bit_length()) // 2
    p = bits + 64 - e2
    num, den = q.numerator, q.denominator
    if over_sqrt_pi:
        k = 2 * (bits + 96)
        num *= 1 << k
        den *= _pi_scaled(k)
    shift = 2 * p
    v = isqrt((num << shift) // den) if shift >= 0 else isqrt(num // (den << -shift))
    e = v.bit_length() - 1 - p  # floor(log2 v) up to the truncation
    g = abs(got) * Fraction(2) ** p
    return float(abs(g - v) / Fraction(2) ** (p + e - bits + 1))


# --- the correctly rounded value ---------------------------------------------


def rounded_root(num, den, bits, emin=None):
    """(m, k): sqrt(num / den), for positive ints num and den, rounded to
    nearest-even with `bits` significant bits is m / 2^k, where
    2^(bits-1) <= m <= 2^bits and 2^-k is the ulp of the exact value's binade.
    With emin, the least normal exponent, a value below 2^emin is rounded to
    the multiples of 2^(emin - bits + 1) instead (m smaller, perhaps 0)."""
    e2 = num.bit_length() - den.bit_length()  # floor(log2(num / den)) is e2 or e2 - 1
    if (num << max(-e2, 0)) < (den << max(e2, 0)):
        e2 -= 1
    k = bits - 1 - e2 // 2
    if emin is not None:
        k = min(k, bits - 1 - emin)
    n, d = (num << (2 * k), den) if k >= 0 else (num, den << (-2 * k))
    m = isqrt(n // d)
    # sqrt(n / d) against m + 1/2: 4n against (2m + 1)^2 d.
    twice = (2 * m + 1) ** 2 * d
    if 4 * n > twice or (4 * n == twice and m % 2):
        m += 1
    return m, k


def rounded_root_over_sqrt_pi(num, den, bits, emin=None):
    """rounded_root of num / (den pi): pi is bracketed between two rationals
    until both ends round alike (pi is irrational, so this ends)."""
    guard = 2 * bits + 64
    while True:
        p = _pi_scaled(guard)  # within a few units of pi 2^guard
        lo = rounded_root(num << guard, den * (p + 8), bits, emin)
        hi = rounded_root(num << guard, den * (p - 8), bits, emin)
        if lo == hi:
            return lo
        guard *= 2


def rounded_error(got, want, bits, over_sqrt_pi=False, emin=None):
    """|got| against the correctly rounded |v| in ulps of v's binade (below
    2^emin, when given, in units of 2^(emin - bits + 1)), where v is `want`
    (SignedRoot or oracle.BigRoot), divided by sqrt(pi) when over_sqrt_pi;
    got is a Fraction.  inf for a wrong sign, or a non-zero result where v
    is 0."""
    got = Fraction(got)
    if want.sign == 0:
        return Fraction(0) if got == 0 else float("inf")
    if isinstance(want, SignedRoot):
        num, den = want.square.numerator, want.square.denominator
    else:
        num, den = want.num, want.den
    m, k = (rounded_root_over_sqrt_pi if over_sqrt_pi else rounded_root)(num, den, bits, emin)
    if got != 0 and (got > 0) - (got < 0) != want.sign:
        return float("inf")
    g = abs(got)
    scaled = (Fraction(g.numerator << k, g.denominator) if k >= 0
              else Fraction(g.numerator, g.denominator << -k))
    return abs(scaled - m)


def gaunt_sqrt_pi_big(tl1, tm1, tl2, tm2, tl3, tm3):
    """gaunt_sqrt_pi as an oracle.BigRoot, from the integer 3j sums of
    oracle.wigner3j_big."""
    if not _all_even(tl1, tm1, tl2, tm2, tl3, tm3):
        return oracle.BIG_ZERO
    a = oracle.wigner3j_big(tl1, tl2, tl3, 0, 0, 0)
    if a.sign == 0:
        return oracle.BIG_ZERO
    b = oracle.wigner3j_big(tl1, tl2, tl3, tm1, tm2, tm3)
    if b.sign == 0:
        return oracle.BIG_ZERO
    return a * b * oracle.BigRoot(1, (tl1 + 1) * (tl2 + 1) * (tl3 + 1), 4)
