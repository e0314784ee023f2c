#!/usr/bin/env bash
# The main window's SMS page on a private Xvfb, driven with xdotool: with
# alice's stored account the program logs on to the local test service; two
# recipients written as "name <number>" get one SMS each at the service, and
# each one's answer and delivery report reach its record; a number picked
# in the phone book gets one too; the counter shows where a text needs a
# second message, and at 611 characters an extension character is refused;
# "later" in the past is refused, in the current minute
# taken; a lone unknown number afterwards opens the add-contact dialog for
# it; an unverified caller id leads to the verification wizard.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: sms_page.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside sms-page "$0" "$@"

e2e_begin sms-page
e2e_peers "$service"

e2e_store_account alice "$tool"

"$talmo" -server=127.0.0.1 -port="$udp_port" -udp >"$root/talmo.out" 2>&1 &
program=$!
pids+=("$program")
wait_until grep -q "new=LOGGED_ON" "$log" || fail "talmo did not log on"
wait_until grep -q "Main window shown" "$log" || fail "talmo showed no main window"
window=
find_window() { window=$(xdotool search --name "^Talmo " 2>/dev/null | head -n 1); [ -n "$window" ]; }
wait_until find_window || fail "the main window is not on the display"
wait_until sh -c "xwininfo -id $window | grep -q IsViewable" || fail "the main window is not mapped"
eval "$(xdotool getwindowgeometry --shell "$window")"
# Places in the built-in skin: the "Sms" tab, and on the page (188 down)
# the caller id, the recipients, the text and "Send".
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
# Keys wait until the click on a field was handled and the field has the
# keyboard. A click that came before the page was shown lands elsewhere: the
# field is clicked until it has the keyboard.
focus_field() {
  e2e_act_until -s 5 e2e_focus_at $((X + $1)) $((Y + $2)) -- click "$1" "$2" && return 0
  fail "the $3 field did not take the keyboard"
}
# The "Sms" tab, until its page is on the display.
show_page() {
  e2e_act_until -s 5 e2e_shown "^Time to send:$" -- click 230 174 || fail "the Sms tab did not show the SMS page"
}
show_page
focus_field 200 250 recipients
xdotool type --delay 20 "Anna <+4930111>"
xdotool key Return
xdotool type --delay 20 "Bob <+4930222>"
focus_field 170 360 text
xdotool type --delay 20 "Hello from the SMS page"
# A picture of the display for the reader of a failure (TALMO_E2E_SHOTS: a folder).
shot() { [ -n "${TALMO_E2E_SHOTS:-}" ] && import -window root "$TALMO_E2E_SHOTS/$1.png" 2>/dev/null; true; }
shot filled
sms_count() { grep -c '"dir":"in","type":27,' "$root/service.out"; }
sent_twice() { [ "$(sms_count)" -ge 2 ]; }
# No caller id: the page asks whether the user name stands in; OK.
box=
find_box() { box=$(xdotool search --onlyvisible --name "^Talmo$" 2>/dev/null | head -n 1); [ -n "$box" ]; }
# Send, until the page asks (a press that comes while the page is still
# busy with what came before is lost).
press_send() {
  e2e_act_until find_box -- click 278 494 || fail "the page did not ask about the caller id"
}
press_send
shot asked
e2e_focus "$box" && xdotool key Return
shot sent
wait_until sent_twice || fail "the service did not get two SMS (got $(sms_count))"
for name in Anna Bob; do
  wait_until grep -q "SMS - delivery report to $name" "$log" || fail "no delivery report for $name"
done
grep "SMS - " "$log" | sed 's/^.*SMS - /  /'
# Both numbers count among the most used, kept in the user's file.
for number in +4930111 +4930222; do
  grep -q "one more SMS to $number among the most used" "$log" || fail "$number is not among the most used"
  grep -q "DESTINATION=$number" "$TALMO_HOME"/.local/share/talmo/*/MostUsedContacts.dat "$TALMO_HOME"/.local/share/talmo/MostUsedContacts.dat 2>/dev/null ||
    fail "$number is not in the most-used file"
done

# The phone book lists carol's mobile number (the service's contact record
# carries it); a click on its row and "Next >" make her the recipient.
show_page
click 54 266
book=
find_book() { book=$(xdotool search --onlyvisible --name "^Sms Contacts$" 2>/dev/null | head -n 1); [ -n "$book" ]; }
wait_until find_book || fail "the Phonebook button did not open the phone book"
eval "$(xdotool getwindowgeometry --shell "$book" | sed 's/^/BOOK_/')"
xdotool mousemove $((BOOK_X + 212)) $((BOOK_Y + 82)) click 1
shot phonebook
xdotool mousemove $((BOOK_X + 356)) $((BOOK_Y + 416)) click 1
book_closed() { ! xdotool search --onlyvisible --name "^Sms Contacts$" >/dev/null 2>&1; }
wait_until book_closed || fail "\"Next >\" did not close the phone book"
focus_field 170 360 text
xdotool type --delay 20 "From the phone book"
press_send
e2e_focus "$box" && xdotool key Return
wait_until grep -qi "SMS - delivery report to carol" "$log" || fail "the phone book's pick got no SMS"

# The counter: 160 GSM characters are one message, the 161st makes two of
# 306; 70 UCS-2 characters are one, the 71st makes two of 134. The long
# texts come from the clipboard (served by xclip until the next one takes
# it), the last character
# from the keyboard.
show_page
# (The page logs the counter when its capacity or part count changes.)
mark=$(wc -l <"$log")
counted() { tail -n +"$mark" "$log" | matches "SMS - the counter reads $1"; }
paste_text() {
  printf '%s' "$1" | xclip -selection clipboard -quiet >/dev/null 2>&1 &
  pids+=($!)
  xdotool key ctrl+a Delete ctrl+v
}
focus_field 170 360 text
paste_text "$(printf 'a%.0s' $(seq 160))"
wait_until counted "160/160, 1 message" || { shot gsm; fail "160 GSM characters were not one message of 160"; }
xdotool type "a"
wait_until counted "161/306, 2 message" || { shot gsm; fail "161 GSM characters did not make two messages of 306"; }
paste_text "ж$(printf 'a%.0s' $(seq 69))"
wait_until counted "70/70, 1 message" || { shot ucs2; fail "70 UCS-2 characters were not one message of 70"; }
xdotool type "a"
wait_until counted "71/134, 2 message" || { shot ucs2; fail "71 UCS-2 characters did not make two messages of 134"; }
# At 611 characters an extension character (the euro sign, two septets)
# would make 613 of the 612 that four messages carry: it is refused, and a
# plain one still goes in. (The key right after a third paste may be lost:
# a harmless one goes first.) The field's text, copied out, is read back.
paste_text "$(printf 'a%.0s' $(seq 611))"
wait_until counted "611/612, 4 message" || { shot full; fail "611 GSM characters were not four messages of 612"; }
xdotool key End End EuroSign
xdotool type "b"
holds() {
  xdotool key ctrl+a ctrl+c
  [ "$(timeout 5 xclip -o -selection clipboard 2>/dev/null)" = "$(printf 'a%.0s' $(seq 611))$1" ]
}
wait_until holds b || { shot full; fail "the field does not hold the 611 characters and b alone"; }
xdotool key End
xdotool key ctrl+a Delete

# Later: a minute earlier gives 703 and nothing is sent; a time in the
# current minute is taken (away from the minute's end and from midnight,
# so that it stays the current minute). The recipient is carol, a contact.
send_as_user() {
  press_send
  e2e_focus "$box" && xdotool key Return
}
early() { [ "$(date +%S)" -lt 45 ] && [ "$(date +%H%M)" != 0000 ]; }
focus_field 200 250 recipients
xdotool type --delay 20 "carol <+31611112222>"
focus_field 170 360 text
xdotool type --delay 20 "Later today"
wait_until early || fail "the clock did not leave the minute's end"
click 40 475
focus_field 260 474 time
xdotool key Home
xdotool type --delay 20 "$(date -d '-1 minute' +%H%M)"
before=$(sms_count)
send_as_user
wait_until grep -q "SMS - a time to send in the past is refused" "$log" || { shot past; fail "a minute earlier was not refused"; }
past=$(e2e_window "^Talmo$" 20) || fail "no word that the time lies in the past"
e2e_focus "$past" && xdotool key Return
[ "$(sms_count)" = "$before" ] || fail "the SMS for a minute earlier was sent"
wait_until early || fail "the clock did not leave the minute's end"
click 40 451
click 40 475
send_as_user
wait_until sh -c "[ \$(grep -c '\"dir\":\"in\",\"type\":27,' '$root/service.out') -gt $before ]" ||
  { shot later; fail "the SMS for later in this minute was not sent"; }

# One unknown number: sent, then the add-contact dialog offers to keep it.
# (The page gave way to the history page after the send.)
show_page
focus_field 200 250 recipients
xdotool type --delay 20 "+4930999"
focus_field 170 360 text
xdotool type --delay 20 "Once more"
press_send
e2e_focus "$box" && xdotool key Return
wait_until grep -q "SMS - delivery report to +4930999" "$log" || fail "the SMS to +4930999 got no report"
add_dialog() { xdotool search --onlyvisible --name "^Add a contact$" >/dev/null 2>&1; }
wait_until add_dialog || fail "the add-contact dialog did not open for the unknown number"

# A caller id that the service has not verified for alice: 707 offers the
# verification wizard, Yes opens it; once it was left, Cancel on 711 sends
# nothing. (The add-contact dialog is moved off the main window.)
xdotool windowmove --sync "$(e2e_window "^Add a contact$")" 700 0
show_page
before=$(sms_count)
focus_field 200 210 "caller id"
xdotool type --delay 20 "+31612345678"
focus_field 200 250 recipients
xdotool type --delay 20 "carol <+31611112222>"
focus_field 170 360 text
xdotool type --delay 20 "Under my number"
click 278 494
wait_until grep -q "SMS - +31612345678 is not verified: the wizard is offered" "$log" ||
  { shot unverified; fail "the unverified caller id was not questioned"; }
offer=$(e2e_window "^Talmo$" 20) || fail "no offer of the verification wizard"
e2e_focus "$offer" && xdotool key Return
wait_until grep -q "SMS - the verification wizard is asked for +31612345678" "$log" || fail "Yes did not ask for the wizard"
wizard=$(e2e_top_window "^Choose verification method" 20) || { shot wizard; fail "the verification wizard did not open"; }
e2e_focus "$wizard" && xdotool key Escape
again=$(e2e_window "^Talmo$" 20) || { shot left; fail "no question after the wizard"; }
e2e_focus "$again" && xdotool key Escape
wait_until sh -c "! xdotool search --onlyvisible --name '^Talmo\$' >/dev/null 2>&1" || fail "the question stays"
[ "$(sms_count)" = "$before" ] || fail "an SMS went after Cancel"
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
echo "the SMS page sent one SMS per recipient and followed their reports, counted 160/161 and 70/71 characters, refused an extension character past 612 septets, refused a time in the past, took the current minute and led an unverified caller id to the wizard: ok"
