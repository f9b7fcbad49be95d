# SPDX-License-Identifier: MIT
"""Simulated monitors at the kernel's interface, for the unmodified Linux programs.

umockdev fakes /sys (a graphics card with its DRM connectors, their EDIDs and
DDC buses, i2c adapters, /sys/class/i2c-dev) and the /dev/i2c-N nodes, whose
ioctl, read and write calls it hands to the Bus handlers below. Each Bus answers
as a DDC/CI monitor does, byte for byte: EDID at 0x50, VCP feature 0x10 at 0x37
with DDC/CI's checksums and timing. A transfer is stamped as it reaches the
handler, before any simulated lag; a reply read sooner than 40 ms after the end
of its request's write, or a message sooner than 50 ms after the end of the
previous one, is refused and logged as a violation, as are malformed frames,
reads without a request and sets of another feature or above the maximum.
Every get and set is logged. A fixture that closes after a violation or a touch
of what no program may touch fails its test.

A scenario, one item a line, in the format of the monitor sample
(samples/three-monitors.txt), which it reads as it is:
    card DRIVER                                    a further graphics card (card1, ...), on a PCI
                                                   device of its own; card0 (i915) is always there
    connector NAME [disconnected] [ddc|aux|nobus|mst|nvidia]
                                                   a connector of the last card (DP-* and eDP-*
                                                   default to aux). mst and nvidia: no link to a
                                                   bus, its monitor on an adapter under the PCI
                                                   device ("DPMST", "NVIDIA i2c adapter N ...");
                                                   eDP, LVDS and DSI are laptop panels, whose
                                                   monitor logs any DDC/CI message as a touch
    adapter display|oem|other|platform NAME...     an i2c adapter without connector: a display
                                                   bus of the last card, a bus of the card's that
                                                   carries other devices (touching it is logged),
                                                   one on an SMBus controller, or a display bus
                                                   off any PCI card (a dock's, a SoC's)
    display                                        a display monitor of the sample: as a DDC
                                                   bus carries one monitor, each monitor after
                                                   it gets a connector of its own, DP-1, DP-2, ...
    monitor MIN CURRENT MAX [FLAG...] [NAME...]    the monitor on the last connector or adapter;
                                                   DDC/CI knows no minimum: MIN is not used
Monitor flags: no-ddc (no DDC/CI at all; get-fails, the sample's word, means the
same), busy=N (the first N replies are null messages), bad-checksum (every
reply), unsupported (no brightness feature), no-rights (the node is not the
user's), claimed (a kernel driver holds 0x37), no-name (the EDID names none),
slow=F (it needs F times DDC/CI's minimum waits: a message sooner is not
acknowledged, a reply read sooner is the null message), refuse-set=N (the
first N sets are not acknowledged), edid-junk and edid-bad-checksum (what it
answers at 0x50; the connector's edid is still right), edid-ext=N (the
connector's edid holds N extension blocks, CTA-861 then DisplayID, beyond the
base block the bus gives), wake=N (its first N requests are not acknowledged,
as while it wakes from standby), double-6e (its replies start with 0x6E twice).
Hostile monitors: claims-long (its replies claim more bytes than they hold),
all-ff (every byte it sends, at 0x37 and 0x50, and its edid, is 0xFF),
edid-name=HEX (the name descriptor's 13 bytes, as they are), edid-size=N (its
EDID cut or padded to N bytes), sluggish (every transfer on its bus takes 200 ms).

Programs run under the preload: a program that imports this module runs under
umockdev-wrapper (CTest starts the suites so, scripts/demo.sh and scripts/bench.sh
their tools), and the programs it starts inherit the preload. The sanitized
Linux build (the linux-asan preset) is Clang's: Clang links the AddressSanitizer
runtime into the program, whose interceptors then find umockdev's functions
next, so the preload stays as it is. GCC's runtime is a shared library that
would have to come first in LD_PRELOAD, before umockdev's."""
import contextlib
import errno
import os
import pwd
import subprocess
import threading
import time

PRELOAD = "libumockdev-preload.so"
if PRELOAD not in os.environ.get("LD_PRELOAD", ""):
    raise ImportError("the simulated monitors need umockdev's preload: umockdev-wrapper /usr/bin/python3 -m ...")

import gi  # noqa: E402

gi.require_version("UMockdev", "1.0")
from gi.repository import UMockdev  # noqa: E402

from harness.samples import parse_monitor  # noqa: E402

I2C_SLAVE, I2C_FUNCS, I2C_SLAVE_FORCE, I2C_RDWR = 0x0703, 0x0705, 0x0706, 0x0707
I2C_M_RD = 0x0001
DDC_ADDRESS, EDID_ADDRESS = 0x37, 0x50
REPLY_DELAY, MESSAGE_GAP = 0.040, 0.050
GPU = "pci0000:00/0000:00:02.0"
SMBUS = "pci0000:00/0000:00:1f.4"
MONITOR_FLAGS = (
    "claims-long",
    "all-ff",
    "edid-name=N",
    "edid-size=N",
    "sluggish",
    "no-ddc",
    "get-fails",
    "bad-checksum",
    "unsupported",
    "no-rights",
    "claimed",
    "no-name",
    "busy=N",
    "slow=N",
    "refuse-set=N",
    "edid-junk",
    "edid-bad-checksum",
    "edid-ext=N",
    "wake=N",
    "double-6e",
)
LAPTOP_PANELS = ("eDP-", "LVDS-", "DSI-")
# What no program of ours may do: every fixture ends by checking none was logged.
FAULTS = ("violation", "touched")


def checksum(first, data):
    for byte in data:
        first ^= byte
    return first


def make_edid(name, serial):
    """A 128-byte EDID 1.4 base block: one 1920x1080 timing, range limits, the
    monitor name (descriptor 0xFC) where there is one, and a serial number."""
    edid = bytearray(128)
    edid[0:8] = b"\x00\xff\xff\xff\xff\xff\xff\x00"
    maker = (ord("S") - 64) << 10 | (ord("I") - 64) << 5 | (ord("M") - 64)
    edid[8:10] = maker.to_bytes(2, "big")
    edid[10:12] = (0x1000 + serial).to_bytes(2, "little")
    edid[12:16] = serial.to_bytes(4, "little")
    edid[16:20] = bytes([1, 34, 1, 4])  # week 1 of 2024, EDID 1.4
    edid[20:25] = bytes([0xA5, 60, 34, 120, 0x3A])
    edid[25:35] = bytes([0xEE, 0x95, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54])
    edid[38:54] = b"\x01\x01" * 8
    descriptors = [
        bytes.fromhex("023a801871382d40582c450056502100001e"),
        bytes.fromhex("000000fd00384c1e5311000a202020202020"),
    ]
    if name:
        text = name if isinstance(name, bytes) else name.encode("latin-1")[:13]
        descriptors.append(b"\x00\x00\x00\xfc\x00" + (text + b"\n").ljust(13, b" ")[:13])
    text = ("SIM%05d" % serial).encode()
    descriptors.append(b"\x00\x00\x00\xff\x00" + (text + b"\n").ljust(13, b" "))
    descriptors.append(b"\x00\x00\x00\x10\x00" + bytes(13))
    for i, descriptor in enumerate(descriptors[:4]):
        edid[54 + 18 * i : 72 + 18 * i] = descriptor
    edid[127] = -sum(edid[:127]) & 0xFF
    return bytes(edid)


def make_extensions(edid, count):
    """The base block with its extension count, and the kernel's copy: the base
    block and count extension blocks, a CTA-861 one first, then DisplayID ones,
    each with its own checksums."""
    base = bytearray(edid)
    base[126] = count
    base[127] = -sum(base[:127]) & 0xFF
    blocks = []
    for i in range(count):
        block = bytearray(128)
        if i == 0:
            block[0:4] = bytes([0x02, 0x03, 0x04, 0x00])  # CTA-861 revision 3, no data blocks
        else:
            block[0:5] = bytes([0x70, 0x20, 0x00, 0x03, 0x00])  # DisplayID 2.0, an empty section
            block[5] = -sum(block[1:5]) & 0xFF
        block[127] = -sum(block[:127]) & 0xFF
        blocks.append(bytes(block))
    return bytes(base), bytes(base) + b"".join(blocks)


class Monitor:
    def __init__(self, maximum, current, flags, name, serial):
        self.maximum, self.current, self.name = maximum, current, name
        self.ddc = "no-ddc" not in flags and "get-fails" not in flags
        self.busy = next((int(f[5:]) for f in flags if f.startswith("busy=")), 0)
        self.badChecksum = "bad-checksum" in flags
        self.unsupported = "unsupported" in flags
        self.noRights = "no-rights" in flags
        self.claimed = "claimed" in flags
        self.slow = next((float(f[5:]) for f in flags if f.startswith("slow=")), 1.0)
        self.refuseSets = next((int(f[11:]) for f in flags if f.startswith("refuse-set=")), 0)
        self.panel = False  # on a laptop panel's connector
        raw = next((bytes.fromhex(f[10:]) for f in flags if f.startswith("edid-name=")), None)
        self.edid = make_edid(raw or name, serial)
        size = next((int(f[10:]) for f in flags if f.startswith("edid-size=")), 128)
        self.edid = self.edid[:size].ljust(size, b"\x00")
        # The kernel's copy in sysfs; the bus gives the base block alone.
        self.sysfsEdid = self.edid
        extensions = next((int(f[9:]) for f in flags if f.startswith("edid-ext=")), 0)
        if extensions:
            self.edid, self.sysfsEdid = make_extensions(self.edid, extensions)
        self.wakes = next((int(f[5:]) for f in flags if f.startswith("wake=")), 0)  # requests not acknowledged
        self.double6e = "double-6e" in flags
        self.claimsLong = "claims-long" in flags
        self.allFF = "all-ff" in flags
        self.sluggish = "sluggish" in flags
        if self.allFF:
            self.edid = b"\xff" * 128
        # What it answers at 0x50.
        self.busEdid = self.edid
        if "edid-junk" in flags:
            self.busEdid = bytes((37 * i + 11) & 0xFF for i in range(128))
        elif "edid-bad-checksum" in flags:
            self.busEdid = self.edid[:127] + bytes([self.edid[127] ^ 0x01])


class Bus(UMockdev.IoctlBase):
    """One /dev/i2c-N with the monitor on it, if any, answering byte for byte."""

    def __init__(self, fixture, number, label, display, path):
        super().__init__()
        self.fixture, self.number, self.label, self.path = fixture, number, label, path
        self.monitor = None
        self.display = display  # on a graphics card; no program may touch the others
        self.addresses = {}  # client -> the address it set
        self.edidOffset = 0
        self.pending = None  # (reply, the end of its request)
        self.lastMessage = 0.0  # the end of the last message to the monitor
        self.spoke = False

    def log(self, *entry):
        self.fixture.record((self.label,) + entry)

    def handle(self, client, work):
        """Runs one transfer: stamped as it enters, before a sluggish bus's lag,
        so that the lag counts as the transfer's own time, not as a wait of the
        program's; a message to the monitor ends when the transfer does."""
        entered = time.monotonic()
        if self.monitor and self.monitor.sluggish:
            time.sleep(0.2)
        self.spoke = False
        result = work(entered)
        if self.spoke:
            self.lastMessage = time.monotonic()
            if self.pending and self.pending[1] is None:
                self.pending = (self.pending[0], self.lastMessage)  # a reply's wait runs from here
        return result

    def do_handle_ioctl(self, client):
        return self.handle(client, lambda entered: self.ioctl(client, entered))

    def do_handle_read(self, client):
        return self.handle(client, lambda entered: self.read_call(client, entered))

    def do_handle_write(self, client):
        return self.handle(client, lambda entered: self.write_call(client, entered))

    def ioctl(self, client, entered):
        request = client.get_request()
        if not self.display:
            self.log("touched", "ioctl 0x%04x" % request)
        if request in (I2C_SLAVE, I2C_SLAVE_FORCE):
            address = int.from_bytes(bytes(client.get_arg().retrieve())[:8], "little")
            if request == I2C_SLAVE_FORCE:
                self.log("violation", "address 0x%02x forced" % address)
            elif address == DDC_ADDRESS and self.monitor and self.monitor.claimed:
                self.log("refused", "0x37 belongs to a kernel driver")
                return self.fail(client, errno.EBUSY)
            self.addresses[client] = address
            return self.done(client, 0)
        if request == I2C_FUNCS:
            client.get_arg().resolve(0, 8).update(0, (0x0EFF0009).to_bytes(8, "little"))
            return self.done(client, 0)
        if request == I2C_RDWR:
            return self.transfer(client, entered)
        return self.fail(client, errno.ENOTTY)

    def transfer(self, client, entered):
        header = client.get_arg().resolve(0, 16)
        count = int.from_bytes(bytes(header.retrieve())[8:12], "little")
        messages = header.resolve(0, 16 * count)
        table = bytes(messages.retrieve())
        for i in range(count):
            address, flags, length = (int.from_bytes(table[16 * i + k : 16 * i + k + 2], "little") for k in (0, 2, 4))
            buffer = messages.resolve(16 * i + 8, length)
            if flags & I2C_M_RD:
                data = self.read(address, length, entered)
                if isinstance(data, int):
                    return self.fail(client, data)
                buffer.update(0, data)
            else:
                result = self.write(address, bytes(buffer.retrieve()), entered)
                if result:
                    return self.fail(client, result)
        return self.done(client, count)

    def read_call(self, client, entered):
        length = len(client.get_arg().retrieve())
        data = self.read(self.addresses.get(client, 0), length, entered)
        if isinstance(data, int):
            return self.fail(client, data)
        client.get_arg().update(0, data)
        return self.done(client, length)

    def write_call(self, client, entered):
        data = bytes(client.get_arg().retrieve())
        result = self.write(self.addresses.get(client, 0), data, entered)
        return self.fail(client, result) if result else self.done(client, len(data))

    @staticmethod
    def done(client, result):
        client.complete(result, 0)
        return True

    @staticmethod
    def fail(client, number):
        client.complete(-1, number)
        return True

    def present(self, address):
        """Whether a device acknowledges the address; a refusal is logged as a nack."""
        if not self.display:
            self.log("touched", "address 0x%02x" % address)
        if address == EDID_ADDRESS:
            present = self.monitor is not None
        else:
            present = address == DDC_ADDRESS and self.monitor is not None and self.monitor.ddc
            if present and self.monitor.panel:
                self.log("touched", "the laptop panel at 0x%02x" % address)
        if not present:
            self.log("nack", address)
        return present

    def too_soon(self, entered, what):
        """DDC/CI's own timing: 50 ms from the end of one message to the monitor to the next."""
        gap = entered - self.lastMessage
        if gap < MESSAGE_GAP:
            self.log("violation", "%s %.1f ms after the previous message" % (what, gap * 1000))
            return True
        return False

    def write(self, address, data, entered):
        if not self.present(address):
            return errno.ENXIO
        if address == EDID_ADDRESS:
            self.edidOffset = data[0] if data else 0
            return 0
        if len(data) < 3:
            # Too short to be a message, and not taken for one: only a probe for the address.
            self.log("violation", "malformed request " + data.hex(" "))
            return 0
        if self.too_soon(entered, "request"):
            return errno.ENXIO
        if entered - self.lastMessage < MESSAGE_GAP * self.monitor.slow:
            self.log("nack", "too soon for a slow monitor")
            return errno.ENXIO
        self.spoke = True
        if self.monitor.wakes > 0:
            self.monitor.wakes -= 1
            self.log("nack", "waking up")
            return errno.ENXIO
        if data[2:3] == b"\x03" and self.monitor.refuseSets > 0:
            self.monitor.refuseSets -= 1
            self.log("nack", "set refused")
            return errno.ENXIO
        self.pending = None  # a new request replaces one whose reply was never read
        if (
            data[0] != 0x51
            or not data[1] & 0x80
            or len(data) != (data[1] & 0x7F) + 3
            or checksum(0x6E, data[:-1]) != data[-1]
        ):
            self.log("violation", "malformed request " + data.hex(" "))
            return 0
        payload = data[2:-1]
        if payload[:1] == b"\x01" and len(payload) == 2:
            self.log("get", payload[1])
            self.pending = (self.vcp_reply(payload[1]), None)  # timed from the end of this write
        elif payload[:1] == b"\x03" and len(payload) == 4:
            value = payload[2] << 8 | payload[3]
            self.log("set", payload[1], value)
            if payload[1] != 0x10 or value > self.monitor.maximum:
                self.log(
                    "violation",
                    "set of feature 0x%02x to %d: not brightness, or above its maximum" % (payload[1], value),
                )
            elif not self.monitor.unsupported:
                self.monitor.current = value
        else:
            self.log("request", payload.hex(" "))
        return 0

    def vcp_reply(self, feature):
        monitor = self.monitor
        if feature == 0x10 and not monitor.unsupported:
            body = (
                bytes([0x02, 0x00, 0x10, 0x00])
                + monitor.maximum.to_bytes(2, "big")
                + monitor.current.to_bytes(2, "big")
            )
        elif feature == 0xDF:  # VCP version: MCCS 2.2
            body = bytes([0x02, 0x00, 0xDF, 0x00, 0x00, 0x00, 0x02, 0x02])
        else:
            body = bytes([0x02, 0x01, feature, 0, 0, 0, 0, 0])
        message = bytes([0x6E, 0x80 | len(body)]) + body
        return message + bytes([checksum(0x50, message)])

    def read(self, address, length, entered):
        if not self.present(address):
            return errno.ENXIO
        if address == EDID_ADDRESS:
            start = self.edidOffset % 128
            data = (self.monitor.busEdid * 2)[start : start + length]
            if self.monitor.allFF:
                data = b"\xff" * length
            self.edidOffset = (start + length) % 128
            return data.ljust(length, b"\xff")
        if not self.pending:
            if self.too_soon(entered, "read"):
                return errno.ENXIO
            self.spoke = True
            self.log("violation", "read without a request")
            return bytes([0x6E, 0x80, 0xBE])[:length].ljust(length, b"\x00")
        self.spoke = True
        reply, self.pending = self.pending, None
        waited = entered - reply[1]
        if waited < REPLY_DELAY:
            # Read before it was ready: the monitor drops the reply.
            self.log("violation", "reply read %.1f ms after its request" % (waited * 1000))
            return errno.ENXIO
        reply = None if waited < REPLY_DELAY * self.monitor.slow else reply[0]  # not ready yet
        if reply is None or self.monitor.busy > 0:
            self.monitor.busy -= bool(reply)
            reply = bytes([0x6E, 0x80, 0xBE])  # the null message: not ready
        elif self.monitor.badChecksum:
            reply = reply[:-1] + bytes([reply[-1] ^ 0x5A])
        elif self.monitor.claimsLong:
            reply = reply[:1] + b"\xff" + reply[2:]
        elif self.monitor.double6e:
            reply = b"\x6e" + reply
        if self.monitor.allFF:
            reply = b"\xff" * length
        return reply[:length].ljust(length, b"\x00")


OTHER_USER = 65534  # nobody


def as_other(argv, user=OTHER_USER):
    """The command line that runs argv as a user who is not root (nobody unless
    a user id is given), so that file rights count."""
    if os.geteuid() != 0:
        return list(argv)
    group = pwd.getpwuid(user).pw_gid if user != OTHER_USER else OTHER_USER
    return ["setpriv", "--reuid=%d" % user, "--regid=%d" % group, "--clear-groups", "--"] + list(argv)


def _command(argv, asOther):
    if not asOther:
        return argv
    return as_other(argv) if asOther is True else as_other(argv, asOther)


class Fixture:
    """A testbed with the scenario's card, connectors, adapters and monitors."""

    def __init__(self, scenario, i2cDev=True):
        """i2cDev False: as without the i2c-dev module, the adapters have no
        device nodes and /sys/class/i2c-dev is empty."""
        self.i2cDev = i2cDev
        self.entries = []
        self.faults = []  # kept through clear_log, until the fixture closes
        self.lenient = False
        self.lock = threading.Lock()
        self.buses = []
        self.testbed = UMockdev.Testbed.new()
        self.root = self.testbed.get_root_dir()
        self.env = dict(os.environ, UMOCKDEV_DIR=self.root)
        smbus = self.testbed.add_device("pci", SMBUS, None, ["class", "0x0c0500\n", "vendor", "0x8086\n"], [])
        self.parents = {"other": smbus}
        self.cards = 0
        self.backlights = {}  # name -> its sysfs device, and its maximum
        self.add_card("i915")
        self.displayConnectors = 0
        self.remoteAdapters = 0
        owner = None
        for line in scenario.splitlines():
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if words[0] == "card":
                self.add_card(words[1])
                owner = None
            elif words[0] == "connector":
                owner = self.add_connector(words[1], words[2:])
            elif words[0] == "display":
                owner = "display"
            elif words[0] == "adapter":
                if words[1] == "platform" and "platform" not in self.parents:
                    self.parents["platform"] = self.testbed.add_device("platform", "evdi.0", None, [], [])
                parent = self.parents[words[1] if words[1] in ("other", "platform") else "display"]
                owner = self.add_adapter(parent, " ".join(words[2:]), words[1] in ("display", "platform"))
            elif words[0] == "monitor":
                owner = self.add_monitor(owner, words[1:])
            elif words[0] == "backlight":
                self.add_backlight(owner, *words[1:])
            else:
                raise ValueError("scenario line: " + line)
        # Allow a program run as another user to reach the nodes and their sockets,
        # and to make the socket on which umockdev hands it uevents, as /tmp is.
        os.chmod(self.root, 0o1777)

    # The testbed

    def add_card(self, driver):
        """A graphics card: its PCI device, bound to driver, and its DRM device."""
        number = self.cards
        self.cards += 1
        pci = GPU if number == 0 else "pci0000:00/0000:%02x:00.0" % number
        vendor = {"i915": "0x8086", "amdgpu": "0x1002"}.get(driver, "0x10de")
        gpu = self.testbed.add_device(
            "pci", pci, None, ["class", "0x030000\n", "vendor", vendor + "\n"], ["PCI_CLASS", "30000", "DRIVER", driver]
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
        handler = Bus(self, number, label or bus, display, os.path.join(self.root, "dev", bus))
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

    # What a person does about a message that says why nothing changed

    def load_i2c_dev(self):
        """sudo modprobe i2c-dev: every adapter gets its node."""
        self.i2cDev = True
        for bus in self.buses:
            self.add_node(bus)

    def give_rights(self):
        """The udev rule installed: every node is the user's."""
        for bus in self.buses:
            os.chmod(bus.path, 0o666)

    def change_monitors(self, **fields):
        """DDC/CI switched on in the monitors' menus (ddc=True), or their kernel driver unloaded (claimed=False)."""
        for bus in self.buses:
            if bus.monitor:
                vars(bus.monitor).update(fields)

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
        connector = {"path": path, "bus": None, "panel": name.startswith(LAPTOP_PANELS)}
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

    def add_backlight(self, owner, name, kind, maximum, current, below):
        """A device of /sys/class/backlight, below the last connector, the
        card's PCI device, a platform device, or the i2c client at 0x37 of the
        last monitor's bus (ddcci-driver-linux's)."""
        if below == "connector":
            parent = owner["path"]
        elif below == "card":
            parent = self.parents["display"]
        elif below == "platform":
            parent = self.testbed.add_device("platform", "backlight-%s" % name, None, [], [])
        else:
            bus = owner["bus"] if isinstance(owner, dict) else owner
            parent = bus.client
        attributes = {"type": kind, "max_brightness": maximum, "brightness": current, "actual_brightness": current}
        sysfs = [text for pair in attributes.items() for text in (pair[0], pair[1] + "\n")]
        device = self.testbed.add_device("backlight", name, parent, sysfs, [])
        self.backlights[name] = (device, int(maximum))

    def backlight(self, name, attribute="brightness"):
        """A backlight device's attribute, as a number."""
        with open(os.path.join(self.backlights[name][0], attribute)) as value:  # through the preload
            return int(value.read())

    def set_backlight(self, name, value):
        """What the kernel does when a backlight is written, or a firmware hotkey
        moves it: the level takes effect, and the device sends a "change" uevent,
        which umockdev passes to the udev monitors of the programs under the preload."""
        for attribute in ("brightness", "actual_brightness"):
            self.testbed.set_attribute(self.backlights[name][0], attribute, "%d\n" % value)
        self.testbed.uevent(self.backlights[name][0], "change")

    def add_monitor(self, owner, words):
        """Adds a monitor to owner (a connector or an adapter), or after a
        display line to a connector of its own; gives the owner of the next."""
        if owner == "display":
            self.displayConnectors += 1
            self.add_monitor(self.add_connector("DP-%d" % self.displayConnectors, []), words)
            return owner
        sample = parse_monitor(words, MONITOR_FLAGS)
        monitor = Monitor(
            sample.maximum,
            sample.current,
            sample.flags,
            "" if "no-name" in sample.flags else sample.name,
            len(self.buses),
        )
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
                bus.client = self.testbed.add_device(
                    "i2c", "%d-0037" % bus.number, bus.adapter, ["name", "ddcci\n"], []
                )
                self.testbed.set_attribute_link(bus.client, "driver", "../../../../../../bus/i2c/drivers/ddcci")
        return owner

    # Running programs

    def record(self, entry):
        with self.lock:
            self.entries.append(entry)
            if entry[1] in FAULTS and not self.lenient:
                self.faults.append(entry)

    @contextlib.contextmanager
    def tolerating(self):
        """While an independent tool runs, which may probe what ours may not
        (ddcutil a laptop panel's 0x37): what it does is logged, not held against the test."""
        self.lenient = True
        try:
            yield
        finally:
            self.lenient = False

    def take_faults(self):
        """The faults logged so far, which no longer count: for a test that provokes them."""
        with self.lock:
            faults, self.faults = self.faults, []
            return faults

    def log(self):
        with self.lock:
            return list(self.entries)

    def clear_log(self):
        with self.lock:
            self.entries.clear()

    def quiet(self):
        """Waits until every monitor may hear a new message, a slow one too."""
        latest = max(
            (bus.lastMessage + MESSAGE_GAP * (bus.monitor.slow if bus.monitor else 1) for bus in self.buses),
            default=0.0,
        )
        delay = latest - time.monotonic()
        if delay > 0:
            time.sleep(delay)

    def run(self, argv, asOther=False, timeout=60, env=None, quiet=True):
        """Runs a program under the preload, once every monitor may hear a new
        message unless quiet is False; asOther runs it as a user who is not root,
        so that file rights count: True for nobody, or a user id. The result
        holds how long the program ran, in seconds."""
        if quiet:
            self.quiet()
        start = time.monotonic()
        result = subprocess.run(
            _command(argv, asOther),
            env=dict(self.env, **(env or {})),
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            timeout=timeout,
        )
        result.seconds = time.monotonic() - start
        return result

    def start(self, argv, env=None, stderr=None, quiet=True, asOther=False):
        """Starts a program under the preload and leaves it running."""
        if quiet:
            self.quiet()
        return subprocess.Popen(
            _command(argv, asOther),
            env=dict(self.env, **(env or {})),
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=stderr,
        )

    def sets(self):
        """The brightness levels set on each monitor, by bus label, in order."""
        result = {}
        for entry in self.log():
            if entry[1] == "set" and entry[2] == 0x10:
                result.setdefault(entry[0], []).append(entry[3])
        return result

    def entries_of(self, kind):
        return [entry for entry in self.log() if entry[1] == kind]

    def monitor(self, label):
        return next(bus.monitor for bus in self.buses if bus.label == label)

    def levels(self):
        return {bus.label: bus.monitor.current for bus in self.buses if bus.monitor}

    def close(self, check=True):
        """Ends the testbed; then, with check, fails if a program did what none may."""
        if self.testbed is None:
            return
        for bus in self.buses if self.i2cDev else []:
            self.testbed.detach_ioctl("/dev/i2c-%d" % bus.number)
        self.buses.clear()
        self.testbed = None  # its folder goes with it
        faults = self.take_faults()
        if check and faults:
            raise AssertionError("the monitors were spoken to as no program may: %r" % faults)

    def __enter__(self):
        return self

    def __exit__(self, excType, *exc):
        self.close(check=excType is None)
