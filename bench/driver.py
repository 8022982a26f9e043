"""Runs every benchmark and writes the figures to results.json.

  driver.py BUILD_DIR PLAIN_BUILD_DIR [--quick]

Runs inside the network namespace that bench/run.sh makes (loopback only,
/etc/hosts naming the stand-in site, the web view's CA bundle with the test
CA); nothing here reaches beyond it. Every program is started by pid and
stopped by pid; every server and display is stopped before the end.

Both sides of each comparison run alternately within the run, and each pair
swaps which side goes first, so that a machine that grows busier or quieter
over the run weighs on both alike.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

BUILD, PLAIN = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
QUICK = "--quick" in sys.argv[3:]
PKI = os.path.join(BUILD, "pki")
LIVE_HOST = "live.lumora.test"
LIVE_URL = f"https://{LIVE_HOST}/auth/login"
OFFLINE_CARD, LIVE_BG = "161616", "1e5aa0"

LUMORA = os.path.join(BUILD, "lumora/desktop/lumora")
REFERENCE = os.path.join(BUILD, "bench_reference")
# The reference runs with a stand-in for the product's bridge that answers
# "offline" (the first time after 200 ms, about when the product's first,
# cold probe answers; later after 2 ms, about as fast as a refused probe),
# so that the page goes through the product's states: its first frame shows
# "Connecting…", and each attempt shows "Checking connection…" as briefly.
# The bare reference, with no bridge at all, paints the offline panel in its
# first frame; it is shown beside the others for start-up.
# *defaults* is the reference with WebKit's own defaults: compositing on even
# without a GPU, where the shell (and so the reference, configured alike)
# turns it off; it shows what that choice saves.
# For the live site: *direct* is the least window that shows it (the
# reference loading its address, with no page before it), *epiphany* the
# browser a user might take instead (GNOME Web, Debian's epiphany-browser,
# in a private instance on a fresh profile folder of its own each start,
# added by Launch).
# *then* is the reference showing the page and going to the site once it has
# loaded, in the same view, without waiting for any verdict: the product's
# road with nothing of the product's on it.
SIDES = {"lumora": [LUMORA], "reference": [REFERENCE, "--slow-answer", "200,2"], "bare": [REFERENCE],
         "defaults": [REFERENCE, "--slow-answer", "200,2", "--engine-defaults"],
         "direct": [REFERENCE, "--load", LIVE_URL],
         "then": [REFERENCE, "--slow-answer", "200,2", "--then", LIVE_URL],
         "epiphany": ["epiphany", "--private-instance", LIVE_URL]}


def tool(name):
    return os.path.join(BUILD, name)


if QUICK:
    PLAN = dict(paint_pairs=3, idle_pairs=1, idle_defaults=1, idle_s=10, live_pairs=1, live_s=10, site_rounds=2,
                cold_rounds=3, probe_pairs=5, refused=3, silent=1, conc_reps=1, conc_levels=[1, 10, 100, 1000],
                watchdogs=[0, 1, 10], watchdog_s=20, callgrind_warm=2, soak_minutes=3)
else:
    PLAN = dict(paint_pairs=15, idle_pairs=5, idle_defaults=2, idle_s=60, live_pairs=3, live_s=60, site_rounds=9,
                cold_rounds=21, probe_pairs=20, refused=10, silent=5, conc_reps=3, conc_levels=[1, 10, 100, 1000],
                watchdogs=[0, 1, 10, 100], watchdog_s=60, callgrind_warm=10, soak_minutes=30)

results = {"quick": QUICK, "plan": PLAN, "started": time.time(), "machine": {}}


def log(*parts):
    print(time.strftime("%H:%M:%S"), *parts, flush=True)


def clean_env():
    env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower() and k != "REQUEST_METHOD"}
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    return env


# ---- the process tree ------------------------------------------------------

def parent_map():
    parents = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            parents[int(name)] = int(fields[1])
        except (OSError, IndexError, ValueError):
            pass
    return parents


def tree(root):
    """The root and every descendant: the program, its web and network
    processes, the sandbox's own processes and any helper they start."""
    parents = parent_map()
    children = {}
    for pid, ppid in parents.items():
        children.setdefault(ppid, []).append(pid)
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        if pid in parents:
            found.append(pid)
            todo.extend(children.get(pid, []))
    return found


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def pss_kib(pids):
    total, parts = 0, {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                m = re.search(r"^Pss:\s+(\d+) kB", f.read(), re.M)
        except OSError:
            continue
        if m:
            kib = int(m.group(1))
            total += kib
            name = comm(pid)
            parts[name] = parts.get(name, 0) + kib
    return total, parts


def tree_pss(pids):
    """PSS as if the tree were alone on the machine (bench_pss): each
    resident page is shared out among the tree's own mappings of it. The
    kernel's Pss divides a shared page among every process on the machine
    that maps it, so another WebKit program running elsewhere (other
    people's tests on this machine) lowers either side's figure by tens of
    MiB at random."""
    text = subprocess.run([tool("bench_pss")] + [str(p) for p in pids], capture_output=True, text=True).stdout
    data = json.loads(text)
    by_process, by_mapping, whole = {}, {}, {}
    for pid, proc in data["processes"].items():
        by_process[proc["comm"]] = by_process.get(proc["comm"], 0.0) + proc["kib"]
        by_mapping[int(pid)] = (proc["comm"], proc["kib"], proc["maps"])
        # The program's own executable under one name for both sides.
        for name, kib in proc["maps"].items():
            name = "(the executable)" if name in ("lumora", "bench_reference") else name
            whole[name] = whole.get(name, 0.0) + kib
    by_mapping["tree"] = whole
    return data["total_kib"], by_process, by_mapping


def outside_webkit_processes(pids):
    """How many processes outside the tree map WebKit's library: the ones
    that would share, and so lower, the kernel's Pss of the tree."""
    inside = set(pids)
    count = 0
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in inside:
            continue
        try:
            with open(f"/proc/{name}/maps") as f:
                if "libwebkitgtk-6.0" in f.read():
                    count += 1
        except OSError:
            pass
    return count


def memory_snapshot(root):
    pids = tree(root)
    kernel, kernel_parts = pss_kib(pids)
    local, local_parts, by_mapping = tree_pss(pids)
    webs = [v for k, v in by_mapping.items() if k != "tree" and v[0].startswith("WebKitWebProces")]
    largest = max(webs, key=lambda v: v[1]) if webs else (None, 0, {})
    return {"kernel_pss_kib": kernel, "kernel_parts": kernel_parts,
            "pss_kib": local, "parts": local_parts,
            "mappings": {"program": by_mapping.get(root, (None, 0, {}))[2], "web": largest[2],
                         "tree": by_mapping["tree"]},
            "outside_webkit_processes": outside_webkit_processes(pids),
            "processes": sorted(comm(p) for p in pids)}


def thread_runtimes(pids):
    """se.sum_exec_runtime of every thread, in ns, keyed by (pid, tid)."""
    times = {}
    for pid in pids:
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            try:
                with open(f"/proc/{pid}/task/{tid}/sched") as f:
                    m = re.search(r"se\.sum_exec_runtime\s*:\s*([\d.]+)", f.read())
            except OSError:
                continue
            if m:
                times[(pid, int(tid))] = (int(float(m.group(1)) * 1e6), comm(pid))
    return times


def tick_cpu_ns(pids):
    """utime + stime of each process (ended threads included), in ns; only
    10 ms fine, so it serves as a cross-check of the sampled figure."""
    total = 0
    tick = os.sysconf("SC_CLK_TCK")
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += (int(fields[11]) + int(fields[12])) * 1_000_000_000 // tick
        except (OSError, IndexError, ValueError):
            pass
    return total


def sample_cpu(root, seconds, memory_every=5.0):
    """CPU time of the whole tree over `seconds`, from the kernel's precise
    per-thread runtime, sampled every second so that a thread that ends
    takes at most its last second with it, and processes that start later
    (a new web process) are counted from their start."""
    base = thread_runtimes(tree(root))
    last = dict(base)
    ticks0 = {pid: tick_cpu_ns([pid]) for pid in tree(root)}
    start = time.monotonic()
    memory, memory_maps, next_memory = [], [], start + memory_every
    while True:
        left = start + seconds - time.monotonic()
        if left <= 0:
            break
        time.sleep(min(1.0, left))
        last.update(thread_runtimes(tree(root)))
        # The program's heap moves in steps of a window-sized buffer as the
        # renderer takes and returns them; one reading alone can be off by
        # several of them, so the window's median is kept as well.
        if time.monotonic() >= next_memory and time.monotonic() < start + seconds - 0.5:
            total, _, by_mapping = tree_pss(tree(root))
            memory.append(total)
            memory_maps.append({k: round(v) for k, v in by_mapping["tree"].items() if v >= 1})
            next_memory += memory_every
    elapsed = time.monotonic() - start
    pids = tree(root)
    per_name = {}
    total = 0
    for key, (ns, name) in last.items():
        delta = ns - base.get(key, (0, name))[0]
        total += delta
        per_name[name] = per_name.get(name, 0) + delta
    ticks, tick_parts = 0, {}
    for pid in pids:
        delta = tick_cpu_ns([pid]) - ticks0.get(pid, 0)
        ticks += delta
        tick_parts[comm(pid)] = tick_parts.get(comm(pid), 0) + delta / 1e6
    return {"cpu_ns": total, "seconds": elapsed, "pss_samples_kib": memory, "pss_sample_maps": memory_maps,
            "percent": 100.0 * total / 1e9 / elapsed,
            "per_process_ms": {k: v / 1e6 for k, v in per_name.items()},
            "tick_cross_check_percent": 100.0 * ticks / 1e9 / elapsed, "tick_per_process_ms": tick_parts}


def running(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def stop_tree(proc, pids=None):
    """SIGTERM to the program, then SIGKILL to whatever of its tree is left,
    each by its pid."""
    pids = pids or tree(proc.pid)
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        alive = [p for p in pids if running(p)]
        if not alive:
            return
        time.sleep(0.05)
    for p in pids:
        if not running(p):
            continue
        try:
            os.kill(p, signal.SIGKILL)
        except ProcessLookupError:
            pass


# ---- a private display per run --------------------------------------------

class Display:
    """Xvfb, openbox and a session bus of their own, fresh for every run (a
    reused display can keep a stale accessibility-bus address)."""

    def __init__(self):
        n = 150
        while os.path.exists(f"/tmp/.X11-unix/X{n}") or os.path.exists(f"/tmp/.X{n}-lock"):
            n += 1
        self.number = n
        self.runtime = tempfile.mkdtemp(prefix="lumora-bench-runtime.")
        os.chmod(self.runtime, 0o700)
        env = clean_env()
        self.xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        deadline = time.monotonic() + 10
        while not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            if time.monotonic() > deadline:
                raise RuntimeError("Xvfb did not start")
            time.sleep(0.01)
        self.env = dict(env, DISPLAY=f":{n}", XDG_RUNTIME_DIR=self.runtime)
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()
        self.wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   env=self.env)
        subprocess.run([tool("bench_screen"), "wait-wm"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL)

    def close(self):
        for p in (self.wm, self.bus, self.xvfb):
            if p.poll() is None:
                p.terminate()
        for p in (self.wm, self.bus, self.xvfb):
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)


def side_env(display, side):
    """Each side keeps its own home across runs, so that caches are warm in
    every measured run (a warm-up run of each side comes first). The
    reference with WebKit's defaults is the same program, in the same home."""
    home = os.path.join(BUILD, "bench-home", "reference" if side == "defaults" else side)
    env = dict(display.env, HOME=home, XDG_DATA_HOME=f"{home}/.local/share",
               XDG_CACHE_HOME=f"{home}/.cache", XDG_CONFIG_HOME=f"{home}/.config")
    for d in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
        os.makedirs(env[d], exist_ok=True)
    return env


class Launch:
    """One start of a program on a fresh display.

    With `paint`, the program reports its pages' first paints through the
    shell's observation point (SHELL_FIRST_PAINT_FILE; the reference carries
    the same one), and the screen watcher starts only once the first has
    come, so that nothing of ours runs while the program starts. Without,
    the watcher runs from the start."""

    def __init__(self, side, args=(), watch=OFFLINE_CARD, paint=False, paint_log=False, road=False, evict=None):
        self.display = Display()
        self.side = side
        self.watch = watch
        self.paint_file = None
        env = side_env(self.display, side)
        if paint or paint_log:
            self.paint_file = os.path.join(self.display.runtime, "first-paint")
            env["SHELL_FIRST_PAINT_FILE"] = self.paint_file
        self.road_file = os.path.join(self.display.runtime, "road") if road else None
        if road:
            env["SHELL_ROAD_FILE"] = self.road_file
        self.starts = {}  # pid: (name, ms from the start to its exec)
        self.errors = open(os.path.join(BUILD, f"bench-{side}.stderr"), "a")
        self.watcher = None if paint else self._start_watcher()
        argv = SIDES[side] + list(args)
        if side == "epiphany":  # a private instance keeps nothing: a fresh profile each start
            argv.insert(1, f"--profile={tempfile.mkdtemp(prefix='epiphany.', dir=self.display.runtime)}")
        # A cold start: the display, its window manager and the watcher are
        # up first, as a desktop is when its user starts a program.
        self.evicted = evict_from_cache(evict) if evict else None
        self.t0 = time.monotonic_ns()
        # /proc's start times count from boot (CLOCK_BOOTTIME), in ticks.
        self.boot_offset_ns = time.clock_gettime_ns(time.CLOCK_BOOTTIME) - self.t0
        self.proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=self.errors)

    def _start_watcher(self):
        return subprocess.Popen([tool("bench_screen"), "watch", self.watch], stdout=subprocess.PIPE,
                                env=self.display.env, text=True)

    def first_paint(self, timeout=60):
        """Milliseconds from the start to the first page's first frame."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                with open(self.paint_file) as f:
                    line = f.readline()
                if line.endswith("\n"):
                    return (int(line.split()[0]) - self.t0) / 1e6
            except FileNotFoundError:
                pass
            time.sleep(0.005)
        raise RuntimeError(f"{self.side}: no first paint reported")

    def paints(self):
        """Each page's first paint so far: (ms from the start, address)."""
        try:
            with open(self.paint_file) as f:
                return [((int(t) - self.t0) / 1e6, address) for t, address in
                        (line.split(" ", 1) for line in f.read().splitlines() if " " in line)]
        except (FileNotFoundError, TypeError):
            return []

    def road(self):
        """The road's record so far (SHELL_ROAD_FILE): (ms from the start,
        event, detail)."""
        try:
            with open(self.road_file) as f:
                lines = [line.split(" ", 2) for line in f.read().splitlines()]
        except (FileNotFoundError, TypeError):
            return []
        return [((int(p[0]) - self.t0) / 1e6, p[1], p[2] if len(p) > 2 else "") for p in lines if len(p) >= 2]

    def note_processes(self):
        """Records when each process of the tree alive now was started (to
        10 ms, the kernel's tick); call it more than once to catch processes
        that end early."""
        tick_ns = 1e9 / os.sysconf("SC_CLK_TCK")
        for pid in tree(self.proc.pid):
            if pid in self.starts:
                continue
            try:
                with open(f"/proc/{pid}/stat") as f:
                    start_ticks = int(f.read().rsplit(")", 1)[1].split()[19])
            except (OSError, IndexError, ValueError):
                continue
            self.starts[pid] = (comm(pid), (start_ticks * tick_ns - self.boot_offset_ns - self.t0) / 1e6)

    def seen(self):
        """Milliseconds from the start until the watched screen appeared."""
        if self.watcher is None:
            self.watcher = self._start_watcher()
        line = self.watcher.stdout.readline().split()
        if not line or line[0] != "seen":
            raise RuntimeError(f"{self.side}: the screen watcher saw no #{self.watch}: {line}")
        return (int(line[1]) - self.t0) / 1e6

    def close(self):
        if self.watcher is not None:
            if self.watcher.poll() is None:
                self.watcher.kill()
            self.watcher.wait()
        stop_tree(self.proc)
        self.errors.close()
        self.display.close()


def pairs(count):
    """(pair index, side) in the order they run: both sides in every pair,
    the first side alternating from pair to pair."""
    for i in range(count):
        order = ["lumora", "reference"] if i % 2 == 0 else ["reference", "lumora"]
        for side in order:
            yield i, side


# ---- a cold page cache -------------------------------------------------------

def linked_libraries(path):
    """The shared libraries the dynamic loader finds for a program (ldd)."""
    ldd = subprocess.run(["ldd", path], capture_output=True, text=True).stdout
    return [m.group(1) for m in re.finditer(r"=> (/\S+)", ldd)]


def mapped_files(pids):
    """The regular files the processes map (/proc/PID/maps): the executable,
    its libraries, the engine's data, fonts and their caches; shared memory,
    devices and deleted files left out. By their real paths: the web
    process's sandbox names the libraries under /lib, the program under
    /usr/lib, and both are the one file."""
    files = set()
    for pid in pids:
        try:
            with open(f"/proc/{pid}/maps") as f:
                for line in f:
                    fields = line.split(None, 5)
                    name = fields[5].strip() if len(fields) > 5 else ""
                    if mapping_kind(name) == "files" and not name.endswith(" (deleted)"):
                        files.add(name)
        except OSError:
            pass
    return {os.path.realpath(name) for name in files if os.path.isfile(name)}


class MapsWatch:
    """The files a program's tree maps, gathered every 50 ms until stopped,
    so that a process that ends early (a web process swapped out) counts."""

    def __init__(self, root):
        self.root, self.files, self.done = root, set(), threading.Event()
        self.thread = threading.Thread(target=self._gather, daemon=True)
        self.thread.start()

    def _gather(self):
        while not self.done.wait(0.05):
            self.files |= mapped_files(tree(self.root))

    def stop(self):
        self.done.set()
        self.thread.join()
        return self.files | mapped_files(tree(self.root))


def resident_bytes(files):
    """How much of the files the page cache holds now (fincore: mincore)."""
    files, total = sorted(files), 0
    for i in range(0, len(files), 256):
        text = subprocess.run(["fincore", "--bytes", "--noheadings", "--raw", "--output", "RES"] + files[i:i + 256],
                              capture_output=True, text=True).stdout
        total += sum(int(x) for x in text.split())
    return total


def evict_from_cache(files):
    """Drops the files' pages from the page cache (POSIX_FADV_DONTNEED).
    The kernel keeps the pages that a process still maps, here or anywhere
    on the machine, and they are counted as staying; the cache of the rest
    of the host is left alone, as drop_caches would not."""
    before = resident_bytes(files)
    size = 0
    for name in files:
        try:
            fd = os.open(name, os.O_RDONLY)
        except OSError:
            continue
        try:
            size += os.fstat(fd).st_size
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)
    return {"files": len(files), "bytes": size, "resident_before": before, "resident_after": resident_bytes(files)}


# ---- servers -----------------------------------------------------------------

class Server:
    def __init__(self, args, log_requests=False):
        self.proc = subprocess.Popen([tool("bench_tls_server")] + args, stdout=subprocess.PIPE, text=True,
                                     env=clean_env())
        if self.proc.stdout.readline().strip() != "ready":
            raise RuntimeError("server not ready")
        self.requests = []  # (monotonic ns, user agent)
        self.connections = []  # (accepted ns, handshake done ns, user agent of its first request)
        self.handshakes = []  # (accepted ns, handshake done ns) of every connection
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            parts = line.rstrip("\n").split(" ", 2)
            if len(parts) == 3 and parts[0] == "req":
                with self.lock:
                    self.requests.append((int(parts[1]), parts[2]))
            elif parts[0] == "tls" and len(parts) == 3:
                with self.lock:
                    self.handshakes.append((int(parts[1]), int(parts[2])))
            elif parts[0] == "conn" and len(parts) == 3:
                handshake, agent = (parts[2].split(" ", 1) + ["-"])[:2]
                accepted = parts[1]
                with self.lock:
                    self.connections.append((int(accepted), int(handshake), agent))

    def since(self, since_ns):
        """Requests from since_ns on: (ms after since_ns, user agent)."""
        with self.lock:
            return [((t - since_ns) / 1e6, ua) for t, ua in self.requests if t >= since_ns]

    def connections_since(self, since_ns):
        """Connections from since_ns on: (ms after since_ns accepted, ms
        after since_ns its handshake done, the user agent of its first
        request, or "" for one that has had none yet)."""
        with self.lock:
            agents = {a: ua for a, _, ua in self.connections}
            return [((a - since_ns) / 1e6, (h - since_ns) / 1e6, agents.get(a, "")) for a, h in self.handshakes
                    if a >= since_ns]

    def count(self, since_ns, until_ns=None, probes=True):
        """Requests in the window: the probe's (User-Agent Lumora-Desktop)
        or, with probes=False, everyone else's (the web view's)."""
        with self.lock:
            return sum(1 for t, ua in self.requests
                       if t >= since_ns and (until_ns is None or t <= until_ns)
                       and (ua == "Lumora-Desktop") == probes)

    def close(self):
        self.proc.terminate()
        self.proc.wait()


# ---- the benchmarks ----------------------------------------------------------

def static_sizes():
    log("sizes")
    out = {}
    for name, path in (("lumora (product build)", os.path.join(PLAIN, "desktop/lumora")),
                       ("lumora (bench build)", LUMORA), ("reference", REFERENCE)):
        stripped = os.path.join(BUILD, "stripped.tmp")
        subprocess.run(["strip", "-o", stripped, path], check=True)
        size = subprocess.run(["size", "-A", "-d", path], capture_output=True, text=True).stdout
        text = sum(int(m.group(1)) for m in re.finditer(r"^\.(?:text|rodata|data\.rel\.ro|data|init_array|"
                                                       r"fini_array|eh_frame|eh_frame_hdr|gcc_except_table)\s+(\d+)",
                                                       size, re.M))
        linked = linked_libraries(path)
        libs = len(linked)
        # By the names their mappings carry in /proc/PID/maps, as the PSS
        # breakdown names them.
        names = sorted({re.sub(r"\.so[.\d]*$", ".so", os.path.basename(lib)) for lib in linked})
        out[name] = {"bytes": os.path.getsize(path), "stripped_bytes": os.path.getsize(stripped),
                     "loaded_sections_bytes": text, "shared_libraries": libs, "libraries": names}
        os.remove(stripped)
    results["binary"] = out
    # What the dynamic loader does before main(): run without a display, so
    # that each program ends as soon as it tries to open one.
    loader = {side: {"cycles": []} for side in ("lumora", "reference")}
    for i in range(11):
        for side in (("lumora", "reference") if i % 2 == 0 else ("reference", "lumora")):
            env = dict(clean_env(), LD_DEBUG="statistics")
            err = subprocess.run(SIDES[side], env=env, capture_output=True, text=True).stderr
            m = re.search(r"total startup time in dynamic loader: (\d+) cycles", err)
            if m:
                loader[side]["cycles"].append(int(m.group(1)))
    with open("/proc/cpuinfo") as f:
        m = re.search(r"^cpu MHz\s*:\s*([\d.]+)", f.read(), re.M)
    loader["cpu_mhz"] = float(m.group(1)) if m else None
    results["loader"] = loader
    assets = []
    for line in subprocess.run([tool("bench_assets")], capture_output=True, text=True, check=True).stdout.split("\n"):
        if line:
            key, raw, compressed = line.split()
            assets.append({"key": key, "raw": int(raw), "brotli": int(compressed)})
    results["assets"] = assets
    # What the process's first probe pays for the root set, and keeps.
    roots = []
    for _ in range(5):
        line = subprocess.run([tool("bench_probe"), "roots"], capture_output=True, text=True).stdout.strip()
        roots.append({k: int(v) for k, v in (kv.split("=") for kv in line.split())})
    results["roots"] = roots


def first_paint():
    sides = ["lumora", "reference", "bare"]
    log("first paint: one warm-up run per side")
    for side in sides:
        launch = Launch(side, paint=True)
        try:
            launch.first_paint()
            launch.seen()
        finally:
            launch.close()
    runs = {side: [] for side in sides}
    offline = {side: [] for side in sides}
    for i in range(PLAN["paint_pairs"]):
        # Each round runs every side once, the order turning by one each time.
        for side in sides[i % 3:] + sides[:i % 3]:
            launch = Launch(side, paint=True)
            try:
                runs[side].append(launch.first_paint())
                offline[side].append(launch.seen())
            finally:
                launch.close()
            log(f"  round {i} {side}: first paint {runs[side][-1]:.0f} ms, "
                f"offline screen {offline[side][-1]:.0f} ms")
    results["first_paint_ms"] = runs
    results["offline_screen_ms"] = offline


def idle(kind, count, seconds, server=None):
    """PSS once the screen is up and after `seconds`, and the tree's CPU in
    between; `kind` is 'offline' (the local page's offline screen) or 'live'
    (the stand-in site, with the product's watchdog probing it)."""
    log(f"idle on the {kind} screen: {count} pair(s) of {seconds} s")
    out = {"lumora": [], "reference": []}
    runs = list(pairs(count))
    if kind == "offline":
        out["defaults"] = []
        runs += [(count + k, "defaults") for k in range(PLAN["idle_defaults"])]
    for i, side in runs:
        if kind == "offline":
            launch = Launch(side)
        else:
            # The reference takes the product's road: the page, then the site.
            launch = Launch("bare" if side == "reference" else side,
                            args=["--then", LIVE_URL] if side == "reference" else [], watch=LIVE_BG)
        try:
            shown = launch.seen()
            # Going from the page to the site swaps web processes, and WebKit
            # starts a spare one a few seconds later; the window opens once
            # that has settled, on both sides alike.
            time.sleep(1.0 if kind == "offline" else 5.0)
            shown_memory = memory_snapshot(launch.proc.pid)
            window_start = time.monotonic_ns()
            cpu = sample_cpu(launch.proc.pid, seconds)
            window_end = time.monotonic_ns()
            later_memory = memory_snapshot(launch.proc.pid)
            record = {"shown_ms": shown, "shown": shown_memory, "later": later_memory, **cpu}
            if server:
                record["probes_in_window"] = server.count(window_start, window_end)
                record["other_requests_in_window"] = server.count(window_start, window_end, probes=False)
            out[side].append(record)
            pss0, pss1 = shown_memory["pss_kib"], later_memory["pss_kib"]
            log(f"  pair {i} {side}: PSS {pss0 / 1024:.1f} -> {pss1 / 1024:.1f} MiB (kernel's "
                f"{shown_memory['kernel_pss_kib'] / 1024:.1f} -> {later_memory['kernel_pss_kib'] / 1024:.1f}, "
                f"{later_memory['outside_webkit_processes']} WebKit processes outside), "
                f"CPU {cpu['percent']:.3f} % of a core (ticks {cpu['tick_cross_check_percent']:.3f} %)")
        finally:
            launch.close()
    results[f"idle_{kind}"] = out


def mapping_kind(name):
    """What a mapping of /proc/PID/smaps holds, by its name."""
    if name == "[heap]":
        return "heap"
    if name in ("", "[anon]") or name.startswith("[anon:"):
        return "anonymous"
    if name.startswith(("/memfd:", "/dev/shm/", "/SYSV")):
        return "shared memory"
    if name.startswith("/dev/"):
        return "devices"
    if name.startswith("/"):
        return "files"
    return "other"  # [stack], [vdso], ...


def memory_by_kind(pid):
    """Resident and private KiB of one process by kind of mapping: where a
    growth lies (the allocator's main heap, anonymous maps such as other
    threads' arenas and large blocks, shared-memory surfaces, files)."""
    kinds, kind = {}, None
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                    fields = line.split(None, 5)
                    kind = mapping_kind(fields[5].strip() if len(fields) > 5 else "")
                    kinds.setdefault(kind, {"rss_kib": 0, "private_kib": 0})
                    continue
                m = re.match(r"^(Rss|Private_Clean|Private_Dirty):\s+(\d+) kB", line)
                if m and kind:
                    kinds[kind]["rss_kib" if m.group(1) == "Rss" else "private_kib"] += int(m.group(2))
    except OSError:
        pass
    return kinds


def process_sample(pid):
    """One process's memory and handles: private memory, the kernel's PSS
    and RSS (smaps_rollup), threads and open descriptors."""
    sample = {"pid": pid, "comm": comm(pid)}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            rollup = {k: int(v) for k, v in re.findall(r"^(\w+):\s+(\d+) kB", f.read(), re.M)}
        with open(f"/proc/{pid}/status") as f:
            sample["threads"] = int(re.search(r"^Threads:\s+(\d+)", f.read(), re.M).group(1))
        sample["fds"] = len(os.listdir(f"/proc/{pid}/fd"))
    except (OSError, AttributeError):
        return None
    sample.update(rss_kib=rollup.get("Rss", 0), pss_kib=rollup.get("Pss", 0),
                  private_kib=rollup.get("Private_Clean", 0) + rollup.get("Private_Dirty", 0))
    return sample


def soak_sample(root, minute, cpu_ns):
    pids = tree(root)
    processes = [p for p in (process_sample(pid) for pid in pids) if p]
    by_kind = {"program": memory_by_kind(root)}
    webs = [p for p in processes if p["comm"].startswith("WebKitWebProces")]
    if webs:
        by_kind["web"] = memory_by_kind(max(webs, key=lambda p: p["private_kib"])["pid"])
    return {"minute": minute, "root": root, "processes": processes, "by_kind": by_kind,
            "tree_pss_kib": tree_pss(pids)[0], "cpu_ns": cpu_ns}


class TreeCpu:
    """CPU time of a process tree from a starting point on, from each
    thread's runtime; a thread that ends between two readings takes only
    the time since the last one with it."""

    def __init__(self, root):
        self.root = root
        self.base = thread_runtimes(tree(root))
        self.last = dict(self.base)

    def read_ns(self):
        self.last.update(thread_runtimes(tree(self.root)))
        return sum(ns - self.base.get(key, (0, name))[0] for key, (ns, name) in self.last.items())


def soak(kind, server=None):
    """Lumora and the reference side by side, at the same time, for
    PLAN['soak_minutes'] minutes on one screen: every minute each process's
    private memory, PSS, RSS, threads and open descriptors, the program's
    and its largest web process's memory by kind of mapping, and the tree's
    CPU. Minute 0 is when both screens are up; the growth is counted from
    minute 1, once the first minute's frames and retries have taken what
    they keep for the next ones."""
    minutes = PLAN["soak_minutes"]
    log(f"soak on the {kind} screen: lumora and the reference side by side for {minutes} min")
    # Which side starts first turns from screen to screen.
    sides = ["lumora", "reference"] if kind == "offline" else ["reference", "lumora"]
    launches = {}
    out = {side: [] for side in sides}
    try:
        for side in sides:
            if kind == "offline":
                launches[side] = Launch(side)
            else:
                # The reference takes the product's road: the page, then the site.
                launches[side] = Launch("bare" if side == "reference" else side,
                                        args=["--then", LIVE_URL] if side == "reference" else [], watch=LIVE_BG)
        for launch in launches.values():
            launch.seen()
        # As in the idle windows: the page, or the hand-over to the site and
        # the engine's spare process, settles first.
        time.sleep(1.0 if kind == "offline" else 5.0)
        cpu = {side: TreeCpu(launch.proc.pid) for side, launch in launches.items()}
        start, start_ns = time.monotonic(), time.monotonic_ns()
        for minute in range(minutes + 1):
            time.sleep(max(0.0, start + 60 * minute - time.monotonic()))
            for side, launch in launches.items():
                if not running(launch.proc.pid):
                    raise RuntimeError(f"soak: {side} ended before minute {minute}")
                sample = soak_sample(launch.proc.pid, minute, cpu[side].read_ns())
                sample["seconds"] = time.monotonic() - start
                out[side].append(sample)
            log(f"  minute {minute}: " + "; ".join(
                f"{side} private {sum(p['private_kib'] for p in s[-1]['processes']) / 1024:.1f} MiB, "
                f"program RSS {s[-1]['processes'][0]['rss_kib'] / 1024:.1f} MiB, "
                f"{sum(p['threads'] for p in s[-1]['processes'])} threads, "
                f"{sum(p['fds'] for p in s[-1]['processes'])} descriptors" for side, s in out.items()))
        if server:
            out["probes"] = server.count(start_ns)
    finally:
        for launch in launches.values():
            launch.close()
    results.setdefault("soak", {})[kind] = out


def to_the_site(server):
    """Time from launch to the stand-in site on screen, and the memory of the
    tree 12 s after launch with the site shown, for lumora, the least window
    that shows the site and GNOME Web. Each round starts every side once,
    the order turning by one from round to round."""
    sides = ["lumora", "then", "direct", "epiphany"]
    if shutil.which("epiphany") is None:
        log("to the site: no epiphany on this machine, GNOME Web left out")
        sides.remove("epiphany")
    log(f"to the site: {PLAN['site_rounds']} rounds of {', '.join(sides)}, after one warm-up run each")
    out = {side: [] for side in sides}
    runs = [(-1, side) for side in sides]
    for i in range(PLAN["site_rounds"]):
        runs += [(i, side) for side in sides[i % len(sides):] + sides[:i % len(sides)]]
    for i, side in runs:
        ours = side != "epiphany"
        launch = Launch(side, watch=LIVE_BG, paint_log=ours, road=ours)
        try:
            shown = launch.seen()
            launch.note_processes()
            time.sleep(max(0.0, (launch.t0 + 12e9 - time.monotonic_ns()) / 1e9))
            launch.note_processes()
            memory = memory_snapshot(launch.proc.pid)
            if i < 0:
                continue
            out[side].append({"shown_ms": shown, "memory": memory, "paints": launch.paints(),
                              "requests": server.since(launch.t0), "road": launch.road(),
                              "connections": server.connections_since(launch.t0),
                              "processes": sorted(launch.starts.values(), key=lambda p: p[1])})
            webs = len([p for p in memory["processes"] if p.startswith("WebKitWebProces")])
            log(f"  round {i} {side}: site on screen at {shown:.0f} ms, PSS 12 s after launch "
                f"{memory['pss_kib'] / 1024:.1f} MiB over {webs} web processes")
        finally:
            launch.close()
    results["to_the_site"] = out


# Each side of the cold start: the program it starts and the screen that
# ends its start (the reference has no site to go to, so its offline screen).
# *lumora, probe's libraries warm* is lumora with the libraries it links
# and the reference does not (the probe's HTTPS client and what it brings)
# left in the cache: the difference from lumora is what reading them costs.
COLD_SIDES = {"lumora": ("lumora", LIVE_BG), "reference": ("reference", OFFLINE_CARD),
              "direct": ("direct", LIVE_BG), "probe-warm": ("lumora", LIVE_BG)}


def cold_start(server):
    """First paint and time to the site with a cold page cache: before each
    start, every file that side's tree mapped in its warm-up run is dropped
    from the cache, so that the start reads them from disk again, as the
    first start of a day does. Each round starts every side once, the order
    turning by one from round to round."""
    log(f"cold start: {PLAN['cold_rounds']} rounds of {', '.join(COLD_SIDES)}, after one warm run each "
        "to find the files it maps")
    files = {}
    for key, (side, watch) in COLD_SIDES.items():
        if side in files:
            continue
        launch = Launch(side, watch=watch, paint_log=True)
        maps = MapsWatch(launch.proc.pid)
        try:
            launch.seen()
            time.sleep(1.0)
        finally:
            files[side] = maps.stop()
            launch.close()
    probe = {os.path.realpath(p) for p in linked_libraries(LUMORA)} - {
        os.path.realpath(p) for p in linked_libraries(REFERENCE)}
    files = {key: files[side] - (probe if key == "probe-warm" else set())
             for key, (side, _) in COLD_SIDES.items()}
    keys = list(COLD_SIDES)
    out = {key: [] for key in keys}
    for i in range(PLAN["cold_rounds"]):
        for key in keys[i % len(keys):] + keys[:i % len(keys)]:
            side, watch = COLD_SIDES[key]
            launch = Launch(side, watch=watch, paint_log=True, road=True, evict=files[key])
            try:
                shown = launch.seen()
                first = launch.first_paint()
                launch.note_processes()
                # The site's own paint and commit are recorded just after the
                # screen shows them.
                time.sleep(1.0)
                screen = "shown_ms" if watch == LIVE_BG else "offline_ms"
                out[key].append({"first_paint_ms": first, screen: shown, "evicted": launch.evicted,
                                 "paints": launch.paints(), "road": launch.road(),
                                 "requests": server.since(launch.t0),
                                 "connections": server.connections_since(launch.t0),
                                 "processes": sorted(launch.starts.values(), key=lambda p: p[1])})
            finally:
                launch.close()
            ev = launch.evicted
            log(f"  round {i} {key}: first paint {first:.0f} ms, {'site' if watch == LIVE_BG else 'offline'} "
                f"screen {shown:.0f} ms; {(ev['resident_before'] - ev['resident_after']) / 2**20:.0f} MiB of "
                f"{ev['files']} files evicted, {ev['resident_after'] / 2**20:.0f} MiB stayed (mapped elsewhere)")
    results["cold_start"] = {"runs": out, "probe_libraries": sorted(probe),
                             "files": {key: sorted(names) for key, names in files.items()}}


def rusage_run(argv):
    """Runs argv; yields (exit code, wall ns, CPU ns, user ns, system ns of
    the child)."""
    t0 = time.monotonic_ns()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=clean_env())
    _, status, usage = os.wait4(proc.pid, 0)
    t1 = time.monotonic_ns()
    proc.returncode = os.waitstatus_to_exitcode(status)
    user, system = int(usage.ru_utime * 1e9), int(usage.ru_stime * 1e9)
    return proc.returncode, t1 - t0, user + system, user, system


def curl_argv():
    # The same GET as the probe's, against the same root set: the bundle is
    # exactly the probe's built-in roots, and an empty CA path keeps the
    # machine's /etc/ssl/certs out, as the probe does.
    return ["curl", "-s", "-o", "/dev/null", "--fail-with-body", "--http1.1", "--tlsv1.2",
            "--cacert", os.path.join(PKI, "probe-bundle.pem"), "--capath", os.path.join(PKI, "empty-capath"),
            "-A", "Lumora-Desktop", "-H", "Accept: */*", LIVE_URL]


def probe_vs_curl():
    log(f"one probe vs the curl command line: {PLAN['probe_pairs']} pairs")
    prober = subprocess.Popen([tool("bench_probe"), "serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              text=True, env=clean_env())

    def ask(command, split=None):
        prober.stdin.write(command + "\n")
        prober.stdin.flush()
        verdict, wall, cpu, user, system = (int(x) for x in prober.stdout.readline().split())
        if split is not None:
            split.append({"user_ns": user, "system_ns": system})
        return verdict, wall, cpu

    cold = ask("live")
    out = {"first_probe": {"verdict": cold[0], "wall_ns": cold[1], "cpu_ns": cold[2]},
           "probe": [], "curl": []}
    for i in range(PLAN["probe_pairs"]):
        order = ["probe", "curl"] if i % 2 == 0 else ["curl", "probe"]
        for side in order:
            if side == "probe":
                split = []
                verdict, wall, cpu = ask("live", split)
                out["probe"].append({"ok": verdict == 1, "wall_ns": wall, "cpu_ns": cpu, **split[0]})
            else:
                code, wall, cpu, user, system = rusage_run(curl_argv())
                out["curl"].append({"ok": code == 0, "wall_ns": wall, "cpu_ns": cpu, "user_ns": user,
                                    "system_ns": system})
    results["probe_vs_curl"] = out
    log(f"  probe CPU median {median([r['cpu_ns'] for r in out['probe']]) / 1e6:.2f} ms, "
        f"curl {median([r['cpu_ns'] for r in out['curl']]) / 1e6:.2f} ms")

    log(f"verdict latency: {PLAN['refused']} refused, {PLAN['silent']} silent")
    silent = Server(["silent", "9444"])
    try:
        refused = [ask("to 9443") for _ in range(PLAN["refused"])]
        silents = [ask("to 9444") for _ in range(PLAN["silent"])]
    finally:
        silent.close()
    prober.stdin.close()
    prober.wait()
    results["verdicts"] = {"refused": [{"verdict": v, "wall_ns": w, "cpu_ns": c} for v, w, c in refused],
                           "silent": [{"verdict": v, "wall_ns": w, "cpu_ns": c} for v, w, c in silents]}
    log("  silent verdicts (ms): " + ", ".join(f"{w / 1e6:.1f}" for _, w, _ in silents))


def callgrind_total(argv):
    out = os.path.join(BUILD, "callgrind.tmp")
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] + argv,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=clean_env())
    with open(out) as f:
        text = f.read()
    os.remove(out)
    m = re.search(r"^(?:summary|totals):\s+(\d+)", text, re.M)
    return int(m.group(1)) if m else None


def instructions():
    log("instructions under callgrind")
    k = PLAN["callgrind_warm"]
    base = callgrind_total([tool("bench_probe"), "instr", "-1"])
    first = callgrind_total([tool("bench_probe"), "instr", "0"])
    more = callgrind_total([tool("bench_probe"), "instr", str(k)])
    curl = [callgrind_total(curl_argv()) for _ in range(2)]
    results["instructions"] = {"process_without_probe": base, "first_probe": first - base,
                               "each_later_probe": (more - first) / k, "curl": curl}
    log(f"  first probe {first - base:,}, each later {(more - first) / k:,.0f}, curl {curl}")


def process_cpu_ns(pid):
    return tick_cpu_ns([pid])


def concurrency(server):
    log(f"concurrent probes: {PLAN['conc_levels']} x {PLAN['conc_reps']}")
    out = {str(n): [] for n in PLAN["conc_levels"]}
    for rep in range(PLAN["conc_reps"]):
        levels = PLAN["conc_levels"] if rep % 2 == 0 else list(reversed(PLAN["conc_levels"]))
        for n in levels:
            server0 = process_cpu_ns(server.proc.pid)
            line = subprocess.run([tool("bench_probe"), "concurrent", str(n)], capture_output=True, text=True,
                                  env=clean_env()).stdout.strip()
            record = {k: int(v) for k, v in (kv.split("=") for kv in line.split())}
            # The stand-in's own CPU over the run (handshakes included), to
            # show whether it could have been the bottleneck; and how busy
            # the machine was.
            record["server_cpu_ns"] = process_cpu_ns(server.proc.pid) - server0
            with open("/proc/loadavg") as f:
                record["loadavg_1min"] = float(f.read().split()[0])
            out[str(n)].append(record)
            log(f"  {n}: {record['answered']}/{n} answered, slowest {record['slowest_ns'] / 1e6:.0f} ms, "
                f"CPU {record['cpu_ns'] / 1e6:.0f} ms, peak +{(record['hwm_kib'] - record['rss0_kib']) / n:.0f} KiB each")
    results["concurrency"] = out


def watchdogs(server):
    counts, seconds = PLAN["watchdogs"], PLAN["watchdog_s"]
    log(f"watchdogs {counts}, all at once, measured over {seconds} s after 5 s")
    start = time.monotonic_ns()
    procs = {n: subprocess.Popen([tool("bench_watchdog"), str(n), str(seconds)], stdout=subprocess.PIPE,
                                 text=True, env=clean_env()) for n in counts}
    out = {}
    for n, proc in procs.items():
        line = proc.communicate()[0].strip()
        out[str(n)] = {k: int(v) for k, v in (kv.split("=") for kv in line.split())}
    out["server_probe_requests"] = server.count(start)
    results["watchdogs"] = out
    for n in counts:
        r = out[str(n)]
        log(f"  {n}: CPU {r['cpu_ns'] / 1e6:.1f} ms, probes {r['probes']} ({r['answered']} answered), "
            f"heap at rest +{r['heap2_b'] - r['heap0_b']} B, RSS +{r['rss2_kib'] - r['rss0_kib']} KiB")


def median(values):
    s = sorted(values)
    n = len(s)
    return (s[n // 2] if n % 2 else (s[n // 2 - 1] + s[n // 2]) / 2) if s else float("nan")


def machine():
    with open("/proc/loadavg") as f:
        return {"loadavg": f.read().split()[:3], "cpus": os.cpu_count(), "time": time.time()}


def interrupted(signum, frame):
    raise KeyboardInterrupt(f"signal {signum}")


SECTIONS = ["sizes", "paint", "offline", "live", "site", "cold", "probe", "instructions", "concurrency", "watchdogs",
            "soak"]
# The full run: every section but the soak, which takes about an hour and runs
# only when asked for (--only=soak).
FULL_RUN = [name for name in SECTIONS if name != "soak"]


def main():
    # Stopped by a signal, still stop every program, display and server
    # started here (the finally clauses); a background start ignores SIGINT.
    signal.signal(signal.SIGTERM, interrupted)
    signal.signal(signal.SIGINT, interrupted)
    only = next((a.split("=", 1)[1].split(",") for a in sys.argv[3:] if a.startswith("--only=")), FULL_RUN)
    unknown = [name for name in only if name not in SECTIONS]
    if unknown:
        sys.exit(f"driver.py: no section {', '.join(unknown)}; the sections are {', '.join(SECTIONS)}")
    path = os.path.join(BUILD, "results.json")
    started = time.time()
    if only != FULL_RUN:
        # Measure some sections again into the last run's figures, or into a
        # results file of their own on a fresh tree; the report says which
        # were measured, and when. Each section alternates its sides within
        # itself.
        if os.path.exists(path):
            previous = json.load(open(path))
            results.update({k: v for k, v in previous.items() if k not in ("started", "plan", "quick")})
            results["started"], results["plan"], results["quick"] = (previous["started"], previous["plan"],
                                                                     previous["quick"])
        results.setdefault("remeasured", {})
    log("plan:", json.dumps(PLAN), "sections:", ",".join(only))
    if only == FULL_RUN:
        results["machine"]["start"] = machine()
    if "sizes" in only:
        static_sizes()
    if "paint" in only:
        first_paint()
    if "offline" in only:
        idle("offline", PLAN["idle_pairs"], PLAN["idle_s"])
    if "soak" in only:
        soak("offline")
    site = Server(["ok", os.path.join(PKI, "site.pem"), os.path.join(PKI, "site.key"), "443", "--log"])
    try:
        if "live" in only:
            idle("live", PLAN["live_pairs"], PLAN["live_s"], server=site)
        if "site" in only:
            to_the_site(site)
        if "cold" in only:
            cold_start(site)
        if "probe" in only:
            probe_vs_curl()
        if "instructions" in only:
            instructions()
        if "concurrency" in only:
            concurrency(site)
        if "watchdogs" in only:
            watchdogs(site)
        if "soak" in only:
            soak("live", server=site)
    finally:
        site.close()
    if only == FULL_RUN:
        results["machine"]["end"] = machine()
        results["finished"] = time.time()
    else:
        for name in only:
            results["remeasured"][name] = {"at": started, "minutes": (time.time() - started) / 60,
                                           "machine": machine()}
    with open(path, "w") as f:
        json.dump(results, f, indent=1)
    log(f"done in {(time.time() - (results['started'] if only == FULL_RUN else started)) / 60:.1f} min")


if __name__ == "__main__":
    main()
