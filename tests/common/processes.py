"""The machine's processes as /proc shows them: who runs under whom, in
which process group, since when; and the web processes of a program."""

import os
import signal
import subprocess
from pathlib import Path
from typing import NamedTuple

WEB_PROCESS = "WebKitWebProces"  # the engine's web process, as the kernel cuts its name


class Process(NamedTuple):
    pid: int
    name: str
    state: str  # "Z" once it has ended and waits for its parent
    parent: int
    group: int
    started: float  # seconds after the machine's boot


def uptime():
    return float(Path("/proc/uptime").read_text().split()[0])


def read(pid):
    """Process `pid`, or None if there is none."""
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    # The name may hold spaces and parentheses; the last ")" ends it.
    fields = stat.rsplit(")", 1)[1].split()
    return Process(int(pid), stat[stat.index("(") + 1:stat.rindex(")")], fields[0], int(fields[1]), int(fields[2]),
                   int(fields[19]) / os.sysconf("SC_CLK_TCK"))


def table():
    """Every process now, by pid."""
    found = (read(entry) for entry in os.listdir("/proc") if entry.isdigit())
    return {process.pid: process for process in found if process}


def running(pid):
    """Whether process `pid` still runs (a zombie has ended)."""
    process = read(pid)
    return process is not None and process.state != "Z"


def started(pid):
    """When process `pid` started, in seconds after the machine's boot."""
    return read(pid).started


def age(pid):
    """Seconds since process `pid` started."""
    return uptime() - started(pid)


def descendants(root, processes=None):
    """The pids of every process below `root`, however deep."""
    processes = processes or table()
    below, todo = [], [root]
    while todo:
        pid = todo.pop()
        children = [child.pid for child in processes.values() if child.parent == pid]
        below += children
        todo += children
    return below


def group(leader):
    """The live (not zombie) processes of the process group that `leader`
    leads: a program, its web and network processes and their sandboxes."""
    return [p.pid for p in table().values() if p.group == leader and p.state != "Z"]


def kill_group(process, timeout):
    """SIGKILL to the process group that `process` (a Popen started in a
    session of its own) leads, then waits up to `timeout` for it to end."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        pass


def web_processes(root, settled=1.5):
    """The engine's web processes under process `root` (through the
    sandbox's own processes in between) that have run for `settled` seconds:
    the engine's UI process aborts when a web process dies while it is still
    being launched, a crash of WebKit's own that no shell can catch."""
    processes = table()
    now = uptime()
    return [pid for pid in descendants(root, processes)
            if processes[pid].name.startswith(WEB_PROCESS) and now - processes[pid].started >= settled]
