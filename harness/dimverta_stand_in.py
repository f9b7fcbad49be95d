# SPDX-License-Identifier: MIT
"""A stand-in for a running dimverta on a test's bus: it owns dimverta's name
and offers its interface for pallumo, and notes every message addressed to it
(the bus's own Ping included, which GDBus answers by itself). vanish: it leaves
the bus on the first set or step, unanswered, as a dimverta that ends then."""
import threading
from pathlib import Path

from gi.repository import Gio

from harness import private_bus

NAME = "org.dimverta.dimverta"
PATH = "/org/dimverta/dimverta/screens"
XML = (Path(__file__).parents[1] / "Dimverta" / "dbus" / "org.dimverta.Screens1.xml").read_text()


class StandIn(private_bus.Service):
    def __init__(self, address, vanish=False):
        self.vanish = vanish
        self.lock = threading.Lock()
        self.calls = []  # (interface, member), in the order they came
        super().__init__(address, [(PATH, XML, None)], [NAME])

    def subscribe(self):
        self.connection.add_filter(self.note)

    def note(self, connection, message, incoming):
        if incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL:
            if message.get_destination() in (NAME, connection.get_unique_name()):
                with self.lock:
                    self.calls.append((message.get_interface(), message.get_member()))
        return message

    def method_call(self, connection, sender, path, interface, method, parameters, invocation):
        if self.vanish:
            connection.close(None, None)
            return
        invocation.return_dbus_error("org.dimverta.Error.Test", "a stand-in sets nothing")

    def members(self):
        with self.lock:
            return [member for _, member in self.calls]
