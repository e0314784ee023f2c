#!/usr/bin/env python3
"""Copies a program whose built-in skin package can no longer be opened: the
end record of the zip whose directory lists talmo/skin.xml loses its mark.
   usage: break_skin.py <program> <copy>"""
import os
import re
import struct
import sys

data = bytearray(open(sys.argv[1], "rb").read())
broken = 0
for match in re.finditer(b"PK\x05\x06", data):
    end = match.start()
    if end + 22 > len(data):
        continue
    size = struct.unpack_from("<I", data, end + 12)[0]
    start = end - size
    if start < 0 or data[start:start + 4] != b"PK\x01\x02":
        continue
    if b"talmo/skin.xml" not in data[start:end]:
        continue
    data[end:end + 4] = b"XX\x05\x06"
    broken += 1
if broken != 1:
    sys.exit("found %d built-in skin packages, not one" % broken)
with open(sys.argv[2], "wb") as out:
    out.write(data)
os.chmod(sys.argv[2], 0o755)
