# The batch functions of tavrel._tavrel under their earlier module name.
from ._tavrel import block as block, block_to_real as block_to_real, doubled as doubled
from ._tavrel import doubled_columns as doubled_columns, evaluate as evaluate
from ._tavrel import precision as precision, row as row

__all__ = ["block", "block_to_real", "doubled", "doubled_columns", "evaluate", "precision", "row"]
