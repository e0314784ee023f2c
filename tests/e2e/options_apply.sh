#!/usr/bin/env bash
# What the options sheet changes in the running program, on a private
# Xvfb with a private PulseAudio server (two null sinks) and the local test
# service, alice logged on:
# - during an echo call the other speaker is chosen on the sound devices
#   page and OK pressed: the call's stream moves to that sink (pactl list
#   sink-inputs) and the call goes on; the call holds one stream (its
#   sounds, played, hold none) and leaves none on the first speaker;
# - "Ring PC speaker" says it is not available here;
# - during the call the dashboard's expert view draws the echo filter;
# - the connection page shows how the session reaches the service, its
#   public address and the NAT type;
# - the codecs of the call and of the logon in the fast line's order;
# - a port changed while "Use port" stays off reconnects nothing; switching
#   "Use port" on (with the connection type "Dial-up") reconnects: the
#   service sees alice log on again, offering the dial-up line's codec
#   order; Cancel after changing both keeps them as stored; Tab walks the
#   sheet's controls with the focus ring;
# - "Start Talmo when I log in" unticked removes the autostart entry at once.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: options_apply.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside options-apply "$0" "$@"

for command in Xvfb xdotool xwininfo import pulseaudio pactl dnsmasq sha256sum; do
  command -v "$command" >/dev/null || { echo "SKIPPED: $command missing"; exit 0; }
done

e2e_begin options-apply
e2e_peers "$service"
e2e_pulse "module-sine-source source_name=microphone frequency=800 rate=48000" \
  "module-null-sink sink_name=one sink_properties=device.description=SpeakerOne" \
  "module-null-sink sink_name=two sink_properties=device.description=SpeakerTwo"
e2e_store_account alice "$tool"
hive="$TALMO_HOME/.config/talmo/user.registry"
python3 "$here/set_registry_value.py" --text "$hive" 'Software\Talmo\Talmo\AudioDevices' Output SpeakerOne ||
  fail "the speaker could not be stored"

count() { grep -c -- "$2" "$1" 2>/dev/null || true; }
more_than() { [ "$(count "$1" "$2")" -gt "$3" ]; }
logons() { count "$root/service.out" '"dir":"in","type":1,'; }
# A stream of the program plays on the sink named $1.
on_sink() {
  local index
  index=$(pactl list short sinks | awk -v n="$1" '$2 == n {print $1}')
  [ -n "$index" ] && pactl list short sink-inputs | awk -v i="$index" '$2 == i {found = 1} END {exit !found}'
}
# The program's streams: exactly $1 of them, none of them on the sink named $2.
streams_are() {
  [ "$(pactl list short sink-inputs | wc -l)" -eq "$1" ] && { [ -z "${2:-}" ] || ! on_sink "$2"; }
}

"$talmo" -server=127.0.0.1 -port="$udp_port" -udp -nosplash >"$root/talmo.out" 2>&1 &
program=$!
pids+=("$program")
wait_until grep -q "new=LOGGED_ON" "$log" || fail "talmo did not log on"
id=$(e2e_window "^Talmo ") || fail "no main window on the display"
info=$(xwininfo -id "$id")
wx=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
wy=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
width=$(awk '/Width:/ {print $2}' <<<"$info")
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
# A click on the field at x y of window $1, handled: the field has the keyboard.
focus_field() {
  local at
  at=$(xwininfo -id "$1")
  click "$1" "$2" "$3"
  wait_until e2e_focus_at $(($(awk '/Absolute upper-left X/ {print $4}' <<<"$at") + $2)) \
    $(($(awk '/Absolute upper-left Y/ {print $4}' <<<"$at") + $3)) || fail "the field at $2 $3 did not take the keyboard"
}
# The colour of the main window's pixel at x y.
pixel() { import -window "$id" -crop "1x1+$1+$2" txt:- 2>/dev/null | awk 'NR == 2 {print $3}'; }
# The call buttons follow the dial text on a timer: Call is enabled a moment
# after a number is in. Until then it wears the picture of the Hang up
# button beside it (its left edge 166 from the right), disabled without a call.
call_enabled() { [ "$(pixel 18 124)" != "$(pixel $((width - 160)) 124)" ]; }
# The window's menu at the pointer.
in_call=0
open_menu() {
  local menus
  menus=$(count "$log" "MainWindow - window menu shown")
  xdotool mousemove $((wx + 200)) $((wy + 12)) click 3
  wait_until more_than "$log" "MainWindow - window menu shown" "$menus" || fail "no window menu"
  # Keys go only once it is on the screen, under the pointer.
  wait_until e2e_window_at $((wx + 200)) $((wy + 12)) || fail "the window menu is not on the screen"
}
# The item $1 (counting items, not separators) of the menu just shown; the
# first two are 26 pixels apart, a separator adds 9.
click_menu_item() {
  local y=$((wy + 12 + 16 + 26 * $1 + ($1 > 0 ? 9 * $1 : 0)))
  xdotool mousemove $((wx + 240)) "$y" click 1
}
# Whether a window that the program places itself (a menu, the list of a
# combo box) is on the screen.
popup_shown() {
  for w in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    xwininfo -id "$w" 2>/dev/null | awk '/Override Redirect State: yes/ {o = 1} /IsViewable/ {v = 1}
      END {exit !(o && v)}' && return 0
  done
  return 1
}
popup_gone() { ! popup_shown; }
gone() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
# Options... from the window's menu (a click on its item: during a call it
# follows "End call with ..."), on the sheet's page at ($1, $2) of its list,
# once that page (its title $3) is on the display.
open_options() {
  open_menu
  click_menu_item $((in_call ? 1 : 0))
  sheet=$(e2e_window " - Options") || fail "Options... opened no options sheet"
  # (A click that comes while the sheet is still being placed is lost.)
  e2e_act_until -s 5 e2e_shown "^$3\$" -- click "$sheet" "$1" "$2" || fail "the options sheet did not show its page $3"
}
press_ok() {
  e2e_act_until gone " - Options" -- click "$sheet" 462 434 || fail "OK left the options sheet open"
}

# ---- The echo call, on the first speaker.
focus_field "$id" 150 90
xdotool type --delay 20 0031000
wait_until call_enabled || fail "Call was not enabled for the number"
click "$id" 89 132
wait_until grep -q "MainWindow - call button: 0031000" "$log" || fail "the call button did not take the number"
in_call=1
wait_until grep -q "MainWindow - call notification 7 " "$log" || fail "the echo call did not connect"
# The stored connection speed (a fast line) orders the codecs of the call's
# offer and of the logon.
wait_until grep -q '"dir":"call",.*offering codecs 1,2,16,18"' "$root/service.out" ||
  fail "the call offered its codecs in another order: $(grep '"dir":"call",' "$root/service.out")"
grep -q '"dir":"logon",.*"note":"codecs 4,9,10,3,1"' "$root/service.out" || fail "the logon offered its codecs in another order"
wait_until on_sink one || fail "the call does not play on the first speaker"
! on_sink two || fail "the call plays on the second speaker already"
# Once the call-start sound has ended, the call's audio is the one stream:
# the sound players that played (call start) or were readied (ringback)
# keep none open.
wait_until grep -q "MainWindow - the call-start sound ended" "$log" || fail "the call-start sound did not end"
wait_until streams_are 1 || fail "the call holds more than its stream: $(pactl list short sink-inputs | tr '\n\t' '; ')"
ended=$(count "$log" "MainWindow - call notification 6 ")
hangups=$(count "$root/service.out" '"dir":"in","type":305,')

# ---- Sound devices: the other speaker, OK.
open_options 90 114 "Sound devices"
# Nothing here rings the computer's own speaker: the option says so.
e2e_window "^Ring PC speaker \\(Not available\\)\$" >/dev/null || fail "Ring PC speaker does not say it is not available"
# The list drops: the next one; it closes (and lets go of the pointer) before OK.
focus_field "$sheet" 425 123
wait_until popup_shown || fail "the speaker list did not drop"
xdotool key Down Return
wait_until popup_gone || fail "the speaker list stayed open"
press_ok
wait_until on_sink two ||
  fail "no stream of the call on the other speaker: $(pactl list short sink-inputs | tr '\n\t' '; ')"
wait_until streams_are 1 one || fail "streams left behind on the first speaker: $(pactl list short sink-inputs | tr '\n\t' '; ')"
[ "$(count "$log" "MainWindow - call notification 6 ")" -eq "$ended" ] || fail "the call ended"
[ "$(count "$root/service.out" '"dir":"in","type":305,')" -eq "$hangups" ] || fail "the call was hung up"
echo "the other speaker chosen during the call: its stream moved, the call goes on: ok"

# ---- Tools > Dashboard... during the call: the expert view's graph draws
# the call's echo filter.
open_menu
# End call with ..., Options..., About, Change Status, Tools: its first item.
xdotool key Home Down Down Down Down Right Return
# (The dashboard, not its standard view, which bears the same name.)
dash=$(e2e_top_window "^Audio delay\$") || fail "Dashboard... opened no dashboard"
xdotool windowmove --sync "$dash" 700 0
# (A click that comes while the window is still being placed is lost: clicked
# until the dashboard says that its menu shows, then waited for on the screen.)
dash_click() {
  eval "$(xdotool getwindowgeometry --shell "$dash" | sed 's/^/DASH_/')"
  xdotool mousemove $((DASH_X + 40)) $((DASH_Y + 40)) click 3
}
dash_menu() {
  e2e_act_until_logged "Dashboard - the context menu is shown" dash_click && wait_until popup_shown
}
dash_menu || fail "the dashboard has no context menu"
xdotool key Down Return
e2e_window "^Dashboard \(VoiceEngine version" >/dev/null || fail "the dashboard did not switch to the expert view"
wait_until grep -qE "Dashboard - the graph draws [1-9][0-9]* points" "$log" || fail "the graph draws no points"
echo "the dashboard's graph draws $(grep -oE "the graph draws [0-9]+ points" "$log" | tail -n 1 | grep -oE "[0-9]+") points during the call: ok"
click "$id" 251 132  # Hang up
wait_until more_than "$log" "MainWindow - call notification 6 " "$ended" || fail "Hang up did not end the call"
in_call=0

# ---- "Use port": a port changed while it stays off reconnects nothing; switched on, it does.
changes=$(count "$log" "Port settings changed in the options screen")
open_options 80 174 "Connection settings"
# The connection status: UDP, the public address and the NAT type the
# session learnt (the test service's STUN answer on loopback: no NAT).
status_reads() { local tree; tree=$(xwininfo -tree -id "$sheet" 2>/dev/null); grep -qF "$1" <<<"$tree"; }
for line in "You are directly connected to the Talmo service using UDP." "Your public IP address is 127.0.0.1." \
  "You are connected to the Internet through a direct internet connection."; do
  wait_until status_reads "$line" ||
    fail "the connection status does not read \"$line\": $(xwininfo -tree -id "$sheet" | grep -F "connected")"
done
echo "the connection page shows UDP, the public address and the NAT type: ok"
click "$sheet" 198 101  # on: the port field opens
focus_field "$sheet" 326 101
xdotool key ctrl+a
xdotool type 4567
click "$sheet" 198 101  # off again
before=$(sha256sum <"$hive")
press_ok
changed() { [ "$(sha256sum <"$hive")" != "$before" ]; }
wait_until changed || fail "the new port was not stored"
seen=$(logons)
open_options 80 174 "Connection settings"
# The connection type: the next one, "Dial-up".
focus_field "$sheet" 400 66
wait_until popup_shown || fail "the connection type list did not drop"
xdotool key Down Return
wait_until popup_gone || fail "the connection type list stayed open"
click "$sheet" 198 101  # on
press_ok
wait_until more_than "$log" "Port settings changed in the options screen" "$changes" ||
  fail "switching Use port on did not reconnect"
[ "$(count "$log" "Port settings changed in the options screen")" -eq $((changes + 1)) ] ||
  fail "the port change while Use port was off reconnected too"
wait_until sh -c "[ \$(grep -c '\"dir\":\"in\",\"type\":1,' '$root/service.out') -gt $seen ]" ||
  fail "the service saw no new logon"
echo "Use port: a port change while off reconnects nothing; switched on, the service sees the logon again: ok"
# The dial-up line's codec order, handed to the kernel before the new logon.
new_logon() { grep '"dir":"logon",' "$root/service.out" | tail -n 1 | grep -q '"note":"codecs 4,10,3,9,1"'; }
wait_until new_logon || fail "the logon after Dial-up offered $(grep '"dir":"logon",' "$root/service.out" | tail -n 1)"
echo "Dial-up: the next logon offers the compressed codecs first: ok"

# ---- Cancel keeps what the sheet shows: "Use port" switched off and
# another port typed, then Cancel: both stored values stay, no reconnect.
stored() { env -u DISPLAY "$tool" reg get 'HKCU\Software\Talmo\Talmo\Connection' "$1" 2>/dev/null | awk '{print $1}'; }
[ "$(stored Speed)" = 1 ] || fail "Dial-up was not stored: $(stored Speed)"
[ "$(stored UsePortSetting) $(stored UseOwnerPort)" = "1 4567" ] ||
  fail "Use port and the port were not stored: $(stored UsePortSetting) $(stored UseOwnerPort)"
changes=$(count "$log" "Port settings changed in the options screen")
open_options 80 174 "Connection settings"
focus_field "$sheet" 326 101
xdotool key ctrl+a
xdotool type 5678
click "$sheet" 198 101  # off
# Tab walks the page's controls and the sheet's buttons with a visible ring.
walk=$(e2e_tab_walk "$sheet" 12) || fail "$walk"
echo "Tab walks the options sheet with its focus ring: $walk"
click "$sheet" 544 434  # Cancel
wait_until gone " - Options" || fail "Cancel left the options sheet open"
[ "$(stored UsePortSetting) $(stored UseOwnerPort)" = "1 4567" ] ||
  fail "Cancel changed the stored values: $(stored UsePortSetting) $(stored UseOwnerPort)"
[ "$(count "$log" "Port settings changed in the options screen")" -eq "$changes" ] || fail "Cancel reconnected"
echo "Cancel: Use port and the port stay as stored, no reconnect: ok"

# ---- "Start Talmo when I log in" (on by default): unticked, the session's
# autostart entry is gone at once.
autostart="$TALMO_HOME/.config/autostart/talmo.desktop"
[ -f "$autostart" ] || fail "the start made no autostart entry"
grep -q "^Exec=.*$(basename "$talmo")" "$autostart" || fail "the autostart entry does not start the program"
open_options 80 204 "Advanced"
click "$sheet" 210 89
press_ok
wait_until sh -c "[ ! -e '$autostart' ]" || fail "unticking the start with the session left its entry"
echo "Start when I log in unticked: the autostart entry is gone at once: ok"

kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
