"""The window opens at the size and maximized state it was closed in: the
user resizes it and closes it, and the next start opens it at that size,
centred; maximized and closed, it opens maximized and still goes back to the
size from before; closed in full screen, it opens at the size from before.
What the shell's state file holds is fitted to the screen and to the
declared minimum; a file that cannot be read gives the declared size,
centred, and is replaced at the next close.
"""

import configparser
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402

IDENTIFIER = "org.shelltest.window"  # app/config.json
DECLARED = (1024, 700)
MINIMUM = (640, 480)
GROUP = "window-main"

# (name, the state file's text before the start, the size the window must
# open at: a pair, or "screen" for no larger than the screen and as wide)
STORED = [
    ("not a key file", b"\x00\xff garbage [[[\n=\n", DECLARED),
    ("a size but no maximized state", b"[window-main]\nwidth=1100\nheight=750\n", DECLARED),
    ("a negative size", b"[window-main]\nwidth=-5\nheight=750\nmaximized=false\n", DECLARED),
    ("below the minimum", b"[window-main]\nwidth=100\nheight=100\nmaximized=false\n", MINIMUM),
    ("beyond the screen", b"[window-main]\nwidth=5000\nheight=3000\nmaximized=false\n", "screen"),
]


def maximized(window):
    state = harness.x("xprop", "-id", window, "_NET_WM_STATE")
    return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state


def toggle_maximized(window):
    """As a user does it: a double click on the title bar (openbox's default)."""
    x, y, width, _ = harness.geometry(window)
    harness.x("xdotool", "mousemove", str(x + width // 2), str(max(y - 8, 0)),
              "click", "--repeat", "2", "--delay", "80", "1")
    harness.x("xdotool", "mousemove", "0", "0")


def centred(window):
    x, y, width, height = harness.geometry(window)
    screen_width, screen_height = harness.screen_size()
    # The frame's title bar makes the window sit a little below the middle.
    return abs(x + width / 2 - screen_width / 2) <= 2 and abs(y + height / 2 - screen_height / 2) <= 30


class WindowMemory(unittest.TestCase):
    def setUp(self):
        home = harness.temporary_folder("window-memory-", self.addCleanup)
        self.env = harness.app_env(home, config={"start": "stay"})
        self.state_file = Path(self.env["XDG_DATA_HOME"]) / IDENTIFIER / "shell-state.ini"
        self.starts = 0

    def start(self):
        self.starts += 1
        program = harness.start_app(self.addCleanup, f"{self.id()}-{self.starts}", env=self.env)
        return program, harness.find_window(program.pid, 30)

    def close(self, program, window):
        """As a user closes it: Alt+F4 through the window manager."""
        harness.x("xdotool", "windowactivate", "--sync", window)
        harness.x("xdotool", "key", "--clearmodifiers", "alt+F4")
        self.assertEqual(program.wait_exit(), 0)

    def stored(self):
        keys = configparser.ConfigParser()
        keys.read_string(self.state_file.read_text())
        return dict(keys[GROUP])

    def test_size_and_maximized_state_survive_a_restart(self):
        program, window = self.start()
        harness.wait_size(window, DECLARED)
        self.assertTrue(centred(window), harness.geometry(window))
        harness.x("xdotool", "windowsize", "--sync", window, "1300", "800")
        harness.wait_size(window, (1300, 800))
        self.close(program, window)
        self.assertEqual(self.stored(), {"width": "1300", "height": "800", "maximized": "false"})

        program, window = self.start()
        harness.wait_size(window, (1300, 800))
        self.assertTrue(centred(window), harness.geometry(window))
        self.assertFalse(maximized(window))
        toggle_maximized(window)
        harness.wait_for("the window to be maximized", lambda: maximized(window))
        self.close(program, window)
        self.assertEqual(self.stored(), {"width": "1300", "height": "800", "maximized": "true"})

        program, window = self.start()
        harness.wait_for("the window to open maximized", lambda: maximized(window))
        toggle_maximized(window)
        harness.wait_for("the window to leave maximized", lambda: not maximized(window))
        harness.wait_size(window, (1300, 800))
        self.close(program, window)
        self.assertEqual(self.stored()["maximized"], "false")

        # Closed in full screen (F11), it keeps the size from before.
        program, window = self.start()
        harness.wait_size(window, (1300, 800))
        harness.x("xdotool", "windowactivate", "--sync", window)
        harness.x("xdotool", "key", "--clearmodifiers", "F11")
        harness.wait_size(window, harness.screen_size())
        self.close(program, window)
        self.assertEqual(self.stored(), {"width": "1300", "height": "800", "maximized": "false"})

        program, window = self.start()
        harness.wait_size(window, (1300, 800))
        self.assertFalse(maximized(window))

    def test_what_is_stored_is_fitted_or_ignored(self):
        screen = harness.screen_size()
        for name, text, size in STORED:
            with self.subTest(name):
                self.state_file.parent.mkdir(parents=True, exist_ok=True)
                self.state_file.write_bytes(text)
                program, window = self.start()
                if size == "screen":
                    harness.wait_for("the window to fill the screen's width",
                                     lambda: harness.geometry(window)[2] == screen[0])
                    self.assertLessEqual(harness.geometry(window)[3], screen[1])
                else:
                    harness.wait_size(window, size)
                    self.assertTrue(centred(window), harness.geometry(window))
                self.close(program, window)
                # Replaced by a whole file at the close, whatever was there.
                stored = self.stored()
                self.assertEqual(set(stored), {"width", "height", "maximized"})


if __name__ == "__main__":
    harness.run_tests("app")
