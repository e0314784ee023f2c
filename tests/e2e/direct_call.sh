#!/usr/bin/env bash
# The Phone2Phone page on a private Xvfb against the local test service:
# vera has two numbers, the mobile one verified as caller id; with no
# number of her own stored yet the page offers the verified one as her own
# number (and stores it), and its "?" button opens the service's help page
# in the user's browser.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: direct_call.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
e2e_inside direct-call "$0" "$@"

for command in Xvfb xdotool xwininfo; do
  command -v "$command" >/dev/null || { echo "SKIPPED: $command missing"; exit 0; }
done

e2e_begin direct-call
# The service's accounts and vera: two numbers, the mobile one verified as caller id.
service_config=$root/service.ini
{ cat "$here/../../tools/testservice/testservice.ini" &&
  printf '\n[account vera]\npassword = vera-test\ndisplay = Vera\nbalance = 800\n%s\n%s\n' \
    'numbers = +31201110000, +31612223333' 'verified = +31612223333'; } >"$service_config"
e2e_peers "$service"
# The user's browser: a stand-in that notes what it was asked to open.
mkdir -p "$root/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/opened"\n' "$root" >"$root/bin/xdg-open"
chmod +x "$root/bin/xdg-open"
export PATH="$root/bin:$PATH"
e2e_store_account vera "$tool"
e2e_talmo -nosplash
window=$(e2e_window '^Talmo [0-9]') || fail "no main window"
wait_until sh -c "xwininfo -id $window | grep -q IsViewable" || fail "the main window is not mapped"
eval "$(xdotool getwindowgeometry --shell "$window")"
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
# The own number's field (a window named by its text) on the shown page: the
# field exists from the window's start, on the page hidden until its tab is
# clicked, so it must be viewable.
offered() {
  local field
  field=$(xwininfo -tree -id "$window" 2>/dev/null | awk '/"\+31612223333"/ {print $1; exit}')
  [ -n "$field" ] && xwininfo -id "$field" 2>/dev/null | matches IsViewable
}
e2e_act_until offered -- click 170 174 || fail "the page does not offer vera's verified number"
import -window "$window" "$root/direct-call.png" 2>/dev/null
registry="$TALMO_HOME/.config/talmo/user.registry"
wait_until grep -qs "+31612223333" "$registry" || fail "the offered number is not stored as vera's own"
echo "vera's verified number is her own number on the Phone2Phone page: ok"
e2e_act_until grep -qs "^https\?://" "$root/opened" -- click 314 372 || fail "the help button opened no page"
echo "the help button opens the service's page $(head -n 1 "$root/opened"): ok"
[ -n "${TALMO_E2E_PICTURES:-}" ] && cp "$root"/*.png "$TALMO_E2E_PICTURES"/
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
