#!/bin/bash
# libFuzzer runs of the fuzz targets in tests/fuzz, built with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer in build/fuzz/.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]        fuzz each target SECONDS (60)
#   tools/fuzz.sh merge [SECONDS] [TARGET...]  fuzz, then minimise the
#                                              committed corpus together with
#                                              what was found back into it
#   tools/fuzz.sh build                        build only
#
# TARGET is bigint or coefficient (default both; they run side by side).
# Fuzzing works on a copy of tests/fuzz/corpus/TARGET in
# build/fuzz/corpus/TARGET, so the committed corpus changes only through
# merge.  A crash, leak or timeout leaves its input in
# build/fuzz/artifacts/TARGET/ and makes the script exit non-zero.
# Needs clang++ with its fuzzer and sanitizer runtimes (Debian: clang and
# libclang-rt-14-dev) and GMP (libgmp-dev) for the bigint target.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
out=build/fuzz
cxx=${CXX_FUZZ:-clang++}
jobs=$(nproc 2>/dev/null || echo 2)

mode=run
case ${1:-} in
    merge | build) mode=$1; shift ;;
esac
seconds=60
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(bigint coefficient)
for t in "${targets[@]}"; do
    case $t in
        bigint | coefficient) ;;
        *) echo "fuzz.sh: unknown target $t" >&2; exit 2 ;;
    esac
done

if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "fuzz.sh: $cxx not found (apt-get install clang libclang-rt-14-dev)" >&2
    exit 2
fi

san=(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
flags=(-std=c++20 -O1 -g -ffp-contract=off -Iinclude -Wall -Wextra -Wpedantic -Werror)

stale() { # stale OBJECT SOURCE...: the object is missing or older than a source
    local o=$1 s
    shift
    [ -e "$o" ] || return 0
    for s in "$@" include/tavrel.h include/tavrel_arithmetic.h tools/fuzz.sh; do
        [ "$s" -nt "$o" ] && return 0
    done
    return 1
}

# The library: every src/*.cpp with the same sanitizers and the fuzzer's
# coverage instrumentation, compiled in parallel.
build_lib() {
    mkdir -p "$out/obj"
    local pids=() s o p
    for s in src/*.cpp; do
        o="$out/obj/$(basename "$s" .cpp).o"
        if stale "$o" "$s" src/*.h; then
            "$cxx" "${flags[@]}" "${san[@]}" -fsanitize=fuzzer-no-link -DTAVREL_BUILDING -DTAVREL_CHECKS \
                -c "$s" -o "$o" &
            pids+=($!)
        fi
        while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 0.1; done
    done
    for p in "${pids[@]}"; do wait "$p"; done
}

build_target() {
    local t=$1 extra=()
    [ "$t" = bigint ] && extra=(-lgmp)
    local bin="$out/${t}_fuzz"
    if stale "$bin" "tests/fuzz/${t}_fuzz.cpp" "$out"/obj/*.o; then
        "$cxx" "${flags[@]}" "${san[@]}" -fsanitize=fuzzer "tests/fuzz/${t}_fuzz.cpp" \
            "$out"/obj/*.o -o "$bin" "${extra[@]}" -lm
    fi
}

max_len() {
    case $1 in
        bigint) echo 1024 ;;
        coefficient) echo 64 ;;
    esac
}

# fuzz TARGET: one libFuzzer process on the working copy of the corpus.
fuzz() {
    local t=$1
    local work="$out/corpus/$t" art="$out/artifacts/$t/" log="$out/$t.log"
    mkdir -p "$work" "$art"
    cp -n tests/fuzz/corpus/"$t"/* "$work"/ 2>/dev/null || true
    local rc=0
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$out/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -max_len="$(max_len "$t")" \
        -print_final_stats=1 -artifact_prefix="$art" "$work" >"$log" 2>&1 || rc=$?
    local runs cov
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    cov=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
    echo "$t: ${runs:-?} executions in ${seconds}s, ${cov:-no coverage line}, exit $rc"
    if [ "$rc" -ne 0 ]; then
        echo "$t: FAILED; log $log, inputs in $art:" >&2
        ls -1 "$art" >&2 || true
        grep -E 'ERROR|fuzz:|runtime error|SUMMARY' "$log" | head -20 >&2 || true
    fi
    return "$rc"
}

# merge TARGET: the committed corpus and the working one, minimised by
# coverage, become the committed corpus.
merge() {
    local t=$1 fresh="$out/merge/$t"
    rm -rf "$fresh"
    mkdir -p "$fresh" tests/fuzz/corpus/"$t"
    # A greedy set cover keeps every feature in a few hundred small files.
    "$out/${t}_fuzz" -set_cover_merge=1 -max_len="$(max_len "$t")" "$fresh" tests/fuzz/corpus/"$t" \
        "$out/corpus/$t" >"$out/$t.merge.log" 2>&1
    rm -f tests/fuzz/corpus/"$t"/*
    cp "$fresh"/* tests/fuzz/corpus/"$t"/
    echo "$t: committed corpus now $(ls tests/fuzz/corpus/"$t" | wc -l) inputs," \
        "$(cat tests/fuzz/corpus/"$t"/* | wc -c) bytes"
}

build_lib
for t in "${targets[@]}"; do build_target "$t"; done
[ "$mode" = build ] && exit 0

pids=()
for t in "${targets[@]}"; do
    fuzz "$t" &
    pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
[ "$status" -eq 0 ] || exit 1

if [ "$mode" = merge ]; then
    for t in "${targets[@]}"; do merge "$t"; done
fi
