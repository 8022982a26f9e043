"""Waits with a deadline: nothing waits on a program's goodwill."""

import time

WAIT = 10.0  # seconds: the longest a single wait takes unless its caller says otherwise


class Failure(AssertionError):
    """Something the program under test should have done and did not."""


def wait_for(what, probe, timeout=WAIT, interval=0.1):
    """Calls `probe` until it returns something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Failure(f"waited {timeout:.0f} s for {what}")
        time.sleep(interval)
