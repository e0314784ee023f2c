#!/usr/bin/env bash
# The profile through the program's own client against the local test
# service: after the logon the profile editor asks the verification server
# for the verified numbers and is drawn, and the byte sum of a picture
# reaches the service as the display picture's checksum.
set -uo pipefail
tool=$1
service=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d /tmp/talmo-e2e-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  [ -n "${KEEP_E2E:-}" ] || rm -rf "$root"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  find "$root" \( -name '*.out' -o -name '*.err' \) -exec sh -c 'echo "--- $1"; tail -n 60 "$1"' _ {} \;
  exit 1
}

source "$here/peers.sh"
start_peers "$root" "$service" || fail "the peers did not start"
export SSL_CERT_FILE=$root/ca.pem
printf 'alice-test\n' >"$root/alice.pw"
chmod 600 "$root/alice.pw"
# A picture of 1000 bytes of value 2: its byte sum is 2000.
head -c 1000 /dev/zero | tr '\0' '\2' >"$root/picture.png"

mkdir -p "$root/home"
TALMO_HOME=$root/home "$tool" session --dns "127.0.0.1:$dns_port" --user alice --password-file "$root/alice.pw" \
  --server "127.0.0.1:$udp_port" --method udp --picture "$root/picture.png" --profile "$root/profile.png" \
  >"$root/alice.out" 2>"$root/alice.err" || fail "the session failed: $?"
for step in "logon ok (udp)" "picture checksum 2000 sent" "profile ok"; do
  grep -qF -- "$step" "$root/alice.out" || fail "no \"$step\""
done
grep -qF "picture checksum 2000" "$root/service.out" || fail "the service did not learn the checksum"
grep -q "verification" "$root/service.out" || fail "the service was not asked for the verified numbers"
[ "$(identify -format '%m' "$root/profile.png" 2>/dev/null)" = "PNG" ] || fail "no picture of the profile editor"
echo "profile: ok"
