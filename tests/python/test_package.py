"""The installed package must hand out a loadable library and its header."""

import ctypes
import os
import re

import tavrel


class BigInt(ctypes.Structure):
    _fields_ = [
        ("words", ctypes.POINTER(ctypes.c_uint64)),
        ("len", ctypes.c_size_t),
        ("cap", ctypes.c_size_t),
    ]


def _lib():
    return ctypes.CDLL(tavrel.get_library())


def test_library_is_an_absolute_regular_file():
    path = tavrel.get_library()
    assert isinstance(path, str)
    assert os.path.isabs(path)
    # A wheel cannot be trusted to keep symlinks: the library must be the file itself.
    assert os.path.isfile(path) and not os.path.islink(path)


def test_library_loads_and_answers():
    lib = _lib()
    lib.tavrel_max_factorial_arg.restype = ctypes.c_int
    lib.tavrel_max_factorial_arg.argtypes = []
    assert lib.tavrel_max_factorial_arg() == 20020
    lib.bigint_words_for_factorial.restype = ctypes.c_size_t
    lib.bigint_words_for_factorial.argtypes = [ctypes.c_int]
    assert lib.bigint_words_for_factorial(20020) == 8046


def test_bigint_round_trip_through_ctypes():
    lib = _lib()
    ptr = ctypes.POINTER(BigInt)
    lib.bigint_init.argtypes = [ptr]
    lib.bigint_free.argtypes = [ptr]
    lib.bigint_set_u64.argtypes = [ptr, ctypes.c_uint64]
    lib.bigint_bit_length.argtypes = [ptr]
    lib.bigint_bit_length.restype = ctypes.c_int
    x = BigInt()
    lib.bigint_init(ctypes.byref(x))
    try:
        for value in (0, 1, 2**40 + 1, 2**64 - 1):
            lib.bigint_set_u64(ctypes.byref(x), value)
            assert lib.bigint_bit_length(ctypes.byref(x)) == value.bit_length()
            assert x.len == (1 if value else 0)
            if value:
                assert x.words[0] == value
    finally:
        lib.bigint_free(ctypes.byref(x))


def test_header_is_shipped_and_matches_version():
    include = tavrel.get_include()
    assert os.path.isabs(include)
    header = os.path.join(include, "tavrel.h")
    assert os.path.isfile(header)
    with open(header, encoding="utf-8") as f:
        text = f.read()
    parts = [
        re.search(r"#define TAVREL_VERSION_%s (\d+)" % name, text).group(1)
        for name in ("MAJOR", "MINOR", "PATCH")
    ]
    assert ".".join(parts) == tavrel.__version__
