"""python -m tavrel: the tavrel command."""

import sys

from .cli import main

sys.exit(main())
