#!/usr/bin/env bash
# A contact added from the SMS page keeps what the user entered, alice
# logged on at the test service, on a private Xvfb, driven with xdotool:
# - after an SMS to an unknown number the add-contact offer takes "Mum":
#   she is listed at once, and the service keeps her with her number;
# - after a restart of the program she is still listed, and the window
#   menu's backup writes her card with her number and no made-up birthday;
# - restoring that backup at once offers nothing as missing.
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

window_named() { xwininfo -root -tree | awk -v t="\"$1\": " 'index($0, t) {print $1; exit}'; }
shown() { [ -n "$(window_named "$1")" ]; }
gone() { [ -z "$(window_named "$1")" ]; }
start_talmo() {
  e2e_talmo -nosplash
  wait_until grep -q "the contacts page lists dave" "$log" || fail "no contacts"
  wait_until shown "Talmo 0.1.0" || fail "no main window"
  main=$(xwininfo -root -tree | awk '/"Talmo [0-9]/ {print $1; exit}')
  eval "$(xdotool getwindowgeometry --shell "$main")"
}
stop_talmo() {
  kill -TERM "$program"
  wait "$program" || fail "talmo ended with status $?"
  unset 'pids[-1]'
}
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
focus_field() {
  for _ in 1 2 3 4 5; do
    click "$1" "$2"
    wait_briefly e2e_focus_at $((X + $1)) $((Y + $2)) && return 0
  done
  fail "the $3 field did not take the keyboard"
}
show_sms_page() {
  for _ in 1 2 3 4 5; do
    click 230 174
    e2e_window "^Time to send:$" 6 >/dev/null && return 0
  done
  fail "the Sms tab did not show the SMS page"
}
box=
find_box() { box=$(xdotool search --onlyvisible --name "^Talmo$" 2>/dev/null | head -n 1); [ -n "$box" ]; }
press_send() {
  for _ in 1 2 3; do
    click 278 494
    for _ in $(seq 200); do
      find_box && return 0
      sleep 0.05
    done
  done
  fail "the page did not ask about the caller id"
}

# ---- The SMS page's offer adds Mum with her number.
start_talmo
show_sms_page
focus_field 200 250 recipients
xdotool type --delay 20 "+31612345678"
focus_field 170 360 text
xdotool type --delay 20 "Hello Mum"
press_send
xdotool windowfocus --sync "$box" key Return
wait_until grep -q "SMS - delivery report to +31612345678" "$log" || fail "the SMS got no report"
offer=$(e2e_window "^Add a contact$") || fail "the add-contact dialog did not open for the unknown number"
# The dialog opens with the number in its first row and the keyboard in "First name".
xdotool windowfocus --sync "$offer"
xdotool type --delay 20 "Mum"
shot offer
# Enter in the field adds the contact.
xdotool key Return
wait_until grep -q '"note":"kept contact Mum (type 2) numbers 3:+31612345678"' "$root/service.out" ||
  fail "the service did not keep Mum with her number"
wait_until grep -q "the contacts page lists Mum$" "$log" || { shot list; fail "Mum is not listed at once"; }
told=$(e2e_window "^Talmo$") || fail "no word that Mum was added"
shot added
xdotool windowfocus --sync "$told" key Return
echo "the SMS page's offer added Mum with her number, listed at once: ok"
stop_talmo

# ---- After a restart she is listed still; the backup holds her number.
mark=$(wc -l <"$log")
start_talmo
wait_until sh -c "tail -n +$mark '$log' | grep -q 'the contacts page lists Mum$'" || fail "Mum is gone after the restart"
results() { grep -c "MainWindow - contact file result" "$log"; }
menus() { grep -c "MainWindow - window menu shown" "$log"; }
contacts_item() {
  local before
  before=$(menus)
  xdotool mousemove --window "$main" 170 560 click 3
  wait_until sh -c "[ \$(grep -c 'MainWindow - window menu shown' '$log') -gt $before ]" || fail "no window menu"
  xdotool key End Up Up Right
  [ "$1" = 2 ] && xdotool key Down
  xdotool key Return
}
choose_file() {
  local dialog
  wait_until shown "$1" || fail "no dialog \"$1\""
  dialog=$(window_named "$1")
  xdotool windowfocus --sync "$dialog" key ctrl+a BackSpace
  xdotool type --delay 10 "$2"
  xdotool key Return
  wait_until gone "$1" || fail "the dialog \"$1\" stays"
}
ended() { [ "$(results)" -gt "$1" ]; }
before=$(results)
contacts_item 1
choose_file "Save As" "$root/alice.vcf"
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
choose_file "Open" "$root/alice.vcf"
wait_until ended "$before" || fail "the restore did not end"
grep -q "MainWindow - the restore offers" "$log" && fail "the restore offered $(grep 'restore offers' "$log")"
shown "Restore Contacts" && fail "the restore opened an offer"
grep "MainWindow - contact file result" "$log" | tail -n 1 | matches "result 0$" || fail "the restore failed"
echo "the restore of the backup offers nothing as missing: ok"
stop_talmo
