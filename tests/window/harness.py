"""What the real-window tests share: a private network with loopback alone,
one way to start the test application, queries of X windows, screenshots
kept beside the test, a loopback HTTP server that logs every request and
one that serves pages which report what they saw. What the end-to-end tests
need as well (waits, the program under test, the screen as pixels, the X
windows, the processes under a program) is in tests/common/.

Every wait here has a deadline; nothing waits on a program's goodwill.
"""

import ctypes
import http.server
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))  # tests/, for what the end-to-end tests share
from common import display, processes  # noqa: E402,F401  (processes: for the tests)
from common.display import Shot, geometry, rgb, screen_size, x  # noqa: E402,F401  (the tests' own calls)
from common.environment import program_env  # noqa: E402,F401
from common.program import Program  # noqa: E402,F401
from common.waits import WAIT, Failure, wait_for  # noqa: E402,F401

CLONE_NEWNET = 0x40000000


def fail(message):
    raise Failure(message)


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


# ---- the test application ---------------------------------------------

def temporary_folder(prefix, cleanup):
    """A new folder, removed with all it holds by `cleanup` (a test's
    addCleanup or addClassCleanup)."""
    folder = Path(tempfile.mkdtemp(prefix=prefix))
    cleanup(shutil.rmtree, folder, True)
    return folder


def app_env(home, remote=None, config=None, policies=(), **variables):
    """The test application's environment (program_env under `home`, with
    `variables`): its built-in page sends the window on to `remote` once it
    has reported "started", with `config`'s other settings, or stays where
    `config` says; `policies` names the shell's policies it turns on."""
    page = {"start": "remote", "remote": remote, **(config or {})} if remote else config
    if page is not None:
        variables["WINDOW_TEST_PAGE_CONFIG"] = json.dumps(page)
    if policies:
        variables["WINDOW_TEST_POLICIES"] = ",".join(policies)
    return program_env(home, **variables)


def start_app(cleanup, name, env=None, started=30, program=None, arguments=(), **settings):
    """One start of the test application (or of `program`, with
    `arguments`), its stderr in NAME.stderr beside the screenshots, killed by
    `cleanup` (a test's addCleanup or addClassCleanup). The environment is
    `env`, or app_env's of `settings`. Returns once the built-in page has reported "started" within
    `started` seconds (a loaded machine starts slowly), or at once when
    `started` is None."""
    app = Program([program or OPTIONS.app, *arguments], env if env is not None else app_env(**settings),
                  OPTIONS.screenshots / f"{name}.stderr")
    cleanup(app.kill)
    if started:
        app.wait_report("started", timeout=started)
    return app


# ---- X -----------------------------------------------------------------

def find_window(pid, timeout=WAIT):
    """The visible top-level window of process `pid` (by _NET_WM_PID)."""
    return wait_for(f"one visible window of process {pid}", lambda: display.window_of(pid), timeout)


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

def screenshot(folder, name):
    """The whole screen now, kept in `folder` as NAME.png."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    return Shot().save(folder / f"{name}.png")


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


class PageReports:
    """What a page reports to a loopback route, in order: a JSON body, or
    without one the query's fields ("/report?phase=loaded&..."); `route` is
    the route. `answer(report, record)`, called before a report joins, may
    add to it and gives the reply's text."""

    def __init__(self, answer=None):
        self.items = []
        self._answer = answer
        self._changed = threading.Condition()

    def route(self, record):
        report = json_facts(record) if record["body"] else \
            {k: v[0] for k, v in urllib.parse.parse_qs(record["query"]).items()}
        with self._changed:
            reply = self._answer(report, record) if self._answer else None
            self.items.append(report)
            self._changed.notify_all()
        return (200, [("Content-Type", "text/plain")], reply.encode()) if reply is not None else (204, [], b"")

    def __len__(self):
        with self._changed:
            return len(self.items)

    def last(self):
        with self._changed:
            return self.items[-1] if self.items else None

    def clear(self):
        with self._changed:
            self.items.clear()

    def phases(self, after=0):
        with self._changed:
            return [r.get("phase") for r in self.items[after:]]

    def wait(self, phase, after=0, timeout=WAIT, count=1):
        """The `count`-th report of `phase` from index `after` on."""
        def probe():
            with self._changed:
                found = [r for r in self.items[after:] if r.get("phase") == phase]
            return found[count - 1] if len(found) >= count else None
        return wait_for(f"report {count} of phase {phase!r}", probe, timeout)


class ReportingPage(LoopbackServer):
    """A loopback server of test pages that report what they saw: `pages`
    maps a path to its HTML, `routes` adds other routes, and /report keeps
    the pages' reports in `reports` (PageReports, with `answer`)."""

    def __init__(self, pages, routes=None, answer=None):
        self.reports = PageReports(answer)
        page_routes = {path: (lambda text: lambda _: html(text))(text) for path, text in pages.items()}
        super().__init__({**page_routes, **(routes or {}), "/report": self.reports.route})

    def mark(self):
        """Where the next report will stand: an `after` for wait_report."""
        return len(self.reports)

    def clear(self):
        self.reports.clear()

    def phases(self, after=0):
        return self.reports.phases(after)

    def wait_report(self, phase, after=0, count=1, timeout=WAIT):
        """The `count`-th report of `phase` from index `after` on."""
        return self.reports.wait(phase, after, timeout, count)


class RawListener:
    """Raw TCP on 127.0.0.1 at a free port, for servers that hold or cut their
    answers: each connection gets a thread of its own, and `serve(conn,
    head)` once its request's head has come within `timeout` seconds."""

    def __init__(self, timeout=WAIT):
        self._timeout = timeout
        self._listener = socket.create_server(("127.0.0.1", 0))
        self.port = self._listener.getsockname()[1]
        self.origin = f"http://127.0.0.1:{self.port}"
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self._listener.accept()
            except OSError:
                return
            threading.Thread(target=self._read_head, args=(conn,), daemon=True).start()

    def _read_head(self, conn):
        with conn:
            conn.settimeout(self._timeout)
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = conn.recv(4096)
                if not chunk:
                    return
                head += chunk
            self.serve(conn, head)

    def serve(self, conn, head):
        raise NotImplementedError

    def stop(self):
        self._listener.close()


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
