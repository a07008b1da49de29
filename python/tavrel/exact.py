"""Exact values of the coefficients.

The eight functions of tavrel, with the same names and arguments, return
the exact value instead of a float: a :class:`Value`, which is
``sign * sqrt(square)``, divided by ``sqrt(pi)`` for the Gaunt coefficients.

>>> from tavrel import exact
>>> v = exact.wigner3j(1, 1, 1, 1, -1, 0)
>>> v
Value(1, Fraction(1, 6))
>>> print(v)
sqrt(1/6)
>>> v.sign, v.square, v.over_sqrt_pi
(1, Fraction(1, 6), False)
>>> print(exact.wigner3j(1, 2, 2, 0, -2, 2))
-sqrt(2/15)
>>> print(exact.gaunt(2, 0, 2, 0, 2, 0))
sqrt(5/pi)/7
>>> exact.gaunt(2, 0, 2, 0, 2, 0).square
Fraction(5, 49)

float() rounds correctly (to nearest, ties to even), where the plain
functions' fixed sequence of operations may miss by a few units:

>>> import tavrel
>>> float(exact.wigner9j(1, 1, 0, 1, 1, 0, 0, 0, 0)), tavrel.wigner9j(1, 1, 0, 1, 1, 0, 0, 0, 0)
(0.3333333333333333, 0.33333333333333337)
>>> float(exact.clebsch_gordan(0.5, 0.5, 0.5, -0.5, 1, 0))
0.7071067811865476

decimal() rounds correctly to any number of significant digits:

>>> exact.clebsch_gordan(0.5, 0.5, 0.5, -0.5, 1, 0).decimal(30)
Decimal('0.707106781186547524400844362105')
>>> exact.gaunt(0, 0, 0, 0, 0, 0).decimal(25)
Decimal('0.2820947917738781434740397')

str(), repr() and decimal() write values of any size (a 9j symbol's run
to 14,000 digits) under whatever int-to-string limit the process has
(sys.set_int_max_str_digits), and leave that limit as it is.

The SymPy expression, SymPy imported only then:

>>> exact.gaunt(2, 0, 2, 0, 2, 0).sympy()
sqrt(5)/(7*sqrt(pi))

Values compare and hash as the numbers they are:

>>> from fractions import Fraction
>>> exact.wigner9j(1, 1, 0, 1, 1, 0, 0, 0, 0) == Fraction(1, 3)
True
>>> exact.fano_x(1, 1, 2, 1, 1, 2, 2, 2, 4) == 1
True
>>> hash(exact.fano_x(1, 1, 2, 1, 1, 2, 2, 2, 4)) == hash(1)
True
>>> from decimal import Decimal
>>> exact.racah_w(0.5, 0.5, 0.5, 0.5, 0, 0) == Decimal("-0.5")
True

Equality takes ints, floats, Fractions, Decimals and any other
numbers.Rational (SymPy's Rationals among them) at their exact values;
SymPy converts a Value by its sympy() (sympify), and so compares it with
its expressions too.  A rational value hashes as Python's numbers of that
value do (SymPy's non-integer Rationals hash otherwise, though they equal
those numbers).
"""

import math
import numbers
from decimal import Decimal
from fractions import Fraction

from . import _tavrel

__all__ = [
    "Value",
    "clebsch_gordan",
    "fano_x",
    "gaunt",
    "gaunt_real",
    "racah_w",
    "wigner3j",
    "wigner6j",
    "wigner9j",
]

# Every prime factor of a coefficient's square root prefactor lies below this
# (the library's prime table); larger ones are not looked for in str().
_PRIME_LIMIT = 20011


def _primes(limit):
    flags = bytearray([1]) * (limit + 1)
    flags[0:2] = b"\0\0"
    for n in range(2, math.isqrt(limit) + 1):
        if flags[n]:
            flags[n * n :: n] = bytes(len(range(n * n, limit + 1, n)))
    return [n for n in range(limit + 1) if flags[n]]


_PRIMES = None
_PRIMORIAL = None


def _square_part(n):
    """(a, c) with n = a*a*c, every square of a prime below _PRIME_LIMIT (and
    a square cofactor) moved into a."""
    global _PRIMES, _PRIMORIAL
    if n < 4:
        return 1, n
    if _PRIMES is None:
        _PRIMES = _primes(_PRIME_LIMIT)
        _PRIMORIAL = math.prod(_PRIMES)
    a, c = 1, n
    g = math.gcd(c, _PRIMORIAL)  # the distinct small primes of n, at once
    for p in _PRIMES:
        if g == 1:
            break
        if g % p:
            continue
        g //= p
        k = 0
        while c % p == 0:
            c //= p
            k += 1
        a *= p ** (k // 2)
        c *= p ** (k % 2)
    r = math.isqrt(c)
    if r > 1 and r * r == c:
        a, c = a * r, 1
    return a, c


# --- decimal text of integers of any size ---------------------------------------

# Python limits int-to-string conversion (4300 digits by default, never below
# 640 when set): every piece converted here stays below the least limit, so
# that values of any size print whatever the limit, which stays the user's.
_PIECE_DIGITS = 512
_PIECE_BITS = int(_PIECE_DIGITS / math.log10(2))  # below 10**_PIECE_DIGITS
_LOG10_2 = math.log10(2)


def _int_text(n):
    """str(n) for an int of any size, by halving its digits over powers of
    ten (which also beats str()'s quadratic conversion at large n)."""
    if n < 0:
        return "-" + _int_text(-n)
    if n.bit_length() <= _PIECE_BITS:
        return str(n)
    k = int(n.bit_length() * _LOG10_2) // 2
    high, low = divmod(n, 10 ** k)
    return _int_text(high) + _int_text(low).zfill(k)


# --- pi, for the Gaunt coefficients --------------------------------------------

_PI_CACHE = {}


def _arctan_inverse(x, one):
    """arctan(1/x) * one, each term truncated (off by less than 1 a term)."""
    total, term, x2, n, sign = 0, one // x, x * x, 1, 1
    while term:
        total += sign * (term // n)
        term //= x2
        n += 2
        sign = -sign
    return total


def _pi_bracket(bits):
    """(lo, hi) with lo <= pi * 2**bits <= hi, by Machin's formula."""
    if bits not in _PI_CACHE:
        # Each series errs by under one unit a term, and a term gains at
        # least four bits: the guard bits hold the total.
        guard = bits.bit_length() + 8
        one = 1 << (bits + guard)
        p = 16 * _arctan_inverse(5, one) - 4 * _arctan_inverse(239, one)
        _PI_CACHE[bits] = ((p >> guard) - 1, (p >> guard) + 2)
    return _PI_CACHE[bits]


# --- rounding ----------------------------------------------------------------


def _nearest_root(num, den):
    """The integer nearest sqrt(num / den), ties to even."""
    n = math.isqrt(num // den)
    # sqrt(num / den) against n + 1/2: 4 num against (2n + 1)^2 den.
    lhs, rhs = 4 * num, (2 * n + 1) ** 2 * den
    return n + 1 if lhs > rhs or (lhs == rhs and n % 2) else n


def _nearest_scaled_root(num, den, over_pi, shift):
    """The integer nearest sqrt(num / den) * f, f = 2**shift or, with shift
    a ("10", k) pair, 10**k; divided by sqrt(pi) when over_pi."""
    base, k = (10, shift[1]) if isinstance(shift, tuple) else (2, shift)
    scale = base ** (2 * abs(k))
    num, den = (num * scale, den) if k >= 0 else (num, den * scale)
    if not over_pi:
        return _nearest_root(num, den)
    # Bits of pi for a bracket a little narrower than the result's last unit;
    # a power of two, so that few brackets are ever computed.
    need = max(num.bit_length() - den.bit_length(), 0) + 96
    bits = 1 << (need - 1).bit_length()
    while True:
        lo, hi = _pi_bracket(bits)
        # pi is irrational, so both ends round alike once the bracket is narrow.
        a = _nearest_root(num << bits, den * hi)
        if a == _nearest_root(num << bits, den * lo):
            return a
        bits *= 2


def _log2_floor_estimate(num, den, over_pi):
    """About floor(log2(sqrt(num / den) [/ sqrt(pi)])), within 2."""
    e = (num.bit_length() - den.bit_length()) // 2
    return e - 1 if over_pi else e


# --- the value ---------------------------------------------------------------


class Value:
    """An exact coefficient: sign * sqrt(square), divided by sqrt(pi) when
    over_sqrt_pi.

    sign is -1, 0 or 1; square is a non-negative Fraction, the square of the
    value without the 1/pi of the Gaunt coefficients.
    """

    __slots__ = ("sign", "over_sqrt_pi", "_fields", "_square", "_parts")

    def __init__(self, sign, square, over_sqrt_pi=False):
        square = Fraction(square)
        if sign not in (-1, 0, 1) or square < 0 or (sign == 0) != (square == 0):
            raise ValueError("Value needs a sign in (-1, 0, 1) and a non-negative square, "
                             "zero together")
        self.sign = sign
        self.over_sqrt_pi = bool(over_sqrt_pi) and sign != 0
        self._fields = None
        self._square = square
        self._parts = None

    @property
    def _num(self):
        f = self._fields
        return (f[1] * f[2]) ** 2 * f[4] if f else self._square.numerator

    @property
    def _den(self):
        f = self._fields
        return f[3] * f[3] * f[5] if f else self._square.denominator

    @property
    def square(self):
        """The square of the value (without 1/pi), a Fraction."""
        if self._square is None:
            self._square = Fraction(self._num, self._den)
        return self._square

    def _split(self):
        """(a, b, c, d): |value| = a/b sqrt(c/d) [/ sqrt(pi)], a/b in lowest
        terms and c, d coprime, their squares of small primes moved out (and
        so every square, for the library's values: the large primes of
        their sums lie in a/b, and those under the root are single)."""
        if self._parts is None:
            f = self._fields
            if f:  # sign, sum, num, den, sqrt_num, sqrt_den
                r = Fraction(f[1] * f[2], f[3])
                q = Fraction(f[4], f[5])
            else:
                r, q = Fraction(1), self.square
            a1, c = _square_part(q.numerator)
            b1, d = _square_part(q.denominator)
            r *= Fraction(a1, b1)
            self._parts = (r.numerator, r.denominator, c, d)
        return self._parts

    def _text_parts(self):
        """(a, b, c, d) of _split moved so that c/d is the square-free part of
        the reduced square: a prime of b under the root in c goes in with it
        (1/3 sqrt(6/5) = sqrt(2/15)), and one of a in d likewise."""
        a, b, c, d = self._split()
        g1, g2 = math.gcd(a, d), math.gcd(b, c)
        return a // g1, b // g2, g1 * (c // g2), g2 * (d // g1)

    # -- conversions --

    def __float__(self):
        if self.sign == 0:
            return 0.0
        num, den, pi = self._num, self._den, self.over_sqrt_pi
        # The binade from a rounding with spare bits (an estimate within 2
        # plus 8 bits), then the one rounding at its quantum, or at the
        # subnormals' 2**-1074.
        k = 60 - _log2_floor_estimate(num, den, pi)
        e = _nearest_scaled_root(num, den, pi, k).bit_length() - 1 - k
        k = min(52 - e, 1074)
        return self.sign * math.ldexp(_nearest_scaled_root(num, den, pi, k), -k)

    def decimal(self, digits):
        """The value as a decimal.Decimal correctly rounded (to nearest, ties
        to even) to `digits` significant digits."""
        digits = int(digits)
        if digits < 1:
            raise ValueError("decimal() needs at least one digit")
        if self.sign == 0:
            return Decimal(0)
        num, den, pi = self._num, self._den, self.over_sqrt_pi
        e10 = math.floor(_log2_floor_estimate(num, den, pi) * math.log10(2))
        low, high = 10 ** (digits - 1), 10 ** digits
        while True:
            # A rounding up to 10**digits belongs to the next decade, where it
            # is 10**(digits - 1) again.
            s = digits - 1 - e10
            n = _nearest_scaled_root(num, den, pi, ("10", s))
            if n < low:
                e10 -= 1
            elif n >= high:
                e10 += 1
            else:
                break
        if n == low:
            # The value may lie just below the decade, rounded up into it: then
            # the decade below keeps one more digit, unless that rounds up too.
            n1 = _nearest_scaled_root(num, den, pi, ("10", s + 1))
            if n1 < high:
                n, s = n1, s + 1
        return Decimal("%s%sE%d" % ("-" if self.sign < 0 else "", _int_text(n), -s))

    def sympy(self):
        """The value as a SymPy expression (SymPy is imported only here): the
        canonical form SymPy's own arithmetic gives, a rational times the
        square root of a square-free integer (over sqrt(pi) where marked)."""
        import sympy

        if self.sign == 0:
            return sympy.Integer(0)
        a, b, c, d = self._split()
        if self._fields is None:  # a Value given by its square: SymPy finds the squares
            v = sympy.Integer(self.sign) * sympy.Rational(a, b) * sympy.sqrt(sympy.Rational(c, d))
            return v / sympy.sqrt(sympy.pi) if self.over_sqrt_pi else v
        # sqrt(c/d) = sqrt(c d) / d with c d square-free: built as it stands,
        # which spares SymPy's search for square factors.
        coefficient = sympy.Rational(self.sign * a, b * d)
        factors = [] if c * d == 1 else [sympy.Pow(sympy.Integer(c * d), sympy.S.Half,
                                                    evaluate=False)]
        if self.over_sqrt_pi:
            factors.append(sympy.Pow(sympy.pi, -sympy.S.Half, evaluate=False))
        if not factors:
            return coefficient
        if coefficient == 1 and len(factors) == 1:
            return factors[0]
        return sympy.Mul(*([coefficient] if coefficient != 1 else []) + factors, evaluate=False)

    def _sympy_(self):
        """SymPy's conversion (sympify, and its comparisons): sympy()."""
        return self.sympy()

    def __str__(self):
        if self.sign == 0:
            return "0"
        a, b, c, d = self._text_parts()
        sign = "-" if self.sign < 0 else ""
        a, b, c, d = (_int_text(x) for x in (a, b, c, d))
        if c == d == "1" and not self.over_sqrt_pi:
            return sign + (a if b == "1" else "%s/%s" % (a, b))
        if self.over_sqrt_pi:
            radicand = "%s/pi" % c if d == "1" else "%s/(%s*pi)" % (c, d)
        else:
            radicand = c if d == "1" else "%s/%s" % (c, d)
        text = "sqrt(%s)" % radicand
        if a != "1":
            text = "%s*%s" % (a, text)
        if b != "1":
            text = "%s/%s" % (text, b)
        return sign + text

    def __repr__(self):
        extra = ", over_sqrt_pi=True" if self.over_sqrt_pi else ""
        q = self.square
        return "Value(%d, Fraction(%s, %s)%s)" % (
            self.sign, _int_text(q.numerator), _int_text(q.denominator), extra)

    # -- arithmetic and comparison --

    def __bool__(self):
        return self.sign != 0

    def __neg__(self):
        return Value(-self.sign, self.square, self.over_sqrt_pi)

    def __abs__(self):
        return Value(abs(self.sign), self.square, self.over_sqrt_pi)

    def rational(self):
        """The value as a Fraction when it is rational, else None."""
        if self.over_sqrt_pi:
            return None
        q = self.square
        a, b = math.isqrt(q.numerator), math.isqrt(q.denominator)
        return Fraction(self.sign * a, b) if a * a == q.numerator and b * b == q.denominator else None

    def __eq__(self, other):
        if isinstance(other, Value):
            return (self.sign, self.over_sqrt_pi) == (other.sign, other.over_sqrt_pi) and (
                self.sign == 0 or self._num * other._den == other._num * self._den)
        if isinstance(other, (float, Decimal)):
            if not other.is_finite() if isinstance(other, Decimal) else not math.isfinite(other):
                return False
            other = Fraction(other)
        elif isinstance(other, numbers.Rational):  # ints, Fractions, SymPy's Rationals
            other = Fraction(int(other.numerator), int(other.denominator))
        else:
            return NotImplemented
        if self.over_sqrt_pi:
            return False
        sign = (other > 0) - (other < 0)
        return sign == self.sign and self._num * other.denominator ** 2 == (
            other.numerator ** 2 * self._den)

    def __hash__(self):
        r = self.rational()
        if r is not None:
            return hash(r)
        return hash((Value, self.sign, self.square, self.over_sqrt_pi))


# --- the coefficients -------------------------------------------------------


def _value_of(fields, over_sqrt_pi, new=object.__new__):
    """The Value of exact_fields' (sign, sum, num, den, sqrt_num, sqrt_den):
    sign * sum * num/den * sqrt(sqrt_num/sqrt_den), or (0,)."""
    v = new(Value)
    v.sign = fields[0]
    v.over_sqrt_pi = over_sqrt_pi and v.sign != 0
    v._fields = fields if v.sign else None
    v._square = None if v.sign else Fraction(0)
    v._parts = None
    return v


def _coefficient(name, params):
    over_pi = name.startswith("gaunt")
    signature = ", ".join(params)
    # A plain function with the family's own parameters, so that keywords,
    # help() and inspect work as for the float functions.
    source = ("def {name}({sig}):\n"
              "    return _value_of(_fields({name!r}, {sig}), {pi})\n").format(
                  name=name, sig=signature, pi=over_pi)
    namespace = {"_value_of": _value_of, "_fields": _tavrel.exact_fields}
    exec(source, namespace)  # noqa: S102 - the text is built from the table above
    fn = namespace[name]
    fn.__module__ = __name__
    fn.__qualname__ = name
    fn.__doc__ = ("%s(%s) -> Value\n\nThe exact value of tavrel.%s(%s): the same arguments,"
                  " a Value instead of a float.\nRaises as tavrel.%s does." % (
                      name, signature, name, signature, name))
    return fn


for _name, _params in _tavrel.FAMILIES.items():
    globals()[_name] = _coefficient(_name, [p for p, _ in _params])
del _name, _params
