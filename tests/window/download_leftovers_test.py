"""Downloads leave nothing behind, in real windows: a program killed during a
slow download leaves its hidden partial files, and the next start removes
them (and nothing else); a second instance, which runs when there is no
session bus, leaves alone the files the first one is still writing;
closing the window during a download ends the program at once and takes
the partial files with it; a download folder that is full or cannot be
written gives a failure in the bar that says why, and no file.

The test moves itself into a mount namespace of its own, where small tmpfs
folders stand for a full disk and for a read-only one. The page is the
downloads test's: it fetches what the loopback server names next.
"""

import ctypes
import os
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
import session_bus  # noqa: E402
from downloads_test import ERROR, FetchingPage, HeldDownloads  # noqa: E402
from keyboard_a11y_test import AccessibilityBus  # noqa: E402
from harness import OPTIONS  # noqa: E402

CLONE_NEWNS = 0x00020000
NO_BUS = "disabled:"  # no session bus, so no single instance either
QUIET = 2.0  # seconds in which a wrong removal would have happened


def enter_private_mounts():
    """A mount namespace of the test's own: what it mounts, only its own
    programs see, and it all goes when the test ends."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNS) != 0:
        raise SystemExit(f"cannot make a mount namespace: {os.strerror(ctypes.get_errno())} (needs root)")
    subprocess.run(["mount", "--make-rprivate", "/"], check=True, timeout=harness.WAIT)


def mount_tmpfs(folder, options):
    folder.mkdir(parents=True, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", str(folder)], check=True, timeout=harness.WAIT)


def hidden(folder):
    return sorted(p.name for p in folder.iterdir() if p.name.startswith(".")) if folder.exists() else []


def texts_of(bus, node, depth=0, found=None):
    """The names of every accessible under `node`: a label's is its text."""
    found = [] if found is None else found
    if depth > 40 or len(found) > 2000:
        return found
    name = bus.name(node)
    if name:
        found.append(name)
    for child in bus.children(node):
        texts_of(bus, child, depth + 1, found)
    return found


class DownloadLeftovers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        enter_private_mounts()
        cls.urls = {}
        cls.server = FetchingPage()
        cls.addClassCleanup(cls.server.stop)
        cls.held = HeldDownloads()
        cls.addClassCleanup(cls.held.stop)
        cls.root = harness.temporary_folder("download-leftovers-", cls.addClassCleanup)
        cls.bus = session_bus.SessionBus()
        cls.addClassCleanup(cls.bus.stop)

    def start(self, home, run, bus=None):
        """The test application on the page, for the user whose home is
        `home`; `bus` is its session bus (the test's own unless given)."""
        self.urls[run] = self.server.fresh_urls()
        return self.server.start_app(self.addCleanup, run,
                                     self.server.app_env(home, DBUS_SESSION_BUS_ADDRESS=bus or self.bus.address))

    def download(self, run, name, size=300_000):
        """Has the page of `run` fetch a held download of `name`; returns
        once both of its partial files are there."""
        folder = self.root / run / "Downloads"
        self.urls[run].put(self.held.add(name, b"d" * size))
        harness.wait_for(f"the partial files of {name}", lambda: len(
            [n for n in hidden(folder) if n.startswith(f".{name}.part-")]) == 2)

    def failure_in_bar(self, app, run, what):
        """The bar's failure, on screen and as its text, once it shows."""
        window = harness.find_window(app.pid)
        left, top, width, height = harness.geometry(window)
        bottom = (left, top + height - 60, width, 60)
        harness.wait_for_screen(OPTIONS.screenshots, run, f"the failure in the bar ({what})",
                                lambda shot: len(shot.points(bottom, ERROR, 40)) > 20)
        # AT-SPI as the programs on the test's own session bus find it: the
        # one the display's bus starts may sit in another network namespace.
        bus = AccessibilityBus(self.bus.connection)
        node = harness.wait_for("the program on the accessibility bus", lambda: bus.application_of(app.pid))
        return harness.wait_for("the failure's text", lambda: next(
            (t for t in texts_of(bus, node) if t.startswith("Failed: ")), None))

    # ---- the cases -----------------------------------------------------------

    def test_a_killed_download_is_cleared_at_the_next_start(self):
        home = self.root / "killed"
        folder = home / "Downloads"
        app = self.start(home, "killed")
        self.download("killed", "slow.bin")
        app.kill()
        left = hidden(folder)
        self.assertEqual(len(left), 2, f"a kill leaves the partial files: {left}")
        decoys = ["movie.mkv.part", ".movie.mkv.part", ".settings", "slow.bin.part-abcdef", ".x.part-abc"]
        for name in decoys:
            (folder / name).write_text("not the shell's")

        self.start(home, "killed-again")
        harness.wait_for("the leftovers removed", lambda: not [n for n in hidden(folder) if n in left])
        self.assertEqual(sorted(p.name for p in folder.iterdir()), sorted(decoys), "other files stay")

    def test_b_a_second_instance_leaves_the_first_ones_download_alone(self):
        home = self.root / "two"
        folder = home / "Downloads"
        first = self.start(home, "two", bus=NO_BUS)
        self.download("two", "first.bin")
        writing = hidden(folder)
        second = self.start(home, "two-second", bus=NO_BUS)
        time.sleep(QUIET)
        self.assertTrue(second.running() and first.running(), "two instances, without a session bus")
        self.assertEqual(hidden(folder), writing, "what the first instance writes stays")
        self.held.finish("first.bin")
        harness.wait_for("the first one's file", lambda: (folder / "first.bin").exists() and not hidden(folder))
        self.assertEqual((folder / "first.bin").stat().st_size, 300_000)

    def test_c_closing_the_window_ends_the_download_and_its_files(self):
        home = self.root / "closed"
        folder = home / "Downloads"
        app = self.start(home, "closed")
        self.download("closed", "closing.bin")
        window = harness.find_window(app.pid)
        # Through the window manager, as the user closes it.
        harness.x("xdotool", "windowactivate", "--sync", window, "key", "alt+F4")
        app.wait_exit()
        self.assertEqual(hidden(folder), [], "no partial file outlives the program")
        self.assertEqual(list(folder.iterdir()), [])

    def download_into(self, run, mount_options, name, size):
        """A whole download of `name` into a download folder that is a tmpfs
        mounted with `mount_options`; returns the folder and the failure's
        text in the bar."""
        folder = self.root / run / "Downloads"
        mount_tmpfs(folder, mount_options)
        self.addCleanup(subprocess.run, ["umount", "-l", str(folder)], timeout=harness.WAIT)
        app = self.start(self.root / run, run)
        url = self.held.add(name, b"b" * size)
        self.held.finish(name)
        self.urls[run].put(url)
        return folder, self.failure_in_bar(app, run, mount_options)

    def test_d_a_full_disk_says_so_and_leaves_nothing(self):
        folder, reason = self.download_into("full", "size=256k,mode=0755", "big.bin", 2_000_000)
        self.assertIn("No space left on device", reason)
        harness.wait_for("an empty folder", lambda: not list(folder.iterdir()))

    def test_e_a_folder_that_cannot_be_written_says_so_and_leaves_nothing(self):
        folder, reason = self.download_into("read-only", "ro,size=64k,mode=0755", "report.txt", 10_000)
        self.assertIn("Read-only file system", reason)
        self.assertIn(str(folder), reason)
        self.assertEqual(list(folder.iterdir()), [])

if __name__ == "__main__":
    harness.run_tests("app")
