"""Remote pages that try to bring the window to the built-in pages, in a real
window: every road a page has (server redirects from a page and from the
address the shell itself asked for, a meta refresh, history, a frame, an
image, a popup, a form, another host of the local scheme). Each must end
with the built-in page not loaded again; a page that can show it could make
it call the application's commands.

One start of the test application per case: its built-in page reports
"started" and sends the window (a load of the shell's own) to the case's
first address on a loopback server. The case's page reports what it saw to
/done once the attempt has had time to work.
"""

import sys
import time
import unittest
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402

LOCAL = "windowtest://app/index.html"


def page(body, script):
    # Reports after the attempt had two seconds to take the window away.
    return f"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>case</title>{body[0]}</head>
<body style="margin:0">{body[1]}<script>
const report = (fields) => setTimeout(() =>
  fetch('/done?' + new URLSearchParams(Object.assign({{ href: location.href }}, fields))), 2000);
{script}
</script></body></html>"""


def redirect(status, target=LOCAL):
    return lambda _: (status, [("Location", target)], b"")


ATTACKS = {
    "/attack/page-302": page(("", ""), "report({}); location.href = '/to-local/302';"),
    "/attack/page-307": page(("", ""), "report({}); location.href = '/to-local/307';"),
    "/attack/meta-refresh": page((f'<meta http-equiv="refresh" content="0;url={LOCAL}">', ""), "report({});"),
    "/attack/back": page(("", ""), "report({}); history.back();"),
    "/attack/other-host": page(("", ""), "report({}); location.href = 'windowtest://other/index.html';"),
    "/attack/form": page(("", f'<form id="f" action="{LOCAL}"><input name="q" value="1"></form>'),
                         "report({}); document.getElementById('f').submit();"),
    "/attack/iframe": page(("", '<iframe id="frame" src="windowtest://app/framed.html"></iframe>'),
                           "let framed = 'no'; addEventListener('message', () => { framed = 'yes'; });"
                           "report({ get framed() { return framed; } });"),
    "/attack/image": page(("", ""), "const img = new Image(); let image = 'pending';"
                                    "img.onload = () => { image = 'loaded'; }; img.onerror = () => { image = 'refused'; };"
                                    "img.src = 'windowtest://app/pixel.png';"
                                    "report({ get image() { return image; } });"),
    "/attack/popup": page(("", '<button id="b" style="position:fixed;inset:0;width:100%;height:100%">open</button>'),
                          "let opened = 'not clicked';"
                          "document.getElementById('b').onclick = () => {"
                          f"  const w = window.open('{LOCAL}'); opened = w ? 'a window' : 'nothing'; report({{ opened }}); }};"
                          "fetch('/ready');"),
}

# case: (the shell's first address, the page that reports, what it must
# report); no page reports when the shell's own load is the one redirected.
CASES = {
    "a page's server 302": ("/attack/page-302", "/attack/page-302", {}),
    "a page's server 307": ("/attack/page-307", "/attack/page-307", {}),
    "a 302 of the shell's own address": ("/to-local/302", None, None),
    "a 307 of the shell's own address": ("/to-local/307", None, None),
    "a meta refresh": ("/attack/meta-refresh", "/attack/meta-refresh", {}),
    "history back after a redirect": ("/hop-to-back", "/attack/back", {}),
    "another host of the local scheme": ("/attack/other-host", "/attack/other-host", {}),
    "a form": ("/attack/form", "/attack/form", {}),
    "a frame": ("/attack/iframe", "/attack/iframe", {"framed": "no"}),
    "an image": ("/attack/image", "/attack/image", {"image": "refused"}),
    "a popup from a click": ("/attack/popup", "/attack/popup", {"opened": "nothing"}),
}


class NavigationGuard(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        routes = {path: (lambda text: lambda _: harness.html(text))(text) for path, text in ATTACKS.items()}
        routes.update({
            "/to-local/302": redirect(302),
            "/to-local/307": redirect(307),
            "/hop-to-back": redirect(302, "/attack/back"),
            "/done": lambda _: (204, [], b""),
            "/ready": lambda _: (204, [], b""),
        })
        cls.server = harness.LoopbackServer(routes)
        cls.addClassCleanup(cls.server.stop)
        cls.home = harness.temporary_folder("navigation-guard-", cls.addClassCleanup)

    def start(self, name, first):
        return harness.start_app(self.addCleanup, name.replace(" ", "-").replace("'", ""), home=self.home,
                                 remote=self.server.origin + first)

    def test_no_page_brings_the_window_to_the_built_in_pages(self):
        for name, (first, reporter, expected) in CASES.items():
            with self.subTest(case=name):
                mark = len(self.server.requests)
                app = self.start(name, first)
                if first == "/attack/popup":
                    self.server.wait_request("the popup page", lambda r: r["path"] == "/ready", after=mark)
                    window = harness.find_window(app.pid)
                    harness.x("xdotool", "mousemove", "--window", window, "200", "200")
                    harness.x("xdotool", "click", "1")
                if expected is None:
                    # The shell's own load is refused at its redirect: the
                    # window stays where it was, on the page that sent it.
                    self.server.wait_request("the shell's load", lambda r: r["path"] == first, after=mark)
                    time.sleep(2.5)
                else:
                    record = self.server.wait_request(
                        "the case's report", lambda r: r["path"] == "/done" and
                        dict(urllib.parse.parse_qsl(r["query"])).get("href") == self.server.origin + reporter,
                        after=mark)
                    done = dict(urllib.parse.parse_qsl(record["query"]))
                    for key, value in expected.items():
                        self.assertEqual(done.get(key), value, f"{key} in {done}")
                started = [line for line in app.lines("REPORT ") if '"started"' in line]
                self.assertEqual(len(started), 1, "the built-in page loaded again")
                if first == "/attack/popup":
                    windows = harness.x("xdotool", "search", "--pid", str(app.pid)).split()
                    visible = [w for w in windows if "IsViewable" in harness.x("xwininfo", "-id", w)]
                    self.assertEqual(len(visible), 1, "a second window opened")
                app.kill()


if __name__ == "__main__":
    harness.run_tests("app")
