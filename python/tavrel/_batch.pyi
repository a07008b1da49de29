# Types of the batch extension module; the doc strings hold the details.
from collections.abc import Sequence
from typing import Literal, Optional

from typing_extensions import Buffer

from ._tavrel import _Half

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

def evaluate(family: _Family, args: Buffer, out: Buffer, threads: int = 0) -> None: ...
def doubled(values: Sequence[_Half], name: str, out: Buffer) -> None: ...
def precision(value: Optional[str], /) -> Literal["float", "double"]: ...
