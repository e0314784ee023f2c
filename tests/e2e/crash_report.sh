#!/usr/bin/env bash
# A crash of the real program on a private Xvfb against the local test
# service: the crash handler starts the crash reporter, whose problem-report
# dialog asks; "Send information" registers the crash at the service's site
# (over https, the test CA; the common site's name resolved to loopback),
# and with "Restart the application" left on the program starts again and
# logs on.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: crash_report.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
e2e_inside crash-report "$0" "$@"
e2e_begin crash-report
e2e_peers "$service"
e2e_store_account bob "$tool"

# The common site's name on loopback, its certificate from the test CA.
common=common.talmo.example
e2e_site_name "$common"
site=$root/site
mkdir -p "$site"
# The registration names an upload server; no upload account is set, so
# the upload fails and the report says so.
printf 'FTPSVR=127.0.0.1\r\nFTPDIR=crashes\r\n' >"$site/applicationcrash.txt"
e2e_site_serve "$service" "$site"

logons() { cat "$TALMO_HOME"/.local/state/talmo/*.log 2>/dev/null | grep -c "new=LOGGED_ON"; }
e2e_talmo
before=$(logons)
crashed=$program
kill -SEGV "$crashed"
box=$(e2e_window '^Problem report for Talmo$') || fail "no problem-report dialog"
# The report names the program's own functions (read by the reporter from
# the program's symbol table: the program exports none). Judged after the
# dialog is answered, so that the reporter ends either way.
report=$(find "$TALMO_HOME" -name '*.pending' | head -n 1)
named=$( [ -n "$report" ] && grep -Em 1 "talmo\((main|_Z[A-Za-z0-9_]+)\+0x[0-9a-f]+\) ?\[0x" "$report")
unnamed=$( [ -n "$report" ] && grep -m 3 "talmo(" "$report" | tr '\n' ' ')
wait "$crashed" 2>/dev/null
echo "the crash brought up the problem-report dialog: ok"
# "Send information", the default button in the lower right corner.
info=$(xwininfo -id "$box")
width=$(awk '/Width:/ {print $2}' <<<"$info")
height=$(awk '/Height:/ {print $2}' <<<"$info")
xdotool mousemove --window "$box" $((width - 74)) $((height - 24)) click 1
wait_until grep -qs "^v=2&error=Talmo%28" "$site/applicationcrash.requests" || fail "the crash was not registered"
grep -q "%40.*\.dmp&info=&dump=yes&major=" "$site/applicationcrash.requests" || fail "the registration is not whole"
echo "Send information: the crash is registered at the service's site: ok"
[ -n "$named" ] || fail "the crash report named none of the program's functions: ${unnamed:-no report}"
echo "the crash report names the program's functions: ok"
wait_until sh -c "[ \"\$(cat '$TALMO_HOME'/.local/state/talmo/*.log 2>/dev/null | grep -c new=LOGGED_ON)\" -gt $before ]" ||
  fail "the program did not start again and log on"
echo "restarted after the dialog and logged on again: ok"
# The restarted program is not a child of this script: it ends on Exit's
# signal.
restarted=$(pgrep -n -f "^$talmo .*-pid:$crashed") || fail "the restarted program is not running"
pids+=("$restarted")
kill -TERM "$restarted"
wait_until sh -c "! kill -0 $restarted 2>/dev/null" || fail "the restarted program did not end"
