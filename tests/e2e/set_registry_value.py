#!/usr/bin/env python3
"""Sets a value in a Talmo registry hive file (platform/registry's file
form), creating the file and the keys as needed: a DWORD, or with --text a
text (REG_SZ).
   usage: set_registry_value.py [--text] FILE 'Key\\Path' NAME VALUE"""
import os
import struct
import sys
import zlib

REG_SZ = 1
REG_DWORD = 4


def read_key(body, at):
    (length,) = struct.unpack_from("<I", body, at)
    at += 4
    name = body[at:at + length]
    at += length
    (count,) = struct.unpack_from("<I", body, at)
    at += 4
    values = []
    for _ in range(count):
        (length,) = struct.unpack_from("<I", body, at)
        at += 4
        value_name = body[at:at + length]
        at += length
        value_type, data_length = struct.unpack_from("<II", body, at)
        at += 8
        values.append([value_name, value_type, body[at:at + data_length]])
        at += data_length
    (count,) = struct.unpack_from("<I", body, at)
    at += 4
    keys = []
    for _ in range(count):
        key, at = read_key(body, at)
        keys.append(key)
    return [name, values, keys], at


def write_key(key):
    name, values, keys = key
    out = struct.pack("<I", len(name)) + name + struct.pack("<I", len(values))
    for value_name, value_type, data in sorted(values, key=lambda v: v[0].upper()):
        out += struct.pack("<I", len(value_name)) + value_name + struct.pack("<II", value_type, len(data)) + data
    out += struct.pack("<I", len(keys))
    for sub in sorted(keys, key=lambda k: k[0].upper()):
        out += write_key(sub)
    return out


def main():
    args = sys.argv[1:]
    text = bool(args) and args[0] == "--text"
    if text:
        args = args[1:]
    if len(args) != 4:
        sys.exit(__doc__)
    path, key_path, name = args[0], args[1], args[2].encode()
    if text:
        value_type, value_data = REG_SZ, args[3].encode() + b"\0"
    else:
        value_type, value_data = REG_DWORD, struct.pack("<I", int(args[3]))
    root = [b"", [], []]
    if os.path.exists(path):
        with open(path, "rb") as f:
            data = f.read()
        if data[:8] != b"TALMOREG":
            sys.exit("not a registry file: " + path)
        root, _ = read_key(data[32:], 0)
    key = root
    for part in key_path.encode().split(b"\\"):
        found = next((k for k in key[2] if k[0].upper() == part.upper()), None)
        if found is None:
            found = [part, [], []]
            key[2].append(found)
        key = found
    key[1] = [v for v in key[1] if v[0].upper() != name.upper()]
    key[1].append([name, value_type, value_data])
    body = write_key(root)
    header = b"TALMOREG" + struct.pack("<IIQQ", 1, zlib.crc32(body) & 0xFFFFFFFF,
                                       int.from_bytes(os.urandom(8), "little"), len(body))
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    with open(path + ".tmp", "wb") as f:
        f.write(header + body)
    os.chmod(path + ".tmp", 0o600)
    os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
