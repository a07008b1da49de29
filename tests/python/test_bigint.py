"""Big integers against Python's own: every operation on randomly shaped
operands at the word counts where the algorithms change, with every
aliasing of output and inputs, and the conversions to binary floating point
against a rounding done here in exact integers."""

import ctypes
import math
from fractions import Fraction

import pytest

from conftest import (
    LONG_DOUBLE_EMAX,
    MASK64,
    expect_equal,
    long_double_to_fraction,
    scaled,
    show,
    signbit,
    to_fraction,
)

ref = ctypes.byref

# Word counts around every threshold: the exact-division cut-over at 4, the
# Karatsuba threshold at 32 and the first few recursion depths above it.
WORD_SIZES = (0, 1, 2, 3, 4, 5, 31, 32, 33, 63, 64, 65, 127, 128, 129)
# Unbalanced products, the split taken from the shorter operand.
UNBALANCED = ((40, 1000), (1000, 40), (31, 1000), (32, 1000), (33, 700), (1, 129), (129, 64),
              (64, 257), (300, 257), (600, 600))

ALIASINGS = ("distinct", "r=a", "r=b", "r=a=b")


def size_pairs():
    return [(m, n) for m in WORD_SIZES for n in WORD_SIZES]


def run_binary(big, rng, fn, a_val, b_val, aliasing):
    """Calls fn(r, a, b) with r aliased as asked, checks that the inputs not
    aliased by r are untouched, and returns (fn's return, r's value, the
    operands as the call saw them)."""
    if aliasing == "r=a=b":
        b_val = a_val
    a = big.new(a_val)
    b = a if aliasing == "r=a=b" else big.new(b_val)
    if aliasing == "distinct":
        # A stale, often longer, value in the output first.
        r = big.new(rng.bigint(rng.choice(WORD_SIZES)))
    else:
        r = a if aliasing in ("r=a", "r=a=b") else b
    ret = fn(ref(r), ref(a), ref(b))
    if r is not a:
        expect_equal(big.get(a), a_val, "input a changed")
    if r is not b:
        expect_equal(big.get(b), b_val, "input b changed")
    return ret, big.get(r), a_val, b_val


def related_operand(rng, a_val, words):
    """Mostly an independent operand; sometimes a itself or a value that
    differs from a in one word, so comparisons reach the low words."""
    k = rng.randrange(8)
    if k == 0 or words == 0:
        return a_val
    if k == 1 and a_val:
        n = (a_val.bit_length() + 63) // 64
        i = rng.randrange(n)
        w = (a_val >> (64 * i)) & MASK64
        flipped = a_val ^ (w << (64 * i)) ^ (rng.getrandbits(64) << (64 * i))
        return flipped if (flipped >> (64 * (n - 1))) else a_val
    return rng.bigint(words)


# --- comparison, copy, small setters ----------------------------------


def test_cmp(lib, big, rng):
    for case, (m, n) in enumerate(size_pairs() * scaled(2)):
        a_val = rng.bigint(m)
        b_val = related_operand(rng, a_val, n)
        a, b = big.new(a_val), big.new(b_val)
        want = (a_val > b_val) - (a_val < b_val)
        got = lib.bigint_cmp(ref(a), ref(b))
        assert got == want, "case %d: cmp(%s, %s) = %d, want %d" % (
            case, show(a_val), show(b_val), got, want)
        assert lib.bigint_cmp(ref(a), ref(a)) == 0


def test_copy_and_setters(lib, big, rng):
    for case in range(scaled(200)):
        v = rng.bigint(rng.choice(WORD_SIZES))
        src = big.new(v)
        dst = big.new(rng.bigint(rng.choice(WORD_SIZES)))
        lib.bigint_copy(ref(dst), ref(src))
        expect_equal(big.get(dst), v, "case %d: copy" % case)
        expect_equal(big.get(src), v, "case %d: copy source" % case)
        lib.bigint_copy(ref(src), ref(src))
        expect_equal(big.get(src), v, "case %d: copy onto itself" % case)

        w = rng.choice((0, rng.u64()))
        lib.bigint_set_u64(ref(dst), w)
        expect_equal(big.get(dst), w, "case %d: set_u64 over %s" % (case, show(v)))
        lib.bigint_set_zero(ref(src))
        expect_equal(big.get(src), 0, "case %d: set_zero" % case)
        assert lib.bigint_is_zero(ref(src)) == 1
        assert lib.bigint_is_zero(ref(dst)) == (w == 0)


def test_bit_length(lib, big, rng):
    for case, n in enumerate(WORD_SIZES * scaled(10)):
        v = rng.bigint(n)
        got = lib.bigint_bit_length(ref(big.new(v)))
        assert got == v.bit_length(), "case %d: bit_length(%s) = %d" % (case, show(v), got)


# --- addition and subtraction ----------------------------------------


@pytest.mark.parametrize("aliasing", ALIASINGS)
def test_add(lib, big, rng, aliasing):
    for case, (m, n) in enumerate(size_pairs() * scaled(2)):
        a_val = rng.bigint(m)
        _, got, a_val, b_val = run_binary(big, rng, lib.bigint_add, a_val, rng.bigint(n), aliasing)
        expect_equal(got, a_val + b_val,
                     "case %d (%s): %s + %s" % (case, aliasing, show(a_val), show(b_val)))


@pytest.mark.parametrize("aliasing", ALIASINGS)
def test_sub_signed(lib, big, rng, aliasing):
    for case, (m, n) in enumerate(size_pairs() * scaled(2)):
        a_val = rng.bigint(m)
        b_val = related_operand(rng, a_val, n)
        sign, got, a_val, b_val = run_binary(big, rng, lib.bigint_sub_signed, a_val, b_val,
                                             aliasing)
        what = "case %d (%s): %s - %s" % (case, aliasing, show(a_val), show(b_val))
        assert sign == (1 if a_val >= b_val else -1), "%s: sign %d" % (what, sign)
        expect_equal(got, abs(a_val - b_val), what)


# --- word multiplication and division --------------------------------


def word_factors(rng):
    return (0, 1, 2, 3, MASK64, MASK64 - 1, 1 << 63, (1 << 63) + 1, 1 << 32, rng.u64(),
            rng.u64(), rng.getrandbits(64) | 1)


@pytest.mark.parametrize("aliased", (False, True), ids=("distinct", "r=a"))
def test_mul_u64(lib, big, rng, aliased):
    for case, n in enumerate(WORD_SIZES * scaled(3)):
        for k in word_factors(rng):
            a_val = rng.bigint(n)
            a = big.new(a_val)
            r = a if aliased else big.new(rng.bigint(rng.choice(WORD_SIZES)))
            lib.bigint_mul_u64(ref(r), ref(a), k)
            expect_equal(big.get(r), a_val * k, "case %d: %s * %#x" % (case, show(a_val), k))


@pytest.mark.parametrize("aliased", (False, True), ids=("distinct", "q=a"))
def test_div_u64(lib, big, rng, aliased):
    for case, n in enumerate(WORD_SIZES * scaled(3)):
        for d in word_factors(rng)[1:]:
            a_val = rng.bigint(n)
            a = big.new(a_val)
            q = a if aliased else big.new(rng.bigint(rng.choice(WORD_SIZES)))
            lib.bigint_div_u64(ref(q), ref(a), d)
            expect_equal(big.get(q), a_val // d, "case %d: %s // %#x" % (case, show(a_val), d))


def exact_divisor(rng, kind):
    if kind == "one":
        return 1
    if kind == "power of two":
        return 1 << rng.randint(1, 63)
    if kind == "odd":
        return rng.choice((3, MASK64, MASK64 - 58, rng.getrandbits(64) | 1,
                           rng.getrandbits(20) | 1))
    if kind == "even with odd part":
        s = rng.randint(1, 62)
        odd = rng.getrandbits(64 - s) | 1
        return (odd if odd > 1 else 3) << s
    raise ValueError(kind)


@pytest.mark.parametrize("kind", ("one", "power of two", "odd", "even with odd part"))
@pytest.mark.parametrize("aliased", (False, True), ids=("distinct", "q=a"))
def test_div_u64_exact(lib, big, rng, kind, aliased):
    # Dividends of fewer than 4 words take plain division, the others the
    # inverse-based one: cover both and the sizes on either side.
    for case in range(scaled(300)):
        d = exact_divisor(rng, kind)
        k = rng.bigint(rng.choice(WORD_SIZES + (6, 7, 8)))
        a_val = k * d
        a = big.new(a_val)
        q = a if aliased else big.new(rng.bigint(rng.choice(WORD_SIZES)))
        lib.bigint_div_u64_exact(ref(q), ref(a), d)
        expect_equal(big.get(q), k, "case %d: exact %s / %#x" % (case, show(a_val), d))


PRIMES_AND_WORDS = (2, 3, 5, 7, 65537, 20011, (1 << 61) - 1, MASK64 - 58)


@pytest.mark.parametrize("p", PRIMES_AND_WORDS)
def test_div_prime_pow(lib, big, rng, p):
    for case in range(scaled(60)):
        n = rng.choice(WORD_SIZES)
        x_val = rng.bigint(n)
        if rng.random() < 0.5:
            # Near a multiple of a power of p, where floor and exact differ by little.
            x_val = x_val * p ** rng.randint(0, 40) + rng.choice((0, 1, -1 if x_val else 0))
        top = x_val.bit_length() // max(1, p.bit_length() - 1) + 2
        e = rng.choice((0, 1, 2, 63, 64, 65, rng.randint(0, top), top))
        if p != 2:
            e = min(e, 200)  # one word division per power
        x = big.new(x_val)
        lib.bigint_div_prime_pow(ref(x), p, e)
        expect_equal(big.get(x), x_val // p ** e,
                     "case %d: %s // %d^%d" % (case, show(x_val), p, e))


MUL_POW_FUNCS = ("bigint_mul_prime_pow", "bigint_mul_prime_pow_ws")


@pytest.mark.parametrize("fn", MUL_POW_FUNCS)
@pytest.mark.parametrize("p", (0, 1) + PRIMES_AND_WORDS)
def test_mul_prime_pow(lib, big, rng, ws, fn, p):
    # e <= 8 is repeated word multiplication, above that square-and-multiply;
    # e <= 0 leaves x alone, even for p = 0.
    exps = (-7, -1, 0, 1, 2, 7, 8, 9, 10, 16, 17, 31, 64, 65, 127, 300)
    call = getattr(lib, fn)
    for case in range(scaled(3)):
        for e in exps + (rng.randint(1, 400),):
            x_val = rng.bigint(rng.choice(WORD_SIZES))
            x = big.new(x_val)
            if fn.endswith("_ws"):
                call(ref(x), p, e, ref(ws))
            else:
                call(ref(x), p, e)
            want = x_val * p ** e if e > 0 else x_val
            expect_equal(big.get(x), want,
                         "case %d: %s: %s * %d^%d" % (case, fn, show(x_val), p, e))


# --- multiplication --------------------------------------------------


@pytest.mark.parametrize("aliasing", ALIASINGS)
@pytest.mark.parametrize("fn", ("bigint_mul", "bigint_mul_ws"))
def test_mul(lib, big, rng, ws, fn, aliasing):
    if fn == "bigint_mul_ws":
        def call(r, a, b):
            lib.bigint_mul_ws(r, a, b, ref(ws))  # one workspace for every case
    else:
        call = lib.bigint_mul
    pairs = size_pairs() + list(UNBALANCED)
    for case, (m, n) in enumerate(pairs * scaled(1)):
        a_val = rng.bigint(m)
        b_val = a_val if rng.random() < 0.1 else rng.bigint(n)
        _, got, a_val, b_val = run_binary(big, rng, call, a_val, b_val, aliasing)
        expect_equal(got, a_val * b_val, "case %d: %s (%s), %d x %d words: %s * %s" % (
            case, fn, aliasing, m, n, show(a_val), show(b_val)))


# --- conversion to binary floating point ------------------------------


def round_to_precision(n, p):
    """n rounded to p significant bits, to nearest, ties to even."""
    s = n.bit_length() - p
    if s <= 0:
        return n
    q, r = n >> s, n & ((1 << s) - 1)
    half = 1 << (s - 1)
    if r > half or (r == half and q & 1):
        q += 1
    return q << s


class Format:
    def __init__(self, name, to_fn, frexp_fn, precision, emax, read):
        self.name, self.to_fn, self.frexp_fn = name, to_fn, frexp_fn
        self.precision, self.emax, self.read = precision, emax, read

    def __repr__(self):
        return self.name


FORMATS = (
    Format("float", "bigint_to_float", "bigint_frexpf", 24, 128, to_fraction),
    Format("double", "bigint_to_double", "bigint_frexp", 53, 1024, to_fraction),
    Format("long double", "bigint_to_long_double", "bigint_frexpl", 64, LONG_DOUBLE_EMAX,
           long_double_to_fraction),
)


def random_inputs(rng, fmt):
    sizes = WORD_SIZES + (fmt.emax // 64 - 1, fmt.emax // 64, fmt.emax // 64 + 1)
    return [rng.bigint(n) for n in sizes * scaled(8)]


def tie_inputs(rng, fmt):
    """Values whose rounding turns on the bits below the mantissa: a P-bit
    mantissa, then the round bit, then sticky bits that are absent, only
    the lowest, only the highest, or random, at shifts that put the round
    bit on either side of word boundaries."""
    p = fmt.precision
    out = []
    for shift in (1, 2, 3, 62, 63, 64, 65, 66, 127, 128, 129, 200, 1000):
        for m in ((1 << p) - 1, 1 << (p - 1), (1 << (p - 1)) + 1, rng.getrandbits(p) | 1 << (p - 1),
                  (rng.getrandbits(p) | 1 << (p - 1)) & ~1):
            for round_bit in (0, 1):
                sticky_width = shift - 1
                stickies = [0]
                if sticky_width:
                    stickies += [1, 1 << (sticky_width - 1), rng.getrandbits(sticky_width)]
                for sticky in stickies:
                    out.append((m << shift) | (round_bit << (shift - 1)) | sticky)
    # Short values are exact, and bit lengths around P.
    out += [1, 2, 3, (1 << p) - 1, 1 << p, (1 << p) + 1, (1 << (p + 1)) - 1, (1 << (p + 2)) - 1]
    out += [rng.getrandbits(k) | 1 << (k - 1) for k in range(1, p + 3)]
    return out


def overflow_inputs(rng, fmt):
    """Around the top of the range: the largest finite value, the tie above
    it (which rounds to even, up, to infinity), and beyond."""
    p, top = fmt.precision, 1 << fmt.emax
    largest = top - (1 << (fmt.emax - p))
    tie = top - (1 << (fmt.emax - p - 1))
    return [largest, largest + 1, tie - 1, tie, tie + 1, top - 1, top, top + 1, top >> 1,
            (top << 1) - 1, top << 5000, rng.bigint(fmt.emax // 64 + 3)]


INPUTS = {"random": random_inputs, "ties": tie_inputs, "overflow": overflow_inputs}


@pytest.mark.parametrize("inputs", INPUTS)
@pytest.mark.parametrize("fmt", FORMATS, ids=repr)
def test_to_binary(lib, big, rng, fmt, inputs):
    call = getattr(lib, fmt.to_fn)
    for case, n in enumerate(INPUTS[inputs](rng, fmt)):
        got = fmt.read(call(ref(big.new(n))))
        rounded = round_to_precision(n, fmt.precision)
        want = math.inf if rounded >> fmt.emax else Fraction(rounded)
        assert got == want, "case %d: %s(%s) = %s, want %s (%s rounded to %d bits)" % (
            case, fmt.to_fn, show(n), got, want, show(rounded), fmt.precision)


@pytest.mark.parametrize("inputs", INPUTS)
@pytest.mark.parametrize("fmt", FORMATS, ids=repr)
def test_frexp(lib, big, rng, fmt, inputs):
    call = getattr(lib, fmt.frexp_fn)
    exp = ctypes.c_int(12345)
    for case, n in enumerate([0] + INPUTS[inputs](rng, fmt)):
        raw = call(ref(big.new(n)), ref(exp))
        f, e = fmt.read(raw), exp.value
        what = "case %d: %s(%s) = (%s, %d)" % (case, fmt.frexp_fn, show(n), f, e)
        if n == 0:
            assert f == 0 and e == 0, what
            assert not signbit(raw), what + ": not +0.0"
            continue
        assert Fraction(1, 2) <= f < 1, what + ": fraction outside [0.5, 1)"
        rounded = round_to_precision(n, fmt.precision)
        expect_equal(f * Fraction(2) ** e, Fraction(rounded), what)
