#!/bin/bash
# Builds the documentation site into docs/_build/html, then runs every
# example on it (the doctest builder, over the same parsed pages).  Warnings
# are errors; a failing example fails the build.  The tavrel package must be
# installed in $PYTHON (default python3), with Sphinx, MyST and matplotlib
# (tools/install_deps.sh installs them).
set -euo pipefail

docs=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
python=${PYTHON:-python3}
if [ -e "$python" ]; then
    # A path: made absolute, its link (a venv's python) kept.
    python=$(cd "$(dirname "$python")" && pwd)/$(basename "$python")
fi
out=$docs/_build
jobs=${TAVREL_DOCS_JOBS:-4}

# From a directory of its own, so that the tavrel imported is the installed one.
cd "$docs"
if ! "$python" -c 'import tavrel' 2>/dev/null; then
    echo "docs: $python cannot import tavrel: install the package first (pip install .)" >&2
    exit 1
fi
# Always from scratch: the pages show what the installed library computes now.
rm -rf "$out"
"$python" -m sphinx -W --keep-going -q -j "$jobs" -b html -d "$out/doctrees" . "$out/html"
"$python" -m sphinx -W --keep-going -q -b doctest -d "$out/doctrees" . "$out/doctest"
echo "docs: $out/html/index.html"
