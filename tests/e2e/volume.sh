#!/usr/bin/env bash
# The main window's speaker volume slider in the program, on a private
# Xvfb and sound server, signed on at the local test service: it follows
# the calls' playback sink from the start, a click on it sets the sink's
# volume, and a sink that comes under the same name is followed again.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: volume.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside volume "$0" "$@"

e2e_begin volume
e2e_peers "$service"
e2e_pulse module-null-sink
pactl set-sink-volume null 20% || fail "the sink's volume could not be set"
volume() { pactl get-sink-volume null | awk -F/ 'NR == 1 {gsub(/[ %]/, "", $2); print $2}'; }

e2e_store_account bob "$tool"
python3 "$here/set_registry_value.py" --text "$TALMO_HOME/.config/talmo/user.registry" 'Software\Talmo\Talmo\AudioDevices' \
  Output "Null Output" || fail "the playback device could not be set"

"$talmo" -server=127.0.0.1 -port="$udp_port" -udp -nosplash >"$root/talmo.out" 2>&1 &
pids+=($!)
wait_until grep -qs "MainWindow - the volume sliders follow Null Output" "$log" || fail "the sliders follow no sink"
wait_until grep -qs "new=LOGGED_ON" "$log" || fail "talmo did not log on"
echo "the volume sliders follow the calls' sink: ok"

id=$(e2e_main_window) || fail "no main window on the display"
info=$(xwininfo -id "$id")
wx=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
wy=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
height=$(awk '/Height:/ {print $2}' <<<"$info")
click_at() { xdotool mousemove $((wx + $1)) $((wy + $2)) click 1; }
# The Active tab, then a click on the slider right of its thumb (its track
# runs from 176 to 328, 85 pixels above the window's bottom), again until
# the page is on the display and the click reached the slider.
louder() {
  click_at 316 174
  click_at 322 $((height - 125))
  [ "$(volume)" -gt 20 ]
}
wait_until louder || fail "a click on the slider did not change the sink's volume ($(volume) %)"
echo "a click on the slider set the sink to $(volume) %: ok"

# The speakerphone button in the window's footer (16 right of 180, 43 above
# the bottom) switches the calls to the speakerphone's devices and back.
toggled() {
  click_at 196 $((height - 43))
  grep -qs "MainWindow - speakerphone $1" "$log"
}
wait_until toggled on || fail "a click on the speakerphone button did not switch it on"
wait_until toggled off || fail "a second click did not switch the speakerphone off"
echo "the speakerphone button switches on and off: ok"

# The sink goes and comes back under its name: the sliders follow it again.
bound=$(grep -c "MainWindow - the volume sliders follow Null Output" "$log")
pactl unload-module module-null-sink || fail "the null sink could not be removed"
pactl load-module module-null-sink >/dev/null || fail "no new null sink"
wait_until sh -c "[ \$(grep -c 'MainWindow - the volume sliders follow Null Output' '$log') -gt $bound ]" ||
  fail "the sliders did not bind again after the device change"
echo "a sink that came back is followed again: ok"
