#!/usr/bin/env bash
# The computer's sleep, told by a stand-in logind on a private system bus:
# the program signed on holds a sleep delay; going to sleep it signs off at
# the test service and lets the delay go; waking, it signs on again and
# takes the delay anew, its SMS texts limited to one message until the
# service tells the balance again.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: suspend.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
e2e_inside suspend "$0" "$@"
e2e_begin suspend
e2e_peers "$service"
e2e_store_account alice "$tool"
# Signed on by itself: "Sign in" after waking then needs no dialog.
python3 "$here/set_registry_value.py" "$TALMO_HOME/.config/talmo/user.registry" 'Software\Talmo\Talmo\Accounts' \
  AutoLogon 1 || fail "automatic logon could not be switched on"

# The private system bus and the stand-in logind on it.
bus="unix:path=$root/system-bus"
cat >"$root/bus.conf" <<CONF
<busconfig><type>system</type><listen>$bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow user="*"/><allow own="*"/><allow send_destination="*"/>
<allow receive_sender="*"/></policy></busconfig>
CONF
dbus-daemon --nofork --config-file="$root/bus.conf" >"$root/bus.out" 2>&1 &
pids+=($!)
wait_until test -S "$root/system-bus" || fail "the bus did not start"
/usr/bin/python3 "$here/../platform/power/fake_logind.py" "$bus" >"$root/logind.out" 2>&1 &
pids+=($!)
wait_until grep -q ready "$root/logind.out" || fail "the stand-in logind did not start"
export DBUS_SYSTEM_BUS_ADDRESS=$bus
test_call() {
  dbus-send --bus="$bus" --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 "org.talmo.Test.$@"
}
delay_held() { test_call Inhibitors | matches 'string "delay:'; }
logons() { grep -c '"dir":"out","type":101' "$root/service.out"; }
logoffs() { grep -c '"dir":"in","type":4,' "$root/service.out"; }

"$talmo" -server=127.0.0.1 -port="$udp_port" -udp >"$root/talmo.out" 2>&1 &
program=$!
pids+=("$program")
wait_until grep -q "Sleep and waking through logind" "$log" || fail "talmo does not hear logind"
wait_until grep -q "new=LOGGED_ON" "$log" || fail "talmo did not log on"
wait_until delay_held || fail "signed on, no sleep delay"
echo "signed on: the sleep delay is held: ok"

on=$(logons)
test_call Sleep boolean:true >/dev/null || fail "no sleep signal"
wait_until sh -c "[ \$(grep -c '\"dir\":\"in\",\"type\":4,' '$root/service.out') -ge 1 ]" || fail "no sign-off at the service"
wait_until sh -c "! dbus-send --bus='$bus' --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 \
  org.talmo.Test.Inhibitors | grep -q 'string \"delay:'" || fail "the delay was kept"
echo "going to sleep: signed off, then the delay let go: ok"

limited() { grep -c "MainWindow - SMS texts of one message" "$log"; }
unlimited() { grep -c "MainWindow - SMS texts unlimited" "$log"; }
single=$(limited)
free=$(unlimited)
test_call Sleep boolean:false >/dev/null || fail "no waking signal"
wait_until sh -c "[ \$(grep -c '\"dir\":\"out\",\"type\":101' '$root/service.out') -gt $on ]" || fail "no sign-on after waking"
wait_until delay_held || fail "signed on again, no sleep delay"
echo "waking: signed on again, the delay held anew: ok"
# Woken, the account counts as without credit (SMS texts of one message)
# until the service tells alice's balance again.
wait_until sh -c "[ \$(grep -c 'MainWindow - SMS texts of one message' '$log') -gt $single ]" ||
  fail "waking did not limit the SMS texts"
wait_until sh -c "[ \$(grep -c 'MainWindow - SMS texts unlimited' '$log') -gt $free ]" ||
  fail "the balance after waking did not lift the SMS limit"
last_single=$(grep -n "MainWindow - SMS texts of one message" "$log" | tail -1 | cut -d: -f1)
last_free=$(grep -n "MainWindow - SMS texts unlimited" "$log" | tail -1 | cut -d: -f1)
[ "$last_single" -lt "$last_free" ] || fail "the SMS limit came after the balance"
echo "waking: SMS texts of one message until the balance: ok"

kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
