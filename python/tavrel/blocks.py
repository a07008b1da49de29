"""Dense blocks of coefficients: every projection of three angular momenta.

clebsch_gordan_array(j1, j2, J), wigner3j_array(j1, j2, j3) and
gaunt_array(l1, l2, l3) return numpy arrays of shape (2j1+1, 2j2+1, 2j3+1),
each axis ordered m = -j ... j, so that element [m1 + j1, m2 + j2, m3 + j3]
is the coefficient with those projections, with the scalar function's bits.
The Clebsch-Gordan and 3j blocks of small momenta are formed by the
library's block algorithm, which shares the triangle factor and the
factorial rows among all elements; larger blocks, and the Gaunt blocks, by
one batch evaluation (on every core) of the tuples the selection rule on the
projections allows (M = m1 + m2, m1 + m2 + m3 = 0).  The other elements are
0.0, which is what the scalar functions return for them.

basis='real' expresses a block in the real harmonics of gaunt_real: with U
the matrix of real_ylm_in_complex_ylm(l), S_l,a = sum over c of U[a, c]
Y_l^c, and each block is transformed on its three axes as the coefficient
transforms; see each function.  Each real harmonic mixes only the
projections m and -m, so a block is transformed on each set of elements
(+-m1, +-m2, +-m3) by itself.  The real basis needs integer angular
momenta.  Every real-basis block is a real float64 array: when l1 + l2 + l3
is odd the transformed Clebsch-Gordan and 3j blocks are purely imaginary,
and are returned multiplied by the one fixed phase -i.

rounding='nearest' evaluates the coefficients correctly rounded, as the
scalar functions' keyword does, through the batch functions; a real-basis
Clebsch-Gordan or 3j block is then the transform of those, rounded again by
the transform's arithmetic, and a real-basis Gaunt block holds correctly
rounded gaunt_real values.

A block larger than the memory the machine can spare (what it has
available, less a sixteenth of its memory) raises MemoryError before
anything is allocated.

numpy is imported on the first call, so that importing tavrel never needs it.
"""

from array import array

from . import _batch
from ._tavrel import DOUBLED_MAX
from .batch import _require_memory

__all__ = ["clebsch_gordan_array", "gaunt_array", "wigner3j_array"]


def _doubled(value, name):
    # A plain int whose double fits, the common case, is doubled here.
    if type(value) is int and 0 <= value <= DOUBLED_MAX // 2:
        return 2 * value
    out = array("i", [0])
    _batch.doubled([value], name, out)
    if out[0] < 0:
        raise ValueError("tavrel: '%s' must be non-negative" % name)
    return out[0]


def _parse(values, names, basis):
    doubled = [_doubled(values[0], names[0]), _doubled(values[1], names[1]),
               _doubled(values[2], names[2])]
    if not isinstance(basis, str) or basis not in ("complex", "real"):
        raise ValueError("tavrel: basis must be 'complex' or 'real'")
    if basis == "real" and any(t % 2 for t in doubled):
        raise ValueError("tavrel: the real basis needs integer angular momenta")
    return doubled


# Blocks whose largest factorial, (j1 + j2 + j3 + 1)!, lies below this are
# formed in one call, by the library's block algorithm; larger ones element
# by element through the batch functions, over every core, interruptibly.
_ONE_CALL_FACTORIALS = 128


def _block(np, family, tj, third, order, rounding):
    """The block of one family over the doubled momenta tj, through the
    batch functions.

    third(tm1, tm2) lists the arrays of doubled third projections to
    evaluate for the first two; order(tj, [tm1, tm2, tm3]) the arguments
    of the family in its order."""
    # One tuple of the smallest projections first: the limits depend on the
    # momenta alone, so a block beyond them raises before it is allocated.
    # The batch below still checks every tuple.
    tm1, tm2 = tj[0] % 2, -(tj[1] % 2)
    probe = [order(tj, [tm1, tm2, int(third(np.array([tm1]), np.array([tm2]))[0][0])])]
    _batch_into(family, np.array(probe, np.int32), np.empty(1, np.float64), rounding)
    shape = _allocatable(tj)
    n1, n2, n3 = shape
    i, k = (x.ravel() for x in np.meshgrid(np.arange(n1), np.arange(n2), indexing="ij"))
    tm1, tm2 = 2 * i - tj[0], 2 * k - tj[1]
    flat = []
    for tm3 in third(tm1, tm2):
        c2 = tm3 + tj[2]  # twice the index, odd when the projection does not exist
        fits = (c2 >= 0) & (c2 <= 2 * tj[2]) & (c2 % 2 == 0)
        flat.append((i[fits] * n2 + k[fits]) * n3 + c2[fits] // 2)
    flat = np.unique(np.concatenate(flat))
    out = np.zeros(shape, np.float64)
    if flat.size == 0:
        return out
    a, b, c = np.unravel_index(flat, shape)
    columns = order(tj, [2 * a - tj[0], 2 * b - tj[1], 2 * c - tj[2]])
    args = np.empty(a.shape + (len(columns),), np.int32)
    for n, x in enumerate(columns):
        args[:, n] = x
    values = np.empty(a.shape, np.float64)
    _batch_into(family, args, values, rounding)
    out.reshape(-1)[flat] = values
    return out


def _allocatable(tj):
    """The shape of the block of the doubled momenta tj, after a check that
    it and the work of making it fit the memory available."""
    shape = (tj[0] + 1, tj[1] + 1, tj[2] + 1)
    # The block, and some 64 bytes of indices and arguments per pair (m1, m2).
    _require_memory(8 * shape[0] * shape[1] * shape[2] + 64 * shape[0] * shape[1],
                    "the block of shape %s", shape)
    return shape


def _coupling_block(np, family, tj, basis, third, order, rounding):
    """A 3j or Clebsch-Gordan block: in one call while it is small (the
    scalar functions' fixed rounding), through the batch functions
    otherwise; then in the real basis if asked."""
    small = (tj[0] + tj[1] + tj[2]) // 2 + 1 < _ONE_CALL_FACTORIALS
    if small and isinstance(rounding, str) and rounding == "fixed":
        out = np.empty(_allocatable(tj), np.float64)
        _batch.block(family, *tj, out)
    else:
        out = _block(np, family, tj, third, order, rounding)
    if basis == "real":
        _batch.block_to_real(family, *tj, out)
    return out


# The third projections of the first two (see _block), and the arguments
# in the families' orders: (j1, m1, j2, m2, j3, m3), or the 3j's columns.
def _cg_third(tm1, tm2):
    return [tm1 + tm2]


def _opposite_third(tm1, tm2):
    return [-tm1 - tm2]


def _pairs(tj, tm):
    return (tj[0], tm[0], tj[1], tm[1], tj[2], tm[2])


def _columns(tj, tm):
    return (tj[0], tj[1], tj[2], tm[0], tm[1], tm[2])


def _batch_into(family, args, out, rounding):
    try:
        _batch.evaluate(family, args, out, 0, rounding=rounding)
    except ValueError as e:
        # The index names a row of this module's own list, not an element.
        raise ValueError(str(e)) from None


def clebsch_gordan_array(j1, j2, J, basis="complex", rounding="fixed"):
    """All Clebsch-Gordan coefficients of j1 and j2 coupled to J.

    Returns the array C of shape (2j1+1, 2j2+1, 2J+1) with
    C[m1 + j1, m2 + j2, M + J] = <j1 m1; j2 m2 | J M>, equal element by
    element to tavrel.clebsch_gordan; zero unless J is in the triangle of
    j1 and j2.

    basis='real' (integer j1, j2, J) gives the coupling of real harmonics,
    a float64 array C_R: with p = (j1 + j2 + J) mod 2, the real combination
    S_J,c = sum over M of U_J[c, M] |J M> of the coupled states
    |J M> = sum of C[m1, m2, M] Y_j1^m1 Y_j2^m2 is

        S_J,c = i^p sum over a, b of C_R[a, b, c] S_j1,a S_j2,b,
        C_R[a, b, c] = (-i)^p sum of conj(U_j1[a, m1]) conj(U_j2[b, m2])
                       U_J[c, M] C[m1, m2, M],

    conjugated on the two coupled axes because Y = U^H S there.  The sum is
    real when j1 + j2 + J is even; when it is odd every coupled state is i
    times a real function (the coupled |1 0> of two vectors is i (r1 x r2)_z
    up to a factor) and the sum purely imaginary, so the one fixed phase -i
    makes it real.  Either way C_R, reshaped to ((2j1+1)(2j2+1), 2J+1), has
    orthonormal columns.  It is computed in double precision from the
    complex block's rounded coefficients (tavrel_clebsch_gordan_block_to_real
    of the C library).
    """
    import numpy as np

    tj = _parse((j1, j2, J), ("j1", "j2", "J"), basis)
    return _coupling_block(np, "clebsch_gordan", tj, basis, _cg_third, _pairs, rounding)


def wigner3j_array(j1, j2, j3, basis="complex", rounding="fixed"):
    """All Wigner 3j symbols of j1, j2 and j3.

    Returns the array W of shape (2j1+1, 2j2+1, 2j3+1) with
    W[m1 + j1, m2 + j2, m3 + j3] = (j1 j2 j3; m1 m2 m3), equal element by
    element to tavrel.wigner3j.

    basis='real' (integer j1, j2, j3) gives the symbol as a trilinear form
    evaluated on real harmonics, as integrals of three harmonics transform,
    a float64 array W_R: with p = (j1 + j2 + j3) mod 2,

        W_R[a, b, c] = (-i)^p sum of U_j1[a, m1] U_j2[b, m2] U_j3[c, m3]
                       W[m1, m2, m3],

    no factor conjugated, so that gaunt_array(l1, l2, l3, 'real') is
    sqrt((2l1+1)(2l2+1)(2l3+1)/(4 pi)) (l1 l2 l3; 0 0 0) W_R.  The sum is
    real when j1 + j2 + j3 is even and purely imaginary when it is odd; the
    one fixed phase -i makes it real.  Computed in double precision from
    the complex block's rounded symbols.
    """
    import numpy as np

    tj = _parse((j1, j2, j3), ("j1", "j2", "j3"), basis)
    return _coupling_block(np, "wigner3j", tj, basis, _opposite_third, _columns, rounding)


def gaunt_array(l1, l2, l3, basis="complex", rounding="fixed"):
    """All Gaunt coefficients of the degrees l1, l2 and l3.

    Returns the array G of shape (2l1+1, 2l2+1, 2l3+1) with
    G[m1 + l1, m2 + l2, m3 + l3] = tavrel.gaunt(l1, m1, l2, m2, l3, m3),
    the integral of Y_l1^m1 Y_l2^m2 Y_l3^m3.

    basis='real' gives the integrals of three real harmonics,
    G_R[a, b, c] = tavrel.gaunt_real(l1, a - l1, l2, b - l2, l3, c - l3),
    exact up to the final rounding like every gaunt_real value.  As the
    integral has no conjugate, this is

        G_R[a, b, c] = sum of U_l1[a, m1] U_l2[b, m2] U_l3[c, m3] G[m1, m2, m3]

    up to the rounding of that sum.  Both blocks are float64.
    """
    import numpy as np

    tl = _parse((l1, l2, l3), ("l1", "l2", "l3"), basis)
    if basis == "complex":
        return _block(np, "gaunt", tl, _opposite_third, _pairs, rounding)

    def third(a, b):
        # The azimuthal integral vanishes unless |m3| = |m1| + |m2| or ||m1| - |m2||.
        s, d = np.abs(a) + np.abs(b), np.abs(np.abs(a) - np.abs(b))
        return [s, -s, d, -d]

    return _block(np, "gaunt_real", tl, third, _pairs, rounding)
