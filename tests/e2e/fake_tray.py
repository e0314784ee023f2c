#!/usr/bin/env python3
"""A notification area of the end-to-end tests on the X display ($DISPLAY).

  fake_tray.py manage X Y   owns _NET_SYSTEM_TRAY_S0 with a strip at X, Y,
                            announces itself (MANAGER on the root), docks each
                            icon that asks (the XEmbed dock request) and prints
                            "ready", then "docked 0x<window>" per icon
  fake_tray.py close WINDOW asks the top-level window (a decimal or 0x id) to
                            close, as a window manager's close box does
"""
import ctypes
import sys

x = ctypes.CDLL("libX11.so.6")


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", ClientMessage), ("pad", ctypes.c_long * 24)]


x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
for name, args in (("XMapWindow", [ctypes.c_void_p, ctypes.c_ulong]),
                   ("XSetSelectionOwner", [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]),
                   ("XSendEvent", [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]),
                   ("XSync", [ctypes.c_void_p, ctypes.c_int]),
                   ("XNextEvent", [ctypes.c_void_p, ctypes.c_void_p]),
                   ("XReparentWindow", [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int]),
                   ("XResizeWindow", [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]),
                   ("XSelectInput", [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long])):
    getattr(x, name).argtypes = args

STRUCTURE_NOTIFY = 1 << 17
SUBSTRUCTURE_NOTIFY = 1 << 19
CLIENT_MESSAGE = 33


def send(d, target, window, message_type, data, mask):
    e = Event()
    e.client.type = CLIENT_MESSAGE
    e.client.window = window
    e.client.message_type = message_type
    e.client.format = 32
    for i, value in enumerate(data):
        e.client.data[i] = value
    x.XSendEvent(d, target, 0, mask, ctypes.byref(e))
    x.XSync(d, 0)


def manage(left, top):
    d = x.XOpenDisplay(None)
    if not d:
        sys.exit("no display")
    root = x.XDefaultRootWindow(d)
    strip = x.XCreateSimpleWindow(d, root, left, top, 240, 30, 0, 0, 0xDDE6EE)
    x.XSelectInput(d, strip, SUBSTRUCTURE_NOTIFY)
    x.XMapWindow(d, strip)
    selection = x.XInternAtom(d, b"_NET_SYSTEM_TRAY_S0", 0)
    opcode = x.XInternAtom(d, b"_NET_SYSTEM_TRAY_OPCODE", 0)
    x.XSetSelectionOwner(d, selection, strip, 0)
    send(d, root, root, x.XInternAtom(d, b"MANAGER", 0), [0, selection, strip], STRUCTURE_NOTIFY)
    print("ready 0x%x" % strip, flush=True)
    slot = 0
    e = Event()
    while True:
        x.XNextEvent(d, ctypes.byref(e))
        if e.type != CLIENT_MESSAGE or e.client.message_type != opcode or e.client.data[1] != 0:
            continue
        icon = e.client.data[2]
        x.XReparentWindow(d, icon, strip, 4 + 28 * slot, 3)
        x.XResizeWindow(d, icon, 24, 24)
        x.XMapWindow(d, icon)
        x.XSync(d, 0)
        slot += 1
        print("docked 0x%x" % icon, flush=True)


def close(window):
    d = x.XOpenDisplay(None)
    protocols = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
    delete = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
    send(d, window, window, protocols, [delete, 0], 0)


if __name__ == "__main__":
    if sys.argv[1] == "manage":
        manage(int(sys.argv[2]), int(sys.argv[3]))
    elif sys.argv[1] == "close":
        close(int(sys.argv[2], 0))
