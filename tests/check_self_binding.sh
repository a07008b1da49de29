#!/bin/sh
# Usage: check_self_binding.sh LIBRARY
# No dynamic relocation of LIBRARY may name a symbol LIBRARY itself
# defines: each would let a program's definition of that name (its own
# g_primes or xmalloc) take the place of the library's inside it.
set -eu
lib=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [ ! -f "$lib" ]; then
    echo "no such library: $lib" >&2
    exit 1
fi

nm -D --defined-only --format=posix "$lib" | awk '{ name = $1; sub(/@.*/, "", name); print name }' |
    LC_ALL=C sort -u >"$tmp/defined"
# readelf -r rows: offset, info, type, symbol value, symbol name[@version] + addend.
readelf -rW "$lib" | awk '$1 ~ /^[0-9a-f]+$/ && NF >= 5 { name = $5; sub(/@.*/, "", name); print name }' |
    LC_ALL=C sort -u >"$tmp/relocated"

bound_outside=$(LC_ALL=C comm -12 "$tmp/defined" "$tmp/relocated")
if [ -n "$bound_outside" ]; then
    echo "relocations of $lib that name its own symbols:"
    echo "$bound_outside" | sed 's/^/  /'
    exit 1
fi
