#!/usr/bin/env python3
"""The opacity of a translucent popup of the program on the X display ($DISPLAY).

  window_alpha.py   prints "watching", waits for a viewable top-level window of
                    32-bit pixels (one whose alpha a compositing manager shows)
                    and reads the alpha of its top middle pixel while the window
                    is on the screen: "alpha A at Y" for each new alpha (Y the
                    window's top on the screen), then "opaque" once it is 255,
                    "gone" when the window went first, or "none" after 90 s
"""
import ctypes
import sys
import time

x = ctypes.CDLL("libX11.so.6")


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XSetErrorHandler.argtypes = [ERROR_HANDLER]
x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                         ctypes.POINTER(ctypes.c_uint)]
x.XFree.argtypes = [ctypes.c_void_p]
x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(WindowAttributes)]
x.XGetImage.restype = ctypes.c_void_p
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                        ctypes.c_ulong, ctypes.c_int]
x.XGetPixel.restype = ctypes.c_ulong
x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x.XDestroyImage.argtypes = [ctypes.c_void_p]

VIEWABLE = 2
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFFFFFFFFFF


def attributes(d, window):
    a = WindowAttributes()
    return a if x.XGetWindowAttributes(d, window, ctypes.byref(a)) else None


def translucent_window(d, root):
    """The first viewable top-level window of 32-bit pixels, or 0."""
    parent, top = ctypes.c_ulong(), ctypes.c_ulong()
    children = ctypes.POINTER(ctypes.c_ulong)()
    count = ctypes.c_uint()
    if not x.XQueryTree(d, root, ctypes.byref(top), ctypes.byref(parent), ctypes.byref(children),
                        ctypes.byref(count)):
        return 0
    found = 0
    for i in range(count.value):
        a = attributes(d, children[i])
        if a is not None and a.depth == 32 and a.map_state == VIEWABLE:
            found = children[i]
    if children:
        x.XFree(children)
    return found


def alpha_of(d, window, a, screen_height):
    """The alpha of the window's top middle pixel, None while it is off the screen."""
    if a.y + 1 >= screen_height:
        return None
    image = x.XGetImage(d, window, a.width // 2, 1, 1, 1, ALL_PLANES, Z_PIXMAP)
    if not image:
        return None
    value = x.XGetPixel(image, 0, 0)
    x.XDestroyImage(image)
    return value >> 24


def main():
    d = x.XOpenDisplay(None)
    if not d:
        print("no display")
        return 1
    ignore = ERROR_HANDLER(lambda display, error: 0)  # a window may go between two requests
    x.XSetErrorHandler(ignore)
    root = x.XDefaultRootWindow(d)
    height = x.XDisplayHeight(d, 0)
    print("watching", flush=True)
    deadline = time.monotonic() + 90
    window, last = 0, None
    while time.monotonic() < deadline:
        if not window:
            window = translucent_window(d, root)
            if not window:
                time.sleep(0.005)
                continue
        a = attributes(d, window)
        if a is None or a.map_state != VIEWABLE:
            print("gone", flush=True)
            return 0
        alpha = alpha_of(d, window, a, height)
        if alpha is not None and alpha != last:
            print("alpha %d at %d" % (alpha, a.y), flush=True)
            last = alpha
            if alpha == 255:
                print("opaque", flush=True)
                return 0
        time.sleep(0.002)
    print("none", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
