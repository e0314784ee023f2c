#!/usr/bin/env bash
# The window menu's contact backup and restore, alice logged on at the test
# service, on a private Xvfb, driven with xdotool:
# - "Backup Contacts to File..." writes her three contacts (bob, carol,
#   dave) as vCard cards into the file typed in the save dialog;
# - restoring a file with a contact her list lacks offers it in a dialog;
# - an empty file opens nothing; a damaged one shows its error under
#   "File open error".
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: contact_backup.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
for command in Xvfb xdotool xwininfo dnsmasq; do
  command -v "$command" >/dev/null || { echo "SKIPPED: $command missing"; exit 0; }
done
e2e_inside contact_backup "$0" "$@"
e2e_begin contact_backup
e2e_peers "$service"
e2e_store_account alice "$tool"

# A top-level window with this exact title: its id.
shown() { e2e_titled_shown "$1"; }
gone() { e2e_titled_gone "$1"; }
results() { grep -c "MainWindow - contact file result" "$log"; }
# Opens the window menu, then Contacts and the item at position $1 in it.
menus() { grep -c "MainWindow - window menu shown" "$log"; }
contacts_item() {
  local before
  before=$(menus)
  xdotool mousemove --window "$main" 170 560 click 3
  wait_until sh -c "[ \$(grep -c 'MainWindow - window menu shown' '$log') -gt $before ]" || fail "no window menu"
  # From the end: Exit, Select Language, Contacts; Right opens it on its
  # first item.
  xdotool key End Up Up Right
  [ "$1" = 2 ] && xdotool key Down
  xdotool key Return
}

e2e_talmo -nosplash
wait_until grep -q "the contacts page lists dave" "$log" || fail "no contacts"
main=$(e2e_main_window) || fail "no main window"

# ---- Backup.
before=$(results)
contacts_item 1
e2e_choose_file "Save As" "$root/alice.vcf"
wait_until sh -c "[ \$(grep -c 'MainWindow - contact file result' '$log') -gt $before ]" || fail "the backup did not end"
grep -q "MainWindow - contact file result 3" "$log" || fail "the backup failed"
[ "$(grep -c '^BEGIN:VCARD' "$root/alice.vcf")" = 3 ] || fail "not three cards"
for name in bob carol dave; do grep -qi "$name" "$root/alice.vcf" || fail "$name is not in the backup"; done
echo "backup: alice's three contacts as vCard: ok"

# ---- Restore: the contact her list lacks is offered.
sed -e 's/bob/erin/g' -e 's/Bob/Erin/g' "$root/alice.vcf" >"$root/other.vcf"
before=$(results)
contacts_item 2
e2e_choose_file "Open" "$root/other.vcf"
wait_until grep -q "MainWindow - the restore offers erin$" "$log" || fail "the restore did not offer erin"
wait_until shown "Restore Contacts" || fail "no offer dialog"
e2e_focus "$(e2e_titled "Restore Contacts")" && xdotool key Escape
wait_until gone "Restore Contacts" || fail "the offer stays"
wait_until sh -c "[ \$(grep -c 'MainWindow - contact file result' '$log') -gt $before ]" || fail "the restore did not end"
echo "restore: the contact the list lacks is offered: ok"

# ---- An empty file opens nothing; a damaged one shows its error.
: >"$root/empty.vcf"
before=$(results)
contacts_item 2
e2e_choose_file "Open" "$root/empty.vcf"
wait_until sh -c "[ \$(grep -c 'MainWindow - contact file result' '$log') -gt $before ]" || fail "the empty restore did not end"
grep "MainWindow - contact file result" "$log" | tail -n 1 | matches "result 0$" || fail "the empty file was not taken"
shown "Restore Contacts" && fail "an empty file opened the offer"
before=$(results)
printf 'BEGIN:VCARD\r\nN:bob\r\n' >"$root/damaged.vcf"
contacts_item 2
e2e_choose_file "Open" "$root/damaged.vcf"
wait_until shown "File open error" || fail "no error for the damaged file"
e2e_focus "$(e2e_titled "File open error")" && xdotool key Return
wait_until gone "File open error" || fail "the error stays"
last_result() { grep "MainWindow - contact file result" "$log" | tail -n 1 | matches "result $1$"; }
wait_until last_result 4 || fail "the damaged file was not refused"
echo "an empty file opens nothing, a damaged one shows its error: ok"

kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
