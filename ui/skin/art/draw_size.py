#!/usr/bin/env python3
# Draws the main window's size button: two diagonal arrows in a rounded box,
# pointing out while the button is released (the window grows when pressed:
# white box, grey glyph, as the speakerphone button) and pointing in while
# it is latched (brand box, white glyph).
# Run by hand when a picture changes: python3 draw_size.py ../builtin (needs python3-cairo).
import math, sys
import cairo

W, H = 32, 28
BRAND = (0x16, 0x3A, 0x58)
BORDER = (0xC5, 0xCE, 0xD6)
FIELD = (0xFF, 0xFF, 0xFF)
GLYPH = (0x4E, 0x5D, 0x69)


def rgb(c):
    return tuple(v / 255 for v in c)


def box(ctx, fill, edge):
    r, x, y, w, h = 5, 0.5, 0.5, W - 1, H - 1
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()
    ctx.set_source_rgb(*rgb(fill))
    ctx.fill_preserve()
    ctx.set_source_rgb(*rgb(edge))
    ctx.set_line_width(1)
    ctx.stroke()


def arrow(ctx, tail, head):
    # A shaft from tail to head with an open head of two short strokes.
    (x0, y0), (x1, y1) = tail, head
    ctx.move_to(x0, y0)
    ctx.line_to(x1, y1)
    ctx.stroke()
    angle = math.atan2(y1 - y0, x1 - x0)
    for side in (-1, 1):
        a = angle + math.pi + side * math.pi / 4
        ctx.move_to(x1, y1)
        ctx.line_to(x1 + 4 * math.cos(a), y1 + 4 * math.sin(a))
        ctx.stroke()


def arrows(ctx, colour, outward):
    ctx.set_source_rgb(*rgb(colour))
    ctx.set_line_width(1.6)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    cx, cy, near, far = W / 2, H / 2, 2, 7.5
    for dx, dy in ((1, -1), (-1, 1)):
        inner = (cx + dx * near, cy + dy * near)
        outer = (cx + dx * far, cy + dy * far)
        arrow(ctx, inner, outer) if outward else arrow(ctx, outer, inner)


def draw(path, latched):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, W, H)
    ctx = cairo.Context(surface)
    box(ctx, BRAND if latched else FIELD, BRAND if latched else BORDER)
    arrows(ctx, FIELD if latched else GLYPH, not latched)
    surface.write_to_png(path)


folder = sys.argv[1] if len(sys.argv) > 1 else "."
draw(f"{folder}/main_size.png", False)
draw(f"{folder}/main_size_on.png", True)
