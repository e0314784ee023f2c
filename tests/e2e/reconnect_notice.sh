#!/usr/bin/env bash
# The reconnect notice in the program on a private Xvfb against the local
# test service: alice is signed in when another client signs in with her
# account; the service ends her session, the notice slides up in the corner
# of the screen, and a click on it (xdotool) signs her in again. F1 in the
# main window opens the same help as the Help menu.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: reconnect_notice.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside reconnect-notice "$0" "$@"

for command in Xvfb xdotool xwininfo dnsmasq; do
  command -v "$command" >/dev/null || { echo "SKIPPED: $command missing"; exit 0; }
done

e2e_begin reconnect-notice
count() { grep -c "$2" "$1" 2>/dev/null || true; }
more_than() { [ "$(count "$1" "$2")" -gt "$3" ]; }
# The viewable top-level window whose bottom right corner is the screen's
# (the notice, once it has slid up): "x y width height".
notice_place() {
  local w
  for w in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    xwininfo -id "$w" 2>/dev/null | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
      /^  Width:/ {w = $2} /^  Height:/ {h = $2} /IsViewable/ {v = 1}
      END {if (v && x + w == 1024 && y + h == 768 && w < 400) {print x, y, w, h; ok = 1}; exit !ok}' && return 0
  done
  return 1
}

e2e_peers "$service"
e2e_store_account alice "$tool"
e2e_talmo -nosplash
id=$(e2e_window '^Talmo ' 30) || fail "no main window on the display"

# ---- F1: the help of the Help menu.
e2e_focus "$id" && xdotool key F1
wait_until grep -qs "MainWindow - web page 2 opens" "$log" || fail "F1 opened no help page"
echo "F1 runs the Help menu's help: ok"

# ---- Another client takes the account: the notice; a click signs in again.
logons=$(count "$log" "new=LOGGED_ON")
env -u DISPLAY "$tool" session --dns 127.0.0.1:53 --user alice --password-file "$root/alice.pw" \
  --server "127.0.0.1:$udp_port" --method udp >"$root/other.out" 2>&1 || fail "the other client did not sign in"
wait_until grep -qs "MainWindow - reconnect notice: " "$log" || fail "no reconnect notice after the other sign-in"
wait_until notice_place >/dev/null || fail "the notice is not in the corner of the screen"
read -r nx ny nw nh < <(notice_place)
echo "the notice is shown at $nx,$ny ${nw}x$nh: ok"
xdotool mousemove $((nx + nw / 3)) $((ny + nh * 2 / 3)) click 1
wait_until grep -qs "MainWindow - the reconnect notice signs in again" "$log" || fail "the click on the notice was not taken"
wait_until more_than "$log" "new=LOGGED_ON" "$logons" || fail "the click did not sign in again"
echo "a click on the reconnect notice signs in again: ok"
