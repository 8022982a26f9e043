"""A site's notification on the desktop, in a real window: once the user
allows it (a real click on the page, then on "Allow"), the notification
reaches the notification service on the test's own session bus under the
application's name, desktop entry and icon; the user's click on it brings
the minimized window back and reaches the page as the notification's
"click" event.
"""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
import session_bus  # noqa: E402
from harness import OPTIONS, rgb  # noqa: E402

ACCENT = rgb("#3584e4")  # the theme's suggested action: "Allow"
IDENTIFIER = "org.shelltest.window"  # the test application's, in app/config.json
PRODUCT_NAME = "WINDOW TEST"

PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>notify</title></head>
<body style="margin:0;height:100vh;background:#5a2a6a">
<button id="go" style="position:fixed;inset:0;width:100%;height:100%;opacity:0">notify</button>
<script>
const report = (fields) => fetch('/report?' + new URLSearchParams(fields));
document.getElementById('go').onclick = async () => {
  const permission = await Notification.requestPermission();
  report({ phase: 'permission', permission });
  const notification = new Notification('Meeting at noon', { body: 'Room 4, second floor', tag: 'meeting' });
  notification.onshow = () => report({ phase: 'shown' });
  notification.onclick = () => report({ phase: 'clicked' });
};
report({ phase: 'loaded' });
</script></body></html>"""


class Notifications(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = harness.ReportingPage({"/page": PAGE})
        cls.addClassCleanup(cls.server.stop)
        cls.bus = session_bus.SessionBus()
        cls.addClassCleanup(cls.bus.stop)
        cls.daemon = session_bus.NotificationDaemon(cls.bus)
        home = harness.temporary_folder("notifications-", cls.addClassCleanup)
        cls.app = harness.start_app(cls.addClassCleanup, "app", home=home, remote=cls.server.origin + "/page",
                                    DBUS_SESSION_BUS_ADDRESS=cls.bus.address)
        cls.window = harness.find_window(cls.app.pid)

    def report(self, phase):
        return self.server.wait_report(phase, timeout=20)

    def click(self, px, py):
        harness.x("xdotool", "mousemove", str(px), str(py))
        harness.x("xdotool", "click", "1")
        harness.move_pointer_away()

    def allow_button(self, shot):
        left, top, width, _ = harness.geometry(self.window)
        points = shot.points((left, top, width, 80), ACCENT, 8)
        if len(points) < 100:
            return None
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        return ((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)

    def test_a_granted_sites_notification_reaches_the_desktop_and_its_click_the_page(self):
        self.report("loaded")
        left, top, width, height = harness.geometry(self.window)
        self.click(left + width // 2, top + height * 2 // 3)
        shot = harness.wait_for_screen(OPTIONS.screenshots, "prompt", "the prompt over the page", self.allow_button)
        self.click(*self.allow_button(shot))
        self.assertEqual(self.report("permission")["permission"], "granted")

        shown = harness.wait_for("the notification at the service", self.daemon.shown)[0]
        self.assertEqual((shown["summary"], shown["body"]), ("Meeting at noon", "Room 4, second floor"))
        self.assertEqual(shown["app_name"], PRODUCT_NAME)
        self.assertEqual(shown["hints"].get("desktop-entry"), IDENTIFIER)
        self.assertIn(IDENTIFIER, [shown["icon"], shown["hints"].get("image-path")], shown)
        self.assertIn("default", shown["actions"][::2], "a click on it is an action")
        self.report("shown")

        harness.x("xdotool", "windowminimize", "--sync", self.window)
        self.daemon.click(shown["id"])
        self.report("clicked")
        harness.wait_for("the window back in front", lambda: harness.active_window() == self.window)


if __name__ == "__main__":
    harness.run_tests("app")
