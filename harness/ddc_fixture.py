# SPDX-License-Identifier: MIT
"""Simulated monitors at the kernel's interface, for the unmodified Linux programs.

A Fixture is a scenario's desk (harness.scenario) faked in /sys and /dev
(harness.fake_sysfs), each bus answering as a DDC/CI monitor does
(harness.monitor_bus); it runs the programs under it, keeps the buses' log, and
plays what a person does about a message that says why nothing changed. A
fixture that closes after a violation or a touch of what no program may touch
fails its test.

Programs run under the preload: a program that imports this module runs under
umockdev-wrapper (CTest starts the suites so, scripts/demo.sh and scripts/bench.sh
their tools), and the programs it starts inherit the preload. The sanitized
Linux build (the linux-asan preset) is Clang's: Clang links the AddressSanitizer
runtime into the program, whose interceptors then find umockdev's functions
next, so the preload stays as it is. GCC's runtime is a shared library that
would have to come first in LD_PRELOAD, before umockdev's."""
import atexit
import contextlib
import os
import pwd
import shutil
import subprocess
import tempfile
import threading
import time

from harness.fake_sysfs import FakeSysfs
from harness.monitor_bus import FAULTS, MESSAGE_GAP

OTHER_USER = 65534  # nobody


def as_other(argv, user=OTHER_USER):
    """The command line that runs argv as a user who is not root (nobody unless
    a user id is given), so that file rights count."""
    if os.geteuid() != 0:
        return list(argv)
    group = pwd.getpwuid(user).pw_gid if user != OTHER_USER else OTHER_USER
    return ["setpriv", "--reuid=%d" % user, "--regid=%d" % group, "--clear-groups", "--"] + list(argv)


_shared = {}  # the copies for others, by the path they are of


def for_others(path):
    """path, where a user who is not root may reach it; else a copy in a folder
    of the run's own, as a clone in a home folder that only its owner enters
    (Debian 13's new users' homes are so) holds the programs out of their reach."""
    path = os.path.realpath(path)
    folders = [path[: i or 1] for i, c in enumerate(path) if c == "/"]
    needed = 0o005 if os.access(path, os.X_OK) else 0o004
    if all(os.stat(f).st_mode & 0o001 for f in folders) and os.stat(path).st_mode & needed == needed:
        return path
    if path not in _shared:
        if not _shared:
            _shared[None] = tempfile.mkdtemp(prefix="dimverta-shared-")
            os.chmod(_shared[None], 0o755)
            atexit.register(shutil.rmtree, _shared[None], True)
        folder = os.path.join(_shared[None], str(len(_shared)))
        os.mkdir(folder)
        os.chmod(folder, 0o755)
        _shared[path] = shutil.copy(path, folder)
        os.chmod(_shared[path], 0o755 if needed & 0o001 else 0o644)
    return _shared[path]


def _command(argv, asOther):
    if not asOther:
        return argv
    if "/" in argv[0]:  # a program of the build's, not one found on PATH
        argv = [for_others(argv[0])] + list(argv[1:])
    return as_other(argv) if asOther is True else as_other(argv, asOther)


def _environment(env, asOther):
    """The sanitizers' suppressions, which the program reads itself, where it can."""
    options = env.get("LSAN_OPTIONS", "")
    if not asOther or "suppressions=" not in options:
        return env
    fields = [f.partition("=") for f in options.split(":")]
    options = ":".join(k + e + (for_others(v) if k == "suppressions" else v) for k, e, v in fields)
    return dict(env, LSAN_OPTIONS=options)


class Fixture(FakeSysfs):
    """A testbed with the scenario's card, connectors, adapters and monitors."""

    def __init__(self, scenario, i2cDev=True):
        """i2cDev False: as without the i2c-dev module, the adapters have no
        device nodes and /sys/class/i2c-dev is empty."""
        self.entries = []
        self.faults = []  # kept through clear_log, until the fixture closes
        self.lenient = False
        self.lock = threading.Lock()
        super().__init__(scenario, i2cDev, self.record)
        self.env = dict(os.environ, UMOCKDEV_DIR=self.root)
        # The programs' settings and state, a folder of each user's own (as their
        # home would be), never the tests' own user's.
        self.homes = tempfile.mkdtemp(prefix="dimverta-homes-")
        os.chmod(self.homes, 0o755)

    def home(self, asOther=False):
        """XDG_CONFIG_HOME and XDG_STATE_HOME of the user a program runs as."""
        user = os.geteuid() if not asOther else OTHER_USER if asOther is True else asOther
        folder = os.path.join(self.homes, str(user))
        if not os.path.isdir(folder):
            os.mkdir(folder, 0o700)
            for name in ("config", "state"):
                os.mkdir(os.path.join(folder, name), 0o700)
            if os.geteuid() == 0:
                for path in (folder, os.path.join(folder, "config"), os.path.join(folder, "state")):
                    os.chown(path, user, -1)
        return {"XDG_CONFIG_HOME": os.path.join(folder, "config"), "XDG_STATE_HOME": os.path.join(folder, "state")}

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

    def wake(self, label, level, deafFor):
        """A monitor back from standby, or switched on: at a level of its own, and
        deaf to DDC/CI for deafFor seconds, as real ones are for one to tens of seconds."""
        monitor = self.monitor(label)
        monitor.current = level
        monitor.deafUntil = time.monotonic() + deafFor

    # Running programs

    def record(self, entry):
        with self.lock:
            self.entries.append(entry)
            if entry.kind in FAULTS and not self.lenient:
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
            env=_environment({**self.env, **self.home(asOther), **(env or {})}, asOther),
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
            env=_environment({**self.env, **self.home(asOther), **(env or {})}, asOther),
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=stderr,
        )

    def sets(self):
        """The brightness levels set on each monitor, by bus label, in order."""
        result = {}
        for entry in self.log():
            if entry.kind == "set" and entry.feature == 0x10:
                result.setdefault(entry.bus, []).append(entry.value)
        return result

    def entries_of(self, kind):
        return [entry for entry in self.log() if entry.kind == kind]

    def monitor(self, label):
        return next(bus.monitor for bus in self.buses if bus.label == label)

    def levels(self):
        return {bus.label: bus.monitor.current for bus in self.buses if bus.monitor}

    def close(self, check=True):
        """Ends the testbed; then, with check, fails if a program did what none may."""
        if self.testbed is None:
            return
        self.close_testbed()
        shutil.rmtree(self.homes, ignore_errors=True)
        faults = self.take_faults()
        if check and faults:
            raise AssertionError("the monitors were spoken to as no program may: %r" % faults)

    def __enter__(self):
        return self

    def __exit__(self, excType, *exc):
        self.close(check=excType is None)
