"""A cookie database that SQLite cannot use is moved aside, journal files and
all, and a fresh one takes its place, so that a sign-in made afterwards is
kept again: the test application visits a loopback page that sets a
persistent cookie, is killed, and is started again on the same folders,
which must send the cookie back. Nothing is deleted: the damaged files stay
beside the fresh database, byte for byte, under names with the date.
"""

import os
import re
import secrets
import sqlite3
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402

IDENTIFIER = "org.shelltest.window"  # app/config.json
PAGE = b"<!DOCTYPE html><html><head><meta charset='utf-8'><title>site</title></head><body>signed in</body></html>"
ASIDE = re.compile(r"^cookies\.sqlite\.damaged-\d{8}-\d{6}(-\d+)?(-wal|-shm|-journal)?$")


def wrong_header(path):
    path.write_bytes(b"this is no database, whatever its name says\n" * 200)


def damaged_page(path):
    """A real SQLite database whose third page has been written over: the
    header is right, and SQLite finds the damage as it reads."""
    db = sqlite3.connect(path)
    db.execute("PRAGMA page_size=1024")
    db.execute("CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT)")
    db.executemany("INSERT INTO moz_cookies (name, value) VALUES (?, ?)", [(f"n{i}", "v" * 200) for i in range(200)])
    db.commit()
    db.close()
    data = bytearray(path.read_bytes())
    data[2048:2048 + 64] = b"\xa5" * 64
    path.write_bytes(bytes(data))


# (name, how the database is damaged)
CASES = [("a wrong header", wrong_header), ("a damaged page", damaged_page)]


def cookie_names(record):
    header = record["headers"].get("cookie", "")
    return dict(part.strip().split("=", 1) for part in header.split(";") if "=" in part)


class CookieRecovery(unittest.TestCase):
    def start(self, env, name):
        program = harness.start_app(self.addCleanup, name, env=env, started=None)
        program.wait_line("SETUP_URL ", 30)
        return program

    def test_a_damaged_database_is_set_aside_and_the_next_sign_in_is_kept(self):
        for n, (name, damage) in enumerate(CASES):
            with self.subTest(name):
                token = secrets.token_hex(8)
                site = lambda _, token=token: (200, [  # noqa: E731
                    ("Content-Type", "text/html; charset=utf-8"),
                    ("Set-Cookie", f"kept={token}; Max-Age=3600; Path=/; SameSite=Lax")], PAGE)
                server = harness.LoopbackServer({"/site.html": site})
                self.addCleanup(server.stop)
                home = harness.temporary_folder("cookie-recovery-", self.addCleanup)
                env = harness.app_env(home, remote=server.origin + "/site.html")
                store = Path(env["XDG_DATA_HOME"]) / IDENTIFIER
                store.mkdir(mode=0o700)
                database = store / "cookies.sqlite"
                damage(database)
                journals = {"-wal": os.urandom(4096), "-shm": os.urandom(32768)}
                for suffix, content in journals.items():
                    Path(f"{database}{suffix}").write_bytes(content)
                originals = {"": database.read_bytes(), **journals}

                first = self.start(env, f"{n}-first")
                visit = server.wait_request("the first visit", lambda r: r["path"] == "/site.html")
                self.assertEqual(cookie_names(visit), {})
                # Killed only once the cookie is on disk, in the fresh database
                # or its journal.
                harness.wait_for("the cookie in the fresh database", lambda: any(
                    token.encode() in f.read_bytes() for f in store.glob("cookies.sqlite*") if not ASIDE.match(f.name)))
                first.kill()

                aside = sorted(p.name for p in store.iterdir() if ASIDE.match(p.name))
                self.assertEqual(len(aside), 3, f"set aside: {aside}; in the folder: {sorted(os.listdir(store))}")
                base = min(aside, key=len)
                for suffix, content in originals.items():
                    self.assertEqual((store / f"{base}{suffix}").read_bytes(), content, f"{base}{suffix}")

                mark = len(server.requests)
                second = self.start(env, f"{n}-second")
                again = server.wait_request("the visit after the restart", lambda r: r["path"] == "/site.html",
                                            after=mark)
                self.assertEqual(cookie_names(again).get("kept"), token)
                # The fresh database is whole: nothing more is set aside.
                self.assertEqual(sorted(p.name for p in store.iterdir() if ASIDE.match(p.name)), aside)
                second.kill()  # one instance at a time: the next case starts afresh


if __name__ == "__main__":
    harness.run_tests("app")
