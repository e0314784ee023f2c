#!/usr/bin/env bash
# The program's main window on a private Xvfb: with the stored account it
# maps its window, logs on to the local test service, runs on, and SIGTERM
# ends it with the log-off at the service and exit status 0. A stored name
# without a password, or the Shift key held at start, gives no logon (the
# logon dialog on the display). Its screenshot matches the headless
# render of the same view; Tab and Shift+Tab move the focus ring through its
# controls. A chat text from another user opens a chat window with that
# user's name and lands in the kept chat history. With Xft.dpi 192 on the
# display a second start shows the window at twice its size, as the headless
# render at 200 % draws it, and a click on its Dialpad tab lands there.
# Runs in a network and mount namespace of its own, as stored_account.sh.
#   usage: main_window.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside main-window "$0" "$@"
e2e_screen=1400x1400x24  # room for the window at twice its size

e2e_begin main-window
e2e_peers "$service"

e2e_store_account bob "$tool"

# The chat history is kept (the main window's privacy setting).
python3 "$here/set_registry_value.py" "$TALMO_HOME/.config/talmo/user.registry" 'Software\Talmo\Talmo\Privacy' \
  KeepChatHistory 1 || fail "the chat history could not be switched on"
printf 'alice-test\n' >"$root/alice.pw"
chmod 600 "$root/alice.pw"

# ---- The stored account: the window maps and logs on; SIGTERM logs off.
heard=$(wc -l <"$root/service.out")
e2e_talmo -nosplash
id=$(e2e_main_window) || fail "no main window on the display"
xwininfo -id "$id" | matches "IsViewable" || fail "the main window is not mapped"
size=$(xwininfo -id "$id" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')
tail -n +"$((heard + 1))" "$root/service.out" | matches '"dir":"out","type":101,.*"user":"bob"' ||
  fail "the service answered no logon of bob"
sleep 5  # it runs on: nothing ends it but the user or a signal
kill -0 "$program" 2>/dev/null || fail "talmo ended by itself"
# The start over, its working set is trimmed; everything below runs after it.
wait_until grep -q "The start is over: [0-9]* kB of file mappings trimmed" "$log" || fail "no working-set trim"
grep -o "The start is over: [0-9]* kB of file mappings trimmed" "$log" | head -n 1
# The screenshot against the headless render of the same view (the dial pad).
e2e_show_dialpad "$id" || fail "the Dialpad tab did not show the dial pad"
env -u DISPLAY "$tool" mainwindow "$root/render.png" --user bob >/dev/null || fail "no headless render"
wait_until e2e_looks_as "$id" "$root/render.png" "$root/screen.png" ||
  fail "the screenshot differs from the headless render ($(cat "$root/differing") pixels)"
echo "screenshot and headless render: $(cat "$root/differing") pixels differ"
# Tab moves the focus ring (#4A90C8, its size and place printed) through
# the window's controls: on to the next dial pad key, the one after, and
# Shift+Tab back.
ring() {
  import -window "$id" "$root/focus.png" 2>/dev/null &&
    convert "$root/focus.png" -fill black +opaque '#4A90C8' -trim info:- 2>/dev/null |
    awk '{split($4, at, "+"); print $3 "+" at[2] "+" at[3]}'
}
moved_from() {
  now=$(ring)
  [ -n "$now" ] && [ "$now" != "$1" ] && [ "${now%%+*}" != "340x622" ]
}
before=$(ring)
xdotool key Tab
wait_until moved_from "$before" || fail "Tab showed no focus ring ($(ring))"
first=$now
xdotool key Tab
wait_until moved_from "$first" || fail "a second Tab left the focus ring at $first"
second=$now
xdotool key shift+Tab
back_at() { [ "$(ring)" = "$1" ]; }
wait_until back_at "$first" || fail "Shift+Tab put the focus ring at $(ring), not back at $first"
echo "Tab moves the focus ring through the main window ($first, $second, back): ok"
# A chat text from alice opens a chat window titled with her name, and the
# chat history holds the text.
mkdir -p "$root/home-alice"
TALMO_HOME=$root/home-alice env -u DISPLAY "$tool" session --dns 127.0.0.1:53 --user alice \
  --password-file "$root/alice.pw" --server "127.0.0.1:$udp_port" --method udp --chat bob "Hello Bob" \
  >"$root/alice.out" 2>&1 || fail "alice's chat to bob: $?"
wait_until sh -c 'xwininfo -root -tree | grep -q "\"Chat - .*alice"' || fail "no chat window of alice on the display"
history="$TALMO_HOME/.local/share/talmo/bob/ChatHistory_alice.xml"
wait_until grep -q "Hello Bob" "$history" || fail "the chat history holds no text of alice"
xmllint --noout "$history" || fail "the chat history is no well-formed XML"
echo "a chat text from alice: window and history: ok"
heard=$(wc -l <"$root/service.out")
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
tail -n +"$((heard + 1))" "$root/service.out" | matches '"dir":"out","type":104' || fail "no log-off at the service"
grep -q "bob-test" "$log" && fail "the log holds the password"
echo "logged on, ran on, logged off on SIGTERM: ok"

# ---- Xft.dpi 192 on the display: the window at twice its size, drawn as the
# headless render at 200 %; a click at twice the place lands on the Dialpad tab.
# Its place as stored is kept; one that fits the screen at 200 % (700x700).
for value in MainWindowX:20 MainWindowY:30; do
  python3 "$here/set_registry_value.py" "$TALMO_HOME/.config/talmo/user.registry" 'Software\Talmo\Talmo\WindowPositions' \
    "${value%:*}" "${value#*:}" || fail "the window's place could not be stored"
done
printf 'Xft.dpi:\t192\n' | xrdb -merge || fail "xrdb could not set Xft.dpi"
start=$(lines)
e2e_talmo -nosplash
wait_until logged_since "$start" "new=LOGGED_ON" || fail "talmo did not log on at 200 %"
id=$(e2e_main_window) || fail "no main window at 200 %"
placed() {
  xwininfo -id "$id" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4}
    /Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h "+" x "+" y}'
}
want="$((${size%x*} * 2))x$((${size#*x} * 2))+40+60"
at_twice() { twice=$(placed) && [ "$twice" = "$want" ]; }
wait_until at_twice || fail "at 200 % the window is $twice, not twice $size at twice 20,30"
e2e_show_dialpad "$id" 2 || fail "at 200 %, a click on the Dialpad tab did not show the dial pad"
env -u DISPLAY "$tool" mainwindow "$root/render200.png" --user bob --scale 2 >/dev/null || fail "no headless render at 200 %"
# (as many differing pixels as at 100 %, each four times)
wait_until e2e_looks_as "$id" "$root/render200.png" "$root/screen200.png" 8000 ||
  fail "at 200 % the screenshot differs from the headless render ($(cat "$root/differing") pixels)"
echo "Xft.dpi 192: the window at $twice (twice $size), as the headless render at 200 % ($(cat "$root/differing") pixels differ), the Dialpad tab clicked: ok"
kill -TERM "$program"
wait "$program" || fail "talmo (200 %) ended with status $?"
xrdb -remove || fail "xrdb could not take Xft.dpi away"

# ---- Shift held at start: no logon.
heard=$(wc -l <"$root/service.out")
# The key stays down while xdotool's connection stays open.
xdotool keydown shift sleep 120 keyup shift &
holder=$!
pids+=("$holder")
shift_down() {
  python3 -c 'import ctypes, sys
x = ctypes.CDLL("libX11.so.6"); x.XOpenDisplay.restype = ctypes.c_void_p
d = ctypes.c_void_p(x.XOpenDisplay(None)); keys = (ctypes.c_char * 32)(); x.XQueryKeymap(d, keys)
x.XKeysymToKeycode.restype = ctypes.c_ubyte; code = x.XKeysymToKeycode(d, ctypes.c_ulong(0xffe1))
sys.exit(0 if keys.raw[code // 8] & (1 << (code % 8)) else 1)'
}
wait_until shift_down || fail "Shift could not be held"
"$talmo" -server=127.0.0.1 -port="$udp_port" -udp >"$root/shift.out" 2>&1 &
program=$!
pids+=("$program")
wait_until grep -q "no automatic logon: the logon dialog is shown" "$log" || fail "Shift held: no logon dialog"
# The dialog's window on the display, found by its title (bounded).
e2e_window "^Talmo - Logon$" >/dev/null || fail "Shift held: no logon dialog window"
kill -TERM "$holder"
wait "$holder" 2>/dev/null
kill -TERM "$program"
wait "$program" || fail "talmo (Shift) ended with status $?"
tail -n +"$((heard + 1))" "$root/service.out" | matches '"type":101' && fail "Shift held, yet it logged on"
echo "Shift held: no logon: ok"

# ---- A name without a password (the name switch): no logon; a password switch is never read.
heard=$(wc -l <"$root/service.out")
"$talmo" -server=127.0.0.1 -port="$udp_port" -udp -Username:bob -Password:bob-test >"$root/nopw.out" 2>&1 &
program=$!
pids+=("$program")
wait_until sh -c "[ \$(grep -c 'no automatic logon: the logon dialog is shown' '$log') -ge 2 ]" || fail "no password: no logon dialog"
e2e_window "^Talmo - Logon$" >/dev/null || fail "no password: no logon dialog window"
kill -TERM "$program"
wait "$program" || fail "talmo (no password) ended with status $?"
tail -n +"$((heard + 1))" "$root/service.out" | matches '"type":101' && fail "no password, yet it logged on"
grep -q "bob-test" "$log" && fail "the log holds the password"
echo "no password: no logon: ok"
