#!/usr/bin/env bash
# Installs what is needed, builds Talmo and runs the client's main road
# headless (talmo-tool session):
#   bash scripts/run.sh
#       starts the local test service with its default accounts on loopback
#       and places an echo call as "alice": logon, ringing, connect, the
#       echo's audio check, hang-up
#   bash scripts/run.sh --server HOST:PORT --user U --password-file F [...]
#       the same client against the server given (see talmo-tool session)
# Prints where the logs are.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALMO_TESTS=OFF -DTALMO_BENCH=OFF
cmake --build build/release --target talmo talmo-tool talmo-testservice
tool=./build/release/tools/talmo-tool
if (($#)); then
  exec "$tool" session "$@"
fi

run=$(mktemp -d /tmp/talmo-run-XXXXXX)
pids=()
stop_peers() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
}
trap stop_peers EXIT
source tests/e2e/peers.sh
echo "starting the local test service (its messages: $run/service.out)"
start_peers "$run" ./build/release/tools/testservice/talmo-testservice ||
  { echo "the test service did not start; see $run"; exit 1; }
export SSL_CERT_FILE=$run/ca.pem TALMO_HOME=$run/home
mkdir -p "$TALMO_HOME"
# alice's password of the test service's default accounts (tools/testservice/testservice.ini).
(umask 077 && printf 'alice-test\n' >"$run/alice.pw")
# Tone bursts played into the call; the echo comes back into the recording.
sox -n -r 48000 -c 2 -b 16 "$run/in.wav" synth 0.3 sine 700 vol 0.3 pad 0 0.2 repeat 5
status=0
"$tool" session --server "127.0.0.1:$udp_port" --method udp --dns "127.0.0.1:$dns_port" --user alice \
  --password-file "$run/alice.pw" --call 0031000 --wav "$run/in.wav" --record "$run/out.wav" --measure || status=$?
if [ -s "$run/out.wav" ]; then
  echo "the echo's first burst: $(sox "$run/out.wav" -n remix 1 trim "$(first_loud "$run/out.wav")" 0.05 stat 2>&1 |
    awk '/Rough[ \t]+frequency/ {print $3 " Hz (700 Hz played)"}')"
fi
echo "logs: $TALMO_HOME/.local/state/talmo, the service's messages: $run/service.out, recording: $run/out.wav"
exit $status
