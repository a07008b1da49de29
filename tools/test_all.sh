#!/bin/bash
# Builds everything and runs every suite; exits non-zero on any failure.
# Besides the plain native and Python suites it runs the native suites under
# AddressSanitizer and UndefinedBehaviorSanitizer and the threading suite
# under ThreadSanitizer, each in its own build directory; TAVREL_QUICK=1
# leaves the sanitized runs out and fuzzes 5 s per target instead of 60 for a
# fast local check (TAVREL_FUZZ_SECONDS sets either).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)
python=${PYTHON:-python3}

bash tools/install_deps.sh

# native DIR [CTEST-ARGS...] [-- CMAKE-ARGS...]
native() {
    local dir=$1 ctest_args=() cmake_args=()
    shift
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do ctest_args+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    cmake_args=("$@")
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTAVREL_WERROR=ON -DTAVREL_BUILD_TESTS=ON "${cmake_args[@]}"
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" "${ctest_args[@]}"
}

echo "== native suites"
native build/test

fuzz_seconds=${TAVREL_FUZZ_SECONDS:-$([ "${TAVREL_QUICK:-0}" = 1 ] && echo 5 || echo 60)}
echo "== fuzzing, $fuzz_seconds s per target"
bash tools/fuzz.sh "$fuzz_seconds"

if [ "${TAVREL_QUICK:-0}" != 1 ]; then
    echo "== native suites under AddressSanitizer and UndefinedBehaviorSanitizer"
    native build/sanitize-address-undefined -- -DTAVREL_SANITIZE=address,undefined
    echo "== threading, batch and stopped-call suites under ThreadSanitizer"
    native build/sanitize-thread -R '^(threads|batch|calls)_test\.' -- -DTAVREL_SANITIZE=thread
fi

echo "== python package"
venv=build/venv
if [ ! -x "$venv/bin/python" ]; then
    # System site-packages supply pytest, numpy and scikit-build-core.
    "$python" -m venv --system-site-packages "$venv"
fi
"$venv/bin/python" -m pip install --disable-pip-version-check --no-build-isolation \
    --no-deps --force-reinstall . </dev/null

# pytest exits 5 when it collects nothing; that, like any non-zero, fails.
# The repo root holds no tavrel/ directory, so the import is the installed one.
"$venv/bin/python" -m pytest -p no:cacheprovider "$root/tests/python"

echo "== C, C++ and Fortran programs against the package's headers and library"
sh tests/consumers/package_consumers.sh "$venv/bin/python" build/consumers/package

echo "== the manylinux wheel, installed into a fresh venv"
wheel=$(PYTHON=$python bash tools/build_wheel.sh)
sh tests/consumers/wheel_test.sh "$wheel" build/consumers/wheel

echo "== differential suite and digest on the wide exponent vectors alone"
# Small symbols normally never reach the wide form: a library built with the
# compact bound at 0 sends every symbol there, and must give the same bits.
# The same build widens the bounds of the rounded functions' bounded path by
# 64 bits, so that their retries and exact fallback decide most large values.
cmake -S . -B build/wide -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_WERROR=ON \
    -DTAVREL_BUILD_TESTS=ON -DTAVREL_COMPACT_FACTORIALS=0 -DTAVREL_BOUNDED_TEST_SLACK=64
cmake --build build/wide -j "$jobs" --target tavrel tavrel_digest bounded_test
cmp <(build/test/tavrel_digest) <(build/wide/tavrel_digest)
cmp <(build/test/tavrel_digest --large) <(build/wide/tavrel_digest --large)
build/wide/tests/native/bounded_test
# The plain interpreter loads TAVREL_LIBRARY, as long as no tavrel package
# of its own would take precedence.
if "$python" -c "import tavrel" 2>/dev/null; then
    echo "$python imports a tavrel package: it cannot test build/wide" >&2
    exit 1
fi
TAVREL_LIBRARY="$root/build/wide/libtavrel.so" TAVREL_TEST_SCALE=${TAVREL_WIDE_SCALE:-0.25} \
    "$python" -m pytest -p no:cacheprovider -q "$root/tests/python/test_differential.py"

echo "== documentation site, its examples run"
PYTHON="$venv/bin/python" bash docs/build.sh

if [ -n "${TAVREL_TEST_LONG:-}" ]; then
    echo "== differential test, a million cases"
    "$venv/bin/python" "$root/tests/python/differential_long.py" --jobs "$jobs"
fi

echo "== type stubs"
# From a directory of its own, so that the installed tavrel is the one
# checked (not python/tavrel) and mypy's cache lands under build/.
mkdir -p build/stubtest
(cd build/stubtest && "$root/$venv/bin/python" -m mypy.stubtest tavrel._tavrel tavrel._batch)
