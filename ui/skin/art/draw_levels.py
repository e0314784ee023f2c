#!/usr/bin/env python3
# Draws the marks beside the active-calls page's two level meters: a
# loudspeaker for the speaker's level and a microphone for the
# microphone's, 12 px line glyphs in the secondary text colour on a
# transparent ground.
# Run by hand when a picture changes: python3 draw_levels.py ../builtin (needs python3-cairo).
import math, sys
import cairo

W, H = 12, 12
GLYPH = (0x4E, 0x5D, 0x69)


def rgb(c):
    return tuple(v / 255 for v in c)


def speaker(ctx):
    # The magnet and the cone, then one sound wave.
    ctx.move_to(1, 4.5)
    ctx.line_to(3, 4.5)
    ctx.line_to(6, 2)
    ctx.line_to(6, 10)
    ctx.line_to(3, 7.5)
    ctx.line_to(1, 7.5)
    ctx.close_path()
    ctx.fill()
    ctx.set_line_width(1.5)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.arc(6.5, 6, 3.5, -math.pi / 4, math.pi / 4)
    ctx.stroke()


def microphone(ctx):
    # The capsule, its holder and the foot.
    ctx.set_line_width(1.5)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    r = 1.75
    ctx.new_sub_path()
    ctx.arc(6, 1 + r, r, math.pi, 2 * math.pi)
    ctx.arc(6, 6.5 - r, r, 0, math.pi)
    ctx.close_path()
    ctx.fill()
    ctx.arc(6, 5, 3.5, 0, math.pi)
    ctx.stroke()
    ctx.move_to(6, 8.5)
    ctx.line_to(6, 10.5)
    ctx.move_to(4, 11)
    ctx.line_to(8, 11)
    ctx.stroke()


def draw(path, glyph):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, W, H)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(*rgb(GLYPH))
    glyph(ctx)
    surface.write_to_png(path)


folder = sys.argv[1] if len(sys.argv) > 1 else "."
draw(f"{folder}/level_speaker.png", speaker)
draw(f"{folder}/level_microphone.png", microphone)
