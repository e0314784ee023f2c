#!/usr/bin/env bash
# The invitation of a friend resumed after the logon, on a private Xvfb: a
# stored tell-a-friend name ("erin") is looked up on the local test service
# once alice is logged on; the import dialog lists the user found and asks
# (nothing is added unseen); "Next >", clicked with xdotool, sends the add
# request to the service.
#   usage: import_friend.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside import-friend "$0" "$@"

e2e_begin import-friend
e2e_peers "$service"

e2e_store_account alice "$tool"
python3 "$here/set_registry_value.py" --text "$TALMO_HOME/.config/talmo/user.registry" 'Software\Talmo\Talmo\TellAFriend' \
  Username erin || fail "the tell-a-friend name was not stored"

e2e_talmo
wait_until grep -q 'search ."erin' "$root/service.out" || fail "the tell-a-friend name was not searched"
wait_until grep -q "Import - the list of mode 4 shows 1 contact(s)" "$log" || fail "the user found was not listed"
adds() { grep -c '"dir":"in","type":5,' "$root/service.out"; }
[ "$(adds)" = 0 ] || fail "a contact was added before the user chose"
find_dialog() { dialog=$(xdotool search --onlyvisible --name "^Tell-a-Friend$" 2>/dev/null | head -n 1); [ -n "$dialog" ]; }
wait_until find_dialog || fail "the import dialog is not on the screen"
eval "$(xdotool getwindowgeometry --shell "$dialog")"
# "Next >": 212 to 116 pixels left of the right edge, 36 to 12 above the bottom.
xdotool mousemove $((X + WIDTH - 164)) $((Y + HEIGHT - 24)) click 1
added() { [ "$(adds)" -ge 1 ]; }
wait_until added || fail "Next > sent no add request"
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
echo "the tell-a-friend name was found, listed, and added on Next: ok"
