#!/bin/sh
# Usage: subproject_test.sh CMAKE SOURCE WORK_DIR GENERATOR CC CXX
# Builds tests/consumers/subproject against the checkout SOURCE through
# add_subdirectory and, when SOURCE is a git checkout, through FetchContent
# from it (its HEAD commit), and runs the programs.  The library is built
# unoptimised, which is enough for the consumers and quick to compile.
set -eu
cmake=$1
source=$2
work=$3
generator=$4
cc=$5
cxx=$6
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$work"
build() {
    via=$1
    shift
    echo "== tavrel through $via"
    "$cmake" -S "$here/subproject" -B "$work/$via" -G "$generator" -DCMAKE_BUILD_TYPE= \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
        -DTAVREL_VIA="$via" -DTAVREL_SOURCE="$source" "$@"
    "$cmake" --build "$work/$via" -j 6
    "$work/$via/consumer_c"
    "$work/$via/consumer_cpp"
}

build add_subdirectory
if head=$(git -C "$source" rev-parse HEAD 2>/dev/null); then
    build FetchContent -DTAVREL_GIT_TAG="$head"
else
    echo "$source is not a git checkout: FetchContent left out"
fi
