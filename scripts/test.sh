#!/usr/bin/env bash
# Installs what is needed, builds Talmo with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs the fuzzers for a bounded time and the
# whole test suite.
#   TALMO_FUZZ_SECONDS  seconds per fuzzer (default 60; 0 skips fuzzing)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALMO_SANITIZE=ON
cmake --build build/asan -j "$jobs"

fuzz_seconds=${TALMO_FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" != 0 ] && compgen -G "fuzz/*.cpp" >/dev/null; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTALMO_FUZZ=ON -DTALMO_TESTS=OFF -DTALMO_BENCH=OFF
  cmake --build build/fuzz -j "$jobs" --target $(cd fuzz && ls *.cpp | sed 's/^/fuzz_/; s/\.cpp$//')
  pids=()
  for src in fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    corpus=build/fuzz/corpus/$name
    mkdir -p "$corpus"
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
    echo "fuzzing $name for ${fuzz_seconds}s"
    ./build/fuzz/fuzz/fuzz_$name -max_total_time="$fuzz_seconds" -print_final_stats=1 "$corpus" \
      >"build/fuzz/$name.log" 2>&1 &
    pids+=($!)
  done
  failed=0
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  if [ "$failed" != 0 ]; then
    tail -n 60 build/fuzz/*.log
    echo "a fuzzer found a fault"
    exit 1
  fi
  echo "fuzzers ran clean"
fi

cd build/asan
ctest --output-on-failure -j "$jobs" --timeout 300
