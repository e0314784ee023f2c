#!/usr/bin/env bash
# The account's dialogs in the program on a private Xvfb against the local
# test service, signed on with automatic logon and the switch rd:
#  - the client site's web configuration (MSN and Skype import modes 0,
#    Outlook 1) leaves only the Outlook import command in the Contacts menu;
#  - Tools > "Change Password...": Tab walks its controls with the focus
#    ring; a wrong old password is refused by the
#    service and the dialog stays; the right one typed, the service takes
#    the change, the notice names the product, the session stays and the
#    stored account takes the new password;
#  - the service ends the session and refuses the reconnects: the countdown
#    comes; once the service takes logons again, "Retry now" logs on (with
#    the new password, the only one the service now takes) and the countdown
#    goes;
#  - a first start: a stop request while the getting-started wizard is open
#    ends the program.
#   usage: account_dialogs.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside account-dialogs "$0" "$@"

e2e_begin account-dialogs
service_commands=1
e2e_peers "$service"
e2e_pulse module-null-sink
e2e_store_account alice "$tool"
python3 "$here/set_registry_value.py" "$TALMO_HOME/.config/talmo/user.registry" 'Software\Talmo\Talmo\Accounts' \
  AutoLogon 1 || fail "automatic logon could not be switched on"
gone() { ! xwininfo -id "$1" 2>/dev/null | matches IsViewable; }
# A message box's OK (at the right of its bottom row), clicked until the box goes.
click_box_ok() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  e2e_act_until gone "$1" -- xdotool mousemove --window "$1" $((WIDTH - 52)) $((HEIGHT - 25)) click 1 && return 0
  fail "the box $1 stayed"
}

# The client site on loopback (its name in the hosts file, its certificate
# from the test CA), a second service serving its pages: the web
# configuration takes the MSN and Skype import commands away and offers the
# Outlook one.
client=client.talmo.example
e2e_site_name "$client"
mkdir -p "$root/site"
printf 'MSNIMPORTMODEV3=0\r\nSKYPEIMPORTMODEV2=0\r\nOUTLOOKIMPORTMODEV2=1\r\n' >"$root/site/config.txt"
e2e_site_serve "$service" "$root/site"

e2e_talmo -rd
id=$(e2e_window '^Talmo [0-9]')
[ -n "$id" ] || fail "no main window"
info=$(xwininfo -id "$id")
wx=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
wy=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")

# ---- The site's web configuration: only the Outlook import command is offered.
wait_until grep -q "MainWindow - menu 2 holds command 32959" "$log" || fail "no Outlook import command"
grep -q "MainWindow - menu 2 holds command 3295[15]" "$log" && fail "an MSN or Skype import command is offered"
echo "the site's web configuration reaches the import commands: ok"

# ---- Tools > Change Password...: taken by the service, the session stays.
from=$(($(lines) + 1))
heard=$(($(wc -l <"$root/service.out") + 1))
xdotool mousemove $((wx + 200)) $((wy + 12)) click 3
wait_until logged_since "$from" "MainWindow - window menu shown" || fail "no window menu"
wait_until e2e_window_at $((wx + 200)) $((wy + 12)) || fail "the window menu is not on the screen"
# Options..., About, Change Status, Tools; in Tools the third last item.
xdotool key Home Down Down Down Right End Up Up Return
dialog=$(e2e_window '^Change password$')
[ -n "$dialog" ] || fail "Change Password... opened no dialog"
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove $((X + 8)) $((Y + 4)) click 1
# The focus starts on the old password; Tab goes to the new one and its
# repetition. A wrong old password first: refused by the service, the
# fields emptied and the focus on the old password again.
change_password() {
  xdotool type --delay 20 "$1"
  xdotool key Tab type --delay 20 'alice-new1'
  xdotool key Tab type --delay 20 'alice-new1'
  xdotool key Return
  box=$(e2e_window '^Talmo$')
  [ -n "$box" ] || fail "no notice after the change ($1)"
  click_box_ok "$box"
}
# Tab walks the fields, OK and Cancel with the focus ring, round to the
# old password, where Shift+Tab from the new one leaves it.
walk=$(e2e_tab_walk "$dialog" 6) || fail "Change password: $walk"
cp "$root/tab-4.png" "$root/change-password-tab.png"
echo "Tab walks the password dialog with the focus ring: $walk"
change_password 'alice-wrong'
heard_since "$heard" '"dir":"out","type":114,' || fail "the service answered no change"
xwininfo -id "$dialog" | matches IsViewable || fail "the refusal closed the dialog"
change_password 'alice-test'
[ "$(grep -c '"dir":"out","type":114,' <(tail -n +"$heard" "$root/service.out"))" = 2 ] ||
  fail "the service did not answer both changes"
wait_until gone "$dialog" || fail "the dialog stayed after the change"
logged_since "$from" "new=NULL" && fail "the change ended the session"
heard_since "$heard" '"dir":"in","type":201,' && fail "the program found the service's answer faulty"
grep -q "alice-new1" "$log" "$root/service.out" && fail "a log holds the new password"
echo "Change Password...: taken by the service, the session stays: ok"

# ---- The service ends the session and refuses reconnects: the countdown.
from=$(($(lines) + 1))
service_command "refuse all"
wait_until logged_since "$from" "new=NULL" || fail "the session did not end"
wait_until logged_since "$from" "MainWindow - the reconnect countdown is shown" || fail "no countdown"
countdown=$(e2e_window '^Reconnecting$')
[ -n "$countdown" ] || fail "the countdown is not on the screen"
import -window "$countdown" "$root/countdown.png" 2>/dev/null
heard=$(($(wc -l <"$root/service.out") + 1))
service_command "refuse off"
wait_until heard_since "$heard" '"refuse off' || fail "the service did not take logons again"
# "Retry now" (in dialog units at 56, 66, 58 x 14 of 186 x 90), clicked until it is taken.
eval "$(xdotool getwindowgeometry --shell "$countdown")"
e2e_act_until logged_since "$from" "CRelogonDlg - retry now" -- xdotool mousemove --window "$countdown" $((WIDTH * 85 / 186)) $((HEIGHT * 73 / 90)) click 1
logged_since "$from" "CRelogonDlg - retry now" || fail "Retry now was not taken"
wait_until logged_since "$(grep -n "CRelogonDlg - retry now" "$log" | tail -1 | cut -d: -f1)" "new=LOGGED_ON" ||
  fail "Retry now did not log on"
heard_since "$heard" '"dir":"out","type":101,.*"user":"alice"' || fail "the service answered no logon of alice"
wait_until gone "$countdown" || fail "the countdown stayed after the logon"
echo "the service refusing reconnects: the countdown; Retry now logs on with the new password: ok"
[ -n "${TALMO_E2E_PICTURES:-}" ] && cp "$root"/*.png "$TALMO_E2E_PICTURES"/
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
grep -q "alice-new1" "$log" "$root/service.out" && fail "a log holds the new password"

# ---- A first start: a stop request while the getting-started wizard is open ends the program.
export TALMO_HOME=$root/fresh
log="$TALMO_HOME/.local/state/talmo/talmo[0].log"
mkdir -p "$TALMO_HOME"
"$talmo" -server=127.0.0.1 -port="$udp_port" -udp -nosplash >"$root/first.out" 2>&1 &
program=$!
pids+=("$program")
e2e_window '^Getting started with Talmo$' >/dev/null || fail "no getting-started wizard at the first start"
kill -TERM "$program"
ended() { ! kill -0 "$program" 2>/dev/null; }
wait_until ended || fail "the stop request did not end the program while the wizard was open"
wait "$program" || fail "talmo (first start) ended with status $?"
echo "a stop request during the getting-started wizard ends the program: ok"
