"""A program under test, as the window tests and the end-to-end tests start
it: in a process group of its own, its stdout read line by line as it comes,
its stderr in a file, and always killed in the end."""

import json
import subprocess
import threading
import time
from pathlib import Path

from . import processes
from .waits import WAIT, Failure, wait_for


class Program:
    """A program under test, in a process group of its own so that stopping it
    also stops its web processes. Its stdout is read line by line as it comes;
    its stderr goes to `log_path`."""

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
        raise Failure(f"no line starting with {prefix!r} within {timeout:.0f} s; exit status "
                      f"{self.process.poll()}; stdout {self._lines[-5:]}; stderr: {self.stderr()[-800:]}")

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
            raise Failure(f"{error}; exit status {self.process.poll()}; stdout {self.lines()[-5:]}; "
                          f"stderr: {self.stderr()[-800:]}") from None
        if report["phase"] == "error":
            raise Failure(f"the page failed: {report.get('message')}")
        return report

    def stderr(self):
        return self.log_path.read_text(errors="replace") if self.log_path.exists() else ""

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=WAIT):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end within {timeout:.0f} s") from None

    def kill(self):
        """SIGKILL to the program's own process group: no clean shutdown, as
        when the machine loses power or the user kills it."""
        processes.kill_group(self.process, WAIT)
        self._reader.join(timeout=WAIT)
        self.process.stdout.close()
