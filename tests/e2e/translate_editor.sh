#!/usr/bin/env bash
# The translation editor, alice logged on at the test service, on a private
# Xvfb, driven with xdotool:
# - Tools > "Edit Language File..." lists every text of the program: its
#   export (File > "Export to comma seperated file...") holds the main
#   window's captions, its menus' items, the options sheet's texts, the
#   getting-started wizard's, the contact forms' and the SMS page's texts
#   and the notices of message boxes;
# - a translation imported from a CSV file (File > "Import from comma
#   seperated file..."), saved as German.lang (File > "Save As...") and put
#   into force (Tools > "Activate Current Translation") is the main
#   window's language after a restart: its menu and tab captions are the
#   German ones, and so are the options sheet's caption and page and the
#   search form's caption and controls (Contacts > "Search for a Contact...");
# - the search form, open in English when the translation is put into force,
#   is German at once, its caption and its controls.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: translate_editor.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
for command in Xvfb xdotool xwininfo dnsmasq import; do
  command -v "$command" >/dev/null || { echo "SKIPPED: $command missing"; exit 0; }
done
e2e_inside translate_editor "$0" "$@"
e2e_begin translate_editor
e2e_peers "$service"
e2e_store_account alice "$tool"

# A top-level window with this exact title: its id.
shown() { e2e_titled_shown "$1"; }
gone() { e2e_titled_gone "$1"; }
gone_named() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
count() { grep -c -- "$2" "$1" 2>/dev/null || true; }
more_than() { [ "$(count "$1" "$2")" -gt "$3" ]; }
main_window() {
  main=$(e2e_main_window) || fail "no main window"
}
# A child of the main window whose text is $1.
caption() { xwininfo -id "$main" -tree | matches -F "\"$1\": ("; }
# Whether the part $2 of window $1 is drawn: more than three colours.
drawn() { [ "$(import -window "$1" -crop "$2" -format %k info: 2>/dev/null)" -gt 3 ] 2>/dev/null; }
# The window menu at the pointer, its first item chosen.
open_menu() {
  local menus
  menus=$(count "$log" "MainWindow - window menu shown")
  xdotool mousemove --window "$main" 170 560 click 3
  wait_until more_than "$log" "MainWindow - window menu shown" "$menus" || fail "no window menu"
}
# The editor's menu bar: File (its item $1) or Tools (its first item).
editor_file_item() {
  xdotool mousemove --window "$editor" 20 10 click 1
  wait_until popup_shown || fail "the editor's File menu did not open"
  xdotool key Home
  for ((i = 0; i < $1; i++)); do xdotool key Down; done
  xdotool key Return
}
# A window that the program places itself (a menu) on the screen: its id.
popup_window() {
  for w in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    xwininfo -id "$w" 2>/dev/null | awk '/Override Redirect State: yes/ {o = 1} /IsViewable/ {v = 1}
      END {exit !(o && v)}' && echo "$w" && return 0
  done
  return 1
}
popup_shown() { popup_window >/dev/null; }
# The menu on the screen, once drawn, as the picture $1.
menu_picture() {
  local menu
  wait_until popup_shown || fail "no menu on the screen"
  menu=$(popup_window)
  wait_until drawn "$menu" 100x100+0+0 || fail "the menu is not drawn"
  import -window "$menu" "$1" 2>/dev/null
}

e2e_talmo -nosplash
main_window

# ---- Contacts > Search for a Contact... (from the end: Exit, Select
# Language, Contacts; its third item): open in English, out of the way of
# the main window and the editor, until the translation is activated.
open_menu
xdotool key End Up Up Right Home Down Down Return
search=$(e2e_window "^Search for contacts$") || fail "the search form did not open"
xwininfo -id "$search" -tree | grep -qF '"Stop Search": (' || fail "the search form has no Stop Search"
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool windowmove "$search" $((X + WIDTH + 8)) "$Y"

# ---- Tools > Edit Language File...: every text of the program.
open_menu
menu_picture "$root/menu-english.png"
# From the end: Exit, Select Language, Contacts, View, Account, Help, Tools;
# in Tools, from its end: Clear History, Change Display Picture, Change
# Password, Your Personal Profile, Edit Language File.
xdotool key End Up Up Up Up Up Up Right End Up Up Up Up Return
wait_until grep -q "CTranslateDlg - shown with" "$log" || fail "the editor did not open"
listed=$(grep -o "CTranslateDlg - shown with [0-9]*" "$log" | tail -n 1 | awk '{print $NF}')
wait_until shown "Language editor" || fail "no editor window"
editor=$(e2e_titled "Language editor")
wait_until drawn "$editor" 120x24+0+0 || fail "the editor's menu bar is not drawn"
import -window "$editor" "$root/editor.png" 2>/dev/null
editor_file_item 3
e2e_choose_file "Save As" "$root/all.csv"
wait_until test -s "$root/all.csv" || fail "the export wrote nothing"
echo "the editor lists $listed texts"
for text in "Options..." "Edit Language File..." "Select Language" "Exit" "Dialpad" "Contacts" "Call" "Hang up" \
  "Call Settings" "General" "Privacy" "Notifications" "Sound Devices" "Hotkeys" "Connection" "Advanced" \
  "Skip >>" "Make a free test call" "First name:" "Phone numbers supplied by contact" "My Phonenr:" \
  "Enter an integer." "Skype is not signed in. Sign Skype in to read your friends?"; do
  # (texts that differ only in the case of their letters are one row)
  grep -qiF "\"$text\"," "$root/all.csv" || fail "the editor does not list \"$text\""
done
echo "Tools > Edit Language File... lists $listed texts, the main window's, its menus', the options sheet's," \
  "the wizard's, the contact forms' and the notices': ok"

# ---- A translation made with the editor: imported, saved, put into force.
printf '"%s","%s"\r\n' Dialpad Wählblock Contacts Kontakte Options... Optionen... Tools Extras \
  "%s - Options" "%s - Optionen" General Allgemein "Search for contacts" "Kontakte suchen" \
  "Stop Search" "Suche anhalten" >"$root/de.csv"
editor_file_item 4
e2e_choose_file "Open" "$root/de.csv"
# The language's name, in its field (the first of the editor).
xdotool mousemove --window "$editor" 258 50 click 1
xdotool type --delay 10 Deutsch
editor_file_item 2
e2e_choose_file "Save As" "$root/German.lang"
wait_until test -s "$root/German.lang" || fail "Save As wrote no language file"
grep -q "^LANGUAGE=Deutsch" "$root/German.lang" || fail "the language file has not the name typed"
grep -q "^TRANSLATION=Wählblock" "$root/German.lang" || fail "the language file lacks the imported translation"
# Tools > Activate Current Translation (from File, Right), at once in the main window.
xdotool mousemove --window "$editor" 20 10 click 1
wait_until popup_shown || fail "the editor's File menu did not open"
xdotool key Right Home Return
wait_until caption Wählblock || fail "the translation was not put into force"
e2e_window "^Kontakte suchen$" >/dev/null || fail "the open search form's caption did not follow the language"
xwininfo -id "$search" -tree | grep -qF '"Suche anhalten": (' || fail "the open search form's Stop Search is English"
echo "a translation imported, saved as German.lang and activated, the open search form with it: ok"

# ---- After a restart the main window is German.
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
e2e_talmo -nosplash
main_window
wait_until caption Wählblock || fail "after the restart the Dialpad tab is not translated"
caption Kontakte || fail "after the restart the Contacts tab is not translated"
caption Dialpad && fail "after the restart an English caption is left"
wait_until drawn "$main" 340x60+0+150 || fail "the main window's tabs are not drawn"
import -window "$main" "$root/main-german.png" 2>/dev/null
open_menu
menu_picture "$root/menu-german.png"
# Its items are the German ones: "Optionen..." and "Extras" are drawn where
# "Options..." and "Tools" were.
differing=$(compare -metric AE "$root/menu-english.png" "$root/menu-german.png" null: 2>&1)
[ "${differing%%.*}" -gt 100 ] 2>/dev/null || fail "the window menu is drawn as in English ($differing pixels differ)"
# Optionen... (a click on the first item): the options sheet in German too.
eval "$(xdotool getwindowgeometry --shell "$(popup_window)")"
xdotool mousemove $((X + 40)) $((Y + 16)) click 1
sheet=$(e2e_window " - Optionen$") || fail "the options sheet's caption is not translated"
e2e_window "^Allgemein$" >/dev/null || fail "the options sheet's first page is not translated"
import -window "$sheet" "$root/options-german.png" 2>/dev/null
e2e_focus "$sheet" && xdotool key Escape
wait_until gone_named " - Optionen$" || fail "Escape left the options sheet open"
# Contacts > Search for a Contact... (from the end: Exit, Select Language,
# Contacts; its third item): the search form in German.
open_menu
xdotool key End Up Up Right Home Down Down Return
search=$(e2e_window "^Kontakte suchen$") || fail "the search form's caption is not translated"
xwininfo -id "$search" -tree | grep -qF '"Suche anhalten": (' || fail "the search form's Stop Search is not translated"
import -window "$search" "$root/search-german.png" 2>/dev/null
if [ -n "${TALMO_E2E_PICTURES:-}" ]; then
  mkdir -p "$TALMO_E2E_PICTURES" && cp "$root"/*.png "$TALMO_E2E_PICTURES/"
fi
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
echo "after a restart the main window's texts are the language file's: ok"
