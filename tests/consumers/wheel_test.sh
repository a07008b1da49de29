#!/bin/sh
# Usage: wheel_test.sh WHEEL WORK_DIR
# Installs WHEEL into a fresh venv of its own (no system site-packages, no
# index, no compiler reachable), runs its tavrel command, and builds and runs
# C and C++ programs against the headers and library it bundles.
set -eu
wheel=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
python=${PYTHON:-python3}

rm -rf "$work"
"$python" -m venv "$work/venv"
# A wheel installs by unpacking: any attempt to build would find no compiler.
CC=false CXX=false "$work/venv/bin/python" -m pip install --disable-pip-version-check \
    --no-index --only-binary=:all: "$wheel" </dev/null

# (1/2 1/2 1; 1/2 -1/2 0) = 1/sqrt(6), to within a few units in the last place.
got=$(cd "$work" && ./venv/bin/tavrel wigner3j 1/2 1/2 1 1/2 -1/2 0)
if ! "$python" -c 'import math, sys; v = float(sys.argv[1]); w = 1 / math.sqrt(6)
sys.exit(abs(v - w) > 4 * math.ulp(w))' "$got"; then
    echo "the wheel's tavrel command printed '$got', want 1/sqrt(6)" >&2
    exit 1
fi
echo "the wheel's tavrel command: $got"

sh "$here/package_consumers.sh" "$work/venv/bin/python" "$work/programs"
