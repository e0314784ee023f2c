#!/usr/bin/env bash
# A callto: link that names a user of the service, on a private Xvfb against
# the local test service: a second start hands "callto:alice" over, the
# running program asks before it calls, and on OK it calls alice, whose
# session answers. A link with a text that is neither a number nor a user
# name is refused and nothing is asked.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: callto_user.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
e2e_inside callto-user "$0" "$@"
e2e_begin callto-user
e2e_peers "$service"
# A sound server with a null sink: the call plays and records on it.
e2e_pulse module-null-sink
e2e_store_account bob "$tool"
python3 "$here/set_registry_value.py" --text "$TALMO_HOME/.config/talmo/user.registry" 'Software\Talmo\Talmo\AudioDevices' \
  Output "Null Output" || fail "the playback device could not be set"
sox -n -r 8000 -c 1 -b 16 "$root/in.wav" synth 2 sine 700 vol 0.3 || fail "sox made no input"

e2e_talmo -nosplash

# ---- alice waits for a call.
printf 'alice-test\n' >"$root/alice.pw"
chmod 600 "$root/alice.pw"
mkdir -p "$root/home-alice"
TALMO_HOME=$root/home-alice env -u DISPLAY "$tool" session --dns 127.0.0.1:53 --user alice \
  --password-file "$root/alice.pw" --server "127.0.0.1:$udp_port" --method udp --answer --wav "$root/in.wav" \
  --record "$root/alice-out.wav" >"$root/alice.out" 2>&1 &
alice=$!
pids+=("$alice")
wait_until grep -qs "waiting for a call" "$root/alice.out" || fail "alice's session did not start waiting"

# ---- A text that is no number and no user name is refused: nothing asked.
"$talmo" "-callto:al ice" >"$root/refused.out" 2>&1
grep -q 'is not a phone number; refused' "$root/refused.out" || fail "the second start did not refuse 'al ice'"
echo "a callto: text that is neither a number nor a user name is refused: ok"

# ---- callto:alice from a second start: asked, agreed, alice called.
"$talmo" callto:alice >"$root/second.out" 2>&1 || fail "the second start ended with status $?"
wait_until grep -qs "MainWindow - handed over: alice" "$log" || fail "the user name was not handed over"
box=$(e2e_window '^Call number from website with Talmo$') || fail "the call to alice was not asked for"
[ -n "${TALMO_E2E_PICTURES:-}" ] && import -window root "$TALMO_E2E_PICTURES/callto_user_question.png" 2>/dev/null
grep -q "MainWindow - handed over: al ice" "$log" && fail "the refused text reached the program"
e2e_focus "$box" && xdotool key Return
wait_until grep -qs "MainWindow - the call to alice was agreed" "$log" || fail "the call to alice was not agreed"
wait_until grep -qs "incoming call from bob" "$root/alice.out" || fail "alice's session heard no call from bob"
wait_until grep -qs "connected" "$root/alice.out" || fail "alice's answer did not connect"
echo "a second start with callto:alice: asked, agreed, and alice called: ok"
