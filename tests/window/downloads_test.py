"""Downloads in a real window: where files land and under which names
(collisions, hostile names from the server), that an interrupted transfer
leaves nothing behind, and the bar under the page in each of its states,
with real clicks on "Open", "Show in folder" and its close button.

One start of the test application. Its page asks the loopback server what
to fetch next and sends itself there; every answer is an attachment, so
the page stays and the shell saves the file. The user has no download
folder configured, so files go to $HOME/Downloads, which must be created.
"""

import queue
import socket
import sys
import threading
import unittest
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
import session_bus  # noqa: E402
from harness import OPTIONS, rgb  # noqa: E402

PAGE_COLOUR = rgb("#2a7a4a")
ACCENT = rgb("#3584e4")  # the theme's suggested action ("Open") and progress
ERROR = rgb("#c01c28")   # the theme's error text

# The page's script that goes to each address the server names next. A
# download's navigation can abort a fetch in flight: it asks for the n-th
# address until it arrives, so that none is lost.
FETCH_NEXT = """
(async function () {
  for (let n = 0; ;) {
    let url = '';
    try { url = await (await fetch('/next?n=' + n)).text(); } catch (error) { await new Promise((r) => setTimeout(r, 200)); }
    if (url) {
      n += 1;
      location.href = url;
      await new Promise((r) => setTimeout(r, 500));  // until the navigation is a download
    }
  }
})();
"""


def fetching_page(title, colour, body=""):
    """A page of one colour (and `body`) that goes where the server names next."""
    return f"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>{title}</title></head>
<body style="margin:0;height:100vh;background:{colour}">{body}<script>{FETCH_NEXT}</script></body></html>"""


PAGE = fetching_page("downloads", "#2a7a4a")

LONG = "a" * 10000 + ".txt"
# Content-Disposition from a hostile server, and the name the file must get.
HOSTILE = {
    "a path up into the home folder": ('attachment; filename="../../.bashrc"', "bashrc"),
    "an absolute path": ('attachment; filename="/etc/passwd"', "passwd"),
    "the parent folder": ('attachment; filename=".."', "download"),
    # The engine drops this name and falls back to the address's last part.
    "a NUL": ("attachment; filename*=UTF-8''evil%00.sh", "file"),
    "a newline": ("attachment; filename*=UTF-8''two%0Alines.txt", "two_lines.txt"),
    "a carriage return and a tab, percent-encoded": ("attachment; filename*=UTF-8''a%0D%09b.txt", "a__b.txt"),
    "10 000 characters": (f'attachment; filename="{LONG}"', "a" * 251 + ".txt"),
}


class HeldDownloads(harness.RawListener):
    """Raw HTTP on loopback for downloads the test holds mid-way: headers and
    a first part go out at once, the rest waits for `finish(name)` or is cut
    off by `cut(name)` (the connection closes short of its length)."""

    FIRST_PART = 64 * 1024

    def __init__(self):
        self._bodies = {}
        self._verdicts = {}
        super().__init__(timeout=harness.WAIT * 3)

    def add(self, name, body):
        self._bodies[name] = body
        self._verdicts[name] = queue.Queue()
        return f"{self.origin}/{urllib.parse.quote(name)}"

    def finish(self, name):
        self._verdicts[name].put("finish")

    def cut(self, name):
        self._verdicts[name].put("cut")

    def serve(self, conn, head):
        name = urllib.parse.unquote(head.split(b" ")[1].decode()[1:])
        body = self._bodies.get(name)
        if body is None:
            conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return
        conn.sendall((f"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                      f"Content-Disposition: attachment; filename=\"{name}\"\r\n"
                      f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n").encode())
        conn.sendall(body[:self.FIRST_PART])
        verdict = self._verdicts[name].get(timeout=harness.WAIT * 6)
        if verdict == "finish":
            conn.sendall(body[self.FIRST_PART:])
        conn.shutdown(socket.SHUT_RDWR)


class NextUrls:
    """The addresses the page is to visit, in order; the page asks for the
    n-th until it gets it."""

    def __init__(self):
        self._urls = []
        self._changed = threading.Condition()

    def put(self, url):
        with self._changed:
            self._urls.append(url)
            self._changed.notify_all()

    def get(self, n, timeout=1.0):
        with self._changed:
            self._changed.wait_for(lambda: len(self._urls) > n, timeout)
            return self._urls[n] if len(self._urls) > n else ""


class FetchingPage(harness.LoopbackServer):
    """A loopback server of `page` at /page, and of the addresses put to
    `urls` at /next?n=N, the n-th each; `routes` adds others."""

    def __init__(self, page=PAGE, routes=None):
        self.urls = NextUrls()
        super().__init__({"/page": lambda _: harness.html(page), "/next": self._next, **(routes or {})})

    def _next(self, record):
        n = int(urllib.parse.parse_qs(record["query"])["n"][0])
        return 200, [("Content-Type", "text/plain")], self.urls.get(n).encode()

    def fresh_urls(self):
        """A new list of addresses, for the next start of the application."""
        self.urls = NextUrls()
        return self.urls

    def app_env(self, home, **variables):
        """The test application's, on the page, for the user whose home is `home`."""
        return harness.app_env(home, remote=self.origin + "/page", HOME=home, **variables)

    def start_app(self, cleanup, name, env):
        """harness.start_app's, once the page has asked for its first address."""
        after = len(self.requests)
        app = harness.start_app(cleanup, name, env=env)
        self.wait_request("the page's first question", lambda r: r["path"] == "/next", after=after)
        return app


def files_under(root):
    return {str(p.relative_to(root)) for p in Path(root).rglob("*") if p.is_file()}


class Downloads(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bodies = {}

        def attachment(record):
            case = urllib.parse.parse_qs(record["query"])["case"][0]
            disposition, body = cls.bodies[case]
            return 200, [("Content-Type", "application/octet-stream"), ("Content-Disposition", disposition)], body

        cls.server = FetchingPage(routes={"/file": attachment})
        cls.addClassCleanup(cls.server.stop)
        cls.next_urls = cls.server.urls
        cls.held = HeldDownloads()
        cls.addClassCleanup(cls.held.stop)

        cls.root = harness.temporary_folder("downloads-", cls.addClassCleanup)
        cls.home = cls.root / "home"
        cls.home.mkdir()
        cls.folder = cls.home / "Downloads"
        cls.opened = cls.root / "opened.txt"
        cls.bus = session_bus.SessionBus()
        cls.addClassCleanup(cls.bus.stop)
        cls.shown = session_bus.serve_file_manager(cls.bus)

        env = cls.server.app_env(cls.home, DBUS_SESSION_BUS_ADDRESS=cls.bus.address)
        cls.install_recorder(Path(env["XDG_DATA_HOME"]), Path(env["XDG_CONFIG_HOME"]))
        cls.before = files_under(cls.root)
        cls.app = cls.server.start_app(cls.addClassCleanup, "app", env)
        cls.window = harness.find_window(cls.app.pid)

    @classmethod
    def install_recorder(cls, data_home, config_home):
        """The desktop's handler for text files: it writes down what it got."""
        applications = data_home / "applications"
        applications.mkdir(parents=True)
        recorder = cls.root / "recorder.sh"
        recorder.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> {cls.opened}\n')
        recorder.chmod(0o755)
        (applications / "recorder.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Recorder\nMimeType=text/plain;\n"
            f"Exec={recorder} %f\n")
        (config_home / "mimeapps.list").write_text("[Default Applications]\ntext/plain=recorder.desktop\n")

    # ---- helpers -----------------------------------------------------------

    def download(self, case, disposition, body):
        """Has the page fetch an attachment; returns the name of the one new
        file in the download folder, once it is whole."""
        before = set(self.saved())
        self.bodies[case] = (disposition, body)
        self.next_urls.put(f"/file?case={urllib.parse.quote(case)}")
        new = harness.wait_for(f"the file of {case!r}", lambda: self.complete(before, body))
        return new

    def saved(self):
        return sorted(p.name for p in self.folder.iterdir()) if self.folder.exists() else []

    def complete(self, before, body):
        new = [name for name in self.saved() if name not in before]
        if len(new) == 1 and not new[0].startswith(".") and (self.folder / new[0]).read_bytes() == body:
            return new[0]
        return None

    def bar(self, shot):
        """(left, top, width, height) of the bar under the page, or None when
        the page reaches the window's bottom edge."""
        left, top, width, height = harness.geometry(self.window)
        column = left + 3
        bottom = top + height - 1
        if shot.pixel(column, bottom) == PAGE_COLOUR:
            return None
        y = bottom
        while y > top and shot.pixel(column, y) != PAGE_COLOUR:
            y -= 1
        return (left, y + 1, width, bottom - y)

    def newest_accent(self, shot, bar):
        """(x, y, width, height) of the leftmost accent-coloured block in the
        bar: the newest download's progress or its "Open" button."""
        points = sorted(shot.points(bar, ACCENT, 8))
        if not points:
            return None
        block = [points[0]]
        for point in points[1:]:
            if point[0] - block[-1][0] > 3:
                break
            block.append(point)
        xs = [p[0] for p in block]
        ys = [p[1] for p in block]
        return (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)

    def wait_bar(self, name, what, test):
        def check(shot):
            bar = self.bar(shot)
            return test(shot, bar)
        return harness.wait_for_screen(OPTIONS.screenshots, name, what, check)

    def click(self, px, py):
        harness.x("xdotool", "mousemove", str(px), str(py))
        harness.x("xdotool", "click", "1")
        harness.move_pointer_away()

    # ---- the cases, in order: one window for all -----------------------------

    def test_1_the_folder_is_made_and_never_the_home_folder_itself(self):
        name = self.download("plain", 'attachment; filename="report.txt"', b"first report\n")
        self.assertEqual(name, "report.txt")
        self.assertTrue(self.folder.is_dir())
        self.assertEqual(self.folder.stat().st_mode & 0o777, 0o755)
        self.assertEqual([p.name for p in self.home.iterdir() if p.is_file()], [], "nothing in the home folder")

    def test_2_a_taken_name_is_numbered_and_never_overwritten(self):
        self.assertEqual(self.download("again", 'attachment; filename="report.txt"', b"second\n"), "report (1).txt")
        self.assertEqual(self.download("third", 'attachment; filename="report.txt"', b"third\n"), "report (2).txt")
        self.assertEqual((self.folder / "report.txt").read_bytes(), b"first report\n")
        self.assertEqual((self.folder / "report (1).txt").read_bytes(), b"second\n")

    def test_3_hostile_names_write_only_inside_the_folder(self):
        for case, (disposition, expected) in HOSTILE.items():
            with self.subTest(case=case):
                body = f"content of {case}\n".encode()
                name = self.download(case, disposition, body)
                self.assertEqual(name, expected)
                self.assertLessEqual(len(name.encode()), 255)
                self.assertFalse(name.startswith("."))
                self.assertFalse(any(ord(c) < 0x20 or c in "/\\\x7f" for c in name), repr(name))
        outside = {f for f in files_under(self.root) - self.before
                   if not f.startswith("home/Downloads/") and not f.startswith("home/xdg_")}
        self.assertEqual(outside, set(), "files written outside the download folder")

    def test_4_two_downloads_of_one_name_at_once_get_two_files(self):
        first = self.held.add("same.bin", b"1" * 200_000)
        self.next_urls.put(first)
        harness.wait_for("the first partial file", lambda: any(n.startswith(".same.bin.part-") for n in self.saved()))
        self.next_urls.put(first)
        harness.wait_for("both partial files", lambda: len({n.split(".wkdownload")[0] for n in self.saved()
                                                            if n.startswith(".same.bin.part-")}) == 2)
        self.held.finish("same.bin")
        self.held.finish("same.bin")
        harness.wait_for("both files", lambda: {"same.bin", "same (1).bin"} <= set(self.saved()))
        for name in ("same.bin", "same (1).bin"):
            self.assertEqual((self.folder / name).read_bytes(), b"1" * 200_000)

    def test_5_an_interrupted_transfer_leaves_nothing_and_says_so(self):
        url = self.held.add("broken.bin", b"x" * 200_000)
        self.next_urls.put(url)
        harness.wait_for("the partial file", lambda: any(n.startswith(".broken.bin.part-") for n in self.saved()))
        self.wait_bar("downloading", "the bar with a download in progress",
                      lambda shot, bar: bar and self.newest_accent(shot, bar)
                      and self.newest_accent(shot, bar)[3] < 16)  # a thin progress bar, no button
        self.held.cut("broken.bin")
        self.wait_bar("failed", "the failure in the bar",
                      lambda shot, bar: bar and len(shot.points(bar, ERROR, 40)) > 20)
        harness.wait_for("no trace of the broken download",
                         lambda: not [n for n in self.saved() if "broken" in n])

    def test_6_the_bar_opens_shows_and_closes(self):
        url = self.held.add("notes.txt", b"notes\n" * 20_000)
        self.next_urls.put(url)
        harness.wait_for("the partial notes", lambda: any(n.startswith(".notes.txt.part-") for n in self.saved()))
        self.held.finish("notes.txt")
        shot = self.wait_bar("done", "the bar's Open button",
                             lambda shot, bar: bar and (self.newest_accent(shot, bar) or (0, 0, 0, 0))[3] >= 20)
        bar = self.bar(shot)
        open_button = self.newest_accent(shot, bar)
        centre_y = open_button[1] + open_button[3] // 2
        # The bar stays under the page: the page still fills the window above it.
        left, top, width, height = harness.geometry(self.window)
        self.assertGreater(shot.share((left, top, width, bar[1] - top), PAGE_COLOUR), 0.98)

        self.click(open_button[0] + open_button[2] // 2, centre_y)
        harness.wait_for("the desktop's handler", lambda: self.opened.exists() and self.opened.read_text())
        self.assertEqual(self.opened.read_text().split("\n")[0], str(self.folder / "notes.txt"))

        # "Show in folder" sits right after "Open".
        self.click(open_button[0] + open_button[2] + 20, centre_y)
        harness.wait_for("the file manager's call", lambda: self.shown)
        self.assertEqual(self.shown[0], ("ShowItems", ([(self.folder / "notes.txt").as_uri()], "")))

        # The close button is the last thing in the bar, at its right end.
        self.click(left + width - 28, bar[1] + bar[3] // 2)
        self.wait_bar("dismissed", "the page down to the window's bottom edge", lambda shot, bar: bar is None)


if __name__ == "__main__":
    harness.run_tests("app")
