#!/bin/bash
# Installs what the benchmarks need, builds tavrel and the native benchmark
# from this checkout, runs them and rewrites the results (see README.md).
#
#   bash bench/run.sh [--quick] [--only native,python,batch,smallj,largej,exact,rows] [--long]
#                     [main.py options]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
only=""
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
    case ${args[i]} in
        --only) only=${args[i + 1]:-} ;;
        --only=*) only=${args[i]#--only=} ;;
    esac
done
# What a run measures: every side and part, or those --only names.
wants() { [ -z "$only" ] || [[ ",$only," == *",$1,"* ]]; }
# The machine is shared: builds take at most six jobs.
jobs=$(nproc 2>/dev/null || echo 2)
if [ "$jobs" -gt 6 ]; then jobs=6; fi
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
python=${PYTHON:-python3}
venv=build/bench-venv
mkdir -p build/bench
log=build/bench/install.log

# Debian: Google Benchmark, GSL, and gfortran, which py3nj compiles with.
missing=()
for pkg in libbenchmark-dev libgsl-dev gfortran pkg-config; do
    dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "bench: apt-get install ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update </dev/null >>"$log" 2>&1
    apt-get install -y --no-install-recommends "${missing[@]}" </dev/null >>"$log" 2>&1 ||
        echo "bench: apt-get install failed, see $log"
fi

# The venv with the Python peers; a peer that will not install is left out
# and shows up as a failure in the results.
if [ ! -x "$venv/bin/python" ]; then
    "$python" -m venv "$venv"
fi
pip=("$venv/bin/python" -m pip install --disable-pip-version-check -q)
for pkg in numpy matplotlib scikit-build-core sympy pywigxjpf py3nj wigners pyshtools ducc0; do
    mod=${pkg//-/_}
    if ! "$venv/bin/python" -c "import $mod" >/dev/null 2>&1; then
        echo "bench: pip install $pkg"
        "${pip[@]}" "$pkg" </dev/null >>"$log" 2>&1 || echo "bench: $pkg did not install, see $log"
    fi
done

if wants python || wants batch || wants smallj || wants exact || wants rows; then
    # tavrel itself, rebuilt incrementally in a kept build directory.
    echo "bench: pip install . (tavrel)"
    "${pip[@]}" --no-build-isolation --no-deps --force-reinstall \
        -C build-dir=build/bench/py-build . </dev/null >>"$log" 2>&1 ||
        { echo "bench: installing tavrel failed, see $log"; exit 1; }
fi
if wants native || wants smallj || wants largej; then
    if [ ! -f build/bench/native/build.ninja ]; then
        cmake -S bench -B build/bench/native -G Ninja -DCMAKE_BUILD_TYPE=Release >>"$log"
    fi
    cmake --build build/bench/native -j "$jobs" >>"$log" ||
        { echo "bench: native build failed, see $log"; exit 1; }
fi

exec "$venv/bin/python" bench/py/main.py "$@"
