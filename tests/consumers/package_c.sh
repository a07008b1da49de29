#!/bin/sh
# Usage: package_c.sh PYTHON WORK_DIR
# Builds a C program against the library and header that PYTHON's installed
# tavrel package hands out, linked as a user would (-L... -ltavrel), and runs it.
set -eu
python=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
cc=${CC:-cc}

lib=$("$python" -c 'import tavrel; print(tavrel.get_library())')
include=$("$python" -c 'import tavrel; print(tavrel.get_include())')
libdir=$(dirname "$lib")
mkdir -p "$work"
"$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror -I"$include" "$here/package_app.c" \
    -o "$work/package_app" -L"$libdir" -ltavrel -lm -Wl,-rpath,"$libdir"
"$work/package_app"
