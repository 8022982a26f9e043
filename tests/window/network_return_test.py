"""When the desktop's network monitor reports the network back, a window that
shows a built-in page loads it again at once, so that the page starts over;
a remote page is left alone, the monitor's state at start is no news, and a
flapping link reloads the page at most once every 2 s. That is a policy of
the shell's (reload_local_page_on_network_return, shell/policies.h), which
the test application turns on here; left off, nothing reloads.

The test's own network namespace has loopback alone, where GIO's monitor
reports no network; a default route over loopback makes it report one
(`ip route add default dev lo`), and taking the route away takes it back.
Each load of the test page reports "started".
"""

import json
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402

REMOTE_PAGE = "<!DOCTYPE html><html><head><meta charset='utf-8'><title>remote</title></head><body></body></html>"


def route(action):
    subprocess.run(["ip", "route", action, "default", "dev", "lo"], check=True, timeout=harness.WAIT)


def has_route():
    return "default" in subprocess.run(["ip", "route"], capture_output=True, text=True, timeout=harness.WAIT).stdout


class NetworkReturn(unittest.TestCase):
    def setUp(self):
        if has_route():
            route("del")
        self.addCleanup(lambda: has_route() and route("del"))
        self.home = harness.temporary_folder("network-return-", self.addCleanup)

    def start(self, name, config, policies=("reload_local_page_on_network_return",)):
        return harness.start_app(self.addCleanup, name, home=self.home, config=config, policies=policies)

    @staticmethod
    def loads(program):
        return sum(1 for line in program.lines("REPORT ") if json.loads(line[7:]).get("phase") == "started")

    def test_the_local_page_starts_over_when_the_network_comes_back(self):
        program = self.start("back", {"start": "stay"})
        time.sleep(1)
        self.assertEqual(self.loads(program), 1)
        route("add")
        back = time.monotonic()
        harness.wait_for("the page to load again", lambda: self.loads(program) == 2, timeout=5, interval=0.02)
        self.assertLess(time.monotonic() - back, 1.0, "the page loaded again, but not at once")
        route("del")  # gone: nothing to reload
        time.sleep(2.5)
        self.assertEqual(self.loads(program), 2)

    def test_a_flapping_link_reloads_at_most_once_every_two_seconds(self):
        program = self.start("flapping", {"start": "stay"})
        began = time.monotonic()
        while time.monotonic() - began < 8:
            route("add")
            time.sleep(0.1)
            route("del")
            time.sleep(0.1)
        flapped = time.monotonic() - began
        route("add")  # and back for good: at most one more, 2 s after the last
        time.sleep(2.5)
        reloads = self.loads(program) - 1
        self.assertGreaterEqual(reloads, 2, "the page did not follow the link at all")
        self.assertLessEqual(reloads, int((flapped + 2.5) / 2) + 1, f"{reloads} reloads in {flapped + 2.5:.1f} s")

    def test_with_the_policy_left_off_the_return_reloads_nothing(self):
        program = self.start("left-off", {"start": "stay"}, policies=())
        time.sleep(1)
        route("add")
        time.sleep(2.5)
        self.assertEqual(self.loads(program), 1, "the local page loaded again with its policy off")
        self.assertTrue(program.running())

    def test_the_state_at_start_and_a_remote_page_bring_no_reload(self):
        route("add")  # there is a network before the start: no news
        program = self.start("at-start", {"start": "stay"})
        time.sleep(2)
        self.assertEqual(self.loads(program), 1)
        program.kill()  # one instance at a time

        server = harness.LoopbackServer({"/remote.html": lambda _: harness.html(REMOTE_PAGE)})
        self.addCleanup(server.stop)
        route("del")
        remote = self.start("remote", {"start": "remote", "remote": server.origin + "/remote.html"})
        server.wait_request("the remote page", lambda r: r["path"] == "/remote.html")
        time.sleep(1)
        asked = len(server.requests)
        route("add")
        time.sleep(2)
        self.assertEqual(len(server.requests), asked, "the remote page was loaded again")
        self.assertEqual(self.loads(remote), 1, "the window went back to its built-in page")


if __name__ == "__main__":
    harness.run_tests("app")
