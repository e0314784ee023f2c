#!/usr/bin/env bash
# Display pictures between two clients: bob (talmo-tool, the program's own
# composition) makes a picture his own and tells the service its byte sum;
# alice's program learns it from bob's presence, opens a display-picture
# session to bob and takes the picture over the peer-to-peer file transfer
# into its picture cache, which bob's contact tile shows. A picture of
# 51,200 bytes is refused and leaves nothing; one of 51,199 bytes is kept.
# A picture missing from the cache of a contact listed at logon is fetched.
# Runs in a network and mount namespace of its own, as suspend.sh.
#   usage: display_pictures.sh <talmo> <talmo-tool> <talmo-testservice>
set -uo pipefail
talmo=$1
tool=$2
service=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
e2e_inside display_pictures "$0" "$@"
e2e_begin display_pictures
e2e_peers "$service"
e2e_store_account alice "$tool"
printf 'bob-test\n' >"$root/bob.pw"
chmod 600 "$root/bob.pw"

# PNG pictures of 96 x 96 pixels in one colour, stored uncompressed, padded
# with a text chunk to exactly the size asked for.
make_png() {
  python3 - "$1" "$2" "$3" <<'PY'
import struct, sys, zlib
path, size, colour = sys.argv[1], int(sys.argv[2]), bytes.fromhex(sys.argv[3])
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + colour * 96 for _ in range(96))
head = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 96, 96, 8, 2, 0, 0, 0))
body = chunk(b"IDAT", zlib.compress(rows, 0))
tail = chunk(b"IEND", b"")
pad = size - len(head) - len(body) - len(tail) - 12 - len(b"Comment\0")
assert pad >= 0
png = head + body + chunk(b"tEXt", b"Comment\0" + b"x" * pad) + tail
assert len(png) == size
open(path, "wb").write(png)
PY
}
make_png "$root/toobig.png" 51200 00c000 || fail "no picture of 51,200 bytes"
make_png "$root/bob.png" 51199 ff00ff || fail "no picture of 51,199 bytes"

e2e_talmo -nosplash
wait_until grep -q "the contacts page lists bob\$" "$log" || fail "the contacts page does not list bob"
cache=$(dirname "$log")
picture_file() { find "$TALMO_HOME" -path '*/Display Pictures/bob.png' -print -quit; }

# bob as the second client: the picture becomes his own and he serves it to one session.
bob() {
  TALMO_HOME=$root/bob env -u DISPLAY "$tool" session --dns 127.0.0.1:53 --user bob \
    --password-file "$root/bob.pw" --server "127.0.0.1:$udp_port" --method udp --picture "$1" \
    --serve-picture 1 >"$root/$2.out" 2>"$root/$2.err"
}
fetched() { [ "$(grep -c "MainWindow - the picture of bob is fetched" "$log")" -ge "$1" ]; }

# ---- 51,200 bytes: alice refuses the offer; nothing stays.
bob "$root/toobig.png" bob-toobig || fail "bob's first session: $?"
grep -qF "picture served to 1 session(s)" "$root/bob-toobig.out" || fail "bob served no session"
wait_until fetched 1 || fail "alice did not fetch bob's picture"
[ -z "$(picture_file)" ] || fail "a picture of 51,200 bytes was kept"
grep -q "the picture of bob arrived" "$log" && fail "a refused picture was announced"
echo "a picture of 51,200 bytes is refused: ok"

# ---- 51,199 bytes: taken, kept, announced, on bob's tile.
bob "$root/bob.png" bob-taken || fail "bob's second session: $?"
grep -qF "picture served to 1 session(s)" "$root/bob-taken.out" || fail "bob served no session"
wait_until fetched 2 || fail "alice did not fetch bob's new picture"
wait_until grep -q "MainWindow - the picture of bob arrived" "$log" || fail "alice was not told of bob's picture"
stored=$(picture_file)
[ -n "$stored" ] || fail "alice keeps no picture of bob"
cmp -s "$stored" "$root/bob.png" || fail "alice's picture of bob is not bob's picture"
[ "$(stat -c %a "$(dirname "$stored")")" = 700 ] || fail "the picture cache is not private"
echo "a picture of 51,199 bytes reaches alice's picture cache: ok"

# ---- bob's tile in alice's contact list shows it: the Contacts tab, the
# group opened, bob's row opened to its tile, whose picture is bob's (a 48 x
# 48 square of his magenta).
find_window() { window=$(xdotool search --onlyvisible --name "^Talmo " 2>/dev/null | head -n 1); [ -n "$window" ]; }
wait_until find_window || fail "no main window"
eval "$(xdotool getwindowgeometry --shell "$window")"
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
magenta_in_window() {
  import -window root "$root/screen.png" 2>/dev/null || return 1
  convert "$root/screen.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage -fill black +opaque '#ff00ff' \
    -fill white -opaque '#ff00ff' -format '%[fx:round(mean*w*h)]' info:
}
tile_shows_picture() { [ "$(magenta_in_window)" -ge 2000 ]; }
tile_shows_picture && fail "magenta before bob's tile was opened"
click 67 172                                 # the Contacts tab
click 40 196                                 # the group's header opens it
xdotool mousemove $((X + 200)) $((Y + 500))  # away: no tooltip over bob's row
click 250 214                                # bob's row opens its tile
wait_until tile_shows_picture || fail "bob's tile does not show his picture ($(magenta_in_window) pixels)"
[ -n "${TALMO_E2E_SHOTS:-}" ] && cp "$root/screen.png" "$TALMO_E2E_SHOTS/display_pictures.png"
echo "bob's tile in alice's contact list shows his picture: ok"

kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"

# ---- bob is signed on with his picture before alice starts, and alice's
# cache has lost it: listed at her logon, it is fetched at once.
rm -f "$stored"
bob "$root/bob.png" bob-logon &
bob_pid=$!
pids+=("$bob_pid")
wait_until grep -qF "serving the picture" "$root/bob-logon.out" || fail "bob did not sign on with his picture"
e2e_talmo -nosplash
wait "$bob_pid" || fail "bob's third session: $? ($(tail -n 2 "$root/bob-logon.out"))"
grep -qF "picture served to 1 session(s)" "$root/bob-logon.out" || fail "bob served no session at alice's logon"
have_bobs_picture() { local file; file=$(picture_file) && [ -n "$file" ] && cmp -s "$file" "$root/bob.png"; }
wait_until have_bobs_picture || fail "alice did not fetch bob's missing picture at her logon"
echo "a picture missing from the cache is fetched at logon: ok"

kill -TERM "$program"
wait "$program" || fail "talmo ended with status $?"
echo "display pictures: ok"
