"""The desktop's dark style reaches the site's page and the shell's bars, at
start and while the program runs, in real windows.

The desktop's style comes from a Settings portal of the test's own on the
test's own session bus, serving `org.freedesktop.appearance color-scheme`
as Debian 12's portal does (Read's value wrapped twice, SettingChanged).
The page reports `matchMedia('(prefers-color-scheme: dark)')` to the
loopback server when it loads and at every change, with an id of its own
load, so that a reload would show. The bar is the find bar (Ctrl+F), its
background read from the screen.
"""

import sys
import threading
import unittest
from collections import Counter
from pathlib import Path

from gi.repository import GLib  # python3-gi

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
import session_bus  # noqa: E402
from harness import OPTIONS, rgb  # noqa: E402
from readable_bars_test import luminance  # noqa: E402

PAGE_COLOUR = rgb("#2a5a6a")  # neither the light bars' nor the dark ones'
PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>scheme</title></head>
<body style="margin:0;height:100vh;background:#2a5a6a">
<script>
const load = Math.random().toString(36).slice(2);
const dark = matchMedia('(prefers-color-scheme: dark)');
const tell = (phase) => fetch('/report?' + new URLSearchParams({ phase, dark: dark.matches, load }),
                              { cache: 'no-store' });
dark.addEventListener('change', () => tell('change'));
addEventListener('focus', () => tell('focus'));
tell('loaded');
</script></body></html>"""

PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"
SETTINGS_XML = """<node><interface name="org.freedesktop.portal.Settings">
  <method name="Read">
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
  </method>
  <method name="ReadAll"><arg type="as" direction="in"/><arg type="a{sa{sv}}" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
</interface></node>"""
APPEARANCE, COLOR_SCHEME = "org.freedesktop.appearance", "color-scheme"
PREFER_DARK, PREFER_LIGHT, NO_PREFERENCE = 1, 2, 0
NO_KEY = "no key"  # a portal that has no color-scheme
DARK_SETTINGS_INI = "[Settings]\ngtk-application-prefer-dark-theme=1\n"


class SettingsPortal:
    """The desktop portal's Settings, with `scheme` as color-scheme. With
    `answer` (an Event), Read answers only once it is set."""

    def __init__(self, bus, scheme, answer=None):
        self.bus, self.scheme, self.answer = bus, scheme, answer
        self.calls = bus.serve(PORTAL, PORTAL_PATH, SETTINGS_XML, {"Read": self._read})

    def _read(self, group, key):
        if self.answer:
            self.answer.wait(harness.WAIT)
        if (group, key) != (APPEARANCE, COLOR_SCHEME) or self.scheme == NO_KEY:
            raise session_bus.DBusError("org.freedesktop.portal.Error.NotFound", "Requested setting not found")
        return GLib.Variant("(v)", (GLib.Variant("v", GLib.Variant("u", self.scheme)),))

    def change(self, scheme):
        self.scheme = scheme
        self.bus.emit(PORTAL_PATH, SETTINGS, "SettingChanged",
                      GLib.Variant("(ssv)", (APPEARANCE, COLOR_SCHEME, GLib.Variant("u", scheme))))


class DarkStyle(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = harness.ReportingPage({"/scheme": PAGE})
        cls.addClassCleanup(cls.server.stop)
        cls.reports = cls.server.reports

    def start(self, case, portal=None, settings_ini=None, gtk_theme=None, answer=None):
        """The test application on its own bus and folders, sent to the page;
        `portal` is the portal's color-scheme (None: no portal on the bus)."""
        self.case = case
        bus = session_bus.SessionBus()
        self.addCleanup(bus.stop)
        self.portal = SettingsPortal(bus, portal, answer) if portal is not None else None
        home = harness.temporary_folder("dark-style-", self.addCleanup)
        env = harness.app_env(home, remote=self.server.origin + "/scheme", DBUS_SESSION_BUS_ADDRESS=bus.address)
        env.pop("GTK_THEME", None)
        if gtk_theme:
            env["GTK_THEME"] = gtk_theme
        if settings_ini:
            folder = Path(env["XDG_CONFIG_HOME"]) / "gtk-4.0"
            folder.mkdir(parents=True)
            (folder / "settings.ini").write_text(settings_ini)
        self.reports.clear()
        self.pages_before = self.server.paths().count("/scheme")
        self.app = harness.start_app(self.addCleanup, case, env=env)
        self.window = harness.find_window(self.app.pid)
        harness.move_pointer_away()
        return self.report("loaded")

    def report(self, phase, since=0, timeout=harness.WAIT):
        return self.reports.wait(phase, since, timeout)

    def page_sees(self):
        """What the page saw last: True for dark."""
        return self.reports.last()["dark"] == "true"

    def open_find_bar(self):
        self.report("focus")
        harness.x("xdotool", "windowactivate", "--sync", self.window)
        harness.x("xdotool", "key", "--clearmodifiers", "ctrl+f")

    def bar_colour(self, shot):
        """The commonest colour of the top of the window, above the bar's
        widgets: the bar's background once it is open."""
        left, top, width, _ = harness.geometry(self.window)
        return Counter(p for _, _, row in shot.rows((left, top + 1, width, 4)) for p in row).most_common(1)[0][0]

    def wait_bar(self, dark, name):
        """Waits until the bar is open in the dark or the light style."""
        def drawn(shot):
            word = self.bar_colour(shot)
            if word == shot.word(PAGE_COLOUR):
                return False  # not open yet
            level = luminance(((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF))
            return level < 0.1 if dark else level > 0.7
        style = "dark" if dark else "light"
        harness.wait_for_screen(OPTIONS.screenshots, f"{self.case}-{name}", f"the find bar in the {style} style", drawn)

    def wait_page(self, dark, since, timeout):
        report = self.report("change", since, timeout)
        self.assertEqual(report["dark"], "true" if dark else "false")
        return report


class AtStart(DarkStyle):
    def test_the_desktops_style_at_start_reaches_the_page_and_the_bars(self):
        cases = [
            ("prefer-dark", dict(portal=PREFER_DARK), True),
            ("prefer-light-over-settings-ini", dict(portal=PREFER_LIGHT, settings_ini=DARK_SETTINGS_INI), False),
            ("no-key-keeps-settings-ini", dict(portal=NO_KEY, settings_ini=DARK_SETTINGS_INI), True),
            ("no-portal-dark-gtk-theme", dict(gtk_theme="Adwaita:dark"), True),
        ]
        for case, setting, dark in cases:
            with self.subTest(case):
                self.start(case, **setting)
                if self.portal:
                    harness.wait_for("the portal asked", lambda: self.portal.calls)
                harness.wait_for("the page's view of the style", lambda: self.page_sees() == dark)
                self.open_find_bar()
                self.wait_bar(dark, "bar")
                self.assertEqual(self.page_sees(), dark)
                self.doCleanups()


class WhileRunning(DarkStyle):
    def test_a_change_of_style_reaches_the_page_within_a_second_and_the_bars_without_a_reload(self):
        # The portal answers only after the page has loaded: the page never waited for it.
        answer = threading.Event()
        loaded = self.start("live", portal=PREFER_LIGHT, settings_ini=DARK_SETTINGS_INI, answer=answer)
        self.assertEqual(loaded["dark"], "true", "settings.ini's dark style, before the portal answered")
        self.assertEqual([method for method, _ in self.portal.calls], ["Read"])
        since = len(self.reports)
        answer.set()
        self.wait_page(False, since, harness.WAIT)
        self.open_find_bar()
        self.wait_bar(False, "light")

        # No preference gives back GTK's own: settings.ini's dark.
        for scheme, dark, name in ((PREFER_DARK, True, "dark"), (PREFER_LIGHT, False, "light-again"),
                                   (NO_PREFERENCE, True, "no-preference")):
            with self.subTest(name):
                since = len(self.reports)
                self.portal.change(scheme)
                report = self.wait_page(dark, since, timeout=1.0)
                self.assertEqual(report["load"], loaded["load"], "the page was loaded again")
                self.wait_bar(dark, name)
        self.assertEqual(self.server.paths().count("/scheme") - self.pages_before, 1, "the page was loaded again")


if __name__ == "__main__":
    harness.run_tests("app")
