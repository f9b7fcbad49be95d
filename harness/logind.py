# SPDX-License-Identifier: MIT
"""systemd-logind's part that sets backlights, on a private system bus of its
own (DBUS_SYSTEM_BUS_ADDRESS for the program under test): Session.SetBrightness
on /org/freedesktop/login1/session/auto answers as logind does, and writes the
fixture's backlight as the kernel would. It keeps each call. Its modes: "serve";
"refuse" (as for a caller outside the seat's active session); "absent" (the bus
runs, logind does not); "no-bus" (no system bus at all)."""
import os
import tempfile

from gi.repository import Gio, GLib

from harness import sni_watcher, x11

SESSION_XML = """
<node><interface name="org.freedesktop.login1.Session">
  <method name="SetBrightness">
    <arg name="subsystem" type="s" direction="in"/><arg name="name" type="s" direction="in"/>
    <arg name="brightness" type="u" direction="in"/>
  </method>
</interface></node>"""


class Logind:
    def __init__(self, fixture, mode="serve"):
        self.fixture, self.mode = fixture, mode
        self.calls = []  # (subsystem, name, brightness) of each SetBrightness
        self.bus = self.connection = None
        if mode == "no-bus":
            self.folder = tempfile.TemporaryDirectory()
            self.env = {"DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + os.path.join(self.folder.name, "no-bus")}
            return
        self.bus = x11.SessionBus(anyUser=True)
        self.env = {"DBUS_SYSTEM_BUS_ADDRESS": self.bus.address}
        if mode == "absent":
            return
        self.context = GLib.MainContext()
        self.context.push_thread_default()
        try:
            self.connection = sni_watcher.connect(self.bus.address)
            self.connection.register_object(
                "/org/freedesktop/login1/session/auto",
                Gio.DBusNodeInfo.new_for_xml(SESSION_XML).interfaces[0],
                self.method_call,
                None,
                None,
            )
            sni_watcher.request_name(self.connection, "org.freedesktop.login1")
        finally:
            self.context.pop_thread_default()
        self.loop, self.thread = sni_watcher.serve(self.context)

    def method_call(self, connection, sender, path, interface, method, parameters, invocation):
        subsystem, name, value = parameters.unpack()
        self.answer(subsystem, name, value, invocation)
        self.calls.append((subsystem, name, value))  # once answered, and the device written

    def answer(self, subsystem, name, value, invocation):
        if self.mode == "refuse":
            invocation.return_dbus_error("org.freedesktop.DBus.Error.AccessDenied", "Not in control")
        elif subsystem != "backlight":
            invocation.return_dbus_error("org.freedesktop.DBus.Error.InvalidArgs", "Invalid subsystem")
        elif name not in self.fixture.backlights:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.InvalidArgs", "No such device")
        elif value > self.fixture.backlights[name][1]:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.InvalidArgs", "Invalid argument")
        else:
            self.fixture.set_backlight(name, value)
            invocation.return_value(None)

    def close(self):
        if self.connection:
            self.loop.quit()
            self.thread.join()
            self.connection.close_sync(None)
        if self.bus:
            self.bus.close()
        else:
            self.folder.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
