# SPDX-License-Identifier: MIT
"""A Wayland desktop of its own for a test: sway, headless and drawn in
software, with swaybar, whose tray is a StatusNotifierItem host with a watcher
of its own. sway refuses to run as root, so the session belongs to a system
user made for the tests (USER), whom the programs under test run as too."""
import json
import os
import pwd
import shutil
import subprocess
import tempfile
from pathlib import Path

from harness import ARTIFACTS, wait_for

USER = "dimverta-test"
PROGRAMS = ("sway", "swaybar", "swaymsg", "grim")
# A window that asks for the focus with a valid activation token gets it, as
# on most desktops (sway's own default only marks it urgent).
CONFIG = """output HEADLESS-1 resolution 1024x768
default_border normal
focus_on_window_activation focus
"""
# The bar and its tray, on every output.
BAR = """bar {
    position top
    status_command while :; do echo dimverta; sleep 60; done
    tray_output *
}
"""


def unavailable():
    """Why the session cannot run here, or None."""
    missing = [program for program in PROGRAMS if not shutil.which(program)]
    if missing:
        return "not installed: " + " ".join(missing) + " (scripts/install-deps.sh --test installs them)"
    if os.geteuid() != 0:
        return "making the session's user needs root"
    return None


def user():
    """The session's user, made the first time."""
    try:
        return pwd.getpwnam(USER)
    except KeyError:
        subprocess.run(
            ["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin"]
            + [USER],
            check=True,
        )
        return pwd.getpwnam(USER)


class Sway:
    def __init__(self, busAddress, bar=True):
        """bar False: no panel yet (add_bar brings it), as at a login where the
        programs start before it."""
        self.user = user()
        self.runtime = tempfile.mkdtemp(prefix="sway-")
        os.chown(self.runtime, self.user.pw_uid, self.user.pw_gid)
        os.chmod(self.runtime, 0o700)
        self.config = os.path.join(self.runtime, "config")
        self.write_config(bar)
        # The programs of the session find it, and the bus, here.
        self.env = {
            "XDG_RUNTIME_DIR": self.runtime,
            "WAYLAND_DISPLAY": "wayland-1",
            "DBUS_SESSION_BUS_ADDRESS": busAddress,
            "HOME": self.runtime,
        }
        self.log = open(os.path.join(self.runtime, "sway.log"), "w")
        self.sway = subprocess.Popen(
            self.as_user(["sway", "-c", self.config]),
            env=dict(
                self.env,
                PATH=os.environ["PATH"],
                WLR_BACKENDS="headless",
                WLR_RENDERER="pixman",
                WLR_LIBINPUT_NO_DEVICES="1",
            ),
            stdin=subprocess.DEVNULL,
            stdout=self.log,
            stderr=self.log,
        )
        self.env["SWAYSOCK"] = wait_for(self.ipc_socket, what="sway to start")
        self.socket = os.path.join(self.runtime, self.env["WAYLAND_DISPLAY"])

    def write_config(self, bar):
        with open(self.config, "w") as config:
            config.write(CONFIG + (BAR if bar else ""))
        os.chmod(self.config, 0o644)

    def ipc_socket(self):
        if self.sway.poll() is not None:
            raise AssertionError("sway ended with %s: %s" % (self.sway.returncode, self.said()))
        names = [n for n in os.listdir(self.runtime) if n.startswith("sway-ipc.")]
        ready = names and os.path.exists(os.path.join(self.runtime, "wayland-1"))
        return ready and os.path.join(self.runtime, names[0])

    def said(self):
        with open(self.log.name) as log:
            return log.read()[-3000:]

    def as_user(self, argv):
        return [
            "setpriv",
            "--reuid=%d" % self.user.pw_uid,
            "--regid=%d" % self.user.pw_gid,
            "--clear-groups",
            "--",
        ] + list(argv)

    def run(self, argv):
        return subprocess.run(
            self.as_user(argv),
            env=dict(self.env, PATH=os.environ["PATH"]),
            stdin=subprocess.DEVNULL,
            capture_output=True,
            text=True,
            check=True,
        ).stdout

    def add_bar(self):
        """The panel comes up: its tray's watcher with it."""
        self.write_config(True)
        self.run(["swaymsg", "reload"])

    def windows(self, appId):
        """The windows on screen with this Wayland app id, by their titles."""
        found = []

        def walk(node):
            if node.get("app_id") == appId and node.get("visible"):
                found.append(node.get("name"))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(json.loads(self.run(["swaymsg", "-t", "get_tree", "--raw"])))
        return found

    def focused(self):
        """The app id and title of the window that has the focus, or None."""

        def walk(node):
            if node.get("focused") and node.get("type") in ("con", "floating_con"):
                return node.get("app_id"), node.get("name")
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found = walk(child)
                if found:
                    return found
            return None

        return walk(json.loads(self.run(["swaymsg", "-t", "get_tree", "--raw"])))

    def exec_token(self):
        """The activation token that sway's exec gives a program it starts, as a
        launcher bound to a key starts one; None from a sway before 1.9, which
        gives none (and takes any client's token instead)."""
        out = os.path.join(self.runtime, "token-%d" % len(os.listdir(self.runtime)))
        self.run(["swaymsg", "exec", 'echo "token $XDG_ACTIVATION_TOKEN" >%s.part && mv %s.part %s' % (out, out, out)])
        said = wait_for(lambda: os.path.exists(out) and Path(out).read_text(), what="sway's exec", timeout=10)
        return said.split()[1] if len(said.split()) > 1 else None

    def screenshot(self, name):
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        path = os.path.join(self.runtime, name)
        self.run(["grim", path])
        shutil.copy(path, ARTIFACTS / name)
        return ARTIFACTS / name

    def close(self):
        self.sway.terminate()
        self.sway.wait()
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)
