"""A site's persistent cookie outlives the program, even when the program is
killed; a session cookie does not; and what holds it is the user's alone.
The test application goes straight from its page to a loopback page that
sets both, is killed, and is started again on the same data folder.
"""

import json
import os
import stat
import secrets
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import OPTIONS  # noqa: E402

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>site</title></head><body>
<script>fetch('/seen', { method: 'POST', body: JSON.stringify({ cookie: document.cookie }) });</script>
</body></html>
"""


def cookie_names(record):
    header = record["headers"].get("cookie", "")
    return dict(part.strip().split("=", 1) for part in header.split(";") if "=" in part)


class CookiePersistence(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.token = secrets.token_hex(8)
        cls.identifier = json.loads(OPTIONS.config.read_text())["identifier"]
        site = lambda _: (200, [("Content-Type", "text/html; charset=utf-8"),  # noqa: E731
                                ("Set-Cookie", f"kept={cls.token}; Max-Age=3600; Path=/; SameSite=Lax"),
                                ("Set-Cookie", f"dropped={cls.token}; Path=/; SameSite=Lax")], PAGE.encode())
        cls.server = harness.LoopbackServer({"/site.html": site, "/seen": lambda _: (204, [], b"")})
        cls.addClassCleanup(cls.server.stop)
        cls.home = harness.temporary_folder("cookies-", cls.addClassCleanup)
        cls.env = harness.app_env(cls.home, remote=cls.server.origin + "/site.html")
        cls.store = Path(cls.env["XDG_DATA_HOME"]) / cls.identifier
        cls.cache = Path(cls.env["XDG_CACHE_HOME"]) / cls.identifier
        # The usual umask, and a cache folder left open to all by an older
        # version: both must end up private.
        os.umask(0o022)
        cls.cache.mkdir(mode=0o755)

        first = cls.start("first")
        cls.first_visit = cls.server.wait_request("the first visit", lambda r: r["path"] == "/site.html")
        cls.first_seen = harness.json_facts(cls.server.wait_request("the first page", lambda r: r["path"] == "/seen"))
        # Kill only once the cookie is on disk: what is being tested is that
        # it is kept there, not how soon it gets written.
        harness.wait_for("the persistent cookie in the cookie store", cls.stored)
        first.kill()

        mark = len(cls.server.requests)
        cls.start("second")
        cls.second_visit = cls.server.wait_request("the second visit", lambda r: r["path"] == "/site.html",
                                                   after=mark)

    @classmethod
    def start(cls, name):
        """Starts the application and waits, step by step, until its page is
        on its way to the site."""
        program = harness.start_app(cls.addClassCleanup, name, env=cls.env, started=None)
        program.wait_line("SETUP_URL ")
        program.wait_report("started")
        return program

    @classmethod
    def stored(cls):
        """Whether the token is in the store's files (the database or its
        journal); read as bytes, so the test needs no knowledge of the
        store's schema."""
        files = list(cls.store.glob("cookies.sqlite*")) if cls.store.is_dir() else []
        return any(cls.token.encode() in f.read_bytes() for f in files)

    def test_first_visit_starts_without_cookies(self):
        self.assertEqual(cookie_names(self.first_visit), {})
        self.assertEqual(self.first_seen["cookie"], f"kept={self.token}; dropped={self.token}")

    def test_cookies_are_stored_under_the_identifier(self):
        self.assertTrue((self.store / "cookies.sqlite").is_file())

    def test_sign_in_data_is_private(self):
        modes = {path: stat.S_IMODE(path.stat().st_mode)
                 for path in [self.store, self.cache, *self.store.glob("cookies.sqlite*")]}
        for path, mode in modes.items():
            with self.subTest(path=path.name):
                self.assertEqual(mode, 0o700 if path.is_dir() else 0o600, oct(mode))

    def test_persistent_cookie_survives_a_kill(self):
        self.assertEqual(cookie_names(self.second_visit).get("kept"), self.token)

    def test_session_cookie_does_not(self):
        self.assertNotIn("dropped", cookie_names(self.second_visit))


if __name__ == "__main__":
    harness.run_tests("app", "config")
