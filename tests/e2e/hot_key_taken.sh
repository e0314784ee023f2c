#!/usr/bin/env bash
# A hot key another program holds, in the program on a private Xvfb and the
# local test service: a program grabs F12 before talmo starts; the display
# refuses talmo's grab and talmo takes the key as not registered (it tells
# the user nothing), F12 reaches the other program and talmo dials nothing.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: hot_key_taken.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside hot-key-taken "$0" "$@"

for command in Xvfb xdotool xwininfo python3 dnsmasq; do
  command -v "$command" >/dev/null || { echo "SKIPPED: $command missing"; exit 0; }
done

e2e_begin hot-key-taken
e2e_peers "$service"
python3 "$here/grab_key.py" 0xFFC9 >"$root/grab.out" 2>&1 &
pids+=($!)
wait_until grep -q grabbed "$root/grab.out" || fail "the other program could not grab F12"

e2e_store_account alice "$tool"
e2e_talmo -nosplash
# The hot keys are registered before the main window is shown.
id=$(e2e_main_window) || fail "no main window on the display"
e2e_window "^Talmo$" 1 >/dev/null && fail "talmo told the user about the key"
# The display's refusal is heard as one: the key is not taken as registered.
grep -q "hot key 0 (key 0x7B, modifiers 0) not registered" "$log" || fail "talmo took the refused F12 as registered"

heard=$(wc -l <"$root/service.out")
xdotool key F12
wait_until grep -q pressed "$root/grab.out" || fail "F12 did not reach the program that holds it"
# The server gives a grabbed key to the one program that holds it.
grep -q "MainWindow - hot key" "$log" && fail "talmo took F12 all the same"
tail -n +"$((heard + 1))" "$root/service.out" | matches '"dir":"in","type":301,' && fail "F12 dialled in talmo"
echo "F12, held by another program, stays with it and talmo dials nothing: ok"

kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
echo "a hot key held by another program: ok"
