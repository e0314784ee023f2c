#!/usr/bin/env bash
# Signing in on a private Xvfb against the local test service:
#  - started without a logon, a click on the offline view signs in with the
#    stored account (automatic logon, both credentials): no logon dialog,
#    the online view matches the headless render, the stored missed calls
#    are told;
#  - a wrong stored password: the service refuses it, the main window tells
#    why and opens the logon dialog, xdotool types the right password and
#    the logon follows;
#  - an account the service locks out: the text names the lock-out time.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: sign_in.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside sign-in "$0" "$@"

e2e_begin sign-in
# Lines of the log from line $1 on hold the pattern $2.

e2e_peers "$service"
registry="$TALMO_HOME/.config/talmo/user.registry"

# Stores the account $1 with the password $2 (automatic logon); the session's
# own logon may fail (a wrong password is stored all the same).
store_account() {
  printf '%s\n' "$2" >"$root/pw"
  chmod 600 "$root/pw"
  env -u DISPLAY "$tool" session --dns 127.0.0.1:53 --user "$1" --password-file "$root/pw" \
    --server "127.0.0.1:$udp_port" --method udp >"$root/account-$1.out" 2>&1
  local stored=$?
  rm -f "$root/pw"
  python3 "$here/set_registry_value.py" "$registry" 'Software\Talmo\Talmo\Accounts' AutoLogon 1 ||
    fail "automatic logon could not be switched on"
  return $stored
}
stop_program() {
  kill -TERM "$program"
  wait "$program" || fail "talmo ($1) ended with status $?"
}

# ---- Sign in from the offline view: automatic logon, no dialog.
store_account bob bob-test || fail "the account of bob was not stored"
python3 "$here/set_registry_value.py" "$registry" 'Software\Talmo\Talmo\CallHistory\bob' 'Missed Calls' 2 ||
  fail "the missed calls could not be stored"
from=$(($(lines) + 1))
"$talmo" -server=127.0.0.1 -port="$udp_port" -udp -donotlogon >"$root/signin.out" 2>&1 &
program=$!
pids+=("$program")
id=$(e2e_window '^Talmo [0-9]')
[ -n "$id" ] || fail "no main window on the display"
wait_until logged_since "$from" "Main window shown" || fail "the main window was not shown"
logged_since "$from" "LOGGED_ON" && fail "-donotlogon, yet it logged on"
eval "$(xdotool getwindowgeometry --shell "$id")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
wait_until logged_since "$from" "new=LOGGED_ON" || fail "the click on the offline view did not sign in"
logged_since "$from" "MainWindow - sign in as bob" || fail "no sign-in command"
logged_since "$from" "the logon dialog is shown" && fail "the automatic logon showed the logon dialog"
wait_until logged_since "$from" "MainWindow - missed calls: You have 2 missed calls." || fail "no missed-call notice"
# The online view against the headless render of the same view (the main
# window's golden picture).
wait_until sh -c "grep -q 'Kernel - notification msgCONTACT' '$log'" || fail "no contacts came"
e2e_show_dialpad "$id" || fail "the Dialpad tab did not show the dial pad"
env -u DISPLAY "$tool" mainwindow "$root/render.png" --user bob >/dev/null || fail "no headless render"
wait_until e2e_looks_as "$id" "$root/render.png" "$root/screen.png" ||
  fail "the online view differs from the headless render ($(cat "$root/differing") pixels)"
echo "online view and headless render: $(cat "$root/differing") pixels differ"
stop_program "sign in"
echo "sign in from the offline view, automatic logon, no dialog: ok"

# ---- A wrong password: the reason, the logon dialog, the right one typed.
store_account bob wrong-pw && fail "the service took a wrong password"
from=$(($(lines) + 1))
heard=$(wc -l <"$root/service.out")
"$talmo" -server=127.0.0.1 -port="$udp_port" -udp >"$root/wrong.out" 2>&1 &
program=$!
pids+=("$program")
wait_until logged_since "$from" 'the logon failed: Talmo - (2): Sorry, we could not log you on at this time.\\r\\nAdditional info: Wrong user name or password' ||
  fail "no failure text for the wrong password"
box=$(e2e_window '^Talmo - \(2\)$')
[ -n "$box" ] || fail "no message box of the failed logon"
eval "$(xdotool getwindowgeometry --shell "$box")"
# (The box takes the keyboard: the first run's windows, which had it, are gone.)
xdotool mousemove $((X + 10)) $((Y + 10))
e2e_focus "$box" && xdotool key Return
wait_until logged_since "$from" "the logon dialog is shown" || fail "no logon dialog after the failure"
dialog=$(e2e_window '^Talmo - Logon$')
[ -n "$dialog" ] || fail "no logon dialog window"
wait_until logged_since "$from" "CLogonDlgV2 - the focus is on the password" || fail "the password field got no focus"
eval "$(xdotool getwindowgeometry --shell "$dialog")"
# The stored (wrong) password is selected: the typed one takes its place.
xdotool mousemove $((X + 10)) $((Y + 10)) type --delay 20 'bob-test'
xdotool key Return
wait_until logged_since "$from" "new=LOGGED_ON" || fail "the right password did not log on"
wait_until sh -c "tail -n +$((heard + 1)) '$root/service.out' | grep -q '\"dir\":\"out\",\"type\":101,.*\"user\":\"bob\"'" ||
  fail "the service answered no logon of bob"
stop_program "wrong password"
grep -q "bob-test\|wrong-pw" "$log" && fail "the log holds a password"
echo "a wrong password: the reason, the logon dialog, the right password typed: ok"

# ---- Locked out by the service: the text names the time.
store_account erin erin-test && fail "the service let erin log on"
from=$(($(lines) + 1))
"$talmo" -server=127.0.0.1 -port="$udp_port" -udp >"$root/erin.out" 2>&1 &
program=$!
pids+=("$program")
wait_until logged_since "$from" 'Talmo - (51): The username/password is wrong.*locked out for 15 minutes.' ||
  fail "no lock-out text"
[ -n "$(e2e_window '^Talmo - \(51\)$')" ] || fail "no message box of the lock-out"
stop_program "locked out"
echo "locked out: the text names the lock-out time: ok"
