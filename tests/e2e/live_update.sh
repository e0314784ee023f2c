#!/usr/bin/env bash
# The live update in the real program: started with the switch DoLiveUpdate
# from a folder of its own, it fetches the version page, the signed manifest
# and the update files from the test service's site over https (the test
# CA; the service's client site name resolved to loopback), replaces an
# outdated language file (zipped), adds a new file (plain), leaves an
# obsolete one, keeps the old copy, counts down and starts itself again.
# Runs in a network and mount namespace of its own, as main_window.sh.
#   usage: live_update.sh <talmo> <talmo-testservice>
set -uo pipefail
talmo=$1
service=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
e2e_inside live_update "$0" "$@"
e2e_begin live_update
e2e_peers "$service"

# The client site's name on loopback, its certificate from the test CA.
client=client.talmo.example
e2e_site_name "$client"

# The site: the version page, the files and the manifest signed with a key
# of this run, whose public half the profile names.
site=$root/site
mkdir -p "$site/update" "$root/staging"
printf 'FILEVERSION=1\nLANGVERSION=2\n' >"$root/staging/en.lang"
(cd "$root/staging" && zip -q -X "$site/en.lang.zip" en.lang) || fail "no zip"
printf 'notes of the new version\n' >"$site/notes.txt"
printf 'DIRECTORY=update\nen.lang=2\nnotes.txt=1.0.0.0\nDELETE1=old.txt\n' >"$site/latestversion.txt"
# Each manifest line: SHA-256, size, the version offered, name.
for entry in en.lang:2 notes.txt:1.0.0.0; do
  name=${entry%%:*}
  file=$root/staging/$name
  [ -f "$file" ] || file=$site/$name
  printf '%s %s %s %s\n' "$(sha256sum "$file" | cut -d' ' -f1)" "$(stat -c %s "$file")" "${entry#*:}" "$name"
done >"$site/update.manifest"
openssl genpkey -algorithm ed25519 -out "$root/update.key" 2>/dev/null || fail "no update key"
openssl pkeyutl -sign -inkey "$root/update.key" -rawin -in "$site/update.manifest" | xxd -p | tr -d '\n' \
  >"$site/update.manifest.sig" || fail "the manifest could not be signed"
public=$(openssl pkey -in "$root/update.key" -pubout -outform DER | tail -c 32 | xxd -p | tr -d '\n')
python3 "$here/set_registry_value.py" --text "$TALMO_HOME/.config/talmo/user.registry" 'Software\Talmo\Talmo\Settings' \
  UpdatePublicKey "$public" || fail "the update key could not be set"

e2e_site_serve "$service" "$site"

# The installation: the program, an outdated language file, an obsolete file.
install=$root/install
mkdir -p "$install"
cp "$talmo" "$install/talmo" || fail "the program could not be copied"
printf 'FILEVERSION=1\nLANGVERSION=1\n' >"$install/en.lang"
printf 'obsolete\n' >"$install/old.txt"

"$install/talmo" -DoLiveUpdate:3 -nosplash >"$root/talmo.out" 2>&1 &
program=$!
pids+=("$program")
logs() { cat "$TALMO_HOME"/.local/state/talmo/*.log 2>/dev/null; }
wait_until sh -c "cat '$TALMO_HOME'/.local/state/talmo/*.log 2>/dev/null | grep -q 'RunLiveUpdate - update mode 1, reason 3'" ||
  fail "the live update did not open"
wait_until sh -c "cat '$TALMO_HOME'/.local/state/talmo/*.log 2>/dev/null | grep -q 'will restart in 10 seconds'" ||
  fail "the update was not installed"
grep -q 'LANGVERSION=2' "$install/en.lang" || fail "the language file was not replaced"
grep -q 'LANGVERSION=1' "$install/en.lang.old" || fail "the old copy was not kept"
grep -q 'new version' "$install/notes.txt" || fail "the new file is not there"
grep -q obsolete "$install/old.txt" || fail "the obsolete file was touched"
grep -q 'ir=3' "$site/latestversion.requests" || fail "the version page did not hear the reason"
echo "installed: replaced, added, old copy kept, obsolete left: ok"
wait_until sh -c "cat '$TALMO_HOME'/.local/state/talmo/*.log 2>/dev/null | grep -q 'will restart in 1 seconds'" ||
  fail "the countdown did not reach 1"
echo "counted down to 1: ok"
wait "$program"
echo "the first instance ended (status $?)"
wait_until sh -c "[ \$(cat '$TALMO_HOME'/.local/state/talmo/*.log 2>/dev/null | grep -c 'Framework started') -ge 2 ]" ||
  fail "the program did not start again"
logs | grep 'Framework started' | tail -n 1
# The instance the update started is this run's to end.
for proc in /proc/[0-9]*; do
  [ "$(readlink "$proc/exe" 2>/dev/null)" = "$install/talmo" ] && pids+=("${proc#/proc/}")
done
echo "restarted: the new instance logs its version: ok"
