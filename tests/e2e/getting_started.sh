#!/usr/bin/env bash
# The getting-started wizard of the program on a private Xvfb, driven by
# xdotool, against the local test service and a private PulseAudio server:
#  - a first start with a fresh home opens the wizard; Tab walks the
#    introduction and the new account's form with the focus ring; a new user creates an
#    account at the service (the captcha drawn from a seeded sequence),
#    is told that it was registered, runs the bandwidth test against the service's bandwidth-test server,
#    steps through the audio pages, makes a test call to "ECHO123" on the
#    devices they chose that connects and is stopped, opens the closing page's rates link in
#    the browser and ends with "Finish"; the main window then
#    shows the online view of the new account and a number typed into it
#    reaches the service; the chosen audio devices are stored
#    ("AudioDevices") and the verify page's recording is gone;
#  - a click on "an existing User" chooses it and gives it the keyboard
#    (the focus ring, and Space leaves the choice alone); that user with a
#    wrong password is told so in a box of the wizard's, then logs on from
#    the wizard, and Escape closes it;
#  - the wizard and the main window carry the program's WM_CLASS, process,
#    machine and icons (xprop), the wizard as a dialog transient for the
#    main window.
# Over TCP: the bandwidth test then rates the two transfers only (the WAN
# test of a UDP link needs name servers of the service).
# Runs in a network and mount namespace of its own, as sign_in.sh.
#   usage: getting_started.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
service=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"

if [ -z "${TALMO_GETTING_STARTED_INSIDE:-}" ]; then
  inside=(unshare --net --mount)
  [ "$(id -u)" = 0 ] || inside=(unshare --map-root-user --net --mount)
  TALMO_GETTING_STARTED_INSIDE=1 exec "${inside[@]}" bash "$0" "$@"
fi

root=$(mktemp -d /tmp/talmo-getting-started-XXXXXX)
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
window_named() { e2e_window "$1" 90; }
gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
# The window says whose it is: the program's class, its process and machine,
# and the program's icon in every size.
identified() {
  local props
  props=$(xprop -id "$1" WM_CLASS _NET_WM_PID WM_CLIENT_MACHINE _NET_WM_ICON) || return 1
  matches -F 'WM_CLASS(STRING) = "talmo", "Talmo"' <<<"$props" || return 1
  matches -F "_NET_WM_PID(CARDINAL) = $program" <<<"$props" || return 1
  matches -F "WM_CLIENT_MACHINE(STRING) = \"$(uname -n)\"" <<<"$props" || return 1
  for size in 16 24 32 48 64; do matches -F "Icon ($size x $size):" <<<"$props" || return 1; done
}
# A dialog of the main window: framed, typed as a dialog and transient for its owner.
owned_dialog() {
  xprop -id "$1" _MOTIF_WM_HINTS | matches -F "_MOTIF_WM_HINTS:  not found." &&
    xprop -id "$1" _NET_WM_WINDOW_TYPE | matches -F "_NET_WM_WINDOW_TYPE_DIALOG" &&
    xprop -id "$1" WM_TRANSIENT_FOR | matches "window id # 0x"
}

ip link set lo up || fail "no loopback"
# The web browser: a desktop handler that notes what it was given.
mkdir -p "$root/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened"\n' "$root" >"$root/bin/xdg-open"
chmod 755 "$root/bin/xdg-open"
export PATH="$root/bin:$PATH"
e2e_test_environment
printf 'nameserver 127.0.0.1\n' >"$root/resolv.conf"
mount --bind "$root/resolv.conf" /etc/resolv.conf || fail "resolv.conf could not be replaced"

source "$here/peers.sh"
start_peers "$root" "$service" || fail "the peers did not start"
bandwidth_port=$(head -n 1 "$root/service.out" | sed -n 's/.*"bandwidth":\([0-9]*\).*/\1/p')
[ -n "$bandwidth_port" ] || fail "the service names no bandwidth-test server"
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

# The audio: a microphone that hears a steady tone and a null sink as the speaker.
mkdir -p "$root/pulse" && chmod 700 "$root/pulse"
HOME=$root/pulse XDG_RUNTIME_DIR=$root/pulse PULSE_RUNTIME_PATH=$root/pulse PULSE_STATE_PATH=$root/pulse \
  PULSE_CONFIG_PATH=$root/pulse pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false \
  --use-pid-file=false --disable-shm=true --log-target=stderr \
  -L "module-sine-source source_name=microphone frequency=800 rate=48000" \
  -L "module-null-sink sink_name=speaker rate=48000" \
  -L "module-native-protocol-unix socket=$root/pulse/native auth-anonymous=1" >"$root/pulse.out" 2>&1 &
pids+=($!)
export PULSE_SERVER=unix:$root/pulse/native
wait_until pactl info >/dev/null 2>&1 || fail "PulseAudio did not start"
export SSL_CERT_FILE=$root/ca.pem

# A fresh home with the bandwidth-test server in its settings.
fresh_home() {
  export TALMO_HOME=$root/$1
  mkdir -p "$TALMO_HOME"
  log="$TALMO_HOME/.local/state/talmo/talmo[0].log"
  registry="$TALMO_HOME/.config/talmo/user.registry"
  python3 "$here/set_registry_value.py" --text "$registry" 'Software\Talmo\Talmo\Settings' BandwidthTestHost 127.0.0.1 ||
    fail "no bandwidth-test host"
  python3 "$here/set_registry_value.py" "$registry" 'Software\Talmo\Talmo\Settings' BandwidthTestPort "$bandwidth_port" ||
    fail "no bandwidth-test port"
}
start_program() {
  TALMO_CAPTCHA_SEED=7 "$talmo" -server=127.0.0.1 -port="$udp_port" -tcp -nosplash >"$root/$1.out" 2>&1 &
  program=$!
  pids+=("$program")
  for _ in 1 2 3; do wait_until logged_since 1 "GettingStarted - the wizard opens" && break; done
  wizard=$(window_named '^Getting started with Talmo$')
  [ -n "$wizard" ] || fail "no getting-started wizard on the display ($1)"
  wait_until logged_since 1 "GettingStarted - step 0: Introduction" || fail "the wizard shows no introduction"
}
stop_program() {
  kill -TERM "$program"
  wait "$program" || fail "talmo ($1) ended with status $?"
}
# Clicks the wizard at $1,$2 (its client area) until the log shows $3 after the line count $4.
click_at() { xdotool mousemove --window "$wizard" "$1" "$2" click 1; }
click_until() {
  local x=$1 y=$2 pattern=$3 mark=$4
  for _ in 1 2 3; do
    click_at "$x" "$y"
    wait_until logged_since "$mark" "$pattern" && return 0
  done
  return 1
}
# The wizard's buttons and fields, in its client area.
next=(595 549)
previous_button=(500 549)
field() { click_at 488 "$1"; xdotool key ctrl+a; xdotool type --delay 20 "$2"; }
step() {
  local mark
  mark=$(($(lines) + 1))
  click_until "${next[0]}" "${next[1]}" "GettingStarted - step $1:" "$mark" || fail "Next did not lead to step $1"
}

# ---- A new user.
fresh_home home-new
start_program new
echo "a first start with a fresh home opens the wizard: ok"
identified "$wizard" || fail "the wizard does not say whose it is: $(xprop -id "$wizard" WM_CLASS _NET_WM_PID)"
owned_dialog "$wizard" || fail "the wizard is no dialog of the main window: $(xprop -id "$wizard" WM_TRANSIENT_FOR)"
echo "the wizard carries the program's class, process, machine and icons, and is a framed dialog of the main window: ok"
# Tab walks each page's controls and the wizard's buttons with the focus
# ring (looked for right of the steps panel).
walk=$(e2e_tab_walk "$wizard" 3 200) || fail "introduction: $walk"
cp "$root/tab-1.png" "$root/introduction-tab.png"
step 2
walk="$walk; $(e2e_tab_walk "$wizard" 20 200)" || fail "new account: $walk"
cp "$root/tab-20.png" "$root/create-account-tab.png"
echo "Tab walks the introduction and the new account's form with the focus ring: $walk"

field 70 newbie
field 96 newbie-pw1
field 122 newbie-pw1
field 147 newbie@example.test
click_at 514 224
xdotool type --delay 20 NCgnjC
heard=$(wc -l <"$root/service.out")
step 4
wait_until logged_since 1 "GettingStarted - newbie is registered: the notice is shown" || fail "no notice of the registration"
tail -n +"$((heard + 1))" "$root/service.out" | matches '"type":103' || fail "the service answered no registration"
notice=$(window_named '^Talmo$') || fail "the notice of the registration is not on the screen"
import -window "$notice" "$root/registered-notice.png" 2>/dev/null
eval "$(xdotool getwindowgeometry --shell "$notice")"
e2e_act_until gone "$notice" -- xdotool mousemove --window "$notice" $((WIDTH - 52)) $((HEIGHT - 25)) click 1
gone "$notice" || fail "OK left the notice of the registration"
wait_until logged_since 1 "GettingStarted - step 4 reports success" || fail "the registration did not succeed"
wait_until logged_since 1 "GettingStarted - step 5:" || fail "no bandwidth test after the registration"
echo "the account was created at the service (the captcha read from the seeded draws), its notice shown: ok"
step 6
wait_until logged_since 1 "GettingStarted - step 6 reports success" || fail "the bandwidth test did not succeed"
wait_until logged_since 1 "GettingStarted - step 7:" || fail "the tested step did not follow"
echo "the bandwidth test ran against the service's server: ok"
for s in 8 9 10 11; do step "$s"; done
# The verify page records into the data folder, owner-only.
recording=$TALMO_HOME/.local/share/talmo/AT_Recording.wav
click_at 296 143
wait_until test -s "$recording" || fail "Record made no recording in the data folder"
[ "$(stat -c %a "$recording")" = 600 ] || fail "the recording is not owner-only ($(stat -c %a "$recording"))"
# While it records, the page's own progress bar fills in its green.
recording_shown() {
  import -window "$wizard" "$root/verify.png" 2>/dev/null &&
    [ "$(convert "$root/verify.png" -fuzz 6% -fill black +opaque 'rgb(30,210,30)' -fill white -opaque 'rgb(30,210,30)' \
      -format '%[fx:round(mean*w*h)]' info:)" -ge 40 ]
}
wait_until recording_shown || fail "the verify page's progress bar shows no green while recording"
[ -n "${TALMO_E2E_SHOT:-}" ] && cp "$root/verify.png" "${TALMO_E2E_SHOT%.png}-verify.png"
for s in 12 13; do step "$s"; done
logged_since 1 "GettingStarted - audio devices stored" || fail "the audio devices were not stored"
echo "the audio pages, then the devices stored on the way to the test call: ok"
mark=$(($(lines) + 1))
click_until 329 122 "TestCall - the test call started" "$mark" || fail "the test call did not start"
wait_until logged_since "$mark" "TestCall - the test call is connected" || fail "the test call did not connect"
# On the microphone and the speaker the audio pages stored.
stored=$(grep -o "GettingStarted - audio devices stored: .*" "$log" | tail -n 1 | sed 's/^[^:]*: //')
microphone=${stored%%, *}
speaker=${stored#*, }
speaker=${speaker%%, *}
[ -n "$microphone" ] && [ -n "$speaker" ] || fail "no devices were stored ($stored)"
tail -n +"$mark" "$log" | grep -qF "to ECHO123 started on \"$microphone\" and \"$speaker\"" ||
  fail "the test call was not on the devices chosen ($stored)"
mark=$(($(lines) + 1))
click_until 329 122 "TestCall - the test call ended" "$mark" || fail "Stop test call did not end the call"
echo "a test call to ECHO123 on the chosen devices connected and was stopped: ok"
step 14
# The closing page's rates link opens the service's rates page in the user's browser.
[ -n "${TALMO_E2E_SHOT:-}" ] && import -window "$wizard" "${TALMO_E2E_SHOT%.png}-finished.png" 2>/dev/null
rates_opened() {
  local url=
  [ -s "$root/opened" ] && read -r url <"$root/opened"
  [[ $url == http*://*/smsrates ]]
}
e2e_act_until rates_opened -- click_at 564 164
rates_opened || fail "the closing page's rates link opened nothing"
echo "the closing page's rates link opens the rates page: ok"
mark=$(($(lines) + 1))
click_until "${next[0]}" "${next[1]}" "GettingStarted - the wizard ended with 2" "$mark" || fail "Finish did not end the wizard"
wait_until logged_since 1 "Main window shown" || fail "no main window after the wizard"
# The window follows the logon the wizard made: it shows the online view,
# never the offline text, and a number typed into it is called.
wait_until logged_since 1 "MainWindow - signed in as newbie: the online view is shown" ||
  fail "the main window does not show the online view after the wizard"
logged_since 1 "MainWindow - signed off: the offline view is shown" && fail "the main window showed the offline view"
main=$(window_named '^Talmo ')
[ -n "$main" ] || fail "no main window on the display after the wizard"
import -window "$main" "$root/after-wizard.png" 2>/dev/null
identified "$main" || fail "the main window does not say whose it is: $(xprop -id "$main" WM_CLASS _NET_WM_PID)"
echo "the main window carries the program's class, process, machine and icons: ok"
echo "after the wizard the main window shows the online view: ok"
heard=$(wc -l <"$root/service.out")
mark=$(($(lines) + 1))
xdotool mousemove --window "$main" 150 90 click 1
xdotool type --delay 20 0031000
e2e_press_call "$main" 0031000 || fail "the call button did not take the number"
service_heard() { tail -n +"$((heard + 1))" "$root/service.out" | matches '"dir":"in","type":301,'; }
wait_until service_heard || fail "the service heard no call setup from the main window"
logged_since "$mark" "not handled in state" && fail "the kernel dropped an event of the main window"
echo "a number typed into the main window after the wizard reaches the service: ok"
stop_program new
python3 - "$registry" <<'PY' || fail "no audio devices in the registry"
import sys
data = open(sys.argv[1], "rb").read()
sys.exit(0 if b"AudioDevices" in data and b"Input" in data and b"Output" in data else 1)
PY
[ -e "$recording" ] && fail "the verify page's recording was left behind"
echo "Finish: \"AudioDevices\" written, no recording left: ok"

# ---- An existing user: a wrong password first, whose failure the wizard
# tells in a box of its own and goes back; then the right one logs on;
# Escape on an idle page closes the wizard.
fresh_home home-existing
start_program existing
click_at 253 453
# The program's own radio button takes the click: "an existing User" is
# chosen (its mark filled, the new user's empty again).
chosen() {
  import -window "$wizard" "$root/introduction.png" 2>/dev/null &&
    [ "$(convert "$root/introduction.png" -crop 2x2+247+452 +repage -format '%[fx:mean<0.4]' info:)" = 1 ] &&
    [ "$(convert "$root/introduction.png" -crop 2x2+247+400 +repage -format '%[fx:mean>0.8]' info:)" = 1 ]
}
wait_until chosen || fail "the click did not choose \"an existing User\""
[ -n "${TALMO_E2E_SHOT:-}" ] && cp "$root/introduction.png" "${TALMO_E2E_SHOT%.png}-introduction.png"
# The click took the keyboard: the focus ring is round the radio clicked, and
# Space then leaves the choice alone (Next still leads to the logon page, not
# to the new account's form).
ring_on_choice() {
  local ring w h x y
  ring=$(e2e_ring "$wizard" 200) && [ -n "$ring" ] || return 1
  IFS='x+' read -r w h x y <<<"$ring"
  ((x <= 247 && 247 <= x + w && y <= 453 && 453 <= y + h))
}
wait_until ring_on_choice || fail "the focus ring is not round \"an existing User\" after its click (at '$(e2e_ring "$wizard" 200)')"
xdotool key space
echo "a click on \"an existing User\" gives it the focus ring and Space: ok"
step 1
click_at 425 97
xdotool type --delay 20 newbie
click_at 425 152
xdotool type --delay 20 wrong-pw1
step 4
wait_until logged_since 1 "GettingStarted - step 4 reports failure" || fail "the wrong password did not fail"
wait_until logged_since 1 "GettingStarted - the logon failed: Talmo - (" || fail "the wizard told no failed logon"
box=$(window_named '^Talmo - \(') || fail "no box of the failed logon on the display"
e2e_framed_dialog "$box" "$wizard" || fail "the failed logon's box is not the wizard's: $(xprop -id "$box" WM_TRANSIENT_FOR)"
import -window "$box" "$root/logon-failed.png" 2>/dev/null
eval "$(xdotool getwindowgeometry --shell "$box")"
e2e_act_until gone "$box" -- xdotool mousemove --window "$box" $((WIDTH - 52)) $((HEIGHT - 25)) click 1
gone "$box" || fail "OK left the failed logon's box"
echo "a wrong password: the wizard's own box tells the main window's message: ok"
mark=$(($(lines) + 1))
click_at 253 453
click_until "${next[0]}" "${next[1]}" "GettingStarted - step 1:" "$mark" || fail "no logon page after the failure"
field 97 newbie
field 152 newbie-pw1
# "Log this user on automatically" is the program's own check box: a click ticks it.
ticked() {
  import -window "$wizard" "$root/logon.png" 2>/dev/null &&
    [ "$(convert "$root/logon.png" -crop 2x2+269+209 +repage -format '%[fx:mean<0.5]' info:)" = 1 ]
}
ticked && fail "\"Log this user on automatically\" is ticked before the click"
click_at 274 214
wait_until ticked || fail "the click did not tick \"Log this user on automatically\""
[ -n "${TALMO_E2E_SHOT:-}" ] && cp "$root/logon.png" "${TALMO_E2E_SHOT%.png}-logon.png"
step 4
wait_until logged_since "$mark" "GettingStarted - step 4 reports success" || fail "the logon did not succeed"
wait_until logged_since 1 "GettingStarted - step 5:" || fail "no bandwidth test after the logon"
echo "an existing user logs on from the wizard: ok"
mark=$(($(lines) + 1))
for _ in 1 2 3; do
  xdotool key --window "$wizard" Escape
  wait_until logged_since "$mark" "GettingStarted - the wizard ended with 1" && break
done
logged_since "$mark" "GettingStarted - the wizard ended with 1" || fail "Escape did not close the wizard"
stop_program existing
grep -q "newbie-pw1" "$log" && fail "the log holds a password"
echo "Escape on an idle page closes the wizard: ok"
