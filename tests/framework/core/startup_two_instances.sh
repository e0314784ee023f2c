#!/usr/bin/env bash
# Two talmo processes with the same instance number: the second one sees the
# first, says so in its log, waits until the first has stopped, then starts.
# A third with another number is not held up. Every one shuts down cleanly.
#   usage: startup_two_instances.sh <path of talmo>
set -euo pipefail
talmo=$1
home=$(mktemp -d /tmp/talmo-instances-XXXXXX)
first=
second=
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null || true
  [ -n "$second" ] && kill "$second" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
export TALMO_HOME=$home
log="$home/.local/state/talmo/talmo[7].log"

fail() {
  echo "FAILED: $*"
  for f in "$home"/*.out "$log"; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
  exit 1
}

# Waits up to 30 s for a line matching $2 in file $1.
wait_for() {
  for _ in $(seq 300); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no \"$2\" in $1"
}

# A lone instance starts and stops.
"$talmo" -n:3 >"$home/lone.out" || fail "lone instance exit status $?"
grep -qF "talmo[3]: framework started" "$home/lone.out" || fail "lone instance did not start"
grep -qF "talmo[3]: framework stopped" "$home/lone.out" || fail "lone instance did not stop"
grep -qF "talmo - Framework started" "$home/.local/state/talmo/talmo[3].log" || fail "lone instance logged no start"

# The first instance with number 7 keeps running.
"$talmo" -n:7 -runfor:120000 >"$home/first.out" &
first=$!
wait_for "$home/first.out" "talmo[7]: framework started"

# The second one (written with a slash) sees it and waits.
"$talmo" /n:7 >"$home/second.out" &
second=$!
wait_for "$log" "Waiting for duplicate instances to stop..."
sleep 0.5
grep -qF "framework started" "$home/second.out" && fail "the second instance started while the first ran"
kill -0 "$second" 2>/dev/null || fail "the second instance did not wait"

# Another number is another name.
"$talmo" +n:8 >"$home/other.out" || fail "instance 8 exit status $?"
grep -qF "talmo[8]: framework started" "$home/other.out" || fail "instance 8 was held up"

# The first one stops (SIGTERM ends its run cleanly); then the second starts.
kill -TERM "$first"
wait "$first" || fail "first instance exit status $?"
first=
wait "$second" || fail "second instance exit status $?"
second=
grep -qF "talmo[7]: framework stopped" "$home/first.out" || fail "the first instance did not shut down"
grep -qF "another instance with number 7 was running; started after it stopped" "$home/second.out" ||
  fail "the second instance did not say it waited"
grep -qF "talmo[7]: framework stopped" "$home/second.out" || fail "the second instance did not shut down"
grep -qF "Waiting for duplicate instances to stop... done." "$log" || fail "the wait's end was not logged"
echo "two instances: ok"
