"""Dense blocks: clebsch_gordan_array, wigner3j_array and gaunt_array equal
the scalar functions element by element, and their real-basis forms couple
real harmonics the way the change of basis says."""

import itertools
import math
from fractions import Fraction

import pytest

import tavrel
from support import bits

np = pytest.importorskip("numpy")

SQRT_HALF = math.sqrt(0.5)


def u_matrix(l):
    """U with S_l,a = sum over c of U[a, c] Y_l^c, from the definition of the
    real harmonics (S_l,m = (Y^-m + (-1)^m Y^m)/sqrt 2 for m > 0, and
    i (Y^m - (-1)^|m| Y^-m)/sqrt 2 for m < 0), indices m + l."""
    u = np.zeros((2 * l + 1, 2 * l + 1), np.complex128)
    u[l, l] = 1
    for m in range(1, l + 1):
        u[l + m, l - m], u[l + m, l + m] = SQRT_HALF, (-1) ** m * SQRT_HALF
        u[l - m, l - m], u[l - m, l + m] = 1j * SQRT_HALF, -1j * (-1) ** m * SQRT_HALF
    return u


def projections(j):
    """m = -j ... j as Fractions."""
    j = Fraction(j)
    return [-j + k for k in range(int(2 * j) + 1)]


def triangle(a, b, c):
    return abs(a - b) <= c <= a + b and (a + b + c) == int(a + b + c)


# Momenta of the blocks compared with the scalar functions: integers and
# half-integers, zeros, triangles that fail and ones that hold.
CG_CASES = [(0, 0, 0), (1, 1, 2), (1, 1, 1), (1, 1, 0), (0.5, 0.5, 1), (0.5, 0.5, 0),
            (1.5, 1, 2.5), (1.5, 1, 0.5), (2, 3, 4), (1, 1, 3), (0.5, 1, 1), (3, 2.5, 2.5),
            (Fraction(7, 2), 2, Fraction(5, 2)), (4, 4, 8)]
GAUNT_CASES = [(0, 0, 0), (1, 1, 2), (1, 1, 1), (2, 2, 2), (1, 2, 3), (3, 3, 4), (2, 2, 5),
               (4, 3, 5), (0, 3, 3), (5, 5, 6)]

SCALAR = {
    "clebsch_gordan": lambda j1, m1, j2, m2, j3, m3: tavrel.clebsch_gordan(j1, m1, j2, m2, j3, m3),
    "wigner3j": lambda j1, m1, j2, m2, j3, m3: tavrel.wigner3j(j1, j2, j3, m1, m2, m3),
    "gaunt": lambda j1, m1, j2, m2, j3, m3: tavrel.gaunt(j1, m1, j2, m2, j3, m3),
}
BLOCK = {
    "clebsch_gordan": tavrel.clebsch_gordan_array,
    "wigner3j": tavrel.wigner3j_array,
    "gaunt": tavrel.gaunt_array,
}


def scalar_block(name, j1, j2, j3):
    fn = SCALAR[name]
    return [[[fn(j1, m1, j2, m2, j3, m3) for m3 in projections(j3)] for m2 in projections(j2)]
            for m1 in projections(j1)]


@pytest.mark.parametrize("name, j", [("clebsch_gordan", j) for j in CG_CASES]
                         + [("wigner3j", j) for j in CG_CASES]
                         + [("gaunt", j) for j in GAUNT_CASES])
def test_complex_block_equals_the_scalar_function(name, j):
    block = BLOCK[name](*j)
    want = scalar_block(name, *j)
    assert block.dtype == np.float64
    assert block.shape == tuple(int(2 * Fraction(x)) + 1 for x in j)
    assert [bits(x) for x in block.ravel().tolist()] == [
        bits(x) for x in np.array(want, np.float64).ravel().tolist()]


@pytest.mark.parametrize("name", ["clebsch_gordan", "wigner3j"])
@pytest.mark.parametrize("tj1", range(7))
def test_every_small_block_equals_the_scalar_function(name, tj1):
    # Every block of 2j1 = tj1, 2j2 <= 6 and the j3 of its triangle: both
    # halves of each (m and -m), zeros and half-integers among them.
    for tj2 in range(7):
        for tj3 in range(abs(tj1 - tj2), tj1 + tj2 + 1, 2):
            j = (Fraction(tj1, 2), Fraction(tj2, 2), Fraction(tj3, 2))
            got = [bits(x) for x in BLOCK[name](*j).ravel().tolist()]
            assert got == [bits(x) for x in np.array(scalar_block(name, *j)).ravel().tolist()], j


def allowed(name, j1, j2, j3):
    """The projections (m1, m2, m3) a block's selection rule allows."""
    for m1 in projections(j1):
        for m2 in projections(j2):
            m3 = m1 + m2 if name == "clebsch_gordan" else -m1 - m2
            if abs(m3) <= j3:
                yield m1, m2, m3


# Larger blocks: near the words' limits of the block algorithm, where some
# elements are the scalar function's own, and beyond the one-call path
# (j1 + j2 + j3 + 1 >= 128), half-integers among them.
LARGE_CASES = [(10, 10, 20), (10, 10, 10), (20, 21.5, 30.5), (30, 30, 60), (31.5, 31.5, 62),
               (32, 31.5, 63.5), (40, 40, 1)]


@pytest.mark.parametrize("name", ["clebsch_gordan", "wigner3j"])
@pytest.mark.parametrize("j", LARGE_CASES)
def test_large_blocks_equal_the_scalar_function(name, j):
    block = BLOCK[name](*j)
    fn = SCALAR[name]
    offsets = [Fraction(x) for x in j]
    rest = block.copy()
    for m1, m2, m3 in allowed(name, *j):
        at = tuple(int(m + o) for m, o in zip((m1, m2, m3), offsets))
        assert bits(block[at]) == bits(fn(j[0], m1, j[1], m2, j[2], m3)), at
        rest[at] = 0
    # The others are the scalar functions' zero, +0.0.
    assert not rest.any() and not np.signbit(rest).any()


def test_index_order_is_m_plus_j():
    c = tavrel.clebsch_gordan_array(1, 0.5, 1.5)
    assert c[2, 0, 2] == tavrel.clebsch_gordan(1, 1, 0.5, -0.5, 1.5, 0.5)
    assert c[0, 1, 1] == tavrel.clebsch_gordan(1, -1, 0.5, 0.5, 1.5, -0.5)
    w = tavrel.wigner3j_array(2, 1, 1)
    assert w[4, 0, 0] == tavrel.wigner3j(2, 1, 1, 2, -1, -1) != 0


# --- the real basis ----------------------------------------------------------------

TRIADS = [(a, b, c) for a, b, c in itertools.product(range(7), repeat=3) if triangle(a, b, c)]


@pytest.fixture(scope="module")
def u():
    return [u_matrix(l) for l in range(13)]


def test_the_definition_of_u_is_the_packages(u):
    for l in range(7):
        assert np.allclose(np.array(tavrel.real_ylm_in_complex_ylm(l)), u[l], atol=1e-16)


def orthonormal_columns(m):
    return np.abs(m.T @ m - np.eye(m.shape[1])).max() < 1e-14


@pytest.mark.parametrize("j1, j2, J", TRIADS)
def test_real_clebsch_gordan_couples_real_harmonics(j1, j2, J, u):
    real = tavrel.clebsch_gordan_array(j1, j2, J, basis="real")
    c = tavrel.clebsch_gordan_array(j1, j2, J)
    assert real.dtype == np.float64 and real.shape == c.shape
    # The stated convention: (-i)^p times the transform on all three axes.
    p = (j1 + j2 + J) % 2
    full = np.einsum("ai,bj,ck,ijk->abc", u[j1].conj(), u[j2].conj(), u[J], c)
    assert np.abs((-1j) ** p * full - real).max() < 1e-14
    # A map from the product of the two real bases onto that of J.
    assert orthonormal_columns(real.reshape(-1, 2 * J + 1))
    # The coupling relation S_J,c = i^p sum of C_R[a, b, c] S_j1,a S_j2,b,
    # both sides expanded in the complex products Y_j1^m1 Y_j2^m2: on the
    # left sum over M of U_J[c, M] C[m1, m2, M].
    left = np.einsum("ck,ijk->ijc", u[J], c)
    right = 1j**p * np.einsum("abc,ai,bj->ijc", real, u[j1], u[j2])
    assert np.abs(left - right).max() < 1e-14
    assert np.abs(real).max() > 0.1


@pytest.mark.parametrize("j1, j2", [(a, b) for a in range(5) for b in range(5)])
def test_real_clebsch_gordan_is_an_orthogonal_change_of_basis(j1, j2):
    # The columns (J, c) over all J of the triangle: an orthonormal basis of
    # the product space, as in the complex basis.
    columns = [tavrel.clebsch_gordan_array(j1, j2, J, basis="real").reshape(-1, 2 * J + 1)
               for J in range(abs(j1 - j2), j1 + j2 + 1)]
    m = np.concatenate(columns, axis=1)
    assert m.shape[0] == m.shape[1] and orthonormal_columns(m)


@pytest.mark.parametrize("j1, j2, j3", TRIADS)
def test_real_wigner3j_transforms_as_an_integral(j1, j2, j3, u):
    real = tavrel.wigner3j_array(j1, j2, j3, basis="real")
    w = tavrel.wigner3j_array(j1, j2, j3)
    p = (j1 + j2 + j3) % 2
    assert real.dtype == np.float64
    full = np.einsum("ai,bj,ck,ijk->abc", u[j1], u[j2], u[j3], w)
    assert np.abs((-1j) ** p * full - real).max() < 1e-14
    # sqrt(2 j3 + 1) W maps the product space onto j3 isometrically, in
    # either basis.
    assert orthonormal_columns(math.sqrt(2 * j3 + 1) * real.reshape(-1, 2 * j3 + 1))
    # And back: i^p U^H on every axis undoes it.
    back = 1j**p * np.einsum("ai,bj,ck,abc->ijk", u[j1].conj(), u[j2].conj(), u[j3].conj(), real)
    assert np.abs(back - w).max() < 1e-14
    if not p:
        g = tavrel.gaunt_array(j1, j2, j3, basis="real")
        k = math.sqrt((2 * j1 + 1) * (2 * j2 + 1) * (2 * j3 + 1) / (4 * math.pi))
        assert np.abs(g - k * tavrel.wigner3j(j1, j2, j3, 0, 0, 0) * real).max() < 1e-14


def transformed(block, ua, ub, uc):
    """sum of ua[a, i] ub[b, j] uc[c, k] block[i, j, k], one axis at a time."""
    x = np.tensordot(ua, block, axes=(1, 0))
    x = np.tensordot(ub, x, axes=(1, 1))
    return np.tensordot(uc, x, axes=(1, 2)).transpose(2, 1, 0)


@pytest.mark.parametrize("j1, j2, j3", [(32, 32, 63), (40, 40, 1), (31, 31, 62)])
def test_large_real_blocks_follow_the_same_formula(j1, j2, j3):
    # On both paths to the block (one call, and the batch beyond it).
    p = (j1 + j2 + j3) % 2
    u = [u_matrix(j) for j in (j1, j2, j3)]
    c = tavrel.clebsch_gordan_array(j1, j2, j3)
    real = tavrel.clebsch_gordan_array(j1, j2, j3, basis="real")
    assert real.dtype == np.float64
    assert np.abs((-1j) ** p * transformed(c, u[0].conj(), u[1].conj(), u[2]) - real).max() < 1e-13
    w = tavrel.wigner3j_array(j1, j2, j3)
    real = tavrel.wigner3j_array(j1, j2, j3, basis="real")
    assert np.abs((-1j) ** p * transformed(w, *u) - real).max() < 1e-13


@pytest.mark.parametrize("l1, l2, l3", [t for t in TRIADS if max(t) <= 4] + [(6, 6, 6), (5, 6, 3)])
def test_real_gaunt_equals_gaunt_real(l1, l2, l3):
    block = tavrel.gaunt_array(l1, l2, l3, basis="real")
    want = [[[tavrel.gaunt_real(l1, a, l2, b, l3, c) for c in range(-l3, l3 + 1)]
             for b in range(-l2, l2 + 1)] for a in range(-l1, l1 + 1)]
    assert block.dtype == np.float64
    assert [bits(x) for x in block.ravel().tolist()] == [
        bits(x) for x in np.array(want, np.float64).ravel().tolist()]


@pytest.mark.parametrize("l1, l2, l3", TRIADS)
def test_real_gaunt_is_the_transformed_complex_block(l1, l2, l3, u):
    real = tavrel.gaunt_array(l1, l2, l3, basis="real")
    g = tavrel.gaunt_array(l1, l2, l3)
    full = np.einsum("ai,bj,ck,ijk->abc", u[l1], u[l2], u[l3], g)
    assert np.abs(full.imag).max() < 1e-15
    assert np.abs(full.real - real).max() < 1e-15
    if (l1 + l2 + l3) % 2 == 0:
        assert np.abs(real).max() > 0.01


# --- arguments ----------------------------------------------------------------------


@pytest.mark.parametrize("fn", [tavrel.clebsch_gordan_array, tavrel.wigner3j_array,
                                tavrel.gaunt_array])
@pytest.mark.parametrize("args", [(0.5, 1, 1.5), (1, Fraction(1, 2), 1.5), (1, 1, 0.5)])
def test_real_basis_needs_integers(fn, args):
    with pytest.raises(ValueError, match=r"^tavrel: the real basis needs integer angular momenta$"):
        fn(*args, basis="real")


@pytest.mark.parametrize("basis", ["Real", "", None, 1, "complex "])
def test_bad_basis(basis):
    with pytest.raises(ValueError, match=r"^tavrel: basis must be 'complex' or 'real'$"):
        tavrel.clebsch_gordan_array(1, 1, 1, basis=basis)


@pytest.mark.parametrize("fn, names", [
    (tavrel.clebsch_gordan_array, ("j1", "j2", "J")),
    (tavrel.wigner3j_array, ("j1", "j2", "j3")),
    (tavrel.gaunt_array, ("l1", "l2", "l3")),
])
@pytest.mark.parametrize("position", [0, 1, 2])
@pytest.mark.parametrize("value", [0.3, "1", None, [1], Fraction(1, 3), 2**40, -1, -0.5])
def test_bad_momenta_raise_the_scalar_functions_errors(fn, names, position, value):
    args = [1, 1, 1]
    args[position] = value
    if isinstance(value, (int, float)) and value < 0:
        error, message = ValueError, "tavrel: '%s' must be non-negative" % names[position]
    else:
        with pytest.raises(Exception) as want:
            tavrel.wigner3j(value, 0, 0, 0, 0, 0)
        error, message = want.type, str(want.value).replace("'j1'", "'%s'" % names[position])
    with pytest.raises(error) as got:
        fn(*args, basis="nonsense")  # the momenta are checked first
    assert str(got.value) == message


@pytest.mark.parametrize("block, scalar", [
    (lambda: tavrel.gaunt_array(5005, 5004, 10009), lambda: tavrel.gaunt(5005, 0, 5004, 0, 10009, 0)),
    (lambda: tavrel.clebsch_gordan_array(10010, 10010, 0),
     lambda: tavrel.clebsch_gordan(10010, 0, 10010, 0, 0, 0)),
    (lambda: tavrel.wigner3j_array(10010, 10010, 0),
     lambda: tavrel.wigner3j(10010, 10010, 0, 0, 0, 0)),
])
def test_momenta_beyond_the_limits_raise_the_scalar_functions_error(block, scalar):
    with pytest.raises(ValueError) as want:
        scalar()
    with pytest.raises(ValueError) as got:
        block()
    assert str(got.value) == str(want.value) and not hasattr(got.value, "index")


# --- the C functions ------------------------------------------------------------------


@pytest.fixture(scope="module")
def clib():
    import ctypes

    lib = ctypes.CDLL(tavrel.get_library())
    double_p = ctypes.POINTER(ctypes.c_double)
    for name in ("tavrel_wigner3j_block", "tavrel_clebsch_gordan_block",
                 "tavrel_wigner3j_block_to_real", "tavrel_clebsch_gordan_block_to_real"):
        getattr(lib, name).argtypes = [ctypes.c_int] * 3 + [double_p]
    return lib


def as_pointer(a):
    import ctypes

    return a.ctypes.data_as(ctypes.POINTER(ctypes.c_double)) if a is not None else None


@pytest.mark.parametrize("family", ["wigner3j", "clebsch_gordan"])
def test_the_c_functions_and_what_they_refuse(clib, family):
    fill = getattr(clib, "tavrel_%s_block" % family)
    to_real = getattr(clib, "tavrel_%s_block_to_real" % family)
    out = np.full((3, 3, 5), np.nan)
    assert fill(2, 2, 4, as_pointer(out)) == 0
    assert [bits(x) for x in out.ravel()] == [bits(x) for x in BLOCK[family](1, 1, 2).ravel()]
    assert to_real(2, 2, 4, as_pointer(out)) == 0
    assert np.array_equal(out, BLOCK[family](1, 1, 2, basis="real"))
    # A failed triangle is a block of zeros; bad momenta write nothing.
    zeros = np.full((3, 3, 9), np.nan)
    assert fill(2, 2, 8, as_pointer(zeros)) == 0 and not zeros.any()
    invalid = -1  # TAVREL_BATCH_INVALID
    untouched = np.full((2, 2, 2), 7.0)
    for call in (lambda: fill(-1, 1, 1, as_pointer(untouched)), lambda: fill(1, 1, 0, None),
                 lambda: to_real(1, 1, 2, as_pointer(untouched)),
                 lambda: to_real(2, -2, 2, as_pointer(untouched)), lambda: to_real(2, 2, 2, None)):
        assert call() == invalid
    assert (untouched == 7.0).all()


@pytest.mark.parametrize("basis", ["complex", "real"])
def test_a_block_beyond_the_memory_raises_at_once(basis):
    # 128 GB of float64 (2001 x 2001 x 4001), beyond any machine the suite
    # runs on; the check comes before any allocation or evaluation.
    with pytest.raises(MemoryError, match=r"^tavrel: the block of shape \(2001, 2001, 4001\) "
                                          r"needs [0-9.]+ GiB, more than the [0-9.]+ GiB of "
                                          r"memory this machine can spare$"):
        tavrel.clebsch_gordan_array(1000, 1000, 2000, basis=basis)
