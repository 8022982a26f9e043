"""Start-ups that cannot succeed end at once, with status 1 and a message on
standard error: lumora's entry and library on configurations without a
usable main window, and lumora itself without a display.
"""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import OPTIONS  # noqa: E402

MAIN_WINDOW = 'the main window (label "main") must be declared in the shell\'s configuration file'
NO_DISPLAY = "cannot open a display"

# (name, program option, whether a display is given, what stderr must say)
CASES = [
    ("no window labelled main", "without_main", True, MAIN_WINDOW),
    ("main window not created at start", "main_not_at_start", True, MAIN_WINDOW),
    ("no display", "lumora", False, NO_DISPLAY),
]


class FatalStart(unittest.TestCase):
    def test_cases(self):
        for name, program, with_display, message in CASES:
            with self.subTest(name):
                env = harness.program_env(harness.temporary_folder("fatal-start-", self.addCleanup))
                if not with_display:
                    for variable in ("DISPLAY", "WAYLAND_DISPLAY"):
                        env.pop(variable, None)
                started = harness.start_app(self.addCleanup, program, env=env, started=None,
                                            program=getattr(OPTIONS, program))
                status = started.wait_exit()
                stderr = started.stderr()
                self.assertEqual(status, 1, stderr)
                self.assertIn(message, stderr)
                self.assertEqual(started.lines(), [], "nothing on standard output")


if __name__ == "__main__":
    harness.run_tests("lumora", "without-main", "main-not-at-start")
