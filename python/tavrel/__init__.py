"""tavrel: exact angular-momentum coupling coefficients.

Wigner 3j, 6j and 9j symbols, Clebsch-Gordan, Racah W and Fano X
coefficients, Gaunt coefficients over complex and real spherical harmonics,
and the real-to-complex harmonic basis matrix.  Every coefficient is
computed exactly, as a sign times a big-integer sum times the square root
of a rational built from factorials, and only then rounded.

Conventions
-----------
Arguments
    The Python functions take the values themselves: an int for integer
    values, a float such as 0.5 or a fractions.Fraction for half-integers;
    numpy numbers and one-element arrays count as the number they hold (a
    masked element raises ValueError; tavrel.batch masks its result).  A
    float counts as the half-integer h when twice it lies within 1e-9 of
    2h, so that 0.7 - 0.2 (0.49999999999999994) is 1/2, and so is
    0.5 + 1e-10; farther off, it raises ValueError.
    The C library (see get_library() and get_include()) takes every j and m
    doubled, as the int 2j or 2m, so that half-integers are exact; only the
    basis matrix takes the plain l.
Argument orders
    wigner3j(j1, j2, j3, m1, m2, m3): the top row, then the bottom row.
    wigner6j(j1, j2, j3, j4, j5, j6) is {j1 j2 j3; j4 j5 j6}.
    wigner9j(j11, ..., j33) lists {j11 j12 j13; j21 j22 j23; j31 j32 j33}
    row by row.  clebsch_gordan(j1, m1, j2, m2, J, M) is <j1 m1; j2 m2|J M>.
    racah_w(j1, j2, J, j3, j12, j23) is W(j1 j2 J j3; j12 j23).
    fano_x(j1, j2, j12, j3, j4, j34, j13, j24, J) is X(j1 j2 j12; j3 j4 j34;
    j13 j24 J).  gaunt and gaunt_real take one (l, m) pair per harmonic:
    (l1, m1, l2, m2, l3, m3).
Phases
    Spherical harmonics carry the Condon-Shortley phase, and Clebsch-Gordan
    coefficients follow the Condon-Shortley convention, so all are real:
    <j1 m1; j2 m2|J M> = (-1)**(j1 - j2 + M) sqrt(2J + 1) (j1 j2 J; m1 m2 -M).
    The 3j, 6j and 9j symbols are pure SU(2) objects without a phase
    convention of their own.
Real harmonics
    S_l,0 = Y_l^0; for m > 0 (cosine type) S_l,m = (Y_l^-m + (-1)**m Y_l^m)
    / sqrt(2); for m < 0 (sine type) S_l,m = i (Y_l^m - (-1)**|m| Y_l^-m)
    / sqrt(2).  gaunt_real integrates three of them, and
    real_ylm_in_complex_ylm(l) is the matrix U with S_l,m_r = sum over m_c
    of U[m_r + l][m_c + l] Y_l^m_c.  SymPy's real harmonics Znm differ by
    a sign: S_l,m = (-1)**m Znm(l, m) for m > 0, S_l,m = -Znm(l, m) for
    m < 0, and S_l,0 = Znm(l, 0).
Precision
    precision='double' (the default) returns the binary64 result;
    precision='float' returns a binary32 value as a Python float: the
    binary64 result rounded once more, or with rounding='nearest' the exact
    value rounded to binary32 (see Rounding).
Limits
    Factorials are held over a table of the primes up to 20011, so the
    largest factorial argument is 20020: a 3j symbol reaches j of about
    10009 (j1 + j2 + j3 + 1 <= 20020), a 6j or 9j symbol with all j equal
    reaches j = 5004, and the Gaunt coefficients need 2l + 1 <= 20011.
    Arguments beyond the table raise ValueError; arguments that violate a
    selection rule give 0.0.
Rounding
    Two roundings are offered, chosen by the keyword rounding of the
    scalar, batch and block functions (and --rounding on the command line):

    rounding='fixed' (the default) rounds the exact value by one fixed
    sequence of floating-point operations: each of its five integers is
    rounded to binary64, then they are combined by division, multiplication
    and one square root (the Gaunt coefficients are then divided by a
    rounded sqrt(pi)), and precision='float' rounds that binary64 result
    once more.  The bits are always the same for the same arguments, and
    within a few units in the last place of the correctly rounded value.
    Measured over a million random cases (tests/python/differential_long.py,
    seed 1), in units of the last place of the correctly rounded value, the
    worst were, in binary64: 3j 4, 6j 3, 9j 4, Clebsch-Gordan 4, Racah W 3,
    Fano X 4, Gaunt 5, real Gaunt 5 (the C library's float functions, which
    run the sequence in binary32: 4 for every family; its long double ones:
    3 or 4).  Python's precision='float', the binary64 result rounded once
    more, is at most one unit from the correctly rounded binary32 value.

    rounding='nearest' returns the exact value correctly rounded, to
    nearest with ties to even, in the precision asked for (binary32
    directly for precision='float').  Up to j of about 100 (and for the
    9j and Gaunt coefficients at every size) it costs what 'fixed' costs;
    beyond, the exact rounding of a long sum costs more: at j = 1000 about
    4 times 'fixed' for the 6j and 1.7 times for the 3j; at j = 5000, 6
    times for the 6j, 5 for the Racah W (j = 3000) and 3 for the 3j and
    Clebsch-Gordan coefficients.
    The C library has both for float, double and long double: <name>_f,
    <name> and <name>_l fixed, <name>_cr_f, <name>_cr and <name>_cr_l
    correctly rounded, and batch forms of each.

    >>> import tavrel
    >>> tavrel.wigner9j(1, 1, 0, 1, 1, 0, 0, 0, 0)
    0.33333333333333337
    >>> tavrel.wigner9j(1, 1, 0, 1, 1, 0, 0, 0, 0, rounding='nearest')
    0.3333333333333333

    Real-basis Clebsch-Gordan and 3j blocks transform the rounded values,
    so their arithmetic rounds again.  tavrel.exact returns the exact
    values themselves, with float() and decimal(digits) correctly rounded,
    and tavrel.sympy SymPy's exact expressions (at prec, their correctly
    rounded Floats); the command line prints the exact form with --exact
    and N correctly rounded digits with --digits N.
Arrays (numpy)
    tavrel.batch has every coefficient over broadcast arrays, with the
    scalar functions' bits; clebsch_gordan_array, wigner3j_array and
    gaunt_array give every projection of three momenta as one block, in
    the complex or the real basis; tavrel.rows every allowed j1 of a 3j
    or 6j symbol (every J of a Clebsch-Gordan coefficient, every l3 of a
    Gaunt coefficient) in one call.  numpy is needed only when they are
    called.
"""

import os

from ._tavrel import (
    __version__,
    clebsch_gordan,
    fano_x,
    gaunt,
    gaunt_real,
    racah_w,
    real_ylm_in_complex_ylm,
    wigner3j,
    wigner6j,
    wigner9j,
)
from . import exact
from .blocks import clebsch_gordan_array, gaunt_array, wigner3j_array

__all__ = [
    "__version__",
    "clebsch_gordan",
    "clebsch_gordan_array",
    "exact",
    "fano_x",
    "gaunt",
    "gaunt_array",
    "gaunt_real",
    "get_include",
    "get_library",
    "racah_w",
    "real_ylm_in_complex_ylm",
    "wigner3j",
    "wigner3j_array",
    "wigner6j",
    "wigner9j",
]

_HERE = os.path.dirname(os.path.abspath(__file__))


def get_library():
    """Absolute path of the bundled shared library libtavrel.so.0.

    Its directory also holds the linker name libtavrel.so, so that C code
    links against it with -L<that directory> -ltavrel.
    """
    return os.path.join(_HERE, "lib", "libtavrel.so.0")


def get_include():
    """Directory of the headers tavrel.h, tavrel_arithmetic.h (the arithmetic
    layer), tavrel.hpp (C++) and tavrel.f90 (Fortran)."""
    return os.path.join(_HERE, "include")
