#!/usr/bin/env bash
# An approval request in the main window on a private Xvfb against the
# local test service: frank added hugo and waits; when hugo signs in, the
# "Approval request" comes up over the window, and Yes approves
# frank at the service; only then does frank get his item on the contacts
# page. Then alice in the program: dave (talmo-tool) adds her, she is asked
# at once, answers Yes, and dave sees her presence.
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

# alice (the program, in a profile of her own) is logged on when dave adds
# her; she is asked at once, and dave sees her presence only after her Yes.
export TALMO_HOME=$root/alice
mkdir -p "$TALMO_HOME"
log="$TALMO_HOME/.local/state/talmo/talmo[0].log"
e2e_store_account alice "$tool"
e2e_talmo
printf 'dave-test\n' >"$root/dave.pw"
chmod 600 "$root/dave.pw"
mkdir -p "$root/dave"
TALMO_HOME=$root/dave env -u DISPLAY "$tool" session --dns 127.0.0.1:53 --user dave --password-file "$root/dave.pw" \
  --server "127.0.0.1:$udp_port" --method udp --add alice --wait-presence alice >"$root/dave.out" 2>&1 &
dave=$!
pids+=("$dave")
box=$(e2e_window "^Approval request$") || fail "dave's request was not asked"
wait_until grep -q "added alice" "$root/dave.out" || fail "dave's list did not take alice"
! grep -q "presence:" "$root/dave.out" || fail "dave saw alice's presence before she approved"
xdotool mousemove --window "$box" 229 200 click 1
wait_until grep -q "MainWindow - dave asks to be approved: approved" "$log" || fail "Yes did not approve dave"
wait "$dave" || fail "dave did not see alice's presence: $(tail -n 3 "$root/dave.out")"
grep -q "presence: alice online" "$root/dave.out" || fail "dave's session did not report alice's presence"
echo "approval requests: asked over the main window, Yes approved at the service, the one who asked sees the presence: ok"

kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
