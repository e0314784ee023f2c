#!/usr/bin/env bash
# Calls from the program's main window on a private Xvfb, with a private
# PulseAudio server (a sine source as the microphone, a null sink as the
# speaker) and the local test service:
# - the first call: xdotool types 0031000 and clicks Call; the service logs
#   the call; the microphone's tone comes back on the speaker at its
#   frequency (sox); '#' on the dial pad sends DTMF and plays its tone
#   (multimon-ng hears it); Hang up ends the call at the service;
# - bob calls alice: the incoming-call popup shows, a click on its answer
#   button answers, and bob's side hears audio;
# - alice's speed-dial key 7 (carol) typed and Call clicked: the service is
#   asked to call carol's mobile number.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: calls_ui.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside calls-ui "$0" "$@"

for command in Xvfb xdotool xwininfo pulseaudio pactl parec sox multimon-ng dnsmasq; do
  command -v "$command" >/dev/null || { echo "SKIPPED: $command missing"; exit 0; }
done

e2e_begin calls-ui
# The log lines of talmo after line $1 hold the pattern $2.
logged_after() { tail -n +"$(($1 + 1))" "$log" | matches -- "$2"; }
# The service's messages after line $1 hold the pattern $2.
service_after() { tail -n +"$(($1 + 1))" "$root/service.out" | matches -- "$2"; }
# Logged on now: the newest connection state is LOGGED_ON.
logged_on() { grep "Statechange:" "$log" | tail -n 1 | matches "new=LOGGED_ON"; }
# The recording has grown by at least $2 bytes since it had $1.
grown() { [ "$(stat -c %s "$root/speaker.raw")" -ge $(($1 + $2)) ]; }

e2e_peers "$service"

# The audio: the sine source comes first, so the calls' default capture
# device is it (a microphone that hears a steady 800 Hz tone); the null
# sink is the only playback device, recorded through its monitor.
e2e_pulse "module-sine-source source_name=microphone frequency=800 rate=48000" \
  "module-null-sink sink_name=speaker rate=48000"
parec --latency-msec=50 -d speaker.monitor --rate=22050 --channels=1 --format=s16le >"$root/speaker.raw" 2>"$root/parec.err" &
pids+=($!)

e2e_store_account alice "$tool"
# Alice's speed-dial keys: 7 stands for carol.
mkdir -p "$TALMO_HOME/.local/share/talmo"
printf '7=carol;1\r\n' >"$TALMO_HOME/.local/share/talmo/SpeedDial_alice.dat"

e2e_talmo -nosplash
id=$(e2e_main_window) || fail "no main window on the display"
click() { xdotool mousemove --window "$id" "$1" "$2" click 1; }

# ---- The first call: the number typed, Call clicked.
click 150 90
xdotool type --delay 20 0031000
e2e_press_call "$id" 0031000 || fail "the call button did not take the number"
heard=0
wait_until service_after "$heard" '"dir":"in","type":301,' || fail "the service heard no call setup"
wait_until grep -q "MainWindow - call notification 7 " "$log" || fail "the call did not connect"
echo "0031000 typed, Call clicked: the service has the call: ok"
# Three seconds of the echo on the speaker; the call's automatic volume
# control sets the microphone's level in its first seconds: the last two
# seconds of the recording are looked at until they hold the tone.
at=$(stat -c %s "$root/speaker.raw")
wait_until grown "$at" $((22050 * 2 * 3)) || fail "the speaker recording does not grow"
echo_heard() {
  tail -c $((22050 * 2 * 2)) "$root/speaker.raw" >"$root/echo.raw"
  frequency=$(sox -t raw -r 22050 -e signed -b 16 -c 1 "$root/echo.raw" -n stat 2>&1 | awk '/Rough +frequency/ {print $3}')
  [ -n "$frequency" ] && [ "$frequency" -gt 700 ] && [ "$frequency" -lt 900 ]
}
frequency=
wait_until echo_heard || fail "the microphone's 800 Hz tone did not come back (rough frequency ${frequency:-none})"
echo "the echo's rough frequency: $frequency Hz"
echo "the tone played into the microphone comes back on the speaker: ok"

# ---- '#' on the dial pad during the call: DTMF and its tone.
pactl set-source-mute microphone 1 || fail "the microphone could not be muted"
click 118 174
# Presses '#' and searches the speaker's recording from before the press
# until it holds the tone or six seconds have been recorded past the press.
dtmf_heard() {
  local mark at
  mark=$(wc -l <"$log")
  at=$(stat -c %s "$root/speaker.raw")
  e2e_act_until_logged "MainWindow - key tone #" xdotool mousemove --window "$id" 270 392 click 1 || fail "the dial pad's # key played no tone"
  for _ in $(seq 600); do
    tail -c +$((at + 1)) "$root/speaker.raw" | multimon-ng -q -t raw -a DTMF - >"$root/dtmf.out" 2>&1
    matches "DTMF: #" "$root/dtmf.out" && return 0
    grown "$at" $((22050 * 2 * 6)) && break
    e2e_pause 0.05
  done
  pactl list sink-inputs >"$root/sink-inputs.txt" 2>&1
  return 1
}
# A loaded machine may drop the recording's samples once; the second press must be heard.
dtmf_heard || { echo "no # heard on the first press; pressing again"; dtmf_heard; } ||
  fail "no DTMF # on the speaker ($(tr '\n' ' ' <"$root/dtmf.out"); $(grep -E "key tone|Sound -" "$log" | tr '\n' ' '); streams: $(tr '\n' ' ' <"$root/sink-inputs.txt"))"
echo "# during the call: DTMF tone 941 + 1477 Hz on the speaker: ok"

# ---- Hang up.
mark=$(wc -l <"$root/service.out")
click 251 132
wait_until service_after "$mark" '"dir":"in","type":305,' || fail "Hang up sent no call end"
wait_until grep -q "MainWindow - call notification 6 " "$log" || fail "the call was not cleaned up"
echo "Hang up ends the call: ok"

# ---- Bob calls alice: the popup's answer button answers.
sox -n -r 8000 -c 1 -b 16 "$root/bob-in.wav" synth 6 sine 600 || fail "no input for bob"
printf 'bob-test\n' >"$root/bob.pw"
chmod 600 "$root/bob.pw"
mkdir -p "$root/home-bob"
# Bob's call, once talmo is logged on; true when its popup shows.
bob_calls() {
  wait_until logged_on || fail "talmo is not logged on for bob's call"
  mark=$(wc -l <"$log")
  TALMO_HOME=$root/home-bob env -u DISPLAY -u PULSE_SERVER "$tool" session --dns 127.0.0.1:53 --user bob \
    --password-file "$root/bob.pw" --server "127.0.0.1:$udp_port" --method udp --call alice \
    --wav "$root/bob-in.wav" --record "$root/bob-out.wav" >"$root/bob.out" 2>&1 &
  bob=$!
  pids+=("$bob")
  wait_until logged_after "$mark" "MainWindow - incoming-call popup for call"
}
# A session the service dropped (talmo logs on again) may miss the first call: then bob calls again.
if ! bob_calls; then
  logged_after "$mark" "new=NULL" || fail "no incoming-call popup"
  echo "talmo was logged on again during bob's call; bob calls again"
  wait "$bob"
  bob_calls || fail "no incoming-call popup"
fi
popup=$(tail -n +"$((mark + 1))" "$log" | grep -m1 "incoming-call popup for call")
read -r px py pw ph ax ay < <(echo "$popup" | sed -E 's/.* at ([0-9-]+),([0-9-]+) ([0-9]+)x([0-9]+), answer button at ([0-9-]+),([0-9-]+).*/\1 \2 \3 \4 \5 \6/')
# Once it has slid in, the popup stands at its place.
wait_until sh -c "xwininfo -root -tree | grep -q ' ${pw}x${ph}+${px}+${py} '" || fail "the popup did not slide in"
xdotool mousemove "$ax" "$ay" click 1
wait_until logged_after "$mark" "MainWindow - call notification 7 " || fail "the popup's answer button did not answer"
wait "$bob" || fail "bob's call: $(tail -n 5 "$root/bob.out")"
grep -q "audio ok" "$root/bob.out" || fail "bob heard no audio"
# The call's end is over (its end tone played, the call deleted) before the program ends.
wait_until logged_after "$mark" "MainWindow - call notification 6 " || fail "bob's call was not cleaned up"
echo "bob calls alice: popup, answered by a click: ok"

# ---- The speed-dial key typed into the emptied number entry: carol, who
# is offline, is called on her mobile number.
mark=$(wc -l <"$root/service.out")
click 150 90
xdotool key End key --repeat 12 BackSpace
xdotool type --delay 20 7
e2e_press_call "$id" 7 || fail "the call button did not take the key"
wait_until service_after "$mark" '"dir":"call","type":301,.*"note":"to [+0]*31611112222[" ,]' ||
  fail "the service was not asked to call carol's number"
echo "speed-dial key 7 typed, Call clicked: the service calls carol's mobile: ok"

kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
echo "calls from the main window: ok"
