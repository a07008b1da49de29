"""The batch functions of the extension tavrel._tavrel, under the name the
package's array modules import them by."""

from ._tavrel import doubled, evaluate, precision

__all__ = ["doubled", "evaluate", "precision"]
