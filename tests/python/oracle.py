"""Exact reference values of the coupling coefficients, from the textbook
formulas, in plain integers and Fractions.

Arguments are doubled (2j, 2m), as in the C interface.  Speed is not a
concern: every factorial is computed afresh and no term is skipped.

A coefficient is returned as a SignedRoot: sign in {-1, 0, 1} and the
exact square of its value, so irrational values compare exactly.
"""

from fractions import Fraction
from math import factorial, isqrt, perm


class SignedRoot:
    """sign * sqrt(square), square a non-negative Fraction."""

    __slots__ = ("sign", "square")

    def __init__(self, sign, square):
        square = Fraction(square)
        if square < 0:
            raise ValueError("negative square")
        self.sign = 0 if square == 0 else sign
        self.square = square if self.sign else Fraction(0)

    @classmethod
    def of(cls, r):
        """The rational r."""
        r = Fraction(r)
        return cls((r > 0) - (r < 0), r * r)

    def __eq__(self, other):
        return (self.sign, self.square) == (other.sign, other.square)

    def __hash__(self):
        return hash((self.sign, self.square))

    def __neg__(self):
        return SignedRoot(-self.sign, self.square)

    def __mul__(self, other):
        if isinstance(other, SignedRoot):
            return SignedRoot(self.sign * other.sign, self.square * other.square)
        return self * SignedRoot.of(other)

    __rmul__ = __mul__

    def rational(self):
        """The value itself when it is rational, else None."""
        r = sqrt_fraction(self.square)
        return None if r is None else self.sign * r

    def __float__(self):
        return self.sign * float(self.square) ** 0.5

    def __repr__(self):
        r = self.rational()
        if r is not None:
            return "SignedRoot(%s)" % r
        return "SignedRoot(%s sqrt(%s))" % ("-" if self.sign < 0 else "+", self.square)


ZERO = SignedRoot(0, 0)


def sqrt_fraction(q):
    """sqrt(q) when it is rational, else None."""
    q = Fraction(q)
    n, d = isqrt(q.numerator), isqrt(q.denominator)
    if n * n == q.numerator and d * d == q.denominator:
        return Fraction(n, d)
    return None


def _half(two_x):
    """x from 2x, which must be even."""
    if two_x % 2:
        raise ValueError("odd doubled sum where an integer is needed")
    return two_x // 2


def triad(ta, tb, tc):
    """Doubled a, b, c couple: non-negative, integer perimeter, triangle rule."""
    return (
        min(ta, tb, tc) >= 0
        and (ta + tb + tc) % 2 == 0
        and abs(ta - tb) <= tc <= ta + tb
    )


def delta(ta, tb, tc):
    """Triangle coefficient (a+b-c)! (a-b+c)! (-a+b+c)! / (a+b+c+1)!."""
    return Fraction(
        factorial(_half(ta + tb - tc)) * factorial(_half(ta - tb + tc)) * factorial(_half(-ta + tb + tc)),
        factorial(_half(ta + tb + tc) + 1),
    )


def _parity_sign(n):
    return -1 if n % 2 else 1


# --- 3j ------------------------------------------------------------------


def wigner3j(tj1, tj2, tj3, tm1, tm2, tm3):
    """(j1 j2 j3; m1 m2 m3) by Racah's formula:

        (-1)^(j1-j2-m3) sqrt(Delta (j1+m1)! (j1-m1)! (j2+m2)! (j2-m2)! (j3+m3)! (j3-m3)!)
        * sum_k (-1)^k / (k! (j3-j2+k+m1)! (j3-j1+k-m2)! (j1+j2-j3-k)! (j1-k-m1)! (j2-k+m2)!)
    """
    if tm1 + tm2 + tm3 != 0 or not triad(tj1, tj2, tj3):
        return ZERO
    for tj, tm in ((tj1, tm1), (tj2, tm2), (tj3, tm3)):
        if abs(tm) > tj or (tj - tm) % 2:
            return ZERO
    j1m1p, j1m1m = _half(tj1 + tm1), _half(tj1 - tm1)
    j2m2p, j2m2m = _half(tj2 + tm2), _half(tj2 - tm2)
    j3m3p, j3m3m = _half(tj3 + tm3), _half(tj3 - tm3)
    root = delta(tj1, tj2, tj3) * (
        factorial(j1m1p) * factorial(j1m1m) * factorial(j2m2p)
        * factorial(j2m2m) * factorial(j3m3p) * factorial(j3m3m)
    )
    # The six factorial arguments, each linear in k.
    a = _half(tj3 - tj2 + tm1)  # j3 - j2 + m1 + k
    b = _half(tj3 - tj1 - tm2)  # j3 - j1 - m2 + k
    c = _half(tj1 + tj2 - tj3)  # j1 + j2 - j3 - k
    d = j1m1m                   # j1 - m1 - k
    e = j2m2p                   # j2 + m2 - k
    total = Fraction(0)
    for k in range(max(0, -a, -b), min(c, d, e) + 1):
        total += Fraction(
            _parity_sign(k),
            factorial(k) * factorial(a + k) * factorial(b + k)
            * factorial(c - k) * factorial(d - k) * factorial(e - k),
        )
    phase = _parity_sign(_half(tj1 - tj2 - tm3))
    return SignedRoot(phase * _sign(total), total * total * root)


def _sign(q):
    return (q > 0) - (q < 0)


# --- 6j ------------------------------------------------------------------


def _6j_triads(tj1, tj2, tj3, tj4, tj5, tj6):
    return ((tj1, tj2, tj3), (tj1, tj5, tj6), (tj4, tj2, tj6), (tj4, tj5, tj3))


def racah6j_parts(tj1, tj2, tj3, tj4, tj5, tj6):
    """(root, s) with {j1 j2 j3; j4 j5 j6} = sqrt(root) * s, s rational;
    None when a triad fails.

    root is the product of the four triangle coefficients and s Racah's sum
        sum_t (-1)^t (t+1)! / (prod_i (t - a_i)! prod_k (b_k - t)!)
    with a_i the triad perimeters and b_k the sums of opposite pairs."""
    triads = _6j_triads(tj1, tj2, tj3, tj4, tj5, tj6)
    if not all(triad(*t) for t in triads):
        return None
    root = Fraction(1)
    for t in triads:
        root *= delta(*t)
    alphas = [_half(sum(t)) for t in triads]
    betas = [_half(tj1 + tj2 + tj4 + tj5), _half(tj2 + tj3 + tj5 + tj6), _half(tj3 + tj1 + tj6 + tj4)]
    s = Fraction(0)
    for t in range(max(alphas), min(betas) + 1):
        den = 1
        for a in alphas:
            den *= factorial(t - a)
        for b in betas:
            den *= factorial(b - t)
        s += Fraction(_parity_sign(t) * factorial(t + 1), den)
    return root, s


def wigner6j(tj1, tj2, tj3, tj4, tj5, tj6):
    """{j1 j2 j3; j4 j5 j6} by Racah's single sum."""
    parts = racah6j_parts(tj1, tj2, tj3, tj4, tj5, tj6)
    if parts is None:
        return ZERO
    root, s = parts
    return SignedRoot(_sign(s), s * s * root)


# --- 9j ------------------------------------------------------------------


def wigner9j(t11, t12, t13, t21, t22, t23, t31, t32, t33):
    """{j11 j12 j13; j21 j22 j23; j31 j32 j33} as the sum over x of

        (-1)^(2x) (2x+1) {j11 j21 j31; j32 j33 x} {j12 j22 j32; j21 x j23}
                         {j13 j23 j33; x j11 j12}.

    The three 6j roots of a term multiply to the x-free triangle coefficients
    of the rows and columns times a perfect square, so the sum is rational
    apart from one common square root."""
    rows = ((t11, t12, t13), (t21, t22, t23), (t31, t32, t33))
    cols = tuple(zip(*rows))
    if not all(triad(*t) for t in rows + cols):
        return ZERO
    common = Fraction(1)
    for t in rows + cols:
        common *= delta(*t)
    lo = max(abs(t11 - t33), abs(t32 - t21), abs(t23 - t12))
    hi = min(t11 + t33, t32 + t21, t23 + t12)
    total = Fraction(0)
    for tx in range(lo, hi + 1, 2):
        parts = (
            racah6j_parts(t11, t21, t31, t32, t33, tx),
            racah6j_parts(t12, t22, t32, t21, tx, t23),
            racah6j_parts(t13, t23, t33, tx, t11, t12),
        )
        if any(p is None for p in parts):
            continue
        root, s = Fraction(1), Fraction(1)
        for r, q in parts:
            root *= r
            s *= q
        rational_part = sqrt_fraction(root / common)
        if rational_part is None:
            raise AssertionError("9j term with an irrational ratio of roots")
        total += _parity_sign(tx) * (tx + 1) * rational_part * s
    return SignedRoot(_sign(total), total * total * common)


# --- large arguments -------------------------------------------------------
#
# The same single sums over one common denominator, in integers only: the
# terms are the integers D / (term's denominator), each from the one before
# by the ratio of consecutive terms, so no Fraction (and no gcd of huge
# numbers) is ever formed.  Values are BigRoot, compared by cross-multiplying.


class BigRoot:
    """sign * sqrt(num / den) with num, den positive ints, not reduced."""

    __slots__ = ("sign", "num", "den")

    def __init__(self, sign, num, den):
        if num == 0:
            sign = 0
        self.sign, self.num, self.den = sign, (num if sign else 0), (den if sign else 1)

    def same_as(self, sign, num, den):
        """Whether this is sign * sqrt(num / den)."""
        if self.sign == 0 or num == 0:
            return self.sign == 0 and (sign == 0 or num == 0)
        return self.sign == sign and self.num * den == num * self.den

    def __eq__(self, other):
        if isinstance(other, SignedRoot):
            q = other.square
            return self.same_as(other.sign, q.numerator, q.denominator)
        return self.same_as(other.sign, other.num, other.den)

    __hash__ = None

    def __mul__(self, other):
        if isinstance(other, SignedRoot):
            other = BigRoot(other.sign, other.square.numerator, other.square.denominator)
        return BigRoot(self.sign * other.sign, self.num * other.num, self.den * other.den)

    def signed_root(self):
        """The value as a SignedRoot (reduces: costly for huge parts)."""
        return SignedRoot(self.sign, Fraction(self.num, self.den) if self.sign else 0)

    def __repr__(self):
        return "BigRoot(%+d sqrt(<%d bits> / <%d bits>))" % (
            self.sign, self.num.bit_length(), self.den.bit_length())


BIG_ZERO = BigRoot(0, 0, 1)


def _alternating_sum(first, steps, k0):
    """sum over k >= k0 of (-1)^k N_k, with N_k0 = first and N_(k+1) = N_k * p / q
    for (p, q) = steps(k) in turn; each division must be exact."""
    total, n, k = 0, first, k0
    while True:
        total += -n if k % 2 else n
        step = steps(k)
        if step is None:
            return total
        p, q = step
        n, r = divmod(n * p, q)
        if r:
            raise AssertionError("inexact ratio of consecutive terms at k = %d" % k)
        k += 1


def wigner3j_big(tj1, tj2, tj3, tm1, tm2, tm3):
    """(j1 j2 j3; m1 m2 m3) as a BigRoot: Racah's formula, as wigner3j, with
    the sum over k taken over D = kmax! (a+kmax)! (b+kmax)! (c-kmin)! (d-kmin)! (e-kmin)!."""
    if tm1 + tm2 + tm3 != 0 or not triad(tj1, tj2, tj3):
        return BIG_ZERO
    for tj, tm in ((tj1, tm1), (tj2, tm2), (tj3, tm3)):
        if abs(tm) > tj or (tj - tm) % 2:
            return BIG_ZERO
    a, b = _half(tj3 - tj2 + tm1), _half(tj3 - tj1 - tm2)
    c, d, e = _half(tj1 + tj2 - tj3), _half(tj1 - tm1), _half(tj2 + tm2)
    lo, hi = max(0, -a, -b), min(c, d, e)
    den = (factorial(hi) * factorial(a + hi) * factorial(b + hi)
           * factorial(c - lo) * factorial(d - lo) * factorial(e - lo))
    first = perm(hi, hi - lo) * perm(a + hi, hi - lo) * perm(b + hi, hi - lo)

    def steps(k):
        if k >= hi:
            return None
        return (c - k) * (d - k) * (e - k), (k + 1) * (a + k + 1) * (b + k + 1)

    s = _alternating_sum(first, steps, lo)
    if s == 0:
        return BIG_ZERO
    root_num = (factorial(c) * factorial(_half(tj1 - tj2 + tj3)) * factorial(_half(-tj1 + tj2 + tj3)))
    for tj, tm in ((tj1, tm1), (tj2, tm2), (tj3, tm3)):
        root_num *= factorial(_half(tj + tm)) * factorial(_half(tj - tm))
    root_den = factorial(_half(tj1 + tj2 + tj3) + 1)
    phase = _parity_sign(_half(tj1 - tj2 - tm3))
    return BigRoot(phase * _sign(s), s * s * root_num, den * den * root_den)


def wigner6j_big(tj1, tj2, tj3, tj4, tj5, tj6):
    """{j1 j2 j3; j4 j5 j6} as a BigRoot: Racah's sum, as racah6j_parts, over
    D = prod (tmax - a_i)! prod (b_k - tmin)! / (tmin + 1)!."""
    triads = _6j_triads(tj1, tj2, tj3, tj4, tj5, tj6)
    if not all(triad(*t) for t in triads):
        return BIG_ZERO
    alphas = [_half(sum(t)) for t in triads]
    betas = [_half(tj1 + tj2 + tj4 + tj5), _half(tj2 + tj3 + tj5 + tj6), _half(tj3 + tj1 + tj6 + tj4)]
    lo, hi = max(alphas), min(betas)
    if lo > hi:
        return BIG_ZERO
    den = 1
    first = 1
    for x in alphas:
        den *= factorial(hi - x)
        first *= perm(hi - x, hi - lo)
    for y in betas:
        den *= factorial(y - lo)

    def steps(t):
        if t >= hi:
            return None
        p, q = t + 2, 1
        for y in betas:
            p *= y - t
        for x in alphas:
            q *= t + 1 - x
        return p, q

    s = _alternating_sum(first, steps, lo) * factorial(lo + 1)
    if s == 0:
        return BIG_ZERO
    root_num, root_den = 1, 1
    for ta, tb, tc in triads:
        root_num *= factorial(_half(ta + tb - tc)) * factorial(_half(ta - tb + tc)) * factorial(_half(-ta + tb + tc))
        root_den *= factorial(_half(ta + tb + tc) + 1)
    return BigRoot(_sign(s), s * s * root_num, den * den * root_den)
