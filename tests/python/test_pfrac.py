"""Prime-factorised fractions against exponent vectors and products kept in
Python integers."""

import bisect
import ctypes

import pytest

from conftest import (
    MASK64,
    MAX_FACTORIAL_ARG,
    NPRIMES,
    PRIME_SIEVE_LIMIT,
    expect_equal,
    legendre,
    scaled,
    show,
)

ref = ctypes.byref


def power_product(primes, exps):
    """prod p_i^e_i over e_i > 0, by a product tree so that long vectors stay cheap."""
    terms = [primes[i] ** e for i, e in enumerate(exps) if e > 0]
    if not terms:
        return 1
    while len(terms) > 1:
        terms = [terms[i] * terms[i + 1] if i + 1 < len(terms) else terms[i]
                 for i in range(0, len(terms), 2)]
    return terms[0]


def word_boundary(p):
    """The k with p^k < 2^64 <= p^(k+1): where a power stops fitting a word."""
    k = 0
    while p ** (k + 1) < 1 << 64:
        k += 1
    return k


# Indices of primes whose powers cross 2^64 at telling exponents:
# 2^63 / 2^64, 3^40 / 3^41, 20011^4 / 20011^5, and some in between.
BOUNDARY_INDICES = (0, 1, 2, 10, 99, 1000, NPRIMES - 2, NPRIMES - 1)


def random_exps(rng, primes, halve=False):
    """An exponent vector: dense and small, sparse and large, or mixed; with
    exponents put where a power of one prime crosses 2^64 (doubled when the
    caller takes half of each exponent)."""
    length = rng.choice((0, 1, 2, 5, 30, 300, NPRIMES, rng.randint(1, NPRIMES)))
    exps = [0] * length
    kind = rng.choice(("dense", "sparse", "mixed"))
    for i in range(length):
        if kind == "dense" or (kind == "mixed" and rng.random() < 0.3):
            exps[i] = rng.randint(-6, 6)
        elif rng.random() < 0.02:
            exps[i] = rng.randint(-300, 300)
    for i in BOUNDARY_INDICES:
        if i < length and rng.random() < 0.5:
            k = word_boundary(primes[i]) + rng.choice((-1, 0, 1, 2))
            if halve:
                k = 2 * k + rng.randint(0, 1)
            exps[i] = k * rng.choice((1, 1, -1))
    return exps


def random_start(rng):
    """A value for an output the function multiplies into: mostly 1."""
    return rng.choice((1, 1, 1, 0, rng.u64(), rng.bigint(rng.choice((1, 2, 5, 40)))))


# --- sqrt(f) = (a / b) sqrt(c / d) ------------------------------------


def sqrt_parts(primes, exps):
    """(a, b, c, d): halves of the positive and the negative exponents, then their
    odd remainders."""
    pos = [e if e > 0 else 0 for e in exps]
    neg = [-e if e < 0 else 0 for e in exps]
    return tuple(power_product(primes, [op(e) for e in side])
                 for op in (lambda e: e // 2, lambda e: e % 2) for side in (pos, neg))


@pytest.mark.parametrize("fn", ("pfrac_to_sqrt_rational_ws", "pfrac_to_sqrt_rational"))
def test_to_sqrt_rational(lib, big, pfracs, ws, rng, primes, fn):
    f = pfracs.new()
    for case in range(scaled(60)):
        exps = random_exps(rng, primes, halve=True)
        pfracs.set(f, exps, length=len(exps))
        starts = [random_start(rng) for _ in range(4)]
        outs = [big.new(v) for v in starts]
        args = [ref(f)] + [ref(o) for o in outs] + ([ref(ws)] if fn.endswith("_ws") else [])
        getattr(lib, fn)(*args)
        for name, out, start, part in zip("abcd", outs, starts, sqrt_parts(primes, exps)):
            expect_equal(big.get(out), start * part, "case %d: %s, %s = %s * part, exps %s" % (
                case, fn, name, show(start), summarise(exps)))
        assert pfracs.get(f) == (exps + [0] * (NPRIMES - len(exps)), len(exps)), "f changed"


def summarise(exps):
    nz = [(i, e) for i, e in enumerate(exps) if e]
    text = "len %d, non-zero (index, exp) %s" % (len(exps), nz[:12])
    return text + (" ... (%d in all)" % len(nz) if len(nz) > 12 else "")


# --- products of prime powers -----------------------------------------


@pytest.mark.parametrize("scale", (-1, 1, 0, 2, -3))
def test_lcm_scaled_product(lib, big, ws, rng, primes, scale):
    for case in range(scaled(40)):
        count = rng.choice((0, 1, 2, 7, 100, NPRIMES, rng.randint(0, NPRIMES)))
        base = random_exps(rng, primes)[:count]
        base += [rng.randint(-3, 3) for _ in range(count - len(base))]
        vec = [rng.randint(-4, 4) if rng.random() < 0.5 else 0 for _ in range(count)]
        out = big.new(rng.bigint(rng.choice((0, 1, 3, 50))))  # overwritten, not multiplied
        lib.pfrac_lcm_scaled_product(ref(out), int_array(base), int_array(vec), scale, count,
                                     ref(ws))
        want = power_product(primes, [b + scale * v for b, v in zip(base, vec)])
        expect_equal(big.get(out), want, "case %d: scale %d, count %d, base %s, vec %s" % (
            case, scale, count, summarise(base), summarise(vec)))


def int_array(values):
    values = list(values)
    return (ctypes.c_int * max(1, len(values)))(*values)


def test_bigint_mul_prime_pow_array(lib, big, ws, rng, primes):
    for case in range(scaled(150)):
        exps = random_exps(rng, primes)
        x_val = random_start(rng)
        x = big.new(x_val)
        lib.pfrac_bigint_mul_prime_pow_array(ref(x), int_array(exps), len(exps), ref(ws))
        expect_equal(big.get(x), x_val * power_product(primes, exps),
                     "case %d: %s * powers %s" % (case, show(x_val), summarise(exps)))


def test_mul_pow_into_acc(lib, big, ws, rng, primes):
    # x * acc stands for the running product; after every fold it must equal
    # the old one times p^n, however the fold splits it between the two.
    acc = ctypes.c_uint64()
    for case in range(scaled(40)):
        x_val = rng.choice((1, 1, rng.bigint(rng.choice((1, 3, 33)))))
        acc.value = rng.choice((1, 1, rng.u64(), MASK64, 1 << 63))
        x = big.new(x_val)
        want = x_val * acc.value
        steps = []
        for step in range(rng.randint(1, 60)):
            p = rng.choice((2, 3, primes[rng.randrange(NPRIMES)], PRIME_SIEVE_LIMIT,
                            (1 << 32) + 15, (1 << 61) - 1, MASK64 - 58))
            k = word_boundary(p)
            n = rng.choice((-3, 0, 1, 2, k - 1, k, k + 1, 2 * k + 1, rng.randint(1, 200)))
            steps.append((p, n))
            lib.pfrac_mul_pow_into_acc(ref(x), ref(acc), p, n, ref(ws))
            if n > 0:
                want *= p ** n
            got = big.get(x) * acc.value
            expect_equal(got, want, "case %d step %d: x * acc after folding (p, n) %s into x = "
                         "%s" % (case, step, steps, show(x_val)))


# --- exponent vectors --------------------------------------------------


def factorise(n, primes):
    out = {}
    for i, p in enumerate(primes):
        if p * p > n:
            break
        while n % p == 0:
            out[i] = out.get(i, 0) + 1
            n //= p
    if n > 1:
        i = bisect.bisect_left(primes, n)  # the one prime factor above sqrt(n)
        assert primes[i] == n
        out[i] = 1
    return out


def random_vector(rng):
    """A valid starting fraction: some exponents, zeros from len on."""
    length = rng.choice((0, 1, 3, 50, NPRIMES, rng.randint(0, NPRIMES)))
    exps = [rng.randint(-50, 50) if rng.random() < 0.3 else 0 for _ in range(length)]
    return exps + [0] * (NPRIMES - length), length


def mul_int_cases(rng, primes):
    special = [0, 1, 2, 3, 4, 6, 2 ** 14, 3 ** 9, 97 * 101, 139 ** 2, 141 ** 2, 19997, 20010,
               2 * 9973, 3 * 6007, primes[-2], PRIME_SIEVE_LIMIT]
    return special + [rng.randint(2, PRIME_SIEVE_LIMIT) for _ in range(scaled(1500))]


def test_mul_int(lib, pfracs, rng, primes):
    f = pfracs.new()
    exps, length = random_vector(rng)
    pfracs.set(f, exps, length)
    for case, n in enumerate(mul_int_cases(rng, primes)):
        if rng.random() < 0.05:
            exps, length = random_vector(rng)
            pfracs.set(f, exps, length)
        lib.pfrac_mul_int(ref(f), n)
        top = -1
        for i, k in (factorise(n, primes).items() if n >= 2 else ()):
            exps[i] += k
            top = max(top, i)
        length = max(length, top + 1)
        got = pfracs.get(f)
        if got != (exps, length):
            raise AssertionError("case %d: pfrac_mul_int(f, %d): len %d (want %d), wrong "
                                 "exponents at (index, got, want) %s" % (
                                     case, n, got[1], length, diff(got[0], exps)))


def diff(got, want):
    return [(i, g, w) for i, (g, w) in enumerate(zip(got, want)) if g != w][:10]


_FACT = {}


def factorial_vector(n, primes):
    if n not in _FACT:
        _FACT[n] = [legendre(n, p) for p in primes]
    return _FACT[n]


def test_mul_div_factorial(lib, pfracs, rng, primes):
    # A run of multiplications and divisions by factorials; the cache is
    # dropped half way so both a cold and a warm cache are used.
    f = pfracs.new()
    exps, length = random_vector(rng)
    pfracs.set(f, exps, length)
    ops = []
    for case in range(scaled(400)):
        n = rng.choice((0, 1, 2, 3, MAX_FACTORIAL_ARG, PRIME_SIEVE_LIMIT, PRIME_SIEVE_LIMIT - 1,
                        rng.randint(0, 100), rng.randint(0, MAX_FACTORIAL_ARG)))
        sign = rng.choice((1, -1))
        ops.append((sign, n))
        (lib.pfrac_mul_factorial if sign > 0 else lib.pfrac_div_factorial)(ref(f), n)
        if n >= 2:
            v = factorial_vector(n, primes)
            exps = [e + sign * d for e, d in zip(exps, v)]
            length = max(length, sum(1 for p in primes if p <= n))
        got = pfracs.get(f)
        if got != (exps, length):
            raise AssertionError("case %d: after %s (+1 mul, -1 div): len %d (want %d), wrong "
                                 "exponents at (index, got, want) %s" % (
                                     case, ops[-5:], got[1], length, diff(got[0], exps)))
        if case == scaled(400) // 2:
            lib.tavrel_factorial_cache_release()


def test_copy_and_zero(lib, pfracs, rng):
    src, dst = pfracs.new(), pfracs.new()
    for case in range(scaled(100)):
        s_exps, s_len = random_vector(rng)
        d_exps, d_len = random_vector(rng)
        pfracs.set(src, s_exps, s_len)
        pfracs.set(dst, d_exps, d_len)
        lib.pfrac_copy(ref(dst), ref(src))
        got = pfracs.get(dst)
        assert got == (s_exps, s_len), "case %d: copy of len %d over len %d: len %d, %s" % (
            case, s_len, d_len, got[1], diff(got[0], s_exps))
        assert pfracs.get(src) == (s_exps, s_len), "case %d: copy changed its source" % case
        lib.pfrac_zero(ref(dst))
        got = pfracs.get(dst)
        assert got == ([0] * NPRIMES, 0), "case %d: zero left len %d, %s" % (
            case, got[1], diff(got[0], [0] * NPRIMES))
