#!/usr/bin/env bash
# The main window's contacts page on a private Xvfb: with alice's stored
# account the program logs on to the local test service, and the page lists
# the contacts the service keeps for alice (bob, carol, dave). Then, with
# xdotool: a new group from the list's menu is named in place and renamed
# at the service, F2 and Escape send nothing, carol dragged onto the group
# is moved into it at the service, a double click on offline bob says he
# cannot be called, Ctrl-clicking carol in the group after bob is refused,
# deleting the group that holds carol is refused by the service and kept,
# the window menu opens the user search, which finds mallory at the service
# and adds him with a greeting, his row's menu shows his profile (a contact's, without "Add
# contact") and calls him, an address nobody uses opens the invitation, the
# user's own row shows his profile without "Add contact",
# "ma" typed on the list selects him, and Insert opens the
# add-contact dialog; bob signing on and off at the service changes his item.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: contacts_page.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside contacts-page "$0" "$@"

e2e_begin contacts-page
e2e_peers "$service"

e2e_store_account alice "$tool"

e2e_talmo
for contact in bob carol dave; do
  wait_until grep -q "the contacts page lists $contact\$" "$log" || fail "the contacts page does not list $contact"
done

# On the page, driven with xdotool (places in the built-in skin: the
# "Contacts" tab, and the list 188 down with the group header first).
wait_until grep -q "Main window shown" "$log" || fail "talmo showed no main window"
window=$(e2e_window "^Talmo ") || fail "the main window is not on the display"
eval "$(xdotool getwindowgeometry --shell "$window")"
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
shot() { [ -n "${TALMO_E2E_SHOTS:-}" ] && import -window root "$TALMO_E2E_SHOTS/$1.png" 2>/dev/null; true; }
received() { grep -c "\"dir\":\"in\",\"type\":$1," "$root/service.out"; }
sent() { [ "$(received "$1")" -ge 1 ]; }
click 70 174
click 60 197
# "Create New Group..." from the list's menu: the service numbers the
# group, its name is edited in place at once; a name and Enter rename it
# at the service (25). F2, text and Escape send nothing.
xdotool mousemove $((X + 150)) $((Y + 400)) click 3
wait_until grep -q "Contacts - the list's menu is shown" "$log" || fail "no menu on the list"
xdotool key End Return
wait_until sent 24 ||
  { shot menu; fail "no new group asked for"; }
wait_until grep -q "Contacts - the new group is named in place" "$log" || { shot created; fail "no name editor"; }
xdotool type --delay 20 "Friends"
xdotool key Return
wait_until sent 25 ||
  { shot rename; fail "the rename sent nothing to the service"; }
xdotool key F2
xdotool type --delay 20 "Nope"
xdotool key Escape
# Carol dragged onto "Friends" (under "Contacts"): the service is asked to
# put her into that group (31).
xdotool mousemove $((X + 60)) $((Y + 268)) mousedown 1
for step in 264 258 250 240 230 220 214; do xdotool mousemove $((X + 100)) $((Y + step)); done
xdotool mouseup 1
wait_until sent 31 ||
  { shot drop; fail "the drop sent no move to the service"; }
wait_until grep -q "msgCONTACT_GROUP_CHANGE" "$log" || fail "carol's new group did not come back"
# A double click on bob, who is offline without numbers: the page says it
# cannot call him (the double click again where no word came: two clicks a
# loaded machine keeps apart are no double click).
e2e_act_until e2e_shown "^Talmo$" -- xdotool mousemove $((X + 60)) $((Y + 232)) click --repeat 2 --delay 80 1 &&
  box=$(e2e_window "^Talmo$") || { shot bob; fail "no word that bob cannot be called"; }
e2e_focus "$box" && xdotool key Return
# "Friends" opened, bob clicked, then carol in "Friends" with Ctrl: the
# list refuses a selection across groups (a box of its own, once bob's
# has gone).
wait_until sh -c "! xdotool search --onlyvisible --name '^Talmo\$' >/dev/null 2>&1" || fail "bob's box stays"
e2e_focus "$window" && xdotool mousemove $((X + 30)) $((Y + 214)) click 1
click 60 250
xdotool keydown ctrl mousemove $((X + 60)) $((Y + 232)) click 1 keyup ctrl
refusal=$(e2e_window "^Talmo$" 20) || { shot ctrl; fail "no refusal of a selection across groups"; }
e2e_focus "$refusal" && xdotool key Return
# "Friends" still holds carol: Delete on its header asks, Yes sends the
# deletion (26), the service refuses it and the page keeps the group.
wait_until sh -c "! xdotool search --onlyvisible --name '^Talmo\$' >/dev/null 2>&1" || fail "the refusal stays"
e2e_focus "$window" && xdotool mousemove $((X + 30)) $((Y + 214)) click 1
xdotool key Delete
question=$(e2e_window "^Talmo$" 20) || { shot delete; fail "Delete on the group header asked nothing"; }
e2e_focus "$question" && xdotool key Return
wait_until sent 26 || { shot deleted; fail "Yes sent no deletion of the group"; }
wait_until grep -q "MainWindow - message from the service: The selected group is not empty." "$log" ||
  fail "the service's refusal was not told"
grep -q "msgCONTACTGROUP_DELETED" "$log" && fail "a group holding carol was deleted"
shot group-kept
if told=$(e2e_window "^Talmo$" 5); then e2e_focus "$told" && xdotool key Return; fi
wait_until sh -c "! xdotool search --onlyvisible --name '^Talmo\$' >/dev/null 2>&1" || fail "the group's boxes stay"
e2e_focus "$window" && xdotool mousemove $((X + 30)) $((Y + 214)) click 1
echo "a group that holds carol is kept when the service refuses its deletion: ok"
# The window menu (after the list's own menu) still holds its Contacts
# popup; its third item opens the user search.
menus() { grep -c "MainWindow - window menu shown" "$log"; }
before=$(menus)
e2e_focus "$window" && xdotool mousemove --window "$window" 300 12 click 3
wait_until sh -c "[ \$(grep -c 'MainWindow - window menu shown' '$log') -gt $before ]" || fail "no window menu"
xdotool key --delay 100 End Up Up Right Down Down Return
search=$(e2e_window "^Search for contacts$" 20) || { shot search; fail "no user search from the window menu"; }
e2e_framed_dialog "$search" "$window" || fail "the search is no framed dialog of the main window: $(xprop -id "$search")"
[ "$(received 25)" = 1 ] || fail "Escape sent the rename"
# The search finds mallory at the service; his row and "Add selected
# contact" ask for a greeting, and "Next >" sends the request: he is listed.
eval "$(xdotool getwindowgeometry --shell "$search" | sed 's/^/SEARCH_/')"
in_search() { xdotool mousemove $((SEARCH_X + $1)) $((SEARCH_Y + $2)) click 1; }
# A search the service leaves unanswered: the busy bar runs (its blocks
# under the fields, the highlight moving) until Stop ends it.
in_search 200 68
wait_until e2e_focus_at $((SEARCH_X + 200)) $((SEARCH_Y + 68)) || fail "the search's name field did not take the keyboard"
xdotool type --delay 20 "silent"
in_search 512 68
bar() { import -window "$search" -crop 160x10+112+200 +repage "$root/bar-$1.png" 2>/dev/null; }
blocks() {
  bar "$1" && [ "$(convert "$root/bar-$1.png" -fuzz 4% -fill black +opaque 'rgb(160,190,220)' -fill white \
    -opaque 'rgb(160,190,220)' -format '%[fx:round(mean*w*h)]' info:)" -ge 100 ]
}
wait_until blocks first || { shot busy; fail "no busy bar while the search runs"; }
moving() { blocks next && ! compare -metric AE "$root/bar-first.png" "$root/bar-next.png" null: 2>/dev/null; }
wait_until moving || fail "the busy bar does not move"
[ -n "${TALMO_E2E_SHOT:-}" ] && import -window "$search" "${TALMO_E2E_SHOT%.png}-busy.png"
in_search 512 68
stopped() { ! blocks stopped; }
wait_until stopped || { shot stopped; fail "Stop left the busy bar running"; }
echo "an unanswered search runs the busy bar until Stop: ok"
in_search 200 68
xdotool key ctrl+a BackSpace
in_search 200 68
wait_until e2e_focus_at $((SEARCH_X + 200)) $((SEARCH_Y + 68)) || fail "the search's name field did not take the keyboard"
xdotool type --delay 20 "mallory"
in_search 512 68
wait_until grep -q "Contacts - the search found mallory" "$log" || { shot found; fail "the search did not find mallory"; }
in_search 100 254
in_search 488 476
hello=$(e2e_window "^Say hello to your new contact" 20) || { shot row; fail "adding mallory asked for no greeting"; }
e2e_focus "$hello" && xdotool key ctrl+a
xdotool type --delay 20 "Hello mallory"
xdotool key Tab Return
wait_until grep -q '"dir":"in","type":5,.*"user":"alice"' "$root/service.out" || fail "the service got no request for mallory"
wait_until grep -qF '"note":"greeting to mallory: Hello mallory"' "$root/service.out" || fail "the request carried no greeting"
wait_until grep -q "the contacts page lists mallory\$" "$log" || fail "mallory was not listed"
added=$(e2e_window "^Talmo$" 20) || { shot added; fail "no word that mallory was added"; }
e2e_focus "$added" && xdotool key Return
wait_until sh -c "! xdotool search --onlyvisible --name '^Talmo\$' >/dev/null 2>&1" || fail "the word on mallory stays"
# mallory's row, right-clicked: its menu ("View Profile...", "Add to
# Contacts...", "Call Contact..."). Its first item shows his profile, now
# the contact list's copy without "Add contact"; its last calls him (he is
# offline: the page says that he cannot be called).
row_menu() {
  local count
  count=$(grep -c "Contacts - the menu of the found user mallory is shown" "$log")
  in_search 100 254
  xdotool mousemove $((SEARCH_X + 100)) $((SEARCH_Y + 254)) click 3
  wait_until sh -c "[ \$(grep -c 'Contacts - the menu of the found user mallory is shown' '$log') -gt $count ]" ||
    { shot rowmenu; fail "no menu on mallory's row"; }
  shot "row-menu"
  xdotool key "$@"
}
row_menu Home Return
wait_until grep -q "Contacts - the profile of the contact mallory" "$log" || { shot profile; fail "the row's menu showed no contact's profile"; }
profile=$(e2e_window "^Profile for .*mallory" 20) || { shot profile; fail "no profile window of mallory"; }
shot profile
python3 "$here/fake_tray.py" close "$profile" || fail "the profile window could not be asked to close"
wait_until sh -c "! xwininfo -id $profile 2>/dev/null | grep -q IsViewable" || fail "the profile window stayed"
row_menu End Return
wait_until grep -q "Contacts - the found user mallory is called" "$log" || { shot call; fail "Call Contact... called nobody"; }
offline=$(e2e_window "^Talmo$" 20) || { shot call; fail "no word that mallory cannot be called"; }
e2e_focus "$offline" && xdotool key Return
wait_until sh -c "! xdotool search --onlyvisible --name '^Talmo\$' >/dev/null 2>&1" || fail "the word on the call stays"
echo "the found user's menu: his contact's profile without Add contact, and Call Contact...: ok"
# An e-mail address nobody at the service owns: the import dialog offers
# to invite its owner (Tell-a-Friend).
in_search 200 68
wait_until e2e_focus_at $((SEARCH_X + 200)) $((SEARCH_Y + 68)) || fail "the search's name field did not take the keyboard"
xdotool key ctrl+a
xdotool type --delay 20 "nobody@example.test"
in_search 512 68
wait_until grep -q "Contacts - nobody@example.test uses no account: the invitation is offered" "$log" ||
  { shot nobody; fail "the search of an unknown address offered no invitation"; }
invite=$(e2e_window "^Tell-a-Friend$" 20) || { shot invite; fail "no Tell-a-Friend dialog"; }
shot tell-a-friend
python3 "$here/fake_tray.py" close "$invite" || fail "the Tell-a-Friend dialog could not be asked to close"
wait_until sh -c "! xwininfo -id $invite 2>/dev/null | grep -q IsViewable" || fail "the Tell-a-Friend dialog stayed"
echo "a search of an address nobody uses opens the invitation: ok"
# The user finds himself: his profile from the row's menu offers no "Add contact".
in_search 200 68
wait_until e2e_focus_at $((SEARCH_X + 200)) $((SEARCH_Y + 68)) || fail "the search's name field did not take the keyboard"
xdotool key ctrl+a
xdotool type --delay 20 "alice"
in_search 512 68
wait_until grep -q "Contacts - the search found alice" "$log" || { shot self; fail "the search did not find alice"; }
count=$(grep -c "Contacts - the menu of the found user alice is shown" "$log")
in_search 100 254
xdotool mousemove $((SEARCH_X + 100)) $((SEARCH_Y + 254)) click 3
wait_until sh -c "[ \$(grep -c 'Contacts - the menu of the found user alice is shown' '$log') -gt $count ]" ||
  { shot selfmenu; fail "no menu on alice's row"; }
xdotool key Home Return
wait_until grep -q "Contacts - the profile of alice (the user himself)" "$log" || { shot selfprofile; fail "alice's own profile offers Add contact"; }
own=$(e2e_window "^Profile for .*alice" 20) || { shot own; fail "no profile window of alice"; }
python3 "$here/fake_tray.py" close "$own" || fail "the profile window could not be asked to close"
wait_until sh -c "! xwininfo -id $own 2>/dev/null | grep -q IsViewable" || fail "the own profile window stayed"
echo "the user's own row shows his profile without Add contact: ok"
# Type-ahead on the list: with bob selected, "ma" selects mallory.
# (The search, moved off the main window, stays open for Insert below.)
xdotool windowmove --sync "$search" 700 0
picks=$(grep -c "Contacts - bob is selected" "$log")
e2e_focus "$window" && xdotool mousemove $((X + 60)) $((Y + 250)) click 1
wait_until sh -c "[ \$(grep -c 'Contacts - bob is selected' '$log') -gt $picks ]" || { shot list; fail "bob was not selected"; }
xdotool type --delay 20 "ma"
wait_until grep -q "Contacts - mallory is selected" "$log" || { shot typed; fail "\"ma\" did not select mallory"; }
# Insert opens the add-contact dialog in the search's place.
e2e_focus "$window" && xdotool key Insert
add=$(e2e_window "^Add a contact$" 20) || { shot insert; fail "Insert opened no add-contact dialog"; }
e2e_framed_dialog "$add" "$window" || fail "the add-contact dialog is no framed dialog of the main window: $(xprop -id "$add")"
echo "the search and the add-contact dialog are framed dialogs of the main window: ok"
# Escape closes the add-contact dialog.
gone() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
e2e_focus "$add" && xdotool key Escape
wait_until gone "^Add a contact$" || { shot escape; fail "Escape did not close the add-contact dialog"; }
echo "Escape closes the add-contact dialog: ok"
# bob signs on (talmo-tool as his client) and stays until carol's chat
# comes, then signs off: his item shows him online, then offline. (The page
# reads his record when it takes the change: he stays on until it did.)
for who in bob carol; do
  printf '%s-test\n' "$who" >"$root/$who.pw"
  chmod 600 "$root/$who.pw"
  mkdir -p "$root/home-$who"
done
TALMO_HOME=$root/home-bob env -u DISPLAY "$tool" session --dns 127.0.0.1:53 --user bob \
  --password-file "$root/bob.pw" --server "127.0.0.1:$udp_port" --method udp --wait-chat >"$root/bob.out" 2>&1 &
bob=$!
pids+=("$bob")
wait_until grep -q "MainWindow - the contacts page shows bob as 3$" "$log" || fail "bob's item did not show him online"
mark=$(wc -l <"$log")
TALMO_HOME=$root/home-carol env -u DISPLAY "$tool" session --dns 127.0.0.1:53 --user carol \
  --password-file "$root/carol.pw" --server "127.0.0.1:$udp_port" --method udp --chat bob "Bye, Bob" \
  >"$root/carol.out" 2>&1 || fail "carol's chat to bob: $(tail -n 3 "$root/carol.out")"
wait "$bob" || fail "bob's session: $(tail -n 3 "$root/bob.out")"
wait_until sh -c "tail -n +$((mark + 1)) '$log' | grep -q 'MainWindow - the contacts page shows bob as 2$'" ||
  fail "bob's item did not show him offline"
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
echo "the contacts page lists bob, carol and dave; a new group is named at the service, carol dropped into it, a selection across groups refused, the menu's search finds and adds mallory, \"ma\" selects him, Insert adds, bob's item follows his presence: ok"
