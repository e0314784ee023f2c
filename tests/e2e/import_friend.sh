#!/usr/bin/env bash
# The invitation of a friend resumed after the logon, on a private Xvfb: a
# stored tell-a-friend name ("erin") is looked up on the local test service
# once alice is logged on; the import dialog lists the user found and asks
# (nothing is added unseen); "Next >", clicked with xdotool, sends the add
# request to the service.
#   usage: import_friend.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${TALMO_IMPORT_FRIEND_INSIDE:-}" ]; then
  inside=(unshare --net --mount)
  [ "$(id -u)" = 0 ] || inside=(unshare --map-root-user --net --mount)
  TALMO_IMPORT_FRIEND_INSIDE=1 exec "${inside[@]}" bash "$0" "$@"
fi

root=$(mktemp -d /tmp/talmo-import-friend-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$root"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  find "$root" \( -name '*.out' -o -name '*.err' -o -name '*.log' \) -exec sh -c 'echo "--- $1"; tail -n 40 "$1"' _ {} \;
  exit 1
}
wait_until() {
  for _ in $(seq 600); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

ip link set lo up || fail "no loopback"
printf 'nameserver 127.0.0.1\n' >"$root/resolv.conf"
mount --bind "$root/resolv.conf" /etc/resolv.conf || fail "resolv.conf could not be replaced"

source "$here/peers.sh"
start_peers "$root" "$service" || fail "the peers did not start"
user=()
[ "$(id -u)" = 0 ] && user=(--user=root)
dnsmasq --port=53 --listen-address=127.0.0.1 --bind-interfaces --no-resolv --no-hosts --keep-in-foreground \
  --conf-file=/dev/null --pid-file="$root/dnsmasq53.pid" --address=/pool.ntp.org/192.0.2.7 "${user[@]}" \
  >"$root/dnsmasq53.out" 2>&1 &
pids+=($!)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$root/display" >"$root/xvfb.out" 2>&1 &
pids+=($!)
wait_until grep -q '[0-9]' "$root/display" || fail "Xvfb did not start"
export DISPLAY=:$(tr -dc 0-9 <"$root/display")
wait_until xdpyinfo >/dev/null 2>&1 || fail "Xvfb does not answer"
export SSL_CERT_FILE=$root/ca.pem
export TALMO_HOME=$root/home
mkdir -p "$TALMO_HOME"
log="$TALMO_HOME/.local/state/talmo/talmo[0].log"

printf 'alice-test\n' >"$root/alice.pw"
chmod 600 "$root/alice.pw"
env -u DISPLAY "$tool" session --dns 127.0.0.1:53 --user alice --password-file "$root/alice.pw" \
  --server "127.0.0.1:$udp_port" --method udp >"$root/account.out" 2>&1 || fail "the account was not stored"
python3 "$here/set_registry_value.py" --text "$TALMO_HOME/.config/talmo/user.registry" 'Software\Talmo\Talmo\TellAFriend' \
  Username erin || fail "the tell-a-friend name was not stored"

"$talmo" -server=127.0.0.1 -port="$udp_port" -udp >"$root/talmo.out" 2>&1 &
program=$!
pids+=("$program")
wait_until grep -q "new=LOGGED_ON" "$log" || fail "talmo did not log on"
wait_until grep -q 'search ."erin' "$root/service.out" || fail "the tell-a-friend name was not searched"
wait_until grep -q "Import - the list of mode 4 shows 1 contact(s)" "$log" || fail "the user found was not listed"
adds() { grep -c '"dir":"in","type":5,' "$root/service.out"; }
[ "$(adds)" = 0 ] || fail "a contact was added before the user chose"
find_dialog() { dialog=$(xdotool search --onlyvisible --name "^Tell-a-Friend$" 2>/dev/null | head -n 1); [ -n "$dialog" ]; }
wait_until find_dialog || fail "the import dialog is not on the screen"
eval "$(xdotool getwindowgeometry --shell "$dialog")"
# "Next >": 212 to 116 pixels left of the right edge, 36 to 12 above the bottom.
xdotool mousemove $((X + WIDTH - 164)) $((Y + HEIGHT - 24)) click 1
added() { [ "$(adds)" -ge 1 ]; }
wait_until added || fail "Next > sent no add request"
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
echo "the tell-a-friend name was found, listed, and added on Next: ok"
