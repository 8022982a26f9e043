"""Find in page, print and full screen, in a real window with real keys
(xdotool, through the X test extension, to the focused window).

The test application's built-in page sends the window to a page of a
loopback server. That page shows the word "lumora" twelve times, each in a
row of its own 120 CSS px apart, and reports to the server every key that
reaches it, every change of the page's selection (which occurrence the
engine selected as the current match) and its focus. With ?keep=KEYS it
handles those keys itself (preventDefault), as web mail does with Ctrl+F.

What the find bar shows is read twice: its count from the accessibility
bus (of the test's own session bus), the engine's highlight from the screen.
"""

import copy
import os
import subprocess
import sys
import time
import re
import unittest
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
import session_bus  # noqa: E402
from harness import OPTIONS, rgb  # noqa: E402
from keyboard_a11y_test import AccessibilityBus  # noqa: E402
from readable_bars_test import BUTTON_MINIMUM, MINIMUM, THEMES, runs_of_ink  # noqa: E402

SETTLE = 1.5  # seconds in which a key that does nothing would have shown an effect
WHITE = rgb("#ffffff")
LOCAL_BACKGROUND = rgb("#123456")  # the test application's built-in page
ROW = 120  # CSS px from one occurrence to the next
MATCHES = 12
COUNT = re.compile(r"\d+ match(es)?|No matches|More than \d+ matches")

FIND_PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>find</title>
<style>
  body { margin: 0; background: #fff; font: 28px sans-serif; color: #000; }
  div { height: %(row)dpx; padding-left: 200px; }
</style></head>
<body>
%(rows)s
<p>Typing here: <input id="field"></p>
<script>
const q = new URLSearchParams(location.search);
const keep = (q.get('keep') || '').split(',').filter(Boolean);
const tell = (what, extra) => fetch('/' + what + '?' + new URLSearchParams(
  Object.assign({ t: performance.timeOrigin + performance.now() }, extra || {})), { cache: 'no-store' });
addEventListener('keydown', (event) => {
  if (['Control', 'Shift', 'Alt', 'Meta'].includes(event.key)) return;
  const name = (event.ctrlKey ? 'ctrl+' : '') + (event.shiftKey ? 'shift+' : '') + event.key.toLowerCase();
  const kept = keep.includes(name);
  if (kept) event.preventDefault();
  tell('key', { key: name, kept });
});
document.addEventListener('selectionchange', () => {
  const node = getSelection().anchorNode;
  const row = node && (node.nodeType === 1 ? node : node.parentElement).closest('div[data-n]');
  tell('selected', { n: row ? row.dataset.n : '', text: String(getSelection()) });
});
addEventListener('focus', () => tell('focus', { focused: true }));
addEventListener('blur', () => tell('focus', { focused: false }));
addEventListener('pageshow', () => tell('shown'));
if (q.get('next')) setTimeout(() => { location.href = q.get('next'); }, Number(q.get('after')));
if (q.has('print')) addEventListener('load', () => setTimeout(print, 500));
addEventListener('click', () => document.documentElement.requestFullscreen().then(
  () => tell('fullscreen', { on: true }), (error) => tell('fullscreen', { error: String(error) })));
document.addEventListener('fullscreenchange', () => tell('fullscreen', { on: !!document.fullscreenElement }));
</script></body></html>"""


# A button over the whole page that opens the find page in a popup.
OPENER_PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>opener</title></head>
<body style="margin:0;height:100vh;background:#fff">
<button style="position:fixed;inset:0;width:100%;height:100%;opacity:0"
  onclick="window.open('/find', 'popup', 'width=900,height=600')">open</button>
</body></html>"""


def find_page(record):
    """The find page; ?rows=N for N occurrences."""
    count = int(urllib.parse.parse_qs(record["query"]).get("rows", [MATCHES])[0])
    rows = "\n".join(f'<div data-n="{n}">row {n}: LuMoRa</div>' for n in range(1, count + 1))
    return FIND_PAGE % {"row": ROW, "rows": rows}


def changed_share(before, after, rect):
    """The share of the pixels in `rect` that differ between two screenshots
    (every fourth pixel of every fourth row)."""
    left, top, width, height = rect
    points = [(px, py) for py in range(top, top + height, 4) for px in range(left, left + width, 4)]
    return sum(before.pixel(px, py) != after.pixel(px, py) for px, py in points) / max(1, len(points))


def query(record):
    return dict(urllib.parse.parse_qsl(record["query"]))


class Window:
    """One start of the test application, sent to the find page."""

    def __init__(self, case, server, home, page, cleanup, **env):
        self.server = server
        mark = len(server.requests)
        self.app = harness.start_app(cleanup, case, home=home, remote=page and server.origin + page,
                                     config=None if page else {"start": "stay"}, **env)
        if page and page.startswith("/find"):
            server.wait_request("the find page with the focus",
                                lambda r: r["path"] == "/focus" and query(r)["focused"] == "true", after=mark)
        self.id = harness.find_window(self.app.pid)
        harness.move_pointer_away()
        self.keys("")  # activates the window

    def keys(self, *names):
        harness.x("xdotool", "windowactivate", "--sync", self.id)
        for name in names:
            harness.x("xdotool", "key", "--clearmodifiers", name)
            time.sleep(0.15)

    def type(self, text):
        harness.x("xdotool", "type", "--delay", "60", text)

    def others(self):
        """(id, name) of the program's visible windows other than this one."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid)],
                               capture_output=True, text=True, timeout=harness.WAIT).stdout.split()
        names = [(w, subprocess.run(["xdotool", "getwindowname", w], capture_output=True, text=True,
                                    timeout=harness.WAIT)) for w in found if w != self.id]
        # A window that closed since the search has no name to give.
        return [(w, named.stdout.strip()) for w, named in names if named.returncode == 0]

    def other(self, window_id):
        """The same program's other window `window_id`."""
        other = copy.copy(self)
        other.id = window_id
        return other

    def rect(self):
        return harness.geometry(self.id)

    def kill(self):
        self.app.kill()


class PageTools(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = harness.LoopbackServer({
            "/find": lambda record: harness.html(find_page(record)),
            "/opener": lambda _: harness.html(OPENER_PAGE),
            **{path: (lambda _: (204, [], b"")) for path in ("/shown", "/key", "/selected", "/focus", "/fullscreen")},
        })
        cls.addClassCleanup(cls.server.stop)
        cls.home = harness.temporary_folder("page-tools-", cls.addClassCleanup)
        # A session bus of the test's own: the shared session's accessibility
        # bus may be one that an earlier test's program started and took
        # with it (seen as "Could not connect: No such file or directory").
        cls.bus = session_bus.SessionBus()
        cls.addClassCleanup(cls.bus.stop)
        previous = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = cls.bus.address
        cls.addClassCleanup(lambda: os.environ.update(DBUS_SESSION_BUS_ADDRESS=previous or ""))

    def start(self, case, page="/find", **env):
        return Window(case, self.server, self.home, page, self.addCleanup, **env)

    def assert_left_without_warning(self, window):
        """After a dialog closed: no word from the toolkit, and the program
        goes on."""
        time.sleep(SETTLE)  # a warning on the way out comes after the window goes
        self.assertTrue(window.app.running(), "the program ended")
        warnings = [line for line in window.app.stderr().splitlines() if "CRITICAL" in line]
        self.assertEqual(warnings, [], "the toolkit warned")

    def reports(self, path, mark):
        return [query(r) for r in self.server.requests[mark:] if r["path"] == path]

    def wait_report(self, what, path, mark, **fields):
        record = self.server.wait_request(
            what, lambda r: r["path"] == path and all(query(r).get(k) == str(v) for k, v in fields.items()),
            after=mark)
        return query(record)

    def bar_shown(self, shot, window):
        """The find bar takes the top of the window, where the page is white."""
        x, y, width, _ = window.rect()
        return shot.share((x, y, width, 30), WHITE) < 0.5

    def wait_bar(self, window, name, shown):
        what = "the find bar" if shown else "the page without the find bar"
        return harness.wait_for_screen(OPTIONS.screenshots, name, what,
                                       lambda shot: self.bar_shown(shot, window) == shown)

    def count_label(self, window):
        """The bar's count as the accessibility bus reads it."""
        bus = AccessibilityBus()
        app = harness.wait_for("the program on the accessibility bus", lambda: bus.application_of(window.app.pid))
        seen = []

        def walk(node, depth=0):
            if depth > 40:
                return None
            name = bus.name(node)
            seen.append(name)
            if COUNT.fullmatch(name):
                return name
            for child in bus.children(node):
                found = walk(child, depth + 1)
                if found:
                    return found
            return None
        return walk(app), seen

    def wait_count(self, window, text):
        last = []

        def probe():
            found, _ = self.count_label(window)
            last[:] = [found]
            return found == text
        try:
            harness.wait_for(f"the count {text!r}", probe)
        except AssertionError:
            self.fail(f"the find bar's count is {last[0]!r}, not {text!r}")

    def highlight_rows(self, before, after, window):
        """The screen rows, below the find bar and across the words, where
        the two screenshots differ."""
        x, y, width, height = window.rect()
        top = y + 60
        changed = set()
        for py in range(top, y + height):
            for px in range(x + 150, x + 600, 2):
                if before.pixel(px, py) != after.pixel(px, py):
                    changed.add(py)
                    break
        return sorted(changed)


class Find(PageTools):
    def test_1_ctrl_f_finds_counts_steps_and_escape_gives_the_page_its_focus(self):
        window = self.start("find")
        self.wait_bar(window, "before", False)
        mark = len(self.server.requests)
        window.keys("ctrl+f")
        self.wait_bar(window, "opened", True)
        window.type("lumora")
        self.wait_count(window, f"{MATCHES} matches")
        self.wait_report("the first match selected", "/selected", mark, n=1, text="LuMoRa")
        # The page saw Ctrl+F and left it alone; the typing went to the bar.
        self.assertEqual([r["key"] for r in self.reports("/key", mark)], ["ctrl+f"])

        shot_first = harness.screenshot(OPTIONS.screenshots, "match-1")
        for n, key in ((2, "Return"), (3, "F3"), (4, "ctrl+g"), (3, "shift+Return"), (2, "shift+F3"),
                       (1, "ctrl+shift+g")):
            with self.subTest(key=key):
                mark_step = len(self.server.requests)
                window.keys(key)
                self.wait_report(f"match {n} after {key}", "/selected", mark_step, n=n)
        # Previous from the first wraps to the last.
        mark_step = len(self.server.requests)
        window.keys("shift+Return")
        self.wait_report("the last match after wrapping", "/selected", mark_step, n=MATCHES)
        window.keys("Return")
        mark_step = len(self.server.requests)
        window.keys("Return")
        self.wait_report("the second match", "/selected", mark_step, n=2)
        shot_second = harness.wait_for_screen(OPTIONS.screenshots, "match-2", "the highlight moved",
                                              lambda shot: len(self.highlight_rows(shot_first, shot, window)) > 0)
        rows = self.highlight_rows(shot_first, shot_second, window)
        # The highlight left one row and reached the next: two bands, one row apart.
        bands = [rows[0]] + [b for a, b in zip(rows, rows[1:]) if b - a > 5]
        self.assertEqual(len(bands), 2, f"changed screen rows {rows}")
        self.assertAlmostEqual(bands[1] - bands[0], ROW, delta=20)
        self.assertEqual([r["key"] for r in self.reports("/key", mark)], ["ctrl+f"], "a find key reached the page")
        # Stepping does not change the count.
        self.wait_count(window, f"{MATCHES} matches")

        window.type("x")
        self.wait_count(window, "No matches")
        window.keys("BackSpace")
        self.wait_count(window, f"{MATCHES} matches")

        mark = len(self.server.requests)
        window.keys("Escape")
        self.wait_bar(window, "closed", False)
        # No highlight is left: the page looks as it did before the search.
        harness.wait_for_screen(OPTIONS.screenshots, "closed-clean", "the page without highlights",
                                lambda shot: not self.highlight_rows(harness.Shot(OPTIONS.screenshots / "before.png"),
                                                                     shot, window))
        # The page has the focus: the next key is the page's.
        window.keys("q")
        self.wait_report("the key after Escape", "/key", mark, key="q")

        # Ctrl+F again: the last search, selected, found again.
        window.keys("ctrl+f")
        self.wait_bar(window, "reopened", True)
        self.wait_count(window, f"{MATCHES} matches")

    def test_1b_a_new_page_is_counted_again(self):
        page = "/find?" + urllib.parse.urlencode({"next": "/find?rows=3", "after": 5000})
        window = self.start("new-page", page)
        mark = len(self.server.requests)
        window.keys("ctrl+f")
        window.type("lumora")
        self.wait_count(window, f"{MATCHES} matches")
        self.server.wait_request("the next page", lambda r: r["path"] == "/find" and "rows=3" in r["query"],
                                 after=mark)
        self.wait_count(window, "3 matches")
        self.wait_bar(window, "new-page", True)

    def test_2_a_page_that_handles_ctrl_f_and_ctrl_p_keeps_them(self):
        window = self.start("kept", "/find?" + urllib.parse.urlencode({"keep": "ctrl+f,ctrl+p,f3"}))
        mark = len(self.server.requests)
        for key in ("ctrl+f", "F3", "ctrl+p"):
            window.keys(key)
            self.wait_report(f"{key} at the page", "/key", mark, key=key.lower(), kept="true")
        time.sleep(SETTLE)
        self.assertFalse(self.bar_shown(harness.screenshot(OPTIONS.screenshots, "kept"), window))
        self.assertEqual(window.others(), [], "a dialog opened")

    def test_4_on_the_local_page_neither_find_nor_print_opens(self):
        window = self.start("local", page=None)
        before = harness.screenshot(OPTIONS.screenshots, "local-before")
        window.keys("ctrl+f", "ctrl+p", "F3")
        time.sleep(SETTLE)
        after = harness.screenshot(OPTIONS.screenshots, "local-after")
        x, y, width, _ = window.rect()
        self.assertEqual(after.count((x, y, width, 40), LOCAL_BACKGROUND), before.count((x, y, width, 40), LOCAL_BACKGROUND))
        self.assertGreater(after.share((x, y, width, 40), LOCAL_BACKGROUND), 0.9)
        self.assertEqual(window.others(), [], "a dialog opened")

    def test_6_a_popup_finds_prints_and_goes_full_screen_as_the_window_does(self):
        window = self.start("popup", "/opener")
        mark = len(self.server.requests)
        x, y, width, height = window.rect()
        self.server.wait_request("the opener page", lambda r: r["path"] == "/opener")
        time.sleep(1)  # its button laid out
        harness.x("xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "1")
        harness.move_pointer_away()
        self.server.wait_request("the popup's page", lambda r: r["path"] == "/shown", after=mark)
        popup_id = harness.wait_for("the popup", window.others)[0][0]
        popup = window.other(popup_id)
        size = popup.rect()[2:]

        popup.keys("ctrl+f")
        self.wait_bar(popup, "popup-find", True)
        popup.type("lumora")
        self.wait_count(popup, f"{MATCHES} matches")
        mark = len(self.server.requests)
        popup.keys("Return")
        self.wait_report("the popup's second match", "/selected", mark, n=2)
        popup.keys("Escape")
        self.wait_bar(popup, "popup-find-closed", False)

        popup.keys("F11")
        harness.wait_size(popup.id, harness.screen_size())
        popup.keys("F11")
        harness.wait_size(popup.id, size)

        popup.keys("ctrl+p")
        harness.wait_for("the print dialog over the popup",
                         lambda: [name for w, name in window.others() if w != popup.id] == ["Print"])
        harness.x("xdotool", "key", "--clearmodifiers", "Escape")
        harness.wait_for("the dialog closed", lambda: [w for w, _ in window.others() if w != popup.id] == [])
        self.assert_left_without_warning(window)

    def test_5_the_find_bar_reads_on_the_light_and_the_dark_theme(self):
        for theme, name in THEMES.items():
            with self.subTest(theme=theme):
                window = self.start(f"theme-{theme}", GTK_THEME=name)
                try:
                    self.check_readable(window, theme)
                finally:
                    window.kill()  # one instance at a time

    def check_readable(self, window, theme):
        window.keys("ctrl+f")
        window.type("lumora")
        self.wait_count(window, f"{MATCHES} matches")
        x, y, width, height = window.rect()
        shot = harness.wait_for_screen(OPTIONS.screenshots, f"theme-{theme}", "the find bar",
                                       lambda shot: self.bar_shown(shot, window))
        # The bar: from the window's top down to the page's white.
        bottom = next(py for py in range(y, y + height) if shot.pixel(x + 3, py) == WHITE)
        runs = runs_of_ink(shot, (x, y, width, bottom - y))
        described = [f"{'button' if r['button'] else 'text'} at x {r['left']}-{r['right']}: "
                     f"{r['contrast']:.2f}:1" for r in runs]
        print(f"{theme} find bar: {described}", file=sys.stderr)
        # The entry and its text, the buttons, "12", "matches", the close button.
        self.assertGreaterEqual(len(runs), 5, described)
        faint = [d for r, d in zip(runs, described) if r["contrast"] < (BUTTON_MINIMUM if r["button"] else MINIMUM)]
        self.assertEqual(faint, [], f"texts too faint (all: {described})")


class Print(PageTools):
    def assert_dialog_left_cleanly(self, window):
        harness.wait_for("the dialog closed", lambda: window.others() == [])
        self.assert_left_without_warning(window)

    def test_1_ctrl_p_opens_the_print_dialog_over_the_window(self):
        window = self.start("print")
        before = harness.screenshot(OPTIONS.screenshots, "print-before")
        mark = len(self.server.requests)
        window.keys("ctrl+p")
        dialog = harness.wait_for("a window besides the main one", window.others)
        self.assertEqual(dialog[0][1], "Print")
        self.wait_report("ctrl+p at the page first", "/key", mark, key="ctrl+p", kept="false")
        area = harness.geometry(dialog[0][0])
        # Drawn: GTK's dialog, not the page behind a window not yet painted.
        harness.wait_for_screen(OPTIONS.screenshots, "print-dialog", "the dialog drawn on the screen",
                                lambda shot: changed_share(before, shot, area) > 0.2)
        harness.x("xdotool", "key", "--clearmodifiers", "Escape")  # the dialog has the focus
        self.assert_dialog_left_cleanly(window)
        # The window is itself again: Ctrl+P opens the dialog a second time.
        window.keys("ctrl+p")
        harness.wait_for("the dialog again", window.others)
        harness.x("xdotool", "key", "--clearmodifiers", "Escape")
        self.assert_dialog_left_cleanly(window)

    def test_2_the_pages_own_print_opens_the_same_dialog(self):
        window = self.start("page-print", "/find?print")
        dialog = harness.wait_for("the page's print dialog", window.others)
        self.assertEqual(dialog[0][1], "Print")
        harness.x("xdotool", "windowactivate", "--sync", dialog[0][0])
        harness.x("xdotool", "key", "--clearmodifiers", "Escape")
        self.assert_dialog_left_cleanly(window)

    def test_3_printing_to_a_file_writes_the_page(self):
        folder = harness.temporary_folder("print-to-file-", self.addCleanup)
        here = os.getcwd()
        os.chdir(folder)  # GTK's file printer writes to the program's working folder
        try:
            window = self.start("print-file")
        finally:
            os.chdir(here)
        before = harness.screenshot(OPTIONS.screenshots, "print-file-before")
        window.keys("ctrl+p")
        area = harness.geometry(harness.wait_for("the print dialog", window.others)[0][0])
        harness.wait_for_screen(OPTIONS.screenshots, "print-file-dialog", "the dialog drawn on the screen",
                                lambda shot: changed_share(before, shot, area) > 0.2)
        # From the tabs to the list of printers, where "Print to File" is the
        # only one, then the dialog's Print button.
        for key in ("Tab", "Down", "alt+p"):
            harness.x("xdotool", "key", "--clearmodifiers", key)
            time.sleep(0.3)
        output = folder / "output.pdf"
        harness.wait_for("the page printed to a file",
                         lambda: output.exists() and output.read_bytes().rstrip().endswith(b"%%EOF"))
        document = output.read_bytes()
        self.assertTrue(document.startswith(b"%PDF-"))
        self.assertGreaterEqual(len(re.findall(rb"/Type\s*/Page\b", document)), 1, "a document with no page")
        self.assert_dialog_left_cleanly(window)


class FullScreen(PageTools):
    def test_1_f11_fills_the_screen_and_f11_again_restores_the_size(self):
        for name, page, background in (("site", "/find", WHITE), ("local", None, LOCAL_BACKGROUND)):
            with self.subTest(page=name):
                window = self.start(f"f11-{name}", page)
                try:
                    size = window.rect()[2:]
                    for round_ in (1, 2):
                        window.keys("F11")
                        harness.wait_size(window.id, harness.screen_size())
                        # The window has its full size before its page is painted at it.
                        harness.wait_for_screen(OPTIONS.screenshots, f"f11-{name}-on-{round_}",
                                                "the page to fill the screen", lambda shot: shot.share(
                                                    (0, 0, *harness.screen_size()), background) > 0.8)
                        window.keys("F11")
                        harness.wait_size(window.id, size)
                finally:
                    window.kill()  # one instance at a time

    def test_2_escape_still_leaves_the_page_own_full_screen(self):
        window = self.start("page-full-screen")
        size = window.rect()[2:]
        window.keys("ctrl+f")  # the find bar makes way for the page's full screen
        self.wait_bar(window, "find-before-page-full-screen", True)
        mark = len(self.server.requests)
        x, y, _, _ = window.rect()
        harness.x("xdotool", "mousemove", str(x + 700), str(y + 300), "click", "1")
        self.wait_report("the page's full screen", "/fullscreen", mark, on="true")
        harness.wait_size(window.id, harness.screen_size())
        harness.move_pointer_away()
        mark = len(self.server.requests)
        window.keys("Escape")
        self.wait_report("the page's full screen left", "/fullscreen", mark, on="false")
        harness.wait_size(window.id, size)
        self.wait_bar(window, "after-page-full-screen", False)

    def test_3_the_page_full_screen_inside_the_window_full_screen(self):
        window = self.start("both")
        size = window.rect()[2:]
        window.keys("F11")
        harness.wait_size(window.id, harness.screen_size())
        mark = len(self.server.requests)
        harness.x("xdotool", "mousemove", "700", "300", "click", "1")
        self.wait_report("the page's full screen", "/fullscreen", mark, on="true")
        harness.move_pointer_away()
        mark = len(self.server.requests)
        window.keys("Escape")
        self.wait_report("the page's full screen left", "/fullscreen", mark, on="false")
        time.sleep(SETTLE)
        self.assertEqual(window.rect()[2:], harness.screen_size(), "leaving the page's full screen left the window's")
        window.keys("F11")
        harness.wait_size(window.id, size)


if __name__ == "__main__":
    harness.run_tests("app")
