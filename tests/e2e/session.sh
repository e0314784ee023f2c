#!/usr/bin/env bash
# End to end on loopback: talmo-testservice with its default accounts, a
# DNS server for the internet test, and the headless client (talmo-tool
# session) under a temporary TALMO_HOME: logon over UDP, TLS and Zup; the method
# rotation when UDP and TLS are refused; echo calls to the echo number and
# peer to peer to the echo user, tone bursts played in and the recording's
# frequency checked with sox; a peer-to-peer call between two logged-on
# clients (bob answers alice), each side's tone heard at the other; a chat
# text from alice to bob; a file from alice to bob over a direct session;
# an SMS and its delivery report; bad password files refused.
#   usage: session.sh <path of talmo-tool> <path of talmo-testservice>
#   (KEEP_E2E=1 keeps its temporary folder for a look afterwards)
set -uo pipefail
tool=$1
service=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d /tmp/talmo-e2e-XXXXXX)
pids=()
# A driver started in the background runs in a subshell of its own: its
# process goes with it, and the folder only once no process names it (one
# ending after the folder went would make its home again).
# A driver in the background and the program it runs.
stop_driver() {
  pkill -TERM -P "$1" 2>/dev/null
  kill -TERM "$1" 2>/dev/null
}
cleanup() {
  for p in "${pids[@]}"; do stop_driver "$p"; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  for _ in $(seq 600); do
    pgrep -f -- "$root/" >/dev/null || break
    sleep 0.05
  done
  [ -n "${KEEP_E2E:-}" ] || rm -rf "$root"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  find "$root" \( -name '*.out' -o -name '*.err' -o -name '*.log' \) -exec sh -c 'echo "--- $1"; tail -n 60 "$1"' _ {} \;
  exit 1
}

# The peers: certificates, DNS, the service.
source "$here/peers.sh"
start_peers "$root" "$service" || fail "the peers did not start"
export SSL_CERT_FILE=$root/ca.pem
printf 'alice-test\n' >"$root/alice.pw"
printf 'bob-test\n' >"$root/bob.pw"
printf 'dave-test\n' >"$root/dave.pw"
printf 'carol-test\n' >"$root/carol.pw"
chmod 600 "$root/alice.pw" "$root/bob.pw" "$root/dave.pw" "$root/carol.pw"

# A fresh TALMO_HOME for each run of the driver; alice unless `user` names
# another account of the service.
session() {
  local name=$1 account=${user:-alice}
  shift
  TALMO_HOME=$root/home-$name
  mkdir -p "$TALMO_HOME"
  TALMO_HOME=$TALMO_HOME "$tool" session --dns "127.0.0.1:$dns_port" --user "$account" \
    --password-file "$root/$account.pw" "$@" >"$root/$name.out" 2>"$root/$name.err"
}
expect_steps() {
  local name=$1
  shift
  for step in "$@"; do
    grep -qF -- "$step" "$root/$name.out" || fail "$name: no \"$step\""
  done
}

# ---- UDP unanswered and TLS refused (nothing on either port): the client's
# rotation moves on to Zup. It waits out the UDP attempt, so it runs as dave
# beside the cases below and is looked at last.
closed=$(free_port)
user=dave session rotation --server "127.0.0.1:$closed" --proxy "127.0.0.1:$zup_port" &
rotation=$!
pids+=("$rotation")

# ---- Logon over TLS: the link goes to the port given with the server (the
# service serves TLS on its UDP port number).
session tls --server "127.0.0.1:$udp_port" --method tls || fail "tls logon: $?"
expect_steps tls "connect ok (tls)" "logon ok (tls)" "contacts: bob, carol, dave"
echo "logon over tls, contacts: ok"

# ---- Presence: alice waits for carol, who then logs on; the service pushes
# the change to alice.
session presence --server "127.0.0.1:$udp_port" --method udp --wait-presence carol &
presence=$!
pids+=("$presence")
driver_says "$root/presence.out" "$presence" "waiting for carol to come online" || fail "alice did not log on to wait for carol"
# Carol stays on (waiting for a chat that never comes) until alice has seen
# her: a logon and log-off at once could pass between two looks of alice's.
user=carol session carol --server "127.0.0.1:$udp_port" --method udp --wait-chat &
carol=$!
pids+=("$carol")
wait "$presence" || fail "presence: $?"
expect_steps carol "logon ok (udp)"
stop_driver "$carol"
wait "$carol" 2>/dev/null || true
expect_steps presence "presence: carol online"
echo "presence pushed: ok"

# ---- Logon through the Zup proxy (over UDP with the calls below).
# Over Zup an SMS too: the service answers it and sends its delivery report.
session zup --server "127.0.0.1:$zup_port" --method zup --sms +31201111111 "Hello from the test" ||
  fail "zup logon and sms: $?"
expect_steps zup "connect ok (zup)" "logon ok (zup)" "sms answered: The SMS was successfully sent." \
  "sms delivery report: The SMS was successfully sent."
grep -q '"dir":"in","type":27,' "$root/service.out" || fail "the service heard no SMS"
grep -q '"dir":"out","type":602,' "$root/service.out" || fail "the service sent no delivery report"
grep -q '"type":1,' "$root/service.out" || fail "the service heard no logon"
echo "logon over zup, sms: ok"

# ---- An SMS the network fails to deliver after the service took it, and a
# scheduled one delivered later.
session smsfail --server "127.0.0.1:$udp_port" --method udp --sms 0031999 "Never arrives" || fail "failed sms: $?"
expect_steps smsfail "sms answered: The SMS was successfully sent." \
  "sms delivery report: A technical problem prevented this message from being delivered (4)"
session smslater --server "127.0.0.1:$udp_port" --method udp --sms +31201111111 "Later" --sms-at "2030-01-02 10:30" ||
  fail "scheduled sms: $?"
expect_steps smslater "sms answered: The SMS has been scheduled for delivery on" "sms delivery report: The scheduled sms has been sent on"
echo "sms failed and scheduled: ok"

# ---- Echo calls over UDP, to the service's echo number and peer to peer to
# its echo user: tone bursts of 700 Hz played in, recorded out. The logon
# learns its public address from the service's STUN answer rather than
# waiting out the NAT detection.
sox -n -r 48000 -c 2 -b 16 "$root/in.wav" synth 0.3 sine 700 vol 0.3 pad 0 0.2 repeat 2 ||
  fail "sox made no input"
for callee in 0031000 ECHO123; do
  session "call-$callee" --server "127.0.0.1:$udp_port" --method udp --call "$callee" --wav "$root/in.wav" \
    --record "$root/out-$callee.wav" --measure || fail "echo call to $callee: $?"
  expect_steps "call-$callee" "connect ok (udp)" "logon ok (udp)" "nat ok (" "ringing" "connected" "audio ok" "hang-up" \
    "logs: $root/home-call-$callee/" "measure: mouth to ear budget 120 ms"
  # Mouth to ear of the bursts heard back (of the three played): the first,
  # the median and the worst, in that order of the line, each within a second.
  grep -E "measure: mouth to ear over [1-3] of 3 bursts: first [0-9]+ ms, median [0-9]+ ms, worst [0-9]+ ms" \
    "$root/call-$callee.out" | awk '{ for (i = 1; i <= NF; ++i) if ($i == "ms," || $i == "ms") v[++n] = $(i - 1) }
      END { exit !(n >= 3 && v[1] > 0 && v[1] < 1000 && v[2] > 0 && v[2] <= v[3] && v[3] < 1000) }' ||
    fail "no mouth to ear over the bursts ($callee)"
  grep -F "measure: mouth to ear" "$root/call-$callee.out"
  # Beside them, what the capture, the encoder, the jitter buffer and the
  # speaker's buffer held the sound.
  [ "$(grep -cE "^measure: stage (capture hand-over|encoder|jitter buffer out after the newest arrival|speaker buffer): median [0-9.]+ ms, lowest [0-9.]+ ms, highest [0-9.]+ ms \([0-9]+ figures\)" \
    "$root/call-$callee.out")" = 4 ] || fail "no stage figures beside the budget ($callee)"
  grep -F "measure: stage" "$root/call-$callee.out"
  # The first burst's echo, before the echo control takes it out.
  out=$root/out-$callee.wav
  frequency=$(sox "$out" -n remix 1 trim "$(first_loud "$out")" 0.05 stat 2>&1 | awk '/Rough[ \t]+frequency/ {print $3}')
  [ -n "$frequency" ] || fail "no frequency in the recording of $callee"
  awk -v f="$frequency" 'BEGIN { exit !(f > 665 && f < 735) }' ||
    fail "the recording's frequency is $frequency Hz, not 700 ($callee)"
  echo "echo call to $callee: ok ($frequency Hz)"
done
[ "$(grep -c '"dir":"in","type":305,' "$root/service.out")" = 2 ] || fail "the service heard no hang-up"

# The frequency of the first sound in a recording.
heard() {
  sox "$1" -n remix 1 trim "$(first_loud "$1")" 0.05 stat 2>&1 | awk '/Rough[ \t]+frequency/ {print $3}'
}

# ---- A call between two logged-on clients through the service: bob waits
# for a call and answers it, alice calls him peer to peer. Each side plays
# its own tone (alice 700 Hz, bob 500 Hz) and must hear the other's; alice
# hangs up and bob sees the end.
sox -n -r 48000 -c 2 -b 16 "$root/in-bob.wav" synth 0.3 sine 500 vol 0.3 pad 0 0.2 repeat 2 ||
  fail "sox made no input for bob"
user=bob session answer --server "127.0.0.1:$udp_port" --method udp --answer --wav "$root/in-bob.wav" \
  --record "$root/out-bob.wav" &
answer=$!
pids+=("$answer")
driver_says "$root/answer.out" "$answer" "waiting for a call" || fail "bob did not log on to wait for the call"
session p2p --server "127.0.0.1:$udp_port" --method udp --call bob --wav "$root/in.wav" \
  --record "$root/out-alice.wav" || fail "alice's call to bob: $?"
wait "$answer" || fail "bob's answer: $?"
expect_steps p2p "ringing" "connected" "audio ok" "hang-up"
expect_steps answer "logon ok (udp)" "incoming call from alice" "ringing" "connected" "audio ok" \
  "hang-up by the other side"
for side in "alice 500" "bob 700"; do
  set -- $side
  frequency=$(heard "$root/out-$1.wav")
  [ -n "$frequency" ] || fail "no frequency in $1's recording"
  awk -v f="$frequency" -v want="$2" 'BEGIN { exit !(f > want * 0.95 && f < want * 1.05) }' ||
    fail "$1 heard $frequency Hz, not $2"
done
grep -q '"dir":"in","type":304,' "$root/service.out" || fail "the service relayed no connect"
echo "call between alice and bob: ok"

# ---- A chat between two logged-on clients through the service: bob waits
# for a chat text, alice opens a chat session to him, sends one and ends the
# session; bob prints the text.
user=bob session waitchat --server "127.0.0.1:$udp_port" --method udp --wait-chat &
waitchat=$!
pids+=("$waitchat")
driver_says "$root/waitchat.out" "$waitchat" "waiting for a chat" || fail "bob did not log on to wait for the chat"
session chat --server "127.0.0.1:$udp_port" --method udp --chat bob "Hello Bob, how are you?" ||
  fail "alice's chat to bob: $?"
wait "$waitchat" || fail "bob's wait for the chat: $?"
expect_steps chat "chat session to bob requested" "chat session open" "chat sent" "chat session closed"
expect_steps waitchat "logon ok (udp)" "chat from alice: Hello Bob, how are you?"
for type in 301 302 305; do
  grep -q "\"dir\":\"in\",\"type\":$type," "$root/service.out" || fail "the service relayed no $type of the chat"
done
# The text went through the service unless the session had gone direct.
if grep -qF "chat sent directly" "$root/chat.out"; then
  ! grep -q '"dir":"in","type":310,' "$root/service.out" || fail "the service relayed the direct chat text"
else
  grep -q '"dir":"in","type":310,' "$root/service.out" || fail "the service relayed no 310 of the chat"
fi
echo "chat between alice and bob: ok"

# ---- A file from alice to bob over a direct session: the session request
# and its answer go through the service, the file (300 KB) from client to
# client; the service sees none of the transfer's messages.
head -c 307200 /dev/urandom >"$root/sent.bin"
user=bob session waitfile --server "127.0.0.1:$udp_port" --method udp --wait-file "$root/received.bin" &
waitfile=$!
pids+=("$waitfile")
driver_says "$root/waitfile.out" "$waitfile" "waiting for a file" || fail "bob did not log on to wait for the file"
session sendfile --server "127.0.0.1:$udp_port" --method udp --send-file bob "$root/sent.bin" ||
  fail "alice's file to bob: $?"
wait "$waitfile" || fail "bob's wait for the file: $?"
expect_steps sendfile "file session to bob requested" "file session direct" "file sent (307200 bytes)" \
  "file session closed"
expect_steps waitfile "file received (307200 bytes)"
cmp -s "$root/sent.bin" "$root/received.bin" || fail "the file bob received is not the one alice sent"
[ "$(sha256sum <"$root/sent.bin")" = "$(sha256sum <"$root/received.bin")" ] || fail "the checksums differ"
if grep -qE '"type":(319|320|321|322|323),' "$root/service.out"; then
  fail "the service relayed the file transfer"
fi
echo "file from alice to bob, directly: ok"

# ---- Password files that are not the user's own private file are refused
# before anything else happens, and the password is never shown or logged.
cp "$root/alice.pw" "$root/loose.pw"
chmod 644 "$root/loose.pw"
ln -s "$root/alice.pw" "$root/link.pw"
mkdir "$root/folder.pw"
refusals=(
  "loose.pw|mode must be 0600"
  "link.pw|cannot open the password file"
  "folder.pw|is not a regular file"
)
for refusal in "${refusals[@]}"; do
  file=${refusal%%|*}
  session "refused-$file" --server "127.0.0.1:$udp_port" --password-file "$root/$file" &&
    fail "the password file $file was taken"
  grep -qF "${refusal#*|}" "$root/refused-$file.err" || fail "no clear refusal of the password file $file"
  [ ! -e "$root/home-refused-$file/.config" ] || fail "the refused password file $file reached the profile"
done
echo "password files: ok"

wait "$rotation" || fail "rotation: $?"
expect_steps rotation "connect ok (zup)" "logon ok (zup)"
echo "rotation to zup: ok"

if grep -rqE "alice-test|bob-test" "$root"/*.out "$root"/*.err "$root"/home-*/.local/state 2>/dev/null; then
  fail "a password was shown or logged"
fi
