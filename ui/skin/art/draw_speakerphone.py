#!/usr/bin/env python3
# Draws the main window's speakerphone button: a loudspeaker with its sound
# waves in a rounded box, off (white box, grey glyph, as the country
# button) and on (brand box, white glyph: the latched state).
# Run by hand when a picture changes: python3 draw_speakerphone.py ../builtin (needs python3-cairo).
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


def speaker(ctx, colour):
    ctx.set_source_rgb(*rgb(colour))
    # The magnet and the cone.
    ctx.move_to(8, 11)
    ctx.line_to(11, 11)
    ctx.line_to(15, 7.5)
    ctx.line_to(15, 20.5)
    ctx.line_to(11, 17)
    ctx.line_to(8, 17)
    ctx.close_path()
    ctx.fill()
    # Two sound waves.
    ctx.set_line_width(1.6)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    for radius in (4.5, 8):
        ctx.arc(15, 14, radius, -math.pi / 4, math.pi / 4)
        ctx.stroke()


def draw(path, on):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, W, H)
    ctx = cairo.Context(surface)
    box(ctx, BRAND if on else FIELD, BRAND if on else BORDER)
    speaker(ctx, FIELD if on else GLYPH)
    surface.write_to_png(path)


folder = sys.argv[1] if len(sys.argv) > 1 else "."
draw(f"{folder}/main_speaker.png", False)
draw(f"{folder}/main_speaker_on.png", True)
