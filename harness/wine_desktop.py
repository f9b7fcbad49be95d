# SPDX-License-Identifier: MIT
"""Drives programs in a Wine virtual desktop under Xvfb as a person would: the
mouse and keyboard through xdotool, the screen through screenshots, and the
desktop's windows through desktop-probe.exe."""
import shutil
import subprocess
import time

from harness import ARTIFACTS, wait_for, wine
from harness.xvfb import Xvfb

RED = b"\xff\x00\x00"  # the icon's rightmost caption button


class Desktop:
    """One Wine virtual desktop on its own Xvfb display."""

    def __init__(self, stage):
        self.xvfb = Xvfb()
        self.stage = stage
        self.apps = []
        # A desktop belongs to the display it was first made on: one name per display.
        self.name = "e2e" + self.xvfb.display[1:]
        self.desktop = "/desktop=%s,1024x768" % self.name
        # With the shell: a taskbar along the bottom, the notification area at its right
        # end, as on Windows. Without it, Wine 8 draws the icons in a strip there, and
        # Wine 10 in a window of its own at the top left, under the others.
        key = "HKCU\\Software\\Wine\\Explorer\\Desktops\\" + self.name
        wine.wine(
            ["reg", "add", key, "/v", "EnableShell", "/t", "REG_DWORD", "/d", "1", "/f"], stage.folder, self.env()
        )

    def env(self, extra=None):
        env = self.stage.env(extra)
        env["DISPLAY"] = self.xvfb.display
        return env

    def start(self, name, program=None, captured=True, env=None):
        """Starts a program of the stage's folder (by default the stage's own),
        under the capture tool unless captured is False, with env added to the
        environment; returns its App."""
        app = App(self, name, program or self.stage.program, captured, env)
        self.apps.append(app)
        return app

    def probe(self, *args, timeout=60):
        # Straight into the desktop: no explorer in between, which can stall for
        # seconds at a time while Wine restarts its services.
        # Wine's desktop can refuse a process for a moment while its server is
        # busy: such a probe is asked again.
        command = ["desktop-probe.exe", self.name] + list(args)
        for _ in range(5):
            lines = wine.wine(command, self.stage.folder, self.env(), timeout=timeout).decode().splitlines()
            if not lines or not lines[0].startswith("NO-DESKTOP"):
                return lines
            time.sleep(0.5)
        raise RuntimeError("desktop-probe could not join the desktop: " + lines[0])

    def windows(self):
        """(class, title, left, top, right, bottom) of each visible top-level window."""
        found = []
        for line in self.probe("windows"):
            head, title, rect = line.split('"')
            found.append((head.split()[1], title) + tuple(int(v) for v in rect.split()))
        return found

    def tooltips(self):
        """The texts of the visible tooltips."""
        return [line.split('"')[1] for line in self.probe("tooltips") if line.startswith("TOOLTIP ")]

    def foreground(self):
        """The title of the window that has the keyboard."""
        lines = self.probe("foreground")
        return lines[0].split('"')[1] if lines and lines[0].startswith("FOREGROUND ") else None

    def window(self, title):
        return next((w for w in self.windows() if w[1] == title), None)

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env(), check=True, timeout=30)

    def keys(self, *keys):
        """Typed as a person types: where each window has an X window of its own,
        the keys go to the one the X server focuses, which without a window
        manager stays where the mouse last clicked: focused first, as a window
        manager would focus the window Wine brings forward."""
        window = self.probe("key-window")[0].split()[1]
        if window != "0":
            self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", "--delay", "80", *keys)

    def click(self, x, y, button=1, repeat=1):
        self.xdotool("mousemove", x, y, "click", "--repeat", repeat, "--delay", "80", button)

    def screenshot(self):
        """(width, height, RGB bytes) of the whole screen."""
        data = subprocess.run(
            ["import", "-window", "root", "-depth", "8", "ppm:-"],
            env=self.env(),
            check=True,
            stdout=subprocess.PIPE,
            timeout=30,
        ).stdout
        magic, size, maxval, pixels = data.split(b"\n", 3)
        width, height = map(int, size.split())
        assert magic == b"P6" and maxval == b"255"
        return width, height, pixels

    def save_screenshot(self, name):
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        path = ARTIFACTS / name
        subprocess.run(["import", "-window", "root", str(path)], env=self.env(), check=True, timeout=30)
        return path

    def tray_icons(self):
        """Click points of the program's notification icons, found by their red
        caption button in the taskbar strip at the bottom, left to right."""
        width, height, pixels = self.screenshot()
        columns = sorted(
            {
                x
                for y in range(height - 20, height)
                for x in range(width)
                if pixels[(y * width + x) * 3 : (y * width + x) * 3 + 3] == RED
            }
        )
        tops = {}
        for x in columns:
            tops[x] = min(
                y for y in range(height - 20, height) if pixels[(y * width + x) * 3 : (y * width + x) * 3 + 3] == RED
            )
        icons, last = [], None
        for x in columns:
            if last is None or x - last > 4:
                icons.append((x - 7, tops[x] + 7))
            last = x
        return icons

    def open_tray_menu(self, icon=0):
        """Right-clicks a notification icon and waits for its menu."""
        x, y = self.tray_icons()[icon]
        self.click(x, y, button=3)
        wait_for(lambda: any(w[0] == "#32768" for w in self.windows()), what="the tray menu")

    def stop(self):
        for app in self.apps:
            app.kill()
        self.xvfb.stop()


class App:
    def __init__(self, desktop, name, program, captured, env):
        self.desktop = desktop
        self.program = program
        self.output = desktop.stage.folder / (name + ".capture")
        self.log = desktop.stage.folder / (name + ".calls")
        env = desktop.env(
            dict(
                env or {},
                MONITOR_SIM_LOG=wine.windows_path(self.log),
                DEBUG_CAPTURE_OUTPUT=wine.windows_path(self.output),
            )
        )
        folder = desktop.stage.folder
        self.output.write_bytes(b"")  # the capture tool appends
        with open(folder / (name + ".stdout"), "wb") as out, open(folder / (name + ".stderr"), "wb") as err:
            self.process = subprocess.Popen(
                [wine.WINE64, "explorer", desktop.desktop]
                + (desktop.stage.capture_tool if captured else [])
                + [program],
                cwd=desktop.stage.folder,
                env=env,
                stdin=subprocess.DEVNULL,
                stdout=out,
                stderr=err,
            )

    def capture(self):
        text = self.output.read_text(encoding="utf-8") if self.output.exists() else ""
        return wine.parse_capture(text)

    def calls(self):
        return self.log.read_text().splitlines() if self.log.exists() else []

    def wait_exit(self, timeout=30):
        return wait_for(lambda: self.capture()[1] is not None, timeout, what="the program to end") and self.capture()[1]

    def kill(self):
        if self.capture()[1] is None:
            wine.wine(
                ["taskkill", "/f", "/im", self.program], self.desktop.stage.folder, self.desktop.env(), timeout=60
            )
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()


def stage_with_probe(program, scenario):
    stage = wine.Stage(program, scenario)
    shutil.copy2(wine.TEST_BIN / "desktop-probe.exe", stage.folder / "desktop-probe.exe")
    return stage
