#!/usr/bin/env bash
# A missed call in the program, on a private Xvfb and PulseAudio server and
# the local test service: bob calls alice and gives up while it rings.
# - The call's entry on the active-calls page reads "Call ended (You missed
#   this call)": the call list keeps it with end cause 3 and no other text;
# - the ended call leaves the page, and the window shows again what it
#   showed before the call came.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: missed_call.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside missed-call "$0" "$@"

for command in Xvfb xwininfo pulseaudio pactl sox dnsmasq import compare; do
  command -v "$command" >/dev/null || { echo "SKIPPED: $command missing"; exit 0; }
done

e2e_begin missed-call
e2e_peers "$service"
e2e_pulse "module-sine-source source_name=microphone frequency=800 rate=48000" \
  "module-null-sink sink_name=speaker rate=48000"
e2e_store_account alice "$tool"
e2e_talmo -nosplash
id=$(e2e_main_window) || fail "no main window on the display"
# The window's page area (below the tabs), as a picture in $root/$1.png.
page_picture() {
  import -window "$id" "$root/window.png" 2>/dev/null &&
    convert "$root/window.png" -crop 330x300+5+200 +repage "$root/$1.png" 2>/dev/null
}
# Whether the page area now looks as the picture $1 (fewer than 50 pixels differ).
page_as() {
  page_picture now || return 1
  local count
  count=$(compare -metric AE -fuzz 5% "$root/now.png" "$root/$1.png" null: 2>&1)
  [ "${count%%.*}" -lt 50 ] 2>/dev/null
}
sleep 1
page_picture before || fail "no picture of the window"

# ---- Bob calls and gives up while it rings (after 10 s).
sox -n -r 8000 -c 1 -b 16 "$root/bob-in.wav" synth 2 sine 600 || fail "no input for bob"
printf 'bob-test\n' >"$root/bob.pw"
chmod 600 "$root/bob.pw"
mkdir -p "$root/home-bob"
mark=$(wc -l <"$log")
TALMO_HOME=$root/home-bob env -u DISPLAY -u PULSE_SERVER "$tool" session --dns 127.0.0.1:53 --user bob \
  --password-file "$root/bob.pw" --server "127.0.0.1:$udp_port" --method udp --call alice \
  --give-up 10 --wav "$root/bob-in.wav" --record "$root/bob-out.wav" >"$root/bob.out" 2>&1 &
bob=$!
pids+=("$bob")
wait_until sh -c "tail -n +$((mark + 1)) '$log' | grep -q 'MainWindow - call notification 10 '" ||
  fail "bob's call did not ring"
page_as before && fail "the ringing call is not shown"
echo "bob's call rings on the active-calls page: ok"
wait "$bob"
grep -q "did not connect" "$root/bob.out" || fail "bob's call was answered: $(tail -n 3 "$root/bob.out")"

# ---- The call list's entry: a missed call (end cause 3), no error text.
history=$TALMO_HOME/.local/share/talmo/History_alice.dat
missed() { awk '/^TYPE=CALL/ {n = 0} /^NAME=bob$/ {n = 1} n && /^ENDCAUSE=3$/ {found = 1} END {exit !found}' "$history"; }
wait_until missed || fail "the call list holds no missed call from bob: $(tr '\n' ' ' <"$history" 2>/dev/null)"
grep -q '^ENDCAUSESTRING=$' "$history" || fail "the missed call carries an error text"
page_picture ended
cp "$root/window.png" "$root/missed-call.png"
echo "bob's unanswered call is a missed call (You missed this call): ok"

# ---- The ended call leaves the page: the window is as before the call.
wait_until sh -c "tail -n +$((mark + 1)) '$log' | grep -q 'active calls: call [0-9]* removed (0)'" ||
  fail "the ended call stays on the active-calls page"
wait_until page_as before || fail "the window does not show what it showed before the call"
echo "the ended call left the page and the window shows its page before the call: ok"
[ -n "${TALMO_E2E_PICTURES:-}" ] && cp "$root/missed-call.png" "$TALMO_E2E_PICTURES"/

kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
echo "a missed call: ok"
