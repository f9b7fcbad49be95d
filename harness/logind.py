# SPDX-License-Identifier: MIT
"""systemd-logind's part that sets backlights, on a private system bus of its
own (DBUS_SYSTEM_BUS_ADDRESS for the program under test): Session.SetBrightness
on /org/freedesktop/login1/session/auto answers as logind does, and writes the
fixture's backlight as the kernel would, its uevent eventDelay seconds later (as
one comes to a busy program). It keeps each call, hands out Manager.Inhibit's
locks, and says PrepareForSleep when a test sleeps and wakes the machine,
holding the sleep as logind does while a delay lock is out. Its modes: "serve";
"refuse" (as for a caller outside the seat's active session); "absent" (the bus
runs, logind does not); "no-bus" (no system bus at all)."""
import os
import select
import tempfile
import threading
import time

from harness import private_bus

MANAGER_XML = """
<node><interface name="org.freedesktop.login1.Manager">
  <method name="Inhibit">
    <arg name="what" type="s" direction="in"/><arg name="who" type="s" direction="in"/>
    <arg name="why" type="s" direction="in"/><arg name="mode" type="s" direction="in"/>
    <arg name="fd" type="h" direction="out"/>
  </method>
  <signal name="PrepareForSleep"><arg name="start" type="b"/></signal>
</interface></node>"""
INHIBIT_DELAY_MAX_SEC = 5  # logind's default
SESSION_XML = """
<node><interface name="org.freedesktop.login1.Session">
  <method name="SetBrightness">
    <arg name="subsystem" type="s" direction="in"/><arg name="name" type="s" direction="in"/>
    <arg name="brightness" type="u" direction="in"/>
  </method>
</interface></node>"""


class Logind:
    def __init__(self, fixture, mode="serve", eventDelay=0.0):
        self.fixture, self.mode, self.eventDelay = fixture, mode, eventDelay
        self.timers = []
        self.calls = []  # (subsystem, name, brightness) of each SetBrightness
        self.callers = set()  # the connections they came from
        self.delayLocks = []  # the read ends of the sleep's delay locks handed out and not yet given back
        self.locksTaken = 0
        self.bus = self.service = None
        if mode == "no-bus":
            self.folder = tempfile.TemporaryDirectory()
            self.env = {"DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + os.path.join(self.folder.name, "no-bus")}
            return
        self.bus = private_bus.SessionBus(anyUser=True)
        self.env = {"DBUS_SYSTEM_BUS_ADDRESS": self.bus.address}
        if mode == "absent":
            return
        self.service = private_bus.Service(
            self.bus.address,
            [
                ("/org/freedesktop/login1/session/auto", SESSION_XML, None),
                ("/org/freedesktop/login1", MANAGER_XML, None),
            ],
            ["org.freedesktop.login1"],
            self.method_call,
        )

    def method_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "Inhibit":
            return self.inhibit(parameters.unpack(), invocation)
        subsystem, name, value = parameters.unpack()
        self.callers.add(sender)
        error = self.carry_out(subsystem, name, value)
        # Kept once the device is written, and before the answer: the caller may
        # end, and its test look at the calls, as soon as the answer comes.
        self.calls.append((subsystem, name, value))
        if error:
            invocation.return_dbus_error(*error)
        else:
            invocation.return_value(None)

    def carry_out(self, subsystem, name, value):
        """Writes the device as logind does; gives the error logind answers, if any."""
        if self.mode == "refuse":
            return "org.freedesktop.DBus.Error.AccessDenied", "Not in control"
        if subsystem != "backlight":
            return "org.freedesktop.DBus.Error.InvalidArgs", "Invalid subsystem"
        if name not in self.fixture.backlights:
            return "org.freedesktop.DBus.Error.InvalidArgs", "No such device"
        if value > self.fixture.backlights[name][1]:
            return "org.freedesktop.DBus.Error.InvalidArgs", "Invalid argument"
        if self.eventDelay:
            self.fixture.set_backlight(name, value, event=False)
            self.timers.append(threading.Timer(self.eventDelay, self.fixture.send_change, (name,)))
            self.timers[-1].start()
        else:
            self.fixture.set_backlight(name, value)
        return None

    def deliver(self):
        """Waits until the uevent of every write so far has been sent."""
        for timer in list(self.timers):
            timer.join()

    def inhibit(self, arguments, invocation):
        """A lock as logind hands it out: the end of a pipe, given back by closing it."""
        what, who, why, mode = arguments
        readEnd, writeEnd = os.pipe()
        fds = private_bus.Gio.UnixFDList.new()
        fds.append(writeEnd)
        os.close(writeEnd)
        if mode == "delay" and "sleep" in what.split(":"):
            self.delayLocks.append(readEnd)
            self.locksTaken += 1
        else:
            os.close(readEnd)
        invocation.return_value_with_unix_fd_list(private_bus.GLib.Variant("(h)", (0,)), fds)

    def prepare_for_sleep(self, start):
        """What logind says before the system sleeps (True) and after it wakes
        (False). Before a sleep it waits, as logind does, until every delay lock
        is given back, at most InhibitDelayMaxSec; gives how long it waited."""
        began = time.monotonic()
        self.service.connection.emit_signal(
            None,
            "/org/freedesktop/login1",
            "org.freedesktop.login1.Manager",
            "PrepareForSleep",
            private_bus.GLib.Variant("(b)", (start,)),
        )
        while start and self.delayLocks:
            left = began + INHIBIT_DELAY_MAX_SEC - time.monotonic()
            readable, _, _ = select.select(self.delayLocks, [], [], max(0.0, left))
            if not readable:
                break
            for lock in readable:
                if not os.read(lock, 1):  # closed by the program
                    os.close(lock)
                    self.delayLocks.remove(lock)
        if start:
            for lock in self.delayLocks:
                os.close(lock)  # logind lets the sleep go without them
            self.delayLocks = []
        return time.monotonic() - began

    def close(self):
        for lock in self.delayLocks:
            os.close(lock)
        for timer in self.timers:
            timer.join()
        if self.service:
            self.service.close()
        if self.bus:
            self.bus.close()
        else:
            self.folder.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
