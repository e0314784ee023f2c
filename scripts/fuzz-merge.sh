#!/bin/bash
# Grows the fuzzers' seed corpora kept in the repository, minimised.
#
#   scripts/fuzz-merge.sh [-b BUILD] [-t SECONDS] [-j JOBS] [-m MAX_LEN] [-d DIR] [NAME...]
#
# For each fuzzer NAME (fuzz/NAME.cpp; every one when none is named) it runs
# BUILD/fuzz/fuzz_NAME for SECONDS (default 300; 0 only merges) on a scratch
# folder with fuzz/corpus/NAME as seeds, then merges what the run found into
# fuzz/corpus/NAME with libFuzzer's -merge=1: of the new inputs only those
# that reach a branch the corpus does not reach yet are added (edges only, no
# hit counts, so the corpus stays at a few hundred small files). The files
# already there stay as they are: some are named seeds that tests read.
# Inputs longer than MAX_LEN (default 4096) are not kept. -d adds the inputs
# of DIR (a corpus that a longer run of one fuzzer left) to the merge.
#
# A crash stops the script with its input in fuzz/crashes/NAME/ (not kept in
# the repository): make it a regression test of the code it broke, fix the
# code, and run the script again.
#
# BUILD is a fuzz build (default build/fuzz):
#   CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DTALMO_FUZZ=ON -DTALMO_TESTS=OFF -DTALMO_BENCH=OFF
#   cmake --build build/fuzz -j4
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/fuzz
seconds=300
jobs=1
max_len=4096
extra=()
while getopts "b:t:j:m:d:" option; do
    case $option in
        b) build=$OPTARG ;;
        t) seconds=$OPTARG ;;
        j) jobs=$OPTARG ;;
        m) max_len=$OPTARG ;;
        d) extra+=("$OPTARG") ;;
        *) sed -n '2,/^set -e/p' "$0" | sed '$d' >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for source in fuzz/*.cpp; do names+=("$(basename "$source" .cpp)"); done
fi

# A corpus of more files than this is a sign of inputs too long or too
# random to minimise: said, not refused.
many=300
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for name in "${names[@]}"; do
    fuzzer=$build/fuzz/fuzz_$name
    corpus=fuzz/corpus/$name
    if [ ! -x "$fuzzer" ]; then
        echo "fuzz-merge: $fuzzer is not built" >&2
        exit 1
    fi
    mkdir -p "$corpus"
    found=$scratch/$name.found
    mkdir -p "$found"
    if [ "$seconds" -gt 0 ]; then
        crashes=fuzz/crashes/$name
        mkdir -p "$crashes"
        echo "fuzz-merge: $name: fuzzing for $seconds s"
        parallel=()
        [ "$jobs" -gt 1 ] && parallel=(-fork="$jobs")
        if ! "$fuzzer" -max_total_time="$seconds" -max_len="$max_len" "${parallel[@]}" \
            -artifact_prefix="$crashes/" "$found" "$corpus" >"$scratch/$name.log" 2>&1; then
            tail -n 40 "$scratch/$name.log" >&2
            echo "fuzz-merge: $name: the fuzzer failed; its input is in $crashes/" >&2
            exit 1
        fi
        rmdir "$crashes" 2>/dev/null || true
    fi
    before=$(find "$corpus" -type f | wc -l)
    "$fuzzer" -merge=1 -use_counters=0 -max_len="$max_len" "$corpus" "$found" "${extra[@]}" >"$scratch/$name.merge.log" 2>&1 || {
        tail -n 40 "$scratch/$name.merge.log" >&2
        echo "fuzz-merge: $name: the merge failed" >&2
        exit 1
    }
    after=$(find "$corpus" -type f | wc -l)
    echo "fuzz-merge: $name: $before files before, $after now ($(du -sh --apparent-size "$corpus" | cut -f1))"
    [ "$after" -le "$many" ] || echo "fuzz-merge: $name: more than $many files; consider a smaller -m" >&2
done
