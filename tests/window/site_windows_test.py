"""The site's own pages in new windows, with real clicks and keys in real
windows: a document the file list opens in a new window (a target="_blank"
link, the middle button, the context menu, window.open without a size) is
a site window of the program, signed in, a full window of its own beside
the main one with the page tools; window.open with a size is a popup over
its opener; other sites go to the desktop's handler. Downloads show in the
window they started from, or in the opener's when a new window opened
only for a file, which then closes. Ctrl+W closes a site window; closing
the main window ends the program with all of them.

One start of the test application: its built-in page sends the main window
to the loopback server's file list, which sets a session cookie. Every case
closes the windows it opened. The desktop's handler is live_links_test's
recording stand-in; the download folder is one of the test's, named in the
program's XDG user dirs; the download bars are read over AT-SPI on the
test's own session bus.
"""

import subprocess
import sys
import time
import unittest
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
import session_bus  # noqa: E402
from download_leftovers_test import texts_of  # noqa: E402
from harness import OPTIONS  # noqa: E402
from keyboard_a11y_test import AccessibilityBus  # noqa: E402
from page_tools_test import COUNT  # noqa: E402
from live_links_test import BLOCK, block_in, install_recorder, visible_windows, window_name  # noqa: E402

MAIN_TITLE = "WINDOW TEST"  # the test application's declared window
DEFAULT_SIZE = (1024, 700)  # and its declared size (app/config.json)
POPUP_SIZE = (480, 640)
SESSION = "session=4f1c9a2e"
QUIET = 1.5  # seconds in which a window that must not open would have
FIND_WORD = "lumora"
FIND_MATCHES = 3

BLOCKS = {  # where each of the file list's blocks sits, in (column, row) of blocks
    "blank-link": (0, 0), "plain-link": (0, 1), "other-site-link": (0, 2), "where": (0, 3),
    "open-plain": (1, 0), "open-popup": (1, 1), "open-file": (1, 2), "open-other-site": (1, 3),
}


def block(name, tag, attributes):
    return block_in(BLOCKS, name, tag, attributes)


# The site's file list, as a document app has it: documents open in new
# windows, and so does a file, through an empty window the page points at it.
FILES_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Files</title></head>
<body style="margin:0;background:#fff">
@BLOCKS@
<script>
const beacon = (what, facts) =>
  fetch('/beacon?what=' + what, { method: 'POST', body: JSON.stringify(facts || {}) });
function openFile() {
  const w = window.open('');
  w.location = '/report.pdf';
}
beacon('loaded', { href: location.href });
</script>
</body></html>
""".replace("@BLOCKS@", "\n".join([
    block("blank-link", "a", 'href="/doc.html?via=blank" target="_blank"'),
    block("plain-link", "a", 'href="/doc.html?via=plain"'),
    block("other-site-link", "a", 'href="@OTHER_SITE@/outside.html?via=link" target="_blank"'),
    block("where", "button", "onclick=\"beacon('where', { href: location.href })\""),
    block("open-plain", "button", "onclick=\"window.open('/doc.html?via=open')\""),
    block("open-popup", "button", "onclick=\"window.open('/doc.html?via=popup', '', 'width=480,height=640')\""),
    block("open-file", "button", 'onclick="openFile()"'),
    block("open-other-site", "button", "onclick=\"window.open('@OTHER_SITE@/outside.html?via=open')\""),
]))

# A document: it tells the server what it sees, and offers its own file.
DOC_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>@TITLE@</title></head>
<body style="margin:0;background:#fff;font:20px sans-serif;color:#000">
<a id="download" href="/notes.bin" style="position:absolute;left:0;top:0;width:240px;height:100px;
   display:block;box-sizing:border-box;border:1px solid #444;background:#eee">download</a>
<div style="padding-top:140px"><p>a lumora</p><p>b lumora</p><p>c lumora</p></div>
<script>
fetch('/doc-facts?' + new URLSearchParams({ via: new URLSearchParams(location.search).get('via'),
  cookie: document.cookie, href: location.href, bridge: typeof window.__SHELL__ }), { method: 'POST' });
</script>
</body></html>"""

NOTES = bytes(range(256)) * 400 + b"notes end\n"    # from the document window
REPORT = b"%PDF-1.4\n" + bytes(reversed(range(256))) * 300 + b"%%EOF\n"  # from the empty window


def doc_title(via):
    return f"Document {via}"


def attachment(name, body):
    return lambda _: (200, [("Content-Type", "application/octet-stream"),
                            ("Content-Disposition", f'attachment; filename="{name}"')], body)


def transient_target(window):
    """What WM_TRANSIENT_FOR names, or None when the window has none."""
    out = harness.x("xprop", "-id", window, "WM_TRANSIENT_FOR")
    return int(out.split("#", 1)[1].strip(), 16) if "#" in out else None


class SiteWindows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = harness.temporary_folder("site-windows-", cls.addClassCleanup)
        cls.home = cls.root / "home"
        cls.folder = cls.root / "saved here"
        cls.folder.mkdir()

        def doc(record):
            via = urllib.parse.parse_qs(record["query"]).get("via", ["?"])[0]
            return harness.html(DOC_PAGE.replace("@TITLE@", doc_title(via)))

        cls.server = harness.LoopbackServer({
            "/files.html": lambda _: (200, [("Content-Type", "text/html; charset=utf-8"),
                                            ("Set-Cookie", f"{SESSION}; Path=/; SameSite=Lax")],
                                      FILES_PAGE.replace("@OTHER_SITE@", cls.other_site).encode()),
            "/doc.html": doc,
            "/doc-facts": lambda _: (204, [], b""),
            "/beacon": lambda _: (204, [], b""),
            "/notes.bin": attachment("notes.bin", NOTES),
            "/report.pdf": attachment("report.pdf", REPORT),
        })
        cls.addClassCleanup(cls.server.stop)
        # Another address is another site, even on loopback; nothing answers there.
        cls.other_site = cls.server.origin.replace("127.0.0.1", "127.0.0.2")
        cls.bus = session_bus.SessionBus()
        cls.addClassCleanup(cls.bus.stop)

        env = harness.app_env(cls.home, remote=cls.server.origin + "/files.html", HOME=cls.home,
                              DBUS_SESSION_BUS_ADDRESS=cls.bus.address)
        config = Path(env["XDG_CONFIG_HOME"])
        (config / "user-dirs.dirs").write_text(f'XDG_DOWNLOAD_DIR="{cls.folder}"\n')
        cls.launched = install_recorder(env, cls.root)

        cls.app = harness.start_app(cls.addClassCleanup, "app", env=env, started=3 * harness.WAIT)
        cls.main = harness.find_window(cls.app.pid, timeout=3 * harness.WAIT)
        cls.server.wait_request("the file list", lambda r: r["path"] == "/beacon" and r["query"] == "what=loaded",
                                timeout=3 * harness.WAIT)
        harness.move_pointer_away()

    def setUp(self):
        if not self.app.running():
            self.skipTest("the program has ended")
        self.assertEqual(visible_windows(self.app.pid), [self.main], "a window of an earlier case is still open")

    def tearDown(self):
        # A failed case leaves its windows: closed through the window manager,
        # as the user closes one, so that the next case starts clean.
        for window in self.others():
            subprocess.run(["xdotool", "windowactivate", "--sync", window, "key", "alt+F4"],
                           capture_output=True, timeout=harness.WAIT)
        harness.wait_for("the main window alone", lambda: not self.app.running() or self.others() == [])
        harness.move_pointer_away()

    # ---- helpers ---------------------------------------------------------------

    def click(self, name, button=1):
        """A click on a block of the file list, in front of every other window."""
        harness.x("xdotool", "windowactivate", "--sync", self.main)
        left, top, _, _ = harness.geometry(self.main)
        column, row = BLOCKS[name]
        harness.x("xdotool", "mousemove", "--sync", str(left + column * BLOCK[0] + BLOCK[0] // 2),
                  str(top + row * BLOCK[1] + BLOCK[1] // 2), "click", str(button))

    def keys(self, window, *names):
        harness.x("xdotool", "windowactivate", "--sync", window)
        for name in names:
            harness.x("xdotool", "key", "--clearmodifiers", name)

    def launches(self):
        return self.launched.read_text().splitlines() if self.launched.exists() else []

    def others(self):
        return [w for w in visible_windows(self.app.pid) if w != self.main]

    def new_window(self, title, timeout=harness.WAIT):
        """The one window beside the main one, once its page has named it."""
        def probe():
            others = self.others()
            return others[0] if len(others) == 1 and window_name(others[0]) == title else None
        try:
            return harness.wait_for(f"a window titled {title!r}", probe, timeout)
        except AssertionError:
            self.fail(f"no window titled {title!r}: the program's other windows are "
                      f"{[(w, window_name(w)) for w in self.others()]}; launches {self.launches()}")

    def doc_facts(self, via, mark):
        record = self.server.wait_request(f"the {via!r} document's report", lambda r: r["path"] == "/doc-facts"
                                          and f"via={via}&" in r["query"] + "&", after=mark)
        return dict(urllib.parse.parse_qsl(record["query"]))

    def assert_signed_in(self, via, mark):
        """The site saw its session cookie on the document and the document sees it."""
        page = self.server.wait_request(f"the {via!r} document", lambda r: r["path"] == "/doc.html"
                                        and r["query"] == f"via={via}", after=mark)
        self.assertEqual(page["headers"].get("cookie"), SESSION, "the document was asked for signed out")
        facts = self.doc_facts(via, mark)
        self.assertEqual(facts["cookie"], SESSION)
        self.assertEqual(facts["bridge"], "undefined", "a site window has no bridge")

    def assert_site_window(self, window):
        """A full, ordinary window: over nothing, at the declared size, with
        the program's icon, a step on from the main window as a cascade."""
        self.assertIsNone(transient_target(window), "a site window is kept over no other window")
        self.assertNotIn("_NET_WM_STATE_ABOVE", harness.x("xprop", "-id", window, "_NET_WM_STATE"))
        harness.wait_size(window, DEFAULT_SIZE)
        self.assertIn("_NET_WM_ICON(CARDINAL)", harness.x("xprop", "-id", window, "_NET_WM_ICON"))
        main_left, main_top, _, _ = harness.geometry(self.main)

        def cascaded():
            left, top, _, _ = harness.geometry(window)
            return 0 < left - main_left <= 64 and 0 < top - main_top <= 64
        harness.wait_for("the site window a step on from the main window", cascaded)

    def site_window(self, via, mark, timeout=harness.WAIT):
        """The site window of the document `via`, signed in, once it is there."""
        window = self.new_window(doc_title(via), timeout=timeout)
        self.assert_signed_in(via, mark)
        self.assert_site_window(window)
        return window

    def close_to_the_file_list(self, window):
        """Ctrl+W on `window`; the main window is as it was."""
        self.close_with_ctrl_w(window)
        self.assert_main_on_the_file_list()

    def close_with_ctrl_w(self, window):
        self.keys(window, "ctrl+w")
        harness.wait_for("the window closed by Ctrl+W", lambda: window not in visible_windows(self.app.pid))
        self.assertTrue(self.app.running(), "closing a window the site opened ended the program")

    def assert_main_on_the_file_list(self):
        """The main window still shows the file list, and it answers a click."""
        mark = len(self.server.requests)
        self.click("where")
        where = self.server.wait_request("the file list's answer", lambda r: r["path"] == "/beacon"
                                         and r["query"] == "what=where", after=mark)
        self.assertEqual(harness.json_facts(where)["href"], self.server.origin + "/files.html")
        self.assertEqual(self.server.paths().count("/files.html"), 1, "the file list never loaded again")

    def bar_texts(self, title):
        """The texts of the window titled `title` over AT-SPI, with its bars'."""
        bus = AccessibilityBus(self.bus.connection)
        app = harness.wait_for("the program on the accessibility bus", lambda: bus.application_of(self.app.pid))
        frames = [child for child in bus.children(app) if bus.name(child) == title]
        self.assertEqual(len(frames), 1, f"one window titled {title!r} on the accessibility bus")
        return texts_of(bus, frames[0])

    def wait_done_in_bar(self, title, name):
        """The download `name` done in the bar of the window titled `title`."""
        seen = []

        def probe():
            seen[:] = self.bar_texts(title)
            return name in seen and "Done" in seen and {"Open", "Show in folder"} <= set(seen)
        try:
            harness.wait_for(f"{name} done in the bar of {title!r}", probe)
        except AssertionError:
            self.fail(f"the window {title!r} shows no finished {name}: its texts are {seen}")

    def wait_saved(self, name, body):
        path = self.folder / name
        harness.wait_for(f"{name} in the download folder", lambda: path.exists() and path.read_bytes() == body)
        self.assertEqual(sorted(p.name for p in self.folder.iterdir() if p.name.startswith(Path(name).stem)),
                         [name], "one file, and no partial file left")

    def find_count(self, title):
        texts = self.bar_texts(title)
        return next((t for t in texts if COUNT.fullmatch(t)), None)

    # ---- the cases, in the order they run ---------------------------------------

    def test_1_a_blank_link_of_the_site_opens_a_site_window_signed_in(self):
        before = len(self.launches())
        mark = len(self.server.requests)
        self.click("blank-link")
        # The first window starts a view from cold: slow on a busy machine.
        window = self.site_window("blank", mark, timeout=3 * harness.WAIT)
        self.assertEqual(self.launches()[before:], [], "the desktop's browser was asked to open it")
        time.sleep(0.5)  # drawn
        harness.screenshot(OPTIONS.screenshots, "site-window")

        # The page tools are the main window's: Ctrl+F finds in the page.
        self.keys(window, "ctrl+f")
        harness.x("xdotool", "type", "--delay", "60", FIND_WORD)
        last = []
        try:
            harness.wait_for("the find bar's count", lambda: last.append(self.find_count(doc_title("blank")))
                             or last[-1] == f"{FIND_MATCHES} matches")
        except AssertionError:
            self.fail(f"the site window's find bar counts {last[-1]!r}, not {FIND_MATCHES} matches")
        harness.screenshot(OPTIONS.screenshots, "site-window-find")
        self.keys(window, "Escape")
        self.close_to_the_file_list(window)

    def test_2_a_middle_click_opens_a_site_window_and_the_main_window_stays(self):
        mark = len(self.server.requests)
        self.click("plain-link", button=2)
        window = self.site_window("plain", mark)
        time.sleep(QUIET)
        self.assertEqual([r["query"] for r in self.server.requests[mark:] if r["path"] == "/doc.html"],
                         ["via=plain"], "the document loaded once, in its own window")
        self.close_to_the_file_list(window)

    def test_3_the_context_menu_opens_a_link_of_the_site_in_a_site_window(self):
        mark = len(self.server.requests)
        self.click("plain-link", button=3)
        menu = harness.wait_for("the context menu", lambda: next(iter(self.others()), None))
        time.sleep(0.5)  # drawn
        harness.screenshot(OPTIONS.screenshots, "context-menu")
        # Open Link, Open Link in New Window, Download Linked File, Copy Link
        # Location: four rows of one height; the second is the one.
        left, top, width, height = harness.geometry(menu)
        harness.x("xdotool", "mousemove", "--sync", str(left + width // 2), str(top + height * 3 // 8), "click", "1")
        window = self.site_window("plain", mark)
        self.close_to_the_file_list(window)

    def test_4_another_site_in_a_new_window_goes_to_the_desktop(self):
        for name, uri in (("other-site-link", "/outside.html?via=link"), ("open-other-site", "/outside.html?via=open")):
            with self.subTest(name):
                before = len(self.launches())
                self.click(name)
                harness.wait_for(f"{uri} handed to the desktop", lambda: len(self.launches()) > before)
                self.assertEqual(self.launches()[before:], [self.other_site + uri])
                time.sleep(QUIET)
                self.assertEqual(self.others(), [], "the program opened a window of its own as well")
        self.assert_main_on_the_file_list()

    def test_5_window_open_without_a_size_opens_a_site_window(self):
        mark = len(self.server.requests)
        self.click("open-plain")
        window = self.site_window("open", mark)
        self.close_to_the_file_list(window)

    def test_6_window_open_with_a_size_opens_a_popup_over_its_opener(self):
        mark = len(self.server.requests)
        self.click("open-popup")
        popup = self.new_window(doc_title("popup"))
        self.assert_signed_in("popup", mark)
        self.assertEqual(transient_target(popup), int(self.main), "a popup is kept over its opener")
        harness.wait_size(popup, POPUP_SIZE)
        left, top, width, height = harness.geometry(self.main)
        px, py, pw, ph = harness.geometry(popup)
        self.assertTrue(left <= px + pw // 2 <= left + width and top <= py + ph // 2 <= top + height,
                        f"the popup at {(px, py, pw, ph)} is not over the main window at {(left, top, width, height)}")
        harness.screenshot(OPTIONS.screenshots, "popup")
        self.close_with_ctrl_w(popup)
        self.assert_main_on_the_file_list()

    def test_7_a_download_in_a_site_window_shows_in_its_bar(self):
        self.click("blank-link")
        window = self.new_window(doc_title("blank"))
        harness.wait_size(window, DEFAULT_SIZE)
        mark = len(self.server.requests)
        left, top, _, _ = harness.geometry(window)
        harness.x("xdotool", "mousemove", "--sync", str(left + BLOCK[0] // 2), str(top + BLOCK[1] // 2), "click", "1")
        harness.move_pointer_away()
        self.server.wait_request("the file", lambda r: r["path"] == "/notes.bin", after=mark)
        self.wait_saved("notes.bin", NOTES)
        self.wait_done_in_bar(doc_title("blank"), "notes.bin")
        self.assertNotIn("notes.bin", self.bar_texts(MAIN_TITLE), "the main window shows it too")
        self.assertIn(window, visible_windows(self.app.pid), "a window that showed a page stays")
        time.sleep(0.5)  # drawn
        harness.screenshot(OPTIONS.screenshots, "site-window-download")
        self.close_with_ctrl_w(window)

    def test_8_a_window_opened_only_for_a_file_closes_and_its_opener_shows_it(self):
        mark = len(self.server.requests)
        self.click("open-file")
        self.server.wait_request("the file", lambda r: r["path"] == "/report.pdf", after=mark)
        self.wait_saved("report.pdf", REPORT)
        harness.wait_for("the empty window gone", lambda: self.others() == [])
        self.wait_done_in_bar(MAIN_TITLE, "report.pdf")
        time.sleep(0.5)  # drawn
        harness.screenshot(OPTIONS.screenshots, "main-window-download")
        self.assert_main_on_the_file_list()

    def test_9_ctrl_w_closes_a_site_window_and_never_the_main_one(self):
        self.click("open-plain")
        window = self.new_window(doc_title("open"))
        self.close_with_ctrl_w(window)
        self.assertEqual(visible_windows(self.app.pid), [self.main])
        self.keys(self.main, "ctrl+w")
        time.sleep(QUIET)
        self.assertTrue(self.app.running(), "Ctrl+W in the main window ended the program")
        self.assertEqual(visible_windows(self.app.pid), [self.main])
        self.assert_main_on_the_file_list()

    def test_z_closing_the_main_window_ends_the_program_with_its_site_windows(self):
        self.click("blank-link")
        self.new_window(doc_title("blank"))
        self.click("open-plain")
        harness.wait_for("two site windows", lambda: sorted(window_name(w) for w in self.others())
                         == [doc_title("blank"), doc_title("open")])
        # Through the window manager, as the user closes a window.
        self.keys(self.main, "alt+F4")
        self.assertEqual(self.app.wait_exit(), 0, self.app.stderr()[-800:])
        left = subprocess.run(["xdotool", "search", "--pid", str(self.app.pid)], capture_output=True, text=True,
                              timeout=harness.WAIT).stdout.split()
        self.assertEqual(left, [], "windows of the program outlived it")


if __name__ == "__main__":
    harness.run_tests("app")
