#!/usr/bin/env python3
# Draws the built-in skin's notification popup pictures: the popup
# background (page.png: white field, 1 px border, brand strip on top) and
# the round faces of its Answer, Hang up and Call buttons. The faces stand
# on magenta (the skin's transparent colour) with hard edges outside the
# circle; their rim is blended against the popup's white field.
# Run by hand when a picture changes: python3 draw_popup.py ../builtin (needs python3-cairo).
import math, sys
import cairo

W, H = 240, 128
FACE = 30
BRAND = (0x16, 0x3A, 0x58)
BORDER = (0xC5, 0xCE, 0xD6)
FIELD = (0xFF, 0xFF, 0xFF)
ANSWER = (0x2E, 0x9E, 0x5B)
HANGUP = (0xC0, 0x39, 0x2B)
WHITE = (0xFF, 0xFF, 0xFF)


def rgb(c):
    return tuple(v / 255 for v in c)


def background(path):
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, W, H)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(*rgb(BORDER))
    ctx.paint()
    ctx.set_source_rgb(*rgb(FIELD))
    ctx.rectangle(1, 1, W - 2, H - 2)
    ctx.fill()
    ctx.set_source_rgb(*rgb(BRAND))
    ctx.rectangle(0, 0, W, 4)
    ctx.fill()
    surface.write_to_png(path)


def handset(ctx, angle):
    # A telephone receiver across the face: a curved handle with the ear and
    # mouth cups on its inner side, turned by `angle` (0: the handle bulges
    # to the lower left, the ear cup at the top left, as when it is lifted).
    ctx.save()
    ctx.translate(FACE / 2, FACE / 2)
    ctx.rotate(angle)
    ctx.translate(2, -2)
    ctx.set_source_rgb(*rgb(WHITE))
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_width(3.4)
    r = 8.0
    ctx.arc(0, 0, r, math.radians(95), math.radians(175))
    ctx.stroke()
    for a in (85, 185):
        ctx.save()
        ctx.rotate(math.radians(a))
        # A cup: from the handle inwards, wider than the handle.
        ctx.move_to(r + 1.9, -3.0)
        ctx.line_to(r + 1.9, 3.0)
        ctx.line_to(r - 3.6, 2.2)
        ctx.line_to(r - 3.6, -2.2)
        ctx.close_path()
        ctx.restore()
        ctx.fill()
    ctx.restore()


def arrow(ctx):
    # The outgoing arrow of a call to place, at the top right of the receiver.
    ctx.set_source_rgb(*rgb(WHITE))
    ctx.set_line_width(1.6)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.move_to(16.5, 13.5)
    ctx.line_to(21.5, 8.5)
    ctx.move_to(17.5, 8.5)
    ctx.line_to(21.5, 8.5)
    ctx.line_to(21.5, 12.5)
    ctx.stroke()


def face(path, fill, angle, outgoing):
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, FACE, FACE)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(*rgb(FIELD))
    ctx.paint()
    ctx.arc(FACE / 2, FACE / 2, FACE / 2, 0, 2 * math.pi)
    ctx.set_source_rgb(*rgb(fill))
    ctx.fill()
    handset(ctx, angle)
    if outgoing:
        arrow(ctx)
    surface.flush()
    # Magenta outside the circle: no pixel there is part of the face.
    data = surface.get_data()
    stride = surface.get_stride()
    for y in range(FACE):
        for x in range(FACE):
            dx, dy = x + 0.5 - FACE / 2, y + 0.5 - FACE / 2
            if math.hypot(dx, dy) > FACE / 2 + 0.75:
                i = y * stride + x * 4
                data[i:i + 4] = bytes((0xFF, 0x00, 0xFF, 0xFF))
    surface.mark_dirty()
    surface.write_to_png(path)


folder = sys.argv[1] if len(sys.argv) > 1 else "."
background(folder + "/page.png")
face(folder + "/popup_answer.png", ANSWER, 0, False)
face(folder + "/popup_hangup.png", HANGUP, math.radians(135), False)
face(folder + "/popup_call.png", ANSWER, 0, True)
