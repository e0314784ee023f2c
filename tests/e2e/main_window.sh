#!/usr/bin/env bash
# The program's main window on a private Xvfb: with the stored account it
# maps its window, logs on to the local test service, runs on, and SIGTERM
# ends it with the log-off at the service and exit status 0. A stored name
# without a password, or the Shift key held at start, gives no logon (the
# logon dialog on the display). Its screenshot matches the headless
# render of the same view. A chat text from another user opens a chat window
# with that user's name and lands in the kept chat history.
# Runs in a network and mount namespace of its own, as stored_account.sh.
#   usage: main_window.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${TALMO_MAIN_WINDOW_INSIDE:-}" ]; then
  inside=(unshare --net --mount)
  [ "$(id -u)" = 0 ] || inside=(unshare --map-root-user --net --mount)
  TALMO_MAIN_WINDOW_INSIDE=1 exec "${inside[@]}" bash "$0" "$@"
fi

root=$(mktemp -d /tmp/talmo-main-window-XXXXXX)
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
# Waits (bounded) until the command succeeds.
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
# A display number no other server holds.
# -noreset: the server would reset when its last client goes, and refuse the
# next one while it does.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$root/display" >"$root/xvfb.out" 2>&1 &
pids+=($!)
wait_until grep -q '[0-9]' "$root/display" || fail "Xvfb did not start"
export DISPLAY=:$(tr -dc 0-9 <"$root/display")
wait_until xdpyinfo >/dev/null 2>&1 || fail "Xvfb does not answer"
export SSL_CERT_FILE=$root/ca.pem
export TALMO_HOME=$root/home
mkdir -p "$TALMO_HOME"
log="$TALMO_HOME/.local/state/talmo/talmo[0].log"

printf 'bob-test\n' >"$root/bob.pw"
chmod 600 "$root/bob.pw"
env -u DISPLAY "$tool" session --dns 127.0.0.1:53 --user bob --password-file "$root/bob.pw" \
  --server "127.0.0.1:$udp_port" --method udp >"$root/account.out" 2>&1 || fail "the account was not stored"

# The chat history is kept (the main window's privacy setting).
python3 "$here/set_registry_dword.py" "$TALMO_HOME/.config/talmo/user.registry" 'Software\Talmo\Talmo\Privacy' \
  KeepChatHistory 1 || fail "the chat history could not be switched on"
printf 'alice-test\n' >"$root/alice.pw"
chmod 600 "$root/alice.pw"

# ---- The stored account: the window maps and logs on; SIGTERM logs off.
heard=$(wc -l <"$root/service.out")
"$talmo" -server=127.0.0.1 -port="$udp_port" -udp >"$root/talmo.out" 2>&1 &
program=$!
pids+=("$program")
wait_until grep -q "new=LOGGED_ON" "$log" || fail "talmo did not log on"
wait_until sh -c 'xwininfo -root -tree | grep -q "\"Talmo "' || fail "no main window on the display"
id=$(xwininfo -root -tree | awk '/"Talmo / {print $1; exit}')
xwininfo -id "$id" | grep -q "IsViewable" || fail "the main window is not mapped"
tail -n +"$((heard + 1))" "$root/service.out" | grep -q '"dir":"out","type":101,.*"user":"bob"' ||
  fail "the service answered no logon of bob"
sleep 30  # it runs on: nothing ends it but the user or a signal
kill -0 "$program" 2>/dev/null || fail "talmo ended by itself"
# The screenshot against the headless render of the same view.
import -window "$id" "$root/screen.png" || fail "no screenshot"
env -u DISPLAY "$tool" mainwindow "$root/render.png" --user bob >/dev/null || fail "no headless render"
differing=$(compare -metric AE -fuzz 10% "$root/screen.png" "$root/render.png" null: 2>&1)
echo "screenshot and headless render: $differing pixels differ"
[ "${differing%%.*}" -lt 2000 ] 2>/dev/null || fail "the screenshot differs from the headless render ($differing)"
# A chat text from alice opens a chat window titled with her name, and the
# chat history holds the text.
mkdir -p "$root/home-alice"
TALMO_HOME=$root/home-alice env -u DISPLAY "$tool" session --dns 127.0.0.1:53 --user alice \
  --password-file "$root/alice.pw" --server "127.0.0.1:$udp_port" --method udp --chat bob "Hello Bob" \
  >"$root/alice.out" 2>&1 || fail "alice's chat to bob: $?"
wait_until sh -c 'xwininfo -root -tree | grep -q "\"Chat - .*alice"' || fail "no chat window of alice on the display"
history="$TALMO_HOME/.local/share/talmo/bob/ChatHistory_alice.xml"
wait_until grep -q "Hello Bob" "$history" || fail "the chat history holds no text of alice"
xmllint --noout "$history" || fail "the chat history is no well-formed XML"
echo "a chat text from alice: window and history: ok"
heard=$(wc -l <"$root/service.out")
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
tail -n +"$((heard + 1))" "$root/service.out" | grep -q '"dir":"out","type":104' || fail "no log-off at the service"
grep -q "bob-test" "$log" && fail "the log holds the password"
echo "logged on, ran on, logged off on SIGTERM: ok"

# ---- Shift held at start: no logon.
heard=$(wc -l <"$root/service.out")
# The key stays down while xdotool's connection stays open.
xdotool keydown shift sleep 120 keyup shift &
holder=$!
pids+=("$holder")
shift_down() {
  python3 -c 'import ctypes, sys
x = ctypes.CDLL("libX11.so.6"); x.XOpenDisplay.restype = ctypes.c_void_p
d = ctypes.c_void_p(x.XOpenDisplay(None)); keys = (ctypes.c_char * 32)(); x.XQueryKeymap(d, keys)
x.XKeysymToKeycode.restype = ctypes.c_ubyte; code = x.XKeysymToKeycode(d, ctypes.c_ulong(0xffe1))
sys.exit(0 if keys.raw[code // 8] & (1 << (code % 8)) else 1)'
}
wait_until shift_down || fail "Shift could not be held"
"$talmo" -server=127.0.0.1 -port="$udp_port" -udp >"$root/shift.out" 2>&1 &
program=$!
pids+=("$program")
wait_until grep -q "no automatic logon: the logon dialog is shown" "$log" || fail "Shift held: no logon dialog"
# The dialog's window on the display, found by its title (bounded).
timeout 30 xdotool search --sync --onlyvisible --name "^Talmo - Logon$" >/dev/null || fail "Shift held: no logon dialog window"
kill -TERM "$holder"
wait "$holder" 2>/dev/null
kill -TERM "$program"
wait "$program" || fail "talmo (Shift) ended with status $?"
tail -n +"$((heard + 1))" "$root/service.out" | grep -q '"type":101' && fail "Shift held, yet it logged on"
echo "Shift held: no logon: ok"

# ---- A name without a password (the name switch): no logon; a password switch is never read.
heard=$(wc -l <"$root/service.out")
"$talmo" -server=127.0.0.1 -port="$udp_port" -udp -Username:bob -Password:bob-test >"$root/nopw.out" 2>&1 &
program=$!
pids+=("$program")
wait_until sh -c "[ \$(grep -c 'no automatic logon: the logon dialog is shown' '$log') -ge 2 ]" || fail "no password: no logon dialog"
timeout 30 xdotool search --sync --onlyvisible --name "^Talmo - Logon$" >/dev/null || fail "no password: no logon dialog window"
kill -TERM "$program"
wait "$program" || fail "talmo (no password) ended with status $?"
tail -n +"$((heard + 1))" "$root/service.out" | grep -q '"type":101' && fail "no password, yet it logged on"
grep -q "bob-test" "$log" && fail "the log holds the password"
echo "no password: no logon: ok"
