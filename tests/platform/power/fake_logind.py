#!/usr/bin/python3
# A stand-in for systemd-logind on a private bus: sleep inhibitors handed out
# as pipe ends (released when the holder closes its end) and PrepareForSleep
# sent when a test asks for it.
#   fake_logind.py BUS_ADDRESS
# Test interface org.talmo.Test on /org/freedesktop/login1:
#   Sleep(b)          sends PrepareForSleep(b)
#   Inhibitors() -> as  "mode:why" of the inhibitors still held
import os
import select
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MANAGER = "org.freedesktop.login1.Manager"


class Logind(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/login1")
        self.held = []  # (mode, why, read end)

    @dbus.service.method(MANAGER, in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        read_end, write_end = os.pipe()
        self.held.append((mode, why, read_end))
        handed = dbus.types.UnixFd(write_end)  # a copy of its own
        os.close(write_end)
        return handed

    @dbus.service.signal(MANAGER, signature="b")
    def PrepareForSleep(self, sleeping):
        pass

    @dbus.service.method("org.talmo.Test", in_signature="b")
    def Sleep(self, sleeping):
        self.PrepareForSleep(sleeping)

    @dbus.service.method("org.talmo.Test", out_signature="as")
    def Inhibitors(self):
        still = []
        for mode, why, read_end in self.held:
            readable, _, _ = select.select([read_end], [], [], 0)
            if readable and os.read(read_end, 1) == b"":
                os.close(read_end)
                continue
            still.append((mode, why, read_end))
        self.held = still
        return ["%s:%s" % (mode, why) for mode, why, _ in still]


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(sys.argv[1])
    name = dbus.service.BusName("org.freedesktop.login1", bus)
    logind = Logind(bus)
    print("ready", flush=True)
    GLib.MainLoop().run()


main()
