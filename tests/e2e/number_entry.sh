#!/usr/bin/env bash
# The main window's number entry on a private Xvfb against the local test
# service, driven with xdotool:
# - "+49 30 1234567" typed shows the German flag (black, red and gold on
#   the screen);
# - alice's account is in Cape Verde: "0 49 30 1234567" (its
#   international access prefix) shows the German flag too, and a national
#   number called is a telephone call dialled in her country;
# - a call to a user the service does not know asks whether to search for
#   him, with "Do not ask me again": checked and answered No, the next call
#   to him asks nothing;
# - a click on the flag opens the list of countries below it; Escape
#   closes it, and Enter on the flag calls nobody;
# - the number called from the entry (Call) and then "bob": the service
#   has both calls, and bob's call counts among the most used (the count in
#   alice's most-used file);
# - a chat text from bob opens his chat window, whose Call calls him: the
#   service has the call and bob counts once more;
# - after a restart of talmo the history button offers the numbers dialled
#   before, newest first: its list opens, a line chosen fills the entry, and
#   Call calls it again at the service.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: number_entry.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside number-entry "$0" "$@"

for command in Xvfb xdotool xwininfo import pulseaudio pactl dnsmasq; do
  command -v "$command" >/dev/null || { echo "SKIPPED: $command missing"; exit 0; }
done

e2e_begin number-entry
# alice's account is in Cape Verde (international access prefix 0, no trunk prefix).
service_config=$root/service.ini
sed '/^\[account alice\]$/a country = 132' "$here/../../tools/testservice/testservice.ini" >"$service_config"
e2e_peers "$service"
# The calls' sound: a steady tone as the microphone, a null sink as the speaker.
e2e_pulse "module-sine-source source_name=microphone frequency=800 rate=48000" \
  "module-null-sink sink_name=speaker rate=48000"
e2e_store_account alice "$tool"

shot() { [ -n "${TALMO_E2E_SHOTS:-}" ] && import -window root "$TALMO_E2E_SHOTS/$1.png" 2>/dev/null; true; }
service_after() { tail -n +"$(($1 + 1))" "$root/service.out" | matches -- "$2"; }
logged_after() { tail -n +"$(($1 + 1))" "$log" | matches -- "$2"; }
# A viewable top-level window of the size $1 (WIDTHxHEIGHT) on the screen.
popup_of_size() {
  local w
  for w in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    xwininfo -id "$w" 2>/dev/null | awk -v size="$1" '/^  Width:/ {w = $2} /^  Height:/ {h = $2}
      /IsViewable/ {v = 1} END {exit !(v && w "x" h == size)}' && return 0
  done
  return 1
}
no_popup_of_size() { ! popup_of_size "$1"; }
# The colour (#RRGGBB) of the screen's pixel at $1 $2 of the main window.
pixel() {
  import -window root -crop "1x1+$((X + $1))+$((Y + $2))" -depth 8 txt:- 2>/dev/null |
    awk 'NR == 2 {for (i = 1; i <= NF; i++) if ($i ~ /^#/) {print substr($i, 1, 7); exit}}'
}
# Whether the colour $1 is near the colour $2 (each channel within 40).
near() {
  python3 -c 'import sys
a, b = (bytes.fromhex(c[1:]) for c in sys.argv[1:3])
sys.exit(0 if all(abs(x - y) <= 40 for x, y in zip(a, b)) else 1)' "$1" "$2"
}
# The German flag at the flag button: black over red over gold.
german_flag() {
  near "$(pixel 24 85)" "#000000" && near "$(pixel 24 89)" "#DD0000" && near "$(pixel 24 93)" "#FFCE00"
}
# Starts talmo and waits until it has logged on and shows its online view
# (the log of an earlier run is in the same file: its lines are counted).
count_of() { if [ -f "$log" ]; then grep -c -- "$1" "$log"; else echo 0; fi; }
more_than() { [ "$(count_of "$1")" -gt "$2" ]; }
# The id of the newest call started in the log from line $1 (none: fails).
started_since() {
  tail -n +"$1" "$log" | grep -o 'MainWindow - call [0-9]* to .* started' | tail -n 1 | awk '{print $4}' | grep .
}
start_talmo() {
  local logons shown
  logons=$(count_of "new=LOGGED_ON")
  shown=$(count_of "the online view is shown")
  "$talmo" -server=127.0.0.1 -port="$udp_port" -udp -nosplash >>"$root/talmo.out" 2>&1 &
  program=$!
  pids+=("$program")
  wait_until more_than "new=LOGGED_ON" "$logons" || fail "talmo did not log on"
  wait_until more_than "the online view is shown" "$shown" || fail "talmo showed no online view"
  window=$(e2e_window "^Talmo ") || fail "the main window is not on the display"
  eval "$(xdotool getwindowgeometry --shell "$window")"
}
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }

start_talmo
# ---- The flag follows the typed number.
click 150 90
xdotool type --delay 20 "+49 30 1234567"
wait_until german_flag || { shot typed; fail "no German flag for +49 ($(pixel 24 85) $(pixel 24 89) $(pixel 24 93))"; }
shot german
[ -n "${TALMO_E2E_SHOTS:-}" ] && import -window "$window" "$TALMO_E2E_SHOTS/main_window.png" 2>/dev/null
echo "+49 typed: the German flag: ok"

# ---- The account's country: its international access prefix writes an
# international number (0 49: the German flag again), and a national
# number is a telephone number of that country.
wait_until grep -q "MainWindow - the account's country: 132" "$log" || fail "the account's country did not arrive"
click 150 90
xdotool key ctrl+a BackSpace
not_german() { ! german_flag; }
wait_until not_german || fail "the flag stayed German on an empty entry"
xdotool type --delay 20 "0 49 30 1234567"
wait_until german_flag || { shot typed049; fail "no German flag for 0 49 typed in Cape Verde"; }
echo "0 49 typed by a user in Cape Verde: the German flag: ok"
mark=$(wc -l <"$root/service.out")
xdotool key ctrl+a BackSpace
xdotool type --delay 20 "261 2345"
e2e_press_call "$window" "261 2345" || fail "Call did not take the national number"
wait_until service_after "$mark" '"dir":"in","type":301,' || fail "the national number was not called as a telephone number"
wait_until service_after "$mark" '"type":301,.*"note":"to 2612345 dialled in country 132[" ]' ||
  fail "the call did not name the account's country"
echo "a national number is called as a telephone number of the account's country: ok"

# ---- A user the service does not know: the question whether to search for
# him offers "Do not ask me again"; checked, No is kept and the next call to
# him asks nothing.
gone() { ! xwininfo -id "$1" 2>/dev/null | matches IsViewable; }
call_nosuchuser() {
  click 150 90
  xdotool key ctrl+a BackSpace
  xdotool type --delay 20 "nosuchuser"
  e2e_press_call "$window" "nosuchuser" || fail "Call did not take nosuchuser"
}
call_nosuchuser
box=$(e2e_window '^Error$') || { shot unknown; fail "no question about the unknown user"; }
box_width=$(xwininfo -id "$box" | awk '/^  Width:/ {print $2}')
box_height=$(xwininfo -id "$box" | awk '/^  Height:/ {print $2}')
xdotool mousemove --window "$box" 20 $((box_height - 25)) click 1
shot do_not_ask_again
[ -n "${TALMO_E2E_SHOTS:-}" ] && import -window "$box" "$TALMO_E2E_SHOTS/do_not_ask_again_box.png" 2>/dev/null
e2e_act_until gone "$box" -- xdotool mousemove --window "$box" $((box_width - 52)) $((box_height - 25)) click 1
gone "$box" || fail "No left the question open"
wait_until grep -q "MainWindow - asked (OtherPartyNotFound): no" "$log" || fail "the answer No was not taken"
asked=$(count_of "MainWindow - asked (OtherPartyNotFound): no")
notified=$(count_of "MainWindow - call notification 21")
call_nosuchuser
wait_until more_than "MainWindow - asked (OtherPartyNotFound): no" "$asked" || fail "the second call to nosuchuser was not answered"
e2e_window '^Error$' 1 >/dev/null && fail "the question came again after Do not ask me again"
wait_until more_than "MainWindow - call notification 21" "$notified" ||
  fail "the second call to nosuchuser did not end as not found"
echo "a call to an unknown user asks whether to search; Do not ask me again keeps No for the next call: ok"
click 150 90
xdotool key ctrl+a BackSpace
xdotool type --delay 20 "+49 30 1234567"
wait_until german_flag || fail "no German flag for +49 again"

# ---- The flag opens the list of countries (the button's width + 200
# wide); Escape closes it, and Enter on the flag calls nobody.
click 24 90
wait_until popup_of_size 231x216 || { shot flag; fail "the flag opened no list of countries"; }
shot countries
xdotool key Escape
wait_until no_popup_of_size 231x216 || { shot escape; fail "Escape left the list open"; }
xdotool key Return
echo "the flag opens the list of countries: ok"

# ---- Called from the entry: the number, then bob (counted among the most used).
mark=$(wc -l <"$root/service.out")
calls=$(count_of "MainWindow - call button:")
from=$(($(wc -l <"$log") + 1))
e2e_press_call "$window" "+49 30 1234567" || fail "Call did not take the number"
[ "$(count_of "MainWindow - call button:")" -eq $((calls + 1)) ] || fail "Enter on the flag called"
wait_until service_after "$mark" '"dir":"in","type":301,' || fail "the service heard no call to the number"
# The service ends a call to a number it does not serve.
wait_until started_since "$from" || fail "the call to the number did not start"
number_call=$(started_since "$from")
call_gone() { grep -q "MainWindow - call notification 6 (call id $1)" "$log"; }
wait_until call_gone "$number_call" || fail "the call to the number was not cleaned up"
from=$(($(wc -l <"$log") + 1))
mostused=$TALMO_HOME/.local/share/talmo/alice/MostUsedContacts.dat
click 150 90
xdotool key ctrl+a BackSpace
xdotool type --delay 20 "bob"
e2e_press_call "$window" "bob" || { shot bob; fail "Call did not take bob"; }
wait_until sh -c "tr -d '\r' <'$mostused' | grep -A3 -x 'DESTINATION=bob' | grep -qx 'USAGECOUNT=1'" ||
  fail "bob's call is not counted among the most used ($(cat "$mostused" 2>/dev/null | tr '\r\n' '  '))"
echo "a call to bob from the entry: bob's most-used count is 1: ok"
# Hang up ends the call to bob (a second setup would be refused).
wait_until started_since "$from" || fail "the call to bob did not start"
bob_call=$(started_since "$from")
bob_ended() { call_gone "$bob_call"; }
for _ in 1 2 3 4 5; do
  bob_ended && break
  click 251 132
  wait_until bob_ended && break
done
bob_ended || { shot hangup; fail "the call to bob did not end"; }

# ---- A chat window's Call: a chat text from bob opens his chat window; its
# Call calls him, and he counts once more.
printf 'bob-test\n' >"$root/bob.pw"
chmod 600 "$root/bob.pw"
mkdir -p "$root/home-bob"
TALMO_HOME=$root/home-bob env -u DISPLAY "$tool" session --dns 127.0.0.1:53 --user bob \
  --password-file "$root/bob.pw" --server "127.0.0.1:$udp_port" --method udp --chat alice "Hello Alice" \
  >"$root/bob.out" 2>&1 || fail "bob's chat to alice: $?"
chat=$(e2e_window "^Chat - .*bob") || { shot chat; fail "no chat window of bob"; }
counted() { tr -d '\r' <"$mostused" | grep -A3 -x 'DESTINATION=bob' | grep -qx "USAGECOUNT=$1"; }
# Its Call button: right of the input, between Send and Nudge (500 x 397).
mark=$(wc -l <"$root/service.out")
for _ in 1 2 3 4 5; do
  xdotool mousemove --window "$chat" 450 319 click 1
  wait_until counted 2 && break
done
counted 2 || { shot chat; fail "the chat window's Call did not count bob again"; }
service_after "$mark" '"dir":"in","type":301,' || fail "the service heard no call from the chat window"
echo "the chat window's Call calls bob: the service has the call, bob's count is 2: ok"

# ---- After a restart the history offers the dialled numbers, newest first.
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
start_talmo
click 319 90
wait_until popup_of_size 138x166 || { shot history; fail "the history button opened no list"; }
shot history
# The second line: the number dialled before bob.
click 200 $((106 + 16 + 8))
mark=$(wc -l <"$root/service.out")
shot chosen
e2e_press_call "$window" "+49301234567" ||
  { shot called; fail "the history's line did not fill the entry"; }
wait_until service_after "$mark" '"dir":"in","type":301,' || fail "the service heard no call to the number again"
echo "after a restart the history offers the dialled number and Call calls it: ok"
