#!/usr/bin/env python3
"""Another program that holds a key: grabs KEYSYM (a number) on the root
window of $DISPLAY, prints "grabbed" once it holds it, then "pressed" for
each press it gets.
   usage: grab_key.py KEYSYM"""
import ctypes
import sys

x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                       ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]

display = x.XOpenDisplay(None)
if not display:
    sys.exit("no display")
root = x.XDefaultRootWindow(display)
keycode = x.XKeysymToKeycode(display, int(sys.argv[1], 0))
GRAB_MODE_ASYNC, KEY_PRESS = 1, 2
x.XGrabKey(display, keycode, 0, root, 1, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC)
x.XSync(display, 0)
print("grabbed", flush=True)
event = ctypes.create_string_buffer(192)
while True:
    x.XNextEvent(display, event)
    if ctypes.c_int.from_buffer(event).value == KEY_PRESS:
        print("pressed", flush=True)
