#!/usr/bin/env bash
# What the main window does around a call, on a private Xvfb against the
# local test service and a client site whose web configuration adds
# telephone numbers as contacts after a second of talk and changes the
# banner on each call and asks for the online contacts every 2 seconds:
#  - after the logon the start page is in front and the online contacts are
#    asked for again and again;
#  - the site's banner (a picture) is on the start page after the logon, in
#    its strip between the page and the speaker's row, asked for with
#    alice's account values;
#  - alice calls the echo number 0031000, no contact of hers: a second into
#    the call the add-contact dialog offers it, filled with the number; the
#    call asks for the banner of its number;
#  - after the call, the call list's "Add to Contacts..." on its entry opens
#    the add-contact dialog filled with the number.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: after_call.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
e2e_inside after-call "$0" "$@"

for command in Xvfb xdotool xwininfo xclip convert import pulseaudio socat; do
  command -v "$command" >/dev/null || { echo "SKIPPED: $command missing"; exit 0; }
done

e2e_begin after-call
e2e_peers "$service"
e2e_pulse "module-sine-source source_name=microphone frequency=800 rate=48000" "module-null-sink sink_name=speaker"
logged_after() { tail -n +"$(($1 + 1))" "$log" | matches -- "$2"; }
gone() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
# A screenshot of window $1 in $2 once two in a row are the same (it has painted).
steady_shot() {
  local n
  import -window "$1" "$2" 2>/dev/null
  for n in $(seq 20); do
    e2e_pause 0.2
    import -window "$1" "$root/again.png" 2>/dev/null
    [ "$(compare -metric AE "$2" "$root/again.png" null: 2>&1)" = "0" ] && { rm -f "$root/again.png"; return 0; }
    mv "$root/again.png" "$2"
  done
}

# ---- The client site on loopback (its name in the hosts file, its
# certificate from the test CA), a second service serving its pages.
client=client.talmo.example
e2e_site_name "$client"
mkdir -p "$root/site"
printf 'AUTOADDPSTNCONTACTS=1\r\nAUTOADDPSTNCONTACTSTIMEOUT=1000\r\nCHANGEBANNERONCALL=1\r\n%s\r\n' \
  'SHOWONLINECONTACTS=1' 'SHOWONLINECONTACTSINTERVAL=2000' >"$root/site/config.txt"
# The banner: a picture in a colour nothing else on the window has.
banner_colour='#7B2D8E'
convert -size 300x40 "xc:$banner_colour" "png:$root/site/banner.txt" || fail "no banner picture"
e2e_site_serve "$service" "$root/site"

e2e_store_account alice "$tool"
e2e_talmo -nosplash
id=$(e2e_window '^Talmo [0-9]') || fail "no main window"
wait_until sh -c "xwininfo -id $id | grep -q IsViewable" || fail "the main window is not mapped"
info=$(xwininfo -id "$id")
wx=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
wy=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
ww=$(awk '/Width:/ {print $2}' <<<"$info")
wh=$(awk '/Height:/ {print $2}' <<<"$info")
click() { xdotool mousemove --window "$id" "$1" "$2" click "${3:-1}"; }

# ---- The start page in front after the logon (its heading on the screen),
# the online contacts asked for again and again.
wait_until sh -c "xdotool search --onlyvisible --name '^Your Account$' >/dev/null 2>&1" ||
  fail "the start page is not shown after the logon"
asked() { [ "$(grep -c '"dir":"in","type":133,' "$root/service.out")" -ge 2 ]; }
wait_until asked || fail "the online contacts were not asked for twice"
echo "the start page after the logon, the online contacts asked for while signed in: ok"

# ---- The banner on the start page: the picture's pixels fill the strip
# between the page and the speaker's row (the 40 rows above the footer's 40
# and the status bar's 22), none of them on the page or in the footer.
banner_pixels() {  # in the $1 rows from $2 rows above the window's bottom
  import -window root "$root/banner.png" 2>/dev/null || return 1
  convert "$root/banner.png" -crop "${ww}x${1}+${wx}+$((wy + wh - $2))" +repage -fuzz 2% -fill black \
    +opaque "$banner_colour" -fill white -opaque "$banner_colour" -format '%[fx:mean*w*h]' info: 2>/dev/null
}
banner_shown() {
  local count
  count=$(banner_pixels 40 102) || return 1
  [ "${count%%.*}" -ge 11000 ]
}
wait_until grep -qs "^username=alice&language=" "$root/site/banner.requests" || fail "no banner asked for alice"
wait_until banner_shown || fail "the banner is not in its strip on the start page ($(banner_pixels 40 102) of its pixels)"
outside=$(banner_pixels 40 142)
footer=$(banner_pixels 62 62)
[ "${outside%%.*}" -eq 0 ] && [ "${footer%%.*}" -eq 0 ] ||
  fail "the banner spills over the page ($outside pixels) or the footer ($footer)"
steady_shot "$id" "$root/start-page-banner.png"
echo "the site's banner is in its strip under the start page, asked for with alice's account: ok"

# ---- A call to a number that is no contact: the add-contact offer.
click 150 90
xdotool type --delay 20 0031000
mark=$(wc -l <"$log")
e2e_press_call "$id" 0031000 || fail "the call button did not take the number"
wait_until logged_after "$mark" "MainWindow - call notification 7 " || fail "the call to 0031000 did not connect"
add=$(e2e_window "^Add a contact$" 20) || fail "no add-contact offer during the call to 0031000"
# The number field holds the number: a window of the dialog's named by its text.
filled() { xwininfo -tree -id "$add" 2>/dev/null | matches '"0031000"'; }
wait_until filled || fail "the add-contact offer does not hold 0031000"
steady_shot "$add" "$root/offer.png"
echo "a call to an unknown number offers it as a contact, filled in: ok"
wait_until grep -qs "pstnnumber=003100" "$root/site/banner.requests" || fail "the call asked for no banner of its number"
echo "the call asks for the banner of its number: ok"
e2e_focus "$add" && xdotool key Escape
wait_until gone "^Add a contact$" || fail "Escape did not close the add-contact offer"
mark=$(wc -l <"$log")
click 251 132
wait_until logged_after "$mark" "the call list's newest entry" || fail "the ended call did not reach the call list"

# ---- The call list: "Add to Contacts..." (the menu's last item) on the entry.
click 272 174
mark=$(wc -l <"$log")
e2e_act_until e2e_window_at $((wx + 100)) $((wy + 200)) -- click 100 200 3
xdotool key End Return
add=$(e2e_window "^Add a contact$" 20) || { import -window root "$root/menu.png"; fail "Add to Contacts... opened no dialog"; }
logged_after "$mark" "MainWindow - call notification 16" && fail "the dialog came from the call, not the call list"
wait_until filled || fail "the add-contact dialog from the call list does not hold 0031000"
steady_shot "$add" "$root/call-list-add.png"
echo "the call list's Add to Contacts... opens the add-contact dialog filled with the number: ok"
e2e_focus "$add" && xdotool key Escape
wait_until gone "^Add a contact$" || fail "Escape did not close the add-contact dialog"

[ -n "${TALMO_E2E_PICTURES:-}" ] && cp "$root"/*.png "$TALMO_E2E_PICTURES"/
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
echo "around a call: ok"
