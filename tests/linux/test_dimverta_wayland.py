# SPDX-License-Identifier: MIT
"""dimverta on Wayland, under headless sway and swaybar."""
import contextlib
import os
import tempfile
import unittest
from pathlib import Path

from harness import activation, logind, private_bus, sni_watcher, wait_for, wayland
from harness import ddc_fixture  # under umockdev-wrapper

from tests.linux.dimverta_desk import (
    DIMVERTA,
    THREE,
    ITEM,
    WINDOW,
    LABELS,
    levels,
    written,
    worker_idle,
    exit_through_the_item,
    FOLLOW_ENTRY,
)


def registered_items(client):
    """The items swaybar's watcher has taken, as (bus name, path); None while it is not on the bus."""
    try:
        entries = client.call(
            "org.kde.StatusNotifierWatcher",
            "/StatusNotifierWatcher",
            "org.freedesktop.DBus.Properties",
            "Get",
            "(ss)",
            ("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"),
        )[0]
    except sni_watcher.GLib.Error:
        return None
    return [(e[: e.index("/")], e[e.index("/") :]) if "/" in e else (e, "/StatusNotifierItem") for e in entries]


class WaylandTest(unittest.TestCase):
    """dimverta as a native Wayland client of a real compositor, sway, whose
    swaybar hosts StatusNotifierItems: with the panel up at start, and with the
    panel coming after dimverta. On a laptop: the brightness keys followed."""

    def setUp(self):
        why = wayland.unavailable()
        if why:
            self.skipTest("no Wayland session: " + why)

    PANEL = "connector eDP-1\nmonitor 0 50 100 Panel\nbacklight intel_backlight raw 1000 800 connector\n"

    def test_in_sway(self):
        for barFirst in (True, False):
            with self.subTest(barFirst=barFirst), ddc_fixture.Fixture(THREE + self.PANEL) as fixture:
                self.check_in_sway(fixture, barFirst)

    def check_in_sway(self, fixture, barFirst):
        with contextlib.ExitStack() as stack:
            seat = stack.enter_context(logind.Logind(fixture))
            bus = private_bus.SessionBus(anyUser=True)
            stack.callback(bus.close)
            sway = wayland.Sway(bus.address, bar=barFirst)
            stack.callback(sway.close)
            client = sni_watcher.Watcher(bus.address, statusNotifier=False, accessibility=False)
            stack.callback(client.close)
            stderr = stack.enter_context(tempfile.TemporaryFile())
            if barFirst:
                wait_for(lambda: registered_items(client) is not None, what="swaybar's watcher")
            config = stack.enter_context(tempfile.TemporaryDirectory())
            os.chown(config, sway.user.pw_uid, sway.user.pw_gid)
            env = dict(sway.env, QT_QPA_PLATFORM="wayland", XDG_CONFIG_HOME=config, **seat.env)
            app = fixture.start([DIMVERTA], env=env, stderr=stderr, asOther=sway.user.pw_uid)
            stack.callback(lambda: app.poll() is None and (app.kill(), app.wait()))
            self.assertEqual(["Dimverta"], wait_for(lambda: sway.windows("dimverta"), what="the window"))
            if not barFirst:
                sway.add_bar()
            item = wait_for(lambda: registered_items(client), what="the item to register with swaybar")[0]
            menuPath, entries = client.menu(item)
            self.assertEqual(LABELS[:12] + [FOLLOW_ENTRY, ""] + LABELS[12:], [label for _, label in entries])
            number = dict((label, number) for number, label in entries)
            client.click(item, menuPath, number["70%"])
            wait_for(lambda: len(fixture.sets()) == 3, what="the monitors set")
            self.assertEqual(levels(70), fixture.sets())
            # The panel is set last, through logind: a key pressed while that write is
            # on its way is overwritten by it, and its uevent then reads the choice's
            # level. The person presses the key once the choice is done.
            wait_for(lambda: seat.calls, what="the panel set")
            wait_for(lambda: worker_idle(app.pid), what="the choice's end")
            # A brightness key, once following is on.
            client.click(item, menuPath, number[FOLLOW_ENTRY])
            settings = Path(config, "dimverta", "dimverta.conf")
            wait_for(lambda: settings.exists() and "followLaptopScreen=true" in settings.read_text(), what="it ticked")
            fixture.set_backlight("intel_backlight", 900)
            wait_for(lambda: fixture.sets() == levels(70, 90), what="the key followed")
            sway.screenshot("linux-wayland-%s.png" % ("panel-first" if barFirst else "panel-later"))
            exit_through_the_item(self, client, item, menuPath, app, stderr)

    def start_elsewhere(self, stack, fixture, withWatcher):
        """dimverta in sway, its window focused at first, then the person gone to
        another workspace; gives sway, the program, its standard error, the item
        (with a watcher) and where activation tokens come from: sway's exec, as a
        launcher bound to a key starts a program (sway 1.10 raises a window only
        for a token from a focused surface or its own exec), or, from a sway that
        gives none, a client's."""
        bus = private_bus.SessionBus(anyUser=True)
        stack.callback(bus.close)
        sway = wayland.Sway(bus.address, bar=False)
        stack.callback(sway.close)
        watcher = None
        if withWatcher:
            watcher = sni_watcher.Watcher(bus.address, accessibility=False)
            stack.callback(watcher.close)
        config = stack.enter_context(tempfile.TemporaryDirectory())
        os.chown(config, sway.user.pw_uid, sway.user.pw_gid)
        env = dict(sway.env, QT_QPA_PLATFORM="wayland", XDG_CONFIG_HOME=config)
        stderr = stack.enter_context(tempfile.TemporaryFile())
        app = fixture.start([DIMVERTA], env=env, stderr=stderr, asOther=sway.user.pw_uid)
        stack.callback(lambda: app.poll() is None and (app.kill(), app.wait()))
        item = watcher and wait_for(lambda: watcher.items and watcher.items[0], what="the item to register")
        self.assertEqual(WINDOW, wait_for(sway.focused, what="the window to take the focus"))
        sway.run(["swaymsg", "workspace", "2"])
        self.assertEqual([], sway.windows("dimverta"))
        launcher = stack.enter_context(activation.Launcher(sway.socket))
        return sway, app, env, stderr, watcher, item, lambda: sway.exec_token() or launcher.token()

    def test_a_click_on_the_icon_raises_the_window(self):
        """A host's left click: ProvideXdgActivationToken with the token the host
        got, then Activate. The window takes the focus back from the workspace the
        person had gone to; a click while it has the focus hides it."""
        with ddc_fixture.Fixture(THREE) as fixture, contextlib.ExitStack() as stack:
            sway, app, env, stderr, watcher, item, token = self.start_elsewhere(stack, fixture, True)

            def left_click(token):
                if token:
                    watcher.call(item[0], item[1], ITEM, "ProvideXdgActivationToken", "(s)", (token,))
                watcher.call(item[0], item[1], ITEM, "Activate", "(ii)", (0, 0))

            left_click(token())
            self.assertEqual(WINDOW, wait_for(sway.focused, what="the window to take the focus again"))
            self.assertEqual(["Dimverta"], sway.windows("dimverta"))
            left_click(None)
            wait_for(lambda: not sway.windows("dimverta"), what="the window hidden by a click while it has the focus")
            self.assertEqual("", written(stderr))

    def test_a_second_start_brings_the_window_forward(self):
        """Started again from a launcher, with the activation token the launcher
        got for it: the running dimverta takes the token, and its window takes
        the focus back from the workspace the person had gone to."""
        with ddc_fixture.Fixture(THREE) as fixture, contextlib.ExitStack() as stack:
            sway, app, env, stderr, _, _, token = self.start_elsewhere(stack, fixture, False)
            second = fixture.run([DIMVERTA], env=dict(env, XDG_ACTIVATION_TOKEN=token()), asOther=sway.user.pw_uid)
            self.assertEqual(0, second.returncode, second.stderr.decode(errors="replace"))
            self.assertEqual(WINDOW, wait_for(sway.focused, what="the window to take the focus again"))
            self.assertEqual(["Dimverta"], sway.windows("dimverta"))
            # Nothing said: no XEmbed icon is tried where Wayland has none.
            self.assertEqual("", written(stderr))


if __name__ == "__main__":
    unittest.main(verbosity=2)
