"""The lumora binary in a real window: what the window manager and the user
see of the main window, and the local page as it is drawn.

The probe cannot reach the live site from the private network, so the page
turns to its offline panel: black background, gold "Try again" button.
Only app.js switches the panels, so seeing the offline panel also shows
that the page's script ran under the policy it was served with.
One start of lumora serves every check; the checks that change the window
run last, in the order of their numbers.
"""

import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import OPTIONS, rgb  # noqa: E402
from common.processes import descendants  # noqa: E402

BACKGROUND = rgb("#0a0a0a")
GOLD = rgb("#d4af37")
IDENTIFIER = "com.lumora.desktop"
START_SIZE = (1280, 860)
MINIMUM = (900, 600)


def frame_extents(window):
    left, right, top, bottom = (int(v) for v in harness.prop(window, "_NET_FRAME_EXTENTS").split(","))
    return left, right, top, bottom


def icon_pixels(ico):
    """The first image of the .ico file as (a, r, g, b) tuples, decoded by
    ImageMagick rather than by anything of ours."""
    raw = subprocess.run(["/usr/bin/convert", f"{ico}[0]", "-depth", "8", "rgba:-"],
                         check=True, capture_output=True, timeout=harness.WAIT).stdout
    return [(raw[i + 3], raw[i], raw[i + 1], raw[i + 2]) for i in range(0, len(raw), 4)]


def same_icon_pixel(shown, expected):
    """Equal alpha, and the same colour: exactly where the pixel is opaque;
    where it is translucent, either as it is or premultiplied by alpha (GTK
    4.8 puts the premultiplied colour in _NET_WM_ICON), up to rounding."""
    alpha = expected[0]
    if shown[0] != alpha:
        return False
    if alpha == 255:
        return shown == expected
    straight = all(abs(p - q) <= 255 // max(alpha, 1) + 1 for p, q in zip(shown[1:], expected[1:]))
    premultiplied = all(abs(p - q * alpha / 255) <= 1 for p, q in zip(shown[1:], expected[1:]))
    return straight or premultiplied


def descendants_environ(root):
    """(pid, {name: value}) of every process below `root`: the web view's
    processes and their sandbox."""
    found = []
    for pid in descendants(root):
        try:
            raw = Path(f"/proc/{pid}/environ").read_bytes()
        except OSError:
            continue
        pairs = (item.split(b"=", 1) for item in raw.split(b"\0") if b"=" in item)
        found.append((pid, {name.decode(errors="replace"): value for name, value in pairs}))
    return found


def page_drawn(shot, rect):
    """The offline panel is drawn for a window of this size: the button's
    gold is on screen, centred across the window as the page lays it out,
    and the rest of the page is its black."""
    gold = shot.points(rect, GOLD, 0)
    if len(gold) < 1000 or shot.share(rect, BACKGROUND) < 0.7:
        return False
    middle = sum(px for px, _ in gold) / len(gold)
    return abs(middle - (rect[0] + rect[2] / 2)) <= 4


class LumoraWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = harness.temporary_folder("lumora-window-", cls.addClassCleanup)
        cls.env = harness.program_env(cls.home)
        cls.lumora = harness.start_app(cls.addClassCleanup, "lumora", env=cls.env, started=None, program=OPTIONS.lumora)
        cls.window = harness.find_window(cls.lumora.pid)
        harness.move_pointer_away()  # the button brightens under the pointer

        rect = harness.geometry(cls.window)
        # Two steps, each with its own deadline: the web view's first paint
        # (a fresh web process and an empty cache), then the probe's answer.
        harness.wait_for_screen(OPTIONS.screenshots, "first-paint", "the page's black",
                                lambda shot: shot.share(rect, BACKGROUND) >= 0.7)
        cls.shot = harness.wait_for_screen(OPTIONS.screenshots, "offline", "the offline panel",
                                           lambda shot: page_drawn(shot, harness.geometry(cls.window)))
        cls.start = harness.geometry(cls.window)

    # ---- the window as created --------------------------------------------

    def test_1_runs_with_loopback_alone(self):
        self.assertEqual(harness.interfaces(self.lumora.pid), ["lo"])

    def test_1_web_processes_follow_the_systems_tls_policy(self):
        # The probe keeps its TLS versions to itself; nothing of it reaches
        # the environment that the web view's processes inherit.
        environments = [environ for _, environ in descendants_environ(self.lumora.pid)]
        self.assertTrue(any("DISPLAY" in environ for environ in environments),
                        "no web process of lumora's shows its environment")
        for environ in environments:
            self.assertNotIn("G_TLS_GNUTLS_PRIORITY", environ)

    def test_1_title(self):
        self.assertEqual(harness.prop(self.window, "WM_NAME"), '"LUMORA"')
        self.assertEqual(harness.prop(self.window, "_NET_WM_NAME"), '"LUMORA"')

    def test_1_class_names_the_identifier(self):
        instance, klass = (part.strip().strip('"') for part in harness.prop(self.window, "WM_CLASS").split(","))
        self.assertEqual(instance, IDENTIFIER)
        self.assertEqual(klass.lower(), IDENTIFIER)

    def test_1_icon_is_the_first_image_of_icon_ico(self):
        values = [int(v) for v in harness.prop(self.window, "_NET_WM_ICON", "32c").split(",")]
        self.assertEqual(values[:2], [32, 32])
        self.assertEqual(len(values), 2 + 32 * 32, "one 32 x 32 image and nothing else")
        shown = [(v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF) for v in values[2:]]
        expected = icon_pixels(OPTIONS.icon)
        self.assertEqual(len(expected), 32 * 32)
        differing = [i for i, (a, b) in enumerate(zip(shown, expected)) if not same_icon_pixel(a, b)]
        self.assertEqual(differing, [], f"{len(differing)} of the icon's pixels differ from {OPTIONS.icon}[0]")
        self.assertGreater(sum(1 for p in expected if p[0] == 255), 100, "the icon is mostly opaque")

    def test_1_inner_size(self):
        self.assertEqual(self.start[2:], START_SIZE)

    def test_1_centred_on_the_screen(self):
        screen_w, screen_h = harness.screen_size()
        x, y, width, height = self.start
        left, right, top, bottom = frame_extents(self.window)
        frame = (x - left, y - top, width + left + right, height + top + bottom)
        offset = (frame[0] + frame[2] / 2 - screen_w / 2, frame[1] + frame[3] / 2 - screen_h / 2)
        self.assertLessEqual(max(abs(offset[0]), abs(offset[1])), 2,
                             f"the frame {frame} is {offset} px off the centre of {screen_w} x {screen_h}")

    def test_1_roughly_centred(self):
        screen_w, screen_h = harness.screen_size()
        x, y, width, height = self.start
        left, right, top, bottom = frame_extents(self.window)
        self.assertLessEqual(abs(x + width / 2 - screen_w / 2), max(left, right) + 2)
        self.assertLessEqual(abs(y + height / 2 - screen_h / 2), max(top, bottom) + 2)

    def test_1_size_hints_and_offered_actions(self):
        hints = subprocess.run(["xprop", "-id", self.window, "WM_NORMAL_HINTS"], capture_output=True, text=True,
                               timeout=harness.WAIT).stdout
        self.assertIn("minimum size: 900 by 600", hints)
        self.assertNotIn("maximum size", hints)
        actions = harness.prop(self.window, "_NET_WM_ALLOWED_ACTIONS")
        for action in ("RESIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT", "MINIMIZE", "CLOSE"):
            self.assertIn(f"_NET_WM_ACTION_{action}", actions)

    def test_1_page_is_black_with_the_gold_button(self):
        rect = self.start
        x, y, width, height = rect
        for corner in ((x + 2, y + 2), (x + width - 3, y + 2), (x + 2, y + height - 3),
                       (x + width - 3, y + height - 3)):
            self.assertEqual(self.shot.pixel(*corner), BACKGROUND, f"pixel at {corner} in {self.shot.path}")
        self.assertTrue(page_drawn(self.shot, rect), f"no centred offline panel in {self.shot.path}")

    def test_1_data_folders_are_named_after_the_identifier(self):
        data = Path(self.env["XDG_DATA_HOME"]) / IDENTIFIER
        self.assertTrue((data / "cookies.sqlite").is_file(), f"no cookie store in {data}")
        self.assertTrue((Path(self.env["XDG_CACHE_HOME"]) / IDENTIFIER).is_dir())

    # ---- the window changed by the user --------------------------------------

    def test_2_cannot_shrink_below_the_minimum(self):
        harness.x("xdotool", "windowsize", self.window, "500", "400")
        harness.wait_size(self.window, MINIMUM)
        self.assert_page_fills_window("minimum")

    def test_3_grows_beyond_the_start_size(self):
        harness.x("xdotool", "windowsize", self.window, "1600", "1000")
        harness.wait_size(self.window, (1600, 1000))
        self.assert_page_fills_window("grown")

    def test_4_closing_the_window_ends_the_program(self):
        harness.x("xdotool", "windowactivate", "--sync", self.window)
        # Openbox's own binding for "close", so the program gets the window
        # manager's request as it does from the title bar's button.
        harness.x("xdotool", "key", "--clearmodifiers", "alt+F4")
        self.assertEqual(self.lumora.wait_exit(), 0)

    def assert_page_fills_window(self, name):
        rect = harness.geometry(self.window)
        x, y, width, height = rect
        def filled(shot):
            corners = [shot.pixel(x + 2, y + 2), shot.pixel(x + width - 3, y + height - 3)]
            return corners == [BACKGROUND, BACKGROUND] and page_drawn(shot, rect)
        harness.wait_for_screen(OPTIONS.screenshots, name, f"the page to fill the {name} window {rect}", filled)


if __name__ == "__main__":
    harness.run_tests("lumora", "icon")
