#!/usr/bin/env bash
# A conference of two echo calls from the main window on a private Xvfb,
# with a private PulseAudio server (a sine source as the microphone, a null
# sink as the speaker) and the local test service: the first call to the
# echo number connects and its echo party hears the microphone's tone; a
# second one (0031001), placed while the first is connected, offers the
# conference; "y", the mnemonic of Yes (xdotool), joins it; both calls are
# listed on the active-calls page, neither is put on hold, and both echo
# parties hear the tone at once.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: conference.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside conference "$0" "$@"

for command in Xvfb xdotool xwininfo pulseaudio pactl dnsmasq; do
  command -v "$command" >/dev/null || { echo "SKIPPED: $command missing"; exit 0; }
done

e2e_begin conference
logged_after() { tail -n +"$(($1 + 1))" "$log" | matches -- "$2"; }
# The streams whose echo party heard the microphone's 800 Hz tone in the
# service's messages after line $1.
hearing() {
  tail -n +"$(($1 + 1))" "$root/service.out" |
    sed -nE 's/.*echo from port ([0-9]+) stream ([0-9]+) heard tone ([0-9]+) Hz.*/\1.\2 \3/p' |
    awk '$2 > 700 && $2 < 900 {print $1}' | sort -u
}
heard_by() { [ "$(hearing "$1" | wc -l)" -ge "$2" ]; }

e2e_peers "$service"
e2e_pulse "module-sine-source source_name=microphone frequency=800 rate=48000" \
  "module-null-sink sink_name=speaker rate=48000"
e2e_store_account alice "$tool"

e2e_talmo -nosplash
id=$(e2e_main_window) || fail "no main window on the display"

# ---- The first echo call: its echo party hears the tone.
xdotool mousemove --window "$id" 150 90 click 1
xdotool type --delay 20 0031000
e2e_press_call "$id" 0031000 || fail "the call button did not take the number"
wait_until grep -q "MainWindow - call notification 7 " "$log" || fail "the first call did not connect"
wait_until heard_by 0 1 || fail "the first call's echo party heard no 800 Hz tone"
echo "the first echo call is connected and heard: ok"

# ---- The second call offers the conference; Yes joins it, taken by its
# mnemonic: the letter "y" alone.
mark=$(wc -l <"$log")
xdotool mousemove --window "$id" 150 90 click 1 key ctrl+a BackSpace
xdotool type --delay 20 0031001
e2e_press_call "$id" 0031001 || fail "the call button did not take the second number"
box=$(e2e_window '^Talmo$' 20) || fail "the second call offered no conference"
e2e_focus "$box" && xdotool key y
wait_until logged_after "$mark" "MainWindow - call [0-9]* joined the conference (2 calls)" ||
  fail "the second call did not join the conference"
wait_until logged_after "$mark" "active calls: call [0-9]* listed (2)" || fail "the two calls are not listed"
echo "\"y\" (Yes) to the offer: the second call joined the conference, both are listed: ok"
service_mark=$(wc -l <"$root/service.out")
wait_until heard_by "$service_mark" 2 || fail "not both echo parties hear the tone ($(hearing "$service_mark" | wc -l))"
echo "both echo parties hear the microphone at once: ok"
echo "a conference of two echo calls: ok"
