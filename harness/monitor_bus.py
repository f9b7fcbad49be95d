# SPDX-License-Identifier: MIT
"""A DDC/CI monitor and the /dev/i2c-N node of its bus, answering the programs'
ioctl, read and write calls (umockdev hands them to Bus) byte for byte: EDID at
0x50, VCP feature 0x10 at 0x37 with DDC/CI's checksums and timing. A transfer
is stamped as it reaches the handler, before any simulated lag; a reply read
sooner than 40 ms after the end of its request's write, or a message sooner than
50 ms after the end of the previous one, is refused and logged as a violation,
as are malformed frames, reads without a request, sets of another feature or
above the maximum, and a request sooner than 100 ms after one that a waking
monitor did not acknowledge. Every get and set is logged."""
import errno
import time
from collections import namedtuple

from gi.repository import UMockdev

I2C_SLAVE, I2C_FUNCS, I2C_SLAVE_FORCE, I2C_RDWR = 0x0703, 0x0705, 0x0706, 0x0707
I2C_M_RD = 0x0001
DDC_ADDRESS, EDID_ADDRESS = 0x37, 0x50
REPLY_DELAY, MESSAGE_GAP = 0.040, 0.050
# Between two tries of a request a waking monitor did not acknowledge.
WAKE_GAP = 0.100

# The log, an entry per event on a bus (its label: the connector's name, or i2c-N):
# a get or a set of a VCP feature, and the others (nack, refused, request,
# violation, touched) with what happened in words or the address refused.
GET = namedtuple("GET", "bus kind feature")
SET = namedtuple("SET", "bus kind feature value")
EVENT = namedtuple("EVENT", "bus kind detail")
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
    """A monitor's state and what it answers, from its scenario line's flags
    (harness.scenario.MonitorFlags)."""

    def __init__(self, maximum, current, flags, name, serial):
        self.maximum, self.current, self.name = maximum, current, name
        self.deafUntil = 0.0  # back from standby: no DDC/CI message is acknowledged until then (time.monotonic)
        self.ddc = not flags.noDdc and not flags.getFails
        self.busy = flags.busy
        self.badChecksum = flags.badChecksum
        self.unsupported = flags.unsupported
        self.noRights = flags.noRights
        self.claimed = flags.claimed or flags.claimedUnbound  # 0x37 busy
        self.claimedUnbound = flags.claimedUnbound
        self.edidClaimed = flags.edidClaimed  # 0x50 busy
        self.gone = flags.gone
        self.slow = flags.slow
        self.refuseSets = flags.refuseSet
        self.panel = False  # on a laptop panel's connector
        self.edid = make_edid(flags.edidName or name, serial if flags.serial < 0 else flags.serial)
        self.edid = self.edid[: flags.edidSize].ljust(flags.edidSize, b"\x00")
        # The kernel's copy in sysfs; the bus gives the base block alone.
        self.sysfsEdid = self.edid
        if flags.edidExt:
            self.edid, self.sysfsEdid = make_extensions(self.edid, flags.edidExt)
        self.wakes = flags.wake  # requests not acknowledged
        self.double6e = flags.double6e
        self.claimsLong = flags.claimsLong
        self.allFF = flags.allFf
        self.sluggish = flags.sluggish
        if self.allFF:
            self.edid = b"\xff" * 128
        # What it answers at 0x50.
        self.busEdid = self.edid
        if flags.edidJunk:
            self.busEdid = bytes((37 * i + 11) & 0xFF for i in range(128))
        elif flags.edidBadChecksum:
            self.busEdid = self.edid[:127] + bytes([self.edid[127] ^ 0x01])


class Bus(UMockdev.IoctlBase):
    """One /dev/i2c-N with the monitor on it, if any, answering byte for byte."""

    def __init__(self, record, number, label, display, path):
        """record: takes each entry of the log."""
        super().__init__()
        self.record, self.number, self.label, self.path = record, number, label, path
        self.monitor = None
        self.display = display  # on a graphics card; no program may touch the others
        self.addresses = {}  # client -> the address it set
        self.edidOffset = 0
        self.pending = None  # (reply, the end of its request)
        self.lastMessage = 0.0  # the end of the last message to the monitor
        self.waking = False  # its last request went unacknowledged as it wakes
        self.spoke = False

    def log(self, kind, *what):
        entry = {"get": GET, "set": SET}.get(kind, EVENT)
        self.record(entry(self.label, kind, *what))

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
            elif self.monitor and self.monitor.gone:
                return self.fail(client, errno.ENODEV)
            elif address == DDC_ADDRESS and self.monitor and self.monitor.claimed:
                self.log("refused", "0x37 belongs to a kernel driver")
                return self.fail(client, errno.EBUSY)
            elif address == EDID_ADDRESS and self.monitor and self.monitor.edidClaimed:
                self.log("refused", "0x50 belongs to a kernel driver")
                return self.fail(client, errno.EBUSY)
            self.addresses[client] = address
            if self.display:
                self.log("opened", address)  # a program opened the node, and took its lock, for this address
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
        if self.monitor.deafUntil > entered:
            self.log("nack", "asleep")
            return errno.ENXIO
        if self.too_soon(entered, "request"):
            return errno.ENXIO
        if entered - self.lastMessage < MESSAGE_GAP * self.monitor.slow:
            self.log("nack", "too soon for a slow monitor")
            return errno.ENXIO
        if self.waking and entered - self.lastMessage < WAKE_GAP:
            self.log(
                "violation",
                "request %.1f ms after one a waking monitor did not acknowledge"
                % ((entered - self.lastMessage) * 1000),
            )
        self.spoke = True
        self.waking = self.monitor.wakes > 0
        if self.waking:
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
