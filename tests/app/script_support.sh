# Shared by the program's script tests (sourced after `root` names the test's
# temporary folder): child processes in `pids` are killed and the folder is
# removed at the end; `fail` prints the outputs and logs and ends the test;
# `wait_for FILE TEXT` waits up to 60 s for a line holding TEXT.
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  rm -rf "$root"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  for f in $(find "$root" -name '*.out' -o -name '*.err' -o -name '*.log' 2>/dev/null); do
    echo "--- $f"; cat "$f"; echo
  done
  exit 1
}

wait_for() {
  for _ in $(seq 600); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no \"$2\" in $1"
}
