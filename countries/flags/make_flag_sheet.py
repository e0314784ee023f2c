#!/usr/bin/env python3
"""Draws the flag sheet: a PNG of 432 x 297 pixels (8-bit RGBA) in cells of
16 x 11, one flag per two-letter code (column first letter - 'a', row second
letter - 'a'), from a short description per flag. Cells without a flag stay
transparent. Standard library only (the PNG is written through zlib).

usage: make_flag_sheet.py <flags.txt> <out.png>

A description line: "<code> <shape>[; <shape>]...", shapes drawn in order.
Colours are six hex digits or one of the names in COLOURS.
  h C1 C2 ...          horizontal stripes (a colour written C*2 counts twice)
  v C1 C2 ...          vertical stripes (likewise)
  nordic C [C2]        a cross towards the hoist (C2: a narrower one inside)
  cross C [C2]         a centred cross (C2: a narrower one inside)
  saltire C            a diagonal cross
  tri C [DEPTH]        a triangle at the hoist, DEPTH pixels deep (default 7)
  diag C1 C2           the cell split from bottom left to top right
  disc C R [X Y]       a disc of radius R (centre default 8,5.5 - 0.5)
  box C X Y W H        a rectangle
  star C X Y           a small five-pixel star
  border C             a one-pixel frame
  union                the union flag in an 8 x 6 canton (the ensigns)
  unknown              the unknown flag's question mark
"""
import math
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 432, 297
CELL_W, CELL_H = 16, 11

COLOURS = {
    'r': 'd52b1e', 'dr': 'a51931', 'w': 'ffffff', 'k': '000000', 'b': '0033a0', 'n': '012169',
    'lb': '6cace4', 'sb': '0072ce', 'g': '009a44', 'dg': '006233', 'y': 'fcd116', 'gold': 'f1bf00',
    'o': 'ff8200', 'm': '8d1b3d', 'grey': '9ea2a2',
}


def colour(name):
    text = COLOURS.get(name, name)
    if len(text) != 6:
        raise ValueError('bad colour: ' + name)
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16), 255)


class Cell:
    def __init__(self):
        self.px = [[(0, 0, 0, 0)] * CELL_W for _ in range(CELL_H)]

    def put(self, x, y, c):
        if 0 <= x < CELL_W and 0 <= y < CELL_H:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        for y in range(max(y0, 0), min(y1, CELL_H)):
            for x in range(max(x0, 0), min(x1, CELL_W)):
                self.px[y][x] = c


def weighted(args):
    out = []
    for a in args:
        name, _, times = a.partition('*')
        out += [colour(name)] * (int(times) if times else 1)
    return out


def stripes(cell, args, horizontal):
    cols = weighted(args)
    n, size = len(cols), (CELL_H if horizontal else CELL_W)
    for i, c in enumerate(cols):
        a, b = round(i * size / n), round((i + 1) * size / n)
        if horizontal:
            cell.fill(0, a, CELL_W, b, c)
        else:
            cell.fill(a, 0, b, CELL_H, c)


def cross(cell, args, cx):
    outer = colour(args[0])
    cell.fill(cx - 1, 0, cx + 2, CELL_H, outer)
    cell.fill(0, 4, CELL_W, 7, outer)
    if len(args) > 1:
        inner = colour(args[1])
        cell.fill(cx, 0, cx + 1, CELL_H, inner)
        cell.fill(0, 5, CELL_W, 6, inner)


def saltire(cell, args):
    c = colour(args[0])
    for x in range(CELL_W):
        y = x * (CELL_H - 1) / (CELL_W - 1)
        for yy in {math.floor(y), math.ceil(y)}:
            cell.put(x, yy, c)
            cell.put(x, CELL_H - 1 - yy, c)


def triangle(cell, args):
    c = colour(args[0])
    depth = int(args[1]) if len(args) > 1 else 7
    for y in range(CELL_H):
        reach = depth * (1 - abs(y - (CELL_H - 1) / 2) / ((CELL_H - 1) / 2 + 0.5))
        cell.fill(0, y, int(round(reach)) + (1 if y == CELL_H // 2 else 0), y + 1, c)


def diagonal(cell, args):
    a, b = colour(args[0]), colour(args[1])
    for y in range(CELL_H):
        for x in range(CELL_W):
            cell.put(x, y, a if x * CELL_H + y * CELL_W < CELL_W * CELL_H else b)


def disc(cell, args):
    c, r = colour(args[0]), float(args[1])
    cx = float(args[2]) if len(args) > 3 else 7.5
    cy = float(args[3]) if len(args) > 3 else 5.0
    for y in range(CELL_H):
        for x in range(CELL_W):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r + 0.25:
                cell.put(x, y, c)


def star(cell, args):
    c, x, y = colour(args[0]), int(args[1]), int(args[2])
    for dx, dy in ((0, 0), (-1, 0), (1, 0), (0, -1), (-1, 1), (1, 1)):
        cell.put(x + dx, y + dy, c)


def union(cell):
    n, w, r = colour('n'), colour('w'), colour('r')
    cell.fill(0, 0, 8, 6, n)
    for x in range(8):
        y = round(x * 5 / 7)
        cell.put(x, y, w)
        cell.put(x, 5 - y, w)
    cell.fill(3, 0, 5, 6, w)
    cell.fill(0, 2, 8, 4, w)
    cell.fill(3, 0, 5, 6, r)
    cell.fill(0, 2, 8, 4, r)
    cell.fill(3, 0, 4, 6, r)


def unknown(cell, _):
    grey, dark = colour('e6e6e6'), colour('707070')
    cell.fill(0, 0, CELL_W, CELL_H, grey)
    for x in range(CELL_W):
        cell.put(x, 0, dark)
        cell.put(x, CELL_H - 1, dark)
    for y in range(CELL_H):
        cell.put(0, y, dark)
        cell.put(CELL_W - 1, y, dark)
    for x, y in ((6, 2), (7, 2), (8, 2), (9, 3), (9, 4), (8, 5), (7, 5), (7, 6), (7, 8)):
        cell.put(x, y, dark)


def draw(cell, shape):
    words = shape.split()
    op, args = words[0], words[1:]
    if op == 'h':
        stripes(cell, args, True)
    elif op == 'v':
        stripes(cell, args, False)
    elif op == 'nordic':
        cross(cell, args, 5)
    elif op == 'cross':
        cross(cell, args, 7)
    elif op == 'saltire':
        saltire(cell, args)
    elif op == 'tri':
        triangle(cell, args)
    elif op == 'diag':
        diagonal(cell, args)
    elif op == 'disc':
        disc(cell, args)
    elif op == 'box':
        x, y, w, h = (int(a) for a in args[1:5])
        cell.fill(x, y, x + w, y + h, colour(args[0]))
    elif op == 'star':
        star(cell, args)
    elif op == 'border':
        c = colour(args[0])
        for x in range(CELL_W):
            cell.put(x, 0, c)
            cell.put(x, CELL_H - 1, c)
        for y in range(CELL_H):
            cell.put(0, y, c)
            cell.put(CELL_W - 1, y, c)
    elif op == 'union':
        union(cell)
    elif op == 'unknown':
        unknown(cell, args)
    else:
        raise ValueError('unknown shape: ' + op)


def read_flags(path):
    flags = {}
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            code, _, rest = line.partition(' ')
            if len(code) != 2 or not code.isalpha() or not code.islower() or code in flags:
                raise ValueError('%s:%d: bad or repeated code %r' % (path, number, code))
            cell = Cell()
            try:
                for shape in rest.split(';'):
                    if shape.strip():
                        draw(cell, shape)
            except (ValueError, IndexError) as error:
                raise ValueError('%s:%d: %s' % (path, number, error))
            flags[code] = cell
    return flags


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)
    raw = b''.join(b'\0' + bytes(v for px in row for v in px) for row in rows)
    header = struct.pack('>IIBBBBB', WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9)) +
            chunk(b'IEND', b''))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    flags = read_flags(sys.argv[1])
    if 'zz' not in flags:
        sys.exit('the unknown flag "zz" is missing')
    rows = [[(0, 0, 0, 0)] * WIDTH for _ in range(HEIGHT)]
    for code, cell in flags.items():
        x0, y0 = (ord(code[0]) - ord('a')) * CELL_W, (ord(code[1]) - ord('a')) * CELL_H
        for y in range(CELL_H):
            rows[y0 + y][x0:x0 + CELL_W] = cell.px[y]
    data = png(rows)
    tmp = sys.argv[2] + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(data)
    os.replace(tmp, sys.argv[2])


if __name__ == '__main__':
    main()
