"""Where a remote page's links and windows go, with real clicks in a real
window: popups open in the program, one for each click, links to another
site that the user opens in a new window go to the default browser,
addresses of other schemes to the desktop's handler, and the window stays
on its page throughout. (The site's own pages in new windows:
site_windows_test.py.)

The desktop's handler for http, https and mailto is a recording stand-in:
a desktop entry in the program's own XDG data folder, named the default in
its own mimeapps.list, whose command appends its argument to a file. One
start of the test application: its built-in page sends the window to the
loopback server's page, whose blocks the test clicks one case at a time.
Each block's page-side result comes back as a beacon to the server.
"""

import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import OPTIONS  # noqa: E402

BLOCK = (240, 100)  # every clickable block on the page, in CSS pixels
# Where each block sits, in (column, row) of blocks. A popup opens over the
# middle of the main window; the blocks clicked while one is open are at the
# window's left edge, where no popup of these sizes reaches.
BLOCKS = {
    "popup": (0, 0), "blank-popup": (0, 1), "close-popup": (0, 2), "close-blank-popup": (0, 3), "where": (0, 4),
    "local-popup": (1, 0), "blank-link": (1, 1), "mailto-link": (1, 2), "redirect-link": (1, 3), "menu-link": (1, 4),
    "many-popups": (0, 5), "popup-after-fetch": (1, 5),
}
MANY = 20  # window.open calls in one click handler
POPUP_SIZE = (420, 320)
POPUP_TITLE = "Sign-in Popup"
BLANK_TITLE = "Written by the opener"
BLANK_SIZE = (200, 150)  # it asks for 100 x 50: too small to use
MAILTO = "mailto:someone@example.test?subject=hello"
QUIET = 1.5  # seconds in which something that must not happen would have

BLOCK_STYLE = "position:absolute;display:block;box-sizing:border-box;border:1px solid #444;" \
              f"width:{BLOCK[0]}px;height:{BLOCK[1]}px;font:14px sans-serif;background:#eee;color:#000"


def block_in(blocks, name, tag, attributes=""):
    """Block `name` of a page whose `blocks` are placed by (column, row)."""
    column, row = blocks[name]
    style = f"{BLOCK_STYLE};left:{column * BLOCK[0]}px;top:{row * BLOCK[1]}px"
    return f'<{tag} id="{name}" style="{style}" {attributes}>{name}</{tag}>'


def block(name, tag, attributes=""):
    return block_in(BLOCKS, name, tag, attributes)


BLOCKS_HTML = "\n".join([
    block("popup", "button", "onclick=\"popup = window.open('/popup.html', 'signin', 'width=420,height=320')\""),
    block("blank-popup", "button", 'onclick="openBlank()"'),
    block("local-popup", "button", 'onclick="openLocal()"'),
    block("blank-link", "a", 'href="@OTHER_SITE@/outside.html?via=blank" target="_blank"'),
    block("mailto-link", "a", f'href="{MAILTO}"'),
    block("redirect-link", "a", 'href="/to-mailto"'),
    block("menu-link", "a", 'href="@OTHER_SITE@/menu-target.html"'),
    block("where", "button", "onclick=\"beacon('where', { href: location.href })\""),
    block("close-popup", "button", "onclick=\"popup.postMessage('close', '*')\""),
    block("close-blank-popup", "button", 'onclick="blank.close()"'),
    block("many-popups", "button", 'onclick="openMany(\'many-popups\')"'),
    block("popup-after-fetch", "button", 'onclick="openAfterFetch()"'),
])

# Frames of the engine's own schemes, which must keep working as they do in
# any browser, and a script that tries a handler before anyone clicked.
LINKS_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>links</title></head>
<body style="margin:0;background:#fff">
@BLOCKS@
<div style="position:absolute;left:500px;top:0">
  <iframe id="srcdoc" srcdoc="<p id=inside>srcdoc</p>"></iframe>
  <iframe id="about" src="about:blank"></iframe>
  <iframe id="data" src="data:text/html,<script>parent.postMessage('data frame', '*')</script>"></iframe>
  <iframe id="blob"></iframe>
</div>
<script>
let popup = null, blank = null;
const beacon = (what, facts) =>
  fetch('/beacon?what=' + what, { method: 'POST', body: JSON.stringify(facts || {}) });
function openBlank() {
  blank = window.open('', 'blank', 'width=100,height=50');
  if (blank) blank.document.title = '@BLANK_TITLE@';
  beacon('blank-popup', { opened: blank !== null });
}
// Twenty calls for one click: one handle, and null for the rest.
function openMany(what) {
  const handles = [];
  for (let i = 0; i < @MANY@; i++) handles.push(window.open('/popup.html?n=' + i, what + i, 'width=420,height=320'));
  popup = handles.find((handle) => handle !== null) || popup;
  beacon(what, { handles: handles.filter((handle) => handle !== null).length,
                 nulls: handles.filter((handle) => handle === null).length });
}
// Keys: a letter opens as a click does; a lone modifier or Escape does not.
const KEY_CASES = { o: 'key-popups', Shift: 'modifier-popups', Escape: 'escape-popups' };
document.addEventListener('keydown', (event) => {
  if (KEY_CASES[event.key]) openMany(KEY_CASES[event.key]);
});
// A sign-in button that asks its server first.
async function openAfterFetch() {
  await fetch('/beacon?what=asking-first', { method: 'POST', body: '{}' });
  popup = window.open('/popup.html?after=fetch', 'signin-after-fetch', 'width=420,height=320');
  beacon('popup-after-fetch', { opened: popup !== null });
}
function openLocal() {
  const local = window.open('windowtest://app/index.html');
  beacon('local-popup', { opened: local !== null });
}
const within = (ms, promise) => Promise.race([promise, new Promise((r) => setTimeout(() => r(false), ms))]);
let dataFrameSpoke;
const dataFrame = new Promise((resolve) => { dataFrameSpoke = resolve; });
window.addEventListener('message', (event) => {
  if (event.data === 'data frame') { dataFrameSpoke(true); return; }
  beacon('message', { data: event.data, origin: event.origin, fromPopup: event.source === popup });
});
const blobFrame = new Promise((resolve) => {
  document.getElementById('blob').addEventListener('load', () => resolve(true), { once: true });
});
document.getElementById('blob').src =
  URL.createObjectURL(new Blob(['<p id=inside>blob</p>'], { type: 'text/html' }));
window.addEventListener('load', async () => {
  const frames = {};
  frames.srcdoc = !!document.getElementById('srcdoc').contentDocument.getElementById('inside');
  frames.about = document.getElementById('about').contentDocument.URL;
  frames.blob = await within(3000, blobFrame) &&
    !!document.getElementById('blob').contentDocument.getElementById('inside');
  frames.data = await within(3000, dataFrame);
  // No user has touched the page yet: a script alone must not reach a
  // handler, nor open a window.
  const unasked = window.open('/popup.html?unasked', 'unasked', 'width=420,height=320');
  location.href = 'mailto:script@example.test';
  setTimeout(() => beacon('loaded', { frames, href: location.href, unaskedPopup: unasked !== null }), 500);
});
</script>
</body></html>
""".replace("@BLOCKS@", BLOCKS_HTML).replace("@BLANK_TITLE@", BLANK_TITLE).replace("@MANY@", str(MANY))


POPUP_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>@TITLE@</title></head><body>
<button style="position:fixed;inset:0;width:100%;height:100%;opacity:0" onclick="openMany()">many</button>
<script>
const beacon = (what, facts) =>
  fetch('/beacon?what=' + what, { method: 'POST', body: JSON.stringify(facts || {}) });
// The popup's own page follows the rule too.
function openMany() {
  const handles = [];
  for (let i = 0; i < @MANY@; i++) {
    handles.push(window.open('/popup.html?from=popup&n=' + i, 'inner' + i, 'width=420,height=320'));
  }
  beacon('many-from-popup', { handles: handles.filter((handle) => handle !== null).length,
                              nulls: handles.filter((handle) => handle === null).length });
}
fetch('/popup-facts', { method: 'POST', body: JSON.stringify({
  shell: typeof window.__SHELL__, webkit: typeof window.webkit,
  cookie: document.cookie, hasOpener: window.opener !== null,
  // Nobody clicked in this page yet.
  unaskedPopup: window.open('/popup.html?unasked-from-popup', 'unasked') !== null,
}) });
window.opener.postMessage('hello from the popup', '*');
window.addEventListener('message', (event) => { if (event.data === 'close') window.close(); });
</script>
</body></html>
""".replace("@TITLE@", POPUP_TITLE).replace("@MANY@", str(MANY))

RECORDER = """#!/bin/sh
printf '%s\\n' "$1" >> "{log}"
"""

DESKTOP_ENTRY = """[Desktop Entry]
Type=Application
Name=Recording stand-in
Exec={recorder} %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;
NoDisplay=true
"""

MIMEAPPS = """[Default Applications]
x-scheme-handler/http=shelltest-recorder.desktop
x-scheme-handler/https=shelltest-recorder.desktop
x-scheme-handler/mailto=shelltest-recorder.desktop
"""


def install_recorder(env, folder):
    """The recording stand-in as the desktop's handler of http, https and
    mailto for the program of `env`; returns the file it writes to."""
    launched = folder / "launched.txt"
    recorder = folder / "recorder.sh"
    recorder.write_text(RECORDER.format(log=launched))
    recorder.chmod(0o755)
    applications = Path(env["XDG_DATA_HOME"]) / "applications"
    applications.mkdir(parents=True)
    (applications / "shelltest-recorder.desktop").write_text(DESKTOP_ENTRY.format(recorder=recorder))
    (Path(env["XDG_CONFIG_HOME"]) / "mimeapps.list").write_text(MIMEAPPS)
    return launched


def visible_windows(pid):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                            capture_output=True, text=True, timeout=harness.WAIT)
    return result.stdout.split()


def window_name(window):
    result = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True,
                            timeout=harness.WAIT)
    return result.stdout.strip()


def transient_for(window):
    value = harness.prop(window, "WM_TRANSIENT_FOR")  # "window id # 0x1e00003"
    return int(value.split("#", 1)[1].strip(), 16)


class LiveLinks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = harness.temporary_folder("live-links-", cls.addClassCleanup)
        cls.server = harness.LoopbackServer({
            "/links.html": lambda _: (200, [("Content-Type", "text/html; charset=utf-8"),
                                            ("Set-Cookie", "signin=shared; Path=/; SameSite=Lax")],
                                      LINKS_PAGE.replace("@OTHER_SITE@", cls.other_site).encode()),
            "/popup.html": lambda _: harness.html(POPUP_PAGE),
            "/popup-facts": lambda _: (204, [], b""),
            "/beacon": lambda _: (204, [], b""),
            "/to-mailto": lambda _: (302, [("Location", "mailto:redirected@example.test")], b""),
            "/outside.html": lambda _: harness.html("<title>outside</title>"),
            "/menu-target.html": lambda _: harness.html("<title>menu target</title>"),
        })
        cls.addClassCleanup(cls.server.stop)
        # Another host is another site: its links go to the browser, and the
        # program never loads them, so nothing needs to answer there.
        cls.other_site = cls.server.origin.replace("127.0.0.1", "127.0.0.2")

        env = harness.app_env(cls.home, remote=cls.server.origin + "/links.html")
        cls.launched = install_recorder(env, cls.home)

        # Start-up alone may take long on a busy machine; the cases do not.
        cls.app = harness.start_app(cls.addClassCleanup, "app", env=env, started=3 * harness.WAIT)
        cls.main = harness.find_window(cls.app.pid, timeout=3 * harness.WAIT)
        cls.loaded = harness.json_facts(cls.beacon("loaded", timeout=3 * harness.WAIT))
        harness.move_pointer_away()

    # ---- helpers -------------------------------------------------------------

    @classmethod
    def beacon(cls, what, after=0, timeout=harness.WAIT):
        return cls.server.wait_request(f"the page's {what!r} beacon",
                                       lambda r: r["path"] == "/beacon" and r["query"] == f"what={what}",
                                       timeout, after)

    def point(self, name):
        """The middle of a block, on the screen."""
        left, top, _, _ = harness.geometry(self.main)
        column, row = BLOCKS[name]
        return left + column * BLOCK[0] + BLOCK[0] // 2, top + row * BLOCK[1] + BLOCK[1] // 2

    def click(self, name, button=1):
        px, py = self.point(name)
        harness.x("xdotool", "mousemove", "--sync", str(px), str(py), "click", str(button))

    def launches(self):
        return self.launched.read_text().splitlines() if self.launched.exists() else []

    def wait_launch(self, uri, before):
        harness.wait_for(f"{uri} handed to the desktop", lambda: len(self.launches()) > before)
        self.assertEqual(self.launches()[before:], [uri])

    def assert_still_on_the_page(self):
        """The window shows the page it showed, and it still answers a click."""
        mark = len(self.server.requests)
        self.click("where")
        where = harness.json_facts(self.beacon("where", after=mark))
        self.assertEqual(where["href"], self.server.origin + "/links.html")
        self.assertEqual(visible_windows(self.app.pid), [self.main], "no other window is open")
        self.assertEqual(len(self.app.lines("REPORT ")), 1, "the built-in page never loaded again")

    def clicked(self, name):
        """Clicks block `name`; the facts of the beacon of the same name."""
        mark = len(self.server.requests)
        self.click(name)
        return harness.json_facts(self.beacon(name, after=mark))

    def close_popups(self, button):
        """Clicks `button`, which closes the popups; the window is as it was."""
        self.click(button)
        harness.wait_for("the popups to close", lambda: visible_windows(self.app.pid) == [self.main])
        self.assertTrue(self.app.running(), "closing a popup does not end the program")
        self.assert_still_on_the_page()

    def popup_window(self, title):
        def probe():
            others = [w for w in visible_windows(self.app.pid) if w != self.main]
            return others[0] if len(others) == 1 and window_name(others[0]) == title else None
        return harness.wait_for(f"a popup window titled {title!r}", probe)

    def popup_pages(self, after):
        """The queries of the popup pages loaded since request `after`."""
        return [r["query"] for r in self.server.requests[after:] if r["path"] == "/popup.html"]

    # ---- the cases, in the order they run ---------------------------------------

    def test_1_frames_keep_the_engines_own_schemes(self):
        self.assertEqual(self.loaded["frames"], {"srcdoc": True, "about": "about:blank", "blob": True, "data": True})

    def test_2_a_script_cannot_reach_a_handler_nor_open_a_window(self):
        self.assertEqual(self.loaded["href"], self.server.origin + "/links.html")
        time.sleep(QUIET)
        self.assertEqual(self.launches(), [])
        self.assertFalse(self.loaded["unaskedPopup"], "window.open with no click answers null")
        self.assertEqual([q for q in self.popup_pages(0) if q.startswith("unasked")], [], "and loads nothing")

    def test_3_popup_opens_posts_to_its_opener_and_closes_itself(self):
        mark = len(self.server.requests)
        self.click("popup")
        # The first popup starts a view from cold: slow on a busy machine.
        message = harness.json_facts(self.beacon("message", after=mark, timeout=3 * harness.WAIT))
        self.assertEqual(message, {"data": "hello from the popup", "origin": self.server.origin, "fromPopup": True})
        facts = harness.json_facts(self.server.wait_request(
            "the popup's facts", lambda r: r["path"] == "/popup-facts", after=mark))
        self.assertEqual(facts, {"shell": "undefined", "webkit": "undefined", "cookie": "signin=shared",
                                 "hasOpener": True, "unaskedPopup": False},
                         "no bridge; the opener's cookies and window; no window of its own unasked")

        popup = self.popup_window(POPUP_TITLE)
        harness.wait_size(popup, POPUP_SIZE)
        self.assertEqual(transient_for(popup), int(self.main), "kept over the main window")
        left, top, width, height = harness.geometry(self.main)
        px, py, pw, ph = harness.geometry(popup)
        self.assertTrue(left <= px + pw // 2 <= left + width and top <= py + ph // 2 <= top + height,
                        f"the popup at {(px, py, pw, ph)} is not over the main window at {(left, top, width, height)}")

        harness.screenshot(OPTIONS.screenshots, "popup")
        self.close_popups("close-popup")

    def test_4_blank_popup_is_written_by_its_opener(self):
        self.assertEqual(self.clicked("blank-popup"), {"opened": True})
        harness.wait_size(self.popup_window(BLANK_TITLE), BLANK_SIZE)
        self.close_popups("close-blank-popup")

    def test_5_popup_of_the_local_origin_opens_nothing(self):
        self.assertEqual(self.clicked("local-popup"), {"opened": False})
        time.sleep(QUIET)
        self.assert_still_on_the_page()

    def test_6_blank_link_to_another_site_goes_to_the_browser(self):
        before = len(self.launches())
        self.click("blank-link")
        self.wait_launch(self.other_site + "/outside.html?via=blank", before)
        self.assertNotIn("/outside.html", self.server.paths(), "the program never loads it itself")
        self.assert_still_on_the_page()

    def test_7_redirect_to_mailto_reaches_no_handler(self):
        before = len(self.launches())
        mark = len(self.server.requests)
        self.click("redirect-link")
        self.server.wait_request("the redirect", lambda r: r["path"] == "/to-mailto", after=mark)
        time.sleep(QUIET)
        self.assertEqual(self.launches()[before:], [])
        self.assert_still_on_the_page()

    def test_8_mailto_link_goes_to_the_mail_handler(self):
        before = len(self.launches())
        self.click("mailto-link")
        self.wait_launch(MAILTO, before)
        self.assert_still_on_the_page()

    def test_9_context_menu_opens_a_link_to_another_site_in_the_browser(self):
        before = len(self.launches())
        self.click("menu-link", button=3)
        menu = harness.wait_for("the context menu", lambda: next(
            (w for w in visible_windows(self.app.pid) if w != self.main), None))
        time.sleep(0.5)  # drawn
        harness.screenshot(OPTIONS.screenshots, "context-menu")
        # Open Link, Open Link in New Window, Download Linked File, Copy Link
        # Location: four rows of one height; the second is the one.
        left, top, width, height = harness.geometry(menu)
        harness.x("xdotool", "mousemove", "--sync", str(left + width // 2), str(top + height * 3 // 8), "click", "1")
        self.wait_launch(self.other_site + "/menu-target.html", before)
        self.assertNotIn("/menu-target.html", self.server.paths())
        self.assert_still_on_the_page()

    def test_10_one_click_opens_one_popup_and_so_does_one_in_a_popup(self):
        mark = len(self.server.requests)
        self.click("many-popups")
        self.assertEqual(harness.json_facts(self.beacon("many-popups", after=mark, timeout=3 * harness.WAIT)),
                         {"handles": 1, "nulls": MANY - 1})
        popup = self.popup_window(POPUP_TITLE)
        time.sleep(QUIET)
        self.assertEqual(len(visible_windows(self.app.pid)), 2, "the main window and one popup")
        self.assertEqual(self.popup_pages(mark), ["n=0"], "one popup's page loaded")

        # A click in the popup's page lets it open one window of its own.
        mark = len(self.server.requests)
        harness.wait_size(popup, POPUP_SIZE)
        px, py, pw, ph = harness.geometry(popup)
        harness.x("xdotool", "mousemove", "--sync", str(px + pw // 2), str(py + ph // 2), "click", "1")
        self.assertEqual(harness.json_facts(self.beacon("many-from-popup", after=mark)),
                         {"handles": 1, "nulls": MANY - 1})
        harness.wait_for("the popup's popup", lambda: len(visible_windows(self.app.pid)) == 3)
        time.sleep(QUIET)
        self.assertEqual(len(visible_windows(self.app.pid)), 3, "the main window, the popup and its one popup")
        self.assertEqual(self.popup_pages(mark), ["from=popup&n=0"])

        # Closing the popup takes its own popup with it.
        harness.move_pointer_away()
        self.close_popups("close-popup")

    def test_11_a_sign_in_button_that_asks_its_server_first_opens_its_popup(self):
        self.assertEqual(self.clicked("popup-after-fetch"), {"opened": True})
        self.popup_window(POPUP_TITLE)
        self.close_popups("close-popup")

    def test_12_a_key_press_opens_one_popup_and_a_lone_modifier_or_escape_none(self):
        def press(key, what):
            mark = len(self.server.requests)
            harness.x("xdotool", "windowactivate", "--sync", self.main, "key", key)
            return harness.json_facts(self.beacon(what, after=mark))

        self.assertEqual(press("o", "key-popups"), {"handles": 1, "nulls": MANY - 1})
        self.popup_window(POPUP_TITLE)
        # That press is used up, and these are none.
        self.assertEqual(press("shift", "modifier-popups"), {"handles": 0, "nulls": MANY})
        self.assertEqual(press("Escape", "escape-popups"), {"handles": 0, "nulls": MANY})
        self.assertEqual(len(visible_windows(self.app.pid)), 2)
        self.close_popups("close-popup")


if __name__ == "__main__":
    harness.run_tests("app")
