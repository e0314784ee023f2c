#!/usr/bin/env bash
# The idle footprint of the program: the local test service and `talmo`
# logged on to it over UDP, and after 10 s of idling what the kernel says of
# the process: anonymous memory, proportional (PSS), unique (USS) and
# resident (RSS) memory and threads (the threads also by name). Beside it
# the same figures of a program that does nothing but link the libraries
# talmo links (built here from talmo's own list of needed libraries), so
# that the program's own share shows. (talmo trims its working set once its
# start is over; the do-nothing program keeps what its libraries' start
# touched, so its RSS may be above talmo's.)
#   usage: idle_footprint.sh BUILD_DIR [IDLE_SECONDS]
# Headless unless TALMO_FOOTPRINT_WINDOW=1: then with its window on a private
# Xvfb and with a private PulseAudio server (a null sink) as a desktop has.
# With TALMO_FOOTPRINT_SMAPS=FILE the process's memory map (/proc/PID/smaps)
# is copied there, to see where the memory goes. With
# TALMO_FOOTPRINT_WRAP="COMMAND ARGS" the program runs under that command
# (a heap profiler, for example "heaptrack -o /tmp/idle"); the figures are
# then of the program under it, and at the end the program is killed, so
# that the profiler's record ends with what was live while it idled.
# It runs in a network and mount namespace of its own (root or unprivileged
# user namespaces needed): loopback only, and a resolv.conf naming a DNS
# server there, since the program's internet test asks the system's servers.
set -uo pipefail
build=$(cd "$1" && pwd)
idle=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${TALMO_FOOTPRINT_INSIDE:-}" ]; then
  inside=(unshare --net --mount)
  [ "$(id -u)" = 0 ] || inside=(unshare --map-root-user --net --mount)
  TALMO_FOOTPRINT_INSIDE=1 exec "${inside[@]}" bash "$0" "$build" "$idle"
fi
unset DISPLAY
if [ "${TALMO_FOOTPRINT_WINDOW:-}" = 1 ]; then
  for command in Xvfb xdpyinfo pulseaudio pactl; do
    command -v "$command" >/dev/null || { echo "SKIPPED: $command missing"; exit 0; }
  done
fi

root=$(mktemp -d /tmp/talmo-footprint-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$root"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

ip link set lo up || fail "no loopback"
printf 'nameserver 127.0.0.1\n' >"$root/resolv.conf"
mount --bind "$root/resolv.conf" /etc/resolv.conf || fail "resolv.conf could not be replaced"

source "$here/../tests/e2e/peers.sh"
start_peers "$root" "$build/tools/testservice/talmo-testservice" || fail "the peers did not start"
# The system's DNS server for the program's internet test.
user=()
[ "$(id -u)" = 0 ] && user=(--user=root)
dnsmasq --port=53 --listen-address=127.0.0.1 --bind-interfaces --no-resolv --no-hosts --keep-in-foreground \
  --conf-file=/dev/null --pid-file="$root/dnsmasq53.pid" --address=/pool.ntp.org/192.0.2.7 "${user[@]}" \
  >"$root/dnsmasq53.out" 2>&1 &
pids+=($!)
export SSL_CERT_FILE=$root/ca.pem
export TALMO_HOME=$root/home
mkdir -p "$TALMO_HOME"

# The account goes into the profile with a logon of the headless client.
printf 'alice-test\n' >"$root/alice.pw"
chmod 600 "$root/alice.pw"
"$build/tools/talmo-tool" session --dns 127.0.0.1:53 --user alice --password-file "$root/alice.pw" \
  --server "127.0.0.1:$udp_port" --method udp >"$root/account.out" 2>&1 || fail "the account was not stored"

mode=headless
if [ "${TALMO_FOOTPRINT_WINDOW:-}" = 1 ]; then
  mode="with its window"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$root/display" >"$root/xvfb.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do grep -q '[0-9]' "$root/display" && break; sleep 0.05; done
  export DISPLAY=:$(tr -dc 0-9 <"$root/display")
  xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start"
  mkdir -p "$root/pulse" && chmod 700 "$root/pulse"
  HOME=$root/pulse XDG_RUNTIME_DIR=$root/pulse PULSE_RUNTIME_PATH=$root/pulse PULSE_STATE_PATH=$root/pulse \
    PULSE_CONFIG_PATH=$root/pulse pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false \
    --use-pid-file=false --disable-shm=true -L module-null-sink \
    -L "module-native-protocol-unix socket=$root/pulse/native auth-anonymous=1" >"$root/pulse.out" 2>&1 &
  pids+=($!)
  export PULSE_SERVER=unix:$root/pulse/native
  for _ in $(seq 200); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
  pactl info >/dev/null 2>&1 || fail "PulseAudio did not start"
fi
wrap=()
[ -n "${TALMO_FOOTPRINT_WRAP:-}" ] && read -r -a wrap <<<"$TALMO_FOOTPRINT_WRAP"
"${wrap[@]}" "$build/app/talmo" -server=127.0.0.1 -port="$udp_port" -udp -runfor:$(((idle + 60) * 1000)) \
  >"$root/talmo.out" 2>&1 &
talmo=$!
pids+=("$talmo")
log="$TALMO_HOME/.local/state/talmo/talmo[0].log"
for attempt in $(seq 600); do
  grep -q "new=LOGGED_ON" "$log" 2>/dev/null && break
  kill -0 "$talmo" 2>/dev/null || break
  sleep 0.05
done
grep -q "new=LOGGED_ON" "$log" 2>/dev/null || fail "talmo did not log on: $(tail -n 5 "$log" 2>/dev/null)"
sleep "$idle"

# Under a wrapper the program is the wrapper's descendant named talmo.
descendant() {
  local child
  for child in $(pgrep -P "$1"); do
    if [ "$(cat "/proc/$child/comm" 2>/dev/null)" = talmo ]; then
      echo "$child"
      return
    fi
    descendant "$child"
  done
}
wrapper=$talmo
[ ${#wrap[@]} -gt 0 ] && talmo=$(descendant "$wrapper")
[ -n "$talmo" ] || fail "talmo is not running under the wrapper"
kb() { awk -v key="$1:" '$1 == key { print $2 }' "$2"; }
mb() { echo "$1 / 1024" | bc -l; }
# The memory figures of process $1.
figures() {
  local status=/proc/$1/status rollup=/proc/$1/smaps_rollup
  printf '  anonymous  %6.1f MB\n' "$(mb "$(kb Anonymous "$rollup")")"
  printf '  PSS        %6.1f MB\n' "$(mb "$(kb Pss "$rollup")")"
  printf '  USS        %6.1f MB\n' "$(mb "$(($(kb Private_Clean "$rollup") + $(kb Private_Dirty "$rollup")))")"
  printf '  RSS        %6.1f MB\n' "$(mb "$(kb VmRSS "$status")")"
}
printf 'talmo %s, logged on and idle %s s (load: %s)\n' "$mode" "$idle" "$(cut -d' ' -f1-3 /proc/loadavg)"
figures "$talmo"
printf '  threads    %6d\n' "$(kb Threads "/proc/$talmo/status")"
cat /proc/$talmo/task/*/comm | sort | uniq -c | sort -rn | sed 's/^/    /'

if [ -n "${TALMO_FOOTPRINT_SMAPS:-}" ]; then cp "/proc/$talmo/smaps" "$TALMO_FOOTPRINT_SMAPS"; fi
if [ ${#wrap[@]} -gt 0 ]; then
  kill -KILL "$talmo"
  wait "$wrapper" 2>/dev/null
fi

# The do-nothing program: linked (and so loaded) against every library
# talmo names, it waits for the same time. talmo ends first, so that
# neither shares the other's pages (which would halve their PSS).
kill -TERM "$talmo" 2>/dev/null
wait "$talmo" 2>/dev/null
needed=()
while read -r soname; do needed+=("-l:$soname"); done < <(readelf -d "$build/app/talmo" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
printf '#include <unistd.h>\nint main(void) { pause(); return 0; }\n' >"$root/nothing.c"
if cc -o "$root/nothing" "$root/nothing.c" -Wl,--no-as-needed "${needed[@]}" 2>"$root/nothing.err"; then
  "$root/nothing" &
  nothing=$!
  pids+=("$nothing")
  sleep "$idle"
  printf 'a program that does nothing, linking the same %d libraries, after %s s (load: %s)\n' "${#needed[@]}" \
    "$idle" "$(cut -d' ' -f1-3 /proc/loadavg)"
  figures "$nothing"
else
  echo "the do-nothing program could not be linked: $(head -n 3 "$root/nothing.err")"
fi
