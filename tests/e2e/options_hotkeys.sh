#!/usr/bin/env bash
# The hot keys of the program's main window on a private Xvfb: with the
# clipboard-dial key the options sheet stores after it was changed to
# Ctrl+Alt+J, that combination fires the action and the old F12 no longer
# does; the key still works after a restart.
#   usage: options_hotkeys.sh <talmo>
set -uo pipefail
talmo=$1
here=$(cd "$(dirname "$0")" && pwd)

root=$(mktemp -d /tmp/talmo-options-hotkeys-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$root"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  find "$root" \( -name '*.out' -o -name '*.log' \) -exec sh -c 'echo "--- $1"; tail -n 40 "$1"' _ {} \;
  exit 1
}
# Waits (bounded) until the command succeeds.
wait_until() {
  for _ in $(seq 600); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$root/display" >"$root/xvfb.out" 2>&1 &
pids+=($!)
wait_until grep -q '[0-9]' "$root/display" || fail "Xvfb did not start"
export DISPLAY=:$(tr -dc 0-9 <"$root/display")
wait_until xdpyinfo >/dev/null 2>&1 || fail "Xvfb does not answer"
export TALMO_HOME=$root/home
mkdir -p "$TALMO_HOME"
log="$TALMO_HOME/.local/state/talmo/talmo[0].log"
hive="$TALMO_HOME/.config/talmo/user.registry"

# What the sheet stores for the clipboard-dial key changed to Ctrl+Alt+J.
for value in "ClipKey 1" "ClipboardVKCode 74" "ClipboardModifiers 3"; do
  # shellcheck disable=SC2086
  python3 "$here/set_registry_value.py" "$hive" 'Software\Talmo\Talmo\Hotkeys' $value ||
    fail "the hot key could not be stored"
done

fired() {
  local n
  n=$(grep -c "MainWindow - hot key clipboard dial" "$log" 2>/dev/null) || true
  echo "${n:-0}"
}
run_once() {
  local before
  before=$(fired)
  "$talmo" -donotlogon -nosplash >"$root/talmo.out" 2>&1 &
  program=$!
  pids+=("$program")
  wait_until sh -c 'xwininfo -root -tree | grep -q "\"Talmo "' || fail "no main window on the display"
  id=$(xwininfo -root -tree | awk '/"Talmo / {print $1; exit}')
  wait_until sh -c "xwininfo -id $id | grep -q IsViewable" || fail "the main window is not mapped"
  # The old key first: had it fired, its line would come before the new one's.
  xdotool key F12
  xdotool key ctrl+alt+j
  more() { [ "$(fired)" -gt "$before" ]; }
  wait_until more || fail "Ctrl+Alt+J did not fire"
  kill -TERM "$program"
  wait "$program" || fail "talmo ended with status $?"
  [ "$(fired)" -eq $((before + 1)) ] || fail "the old key fired too ($(fired) lines)"
}
run_once
echo "Ctrl+Alt+J fires, F12 no longer: ok"
run_once
echo "after a restart: ok"
