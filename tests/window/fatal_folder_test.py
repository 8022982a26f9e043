"""A data or cache folder that cannot be made or written ends lumora's
start-up as its other fatal errors do: status 1 and one line on standard
error that names the folder and the reason, before the engine starts (so
never one of the engine's own crashes).

Root ignores file modes, so the folders are made unwritable the way that
stops root too: on tmpfs mounts of this test's own mount namespace, read-only
or full. Nothing of it is seen outside this process.
"""

import ctypes
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import OPTIONS  # noqa: E402

IDENTIFIER = "com.lumora.desktop"
MESSAGE = "error while running the application: "  # lumora's words before the shell's reason
CLONE_NEWNS = 0x00020000


def mount_tmpfs(options):
    folder = tempfile.mkdtemp(prefix="fatal-folder-mount-")
    subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", folder], check=True, timeout=harness.WAIT)
    return Path(folder)


def file_in_the_way(env):
    folder = Path(env["XDG_DATA_HOME"]) / IDENTIFIER
    folder.write_text("a file, where the data folder should be\n")
    return folder, "something else is in its way"


def read_only_data(env):
    env["XDG_DATA_HOME"] = str(mount_tmpfs("ro,size=1m"))
    return Path(env["XDG_DATA_HOME"]) / IDENTIFIER, "Read-only file system"


def read_only_cache(env):
    env["XDG_CACHE_HOME"] = str(mount_tmpfs("ro,size=1m"))
    return Path(env["XDG_CACHE_HOME"]) / IDENTIFIER, "Read-only file system"


def data_folder_gone_read_only(env):
    mount = mount_tmpfs("size=1m")
    (mount / IDENTIFIER).mkdir(mode=0o700)
    subprocess.run(["mount", "-o", "remount,ro", str(mount)], check=True, timeout=harness.WAIT)
    env["XDG_DATA_HOME"] = str(mount)
    return mount / IDENTIFIER, "Read-only file system"


def full_cache(env):
    mount = mount_tmpfs("size=64k")
    (mount / IDENTIFIER).mkdir(mode=0o700)
    try:
        (mount / "filler").write_bytes(b"\0" * (1 << 20))
    except OSError:
        pass  # full, as wanted
    env["XDG_CACHE_HOME"] = str(mount)
    return mount / IDENTIFIER, "No space left on device"


# (name, what makes the folder unusable and says which and why)
CASES = [
    ("a file where the data folder goes", file_in_the_way),
    ("the data folder's place is read-only", read_only_data),
    ("the cache folder's place is read-only", read_only_cache),
    ("the data folder is there but read-only", data_folder_gone_read_only),
    ("the cache folder's disk is full", full_cache),
]


class FatalFolder(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Before any thread starts: a mount namespace needs a process whose
        # threads share nothing of its file system state.
        libc = ctypes.CDLL(None, use_errno=True)
        if libc.unshare(CLONE_NEWNS) != 0:
            raise SystemExit(f"cannot make a mount namespace: {os.strerror(ctypes.get_errno())} (needs root)")
        subprocess.run(["mount", "--make-rprivate", "/"], check=True, timeout=harness.WAIT)

    def test_cases(self):
        for n, (name, spoil) in enumerate(CASES):
            with self.subTest(name):
                env = harness.program_env(harness.temporary_folder("fatal-folder-", self.addCleanup))
                folder, reason = spoil(env)
                lumora = harness.start_app(self.addCleanup, n, env=env, started=None, program=OPTIONS.lumora)
                status = lumora.wait_exit(30)
                stderr = lumora.stderr()
                lines = [line for line in stderr.splitlines() if line.strip()]
                self.assertEqual(status, 1, stderr)
                # Ours is the last word; a library may have warned before it
                # (Mesa does, of its shader cache in the same cache folder).
                ours = [line for line in lines if line.startswith(MESSAGE)]
                self.assertEqual(ours, lines[-1:], stderr)
                self.assertIn(str(folder), ours[0])
                self.assertTrue(ours[0].endswith(reason), ours[0])
                for crash in ("readPIDFromPeer", "CRITICAL", "ERROR", "Segmentation"):
                    self.assertNotIn(crash, stderr)
                self.assertEqual(lumora.lines(), [], "nothing on standard output")


if __name__ == "__main__":
    harness.run_tests("lumora")
