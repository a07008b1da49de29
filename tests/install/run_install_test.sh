#!/bin/sh
# Usage: run_install_test.sh CMAKE BUILD_DIR WORK_DIR CONSUMER_SRC CC GENERATOR [EXTRA_FLAGS [CXX]]
# Installs BUILD_DIR into WORK_DIR/prefix and builds the consumer against the
# install alone: its C and C++ programs through find_package(tavrel), and the
# C program once more through pkg-config.
set -eu
cmake=$1
build=$2
work=$3
consumer=$4
cc=$5
generator=$6
extra=${7:-}
cxx=${8:-c++}

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix

echo "== cmake --install into $prefix"
"$cmake" --install "$build" --prefix "$prefix"

libdir=$(dirname "$(find "$prefix" -name 'libtavrel.so' | head -n 1)")
pcdir=$(dirname "$(find "$prefix" -name 'tavrel.pc' | head -n 1)")
for f in "$libdir/libtavrel.so" "$pcdir/tavrel.pc" "$prefix/include/tavrel.h" \
    "$prefix/include/tavrel_arithmetic.h" "$prefix/include/tavrel.hpp" \
    "$prefix/include/tavrel.f90"; do
    if [ ! -e "$f" ]; then
        echo "install is missing $f" >&2
        exit 1
    fi
done
if find "$prefix" -name '*tavrel_core*' | grep -q .; then
    echo "the internal tavrel_core was installed" >&2
    exit 1
fi

echo "== find_package(tavrel) consumer"
"$cmake" -S "$consumer" -B "$work/cmake-build" -G "$generator" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_C_FLAGS="$extra" -DCMAKE_CXX_FLAGS="$extra" -DCMAKE_EXE_LINKER_FLAGS="$extra"
"$cmake" --build "$work/cmake-build"
"$work/cmake-build/tavrel_consumer"
"$work/cmake-build/tavrel_consumer_cpp"

echo "== pkg-config consumer"
if ! command -v pkg-config >/dev/null 2>&1; then
    echo "pkg-config is not installed (tools/install_deps.sh installs it)" >&2
    exit 1
fi
PKG_CONFIG_PATH=$pcdir
export PKG_CONFIG_PATH
flags=$(pkg-config --cflags --libs tavrel)
echo "pkg-config --cflags --libs tavrel: $flags"
# shellcheck disable=SC2086
"$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror $extra \
    "$consumer/main.c" -o "$work/pkgconfig_consumer" $flags
LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} "$work/pkgconfig_consumer"

echo "install consumer checks passed"
