# SPDX-License-Identifier: MIT
"""What dimverta's suites share: the program, the desks they build, its icon's
menu as a watcher reads it, and the waits on its worker. The suites run
dimverta, unmodified, in a real notification area under Xvfb (or Wayland),
against monitors simulated at the kernel's interface (umockdev)."""
import os
import tempfile
from pathlib import Path

from harness import BUILD, VERSION, cases, private_bus, samples, sni_watcher
from harness import wait_for, x11

LINUX_DIR = Path(os.environ.get("LINUX_DIR", BUILD / "linux"))
DIMVERTA = str(LINUX_DIR / "bin" / "dimverta")
PALLUMO = str(LINUX_DIR / "bin" / "pallumo")

# The sample's monitors on DP-1 .. DP-3, and one without DDC/CI.
THREE = samples.THREE_MONITORS + "connector HDMI-A-1\nmonitor 0 20 50 no-ddc Laptop Panel\n"
MONITORS = dict(zip(["DP-1", "DP-2", "DP-3"], samples.monitors()))
# (role, name, depth) of the program's accessible objects.
ITEM = "org.kde.StatusNotifierItem"
WINDOW = ("dimverta", "Dimverta")  # its app id and title, as sway tells them
MAIN_WINDOW = [
    ("application", "dimverta", 0),
    ("frame", "Dimverta", 1),
    ("menu bar", "", 2),
    ("menu item", "File", 3),
    ("popup menu", "", 4),
    ("menu item", "Exit", 5),
    ("menu item", "Help", 3),
    ("popup menu", "", 4),
    ("menu item", "About ...", 5),
]


# Why the desk's monitor that does not answer is not set, in the listing's words.
NO_DDC = "no DDC/CI answer: turn DDC/CI on in the monitor's own menu (some docks and KVM switches do not pass it on)"
# What a choice says of it, in the window and the tooltip.
NOT_SET = "Laptop Panel (HDMI-A-1) was not set: " + NO_DDC + "."
ON_THREE_OF_FOUR = " on 3 of 4 screens"
MATCH = "Match the screens\u2026"


def window_body(slider, *percents, problem=""):
    """The window's slider for the desk, at slider %, its line for what a choice
    did not reach (empty before one), a row for each of the sample's screens at
    these percentages (its name, where it is, its slider and percentage, the reset
    of its curve), the greyed row of the one that does not answer, and the status bar."""
    rows = []
    for (connector, monitor), percent in zip(MONITORS.items(), percents):
        rows += [
            ("label", monitor.name, 4),
            ("label", "%s, i2c-%s" % (connector, connector[-1]), 4),
            ("slider", monitor.name, 4),
            ("label", "%d %%" % percent, 4),
            ("push button", "Reset " + monitor.name, 4),
        ]
    rows += [("label", "Laptop Panel", 4), ("label", "HDMI-A-1, i2c-4", 4), ("label", NO_DDC, 4)]
    return (
        [
            ("filler", "", 2),
            ("label", "Brightness:", 3),
            ("slider", "Brightness", 3),
            ("label", "%d %%" % slider, 3),
            ("push button", MATCH, 3),
            ("label", problem, 3),
            ("filler", "", 3),
        ]
        + rows
        + [("status bar", "", 2), ("grip", "", 3), ("label", "", 3)]
    )


# The sample's monitors as found: 70 of 100, 50 of 90, 30 of 255; the slider at their mean.
SCREENS = window_body(46, 70, 56, 12)
ABOUT = [
    ("dialog", "About Dimverta", 1),
    ("graphic", "", 2),
    ("label", "Dimverta, Version " + VERSION, 2),
    ("label", "Copyright (C) 2026", 2),
    ("push button", "OK", 2),
]
LABELS = ["0%", "10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "100%", "", "About", "Exit"]


def choices(buttons):
    """Of the window's buttons, the choices it offers where no icon shows."""
    return [name for name in buttons if name in LABELS[:11]]


def item_and_menu(watcher):
    """The item once it registers, its menu's path, and its entries' numbers by label."""
    item = wait_for(lambda: watcher.items and watcher.items[0], what="the item to register")
    menuPath, entries = watcher.menu(item)
    return item, menuPath, dict((label, number) for number, label in entries)


def marked(entries):
    """The labels of the menu's entries that are checked."""
    return [e["label"] for e in entries.values() if e.get("toggle-state") == 1]


def ended(app):
    if app.poll() is None:
        app.kill()
        app.wait()


def start_hidden(stack, fixture, seat, settings, before=None):
    """dimverta started hidden on an X display and a session bus of its own, with
    a watcher, logind's seat and these lines of its settings; before(address) is
    called first, as the session's services start before it. Gives the watcher,
    the program and its standard error."""
    screen, bus = x11.Display(), private_bus.SessionBus()
    stack.callback(screen.close)
    stack.callback(bus.close)
    if before:
        before(bus.address)
    watcher = sni_watcher.Watcher(bus.address)
    stack.callback(watcher.close)
    config = fixture.home()["XDG_CONFIG_HOME"]  # pallumo's too, where the fixture runs it
    Path(config, "dimverta").mkdir(exist_ok=True)
    Path(config, "dimverta", "dimverta.conf").write_text("[General]\n" + settings)
    stderr = stack.enter_context(tempfile.TemporaryFile())
    env = dict(screen.env, DBUS_SESSION_BUS_ADDRESS=bus.address, XDG_CONFIG_HOME=config, **seat.env)
    app = fixture.start([DIMVERTA, "--hidden"], env=env, stderr=stderr)
    stack.callback(ended, app)
    return watcher, app, stderr


def levels(*percents):
    """The levels set on each monitor that speaks DDC/CI by these choices."""
    return {c: [cases.level(p, 0, m.maximum) for p in percents] for c, m in MONITORS.items()}


def trace(currents):
    """The lines of one choice, with each monitor's brightness before it."""
    return "".join(
        cases.trace_line(m.name, 0, m.maximum, current) + "\n" for m, current in zip(MONITORS.values(), currents)
    )


def written(stderr, errors="strict"):
    """What the program has written to its standard error so far, read at the
    file's start without moving its offset: the program shares that offset, and
    a line it wrote after a seek back would land over an earlier one."""
    return os.pread(stderr.fileno(), os.fstat(stderr.fileno()).st_size, 0).decode(errors=errors)


def worker_idle(pid):
    """Whether dimverta's thread that speaks to the screens waits for the next
    intent (a futex), not on a monitor or a bus (a sleep, an ioctl)."""
    for task in os.listdir("/proc/%d/task" % pid):
        folder = "/proc/%d/task/%s/" % (pid, task)
        if Path(folder + "comm").read_text().strip() == "screens":
            return "futex" in Path(folder + "wchan").read_text()
    return False


def worker_planless(pid):
    """Whether dimverta's worker waits for the next intent with nothing planned
    (its futex wait has no deadline: no retry, no pause to end). Then nothing
    reaches the screens until a new event comes."""
    for task in os.listdir("/proc/%d/task" % pid):
        folder = "/proc/%d/task/%s/" % (pid, task)
        if Path(folder + "comm").read_text().strip() == "screens":
            # The system call's number, then its arguments: futex's fourth is the timeout.
            fields = Path(folder + "syscall").read_text().split()
            return "futex" in Path(folder + "wchan").read_text() and len(fields) > 4 and int(fields[4], 16) == 0
    return False


def listing(address):
    """dimverta's List on the bus: the screens as it last found them, a line each."""
    bus = private_bus.connect(address)
    try:
        return bus.call_sync(
            "org.dimverta.dimverta",
            "/org/dimverta/dimverta/screens",
            "org.dimverta.Screens1",
            "List",
            None,
            None,
            0,
            30000,
            None,
        ).unpack()[0]
    finally:
        bus.close_sync(None)


def settled(address, pid):
    """Waits until dimverta has carried out everything it was told so far: its
    listing, answered on its loop once that has handled what came before, then
    its worker waiting with nothing planned (a pause, a retry, or a run of what
    it was told, ended first)."""
    listing(address)
    wait_for(lambda: worker_planless(pid), timeout=90, what="nothing planned")


def through(fixture, address, *arguments):
    """pallumo ARGUMENTS through the running dimverta, as a later event whose
    effect is awaited: dimverta answers once the run of the newest intent asked
    of it has ended, everything asked before it carried out or superseded.
    Gives pallumo's exit status."""
    return fixture.run([PALLUMO, *arguments], env={"DBUS_SESSION_BUS_ADDRESS": address}).returncode


def stays_at(test, fixture, address, percent, screens, at):
    """After the screens reached percent, that nothing older comes after: a step
    away and back through pallumo are later events. A step moves a level still
    waiting and follows a run under way, so once both are answered the screens
    are back at percent with the steps' sets alone after the ones so far
    (screens() the levels, at(percent) what they are at that percentage;
    fixture.sets() where the sets are)."""
    before = fixture.sets()
    away = percent - 10 if percent >= 10 else percent + 10
    for step, then in (("%+d" % (away - percent), away), ("%+d" % (percent - away), percent)):
        through(fixture, address, step)
        test.assertEqual(at(then), screens(), "at %d %%, through pallumo %s" % (then, step))
    for connector, levels in fixture.sets().items():
        later = levels[len(before.get(connector, [])) :]
        expected = [at(percent)[connector]] * (len(later) - 2) + [at(away)[connector], at(percent)[connector]]
        test.assertEqual(expected, later, "%s: none but the level reached, then the steps" % connector)
    return before


def exit_through_the_item(test, client, item, menuPath, app, stderr, grouped=False):
    """Chooses Exit in the item's menu: the program ends with 0, or the test shows what it said."""
    number = dict((label, number) for number, label in client.menu(item)[1])
    client.click(item, menuPath, number["Exit"], grouped)
    code = app.wait(timeout=30)
    test.assertEqual(0, code, written(stderr, errors="replace")[-3000:])


# A laptop: its panel on eDP-1 through its backlight, and two monitors.
LAPTOP = (
    "connector eDP-1\nmonitor 0 50 100 Laptop Panel\nbacklight intel_backlight raw 1000 800 connector\n"
    "connector DP-1\nmonitor 0 30 100 Desk\nconnector DP-2\nmonitor 0 20 255 Wide\n"
)
FOLLOW_ENTRY = "Follow the laptop screen"
# Two monitors, the second with a range of 255.
TWO_MONITORS = "connector DP-1\nmonitor 0 30 100 Desk\nconnector DP-2\nmonitor 0 20 255 Wide\n"
