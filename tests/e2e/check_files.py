#!/usr/bin/env python3
"""Checks that every file the program keeps under a folder is whole and
readable, and prints what it read; exits 1 naming each file that is not.
   - a registry hive (*.registry): its header, length and CRC-32, and the
     tree of keys reads to its end;
   - a contact backup (*.vcf): every card that begins ends, and the file
     ends with a card's end (and its blank line);
   - a history or most-used list (*.dat): it opens with its version line
     and ends with a whole line;
   - an XML file (*.xml, chat history, most used, speed dial): it parses;
   - a hive set aside as damaged (*.damaged-*) is itself a fault.
   --dword FILE 'Key\\Path' NAME   prints the DWORD value (or "missing").
   usage: check_files.py FOLDER... | check_files.py --dword FILE KEY NAME"""
import os
import struct
import sys
import xml.etree.ElementTree as ElementTree
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from set_registry_value import read_key  # noqa: E402


def read_hive(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"TALMOREG":
        raise ValueError("no registry header")
    version, crc, _, length = struct.unpack_from("<IIQQ", data, 8)
    body = data[32:]
    if version != 1 or len(body) != length or zlib.crc32(body) & 0xFFFFFFFF != crc:
        raise ValueError("version, length or checksum wrong")
    root, end = read_key(body, 0)
    if end != length:
        raise ValueError("the key tree ends before the body")
    return root


def check_cards(path):
    with open(path, "rb") as f:
        text = f.read().decode("utf-8")
    begins, ends = text.count("BEGIN:VCARD\r\n"), text.count("END:VCARD\r\n")
    if begins == 0 or begins != ends or not text.rstrip("\r\n").endswith("END:VCARD"):
        raise ValueError("%d cards begin, %d end" % (begins, ends))


def check_records(path):
    with open(path, "rb") as f:
        text = f.read().decode("utf-8")
    if not text.startswith("FILEVERSION=") or not text.endswith("\n"):
        raise ValueError("no version line, or a line cut short")


def check(path):
    name = os.path.basename(path)
    if ".damaged-" in name:
        raise ValueError("set aside as damaged")
    if name.endswith(".registry"):
        read_hive(path)
    elif name.endswith(".vcf"):
        check_cards(path)
    elif name.endswith(".dat"):
        check_records(path)
    elif name.endswith(".xml"):
        ElementTree.parse(path)
    else:
        return False
    return True


def dword(path, key_path, name):
    key = read_hive(path)
    for part in key_path.encode().split(b"\\"):
        key = next((k for k in key[2] if k[0].upper() == part.upper()), None)
        if key is None:
            return "missing"
    value = next((v for v in key[1] if v[0].upper() == name.encode().upper()), None)
    return "missing" if value is None else str(struct.unpack("<I", value[2])[0])


def main():
    args = sys.argv[1:]
    if len(args) == 4 and args[0] == "--dword":
        print(dword(*args[1:]))
        return
    if not args:
        sys.exit(__doc__)
    faults, read = [], 0
    for folder in args:
        for here, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(here, name)
                try:
                    read += check(path)
                except (OSError, ValueError, UnicodeError, ElementTree.ParseError) as error:
                    faults.append("%s: %s" % (path, error))
    for fault in faults:
        print("not whole: " + fault)
    print("%d files read whole" % read)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
