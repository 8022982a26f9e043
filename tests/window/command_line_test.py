"""The lumora binary's command line: --help (or -h) and --version answer on
standard output and end with status 0 within a second, having opened no
window, checked no site and touched no session bus, so a running instance is
not brought forward; any other argument is named on standard error and the
program starts as before, a second start still bringing the first forward.

The program's checks of the site go through a proxy on loopback
(HTTPS_PROXY) that records each connection and refuses it. Where the
program must not touch the session bus at all, the bus it is given is a
socket that only records who connects.
"""

import json
import socketserver
import sys
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
import session_bus  # noqa: E402
from harness import OPTIONS  # noqa: E402
from single_instance_test import active_window, cover, viewable  # noqa: E402

ANSWER_TIME = 1.0  # seconds: an answer, not a start


class Recorder:
    """A server that counts the connections it gets and closes each at once:
    as a proxy, every check of the site fails at once. `server` is
    socketserver's TCPServer or UnixStreamServer."""

    def __init__(self, server, address):
        self.connections = 0
        recorder = self

        class Count(socketserver.BaseRequestHandler):
            def handle(self):
                recorder.connections += 1

        self._server = server(address, Count)
        self.address = self._server.server_address
        threading.Thread(target=self._server.serve_forever, daemon=True).start()

    def stop(self):
        self._server.shutdown()
        self._server.server_close()


class CommandLine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        config = json.loads(OPTIONS.config.read_text())
        cls.version = f"{config['productName']} {config['version']}"
        cls.identifier = config["identifier"]
        cls.proxy = Recorder(socketserver.TCPServer, ("127.0.0.1", 0))
        cls.addClassCleanup(cls.proxy.stop)

    def setUp(self):
        self.home = harness.temporary_folder("command-line-", self.addCleanup)
        self.proxy.connections = 0

    def env(self, **extra):
        return harness.program_env(self.home, HTTPS_PROXY=f"http://127.0.0.1:{self.proxy.address[1]}", **extra)

    def start(self, name, arguments, env):
        return harness.start_app(self.addCleanup, name, env=env, started=None, program=OPTIONS.lumora,
                                 arguments=arguments)

    def expected_usage(self, env):
        data = Path(env["XDG_DATA_HOME"]) / self.identifier
        cache = Path(env["XDG_CACHE_HOME"]) / self.identifier
        return ["Usage: lumora [--help | --version]", "LUMORA: Lumora desktop client.",
                "  -h, --help     show this help and exit", "      --version  show the version and exit",
                f"  {data}", f"  {cache}"]

    def test_informational_options_answer_and_start_nothing(self):
        bus = Recorder(socketserver.UnixStreamServer, str(self.home / "bus"))
        self.addCleanup(bus.stop)
        with_bus = self.env(DBUS_SESSION_BUS_ADDRESS=f"unix:path={self.home / 'bus'}")
        without_display = {k: v for k, v in with_bus.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        # (name, arguments, environment, whether the answer is the usage)
        cases = [
            ("help", ["--help"], with_bus, True),
            ("h", ["-h"], with_bus, True),
            ("version", ["--version"], with_bus, False),
            ("version-without-a-display", ["--version"], without_display, False),
        ]
        for name, arguments, env, usage in cases:
            with self.subTest(name):
                began = time.monotonic()
                program = self.start(name, arguments, env)
                status = program.wait_exit(harness.WAIT)
                took = time.monotonic() - began
                program.kill()  # and read the rest of standard output
                self.assertEqual(status, 0, program.stderr())
                self.assertLess(took, ANSWER_TIME)
                self.assertEqual(program.stderr(), "")
                lines = program.lines()
                if usage:
                    for line in self.expected_usage(env):
                        self.assertIn(line, lines)
                    self.assertEqual(lines[0], "Usage: lumora [--help | --version]")
                else:
                    self.assertEqual(lines, [self.version])
                self.assertEqual(self.proxy.connections, 0, "the site was checked")
                self.assertEqual(bus.connections, 0, "the session bus was touched")

    def test_other_arguments_are_named_and_the_program_starts_as_before(self):
        bus = session_bus.SessionBus()
        self.addCleanup(bus.stop)
        env = self.env(DBUS_SESSION_BUS_ADDRESS=bus.address)
        named = 'lumora: ignoring the argument "--bogus": the only options are --help and --version'

        first = self.start("first", ["--bogus"], env)
        window = harness.find_window(first.pid, 30)
        harness.wait_for("the first check of the site", lambda: self.proxy.connections >= 1)
        self.assertEqual([line for line in first.stderr().splitlines() if "--bogus" in line], [named])
        self.assertEqual(first.lines(), [])

        uncover = cover(window)
        self.addCleanup(uncover)
        version = self.start("version-beside-the-first", ["--version"], env)
        self.assertEqual(version.wait_exit(), 0, version.stderr())
        version.kill()
        self.assertEqual(version.lines(), [self.version])
        # A start that reached the bus would have asked the first to show
        # itself by now; the cover keeps the focus instead.
        time.sleep(1.0)
        self.assertNotEqual(active_window(), window, "--version brought the running window forward")

        second = self.start("second", ["--bogus"], env)
        self.assertEqual(second.wait_exit(20), 0, second.stderr())
        self.assertEqual([line for line in second.stderr().splitlines() if "--bogus" in line], [named])
        harness.wait_for("the first window to be shown and focused",
                         lambda: viewable(window) and active_window() == window)
        self.assertTrue(first.running())


if __name__ == "__main__":
    harness.run_tests("lumora", "config")
