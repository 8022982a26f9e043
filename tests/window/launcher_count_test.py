"""The unread count on the launcher, in a real window: a site's title that
begins with a count ("(3) Inbox", "[12] Chat") reaches the test's own session
bus as com.canonical.Unity.LauncherEntry.Update for the application's
desktop entry, a title without one clears it, a popup's title never counts,
the built-in page clears it, and the window keeps its declared title.
"""

import json
import queue
import socket
import subprocess
import sys
import threading
import time
import unittest
from pathlib import Path

from gi.repository import Gio  # python3-gi

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
import session_bus  # noqa: E402

APP_URI = "application://org.shelltest.window.desktop"  # the identifier in app/config.json
WINDOW_TITLE = "WINDOW TEST"  # the declared one
QUIET = 1.5  # seconds in which a signal that is not sent would have come

# The page takes its titles from the test, one long poll at a time; a click
# anywhere opens a popup whose title has a count of its own.
PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>(3) Inbox</title></head>
<body style="margin:0;height:100vh;background:#204060">
<button id="open" style="position:fixed;inset:0;width:100%;height:100%;opacity:0"
  onclick="window.open('/popup', 'chat', 'width=400,height=300')">popup</button>
<script>
(async () => {
  for (;;) {
    const command = await fetch('/command').then((r) => r.json(), () => ({}));
    if ('title' in command) document.title = command.title;
    if ('go' in command) location.href = command.go;
  }
})();
</script></body></html>"""

POPUP = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>(5) Popup</title></head>
<body style="background:#604020"></body></html>"""


class LauncherCount(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.commands = queue.Queue()

        def command(_):
            try:
                body = json.dumps(cls.commands.get(timeout=harness.WAIT))
            except queue.Empty:
                body = "{}"
            return 200, [("Content-Type", "application/json")], body.encode()

        cls.server = harness.LoopbackServer({
            "/inbox": lambda _: harness.html(PAGE), "/popup": lambda _: harness.html(POPUP), "/command": command})
        cls.addClassCleanup(cls.server.stop)
        cls.bus = session_bus.SessionBus()
        cls.addClassCleanup(cls.bus.stop)
        cls.updates = []
        cls.changed = threading.Condition()

        def on_update(connection, sender, path, interface, signal, parameters):
            with cls.changed:
                props = parameters.get_child_value(1)
                types = {k: props.lookup_value(k, None).get_type_string() for k in props.unpack()}
                cls.updates.append((parameters.get_type_string(), parameters.unpack(), types))
                cls.changed.notify_all()

        cls.bus.connection.signal_subscribe(None, "com.canonical.Unity.LauncherEntry", "Update", None, None,
                                            Gio.DBusSignalFlags.NONE, on_update)
        cls.home = harness.temporary_folder("launcher-count-", cls.addClassCleanup)
        # The failed load at the end goes back to the local page by the
        # shell's policy for failed loads, which the test app has off unless named.
        cls.app = harness.start_app(cls.addClassCleanup, "app", home=cls.home, remote=cls.server.origin + "/inbox",
                                    policies=("local_page_on_failed_loads",), DBUS_SESSION_BUS_ADDRESS=cls.bus.address)
        cls.window = harness.find_window(cls.app.pid)

    def next_update(self, after, timeout=harness.WAIT):
        """The first Update from index `after` on: (signature, (uri, props), props' value types)."""
        def probe():
            with self.changed:
                return self.updates[after] if len(self.updates) > after else None
        return harness.wait_for(f"launcher update #{after + 1}", probe, timeout)

    def assert_count(self, index, count):
        signature, (uri, props), types = self.next_update(index)
        self.assertEqual(signature, "(sa{sv})")
        self.assertEqual(uri, APP_URI)
        self.assertEqual(types, {"count": "x", "count-visible": "b"})
        if count is None:
            self.assertEqual(props, {"count": 0, "count-visible": False})
        else:
            self.assertEqual(props, {"count": count, "count-visible": True})

    def updates_so_far(self):
        with self.changed:
            return len(self.updates)

    def window_name(self, window):
        return subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True,
                              timeout=harness.WAIT).stdout.strip()

    def test_titles_with_counts_reach_the_launcher_and_others_clear_it(self):
        self.assert_count(0, 3)
        self.assertEqual(self.window_name(self.window), WINDOW_TITLE, "the window keeps its declared title")

        self.commands.put({"title": "Inbox"})
        self.assert_count(1, None)
        self.commands.put({"title": "[12] Chat"})
        self.assert_count(2, 12)
        self.commands.put({"title": "[12] Chat, still"})  # the same count: nothing new to say
        self.commands.put({"title": "(0) Chat"})
        self.assert_count(3, None)
        self.assertEqual(self.window_name(self.window), WINDOW_TITLE)

        # A popup's title has a count of its own, which never reaches the launcher.
        left, top, width, height = harness.geometry(self.window)
        harness.x("xdotool", "mousemove", str(left + width // 2), str(top + height // 2))
        harness.x("xdotool", "click", "1")
        harness.move_pointer_away()

        def popup():
            ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid)],
                                 capture_output=True, text=True, timeout=harness.WAIT).stdout.split()
            return next((w for w in ids if w != self.window and self.window_name(w) == "(5) Popup"), None)
        harness.wait_for("the popup titled '(5) Popup'", popup, timeout=3 * harness.WAIT)
        time.sleep(QUIET)
        self.assertEqual(self.updates_so_far(), 4, "the popup's title did not count")

        # The built-in page clears the count, and the site brings its own back.
        self.commands.put({"title": "(7) Inbox"})
        self.assert_count(4, 7)
        # A load that fails goes back to the built-in page (port 1 would be
        # refused by the engine before any load).
        with socket.socket() as unused:
            unused.bind(("127.0.0.1", 0))
            closed_port = unused.getsockname()[1]
        self.commands.put({"go": f"http://127.0.0.1:{closed_port}/refused"})
        self.assert_count(5, None)
        self.assert_count(6, 3)


if __name__ == "__main__":
    harness.run_tests("app")
