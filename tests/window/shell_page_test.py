"""The window shell in the real engine, on the test application's fixture
pages: the policy served with the built-in pages and what the engine makes
of it, the built-in asset table seen from the page, the bridge's answers,
what the setup step sees, and a remote page in the same window that gets
no bridge at all.

One start of the application: its page gathers every fact and reports it
on stdout, then asks to be navigated to a page of the loopback server,
which reports back over HTTP.
"""

import base64
import hashlib
import json
import re
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import OPTIONS  # noqa: E402

# Paths fetched from the page, and the status each must get. Only the files
# of the frontend folder are there; nothing else is reachable, whatever the
# path looks like.
STATUSES = {
    "page.js": 200,
    "pixel.png": 200,
    "index.html?query=1": 200,
    "missing.html": 404,
    "assets/missing.png": 404,
    "INDEX.HTML": 404,
    "page.js/": 404,
    "../../../../etc/passwd": 404,
    "%2e%2e/%2e%2e/etc/hostname": 404,
    "config.json": 404,
    "main.cpp": 404,
}
# Names the application does not take: the shell must reject each.
UNKNOWN_COMMANDS = ["no_such_command", "Report", "report ", "echo2", ""]
# A name with a NUL in it is not a name the application takes either.
NUL_NAME = "echo\u0000"
BURST = 25

REMOTE_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>remote</title></head><body>
<script>
(function () {
  const facts = {
    href: location.href,
    shell: typeof window.__SHELL__,
    webkit: typeof window.webkit,
    handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.shell),
  };
  let relayAnswered = false;
  document.addEventListener('__shell_reply', () => { relayAnswered = true; });
  // Speak the local pages' event protocol, as a page that knew it would.
  document.dispatchEvent(new CustomEvent('__shell_invoke', {
    detail: JSON.stringify({ id: 1, command: 'report', args: { from: 'remote page' } }) }));
  let direct = 'pending';
  try {
    window.webkit.messageHandlers.shell.postMessage({ command: 'report', args: '{"from":"remote page"}' })
      .then(() => { direct = 'answered'; }, () => { direct = 'rejected'; });
  } catch (error) {
    direct = 'no channel: ' + error.name;
  }
  // Long enough for any answer over the bridge to have come back.
  setTimeout(() => {
    facts.relayAnswered = relayAnswered;
    facts.direct = direct;
    fetch('/facts', { method: 'POST', body: JSON.stringify(facts) }).then(() => {
      // Sending the window to the built-in pages would let them run their
      // commands for us: the shell must refuse the navigation.
      location.href = 'windowtest://app/index.html';
      setTimeout(() => fetch('/still-here'), 1500);
    });
  }, 1000);
})();
</script>
</body></html>
"""


def script_source(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def directives(policy):
    parsed = {}
    for item in policy.split(";"):
        words = item.split()
        if words:
            parsed[words[0]] = words[1:]
    return parsed


class ShellPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.config = json.loads(OPTIONS.config.read_text())
        cls.frontend = OPTIONS.config.parent / cls.config["frontendDir"]
        cls.server = harness.LoopbackServer({
            "/remote.html": lambda _: harness.html(REMOTE_PAGE),
            "/facts": lambda _: (204, [], b""),
            "/still-here": lambda _: (204, [], b""),
            "/x.png": lambda _: (200, [("Content-Type", "image/png")], (cls.frontend / "pixel.png").read_bytes()),
            "/x.js": lambda _: (200, [("Content-Type", "text/javascript")], b"window.remoteScriptRan = true;"),
        })
        cls.addClassCleanup(cls.server.stop)
        page_config = {
            "origin": cls.server.origin,
            "remote": cls.server.origin + "/remote.html",
            "paths": list(STATUSES),
            "unknownCommands": UNKNOWN_COMMANDS + [NUL_NAME],
            "burst": BURST,
        }
        home = harness.temporary_folder("shell-page-", cls.addClassCleanup)
        cls.app = harness.start_app(cls.addClassCleanup, "app", home=home, config=page_config, started=None)

        # One deadline for each step: start-up, the page's script, its checks.
        cls.setup_url = cls.app.wait_line("SETUP_URL ")
        cls.app.wait_report("started")
        report = cls.app.wait_report("checks")
        cls.facts, cls.violations = report["facts"], report["violations"]
        cls.remote = harness.json_facts(
            cls.server.wait_request("the remote page's report", lambda r: r["path"] == "/facts"))

    # ---- the setup step and the page's address ---------------------------

    def test_setup_step_sees_the_local_page(self):
        self.assertEqual(self.setup_url, self.config["package"]["name"] + "://app/index.html")

    def test_page_address_is_the_same_everywhere(self):
        self.assertEqual(self.facts["href"], self.setup_url)
        self.assertEqual(self.facts["pageUrl"], {"resolved": self.setup_url}, "as read from a worker thread")

    # ---- the policy in the engine ------------------------------------------

    def test_inline_style_applies_through_its_nonce(self):
        self.assertEqual(self.facts["noncedColor"], "rgb(1, 2, 3)")

    def test_style_without_the_nonce_is_refused(self):
        self.assertEqual(self.facts["unnoncedColor"], "rgb(7, 8, 9)", "'unsafe-inline' must not admit it")

    def test_scripts(self):
        self.assertTrue(self.facts["hashedInlineRan"], "the page's own inline script, admitted by its hash")
        self.assertFalse(self.facts["unhashedInlineRan"], "an inline script that no hash admits")
        # page.js, a script asset, gathered all of this; so it ran.

    def test_images(self):
        self.assertEqual(self.facts["remoteImage"], "refused")
        self.assertEqual(self.facts["dataImage"], "loaded")
        self.assertEqual(self.facts["ownImage"], "loaded")
        self.assertEqual(self.facts["remoteScript"], "refused")

    def test_refused_resources_are_never_requested(self):
        asked = self.server.paths()
        self.assertIn("/remote.html", asked)  # the server was reachable
        self.assertNotIn("/x.png", asked)
        self.assertNotIn("/x.js", asked)

    def test_refusals_are_reported_as_violations(self):
        blocked = {(v["directive"], v["blocked"].rsplit("/", 1)[-1]) for v in self.violations}
        self.assertIn(("img-src", "x.png"), blocked)
        self.assertTrue({("script-src", "x.js"), ("script-src-elem", "x.js")} & blocked, self.violations)
        self.assertTrue({("script-src", "inline"), ("script-src-elem", "inline")} & blocked, self.violations)
        self.assertTrue({("style-src", "inline"), ("style-src-elem", "inline")} & blocked, self.violations)

    def test_policy_as_served(self):
        configured = directives(self.config["security"]["csp"])
        page_js = (self.frontend / "page.js").read_text()
        inline = re.search(r"<script>(.*?)</script>", (self.frontend / "index.html").read_text(), re.S).group(1)
        nonces = []
        for served in self.facts["served"]:
            self.assertIsNotNone(served["policy"], "a page is served with a policy")
            policy = directives(served["policy"])
            for name, sources in configured.items():
                self.assertLessEqual(set(sources), set(policy[name]), f"{name} keeps its configured sources")
            self.assertIn(script_source(page_js), policy["script-src"])
            self.assertIn(script_source(inline), policy["script-src"])
            self.assertNotIn("'unsafe-inline'", policy["script-src"])
            self.assertNotIn("__SHELL_STYLE_NONCE__", served["body"])
            nonce = re.search(r'<style nonce="([^"]+)"', served["body"]).group(1)
            self.assertIn(f"'nonce-{nonce}'", policy["style-src"])
            self.assertGreaterEqual(len(base64.b64decode(nonce)), 16, "at least 128 random bits")
            nonces.append(nonce)
        self.assertNotEqual(nonces[0], nonces[1], "a fresh nonce for every serve")

    # ---- the asset table ---------------------------------------------------

    def test_statuses_of_paths(self):
        self.assertEqual(self.facts["statuses"], STATUSES)

    # ---- the bridge --------------------------------------------------------

    def test_unknown_commands_are_rejected(self):
        for name in UNKNOWN_COMMANDS:
            with self.subTest(name=name):
                answer = self.facts["unknown"][name]
                self.assertIn("rejected", answer, f"{name!r} was answered {answer}")
                self.assertTrue(answer["rejected"])

    def test_name_with_a_nul_is_not_cut_short(self):
        self.assertIn("rejected", self.facts["unknown"][NUL_NAME])

    def test_calls_in_quick_succession_are_each_answered(self):
        self.assertEqual(self.facts["burst"], [{"resolved": {"n": n}} for n in range(BURST)])

    # ---- a remote page in the same window -----------------------------------

    def test_remote_page_has_no_bridge(self):
        self.assertEqual(self.remote["href"], self.server.origin + "/remote.html")
        self.assertEqual(self.remote["shell"], "undefined")
        self.assertEqual(self.remote["handler"], "undefined")
        self.assertEqual(self.remote["webkit"], "undefined")

    def test_remote_page_cannot_send_the_window_to_the_local_pages(self):
        self.server.wait_request("the remote page, still shown", lambda r: r["path"] == "/still-here")
        started = [line for line in self.app.lines("REPORT ") if '"started"' in line]
        self.assertEqual(len(started), 1, "the local page loaded again")

    def test_remote_page_cannot_reach_the_commands(self):
        self.assertFalse(self.remote["relayAnswered"])
        self.assertTrue(self.remote["direct"].startswith("no channel"), self.remote["direct"])
        self.assertEqual([line for line in self.app.lines("REPORT ") if "remote page" in line], [])


if __name__ == "__main__":
    harness.run_tests("app", "config")
