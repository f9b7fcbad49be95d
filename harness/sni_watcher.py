# SPDX-License-Identifier: MIT
"""A StatusNotifierWatcher of the test's own on a private session bus, as KDE
and GNOME's AppIndicator extension provide one, with a host registered; a
client of the items' com.canonical.dbusmenu menus; a notification server that
keeps what it is asked to show; and the session's accessibility bus
(org.a11y.Bus), here the same bus, so that a test can read a Qt program's
widgets over AT-SPI, with the desktop's own registry (at-spi2-registryd), to
which the watcher listens for the program's events, so that a test also learns
of the popup menus it shows."""
import subprocess

from gi.repository import Gio, GLib

from harness import ROOT, private_bus, wait_for

# The interfaces as dimverta's own sources define them: the watcher it registers
# with, and the notification server it sends its messages to.
DBUS_XML = ROOT / "Dimverta" / "dbus"
TRAY_DBUS_XML = ROOT / "Dimverta" / "tray" / "dbus"
WATCHER_XML = (TRAY_DBUS_XML / "org.kde.StatusNotifierWatcher.xml").read_text()
NOTIFICATIONS_XML = (TRAY_DBUS_XML / "org.freedesktop.Notifications.xml").read_text()

ATSPI_STATE_ACTIVE, ATSPI_STATE_FOCUSED, ATSPI_STATE_SHOWING = 1, 12, 25

# The accessibility registry. Qt's bridge holds each key event until the
# registry has answered NotifyListenersSync for it, and gives up after 100 ms,
# when it hands over every key it holds at once, out of turn with those still
# to come: a registry that answers late under load (as one in the test's own
# Python process did) reorders the keys. The desktop's registry answers at once.
REGISTRYD = "/usr/libexec/at-spi2-registryd"
REGISTRY = "org.a11y.atspi.Registry"
# The events the watcher listens to: Qt's bridge sends only those that a listener registered.
EVENTS = ["object:", "focus:", "window:"]

A11Y_BUS_XML = """
<node><interface name="org.a11y.Bus">
  <method name="GetAddress"><arg type="s" direction="out"/></method>
</interface></node>"""


class Watcher(private_bus.Service):
    def __init__(
        self, address, statusNotifier=True, accessibility=True, refuse=False, notifications=True, markup=False
    ):
        """statusNotifier False: only the accessibility bus, as on a desktop
        without a notification area; accessibility False: no accessibility bus,
        for a second watcher on the same bus; refuse: the watcher answers each
        RegisterStatusNotifierItem with an error, and keeps the service in refused;
        notifications False: no notification server, as under a bare window manager;
        markup: the server reads a notification's body as markup, as most do."""
        self.refuse = refuse
        self.markup = markup
        self.capabilitiesAsked = 0  # answered
        self.refused = []
        self.items = []  # (bus name, object path) of each registered item
        self.notifications = []  # (summary, body) of each notification shown
        self.hints = []  # the hints of each, as a dictionary
        self.showing = {}  # (bus name, path) -> whether the accessible object shows
        self.layoutUpdates = []  # the revision of each LayoutUpdated of a menu, in order
        # Each ItemsPropertiesUpdated of a menu, in order: ({id: {property: value}}, {id: [property]}).
        self.propertyUpdates = []
        names = ["org.a11y.Bus"] if accessibility else []
        if statusNotifier:
            names += ["org.kde.StatusNotifierWatcher"] + (["org.freedesktop.Notifications"] if notifications else [])
        objects = [
            ("/StatusNotifierWatcher", WATCHER_XML, self.get_property),
            ("/org/a11y/bus", A11Y_BUS_XML, None),
            ("/org/freedesktop/Notifications", NOTIFICATIONS_XML, None),
        ]
        self.registry = None
        if accessibility:
            self.registry = subprocess.Popen(
                [REGISTRYD],
                env={"DBUS_SESSION_BUS_ADDRESS": address, "AT_SPI_BUS_ADDRESS": address},
                stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL,
            )
        super().__init__(address, objects, names)
        if accessibility:
            self.listen()

    def listen(self):
        """Waits for the registry to own its name, then registers the watcher for the program's events."""
        bus = ("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus")
        wait_for(lambda: self.call(*bus, "NameHasOwner", "(s)", (REGISTRY,))[0], what="the accessibility registry")
        for event in EVENTS:
            self.call(REGISTRY, "/org/a11y/atspi/registry", REGISTRY, "RegisterEvent", "(sass)", (event, [], ""))

    def close(self):
        super().close()
        if self.registry:
            self.registry.kill()
            self.registry.wait()

    def subscribe(self):
        self.connection.signal_subscribe(
            None,
            "com.canonical.dbusmenu",
            "ItemsPropertiesUpdated",
            None,
            None,
            Gio.DBusSignalFlags.NONE,
            lambda connection, sender, path, interface, signal, parameters: self.propertyUpdates.append(
                tuple(dict(entries) for entries in parameters.unpack())
            ),
        )
        self.connection.signal_subscribe(
            None,
            "com.canonical.dbusmenu",
            "LayoutUpdated",
            None,
            None,
            Gio.DBusSignalFlags.NONE,
            lambda connection, sender, path, interface, signal, parameters: self.layoutUpdates.append(
                parameters.unpack()[0]
            ),
        )
        self.connection.signal_subscribe(
            None,
            "org.a11y.atspi.Event.Object",
            "StateChanged",
            None,
            None,
            Gio.DBusSignalFlags.NONE,
            self.state_changed,
        )

    def method_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "GetAddress":
            invocation.return_value(GLib.Variant("(s)", (self.address,)))
            return
        if method == "Notify":
            self.notifications.append(tuple(parameters.unpack()[3:5]))
            self.hints.append(parameters.unpack()[6])
            invocation.return_value(GLib.Variant("(u)", (len(self.notifications),)))
            return
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body"] + (["body-markup"] if self.markup else []),)))
            self.capabilitiesAsked += 1
            return
        if method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("watcher", "test", "1", "1.2")))
            return
        if method == "RegisterStatusNotifierItem" and self.refuse:
            self.refused.append(parameters.unpack()[0])
            invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed", "the test's watcher refuses items")
            return
        if method == "RegisterStatusNotifierItem":
            service = parameters.unpack()[0]
            self.items.append((sender, service) if service.startswith("/") else (service, "/StatusNotifierItem"))
            connection.emit_signal(
                None, path, interface, "StatusNotifierItemRegistered", GLib.Variant("(s)", (service,))
            )
        invocation.return_value(None)

    def get_property(self, connection, sender, path, interface, name):
        return {
            "RegisteredStatusNotifierItems": GLib.Variant("as", ["%s%s" % item for item in self.items]),
            "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
            "ProtocolVersion": GLib.Variant("i", 0),
        }[name]

    def state_changed(self, connection, sender, path, interface, signal, parameters):
        state, value = parameters.unpack()[:2]
        if state == "showing":
            self.showing[(sender, path)] = bool(value)

    def shown_menus(self):
        """The popup menus the program shows now, as (bus name, path)."""
        menus = []
        for where, shows in list(self.showing.items()):
            try:
                if shows and self.call(*where, "org.a11y.atspi.Accessible", "GetRoleName")[0] == "popup menu":
                    menus.append(where)
            except GLib.Error:
                continue  # gone with its program
        return menus

    def labels(self, where):
        """The names of an accessible object's children: a menu's labels, a separator's ""."""
        return [
            self.call(*child, "org.freedesktop.DBus.Properties", "Get", "(ss)", ("org.a11y.atspi.Accessible", "Name"))[
                0
            ]
            for child in self.call(*where, "org.a11y.atspi.Accessible", "GetChildren")[0]
        ]

    def item_extents(self, name):
        """Where the entry of this name in a menu that shows now is on the
        screen: (x, y, width, height), or None."""
        for menu in self.shown_menus():
            children = self.call(*menu, "org.a11y.atspi.Accessible", "GetChildren")[0]
            for child, label in zip(children, self.labels(menu)):
                if label == name:
                    return self.call(*child, "org.a11y.atspi.Component", "GetExtents", "(u)", (0,))[0]  # screen
        return None

    def call(self, name, path, interface, method, signature=None, arguments=()):
        parameters = GLib.Variant(signature, arguments) if signature else None
        return self.connection.call_sync(
            name, path, interface, method, parameters, None, Gio.DBusCallFlags.NONE, 10000, None
        ).unpack()

    def settle(self):
        """Calls this watcher through the bus: once answered, what reached it
        before the call (a notification sent before the last answer the test
        had) has been handled."""
        self.call(
            self.connection.get_unique_name(),
            "/org/freedesktop/Notifications",
            "org.freedesktop.Notifications",
            "GetServerInformation",
        )

    def item_property(self, item, name):
        return self.call(
            item[0], item[1], "org.freedesktop.DBus.Properties", "Get", "(ss)", ("org.kde.StatusNotifierItem", name)
        )[0]

    def entries(self, item, menuPath):
        """The item's menu as a fresh GetLayout gives it: each entry's properties, by id, in order."""
        layout = self.call(item[0], menuPath, "com.canonical.dbusmenu", "GetLayout", "(iias)", (0, -1, []))[1]
        return {child[0]: child[1] for child in layout[2]}

    def menu(self, item):
        """The item's menu as (id, label) pairs in order, as a host shows it: a
        separator's label is "", and what is not visible is left out."""
        menuPath = self.item_property(item, "Menu")
        entries = []
        for number, properties in self.entries(item, menuPath).items():
            if not properties.get("visible", True):
                continue
            label = "" if properties.get("type") == "separator" else properties.get("label", "")
            entries.append((number, label))
        return menuPath, entries

    def click(self, item, menuPath, number, grouped=False):
        """A click on an entry, as one Event or, grouped, as hosts send them in an EventGroup;
        gives the ids the menu did not know (EventGroup's idErrors)."""
        event = (number, "clicked", GLib.Variant("i", 0), 0)
        if grouped:
            return self.call(item[0], menuPath, "com.canonical.dbusmenu", "EventGroup", "(a(isvu))", ([event],))[0]
        self.call(item[0], menuPath, "com.canonical.dbusmenu", "Event", "(isvu)", event)
        return []

    def accessible_objects(self, pid):
        """The AT-SPI objects of the program with this process id, as (role, name,
        depth, (bus name, path)) in tree order."""
        bus = ("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus")
        owners = [n for n in self.call(*bus, "ListNames")[0] if n.startswith(":")]
        tree = []

        def walk(name, path, depth):
            role = self.call(name, path, "org.a11y.atspi.Accessible", "GetRoleName")[0]
            label = self.call(
                name, path, "org.freedesktop.DBus.Properties", "Get", "(ss)", ("org.a11y.atspi.Accessible", "Name")
            )[0]
            tree.append((role, label, depth, (name, path)))
            for child in self.call(name, path, "org.a11y.atspi.Accessible", "GetChildren")[0]:
                walk(child[0], child[1], depth + 1)

        for owner in owners:
            if self.call(*bus, "GetConnectionUnixProcessID", "(s)", (owner,))[0] == pid:
                try:
                    walk(owner, "/org/a11y/atspi/accessible/root", 0)
                except GLib.Error:
                    continue  # the program's other connection, not its accessibility one
        return tree

    def in_state(self, pid, role, state):
        """The names of the program's objects with this role that are in this AT-SPI state."""
        names = []
        for entry in self.accessible_objects(pid):
            if entry[0] == role:
                states = self.call(*entry[3], "org.a11y.atspi.Accessible", "GetState")[0]
                if states[state // 32] & (1 << state % 32):
                    names.append(entry[1])
        return names

    def on_screen(self, pid, role):
        """The names of the program's objects with this role that show on screen now."""
        return self.in_state(pid, role, ATSPI_STATE_SHOWING)

    def active(self, pid, role, name):
        """Whether the program takes its window of this role and name for the active one."""
        return name in self.in_state(pid, role, ATSPI_STATE_ACTIVE)

    def focused(self, pid, role, name):
        """Whether the program's object of this role and name has the keyboard."""
        return name in self.in_state(pid, role, ATSPI_STATE_FOCUSED)

    def accessible_tree(self, pid):
        """The AT-SPI objects of the program with this process id, as (role, name, depth) in tree order."""
        return [entry[:3] for entry in self.accessible_objects(pid)]

    def grab_focus(self, pid, role, name, within=None):
        """Gives the keyboard to the program's object with this role and name, as a
        screen reader does; within: in the window or dialog of that name alone."""
        window, where = None, None
        for entry in self.accessible_objects(pid):
            if entry[2] == 1:
                window = entry[1]
            if entry[:2] == (role, name) and within in (None, window):
                where = entry[3]
                break
        self.call(*where, "org.a11y.atspi.Component", "GrabFocus", None)

    def press(self, pid, role, name):
        """Does the first action (a button's press) of the program's object with this role and name."""
        where = next(entry[3] for entry in self.accessible_objects(pid) if entry[:2] == (role, name))
        self.call(*where, "org.a11y.atspi.Action", "DoAction", "(i)", (0,))


class FirstInstance(private_bus.Service):
    """Plays a dimverta that runs already: it owns the program's name on the bus
    and keeps the platform data of each org.freedesktop.Application.Activate."""

    def __init__(self, address):
        self.activations = []
        xml = (DBUS_XML / "org.freedesktop.Application.xml").read_text()
        super().__init__(address, [("/org/dimverta/dimverta", xml, None)], ["org.dimverta.dimverta"])

    def method_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "Activate":
            self.activations.append(parameters.unpack()[0])
        invocation.return_value(None)
