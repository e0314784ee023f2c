#!/usr/bin/env bash
# The main window's menu commands on a private Xvfb against the local test
# service: signed on, the window menu's "Change Status" > "Away" tells the
# service the new status; "Options..." opens the options sheet and Tools >
# "Start Audiowizard..." the audio wizard, each a window of its own that
# its close box (WM_DELETE_WINDOW) closes again. bob signing in brings alice
# the online notice; hidden into the notification area, a second start
# brings the window back.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: commands.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
e2e_inside commands "$0" "$@"
e2e_begin commands
e2e_peers "$service"
e2e_store_account alice "$tool"
# A sound server with a null sink: the audio wizard's devices.
mkdir -p "$root/pulse/run" "$root/pulse/home" "$root/pulse/state" "$root/pulse/config"
chmod 700 "$root/pulse" "$root/pulse/run"
HOME=$root/pulse/home XDG_RUNTIME_DIR=$root/pulse/run PULSE_RUNTIME_PATH=$root/pulse/run \
  PULSE_STATE_PATH=$root/pulse/state PULSE_CONFIG_PATH=$root/pulse/config \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false --use-pid-file=false --disable-shm=true \
  --log-target=stderr -L module-null-sink -L "module-native-protocol-unix socket=$root/pulse/run/native auth-anonymous=1" \
  >"$root/pulse.out" 2>&1 &
pids+=($!)
export PULSE_SERVER=unix:$root/pulse/run/native
wait_until pactl info >/dev/null 2>&1 || fail "the sound server did not start"
python3 "$here/set_registry_value.py" "$TALMO_HOME/.config/talmo/user.registry" 'Software\Talmo\Talmo\Accounts' \
  AutoLogon 1 || fail "automatic logon could not be switched on"

count() { grep -c "$2" "$1" 2>/dev/null || true; }
more_than() { [ "$(count "$1" "$2")" -gt "$3" ]; }
# A window whose title ends with the text, and its id.
window_titled() { xwininfo -root -tree | grep -F -- "$1\"" >/dev/null; }
window_of() { xwininfo -root -tree | awk -v t="$1\"" 'index($0, t) {print $1; exit}'; }

# A notification area, so that the close box hides the window into it.
python3 "$here/fake_tray.py" manage 700 730 >"$root/tray.out" 2>&1 &
pids+=($!)
wait_until grep -q ready "$root/tray.out" || fail "the notification area did not start"

"$talmo" -server=127.0.0.1 -port="$udp_port" -udp -nosplash >"$root/talmo.out" 2>&1 &
program=$!
pids+=("$program")
wait_until sh -c 'xwininfo -root -tree | grep -q "\"Talmo "' || fail "no main window on the display"
id=$(xwininfo -root -tree | awk '/"Talmo / {print $1; exit}')
wait_until sh -c "xwininfo -id $id | grep -q IsViewable" || fail "the main window is not mapped"
wait_until grep -q "new=LOGGED_ON" "$log" || fail "talmo did not log on"
info=$(xwininfo -id "$id")
wx=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
wy=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
# The window's menu (at the pointer): Options..., About, -, Change Status,
# Tools, Help, -, Exit. Keys go only once it is on the screen (the pointer
# over it has then chosen what it chooses); Home makes the first item the
# chosen one.
open_menu() {
  local menus
  menus=$(count "$log" "MainWindow - window menu shown")
  xdotool mousemove $((wx + 200)) $((wy + 12)) click 3
  wait_until more_than "$log" "MainWindow - window menu shown" "$menus" || fail "no window menu"
  wait_until e2e_window_at $((wx + 200)) $((wy + 12)) || fail "the window menu is not on the screen"
  xdotool key Home
}

# ---- Change Status > Away: the service is told.
statuses=$(grep -c '"dir":"in","type":16' "$root/service.out")
open_menu
xdotool key Down Down Right Down Return
wait_until grep -q "MainWindow - status command 32822" "$log" || fail "Away was not chosen"
wait_until sh -c "[ \$(grep -c '\"dir\":\"in\",\"type\":16' '$root/service.out') -gt $statuses ]" ||
  fail "the service heard no new status"
echo "Change Status > Away: the service is told: ok"

# ---- Options...: the options sheet.
open_menu
xdotool key Return
wait_until window_titled " - Options" || fail "Options... opened no options sheet"
sheet=$(window_of " - Options")
import -window "$sheet" "$root/options.png" 2>/dev/null
python3 "$here/fake_tray.py" close "$sheet" || fail "the options sheet could not be asked to close"
gone() { ! window_titled "$1"; }
wait_until gone " - Options" || fail "the options sheet stayed"
echo "Options...: the options sheet opens and closes: ok"

# ---- Tools > Start Audiowizard...: the audio wizard.
open_menu
xdotool key Down Down Down Right
import -window root "$root/tools-menu.png" 2>/dev/null
xdotool key Down Return
wait_until grep -q "MainWindow - the audio wizard opens" "$log" || fail "the wizard command did not run"
wait_until window_titled "Audio Wizard" || fail "no audio wizard window"
wizard=$(window_of "Audio Wizard")
import -window "$wizard" "$root/wizard.png" 2>/dev/null
python3 "$here/fake_tray.py" close "$wizard" || fail "the audio wizard could not be asked to close"
wait_until gone "Audio Wizard" || fail "the audio wizard stayed"
echo "Tools > Start Audiowizard...: the wizard opens and closes: ok"

# ---- bob signs in: alice gets the online notice with its call button.
printf 'bob-test\n' >"$root/bob.pw"
chmod 600 "$root/bob.pw"
mkdir -p "$root/home-bob"
TALMO_HOME=$root/home-bob env -u DISPLAY "$tool" session --dns 127.0.0.1:53 --user bob \
  --password-file "$root/bob.pw" --server "127.0.0.1:$udp_port" --method udp >"$root/bob.out" 2>&1 ||
  fail "bob did not sign in"
wait_until grep -q "MainWindow - bob is online: the notice is shown" "$log" || fail "no online notice for bob"
import -window root "$root/online-notice.png" 2>/dev/null
echo "bob signs in: the online notice is shown: ok"
[ -n "${TALMO_E2E_PICTURES:-}" ] && cp "$root"/*.png "$TALMO_E2E_PICTURES"/

# ---- Hidden into the notification area, the window comes back with a second start.
wait_until grep -q "docked" "$root/tray.out" || fail "the icon did not dock"
python3 "$here/fake_tray.py" close "$id" || fail "no close request"
wait_until sh -c "xwininfo -id $id | grep -q IsUnMapped" || fail "the close box did not hide the window"
forward=$(count "$log" "MainWindow - brought forward")
# The second start tells the running one and waits a while for it to end.
"$talmo" >"$root/second.out" 2>&1 &
second=$!
pids+=("$second")
wait_until more_than "$log" "MainWindow - brought forward" "$forward" || fail "the second start did not bring it forward"
wait_until sh -c "xwininfo -id $id | grep -q IsViewable" || fail "the window did not come back"
kill -TERM "$second" 2>/dev/null
echo "a second start brings the hidden window back: ok"

kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
echo "ended: ok"
