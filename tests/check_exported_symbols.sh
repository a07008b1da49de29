#!/bin/sh
# Usage: check_exported_symbols.sh LIBRARY EXPECTED_LIST
# The dynamic symbol table of LIBRARY must name exactly the symbols in
# EXPECTED_LIST: a missing one breaks users, an extra one (a leaked helper,
# an instantiated std:: template) becomes ABI we never meant to promise.
set -eu
lib=$1
list=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [ ! -f "$lib" ]; then
    echo "no such library: $lib" >&2
    exit 1
fi

# POSIX format is "name type [value size]".  Every defined type counts,
# weak (W/V) and unique (u) included, since those are exported all the same.
# Symbol versions, if any, are stripped.  _init/_fini, the linker's section
# markers and AddressSanitizer's one-definition-rule indicators
# (__odr_asan.NAME, present only in instrumented builds) are not ours.
nm -D --defined-only --format=posix "$lib" >"$tmp/nm"
awk '{ name = $1; sub(/@.*/, "", name); print name }' "$tmp/nm" |
    grep -v -x -E '_init|_fini|_edata|_end|__bss_start|__odr_asan\..+' |
    LC_ALL=C sort -u >"$tmp/actual"
grep -v -E '^[[:space:]]*(#|$)' "$list" | LC_ALL=C sort -u >"$tmp/expected"

if [ ! -s "$tmp/expected" ]; then
    echo "expected-symbol list is empty: $list" >&2
    exit 1
fi

status=0
missing=$(LC_ALL=C comm -23 "$tmp/expected" "$tmp/actual")
extra=$(LC_ALL=C comm -13 "$tmp/expected" "$tmp/actual")
if [ -n "$missing" ]; then
    echo "not exported but listed:"
    echo "$missing" | sed 's/^/  /'
    status=1
fi
if [ -n "$extra" ]; then
    echo "exported but not listed:"
    for s in $extra; do
        line=$(awk -v s="$s" '{ n = $1; sub(/@.*/, "", n); if (n == s) print $2 }' "$tmp/nm" | head -n 1)
        printf '  %s (%s)' "$s" "$line"
        if command -v c++filt >/dev/null 2>&1; then
            printf '  %s' "$(echo "$s" | c++filt)"
        fi
        printf '\n'
    done
    status=1
fi
if [ $status -eq 0 ]; then
    echo "exported symbols match $(wc -l <"$tmp/expected") listed names"
fi
exit $status
