# SPDX-License-Identifier: MIT
"""An X display for the Linux tray application: Xvfb, a tray host, xdotool and
screenshots."""
import ctypes
import ctypes.util
import os
import subprocess
import tempfile

from harness import ARTIFACTS, wait_for
from harness.xvfb import Xvfb


class CLIENT_MESSAGE(ctypes.Structure):
    """Xlib's XClientMessageEvent, padded to the size of an XEvent."""

    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
        ("pad", ctypes.c_long * 12),
    ]


def xlib():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSendEvent.argtypes = [
        ctypes.c_void_p,
        ctypes.c_ulong,
        ctypes.c_int,
        ctypes.c_long,
        ctypes.POINTER(CLIENT_MESSAGE),
    ]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XQueryTree.argtypes = [
        ctypes.c_void_p,
        ctypes.c_ulong,
        ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
        ctypes.POINTER(ctypes.c_uint),
    ]
    x11.XFree.argtypes = [ctypes.c_void_p]
    return x11


def reparented(display, window):
    """Whether another client took the window into its own: with no window
    manager running, only a tray does, when it docks an icon."""
    x11 = xlib()
    connection = x11.XOpenDisplay(display.encode())
    root, parent, children, count = (
        ctypes.c_ulong(),
        ctypes.c_ulong(),
        ctypes.POINTER(ctypes.c_ulong)(),
        ctypes.c_uint(),
    )
    found = x11.XQueryTree(
        connection, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count)
    )
    if children:
        x11.XFree(children)
    x11.XCloseDisplay(connection)
    return bool(found) and parent.value != root.value


def tray_owner(display):
    """The window that holds the XEmbed tray's selection on screen 0, or 0."""
    x11 = xlib()
    connection = x11.XOpenDisplay(display.encode())
    owner = x11.XGetSelectionOwner(connection, x11.XInternAtom(connection, b"_NET_SYSTEM_TRAY_S0", 0))
    x11.XCloseDisplay(connection)
    return owner


def ask_to_close(display, window):
    """What a window manager does when its close box is clicked: WM_DELETE_WINDOW."""
    x11 = xlib()
    connection = x11.XOpenDisplay(display.encode())
    event = CLIENT_MESSAGE(type=33, window=window, format=32)  # ClientMessage
    event.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
    event.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(connection, window, 0, 0, ctypes.byref(event))
    x11.XCloseDisplay(connection)  # flushes


class Display:
    """Xvfb on a display number of its own; trayer docks icons over XEmbed when started."""

    def __init__(self):
        self.runtime = tempfile.TemporaryDirectory()
        self.xvfb = Xvfb()
        self.display = self.xvfb.display
        self.env = {
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",
            "XDG_RUNTIME_DIR": self.runtime.name,
            # No session bus unless a test starts one: Qt then docks over XEmbed.
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.runtime.name, "no-bus"),
        }
        self.trayer = None

    def xdotool(self, *arguments):
        """xdotool's output; a failure is the test's error, but for a search that finds nothing."""
        result = subprocess.run(
            ["xdotool", *map(str, arguments)], env=dict(os.environ, **self.env), capture_output=True, text=True
        )
        if result.returncode == 1 and arguments[0] == "search" and not result.stdout:
            return ""
        if result.returncode != 0:
            raise RuntimeError(
                "xdotool %s: status %d, %s" % (" ".join(map(str, arguments)), result.returncode, result.stderr)
            )
        return result.stdout

    def search(self, onlyVisible=True):
        return self.xdotool("search", *(["--onlyvisible"] if onlyVisible else []), "--class", "dimverta").split()

    def pointer_window(self):
        """The window under the pointer, as xdotool names windows."""
        location = self.xdotool("getmouselocation", "--shell")
        return dict(line.split("=", 1) for line in location.splitlines() if "=" in line).get("WINDOW")

    def windows(self, name=None, onlyVisible=True):
        """Windows of the dimverta class, with their names and geometry."""
        found = []
        for window in self.search(onlyVisible):
            try:
                geometry = self.xdotool("getwindowgeometry", "--shell", window)
                title = self.xdotool("getwindowname", window).strip()
            except RuntimeError:
                if window in self.search(onlyVisible):
                    raise
                continue  # gone since the search
            fields = dict(line.split("=", 1) for line in geometry.splitlines() if "=" in line)
            record = {
                "id": window,
                "name": title,
                "x": int(fields.get("X", 0)),
                "y": int(fields.get("Y", 0)),
                "width": int(fields.get("WIDTH", 0)),
                "height": int(fields.get("HEIGHT", 0)),
            }
            if name is None or record["name"] == name:
                found.append(record)
        return found

    def tray_icons(self):
        """The docked icons: dimverta's windows that a tray took into its own."""
        return [w for w in self.windows() if reparented(self.display, int(w["id"]))]

    def tray_icon(self):
        icons = self.tray_icons()
        return icons[0] if icons else None

    def start_trayer(self):
        self.trayer = subprocess.Popen(
            [
                "trayer",
                "--edge",
                "bottom",
                "--align",
                "right",
                "--widthtype",
                "request",
                "--height",
                "32",
                "--SetDockType",
                "true",
            ],
            env=dict(os.environ, **self.env),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        wait_for(lambda: tray_owner(self.display), what="trayer to take the tray's selection")

    def stop_trayer(self):
        if self.trayer:
            self.trayer.kill()
            self.trayer.wait()
            self.trayer = None
            # The X server gives the selection up once it sees the connection gone.
            wait_for(lambda: not tray_owner(self.display), what="the tray's selection to be free")

    def close_window(self, window):
        ask_to_close(self.display, int(window))

    def keys(self, *keys):
        for key in keys:
            self.xdotool("key", key)

    def screenshot(self, name, window=None):
        """The screen, or one window of it (its id), in the tests' artifacts."""
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        path = ARTIFACTS / name
        subprocess.run(
            ["import", "-window", str(window) if window else "root", str(path)],
            env=dict(os.environ, **self.env),
            check=True,
        )
        return path

    def close(self):
        self.stop_trayer()
        self.xvfb.stop()
        self.runtime.cleanup()
