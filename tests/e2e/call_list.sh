#!/usr/bin/env bash
# The live call list on a private Xvfb against the local test service:
# alice calls the echo number 0031000 from the main window and hangs up;
# the call list shows the call at the top with its duration and her
# history file holds it; "Clear History..." from the entry's menu offers
# "Do not ask me again", and a No so kept is taken without asking the next
# time. Then otto, whom the service kept a text and a
# call missed while he was away: both reach his call list, the text its
# popup (the missed call waits behind it; under a compositing manager the
# popup fades in as it slides up), the service has both acknowledged, and
# the header shows his free days; a double click shows the text in the
# message viewer, its markup drawn (bold, line breaks), not shown as typed.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: call_list.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
e2e_inside call-list "$0" "$@"

for command in Xvfb xdotool xwininfo pulseaudio pactl parec dnsmasq; do
  command -v "$command" >/dev/null || { echo "SKIPPED: $command missing"; exit 0; }
done

e2e_begin call-list
e2e_peers "$service"
e2e_pulse "module-sine-source source_name=microphone frequency=800 rate=48000" \
  "module-null-sink sink_name=speaker rate=48000"
parec --latency-msec=50 -d speaker.monitor --rate=8000 --channels=1 --format=s16le >"$root/speaker.raw" 2>"$root/parec.err" &
pids+=($!)
grown() { [ "$(stat -c %s "$root/speaker.raw")" -ge $(($1 + $2)) ]; }
logged_after() { tail -n +"$(($1 + 1))" "$log" | matches -- "$2"; }
data="$TALMO_HOME/.local/share/talmo"

start_talmo() {
  "$talmo" -server=127.0.0.1 -port="$udp_port" -udp -nosplash >"$root/talmo-$1.out" 2>&1 &
  program=$!
  pids+=("$program")
  wait_until logged_after "$2" "new=LOGGED_ON" || fail "talmo did not log on as $1"
  id=$(e2e_main_window) || fail "no main window on the display"
}
stop_talmo() {
  kill -TERM "$program"
  wait "$program" || fail "talmo ended with status $?"
}
click() { xdotool mousemove --window "$id" "$1" "$2" click 1; }

# ---- alice calls 0031000 and hangs up: the call heads her call list.
e2e_store_account alice "$tool"
start_talmo alice 0
click 150 90
xdotool type --delay 20 0031000
mark=$(wc -l <"$log")
e2e_press_call "$id" 0031000 || fail "the call button did not take the number"
wait_until logged_after "$mark" "MainWindow - call notification 7 " || fail "the call to 0031000 did not connect"
# Two seconds of the echo on the speaker: the call has lasted that long.
at=$(stat -c %s "$root/speaker.raw")
wait_until grown "$at" $((8000 * 2 * 2)) || fail "no audio of the call on the speaker"
mark=$(wc -l <"$log")
click 251 132
wait_until logged_after "$mark" "the call list's newest entry" || fail "the ended call did not reach the call list"
entry=$(tail -n +"$((mark + 1))" "$log" | grep -m1 "the call list's newest entry")
echo "$entry"
grep -qE "newest entry \(of 1\): 0031000 \| .*, [0-9]{2}:[0-9]{2}:[0-9]{2} \| You ended the call" <<<"$entry" &&
  ! grep -qE ", 00:00:0[01] \|" <<<"$entry" || fail "the call list's top entry is not the call with its duration"
grep -q "^NUMBER=0031000$" "$data/History_alice.dat" || fail "the history file does not hold the call"
grep -qE "^DURATION=" "$data/History_alice.dat" || fail "the history file has no duration for the call"
grep -qE "^CONNSTARTTIME=[0-9]" "$data/History_alice.dat" || fail "the history file has no connect time"
click 272 174
# The entry's icon keeps its transparency: no black square around it (the
# top row's icon, 20 px at the list's left).
icon_clear() {
  import -window "$id" "$root/alice-calllist.png" 2>/dev/null &&
    [ "$(convert "$root/alice-calllist.png" -crop 20x20+4+200 +repage -fill white +opaque black -fill black \
      -opaque black -negate -format '%[fx:mean<0.05]' info:)" = 1 ]
}
wait_until icon_clear || fail "the call list's icon is drawn on a black square"
echo "alice's call to 0031000 heads the call list with its duration and is in the history file: ok"

# ---- "Clear History..." from the entry's menu offers "Do not ask me
# again": checked and answered No, the next one asks nothing and the call
# stays listed.
menus_shown() { grep -c "CallList - the entry's menu is shown" "$log"; }
more_menus() { [ "$(menus_shown)" -gt "$1" ]; }
clear_from_menu() {
  local menus
  menus=$(menus_shown)
  e2e_act_until more_menus "$menus" -- xdotool mousemove --window "$id" 150 215 click 1 click 3
  more_menus "$menus" || fail "the entry's menu was not shown"
  # Call..., Delete..., Clear History..., Add to Contacts...
  xdotool key End Up Return
}
mark=$(wc -l <"$log")
clear_from_menu
box=$(e2e_window '^Clear history$') || fail "Clear History did not ask"
box_width=$(xwininfo -id "$box" | awk '/^  Width:/ {print $2}')
box_height=$(xwininfo -id "$box" | awk '/^  Height:/ {print $2}')
xdotool mousemove --window "$box" 20 $((box_height - 25)) click 1
import -window "$box" "$root/clear-history.png" 2>/dev/null
xdotool mousemove --window "$box" $((box_width - 52)) $((box_height - 25)) click 1
wait_until logged_after "$mark" "MessageBox - ClearHistory: the answer 7 is kept" ||
  fail "No with Do not ask me again was not kept"
wait_until logged_after "$mark" "MainWindow - clear the history: no" || fail "the answer No was not taken"
mark=$(wc -l <"$log")
clear_from_menu
wait_until logged_after "$mark" "MainWindow - clear the history: no" || fail "the kept No was not taken"
e2e_window '^Clear history$' 1 >/dev/null && fail "Clear History asked again after Do not ask me again"
grep -q "^NUMBER=0031000$" "$data/History_alice.dat" || fail "the kept No cleared the history"
echo "Clear History offers Do not ask me again; the kept No is taken without a question: ok"
stop_talmo

# ---- otto: what the service kept for him. Under a compositing manager
# the text's popup fades in as it slides up: the alpha of its pixels, read
# while it comes, runs through values between none and full.
e2e_store_account otto "$tool"
xcompmgr >"$root/xcompmgr.out" 2>&1 &
pids+=($!)
wait_until sh -c 'xwininfo -root -tree | grep -q "\"xcompmgr\""' || fail "xcompmgr did not start"
python3 "$here/window_alpha.py" >"$root/popup-alpha.out" 2>&1 &
pids+=($!)
wait_until grep -q "^watching" "$root/popup-alpha.out" || fail "the popup's opacity is not watched"
mark=$(wc -l <"$log")
start_talmo otto "$mark"
wait_until logged_after "$mark" "MainWindow - message popup: Talmo Service" || fail "no popup for the kept text"
wait_until grep -qE "^(opaque|gone|none)" "$root/popup-alpha.out" || fail "the popup's opacity was not read"
grep -q "^opaque" "$root/popup-alpha.out" || fail "the popup did not become opaque: $(xargs <"$root/popup-alpha.out")"
between=$(awk '$1 == "alpha" && $2 > 0 && $2 < 255 {print $2}' "$root/popup-alpha.out" | xargs)
[ "$(wc -w <<<"$between")" -ge 2 ] || fail "the popup did not fade in: $(xargs <"$root/popup-alpha.out")"
echo "otto's popup fades in as it slides up, at alphas $between: ok"
wait_until logged_after "$mark" "call from +31612345678 missed while signed out" ||
  fail "the missed call did not reach the call list"
# The pointer over the text's popup keeps it up: the missed call's popup
# does not cover it, the count waits for later.
popup=$(tail -n +"$((mark + 1))" "$log" | grep -m1 "MainWindow - message popup: Talmo Service")
read -r px py pw ph < <(sed -E 's/.* at ([0-9-]+),([0-9-]+) ([0-9]+)x([0-9]+)$/\1 \2 \3 \4/' <<<"$popup")
xdotool mousemove $((px + pw / 2)) $((py + ph / 2))
wait_until logged_after "$mark" "MainWindow - the missed calls wait: a popup is on the screen" ||
  fail "the missed call's popup came over the text's"
logged_after "$mark" "MainWindow - missed-call popup" && fail "a missed-call popup covered the text's"
import -window root "$root/otto-popups.png" 2>/dev/null
acknowledged() { [ "$(grep -c "queued message [0-9]* acknowledged" "$root/service.out")" -eq 2 ]; }
wait_until acknowledged || fail "the service did not get both acknowledgements"
wait_until logged_after "$mark" "MainWindow - the header shows: Freedays: 3" || fail "the header shows no free days"
grep -q "^TYPE=QUEUEDMESSAGE" "$data/History_otto.dat" || fail "otto's history file has no message"
import -window "$id" "$root/otto.png" 2>/dev/null
# The call list's View opens the kept text in the message viewer, at the
# pointer, in the colours of a tip (the list's first two rows are the text
# and the missed call, the newer first).
click 272 174
mark=$(wc -l <"$log")
viewed() { logged_after "$mark" "MainWindow - the message viewer shows \"Talmo Service\""; }
for row in 210 232 210 232; do
  xdotool mousemove --window "$id" 100 "$row" click --repeat 2 --delay 80 1
  wait_briefly viewed && break
done
viewed || fail "View of the kept text opened no message viewer"
eval "$(xdotool getmouselocation --shell)"
wait_until e2e_window_at "$X" "$Y" || fail "the message viewer is not at the pointer"
grep -q "^READ=YES" "$data/History_otto.dat" || fail "the viewed text is not marked read"
shown=$(tail -n +"$((mark + 1))" "$log" | grep -m1 "MainWindow - the message viewer shows")
echo "$shown"
read -r vx vy vw vh < <(sed -E 's/.* at ([0-9-]+),([0-9-]+) ([0-9]+)x([0-9]+).*$/\1 \2 \3 \4/' <<<"$shown")
[ "$vw" = 320 ] || fail "the message viewer is not 320 pixels wide: $shown"
tip() {
  import -window root -crop "${vw}x${vh}+${vx}+${vy}" +repage "$root/otto-viewer.png" 2>/dev/null &&
    [ "$(convert "$root/otto-viewer.png" -crop 4x4+150+$((vh - 6)) +repage -format '%[hex:p{1,1}]' info:)" = FCEFC7 ]
}
wait_until tip || fail "the message viewer is not on the screen in the tip's colour"
# The service's markup is drawn, not shown as typed: the second line, "Your
# voicemail box is <b>ready</b>.", ends with a bold "ready." well short of
# where the typed tags would take it.
second=$(convert "$root/otto-viewer.png" -crop 300x14+10+44 +repage -fuzz 25% -trim -format '%w' info:)
[ "${second:-999}" -lt 195 ] || fail "the message viewer shows the text's markup as typed (its second line is $second pixels wide)"
[ -n "${TALMO_E2E_SHOT:-}" ] && cp "$root/otto-viewer.png" "${TALMO_E2E_SHOT%.png}-viewer.png"
echo "View shows the kept text in the message viewer at the pointer and marks it read: ok"
echo "otto's kept text and missed call reach the call list, the text its popup (the missed call waits behind it), acknowledged; Freedays: 3: ok"

stop_talmo
echo "the live call list: ok"
