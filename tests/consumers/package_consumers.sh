#!/bin/sh
# Usage: package_consumers.sh PYTHON WORK_DIR
# Builds C, C++ and Fortran programs against the headers, the Fortran module
# and the library that PYTHON's installed tavrel package hands out, linked as
# a user would (-L... -ltavrel), and runs them; the C++ limit messages must
# be Python's.
set -eu
python=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
cc=${CC:-cc}
cxx=${CXX:-c++}
fc=${FC:-gfortran}

lib=$("$python" -c 'import tavrel; print(tavrel.get_library())')
include=$("$python" -c 'import tavrel; print(tavrel.get_include())')
libdir=$(dirname "$lib")
link="-L$libdir -ltavrel -Wl,-rpath,$libdir"
mkdir -p "$work/fortran_modules"

# shellcheck disable=SC2086
"$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror -I"$include" "$here/package_app.c" \
    -o "$work/package_app" $link -lm
"$work/package_app"

# shellcheck disable=SC2086
"$cxx" -std=c++17 -Wall -Wextra -Wpedantic -Werror -I"$include" "$here/package_app.cpp" \
    -o "$work/package_app_cpp" $link
"$work/package_app_cpp" >"$work/cpp_messages"
"$python" - "$work/cpp_messages" <<'PY'
import sys

import tavrel

calls = [lambda: tavrel.wigner3j(6674, 6673, 6673, 0, 0, 0),
         lambda: tavrel.gaunt(10006, 0, 10006, 0, 0, 0)]
want = []
for call in calls:
    try:
        call()
        want.append("(nothing raised)")
    except ValueError as e:
        want.append(str(e))
with open(sys.argv[1], encoding="utf-8") as f:
    got = f.read().splitlines()
if got != want:
    sys.exit("C++ limit messages %r differ from Python's %r" % (got, want))
print("C++ program against the package's headers ok, with Python's limit messages")
PY

# shellcheck disable=SC2086
"$fc" -std=f2008 -Wall -Wextra -Werror -J "$work/fortran_modules" "$include/tavrel.f90" \
    "$here/fortran_test.f90" -o "$work/fortran_test" $link
"$work/fortran_test"
