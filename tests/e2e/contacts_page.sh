#!/usr/bin/env bash
# The main window's contacts page on a private Xvfb: with alice's stored
# account the program logs on to the local test service, and the page lists
# the contacts the service keeps for alice (bob, carol, dave).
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

"$talmo" -server=127.0.0.1 -port="$udp_port" -udp >"$root/talmo.out" 2>&1 &
program=$!
pids+=("$program")
wait_until grep -q "new=LOGGED_ON" "$log" || fail "talmo did not log on"
for contact in bob carol dave; do
  wait_until grep -q "the contacts page lists $contact\$" "$log" || fail "the contacts page does not list $contact"
done
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
echo "the contacts page lists bob, carol and dave: ok"
