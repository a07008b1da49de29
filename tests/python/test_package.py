"""The installed package must hand out a loadable library and its header."""

import ctypes
import importlib.metadata
import os
import re
import shutil
import subprocess

import pytest

import tavrel

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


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
    # tavrel.hpp and TAVREL_ARITHMETIC callers include the arithmetic layer's.
    assert os.path.isfile(os.path.join(include, "tavrel_arithmetic.h"))
    with open(header, encoding="utf-8") as f:
        text = f.read()
    parts = [
        re.search(r"#define TAVREL_VERSION_%s (\d+)" % name, text).group(1)
        for name in ("MAJOR", "MINOR", "PATCH")
    ]
    assert ".".join(parts) == tavrel.__version__
    # The package's metadata takes the version from the same source.
    assert importlib.metadata.version("tavrel") == tavrel.__version__


def _dynamic_symbols(path, *flags):
    out = subprocess.run(["nm", "-D", "--format=posix", *flags, path], check=True,
                         capture_output=True, text=True).stdout
    # Names only, without symbol versions; the linker's markers are not ours.
    names = {line.split()[0].split("@")[0] for line in out.splitlines() if line.strip()}
    return names - {"_init", "_fini", "_edata", "_end", "__bss_start"}


def _is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def _package_shared_objects():
    """The ELF files of the package, relative to its directory."""
    root = os.path.dirname(tavrel.__file__)
    paths = (os.path.join(d, f) for d, _, files in os.walk(root) for f in files)
    return sorted(os.path.relpath(p, root) for p in paths if _is_elf(p))


def _listed_library_symbols():
    with open(os.path.join(TESTS, "exported_symbols.txt"), encoding="utf-8") as f:
        return {s.strip() for s in f if s.strip() and not s.lstrip().startswith("#")}


@pytest.mark.skipif(shutil.which("nm") is None, reason="needs nm (binutils)")
def test_every_shared_object_exports_only_its_interface():
    root = os.path.dirname(tavrel.__file__)
    objects = _package_shared_objects()
    extension = [o for o in objects if o.startswith("_tavrel.")]
    library = os.path.relpath(tavrel.get_library(), root)
    assert objects == sorted(extension + [library])
    assert len(extension) == 1
    path = os.path.join(root, extension[0])
    assert _dynamic_symbols(path, "--defined-only") == {"PyInit__tavrel"}
    # The extension calls the library's functions, not copies of its own.
    assert {"wigner3j", "tavrel_wigner3j_batch"} <= _dynamic_symbols(path, "--undefined-only")
    assert _dynamic_symbols(tavrel.get_library(), "--defined-only") == _listed_library_symbols()


def test_one_copy_of_the_library_serves_python_and_c_callers():
    # Loaded by absolute path after the extension pulled it in, the library
    # is the same object, so its per-thread records serve both.
    tavrel.wigner3j(1, 1, 0, 0, 0, 0)
    _lib()
    with open("/proc/self/maps", encoding="utf-8") as f:
        mapped = {line.split()[-1] for line in f if "libtavrel" in line}
    assert mapped == {os.path.realpath(tavrel.get_library())}
