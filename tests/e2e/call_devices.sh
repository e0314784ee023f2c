#!/usr/bin/env bash
# The devices and hot keys of calls in the program, on a private Xvfb and
# PulseAudio server and the local test service. The server's first
# microphone (a 500 Hz tone) and first speaker ("Desk") are what a call
# without chosen devices would take; the options name the second ones, a
# microphone with an 800 Hz tone and the speaker "Headset":
# - F12 with a number and a second line on the clipboard rings the
#   display's bell (1000 Hz, 100 ms) and dials the number;
# - the echo of the call is the chosen microphone's 800 Hz tone, and it
#   comes back on the chosen speaker and not on "Desk";
# - the active-calls page's level meters show the tone's levels, and the
#   microphone's sinks when it is muted;
# - with the speakerphone on, the next call plays on its pair (a 500 Hz
#   microphone, "Desk"), and stays there when a device comes.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: call_devices.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside call-devices "$0" "$@"

for command in Xvfb xdotool xwininfo xclip pulseaudio pactl parec sox dnsmasq import convert; do
  command -v "$command" >/dev/null || { echo "SKIPPED: $command missing"; exit 0; }
done

e2e_begin call-devices
service_after() { tail -n +"$(($1 + 1))" "$root/service.out" | matches -- "$2"; }
# The rough frequency and the RMS amplitude of the last two seconds of recording $1.
last_two_seconds() { tail -c $((22050 * 2 * 2)) "$1" >"$1.tail"; }
frequency_of() { sox -t raw -r 22050 -e signed -b 16 -c 1 "$1.tail" -n stat 2>&1 | awk '/Rough +frequency/ {print $3}'; }
loudness_of() { sox -t raw -r 22050 -e signed -b 16 -c 1 "$1.tail" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}'; }

e2e_peers "$service"
e2e_pulse "module-sine-source source_name=other_mic frequency=500 rate=48000" \
  "module-null-sink sink_name=desk rate=48000 sink_properties=device.description=Desk" \
  "module-sine-source source_name=chosen_mic frequency=800 rate=48000" \
  "module-null-sink sink_name=headset rate=48000 sink_properties=device.description=Headset" \
  "module-sine-source source_name=speakerphone_mic frequency=650 rate=48000" \
  "module-null-sink sink_name=speakerphone rate=48000 sink_properties=device.description=Speakerphone"
for sink in desk headset speakerphone; do
  parec --latency-msec=50 -d "$sink.monitor" --rate=22050 --channels=1 --format=s16le >"$root/$sink.raw" \
    2>"$root/parec-$sink.err" &
  pids+=($!)
done

e2e_store_account alice "$tool"
hive=$TALMO_HOME/.config/talmo/user.registry
python3 "$here/set_registry_value.py" --text "$hive" 'Software\Talmo\Talmo\AudioDevices' Input "Sine source at 800 Hz" ||
  fail "the microphone could not be chosen"
python3 "$here/set_registry_value.py" --text "$hive" 'Software\Talmo\Talmo\AudioDevices' Output "Headset" ||
  fail "the speaker could not be chosen"
python3 "$here/set_registry_value.py" --text "$hive" 'Software\Talmo\Talmo\AudioDevices' InputSP "Sine source at 650 Hz" ||
  fail "the speakerphone's microphone could not be chosen"
python3 "$here/set_registry_value.py" --text "$hive" 'Software\Talmo\Talmo\AudioDevices' OutputSP "Speakerphone" ||
  fail "the speakerphone's speaker could not be chosen"

# No offer to keep the called number as a contact: its dialog would come up
# over the window during the call.
python3 "$here/set_registry_value.py" "$hive" 'Software\Talmo\Talmo\Advanced' AutoPhonebook 0 ||
  fail "the automatic phone book could not be switched off"
e2e_talmo -nosplash
id=$(e2e_main_window) || fail "no main window on the display"

# ---- F12 with a number on the clipboard: that number is called.
printf '0031000\r\nsecond line\n' | xclip -selection clipboard -quiet &
pids+=($!)
wait_until sh -c 'xclip -selection clipboard -o | grep -q 0031000' || fail "the clipboard holds no number"
python3 "$here/bell_watch.py" >"$root/bell.out" 2>&1 &
pids+=($!)
wait_until grep -q watching "$root/bell.out" || fail "the display's bell cannot be heard ($(cat "$root/bell.out"))"
heard=$(wc -l <"$root/service.out")
xdotool key F12
wait_until grep -qs "MainWindow - hot key clipboard dial" "$log" || fail "F12 did not reach the program"
wait_until grep -qx "bell 1000 100" "$root/bell.out" || fail "F12 rang no 1000 Hz tone ($(cat "$root/bell.out"))"
wait_until service_after "$heard" '"dir":"in","type":301,' || fail "F12 started no call at the service"
wait_until grep -q "MainWindow - call notification 7 " "$log" || fail "the call did not connect"
grep -q 'call [0-9]* to 0031000 started' "$log" || fail "the call was not to the clipboard's number"
echo "F12 with 0031000 and a second line on the clipboard rings a 1000 Hz tone and calls 0031000: ok"
# The call-start sound on the chosen speaker holds its mixer (as the call
# does) until it has ended.
users_of() { grep -o "the call-start sound $1 (device [0-9]*, [0-9]* users)" "$log" | head -n 1 | awk '{print $(NF - 1)}'; }
wait_until grep -q 'the call-start sound plays on "Headset"' "$log" || fail "the call-start sound did not play on Headset"
wait_until grep -q 'the call-start sound ended' "$log" || fail "the call-start sound did not end"
[ "$(users_of 'plays on "Headset"')" -eq $(($(users_of ended) + 1)) ] ||
  fail "the call-start sound did not hold its mixer while it played ($(users_of 'plays on "Headset"'), $(users_of ended))"
echo "the call-start sound plays on Headset and gives its mixer back when it ends: ok"

# ---- The echo: the chosen microphone's tone on the chosen speaker only.
# The last two seconds on Headset hold the 800 Hz tone (the echo comes
# a moment after the call connected).
echo_on_headset() {
  last_two_seconds "$root/headset.raw"
  frequency=$(frequency_of "$root/headset.raw")
  [ -n "$frequency" ] && [ "$frequency" -gt 700 ] && [ "$frequency" -lt 900 ]
}
frequency=
wait_until echo_on_headset ||
  fail "the chosen microphone's 800 Hz tone did not come back on Headset (rough frequency ${frequency:-none})"
echo "on Headset: rough frequency $frequency Hz, RMS $(loudness_of "$root/headset.raw")"
# Desk, over the whole call.
cp "$root/desk.raw" "$root/desk.raw.tail"
desk=$(loudness_of "$root/desk.raw")
echo "on Desk: RMS $desk over $(stat -c %s "$root/desk.raw") bytes"
awk -v rms="$desk" 'BEGIN {exit !(rms < 0.001)}' || fail "the echo played on Desk too (RMS $desk)"
echo "the echo of the chosen microphone comes back on the chosen speaker, not on the default one: ok"

# ---- The active-calls page's level meters: the speaker's bar above the
# microphone's (the meters' green, at the page's bottom left, above the
# status bar whose quality bars have the same green). While the tone plays
# the microphone's bar is well filled and the speaker's shows the echo; with
# the microphone muted its bar sinks to the floor. The meters are read every
# 100 ms, so each state is waited for.
# A picture of the window, and the green pixels in it of the bar $1 pixels
# above the window's bottom.
take_picture() { import -window "$id" "$root/meters.png" 2>/dev/null; }
bar_pixels() {
  convert "$root/meters.png" -gravity SouthWest -crop "140x6+0+$1" +repage -fuzz 8% -fill black \
    +opaque "srgb(46,158,91)" -fill white -opaque "srgb(46,158,91)" -format "%[fx:round(mean*w*h)]" info: \
    2>/dev/null || echo 0
}
microphone_bar=114 speaker_bar=126
meters_show_the_tone() {
  take_picture || return 1
  microphone=$(bar_pixels $microphone_bar) speaker=$(bar_pixels $speaker_bar)
  [ "$microphone" -ge 300 ] && [ "$speaker" -ge 60 ]
}
microphone_bar_empty() {
  take_picture || return 1
  microphone=$(bar_pixels $microphone_bar)
  [ "$microphone" -lt 30 ]
}
# The Active tab (the call brought it up; a click there keeps it, and is
# made again while the meters do not show: a click the window had not taken
# yet may leave another page up).
microphone= speaker=
e2e_act_until -s 5 meters_show_the_tone -- xdotool mousemove --window "$id" 316 174 click 1 ||
  fail "the level meters did not show the tone (microphone ${microphone:-?}, speaker ${speaker:-?} pixels of their bars)"
echo "the level meters during the call: microphone $microphone, speaker $speaker pixels of their bars: ok"
pactl set-source-mute chosen_mic 1 || fail "the microphone could not be muted"
wait_until microphone_bar_empty || fail "the microphone's meter did not sink when it was muted ($microphone pixels)"
echo "with the microphone muted its meter sinks to $microphone pixels: ok"

mark=$(wc -l <"$root/service.out")
xdotool mousemove --window "$id" 251 132 click 1
wait_until service_after "$mark" '"dir":"in","type":305,' || fail "Hang up sent no call end"
wait_until grep -q "MainWindow - call notification 6 " "$log" || fail "the call was not cleaned up"
# ---- The speakerphone on: the next call plays on its pair (the 650 Hz
# microphone, Speakerphone), and stays there when the system's devices change.
info=$(xwininfo -id "$id")
height=$(awk '/Height:/ {print $2}' <<<"$info")
# A click on the button, until the window has taken it.
press_speakerphone() {
  e2e_act_until_logged "MainWindow - speakerphone " xdotool mousemove --window "$id" 196 $((height - 43)) click 1
}
press_speakerphone || fail "the speakerphone button took no click"
grep "MainWindow - speakerphone " "$log" | tail -n 1 | matches "speakerphone on" ||
  fail "the speakerphone button did not switch it on"
connected=$(grep -c "MainWindow - call notification 7 " "$log")
xdotool key F12
wait_until sh -c "[ \$(grep -c 'MainWindow - call notification 7 ' '$log') -gt $connected ]" ||
  fail "F12 started no second call"
# The last two seconds on Speakerphone hold its microphone's tone.
echo_on_speakerphone() {
  last_two_seconds "$root/speakerphone.raw"
  frequency=$(frequency_of "$root/speakerphone.raw")
  [ -n "$frequency" ] && [ "$frequency" -gt 600 ] && [ "$frequency" -lt 700 ]
}
# Nothing on Headset and Desk since byte $1 and $2 of their recordings.
quiet_since() {
  tail -c +$(($1 + 1)) "$root/headset.raw" >"$root/headset.raw.tail"
  tail -c +$(($2 + 1)) "$root/desk.raw" >"$root/desk.raw.tail"
  awk -v a="$(loudness_of "$root/headset.raw")" -v b="$(loudness_of "$root/desk.raw")" 'BEGIN {exit !(a < 0.001 && b < 0.001)}'
}
frequency=
wait_until echo_on_speakerphone ||
  fail "the speakerphone's 650 Hz tone did not come back on Speakerphone (${frequency:-none} Hz)"
echo "with the speakerphone on the call plays on its pair: $frequency Hz on Speakerphone: ok"
changes=$(grep -c "MainWindow - audio devices changed" "$log")
pactl load-module module-null-sink sink_name=plugged sink_properties=device.description=Plugged >/dev/null ||
  fail "no device could be added"
wait_until sh -c "[ \$(grep -c 'MainWindow - audio devices changed' '$log') -gt $changes ]" ||
  fail "the program did not hear of the new device"
headset_at=$(stat -c %s "$root/headset.raw")
desk_at=$(stat -c %s "$root/desk.raw")
at=$(stat -c %s "$root/speakerphone.raw")
wait_until sh -c "[ \$(stat -c %s '$root/speakerphone.raw') -ge $((at + 22050 * 2 * 3)) ]" ||
  fail "Speakerphone's recording stopped"
wait_until echo_on_speakerphone || fail "after the device change the tone left Speakerphone (${frequency:-none} Hz)"
quiet_since "$headset_at" "$desk_at" || fail "after the device change the call played on Headset or Desk"
echo "after a device change the hands-free call stays on the speakerphone's pair: ok"

kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
echo "calls on the chosen devices: ok"
