"""The batch functions of the extension tavrel._tavrel, under the name the
package's array modules import them by."""

from ._tavrel import block, block_to_real, doubled, doubled_columns, evaluate, precision, row

__all__ = ["block", "block_to_real", "doubled", "doubled_columns", "evaluate", "precision", "row"]
