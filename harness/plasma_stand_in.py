# SPDX-License-Identifier: MIT
"""A stand-in for KDE Plasma's brightness service on a test's bus, as its
published interfaces describe it: org.kde.ScreenBrightness at
/org/kde/ScreenBrightness, naming its displays (DisplaysDBusNames), and an
org.kde.ScreenBrightness.Display object for each, with its range and level and
SetBrightness. Each change, asked for or made by Plasma itself (slide), is told
by the root's BrightnessChanged, as Plasma does."""
import threading

from gi.repository import GLib

from harness import private_bus

NAME = "org.kde.ScreenBrightness"
ROOT = "/org/kde/ScreenBrightness"
ROOT_XML = """<node><interface name="org.kde.ScreenBrightness">
  <property name="DisplaysDBusNames" type="as" access="read"/>
  <signal name="BrightnessChanged">
    <arg name="display_id" type="s"/><arg name="brightness" type="i"/>
    <arg name="source_client_name" type="s"/><arg name="source_client_context" type="s"/>
  </signal>
</interface></node>"""
DISPLAY_XML = """<node><interface name="org.kde.ScreenBrightness.Display">
  <property name="Label" type="s" access="read"/>
  <property name="IsInternal" type="b" access="read"/>
  <property name="MaxBrightness" type="i" access="read"/>
  <property name="Brightness" type="i" access="read"/>
  <method name="SetBrightness">
    <arg name="brightness" type="i" direction="in"/><arg name="flags" type="u" direction="in"/>
  </method>
</interface></node>"""


class Plasma(private_bus.Service):
    """displays: (name, label, maximum, brightness) each."""

    def __init__(self, address, displays):
        self.lock = threading.Lock()
        self.displays = {
            name: {"label": label, "max": maximum, "brightness": level} for name, label, maximum, level in displays
        }
        self.sets = []  # (display, brightness, flags), in the order they came
        objects = [(ROOT, ROOT_XML, self.root_property)]
        objects += [(ROOT + "/" + name, DISPLAY_XML, self.display_property) for name in self.displays]
        super().__init__(address, objects, [NAME])

    def root_property(self, connection, sender, path, interface, name):
        return GLib.Variant("as", list(self.displays))

    def display_property(self, connection, sender, path, interface, name):
        with self.lock:
            display = self.displays[path.rsplit("/", 1)[1]]
            return {
                "Label": GLib.Variant("s", display["label"]),
                "IsInternal": GLib.Variant("b", False),
                "MaxBrightness": GLib.Variant("i", display["max"]),
                "Brightness": GLib.Variant("i", display["brightness"]),
            }[name]

    def method_call(self, connection, sender, path, interface, method, parameters, invocation):
        name = path.rsplit("/", 1)[1]
        brightness, flags = parameters.unpack()
        with self.lock:
            self.sets.append((name, brightness, flags))
        invocation.return_value(None)
        self.slide(name, brightness, sender)

    def slide(self, name, brightness, client=""):
        """A level set, by a client or by Plasma's own slider, and told."""
        with self.lock:
            self.displays[name]["brightness"] = brightness
        self.connection.emit_signal(
            None, ROOT, NAME, "BrightnessChanged", GLib.Variant("(siss)", (name, brightness, client, ""))
        )

    def levels(self):
        with self.lock:
            return {name: display["brightness"] for name, display in self.displays.items()}

    def calls(self):
        with self.lock:
            return list(self.sets)

    def clear(self):
        with self.lock:
            self.sets.clear()
