#!/usr/bin/env bash
# The account's commands of the window menu in the program on a private
# Xvfb against the local test service, signed on with automatic logon:
#  - the site's web configuration puts "Received Verification Code..." into
#    the Help menu; it opens the profile editor, whose add button opens
#    "Add number"; the editor's OK tells the service the caller id;
#  - Help > "Check for Update..." opens the live update, checking first;
#  - a call the service refuses for too little credit brings up the credit
#    message with "Buy credits here"; Close puts it away;
#  - Tools > "Conduct a bandwidth test..." > Start with a test server whose
#    name does not resolve: the dialog says that the test failed;
#  - Tools > "Change Display Picture..." and OK on a picture of alice's
#    folder tell the service the picture's byte sum;
#  - with no web browser, Help > "Help..." and "Forgot Password..." say
#    that the address could not be opened;
#  - signed out, Account > "Register New User..." opens the logon dialog on
#    the new user's page; a registration there shows its notice, ends the
#    dialog and logs the new user on; the window's menu works after it and
#    greys "Register New User..."; Account > "Sign in" opens the logon
#    dialog on the existing account (its "Forgot your password ?" opens the
#    address of the Help menu's "Forgot Password...").
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: account_commands.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside account-commands "$0" "$@"

e2e_begin account-commands
e2e_peers "$service"
e2e_pulse module-null-sink
e2e_store_account alice "$tool"
python3 "$here/set_registry_value.py" "$TALMO_HOME/.config/talmo/user.registry" 'Software\Talmo\Talmo\Accounts' \
  AutoLogon 1 || fail "automatic logon could not be switched on"
gone() { ! xwininfo -id "$1" 2>/dev/null | matches IsViewable; }
# A window looked at: its screenshot kept as $root/NAME.png.
look_at() { import -window "$1" "$root/$2.png" 2>/dev/null || fail "no screenshot of $2"; }
# Asks the window $1 to close (its close box) and waits until it went.
close_window() {
  python3 "$here/fake_tray.py" close "$1" || fail "the window $1 could not be asked to close"
  wait_until gone "$1" || fail "the window $1 stayed"
}

# The client site on loopback (its name in the hosts file, its certificate
# from the test CA), a second service serving its pages and the web
# configuration.
client=client.talmo.example
e2e_site_name "$client"
mkdir -p "$root/site"
printf 'MSNIMPORTMODEV3=0\r\nSKYPEIMPORTMODEV2=0\r\nOUTLOOKIMPORTMODEV2=0\r\n' >"$root/site/config.txt"
e2e_site_serve "$service" "$root/site"

# No web browser: a desktop handler that notes what it was given and ends
# as xdg-open does when it finds no program for it.
mkdir -p "$root/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened"\nexit 3\n' "$root" >"$root/bin/xdg-open"
chmod 755 "$root/bin/xdg-open"
export PATH="$root/bin:$PATH"
# In the test environment (e2e_begin) the captchas draw from a seeded sequence.
export TALMO_CAPTCHA_SEED=7
e2e_talmo -nosplash
id=$(e2e_window '^Talmo [0-9]')
[ -n "$id" ] || fail "no main window"
info=$(xwininfo -id "$id")
# The logon tells the user server about the session, as the signed-in user.
wait_until heard_since 1 "user server 23: session [0-9]*" || fail "the logon told the service no session"
heard_since 1 "user server 23: another account" && fail "the logon's session note named another account"
wx=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
wy=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
# The window's menu (at the pointer), with the keys $@ typed into it once it
# is on the screen: Options..., About, Change Status, Tools, Help, Account,
# View, Contacts, Select Language, Exit.
menu_keys() {
  local from
  from=$(($(lines) + 1))
  xdotool mousemove $((wx + 200)) $((wy + 12)) click 3
  wait_until logged_since "$from" "MainWindow - window menu shown" || fail "no window menu"
  wait_until e2e_window_at $((wx + 200)) $((wy + 12)) || fail "the window menu is not on the screen"
  xdotool key Home "$@"
}

# ---- Help > Received Verification Code...: the profile editor.
wait_until grep -q "MainWindow - menu 4 holds command 33197" "$log" || fail "the web configuration added no command"
# Help: Help..., FAQ..., Give Feedback..., Forgot Password..., Received
# Verification Code..., What is new..., Check for Update...
menu_keys Down Down Down Down Right
import -window root "$root/help-menu.png" 2>/dev/null
xdotool key End Up Up Return
profile=$(e2e_window '^Customize your profile$')
[ -n "$profile" ] || fail "Received Verification Code... opened no profile editor"
wait_until logged_since 1 "MainWindow - the profile editor opens" || fail "the profile editor did not say it opened"
look_at "$profile" profile
echo "Help > Received Verification Code...: the profile editor: ok"

# A click at x y of the window $1 (its client area, as its screenshot).
click_in() {
  local window=$1 x=$2 y=$3
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + x)) $((Y + y)) click 1
}
# Clicks x y ($2 $3) of window $1 until a window titled $4 is on the screen;
# prints it (the dialog, not a page of it that bears its name).
click_for_window() {
  e2e_act_until e2e_shown "$4" -- click_in "$1" "$2" "$3" && e2e_top_window "$4"
}

# ---- The profile editor's buttons: the add button's "Add number", the
# number's Verify the verification wizard, "Change display picture" the chooser.
add=$(click_for_window "$profile" 415 417 '^Add number$') || fail "the add button opened no Add number"
look_at "$add" add-number
close_window "$add"
echo "the profile editor's add button: Add number: ok"
wizard=$(click_for_window "$profile" 369 364 '^Choose verification method') || fail "Verify opened no wizard"
look_at "$wizard" verification-wizard
close_window "$wizard"
echo "the profile editor's Verify: the number-verification wizard: ok"
chooser=$(click_for_window "$profile" 526 517 '^My Display Picture$') || fail "no picture chooser"
look_at "$chooser" picture-chooser
close_window "$chooser"
echo "the profile editor's Change display picture: the chooser: ok"

# ---- OK (with the e-mail address the editor asks for): the service hears the caller id.
eval "$(xdotool getwindowgeometry --shell "$profile" | sed 's/^/PROFILE_/')"
e2e_act_until -s 5 e2e_focus_at $((PROFILE_X + 579)) $((PROFILE_Y + 359)) -- click_in "$profile" 579 359
xdotool key ctrl+a type --delay 20 alice@example.test
heard=$(($(wc -l <"$root/service.out") + 1))
e2e_act_until gone "$profile" -- click_in "$profile" 591 568
gone "$profile" || { import -window root "$root/profile-ok.png"; fail "OK did not close the profile editor"; }
wait_until heard_since "$heard" "user server 23: session [0-9]*, caller id " || fail "the service heard no caller id"
echo "the profile editor's OK tells the service the caller id: ok"

# ---- Help > Check for Update...: the live update, checking first.
from=$(($(lines) + 1))
menu_keys Down Down Down Down Right End Return
wait_until logged_since "$from" "MainWindow - Check for Update..." || fail "Check for Update... did not run"
update=$(e2e_window '^Live Update$')
[ -n "$update" ] || fail "Check for Update... opened no live update"
look_at "$update" live-update
# Its Close button (at the right of its bottom row).
eval "$(xdotool getwindowgeometry --shell "$update")"
e2e_act_until gone "$update" -- xdotool mousemove --window "$update" $((WIDTH - 52)) $((HEIGHT - 25)) click 1
gone "$update" || fail "Close left the live update"
echo "Help > Check for Update...: the live update: ok"

# ---- Calls the service refuses for credit: the credit message, each with
# the notification that brought it (26: too little credit to start the
# call; 22: the free trial calls used up, with its own text).
refused_call() {
  local number=$1 code=$2 credit
  from=$(($(lines) + 1))
  xdotool mousemove --window "$id" 150 90 click 1
  xdotool key ctrl+a type --delay 20 "$number"
  e2e_press_call "$id" "$number"
  credit=$(e2e_window '^Credit message$')
  [ -n "$credit" ] || fail "the call to $number brought no credit message"
  wait_until logged_since "$from" "MainWindow - the credit message is shown (call notification $code)" ||
    fail "the credit message of $number is not the one of notification $code"
  look_at "$credit" "credit-message-$code"
  # Close (its button at the middle of its bottom row).
  eval "$(xdotool getwindowgeometry --shell "$credit")"
  e2e_act_until gone "$credit" -- xdotool mousemove --window "$credit" $((WIDTH / 2)) $((HEIGHT - 22)) click 1
  gone "$credit" || fail "Close left the credit message"
}
refused_call 0031505 26
refused_call 0031530 22
echo "calls refused for credit: the credit message, closed by Close: ok"

# ---- Tools > Conduct a bandwidth test... > Start: the test server's name
# does not resolve here; the dialog says that the test failed.
from=$(($(lines) + 1))
menu_keys Down Down Down Right
xdotool key Down Down Return
wait_until logged_since "$from" "MainWindow - the bandwidth test opens" || fail "no bandwidth test"
bandwidth=$(e2e_window '^Bandwidth Test$')
[ -n "$bandwidth" ] || fail "no bandwidth test window"
# Start (the first of the three buttons of its bottom row), clicked until the run starts.
eval "$(xdotool getwindowgeometry --shell "$bandwidth")"
e2e_act_until logged_since "$from" "BandwidthTest - the bandwidth test failed" -- xdotool mousemove --window "$bandwidth" $((WIDTH - 224)) $((HEIGHT - 22)) click 1
wait_until logged_since "$from" "BandwidthTest - the bandwidth test failed" || fail "the failed test was not told"
look_at "$bandwidth" bandwidth-failed
e2e_act_until gone "$bandwidth" -- xdotool mousemove --window "$bandwidth" $((WIDTH - 52)) $((HEIGHT - 22)) click 1
gone "$bandwidth" || fail "Close left the bandwidth test"
echo "Tools > Conduct a bandwidth test... > Start with no test server: the failure is told: ok"

# ---- Tools > Change Display Picture...: the chooser offers the pictures of
# alice's folder; OK on one makes it hers and tells the service its byte sum.
pictures=$(find "$TALMO_HOME" -type d -name 'My Display Pictures' -print -quit)
[ -n "$pictures" ] || fail "no folder of display pictures"
convert -size 96x96 xc:'#3366aa' "$pictures/Talmo.png" || fail "no picture in alice's folder"
from=$(($(lines) + 1))
heard=$(($(wc -l <"$root/service.out") + 1))
menu_keys Down Down Down Right
xdotool key End Up Return
chooser=$(e2e_window '^My Display Picture$') || fail "Change Display Picture... opened no chooser"
wait_until logged_since "$from" "MainWindow - the picture chooser of alice opens" || fail "not the chooser of alice"
look_at "$chooser" picture-chooser-menu
# OK, right of the middle of its bottom row (Talmo, the first picture, is chosen).
eval "$(xdotool getwindowgeometry --shell "$chooser")"
e2e_act_until gone "$chooser" -- xdotool mousemove --window "$chooser" $((WIDTH - 130)) $((HEIGHT - 25)) click 1
wait_until logged_since "$from" "MainWindow - own display picture, byte sum [0-9]* announced" ||
  fail "the chosen picture was not announced"
wait_until heard_since "$heard" '"dir":"in","type":35,' || fail "the service heard no byte sum of the picture"
echo "Tools > Change Display Picture...: OK on a picture tells the service its byte sum: ok"

# ---- Help > Help... and Forgot Password... with no web browser: the user is told.
# The box that tells of an address not opened, looked at as $1 and closed.
not_opened_box() {
  local box
  wait_until logged_since "$from" "MainWindow - not opened: " || fail "no notice of the address not opened ($1)"
  box=$(e2e_window '^Talmo$') || fail "no box for the address not opened ($1)"
  look_at "$box" "$1"
  eval "$(xdotool getwindowgeometry --shell "$box")"
  e2e_act_until gone "$box" -- xdotool mousemove --window "$box" $((WIDTH - 52)) $((HEIGHT - 25)) click 1 && return 0
  fail "the box $box stayed"
}
from=$(($(lines) + 1))
menu_keys Down Down Down Down Right Return
not_opened_box help-not-opened
from=$(($(lines) + 1))
menu_keys Down Down Down Down Right
xdotool key Down Down Down Return
not_opened_box password-not-opened
[ "$(sed -n 2p "$root/opened")" != "" ] || fail "Forgot Password... handed nothing to the desktop handler"
echo "Help > Help... and Forgot Password... with no browser: the user is told: ok"

# ---- Signed out: Account > Register New User... opens the logon dialog
# on the new user's page; a registration there (the captcha read from the
# seeded draws) tells the user that it succeeded, the dialog ends and the
# window's menu takes commands again.
from=$(($(lines) + 1))
# Change Status > Sign out (its second last item).
menu_keys Down Down Right End Up Return
wait_until logged_since "$from" "new=NULL" || fail "Sign out did not sign out"
# The Account popup: Sign in, Register New User...
menu_keys Down Down Down Down Down Right
import -window root "$root/account-menu.png" 2>/dev/null
xdotool key End Return
logon=$(e2e_window '^Talmo - Logon$')
[ -n "$logon" ] || fail "Account > Register New User... opened no logon dialog"
wait_until logged_since "$from" "MainWindow - the logon dialog is shown (page 1)" || fail "not the new user's page"
wait_until logged_since "$from" "CLogonDlgV2 - the focus is on the first field" || fail "the new user's page took no input"
look_at "$logon" logon-register
heard=$(($(wc -l <"$root/service.out") + 1))
# User name, password, its repetition, e-mail address, the captcha's text.
for text in newbie newbie-pw1 newbie-pw1 newbie@example.test NCgnjC; do
  xdotool type --delay 20 "$text"
  xdotool key Tab
done
xdotool key Return
wait_until logged_since "$from" "CLogonDlgV2 - newbie is registered: the notice is shown" || fail "no notice of the registration"
tail -n +"$heard" "$root/service.out" | matches '"type":103' || fail "the service answered no registration"
notice=$(e2e_window '^Talmo$') || fail "the notice of the registration is not on the screen"
look_at "$notice" registered-notice
eval "$(xdotool getwindowgeometry --shell "$notice")"
e2e_act_until gone "$notice" -- xdotool mousemove --window "$notice" $((WIDTH - 52)) $((HEIGHT - 25)) click 1
gone "$notice" || fail "OK left the notice of the registration"
wait_until logged_since "$from" "MainWindow - the logon dialog ended with 1" || fail "the logon dialog stayed after the notice"
wait_until logged_since "$from" "MainWindow - signed in as newbie: the online view is shown" || fail "no logon as the new user"
echo "Account > Register New User...: registered, the notice shown, the dialog ended: ok"
# The window's menu takes commands again: signed out, the Account popup
# has Sign in and no second registration in this run.
from=$(($(lines) + 1))
menu_keys Down Down Right End Up Return
wait_until logged_since "$from" "new=NULL" || fail "the window's menu took no command after the registration"
menu_keys Down Down Down Down Down Right
wait_until logged_since "$from" "MainWindow - the account commands: Sign in enabled, Register New User... greyed" ||
  fail "Register New User... is not greyed after the registration"
import -window root "$root/account-menu-registered.png" 2>/dev/null
echo "after the registration the window's menu works and Register New User... is greyed: ok"

# ---- Account > Sign in opens the logon dialog on the existing account
# (its "Forgot your password ?" opens the address of the Help menu's
# "Forgot Password...").
xdotool key Home Return
logon=$(e2e_window '^Talmo - Logon$')
[ -n "$logon" ] || fail "Account > Sign in opened no logon dialog"
wait_until logged_since "$from" "MainWindow - the logon dialog is shown (page 0)" || fail "not the existing account's page"
look_at "$logon" logon-sign-in
from=$(($(lines) + 1))
click_in "$logon" 93 172
not_opened_box logon-password-not-opened
[ "$(sed -n 3p "$root/opened")" = "$(sed -n 2p "$root/opened")" ] ||
  fail "the logon dialog's and the Help menu's password pages differ: $(cat "$root/opened")"
close_window "$logon"
echo "Account > Sign in: the logon dialog on the existing account: ok"
[ -n "${TALMO_E2E_PICTURES:-}" ] && cp "$root"/*.png "$TALMO_E2E_PICTURES"/

kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
echo "ended: ok"
