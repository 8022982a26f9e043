"""The lumora binary with the keyboard alone, and its window on the
session's accessibility bus.

The program's probes go through a stand-in proxy on loopback (HTTPS_PROXY),
which records each CONNECT and refuses it only when the test says so: a
CONNECT shows that an attempt started, and holding it keeps the attempt
running while the screen is read. No name is resolved anywhere.

Keys go to the window through XTEST (xdotool key), never a click, except in
the one check that a click leaves no focus ring behind.

A bus of a test's own (session_bus.py) must leave the session's
accessibility bus working for the tests that come after it.
"""

import sys
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
import session_bus  # noqa: E402
from harness import OPTIONS, rgb  # noqa: E402

from gi.repository import Gio, GLib  # noqa: E402  (python3-gi)

PRODUCT_NAME = "LUMORA"
BACKGROUND = rgb("#0a0a0a")
GOLD = rgb("#d4af37")
RING = rgb("#f2ead9")  # the focus ring is drawn in the page's text colour
# The disabled button: gold at 60% opacity over the background.
DIMMED = tuple(round(0.6 * g + 0.4 * b) for g, b in zip(GOLD, BACKGROUND))


class HeldProxy(harness.RawListener):
    """An HTTP proxy on 127.0.0.1 that answers every CONNECT with 502, but
    only once the test releases it; until then the probe waits."""

    def __init__(self):
        self.connects = []  # monotonic times, one per CONNECT
        self._release = threading.Semaphore(0)
        self._changed = threading.Condition()
        super().__init__()

    def serve(self, conn, head):
        if not head.startswith(b"CONNECT ") or b":443 HTTP/1.1\r\n" not in head:
            return
        with self._changed:
            self.connects.append(time.monotonic())
            self._changed.notify_all()
        # Released or not, the probe's own deadline ends the wait first.
        self._release.acquire(timeout=30)
        conn.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")

    def wait_connect(self, what, count, timeout=harness.WAIT):
        """Waits until `count` CONNECTs have come."""
        harness.wait_for(what, lambda: len(self.connects) >= count, timeout, interval=0.05)

    def refuse_one(self):
        self._release.release()

    def stop(self):
        for _ in range(8):
            self._release.release()
        super().stop()


# ---- the accessibility bus --------------------------------------------------

class AccessibilityBus:
    """AT-SPI over D-Bus, as a screen reader finds applications: the session
    bus names the accessibility bus, whose registry lists them."""

    def __init__(self, session=None):
        """The accessibility bus that `session` names (by default the
        session's own bus), which starts its launcher if none runs yet."""
        session = session or Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.address = self._call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress")[0]
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        self.bus = Gio.DBusConnection.new_for_address_sync(self.address, flags, None, None)

    @staticmethod
    def _call(bus, name, path, interface, method, args=None):
        return bus.call_sync(name, path, interface, method, args, None, Gio.DBusCallFlags.NONE,
                             int(harness.WAIT * 1000), None).unpack()

    def call(self, node, interface, method, args=None):
        return self._call(self.bus, node[0], node[1], interface, method, args)

    def name(self, node):
        return self.call(node, "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", ("org.a11y.atspi.Accessible", "Name")))[0]

    def role(self, node):
        return self.call(node, "org.a11y.atspi.Accessible", "GetRoleName")[0]

    def children(self, node):
        return [tuple(child) for child in self.call(node, "org.a11y.atspi.Accessible", "GetChildren")[0]]

    def application_of(self, pid):
        """The registered application whose bus connection is process `pid`."""
        registry = ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
        for app in self.children(registry):
            owner = self._call(self.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "GetConnectionUnixProcessID", GLib.Variant("(s)", (app[0],)))[0]
            if owner == pid:
                return app
        return None


# ---- the screen ---------------------------------------------------------------

def button_in(shot, rect, colour):
    """The bounding box of `colour` in the lower half of the window, where
    the offline panel's button is (the logo, of a similar gold, is in the
    upper half), if it covers a button's worth of pixels."""
    x, y, width, height = rect
    lower = (x, y + height // 2, width, height // 2)
    points = shot.points(lower, colour, 2)
    if len(points) < 1000:
        return None
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)


def ring_pixels(shot, button):
    """Pixels of the ring's colour within 6 px around the button."""
    x, y, width, height = button
    return shot.count((x - 6, y - 6, width + 12, height + 12), RING)


def enabled_with_ring(shot, rect):
    button = button_in(shot, rect, GOLD)
    return button is not None and ring_pixels(shot, button) >= 2 * button[2]


def enabled_without_ring(shot, rect):
    button = button_in(shot, rect, GOLD)
    return button is not None and ring_pixels(shot, button) == 0


def attempting(shot, rect):
    return button_in(shot, rect, GOLD) is None and button_in(shot, rect, DIMMED) is not None


class KeyboardAndAccessibility(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        home = harness.temporary_folder("lumora-keyboard-", cls.addClassCleanup)
        cls.proxy = HeldProxy()
        cls.addClassCleanup(cls.proxy.stop)
        cls.lumora = harness.start_app(cls.addClassCleanup, "lumora", home=home, started=None, program=OPTIONS.lumora,
                                       HTTPS_PROXY=f"http://127.0.0.1:{cls.proxy.port}")
        cls.window = harness.find_window(cls.lumora.pid)
        harness.move_pointer_away()  # the button brightens under the pointer
        cls.rect = harness.geometry(cls.window)

        # The initial check: refused at once, so the offline panel comes.
        cls.proxy.wait_connect("the initial check's CONNECT", 1)
        cls.proxy.refuse_one()
        cls.offline = harness.wait_for_screen(OPTIONS.screenshots, "offline", "the offline panel's button",
                                              lambda shot: button_in(shot, cls.rect, GOLD))

    def press(self, key, name):
        """Presses `key` and waits for the attempt that it starts: a new
        CONNECT, and the dimmed button on screen while the test holds it."""
        before = len(self.proxy.connects)
        harness.x("xdotool", "key", "--clearmodifiers", key)
        self.proxy.wait_connect(f"an attempt after {key}", before + 1, timeout=5)
        harness.wait_for_screen(OPTIONS.screenshots, f"{name}-attempting", f"the dimmed button after {key}",
                                lambda shot: attempting(shot, self.rect))
        self.proxy.refuse_one()

    def test_1_window_is_named_on_the_accessibility_bus(self):
        bus = AccessibilityBus()
        app = harness.wait_for("the program on the accessibility bus", lambda: bus.application_of(self.lumora.pid))
        windows = [(bus.role(child), bus.name(child)) for child in bus.children(app)]
        self.assertIn(("window", PRODUCT_NAME), windows, f"the application {bus.name(app)!r} has {windows}")

    def test_1_offline_panel_gives_try_again_focus_with_its_ring(self):
        harness.wait_for_screen(OPTIONS.screenshots, "offline-focused", "the ring around \"Try again\"",
                                lambda shot: enabled_with_ring(shot, self.rect))
        self.assertEqual(harness.active_window(), self.window)

    def test_2_space_presses_try_again_and_focus_comes_back(self):
        self.press("space", "space")
        harness.wait_for_screen(OPTIONS.screenshots, "space-failed", "the button enabled again, with its ring",
                                lambda shot: enabled_with_ring(shot, self.rect))

    def test_3_enter_presses_it_again(self):
        # Only works if focus came back to the button after the last attempt.
        self.press("Return", "enter")
        harness.wait_for_screen(OPTIONS.screenshots, "enter-failed", "the button enabled again, with its ring",
                                lambda shot: enabled_with_ring(shot, self.rect))

    def test_4_after_a_click_focus_comes_back_without_a_ring(self):
        button = button_in(harness.screenshot(OPTIONS.screenshots, "before-click"), self.rect, GOLD)
        self.assertIsNotNone(button)
        before = len(self.proxy.connects)
        harness.x("xdotool", "mousemove", str(button[0] + button[2] // 2), str(button[1] + button[3] // 2),
                  "click", "1")
        self.proxy.wait_connect("an attempt after the click", before + 1, timeout=5)
        harness.move_pointer_away()
        self.proxy.refuse_one()
        harness.wait_for_screen(OPTIONS.screenshots, "click-failed", "the button enabled again, without a ring",
                                lambda shot: enabled_without_ring(shot, self.rect))
        # Focus is on the button all the same: Enter presses it.
        self.press("Return", "enter-after-click")


class PrivateSessionBus(unittest.TestCase):
    def test_a_bus_of_a_tests_own_leaves_the_sessions_accessibility_bus_alone(self):
        # The window tests that serve desktop services start a bus of their
        # own; an accessibility bus launched from it must live and end in
        # that bus's folder, not on the session's socket.
        before = AccessibilityBus()
        private = session_bus.SessionBus()
        try:
            own = AccessibilityBus(private.connection)
            self.assertIn(f"unix:path={private.folder}/", own.address)
            own.bus.close_sync(None)
        finally:
            private.stop()
        after = AccessibilityBus()
        self.assertEqual(after.address, before.address)
        registry = ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
        self.assertEqual(after.role(registry), "desktop frame")


if __name__ == "__main__":
    harness.run_tests("lumora")
