#!/bin/bash
# Builds everything and runs every suite; exits non-zero on any failure.
# TAVREL_SANITIZE=address,undefined (or thread) adds a sanitized native run
# in its own build directory.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)
python=${PYTHON:-python3}

bash tools/install_deps.sh

native() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTAVREL_WERROR=ON -DTAVREL_BUILD_TESTS=ON "$@"
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs"
}

echo "== native suites"
native build/test

if [ -n "${TAVREL_SANITIZE:-}" ]; then
    echo "== native suites under -fsanitize=$TAVREL_SANITIZE"
    native "build/sanitize-${TAVREL_SANITIZE//,/-}" -DTAVREL_SANITIZE="$TAVREL_SANITIZE"
fi

echo "== python package"
venv=build/venv
if [ ! -x "$venv/bin/python" ]; then
    # System site-packages supply pytest, hypothesis and scikit-build-core.
    "$python" -m venv --system-site-packages "$venv"
fi
"$venv/bin/python" -m pip install --disable-pip-version-check --no-build-isolation \
    --no-deps --force-reinstall . </dev/null

# pytest exits 5 when it collects nothing; that, like any non-zero, fails.
# The repo root holds no tavrel/ directory, so the import is the installed one.
"$venv/bin/python" -m pytest -p no:cacheprovider "$root/tests/python"

echo "== type stubs"
# From a directory of its own, so that the installed tavrel is the one
# checked (not python/tavrel) and mypy's cache lands under build/.
mkdir -p build/stubtest
(cd build/stubtest && "$root/$venv/bin/python" -m mypy.stubtest tavrel._tavrel)
