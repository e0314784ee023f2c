# What the end-to-end runs of the program on a display share (sourced):
#   e2e_inside NAME "$@"   runs the calling script again, once, in a network
#                          and mount namespace of its own (NAME marks the run)
#   e2e_begin NAME         a fresh folder $root (removed at the end), the
#                          array pids (stopped at the end), fail, wait_until,
#                          the loopback up and its own resolv.conf
#   e2e_peers SERVICE      the test service and its peers (peers.sh), a DNS
#                          server on port 53, Xvfb as $DISPLAY, SSL_CERT_FILE,
#                          TALMO_HOME and the program's log file in $log
#                          (the screen $e2e_screen, 1024x768x24 unless set)
#   e2e_store_account USER TOOL   USER's account stored (password USER-test)
#   e2e_talmo ARGS...      the program ($talmo) started against the service
#                          over UDP with ARGS as $program (its output in
#                          $root/talmo.out), waited for until it has logged on
#   e2e_window PATTERN [SECONDS]   prints the first visible window whose
#                          name matches PATTERN, waited for (30 s or SECONDS)
#   e2e_top_window PATTERN [SECONDS]   the same, a window of the screen
#                          itself (not a page inside a dialog of that name)
#   e2e_shown PATTERN      whether such a window shows now
#   e2e_settled ID         whether window ID is mapped and stays at its place
#   e2e_main_window        prints the program's main window, waited for
#                          until it is mapped and settled
#   e2e_pulse MODULE...    a private PulseAudio server with these modules
#                          (each "name arguments") as $PULSE_SERVER
#   e2e_window_at X Y      whether a window on the screen has its top left
#                          corner at X Y (a menu the program placed)
#   e2e_show_dialpad ID [SCALE]   the main window ID's Dialpad tab clicked
#                          until the dial pad is on the screen (the page of
#                          its headless render; a logon shows the start
#                          page), on a screen of that scale (1 unless given)
#   e2e_focus_at X Y       whether the keyboard is with the innermost window
#                          at the point X Y of the screen
#   e2e_focus ID           the keyboard given to window ID, waited for
#                          (bounded) until it is with ID or a window in it
#   e2e_titled TITLE       prints the first window, shown or not, named TITLE
#   e2e_act_until [-s SECONDS] CONDITION... -- ACTION...   ACTION (a click,
#                          keys) done until CONDITION holds, again where it
#                          did not within 15 s (or SECONDS)
#   e2e_act_until_logged PATTERN ACTION...    the same until the log has a
#                          line matching PATTERN after the first ACTION
#   e2e_press_call ID TEXT the Call button of the main window ID pressed
#                          once it is enabled, until it took TEXT
#   e2e_choose_file TITLE PATH   PATH typed into the file dialog titled TITLE
#                          and taken (the dialog waited for, and for its end)
# TALMO_E2E_KEEP=1 keeps $root for a look after the run.

e2e_inside() {
  local name=$1
  shift
  local mark
  mark=TALMO_E2E_INSIDE_$(printf '%s' "$name" | tr -c 'A-Za-z0-9' '_')
  if [ -z "${!mark:-}" ]; then
    local inside=(unshare --net --mount)
    [ "$(id -u)" = 0 ] || inside=(unshare --map-root-user --net --mount)
    export "$mark=1"
    exec "${inside[@]}" bash "$@"
  fi
}

e2e_begin() {
  root=$(mktemp -d "/tmp/talmo-$1-XXXXXX")
  pids=()
  trap e2e_cleanup EXIT
  ip link set lo up || fail "no loopback"
  e2e_test_environment
  printf 'nameserver 127.0.0.1\n' >"$root/resolv.conf"
  mount --bind "$root/resolv.conf" /etc/resolv.conf || fail "resolv.conf could not be replaced"
}

# An address of the framework's test range: the program runs in its test
# environment, where the captcha may draw from a seeded sequence and the log
# reaches its file within TALMO_LOG_WAIT_MS (not a second) of a line, so
# that a run waits less for what it reads there.
e2e_test_environment() {
  ip addr replace 10.101.1.5/32 dev lo || fail "no test-range address"
  export TALMO_LOG_WAIT_MS=50
}

# Stops what was started, the last first (the program before its peers).
e2e_cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${pids[$i]}" 2>/dev/null
    wait "${pids[$i]}" 2>/dev/null
  done
  [ -n "${TALMO_E2E_KEEP:-}" ] || rm -rf "$root"
}

fail() {
  echo "FAILED: $*"
  find "$root" \( -name '*.out' -o -name '*.err' -o -name '*.log' \) -exec sh -c 'echo "--- $1"; tail -n 40 "$1"' _ {} \;
  exit 1
}

# Whether the window $1 on the screen looks as the picture $2: fewer than $4
# (2000 unless given) pixels differ by more than 10 % (the screenshot in $3, the count in
# $root/differing). Waited for, as the window paints what came last.
e2e_looks_as() {
  import -window "$1" "$3" 2>/dev/null || return 1
  compare -metric AE -fuzz 10% "$3" "$2" null: >"$root/differing" 2>&1
  local count
  count=$(cat "$root/differing")
  [ "${count%%.*}" -lt "${4:-2000}" ] 2>/dev/null
}

# The focus ring (#4A90C8) in the window $1 right of x $2 (default 0): its
# size and place in the window, empty when none shows.
e2e_ring() {
  import -window "$1" "$root/ring.png" 2>/dev/null &&
    convert "$root/ring.png" -chop "${2:-0}x0" -fill black +opaque '#4A90C8' -trim info:- 2>/dev/null |
    awk -v left="${2:-0}" '$3 != "1x1" {split($4, at, "+"); print $3 "+" at[2] + left "+" at[3]}'
}
# Tab $2 times through the window $1 (the ring looked for right of x $3):
# each Tab moves a visible ring, and Shift+Tab brings it back to the one
# before. Prints the places.
e2e_tab_walk() {
  local places=() now previous i
  previous=$(e2e_ring "$1" "${3:-0}")
  ring_moved() { now=$(e2e_ring "$1" "$2") && [ -n "$now" ] && [ "$now" != "$previous" ]; }
  for ((i = 1; i <= $2; i++)); do
    xdotool key Tab
    wait_until ring_moved "$1" "${3:-0}" || { echo "Tab $i showed no moved focus ring (at '$now')"; return 1; }
    places+=("$now")
    previous=$now
    cp "$root/ring.png" "$root/tab-$i.png"
  done
  xdotool key shift+Tab
  ring_back() { [ "$(e2e_ring "$1" "$2")" = "${places[-2]}" ]; }
  wait_until ring_back "$1" "${3:-0}" || { echo "Shift+Tab left the ring at $(e2e_ring "$1" "${3:-0}") after ${places[*]}"; return 1; }
  echo "${places[*]}"
}

# The reader at a pipe's end that reads all of it: grep -q stops at its first
# match, and under pipefail the writer's broken pipe would fail the pipe.
matches() { grep "$@" >/dev/null; }

# Waits (bounded: a minute by the clock, as a loaded machine with two CPUs
# may take that long for what a quiet one does at once) until the command
# succeeds; it is tried once more at the end.
wait_until() { wait_for_seconds 60 "$@"; }
wait_for_seconds() {
  local end=$((SECONDS + $1)) pause=0.02 tries=0
  shift
  while ((SECONDS < end)); do
    "$@" && return 0
    e2e_pause "$pause"
    # What comes at once is seen at once; a long wait tries four times a
    # second, as each try starts processes of its own.
    ((++tries == 10)) && pause=0.1
    ((tries == 30)) && pause=0.25
  done
  "$@"
}

# A pause of $1 seconds without a process of its own: a read that times out
# on a pipe nobody writes to.
exec {e2e_pause_fd}<> <(:)
e2e_pause() { read -rt "$1" -u "$e2e_pause_fd" _ || :; }

# Waits (bounded) for 5 s until the command succeeds: a click may land while
# the window is still busy.
wait_briefly() { wait_for_seconds 5 "$@"; }

# e2e_act_until [-s SECONDS] CONDITION... -- ACTION...: does the action (a
# click, keys) until the condition holds, again where it did not within 15 s
# (for a minute): a click that comes before a window maps, while it is
# still being placed or before it takes clicks is lost, and a loaded machine
# with two CPUs may take seconds for what a quiet one does at once, so that
# an action is done again only once its effect has had that long to show.
# An action that does no harm done twice (a click into a field, on a tab)
# may come again sooner: -s SECONDS (as many tries within a minute).
e2e_act_until() {
  local condition=() seconds=15 try
  [ "$1" = -s ] && seconds=$2 && shift 2
  while (($#)) && [ "$1" != -- ]; do
    condition+=("$1")
    shift
  done
  shift
  for ((try = 0; try < 60 / seconds; try++)); do
    "$@"
    wait_for_seconds "$seconds" "${condition[@]}" && return 0
  done
  return 1
}
# e2e_act_until_logged TEXT ACTION...: the same until the program's log has
# a line holding TEXT (a shell pattern: * stands for any text) that came
# after the first action (read by the shell itself, without a process of
# its own for each look).
e2e_act_until_logged() {
  local text=$1
  shift
  e2e_log_mark
  e2e_act_until e2e_logged_after_mark "$text" -- "$@"
}
# e2e_press_call ID TEXT: the Call button of the main window ID pressed
# once the window has enabled it (it does so on its timer once the number
# entry holds text; a press before then is lost), until the log says that it
# took TEXT.
e2e_press_call() {
  wait_until e2e_call_enabled
  e2e_act_until_logged "MainWindow - call button: $2" xdotool mousemove --window "$1" 89 132 click 1
}
# Whether the Call button is enabled: the last of its changes in the log
# enabled it (or there was none: a button is made enabled).
e2e_call_enabled() {
  local all=() i
  [ -f "$log" ] && mapfile -t all <"$log"
  for ((i = ${#all[@]} - 1; i >= 0; i--)); do
    case ${all[$i]} in
      *"MainWindow - the call button is enabled"*) return 0 ;;
      *"MainWindow - the call button is disabled"*) return 1 ;;
    esac
  done
}

# The log's length in lines now; whether a line after it holds the pattern $1.
e2e_log_mark() { e2e_mark=$(lines); }
e2e_logged_after_mark() {
  local after=() line
  [ -f "$log" ] && mapfile -t -s "$e2e_mark" after <"$log"
  for line in "${after[@]}"; do
    # shellcheck disable=SC2053 # $1 is a pattern
    [[ $line == *$1* ]] && return 0
  done
  return 1
}

# Lines of the program's log so far; whether a line from line $1 on
# matches $2; the same for the test service's output.
lines() { if [ -f "$log" ]; then wc -l <"$log"; else echo 0; fi; }
logged_since() { tail -n +"$1" "$log" 2>/dev/null | matches -- "$2"; }
heard_since() { tail -n +"$1" "$root/service.out" | matches -- "$2"; }

# Gives each letter of the text $1 that the keyboard map lacks a key of its
# own, before xdotool types it. Left to itself xdotool maps such a letter to
# a spare key only for its key press and puts the map back at once; a
# program that reads the map after that (the map is read when a key comes,
# not when it was pressed) gets no letter for the key.
e2e_keys_for() {
  local spare=() letters=() i
  mapfile -t spare < <(xmodmap -pke | awk 'NF == 3 && $1 == "keycode" { print $2 }')
  mapfile -t letters < <(python3 -c 'import sys
for c in sorted(set(sys.argv[1])):
    if ord(c) > 126: print("U%04X" % ord(c))' "$1")
  ((${#letters[@]} <= ${#spare[@]})) || fail "no spare keys for the letters of \"$1\""
  for i in "${!letters[@]}"; do
    xmodmap -e "keycode ${spare[$i]} = ${letters[$i]}" || fail "the key for ${letters[$i]} could not be mapped"
  done
}

e2e_peers() {
  source "$(dirname "${BASH_SOURCE[0]}")/peers.sh"
  start_peers "$root" "$1" || fail "the peers did not start"
  local user=()
  [ "$(id -u)" = 0 ] && user=(--user=root)
  dnsmasq --port=53 --listen-address=127.0.0.1 --bind-interfaces --no-resolv --no-hosts --keep-in-foreground \
    --conf-file=/dev/null --pid-file="$root/dnsmasq53.pid" --address=/pool.ntp.org/192.0.2.7 "${user[@]}" \
    >"$root/dnsmasq53.out" 2>&1 &
  pids+=($!)
  # A display number no other server holds; -noreset: no reset (and no
  # refused client) when the last client goes.
  Xvfb -displayfd 3 -screen 0 "${e2e_screen:-1024x768x24}" -nolisten tcp -noreset 3>"$root/display" >"$root/xvfb.out" 2>&1 &
  pids+=($!)
  wait_until grep -q '[0-9]' "$root/display" || fail "Xvfb did not start"
  export DISPLAY=:$(tr -dc 0-9 <"$root/display")
  wait_until xdpyinfo >/dev/null 2>&1 || fail "Xvfb does not answer"
  export SSL_CERT_FILE=$root/ca.pem
  export TALMO_HOME=$root/home
  mkdir -p "$TALMO_HOME"
  log="$TALMO_HOME/.local/state/talmo/talmo[0].log"
}

# A web site's name on loopback: the hosts file holds it (the run's mount
# namespace keeps that to the run) and "$root/site.pem" and "$root/site.key"
# are its certificate from the test CA.
e2e_site_name() {
  local name=$1
  printf '127.0.0.1 localhost\n127.0.0.1 %s\n' "$name" >"$root/hosts"
  mount --bind "$root/hosts" /etc/hosts || fail "the hosts file could not be replaced"
  printf 'subjectAltName=DNS:%s\n' "$name" >"$root/site.ext"
  { openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=$name" -keyout "$root/site.key" -out "$root/site.csr" &&
    openssl x509 -req -in "$root/site.csr" -CA "$root/ca.pem" -CAkey "$root/ca.key" -CAcreateserial -days 2 \
      -extfile "$root/site.ext" -out "$root/site.pem"; } >"$root/site-openssl.log" 2>&1 || fail "no site certificate"
}

# A second service (the program $1) serving the pages of folder $2 on that
# name's port 443; $web is its own port.
e2e_site_serve() {
  "$1" --cert "$root/site.pem" --key "$root/site.key" --site "$2" </dev/null >"$root/site.out" 2>"$root/site.err" &
  pids+=($!)
  wait_until grep -q '"web":' "$root/site.out" || fail "the site did not start"
  web=$(sed -n 's/.*"web":\([0-9]*\).*/\1/p' "$root/site.out" | head -n 1)
  socat TCP-LISTEN:443,bind=127.0.0.1,fork,reuseaddr "TCP:127.0.0.1:$web" >"$root/socat.out" 2>&1 &
  pids+=($!)
}

e2e_store_account() {
  local account=$1 tool=$2
  printf '%s-test\n' "$account" >"$root/$account.pw"
  chmod 600 "$root/$account.pw"
  env -u DISPLAY "$tool" session --dns 127.0.0.1:53 --user "$account" --password-file "$root/$account.pw" \
    --server "127.0.0.1:$udp_port" --method udp >"$root/account.out" 2>&1 || fail "the account was not stored"
}

e2e_pulse() {
  local modules=() module
  for module in "$@"; do modules+=(-L "$module"); done
  mkdir -p "$root/pulse" && chmod 700 "$root/pulse"
  HOME=$root/pulse XDG_RUNTIME_DIR=$root/pulse PULSE_RUNTIME_PATH=$root/pulse PULSE_STATE_PATH=$root/pulse \
    PULSE_CONFIG_PATH=$root/pulse pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false \
    --use-pid-file=false --disable-shm=true --log-target=stderr "${modules[@]}" \
    -L "module-native-protocol-unix socket=$root/pulse/native auth-anonymous=1" >"$root/pulse.out" 2>&1 &
  pids+=($!)
  export PULSE_SERVER=unix:$root/pulse/native
  wait_until pactl info >/dev/null 2>&1 || fail "PulseAudio did not start"
}

# Searches again after an X error too (a window that goes while xdotool
# looks at it ends that search).
e2e_talmo() {
  "$talmo" -server=127.0.0.1 -port="$udp_port" -udp "$@" >"$root/talmo.out" 2>&1 &
  program=$!
  pids+=("$program")
  wait_until grep -qs "new=LOGGED_ON" "$log" || fail "talmo did not log on"
}

# Whether window $1 is a dialog box of window $2 for the window manager: a
# frame with a title (no _MOTIF_WM_HINTS taking it away), the dialog type,
# transient for $2.
e2e_framed_dialog() {
  local props
  props=$(xprop -id "$1" _MOTIF_WM_HINTS _NET_WM_WINDOW_TYPE WM_TRANSIENT_FOR) || return 1
  grep -qF "_MOTIF_WM_HINTS:  not found." <<<"$props" &&
    grep -qF "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG" <<<"$props" &&
    grep -q "WM_TRANSIENT_FOR(WINDOW): window id # $(printf '0x%x' "$2")\$" <<<"$props"
}

# Whether the window $1 is on the screen and stays where it is: mapped, and
# at the same place on two looks a moment apart (a window just started may
# still move to its place, and a click that comes meanwhile is lost).
e2e_settled() {
  local at again
  at=$(e2e_place "$1") || return 1
  e2e_pause 0.2
  again=$(e2e_place "$1") && [ "$at" = "$again" ]
}
e2e_place() {
  xwininfo -id "$1" 2>/dev/null |
    awk '/Absolute upper-left/ {printf "%s ", $4} /Map State: IsViewable/ {v = 1} END {exit !v}'
}

# The program's main window (named with the product and its version), the
# one of the program $program where that is set (a window of a program just
# killed may still be listed), waited for until it is mapped and stays at its
# place.
e2e_main_window() {
  local id
  e2e_main_settled() {
    for id in $(xwininfo -root -tree | awk '/"Talmo [0-9]/ {print $1}'); do
      [ -z "${program:-}" ] || xprop -id "$id" _NET_WM_PID 2>/dev/null | matches "= $program\$" || continue
      e2e_settled "$id" && return 0
    done
    return 1
  }
  wait_until e2e_main_settled || return 1
  echo "$id"
}

# Whether a visible window's name matches $1 now (one look).
e2e_shown() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

e2e_window() {
  local id
  for _ in $(seq $((${2:-30} * 10))); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$id" ] && echo "$id" && return 0
    e2e_pause 0.1
  done
  return 1
}

# The same for a window of the screen itself: a page of a dialog (a window
# inside it) may bear the dialog's name, and come first.
e2e_top_window() {
  local w
  for _ in $(seq $((${2:-30} * 10))); do
    for w in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
      xwininfo -children -id "$w" 2>/dev/null | matches '^  Parent window id: .*(the root window)' && echo "$w" && return 0
    done
    e2e_pause 0.1
  done
  return 1
}

# Whether the keyboard is with the innermost window at the point x y of the
# screen: the click there was handled, and keys typed now go where it put
# the focus (the program hands keys to the control focused when it reads
# them, so keys typed before its click is handled go elsewhere).
e2e_window_at() {
  local w
  for w in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    xwininfo -id "$w" 2>/dev/null | awk -v x="$1" -v y="$2" '/Absolute upper-left X/ {ax = $4}
      /Absolute upper-left Y/ {ay = $4} /IsViewable/ {v = 1} END {exit !(v && ax == x && ay == y)}' && return 0
  done
  return 1
}

e2e_show_dialpad() {
  local scale=${2:-1}
  e2e_act_until -s 5 e2e_shown "^#$" -- xdotool mousemove --window "$1" $((119 * scale)) $((174 * scale)) click 1
}

# (xdotool's own --sync waits without end, and for ID itself: a dialog that
# hands the keyboard on to its default button would never be "focused".)
e2e_focus_within() {
  local at
  at=$(xdotool getwindowfocus 2>/dev/null) || return 1
  for _ in $(seq 64); do
    [ "$at" = "$(($1))" ] && return 0
    at=$(xwininfo -children -id "$at" 2>/dev/null | awk '/^  Parent window id:/ {print $4}')
    [ -n "$at" ] && [ "$((at))" != 0 ] || return 1
    at=$((at))
  done
  return 1
}
e2e_focus() {
  for _ in 1 2 3 4 5; do
    xdotool windowfocus "$1" 2>/dev/null
    wait_briefly e2e_focus_within "$1" && return 0
  done
  return 1
}

e2e_focus_at() {
  local focus
  focus=$(xdotool getwindowfocus 2>/dev/null) || return 1
  { xwininfo -id "$focus" && xwininfo -children -id "$focus"; } 2>/dev/null | awk -v x="$1" -v y="$2" '
    function inside(ax, ay, w, h) { return x >= ax && x < ax + w && y >= ay && y < ay + h }
    /Absolute upper-left X:/ {ax = $4} /Absolute upper-left Y:/ {ay = $4}
    /^  Width:/ {w = $2} /^  Height:/ {h = $2}
    # A child of the focused window under the point: the keyboard is not with it.
    /^ +0x[0-9a-f]+ / {
      n = split($(NF - 1), size, /[x+]/); split($NF, at, /\+/)
      if (inside(at[2], at[3], size[1], size[2])) child = 1
    }
    END {exit !(w > 0 && inside(ax, ay, w, h) && !child)}'
}

e2e_titled() { xwininfo -root -tree | awk -v t="\"$1\": " 'index($0, t) {print $1; exit}'; }
e2e_titled_shown() { [ -n "$(e2e_titled "$1")" ]; }
e2e_titled_gone() { [ -z "$(e2e_titled "$1")" ]; }
e2e_choose_file() {
  local box
  wait_until e2e_titled_shown "$1" || { xwininfo -root -tree >"$root/windows.out"; fail "no dialog \"$1\""; }
  box=$(e2e_titled "$1")
  e2e_focus "$box" && xdotool key ctrl+a BackSpace
  xdotool type --delay 10 "$2"
  xdotool key Return
  wait_until e2e_titled_gone "$1" || fail "the dialog \"$1\" stays"
}
