#!/usr/bin/env bash
# The SMS page's sender-id list offers the user's own mobile number: carol,
# whose record at the test service carries her mobile, logs on on a private
# Xvfb; the caller id of her SMS page shows that number.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: sms_sender.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
for command in Xvfb xdotool xwininfo xclip dnsmasq; do
  command -v "$command" >/dev/null || { echo "SKIPPED: $command missing"; exit 0; }
done
e2e_inside sms-sender "$0" "$@"
e2e_begin sms-sender
e2e_peers "$service"
e2e_store_account carol "$tool"
shot() { [ -n "${TALMO_E2E_SHOTS:-}" ] && import -window root "$TALMO_E2E_SHOTS/sms-sender-$1.png" 2>/dev/null; true; }

e2e_talmo -nosplash
window=
find_window() { window=$(xdotool search --onlyvisible --name "^Talmo " 2>/dev/null | head -n 1); [ -n "$window" ]; }
wait_until find_window || fail "the main window is not on the display"
eval "$(xdotool getwindowgeometry --shell "$window")"
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
show_page() {
  for _ in 1 2 3 4 5; do
    click 230 174
    e2e_window "^Time to send:$" 6 >/dev/null && return 0
  done
  fail "the Sms tab did not show the SMS page"
}
show_page
shot page
# The caller id field's text, through the clipboard.
for _ in 1 2 3 4 5; do
  click 200 210
  wait_until e2e_focus_at $((X + 200)) $((Y + 210)) && break
done
printf '' | xclip -selection clipboard
xdotool key ctrl+a ctrl+c
text=
for _ in $(seq 100); do
  text=$(xclip -o -selection clipboard 2>/dev/null)
  [ -n "$text" ] && break
  sleep 0.05
done
[ "$text" = "+31611112222" ] || fail "the caller id shows \"$text\", not carol's mobile number"
echo "the SMS page offers carol's own mobile number as the caller id: ok"
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
