#!/usr/bin/env bash
# Signing in and out in the program on a private Xvfb against the local
# test service:
#  - a stored name without a password: the logon dialog at start-up, typed
#    into once it is on the screen, logs on without automatic logon; the
#    stored account then holds no password and the log none either;
#  - "Sign out" with a connected call asks; Cancel keeps the call, OK ends
#    it and signs out;
#  - a new user registered from the logon dialog: the service refuses the
#    first tries with the codes that leave the dialog open (a taken name
#    offers suggestions; the stored account stays as it was), takes the
#    next; in another run five counted refusals end the dialog with its
#    notice; in a third, 39 ends it without a word.
#   usage: signin_flows.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside signin-flows "$0" "$@"

e2e_begin signin-flows

e2e_peers "$service"
e2e_pulse module-null-sink
registry="$TALMO_HOME/.config/talmo/user.registry"
# A value of the stored account: "Username" as text, "Password" as its
# length in bytes; -1 when missing.
account_value() {
  python3 - "$here/set_registry_value.py" "$registry" "$1" <<'PY'
import sys
helpers = {"__name__": "set_registry_value"}
exec(open(sys.argv[1]).read(), helpers)
read_key = helpers["read_key"]
key, _ = read_key(open(sys.argv[2], "rb").read()[32:], 0)
for part in b"Software\\Talmo\\Talmo\\Accounts".split(b"\\"):
    key = next((k for k in key[2] if k[0].upper() == part.upper()), None)
    if key is None:
        print(-1)
        sys.exit()
data = next((v[2] for v in key[1] if v[0].upper() == sys.argv[3].upper().encode()), None)
print(-1 if data is None else len(data) if sys.argv[3] == "Password" else data.rstrip(b"\0").decode())
PY
}
stored_user_is() { [ "$(account_value Username)" = "$1" ]; }

# The window menu at the top of the main window ($wx, $wy), on the screen.
open_window_menu() {
  local mark
  mark=$(($(lines) + 1))
  xdotool mousemove $((wx + 200)) $((wy + 12)) click 3
  wait_until logged_since "$mark" "MainWindow - window menu shown" || fail "no window menu"
  wait_until e2e_window_at $((wx + 200)) $((wy + 12)) || fail "the window menu is not on the screen"
}

# A message box's OK (at the right of its bottom row), clicked until the box goes.
click_box_ok() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  e2e_act_until sh -c "! xwininfo -id $1 2>/dev/null | grep -q IsViewable" -- xdotool mousemove --window "$1" $((WIDTH - 52)) $((HEIGHT - 25)) click 1 && return 0
  fail "the box $1 stayed"
}

# ---- A name without a password: the logon dialog at start-up, the password typed.
from=$(($(lines) + 1))
heard=$(($(wc -l <"$root/service.out") + 1))
"$talmo" -server=127.0.0.1 -port="$udp_port" -udp -nosplash -Username:bob >"$root/talmo.out" 2>&1 &
program=$!
pids+=("$program")
dialog=$(e2e_window '^Talmo - Logon$')
[ -n "$dialog" ] || fail "no logon dialog at start-up"
wait_until logged_since "$from" "CLogonDlgV2 - the focus is on the password" || fail "the password field got no focus"
[ -n "${TALMO_E2E_SHOT:-}" ] && import -window "$dialog" "${TALMO_E2E_SHOT%.png}-logon.png"
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove $((X + 10)) $((Y + 10)) type --delay 20 'bob-test'
xdotool key Return
wait_until logged_since "$from" "new=LOGGED_ON" || fail "the typed password did not log on"
heard_since "$heard" '"dir":"out","type":101,.*"user":"bob"' || fail "the service answered no logon of bob"
[ "$(account_value Password)" = 0 ] || fail "the stored account holds a password ($(account_value Password) bytes)"
grep -q "bob-test" "$log" && fail "the log holds the password"
echo "the logon dialog at start-up, a password typed without automatic logon: logged on, nothing stored: ok"

# ---- A connected call, then "Sign out": Cancel keeps the call, OK ends it.
id=$(e2e_window '^Talmo [0-9]')
[ -n "$id" ] || fail "no main window"
info=$(xwininfo -id "$id")
wx=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
wy=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
xdotool mousemove --window "$id" 150 90 click 1
xdotool type --delay 20 0031000
e2e_press_call "$id" 0031000 || fail "the call button did not take the number"
wait_until logged_since "$from" "MainWindow - call notification 7 " || fail "the echo call did not connect"
# Change Status > Sign out (its second last item) from the window menu,
# which lists the call first, then the question answered with $1.
sign_out_answering() {
  local mark
  mark=$(($(lines) + 1))
  open_window_menu
  # "End call with ...", Options..., About, Change Status.
  xdotool key Home Down Down Down Right End Up Return
  box=$(e2e_window '^Talmo$')
  [ -n "$box" ] || fail "no question before signing out with a call"
  # The button $1 ("ok" or "cancel") of the question, clicked until it is taken.
  local x=275
  [ "$1" = cancel ] && x=364
  e2e_act_until logged_since "$mark" "MainWindow - sign out with calls in progress: " -- xdotool mousemove --window "$box" "$x" 91 click 1 && return 0
  fail "the question got no answer"
}
from=$(($(lines) + 1))
heard=$(($(wc -l <"$root/service.out") + 1))
sign_out_answering cancel
logged_since "$from" "cancelled, the calls go on" || fail "Cancel did not keep the call"
logged_since "$from" "MainWindow - sign out$" && fail "Cancel signed out"
heard_since "$heard" '"dir":"in","type":4,' && fail "Cancel logged off at the service"
heard_since "$heard" '"dir":"in","type":305,' && fail "Cancel ended the call"
echo "Sign out with a connected call asks; Cancel keeps the call: ok"
sign_out_answering ok
logged_since "$from" "with calls in progress: confirmed" || fail "OK was not taken"
wait_until logged_since "$from" "new=NULL" || fail "OK did not sign out"
wait_until heard_since "$heard" '"dir":"in","type":4,' || fail "the service heard no log-off"
# The call ended before the log-off.
tail -n +"$heard" "$root/service.out" | grep -o '"dir":"in","type":\(305\|4\),' | tr '\n' ' ' |
  grep -q '"type":305, .*"type":4,' || fail "the call did not end before the log-off"
echo "OK ends the call and signs out: ok"
# The program's call lingers until its own clean-up (its end's answer came
# after the log-off, and the call waits out the answer's time); the program
# ends well all the same.
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"

# ---- A new user from the logon dialog: refused, then registered.
from=$(($(lines) + 1))
heard=$(($(wc -l <"$root/service.out") + 1))
TALMO_CAPTCHA_SEED=7 "$talmo" -server=127.0.0.1 -port="$udp_port" -udp -nosplash -Username:bob >"$root/register.out" 2>&1 &
program=$!
pids+=("$program")
dialog=$(e2e_window '^Talmo - Logon$')
[ -n "$dialog" ] || fail "no logon dialog for the registration"
wait_until logged_since "$from" "CLogonDlgV2 - the focus is on the password" || fail "the logon dialog is not ready"
in_dialog() { xdotool mousemove --window "$dialog" "$1" "$2" click 1; }
# A field of the dialog, typed into once it holds the keyboard (a click
# right after a message box closed may come before the dialog takes input).
field() {
  eval "$(xdotool getwindowgeometry --shell "$dialog" | sed 's/^/DIALOG_/')"
  e2e_act_until -s 5 e2e_focus_at $((DIALOG_X + 247)) $((DIALOG_Y + $1)) -- in_dialog 247 "$1"
  xdotool key ctrl+a type --delay 20 "$2"
}
# The "New user" tab, clicked until its page is shown (a click that comes
# while the dialog is still busy with the last answer is not taken).
new_user_page() {
  local mark
  mark=$(($(lines) + 1))
  e2e_act_until logged_since "$mark" "CLogonDlgV2 - page 1 shown" -- in_dialog 155 25 && return 0
  fail "the new user's page was not shown"
}
# The dialog's Register button, pressed until the kernel starts the
# registration (a click right after a box closed may come before the dialog
# takes input again).
press_register() {
  local from=$1
  e2e_act_until logged_since "$from" "CONNECTION: event:REGISTER state" -- in_dialog 261 548 && return 0
  fail "the Register button started no registration"
}
# Waits until the registration attempt since line $1 has ended: the progress
# window gives the focus back to the Register button as it closes, after the
# refusal or the suggestions were shown, and keys typed before would go there.
attempt_ended() {
  wait_until logged_since "$1" "CLogonDlgV2 - the registration attempt ended" ||
    fail "the dialog did not take input again after the registration attempt"
}
new_user_page
[ -n "${TALMO_E2E_SHOT:-}" ] && import -window "$dialog" "${TALMO_E2E_SHOT%.png}-new-user.png"
field 62 newcomer
field 88 newcomer-pw1
field 114 newcomer-pw1
field 140 result19@example.test
field 216 NCgnjC # the seeded captcha's first challenge
press_register "$(($(lines) + 1))"
box=$(e2e_window '^Registration error - \(19\)$' 60)
[ -n "$box" ] || fail "no refusal of the registration"
heard_since "$heard" '"dir":"out","type":103,' || fail "the service answered no registration"
stored_user_is bob || fail "the refused registration changed the stored account"
click_box_ok "$box"
wait_until logged_since "$from" "CLogonDlgV2 - the refusal was told: Registration error - (19)" ||
  fail "the dialog did not take input again after the refusal (19)"
attempt_ended "$from"
# The service's other refusals that leave the dialog open, each with its
# caption: a refused user name, password and e-mail address (the refused
# field changed before the next try), a connection failure. (An answer
# without a result never reaches the dialog: the kernel drops it as a
# faulty message.)
# Each waits until the program is back in the dialog after the box (keys
# typed before would go to the box's window).
# The names of the windows on the display, for the reader of a failure.
visible_titles() {
  local w
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do printf '"%s" ' "$(xdotool getwindowname "$w")"; done
}
refused() {
  local answers mark
  answers=$(grep -c '"dir":"out","type":103,' "$root/service.out")
  field 140 "$1@example.test"
  mark=$(($(lines) + 1))
  press_register "$mark"
  box=$(e2e_window "^Registration error - \\($2\\)\$" 60) ||
    fail "no refusal ($2) for $1 (windows shown: $(visible_titles))"
  [ "$(grep -c '"dir":"out","type":103,' "$root/service.out")" -gt "$answers" ] || fail "the service did not answer $1"
  click_box_ok "$box"
  [ "$2" = 78 ] || wait_until logged_since "$mark" "CLogonDlgV2 - the refusal was told: Registration error - ($2)" ||
    fail "the dialog did not take input again after the refusal ($2)"
  [ "$2" = 78 ] || attempt_ended "$mark"
}
field 62 newcomer-a
refused result8 8
field 62 newcomer
field 88 newcomer-pwA
field 114 newcomer-pwA
refused result9 9
field 88 newcomer-pw1
field 114 newcomer-pw1
refused result14 14
refused result18 18
# A taken name: the suggestions page instead of a box; back on the new
# user's page the next try goes on.
field 62 newcomer-b
field 140 result2@example.test
mark=$(($(lines) + 1))
press_register "$mark"
wait_until logged_since "$mark" "CLogonDlgV2 - the name is taken: suggestions shown" || fail "code 2 offered no suggestions"
attempt_ended "$mark"
[ -n "${TALMO_E2E_SHOT:-}" ] && import -window "$dialog" "${TALMO_E2E_SHOT%.png}-suggestions.png"
new_user_page
field 62 newcomer
stored_user_is bob || fail "a refused registration changed the stored account"
field 140 newcomer@example.test
press_register $(($(lines) + 1))
wait_until logged_since "$from" "new=LOGGED_ON" || fail "the registration did not log on"
wait_until stored_user_is newcomer || fail "the registered account was not stored"
kill -TERM "$program"
wait "$program" || fail "talmo (registration) ended with status $?"
grep -q "newcomer-pw1" "$log" "$root/service.out" && fail "a log holds the new password"
echo "a new user from the logon dialog: refused with 19, 8, 9, 14, 18 and 2 (suggestions; nothing stored), then registered: ok"

# ---- Counted refusals: the version refused (told at once), 20, 21, other
# codes with and without a text; the fifth closes the dialog with 340.
# A notice captioned with the product's name (the main window may carry
# that name too while it starts: the notice is the low one).
notice() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Talmo$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "$HEIGHT" -lt 400 ] && echo "$id" && return 0
  done
  return 1
}
# A new start's logon dialog on the new user's page, filled for NAME.
register_as() {
  from=$(($(lines) + 1))
  TALMO_CAPTCHA_SEED=7 "$talmo" -server=127.0.0.1 -port="$udp_port" -udp -nosplash -Username:bob >"$root/$1.out" 2>&1 &
  program=$!
  pids+=("$program")
  dialog=$(e2e_window '^Talmo - Logon$')
  [ -n "$dialog" ] || fail "no logon dialog for $1"
  wait_until logged_since "$from" "CLogonDlgV2 - the focus is on the password" || fail "the logon dialog is not ready"
  new_user_page
  field 62 "$1"
  field 88 "$1-pw1"
  field 114 "$1-pw1"
  field 216 NCgnjC
}
register_as another
field 140 result15@example.test
mark=$(($(lines) + 1))
in_dialog 261 548
wait_until notice >/dev/null || fail "no notice of the refused version"
box=$(notice)
click_box_ok "$box"
wait_until logged_since "$mark" "CLogonDlgV2 - the refusal 15 was told" || fail "the dialog did not take input again after 15"
attempt_ended "$mark"
refused result20 20
refused result21 21
refused result77 77
refused result78-Busy 78
wait_until notice >/dev/null || fail "the fifth refusal did not end the dialog with its notice"
box=$(notice)
click_box_ok "$box"
wait_until sh -c "! xwininfo -id $dialog 2>/dev/null | grep -q IsViewable" || fail "the logon dialog stayed after five refusals"
stored_user_is another && fail "a refused registration was stored"
kill -TERM "$program"
wait "$program" || fail "talmo (refused registrations) ended with status $?"
echo "counted refusals: the fifth ends the dialog with its notice: ok"

# ---- 39: the service ends the dialog, nothing told, nothing stored.
register_as closing
field 140 result39@example.test
in_dialog 261 548
wait_until sh -c "! xwininfo -id $dialog 2>/dev/null | grep -q IsViewable" || fail "39 did not end the logon dialog"
xdotool search --onlyvisible --name '^Registration error' >/dev/null 2>&1 && fail "39 told a refusal"
stored_user_is closing && fail "the closed registration was stored"
kill -TERM "$program"
wait "$program" || fail "talmo (registration ended by the service) ended with status $?"
echo "39 ends the logon dialog without a word: ok"
