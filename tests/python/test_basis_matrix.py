"""The matrix U of the real spherical harmonics in the complex ones,
S_l,mr = sum over mc of U[mr, mc] Y_l^mc, stored transposed as (re, im)
pairs: entry p n + q (n = 2l + 1) is U[q - l, p - l].
"""

import ctypes
import struct
import subprocess
import sys
from fractions import Fraction
from math import isqrt

import pytest

import oracle_coupling as oc
from conftest import LD, LD_BITS, LONG_DOUBLE_FORMAT, long_double_to_fraction, scaled

np = pytest.importorskip("numpy")

INT_MAX, INT_MIN = 2 ** 31 - 1, -(2 ** 31)
CTYPE = {"f": ctypes.c_float, "d": ctypes.c_double, "l": ctypes.c_longdouble}
NAME = {"f": "tavrel_real_ylm_in_complex_ylm_f", "d": "tavrel_real_ylm_in_complex_ylm",
        "l": "tavrel_real_ylm_in_complex_ylm_l"}
EPS = {"f": 2.0 ** -23, "d": 2.0 ** -52, "l": 2.0 ** (1 - LD_BITS)}
NUMPY_REAL = {"f": np.float32, "d": np.float64, "l": np.longdouble}

# 1/sqrt(2) as the float and the double nearest to it.
R_FLOAT = Fraction(struct.unpack("<f", struct.pack("<I", 0x3F3504F3))[0])
R_DOUBLE = Fraction(0.7071067811865476)


def inv_sqrt2_nearest(bits):
    """1/sqrt(2) rounded to nearest with `bits` significant bits."""
    # 1/sqrt 2 = sqrt(2^(2 bits - 1)) / 2^bits; no tie, the root is irrational.
    n = 1 << (2 * bits - 1)
    m = isqrt(n)
    if 4 * n > (2 * m + 1) ** 2:
        m += 1
    return Fraction(m, 1 << bits)


class Basis:
    def __init__(self, lib):
        self.lib = lib

    def raw(self, prec, l, slots, fill=0xFF):
        """The buffer of `slots` elements, pre-filled with `fill` bytes, after
        the call."""
        buf = (CTYPE[prec] * slots)()
        ctypes.memset(buf, fill, ctypes.sizeof(buf))
        getattr(self.lib, NAME[prec])(l, buf)
        return bytes(buf)

    def entries(self, prec, l):
        """{(mr, mc): (re, im)} as exact Fractions, read from the stored
        transpose, and the raw bytes."""
        n = 2 * l + 1
        raw = self.raw(prec, l, 2 * n * n)
        size = ctypes.sizeof(CTYPE[prec])
        values = []
        for k in range(2 * n * n):
            chunk = raw[k * size:(k + 1) * size]
            if prec == "l":
                values.append(long_double_to_fraction(LD.from_buffer_copy(chunk)))
            else:
                values.append(Fraction(struct.unpack("<f" if prec == "f" else "<d", chunk)[0]))
        out = {}
        for p in range(n):
            for q in range(n):
                k = 2 * (p * n + q)
                out[q - l, p - l] = (values[k], values[k + 1])
        return out, raw

    def matrix(self, prec, l):
        """U as a numpy complex array in the precision's own type, U[mr + l, mc + l]."""
        entries, _ = self.entries(prec, l)
        n = 2 * l + 1
        real = NUMPY_REAL[prec]
        re = np.zeros((n, n), dtype=real)
        im = np.zeros((n, n), dtype=real)
        for (mr, mc), (a, b) in entries.items():
            # Through a decimal string: numpy cannot take a Fraction, and a
            # Python float would drop the long double's extra bits.
            re[mr + l, mc + l] = real(repr_exact(a))
            im[mr + l, mc + l] = real(repr_exact(b))
        return re + 1j * im


def repr_exact(x):
    """A decimal string of the dyadic Fraction x, exact."""
    k = (x.denominator.bit_length() - 1)
    digits = x.numerator * 5 ** k
    return "%de-%d" % (digits, k) if k else str(x.numerator)


@pytest.fixture(scope="module")
def basis(lib):
    return Basis(lib)


@pytest.fixture(scope="module")
def r_long_double(basis):
    """The library's long double 1/sqrt 2: U[1, -1] of l = 1 (entry p = 0, q = 2)."""
    entries, _ = basis.entries("l", 1)
    return entries[1, -1][0]


def rounded_r(prec, r_long_double):
    return {"f": R_FLOAT, "d": R_DOUBLE, "l": r_long_double}[prec]


def test_long_double_inv_sqrt2_within_one_ulp(r_long_double):
    want = inv_sqrt2_nearest(LD_BITS)
    ulp = Fraction(1, 1 << LD_BITS)  # 1/sqrt 2 lies in [1/2, 1)
    assert abs(r_long_double - want) <= ulp, "long double 1/sqrt 2 = %r, nearest %r" % (
        r_long_double, want)


@pytest.mark.parametrize("prec", ["f", "d", "l"])
@pytest.mark.parametrize("l", [0, 1, 2, 3, 4, 7, 16, 50])
def test_entries_follow_the_real_harmonics(basis, prec, l, r_long_double):
    """Every stored entry is the expansion coefficient of S_l,mr, with
    1/sqrt 2 rounded, and for long double the slot padding is zero."""
    r = rounded_r(prec, r_long_double)
    exact = oc.basis_matrix(l)
    entries, raw = basis.entries(prec, l)
    for (mr, mc), got in entries.items():
        a, b, k = exact[mr + l][mc + l]
        scale = r ** k
        want = (a * scale, b * scale)
        assert got == want, "l=%d (%s) U[%d, %d] = %r, wanted %r" % (
            l, prec, mr, mc, tuple(map(float, got)), tuple(map(float, want)))
    if prec == "l" and LONG_DOUBLE_FORMAT == "x87":
        size = ctypes.sizeof(ctypes.c_longdouble)
        for k in range(len(raw) // size):
            pad = raw[k * size + 10:(k + 1) * size]
            assert pad == bytes(len(pad)), "l=%d slot %d padding %s, wanted zeros" % (
                l, k, pad.hex())


R = 0.7071067811865476


@pytest.mark.parametrize(
    "l, stored",
    [
        (0, [[(1.0, 0.0)]]),
        # Stored row p is column mc = p - l of U.
        (1, [[(0.0, R), (0.0, 0.0), (R, 0.0)],
             [(0.0, 0.0), (1.0, 0.0), (0.0, 0.0)],
             [(0.0, R), (0.0, 0.0), (-R, 0.0)]]),
    ],
)
def test_worked_double_entries(basis, l, stored):
    entries, _ = basis.entries("d", l)
    n = 2 * l + 1
    for p in range(n):
        for q in range(n):
            got = tuple(map(float, entries[q - l, p - l]))
            assert got == stored[p][q], "l=%d entry (p=%d, q=%d) = %r, wanted %r" % (
                l, p, q, got, stored[p][q])


def test_worked_l2(basis):
    """The non-zero entries of U for l = 2 (double); all others are 0."""
    r = Fraction(R)
    want = {
        (2, -2): (r, 0), (2, 2): (r, 0),
        (-2, -2): (0, r), (-2, 2): (0, -r),
        (1, -1): (r, 0), (1, 1): (-r, 0),
        (-1, -1): (0, r), (-1, 1): (0, r),
        (0, 0): (1, 0),
    }
    entries, _ = basis.entries("d", 2)
    for key, got in entries.items():
        w = want.get(key, (0, 0))
        assert got == w, "l=2 U%r = %r, wanted %r" % (key, tuple(map(float, got)), w)


def test_float_entries(basis):
    entries, raw = basis.entries("f", 1)
    bits = struct.unpack("<I", struct.pack("<f", float(entries[1, -1][0])))[0]
    assert bits == 0x3F3504F3, "float U[1, -1] bits 0x%08X, wanted 0x3F3504F3" % bits
    assert entries[1, 1] == (-entries[1, -1][0], 0)


@pytest.mark.parametrize("prec", ["f", "d", "l"])
@pytest.mark.parametrize("l", [0, 1, 2, 5, 13, 31, 50])
def test_unitary(basis, prec, l):
    u = basis.matrix(prec, l)
    err = np.abs(u @ u.conj().T - np.eye(2 * l + 1)).max()
    assert err <= 4 * EPS[prec], "l=%d (%s): |U U^H - I| = %r" % (l, prec, float(err))


@pytest.mark.parametrize("prec", ["f", "d", "l"])
@pytest.mark.parametrize("l", [1, 2, 6, 20])
def test_lz_in_the_real_basis(basis, prec, l):
    """<S_a | L_z | S_b> = (conj(U) diag(m) U^T)[a, b]: purely imaginary and
    antisymmetric (L_z Hermitian), with L_z S_k = i k S_-k as its only
    entries."""
    u = basis.matrix(prec, l)
    m = np.arange(-l, l + 1).astype(NUMPY_REAL[prec])
    a = u.conj() @ np.diag(m) @ u.T
    want = np.zeros_like(a)
    for k in range(1, l + 1):
        want[-k + l, k + l] = 1j * k
        want[k + l, -k + l] = -1j * k
    err = np.abs(a - want).max()
    assert err <= 4 * l * EPS[prec], "l=%d (%s): |conj(U) L_z U^T - wanted| = %r\n%r" % (
        l, prec, float(err), a)
    assert np.abs(a.real).max() <= 4 * l * EPS[prec]
    assert np.abs(a + a.T).max() <= 4 * l * EPS[prec]


def test_real_gaunt_through_the_matrix(basis, rng):
    """G_R(l1 m1; l2 m2; l3 m3) = sum over mc of U1[m1, c1] U2[m2, c2] U3[m3, c3]
    G(l1 c1; l2 c2; l3 c3), with the library's matrix and complex Gaunt."""
    mats = {}
    lib = basis.lib
    for _ in range(scaled(30)):
        while True:
            l1, l2 = rng.randint(0, 8), rng.randint(0, 8)
            l3 = rng.randint(abs(l1 - l2), l1 + l2)
            if (l1 + l2 + l3) % 2 == 0:
                break
        ls = (l1, l2, l3)
        ms = tuple(rng.randint(-l, l) for l in ls)
        for l in ls:
            if l not in mats:
                mats[l] = basis.matrix("d", l)
        total = 0j
        for c1 in range(-l1, l1 + 1):
            for c2 in range(-l2, l2 + 1):
                c3 = -c1 - c2
                if abs(c3) > l3:
                    continue
                coef = mats[l1][ms[0] + l1, c1 + l1] * mats[l2][ms[1] + l2, c2 + l2] \
                    * mats[l3][ms[2] + l3, c3 + l3]
                if coef:
                    total += coef * lib.gaunt(2 * l1, 2 * c1, 2 * l2, 2 * c2, 2 * l3, 2 * c3)
        args = (2 * l1, 2 * ms[0], 2 * l2, 2 * ms[1], 2 * l3, 2 * ms[2])
        got = lib.gaunt_real(*args)
        assert abs(total.imag) <= 1e-15 and abs(total.real - got) <= 1e-15, (
            "gaunt_real%r = %r, through U and gaunt %r" % (args, got, total))


# --- what is not written -----------------------------------------------------

SMALL = 18  # elements of a buffer that fits l = 1


@pytest.mark.parametrize("prec", ["f", "d", "l"])
@pytest.mark.parametrize("l", [-1, -2, INT_MIN, INT_MAX, 2 ** 30, 2 ** 30 - 1])
def test_rejected_l_writes_nothing(basis, prec, l):
    """A negative l, or one whose 2l + 1 or byte size overflows."""
    raw = basis.raw(prec, l, SMALL, fill=0xA5)
    assert raw == b"\xa5" * len(raw), "l=%d (%s) wrote into the buffer" % (l, prec)


@pytest.mark.parametrize("prec", ["d", "l"])
def test_byte_size_overflow_writes_nothing(basis, prec):
    """(2l + 1)^2 pairs of 8 or 16 bytes pass 2^64 at l = 2^29 (float's 4
    bytes do not, so float is not asked)."""
    raw = basis.raw(prec, 2 ** 29, SMALL, fill=0xA5)
    assert raw == b"\xa5" * len(raw), "l=2^29 (%s) wrote into the buffer" % prec


def test_null_output_writes_nothing(basis):
    # In a child process, so that a write through the null pointer fails this
    # test with its signal instead of ending the whole run.
    code = ("import ctypes, sys\n"
            "lib = ctypes.CDLL(sys.argv[1])\n"
            "for name in sys.argv[2:]:\n"
            "    for l in (0, 1, 5):\n"
            "        getattr(lib, name)(l, None)\n")
    child = subprocess.run([sys.executable, "-c", code, basis.lib._name, *NAME.values()],
                           capture_output=True, text=True, timeout=60)
    assert child.returncode == 0, "null output: exit %d, %s" % (child.returncode, child.stderr)
