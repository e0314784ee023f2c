#!/usr/bin/env bash
# Contacts sent to another user from the contacts page on a private Xvfb:
# bob, signed on elsewhere, takes sessions; alice's program opens "Send
# Contacts..." from bob's menu, carol is moved to the contacts to send with
# a double click, and "Send" opens a session to bob that carries carol's
# card to bob's client without any number; the dialog is hidden then.
# Then bob's own program (headless) takes his place: a second card of
# carol is offered there as a received contact from alice. "Profile..." of
# the contact's menu shows the profile window.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: contacts_send.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside contacts-send "$0" "$@"

e2e_begin contacts-send
e2e_peers "$service"
e2e_store_account alice "$tool"

# Bob waits for a session (his client takes it; the cards are not files).
printf 'bob-test\n' >"$root/bob.pw"
chmod 600 "$root/bob.pw"
mkdir -p "$root/home-bob"
TALMO_HOME=$root/home-bob env -u DISPLAY "$tool" session --dns 127.0.0.1:53 --user bob \
  --password-file "$root/bob.pw" --server "127.0.0.1:$udp_port" --method udp --wait-file "$root/none" \
  >"$root/bobwait.out" 2>&1 &
bob_tool=$!
pids+=($bob_tool)
wait_until grep -qF "waiting for a file" "$root/bobwait.out" || fail "bob did not log on to wait"

e2e_talmo
wait_until grep -q "the contacts page lists carol\$" "$log" || fail "the contacts page does not list carol"
window=$(e2e_window "^Talmo ") || fail "the main window is not on the display"
eval "$(xdotool getwindowgeometry --shell "$window")"
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
shot() { [ -n "${TALMO_E2E_SHOTS:-}" ] && import -window root "$TALMO_E2E_SHOTS/$1.png" 2>/dev/null; true; }
menus() { grep -c "Contacts - the list's menu is shown" "$log"; }
# The contacts tab, its group opened (both again while the list does not say
# the group is open: a click that comes while the page is still being laid
# out may miss it), then a contact's menu.
open_group() { click 70 174 && click 60 197; }
e2e_act_until_logged "Contacts - group * is open" open_group || { shot group; fail "the contacts' group did not open"; }
open_menu() {
  local before
  before=$(menus)
  xdotool mousemove $((X + 60)) $((Y + 232)) click 3
  wait_until sh -c "[ \$(grep -c \"Contacts - the list's menu is shown\" '$log') -gt $before ]" ||
    { shot menu; fail "no menu on the contact"; }
}
open_menu
# The menu's last items: "Send Contacts...", a separator, "Create New Group...".
xdotool key End Up Return
dialog=$(e2e_window "^Send contacts to other users$" 20) || { shot send; fail "no send-contacts dialog"; }
[ "$(xdotool getwindowname "$dialog")" = "Send contacts to other users" ] || fail "not the send-contacts dialog"
# The recipient typed over the one given (the whole text is selected);
# carol is the second of "All contacts" (sorted by name), moved to the
# contacts to send with a double click (done again where the dialog did not
# take it: two clicks that a loaded machine keeps apart are no double click);
# "Send" at the bottom, pressed once the dialog holds carol to send.
send_carol_to_bob() {
  e2e_focus "$dialog" && xdotool type --delay 20 "bob"
  e2e_act_until_logged "Contacts - carol is added to the contacts to send" \
    xdotool mousemove --window "$dialog" 60 129 click --repeat 2 --delay 80 1 ||
    { shot add; fail "the double click did not add carol to the contacts to send"; }
  xdotool mousemove --window "$dialog" 356 316 click 1
}
send_carol_to_bob
wait_until grep -q "Contacts - a session to bob for sending contacts is asked for" "$log" ||
  { shot sent; fail "Send asked for no session to bob"; }
# The card goes through the service, or straight to bob once the session
# is direct: bob's client takes a data message of the session either way.
wait_until grep -q "Contacts - the card of carol went with 0 numbers" "$log" || { shot card; fail "no card of carol"; }
bob_log=$root/home-bob/.local/state/talmo/talmo-tool[0].log
wait_until grep -q "P2P session - notification 100 (call id [0-9]*, purpose 2)" "$bob_log" ||
  fail "carol's card did not reach bob"
wait_until grep -q "Contacts - 1 contacts sent over session" "$log" || fail "the dialog did not end its send"
hidden() { ! xdotool search --onlyvisible --name "^Send contacts to other users$" >/dev/null 2>&1; }
wait_until hidden || fail "the dialog stayed open after the send"
# A framed dialog of the main window: Escape closes it, so does its close box.
for how in escape closebox; do
  open_menu
  xdotool key End Up Return
  dialog=$(e2e_window "^Send contacts to other users$" 20) || { shot "$how"; fail "no send-contacts dialog ($how)"; }
  e2e_framed_dialog "$dialog" "$window" || fail "the send-contacts dialog is no framed dialog: $(xprop -id "$dialog")"
  if [ "$how" = escape ]; then
    e2e_focus "$dialog" && xdotool key Escape
  else
    python3 "$here/fake_tray.py" close "$dialog" || fail "the dialog could not be asked to close"
  fi
  wait_until hidden || { shot "$how-open"; fail "the send-contacts dialog stayed open ($how)"; }
done
echo "the send-contacts dialog is a framed dialog of the main window; Escape and its close box close it: ok"

# Bob's program instead of his tool, without a display (no window in alice's way).
kill -TERM "$bob_tool"
wait "$bob_tool" 2>/dev/null
mkdir -p "$root/home-bob2"
TALMO_HOME=$root/home-bob2 e2e_store_account bob "$tool"
bob_talmo_log="$root/home-bob2/.local/state/talmo/talmo[0].log"
TALMO_HOME=$root/home-bob2 env -u DISPLAY "$talmo" -server=127.0.0.1 -port="$udp_port" -udp \
  >"$root/bobtalmo.out" 2>&1 &
pids+=($!)
wait_until grep -qs "new=LOGGED_ON" "$bob_talmo_log" || fail "bob's talmo did not log on"
open_menu
xdotool key End Up Return
dialog=$(e2e_window "^Send contacts to other users$" 20) || { shot send2; fail "no send-contacts dialog again"; }
send_carol_to_bob
wait_until grep -q "Contacts - 1 received from alice offered" "$bob_talmo_log" ||
  { shot received; fail "bob's talmo did not offer carol's card"; }

# "Profile..." in the menu's "View" pop-up shows the contact's card.
open_menu
xdotool key End Up Up Right Return
e2e_window "^Profile for .*carol" 20 >/dev/null || { shot profile; fail "no profile window"; }

kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
echo "carol's card reached bob without numbers, carol's profile was shown, bob's talmo offered the card: ok"
