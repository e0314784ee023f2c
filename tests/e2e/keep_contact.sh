#!/usr/bin/env bash
# A contact added from the SMS page keeps what the user entered, alice
# logged on at the test service, on a private Xvfb, driven with xdotool:
# - after an SMS to an unknown number the add-contact offer takes "Mum":
#   she is listed at once, and the service keeps her with her number;
# - after a restart of the program she is still listed, and the window
#   menu's backup writes her card with her number and no made-up birthday;
# - restoring that backup at once offers nothing as missing;
# - killed (SIGKILL) during a contact add, a backup and a settings change
#   (TALMO_KILL9_RUNS times each, 2 unless set), the program starts again
#   with every file it keeps whole (check_files.py) and holds what it had
#   confirmed before the kill, and no report file of a killed run is left.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: keep_contact.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
for command in Xvfb xdotool xwininfo dnsmasq; do
  command -v "$command" >/dev/null || { echo "SKIPPED: $command missing"; exit 0; }
done
e2e_inside keep_contact "$0" "$@"
e2e_begin keep_contact
e2e_peers "$service"
e2e_store_account alice "$tool"
# A picture of the display for the reader of a failure (TALMO_E2E_SHOTS: a folder).
shot() { [ -n "${TALMO_E2E_SHOTS:-}" ] && import -window root "$TALMO_E2E_SHOTS/keep-$1.png" 2>/dev/null; true; }

shown() { e2e_titled_shown "$1"; }
gone() { e2e_titled_gone "$1"; }
start_talmo() {
  e2e_talmo -nosplash
  wait_until grep -q "the contacts page lists dave" "$log" || fail "no contacts"
  main=$(e2e_main_window) || fail "no main window"
  eval "$(xdotool getwindowgeometry --shell "$main")"
}
stop_talmo() {
  kill -TERM "$program"
  wait "$program" || fail "talmo ended with status $?"
  unset 'pids[-1]'
}
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
focus_field() {
  e2e_act_until -s 5 e2e_focus_at $((X + $1)) $((Y + $2)) -- click "$1" "$2" || fail "the $3 field did not take the keyboard"
}
show_sms_page() {
  e2e_act_until -s 5 e2e_shown "^Time to send:$" -- click 230 174 || fail "the Sms tab did not show the SMS page"
}
box=
find_box() { box=$(xdotool search --onlyvisible --name "^Talmo$" 2>/dev/null | head -n 1); [ -n "$box" ]; }
press_send() {
  e2e_act_until find_box -- click 278 494 || fail "the page did not ask about the caller id"
}

# ---- The SMS page's offer adds Mum with her number.
start_talmo
show_sms_page
focus_field 200 250 recipients
xdotool type --delay 20 "+31612345678"
focus_field 170 360 text
xdotool type --delay 20 "Hello Mum"
press_send
e2e_focus "$box" && xdotool key Return
wait_until grep -q "SMS - delivery report to +31612345678" "$log" || fail "the SMS got no report"
offer=$(e2e_window "^Add a contact$") || fail "the add-contact dialog did not open for the unknown number"
# The dialog opens with the number in its first row and the keyboard in "First name".
e2e_focus "$offer"
xdotool type --delay 20 "Mum"
shot offer
# Enter in the field adds the contact.
xdotool key Return
wait_until grep -q '"note":"kept contact Mum (type 2) numbers 3:+31612345678"' "$root/service.out" ||
  fail "the service did not keep Mum with her number"
wait_until grep -q "the contacts page lists Mum$" "$log" || { shot list; fail "Mum is not listed at once"; }
told=$(e2e_window "^Talmo$") || fail "no word that Mum was added"
shot added
e2e_focus "$told" && xdotool key Return
echo "the SMS page's offer added Mum with her number, listed at once: ok"
stop_talmo

# ---- After a restart she is listed still; the backup holds her number.
mark=$(wc -l <"$log")
start_talmo
wait_until sh -c "tail -n +$mark '$log' | grep -q 'the contacts page lists Mum$'" || fail "Mum is gone after the restart"
# Whether a window the program places itself (a menu) is on the screen.
popup_shown() {
  local w
  for w in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    xwininfo -id "$w" 2>/dev/null | awk '/Override Redirect State: yes/ {o = 1} /IsViewable/ {v = 1}
      END {exit !(o && v)}' && return 0
  done
  return 1
}
results() { grep -c "MainWindow - contact file result" "$log"; }
menus() { grep -c "MainWindow - window menu shown" "$log"; }
# The window menu, by a right click at x y of the main window, once more
# than $3 menus were shown (a window that has just started may still move
# to its place under the click; under load a menu may take more than a few
# seconds to come).
more_menus() { [ "$(menus)" -gt "$1" ]; }
menu_at() {
  # Its keys go with the keyboard's window: a restarted window has not got it.
  e2e_focus "$main"
  e2e_act_until more_menus "$3" -- xdotool mousemove --window "$main" "$1" "$2" click 3 || fail "no window menu"
}
contacts_item() {
  local before
  before=$(menus)
  menu_at 170 560 "$before"
  # Keys go once it is on the screen.
  wait_until popup_shown || fail "the window menu is not on the screen"
  xdotool key End Up Up Right
  [ "$1" = 2 ] && xdotool key Down
  xdotool key Return
}
ended() { [ "$(results)" -gt "$1" ]; }
before=$(results)
contacts_item 1
e2e_choose_file "Save As" "$root/alice.vcf"
wait_until ended "$before" || fail "the backup did not end"
grep "MainWindow - contact file result" "$log" | tail -n 1 | matches "result 3$" || fail "the backup failed"
[ "$(grep -c '^BEGIN:VCARD' "$root/alice.vcf")" = 4 ] || fail "not four cards"
card=$(awk '/^BEGIN:VCARD/ {c = ""} {c = c $0 "\n"} /^END:VCARD/ && c ~ /\nN:Mum\r/ {printf "%s", c}' "$root/alice.vcf")
grep -q $'^TEL;CELL:+31612345678\r$' <<<"$card" || fail "Mum's card lacks her number: $card"
grep -q $'^X-VOIP-PSTNNUMBER:+31612345678\r$' <<<"$card" || fail "Mum's card is not a telephone contact's: $card"
# No contact here has a birthday: every card says "not set", none makes one up.
[ "$(grep -c $'^BDAY:19000101\r$' "$root/alice.vcf")" = 4 ] || fail "a card has a birthday: $(grep BDAY "$root/alice.vcf")"
echo "after a restart Mum is listed and backed up with her number, no birthday made up: ok"

# ---- The restore of that backup finds every contact in the list.
before=$(results)
contacts_item 2
e2e_choose_file "Open" "$root/alice.vcf"
wait_until ended "$before" || fail "the restore did not end"
grep -q "MainWindow - the restore offers" "$log" && fail "the restore offered $(grep 'restore offers' "$log")"
shown "Restore Contacts" && fail "the restore opened an offer"
grep "MainWindow - contact file result" "$log" | tail -n 1 | matches "result 0$" || fail "the restore failed"
echo "the restore of the backup offers nothing as missing: ok"
stop_talmo

# ---- Killed (SIGKILL) during a contact add, a backup and a settings
# change, TALMO_KILL9_RUNS times each (2 unless set): after each kill the
# program starts again, reads every file it keeps whole, and holds what it
# had confirmed before the kill. The kill lands at a moment that moves
# with the run (0 to 270 ms after the key that starts the operation, in
# steps of 30 ms): choosing that moment is the point of the pause.
runs=${TALMO_KILL9_RUNS:-2}
# At the moment 0 the kill comes before any look at what was confirmed
# (a look takes longer than the service's answer): nothing counts as
# confirmed then, and the files must still be whole.
moment() { echo $((($1 - 1) * 7 % 10 * 3)); }
kill_moment() { sleep "0.$(printf '%02d' "$(moment "$1")")"; }
looked() { [ "$(moment "$i")" -gt 0 ] && "$@"; }
kill_talmo() {
  kill -KILL "$program"
  wait "$program" 2>/dev/null
  unset 'pids[-1]'
}
sheet_gone() { [ -z "$(xdotool search --onlyvisible --name " - Options" 2>/dev/null)" ]; }
box_shown() { xdotool search --onlyvisible --name "^Talmo$" >/dev/null 2>&1; }
count() { grep -c -- "$2" "$1"; }
# Every file the program keeps (its registry, its data, the backups) whole.
files_whole() {
  python3 "$here/check_files.py" "$TALMO_HOME/.config" "$TALMO_HOME/.local/share" "$root/backups" >"$root/check.out" ||
    fail "after the kill of the $1: $(cat "$root/check.out")"
}
restart_after_kill() {
  mark=$(lines)
  start_talmo
  wait_until logged_since "$mark" "the contacts page lists Mum$" || fail "Mum is gone after the kill of the $1"
  files_whole "$1"
}
away() { python3 "$here/check_files.py" --dword "$TALMO_HOME/.config/talmo/user.registry" 'Software\Talmo\Talmo\General' AwayMinutes; }
# Options... from the window's menu, on its first page (General).
open_general() {
  local before
  before=$(menus)
  menu_at 200 12 "$before"
  # The window is where the menu came up (a started window moves to its place).
  eval "$(xdotool getwindowgeometry --shell "$main")"
  wait_until e2e_window_at $((X + 200)) $((Y + 12)) || fail "the window menu is not on the screen"
  xdotool mousemove --window "$main" 240 28 click 1
  sheet=$(e2e_window " - Options") || fail "Options... opened no options sheet"
  e2e_window "^General$" >/dev/null || fail "the options sheet did not open on General"
  eval "$(xdotool getwindowgeometry --shell "$sheet" | sed 's/^/sheet_/')"
}
mkdir -p "$root/backups"
start_talmo
for i in $(seq "$runs"); do
  # A contact add, from the header's button: killed after Enter adds her.
  name="Kid$i"
  e2e_act_until e2e_shown "^Add a contact$" -- xdotool mousemove --window "$main" 244 16 click 1 &&
    add=$(e2e_window "^Add a contact$") || { shot killadd; fail "the header's button opened no add-contact dialog"; }
  e2e_focus "$add"
  xdotool type --delay 10 "$name"
  eval "$(xdotool getwindowgeometry --shell "$add" | sed 's/^/add_/')"
  e2e_act_until -s 5 e2e_focus_at $((add_X + 528)) $((add_Y + 147)) -- \
    xdotool mousemove $((add_X + 528)) $((add_Y + 147)) click 1 || fail "the number field did not take the keyboard"
  xdotool type --delay 10 "+316120000$(printf '%02d' "$i")"
  xdotool key Return
  kill_moment "$i"
  confirmed=0
  looked box_shown && confirmed=1
  kill_talmo
  restart_after_kill "contact add"
  if ((confirmed)); then
    wait_until logged_since "$mark" "the contacts page lists $name$" || fail "$name, confirmed added, is gone after the kill"
  fi
  echo "kill $i during the contact add (confirmed: $confirmed): files whole, nothing confirmed lost"

  # A backup, killed after Enter in its file dialog.
  done_before=$(count "$log" "MainWindow - contact file result 3$")
  # (Keys that reach the menu before it holds the keyboard go nowhere:
  # the menu goes with Escape and comes again.)
  for _ in 1 2 3; do
    contacts_item 1
    wait_briefly shown "Save As" && break
    xdotool key Escape
  done
  shown "Save As" || fail "no dialog \"Save As\""
  e2e_focus "$(e2e_titled "Save As")" && xdotool key ctrl+a BackSpace
  xdotool type --delay 10 "$root/backups/kill-$i.vcf"
  xdotool key Return
  kill_moment "$i"
  confirmed=0
  looked [ "$(count "$log" "MainWindow - contact file result 3$")" -gt "$done_before" ] && confirmed=1
  kill_talmo
  restart_after_kill "backup"
  if ((confirmed)); then
    grep -q $'^N:Mum\r$' "$root/backups/kill-$i.vcf" || fail "the backup kill-$i.vcf, confirmed done, lacks Mum"
  fi
  echo "kill $i during the backup (confirmed: $confirmed): files whole, nothing confirmed lost"

  # A settings change (General's "Away" minutes), killed after OK.
  was=$(away)
  minutes=$((10 + i))
  open_general
  e2e_act_until -s 5 e2e_focus_at $((sheet_X + 492)) $((sheet_Y + 73)) -- \
    xdotool mousemove $((sheet_X + 492)) $((sheet_Y + 73)) click 1 || fail "the Away field did not take the keyboard"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 10 "$minutes"
  xdotool mousemove $((sheet_X + 462)) $((sheet_Y + 434)) click 1
  kill_moment "$i"
  confirmed=0
  looked sheet_gone && confirmed=1
  kill_talmo
  restart_after_kill "settings change"
  now=$(away)
  if ((confirmed)); then
    [ "$now" = "$minutes" ] || fail "the Away minutes, confirmed as $minutes, are $now after the kill"
  else
    [ "$now" = "$minutes" ] || [ "$now" = "$was" ] || fail "the Away minutes are $now after the kill (not $was nor $minutes)"
  fi
  echo "kill $i during the settings change (confirmed: $confirmed): files whole, nothing confirmed lost"
done
stop_talmo
files_whole "last run"
# The killed runs left no report files: each start removed the empty ones
# of runs no longer running, the orderly end its own.
left=$(find "$TALMO_HOME" -name 'crash-*.pending' | tr '\n' ' ')
[ -z "$left" ] || fail "the killed runs left their report files: $left"
echo "$runs kills each during a contact add, a backup and a settings change: every file whole, nothing confirmed lost: ok"
