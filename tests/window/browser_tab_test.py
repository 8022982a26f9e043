"""The window as a browser tab, in a real window with real keys and mouse
buttons (xdotool, through the X test extension): reload, back and forward,
zoom and the zoom kept between runs; and the window's recovery when its web
process is killed or a remote page fails to load.

The test application's built-in page reports "started" (with its width in
CSS pixels, which shows its zoom) and then, as a load of the shell's own,
sends the window to a page of a loopback server. That page reports to the
server each time it is shown and each time its width changes, and swallows
every key and button it gets: the keys must work whatever the page does.

  BrowserKeys  one start for the table of keys, a second for the zoom kept
               between runs, a third on the built-in page alone.
  Crashes      a killed web process, and the cap on restarts.
  FailedLoads  loads that fail for the network or TLS, and one that a page stops.
"""

import json
import os
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from common.processes import age, running, started, web_processes  # noqa: E402

SETTLE = 1.5  # seconds in which a key that does nothing would have shown an effect

# Reports each showing (fresh or from the back-forward cache), each change
# of width, every key that reaches it and every mouse button beyond the
# third. With ?next=NAME, a fresh first load goes on to that page by itself,
# so that the history holds two pages of the site after the built-in one.
TAB_PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>tab</title></head>
<body style="margin:0;background:#fff;height:100vh">
<script>
const q = new URLSearchParams(location.search);
// Reports may arrive out of order: `t` orders them, across loads too.
const tell = (what, extra) => fetch('/' + what + '?' + new URLSearchParams(Object.assign(
  { name: q.get('name'), width: innerWidth, t: performance.timeOrigin + performance.now() }, extra || {})),
  { cache: 'no-store' });
addEventListener('pageshow', (event) => {
  tell('shown');
  const fresh = !event.persisted && performance.getEntriesByType('navigation')[0].type === 'navigate';
  if (fresh && q.get('next')) setTimeout(() => { location.href = '/tab?name=' + q.get('next'); }, 200);
});
addEventListener('resize', () => tell('resized'));
const swallow = (event) => { event.preventDefault(); event.stopImmediatePropagation(); };
addEventListener('keydown', (event) => {
  swallow(event);
  if (!['Control', 'Shift', 'Alt', 'Meta'].includes(event.key)) tell('key', { key: event.key });
}, true);
for (const type of ['mousedown', 'mouseup', 'auxclick', 'pointerdown']) {
  addEventListener(type, (event) => { swallow(event); if (event.button > 2) tell('button', { button: event.button }); }, true);
}
addEventListener('wheel', swallow, { capture: true, passive: false });
</script></body></html>"""

STEPS = [0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0]


def key(*keys):
    return ("key", keys)


def button(number):
    return ("button", number)


def ctrl_scroll(wheel_button):
    return ("scroll", wheel_button)


# One table, run in order on one start: each case is a gesture and what it
# must do. ("reload", from_network), ("shown", page), ("nothing",),
# ("zoom", level). The history is [built-in page, a, b] and b is shown at first.
KEY_CASES = [
    ("F5 reloads", key("F5"), ("reload", False)),
    ("Ctrl+R reloads", key("ctrl+r"), ("reload", False)),
    ("Shift+F5 reloads from the network", key("shift+F5"), ("reload", True)),
    ("Ctrl+Shift+R reloads from the network", key("ctrl+shift+r"), ("reload", True)),
    ("Alt+Left goes back", key("alt+Left"), ("shown", "a")),
    ("Alt+Right goes forward", key("alt+Right"), ("shown", "b")),
    ("the mouse's back button goes back", button(8), ("shown", "a")),
    ("the mouse's forward button goes forward", button(9), ("shown", "b")),
    ("Alt+Left back to the first live page", key("alt+Left"), ("shown", "a")),
    ("Alt+Left never goes back into the built-in page", key("alt+Left"), ("nothing",)),
    ("nor does the mouse's back button", button(8), ("nothing",)),
    ("Ctrl+plus zooms in", key("ctrl+plus"), ("zoom", 1.1)),
    ("Ctrl+plus again", key("ctrl+plus"), ("zoom", 1.25)),
    ("Ctrl+minus zooms out", key("ctrl+minus"), ("zoom", 1.1)),
    ("Ctrl+0 resets", key("ctrl+0"), ("zoom", 1.0)),
    ("Ctrl+equal zooms in", key("ctrl+equal"), ("zoom", 1.1)),
    ("Ctrl and the keypad's plus zoom in", key("ctrl+KP_Add"), ("zoom", 1.25)),
    ("Ctrl+scroll up zooms in", ctrl_scroll(4), ("zoom", 1.5)),
    ("Ctrl+scroll down zooms out", ctrl_scroll(5), ("zoom", 1.25)),
    ("Ctrl+minus, four times, down to 0.8", key("ctrl+minus", "ctrl+minus", "ctrl+minus", "ctrl+minus"),
     ("zoom", 0.8)),
    ("Ctrl+plus, twice, back to 100 %", key("ctrl+plus", "ctrl+plus"), ("zoom", 1.0)),
    ("Ctrl+plus once more, the level kept for the next run", key("ctrl+plus"), ("zoom", 1.1)),
]
KEPT_LEVEL = 1.1


def kill_web_processes(app):
    pids = harness.wait_for("the program's web process", lambda: web_processes(app.pid))
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    return pids


def starts(app):
    return [json.loads(line[len("REPORT "):]) for line in app.lines("REPORT ") if '"started"' in line]


def wait_starts(app, count, timeout=30):
    return harness.wait_for(f"{count} starts of the built-in page", lambda: len(starts(app)) >= count and starts(app),
                            timeout)


class Tab:
    """One start of the test application and the loopback server it is sent to."""

    def __init__(self, case, server, home, config, cleanup, policies=()):
        # The shell's policies the case exercises; the app has the others off.
        self.server = server
        self.app = harness.start_app(cleanup, case, home=home, config=config, policies=policies)

    def window(self):
        return harness.find_window(self.app.pid)

    def wait(self, what, path, after, **fields):
        def match(record):
            query = dict(p.split("=", 1) for p in record["query"].split("&") if "=" in p)
            return record["path"] == path and all(query.get(k) == str(v) for k, v in fields.items())
        record = self.server.wait_request(what, match, after=after)
        return dict(p.split("=", 1) for p in record["query"].split("&") if "=" in p)

    def gesture(self, kind, value):
        window = self.window()
        harness.x("xdotool", "windowactivate", "--sync", window)
        if kind == "key":
            for one in value:
                harness.x("xdotool", "key", "--clearmodifiers", one)
                time.sleep(0.2)
            return
        harness.x("xdotool", "mousemove", "--window", window, "400", "300")
        if kind == "button":
            harness.x("xdotool", "click", str(value))
        else:
            harness.x("xdotool", "keydown", "ctrl", "click", str(value), "keyup", "ctrl")

    def kill(self):
        self.app.kill()


def tls_listener(folder):
    """A TLS server on loopback whose certificate no one trusts: a
    self-signed one made for this run."""
    key, cert = Path(folder) / "key.pem", Path(folder) / "cert.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", cert], check=True, capture_output=True, timeout=harness.WAIT)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return listener(lambda connection: context.wrap_socket(connection, server_side=True).close())


def resetting_listener():
    """Accepts each connection and resets it at once, before any answer."""
    def reset(connection):
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        connection.recv(1024)
        connection.close()
    return listener(reset)


def listener(serve):
    sock = socket.socket()
    sock.bind(("127.0.0.1", 0))
    sock.listen(16)

    def loop():
        while True:
            try:
                connection, _ = sock.accept()
            except OSError:
                return
            try:
                serve(connection)
            except (OSError, ssl.SSLError):
                pass
            finally:
                connection.close()
    threading.Thread(target=loop, daemon=True).start()
    return sock


def closed_port():
    sock = socket.socket()
    sock.bind(("127.0.0.1", 0))
    port = sock.getsockname()[1]
    sock.close()  # nothing listens there now: connections are refused
    return port


class BrowserKeys(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = harness.LoopbackServer({
            "/tab": lambda _: harness.html(TAB_PAGE),
            **{path: (lambda _: (204, [], b"")) for path in ("/shown", "/resized", "/key", "/button")},
        })
        cls.addClassCleanup(cls.server.stop)
        cls.home = harness.temporary_folder("browser-keys-", cls.addClassCleanup)
        cls.store = cls.home / "xdg_data_home" / "org.shelltest.window" / "shell-state.ini"

    def start(self, case, **config):
        return Tab(case, self.server, self.home, config, self.addCleanup)

    def settle_width(self, tab, mark):
        """The page's latest width among its reports since `mark`."""
        time.sleep(0.3)
        reports = [dict(p.split("=", 1) for p in r["query"].split("&")) for r in self.server.requests[mark:]
                   if r["path"] in ("/shown", "/resized")]
        return int(max(reports, key=lambda r: float(r["t"]))["width"]) if reports else None

    def expect_width(self, tab, mark, full, level):
        wanted = full / level

        def probe():
            width = self.settle_width(tab, mark)
            return width is not None and abs(width - wanted) <= 2
        try:
            harness.wait_for(f"a width of {wanted:.0f} CSS px (zoom {level})", probe)
        except AssertionError:
            self.fail(f"the page's width is {self.settle_width(tab, mark)} CSS px, not {wanted:.0f} "
                      f"({full} at 100 %, zoom {level})")

    def test_keys_buttons_and_the_zoom_kept_between_runs(self):
        tab = self.start("keys", start="remote", remote=self.server.origin + "/tab?name=a&next=b")
        full = starts(tab.app)[0]["width"]  # the built-in page, at 100 %
        tab.wait("the second page", "/shown", 0, name="b")
        level = 1.0
        for name, (kind, value), expected in KEY_CASES:
            with self.subTest(case=name):
                time.sleep(0.3)  # the last case's reports come in
                mark = len(self.server.requests)
                started = len(starts(tab.app))
                tab.gesture(kind, value)
                if expected[0] == "reload":
                    record = self.server.wait_request("the page's reload", lambda r: r["path"] == "/tab",
                                                      after=mark)
                    from_network = "no-cache" in record["headers"].get("cache-control", "")
                    self.assertEqual(from_network, expected[1], record["headers"])
                    tab.wait("the reloaded page", "/shown", mark)
                elif expected[0] == "shown":
                    tab.wait(f"page {expected[1]}", "/shown", mark, name=expected[1])
                elif expected[0] == "nothing":
                    time.sleep(SETTLE)
                    seen = [r["path"] + "?" + r["query"] for r in self.server.requests[mark:]]
                    self.assertEqual(seen, [], "the key did something")
                    self.assertEqual(len(starts(tab.app)), started, "the built-in page loaded again")
                else:
                    level = expected[1]
                    self.expect_width(tab, mark, full, level)
        # Not one of those keys or buttons reached the page.
        self.assertEqual([r["query"] for r in self.server.requests if r["path"] in ("/key", "/button")], [])
        self.assertIn(f"level={KEPT_LEVEL}", self.store.read_text())
        self.assertEqual(self.store.stat().st_mode & 0o777, 0o600)
        tab.kill()

        # The next run: the site at the kept level, the built-in page at 100 %.
        mark = len(self.server.requests)
        again = self.start("keys-next-run", start="remote", remote=self.server.origin + "/tab?name=c")
        self.assertEqual(starts(again.app)[0]["width"], full, "the built-in page is not at 100 %")
        again.wait("the site's page", "/shown", mark, name="c")
        self.expect_width(again, mark, full, KEPT_LEVEL)

    def test_on_the_built_in_page_reload_starts_its_script_again_at_100_percent(self):
        mark = len(self.server.requests)
        tab = self.start("built-in-page", start="stay")
        full = starts(tab.app)[0]["width"]
        for gesture in (key("ctrl+plus"), key("ctrl+minus"), ctrl_scroll(4), key("alt+Left"), key("F5")):
            tab.gesture(*gesture)
        reports = wait_starts(tab.app, 2)
        self.assertEqual([r["width"] for r in reports], [full, full])
        time.sleep(SETTLE)
        self.assertEqual(len(starts(tab.app)), 2, "more happened than one reload")
        self.assertEqual(self.server.requests[mark:], [], "the built-in page went somewhere")
        tab.gesture(*key("ctrl+r"))
        wait_starts(tab.app, 3)


class Recovery(unittest.TestCase):
    """What Crashes and FailedLoads share: a server whose first visit of each
    failing case is sent to that case's failing address."""

    @classmethod
    def setUpClass(cls):
        cls.folder = harness.temporary_folder("recovery-", cls.addClassCleanup)
        cls.tls = tls_listener(cls.folder)
        cls.addClassCleanup(cls.tls.close)
        cls.reset = resetting_listener()
        cls.addClassCleanup(cls.reset.close)
        cls.visits = {}
        cls.lock = threading.Lock()

        def first_fails(record):
            # The first visit of each case goes to its failing address, the
            # next ones get a page: the start page sends the window here again.
            with cls.lock:
                count = cls.visits[record["query"]] = cls.visits.get(record["query"], 0) + 1
            target = cls.failing.get(record["query"])
            if count == 1 and target:
                return 302, [("Location", target)], b""
            return harness.html(TAB_PAGE)

        cls.failing = {
            "name=refused": f"http://127.0.0.1:{closed_port()}/",
            "name=reset": f"http://127.0.0.1:{cls.reset.getsockname()[1]}/",
            "name=untrusted": f"https://127.0.0.1:{cls.tls.getsockname()[1]}/",
        }
        cls.server = harness.LoopbackServer({
            "/tab": first_fails,
            "/stops": lambda _: harness.html(
                "<script>location.href = '/slow'; setTimeout(() => { window.stop(); "
                "setTimeout(() => fetch('/stopped'), 1000); }, 500);</script>"),
            "/slow": lambda _: (time.sleep(4), harness.html("late"))[1],
            "/goes-back": lambda _: harness.html(
                "<script>fetch('/shown?name=goes-back'); history.back(); "
                "setTimeout(() => fetch('/stayed'), 1500);</script>"),
            **{path: (lambda _: (204, [], b"")) for path in ("/shown", "/resized", "/key", "/button", "/stopped",
                                                             "/stayed")},
        })
        cls.addClassCleanup(cls.server.stop)

    def start(self, case, remote, start="remote", policies=()):
        home = self.folder / case
        return Tab(case, self.server, home, {"start": start, "remote": self.server.origin + remote}, self.addCleanup,
                   policies)


class Crashes(Recovery):
    def test_a_killed_web_process_brings_the_start_page_back(self):
        tab = self.start("killed", "/tab?name=killed", policies=["crash_restarts"])
        tab.wait("the remote page", "/shown", 0, name="killed")
        time.sleep(1.5)  # the page's own process is then old enough to be killed
        mark = len(self.server.requests)
        kill_web_processes(tab.app)
        wait_starts(tab.app, 2)
        # ...which hands the window over again, as at start.
        tab.wait("the remote page again", "/shown", mark, name="killed")
        self.assertTrue(tab.app.running())

    def test_past_three_restarts_a_minute_the_program_ends_with_the_reason(self):
        tab = self.start("restart-cap", "/tab?name=cap", policies=["crash_restarts"])

        def shown():
            return len([r for r in self.server.requests if r["path"] == "/shown" and r["query"].startswith("name=cap&")])
        for crash in range(4):
            # Each crash on the remote page, settled: one crash, one restart.
            harness.wait_for("the remote page", lambda: shown() > crash, timeout=30)
            time.sleep(1.5)
            kill_web_processes(tab.app)
        self.assertEqual(tab.app.wait_exit(timeout=15), 1)
        self.assertIn("the web page's process crashed after 3 restarts within 60 s", tab.app.stderr())
        self.assertEqual(len(starts(tab.app)), 4, "the start page and three restarts")


class LeavingTheBuiltInPage(Recovery):
    def test_its_web_process_ends_once_the_remote_page_is_shown(self):
        tab = self.start("leaving", "/tab?name=leaving")
        # The first web process of the program is the built-in page's.
        built_in = min(harness.wait_for("the built-in page's web process", lambda: web_processes(tab.app.pid, 0)),
                       key=started)
        tab.wait("the remote page", "/shown", 0, name="leaving")
        harness.wait_for("the built-in page's web process to end", lambda: not running(built_in), timeout=10)
        self.assertTrue(tab.app.running())

    def test_a_window_made_ready_shows_the_site_in_the_process_it_started_and_keeps_only_that(self):
        tab = self.start("prepared", "/goes-back", start="prepared-remote", policies=["warm_up_main_view"])
        mark = len(self.server.requests)
        tab.wait("the remote page", "/shown", 0, name="goes-back")
        shown = time.monotonic()
        # The warm-up left no page behind to go back to: the page's own step
        # back goes nowhere.
        self.server.wait_request("the page still there after its history.back()",
                                 lambda r: r["path"] == "/stayed", after=mark)
        processes = web_processes(tab.app.pid, 0)
        self.assertEqual(len(processes), 1, "one web process: no built-in page's, no spare")
        self.assertGreater(age(processes[0]), time.monotonic() - shown + 1.0, "it was started before the hand-over")


class FailedLoads(Recovery):
    def test_a_failed_load_brings_the_start_page_back_and_a_stopped_one_does_not(self):
        cases = {
            "connection refused": ("/tab?name=refused", True),
            "connection reset": ("/tab?name=reset", True),
            "untrusted certificate": ("/tab?name=untrusted", True),
            "a load the page stopped": ("/stops", False),
        }
        for name, (first, falls_back) in cases.items():
            with self.subTest(case=name):
                mark = len(self.server.requests)
                tab = self.start(name.replace(" ", "-"), first, policies=["local_page_on_failed_loads"])
                if falls_back:
                    wait_starts(tab.app, 2)
                    page = first.split("=", 1)[1]
                    tab.wait("the page, on the second hand-over", "/shown", mark, name=page)
                else:
                    self.server.wait_request("the page after its stop", lambda r: r["path"] == "/stopped",
                                             after=mark)
                    self.assertEqual(len(starts(tab.app)), 1, "the start page came back")
                tab.kill()


if __name__ == "__main__":
    harness.run_tests("app")
