"""What the real-window tests share: a private network with loopback alone,
programs that are always killed, queries of X windows, screenshots read as
pixels, and a loopback HTTP server that logs every request.

Every wait here has a deadline; nothing waits on a program's goodwill.
"""

import array
import ctypes
import http.server
import json
import os
import signal
import struct
import subprocess
import sys
import threading
import time
import urllib.parse
from pathlib import Path

WAIT = 10.0  # seconds: the longest any single wait may take
CLONE_NEWNET = 0x40000000
PROXY_VARIABLES = {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "ftp_proxy"}


def fail(message):
    raise AssertionError(message)


def wait_for(what, probe, timeout=WAIT, interval=0.1):
    """Calls `probe` until it returns something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            fail(f"waited {timeout:.0f} s for {what}")
        time.sleep(interval)


def require_display():
    """The window tests need an X display; run them under scripts/with-display.sh."""
    if not os.environ.get("DISPLAY"):
        raise SystemExit("DISPLAY is not set: run the window tests under scripts/with-display.sh")
    if not os.environ.get("XDG_RUNTIME_DIR"):
        raise SystemExit("XDG_RUNTIME_DIR is not set: run the window tests under scripts/with-display.sh")


def interfaces(pid="self"):
    """The network interfaces that process `pid` sees."""
    lines = Path(f"/proc/{pid}/net/dev").read_text().splitlines()[2:]
    return sorted(line.split(":", 1)[0].strip() for line in lines)


def enter_private_network():
    """Moves this process, and so every program it starts afterwards, into a
    network namespace of its own with only loopback up. Lumora resolves its
    live site's host on start; in here that can reach nothing but 127.0.0.1,
    and neither can anything else a test starts. X still works through its
    socket file in /tmp/.X11-unix."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNET) != 0:
        raise SystemExit(f"cannot make a network namespace: {os.strerror(ctypes.get_errno())} (needs root)")
    ip = next(p for p in ("/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip") if os.path.exists(p))
    subprocess.run([ip, "link", "set", "lo", "up"], check=True, timeout=WAIT)
    if interfaces() != ["lo"]:
        raise SystemExit(f"the private network has more than loopback: {interfaces()}")


def program_env(home, **extra):
    """The environment for a program under test: the caller's, without proxy
    settings, with data, cache and configuration folders under `home`."""
    env = {k: v for k, v in os.environ.items() if k.lower() not in PROXY_VARIABLES}
    for name in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
        folder = Path(home) / name.lower()
        folder.mkdir(parents=True, exist_ok=True)
        env[name] = str(folder)
    env.update({k: str(v) for k, v in extra.items()})
    return env


class Program:
    """A program under test, in a process group of its own so that stopping it
    also stops its web processes. Its stdout is read line by line as it comes;
    its stderr goes to a file beside the screenshots."""

    def __init__(self, argv, env, log_path):
        self.log_path = Path(log_path)
        self._lines = []
        self._changed = threading.Condition()
        with open(self.log_path, "wb") as stderr:
            self.process = subprocess.Popen(
                [str(a) for a in argv], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                stderr=stderr, start_new_session=True)
        self.pid = self.process.pid
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for raw in self.process.stdout:
            with self._changed:
                self._lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self._changed.notify_all()

    def lines(self, prefix=""):
        with self._changed:
            return [line for line in self._lines if line.startswith(prefix)]

    def wait_line(self, prefix, timeout=WAIT):
        """The first stdout line that starts with `prefix`, without it."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for line in self._lines:
                    if line.startswith(prefix):
                        return line[len(prefix):]
                left = deadline - time.monotonic()
                if left <= 0 or (self.process.poll() is not None and not self._reader.is_alive()):
                    break
                self._changed.wait(min(left, 0.2))
        fail(f"no line starting with {prefix!r} within {timeout:.0f} s; "
             f"exit status {self.process.poll()}; stdout {self._lines[-5:]}; stderr: {self.stderr()[-800:]}")

    def wait_report(self, phase, timeout=WAIT):
        """The page's report of `phase` (a "REPORT {json}" line whose phase
        it names); a report of phase "error" fails at once."""
        def probe():
            for line in self.lines("REPORT "):
                report = json.loads(line[len("REPORT "):])
                if isinstance(report, dict) and report.get("phase") in (phase, "error"):
                    return report
            return None
        try:
            report = wait_for(f"the page's {phase!r} report", probe, timeout)
        except AssertionError as error:
            fail(f"{error}; exit status {self.process.poll()}; stdout {self.lines()[-5:]}; "
                 f"stderr: {self.stderr()[-800:]}")
        if report["phase"] == "error":
            fail(f"the page failed: {report.get('message')}")
        return report

    def stderr(self):
        return self.log_path.read_text(errors="replace") if self.log_path.exists() else ""

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=WAIT):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            fail(f"the program did not end within {timeout:.0f} s")

    def kill(self):
        """SIGKILL to the program's own process group: no clean shutdown, as
        when the machine loses power or the user kills it."""
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        try:
            self.process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            pass
        self._reader.join(timeout=WAIT)
        self.process.stdout.close()


# ---- X -----------------------------------------------------------------

def x(*argv):
    return subprocess.run(list(argv), check=True, capture_output=True, text=True, timeout=WAIT).stdout


def find_window(pid, timeout=WAIT):
    """The visible top-level window of process `pid` (by _NET_WM_PID)."""
    def probe():
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                                capture_output=True, text=True, timeout=WAIT)
        ids = result.stdout.split()
        return ids[0] if len(ids) == 1 else None
    return wait_for(f"one visible window of process {pid}", probe, timeout)


def geometry(window):
    """(x, y, width, height) of the window's client area on the screen."""
    info = x("xwininfo", "-id", window)
    def field(name):
        return int(info.split(name + ":", 1)[1].split()[0])
    return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))


def screen_size():
    info = x("xwininfo", "-root")
    return (int(info.split("Width:", 1)[1].split()[0]), int(info.split("Height:", 1)[1].split()[0]))


def prop(window, name, form=None):
    """The value text of one property, as xprop prints it after '='."""
    argv = ["xprop", "-id", window]
    if form:
        argv += ["-notype", "-f", name, form, "=$0+"]
    out = x(*argv, name)
    if "=" not in out and ":" not in out:
        fail(f"window {window} has no {name}: {out!r}")
    return out.split("=", 1)[1].strip() if "=" in out else out.split(":", 1)[1].strip()


def wait_size(window, size, timeout=WAIT):
    """Waits until the client area has `size` and has kept it for a moment."""
    seen = []
    def probe():
        seen.append(geometry(window)[2:])
        return len(seen) >= 3 and seen[-1] == seen[-2] == seen[-3] == size
    try:
        wait_for(f"size {size}", probe, timeout, interval=0.15)
    except AssertionError:
        fail(f"the window's size stayed {seen[-1]}, not {size}")


def active_window():
    """The window that has the focus, or None while none has (as after the
    only one is minimized, when xdotool finds no active window at all)."""
    result = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True, timeout=WAIT)
    return result.stdout.strip() if result.returncode == 0 else None


def move_pointer_away():
    """Puts the pointer in a corner so that no hover style changes colours."""
    x("xdotool", "mousemove", "0", "0")


# ---- screenshots ---------------------------------------------------------

def rgb(hex_colour):
    value = int(hex_colour.lstrip("#"), 16)
    return (value >> 16, (value >> 8) & 0xFF, value & 0xFF)


class Shot:
    """A screenshot of the whole screen, read as pixels."""

    def __init__(self, path):
        self.path = Path(path)
        self.width, self.height = struct.unpack(">II", self.path.read_bytes()[16:24])  # the PNG's IHDR
        raw = subprocess.run(["/usr/bin/convert", str(self.path), "-alpha", "opaque", "-depth", "8", "rgba:-"],
                             check=True, capture_output=True, timeout=WAIT).stdout
        if len(raw) != self.width * self.height * 4:
            fail(f"{self.path} decoded to {len(raw)} bytes")
        # One machine word a pixel, so that counting and set-building run in C.
        self._pixels = array.array("I")
        self._pixels.frombytes(raw)
        if sys.byteorder != "little":
            self._pixels.byteswap()

    @staticmethod
    def _word(colour):
        return colour[0] | colour[1] << 8 | colour[2] << 16 | 0xFF << 24

    def pixel(self, px, py):
        word = self._pixels[py * self.width + px]
        return (word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF)

    def _rows(self, rect):
        left, top, width, height = rect
        left, right = max(left, 0), min(left + width, self.width)
        for py in range(max(top, 0), min(top + height, self.height)):
            yield py, left, self._pixels[py * self.width + left:py * self.width + right]

    def count(self, rect, colour):
        """Pixels of exactly `colour` inside `rect` (x, y, width, height)."""
        word = self._word(colour)
        return sum(row.count(word) for _, _, row in self._rows(rect))

    def share(self, rect, colour):
        return self.count(rect, colour) / max(1, rect[2] * rect[3])

    def points(self, rect, colour, tolerance):
        """Where the pixels within `tolerance` per channel of `colour` lie."""
        def near(word):
            return all(abs(((word >> shift) & 0xFF) - c) <= tolerance for shift, c in zip((0, 8, 16), colour))
        found = []
        for py, left, row in self._rows(rect):
            wanted = {word for word in set(row) if near(word)}
            if wanted:
                found += [(left + i, py) for i, word in enumerate(row) if word in wanted]
        return found


def screenshot(folder, name):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    path = folder / f"{name}.png"
    subprocess.run(["import", "-window", "root", f"png:{path}"], check=True, capture_output=True, timeout=WAIT)
    return Shot(path)


def wait_for_screen(folder, name, what, test, timeout=WAIT):
    """Takes screenshots until `test(shot)` holds and returns that one. The
    last screenshot stays in `folder` as NAME.png, to look at on failure."""
    shots = []
    def probe():
        shots.append(screenshot(folder, name))
        return test(shots[-1])
    try:
        wait_for(what, probe, timeout, interval=0.2)
    except AssertionError:
        fail(f"waited {timeout:.0f} s for {what}; last screenshot {shots[-1].path if shots else 'none'}")
    return shots[-1]


# ---- a loopback server ---------------------------------------------------

class LoopbackServer:
    """HTTP on 127.0.0.1 at a free port. `routes` maps a path to a function
    taking the request record and returning (status, headers, body). Every
    request is recorded, routed or not, so a test can tell that something
    was never asked for."""

    def __init__(self, routes):
        self.routes = routes
        self.requests = []
        self._changed = threading.Condition()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _handle(self):
                length = int(self.headers.get("Content-Length") or 0)
                url = urllib.parse.urlsplit(self.path)
                record = {"method": self.command, "path": url.path, "query": url.query,
                          "headers": {k.lower(): v for k, v in self.headers.items()},
                          "body": self.rfile.read(length) if length else b""}
                with server._changed:
                    server.requests.append(record)
                    server._changed.notify_all()
                route = server.routes.get(url.path)
                status, headers, body = route(record) if route else (404, [], b"not here")
                self.send_response(status)
                for name, value in headers:
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(body)

            do_GET = do_POST = do_HEAD = _handle

        self._http = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._http.daemon_threads = True
        self.port = self._http.server_address[1]
        self.origin = f"http://127.0.0.1:{self.port}"
        self._thread = threading.Thread(target=self._http.serve_forever, daemon=True)
        self._thread.start()

    def paths(self):
        with self._changed:
            return [r["path"] for r in self.requests]

    def wait_request(self, what, match, timeout=WAIT, after=0):
        """The first request from index `after` on for which `match` is true."""
        def probe():
            with self._changed:
                return next((r for r in self.requests[after:] if match(r)), None)
        return wait_for(what, probe, timeout)

    def stop(self):
        self._http.shutdown()
        self._http.server_close()


def html(text):
    return 200, [("Content-Type", "text/html; charset=utf-8")], text.encode()


def json_facts(record):
    return json.loads(record["body"].decode())


# ---- running a test module -------------------------------------------------

class Options:
    """The paths CMake passes on the command line, as attributes."""


OPTIONS = Options()


def run_tests(*names):
    """Reads `--screenshots` and the `--NAME PATH` options, checks for a
    display, enters the private network and runs the calling module's
    tests. Leftover arguments go to unittest (e.g. a test's name)."""
    import argparse
    import unittest
    parser = argparse.ArgumentParser()
    parser.add_argument("--screenshots", required=True, type=Path)
    for name in names:
        parser.add_argument(f"--{name}", required=True, type=Path)
    options, rest = parser.parse_known_args()
    for key, value in vars(options).items():
        setattr(OPTIONS, key, value)
    OPTIONS.screenshots.mkdir(parents=True, exist_ok=True)
    require_display()
    enter_private_network()
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2)
