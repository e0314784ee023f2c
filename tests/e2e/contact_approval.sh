#!/usr/bin/env bash
# An approval request in the main window on a private Xvfb against the
# local test service: frank added hugo and waits; when hugo signs in, the
# "Approval request" comes up over the window, and Yes approves
# frank at the service; only then does frank get his item on the contacts
# page.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: contact_approval.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/display.sh"
e2e_inside contact-approval "$0" "$@"

e2e_begin contact-approval
e2e_peers "$service"
e2e_store_account hugo "$tool"

e2e_talmo
box=$(e2e_window "^Approval request$") || fail "frank's request was not asked"
# Until the user decides, frank has no item on the contacts page.
grep -q "the contacts page lists frank" "$log" && fail "frank was listed before he was approved"
[ -n "${TALMO_E2E_SHOTS:-}" ] && import -window root "$TALMO_E2E_SHOTS/approval.png" 2>/dev/null
# A click on "Yes" (in the dialog, 229,200 from its corner).
xdotool mousemove --window "$box" 229 200 click 1
wait_until grep -q "MainWindow - frank asks to be approved: approved" "$log" || fail "Yes did not approve frank"
wait_until grep -q '"dir":"in","type":7,.*"user":"hugo"' "$root/service.out" || fail "the service saw no approval"
wait_until grep -q "MainWindow - the contacts page lists frank$" "$log" || fail "the approved frank was not listed"
echo "an approval request: asked over the main window, Yes approved at the service and listed: ok"

kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
