#!/usr/bin/env bash
# The SMS page of an account without credit on a private Xvfb against the
# local test service: carol's balance is 0, so her text takes one message of
# 160 characters at most; 170 pasted leave 160 in the field, counted as one
# message.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: sms_limit.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
e2e_inside sms-limit "$0" "$@"

for command in Xvfb xdotool xwininfo xclip; do
  command -v "$command" >/dev/null || { echo "SKIPPED: $command missing"; exit 0; }
done

e2e_begin sms-limit
e2e_peers "$service"
e2e_store_account carol "$tool"
e2e_talmo -nosplash
wait_until grep -q "MainWindow - SMS texts of one message" "$log" || fail "carol's SMS texts are not limited"
window=$(e2e_window '^Talmo [0-9]') || fail "no main window"
wait_until sh -c "xwininfo -id $window | grep -q IsViewable" || fail "the main window is not mapped"
eval "$(xdotool getwindowgeometry --shell "$window")"
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
# The "Sms" tab, then its text field (as sms_page.sh).
for _ in 1 2 3 4 5; do
  click 230 174
  e2e_window "^Time to send:$" 6 >/dev/null && break
done
e2e_act_until -s 5 e2e_focus_at $((X + 170)) $((Y + 360)) -- click 170 360
printf '%s' "$(printf 'b%.0s' $(seq 170))" | xclip -selection clipboard -quiet >/dev/null 2>&1 &
pids+=($!)
xdotool key ctrl+a Delete ctrl+v
# The field (a window named by its text) holds the first 160.
held() { xwininfo -tree -id "$window" 2>/dev/null | grep -oE '"b+"' | awk '{print length($0) - 2}' | sort -n | tail -n 1; }
wait_until sh -c "[ \"\$(xwininfo -tree -id $window 2>/dev/null | grep -oE '\"b+\"' | awk '{print length(\$0) - 2}' | sort -n | tail -n 1)\" = 160 ]" ||
  fail "the text field holds $(held) characters, not 160"
wait_until grep -q "SMS - the counter reads 160/160, 1 message" "$log" || fail "the counter does not read 160/160"
import -window "$window" "$root/sms-limit.png" 2>/dev/null
[ -n "${TALMO_E2E_PICTURES:-}" ] && cp "$root"/*.png "$TALMO_E2E_PICTURES"/
echo "an account without credit: the SMS text stops at 160 characters, one message: ok"
kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
