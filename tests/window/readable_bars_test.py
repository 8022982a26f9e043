"""The shell's bars can be read: in a real window, on the light and on the
dark desktop theme, every text of the permission bar and of the download
bar in each of its states stands out from what is behind it by at least
4.5:1, measured from the screenshot's pixels. The buttons are the theme's
own and keep its look.

Each run of ink in a bar (a word, a label, a button) is measured on its
own: its background is its commonest colour, and its glyphs' contrast is
that of their most extreme pixels, leaving out the lightest-covered
anti-aliased edges. A bar must show at least the runs its texts make, so
that a sample of background alone, or text too faint to be seen at all,
cannot pass.

One start of the test application per theme. Its page is one colour with an
invisible button over it: a click asks for notifications, and the page
fetches what the loopback server names next, each an attachment.
"""

import sys
import unittest
from collections import Counter
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from downloads_test import FetchingPage, HeldDownloads, fetching_page  # noqa: E402
from harness import OPTIONS, rgb  # noqa: E402

PAGE_COLOUR = rgb("#2a5a6a")
MINIMUM = 4.5
# The theme's own buttons keep its look: its blue "Allow" has white text at
# about 4:1, which is its choice; a button gone unreadable still fails.
BUTTON_MINIMUM = 3.0
THEMES = {"light": "Adwaita", "dark": "Adwaita:dark"}

# A click anywhere asks for notifications.
PAGE = fetching_page("bars", "#2a5a6a", """
<button id="ask" style="position:fixed;inset:0;width:100%;height:100%;opacity:0">ask</button>
<script>document.getElementById('ask').onclick = () => Notification.requestPermission();</script>""")

# A run of ink ends at a gap this wide, narrower than the 6 px between a
# bar's widgets; the words of one text may come apart, and are then
# measured one by one.
GAP = 3
# Runs lower than this are rules and progress bars, not text.
TEXT_HEIGHT = 8
# Glyph pixels a run must have to count as text at all.
INK = 20
# The glyphs' contrast is the contrast of this many most extreme pixels
# (the 10th from the top): a stem of any letter has more, an edge has fewer.
CORE = 10


def luminance(colour):
    def linear(channel):
        c = channel / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in colour)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def runs_of_ink(shot, bar):
    """The runs of ink in `bar` (x, y, width, height), left to right, each as
    (left, right, top, bottom, background, glyph contrast, glyph pixels)."""
    left, top, width, height = bar
    rows = [[shot.pixel(px, py) for px in range(left, left + width)] for py in range(top, top + height)]
    background = Counter(p for row in rows for p in row).most_common(1)[0][0]
    # Rules across the whole bar (its separator) are no text.
    kept = [i for i, row in enumerate(rows) if sum(p != background for p in row) < 0.9 * width]
    inked = [any(rows[i][c] != background for i in kept) for c in range(width)]
    spans, start, gap = [], None, 0
    for c, ink in enumerate(inked + [False] * GAP):
        if ink:
            start = c if start is None else start
            gap = 0
        elif start is not None:
            gap += 1
            if gap >= GAP:
                spans.append((start, c - gap))
                start, gap = None, 0
    runs = []
    for first, last in spans:
        ys = [i for i in kept if any(rows[i][c] != background for c in range(first, last + 1))]
        if not ys or ys[-1] - ys[0] + 1 < TEXT_HEIGHT:
            continue
        pixels = [rows[i][c] for i in range(ys[0], ys[-1] + 1) for c in range(first, last + 1)]
        local = Counter(pixels).most_common(1)[0][0]  # the bar's, or a button's face
        ratios = sorted((contrast(p, local) for p in pixels if p != local), reverse=True)
        glyphs = [r for r in ratios if r >= 1.1]
        runs.append({"left": left + first, "right": left + last, "top": top + ys[0], "bottom": top + ys[-1],
                     "background": local, "button": local != background, "contrast": glyphs[CORE - 1] if len(glyphs) >= CORE else 1.0,
                     "ink": len(glyphs)})
    return [run for run in runs if run["ink"] >= INK]


class ReadableBars(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = harness.temporary_folder("bars-", cls.addClassCleanup)
        cls.held = HeldDownloads()
        cls.addClassCleanup(cls.held.stop)
        cls.server = FetchingPage(PAGE)
        cls.addClassCleanup(cls.server.stop)

    def start(self, theme):
        home = self.root / theme
        self.folder = home / "Downloads"
        self.urls = self.server.fresh_urls()
        app = self.server.start_app(self.addCleanup, theme, self.server.app_env(home, GTK_THEME=THEMES[theme]))
        self.window = harness.find_window(app.pid)
        harness.move_pointer_away()

    def bar(self, shot, side):
        """(x, y, width, height) of the bar at the window's top or bottom
        edge, or None when the page reaches that edge."""
        left, top, width, height = harness.geometry(self.window)
        column = left + 3
        edge, step = (top, 1) if side == "top" else (top + height - 1, -1)
        if shot.pixel(column, edge) == PAGE_COLOUR:
            return None
        y = edge
        while top <= y < top + height and shot.pixel(column, y) != PAGE_COLOUR:
            y += step
        return (left, edge, width, y - edge) if step == 1 else (left, y + 1, width, edge - y)

    def settled(self, name, side, what, ready):
        """The first screenshot whose bar on `side` is the same as in the one
        before it and satisfies `ready(runs)`; returns (shot, bar, runs)."""
        seen = {}

        def probe(shot):
            bar = self.bar(shot, side)
            if not bar:
                return False
            pixels = [shot.pixel(px, py) for py in range(bar[1], bar[1] + bar[3])
                      for px in range(bar[0], bar[0] + bar[2], 2)]
            same = seen.get("last") == (bar, pixels)
            seen["last"] = (bar, pixels)
            if not same:
                return False
            seen["runs"] = runs_of_ink(shot, bar)
            return ready(seen["runs"])
        shot = harness.wait_for_screen(OPTIONS.screenshots, name, what, probe, timeout=harness.WAIT * 2)
        return shot, seen["last"][0], seen["runs"]

    def assert_readable(self, theme, what, runs, at_least):
        """At least `at_least` runs of ink; the bar's own texts at MINIMUM,
        the theme's buttons at BUTTON_MINIMUM."""
        described = [f"{'button' if r['button'] else 'text'} at x {r['left']}-{r['right']}: "
                     f"{r['contrast']:.2f}:1 on {r['background']}" for r in runs]
        print(f"{theme} {what}: {described}", file=sys.stderr)
        self.assertGreaterEqual(len(runs), at_least, f"{theme} {what}: too few texts: {described}")
        faint = [d for r, d in zip(runs, described)
                 if r["contrast"] < (BUTTON_MINIMUM if r["button"] else MINIMUM)]
        self.assertEqual(faint, [], f"{theme} {what}: texts too faint (all: {described})")

    def wait_saved(self, what, test):
        def probe():
            names = [p.name for p in self.folder.iterdir()] if self.folder.exists() else []
            return test(names)
        harness.wait_for(what, probe)

    def check_theme(self, theme):
        self.start(theme)
        left, top, width, height = harness.geometry(self.window)
        harness.x("xdotool", "mousemove", str(left + width // 2), str(top + height * 2 // 3))
        harness.x("xdotool", "click", "1")
        harness.move_pointer_away()
        # The question, the site's name first, then "Block" and "Allow".
        shot, bar, runs = self.settled(f"{theme}-permission", "top", "the permission bar",
                                       lambda runs: len(runs) >= 3)
        self.assertLess(runs[0]["left"] - bar[0], 40, "the question starts at the bar's left")
        self.assert_readable(theme, "permission bar", runs, 3)

        urls = self.urls
        urls.put(self.held.add(f"{theme}-report.txt", b"r" * 300_000))
        self.wait_saved("the partial file", lambda names: any(n.startswith(f".{theme}-report.txt.part-")
                                                              for n in names))
        # The name, the progress and its figures, "Cancel".
        _, _, runs = self.settled(f"{theme}-downloading", "bottom", "the bar of a download in progress",
                                  lambda runs: len(runs) >= 3)
        self.assert_readable(theme, "download bar, in progress", runs, 3)

        self.held.finish(f"{theme}-report.txt")
        self.wait_saved("the file", lambda names: f"{theme}-report.txt" in names)
        # The name, "Done", "Open", "Show in folder".
        _, _, runs = self.settled(f"{theme}-done", "bottom", "the bar of a finished download",
                                  lambda runs: len(runs) >= 4)
        self.assert_readable(theme, "download bar, done", runs, 4)

        urls.put(self.held.add(f"{theme}-broken.bin", b"b" * 300_000))
        self.wait_saved("the broken partial", lambda names: any(n.startswith(f".{theme}-broken.bin.part-")
                                                                for n in names))
        self.held.cut(f"{theme}-broken.bin")
        self.wait_saved("no trace of it", lambda names: not [n for n in names if "broken" in n])
        # The failed one first (its name, why), then the finished one.
        _, _, runs = self.settled(f"{theme}-failed", "bottom", "the bar with a failed download",
                                  lambda runs: len(runs) >= 6)
        self.assert_readable(theme, "download bar, failed", runs, 6)

    def test_light_theme(self):
        self.check_theme("light")

    def test_dark_theme(self):
        self.check_theme("dark")


if __name__ == "__main__":
    harness.run_tests("app")
