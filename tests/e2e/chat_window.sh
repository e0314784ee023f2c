#!/usr/bin/env bash
# Chats of the main window on a private Xvfb against the local test service:
# alice runs the program, bob a headless client waiting for a chat text.
# Alice opens the chat with bob from the contacts page (the contact's chat
# icon), xdotool types a text with non-Latin letters and Chinese and Enter,
# and bob prints it; Chinese typed in the field is drawn, not as boxes, and
# so is Chinese composed from pinyin through an input method, which Enter
# sends; while his session stands the window's lamp is green, and its
# Nudge button shakes the window and puts it back. Then bob chats to alice:
# her window titled with his name takes it, and her chat history holds both
# texts as well-formed XML, hers under her display name; the display
# picture he then makes his own reaches her and her open chat window with
# him shows it in place of the default picture (beside her own, which her
# settings name; a click on hers opens the picture chooser, whose OK shows
# the picture chosen). With an older picture of bob in her cache than the
# one the service announced, the newer one is fetched and shown as the
# chat window with him comes on screen, as his tile in the contact list is
# opened and as his profile window is shown. The credit
# the service sends after the logon is shown on the way.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: chat_window.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
e2e_inside chat_window "$0" "$@"
e2e_begin chat-window
e2e_peers "$service"
e2e_store_account alice "$tool"
python3 "$here/set_registry_value.py" "$TALMO_HOME/.config/talmo/user.registry" 'Software\Talmo\Talmo\Privacy' \
  KeepChatHistory 1 || fail "the chat history could not be switched on"
# Alice's own display picture, a blue one her settings name.
own_pictures="$TALMO_HOME/.local/share/talmo/alice/My Display Pictures"
mkdir -p "$own_pictures" && convert -size 96x96 xc:'#3366aa' "$own_pictures/Mine.png" &&
  python3 "$here/set_registry_value.py" --text "$TALMO_HOME/.config/talmo/user.registry" \
    'Software\Talmo\Talmo\alice\DisplayPicture' MyDisplayPicture Mine || fail "no own picture for alice"

# Bob, signed on elsewhere, waits for a chat text.
printf 'bob-test\n' >"$root/bob.pw"
chmod 600 "$root/bob.pw"
mkdir -p "$root/home-bob"
bob() {
  TALMO_HOME=$root/home-bob env -u DISPLAY "$tool" session --dns 127.0.0.1:53 --user bob \
    --password-file "$root/bob.pw" --server "127.0.0.1:$udp_port" --method udp "$@"
}
# He stays signed on until the run has looked at the established session.
bob --wait-chat --stay-until "$root/bob.done" >"$root/bobwait.out" 2>&1 &
waiter=$!
pids+=("$waiter")
wait_until grep -qF "waiting for a chat" "$root/bobwait.out" || fail "bob did not log on to wait for the chat"

# An input method that composes Chinese from pinyin, for the program to
# find when it starts.
mkdir -p "$root/input-method"
bash "$here/../support/pinyin_input_method.sh" "$root/input-method" >"$root/input-method.out" 2>&1 &
pids+=($!)
im_ready() { xprop -root XIM_SERVERS 2>/dev/null | grep -qF "@server=uim"; }
wait_until im_ready || fail "the input method did not start: $(cat "$root/input-method.out")"
export XMODIFIERS=@im=uim

e2e_talmo
wait_until grep -q "the contacts page lists bob\$" "$log" || fail "the contacts page does not list bob"
# The balance the service sends after the logon shows as the credit (12.50 EUR for alice).
wait_until grep -qF "MainWindow - Credits: €12.50" "$log" || fail "no credit shown"
find_main() { main=$(xdotool search --onlyvisible --name "^Talmo " 2>/dev/null | head -n 1); [ -n "$main" ]; }
wait_until find_main || fail "no main window on the display"
eval "$(xdotool getwindowgeometry --shell "$main")"
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }

# The contacts tab, the list's one group opened, then the chat icon of its
# first contact (bob: the one online, and first by name too).
click 67 173
wait_until grep -q "the contacts page lists dave\$" "$log" || fail "the contacts page does not list dave"
# The group header, until the list says the group is open (a click that
# comes while the page is still being laid out may miss it).
grep -q "Contacts - group [0-9]* is open" "$log" ||
  e2e_act_until_logged "Contacts - group * is open" click 100 197 || fail "the contacts' group did not open"
[ -n "${TALMO_E2E_SHOT:-}" ] && import -window root "$TALMO_E2E_SHOT"
find_chat() { chat=$(xdotool search --onlyvisible --name "^Chat - " 2>/dev/null | head -n 1); [ -n "$chat" ]; }
for _ in 1 2; do
  click 326 215
  wait_until find_chat && break
done
find_chat || fail "the chat icon opened no chat window"
xdotool getwindowname "$chat" | matches "bob\|Bob" || fail "the chat window is not bob's: $(xdotool getwindowname "$chat")"
wait_until grep -q "MainWindow - chat with bob opened" "$log" || fail "the main window did not open the chat with bob"

text="Hello Bob, Grüße – привет 你好"
e2e_keys_for "$text"
e2e_focus "$chat"
xdotool type --delay 30 "$text"
xdotool key Return
wait_until grep -qF "chat from alice: $text" "$root/bobwait.out" || fail "bob did not print alice's text"
echo "alice types in her chat window, bob prints it: ok"

# Chinese in the body font's place comes from the Chinese face, not as the
# boxes that stand for characters no face has (U+10FFFD): the ink of the
# empty field's first line differs for the two, typed one after the other.
# (xdotool sends the characters' own keys: no input method composes them.)
field_ink() {
  import -window "$chat" "$root/field.png" 2>/dev/null &&
    ink=$(convert "$root/field.png" -crop 380x18+16+271 +repage -threshold 60% -trim +repage -format '%w %h %#' info:) &&
    [ "${ink%% *}" -gt 8 ] && [ "$ink" != "${1:-}" ]
}
e2e_keys_for $'\U10FFFD你好'
xdotool type $'\U10FFFD\U10FFFD'
wait_until field_ink || fail "the field shows no boxes for two characters no face has"
boxes=$ink
xdotool key BackSpace BackSpace
xdotool type "你好"
wait_until field_ink "$boxes" || fail "the Chinese text shows as the boxes of characters no face has ($boxes)"
[ -n "${TALMO_E2E_SHOT:-}" ] && cp "$root/field.png" "${TALMO_E2E_SHOT%.png}-chinese.png"
xdotool key BackSpace BackSpace
echo "Chinese text shows in the Chinese face, not as boxes: ok"

# Typed through the input method: with the keyboard handed to the chat
# window itself (as a window manager gives it) while its field has the
# focus, Shift+Space switches pinyin on, "ni" and "hao" with their first
# candidates compose 你好 in the field, drawn without boxes, and Enter
# (pinyin off again) sends it: the chat history holds it as a text of its
# own.
history="$TALMO_HOME/.local/share/talmo/alice/ChatHistory_bob.xml"
e2e_focus "$chat" || fail "the chat window did not take the keyboard"
xdotool key --delay 40 shift+space n i 1 h a o 1
# Both characters drawn (each about 12 px wide), not as the boxes.
composed() { field_ink "$boxes" && [ "${ink%% *}" -gt 20 ]; }
wait_until composed || fail "the text composed with the input method shows as boxes ($boxes; now $ink)"
[ -n "${TALMO_E2E_SHOT:-}" ] && cp "$root/field.png" "${TALMO_E2E_SHOT%.png}-composed.png"
xdotool key --delay 40 shift+space Return
wait_until grep -qF ">你好<" "$history" ||
  fail "the text composed with the input method was not sent: $(grep -o '<Text[^<]*<' "$history" 2>/dev/null | tr '\n' ' ')"
echo "Chinese composed with the input method shows without boxes and is sent: ok"

# The lamp at the status bar's left end is green while the session to bob
# stands (the chat window's own pixels round its centre 18,386), under the
# transcript with alice's text.
led_green() {
  import -window "$chat" "$root/chat.png" 2>/dev/null &&
    [ "$(convert "$root/chat.png" -crop 4x4+16+384 +repage -format '%[fx:g>0.5 && r<0.35 && b<0.5]' info:)" = 1 ] &&
    [ "$(convert "$root/chat.png" -crop 200x30+18+18 +repage -format '%[fx:minima.r<0.4]' info:)" = 1 ]
}
wait_until led_green || fail "the chat window's lamp is not green while the session stands"
[ -n "${TALMO_E2E_SHOT:-}" ] && cp "$root/chat.png" "${TALMO_E2E_SHOT%.png}-chat.png"
echo "the lamp of the established session is green: ok"

# Her own picture stands in the window (at least 45 x 45 pixels of its blue).
colour_in() {
  convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:round(mean*w*h)]' info:
}
[ "$(colour_in "$root/chat.png" '#3366aa')" -ge 2000 ] ||
  fail "the chat window does not show alice's own picture ($(colour_in "$root/chat.png" '#3366aa') pixels)"
echo "the chat window shows the user's own picture: ok"

# Nudge shakes the window for a moment and puts it back where it was.
place() { xwininfo -id "$chat" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}'; }
start=$(place)
moved() { [ "$(place)" != "$start" ]; }
back() { [ "$(place)" = "$start" ]; }
mark=$(wc -l <"$log")
xdotool mousemove --window "$chat" 450 351 click 1
nudged() { tail -n +"$((mark + 1))" "$log" | matches -- "Chat - the window \".*\" is nudged"; }
wait_until nudged || fail "the Nudge button did not nudge the chat window"
wait_until moved || fail "the nudged chat window did not move"
wait_until back || fail "the nudged chat window did not come back to $start (it is at $(place))"
echo "Nudge shakes the chat window and puts it back: ok"
touch "$root/bob.done"
wait "$waiter" || fail "bob's wait for the chat: $?"

# Bob chats back: alice's window titled with his name takes it. Then he
# makes a magenta picture his own and serves it to alice's fetch.
convert -size 96x96 xc:'#ff00ff' "$root/bob-picture.png" || fail "no picture for bob"
# He serves it four times: at once, and again as alice's chat window, his
# tile and his profile ask for it.
bob --chat alice "Hi Alice, here is Bob" --picture "$root/bob-picture.png" --serve-picture 4 >"$root/bobchat.out" 2>&1 &
chatter=$!
pids+=("$chatter")
wait_until grep -qF "Hi Alice, here is Bob" "$history" || fail "the chat history holds no text of bob"
grep -qF "Grüße" "$history" || fail "the chat history holds no text of alice"
xmllint --noout "$history" || fail "the chat history is no well-formed XML"
# Her own side of the chat is her display name (the service knows her as
# "Alice"), not her user name.
grep -A 1 -F '<From>' "$history" | grep -F '<User DisplayName="Alice"/>' >/dev/null ||
  fail "alice's texts are not under her display name: $(grep -m 2 -A 1 -F '<From>' "$history" | tr '\n' ' ')"
find_bob() { xwininfo -root -tree | matches "\"Chat - .*[Bb]ob"; }
wait_until find_bob ||
  fail "no chat window titled with bob's name (chat windows: $(xwininfo -root -tree | grep -o '"Chat[^"]*"' | tr '\n' ' '); $(grep -E "chat with|P2P session" "$log" | tail -n 8 | tr '\n' ' '))"
echo "bob chats back: a window with his name, both texts in the history: ok"

# His picture arrived: the chat window with him shows it at its top right
# (at least 45 x 45 pixels of his magenta).
bobs_chat=$(e2e_window "^Chat - .*[Bb]ob") || fail "no chat window with bob"
magenta_in_chat() {
  import -window "$bobs_chat" "$root/bobs-chat.png" 2>/dev/null && colour_in "$root/bobs-chat.png" '#ff00ff'
}
chat_shows_picture() { [ "$(magenta_in_chat)" -ge 2000 ]; }
wait_until grep -q "MainWindow - the picture of bob arrived" "$log" || fail "alice was not told of bob's picture"
wait_until chat_shows_picture ||
  fail "the chat window with bob does not show his picture ($(magenta_in_chat) pixels; $(grep -F "Chat - the window with bob shows" "$log" | tail -n 1))"
[ -n "${TALMO_E2E_SHOT:-}" ] && cp "$root/bobs-chat.png" "${TALMO_E2E_SHOT%.png}-reply.png"
echo "bob's new picture shows in alice's open chat window with him: ok"

# A click on her own picture opens the picture chooser; OK on her picture,
# which has turned green meanwhile, and the chat window shows it green.
xdotool mousemove --window "$bobs_chat" 450 231 click 1
chooser=$(e2e_window '^My Display Picture$') || fail "a click on her own picture opened no chooser"
convert -size 96x96 xc:'#22aa44' "$own_pictures/Mine.png" || fail "no green picture for alice"
chooser_open() { xwininfo -id "$chooser" 2>/dev/null | grep -q IsViewable; }
chooser_closed() { ! chooser_open; }
press_ok() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$chooser")"
  xdotool mousemove --window "$chooser" $((WIDTH - 130)) $((HEIGHT - 25)) click 1
}
for _ in 1 2 3 4 5; do
  press_ok
  wait_briefly chooser_closed && break
done
chooser_open && fail "OK left the picture chooser open"
green_in_chat() {
  import -window "$bobs_chat" "$root/bobs-chat.png" 2>/dev/null && colour_in "$root/bobs-chat.png" '#22aa44'
}
chat_shows_green() { [ "$(green_in_chat)" -ge 2000 ]; }
wait_until chat_shows_green || fail "the chat window does not show her new picture ($(green_in_chat) pixels)"
echo "a click on her own picture: the chooser, and the chat window shows the picture chosen: ok"

# Fifteen times the three texts more: longer than the viewer's view.
python3 - "$history" <<'PY' || fail "the chat history could not be lengthened"
import sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
first, end = text.index("<Message "), text.rindex("</Log>")
open(path, "w", encoding="utf-8").write(text[:end] + text[first:end] * 15 + text[end:])
PY

# Bob's menu in the contact list, View > Message History...: the viewer
# shows all 48 texts, with a scroll bar beside them.
no_chat() { ! find_chat; }
while find_chat; do
  python3 "$here/fake_tray.py" close "$chat" || fail "the chat window could not be asked to close"
  wait_until no_chat || fail "the chat window stayed"
done
xdotool mousemove $((X + 100)) $((Y + 215)) click 3
wait_until grep -qF "Contacts - the list's menu is shown" "$log" || fail "no menu for bob"
wait_until e2e_window_at $((X + 100)) $((Y + 215)) || fail "bob's menu is not on the screen"
xdotool key End Up Up Right Down Return
wait_until grep -qF "MainWindow - message history of bob shown: 48 texts, with a scroll bar" "$log" ||
  fail "the viewer did not show bob's 48 texts with a scroll bar: $(grep "message history of" "$log")"
viewer=$(e2e_window "^Message history for bob\$") || fail "no viewer window titled for bob"
[ -n "${TALMO_E2E_SHOT:-}" ] && import -window "$viewer" "${TALMO_E2E_SHOT%.png}-history.png"
echo "View > Message History...: the viewer shows the 48 texts with a scroll bar: ok"
# Alice's cache holds an older picture of bob (yellow) than the one the
# service announced: the chat window opened with him fetches the newer one
# as it comes on screen, and shows it.
python3 "$here/fake_tray.py" close "$viewer" || fail "the viewer could not be asked to close"
viewer_gone() { ! xwininfo -id "$viewer" 2>/dev/null | grep -q IsViewable; }
wait_until viewer_gone || fail "the viewer stayed"
cached=$(find "$TALMO_HOME" -path '*/Display Pictures/bob.png' -print -quit)
[ -n "$cached" ] || fail "alice keeps no picture of bob"
make_older() { convert -size 96x96 xc:'#ffcc00' "png:$cached.tmp" && mv "$cached.tmp" "$cached"; }
make_older || fail "no older picture of bob"
fetched_since() { tail -n +"$((mark + 1))" "$log" | grep -c "MainWindow - the picture of bob $1"; }
mark=$(wc -l <"$log")
for _ in 1 2; do
  click 326 215
  wait_until find_chat && break
done
find_chat || fail "the chat icon opened no chat window"
wait_until logged_since "$((mark + 1))" "MainWindow - chat with bob opened" ||
  fail "the main window did not open the chat with bob again"
bobs_chat=$chat
picture_back() { [ "$(fetched_since arrived)" -ge 1 ] && chat_shows_picture; }
wait_until picture_back ||
  fail "the chat window did not fetch and show bob's newer picture ($(fetched_since "is fetched") fetched, $(magenta_in_chat) pixels)"
[ "$(fetched_since "is fetched")" -ge 1 ] || fail "the picture was not fetched as the chat window came on screen"
cmp -s "$cached" "$root/bob-picture.png" || fail "alice's cache holds no copy of bob's newer picture"
echo "a chat window opened with an older picture of bob fetches and shows his newer one: ok"

# Again older, the chat window closed: opening bob's tile in the contact
# list fetches the newer picture, which the tile shows (a 48 x 48 square of
# his magenta in the main window).
python3 "$here/fake_tray.py" close "$chat" || fail "the chat window could not be asked to close"
wait_until no_chat || fail "the chat window stayed"
make_older || fail "no older picture of bob"
magenta_in_main() {
  import -window root "$root/screen.png" 2>/dev/null || return 1
  convert "$root/screen.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage -fill black +opaque '#ff00ff' \
    -fill white -opaque '#ff00ff' -format '%[fx:round(mean*w*h)]' info:
}
tile_shows_picture() { [ "$(magenta_in_main)" -ge 2000 ]; }
mark=$(wc -l <"$log")
xdotool mousemove $((X + 200)) $((Y + 500))  # away: no tooltip over bob's row
e2e_act_until_logged "Contacts - the tile of bob is open" click 250 215 || fail "bob's tile did not open"
tile_back() { [ "$(fetched_since arrived)" -ge 1 ] && tile_shows_picture; }
wait_until tile_back ||
  fail "bob's tile did not fetch and show his newer picture ($(fetched_since "is fetched") fetched, $(magenta_in_main) pixels)"
[ -n "${TALMO_E2E_SHOT:-}" ] && cp "$root/screen.png" "${TALMO_E2E_SHOT%.png}-tile.png"
echo "bob's tile opened with an older picture fetches and shows his newer one: ok"

# Once more older: his profile window, from View > Profile... of his menu,
# fetches the newer picture and is filled again with it (a 50 x 50 picture).
make_older || fail "no older picture of bob"
mark=$(wc -l <"$log")
xdotool mousemove $((X + 100)) $((Y + 215)) click 3
wait_until logged_since "$((mark + 1))" "Contacts - the list's menu is shown" || fail "no menu for bob"
wait_until e2e_window_at $((X + 100)) $((Y + 215)) || fail "bob's menu is not on the screen"
xdotool key End Up Up Right Return
profile=$(e2e_window "^Profile for .*bob") || fail "no profile window for bob"
magenta_in_profile() {
  import -window "$profile" "$root/profile.png" 2>/dev/null && colour_in "$root/profile.png" '#ff00ff'
}
profile_back() { [ "$(fetched_since arrived)" -ge 1 ] && [ "$(magenta_in_profile)" -ge 1500 ]; }
wait_until profile_back ||
  fail "bob's profile did not fetch and show his newer picture ($(fetched_since "is fetched") fetched, $(magenta_in_profile) pixels)"
[ -n "${TALMO_E2E_SHOT:-}" ] && cp "$root/profile.png" "${TALMO_E2E_SHOT%.png}-profile.png"
echo "bob's profile shown with an older picture fetches and shows his newer one: ok"
wait "$chatter" || fail "bob's chat to alice: $? ($(tail -n 2 "$root/bobchat.out"))"
grep -qF "picture served to 4 session(s)" "$root/bobchat.out" || fail "bob did not serve his picture four times"

kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
