#!/usr/bin/env bash
# End to end on loopback: talmo-testservice with its default accounts, a
# DNS server for the internet test, and the headless client (talmo-tool
# session) under a temporary TALMO_HOME: logon over UDP and Zup; the method
# rotation when UDP and TLS are refused; echo calls to the echo number and
# peer to peer to the echo user, tone bursts played in and the recording's
# frequency checked with sox; an SMS and its delivery report; bad password
# files refused.
#   usage: session.sh <path of talmo-tool> <path of talmo-testservice>
set -uo pipefail
tool=$1
service=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d /tmp/talmo-e2e-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$root"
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
chmod 600 "$root/alice.pw" "$root/bob.pw"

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
# rotation moves on to Zup. It waits out the UDP attempt, so it runs as bob
# beside the cases below and is looked at last.
closed=$(free_port)
user=bob session rotation --server "127.0.0.1:$closed" --proxy "127.0.0.1:$zup_port" &
rotation=$!
pids+=("$rotation")

# ---- Logon through the Zup proxy (over UDP with the calls below). The
# program's TLS link goes to port 443 whatever port is given: the service's
# TLS is reached only there.
# Over Zup an SMS too: the service answers it and sends its delivery report.
session zup --server "127.0.0.1:$zup_port" --method zup --sms +31201111111 "Hello from the test" ||
  fail "zup logon and sms: $?"
expect_steps zup "connect ok (zup)" "logon ok (zup)" "sms sent ({" "sms delivery report"
grep -q '"dir":"in","type":27,' "$root/service.out" || fail "the service heard no SMS"
grep -q '"dir":"out","type":602,' "$root/service.out" || fail "the service sent no delivery report"
grep -q '"type":1,' "$root/service.out" || fail "the service heard no logon"
echo "logon over zup, sms: ok"

# ---- Echo calls over UDP, to the service's echo number and peer to peer to
# its echo user: tone bursts of 700 Hz played in, recorded out.
sox -n -r 48000 -c 2 -b 16 "$root/in.wav" synth 0.3 sine 700 vol 0.3 pad 0 0.2 repeat 2 ||
  fail "sox made no input"
for callee in 0031000 ECHO123; do
  session "call-$callee" --server "127.0.0.1:$udp_port" --method udp --call "$callee" --wav "$root/in.wav" \
    --record "$root/out-$callee.wav" || fail "echo call to $callee: $?"
  expect_steps "call-$callee" "connect ok (udp)" "logon ok (udp)" "ringing" "connected" "audio ok" "hang-up" \
    "logs: $root/home-call-$callee/"
  # The first burst's echo, before the echo control takes it out.
  out=$root/out-$callee.wav
  frequency=$(sox "$out" -n remix 1 trim "$(first_loud "$out")" 0.05 stat 2>&1 | awk '/Rough[ \t]+frequency/ {print $3}')
  [ -n "$frequency" ] || fail "no frequency in the recording of $callee"
  awk -v f="$frequency" 'BEGIN { exit !(f > 665 && f < 735) }' ||
    fail "the recording's frequency is $frequency Hz, not 700 ($callee)"
  echo "echo call to $callee: ok ($frequency Hz)"
done
[ "$(grep -c '"dir":"in","type":305,' "$root/service.out")" = 2 ] || fail "the service heard no hang-up"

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
