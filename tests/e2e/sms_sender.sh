#!/usr/bin/env bash
# The SMS page's sender-id list offers the user's own mobile number: carol,
# whose record at the test service carries her mobile, logs on on a private
# Xvfb; the caller id of her SMS page shows that number. Her account has no
# credit and the client site's web configuration allows free-trial SMS:
# the counter leaves room for the signature, which her SMS carries. A
# number she has not verified runs the verification wizard, is then stored
# in her profile at the service and sent under; "Auto phonebook pop-up" is
# off, so the unknown recipient is not offered as a contact. The page's
# tool tips and "Current date" (which follows the clock) show. A number
# typed into the main window gets its call rate in carol's currency.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: sms_sender.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
for command in Xvfb xdotool xwininfo xclip dnsmasq socat openssl; do
  command -v "$command" >/dev/null || { echo "SKIPPED: $command missing"; exit 0; }
done
e2e_inside sms-sender "$0" "$@"
e2e_begin sms-sender
e2e_peers "$service"
e2e_store_account carol "$tool"
# "Auto phonebook pop-up" off.
python3 "$here/set_registry_value.py" "$TALMO_HOME/.config/talmo/user.registry" 'Software\Talmo\Talmo\Advanced' \
  AutoPhonebook 0 || fail "the setting was not stored"
# The client site on loopback (its name in the hosts file, its certificate
# from the test CA), a second service serving the web configuration.
client=client.talmo.example
e2e_site_name "$client"
mkdir -p "$root/site"
printf 'ALLOWFREETRIALSMS=1\r\n' >"$root/site/config.txt"
e2e_site_serve "$service" "$root/site"
shot() { [ -n "${TALMO_E2E_SHOTS:-}" ] && import -window root "$TALMO_E2E_SHOTS/sms-sender-$1.png" 2>/dev/null; true; }

e2e_talmo -nosplash
window=
find_window() { window=$(xdotool search --onlyvisible --name "^Talmo " 2>/dev/null | head -n 1); [ -n "$window" ]; }
wait_until find_window || fail "the main window is not on the display"
eval "$(xdotool getwindowgeometry --shell "$window")"
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
show_page() {
  e2e_act_until -s 5 e2e_shown "^Time to send:$" -- click 230 174 || fail "the Sms tab did not show the SMS page"
}
show_page
shot page
# The caller id field's text, through the clipboard.
e2e_act_until -s 5 e2e_focus_at $((X + 200)) $((Y + 210)) -- click 200 210
printf '' | xclip -selection clipboard
xdotool key ctrl+a ctrl+c
text=
for _ in $(seq 100); do
  text=$(xclip -o -selection clipboard 2>/dev/null)
  [ -n "$text" ] && break
  e2e_pause 0.05
done
[ "$text" = "+31611112222" ] || fail "the caller id shows \"$text\", not carol's mobile number"
echo "the SMS page offers carol's own mobile number as the caller id: ok"

# Tool tips: the pointer on "Phonebook", then on "Later".
xdotool mousemove $((X + 54)) $((Y + 266))
wait_until grep -q 'SMS - the tool tip reads "Add mobile numbers from your contactlist"' "$log" ||
  fail "no tool tip on Phonebook"
xdotool mousemove $((X + 40)) $((Y + 475))
wait_until grep -q 'SMS - the tool tip reads "Use this option to send the message on an specific date/time"' "$log" ||
  fail "no tool tip on Later"
# Later: "Current date" shows, and a second on it reads another time.
click 40 475
current() { xwininfo -tree -id "$window" 2>/dev/null | grep -oE '"Current date: [0-9: -]+"' | head -n 1; }
wait_until sh -c "xwininfo -tree -id $window | grep -q '\"Current date: '" || { shot later; fail "no current date"; }
first=$(current)
moved() { [ -n "$(current)" ] && [ "$(current)" != "$first" ]; }
wait_until moved || fail "the current date stays at $first"
echo "the page's tool tips show, and its current date follows the clock ($first, then $(current)): ok"
click 40 451

# A free-trial SMS under a number carol has not verified, to an unknown number.
focus() {
  e2e_act_until -s 5 e2e_focus_at $((X + $1)) $((Y + $2)) -- click "$1" "$2" && return 0
  local focused
  focused=$(xdotool getwindowfocus 2>/dev/null)
  fail "the field at $1,$2 did not take the keyboard (it is with $focused, \"$(xdotool getwindowname "$focused" 2>/dev/null)\"; on the display: $(xwininfo -root -children 2>/dev/null | grep -c '^ *0x') windows)"
}
focus 200 210
xdotool key ctrl+a
xdotool type --delay 20 "+31622223333"
focus 200 250
xdotool type --delay 20 "+4930999"
focus 170 360
xdotool type --delay 20 "Free trial"
# (The page logs the counter when its capacity or part count changes.)
wait_until grep -qE "SMS - the counter reads [0-9]+/[0-9]+, 1 message" "$log" || fail "no counter for the text"
room=$(grep -oE "SMS - the counter reads [0-9]+/[0-9]+" "$log" | tail -n 1 | sed 's/.*\///')
signature=$'\r\n(this is a free-trial sms sent via http://www.talmo.example)'
[ "$room" = $((160 - ${#signature})) ] || fail "the counter leaves $room characters, not $((160 - ${#signature}))"
click 278 494
wait_until grep -q "SMS - +31622223333 is not verified: the wizard is offered" "$log" || fail "the number was not questioned"
offer=$(e2e_window "^Talmo$" 20) || fail "no offer of the verification wizard"
e2e_focus "$offer" && xdotool key Return
# The wizard, not its page (which bears the same caption).
wizard=$(e2e_top_window "^Choose verification method" 20) || { shot wizard; fail "the verification wizard did not open"; }
eval "$(xdotool getwindowgeometry --shell "$wizard" | sed 's/^/WIZARD_/')"
# "Next >" (by text message, the method chosen at first).
# (Where the wizard stands now: it is placed after it shows.)
wizard_click() {
  eval "$(xdotool getwindowgeometry --shell "$wizard" | sed 's/^/WIZARD_/')"
  xdotool mousemove $((WIZARD_X + $1)) $((WIZARD_Y + $2)) click 1
}
# (Shown windows only: the wizard makes its pages before it shows them.)
on_display() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
code_page() { on_display "Please enter your 4 digit verification code:"; }
# (Next waits until the wizard knows the verified numbers: pressed until the page changes.)
next_until() {
  e2e_act_until "$1" -- wizard_click 354 325 && return 0
  return 1
}
next_until code_page || { shot method; fail "the wizard did not ask for the code"; }
code_field_focused() { e2e_focus_at $((WIZARD_X + 355)) $((WIZARD_Y + 156)); }
e2e_act_until -s 5 code_field_focused -- wizard_click 355 156 || { shot code-field; fail "the code field did not take the keyboard"; }
xdotool type --delay 20 "1234"
wizard_click 354 325
wait_until grep -q "verification" "$root/service.out" || fail "the code did not reach the service"
finish() { on_display "Finish"; }
wait_until finish || { shot code; fail "the wizard did not reach its last page"; }
shot last-page
wizard_click 354 325
again=$(e2e_window "^Talmo$" 20) || { shot finished; fail "no question after the wizard"; }
e2e_focus "$again" && xdotool key Return
wait_until grep -q "SMS - +31622223333 goes into the profile" "$log" || fail "the verified number was not stored"
wait_until grep -q "number added" "$root/service.out" || fail "the service did not store the number"
wait_until grep -q "SMS - delivery report to +4930999" "$log" || fail "the SMS got no report"
grep '"dir":"sms"' "$root/service.out" |
  grep -qF 'from +31622223333: Free trial\u000d\u000a(this is a free-trial sms sent via http://www.talmo.example)' ||
  fail "the SMS did not go with the signature under the verified number: $(grep '"dir":"sms"' "$root/service.out")"
grep -q "SMS - +4930999 is not offered as a contact: the automatic phone book is off" "$log" ||
  fail "the unknown number was handled as with the automatic phone book on"
! xdotool search --onlyvisible --name "^Add a contact$" >/dev/null 2>&1 || fail "the add-contact dialog opened"
echo "a free-trial SMS under a number verified from the page: stored in the profile, sent with the signature, no contact offer: ok"

# A number typed into the main window: its call rate in carol's currency,
# as the service gives it (pounds).
focus 188 90
xdotool type --delay 20 "+4930123456"
wait_until grep -qF "MainWindow - the call rate reads £0.15 / Minute (connection fee: £0.10)" "$log" ||
  fail "no call rate in pounds: $(grep "the call rate reads" "$log")"
echo "the typed number's call rate is in the account's currency: ok"
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
