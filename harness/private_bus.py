# SPDX-License-Identifier: MIT
"""Private D-Bus buses and the services a test offers on them: a dbus-daemon
of the test's own, so that nothing starts one of its own or outlives the test,
and Service, objects on such a bus answered on a thread of their own (the tray's
watcher, a stand-in first instance, logind)."""
import os
import shutil
import subprocess
import tempfile
import threading

from gi.repository import Gio, GLib

# A session bus that any user may join, own names on and watch, for programs
# the test runs as another user; the command line's address takes the place of its listen.
ANY_USER_BUS = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class SessionBus:
    """A dbus-daemon whose socket lies in a folder of its own, removed with it;
    anyUser lets a program run as another user join it."""

    def __init__(self, anyUser=False):
        self.folder = tempfile.mkdtemp(prefix="test-bus-")
        os.chmod(self.folder, 0o755)
        config = ["--session"]
        if anyUser:
            path = os.path.join(self.folder, "bus.conf")
            with open(path, "w") as file:
                file.write(ANY_USER_BUS)
            config = ["--config-file=" + path]
        self.daemon = subprocess.Popen(
            ["dbus-daemon", "--nofork", "--nopidfile", "--print-address=1", "--address=unix:dir=" + self.folder]
            + config,
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
            text=True,
        )
        self.address = self.daemon.stdout.readline().strip()

    def close(self):
        self.daemon.kill()
        self.daemon.wait()
        self.daemon.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def connect(address):
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def request_name(connection, name):
    connection.call_sync(
        "org.freedesktop.DBus",
        "/org/freedesktop/DBus",
        "org.freedesktop.DBus",
        "RequestName",
        GLib.Variant("(su)", (name, 4)),
        None,
        Gio.DBusCallFlags.NONE,
        5000,
        None,
    )


def serve(context):
    """Runs the context's main loop, where the connection's callbacks come, on a
    thread of its own, and returns once it runs: g_main_loop_run() starts by
    marking the loop running, so a quit that came before would be lost, and the
    thread would never end."""
    loop = GLib.MainLoop(context)
    running = threading.Event()
    started = GLib.idle_source_new()
    started.set_callback(lambda *args: running.set() or GLib.SOURCE_REMOVE)
    started.attach(context)
    thread = threading.Thread(target=loop.run, daemon=True)
    thread.start()
    running.wait()
    return loop, thread


class Service:
    """Objects on a bus, each (path, introspection XML, getProperty or None),
    whose calls go to methodCall (by default the method_call of a subclass),
    and the names it owns; it answers from a thread of its own once made. A
    subclass sets up what its calls need first."""

    def __init__(self, address, objects, names, methodCall=None):
        self.address = address
        methodCall = methodCall or self.method_call
        self.context = GLib.MainContext()
        self.context.push_thread_default()
        try:
            self.connection = connect(address)
            for path, xml, getProperty in objects:
                interface = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
                self.connection.register_object(path, interface, methodCall, getProperty, None)
            self.subscribe()
            for name in names:
                request_name(self.connection, name)
        finally:
            self.context.pop_thread_default()
        self.loop, self.thread = serve(self.context)

    def subscribe(self):
        """Where a subclass subscribes to signals, in the service's context."""

    def close(self):
        """Once, or after the connection closed (a service that left the bus)."""
        self.loop.quit()
        self.thread.join()
        if not self.connection.is_closed():
            self.connection.close_sync(None)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
