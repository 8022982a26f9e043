"""Spell-checking in a site's text field, in a real window: words typed
with real keys (xdotool) into a textarea of a loopback page are checked in
the user's language (LANG=en_US.UTF-8, Debian's hunspell-en-us). Correct
words stay plain; a misspelt one gets the engine's red underline.
"""

import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import OPTIONS  # noqa: E402

PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>write</title></head>
<body style="margin:0;height:100vh;background:#ffffff">
<textarea id="text" style="position:fixed;left:20px;top:20px;width:600px;height:200px;font:28px sans-serif;
  color:#000000;background:#ffffff;border:1px solid #808080;outline:none;caret-color:transparent"></textarea>
<script>fetch('/report?phase=loaded');</script>
</body></html>"""


def reddish(shot, rect):
    """Pixels that are clearly red: neither the black text nor its grey edges."""
    return shot.points(rect, (230, 40, 40), 60)


class SpellChecking(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = harness.ReportingPage({"/write": PAGE})
        cls.addClassCleanup(cls.server.stop)
        home = harness.temporary_folder("spell-checking-", cls.addClassCleanup)
        cls.app = harness.start_app(cls.addClassCleanup, "app", home=home, remote=cls.server.origin + "/write",
                                    LANG="en_US.UTF-8", LANGUAGE="", LC_ALL="", LC_MESSAGES="")
        cls.server.wait_report("loaded", timeout=20)
        cls.window = harness.find_window(cls.app.pid)

    def test_a_misspelt_word_is_underlined_and_correct_ones_are_not(self):
        left, top, _, _ = harness.geometry(self.window)
        field = (left + 20, top + 20, 600, 200)
        harness.x("xdotool", "mousemove", str(left + 300), str(top + 120))
        harness.x("xdotool", "click", "1")
        harness.move_pointer_away()

        harness.x("xdotool", "type", "--delay", "30", "the quick brown fox ")
        harness.wait_for_screen(OPTIONS.screenshots, "correct-words", "the typed words",
                                lambda shot: len(shot.points(field, (0, 0, 0), 40)) > 200)
        time.sleep(1.5)  # as long as a misspelt word takes to be marked below
        plain = harness.screenshot(OPTIONS.screenshots, "correct-words")
        self.assertEqual(reddish(plain, field), [], "correct words are not underlined")

        harness.x("xdotool", "type", "--delay", "30", "jumpd ovr ")
        shot = harness.wait_for_screen(OPTIONS.screenshots, "misspelt-words", "a red underline",
                                       lambda shot: len(reddish(shot, field)) > 20)
        underline = reddish(shot, field)
        text = shot.points(field, (0, 0, 0), 40)
        # Under the text, not beside it: below the glyphs' middle.
        self.assertGreater(min(y for _, y in underline), sum(y for _, y in text) / len(text))


if __name__ == "__main__":
    harness.run_tests("app")
