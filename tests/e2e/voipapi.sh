#!/usr/bin/env bash
# Other programs drive the program through VoipAPI (talmo-voipapi as the
# client), alice logged on at the test service, on a private Xvfb:
# - the first attach asks the user, who allows it; PING gives PONG;
# - bob signing on and off at the service is reported (ONLINESTATUS);
# - "CALL 0031000" asks again, then answers ROUTING, the service has the
#   call, INPROGRESS follows; "SET CALL n STATUS FINISHED" ends it
#   (FINISHED);
# - "SET USERSTATUS AWAY" changes the window's status; "SEARCH FRIENDS ALL"
#   lists bob, carol and dave;
# - every road to something charged asks the user first: the call key after
#   "SET DIALTEXT" (minimised, refused: the service sees no call; "HOOK OFF",
#   allowed: the call goes out), "DIRECTCALL" and "SEND SMS_MESSAGE" (both
#   refused: nothing placed, the program told);
# - "GET CALL_HISTORY" lists the calls the call list shows;
# - the changed dial text is told to the program (not the one it set);
# - "CALL" refused places nothing; the status chosen in the main window's
#   menu is told (USERSTATUS BUSY), so is the contact group chosen in the
#   list (GROUP n OPENED or CLOSED), and so are the devices when the options
#   are applied (AUDIO_IN, AUDIO_OUT); a sound device added mutes VoipAPI
#   for 5 s (a PING then goes unanswered), then it answers again;
# - another program the user refuses gets its error and places no call;
# - started with "novoipapi" the program does not answer.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: voipapi.sh <talmo> <talmo-tool> <talmo-testservice> <talmo-voipapi>
set -uo pipefail
talmo=$1
tool=$2
service=$3
client=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
for command in Xvfb xdotool xwininfo pulseaudio pactl dnsmasq; do
  command -v "$command" >/dev/null || { echo "SKIPPED: $command missing"; exit 0; }
done
e2e_inside voipapi "$0" "$@"
e2e_begin voipapi
e2e_peers "$service"
e2e_store_account alice "$tool"
# Calls need sound devices: a private PulseAudio with a sine source and a null sink.
mkdir -p "$root/pulse" && chmod 700 "$root/pulse"
HOME=$root/pulse XDG_RUNTIME_DIR=$root/pulse PULSE_RUNTIME_PATH=$root/pulse PULSE_STATE_PATH=$root/pulse \
  PULSE_CONFIG_PATH=$root/pulse pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false \
  --use-pid-file=false --disable-shm=true --log-target=stderr \
  -L "module-sine-source source_name=microphone frequency=800 rate=48000" \
  -L "module-null-sink sink_name=speaker rate=48000" \
  -L "module-native-protocol-unix socket=$root/pulse/native auth-anonymous=1" >"$root/pulse.out" 2>&1 &
pids+=($!)
export PULSE_SERVER=unix:$root/pulse/native
wait_until pactl info >/dev/null 2>&1 || fail "PulseAudio did not start"

# The client's output holds the pattern.
answered() { grep -q -- "$1" "$root/client.out"; }
calls_seen() { grep -c '"dir":"in","type":301,' "$root/service.out"; }
# The question box (caption "Talmo") is on the screen: its window id.
question() { xwininfo -root -tree | awk '/ "Talmo": / {print $1; exit}'; }
asked() { [ -n "$(question)" ]; }
not_asked() { [ -z "$(question)" ]; }
# Answers the question box: a click on Yes, or Enter for the default No.
answer() {
  local box at
  wait_until asked || { xwininfo -root -tree >"$root/windows.out"; fail "no question for: $1"; }
  box=$(question)
  if [ "$2" = yes ]; then
    # The button's place on the screen: the last "+X+Y" of its line.
    at=$(xwininfo -children -id "$box" | awk '/ "Yes": / {print $NF; exit}')
    [ -n "$at" ] || fail "the question has no Yes: $1"
    IFS=+ read -r _ x y <<<"$at"
    xdotool mousemove $((x + 20)) $((y + 10)) click 1
  else
    e2e_focus "$box" && xdotool key Return
  fi
  wait_until not_asked || fail "the question stays: $1"
}

e2e_talmo -nosplash
wait_until grep -q "MainWindow - VoipAPI started" "$log" || fail "VoipAPI did not start"

# ---- The first program: allowed, it drives the program.
mkfifo "$root/client.in"
"$client" --wait 2000 <"$root/client.in" >"$root/client.out" 2>"$root/client.err" &
client_pid=$!
pids+=("$client_pid")
exec 3>"$root/client.in"
answer "the first attach" yes
wait_until answered "^ATTACH 0x[0-9a-f]* 0$" || fail "the allowed program was not attached"
echo "PING" >&3
wait_until answered "^1 PONG$" || fail "PING: no PONG"
echo "the first attach allowed; PING gives PONG: ok"

# The contact group chosen in the list (the "Contacts" tab, the group header
# first in the list, before any call puts the most used above it): the
# program is told whether it is open.
id=$(e2e_window "^Talmo ") || fail "no main window on the display"
group_header() { xdotool mousemove --window "$id" 70 174 click 1 && xdotool mousemove --window "$id" 60 197 click 1; }
e2e_act_until answered "^0 GROUP [0-9]* \(OPENED\|CLOSED\)$" -- group_header || fail "the chosen contact group was not told"
echo "the contact group chosen in the list: the program is told GROUP: ok"

# bob signs on and off (talmo-tool as his client): the program hears of it.
printf 'bob-test\n' >"$root/bob.pw"
chmod 600 "$root/bob.pw"
mkdir -p "$root/home-bob"
TALMO_HOME=$root/home-bob env -u DISPLAY -u PULSE_SERVER "$tool" session --dns 127.0.0.1:53 --user bob \
  --password-file "$root/bob.pw" --server "127.0.0.1:$udp_port" --method udp >"$root/bob.out" 2>&1 ||
  fail "bob did not sign on"
wait_until answered "^0 USER bob ONLINESTATUS ONLINE$" || fail "no report of bob online"
wait_until answered "^0 USER bob ONLINESTATUS OFFLINE$" || fail "no report of bob offline"
grep -q "^0 USER bob CONTACTTYPE P2P$" "$root/client.out" || fail "no contact type for bob"
echo "bob signs on and off: the program is told ONLINE, then OFFLINE: ok"

before=$(calls_seen)
echo "CALL 0031000" >&3
answer "the call to 0031000" yes
wait_until answered "^2 CALL [0-9]* STATUS ROUTING$" || fail "CALL: no ROUTING"
call=$(sed -n 's/^2 CALL \([0-9]*\) STATUS ROUTING$/\1/p' "$root/client.out")
wait_until sh -c "[ \$(grep -c '\"dir\":\"in\",\"type\":301,' '$root/service.out') -gt $before ]" ||
  fail "the service has no call"
wait_until answered "^0 CALL $call STATUS INPROGRESS$" || fail "the call did not report INPROGRESS"
echo "CALL 0031000: ROUTING, the service's call, INPROGRESS: ok"

echo "SET CALL $call STATUS FINISHED" >&3
wait_until answered "^0 CALL $call STATUS FINISHED$" || fail "the call did not end with FINISHED"
echo "SET CALL $call STATUS FINISHED: FINISHED: ok"

echo "SET USERSTATUS AWAY" >&3
wait_until answered "^4 USERSTATUS AWAY$" || fail "SET USERSTATUS AWAY: no answer"
wait_until grep -q "MainWindow - VoipAPI: own status 4" "$log" || fail "the window did not take the status"
echo "GET USERSTATUS" >&3
wait_until answered "^5 USERSTATUS AWAY$" || fail "the window's status is not away"
echo "SET USERSTATUS AWAY: the window is away: ok"

echo "SEARCH FRIENDS ALL" >&3
wait_until answered "^6 USERS bob, carol, dave$" || fail "SEARCH FRIENDS ALL: not bob, carol, dave"
echo "SEARCH FRIENDS ALL: bob, carol, dave: ok"
echo "OPEN CALLHISTORY" >&3
wait_until grep -q "MainWindow - external control: page 1055" "$log" || fail "OPEN CALLHISTORY: no call list"
echo "OPEN CALLHISTORY: the call list shows: ok"

# The main window on the screen, its menu at the pointer: Options..., About,
# -, Change Status, ...; Home makes the first item the chosen one.
id=$(e2e_window "^Talmo ") || fail "no main window on the display"
wait_until sh -c "xwininfo -id $id | grep -q IsViewable" || fail "the main window is not mapped"
info=$(xwininfo -id "$id")
wx=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
wy=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
count() { grep -c -- "$2" "$1" 2>/dev/null || true; }
more_than() { [ "$(count "$1" "$2")" -gt "$3" ]; }
open_menu() {
  local menus
  menus=$(count "$log" "MainWindow - window menu shown")
  xdotool mousemove $((wx + 200)) $((wy + 12)) click 3
  wait_until more_than "$log" "MainWindow - window menu shown" "$menus" || fail "no window menu"
  wait_until e2e_window_at $((wx + 200)) $((wy + 12)) || fail "the window menu is not on the screen"
  xdotool key Home
}

# The own status changed from the main window reaches the program.
open_menu
xdotool key Down Down Right Down Down Down Return
wait_until grep -q "MainWindow - status command 32824" "$log" || fail "Busy was not chosen"
wait_until answered "^0 USERSTATUS BUSY$" || fail "the program was not told the status the window took"
echo "Change Status > Busy in the main window: the program is told USERSTATUS BUSY: ok"

# The options applied: the program is told the devices the calls use.
announced=$(count "$root/client.out" "^0 AUDIO_OUT ")
open_menu
xdotool key Return
sheet=$(e2e_window " - Options") || fail "Options... opened no options sheet"
gone() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
e2e_act_until gone " - Options" -- xdotool mousemove --window "$sheet" 462 434 click 1 || fail "OK left the options sheet open"
wait_until more_than "$root/client.out" "^0 AUDIO_OUT " "$announced" || fail "the options applied announced no devices"
grep -q "^0 AUDIO_IN " "$root/client.out" || fail "the options applied announced no microphone"
echo "Options applied: the program is told AUDIO_IN and AUDIO_OUT: ok"

# The call key: the dial text is called only after the user's yes.
before=$(calls_seen)
echo "MINIMIZE" >&3
wait_until answered "^8 MINIMIZE$" || fail "MINIMIZE: no answer"
echo "SET DIALTEXT 0031000" >&3
wait_until answered "^9 DIALTEXT 0031000$" || fail "SET DIALTEXT: no answer with the text"
echo "BTN_PRESSED YES" >&3
wait_until answered "^10 BTN_PRESSED YES$" || fail "BTN_PRESSED YES: no answer"
pressed=$(date +%s%N)
answer "the call key's call to 0031000" no
wait_until grep -q "MainWindow - VoipAPI call key: the call to 0031000 refused" "$log" ||
  fail "the refused call key left no trace"
[ "$(calls_seen)" = "$before" ] || fail "the call key placed a call without the user"
echo "SET DIALTEXT + BTN_PRESSED YES, refused: no call: ok"
# A second press within 1 s of the first is dropped by the program's repeat guard.
guard_passed() { [ $(($(date +%s%N) - pressed)) -gt 1500000000 ]; }
wait_until guard_passed || fail "the clock does not advance"
echo "BTN_PRESSED HOOK OFF" >&3
wait_until answered "^11 BTN_PRESSED YES$" || fail "BTN_PRESSED HOOK OFF: no answer"
answer "the call key's call to 0031000" yes
more_calls() { [ "$(calls_seen)" -gt "$before" ]; }
wait_until more_calls || fail "the allowed call key placed no call"
# The call key's call: the one reported in progress that is not the first call.
keyed() { sed -n 's/^0 CALL \([0-9]*\) STATUS INPROGRESS$/\1/p' "$root/client.out" | grep -vx "$call" | head -n 1; }
keyed_reported() { [ -n "$(keyed)" ]; }
wait_until keyed_reported || fail "the call key's call did not report INPROGRESS"
keyed_call=$(keyed)
echo "SET CALL $keyed_call STATUS FINISHED" >&3
wait_until answered "^0 CALL $keyed_call STATUS FINISHED$" || fail "the call key's call did not end"
echo "BTN_PRESSED HOOK OFF, allowed: the call goes out: ok"

# A direct call and an SMS to a number: asked, refused, nothing placed.
before=$(calls_seen)
echo "DIRECTCALL 0031000" >&3
answer "the direct call to 0031000" no
wait_until answered "^13 CALL 0 STATUS FAILED$" || fail "the refused direct call was not reported failed"
echo "SET SMS_MESSAGE hello" >&3
wait_until answered "^14 SMS_MESSAGE hello$" || fail "SET SMS_MESSAGE: no answer"
echo "SEND SMS_MESSAGE 0031611111111" >&3
answer "the SMS to 0031611111111" no
wait_until answered "^15 ERROR 129" || fail "the refused SMS was not reported"
[ "$(calls_seen)" = "$before" ] || fail "a refused direct call placed a call"
echo "DIRECTCALL and SEND SMS_MESSAGE, refused: nothing placed: ok"

# The call history: the two ended calls the call list shows.
wait_until grep -q "the call list's newest entry (of 2)" "$log" || fail "the call list does not show both calls"
echo "GET CALL_HISTORY" >&3
wait_until answered "^16 CALL_HISTORY 1$" || fail "GET CALL_HISTORY: not the two calls of the call list"
echo "GET CALL_HISTORY_OTHERPARTY 0" >&3
wait_until answered "^17 GET CALL_HISTORY_OTHERPARTY 0031000$" || fail "the history's first call is not to 0031000"
echo "GET CALL_HISTORY_CALLTYPE 1" >&3
wait_until answered "^18 GET CALL_HISTORY_CALLTYPE PSTNOut$" || fail "the history's second call is not PSTNOut"
echo "GET CALL_HISTORY: the call list's two calls: ok"

# The dial text's changes are told, but not back to the program that set it.
echo "SET DIALTEXT 0031000" >&3
wait_until answered "^19 DIALTEXT 0031000$" || fail "SET DIALTEXT: no answer"
echo "BTN_PRESSED DELETE" >&3
wait_until answered "^20 DELETE$" || fail "BTN_PRESSED DELETE: no answer"
wait_until answered "^0 DIALTEXT 003100$" || fail "the shortened dial text was not told"
answered "^0 DIALTEXT 0031000$" && fail "the dial text a program set was told back"
echo "SET DIALTEXT, then BTN_PRESSED DELETE: only the shortened text is told: ok"

# "CALL" refused: nothing placed, the program told.
before=$(calls_seen)
echo "CALL 0031000" >&3
answer "the refused call to 0031000" no
wait_until answered "^21 CALL 0 STATUS FAILED$" || fail "the refused call was not reported failed"
[ "$(calls_seen)" = "$before" ] || fail "a refused CALL placed a call"
echo "CALL 0031000, refused: nothing placed: ok"

# A sound device comes: VoipAPI is muted, and once the mute has ended a PING
# is answered. (What the mute drops, and for how long, the unit tests show
# with their own clock: a stalled machine could let the first PING here
# arrive after the 5 s.)
mutes=$(count "$log" "VoipAPI - the mute ended")
pactl load-module module-null-sink sink_name=headset >/dev/null || fail "no second sink"
wait_until grep -q "MainWindow - VoipAPI muted for 5 s: the audio devices changed" "$log" ||
  fail "the device change did not mute VoipAPI"
echo "PING" >&3
wait_until more_than "$log" "VoipAPI - the mute ended" "$mutes" || fail "the mute did not end"
echo "PING" >&3
wait_until answered "^23 PONG$" || fail "no answer once the mute ended"
echo "a sound device added: VoipAPI muted, then answers once the mute ended: ok"
exec 3>&-
wait "$client_pid"

# ---- Another program, refused: its error, no call.
mkdir -p "$root/other"
cp "$client" "$root/other/talmo-voipapi"
before=$(calls_seen)
"$root/other/talmo-voipapi" --wait 500 "CALL 0031000" >"$root/other.out" 2>"$root/other.err" &
other=$!
answer "the other program" no
wait "$other"
status=$?
[ "$status" = 3 ] || fail "the refused program ended with $status"
grep -q "refused this program" "$root/other.err" || fail "the refused program was not told"
grep -q "ATTACH 0x[0-9a-f]* 2" "$root/other.out" || fail "no refusal for the other program"
[ "$(calls_seen)" = "$before" ] || fail "the refused program placed a call"
echo "a refused program: its error, no call: ok"

kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"

# ---- Without VoipAPI nothing answers.
"$talmo" -server=127.0.0.1 -port="$udp_port" -udp -nosplash -novoipapi >"$root/talmo2.out" 2>&1 &
program=$!
pids+=("$program")
wait_until sh -c "[ \$(grep -c 'new=LOGGED_ON' '$log') -ge 2 ]" || fail "talmo did not log on again"
"$client" --wait 500 PING >"$root/none.out" 2>"$root/none.err"
status=$?
[ "$status" = 2 ] || fail "with novoipapi the client ended with $status"
grep -q PONG "$root/none.out" && fail "with novoipapi something answered"
echo "novoipapi: no answer: ok"
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
