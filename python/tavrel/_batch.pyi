# The batch functions of tavrel._tavrel under their earlier module name.
from ._tavrel import doubled as doubled, evaluate as evaluate, precision as precision

__all__ = ["doubled", "evaluate", "precision"]
