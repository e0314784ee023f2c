#!/usr/bin/env bash
# Installs what is needed and checks Talmo:
#  1. one clang-14 build with AddressSanitizer, UndefinedBehaviorSanitizer and
#     libFuzzer's coverage instrumentation, with the lock annotations checked
#     (-Wthread-safety as errors); it serves the tests and the fuzzers;
#  2. every fuzzer in fuzz/, all of them within one time budget;
#  3. the whole test suite;
#  4. the threaded modules' tests in a second, smaller build with
#     ThreadSanitizer (only those modules and their tests are built).
#   TALMO_FUZZ_SECONDS  wall-clock seconds for all fuzzers together
#                       (default 120; 0 skips fuzzing)
#   TALMO_TSAN_TESTS    0 skips the ThreadSanitizer pass (default 1)
#   TALMO_JOBS          parallel jobs (default: the CPUs this process may use)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=${TALMO_JOBS:-$(nproc)}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp}

# Little debug information (line tables for the sanitizers' reports) keeps
# both compiling and running quick. Unoptimised code compiles about twice as
# fast under the sanitizers; the modules the tests spend their time in (HOT
# in cmake/Modules.cmake) are optimised lightly so that the tests run quick.
clang_build=(-G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
  -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS_DEBUG=-O0 -g1" "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1"
  -DTALMO_HOT_COMPILE_OPTIONS=-O1)

step() { echo "== $(date -u +%H:%M:%S) $*"; }

step "build (clang-14, ASan+UBSan, fuzzer coverage, thread-safety checks)"
# The tests' own files compile at -O0: with sanitizers, optimising them costs
# more time than it saves when they run. The benchmarks are only compiled
# here (never run), at -O0 too.
cmake -S . -B build/ci "${clang_build[@]}" -DTALMO_FUZZ=ON -DTALMO_TSAN=OFF -DTALMO_TEST_COMPILE_OPTIONS=-O0 \
  -DTALMO_BENCH_COMPILE_OPTIONS=-O0
cmake --build build/ci -j "$jobs"

fuzz_seconds=${TALMO_FUZZ_SECONDS:-120}
mapfile -t fuzzers < <(compgen -G "fuzz/*.cpp" | xargs -rn1 basename | sed 's/\.cpp$//' | sort)
if [ "$fuzz_seconds" != 0 ] && ((${#fuzzers[@]})); then
  # Each fuzzer gets its share of the budget on one CPU; as many run at once
  # as there are jobs, so that all of them end within the budget.
  per=$((fuzz_seconds * jobs / ${#fuzzers[@]}))
  ((per < 10)) && per=10
  step "fuzzing ${#fuzzers[@]} targets, ${per}s each, $jobs at a time"
  failed=()
  run_fuzzer() {
    local name=$1 corpus=build/ci/corpus/$1 seeds=()
    mkdir -p "$corpus"
    [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    ./build/ci/fuzz/fuzz_"$name" -max_total_time="$per" -print_final_stats=1 \
      -artifact_prefix="build/ci/$name-" "$corpus" "${seeds[@]}" >"build/ci/fuzz-$name.log" 2>&1
  }
  declare -A running=()
  for name in "${fuzzers[@]}"; do
    while ((${#running[@]} >= jobs)); do
      for pid in "${!running[@]}"; do
        if ! kill -0 "$pid" 2>/dev/null; then
          wait "$pid" || failed+=("${running[$pid]}")
          unset "running[$pid]"
        fi
      done
      ((${#running[@]} >= jobs)) && sleep 1
    done
    run_fuzzer "$name" &
    running[$!]=$name
  done
  for pid in "${!running[@]}"; do
    wait "$pid" || failed+=("${running[$pid]}")
  done
  if ((${#failed[@]})); then
    for name in "${failed[@]}"; do
      echo "--- fuzz_$name"
      tail -n 60 "build/ci/fuzz-$name.log"
    done
    echo "a fuzzer found a fault: ${failed[*]}"
    exit 1
  fi
  echo "fuzzers ran clean"
fi

step "tests"
(cd build/ci && ctest --output-on-failure -j "$jobs" --timeout 300)

# The modules with threads of their own, under ThreadSanitizer. talmo-tool is
# left out (it would bring the protocol layers into this build): the few tests
# that run it skip themselves here and run in the build above.
if [ "${TALMO_TSAN_TESTS:-1}" != 0 ]; then
  threaded=(platform/sync platform/thread platform/net framework/core framework/connections
            framework/connections/configured framework/configuration
            framework/services framework/management framework/mq framework/database
            audio/jitter audio/devices audio/engine zup p2p kernel/session calls voipapi)
  # The session kernel's tests log on to the local test service.
  targets=(talmo-testservice)
  for m in "${threaded[@]}"; do targets+=("talmo_${m//\//_}_tests"); done
  step "ThreadSanitizer build of ${threaded[*]}"
  cmake -S . -B build/tsan "${clang_build[@]}" -DTALMO_TSAN=ON -DTALMO_FUZZ=OFF -DTALMO_SANITIZE=OFF \
    -DTALMO_BENCH=OFF -DTALMO_TEST_COMPILE_OPTIONS=-O0
  cmake --build build/tsan -j "$jobs" --target "${targets[@]}"
  step "ThreadSanitizer tests"
  labels=$(IFS='|'; echo "${threaded[*]}")
  # talmo.* tests need the program, which this build leaves out.
  (cd build/tsan && ctest --output-on-failure -j "$jobs" --timeout 600 -L "^($labels)\$" -E '^talmo\.')
fi
step "done"
