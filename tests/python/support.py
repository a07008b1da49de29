"""Helpers shared by several test suites: the triangle rule, the bit
patterns of floats, and the exact fields of the library's coefficients."""

import ctypes
import struct

import oracle
from conftest import COEFFICIENTS, P_EX, BigInts, tavrel_exact_t


def triangle(a, b, c):
    """Doubled a, b, c form a triad: non-negative, even sum, triangle rule."""
    return min(a, b, c) >= 0 and abs(a - b) <= c <= a + b and (a + b + c) % 2 == 0


def bits(x):
    """The eight bytes of a double, so that -0.0 and 0.0 differ."""
    return struct.pack("<d", x)


FIELDS = ("sum", "num", "den", "sqrt_num", "sqrt_den")


class ExactFields:
    """A caller-owned tavrel_exact_t and the fields <family>_exact leaves in it."""

    def __init__(self, lib):
        self.lib = lib
        for family, arity in COEFFICIENTS.items():
            fn = getattr(lib, family + "_exact")
            fn.restype, fn.argtypes = None, [ctypes.c_int] * arity + [P_EX]
        self.exact = tavrel_exact_t()
        lib.tavrel_exact_init(ctypes.byref(self.exact))
        self._ints = BigInts(lib, None)

    def close(self):
        self.lib.tavrel_exact_free(ctypes.byref(self.exact))

    def fields(self, family, args):
        """Evaluate family(args) exactly: the five integers, the signs and is_zero."""
        getattr(self.lib, family + "_exact")(*args, ctypes.byref(self.exact))
        e = self.exact
        f = {k: self._ints.get(getattr(e, k)) for k in FIELDS}
        f.update(sum_sign=e.sum_sign, phase=e.phase, is_zero=e.is_zero)
        return f

    @staticmethod
    def value_of(f):
        """The fields' value as an oracle.BigRoot."""
        if f["is_zero"] or f["sum"] == 0:
            return oracle.BIG_ZERO
        return oracle.BigRoot(f["phase"] * f["sum_sign"], (f["sum"] * f["num"]) ** 2 * f["sqrt_num"],
                              f["den"] ** 2 * f["sqrt_den"])
