# Types of the extension module; the doc strings hold the details.
from collections.abc import Mapping, Sequence
from fractions import Fraction
from typing import Any, Literal, Optional, Union

from typing_extensions import Buffer

# Each j and m: an int, or a float or Fraction for half-integers.
_Half = Union[int, float, Fraction]
_Precision = Optional[Literal["float", "double"]]
_Rounding = Optional[Literal["fixed", "nearest"]]
_Kind = Literal["momentum", "projection", "degree", "order"]

__version__: str

# Each coefficient's parameters in order, as (name, kind) pairs.
FAMILIES: Mapping[str, tuple[tuple[str, _Kind], ...]]
# The conversion rules of the numbers: how far twice a float may be from an
# integer, and the range of the doubled ints.
HALF_INT_TOLERANCE: float
DOUBLED_MIN: int
DOUBLED_MAX: int

def wigner3j(
    j1: _Half, j2: _Half, j3: _Half, m1: _Half, m2: _Half, m3: _Half, precision: _Precision = ..., rounding: _Rounding = ...
) -> float: ...
def wigner6j(
    j1: _Half, j2: _Half, j3: _Half, j4: _Half, j5: _Half, j6: _Half, precision: _Precision = ..., rounding: _Rounding = ...
) -> float: ...
def wigner9j(
    j11: _Half,
    j12: _Half,
    j13: _Half,
    j21: _Half,
    j22: _Half,
    j23: _Half,
    j31: _Half,
    j32: _Half,
    j33: _Half,
    precision: _Precision = ...,
    rounding: _Rounding = ...,
    *,
    threads: int | None = ...,
) -> float: ...
def clebsch_gordan(
    j1: _Half, m1: _Half, j2: _Half, m2: _Half, J: _Half, M: _Half, precision: _Precision = ..., rounding: _Rounding = ...
) -> float: ...
def racah_w(
    j1: _Half, j2: _Half, J: _Half, j3: _Half, j12: _Half, j23: _Half, precision: _Precision = ..., rounding: _Rounding = ...
) -> float: ...
def fano_x(
    j1: _Half,
    j2: _Half,
    j12: _Half,
    j3: _Half,
    j4: _Half,
    j34: _Half,
    j13: _Half,
    j24: _Half,
    J: _Half,
    precision: _Precision = ...,
    rounding: _Rounding = ...,
) -> float: ...
def gaunt(
    l1: _Half, m1: _Half, l2: _Half, m2: _Half, l3: _Half, m3: _Half, precision: _Precision = ..., rounding: _Rounding = ...
) -> float: ...
def gaunt_real(
    l1: _Half, m1: _Half, l2: _Half, m2: _Half, l3: _Half, m3: _Half, precision: _Precision = ..., rounding: _Rounding = ...
) -> float: ...
def real_ylm_in_complex_ylm(l: int, precision: _Precision = ...) -> list[list[complex]]: ...

_Family = Literal[
    "wigner3j",
    "wigner6j",
    "wigner9j",
    "clebsch_gordan",
    "racah_w",
    "fano_x",
    "gaunt",
    "gaunt_real",
]

def evaluate(
    family: _Family, args: Buffer, out: Buffer, threads: int = 0, rounding: _Rounding = ...
) -> None: ...
def doubled(values: Sequence[_Half], name: str, out: Buffer) -> None: ...
def precision(value: Optional[str], /) -> Literal["float", "double"]: ...
def exact_fields(name: str, /, *values: _Half) -> tuple[int, ...]: ...
def doubled_columns(
    values: tuple[Optional[Buffer], ...], names: tuple[str, ...], args: Buffer
) -> None: ...
def block(
    family: Literal["wigner3j", "clebsch_gordan"], tj1: int, tj2: int, tj3: int, out: Buffer, /
) -> None: ...
def block_to_real(
    family: Literal["wigner3j", "clebsch_gordan"], tl1: int, tl2: int, tl3: int, block: Buffer, /
) -> None: ...
def row(
    family: Literal["wigner3j", "clebsch_gordan", "wigner6j", "gaunt", "gaunt_real"],
    args: tuple[_Half, ...],
    precision: _Precision = ...,
    rounding: _Rounding = ...,
) -> tuple[Union[int, float], Any]: ...
