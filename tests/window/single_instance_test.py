"""One running instance per user session: a second start of the test
application, on the session bus of scripts/with-display.sh, brings the first
one's window forward (from under another window, or from minimized) and ends
with status 0 without a window or a page of its own; without a session bus,
each start runs on its own.
"""

import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402


def active_window():
    """The window the window manager says has the focus, as a decimal id."""
    text = harness.x("xprop", "-root", "_NET_ACTIVE_WINDOW")
    return str(int(text.rsplit("#", 1)[1].split(",")[0], 16)) if "#" in text else None


def viewable(window):
    return "IsViewable" in harness.x("xwininfo", "-id", window)


def cover(window):
    """Puts another program's window over all of `window`, with the focus;
    returns what takes it away again."""
    x, y, width, height = harness.geometry(window)
    other = subprocess.Popen(["xlogo", "-geometry", f"{width + 40}x{height + 40}+{max(x - 20, 0)}+{max(y - 40, 0)}"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    harness.wait_for("the covering window to take the focus", lambda: active_window() not in (None, window))

    def uncover():
        other.kill()
        other.wait(harness.WAIT)
    return uncover


def minimize(window):
    harness.x("xdotool", "windowminimize", "--sync", window)
    return lambda: None


class SingleInstance(unittest.TestCase):
    def setUp(self):
        home = harness.temporary_folder("single-instance-", self.addCleanup)
        self.env = harness.app_env(home, config={"start": "stay"})

    def start(self, name, env=None):
        return harness.start_app(self.addCleanup, name, env=env or self.env, started=None)

    def test_a_second_start_brings_the_first_window_forward_and_ends(self):
        # (how the first window is out of sight, what does it)
        cases = [("under another window", cover), ("minimized", minimize)]
        first = self.start("first")
        window = harness.find_window(first.pid)
        first.wait_report("started", 30)
        for n, (name, hide) in enumerate(cases):
            with self.subTest(name):
                uncover = hide(window)
                self.addCleanup(uncover)
                self.assertFalse(viewable(window) and active_window() == window)
                second = self.start(f"second-{n}")
                self.assertEqual(second.wait_exit(20), 0, second.stderr())
                self.assertEqual(second.lines(), [], "the second start ran nothing of its own")
                harness.wait_for("the first window to be shown and focused",
                                 lambda: viewable(window) and active_window() == window)
                self.assertEqual(harness.find_window(first.pid), window)
                self.assertTrue(first.running())
                uncover()

    def test_without_a_session_bus_each_start_runs_on_its_own(self):
        # An address GIO cannot use: unset, it would start a bus of its own
        # for the display; a missing socket stops the engine's sandbox.
        env = dict(self.env, DBUS_SESSION_BUS_ADDRESS="disabled:")
        first, second = self.start("alone-1", env), self.start("alone-2", env)
        for program in (first, second):
            program.wait_line("SETUP_URL ", 30)
            harness.find_window(program.pid, 30)
        time.sleep(0.5)
        self.assertTrue(first.running() and second.running())


if __name__ == "__main__":
    harness.run_tests("app")
