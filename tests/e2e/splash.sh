#!/usr/bin/env bash
# The splash of the program's own start-up on a private Xvfb: while the main
# window is built the shaped start-up picture shows, and it goes by itself
# once its time is up, the main window staying; with -nosplash none shows.
#   usage: splash.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside splash "$0" "$@"

e2e_begin splash
e2e_peers "$service"
e2e_store_account bob "$tool"

# The viewable top-level window named exactly "Splasher", if any.
splash_id() {
  xwininfo -root -children 2>/dev/null | awk '/"Splasher"/ {print $1; exit}'
}
splash_viewable() {
  local id
  id=$(splash_id)
  [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | matches IsViewable
}

"$talmo" -server=127.0.0.1 -port="$udp_port" -udp >"$root/talmo.out" 2>&1 &
program=$!
pids+=("$program")
wait_until splash_viewable || fail "no splash at the start"
shape=$(xwininfo -shape -id "$(splash_id)")
echo "$shape" | matches "No window shape defined" && fail "the splash is not shaped"
echo "$shape" | matches "Window shape extents:" || fail "the splash shows no shape: $shape"
echo "the start-up splash shows, shaped: ok"
wait_until sh -c '! xwininfo -root -children | grep -q "\"Splasher\""' || fail "the splash stays"
kill -0 "$program" 2>/dev/null || fail "talmo ended with the splash"
e2e_window "^Talmo " >/dev/null || fail "no main window after the splash"
wait_until grep -qs "new=LOGGED_ON" "$log" || fail "talmo did not log on"
echo "the splash went by itself, the main window stays: ok"
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"

# -nosplash: the main window without a splash.
"$talmo" -server=127.0.0.1 -port="$udp_port" -udp -nosplash >"$root/nosplash.out" 2>&1 &
program=$!
pids+=("$program")
e2e_window "^Talmo " >/dev/null || fail "no main window with -nosplash"
xwininfo -root -children | matches '"Splasher"' && fail "a splash with -nosplash"
echo "-nosplash: no splash: ok"
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
