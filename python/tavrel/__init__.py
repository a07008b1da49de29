"""tavrel: exact angular-momentum coupling coefficients.

Wigner 3j/6j/9j symbols and their relatives are computed exactly, in
prime-factorised and big-integer arithmetic, and rounded only once at the
end.  The package ships the C library; get_library() and get_include() say
where it and its header are, e.g. for ctypes or for compiling against it.
"""

import os

__version__ = "0.9.0"

__all__ = ["__version__", "get_include", "get_library"]

_HERE = os.path.dirname(os.path.abspath(__file__))


def get_library():
    """Absolute path of the bundled shared library libtavrel.so."""
    return os.path.join(_HERE, "lib", "libtavrel.so")


def get_include():
    """Directory holding the C header tavrel.h."""
    return os.path.join(_HERE, "include")
