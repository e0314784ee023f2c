#!/usr/bin/env bash
# Options > Call Settings against the record the test service holds, alice
# logged on, on a private Xvfb, driven with xdotool:
# - the page shows the call forwarding and the local area code the service
#   keeps for her;
# - a new forward number and area code, taken with OK, reach the service
#   (it logs the record it now holds);
# - the page opened again, and after a restart of the program, shows them;
# - the area code's information link opens its web page;
# - the general page's "Edit my Talmo profile" opens the profile editor.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: call_settings.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
e2e_inside call-settings "$0" "$@"
for command in Xvfb xdotool xwininfo xclip dnsmasq; do
  command -v "$command" >/dev/null || { echo "SKIPPED: $command missing"; exit 0; }
done
e2e_begin call-settings
e2e_peers "$service"
e2e_store_account alice "$tool"
# The web browser: a desktop handler that notes what it was given.
mkdir -p "$root/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened"\n' "$root" >"$root/bin/xdg-open"
chmod 755 "$root/bin/xdg-open"
export PATH="$root/bin:$PATH"
# A picture of the display for the reader of a failure (TALMO_E2E_SHOTS: a folder).
shot() { [ -n "${TALMO_E2E_SHOTS:-}" ] && import -window root "$TALMO_E2E_SHOTS/call-settings-$1.png" 2>/dev/null; true; }

count() { grep -c -- "$2" "$1" 2>/dev/null || true; }
more_than() { [ "$(count "$1" "$2")" -gt "$3" ]; }
gone() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
start_talmo() {
  e2e_talmo -nosplash
  id=$(e2e_window "^Talmo ") || fail "no main window on the display"
  info=$(xwininfo -id "$id")
  wx=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  wy=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
}
stop_talmo() {
  kill -TERM "$program"
  wait "$program" || fail "talmo ended with status $?"
  unset 'pids[-1]'
}
# Options... from the window's menu, on its Call Settings page.
open_call_settings() {
  local menus
  menus=$(count "$log" "MainWindow - window menu shown")
  xdotool mousemove $((wx + 200)) $((wy + 12)) click 3
  wait_until more_than "$log" "MainWindow - window menu shown" "$menus" || fail "no window menu"
  wait_until e2e_window_at $((wx + 200)) $((wy + 12)) || fail "the window menu is not on the screen"
  xdotool mousemove $((wx + 240)) $((wy + 12 + 16)) click 1
  sheet=$(e2e_window " - Options") || fail "Options... opened no options sheet"
  # (A click that comes while the sheet is still being placed is lost.)
  e2e_act_until -s 5 e2e_shown "^Call forwarding\$" -- click "$sheet" 80 234 ||
    { shot sheet; fail "the options sheet did not show its call settings"; }
}
# The text of the field at x y of the sheet, through the clipboard.
field_text() {
  local at
  at=$(xwininfo -id "$sheet")
  e2e_act_until -s 5 e2e_focus_at $(($(awk '/Absolute upper-left X/ {print $4}' <<<"$at") + $1)) \
    $(($(awk '/Absolute upper-left Y/ {print $4}' <<<"$at") + $2)) -- click "$sheet" "$1" "$2"
  printf '' | xclip -selection clipboard
  xdotool key ctrl+a ctrl+c
  for _ in $(seq 100); do
    text=$(xclip -o -selection clipboard 2>/dev/null)
    [ -n "$text" ] && break
    e2e_pause 0.05
  done
  printf '%s' "$text"
}

start_talmo
open_call_settings
shot page
forward=$(field_text 425 95)
area=$(field_text 379 365)
[ "$forward" = "+31201112222" ] || fail "the page shows the forward number \"$forward\", not the service's"
[ "$area" = "20" ] || fail "the page shows the area code \"$area\", not the service's"
echo "the page shows the record the service holds: ok"

# The area code's information link opens its page in the browser.
click "$sheet" 218 391
opened() { grep -q "^https\?://" "$root/opened" 2>/dev/null; }
wait_until opened || { shot link; fail "the area code's link opened nothing"; }
wait_until grep -qF "Options - the link $(head -n 1 "$root/opened") is opened" "$log" ||
  fail "the link opened is not the page's"
echo "the area code's information link opens $(head -n 1 "$root/opened"): ok"

# A new forward number and area code, taken with OK.
field_text 425 95 >/dev/null
xdotool type --delay 20 "+31209998888"
field_text 379 365 >/dev/null
xdotool type --delay 20 "30"
shot changed
click "$sheet" 462 434
wait_until gone " - Options" || fail "OK left the options sheet open"
wait_until grep -qF '"note":"own record: forward mode 2 to +31209998888 (on), area code 30"' "$root/service.out" ||
  fail "the service did not get the new record"
echo "the change reached the service: ok"

# Opened again, and after a restart, the page shows the new record.
for round in again restarted; do
  [ "$round" = restarted ] && { stop_talmo; start_talmo; }
  open_call_settings
  shot "$round"
  forward=$(field_text 425 95)
  area=$(field_text 379 365)
  [ "$forward" = "+31209998888" ] || fail "opened $round, the page shows the forward number \"$forward\""
  [ "$area" = "30" ] || fail "opened $round, the page shows the area code \"$area\""
  click "$sheet" 544 434
  wait_until gone " - Options" || fail "Cancel left the options sheet open"
  echo "opened $round, the page shows the new record: ok"
done

# The general page's link to the profile editor.
open_call_settings
e2e_act_until -s 5 e2e_shown "^General\$" -- click "$sheet" 80 24 || fail "the options sheet did not show its general page"
e2e_act_until e2e_shown "^Customize your profile\$" -- click "$sheet" 252 185 &&
  editor=$(e2e_window "^Customize your profile\$") || { shot profile; fail "the link opened no profile editor"; }
shot profile
e2e_focus "$editor" && xdotool key Escape
wait_until gone "^Customize your profile\$" || fail "the profile editor stays"
echo "\"Edit my Talmo profile\" opens the profile editor: ok"
stop_talmo
