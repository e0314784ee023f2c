#!/usr/bin/env bash
# The main window's active calls, tray icon and Exit on a private Xvfb
# against the local test service. A notification area of the test's own
# (fake_tray.py) docks the program's icon; alice calls bob (the program): a
# row appears on the active-calls page, a click on Call answers it, and
# alice's hang-up removes it. Called again, with the echo call beside hers,
# her selected call is the one Hang up ends; the window is kept on top
# while a call is connected (the View option set) and let go after. A new notification area gets the icon again;
# a double click on the icon brings the window forward without the tray
# menu, a single one opens the menu. The window's close box hides it. A GTK
# notification area (trayer) gives the icon a square its height. A
# second start with a callto: link fills the number entry and asks before
# it calls. Exit from the window's menu asks, logs off at the service and
# ends the program with status 0.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: active_calls.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside active-calls "$0" "$@"

e2e_begin active-calls
# The number of lines of a file matching a pattern.
count() { grep -c "$2" "$1" 2>/dev/null || true; }
more_than() { [ "$(count "$1" "$2")" -gt "$3" ]; }

e2e_peers "$service"
# A sound server with a null sink: the program's calls play and record on it.
e2e_pulse module-null-sink

e2e_store_account bob "$tool"
printf 'alice-test\n' >"$root/alice.pw"
chmod 600 "$root/alice.pw"

# The window stays on top of the others while a call is connected.
python3 "$here/set_registry_value.py" "$TALMO_HOME/.config/talmo/user.registry" 'Software\Talmo\Talmo\View' \
  OnTopWhenConnected 1 || fail "the on-top option could not be set"
# The calls play on the null sink ("Null Output").
python3 "$here/set_registry_value.py" --text "$TALMO_HOME/.config/talmo/user.registry" 'Software\Talmo\Talmo\AudioDevices' \
  Output "Null Output" || fail "the playback device could not be set"

# ---- The notification area, then the program: its icon docks.
python3 "$here/fake_tray.py" manage 700 730 >"$root/tray1.out" 2>&1 &
tray=$!
pids+=("$tray")
wait_until grep -q ready "$root/tray1.out" || fail "the notification area did not start"
heard=$(wc -l <"$root/service.out")
e2e_talmo -nosplash
wait_until grep -q docked "$root/tray1.out" || fail "the tray icon did not dock"
icon=$(awk '/docked/ {print $2; exit}' "$root/tray1.out")
wait_until sh -c "xwininfo -id $icon | grep -q IsViewable" || fail "the tray icon is not shown"
echo "tray icon docked in the notification area: ok"
id=$(e2e_main_window) || fail "no main window on the display"
geometry() {
  local info
  info=$(xwininfo -id "$id")
  wx=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  wy=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
}
geometry
click_at() { xdotool mousemove $((wx + $1)) $((wy + $2)) click "${3:-1}"; }
# The Active tab.
click_at 316 174

# ---- alice calls bob: a row; Call answers; her hang-up removes it.
sox -n -r 8000 -c 1 -b 16 "$root/in.wav" synth 2 sine 700 vol 0.3 || fail "sox made no input"
mkdir -p "$root/home-alice"
TALMO_HOME=$root/home-alice env -u DISPLAY "$tool" session --dns 127.0.0.1:53 --user alice \
  --password-file "$root/alice.pw" --server "127.0.0.1:$udp_port" --method udp --call bob --wav "$root/in.wav" \
  --record "$root/alice-out.wav" >"$root/alice.out" 2>&1 &
alice=$!
pids+=("$alice")
wait_until grep -qs "active calls: call [0-9]* listed (1)" "$log" || fail "no row for alice's call"
echo "alice's call is listed on the active calls page: ok"
import -window "$id" "$root/ringing.png" 2>/dev/null
click_at 89 132
wait_until grep -qs "MainWindow - answered call" "$log" || fail "the Call button did not answer"
wait_until grep -q "connected" "$root/alice.out" || fail "alice's call did not connect"
tail -n +"$((heard + 1))" "$root/service.out" | matches '"type":304' || fail "the service saw no connect"
echo "the Call button answered alice's call: ok"
wait "$alice" || fail "alice's call: $?"
wait_until grep -qs "active calls: call [0-9]* removed (0)" "$log" || fail "the ended call is still listed"
echo "the ended call left the page: ok"

# ---- Two calls, one selected: Hang up ends the selected one only. alice
# calls again (for long) and is answered; the window is kept on top; the
# echo number typed and called puts her on hold; her row selected, Hang up
# ends her call and leaves the echo call; the last Hang up ends that too
# and the window is no longer kept on top.
above() { xprop -id "$id" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_ABOVE; }
sox -n -r 8000 -c 1 -b 16 "$root/long.wav" synth 15 sine 700 vol 0.3 || fail "sox made no long input"
listed=$(count "$log" "active calls: call [0-9]* listed (1)")
TALMO_HOME=$root/home-alice env -u DISPLAY "$tool" session --dns 127.0.0.1:53 --user alice \
  --password-file "$root/alice.pw" --server "127.0.0.1:$udp_port" --method udp --call bob --wav "$root/long.wav" \
  --record "$root/alice-out2.wav" >"$root/alice2.out" 2>&1 &
alice=$!
pids+=("$alice")
wait_until more_than "$log" "active calls: call [0-9]* listed (1)" "$listed" || fail "no row for alice's second call"
answered=$(count "$log" "MainWindow - answered call")
click_at 89 132
wait_until more_than "$log" "MainWindow - answered call" "$answered" || fail "the Call button did not answer again"
wait_until grep -q "connected" "$root/alice2.out" || fail "alice's second call did not connect"
# Held, she hears nothing more: her driver has its second of bob first.
wait_until grep -q "audio coming back" "$root/alice2.out" || fail "no audio of bob reached alice"
wait_until above || fail "the window is not kept on top while a call is connected"
echo "the window is kept on top while connected: ok"
connected=$(count "$log" "MainWindow - call notification 7 ")
# The windows named as the program already there (the question is a new one).
named_talmo() { xwininfo -root -tree | awk '/"Talmo"/ {print $1}' | sort; }
before=$(named_talmo)
question() { comm -13 <(echo "$before") <(named_talmo) | head -n 1; }
asked() { [ -n "$(question)" ] && xwininfo -id "$(question)" 2>/dev/null | grep -q IsViewable; }
click_at 150 90
xdotool type --delay 20 0031000
xdotool key Return
# A second call while one is connected offers a conference: No holds alice.
wait_until asked || fail "no conference question"
box=$(question)
e2e_focus "$box" && xdotool key Tab Return
wait_until grep -qs "active calls: call [0-9]* listed (2)" "$log" || fail "the echo call is not listed beside alice's"
wait_until more_than "$log" "MainWindow - call notification 7 " "$connected" || fail "the echo call did not connect"
# What the log says after both calls were listed.
since_both() { tail -n +"$(grep -n 'listed (2)' "$log" | tail -1 | cut -d: -f1)" "$log" | grep -q "$1"; }
# alice's row is the first.
click_at 150 230
click_at 251 132
wait "$alice" || fail "alice's second call: $?"
wait_until since_both "active calls: call [0-9]* removed (1)" || fail "the selected call was not ended"
since_both "active calls: call [0-9]* removed (0)" && fail "Hang up ended both calls"
echo "Hang up ends the selected call and leaves the other: ok"
click_at 251 132
wait_until since_both "active calls: call [0-9]* removed (0)" || fail "the last Hang up did not end the echo call"
wait_until sh -c "! xprop -id $id _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_ABOVE" ||
  fail "the window is still kept on top after the calls"
echo "the last call ended: the window is no longer kept on top: ok"

# ---- Sound devices come and go: the playback device's name, now reported
# longer, is repaired and saved.
changes=$(count "$log" "MainWindow - audio devices changed")
pactl unload-module module-null-sink || fail "the null sink could not be removed"
pactl load-module module-null-sink sink_name=headset "sink_properties='device.description=\"Null Output Headset\"'" \
  >/dev/null ||
  fail "no new null sink"
wait_until more_than "$log" "MainWindow - audio devices changed" "$changes" || fail "the device change was not seen"
wait_until grep -qs 'MainWindow - device names repaired and saved: .*Output "Null Output Headset"' "$log" ||
  fail "the playback device's name was not repaired"
grep -a "Null Output Headset" "$TALMO_HOME/.config/talmo/user.registry" >/dev/null || fail "the repaired name was not saved"
echo "a playback device reported with a longer name: repaired and saved: ok"

# ---- A new notification area gets the icon again.
kill -TERM "$tray"
wait "$tray" 2>/dev/null
python3 "$here/fake_tray.py" manage 700 730 >"$root/tray2.out" 2>&1 &
tray=$!
pids+=("$tray")
wait_until grep -q docked "$root/tray2.out" || fail "the icon did not dock in the new notification area"
icon=$(awk '/docked/ {print $2; exit}' "$root/tray2.out")
wait_until sh -c "xwininfo -id $icon | grep -q IsViewable" || fail "the re-docked tray icon is not shown"
echo "a new notification area: the icon docked again: ok"

# ---- The close box hides the window into the tray; a double click on the
# icon brings it forward and opens no menu; a single click opens the menu.
python3 "$here/fake_tray.py" close "$id" || fail "no close request"
wait_until sh -c "xwininfo -id $id | grep -q IsUnMapped" || fail "the close box did not hide the window"
kill -0 "$program" 2>/dev/null || fail "talmo ended on the close box"
forward=$(count "$log" "MainWindow - brought forward")
menus=$(count "$log" "MainWindow - tray menu shown")
xdotool mousemove 716 745 click --repeat 2 --delay 120 1
wait_until more_than "$log" "MainWindow - brought forward" "$forward" || fail "a double click did not show the window"
wait_until sh -c "xwininfo -id $id | grep -q IsViewable" || fail "the window did not come back"
xdotool mousemove 716 745 click 1
wait_until more_than "$log" "MainWindow - tray menu shown" "$menus" || fail "a click did not open the tray menu"
xdotool key Escape
# One menu: the double click's presses opened none of their own.
[ "$(count "$log" "MainWindow - tray menu shown")" -eq $((menus + 1)) ] || fail "a double click opened the tray menu"
echo "tray: double click shows the window, a click opens the menu: ok"

# ---- A GTK notification area (trayer) embeds the icon by its size hints:
# a square its height, no thinner than 16 px.
kill -TERM "$tray"
wait "$tray" 2>/dev/null
trayer --edge bottom --align right --height 30 --widthtype request --SetDockType false >"$root/trayer.out" 2>&1 &
pids+=($!)
trayer_icon() {
  local panel
  panel=$(xdotool search --classname '^panel$' 2>/dev/null | head -n 1)
  [ -n "$panel" ] && xwininfo -tree -id "$panel" 2>/dev/null | awk '/"Talmo/ {print $1, $(NF - 1); exit}'
}
wait_until sh -c "$(declare -f trayer_icon); trayer_icon | grep -q '^0x'" || fail "the icon did not dock in trayer"
read -r icon size < <(trayer_icon)
width=${size%%x*}
height=${size#*x}
height=${height%%+*}
[ "$width" = "$height" ] && [ "$height" -ge 16 ] || fail "the icon in trayer is ${width}x${height}"
xprop -id "$icon" WM_NORMAL_HINTS | matches "minimum size: $height by $height" || fail "the icon asks for no square"
echo "trayer: the icon is ${width}x${height}, a square the tray's height: ok"

# ---- A second start with a callto: link fills the number entry and asks.
"$talmo" -callto:+31201234567 >"$root/second.out" 2>&1 || fail "the second start ended with status $?"
wait_until grep -qs "MainWindow - handed over: +31201234567" "$log" || fail "the number was not handed over"
wait_until sh -c 'xwininfo -root -tree | grep -q "\"Call number from website with Talmo\""' ||
  fail "the handed-over call was not asked for"
box=$(xwininfo -root -tree | awk '/"Call number from website with Talmo"/ {print $1; exit}')
e2e_focus "$box" && xdotool key Escape
wait_until grep -qs "MainWindow - the call to +31201234567 was declined" "$log" || fail "the question did not end"
echo "a second start with a callto: link: the number is entered and the call asked for: ok"

# ---- Exit from the window's menu: asked, logged off, ended.
geometry
heard=$(wc -l <"$root/service.out")
menus=$(count "$log" "MainWindow - window menu shown")
click_at 200 12 3
wait_until more_than "$log" "MainWindow - window menu shown" "$menus" || fail "no window menu"
import -window root "$root/menu.png" 2>/dev/null
# Options..., About, the status, Tools, Help, View, Contacts and language popups, Exit (the last item).
xdotool key End Return
wait_until sh -c 'xwininfo -root -tree | grep -q "\"Exit application\""' || fail "Exit did not ask"
box=$(xwininfo -root -tree | awk '/"Exit application"/ {print $1; exit}')
import -window "$box" "$root/question.png" 2>/dev/null
[ -n "${TALMO_E2E_PICTURES:-}" ] && cp "$root"/*.png "$TALMO_E2E_PICTURES"/
e2e_focus "$box" && xdotool key Return
wait_until grep -qs "Shutdown - Shutdown the user interface..." "$log" || fail "the shut-down did not finish"
for _ in $(seq 300); do kill -0 "$program" 2>/dev/null || break; e2e_pause 0.05; done
kill -0 "$program" 2>/dev/null && fail "talmo did not end after Exit"
wait "$program" || fail "talmo ended with status $?"
tail -n +"$((heard + 1))" "$root/service.out" | matches '"dir":"out","type":104' || fail "no log-off at the service"
grep -q "Shutdown - Logging of from voip network..." "$log" || fail "no log-off step"
grep -q "bob-test" "$log" && fail "the log holds the password"
echo "Exit from the menu: asked, logged off, ended: ok"
