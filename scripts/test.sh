#!/usr/bin/env bash
# Installs what is needed and checks Talmo:
#  0. a clang-format dry run over every C++ file (the tree keeps one format);
#  1. one clang-14 build with AddressSanitizer and UndefinedBehaviorSanitizer,
#     libFuzzer's coverage instrumentation in the modules the fuzzers feed,
#     and the lock annotations checked (-Wthread-safety as errors); it serves
#     the tests and the fuzzers (its benchmarks, which no test runs, compile
#     beside step 3 at the idle priority);
#  2. every fuzzer in fuzz/ over its kept corpus (fuzz/corpus/NAME), then a
#     fixed number of runs from a fixed seed: the same inputs for a given
#     tree on every machine (scripts/fuzz-merge.sh fuzzes longer and grows
#     the corpora);
#  3. the whole test suite (one CPU-bound test more at a time than there are
#     jobs, and up to three end-to-end runs of the program beside them);
#  4. the threaded modules' tests in a second, smaller build with
#     ThreadSanitizer (only those modules and their tests are built; the
#     build runs beside step 3 at the idle priority).
#   TALMO_FUZZ_RUNS     runs of each fuzzer after its corpus (default 2000,
#                       about 25 s for all of them on two CPUs;
#                       0 skips fuzzing)
#   TALMO_FUZZ_SEED     the fuzzers' seed (default 1)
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

step "format (clang-format, a dry run over every C++ file)"
# The whole tree keeps one format: a file that clang-format would change
# fails the run, naming the file and the line.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.cpp' '*.h' | xargs -0 -n 64 -P "$jobs" clang-format --dry-run -Werror
else
  find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 -n 64 -P "$jobs" clang-format --dry-run -Werror
fi

step "build (clang-14, ASan+UBSan, fuzzer coverage, thread-safety checks)"
# The tests' own files compile at -O0: with sanitizers, optimising them costs
# more time than it saves when they run. They carry no debug information
# (their failures name file and line themselves) and no UBSan checks (the
# code under test keeps them): that halves their compile time. The
# benchmarks are only compiled here (never run), at -O0 and without debug
# information, beside the tests (step 3) at the idle priority, as the
# ThreadSanitizer build is.
test_options="-O0;-g0;-fno-sanitize=undefined"
# The modules' library files and the test programs' files compile in
# batches of sixteen: a third less time for the user interface's, whose
# files share heavy headers, and an eighth less for the tests'.
cmake -S . -B build/ci "${clang_build[@]}" -DTALMO_FUZZ=ON -DTALMO_TSAN=OFF "-DTALMO_TEST_COMPILE_OPTIONS=$test_options" \
  "-DTALMO_BENCH_COMPILE_OPTIONS=-O0;-g0" -DTALMO_BENCH_APART=ON -DTALMO_UNITY_BATCH_SIZE=16 -DTALMO_UNITY_LIBRARY_BATCH_SIZE=16
cmake --build build/ci -j "$jobs"

fuzz_runs=${TALMO_FUZZ_RUNS:-2000}
fuzz_seed=${TALMO_FUZZ_SEED:-1}
mapfile -t fuzzers < <(compgen -G "fuzz/*.cpp" | xargs -rn1 basename | sed 's/\.cpp$//' | sort)
if [ "$fuzz_runs" != 0 ] && ((${#fuzzers[@]})); then
  # Each fuzzer first runs every input of its kept corpus, then $fuzz_runs
  # inputs mutated from them with a fixed seed. What it finds goes to a
  # folder emptied first and the corpus is not read again while it runs
  # (-reload=0), so that nothing but the tree decides what it tries; the
  # address space is laid out the same every time (setarch -R), as the
  # coverage of code that orders or hashes addresses follows it. The newly
  # covered functions are not named (naming them starts a symbolizer). As
  # many run at once as there are jobs.
  step "fuzzing ${#fuzzers[@]} targets: their corpora, then $fuzz_runs runs each from seed $fuzz_seed, $jobs at a time"
  fixed_layout=()
  setarch -R true 2>/dev/null && fixed_layout=(setarch -R)
  failed=()
  run_fuzzer() {
    local name=$1 scratch=build/ci/fuzz-found/$1 seeds=()
    rm -rf "$scratch"
    mkdir -p "$scratch"
    [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    "${fixed_layout[@]}" ./build/ci/fuzz/fuzz_"$name" -seed="$fuzz_seed" -runs="$fuzz_runs" -reload=0 \
      -print_funcs=0 -print_final_stats=1 -artifact_prefix="build/ci/$name-" "$scratch" "${seeds[@]}" >"build/ci/fuzz-$name.log" 2>&1
  }
  declare -A running=()
  # Waits for one fuzzer to end and notes whether it failed.
  reap() {
    local pid=
    if wait -n -p pid; then :; else failed+=("${running[$pid]}"); fi
    unset "running[$pid]"
  }
  for name in "${fuzzers[@]}"; do
    while ((${#running[@]} >= jobs)); do reap; done
    run_fuzzer "$name" &
    running[$!]=$name
  done
  while ((${#running[@]})); do reap; done
  if ((${#failed[@]})); then
    for name in "${failed[@]}"; do
      echo "--- fuzz_$name"
      tail -n 60 "build/ci/fuzz-$name.log"
    done
    echo "a fuzzer found a fault: ${failed[*]} (its input: build/ci/<name>-crash-*; keep it in fuzz/corpus/<name>/ with the mend)"
    exit 1
  fi
  echo "fuzzers ran clean"
fi

# The modules with threads of their own, under ThreadSanitizer, in a second
# build, without line tables (its reports name the functions; a tenth less
# to compile). talmo-tool is left out (it would bring the protocol layers into
# this build): the few tests that run it skip themselves there and run in
# the build above.
# What compiles beside the suite takes what the tests leave of the CPUs: at
# the idle priority, it takes a CPU only while no test wants it (the tests
# spend much of their time waiting for windows, peers and sounds). Each
# build runs in a process group of its own, so that a failed suite can stop
# it whole.
idle=(nice -n 19)
chrt --idle 0 true 2>/dev/null && idle=(chrt --idle 0)
step "the benchmarks' build, beside the tests (build/bench-build.log)"
setsid "${idle[@]}" cmake --build build/ci -j "$jobs" --target benchmarks >build/bench-build.log 2>&1 &
bench_build=$!
tsan=${TALMO_TSAN_TESTS:-1}
if [ "$tsan" != 0 ]; then
  threaded=(platform/sync platform/thread platform/net framework/core framework/connections
            framework/services framework/mq framework/database
            audio/jitter audio/devices audio/engine zup p2p kernel/session calls voipapi
            contacts contacts/files audio/sounds chat)
  # The session kernel's tests log on to the local test service.
  targets=(talmo-testservice)
  for m in "${threaded[@]}"; do targets+=("talmo_${m//\//_}_tests"); done
  tsan_build_all() {
    cmake -S . -B build/tsan "${clang_build[@]}" "-DCMAKE_C_FLAGS_DEBUG=-O0 -g0" "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g0" -DTALMO_TSAN=ON -DTALMO_FUZZ=OFF -DTALMO_SANITIZE=OFF \
      -DTALMO_BENCH=OFF "-DTALMO_TEST_COMPILE_OPTIONS=-O0;-g0" -DTALMO_UNITY_BATCH_SIZE=16 \
      -DTALMO_UNITY_LIBRARY_BATCH_SIZE=16 &&
      cmake --build build/tsan -j "$jobs" --target "${targets[@]}"
  }
  step "ThreadSanitizer build of ${threaded[*]}, beside the tests (build/tsan-build.log)"
  setsid "${idle[@]}" bash -c "$(declare -p clang_build targets jobs); $(declare -f tsan_build_all); tsan_build_all" \
    >build/tsan-build.log 2>&1 &
  tsan_build=$!
fi

step "tests"
# One CPU-bound test more at a time than there are jobs (two slots of
# "cpus" each; tests that mostly wait take one, two to a CPU): the CPU-bound
# tests wait too now and then (for their peers, threads and files), and on
# few CPUs they would otherwise be the last to end. Beside them up to three
# end-to-end runs of the program on a display (its three queues) and two
# other runs of it (the two "programs" slots): those mostly wait; see
# talmo_test_resources in cmake/TalmoModules.cmake.
printf '{"version": {"major": 1, "minor": 0}, "local": [{"cpus": [{"id": "0", "slots": %d}], "programs": [{"id": "0", "slots": 2}]}]}\n' \
  "$((2 * jobs + 2))" >build/ci/test-resources.json
suite=0
(cd build/ci && ctest --output-on-failure -j "$((2 * jobs + 7))" --resource-spec-file test-resources.json --timeout 300) ||
  suite=$?
if [ "$suite" != 0 ]; then
  kill -- -"$bench_build" 2>/dev/null
  [ "$tsan" != 0 ] && kill -- -"$tsan_build" 2>/dev/null
  exit "$suite"
fi
step "the benchmarks' build, to its end"
if ! wait "$bench_build"; then
  tail -n 80 build/bench-build.log
  echo "the benchmarks' build failed (build/bench-build.log)"
  exit 1
fi

if [ "$tsan" != 0 ]; then
  step "ThreadSanitizer build, to its end"
  if ! wait "$tsan_build"; then
    tail -n 80 build/tsan-build.log
    echo "the ThreadSanitizer build failed (build/tsan-build.log)"
    exit 1
  fi
  step "ThreadSanitizer tests"
  labels=$(IFS='|'; echo "${threaded[*]}")
  # talmo.* tests need the program, which this build leaves out. Two at a
  # time for each job, and at least six more than there are jobs: under
  # ThreadSanitizer these tests spend about half their time waiting (for
  # their threads, peers and sounds), and a few long ones would otherwise
  # end alone on few CPUs.
  tsan_jobs=$((2 * jobs > jobs + 6 ? 2 * jobs : jobs + 6))
  (cd build/tsan && ctest --output-on-failure -j "$tsan_jobs" --timeout 600 -L "^($labels)\$" -E '^talmo\.')
fi
step "done"
