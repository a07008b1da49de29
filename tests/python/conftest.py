"""ctypes bindings of libtavrel and the fixtures the Python suites share.

The library comes from the installed package (tavrel.get_library()), or,
when the package is not importable, from the path in TAVREL_LIBRARY.

TAVREL_TEST_SEED fixes the random seed (default: a fresh one per session,
shown in the report header and beside every failure); TAVREL_TEST_SCALE
multiplies the number of random cases (default 1).
"""

import ctypes
import math
import os
import random
import re
import struct
import zlib
from fractions import Fraction

import pytest

# --- the C types ---------------------------------------------------------

c_u64 = ctypes.c_uint64
c_i32 = ctypes.c_int32
c_int = ctypes.c_int
c_size = ctypes.c_size_t

NPRIMES = 2263
PRIME_SIEVE_LIMIT = 20011
MAX_FACTORIAL_ARG = 20020


class bigint_t(ctypes.Structure):
    _fields_ = [("words", ctypes.POINTER(c_u64)), ("len", c_size), ("cap", c_size)]


class bigint_ws_t(ctypes.Structure):
    _fields_ = [
        ("prod", bigint_t),
        ("pow_acc", bigint_t),
        ("pow_base", bigint_t),
        ("kar_scratch", bigint_t),
    ]


class pfrac_t(ctypes.Structure):
    _fields_ = [("exps", ctypes.POINTER(c_i32)), ("len", c_i32)]


class tavrel_exact_t(ctypes.Structure):
    _fields_ = [
        ("sum", bigint_t),
        ("sum_sign", c_int),
        ("num", bigint_t),
        ("den", bigint_t),
        ("sqrt_num", bigint_t),
        ("sqrt_den", bigint_t),
        ("phase", c_int),
        ("is_zero", c_int),
    ]


class tavrel_scratch_t(ctypes.Structure):
    _fields_ = [
        ("ws", bigint_ws_t),
        ("tmp", bigint_t * 10),
        ("pf", pfrac_t * 2),
        ("lcm", ctypes.POINTER(c_i32) * 4),
        ("lcm_len", c_int * 4),
        ("terms", ctypes.POINTER(pfrac_t)),
        ("terms_cap", c_int),
        ("exact", tavrel_exact_t),
    ]


class c_longdouble_raw(ctypes.c_longdouble):
    """A subclass, so that ctypes hands back the object with its raw bytes
    instead of converting the result to a (53-bit) Python float."""


P_BIG = ctypes.POINTER(bigint_t)
P_WS = ctypes.POINTER(bigint_ws_t)
P_PF = ctypes.POINTER(pfrac_t)
P_EX = ctypes.POINTER(tavrel_exact_t)
P_SC = ctypes.POINTER(tavrel_scratch_t)
P_INT = ctypes.POINTER(c_int)
P_U64 = ctypes.POINTER(c_u64)
LD = c_longdouble_raw

# name: (restype, argtypes)
PROTOTYPES = {
    "xmalloc": (ctypes.c_void_p, [c_size]),
    "xcalloc": (ctypes.c_void_p, [c_size, c_size]),
    "xrealloc": (ctypes.c_void_p, [ctypes.c_void_p, c_size]),
    "xalloc_set_test_failure_countdown": (None, [ctypes.c_int64]),
    "bigint_init": (None, [P_BIG]),
    "bigint_free": (None, [P_BIG]),
    "bigint_reserve": (None, [P_BIG, c_size]),
    "bigint_set_zero": (None, [P_BIG]),
    "bigint_is_zero": (c_int, [P_BIG]),
    "bigint_set_u64": (None, [P_BIG, c_u64]),
    "bigint_copy": (None, [P_BIG, P_BIG]),
    "bigint_cmp": (c_int, [P_BIG, P_BIG]),
    "bigint_add": (None, [P_BIG, P_BIG, P_BIG]),
    "bigint_sub_signed": (c_int, [P_BIG, P_BIG, P_BIG]),
    "bigint_mul_u64": (None, [P_BIG, P_BIG, c_u64]),
    "bigint_div_u64": (None, [P_BIG, P_BIG, c_u64]),
    "bigint_div_u64_exact": (None, [P_BIG, P_BIG, c_u64]),
    "bigint_div_prime_pow": (None, [P_BIG, c_u64, c_int]),
    "bigint_bit_length": (c_int, [P_BIG]),
    "bigint_mul": (None, [P_BIG, P_BIG, P_BIG]),
    "bigint_mul_ws": (None, [P_BIG, P_BIG, P_BIG, P_WS]),
    "bigint_mul_prime_pow": (None, [P_BIG, c_u64, c_int]),
    "bigint_mul_prime_pow_ws": (None, [P_BIG, c_u64, c_int, P_WS]),
    "bigint_ws_init": (None, [P_WS]),
    "bigint_ws_free": (None, [P_WS]),
    "bigint_ws_reserve": (None, [P_WS, c_size]),
    "bigint_words_for_factorial": (c_size, [c_int]),
    "bigint_to_float": (ctypes.c_float, [P_BIG]),
    "bigint_to_double": (ctypes.c_double, [P_BIG]),
    "bigint_to_long_double": (LD, [P_BIG]),
    "bigint_frexpf": (ctypes.c_float, [P_BIG, P_INT]),
    "bigint_frexp": (ctypes.c_double, [P_BIG, P_INT]),
    "bigint_frexpl": (LD, [P_BIG, P_INT]),
    "tavrel_max_factorial_arg": (c_int, []),
    "legendre_valuation": (c_int, [c_int, c_int]),
    "tavrel_factorial_cache_fill": (None, [c_int]),
    "tavrel_factorial_cache_release": (None, []),
    "pfrac_init": (None, [P_PF]),
    "pfrac_free": (None, [P_PF]),
    "pfrac_zero": (None, [P_PF]),
    "pfrac_copy": (None, [P_PF, P_PF]),
    "pfrac_mul_factorial": (None, [P_PF, c_int]),
    "pfrac_div_factorial": (None, [P_PF, c_int]),
    "pfrac_mul_int": (None, [P_PF, c_int]),
    "pfrac_to_sqrt_rational_ws": (None, [P_PF, P_BIG, P_BIG, P_BIG, P_BIG, P_WS]),
    "pfrac_to_sqrt_rational": (None, [P_PF, P_BIG, P_BIG, P_BIG, P_BIG]),
    "pfrac_mul_pow_into_acc": (None, [P_BIG, P_U64, c_u64, c_int, P_WS]),
    "pfrac_lcm_scaled_product": (None, [P_BIG, P_INT, P_INT, c_int, c_int, P_WS]),
    "pfrac_bigint_mul_prime_pow_array": (None, [P_BIG, P_INT, c_int, P_WS]),
    "tavrel_exact_init": (None, [P_EX]),
    "tavrel_exact_reset": (None, [P_EX]),
    "tavrel_exact_free": (None, [P_EX]),
    "tavrel_exact_mul_sqrt_int": (None, [P_EX, c_int]),
    "tavrel_exact_to_float": (ctypes.c_float, [P_EX]),
    "tavrel_exact_to_double": (ctypes.c_double, [P_EX]),
    "tavrel_exact_to_long_double": (LD, [P_EX]),
    "tavrel_scratch_acquire": (P_SC, []),
    "tavrel_scratch_relinquish": (None, [P_SC]),
    "tavrel_scratch_release": (None, []),
    "tavrel_scratch_lcm_clear": (None, [P_SC, c_int]),
    "tavrel_scratch_lcm_dirty": (None, [P_SC, c_int, c_int]),
    "tavrel_scratch_terms_reserve": (None, [P_SC, c_int]),
    "tavrel_warmup_to": (None, [c_int]),
    "tavrel_thread_local_scratch_available": (c_int, []),
    "tavrel_thread_cleanup": (None, []),
}



def _families():
    """The extension's table of the coefficients, {name: ((param, kind), ...)},
    or None when the package cannot be imported."""
    try:
        from tavrel._tavrel import FAMILIES
    except ImportError:
        return None
    return dict(FAMILIES)


def table_of_families():
    """src/families.inc, the one table of the families in the source tree:
    {name: (params, kinds, threads)}, the params doubled as C names them
    (tj1), the kinds its letters (J, M, L, O), threads whether the family
    has its _threads forms."""
    table = os.path.join(os.path.dirname(__file__), "..", "..", "src", "families.inc")
    with open(table, encoding="utf-8") as f:
        text = re.sub(r"//[^\n]*", "", f.read())
    found = {}
    for m in re.finditer(r"TAVREL_FAMILY\((\w+),\s*(\d+),\s*\(([^)]*)\),\s*\(([^)]*)\),"
                         r"\s*\d+,\s*([01])\)", text):
        params, kinds = ([x.strip() for x in m.group(i).split(",")] for i in (3, 4))
        assert len(params) == len(kinds) == int(m.group(2)), m.group(1)
        found[m.group(1)] = (tuple(params), tuple(kinds), m.group(5) == "1")
    return found


def for_every_family(table):
    """table, a test's data keyed by family name, once its keys are the
    families of src/families.inc: a family left out (or one gone from the
    table) fails the module's collection instead of going untested."""
    families = set(table_of_families())
    missing, extra = sorted(families - set(table)), sorted(set(table) - families)
    assert not missing and not extra, f"families missing: {missing}, not in the table: {extra}"
    return table


def _arities_from_table():
    """{name: arity} of the coefficients, for a library tested without its
    package."""
    return {name: len(params) for name, (params, _, _) in table_of_families().items()}


FAMILIES = _families()
# The Python parameter names of each coefficient, in the order it takes them,
# and the kind of each (momentum, projection, degree, order).
PARAMS = {n: tuple(p for p, _ in ps) for n, ps in (FAMILIES or {}).items()}
KINDS = {n: tuple(k for _, k in ps) for n, ps in (FAMILIES or {}).items()}

# The coefficient families: (name, arity).  Each has float, double and long
# double functions and the two int bounds on its arguments.
COEFFICIENTS = ({n: len(p) for n, p in PARAMS.items()} if FAMILIES is not None
                else _arities_from_table())
for _name, _n in COEFFICIENTS.items():
    _ints = [ctypes.c_int] * _n
    for _suffix, _restype in (("_f", ctypes.c_float), ("", ctypes.c_double), ("_l", LD),
                              ("_max_factorial", ctypes.c_int),
                              ("_exceeds_limits", ctypes.c_int)):
        PROTOTYPES[_name + _suffix] = (_restype, _ints)
    if _name.startswith("wigner"):
        PROTOTYPES[_name + "_exact"] = (None, _ints + [P_EX])
for _suffix, _ctype in (("_f", ctypes.c_float), ("", ctypes.c_double), ("_l", ctypes.c_longdouble)):
    PROTOTYPES["tavrel_real_ylm_in_complex_ylm" + _suffix] = (
        None, [ctypes.c_int, ctypes.POINTER(_ctype)])

# name: ctypes type of the exported constant
DATA = {
    "g_primes": c_i32 * NPRIMES,
    "g_nprimes": c_i32,
    "g_pi_table": ctypes.c_uint16 * (PRIME_SIEVE_LIMIT + 1),
}


def library_path():
    """Where the library under test is, or a UsageError saying how to supply it."""
    try:
        import tavrel
    except ImportError:
        path = os.environ.get("TAVREL_LIBRARY")
        if not path:
            raise pytest.UsageError(
                "libtavrel not found: install the tavrel package (pip install .) "
                "or set TAVREL_LIBRARY=/path/to/libtavrel.so"
            )
        origin = "TAVREL_LIBRARY"
    else:
        path = tavrel.get_library()
        origin = "tavrel.get_library()"
    if not os.path.isfile(path):
        raise pytest.UsageError("libtavrel: %s names %r, which is not a file" % (origin, path))
    return path


_LIB = None


def load_library():
    """The library with every prototype declared and the constants attached
    as lib.data.<name>; loaded once per process."""
    global _LIB
    if _LIB is None:
        lib = ctypes.CDLL(library_path())
        missing = []
        for name, (restype, argtypes) in PROTOTYPES.items():
            try:
                fn = getattr(lib, name)
            except AttributeError:
                missing.append(name)
                continue
            fn.restype = restype
            fn.argtypes = argtypes

        class _Data:
            pass

        lib.data = _Data()
        for name, ctype in DATA.items():
            try:
                setattr(lib.data, name, ctype.in_dll(lib, name))
            except ValueError:
                missing.append(name)
        if missing:
            raise pytest.UsageError("libtavrel lacks exported symbols: " + ", ".join(missing))
        _LIB = lib
    return _LIB


# --- long double ---------------------------------------------------------


def long_double_to_fraction(v):
    """Exact value of a c_longdouble_raw (x87 extended, binary128 or binary64)."""
    raw = bytes(v)
    if LONG_DOUBLE_FORMAT == "x87":
        mant, se = struct.unpack_from("<QH", raw)
        sign, ex, frac_bits = se >> 15, se & 0x7FFF, 63
        special = ex == 0x7FFF and (mant & ((1 << 63) - 1) != 0)
    elif LONG_DOUBLE_FORMAT == "binary128":
        bits = int.from_bytes(raw[:16], "little")
        sign, ex, frac_bits = bits >> 127, (bits >> 112) & 0x7FFF, 112
        mant = bits & ((1 << 112) - 1)
        special = ex == 0x7FFF and mant != 0
        if ex:
            mant |= 1 << 112
    elif LONG_DOUBLE_FORMAT == "binary64":
        return to_fraction(struct.unpack_from("<d", raw)[0])
    else:
        raise AssertionError("unknown long double layout")
    if special:
        return NAN
    if ex == 0x7FFF:
        return NINF if sign else INF
    value = Fraction(mant) * Fraction(2) ** (max(ex, 1) - 16383 - frac_bits)
    return -value if sign else value


INF, NINF, NAN = float("inf"), float("-inf"), float("nan")


def signbit(x):
    """The sign bit of a Python float or a c_longdouble_raw (for -0.0)."""
    if isinstance(x, ctypes.c_longdouble):
        raw = bytes(x)
        return bool(raw[{"x87": 9, "binary128": 15, "binary64": 7}[LONG_DOUBLE_FORMAT]] & 0x80)
    return math.copysign(1.0, x) < 0


def to_fraction(x):
    """Exact value of a Python float; inf and NaN stay floats."""
    if x != x or x in (INF, NINF):
        return x
    return Fraction(x)


def _long_double_format():
    one = bytes(ctypes.c_longdouble(1.0))
    if ctypes.sizeof(ctypes.c_longdouble) == 8:
        return "binary64"
    if one[:10] == bytes.fromhex("0000000000000080ff3f"):
        return "x87"
    if one[:16] == (0x3FFF << 112).to_bytes(16, "little"):
        return "binary128"
    return "unknown"


LONG_DOUBLE_FORMAT = _long_double_format()
# Significand bits of long double on this platform.
LD_BITS = {"x87": 64, "binary128": 113, "binary64": 53}[LONG_DOUBLE_FORMAT]
# The conversions round long double to 64 bits whatever its layout.
LONG_DOUBLE_EMAX = 1024 if LONG_DOUBLE_FORMAT == "binary64" else 16384


# --- random inputs -------------------------------------------------------

WORD = 64
MASK64 = (1 << 64) - 1

# Every way the random big integers are drawn; see TestRandom.bigint.
SHAPES = ("runs", "uniform", "words", "ones", "high_bit", "sparse")


class TestRandom(random.Random):
    """random.Random with the draws the suites need."""

    __test__ = False  # not a pytest class

    def bigint(self, words, shape=None):
        """A non-negative integer of exactly `words` 64-bit words (0 for 0 words).

        Shapes, as in CPython's test_long: long runs of 0 and 1 bits,
        uniform bits, whole words from {0, 1, all ones, top bit, random},
        all ones, a single high bit, a few scattered bits below the top one."""
        if words == 0:
            return 0
        shape = shape or self.choice(SHAPES)
        nbits = words * WORD
        if shape == "runs":
            value, have = 0, 0
            ones = True  # the top run is ones, so the length is exact
            while have < nbits:
                run = min(self.randint(1, 2 * WORD), nbits - have)
                value = (value << run) | (((1 << run) - 1) if ones else 0)
                have += run
                ones = self.random() < 0.5
            return value
        if shape == "uniform":
            return self.getrandbits(nbits) | (1 << (nbits - 1 - self.randrange(WORD)))
        if shape == "words":
            pool = (0, 1, MASK64, 1 << 63, None)
            value = 0
            for i in range(words):
                w = self.choice(pool)
                if w is None:
                    w = self.getrandbits(WORD)
                if i == words - 1 and w == 0:
                    w = MASK64 if self.random() < 0.5 else 1
                value |= w << (WORD * i)
            return value
        if shape == "ones":
            return (1 << nbits) - 1
        if shape == "high_bit":
            return 1 << (nbits - 1 - self.choice((0, 0, self.randrange(WORD))))
        if shape == "sparse":
            value = 1 << (nbits - 1 - self.randrange(WORD))
            for _ in range(self.randint(0, 4)):
                value |= 1 << self.randrange(nbits)
            return value
        raise ValueError(shape)

    def u64(self):
        """A 64-bit word, biased towards the edges."""
        kind = self.randrange(6)
        if kind == 0:
            return self.choice((1, 2, 3, MASK64, MASK64 - 1, 1 << 63, (1 << 63) - 1, 1 << 32))
        if kind == 1:
            return self.randint(1, 1000)
        if kind == 2:
            near = (1 << self.randrange(64)) + self.randint(-1, 1)
            return min(max(near, 1), MASK64)
        return self.getrandbits(64) or 1


# --- messages ------------------------------------------------------------


def show(v):
    """An integer short enough for a message: whole up to 8 words, else its
    size and its top and bottom words."""
    if not isinstance(v, int) or v.bit_length() <= 8 * WORD:
        return hex(v) if isinstance(v, int) else repr(v)
    n = (v.bit_length() + WORD - 1) // WORD
    top = v >> (WORD * (n - 2))
    return "<%d words: 0x%032x...%032x>" % (n, top, v & ((1 << 128) - 1))


def expect_equal(got, want, what):
    """assert got == want, saying what was computed and where they differ."""
    __tracebackhide__ = True  # the frame's arguments can be too long to print
    if got == want:
        return
    msg = "%s:\n  got  %s\n  want %s" % (what, show(got), show(want))
    if isinstance(got, int) and isinstance(want, int) and got >= 0 and want >= 0:
        diff = got ^ want
        low = (diff & -diff).bit_length() - 1
        msg += "\n  lowest differing bit %d (word %d), highest %d (word %d)" % (
            low, low // WORD, diff.bit_length() - 1, (diff.bit_length() - 1) // WORD)
    raise AssertionError(msg)


# --- the library's objects, with their teardown -------------------------


class BigInts:
    """bigint_t records owned by one test and freed at its end.

    Values are written through bigint_reserve and the words above len are
    filled with garbage: the library keeps stale words there and no
    operation may read them."""

    def __init__(self, lib, rng):
        self.lib = lib
        self.rng = rng
        self._owned = []

    def new(self, value=0, slack=None):
        x = bigint_t()
        self.lib.bigint_init(ctypes.byref(x))
        self._owned.append(x)
        self.set(x, value, slack)
        return x

    def set(self, x, value, slack=None):
        if value < 0:
            raise ValueError("bigint_t holds non-negative values")
        n = (value.bit_length() + WORD - 1) // WORD
        if slack is None:
            slack = self.rng.choice((0, 0, 1, 3, 9))
        if x.cap < n + slack:
            self.lib.bigint_reserve(ctypes.byref(x), n + slack)
        assert x.cap >= n + slack
        if x.cap:
            raw = value.to_bytes(8 * n, "little")
            garbage = self.rng.getrandbits(64 * (x.cap - n)).to_bytes(8 * (x.cap - n), "little")
            ctypes.memmove(x.words, raw + garbage, 8 * x.cap)
        x.len = n
        return x

    def get(self, x):
        """The value of x, after checking that it is normalised."""
        n = x.len
        assert n <= x.cap, "len %d exceeds cap %d" % (n, x.cap)
        if n == 0:
            return 0
        value = int.from_bytes(ctypes.string_at(x.words, 8 * n), "little")
        assert x.words[n - 1] != 0, "not normalised: top word of %d is zero" % n
        return value

    def free_all(self):
        for x in self._owned:
            self.lib.bigint_free(ctypes.byref(x))
        self._owned.clear()


class PFracs:
    """pfrac_t records owned by one test and freed at its end."""

    def __init__(self, lib):
        self.lib = lib
        self._owned = []

    def new(self, exps=()):
        f = pfrac_t()
        self.lib.pfrac_init(ctypes.byref(f))
        self._owned.append(f)
        self.set(f, exps)
        return f

    def set(self, f, exps, length=None):
        """Writes exps (padded with zeros to every prime) and sets len to
        `length`, by default one past the last non-zero exponent."""
        exps = list(exps)
        if len(exps) > NPRIMES:
            raise ValueError("more exponents than primes")
        full = exps + [0] * (NPRIMES - len(exps))
        ctypes.memmove(f.exps, (c_i32 * NPRIMES)(*full), 4 * NPRIMES)
        if length is None:
            length = max((i + 1 for i, e in enumerate(full) if e), default=0)
        f.len = length
        return f

    def get(self, f):
        """Every exponent of f (all NPRIMES of them) and its len."""
        return list((c_i32 * NPRIMES).from_address(ctypes.addressof(f.exps.contents))), f.len

    def free_all(self):
        for f in self._owned:
            self.lib.pfrac_free(ctypes.byref(f))
        self._owned.clear()


# --- seed and scale ------------------------------------------------------


def _base_seed():
    env = os.environ.get("TAVREL_TEST_SEED")
    if env:
        return int(env, 0)
    return int.from_bytes(os.urandom(4), "little")


BASE_SEED = _base_seed()
SCALE = float(os.environ.get("TAVREL_TEST_SCALE", "1"))


def scaled(n):
    """A default case count n, times TAVREL_TEST_SCALE, at least 1."""
    return max(1, int(round(n * SCALE)))


_SEED_KEY = pytest.StashKey()


def pytest_sessionstart(session):
    # Once, up front: a missing library stops the run with one clear line
    # instead of erroring every test.
    load_library()


def pytest_report_header(config):
    return "tavrel: TAVREL_TEST_SEED=%d TAVREL_TEST_SCALE=%g" % (BASE_SEED, SCALE)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    seed = item.stash.get(_SEED_KEY, None)
    if report.failed and seed is not None:
        report.sections.append(
            ("tavrel random seed",
             "rerun with TAVREL_TEST_SEED=%d TAVREL_TEST_SCALE=%g (test seed %d)"
             % (BASE_SEED, SCALE, seed))
        )


# --- fixtures ------------------------------------------------------------


@pytest.fixture(scope="session")
def lib():
    return load_library()


@pytest.fixture
def rng(request):
    """Random draws seeded from the session seed and the test's id, so a
    test's cases do not depend on which other tests run."""
    seed = (BASE_SEED * 1000003) ^ zlib.crc32(request.node.nodeid.encode())
    request.node.stash[_SEED_KEY] = seed
    return TestRandom(seed)


@pytest.fixture
def big(lib, rng):
    pool = BigInts(lib, rng)
    yield pool
    pool.free_all()


@pytest.fixture
def pfracs(lib):
    pool = PFracs(lib)
    yield pool
    pool.free_all()


@pytest.fixture
def ws(lib):
    w = bigint_ws_t()
    lib.bigint_ws_init(ctypes.byref(w))
    yield w
    lib.bigint_ws_free(ctypes.byref(w))


@pytest.fixture(scope="session")
def primes():
    """The primes up to PRIME_SIEVE_LIMIT, by a sieve written here."""
    return sieve(PRIME_SIEVE_LIMIT)


def sieve(limit):
    flags = bytearray([1]) * (limit + 1)
    flags[0:2] = b"\0\0"
    for n in range(2, int(limit ** 0.5) + 1):
        if flags[n]:
            flags[n * n :: n] = bytes(len(range(n * n, limit + 1, n)))
    return [n for n in range(limit + 1) if flags[n]]


def legendre(n, p):
    """Exponent of p in n!, by Legendre's sum of floor(n / p^k)."""
    s, pk = 0, p
    while pk <= n:
        s += n // pk
        pk *= p
    return s
