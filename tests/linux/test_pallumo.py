# SPDX-License-Identifier: MIT
"""pallumo, unmodified, against monitors simulated at the kernel's interface
(/sys and /dev/i2c-N under umockdev), cross-checked by ddcutil."""
import fcntl
import os
import pty
import re
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path

from harness import BUILD, VERSION, cases, ddcutil_command, dimverta_stand_in, logind, private_bus, samples
from harness import ddc_fixture  # under umockdev-wrapper

LINUX_DIR = Path(os.environ.get("LINUX_DIR", BUILD / "linux"))
PALLUMO = str(LINUX_DIR / "bin" / "pallumo")
DDC_CLIENT = Path(__file__).parents[2] / "harness" / "ddc_client.py"
TRACE_PROBE = str(Path(os.environ.get("TEST_BIN", LINUX_DIR / "test-bin")) / "trace-probe")

# The sample's monitors, each on a DisplayPort connector of its own, with the range DDC/CI gives them.
THREE = samples.THREE_MONITORS
CONNECTORS = ["DP-1", "DP-2", "DP-3"]
RANGES = [(0, m.maximum) for m in samples.monitors()]
THREE_SET_TO_70 = {"DP-1": [70], "DP-2": [63], "DP-3": [178]}
THREE_TRACED = ["Studio Screen 0 100 70", "Office Screen 0 90 50", "Wide Range 0 255 30"]

# A laptop whose panel is on the integrated card, its external ports on NVIDIA's
# with its own driver: connectors without a link, their buses under the PCI device.
# The kernel's copies of the EDIDs hold extension blocks, as most do.
HYBRID = """\
connector eDP-1
monitor 0 50 100 edid-ext=2 Laptop Panel
card nvidia
connector HDMI-A-1 nvidia
monitor 0 30 100 edid-ext=1 Desk Left
connector DP-1 nvidia
monitor 0 40 255 edid-ext=1 Desk Right
"""
# A dock's hub behind DP-1: the port itself shows no monitor, the hub's are on DPMST adapters.
MST_HUB = """\
connector DP-1 disconnected
connector DP-3 mst
monitor 0 20 100 edid-ext=1 Hub First
connector DP-4 mst
monitor 0 60 100 edid-ext=2 no-name
"""
# A laptop with a MUX switched to NVIDIA: the panel too hangs its adapter under
# the PCI device, and its EDID there matches the connector's base block only.
NVIDIA_PANEL = """\
card nvidia
connector eDP-1 nvidia
monitor 0 50 100 edid-ext=2 Laptop Panel
connector DP-1 nvidia
monitor 0 30 100 edid-ext=1 Desk
connector HDMI-A-1 nvidia
monitor 0 60 100 edid-ext=1 Other
"""

# (name, scenario, arguments, levels set by bus label, the monitors of the trace[, options]);
# options: asOther (run as a user who is not root, so that file rights count),
# gets (the get requests each bus must see, by bus label).
SCENARIOS = [
    ("the sample's three monitors", THREE, ["70"], THREE_SET_TO_70, THREE_TRACED),
    (
        "a monitor without DDC/CI",
        "connector DP-1\nmonitor 0 70 100 no-ddc Laptop Panel\nconnector HDMI-A-1\nmonitor 0 40 100 Office\n",
        ["60"],
        {"HDMI-A-1": [60]},
        ["Office 0 100 40"],
    ),
    (
        "a monitor busy for its first replies",
        "connector DP-1\nmonitor 0 70 100 busy=2 Slow Riser\n",
        ["40"],
        {"DP-1": [40]},
        ["Slow Riser 0 100 70"],
    ),
    (
        "a monitor busy beyond every retry",
        "connector DP-1\nmonitor 0 70 100 busy=9 Asleep\nconnector DP-2\nmonitor 0 10 100 Awake\n",
        ["40"],
        {"DP-2": [40]},
        ["Awake 0 100 10"],
    ),
    (
        "replies with a bad checksum: four tries, then the monitor is left out",
        "connector DP-1\nmonitor 0 70 100 bad-checksum Noisy Cable\nconnector DP-2\nmonitor 0 10 100 Clean\n",
        ["40"],
        {"DP-2": [40]},
        ["Clean 0 100 10"],
        {"gets": {"DP-1": 4, "DP-2": 1}},
    ),
    (
        "a bus the user may not open",
        THREE.replace("monitor 0 30 255 Wide Range", "monitor 0 30 255 no-rights Wide Range"),
        ["70"],
        {"DP-1": [70], "DP-2": [63]},
        THREE_TRACED[:2],
        {"asOther": True, "gets": {"DP-1": 1, "DP-2": 1}},
    ),
    ("no brightness control", "connector DP-1\nmonitor 0 70 100 unsupported Projector\n", ["40"], {}, []),
    (
        "an EDID without a name",
        "connector HDMI-A-2\nmonitor 0 70 100 no-name\n",
        ["20"],
        {"HDMI-A-2": [20]},
        ["HDMI-A-2 0 100 70"],
    ),
    (
        "a disconnected connector",
        "connector DP-1 disconnected\nmonitor 0 70 100 Unplugged\nconnector DP-2\nmonitor 0 10 100 Plugged\n",
        ["90"],
        {"DP-2": [90]},
        ["Plugged 0 100 10"],
    ),
    (
        "a connector with no bus",
        "connector eDP-1 nobus\nmonitor 0 70 100 Panel\nconnector DP-1\nmonitor 0 10 100 External\n",
        ["90"],
        {"DP-1": [90]},
        ["External 0 100 10"],
    ),
    (
        "a bus that a kernel driver holds",
        "connector DP-1\nmonitor 0 70 100 claimed Held\nconnector DP-2\nmonitor 0 10 100 Free\n",
        ["90"],
        {"DP-2": [90]},
        ["Free 0 100 10"],
    ),
    (
        "an empty range",
        "connector DP-1\nmonitor 0 0 0 Flat\nconnector DP-2\nmonitor 0 10 100 Normal\n",
        ["90"],
        {"DP-2": [90]},
        ["Flat 0 0 0", "Normal 0 100 10"],
    ),
    (
        "adapters that are not a display's",
        THREE + "adapter other SMBus I801 adapter at f040\n"
        "monitor 0 50 100 Sensor\nadapter oem AMDGPU SMU\nmonitor 0 50 100 Firmware\n",
        ["70"],
        THREE_SET_TO_70,
        THREE_TRACED,
    ),
    (
        "no connector leads to a bus, as with NVIDIA's driver",
        "connector DP-1 nobus\nconnector HDMI-A-1 nobus\n"
        "adapter display NVIDIA i2c adapter 1 at 1:00.0\n"
        "adapter display NVIDIA i2c adapter 2 at 1:00.0\nmonitor 0 70 100 First\n"
        "adapter display NVIDIA i2c adapter 3 at 1:00.0\nmonitor 0 30 255 no-name\n"
        "adapter oem AMDGPU SMU\nmonitor 0 50 100 Firmware\n"
        "adapter other SMBus I801 adapter at f040\nmonitor 0 50 100 Sensor\n",
        ["50"],
        {"i2c-2": [50], "i2c-3": [127]},
        ["First 0 100 70", "i2c-3 0 255 30"],
    ),
] + [
    # The desks people have.
    (
        "hybrid graphics: the panel on one card, monitors on NVIDIA's without links",
        HYBRID,
        ["70"],
        {"DP-1": [178], "HDMI-A-1": [70]},
        ["Desk Right 0 255 40", "Desk Left 0 100 30"],
    ),
    (
        "a laptop panel whose bus is an adapter of the card",
        "connector eDP-1 nvidia\nmonitor 0 50 100 Laptop Panel\nconnector HDMI-A-1\nmonitor 0 30 100 Desk\n",
        ["70"],
        {"HDMI-A-1": [70]},
        ["Desk 0 100 30"],
    ),
    ("a DisplayPort MST hub", MST_HUB, ["50"], {"DP-3": [50], "DP-4": [50]}, ["Hub First 0 100 20", "DP-4 0 100 60"]),
    (
        "a MUX laptop on NVIDIA's driver: the panel's adapter is left alone",
        NVIDIA_PANEL,
        ["70"],
        {"DP-1": [70], "HDMI-A-1": [70]},
        ["Desk 0 100 30", "Other 0 100 60"],
    ),
    (
        "display adapters off the PCI cards: a DisplayLink dock's, a Raspberry Pi's HDMI",
        "adapter platform DisplayLink I2C Adapter\nmonitor 0 50 100 Dock Screen\n"
        "adapter platform Broadcom STB : \nmonitor 0 20 100 Pi Screen\n"
        "adapter platform other-soc-bus\nmonitor 0 50 100 Not A Display\n",
        ["70"],
        {"i2c-1": [70], "i2c-2": [70]},
        ["Dock Screen 0 100 50", "Pi Screen 0 100 20"],
    ),
    (
        "monitors waking up: the first request, or the first two, not acknowledged",
        "connector DP-1\nmonitor 0 70 100 wake=1 Waking\nconnector DP-2\nmonitor 0 70 100 wake=2 Sleepy\n"
        "connector DP-3\nmonitor 0 70 100 Awake\n",
        ["40"],
        {"DP-1": [40], "DP-2": [40], "DP-3": [40]},
        ["Waking 0 100 70", "Sleepy 0 100 70", "Awake 0 100 70"],
        {"gets": {"DP-1": 1, "DP-2": 1, "DP-3": 1}},
    ),
    (
        "a reply led by a doubled 0x6E",
        "connector DP-1\nmonitor 0 70 100 double-6e Doubled\nconnector DP-2\nmonitor 0 10 100 Plain\n",
        ["40"],
        {"DP-1": [40], "DP-2": [40]},
        ["Doubled 0 100 70", "Plain 0 100 10"],
        {"gets": {"DP-1": 1, "DP-2": 1}},
    ),
    (
        "junk or a bad checksum at 0x50 beside a device at 0x37",
        "adapter display NVIDIA i2c adapter 1 at 1:00.0\nmonitor 0 50 100 edid-junk Junk\n"
        "adapter display NVIDIA i2c adapter 2 at 1:00.0\nmonitor 0 50 100 edid-bad-checksum Noisy\n"
        "adapter display NVIDIA i2c adapter 3 at 1:00.0\nmonitor 0 50 100 Real\n",
        ["70"],
        {"i2c-3": [70]},
        ["Real 0 100 50"],
    ),
    (
        "nouveau's other buses and the OEM bus",
        "card nouveau\nadapter display nvkm-0000:01:00.0-bus-0001\nmonitor 0 50 100 Nouveau Desk\n"
        "adapter oem nouveau-0000:01:00.0-1\nmonitor 0 50 100 Not Mine\n"
        "card amdgpu\nadapter oem AMDGPU DM i2c OEM bus\nmonitor 0 50 100 Lights\n",
        ["70"],
        {"i2c-1": [70]},
        ["Nouveau Desk 0 100 50"],
    ),
    (
        "monitors that need 1.5, 2.5 and 3 times the minimum waits",
        "connector DP-1\nmonitor 0 70 100 slow=1.5 Patient\nconnector DP-2\nmonitor 0 70 100 slow=2.5 Very Patient\n"
        "connector DP-3\nmonitor 0 70 100 slow=3 Most Patient\nconnector DP-4\nmonitor 0 70 100 Prompt\n",
        ["40"],
        {"DP-1": [40], "DP-2": [40], "DP-3": [40], "DP-4": [40]},
        ["Patient 0 100 70", "Very Patient 0 100 70", "Most Patient 0 100 70", "Prompt 0 100 70"],
    ),
    # Hostile monitors: whatever they send, nothing crashes or hangs, the trace
    # stays printable, and the others are still set.
    (
        "replies that claim more than they hold",
        "connector DP-1\nmonitor 0 70 100 claims-long Liar\nconnector DP-2\nmonitor 0 10 100 Honest\n",
        ["40"],
        {"DP-2": [40]},
        ["Honest 0 100 10"],
    ),
    (
        "0xFF everywhere, on a connector and on an adapter",
        "connector DP-1\nmonitor 0 70 100 all-ff Stuck\nconnector DP-2\nmonitor 0 10 100 Honest\n"
        "adapter display NVIDIA i2c adapter 1 at 1:00.0\nmonitor 0 70 100 all-ff Stuck Too\n",
        ["40"],
        {"DP-2": [40]},
        ["Honest 0 100 10"],
    ),
    (
        "EDID names with control and non-ASCII bytes",
        "connector DP-1\nmonitor 0 70 100 edid-name=4261641b5b316d526564078e7f Escape\n"
        "connector DP-2\nmonitor 0 10 100 edid-name=ff4ee9e0ad20544f4f4c4f4e47 Latin\n",
        ["40"],
        {"DP-1": [40], "DP-2": [40]},
        ["Bad?[1mRed??? 0 100 70", "?N??? TOOLONG 0 100 10"],
    ),
    (
        "EDIDs of 127 and 129 bytes",
        "connector DP-1\nmonitor 0 70 100 edid-size=127 Short\nconnector DP-2\nmonitor 0 10 100 edid-size=129 Long\n",
        ["40"],
        {"DP-1": [40], "DP-2": [40]},
        ["DP-1 0 100 70", "Long 0 100 10"],
    ),
    (
        "a bus whose every transfer takes 200 ms",
        "connector DP-1\nmonitor 0 70 100 sluggish Sluggish\nconnector DP-2\nmonitor 0 10 100 Honest\n",
        ["40"],
        {"DP-1": [40], "DP-2": [40]},
        ["Sluggish 0 100 70", "Honest 0 100 10"],
    ),
    (
        "a set refused once",
        "connector DP-1\nmonitor 0 70 100 refuse-set=1 Stubborn\nconnector DP-2\nmonitor 0 70 100 Willing\n",
        ["40"],
        {"DP-1": [40], "DP-2": [40]},
        ["Stubborn 0 100 70", "Willing 0 100 70"],
    ),
    (
        "a monitor seen on its connector's bus and on another adapter: set once",
        "connector DP-1\nmonitor 0 40 100 serial=9 Twin\n"
        "adapter display NVIDIA i2c adapter 2 at 1:00.0\nmonitor 0 40 100 serial=9 Twin\n",
        ["70"],
        {"DP-1": [70]},
        ["Twin 0 100 40"],
        {"gets": {"DP-1": 1}},
    ),
    (
        "a kernel driver owns 0x50 of an adapter: never read there",
        "adapter display NVIDIA i2c adapter 1 at 1:00.0\nmonitor 0 50 100 edid-claimed Eeprom\n"
        "connector DP-1\nmonitor 0 10 100 Real\n",
        ["70"],
        {"DP-1": [70]},
        ["Real 0 100 10"],
        {"gets": {"DP-1": 1}},
    ),
    (
        "a set refused twice: the third try takes it",
        "connector DP-1\nmonitor 0 70 100 refuse-set=2 Stubborn\n",
        ["40"],
        {"DP-1": [40]},
        ["Stubborn 0 100 70"],
    ),
]


# An empty desk's one cause, as the connectors show it.
NO_CARD = (
    "No graphics card with a display output was found (/sys/class/drm lists no connector), and no backlight device: "
    "usual in a virtual machine or a container."
)
NONE_CONNECTED = (
    "No monitor is connected: every output in /sys/class/drm is disconnected, and no backlight device was found."
)
NO_DDC_BUS = (
    "The graphics driver offers no DDC bus for its outputs (as virtual machines' display drivers do), and no "
    "backlight device was found: the monitors cannot be reached."
)
# A virtual machine's desk: an output that leads to no bus, and an SMBus.
VIRTUAL_MACHINE = "connector Virtual-1 nobus\nmonitor 0 50 100 QEMU Monitor\nadapter other SMBus I801 adapter at 0700\n"

# A laptop: its panel's backlight below the panel's connector, a monitor on DP-1.
LAPTOP = """\
connector eDP-1
monitor 0 50 100 Laptop Panel
backlight intel_backlight raw 1000 800 connector
connector DP-1
monitor 0 30 100 Desk
"""


def laptop(asked=True, level=335):
    """What pallumo 30 comes to on LAPTOP: logind's calls as (device, level), each
    backlight's level afterwards, the DDC/CI sets."""
    return [("intel_backlight", 335)] if asked else [], {"intel_backlight": level}, {"DP-1": [30]}


# (name, scenario, logind's mode, run as another user, arguments, (logind's calls,
# the backlights' levels afterwards, the DDC/CI sets))
BACKLIGHTS = [
    ("a laptop with an external monitor", LAPTOP, "serve", False, ["30"], laptop()),
    (
        "0%: the panel at its minimum, never 0",
        LAPTOP,
        "serve",
        False,
        ["0"],
        ([("intel_backlight", 50)], {"intel_backlight": 50}, {"DP-1": [0]}),
    ),
    (
        "firmware beside raw: only firmware",
        LAPTOP + "backlight acpi_video0 firmware 100 100 card\n",
        "serve",
        False,
        ["30"],
        ([("acpi_video0", 33)], {"intel_backlight": 800, "acpi_video0": 33}, {"DP-1": [30]}),
    ),
    (
        "platform beside raw: only platform",
        LAPTOP + "backlight dell_backlight platform 15 15 platform\n",
        "serve",
        False,
        ["30"],
        ([("dell_backlight", 5)], {"intel_backlight": 800, "dell_backlight": 5}, {"DP-1": [30]}),
    ),
    (
        "a hybrid laptop: the panel on one card, a raw backlight and the monitor on NVIDIA's",
        "connector eDP-1\nmonitor 0 50 100 edid-ext=1 Laptop Panel\nbacklight intel_backlight raw 1000 800 connector\n"
        "card nvidia\nbacklight nvidia_0 raw 100 100 card\nconnector HDMI-A-1 nvidia\nmonitor 0 30 100 Desk Left\n",
        "serve",
        False,
        ["30"],
        ([("intel_backlight", 335)], {"intel_backlight": 335, "nvidia_0": 100}, {"HDMI-A-1": [30]}),
    ),
    (
        "a monitor ddcci-driver-linux owns, beside an ordinary one",
        "connector DP-1\nmonitor 0 40 100 claimed Owned\nbacklight ddcci1 raw 100 40 ddcci\n"
        "connector DP-2\nmonitor 0 30 100 Free\n",
        "serve",
        False,
        ["70"],
        ([("ddcci1", 70)], {"ddcci1": 70}, {"DP-2": [70]}),
    ),
    ("logind refuses: root writes the device", LAPTOP, "refuse", False, ["30"], laptop()),
    (
        "logind refuses, and the device is not the user's: left as it is",
        LAPTOP,
        "refuse",
        True,
        ["30"],
        laptop(level=800),
    ),
    ("no logind on the bus: root writes the device", LAPTOP, "absent", False, ["30"], laptop(asked=False)),
    ("no system bus: root writes the device", LAPTOP, "no-bus", False, ["30"], laptop(asked=False)),
    (
        "an amdgpu panel: its actual_brightness on a scale of its own, its level read from brightness",
        "connector eDP-1\nmonitor 0 50 100 Laptop Panel\nbacklight amdgpu_bl0 raw 255 128 connector actual=257\n"
        "connector DP-1\nmonitor 0 30 100 Desk\n",
        "serve",
        False,
        ["50"],
        ([("amdgpu_bl0", 134)], {"amdgpu_bl0": 134}, {"DP-1": [50]}),
    ),
    (
        "a backlight that only switches the light: left alone",
        "connector eDP-1\nmonitor 0 50 100 Laptop Panel\nbacklight gpio_bl raw 1 1 connector\n"
        "connector DP-1\nmonitor 0 30 100 Desk\n",
        "serve",
        False,
        ["30"],
        ([], {"gpio_bl": 1}, {"DP-1": [30]}),
    ),
    (
        "a panel never takes the backlight of a monitor ddcci-driver-linux owns",
        "connector eDP-1\nmonitor 0 50 100 Laptop Panel\n"
        "connector DP-1\nmonitor 0 40 100 claimed Owned\nbacklight ddcci1 raw 100 40 ddcci\n",
        "serve",
        False,
        ["30"],
        ([("ddcci1", 30)], {"ddcci1": 30}, {}),
    ),
    (
        "a panel beside another card's raw backlight gets none",
        "connector eDP-1\nmonitor 0 50 100 Laptop Panel\nconnector DP-1\nmonitor 0 30 100 Desk\n"
        "card nvidia\nbacklight nvidia_0 raw 100 100 card\n",
        "serve",
        False,
        ["30"],
        ([], {"nvidia_0": 100}, {"DP-1": [30]}),
    ),
]


# (arguments, the percentage they set, or what pallumo says is wrong where it refuses them)
NOT_A_LEVEL = "'%s' is not a whole number from 0 to 100"
NOT_A_STEP = "'%s' is not a step: + or - and a whole number from 1 to 100"
COMMAND_LINES = [
    (["50"], 50),
    (["0"], 0),
    (["100"], 100),
    (["37"], 37),
    (["70%"], 70),
    (["007"], 7),
    ([], "missing operand"),
    (["50", "60"], "extra operand '60'"),
    (["--list", "70"], "extra operand '70'"),
    (["--help", "--version"], "extra operand '--version'"),
    ([""], NOT_A_LEVEL % ""),
    (["abc"], NOT_A_LEVEL % "abc"),
    (["75abc"], NOT_A_LEVEL % "75abc"),
    (["7O"], NOT_A_LEVEL % "7O"),
    (["101"], NOT_A_LEVEL % "101"),
    (["150"], NOT_A_LEVEL % "150"),
    (["4294967366"], NOT_A_LEVEL % "4294967366"),  # 70 past 2^32
    (["+0"], NOT_A_STEP % "+0"),
    (["-0"], NOT_A_STEP % "-0"),
    (["+101"], NOT_A_STEP % "+101"),
    (["++5"], NOT_A_STEP % "++5"),
    (["+ 5"], NOT_A_STEP % "+ 5"),
    (["  30"], NOT_A_LEVEL % "  30"),
    (["50 60"], NOT_A_LEVEL % "50 60"),
    (["\uFF17\uFF10"], NOT_A_LEVEL % "\uFF17\uFF10"),  # fullwidth digits
    (["--lst"], "unrecognized option '--lst'"),
    (["--hel"], "unrecognized option '--hel'"),
    (["-v"], "invalid option -- 'v'"),
    (["-x"], "invalid option -- 'x'"),
    (["\x1b]0;owned\x07"], NOT_A_LEVEL % "?]0;owned?"),  # a terminal's title, as a bell ends it
]
USAGE_LINE = (
    "Usage: pallumo PERCENT (a whole number from 0 to 100) | +STEP | -STEP (1 to 100) | --screen NAME LEVEL | --list "
    "| --help | --version\n"
)


def refusal(problem):
    """What pallumo says on standard error where it refuses its arguments."""
    return ("pallumo: %s\n" % problem + USAGE_LINE + "Try 'pallumo --help'.\n").encode()


def trace_line(monitor, succeeded=1):
    """The line on standard error for "NAME MIN MAX CURRENT"."""
    name, minimum, maximum, current = monitor.rsplit(" ", 3)
    return cases.trace_line(name, int(minimum), int(maximum), int(current), succeeded) + "\n"


class PallumoTest(unittest.TestCase):
    def check_quiet_run(self, fixture, result, setNone=False):
        """Silent with 0 when every screen was set, and 0 with one line naming each
        monitor not set where one was; else one line on standard error, which
        names the listing, and 1."""
        if setNone:
            self.assertEqual(1, result.returncode)
            line = result.stderr.decode()
            empty = [cause for cause in (NO_CARD, NONE_CONNECTED, NO_DDC_BUS) if cause in line]
            if empty:
                self.assertEqual("pallumo: no screen was set. %s\n" % empty[0], line)
            else:
                self.assertRegex(line, r"\Apallumo: no screen was set\. [^\n]+ \"pallumo --list\" lists every screen")
            self.assertEqual(1, line.count("\n"), line)
        else:
            self.assertEqual(0, result.returncode)
            self.assertRegex(result.stderr.decode(), r"\A(|pallumo: [^\n]+ was not set: [^\n]+\.\n)\Z")
        self.assertEqual(b"", result.stdout)
        # DDC/CI's timing and framing kept, no adapter but a display's touched.
        self.assertEqual([], fixture.faults)

    def test_command_lines(self):
        """A whole number from 0 to 100, "%" after it if wished, or an option,
        as the one argument; anything else changes nothing: what is wrong, as
        GNU's programs say it, then the usage line on standard error, and status 2."""
        with ddc_fixture.Fixture(THREE) as fixture:
            for arguments, percent in COMMAND_LINES:
                with self.subTest(arguments=arguments):
                    fixture.clear_log()
                    result = fixture.run([PALLUMO] + arguments, env={"LC_ALL": "C.UTF-8"})
                    if isinstance(percent, str):
                        self.assertEqual((2, b"", refusal(percent)), (result.returncode, result.stdout, result.stderr))
                        self.assertEqual([], fixture.log(), "no bus touched")
                        continue
                    self.check_quiet_run(fixture, result)
                    self.assertEqual(
                        {c: [cases.level(percent, *r)] for c, r in zip(CONNECTORS, RANGES)}, fixture.sets()
                    )

    def test_a_partial_failure_is_told(self):
        """Where a screen was set and a connected monitor was not: exit status 0,
        and one line naming each such monitor and why, in the listing's words."""
        unsupported = (
            "Projector (DP-2) was not set: no brightness control: the monitor does not support VCP feature 0x10"
        )
        silent = (
            "Asleep (DP-3) was not set: no DDC/CI answer: turn DDC/CI on in the monitor's own menu (some docks "
            "and KVM switches do not pass it on)"
        )
        desk = "connector DP-1\nmonitor 0 40 100 Desk\n"
        projector = "connector DP-2\nmonitor 0 70 100 unsupported Projector\n"
        asleep = "connector DP-3\nmonitor 0 70 100 no-ddc Asleep\n"
        panel = "connector eDP-1\nmonitor 0 50 100 Panel\nbacklight intel_backlight raw 1000 800 connector\n"
        # (what, scenario, arguments, what is set, the line)
        table = [
            ("one of two", desk + projector, ["70"], {"DP-1": [70]}, unsupported + "."),
            (
                "two of three, by a step",
                desk + projector + asleep,
                ["+10"],
                {"DP-1": [50]},
                unsupported + "; " + silent + ".",
            ),
            ("the laptop's panel set, the monitor not", panel + asleep, ["-10"], {}, silent + "."),
            ("every one set", desk + panel, ["70"], {"DP-1": [70]}, None),
        ]
        for what, scenario, arguments, sets, line in table:
            with self.subTest(what), ddc_fixture.Fixture(scenario) as fixture, logind.Logind(fixture) as seat:
                result = fixture.run([PALLUMO] + arguments, env=seat.env)
                self.assertEqual(0, result.returncode)
                self.assertEqual(sets, fixture.sets())
                if "intel_backlight" in fixture.backlights:
                    self.assertNotEqual(800, fixture.backlight("intel_backlight"), "the panel set")
                self.assertEqual("" if line is None else "pallumo: %s\n" % line, result.stderr.decode())

    def test_steps(self):
        """+N and -N move every screen by N% of its own range from its own level,
        clamped to the range: screens at different levels keep their difference.
        A screen already at the end is not set; on a laptop the panel's range
        starts at its floor."""
        laptop = "connector eDP-1\nmonitor 0 50 100 Panel\nbacklight intel_backlight raw 1000 800 connector\n"
        desk = "connector DP-1\nmonitor 0 30 100 Desk\nconnector DP-2\nmonitor 0 250 255 Wide\n"
        for name, scenario, arguments, sets, backlight in (
            ("up, one monitor clamped", desk, ["+10"], {"DP-1": [40], "DP-2": [255]}, None),
            ("down", desk, ["-10%"], {"DP-1": [20], "DP-2": [226]}, None),
            ("all the way down", desk, ["-100"], {"DP-1": [0], "DP-2": [0]}, None),
            ("a laptop, up", laptop + desk, ["+5"], {"DP-1": [35], "DP-2": [255]}, 848),
            ("a laptop, down to the panel's floor", laptop + desk, ["-100"], {"DP-1": [0], "DP-2": [0]}, 50),
        ):
            with self.subTest(name), ddc_fixture.Fixture(scenario) as fixture, logind.Logind(fixture) as seat:
                result = fixture.run([PALLUMO] + arguments, env=seat.env)
                self.check_quiet_run(fixture, result)
                self.assertEqual(sets, fixture.sets())
                if backlight is not None:
                    self.assertEqual(backlight, fixture.backlight("intel_backlight"))
        with self.subTest("ten steps of 5 from 40 % of 0..255"), ddc_fixture.Fixture(
            "connector DP-1\nmonitor 0 102 255 Wide\n"
        ) as fixture:
            for _ in range(10):
                self.check_quiet_run(fixture, fixture.run([PALLUMO, "+5"]))
            self.assertEqual(cases.level(90, 0, 255), fixture.levels()["DP-1"], "at 90 %, not drifted below it")
        with self.subTest("at the top already"), ddc_fixture.Fixture(
            "connector DP-1\nmonitor 0 100 100 Top\n"
        ) as fixture:
            result = fixture.run([PALLUMO, "+10"])
            self.check_quiet_run(fixture, result)
            self.assertEqual({}, fixture.sets(), "not set again")

    def test_steps_at_once(self):
        """Two steps at once, as a held key repeats the command: each moves every
        screen in turn, and they end two steps up."""
        panel = "connector eDP-1\nmonitor 0 50 100 Panel\nbacklight intel_backlight raw 1000 145 connector\n"
        monitors = "connector DP-1\nmonitor 0 30 100 Desk\nconnector DP-2\nmonitor 0 20 255 Wide\n"
        for name, scenario, levels in (
            ("a laptop and two monitors", panel + monitors, {"DP-1": 50, "DP-2": 71, "eDP-1": 50}),
            ("a laptop alone", panel, {"eDP-1": 50}),
        ):
            with self.subTest(name), ddc_fixture.Fixture(scenario) as fixture, logind.Logind(fixture) as seat:
                runs = [
                    fixture.start([PALLUMO, "+10"], env=seat.env, stderr=subprocess.PIPE, quiet=False) for _ in range(2)
                ]
                for run in runs:
                    self.assertEqual((0, b""), (run.wait(timeout=30), run.stderr.read()))
                    run.stderr.close()
                self.assertEqual(levels, fixture.levels())
                self.assertEqual(145 + 2 * 95, fixture.backlight("intel_backlight"), "the panel two steps up")

    def test_options(self):
        """--help, --version and --list, as the only argument, answer on standard
        output; only --list reads the monitors, and none is set."""
        with ddc_fixture.Fixture(THREE) as fixture:
            for arguments, output in (
                (["--help"], "Usage: pallumo PERCENT\n"),
                (["-h"], "Usage: pallumo PERCENT\n"),
                (["--version"], "pallumo %s\n" % VERSION),
                (["-V"], "pallumo %s\n" % VERSION),
                (["--list"], "screen\tStudio Screen\tDP-1\ti2c-1\t70%\t70\t0\t100\n"),
                (["-l"], "screen\tStudio Screen\tDP-1\ti2c-1\t70%\t70\t0\t100\n"),
            ):
                with self.subTest(arguments=arguments):
                    fixture.clear_log()
                    result = fixture.run([PALLUMO] + arguments)
                    self.assertEqual((0, b""), (result.returncode, result.stderr))
                    self.assertTrue(result.stdout.decode().startswith(output), result.stdout)
                    self.assertEqual({}, fixture.sets())
                    if "--list" not in arguments and "-l" not in arguments:
                        self.assertEqual([], fixture.log())

    def test_scenarios(self):
        for name, scenario, arguments, expected, monitors, *options in SCENARIOS:
            options = options[0] if options else {}
            asOther = options.get("asOther", False)
            with self.subTest(name), ddc_fixture.Fixture(scenario) as fixture:
                # The monitors as the traced core lists them; an empty range cannot be set.
                result = fixture.run([TRACE_PROBE] + arguments, asOther=asOther)
                self.assertEqual(0, result.returncode)
                lines = [trace_line(m, 0 if m.split()[-2] == "0" else 1) for m in monitors]
                trace = result.stderr.decode("utf-8")
                self.assertEqual("".join(lines), trace)
                self.assertTrue(trace.replace("\n", "").isprintable(), "a printable trace")
                self.assertEqual([], fixture.entries_of("violation"))
                fixture.clear_log()
                result = fixture.run([PALLUMO] + arguments, asOther=asOther)
                self.check_quiet_run(fixture, result, setNone=not expected)
                self.assertEqual(expected, fixture.sets())
                gets = {}
                for entry in fixture.entries_of("get"):
                    gets[entry[0]] = gets.get(entry[0], 0) + 1
                self.assertLessEqual(max(gets.values(), default=0), 4, "four tries at most")
                if "gets" in options:
                    self.assertEqual(options["gets"], gets)

    def test_a_waking_monitor_gets_its_time(self):
        """Monitors waking from standby acknowledge no request at first: pallumo,
        the first program they meet, tries again no sooner than 100 ms after each
        (the fixture logs a sooner try as a violation), and each ends at the level."""
        with ddc_fixture.Fixture(WAKING) as fixture:
            result = fixture.run([PALLUMO, "40"])
            self.check_quiet_run(fixture, result)
            self.assertEqual(3, sum(entry.detail == "waking up" for entry in fixture.entries_of("nack")))
            self.assertEqual({"DP-1": [40], "DP-2": [40], "DP-3": [40]}, fixture.sets())

    def test_a_bus_another_program_holds(self):
        """Other DDC/CI programs hold an exclusive flock on the node for their
        exchange: pallumo waits for it a few seconds, then leaves the monitor out;
        for all held buses together, EDID reads and DDC/CI alike, not a few seconds each."""
        # The limits leave room for a loaded machine: a run on three monitors takes about 0.2 s.
        for name, scenario, nodes, holdSeconds, expected, (least, most) in (
            ("for a while", THREE, ["/dev/i2c-2"], 0.7, THREE_SET_TO_70, (0.7, 1.5)),
            ("past the limit", THREE, ["/dev/i2c-2"], None, {"DP-1": [70], "DP-3": [178]}, (3.0, 4.0)),
            ("two buses past the limit", THREE, ["/dev/i2c-1", "/dev/i2c-2"], None, {"DP-3": [178]}, (3.0, 4.0)),
            (
                "two adapters whose EDIDs are read, and a connector's bus, past the limit",
                NO_CONNECTORS + "connector DP-9\nmonitor 0 10 100 Ninth\n",
                ["/dev/i2c-1", "/dev/i2c-2", "/dev/i2c-6"],
                None,
                {"i2c-3": [127]},
                (3.0, 4.0),
            ),
        ):
            with self.subTest(name), ddc_fixture.Fixture(scenario) as fixture:
                holders = [os.open(node, os.O_RDWR) for node in nodes]  # here under the preload too
                try:
                    for holder in holders:
                        fcntl.flock(holder, fcntl.LOCK_EX)
                        if holdSeconds:
                            threading.Timer(holdSeconds, fcntl.flock, (holder, fcntl.LOCK_UN)).start()
                    result = fixture.run([PALLUMO, "70" if scenario == THREE else "50"])
                    self.check_quiet_run(fixture, result)
                    self.assertEqual(expected, fixture.sets())
                    self.assertTrue(least <= result.seconds < most, "%.2f s" % result.seconds)
                finally:
                    for holder in holders:
                        os.close(holder)

    def test_rights_that_come_late(self):
        """After a resume the seat's rights on a node come back a moment after
        the process wakes: a node the user may not open is tried again for up
        to 3 seconds before the monitor is left out."""
        scenario = samples.with_flag(THREE, "no-rights").replace("no-rights Studio", "Studio")
        for name, grantAfter, expected, (least, most) in (
            ("granted after a second", 1.0, THREE_SET_TO_70, (1.0, 2.5)),
            ("never granted", None, {"DP-1": [70]}, (3.0, 4.0)),
        ):
            with self.subTest(name), ddc_fixture.Fixture(scenario) as fixture:
                if grantAfter:
                    for bus in fixture.buses[1:]:
                        threading.Timer(grantAfter, os.chmod, (bus.path, 0o666)).start()
                result = fixture.run([PALLUMO, "70"], asOther=True)
                self.check_quiet_run(fixture, result)
                self.assertEqual(expected, fixture.sets())
                self.assertTrue(least <= result.seconds < most, "%.2f s" % result.seconds)

    def test_buses_are_taken_in_ascending_order(self):
        """While a run waits for a held bus, it holds none above it: runs at once
        then queue at the first bus they share, and none holds a bus another
        waits for while it waits itself."""
        with ddc_fixture.Fixture(THREE) as fixture:
            holder = os.open("/dev/i2c-1", os.O_RDWR)
            fcntl.flock(holder, fcntl.LOCK_EX)
            try:
                start = time.monotonic()
                run = fixture.start([PALLUMO, "70"])
                while time.monotonic() - start < 1.0:
                    for node in ("/dev/i2c-2", "/dev/i2c-3"):
                        probe = os.open(node, os.O_RDWR)
                        try:
                            fcntl.flock(probe, fcntl.LOCK_EX | fcntl.LOCK_NB)  # raises while the run holds it
                        finally:
                            os.close(probe)
                    time.sleep(0.05)
                self.assertIsNone(run.poll(), "the run waited for the first bus all along")
            finally:
                os.close(holder)
            self.assertEqual(0, run.wait(timeout=30))
            self.assertEqual(THREE_SET_TO_70, fixture.sets())

    def test_how_long_a_run_takes(self):
        """The times the README gives, with room for a loaded machine: about
        0.15 s for a run, and a monitor that never answers given up within a second."""
        for name, scenario, most in (
            ("the sample's three monitors", THREE, 0.5),
            ("a monitor without DDC/CI", "connector DP-1\nmonitor 0 70 100 no-ddc Dark\n", 1.0),
            (
                "a monitor without DDC/CI beside the three",
                THREE + "connector DP-4\nmonitor 0 70 100 no-ddc Dark\n",
                1.0,
            ),
        ):
            with self.subTest(name), ddc_fixture.Fixture(scenario) as fixture:
                result = fixture.run([PALLUMO, "70"])
                self.check_quiet_run(fixture, result, setNone=scenario.count("monitor") == 1)
                print("\n%s: %.3f s" % (name, result.seconds))
                self.assertLess(result.seconds, most)

    def test_runs_one_after_another_and_at_once(self):
        """The gap between two messages holds across programs, and two runs at
        once take turns on each bus: the fixture refuses any message sooner than
        50 ms after the previous one on that bus."""
        with ddc_fixture.Fixture(THREE) as fixture:
            self.check_quiet_run(fixture, fixture.run([PALLUMO, "30"]))
            self.check_quiet_run(fixture, fixture.run([PALLUMO, "60"], quiet=False))
            self.assertEqual(
                {c: [cases.level(30, *r), cases.level(60, *r)] for c, r in zip(CONNECTORS, RANGES)}, fixture.sets()
            )
            fixture.clear_log()
            runs = [fixture.start([PALLUMO, percent], quiet=False) for percent in ("20", "80")]
            self.assertEqual([0, 0], [run.wait(timeout=30) for run in runs])
            self.assertEqual([], fixture.entries_of("violation"))
            for connector, (minimum, maximum) in zip(CONNECTORS, RANGES):
                self.assertCountEqual(
                    [cases.level(20, minimum, maximum), cases.level(80, minimum, maximum)],
                    fixture.sets()[connector],
                    connector,
                )

    def test_runs_at_once_end_alike(self):
        """Runs started together, as by a held brightness key or two scripts:
        each sets every monitor, and every monitor ends at the same run's level,
        as the runs take the buses in one order and queue at the first."""
        four = THREE + "connector DP-4\nmonitor 0 20 100 Fourth\n"
        ranges = dict(zip(CONNECTORS + ["DP-4"], RANGES + [(0, 100)]))
        for count in (2, 3, 5):
            with self.subTest(runs=count), ddc_fixture.Fixture(four) as fixture:
                percents = [10 * (i + 1) for i in range(count)]
                start = time.monotonic()
                runs = [fixture.start([PALLUMO, str(percent)], quiet=False) for percent in percents]
                self.assertEqual([0] * count, [run.wait(timeout=30) for run in runs])
                print(
                    "\n%d runs at once on four monitors: %.2f s until the last ended"
                    % (count, time.monotonic() - start)
                )
                self.assertEqual([], fixture.entries_of("violation"))
                # Each monitor's sets, as the percentages that gave them, in order.
                orders = {
                    connector: [
                        next(p for p in percents if cases.level(p, *ranges[connector]) == level) for level in levels
                    ]
                    for connector, levels in fixture.sets().items()
                }
                self.assertEqual(sorted(percents), sorted(orders["DP-1"]), "every run set the first monitor")
                self.assertEqual({connector: orders["DP-1"] for connector in ranges}, orders, "one order on every bus")

    def test_backlights(self):
        """A laptop panel and a monitor a kernel driver owns are set through
        their backlight devices, by logind, else by writing the device; their
        DDC/CI addresses are never spoken to."""
        for name, scenario, mode, asOther, arguments, (calls, levels, sets) in BACKLIGHTS:
            with self.subTest(name), ddc_fixture.Fixture(scenario) as fixture, logind.Logind(fixture, mode) as seat:
                self.check_quiet_run(fixture, fixture.run([PALLUMO] + arguments, env=seat.env, asOther=asOther))
                self.assertEqual([("backlight",) + call for call in calls], seat.calls)
                self.assertEqual(levels, {device: fixture.backlight(device) for device in levels})
                self.assertEqual(sets, fixture.sets())
                # A monitor whose backlight sets it: its bus, whose 0x37 a kernel driver owns, is not even opened.
                self.assertEqual([], fixture.entries_of("refused"))

    def test_brightnessctl_reads_the_same_backlights(self):
        """The independent tool lists the simulated backlights with their
        values, before and after pallumo sets the panel's."""
        scenario = (
            LAPTOP + "backlight acpi_video0 firmware 100 60 card\nbacklight dell_backlight platform 15 15 platform\n"
        )
        with ddc_fixture.Fixture(scenario) as fixture, logind.Logind(fixture) as seat:

            def listed():
                result = fixture.run(["brightnessctl", "--list", "--machine-readable"])
                self.assertEqual(0, result.returncode, result.stderr)
                return sorted(line for line in result.stdout.decode().splitlines() if ",backlight," in line)

            def expected():
                return sorted(
                    "%s,backlight,%d,%d%%,%d"
                    % (name, fixture.backlight(name), round(100 * fixture.backlight(name) / maximum), maximum)
                    for name, (_, maximum) in fixture.backlights.items()
                )

            self.assertEqual(expected(), listed())
            self.assertEqual(3, len(listed()))
            self.check_quiet_run(fixture, fixture.run([PALLUMO, "50"], env=seat.env))
            self.assertEqual([("backlight", "acpi_video0", 52)], seat.calls)
            self.assertEqual(expected(), listed())

    def test_ddcutil_detects_the_same_monitors(self):
        """On every kind of desk the independent client lists the external
        monitors that pallumo's core finds."""
        desks = [
            ("hybrid", HYBRID, ["Desk Left", "Desk Right"]),
            ("MST hub", MST_HUB.replace("no-name", "Hub Second"), ["Hub First", "Hub Second"]),
            ("no connectors", "adapter display NVIDIA i2c adapter 1 at 1:00.0\nmonitor 0 50 100 Lone\n", ["Lone"]),
        ]
        for name, scenario, monitors in desks:
            with self.subTest(name), ddc_fixture.Fixture(scenario) as fixture, tempfile.TemporaryDirectory() as cache:
                with fixture.tolerating():  # it probes each bus with a byte, and may try the panel's DDC/CI
                    result = fixture.run(ddcutil_command("detect"), env={"XDG_CACHE_HOME": cache})
                self.assertEqual(0, result.returncode, result.stderr)
                # The displays it lists, but for the laptop panel.
                detected = [
                    re.search(r"Model:\s+(.*)", block).group(1)
                    # Each block starts at a line of its own, unindented: ddcutil 2 may
                    # put its diagnostics right before the first, with no blank line.
                    for block in re.split(r"(?m)^(?=\S)", result.stdout.decode())
                    if block.startswith("Display ")
                    and not re.search(r"DRM connector:\s+card\d+-(eDP|LVDS|DSI)-", block)
                ]
                self.assertEqual(monitors, sorted(detected), result.stdout.decode())
                probe = fixture.run([TRACE_PROBE, "50"])
                self.assertEqual(0, probe.returncode)
                self.assertEqual(monitors, sorted(re.findall(r"^Monitor=([^,]*),", probe.stderr.decode(), re.M)))

    def test_ddcutil_agrees_with_the_simulated_monitors(self):
        """An independent DDC/CI client reads and sets the same simulated
        monitors, and the fixture's log and levels say what it says."""
        with ddc_fixture.Fixture(THREE) as fixture, tempfile.TemporaryDirectory() as cache:

            def ddcutil(*arguments):
                with fixture.tolerating():
                    result = fixture.run(ddcutil_command(*arguments), env={"XDG_CACHE_HOME": cache})
                self.assertEqual(0, result.returncode, result.stdout + result.stderr)
                return result.stdout.decode()

            detected = ddcutil("detect")
            for monitor in samples.monitors():
                self.assertIn(monitor.name, detected)
            self.check_quiet_run(fixture, fixture.run([PALLUMO, "70"]))
            for bus, (label, current, maximum) in enumerate(
                [("DP-1", 70, 100), ("DP-2", 63, 90), ("DP-3", 178, 255)], 1
            ):
                fixture.clear_log()
                self.assertRegex(
                    ddcutil("getvcp", "10", "--bus", str(bus)),
                    r"current value =\s+%d, max value =\s+%d" % (current, maximum),
                )
                self.assertIn((label, "get", 0x10), fixture.log())
                ddcutil("setvcp", "10", str(bus * 10), "--bus", str(bus))
                self.assertIn((label, "set", 0x10, bus * 10), fixture.log())
                self.assertEqual(bus * 10, fixture.levels()[label])
            # ddcutil keeps DDC/CI's timing and framing as well, but for its one-byte probes of the address.
            self.assertEqual(set(), {e[2] for e in fixture.entries_of("violation")} - {"malformed request 00"})
            # What ddcutil set is what pallumo's core reads back.
            result = fixture.run([TRACE_PROBE, "0"])
            self.assertEqual(
                "".join(
                    trace_line(m) for m in ["Studio Screen 0 100 10", "Office Screen 0 90 20", "Wide Range 0 255 30"]
                ),
                result.stderr.decode(),
            )


def listing(result):
    """pallumo --list's lines, each as its tab-separated fields."""
    return [tuple(line.split("\t")) for line in result.stdout.decode().splitlines()]


OWNED = "connector DP-1\nmonitor 0 40 100 claimed Owned\n"
OWNED_WITH_BACKLIGHT = OWNED + "backlight ddcci1 raw 100 40 ddcci\n"
NO_DDC_ANSWER = "no DDC/CI answer: turn DDC/CI on in the monitor's own menu"
# (verdict, scenario, options, a line of the listing: its fields, the last one the
# start of the reason); options: i2cDev (False: the module not loaded), asOther,
# logind (its mode), hold (a node another program holds the lock of meanwhile).
VERDICTS = [
    ("set over DDC/CI", THREE, {}, ("screen", "Studio Screen", "DP-1", "i2c-1", "70%", "70", "0", "100")),
    (
        "set through a panel's backlight",
        LAPTOP,
        {},
        ("screen", "Laptop Panel", "eDP-1", "backlight intel_backlight", "79%", "800", "50", "1000"),
    ),
    (
        "set through the backlight of a kernel driver",
        OWNED_WITH_BACKLIGHT,
        {},
        ("screen", "Owned", "DP-1", "backlight ddcci1", "40%", "40", "0", "100"),
    ),
    (
        "no DDC/CI answer",
        "connector DP-1\nmonitor 0 70 100 no-ddc Dark\n",
        {},
        ("left-out", "Dark", "DP-1", "i2c-1", "AUX A/DP-1", NO_DDC_ANSWER),
    ),
    (
        "no DDC/CI answer, busy beyond every try",
        "connector DP-1\nmonitor 0 70 100 busy=9 Asleep\n",
        {},
        ("left-out", "Asleep", "DP-1", "i2c-1", "AUX A/DP-1", NO_DDC_ANSWER),
    ),
    (
        "an SMBus",
        "adapter other SMBus I801 adapter at f040\n",
        {},
        (
            "left-out",
            "i2c-1",
            "-",
            "i2c-1",
            "SMBus I801 adapter at f040",
            "an adapter that carries other devices (SMBus)",
        ),
    ),
    (
        "DesignWare",
        "adapter oem Synopsys DesignWare I2C adapter\n",
        {},
        (
            "left-out",
            "i2c-1",
            "-",
            "i2c-1",
            "Synopsys DesignWare I2C adapter",
            "an adapter that carries other devices (DesignWare)",
        ),
    ),
    (
        "AMDGPU SMU",
        "card amdgpu\nadapter oem AMDGPU SMU\nmonitor 0 50 100 Firmware\n",
        {},
        ("left-out", "i2c-1", "-", "i2c-1", "AMDGPU SMU", "an adapter that carries other devices (AMDGPU SMU)"),
    ),
    (
        "the OEM bus",
        "card amdgpu\nadapter oem AMDGPU DM i2c OEM bus\nmonitor 0 50 100 Lights\n",
        {},
        (
            "left-out",
            "i2c-1",
            "-",
            "i2c-1",
            "AMDGPU DM i2c OEM bus",
            "an adapter that carries other devices (the OEM bus)",
        ),
    ),
    (
        "nouveau's other buses",
        "card nouveau\nadapter oem nouveau-0000:01:00.0-1\nmonitor 0 50 100 Not Mine\n",
        {},
        (
            "left-out",
            "i2c-1",
            "-",
            "i2c-1",
            "nouveau-0000:01:00.0-1",
            "an adapter that carries other devices (nouveau's other buses)",
        ),
    ),
    (
        "an adapter on no graphics card",
        "adapter platform other-soc-bus\nmonitor 0 50 100 Not A Display\n",
        {},
        (
            "left-out",
            "i2c-1",
            "-",
            "i2c-1",
            "other-soc-bus",
            "an adapter that carries other devices (not a graphics card's)",
        ),
    ),
    (
        "no valid EDID at 0x50",
        "adapter display NVIDIA i2c adapter 1 at 1:00.0\nadapter display NVIDIA i2c adapter 2 at 1:00.0\n"
        "monitor 0 50 100 edid-junk Junk\n",
        {},
        ("left-out", "i2c-2", "-", "i2c-2", "NVIDIA i2c adapter 2 at 1:00.0", "no valid EDID at 0x50"),
    ),
    (
        "a laptop panel's bus",
        LAPTOP,
        {},
        (
            "panel-bus",
            "Laptop Panel",
            "eDP-1",
            "i2c-1",
            "AUX A/eDP-1",
            "the bus of the laptop panel eDP-1: never spoken to",
        ),
    ),
    (
        "a laptop panel's adapter, under NVIDIA's driver",
        NVIDIA_PANEL,
        {},
        (
            "panel-bus",
            "Laptop Panel",
            "eDP-1",
            "i2c-1",
            "NVIDIA i2c adapter 1 at 1:00.0",
            "the bus of the laptop panel eDP-1",
        ),
    ),
    (
        "a laptop panel without a backlight",
        HYBRID,
        {},
        ("left-out", "Laptop Panel", "eDP-1", "i2c-1", "AUX A/eDP-1", "a laptop panel, and no backlight device"),
    ),
    (
        "a kernel driver owns 0x37, and its backlight is used",
        OWNED_WITH_BACKLIGHT,
        {},
        (
            "left-out",
            "Owned",
            "DP-1",
            "i2c-1",
            "AUX A/DP-1",
            "the kernel driver ddcci owns its DDC/CI address 0x37: the backlight it offers is used",
        ),
    ),
    (
        "a kernel driver owns 0x37, without a backlight",
        OWNED,
        {},
        (
            "left-out",
            "Owned",
            "DP-1",
            "i2c-1",
            "AUX A/DP-1",
            "the kernel driver ddcci owns its DDC/CI address 0x37, and no backlight",
        ),
    ),
    (
        "a kernel driver owns 0x37, its name unknown",
        "connector DP-1\nmonitor 0 40 100 claimed-unbound Owned\n",
        {},
        (
            "left-out",
            "Owned",
            "DP-1",
            "i2c-1",
            "AUX A/DP-1",
            'a kernel driver owns its DDC/CI address 0x37 (its device there is named "ddcci"), and no backlight',
        ),
    ),
    (
        "a kernel driver owns 0x50",
        "adapter display NVIDIA i2c adapter 1 at 1:00.0\nmonitor 0 50 100 edid-claimed Eeprom\n",
        {},
        (
            "left-out",
            "i2c-1",
            "-",
            "i2c-1",
            "NVIDIA i2c adapter 1 at 1:00.0",
            "the kernel driver at24 owns address 0x50, where a monitor's EDID would be: never spoken to",
        ),
    ),
    (
        "an adapter showing a connector's monitor",
        "connector DP-1\nmonitor 0 40 100 serial=9 Twin\n"
        "adapter display NVIDIA i2c adapter 2 at 1:00.0\nmonitor 0 40 100 serial=9 Twin\n",
        {},
        (
            "left-out",
            "Twin",
            "DP-1",
            "i2c-2",
            "NVIDIA i2c adapter 2 at 1:00.0",
            "shows the monitor of DP-1, set through that connector's bus",
        ),
    ),
    (
        "a bus that cannot be opened",
        "connector DP-1\nmonitor 0 40 100 gone Gone\n",
        {},
        ("left-out", "Gone", "DP-1", "i2c-1", "AUX A/DP-1", "the bus could not be opened: No such device"),
    ),
    (
        "held by another program past the limit",
        THREE,
        {"hold": "/dev/i2c-2"},
        (
            "left-out",
            "Office Screen",
            "DP-2",
            "i2c-2",
            "AUX A/DP-2",
            "other programs held the bus for more than 3 seconds",
        ),
    ),
    (
        "no rights to the bus",
        "connector DP-1\nmonitor 0 70 100 no-rights Locked\n",
        {"asOther": True},
        (
            "left-out",
            "Locked",
            "DP-1",
            "i2c-1",
            "AUX A/DP-1",
            "you may not open /dev/i2c-1: the pallumo package's udev rule",
        ),
    ),
    (
        "i2c-dev not loaded",
        THREE,
        {"i2cDev": False},
        ("left-out", "Wide Range", "DP-3", "i2c-3", "AUX A/DP-3", "no /dev/i2c-3: the i2c-dev module is not loaded"),
    ),
    (
        "i2c-dev not loaded, no connectors",
        "adapter display NVIDIA i2c adapter 1 at 1:00.0\nmonitor 0 50 100 Lone\n",
        {"i2cDev": False},
        (
            "left-out",
            "i2c-1",
            "-",
            "i2c-1",
            "NVIDIA i2c adapter 1 at 1:00.0",
            "no /dev/i2c-1: the i2c-dev module is not loaded",
        ),
    ),
    (
        "the output disconnected",
        "connector DP-1 disconnected\nmonitor 0 70 100 Unplugged\n",
        {},
        ("left-out", "DP-1", "DP-1", "i2c-1", "AUX A/DP-1", "the output is disconnected"),
    ),
    (
        "no bus leads to the connector",
        "connector DP-1 nobus\nmonitor 0 70 100 Lost\n",
        {},
        ("left-out", "Lost", "DP-1", "-", "-", "no DDC bus leads to it"),
    ),
    (
        "brightness not supported",
        "connector DP-1\nmonitor 0 70 100 unsupported Projector\n",
        {},
        (
            "left-out",
            "Projector",
            "DP-1",
            "i2c-1",
            "AUX A/DP-1",
            "no brightness control: the monitor does not support VCP feature 0x10",
        ),
    ),
    (
        "an empty range",
        "connector DP-1\nmonitor 0 0 0 Flat\n",
        {},
        ("left-out", "Flat", "DP-1", "i2c-1", "AUX A/DP-1", "its brightness range is empty"),
    ),
    (
        "a backlight with an empty range",
        "connector eDP-1\nmonitor 0 50 100 Panel\nbacklight intel_backlight raw 0 0 connector\n",
        {},
        ("left-out", "Panel", "eDP-1", "backlight intel_backlight", "-", "its backlight device's range is empty"),
    ),
    (
        "a backlight another program holds past the limit",
        "connector eDP-1\nmonitor 0 50 100 Panel\nbacklight intel_backlight raw 1000 800 connector\n",
        {"hold": "/sys/class/backlight/intel_backlight/brightness"},
        (
            "left-out",
            "Panel",
            "eDP-1",
            "backlight intel_backlight",
            "-",
            "other programs held its backlight for more than 3 seconds",
        ),
    ),
    (
        "an amdgpu panel, its level from brightness",
        "connector eDP-1\nmonitor 0 50 100 Panel\nbacklight amdgpu_bl0 raw 255 128 connector actual=257\n",
        {},
        ("screen", "Panel", "eDP-1", "backlight amdgpu_bl0", "48%", "128", "13", "255"),
    ),
    (
        "a backlight that only switches the light",
        "connector eDP-1\nmonitor 0 50 100 Panel\nbacklight gpio_bl raw 1 1 connector\n",
        {},
        ("left-out", "Panel", "eDP-1", "backlight gpio_bl", "-", "its backlight device has a maximum of 1"),
    ),
    (
        "a backlight that belongs to no panel",
        "backlight nvidia_0 raw 100 100 card\n",
        {},
        ("left-out", "nvidia_0", "-", "backlight nvidia_0", "-", "sets no screen: no laptop panel it belongs to"),
    ),
    (
        "a backlight the desktops do not prefer",
        LAPTOP + "backlight acpi_video0 firmware 100 100 card\n",
        {},
        (
            "left-out",
            "intel_backlight",
            "-",
            "backlight intel_backlight",
            "-",
            "sets no screen: the laptop panel is set through another one",
        ),
    ),
]


def named_scenario(name):
    return next(scenario for title, scenario, *_ in SCENARIOS if title == name)


NO_CONNECTORS = named_scenario("no connector leads to a bus, as with NVIDIA's driver")
DOCK = named_scenario("display adapters off the PCI cards: a DisplayLink dock's, a Raspberry Pi's HDMI")
SLOW = named_scenario("monitors that need 1.5, 2.5 and 3 times the minimum waits")
WAKING = named_scenario("monitors waking up: the first request, or the first two, not acknowledged")


class DimvertaTest(unittest.TestCase):
    """While dimverta runs in the caller's session, pallumo's sets and steps are
    asked of it (test_dimverta_shared.ThroughDimvertaTest); here, where it is not the
    caller's own or ends first, pallumo sets the screens itself, once."""

    def setUp(self):
        self.fixture = ddc_fixture.Fixture(THREE)
        self.addCleanup(self.fixture.close)
        self.bus = private_bus.SessionBus(anyUser=True)
        self.addCleanup(self.bus.close)

    def test_a_dimverta_that_ends_before_answering(self):
        with dimverta_stand_in.StandIn(self.bus.address, vanish=True) as standIn:
            result = self.fixture.run([PALLUMO, "70"], env={"DBUS_SESSION_BUS_ADDRESS": self.bus.address})
            self.assertEqual((0, "", ""), (result.returncode, result.stdout.decode(), result.stderr.decode()))
            self.assertEqual(["Ping", "SetPercent"], standIn.members())
            self.assertTrue(standIn.connection.is_closed())
        self.assertEqual(THREE_SET_TO_70, self.fixture.sets(), "set by pallumo itself, once")

    def test_another_users_dimverta_is_never_asked(self):
        with dimverta_stand_in.StandIn(self.bus.address) as standIn:
            env = {"DBUS_SESSION_BUS_ADDRESS": self.bus.address}
            result = self.fixture.run([PALLUMO, "70"], env=env, asOther=True)
            self.assertEqual((0, ""), (result.returncode, result.stderr.decode()))
            self.assertEqual(THREE_SET_TO_70, self.fixture.sets())
            # pallumo waits for each answer it asks for: by its end, any call would have come.
            self.assertEqual([], standIn.members())

    def test_no_session_bus_and_no_dimverta(self):
        for address in ("unix:path=/nonexistent/bus", self.bus.address):
            with self.subTest(address=address):
                self.fixture.clear_log()
                result = self.fixture.run([PALLUMO, "70"], env={"DBUS_SESSION_BUS_ADDRESS": address})
                self.assertEqual((0, ""), (result.returncode, result.stderr.decode()))
                self.assertEqual(THREE_SET_TO_70, self.fixture.sets())


class ListingTest(unittest.TestCase):
    """pallumo --list: every screen a set sets, in its order, then every bus and
    backlight device left out, with the reason; it reads and never writes."""

    def list(self, fixture, seat, asOther=False):
        levels = {name: fixture.backlight(name) for name in fixture.backlights}
        fixture.clear_log()
        result = fixture.run([PALLUMO, "--list"], env=seat.env, asOther=asOther)
        # Silent where a screen can be set; else why none can, and 1.
        settable = any(line.startswith("screen\t") for line in result.stdout.decode().splitlines())
        self.assertEqual(0 if settable else 1, result.returncode, result.stderr)
        if settable:
            self.assertEqual(b"", result.stderr)
        else:
            self.assertRegex(result.stderr.decode(), r"^pallumo: no screen can be set\. [^\n]+\.\n$")
        self.assertEqual([], [e for e in fixture.log() if e[1] in ("set", "touched", "request")], "nothing written")
        self.assertEqual([], seat.calls, "no backlight set")
        self.assertEqual(levels, {name: fixture.backlight(name) for name in fixture.backlights})
        lines = listing(result)
        kinds = [line[0] for line in lines]
        self.assertEqual(sorted(kinds, key=lambda kind: kind != "screen"), kinds, "the screens first")
        for line in lines:
            self.assertEqual(8 if line[0] == "screen" else 6, len(line), line)
        return lines, result

    def test_every_verdict(self):
        for name, scenario, options, expected in VERDICTS:
            with self.subTest(name), ddc_fixture.Fixture(scenario, options.get("i2cDev", True)) as fixture:
                with logind.Logind(fixture) as seat:
                    holder = os.open(options["hold"], os.O_RDWR) if "hold" in options else None
                    try:
                        if holder is not None:
                            fcntl.flock(holder, fcntl.LOCK_EX)
                        lines, _ = self.list(fixture, seat, options.get("asOther", False))
                    finally:
                        if holder is not None:
                            os.close(holder)
                    found = [line for line in lines if line[:-1] == expected[:-1]]
                    self.assertEqual(1, len(found), "%r in\n%s" % (expected, "\n".join(map(repr, lines))))
                    self.assertTrue(found[0][-1].startswith(expected[-1]), found[0])

    def test_names_reach_no_terminal_raw(self):
        """What a driver names in sysfs reaches the listing, the messages and the
        trace with its control characters as '?': no escape sequence retitles or
        clears the person's terminal, and the columns stay aligned."""
        scenario = (
            "adapter display \x1b]0;owned\x07\x1b[2J bus\nmonitor 0 50 100 no-ddc Dark\n"
            "connector eDP-1\nmonitor 0 50 100 Panel\nbacklight bl\x1b[31m\x9b2J raw 1000 800 connector\n"
        )
        with ddc_fixture.Fixture(scenario) as fixture, logind.Logind(fixture) as seat:
            lines, result = self.list(fixture, seat)
            self.assertIn(("left-out", "Dark", "-", "i2c-1", "?]0;owned??[2J bus"), [line[:5] for line in lines])
            self.assertIn(("screen", "Panel", "eDP-1", "backlight bl?[31m??2J"), [line[:4] for line in lines])
            for run in (result, fixture.run([TRACE_PROBE, "70"], env=seat.env), fixture.run([PALLUMO, "70"])):
                shown = run.stdout + run.stderr
                self.assertEqual([], [c for c in shown if c < 0x20 and c not in b"\t\n" or c == 0x7F or c >= 0x80])

    def test_on_a_terminal_and_through_a_pipe(self):
        """On a terminal the listing is three tables, as ls lays out its columns:
        the screens, the laptop panel's bus (part of the panel, never spoken to),
        what was left out, each with a header; through a pipe the same lines,
        tab-separated, each with its kind first."""
        scenario = (
            LAPTOP + "connector DP-3\nmonitor 0 70 100 no-ddc Dark\n" + "adapter other SMBus I801 adapter at f040\n"
        )
        with ddc_fixture.Fixture(scenario) as fixture, logind.Logind(fixture) as seat:
            piped, _ = self.list(fixture, seat)
            master, slave = pty.openpty()
            try:
                run = subprocess.run(
                    ddc_fixture._command([PALLUMO, "--list"], False),
                    env=dict(fixture.env, **seat.env),
                    stdin=subprocess.DEVNULL,
                    stdout=slave,
                    stderr=subprocess.PIPE,
                    timeout=60,
                )
            finally:
                os.close(slave)
            shown = b""
            while True:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # the terminal's last writer has gone
                    break
                if not chunk:
                    break
                shown += chunk
            os.close(master)
            self.assertEqual((0, b""), (run.returncode, run.stderr))
        tables = shown.decode().replace("\r\n", "\n").split("\n\n")
        headers = [
            ["SCREEN", "CONNECTOR", "ROUTE", "BRIGHTNESS", "LEVEL", "MINIMUM", "MAXIMUM"],
            ["PANEL'S BUS", "CONNECTOR", "ROUTE", "ADAPTER", "WHY"],
            ["LEFT OUT", "CONNECTOR", "ROUTE", "ADAPTER", "WHY"],
        ]
        self.assertEqual(3, len(tables), shown)
        for kind, header, table in zip(("screen", "panel-bus", "left-out"), headers, tables):
            lines = table.strip("\n").split("\n")
            rows = [re.split(r"  +", line) for line in lines]
            self.assertEqual(header, rows[0])
            self.assertEqual([list(line[1:]) for line in piped if line[0] == kind], rows[1:], kind)
            # Aligned: each column starts where its header does.
            starts = [lines[0].index(name) for name in header]
            for line, row in zip(lines[1:], rows[1:]):
                self.assertEqual(starts, [line.index(field, start) for field, start in zip(row, starts)], line)
        self.assertEqual(["screen", "screen", "panel-bus", "left-out", "left-out"], [line[0] for line in piped])

    def test_a_refused_backlight_is_told_after_the_set(self):
        """logind refuses and the file is not the user's: the panel is listed, as
        it can be read; a set then says why it stayed as it was."""
        with ddc_fixture.Fixture(LAPTOP.replace("connector DP-1\nmonitor 0 30 100 Desk\n", "")) as fixture:
            with logind.Logind(fixture, "refuse") as seat:
                lines, _ = self.list(fixture, seat, asOther=True)
                self.assertEqual(
                    [("screen", "Laptop Panel", "eDP-1", "backlight intel_backlight", "79%", "800", "50", "1000")],
                    [line for line in lines if line[0] == "screen"],
                )
                result = fixture.run([PALLUMO, "30"], env=seat.env, asOther=True)
                PallumoTest.check_quiet_run(self, fixture, result, setNone=True)
                self.assertIn(
                    "Laptop Panel: the backlight could not be set: systemd-logind refused"
                    " (org.freedesktop.DBus.Error.AccessDenied: Not in control)",
                    result.stderr.decode(),
                )
                self.assertEqual(800, fixture.backlight("intel_backlight"))

    def test_nothing_set_says_why(self):
        """No screen at all set: one line naming the cause, and status 1; one set
        among others left out: silent, and 0."""
        for name, scenario, i2cDev, asOther, cause in (
            ("no screen at all", "", True, False, NO_CARD),
            ("a virtual machine", VIRTUAL_MACHINE, True, False, NO_DDC_BUS),
            ("a display bus without a monitor", "connector DP-1 disconnected\n", True, False, "No screen was found"),
            ("i2c-dev not loaded", THREE, False, False, "sudo modprobe i2c-dev"),
            ("no rights", samples.with_flag(THREE, "no-rights"), True, True, "udev rule"),
            ("no DDC/CI", samples.with_flag(THREE, "no-ddc"), True, False, "turn DDC/CI on"),
            ("owned by a kernel driver", samples.with_flag(THREE, "claimed"), True, False, "sudo modprobe -r ddcci"),
            ("one set among others left out", THREE.replace(" Office", " no-ddc Office"), True, False, None),
        ):
            with self.subTest(name), ddc_fixture.Fixture(scenario, i2cDev) as fixture:
                result = fixture.run([PALLUMO, "70"], asOther=asOther)
                PallumoTest.check_quiet_run(self, fixture, result, setNone=cause is not None)
                if cause:
                    self.assertIn(cause, result.stderr.decode())

    def test_an_empty_desk_is_said_plainly(self):
        """No display bus and no backlight: the listing says why in one line on
        standard error, the one cause the desk shows, after what it left out,
        with status 1, as ddcutil and brightnessctl end where they find nothing."""
        for name, scenario, lines, cause in (
            ("nothing at all", "", [], NO_CARD),
            ("only an SMBus", "adapter other SMBus I801 adapter at 0700\n", ["i2c-1"], NO_CARD),
            (
                "every output disconnected",
                "connector DP-1 disconnected nobus\nconnector HDMI-A-1 disconnected nobus\n",
                ["DP-1", "HDMI-A-1"],
                NONE_CONNECTED,
            ),
            ("a virtual machine", VIRTUAL_MACHINE, ["QEMU Monitor", "i2c-1"], NO_DDC_BUS),
        ):
            with self.subTest(name), ddc_fixture.Fixture(scenario) as fixture:
                result = fixture.run([PALLUMO, "--list"])
                self.assertEqual(
                    (1, "pallumo: no screen can be set. %s\n" % cause), (result.returncode, result.stderr.decode())
                )
                self.assertEqual(lines, [line[1] for line in listing(result)])
                self.assertTrue(all(line[0] == "left-out" for line in listing(result)))

    def test_the_listing_is_what_a_set_sets(self):
        """On every kind of desk: the listing's screens are the screens pallumo 70
        then sets, in the same order, and the traced core's lines name them so."""
        desks = [
            ("hybrid", HYBRID, None),
            ("MST hub", MST_HUB, None),
            ("NVIDIA's driver, no connectors", NO_CONNECTORS, None),
            ("a dock's DisplayLink adapter and a Raspberry Pi's HDMI", DOCK, None),
            (
                "a laptop with its panel and a monitor ddcci-driver-linux owns",
                LAPTOP + "connector DP-2\n" "monitor 0 40 100 claimed Owned\nbacklight ddcci2 raw 100 40 ddcci\n",
                None,
            ),
            ("slow monitors", SLOW, None),
            ("a bus another program holds for a while", THREE, 0.7),
            ("monitors waking up", WAKING, None),
        ]
        for name, scenario, hold in desks:
            with self.subTest(name), ddc_fixture.Fixture(scenario) as fixture, logind.Logind(fixture) as seat:

                def holding():
                    holder = os.open("/dev/i2c-2", os.O_RDWR)
                    fcntl.flock(holder, fcntl.LOCK_EX)
                    threading.Timer(hold, os.close, (holder,)).start()

                if hold:
                    holding()
                lines, _ = self.list(fixture, seat)
                screens = [line for line in lines if line[0] == "screen"]
                self.assertTrue(screens)
                if hold:
                    holding()
                fixture.clear_log()
                self.check_set(fixture, seat, screens)

    def check_set(self, fixture, seat, screens):
        result = fixture.run([PALLUMO, "70"], env=seat.env)
        PallumoTest.check_quiet_run(self, fixture, result)
        # DDC/CI monitors by their bus's label (its connector, else the bus), backlights by their device.
        self.assertEqual(
            [line[2] if line[2] != "-" else line[3] for line in screens if not line[3].startswith("backlight ")],
            list(fixture.sets()),
        )
        self.assertEqual(
            [line[3][len("backlight ") :] for line in screens if line[3].startswith("backlight ")],
            [call[1] for call in seat.calls],
        )
        probe = fixture.run([TRACE_PROBE, "70"], env=seat.env)
        self.assertEqual([line[1] for line in screens], re.findall(r"^Monitor=([^,]*),", probe.stderr.decode(), re.M))

    def test_names_agree_with_edid_decode(self):
        """Each listed name is the display product name edid-decode reads in the
        EDID, extension blocks and all, or the connector where it reads none. Where
        a monitor's name holds bytes that are not printable ASCII, edid-decode ends
        the name at the first; pallumo shows each as '?', so the two agree up to it."""
        desks = [
            HYBRID,
            MST_HUB,
            NVIDIA_PANEL,
            named_scenario("EDID names with control and non-ASCII bytes"),
            NO_CONNECTORS,
        ]
        for scenario in desks:
            with ddc_fixture.Fixture(scenario) as fixture, logind.Logind(fixture) as seat:
                lines, _ = self.list(fixture, seat)
                self.assertTrue(any(line[0] == "screen" for line in lines))
                for line in lines:
                    kind, name, connector, route = line[:4]
                    # Buses that are never read, and disconnected outputs, go by their names.
                    if kind != "screen" and (connector == "-" or line[-1] == "the output is disconnected"):
                        continue
                    with self.subTest(line=line):
                        product = product_name(
                            connector_edid(fixture, connector) if connector != "-" else bus_edid(fixture, route)
                        )
                        if "?" in name:
                            self.assertEqual(product, name[: name.index("?")])
                        else:
                            self.assertEqual(product or (connector if connector != "-" else route), name)


def connector_edid(fixture, connector):
    """The kernel's copy of a connector's EDID, extension blocks and all; b"" where it has none."""
    for card in range(fixture.cards):
        path = "/sys/class/drm/card%d-%s/edid" % (card, connector)
        if os.path.exists(path):  # through the preload
            return Path(path).read_bytes()
    return b""


def bus_edid(fixture, bus):
    """What a bus answers at 0x50."""
    return next(b.monitor.busEdid for b in fixture.buses if "i2c-%d" % b.number == bus)


def product_name(edid):
    """The display product name edid-decode reads in an EDID, or ""."""
    decoded = subprocess.run(["edid-decode"], input=edid, capture_output=True).stdout.decode() if edid else ""
    found = re.search(r"Display Product Name: '(.*)'", decoded)
    return found.group(1) if found else ""


class RuleTest(unittest.TestCase):
    """The udev rule gives the person at the seat exactly the buses discovery may
    speak to: udev's own rule engine (udevadm test) runs the rule this build made
    over a fake desk's sysfs, in a mount namespace of its own where it is the
    only rule."""

    DESK = (
        "connector eDP-1\nmonitor 0 50 100 Panel\nbacklight intel_backlight raw 1000 800 connector\n"
        "connector DP-1\nmonitor 0 30 100 Desk\n"
        "connector HDMI-A-1 ddc\nmonitor 0 30 100 Side\n"
        "adapter display i915 gmbus panel\n"
        "adapter other SMBus I801 adapter at f040\n"
        "card nvidia 3d\nadapter display NVIDIA i2c adapter 1 at 2:00.0\n"
        "card nvidia\nadapter display NVIDIA i2c adapter 1 at 3:00.0\nmonitor 0 40 100 Green\n"
        "card nouveau\nadapter oem nouveau-0000:04:00.0-1\nadapter display nvkm-0000:04:00.0-bus-0005\n"
        "adapter platform DisplayLink I2C Adapter\nadapter platform other-soc-bus\n"
    )
    GIVEN = {
        "AUX A/DP-1",
        "i915 gmbus hdmi-a-1",
        "NVIDIA i2c adapter 1 at 3:00.0",
        "nvkm-0000:04:00.0-bus-0005",
        "DisplayLink I2C Adapter",
    }

    def test_the_rule_gives_what_discovery_may_use(self):
        if subprocess.run(["mountpoint", "-q", "/"]).returncode != 0:
            self.skipTest("the root is no mount point (a chroot): no mount namespace of its own can be made private")
        rule = LINUX_DIR / "packaging" / "linux" / "70-pallumo-i2c.rules"
        with ddc_fixture.Fixture(self.DESK) as fixture:
            sysfs = Path(fixture.root, "sys")
            names = {node.name: (node / "name").read_text().strip() for node in (sysfs / "class" / "i2c-dev").iterdir()}
            script = (
                "mount --bind %s /sys && mount -t tmpfs none /run && mkdir -p /run/udev/rules.d && "
                "for d in /etc/udev/rules.d /lib/udev/rules.d /usr/lib/udev/rules.d; do "
                "[ -d $d ] && mount -t tmpfs none $d; done; cp %s /run/udev/rules.d/ && "
                'for n in %s; do echo "$n $(udevadm test --action=add /sys/class/i2c-dev/$n 2>/dev/null '
                '| grep -c "^CURRENT_TAGS=.*:uaccess:")"; done'
            ) % (sysfs, rule, " ".join(sorted(names)))
            result = subprocess.run(
                ["unshare", "--mount", "--propagation", "private", "sh", "-c", script],
                capture_output=True,
                text=True,
                # udevadm outside umockdev's preload: the namespace's /sys is its sysfs, a
                # bind mount of plain files that sd-device is told not to hold to sysfs's type.
                env={"PATH": os.environ["PATH"], "SYSTEMD_DEVICE_VERIFY_SYSFS": "0"},
                timeout=60,
            )
            self.assertEqual(0, result.returncode, result.stderr)
            given = {
                names[node] for node, count in (line.split() for line in result.stdout.splitlines()) if count != "0"
            }
            self.assertEqual(len(names), len(result.stdout.splitlines()), result.stdout + result.stderr)
            self.assertEqual(self.GIVEN, given, result.stdout)
            # And discovery: the buses it refuses are the ones the rule does not give.
            listed = fixture.run([PALLUMO, "--list"])
            refused = {
                line[4]
                for line in listing(listed)
                if line[0] != "screen" and line[5].startswith(("an adapter that carries other devices", "the bus of"))
            }
            self.assertEqual(set(names.values()) - self.GIVEN, refused | {"AUX A/eDP-1"})


class FixtureTest(unittest.TestCase):
    """The fixture is only as strict as its clock: a client that keeps none of
    DDC/CI's pauses is caught, on a quick bus and on a sluggish one, whose
    transfers take 200 ms of their own; one that keeps them is not, unless it
    sets more than the monitor's maximum."""

    def test_a_client_that_does_not_wait_is_caught(self):
        early = ["reply read N ms after its request", "request N ms after the previous message"]
        # (name, the monitor's maximum and flags, the client's pauses as parts of DDC/CI's, the faults logged)
        for name, monitor, scale, faults in (
            ("no pauses", "100", 0, early),
            ("no pauses, on a sluggish bus", "100 sluggish", 0, early),
            ("DDC/CI's pauses", "100", 1, []),
            ("DDC/CI's pauses, on a sluggish bus", "100 sluggish", 1, []),
            ("a set above the maximum", "40", 1, ["set of feature 0x10 to 50: not brightness, or above its maximum"]),
        ):
            scenario = "connector DP-1\nmonitor 0 30 %s Plain\n" % monitor
            with self.subTest(name), ddc_fixture.Fixture(scenario) as fixture:
                result = fixture.run(["/usr/bin/python3", str(DDC_CLIENT), "1", str(scale)])
                self.assertEqual(0, result.returncode, result.stderr)
                logged = [(kind, re.sub(r"[\d.]+ ms", "N ms", text)) for _, kind, text in fixture.take_faults()]
                self.assertEqual([("violation", fault) for fault in faults], logged)
                self.assertEqual({"DP-1": [50]} if scale else {}, fixture.sets())


if __name__ == "__main__":
    unittest.main(verbosity=2)
