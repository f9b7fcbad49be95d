# SPDX-License-Identifier: MIT
"""A desk of simulated monitors as a scenario describes it, one item a line, in
the format of the monitor sample (samples/three-monitors.txt), which it reads as it is:
    card DRIVER [3d]                               a further graphics card (card1, ...), on a PCI
                                                   device of its own; card0 (i915) is always there;
                                                   3d: a 3D controller (PCI class 0x0302), no outputs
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
    backlight NAME TYPE MAX CURRENT connector|card|platform|ddcci [actual=F]
                                                   a device of /sys/class/backlight below the last
                                                   connector, the card, a platform device, or the
                                                   DDC/CI client of the last monitor's bus; actual=F:
                                                   its actual_brightness is F times brightness, on
                                                   another scale (amdgpu's 16 bits: 257)
Monitor flags (MonitorFlags): no-ddc (no DDC/CI at all; get-fails, the sample's
word, means the same), busy=N (the first N replies are null messages),
bad-checksum (every reply), unsupported (no brightness feature), no-rights (the
node is not the user's), claimed (a kernel driver holds 0x37), claimed-unbound
(a device at 0x37 holds it, with no driver bound, as when its module is not
loaded), edid-claimed (the at24 driver holds 0x50, as an EEPROM's), gone (the
adapter went away: i2c-dev answers ENODEV), serial=N (its EDID's serial number,
by default its bus's number: two monitors of one name and serial have one
EDID), no-name (the EDID names none), slow=F (it needs F times DDC/CI's minimum waits: a message sooner
is not acknowledged, a reply read sooner is the null message), refuse-set=N (the
first N sets are not acknowledged), edid-junk and edid-bad-checksum (what it
answers at 0x50; the connector's edid is still right), edid-ext=N (the
connector's edid holds N extension blocks, CTA-861 then DisplayID, beyond the
base block the bus gives), wake=N (its first N requests are not acknowledged,
as while it wakes from standby), double-6e (its replies start with 0x6E twice).
Hostile monitors: claims-long (its replies claim more bytes than they hold),
all-ff (every byte it sends, at 0x37 and 0x50, and its edid, is 0xFF),
edid-name=HEX (the name descriptor's 13 bytes, as they are), edid-size=N (its
EDID cut or padded to N bytes), sluggish (every transfer on its bus takes 200 ms)."""
from collections import namedtuple
from dataclasses import dataclass, field, fields
from typing import Optional

from harness.samples import parse_monitor


def flag(name, default=False):
    return field(default=default, metadata={"flag": name})


@dataclass
class MonitorFlags:
    """The flags of a monitor line, each field by its flag's name."""

    noDdc: bool = flag("no-ddc")
    getFails: bool = flag("get-fails")
    busy: int = flag("busy", 0)
    badChecksum: bool = flag("bad-checksum")
    unsupported: bool = flag("unsupported")
    noRights: bool = flag("no-rights")
    claimed: bool = flag("claimed")
    claimedUnbound: bool = flag("claimed-unbound")
    edidClaimed: bool = flag("edid-claimed")
    gone: bool = flag("gone")
    serial: int = flag("serial", -1)
    noName: bool = flag("no-name")
    slow: float = flag("slow", 1.0)
    refuseSet: int = flag("refuse-set", 0)
    edidJunk: bool = flag("edid-junk")
    edidBadChecksum: bool = flag("edid-bad-checksum")
    edidExt: int = flag("edid-ext", 0)
    wake: int = flag("wake", 0)
    double6e: bool = flag("double-6e")
    claimsLong: bool = flag("claims-long")
    allFf: bool = flag("all-ff")
    edidName: Optional[bytes] = flag("edid-name", None)
    edidSize: int = flag("edid-size", 128)
    sluggish: bool = flag("sluggish")

    @classmethod
    def parse(cls, words):
        """The flags of words such as "busy=2", "no-ddc", "edid-name=4142"."""
        byName = {f.metadata["flag"]: f for f in fields(cls)}
        values = {}
        for word in words:
            name, _, value = word.partition("=")
            known = byName[name]
            if known.default is False:
                values[known.name] = True
            elif known.default is None:
                values[known.name] = bytes.fromhex(value)
            else:
                values[known.name] = type(known.default)(value)
        return cls(**values)


# The flags as the monitor sample's parser takes them: "busy=N" for one with a value.
MONITOR_FLAGS = tuple(f.metadata["flag"] + ("" if f.default is False else "=N") for f in fields(MonitorFlags))

CARD = namedtuple("CARD", "driver threeD")
CONNECTOR = namedtuple("CONNECTOR", "name flags")
ADAPTER = namedtuple("ADAPTER", "kind name")
DISPLAY = namedtuple("DISPLAY", "")
MONITOR = namedtuple("MONITOR", "maximum current flags name")
BACKLIGHT = namedtuple("BACKLIGHT", "name type maximum current below actual", defaults=(1.0,))


def parse(scenario):
    """The scenario's items, in order."""
    items = []
    for line in scenario.splitlines():
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        if words[0] == "card":
            items.append(CARD(words[1], words[2:] == ["3d"]))
        elif words[0] == "connector":
            items.append(CONNECTOR(words[1], words[2:]))
        elif words[0] == "adapter":
            items.append(ADAPTER(words[1], " ".join(words[2:])))
        elif words[0] == "display":
            items.append(DISPLAY())
        elif words[0] == "monitor":
            sample = parse_monitor(words[1:], MONITOR_FLAGS)
            items.append(MONITOR(sample.maximum, sample.current, MonitorFlags.parse(sample.flags), sample.name))
        elif words[0] == "backlight":
            extra = dict(word.split("=", 1) for word in words[6:])
            items.append(BACKLIGHT(*words[1:6], actual=float(extra.pop("actual", 1.0))))
            if extra:
                raise ValueError("scenario line: " + line)
        else:
            raise ValueError("scenario line: " + line)
    return items
