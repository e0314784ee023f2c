#!/usr/bin/env bash
# The main window's menu commands on a private Xvfb against the local test
# service: signed on, the window menu's "Change Status" > "Away" tells the
# service the new status and the header's presence mark takes its shape (Busy
# too), and a click on the status bar's status opens the status menu;
# "Options..." opens the options sheet and Tools >
# "Start Audiowizard..." the audio wizard, each a window of its own that
# its close box (WM_DELETE_WINDOW) closes again. The header's settings, add
# contact and close buttons open the options sheet, the add-contact dialog
# and hide the window into the tray. View sorts the contacts
# (saved), hides and shows the most-used group and says that the Outlook
# contacts cannot be shown; the Contacts menu holds the import commands the
# client site's web configuration offers, and each says what it lacks here.
# bob signing in brings alice the online notice; hidden into the
# notification area, a second start brings the window back.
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

# The client site on loopback (its name in the hosts file, its certificate
# from the test CA), a second service serving its pages: the web
# configuration offers the three import commands.
client=client.talmo.example
e2e_site_name "$client"
mkdir -p "$root/site"
printf 'MSNIMPORTMODEV3=1\r\nSKYPEIMPORTMODEV2=1\r\nOUTLOOKIMPORTMODEV2=1\r\n' >"$root/site/config.txt"
e2e_site_serve "$service" "$root/site"

# A notification area, so that the close box hides the window into it.
python3 "$here/fake_tray.py" manage 700 730 >"$root/tray.out" 2>&1 &
pids+=($!)
wait_until grep -q ready "$root/tray.out" || fail "the notification area did not start"

"$talmo" -server=127.0.0.1 -port="$udp_port" -udp -nosplash >"$root/talmo.out" 2>&1 &
program=$!
pids+=("$program")
id=$(e2e_main_window) || fail "no main window on the display"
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
# The header's presence mark has the status's shape and colour: half a
# yellow dot away, a red one with a minus busy, never the green dot.
mark_has() {
  import -window "$id" "$root/mark.png" 2>/dev/null &&
    [ "$(convert "$root/mark.png" -crop 12x12+34+49 +repage -fill black +opaque "$1" -format '%[fx:mean>0]' info:)" = 1 ]
}
wait_until mark_has '#F2C14E' || fail "the header's mark shows no away"
mark_has '#2E9E5B' && fail "the header's mark stays green while away"
open_menu
xdotool key Down Down Right Down Down Down Return
wait_until grep -q "MainWindow - status command 32824" "$log" || fail "Busy was not chosen"
wait_until mark_has '#C0392B' || fail "the header's mark shows no busy"
mark_has '#2E9E5B' && fail "the header's mark stays green while busy"
echo "the header's presence mark: away and busy have their shapes: ok"
# A click on the status bar's status text opens the status menu; Online
# brings the green dot back.
wh=$(xwininfo -id "$id" | awk '/^  Height:/ {print $2}')
viewable() {
  local w n=0
  for w in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    xwininfo -id "$w" 2>/dev/null | grep -q IsViewable && n=$((n + 1))
  done
  echo "$n"
}
shown_before=$(viewable)
xdotool mousemove $((wx + 150)) $((wy + wh - 10)) click 1
wait_until grep -q "MainWindow - status menu shown" "$log" || fail "a click on the status text opened no status menu"
more_viewable() { [ "$(viewable)" -gt "$1" ]; }
wait_until more_viewable "$shown_before" || fail "the status menu is not on the screen"
xdotool key Home Return
wait_until grep -q "MainWindow - status command 32819" "$log" || fail "Online was not chosen from the status menu"
wait_until mark_has '#2E9E5B' || fail "the header's mark is not green again"
echo "a click on the status text: the status menu, Online: ok"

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

# ---- The header's own buttons: settings opens the options sheet, add
# contact the add-contact dialog, close hides the window into the tray (a
# double click on the icon brings it back).
click_header() { xdotool mousemove $((wx + $1)) $((wy + 16)) click 1; }
click_header 268
wait_until window_titled " - Options" || fail "the settings button opened no options sheet"
python3 "$here/fake_tray.py" close "$(window_of " - Options")" || fail "the options sheet could not be asked to close"
wait_until gone " - Options" || fail "the options sheet stayed"
shown() { xwininfo -id "$(window_of "$1")" 2>/dev/null | grep -q IsViewable; }
click_header 244
wait_until shown "Add a contact" || fail "the add-contact button opened no dialog"
e2e_focus "$(window_of "Add a contact")" && xdotool key Escape
wait_until sh -c "! xwininfo -id $(window_of "Add a contact") | grep -q IsViewable" ||
  fail "the add-contact dialog stayed after Escape"
click_header 320
wait_until sh -c "xwininfo -id $id | grep -q IsUnMapped" || fail "the close button did not hide the window"
kill -0 "$program" 2>/dev/null || fail "talmo ended on the close button"
xdotool mousemove 716 745 click --repeat 2 --delay 120 1
wait_until sh -c "xwininfo -id $id | grep -q IsViewable" || fail "the window did not come back from the tray"
echo "the header's buttons: settings, add contact, close into the tray: ok"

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

# ---- View: the sort order and the most-used group.
# The window's menu from the end: Exit, Select Language, Contacts, View.
# The stored sort order is $1.
sorted_as() {
  env -u DISPLAY "$tool" reg get 'HKCU\Software\Talmo\Talmo\Settings' SortMethod 2>/dev/null | grep -q "^$1 "
}
open_menu
xdotool key End Up Up Up Right
import -window root "$root/view-menu.png" 2>/dev/null
xdotool key Down Return
wait_until grep -q "MainWindow - the contacts are sorted alphabetically" "$log" || fail "Alphabetical did not sort"
wait_until sorted_as 2 || fail "the sort order was not saved"
open_menu
xdotool key End Up Up Up Right Return
wait_until grep -q "MainWindow - the contacts are sorted by online status" "$log" || fail "by status did not sort"
wait_until sorted_as 1 || fail "the sort order was not saved"
echo "View > Alphabetical and by Online/Offline Status: sorted and saved: ok"
open_menu
xdotool key End Up Up Up Right End Up Return
wait_until grep -q "MainWindow - the most-used group: hidden" "$log" || fail "Most Used did not hide the group"
open_menu
xdotool key End Up Up Up Right End Up Return
wait_until grep -q "MainWindow - the most-used group: shown" "$log" || fail "Most Used did not show the group"
echo "View > Most Used Contact List: hidden and shown again: ok"

gone_window() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
# A message box's OK (at the right of its bottom row), clicked until the box goes.
click_box_ok() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  e2e_act_until gone_window "$1" -- xdotool mousemove --window "$1" $((WIDTH - 52)) $((HEIGHT - 25)) click 1 && return 0
  fail "the box $1 stayed"
}
# The message box titled with the product (its text is in the log), looked at
# and closed (the box, not the program's icon in the tray, named so too).
close_box() {
  local box
  box=$(e2e_top_window "^${2:-Talmo}$")
  [ -n "$box" ] || fail "no message box for $1"
  import -window "$box" "$root/$1-box.png" 2>/dev/null
  click_box_ok "$box"
}

# ---- View > Your Outlook Contacts: no plug-in here; the item ends unchecked.
open_menu
xdotool key End Up Up Up Right End Return
box=$(e2e_window '^Outlook contacts error$')
[ -n "$box" ] || fail "no Outlook contacts error"
import -window "$box" "$root/outlook-contacts-box.png" 2>/dev/null
click_box_ok "$box"
echo "View > Your Outlook Contacts: the error and switched off: ok"

# ---- Contacts: the import commands the web configuration offers; each
# source that needs a Windows program says so.
wait_until grep -q "MainWindow - menu 2 holds command 32959" "$log" || fail "no import commands offered"
# Contacts: Backup, Restore, Search, then the three imports.
open_menu
xdotool key End Up Up Right
import -window root "$root/contacts-menu.png" 2>/dev/null
xdotool key End Up Up Return
wait_until grep -q "MainWindow - import message: Windows messenger (not msn messenger) is not installed properly." \
  "$log" || fail "Import from Windows Live Messenger... said nothing"
close_box msn
open_menu
xdotool key End Up Up Right End Up Return
wait_until grep -q "MainWindow - import message: Skype is not installed on this machine." "$log" ||
  fail "Import from Skype... said nothing"
close_box skype
open_menu
xdotool key End Up Up Right End Return
# Outlook's import dialog first: "Next >" (212 to 116 pixels left of its
# right edge, 36 to 12 above its bottom) asks Outlook, which is not here:
# its application cannot be made, and the message box says so in its caption.
outlook=$(e2e_window '^Outlook contacts import$')
[ -n "$outlook" ] || fail "Import from Outlook... opened no import dialog"
import -window "$outlook" "$root/outlook-import.png" 2>/dev/null
eval "$(xdotool getwindowgeometry --shell "$outlook")"
xdotool mousemove $((X + WIDTH - 164)) $((Y + HEIGHT - 24)) click 1
wait_until grep -q "MainWindow - import message: An Outlook error occured. To solve this issue, please restart" \
  "$log" || fail "Import from Outlook... said nothing"
grep -q "MainWindow - import message: Outlook is currently not running" "$log" &&
  fail "Import from Outlook... says Outlook is not running"
close_box outlook "Outlook Error"
python3 "$here/fake_tray.py" close "$outlook" || fail "the Outlook import dialog could not be asked to close"
wait_until gone_window "$outlook" || fail "the Outlook import dialog stayed"
echo "Contacts > the three imports: each says what it lacks: ok"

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
