#!/usr/bin/env bash
# A chat to a peer who goes offline, on a private Xvfb against the local
# test service: alice runs the program, bob a headless client. Alice's
# first text reaches bob, who then signs off; the text she types next is
# marked in her window as not delivered and never reaches the service;
# once bob is back, her next text in the same window reaches him.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: chat_offline.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
e2e_inside chat_offline "$0" "$@"
e2e_begin chat-offline
e2e_peers "$service"
e2e_store_account alice "$tool"
# A picture of the display for the reader of a failure (TALMO_E2E_SHOTS: a folder).
shot() { [ -n "${TALMO_E2E_SHOTS:-}" ] && import -window root "$TALMO_E2E_SHOTS/chat-offline-$1.png" 2>/dev/null; true; }

printf 'bob-test\n' >"$root/bob.pw"
chmod 600 "$root/bob.pw"
mkdir -p "$root/home-bob"
# Bob signs on, waits for one chat text, prints it and signs off.
bob_waits() {
  TALMO_HOME=$root/home-bob env -u DISPLAY "$tool" session --dns 127.0.0.1:53 --user bob \
    --password-file "$root/bob.pw" --server "127.0.0.1:$udp_port" --method udp --wait-chat >"$root/bob$1.out" 2>&1 &
  waiter=$!
  pids+=("$waiter")
  wait_until grep -qF "waiting for a chat" "$root/bob$1.out" || fail "bob did not log on to wait for chat $1"
}
shows_bob_as() { tail -n +"$1" "$log" | matches "MainWindow - the contacts page shows bob as $2\$"; }

bob_waits 1
e2e_talmo
wait_until grep -q "the contacts page lists bob\$" "$log" || fail "the contacts page does not list bob"
find_main() { main=$(xdotool search --onlyvisible --name "^Talmo " 2>/dev/null | head -n 1); [ -n "$main" ]; }
wait_until find_main || fail "no main window on the display"
eval "$(xdotool getwindowgeometry --shell "$main")"
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
# The contacts tab, the group opened, the chat icon of bob (first by name).
click 67 173
wait_until grep -q "the contacts page lists dave\$" "$log" || fail "the contacts page does not list dave"
# The group header, until the list says the group is open (a click that
# comes while the page is still being laid out may miss it).
grep -q "Contacts - group [0-9]* is open" "$log" ||
  e2e_act_until_logged "Contacts - group * is open" click 100 197 || fail "the contacts' group did not open"
find_chat() { chat=$(xdotool search --onlyvisible --name "^Chat - " 2>/dev/null | head -n 1); [ -n "$chat" ]; }
for _ in 1 2; do
  click 326 215
  wait_until find_chat && break
done
find_chat || fail "the chat icon opened no chat window"
say() {
  e2e_focus "$chat"
  xdotool type --delay 30 "$1"
  xdotool key Return
}

# Bob signs off once he has the first text: what the log says from here on.
mark=$(wc -l <"$log")
say "first text"
wait "$waiter" || fail "bob's wait for the first text: $?"
grep -qF "chat from alice: first text" "$root/bob1.out" || fail "bob did not get the first text"
echo "the first text reached bob: ok"

# Bob has signed off: the contact list shows him offline.
wait_until shows_bob_as "$mark" 2 || fail "bob is not shown offline"
texts_to_service() { grep -c '"dir":"in","type":310,' "$root/service.out"; }
before=$(texts_to_service)
say "second text"
wait_until grep -qF "Chat - not delivered: second text" "$log" || { shot second; fail "the window did not say the text was not delivered"; }
shot second
[ -n "${TALMO_E2E_SHOTS:-}" ] && import -window "$chat" "$TALMO_E2E_SHOTS/chat-offline-window.png" 2>/dev/null
[ "$(texts_to_service)" = "$before" ] || fail "the text to the offline bob went to the service"
echo "a text to bob while he is offline is marked as not delivered: ok"

# Bob is back: the same window sends again.
mark=$(wc -l <"$log")
bob_waits 2
wait_until shows_bob_as "$mark" 3 || fail "bob is not shown online again"
say "third text"
wait "$waiter" || { shot third; fail "bob's wait for the third text: $?"; }
grep -qF "chat from alice: third text" "$root/bob2.out" || fail "bob did not get the third text"
grep -qF "Chat - not delivered: third text" "$log" && fail "the third text was marked as not delivered"
echo "once bob is back the same window reaches him again: ok"
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
