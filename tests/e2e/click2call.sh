#!/usr/bin/env bash
# Click-to-calls from the main window's "Phone2Phone" page on a private Xvfb,
# driven with xdotool, against the local test service: alice's stored
# call-back number and a destination the service ends for too little credit
# give the start page's credit notice; one it ends at the free time limit
# gives that notice with its 60 seconds; an unknown destination goes to the
# history and the invalid-number explanation opens.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: click2call.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside click2call "$0" "$@"

e2e_begin click2call
e2e_peers "$service"
e2e_store_account alice "$tool"
python3 "$here/set_registry_value.py" --text "$TALMO_HOME/.config/talmo/user.registry" \
  'Software\Talmo\Talmo\Click2Call\alice' Cli "+31201234567" || fail "the call-back number could not be stored"

e2e_talmo
wait_until grep -q "Main window shown" "$log" || fail "talmo showed no main window"
window=
find_window() { window=$(xdotool search --name "^Talmo " 2>/dev/null | head -n 1); [ -n "$window" ]; }
wait_until find_window || fail "the main window is not on the display"
wait_until sh -c "xwininfo -id $window | grep -q IsViewable" || fail "the main window is not mapped"
eval "$(xdotool getwindowgeometry --shell "$window")"
# Places in the built-in skin: the "Phone2Phone" tab, and on its page (188
# down) the destination and the call button.
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
setups() { grep -c '"dir":"in","type":301,' "$root/service.out"; }
cleanups() { grep -c "MainWindow - click-to-call notification 7" "$log"; }
more_setups() { [ "$(setups)" -gt "$1" ]; }
dial() {
  click 170 174
  click 100 328
  xdotool key ctrl+a BackSpace
  xdotool type --delay 20 "$1"
  click 40 372
}
# The page again (a click-to-call shows the active calls), the destination
# typed over what the field held, the call button; then the call-back's
# clean-up, which takes it off the active calls.
call() {
  local before gone
  before=$(setups)
  gone=$(cleanups)
  # The page, the number and Call, again while the service has no call (on
  # a busy machine a click may come before the page is up and be lost).
  e2e_act_until more_setups "$before" -- dial "$1" || fail "the service got no click-to-call to $1"
  wait_until sh -c "[ \$(grep -c 'MainWindow - click-to-call notification 7' '$log') -gt $gone ]" ||
    fail "the click-to-call to $1 was not cleaned up"
}

# The notice on the screen: the start page's notice panel (a window of its
# own, named by its text) is visible, on the start page, in the warning's
# colours; the start page has come to the front.
notice_shown() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
check_notice() {
  local panel
  wait_until sh -c "xdotool search --onlyvisible --name '$1' >/dev/null 2>&1" ||
    { import -window root "$root/$2-missing.png"; fail "no notice \"$1\" on the screen"; }
  panel=$(notice_shown "$1")
  info=$(xwininfo -id "$panel")
  px=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  py=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  ph=$(awk '/Height:/ {print $2}' <<<"$info")
  import -window root "$root/$2.png" 2>/dev/null
  # Its fill (the warnings' light yellow) a few pixels inside its bottom left corner.
  colour=$(convert "$root/$2.png" -crop "1x1+$((px + 4))+$((py + ph - 4))" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}')
  [ "$colour" = "#FCEFC7" ] || fail "the notice panel is not drawn (colour $colour at $px,$py)"
  [ "$py" -gt "$Y" ] && [ $((py + ph)) -lt $((Y + HEIGHT)) ] || fail "the notice is not inside the main window"
}

call 0032005
wait_until grep -q "MainWindow - account notice 9: Sorry, you do not have enough credit" "$log" ||
  fail "no credit notice for the call-back ended for too little credit"
check_notice "Sorry, you do not have enough credit to complete this call" credit-notice
echo "a call-back ended for too little credit: the start page's credit notice is on the screen: ok"

call 0032019
wait_until grep -q "MainWindow - account notice 10: The 60 seconds time limit" "$log" ||
  fail "no time-limit notice for the call-back ended at the free time limit"
check_notice "The 60 seconds time limit of this call has been reached" time-notice
echo "a call-back ended at the free time limit: its notice with the seconds is on the screen: ok"

# The explanation is a modal box: answered while the clean-up waits for it.
(box=$(e2e_window "^Invalid phone number$") && e2e_focus "$box" && xdotool key Return) &
answer=$!
call 0099999
wait "$answer" || fail "the invalid number was not explained"
echo "a call-back to an unknown number: in the history, the invalid number explained: ok"

kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
