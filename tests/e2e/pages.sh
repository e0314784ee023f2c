#!/usr/bin/env bash
# The start page and the call list on a private Xvfb: logged on as alice,
# the start page shows her 3 contacts and her credit from the test service,
# and the call list shows her history file newest first; when the service
# ends the session (alice logs on elsewhere), the list is empty and the
# history file is as it was.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: pages.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
e2e_inside pages "$0" "$@"
e2e_begin pages
e2e_peers "$service"
e2e_store_account alice "$tool"

data="$TALMO_HOME/.local/share/talmo"
mkdir -p "$data"
cp "$here/../chat/fixtures/History_alice.dat" "$data/History_alice.dat"
before=$(sha256sum <"$data/History_alice.dat")

e2e_talmo
wait_until grep -q "the start page shows: You have a total of 3 contacts" "$log" ||
  fail "the start page does not count alice's 3 contacts"
# alice's 12.50 in the service's configuration.
wait_until grep -qE "the start page shows: Your account credit is: .*12[.,]50" "$log" ||
  fail "the start page does not show alice's credit"
echo "the start page shows alice's 3 contacts and her credit: ok"

wait_until grep -q "the call list lists 11 entries" "$log" || fail "the call list does not list the history file"
times=$(sed -n 's/.*the call list lists 11 entries: //p' "$log" | head -n 1)
sorted=$(tr ',' '\n' <<<"$times" | sort -rn | paste -sd, -)
[ "$times" = "$sorted" ] || fail "the call list is not newest first: $times"
echo "after log-on the call list shows the history newest first: ok"

# alice logs on elsewhere: the service ends this session.
env -u DISPLAY "$tool" session --dns 127.0.0.1:53 --user alice --password-file "$root/alice.pw" \
  --server "127.0.0.1:$udp_port" --method udp >"$root/elsewhere.out" 2>&1 || fail "the second logon failed"
wait_until grep -q "the call list lists 0 entries" "$log" || fail "the call list was not emptied at log-off"
[ "$(sha256sum <"$data/History_alice.dat")" = "$before" ] || fail "the history file changed"
echo "after log-off the call list is empty and the history file unchanged: ok"

kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
[ "$(sha256sum <"$data/History_alice.dat")" = "$before" ] || fail "the history file changed at the end"
