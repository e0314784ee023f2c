#!/usr/bin/env bash
# Mouth to ear through a real sound server: a private PulseAudio with null
# sinks; the monitor of "mouth" is the microphone and "ear" the speaker of an
# echo call that talmo-tool places on those devices by name against
# the local test service. Tone bursts are played into "mouth". One sox
# recording merges both monitors, read in step, into the left and the right
# channel: each burst on the left and its echo as the program played it on
# the right, on one clock, with the server's own buffers on both sides
# counted (the two monitor streams' own latencies are alike and cancel but
# for a few ms). Prints the delay
# of every burst heard back (first, median, worst) and the program's stage
# budget with what each stage held the sound as the program noted it, what
# the sound server held of the program's playback stream, and how much the
# recorder's two monitor streams differ (the measurement's own).
#   usage: mouth_to_ear_pulse.sh BUILD_DIR [BURSTS]
# It runs in a network and mount namespace of its own, as idle_footprint.sh.
set -uo pipefail
build=$(cd "$1" && pwd)
bursts=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${TALMO_M2E_INSIDE:-}" ]; then
  inside=(unshare --net --mount)
  [ "$(id -u)" = 0 ] || inside=(unshare --map-root-user --net --mount)
  TALMO_M2E_INSIDE=1 exec "${inside[@]}" bash "$0" "$build" "$bursts"
fi
for command in pulseaudio pactl paplay pacat sox python3 dnsmasq; do
  command -v "$command" >/dev/null || { echo "SKIPPED: $command missing"; exit 0; }
done

root=$(mktemp -d /tmp/talmo-m2e-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  [ -n "${TALMO_M2E_KEEP:-}" ] && echo "kept: $root" || rm -rf "$root"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
wait_until() {
  local i
  for i in $(seq 400); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

ip link set lo up || fail "no loopback"
source "$here/../tests/e2e/peers.sh"
start_peers "$root" "$build/tools/testservice/talmo-testservice" || fail "the peers did not start"
export SSL_CERT_FILE=$root/ca.pem
export TALMO_HOME=$root/home
mkdir -p "$TALMO_HOME" "$root/pulse"
chmod 700 "$root/pulse"

HOME=$root/pulse XDG_RUNTIME_DIR=$root/pulse PULSE_RUNTIME_PATH=$root/pulse PULSE_STATE_PATH=$root/pulse \
  PULSE_CONFIG_PATH=$root/pulse pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false \
  --use-pid-file=false --disable-shm=true --log-target=stderr \
  -L "module-null-sink sink_name=mouth rate=48000 channels=1 sink_properties=device.description=Mouth" \
  -L "module-null-sink sink_name=ear rate=48000 channels=1 sink_properties=device.description=Ear" \
  -L "module-native-protocol-unix socket=$root/pulse/native auth-anonymous=1" >"$root/pulse.out" 2>&1 &
pids+=($!)
export PULSE_SERVER=unix:$root/pulse/native
wait_until pactl info >/dev/null 2>&1 || fail "PulseAudio did not start"
pactl set-default-sink ear && pactl set-default-source mouth.monitor || fail "no default devices"

# Bursts of 700 Hz (300 ms unless TALMO_M2E_BURST gives seconds), one a second,
# after half a second of silence.
sox -n -r 48000 -c 2 -b 16 "$root/burst.wav" synth ${TALMO_M2E_BURST:-0.3} sine 700 vol 0.3 pad 0 $(echo "1 - ${TALMO_M2E_BURST:-0.3}" | bc -l) || fail "sox made no burst"
# A second of silence follows the last burst, so that its echo is heard
# while "mouth" still plays: an idle null sink hands its monitor over in
# blocks of seconds, and the recording (which reads both monitors in step)
# would end before the last echo.
sox -n -r 48000 -c 2 -b 16 "$root/lead.wav" trim 0 0.5 || fail "sox made no lead"
sox -n -r 48000 -c 2 -b 16 "$root/tail.wav" trim 0 1 || fail "sox made no tail"
sox "$root/lead.wav" $(for _ in $(seq "$bursts"); do echo "$root/burst.wav"; done) "$root/tail.wav" "$root/in.wav" ||
  fail "sox made no input"

# Silence plays into both sinks throughout, as a microphone and a speaker
# run all the time: an idle null sink renders seconds ahead at once and
# hands its monitor nothing for that long, so a stream that connects to the
# monitor of an idle sink would wait that long for its first sound.
for sink in mouth ear; do
  pacat --playback --device=$sink --latency-msec=10 --raw --format=s16le --rate=48000 --channels=1 /dev/zero &
  pids+=($!)
done
# The sinks run at that latency once the block they rendered while idle
# has played.
sinks_prompt() {
  [ "$(pactl list sinks | awk '/^\tLatency:/ && $2 < 20000 { n++ } END { print n + 0 }')" = 2 ]
}
wait_until sinks_prompt || fail "the sinks did not come down to a short latency"

printf 'alice-test\n' >"$root/alice.pw"
chmod 600 "$root/alice.pw"
sox -q -M -c 1 -r 48000 -t pulseaudio mouth.monitor -c 1 -r 48000 -t pulseaudio ear.monitor -t raw -r 48000 -c 2 -b 16 -e signed \
  "$root/heard.raw" \
  2>"$root/recorder.err" &
recorder=$!
pids+=("$recorder")
"$build/tools/talmo-tool" session --dns "127.0.0.1:$dns_port" --user alice --password-file "$root/alice.pw" \
  --server "127.0.0.1:$udp_port" --method udp --call 0031000 --wav "$root/in.wav" --system-audio --speaker Ear --microphone "Monitor of Mouth" --measure \
  >"$root/call.out" 2>&1 &
tool=$!
pids+=("$tool")
wait_until grep -q "^connected" "$root/call.out" || fail "the call did not connect: $(tail -n 3 "$root/call.out")"
# What the server holds of the program's playback stream, and of the
# recorder's two monitor streams (the measurement's own: what one holds
# more than the other shifts its channel), twice a second.
mouth_source=$(pactl list short sources | awk '$2 == "mouth.monitor" { print $1 }')
(
  while kill -0 "$tool" 2>/dev/null; do
    pactl list sink-inputs | awk '/Buffer Latency:/ { at = $3 } /application.name = "Talmo"/ { print at }'
    pactl list source-outputs | awk -v mouth="$mouth_source" '
      /^Source Output #/ { source = ""; buffer = 0 } /^\tSource:/ { source = $2 } /Buffer Latency:/ { buffer = $3 }
      /Source Latency:/ { held = buffer + $3 } /application.name = "SoX"/ { if (source == mouth) m = held; else e = held }
      END { if (m != "" && e != "") print m, e }' >>"$root/monitors.txt"
    sleep 0.5
  done
) >"$root/held.txt" 2>/dev/null &
paplay --device=mouth --latency-msec=10 "$root/in.wav" &
[ -n "${TALMO_M2E_KEEP:-}" ] && { sleep 2; pactl list sink-inputs >"$root/sink-inputs.txt"; pactl list source-outputs >"$root/source-outputs.txt"; }
wait $! || fail "paplay failed"
wait "$tool" || fail "the call failed: $(tail -n 3 "$root/call.out")"
kill -INT "$recorder"
wait "$recorder" 2>/dev/null

printf 'mouth to ear through PulseAudio (load: %s)\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
# Each burst's onset on the left and the first onset on the right after it
# before the next burst: its echo.
python3 - "$root/heard.raw" <<'EOF' || fail "no burst heard back"
import array, statistics, sys
rate = 48000
s = array.array("h", open(sys.argv[1], "rb").read())
def onsets(channel):
    x = s[channel::2]
    peak = max((abs(v) for v in x), default=0)
    if peak < 300:
        return []
    found, quiet, armed = [], 0, True
    for n, v in enumerate(x):
        level = abs(v)
        if armed and level > peak // 4:
            found.append(n * 1000.0 / rate)
            armed = False
        quiet = 0 if level > peak // 8 else quiet + 1
        if quiet >= rate // 10:
            armed = True
    return found
said, heard = onsets(0), onsets(1)
delays = []
for i, at in enumerate(said):
    end = said[i + 1] if i + 1 < len(said) else 1e300
    later = [o for o in heard if at <= o < end]
    if later:
        delays.append(later[0] - at)
if not delays:
    sys.exit(1)
print("  over %d of %d bursts: first %.0f ms, median %.0f ms, worst %.0f ms"
      % (len(delays), len(said), delays[0], statistics.median(delays), max(delays)))
EOF
grep -F "measure:" "$root/call.out" | sed 's/^/  /'
awk 'NF == 2 { n++; d = ($2 - $1) / 1000; s += d; if (n == 1 || d < lo) lo = d; if (n == 1 || d > hi) hi = d }
  END { if (n) printf "  the recorder'"'"'s ear monitor held %.1f ms more than its mouth monitor (%.1f to %.1f, %d samples): the measurement'"'"'s own\n", s / n, lo, hi, n }' \
  "$root/monitors.txt"
sort -n "$root/held.txt" | awk '$1 > 0 { n++; v[n] = $1 } END {
  if (n) printf "  the server held of the program'"'"'s playback stream: %.0f to %.0f ms (%d samples)\n", v[1] / 1000, v[n] / 1000, n }'
