"""Lumora's own page while it connects, on the test application, whose
retry_connection never answers: the connecting panel stays, and its
spinner's gold quarter turns on the page's black.
"""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import OPTIONS, rgb  # noqa: E402

BACKGROUND = rgb("#0a0a0a")
GOLD = rgb("#d4af37")
MUTED = rgb("#9c948a")
# The spinner's ring is 2 px wide and turns, so hardly a pixel of it is
# drawn in pure gold; this admits its blended core and nothing else on
# the page (the nearest colour there is the muted text, far off in blue).
GOLD_TOLERANCE = 40
SHOTS = 4


def centroid(points):
    return (sum(p[0] for p in points) / len(points), sum(p[1] for p in points) / len(points))


class ConnectingPanel(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        home = harness.temporary_folder("lumora-spinner-", cls.addClassCleanup)
        cls.app = harness.start_app(cls.addClassCleanup, "app", home=home, started=None, WINDOW_TEST_RETRY="never")
        cls.setup_url = cls.app.wait_line("SETUP_URL ")
        cls.window = harness.find_window(cls.app.pid)
        harness.move_pointer_away()
        cls.rect = harness.geometry(cls.window)

        harness.wait_for_screen(OPTIONS.screenshots, "first-paint", "the page's black",
                                lambda shot: shot.share(cls.rect, BACKGROUND) >= 0.95)
        cls.shots = [harness.wait_for_screen(OPTIONS.screenshots, f"connecting-{n}", "the spinner's gold",
                                             lambda shot: shot.points(cls.rect, GOLD, GOLD_TOLERANCE))
                     for n in range(SHOTS)]

    def test_setup_step_saw_the_local_page(self):
        self.assertEqual(self.setup_url, "pagetest://app/index.html")

    def test_spinner_is_gold_and_centred_in_the_window(self):
        x, y, width, height = self.rect
        for shot in self.shots:
            gold = shot.points(self.rect, GOLD, GOLD_TOLERANCE)
            self.assertGreaterEqual(len(gold), 10, shot.path)
            # All of it within the 2rem (32 px) ring, in the middle of the
            # window across, and above the middle (the text is below it).
            xs, ys = [p[0] for p in gold], [p[1] for p in gold]
            self.assertLessEqual(max(xs) - min(xs), 34, shot.path)
            self.assertLessEqual(max(ys) - min(ys), 34, shot.path)
            self.assertLessEqual(abs((max(xs) + min(xs)) / 2 - (x + width / 2)), 20, shot.path)
            self.assertLess(max(ys), y + height / 2, shot.path)

    def test_spinner_turns(self):
        places = {tuple(round(c) for c in centroid(shot.points(self.rect, GOLD, GOLD_TOLERANCE)))
                  for shot in self.shots}
        self.assertGreater(len(places), 1, f"the gold quarter stood still at {places}")

    def test_connecting_text_and_no_offline_panel(self):
        shot = self.shots[-1]
        self.assertGreaterEqual(len(shot.points(self.rect, MUTED, 12)), 20, "no muted text drawn")
        # The offline panel's button would be hundreds of pure gold pixels.
        self.assertLess(shot.count(self.rect, GOLD), 100)
        self.assertTrue(self.app.running())


if __name__ == "__main__":
    harness.run_tests("app")
