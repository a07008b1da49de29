"""The constant prime tables and Legendre's valuation against a sieve and
exponent sums computed here."""

import pytest

from conftest import MAX_FACTORIAL_ARG, NPRIMES, PRIME_SIEVE_LIMIT, legendre, scaled


def test_prime_count(lib):
    assert lib.data.g_nprimes.value == NPRIMES


def test_primes_equal_sieve(lib, primes):
    got = list(lib.data.g_primes)
    assert len(primes) == NPRIMES and primes[-1] == PRIME_SIEVE_LIMIT
    bad = [(i, g, w) for i, (g, w) in enumerate(zip(got, primes)) if g != w]
    assert not bad, "g_primes differs at (index, got, want): %s" % bad[:10]


def test_pi_table_equals_sieve(lib, primes):
    got = list(lib.data.g_pi_table)
    want, count, is_prime = [], 0, set(primes)
    for n in range(PRIME_SIEVE_LIMIT + 1):
        count += n in is_prime
        want.append(count)
    assert got[:12] == [0, 0, 1, 2, 2, 3, 3, 4, 4, 4, 4, 5]
    assert got[20010] == 2262 and got[20011] == 2263
    bad = [(n, g, w) for n, (g, w) in enumerate(zip(got, want)) if g != w]
    assert not bad, "g_pi_table differs at (n, got, want): %s" % bad[:10]


def legendre_cases(rng, primes):
    """(n, i) pairs: random ones, and n at the powers of p, one either side,
    and at the ends of the range."""
    cases = [(rng.randint(0, MAX_FACTORIAL_ARG), rng.randrange(NPRIMES))
             for _ in range(scaled(3000))]
    for i in list(range(12)) + [rng.randrange(NPRIMES) for _ in range(20)] + [NPRIMES - 1]:
        p = primes[i]
        pk = p
        while pk <= MAX_FACTORIAL_ARG + 1:
            cases += [(n, i) for n in (pk - 1, pk, pk + 1) if n <= MAX_FACTORIAL_ARG]
            pk *= p
        cases += [(n, i) for n in (0, 1, 2, p - 1, MAX_FACTORIAL_ARG - 1, MAX_FACTORIAL_ARG)]
    return cases


def test_legendre_valuation(lib, rng, primes):
    for n, i in legendre_cases(rng, primes):
        got = lib.legendre_valuation(n, i)
        want = legendre(n, primes[i])
        assert got == want, "legendre_valuation(%d, %d) [p = %d] = %d, want %d" % (
            n, i, primes[i], got, want)


def valuation(n, p):
    k = 0
    while n % p == 0:
        n //= p
        k += 1
    return k


@pytest.mark.parametrize("i", (0, 1, 2, 3, 25, 40, NPRIMES - 1))
def test_legendre_valuation_every_n(lib, primes, i):
    # Every n, against the running sum of the exponent of p in each factor
    # 1..n, a second oracle independent of Legendre's formula.
    p, want, bad = primes[i], 0, []
    for n in range(MAX_FACTORIAL_ARG + 1):
        if n:
            want += valuation(n, p)
        got = lib.legendre_valuation(n, i)
        if got != want:
            bad.append((n, got, want))
    assert not bad, "p = %d: (n, got, want) %s" % (p, bad[:10])
