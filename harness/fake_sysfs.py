# SPDX-License-Identifier: MIT
"""The fake /sys and /dev of a scenario's desk (harness.scenario), in a umockdev
testbed: a graphics card with its DRM connectors, their EDIDs and DDC buses,
i2c adapters, /sys/class/i2c-dev and the /dev/i2c-N nodes with a monitor's bus
behind each (harness.monitor_bus), and /sys/class/backlight.

Programs see it only under umockdev's preload: a program that imports this
module runs under umockdev-wrapper, and the programs it starts inherit the preload."""
import os

PRELOAD = "libumockdev-preload.so"
if PRELOAD not in os.environ.get("LD_PRELOAD", ""):
    raise ImportError("the simulated monitors need umockdev's preload: umockdev-wrapper /usr/bin/python3 -m ...")

import gi  # noqa: E402

gi.require_version("UMockdev", "1.0")
from gi.repository import UMockdev  # noqa: E402

from harness import scenario as items  # noqa: E402
from harness.monitor_bus import Bus, Monitor  # noqa: E402

GPU = "pci0000:00/0000:00:02.0"
SMBUS = "pci0000:00/0000:00:1f.4"
LAPTOP_PANELS = ("eDP-", "LVDS-", "DSI-")


class FakeSysfs:
    """A testbed with the scenario's cards, connectors, adapters, monitors and backlights."""

    def __init__(self, scenario, i2cDev, record):
        """i2cDev False: as without the i2c-dev module, the adapters have no
        device nodes and /sys/class/i2c-dev is empty; record takes the buses' log."""
        self.i2cDev, self.record = i2cDev, record
        self.buses = []
        self.testbed = UMockdev.Testbed.new()
        self.root = self.testbed.get_root_dir()
        smbus = self.testbed.add_device("pci", SMBUS, None, ["class", "0x0c0500\n", "vendor", "0x8086\n"], [])
        self.parents = {"other": smbus}
        self.cards = 0
        self.backlights = {}  # name -> its sysfs device, and its maximum
        self.connectors = {}  # name -> its sysfs device, bus, whether a panel, and card
        self.actualScales = {}  # name -> actual_brightness over brightness
        self.add_card("i915")
        self.displayConnectors = 0
        self.remoteAdapters = 0
        owner = None
        for item in items.parse(scenario):
            if isinstance(item, items.CARD):
                self.add_card(item.driver, item.threeD)
                owner = None
            elif isinstance(item, items.CONNECTOR):
                owner = self.add_connector(item.name, item.flags)
            elif isinstance(item, items.DISPLAY):
                owner = "display"
            elif isinstance(item, items.ADAPTER):
                if item.kind == "platform" and "platform" not in self.parents:
                    self.parents["platform"] = self.testbed.add_device("platform", "evdi.0", None, [], [])
                parent = self.parents[item.kind if item.kind in ("other", "platform") else "display"]
                owner = self.add_adapter(parent, item.name, item.kind in ("display", "platform"))
            elif isinstance(item, items.MONITOR):
                owner = self.add_monitor(owner, item)
            else:
                self.add_backlight(owner, *item)
        # Allow a program run as another user to reach the nodes and their sockets,
        # and to make the socket on which umockdev hands it uevents, as /tmp is.
        os.chmod(self.root, 0o1777)

    def add_card(self, driver, threeD=False):
        """A graphics card: its PCI device, bound to driver, and its DRM device;
        threeD: a 3D controller, which has no outputs."""
        number = self.cards
        self.cards += 1
        pci = GPU if number == 0 else "pci0000:00/0000:%02x:00.0" % number
        vendor = {"i915": "0x8086", "amdgpu": "0x1002"}.get(driver, "0x10de")
        pciClass = "30200" if threeD else "30000"
        gpu = self.testbed.add_device(
            "pci",
            pci,
            None,
            ["class", "0x0%s\n" % pciClass, "vendor", vendor + "\n"],
            ["PCI_CLASS", pciClass, "DRIVER", driver],
        )
        self.testbed.set_attribute_link(gpu, "driver", "../../../bus/pci/drivers/" + driver)
        self.cardName = "card%d" % number
        self.card = self.testbed.add_device(
            "drm", "drm/" + self.cardName, gpu, ["dev", "226:%d\n" % number], ["DEVNAME", "/dev/dri/" + self.cardName]
        )
        self.parents["display"] = gpu

    def add_adapter(self, parent, name, display, label=None):
        number = len(self.buses) + 1
        bus = "i2c-%d" % number
        adapter = self.testbed.add_device("i2c", bus, parent, ["name", name + "\n"], [])
        handler = Bus(self.record, number, label or bus, display, os.path.join(self.root, "dev", bus))
        handler.adapter, handler.adapterName = adapter, name
        self.buses.append(handler)
        if self.i2cDev:
            self.add_node(handler)
        return handler

    def add_node(self, bus):
        """The i2c-dev device of an adapter, and its /dev node with the bus behind it."""
        name = "i2c-%d" % bus.number
        node = self.testbed.add_device(
            "i2c-dev",
            "i2c-dev/" + name,
            bus.adapter,
            ["name", bus.adapterName + "\n", "dev", "89:%d\n" % bus.number],
            ["DEVNAME", "/dev/" + name, "MAJOR", "89", "MINOR", str(bus.number)],
        )
        self.testbed.set_attribute_link(node, "device", "../../../" + name)
        os.makedirs(os.path.join(self.root, "dev"), exist_ok=True)
        open(bus.path, "wb").close()
        os.chmod(bus.path, 0o600 if bus.monitor and bus.monitor.noRights else 0o666)
        old = os.umask(0)
        try:
            self.testbed.attach_ioctl("/dev/" + name, bus)
        finally:
            os.umask(old)

    def add_connector(self, name, flags):
        path = self.testbed.add_device(
            "drm",
            self.cardName + "-" + name,
            self.card,
            [
                "status",
                ("disconnected" if "disconnected" in flags else "connected") + "\n",
                "enabled",
                "enabled\n",
                "dpms",
                "On\n",
            ],
            [],
        )
        given = [f for f in flags if f in ("ddc", "aux", "nobus", "mst", "nvidia")]
        via = given[0] if given else "aux" if name.startswith(("DP-", "eDP-")) else "ddc"
        connector = {"path": path, "bus": None, "panel": name.startswith(LAPTOP_PANELS), "card": self.card}
        self.connectors[name] = connector
        if via in ("mst", "nvidia"):
            # No link: the kernel hangs the adapter under the PCI device.
            self.remoteAdapters += 1
            adapter = "DPMST" if via == "mst" else "NVIDIA i2c adapter %d at 1:00.0" % self.remoteAdapters
            connector["bus"] = self.add_adapter(self.parents["display"], adapter, True, name)
        elif via == "aux":
            connector["bus"] = self.add_adapter(path, "AUX A/" + name, True, name)
        elif via == "ddc":
            connector["bus"] = self.add_adapter(self.parents["display"], "i915 gmbus " + name.lower(), True, name)
            self.testbed.set_attribute_link(path, "ddc", "../../../i2c-%d" % connector["bus"].number)
        return connector

    def add_backlight(self, owner, name, kind, maximum, current, below, actual):
        """A device of /sys/class/backlight, below the last connector, the
        card's PCI device, a platform device, or the i2c client at 0x37 of the
        last monitor's bus (ddcci-driver-linux's); its actual_brightness is
        actual times its brightness, as amdgpu's is on a scale of its own."""
        if below == "connector":
            parent = owner["path"]
        elif below == "card":
            parent = self.parents["display"]
        elif below == "platform":
            parent = self.testbed.add_device("platform", "backlight-%s" % name, None, [], [])
        else:
            bus = owner["bus"] if isinstance(owner, dict) else owner
            parent = bus.client
        attributes = {
            "type": kind,
            "max_brightness": maximum,
            "brightness": current,
            "actual_brightness": str(int(int(current) * actual)),
        }
        sysfs = [text for pair in attributes.items() for text in (pair[0], pair[1] + "\n")]
        device = self.testbed.add_device("backlight", name, parent, sysfs, [])
        self.backlights[name] = (device, int(maximum))
        self.actualScales[name] = actual

    def backlight(self, name, attribute="brightness"):
        """A backlight device's attribute, as a number."""
        with open(os.path.join(self.backlights[name][0], attribute)) as value:  # through the preload
            return int(value.read())

    def set_backlight(self, name, value, event=True):
        """What the kernel does when a backlight is written, or a firmware hotkey
        moves it: the level takes effect, and the device sends a "change" uevent,
        which umockdev passes to the udev monitors of the programs under the
        preload; event False leaves the uevent to a later send_change()."""
        device = self.backlights[name][0]
        self.testbed.set_attribute(device, "brightness", "%d\n" % value)
        self.testbed.set_attribute(device, "actual_brightness", "%d\n" % int(value * self.actualScales[name]))
        if event:
            self.send_change(name)

    def send_change(self, name):
        self.testbed.uevent(self.backlights[name][0], "change")

    def plug(self, name, connected):
        """A monitor plugged in or unplugged, or switched on or off: its connector's
        status changes, and the card sends a "change" uevent with HOTPLUG=1, as DRM does."""
        connector = self.connectors[name]
        self.testbed.set_attribute(connector["path"], "status", ("connected" if connected else "disconnected") + "\n")
        self.testbed.set_property(connector["card"], "HOTPLUG", "1")
        self.testbed.uevent(connector["card"], "change")

    def add_monitor(self, owner, item):
        """Adds a monitor (a scenario's MONITOR) to owner (a connector or an
        adapter), or after a display line to a connector of its own; gives the owner of the next."""
        if owner == "display":
            self.displayConnectors += 1
            self.add_monitor(self.add_connector("DP-%d" % self.displayConnectors, []), item)
            return owner
        name = "" if item.flags.noName else item.name
        monitor = Monitor(item.maximum, item.current, item.flags, name, len(self.buses))
        bus = owner["bus"] if isinstance(owner, dict) else owner
        if isinstance(owner, dict):
            self.testbed.set_attribute_binary(owner["path"], "edid", monitor.sysfsEdid)
            monitor.panel = owner["panel"]
        if bus:
            bus.monitor = monitor
            if monitor.noRights and self.i2cDev:
                os.chmod(bus.path, 0o600)  # its node came with the adapter, before the monitor
            if monitor.claimed:
                # ddcci-driver-linux's client at 0x37, which makes the address busy for i2c-dev.
                bus.client = self.add_client(bus, 0x37, "ddcci", None if monitor.claimedUnbound else "ddcci")
            if monitor.edidClaimed:
                self.add_client(bus, 0x50, "24c02", "at24")
        return owner

    def add_client(self, bus, address, name, driver):
        """An i2c client of the kernel's at an address of the bus, bound to driver or to none."""
        client = self.testbed.add_device(
            "i2c", "%d-%04x" % (bus.number, address), bus.adapter, ["name", name + "\n"], []
        )
        if driver:
            self.testbed.set_attribute_link(client, "driver", "../../../../../../bus/i2c/drivers/" + driver)
        return client

    def close_testbed(self):
        for bus in self.buses if self.i2cDev else []:
            self.testbed.detach_ioctl("/dev/i2c-%d" % bus.number)
        self.buses.clear()
        self.testbed = None  # its folder goes with it
