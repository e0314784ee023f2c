#!/usr/bin/env bash
# The splash of the program's own start-up on a private Xvfb: while the main
# window is built the shaped start-up picture shows, and it goes once the
# window is built (or its time is up), the main window staying; with
# -nosplash none shows. With a skin of another maker (tests/ui/skin/
# every_element, chosen in the profile, -editskin) the splash is that skin's
# picture, the hidden owner window holds the main window, and the skin's
# credit and free-days texts show the account's figures.
#   usage: splash.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside splash "$0" "$@"

e2e_begin splash
e2e_peers "$service"
e2e_store_account bob "$tool"

# The viewable top-level window named exactly "Splasher", if any.
splash_id() {
  xwininfo -root -children 2>/dev/null | awk '/"Splasher"/ {print $1; exit}'
}
splash_viewable() {
  local id
  id=$(splash_id)
  [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | matches IsViewable
}

"$talmo" -server=127.0.0.1 -port="$udp_port" -udp >"$root/talmo.out" 2>&1 &
program=$!
pids+=("$program")
wait_until splash_viewable || fail "no splash at the start"
shape=$(xwininfo -shape -id "$(splash_id)")
echo "$shape" | matches "No window shape defined" && fail "the splash is not shaped"
echo "$shape" | matches "Window shape extents:" || fail "the splash shows no shape: $shape"
echo "the start-up splash shows, shaped: ok"
splash_gone() { ! splash_viewable; }
logged_after() { tail -n +"$(($1 + 1))" "$log" | matches -F -- "$2"; }
wait_until splash_gone || fail "the splash stays"
kill -0 "$program" 2>/dev/null || fail "talmo ended with the splash"
e2e_window "^Talmo " >/dev/null || fail "no main window after the splash"
wait_until grep -qs "new=LOGGED_ON" "$log" || fail "talmo did not log on"
echo "the splash went, the main window stays: ok"
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"

# ---- A skin of another maker, chosen in the profile for a skin-editing run.
skin=$(cd "$here/../ui/skin/every_element" && pwd)
registry="$TALMO_HOME/.config/talmo/user.registry"
python3 "$here/set_registry_value.py" "$registry" 'Software\Talmo\Talmo\Skins' Version 2 &&
  python3 "$here/set_registry_value.py" "$registry" 'Software\Talmo\Talmo\ActiveSkin' iSkinSource 2 &&
  python3 "$here/set_registry_value.py" --text "$registry" 'Software\Talmo\Talmo\ActiveSkin' sSkinSource "$skin" ||
  fail "the skin could not be chosen"
mark=$(wc -l <"$log")
"$talmo" -server=127.0.0.1 -port="$udp_port" -udp -editskin >"$root/skin.out" 2>&1 &
program=$!
pids+=("$program")
wait_until splash_viewable || fail "no splash with the chosen skin"
size=$(xwininfo -id "$(splash_id)" | awk '/^  Width:/ {w = $2} /^  Height:/ {h = $2} END {print w "x" h}')
[ "$size" = 160x80 ] || fail "the splash is $size, not the chosen skin's 160x80 picture"
import -window "$(splash_id)" "$root/skin-splash.png" 2>/dev/null
echo "the splash shows the chosen skin's picture ($size): ok"
main=$(e2e_window "^Talmo ") || fail "no main window with the chosen skin"
# Once built the window hides the splash; its time (2.5 s) may come first
# on a slow machine, and then the window has nothing to hide.
wait_until splash_gone || fail "the splash stays over the main window"
hidden=$(tail -n +"$((mark + 1))" "$log" | grep -c "MainWindow - the window is built: the splash is hidden")
echo "the splash is gone when the main window shows (hidden by the window: $hidden): ok"
# The hidden owner window of the application is there, never shown.
owner=$(xwininfo -root -children | awk '/"Quennix"/ {print $1; exit}')
[ -n "$owner" ] || fail "no owner window"
xwininfo -id "$owner" | matches IsViewable && fail "the owner window is shown"
echo "the owner window exists, hidden: ok"
wait_until logged_after "$mark" "new=LOGGED_ON" || fail "talmo did not log on with the chosen skin"
wait_until logged_after "$mark" "MainWindow - the credits text shows: Credits: €5.00" ||
  fail "the skin's credits text shows no credit"
wait_until logged_after "$mark" "MainWindow - the free-days text shows: Freedays: 0" ||
  fail "the skin's free-days text shows no free days"
# Both on the screen, where the skin puts them: 150 x 20 at left 52, top 8 and 28.
child_geometry() {
  xwininfo -tree -id "$main" 2>/dev/null | awk -v name="\"$1\"" 'index($0, name) {print $(NF - 1); exit}'
}
viewable_child() {
  local id
  id=$(xwininfo -tree -id "$main" 2>/dev/null | awk -v name="\"$1\"" 'index($0, name) {print $1; exit}')
  [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | matches IsViewable
}
wait_until viewable_child "Credits: €5.00" || fail "the credits text is not on the screen"
wait_until viewable_child "Freedays: 0" || fail "the free-days text is not on the screen"
[ "$(child_geometry "Credits: €5.00")" = 150x20+52+8 ] ||
  fail "the credits text is at $(child_geometry "Credits: €5.00"), not where the skin puts it"
[ "$(child_geometry "Freedays: 0")" = 150x20+52+28 ] ||
  fail "the free-days text is at $(child_geometry "Freedays: 0"), not where the skin puts it"
# The controls the skin names beyond what the window registers are made,
# placed as it says: its check box and radio button, for two.
wait_until viewable_child "A check box" || fail "the skin's check box is not on the screen"
[ "$(child_geometry "A check box")" = 160x20+12+228 ] ||
  fail "the skin's check box is at $(child_geometry "A check box")"
wait_until viewable_child "A radio button" || fail "the skin's radio button is not on the screen"
echo "the controls the skin names are made where it puts them: ok"
import -window "$main" "$root/skin-main.png" 2>/dev/null
[ -n "${TALMO_E2E_PICTURES:-}" ] && cp "$root/skin-splash.png" "$root/skin-main.png" "$TALMO_E2E_PICTURES/"
echo "the chosen skin's credit and free-days texts show bob's figures: ok"
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"

# -nosplash: the main window without a splash.
"$talmo" -server=127.0.0.1 -port="$udp_port" -udp -nosplash >"$root/nosplash.out" 2>&1 &
program=$!
pids+=("$program")
e2e_window "^Talmo " >/dev/null || fail "no main window with -nosplash"
xwininfo -root -children | matches '"Splasher"' && fail "a splash with -nosplash"
echo "-nosplash: no splash: ok"
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
