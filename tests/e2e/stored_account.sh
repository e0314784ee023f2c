#!/usr/bin/env bash
# The program logs on as the stored account: the account is stored by a
# logon of the headless client, then `talmo -runfor:` with the server on the
# command line (and no user name or password there) logs on to the local
# test service as that account, and its log never holds the password.
# It runs in a network and mount namespace of its own (root or unprivileged
# user namespaces needed): loopback only, and a resolv.conf naming a DNS
# server there, since the program's internet test asks the system's servers.
#   usage: stored_account.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${TALMO_STORED_ACCOUNT_INSIDE:-}" ]; then
  inside=(unshare --net --mount)
  [ "$(id -u)" = 0 ] || inside=(unshare --map-root-user --net --mount)
  TALMO_STORED_ACCOUNT_INSIDE=1 exec "${inside[@]}" bash "$0" "$@"
fi

root=$(mktemp -d /tmp/talmo-stored-account-XXXXXX)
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
export SSL_CERT_FILE=$root/ca.pem
export TALMO_HOME=$root/home
mkdir -p "$TALMO_HOME"

printf 'bob-test\n' >"$root/bob.pw"
chmod 600 "$root/bob.pw"
"$tool" session --dns 127.0.0.1:53 --user bob --password-file "$root/bob.pw" \
  --server "127.0.0.1:$udp_port" --method udp >"$root/account.out" 2>&1 || fail "the account was not stored"
heard=$(wc -l <"$root/service.out")

"$talmo" -server=127.0.0.1 -port="$udp_port" -udp -runfor:60000 >"$root/talmo.out" 2>&1 &
program=$!
pids+=("$program")
log="$TALMO_HOME/.local/state/talmo/talmo[0].log"
for attempt in $(seq 600); do
  grep -q "new=LOGGED_ON" "$log" 2>/dev/null && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.05
done
grep -q "new=LOGGED_ON" "$log" 2>/dev/null || fail "talmo did not log on"
tail -n +"$((heard + 1))" "$root/service.out" | grep '"dir":"out","type":101,.*"user":"bob"' >/dev/null ||
  fail "the service answered no logon of bob from talmo"
grep -q "bob-test" "$log" && fail "the log holds the password"
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
echo "talmo logged on as the stored account: ok"
