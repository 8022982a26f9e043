"""The real program end to end: the real lumora binary, built for the test
host, in a real window on the caller's X display, against the stand-in live
site (site.py), both inside the test's network namespace.

  e2e.py --netns NAME --lumora PATH --work DIR --shots DIR

run.sh makes the namespace, certificates and files and removes them again;
this harness starts and stops the site and the program, and never leaves
either running. Every wait has a deadline.

Two starts of the program cover the six scenarios:
  A. site up at start: 1 (hand-over, watchdog cadence), 6 (the live page
     cannot reach retry_connection), 2 (site down: back to the offline panel),
     3 (site back: handed over again);
  B. site down at start: 4 (offline panel at once, "Try again"), then site up
     and 5 (the cookie set in A is sent again) and 6 once more.
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import traceback
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))  # tests/, for what the window tests share
from common import display, processes  # noqa: E402
from common.environment import program_env  # noqa: E402
from common.program import Program  # noqa: E402
from common.waits import Failure, wait_for  # noqa: E402

PROBE_UA = "Lumora-Desktop"
LOGIN = "/auth/login"
BLUE = (0x1E, 0x90, 0xFF)  # the stand-in's sign-in page
DARK = (0x0A, 0x0A, 0x0A)  # the local page's background
GOLD = (0xD4, 0xAF, 0x37)  # the local page's "Try again" button

# Cadences, with slack for a loaded two-core machine: the watchdog waits 10 s
# after each probe ends; the page retries 15 s after each failed attempt.
WATCHDOG_GAP = (9.5, 14.0)
RETRY_GAP = (14.5, 19.5)


def check(condition, message):
    if not condition:
        raise Failure(message)


def note(text):
    print(f"  .. {text}", flush=True)


def run(*argv, timeout=15, **kwargs):
    return subprocess.run([str(a) for a in argv], check=True, capture_output=True, timeout=timeout, **kwargs)


# ---- the stand-in site ----------------------------------------------------

class Site:
    def __init__(self, netns, work, cookie_run):
        self.netns = netns
        self.log = Path(work) / "site.log"
        self.log.touch()
        self.stderr = open(Path(work) / "site.stderr", "wb")
        here = Path(__file__).resolve().parent
        # ip netns exec execs python, so the pid is the server's own.
        self.process = subprocess.Popen(
            ["ip", "netns", "exec", netns, "/usr/bin/python3", str(here / "site.py"),
             str(Path(work) / "site.pem"), str(Path(work) / "site.key"), str(self.log), cookie_run],
            stdin=subprocess.DEVNULL, stdout=self.stderr, stderr=self.stderr, start_new_session=True)
        wait_for("the stand-in site to listen on port 443", self._listening, 15, 0.1)

    def _listening(self):
        check(self.process.poll() is None, f"the stand-in site ended: {self._stderr_tail()}")
        out = run("ip", "netns", "exec", self.netns, "ss", "-Hltn").stdout.decode()
        return any(line.split()[3].endswith(":443") for line in out.splitlines() if len(line.split()) > 3)

    def _stderr_tail(self):
        self.stderr.flush()
        return (Path(self.stderr.name).read_text(errors="replace"))[-600:]

    def records(self):
        lines = self.log.read_text(encoding="utf-8").split("\n")
        return [json.loads(line) for line in lines[:-1] if line]  # the last one may be half written

    def requests(self, after=0.0):
        return [r for r in self.records() if "path" in r and r["t"] > after]

    def probes(self, after=0.0):
        return [r for r in self.requests(after) if r["ua"] == PROBE_UA]

    def page_requests(self, after=0.0):
        """Everything the web view asked for (anything that is not a probe)."""
        return [r for r in self.requests(after) if r["ua"] != PROBE_UA]

    def wait_probe(self, what, after, timeout):
        return wait_for(what, lambda: next(iter(self.probes(after)), None), timeout)

    def wait_page(self, what, after, timeout, path=LOGIN, query=None):
        def match():
            return next((r for r in self.page_requests(after)
                         if r["path"] == path and (query is None or query(r["query"]))), None)
        return wait_for(what, match, timeout)

    def _switch(self, sig, event):
        before = len(self.records())
        os.kill(self.process.pid, sig)
        wait_for(f"the stand-in site to go {event}",
                 lambda: any(r.get("event") == event for r in self.records()[before:]), 5, 0.05)

    def down(self):
        self._switch(signal.SIGUSR1, "down")

    def up(self):
        self._switch(signal.SIGUSR2, "up")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(5)
        self.stderr.close()


# ---- the program ------------------------------------------------------------

class Lumora(Program):
    """The real program inside the namespace. Its own mount namespace (from ip
    netns exec) gets the test's hosts file, resolver file and CA bundle bound
    over the machine's; nothing outside changes."""

    MOUNTS = 'mount --bind "$1" /etc/hosts && mount --bind "$2" /etc/resolv.conf && ' \
             'mount --bind "$3" /etc/ssl/certs/ca-certificates.crt && exec "$4"'

    def __init__(self, netns, binary, work, name):
        work = Path(work)
        super().__init__(["ip", "netns", "exec", netns, "sh", "-c", self.MOUNTS, "sh",
                          work / "hosts", work / "resolv.conf", work / "bundle.pem", binary],
                         program_env(work / "home"), work / f"lumora-{name}.stderr")
        self.window = None

    def find_window(self, timeout=20):
        def probe():
            check(self.process.poll() is None,
                  f"lumora ended with status {self.process.returncode}: {self.stderr()[-600:]}")
            return display.window_of(self.pid)
        self.window = wait_for("the program's window", probe, timeout, 0.2)
        return self.window

    def rect(self):
        """(x, y, width, height) of the window's content on the screen."""
        return display.geometry(self.window)

    def close(self):
        """As a user closes it (Alt+F4 through the window manager). True if the
        program and its web processes ended by themselves within 10 s; they
        are killed otherwise."""
        closed = False
        if self.process.poll() is None and self.window:
            subprocess.run(["xdotool", "windowactivate", "--sync", self.window], capture_output=True, timeout=10)
            subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+F4"], capture_output=True, timeout=10)
            try:
                self.process.wait(10)
                closed = self._group_gone(5)
            except subprocess.TimeoutExpired:
                pass
        self.kill()
        return closed

    def _group(self):
        """The live processes of the program's process group: the program,
        its web and network processes and their sandboxes."""
        return processes.group(self.pid)

    def _group_gone(self, timeout):
        deadline = time.monotonic() + timeout
        while self._group():
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.1)
        return True

    def kill(self):
        """SIGKILL to the whole process group, then waits for it to be gone."""
        super().kill()
        self._group_gone(10)


# ---- the screen ---------------------------------------------------------------

class Shot(display.Shot):
    """The whole screen at one moment, and the local page's button on it."""

    def button(self, rect):
        """The "Try again" button: the lowest band of rows that is a solid,
        button-shaped block of the gold colour (the logo above it is a ring
        of a similar gold, which this shape test leaves out). Returns its
        (x, y, width, height) on the screen, or None."""
        gold = self.word(GOLD)
        bands, current = [], None
        for row, x0, pixels in self.rows(rect):
            xs = [x0 + i for i, p in enumerate(pixels) if p == gold] if pixels.count(gold) >= 40 else []
            if xs:
                if current and current["y1"] == row - 1:
                    current.update(y1=row, x0=min(current["x0"], xs[0]), x1=max(current["x1"], xs[-1]),
                                   n=current["n"] + len(xs))
                else:
                    current = {"y0": row, "y1": row, "x0": xs[0], "x1": xs[-1], "n": len(xs)}
                    bands.append(current)
        for band in reversed(bands):
            w, h = band["x1"] - band["x0"] + 1, band["y1"] - band["y0"] + 1
            if 60 <= w <= 400 and 20 <= h <= 90 and band["n"] >= 0.6 * w * h:
                return (band["x0"], band["y0"], w, h)
        return None

def inset(rect, margin):
    x, y, w, h = rect
    return (x + margin, y + margin, w - 2 * margin, h - 2 * margin)


def live_page(shot, rect):
    """The stand-in's sign-in page fills the window."""
    return shot.share(inset(rect, 8), BLUE) >= 0.97


def offline_panel(shot, rect):
    """The local page's offline panel: the dark background, and the gold button."""
    return shot.share(inset(rect, 8), DARK) >= 0.6 and shot.button(rect) is not None


def status_line(button):
    """The countdown's line, under the button."""
    x, y, w, h = button
    centre = x + w // 2
    return (centre - 160, y + h + 4, 320, 40)


# ---- the scenarios ------------------------------------------------------------

class Suite:
    def __init__(self, args):
        self.args = args
        self.shots = Path(args.shots)
        self.shots.mkdir(parents=True, exist_ok=True)
        for old in self.shots.glob("*.png"):
            old.unlink()
        self.results = {}
        self.site = None
        self.program = None
        self.bridge_checks = []  # scenario 6, once for each load of the live page that is checked

    # helpers

    def start_program(self, name):
        self.program = Lumora(self.args.netns, self.args.lumora, self.args.work, name)
        return self.program

    def start_with_site_down(self, name):
        """Takes the site down and starts the program; (when it started, its
        first probe, which went unanswered) once its window is there."""
        self.site.down()
        t0 = time.time()
        self.start_program(name)
        first = self.site.wait_probe("the first probe", t0, 25)
        check(not first["answered"], "the site answered while down")
        self.program.find_window()
        return t0, first

    def shot(self, name=None):
        shot = Shot()
        if name:
            shot.save(self.shots / f"{name}.png")
        return shot

    def wait_screen(self, what, predicate, timeout, name, interval=0.2):
        rect = self.program.rect()
        deadline = time.monotonic() + timeout
        while True:
            shot = Shot()
            if os.environ.get("E2E_EVERY_FRAME"):
                shot.save(self.shots / f"debug-{name}-{shot.start:.2f}.png")
            if predicate(shot, rect):
                shot.save(self.shots / f"{name}.png")
                return shot
            if time.monotonic() >= deadline:
                shot.save(self.shots / f"{name}-FAILED.png")
                raise Failure(f"waited {timeout:.0f} s for {what}; see {name}-FAILED.png")
            time.sleep(interval)

    def passed(self, number, title, detail):
        self.results[number] = True
        print(f"PASS {number}. {title}: {detail}", flush=True)

    def failed(self, number, title, reason):
        self.results[number] = False
        print(f"FAIL {number}. {title}: {reason}", flush=True)

    def summary(self, scenarios):
        """Fails each of `scenarios` ((number, title) pairs) that never ran,
        prints the tally and gives the harness's exit status."""
        for number, title in scenarios:
            if number not in self.results:
                self.failed(number, title, "not run")
        passed = sum(1 for ok in self.results.values() if ok)
        failed = len(self.results) - passed
        print(f"{passed} passed, {failed} failed", flush=True)
        return 1 if failed else 0

    def scenario(self, number, title, body):
        """Runs one scenario's steps; a failure is recorded and re-raised so
        that later steps of the same start, which build on it, do not run."""
        try:
            detail = body()
        except Failure as error:
            self.failed(number, title, str(error))
            raise
        except Exception as error:  # a broken harness is a failure too, with its cause
            traceback.print_exc()
            self.failed(number, title, f"{type(error).__name__}: {error}")
            raise Failure(str(error)) from error
        self.passed(number, title, detail)

    def one_start(self, *steps):
        """Runs the (number, title, body) scenarios of one start of the
        program in turn: a failure ends the start there, and an interruption
        leaves no time for a polite close. The steps after a failure fail as
        not reached."""
        try:
            for number, title, body in steps:
                self.scenario(number, title, body)
        except Failure:
            pass
        except BaseException:
            self.program.kill()
            raise
        for number, title, _ in steps:
            if number not in self.results:
                self.failed(number, title, "not reached: an earlier step of the same start failed")

    def bridge_verdict(self, load, label):
        """Scenario 6 on one load of the live page: (True, detail) or (False, reason)."""
        try:
            done = self.check_bridge_closed(load, label)
            return True, f"{label}: no probe in the {done['t'] + 1.5 - load['t']:.1f} s after the load"
        except Failure as error:
            return False, str(error)

    def verdict_six(self):
        title = "the live page cannot call retry_connection"
        if not self.bridge_checks:
            self.failed(6, title, "not reached: the live page was never shown")
        elif all(ok for ok, _ in self.bridge_checks):
            self.passed(6, title, "__SHELL__ and the message handler absent, the relay's events unanswered; "
                        + "; ".join(detail for _, detail in self.bridge_checks))
        else:
            self.failed(6, title, "; ".join(detail for ok, detail in self.bridge_checks if not ok))

    def check_bridge_closed(self, load, label):
        """The stand-in's page, loaded by `load`, tried every road to the native
        side and reported each; none worked, and no probe followed."""
        done = self.site.wait_page("the live page's report of its bridge attempts", load["t"], 15, "/report",
                                   lambda q: "attempt=done" in q)
        reports = {}
        for r in self.site.page_requests(load["t"]):
            if r["path"] == "/report" and r["t"] <= done["t"]:
                fields = urllib.parse.parse_qs(r["query"])
                reports[fields.get("attempt", [None])[0]] = fields.get("outcome", [None])[0]
        expected = {"bridge": "absent", "handler": "absent", "event": "no-reply"}
        for attempt, outcome in expected.items():
            check(reports.get(attempt) == outcome,
                  f"{label}: the live page's {attempt} attempt gave {reports.get(attempt)!r}, not {outcome!r}")
        # Anything that reached retry_connection would probe at once; the
        # watchdog's own next probe is 10 s after the hand-over.
        time.sleep(max(0.0, done["t"] + 1.5 - time.time()))
        early = [p for p in self.site.probes(load["t"]) if p["t"] <= done["t"] + 1.5]
        if early:
            raise Failure(f"{label}: a probe came {early[0]['t'] - load['t']:.1f} s after the live page's load, "
                          "while it tried the bridge")
        return done

    # start A: site up

    def start_a(self):
        site = self.site
        state = {}

        def one():
            t0 = time.time()
            self.start_program("a")
            p0 = site.wait_probe("the first probe", t0, 25)
            check(p0["path"] == LOGIN and p0["accept"] == "*/*" and p0["answered"],
                  f"the first probe was {p0}")
            check(not [r for r in site.page_requests(t0) if r["t"] < p0["t"]],
                  "the web view asked the site for something before the probe")
            load = site.wait_page("the web view's load of /auth/login", p0["t"], 15)
            self.program.find_window()
            rect = self.program.rect()
            self.wait_screen("the window to show the stand-in's page", live_page, 20, "1-live-page")
            state.update(p0=p0, load=load)
            # Scenario 6 rides on this load: the page tried the bridge at once.
            self.bridge_checks.append(self.bridge_verdict(load, "start A"))
            w1 = site.wait_probe("the watchdog's first probe", p0["t"], 20)
            w2 = site.wait_probe("the watchdog's second probe", w1["t"], 20)
            gaps = [w1["t"] - p0["t"], w2["t"] - w1["t"]]
            check(all(WATCHDOG_GAP[0] <= g <= WATCHDOG_GAP[1] for g in gaps),
                  f"probes after the hand-over came {gaps[0]:.1f} s and {gaps[1]:.1f} s apart, not about 10 s")
            check(w1["answered"] and w2["answered"], "a watchdog probe went unanswered while the site was up")
            loads = [r for r in site.page_requests(p0["t"]) if r["path"] == LOGIN and r["t"] < w2["t"]]
            check(len(loads) == 1, f"the web view loaded /auth/login {len(loads)} times, not once")
            shot = self.shot("1-live-page-after-watchdog-probes")
            check(live_page(shot, rect), "the window left the stand-in's page while the site was up")
            state["w2"] = w2
            return (f"probe then page load {load['t'] - p0['t']:.1f} s later, window {rect[2]}x{rect[3]} "
                    f"on the page; watchdog probes {gaps[0]:.1f} s, {gaps[1]:.1f} s apart")

        def two():
            rect = self.program.rect()
            site.down()
            f1 = site.wait_probe("the first failed probe", state["w2"]["t"], 20)
            f2 = site.wait_probe("the second failed probe", f1["t"], 20)
            check(not f1["answered"] and not f2["answered"], "the site answered while down")
            # Every frame taken before the third failure must still show the
            # live page; the first offline panel must come after it.
            frames, last_live, panel = [], None, None  # frames: (start, end, what)
            deadline = time.monotonic() + 25
            while panel is None:
                check(time.monotonic() < deadline, "the window did not come back to the offline panel within "
                                                   "25 s of the second failed probe")
                shot = Shot()
                if live_page(shot, rect):
                    last_live, what = shot, "live"
                elif offline_panel(shot, rect):
                    panel, what = shot, "panel"
                else:
                    what = "other"
                    if os.environ.get("E2E_EVERY_FRAME"):
                        shot.save(self.shots / f"debug-2-{shot.start:.2f}.png")
                frames.append((shot.start, shot.end, what))
                time.sleep(0.2)
            failed = site.probes(state["w2"]["t"])
            check(len(failed) >= 3, f"the window came back after {len(failed)} failed probes, not 3")
            f3 = failed[2]
            gaps = [f2["t"] - f1["t"], f3["t"] - f2["t"]]
            check(all(WATCHDOG_GAP[0] <= g <= WATCHDOG_GAP[1] for g in gaps),
                  f"failed probes came {gaps[0]:.1f} s and {gaps[1]:.1f} s apart, not about 10 s")
            early = [(start, what) for start, end, what in frames if end < f3["t"] and what != "live"]
            if early:
                raise Failure(f"the window showed something other than the live page ({early[0][1]}) "
                              f"{early[0][0] - f1['t']:.1f} s after the first failed probe, before the third")
            check(last_live is not None and last_live.start >= f2["t"] + 5,
                  "no frame showed the live page in the second half of the wait for the third failed probe")
            check(panel.start > f3["t"], "the offline panel was on screen before the third failed probe")
            panel.save(self.shots / "2-offline-panel.png")
            last_live.save(self.shots / "2-live-page-last-seen.png")
            check(panel.share(inset(rect, 8), DARK) >= 0.6, "the offline panel's background is not #0a0a0a")
            button = panel.button(rect)
            self.countdown_moves(panel, button, "2-offline-panel-countdown")
            # The page's own attempts: its initial check, then one 15 s after.
            l0 = failed[3] if len(failed) > 3 else site.wait_probe("the local page's first probe", f3["t"], 10)
            check(l0["t"] < panel.end, "the offline panel was shown before the local page had probed")
            l1 = site.wait_probe("the offline panel's automatic attempt", l0["t"], 25)
            gap = l1["t"] - l0["t"]
            check(RETRY_GAP[0] <= gap <= RETRY_GAP[1], f"the automatic attempt came {gap:.1f} s after the "
                                                       "page's first probe, not about 15 s")
            check(all(r["path"] != LOGIN for r in site.page_requests(f1["t"])),
                  "the web view loaded the sign-in page again while the site was down")
            state["l1"] = l1
            return (f"failed probes {gaps[0]:.1f} s, {gaps[1]:.1f} s apart; live page on screen until "
                    f"{last_live.end - f1['t']:.1f} s after the first failure ({len(frames)} frames), then the "
                    f"offline panel (gold button {button[2]}x{button[3]}) with a moving countdown; page probes "
                    f"{gap:.1f} s apart")

        def three():
            site.up()
            l2 = site.wait_probe("the next automatic attempt", state["l1"]["t"], 25)
            gap = l2["t"] - state["l1"]["t"]
            check(RETRY_GAP[0] <= gap <= RETRY_GAP[1], f"the next attempt came {gap:.1f} s later, not about 15 s")
            check(l2["answered"], "the site did not answer the attempt after coming back")
            load = site.wait_page("the web view's load of /auth/login", l2["t"], 15)
            self.wait_screen("the window to show the stand-in's page again", live_page, 20, "3-live-page-again")
            return f"attempt {gap:.1f} s after the last failed one, page loaded {load['t'] - l2['t']:.1f} s later"

        self.one_start((1, "site up at start", one), (2, "site goes down while shown", two),
                       (3, "site comes back", three))
        time.sleep(1)  # the last cookie, on its way to disk
        closed = self.program.close()
        note("start A: window closed with Alt+F4" if closed else "start A: the program had to be killed")

    def countdown_moves(self, first, button, name):
        """The status line under the button changes from second to second:
        three different texts within 6 s of the panel's first frame. (Which
        number a frame shows depends on how late a loaded machine paints;
        that the count starts at 15 is shown by when the attempt comes.)"""
        line = status_line(button)
        seen = {first.crop(line)}
        deadline = first.start + 6
        while len(seen) < 3:
            check(time.time() < deadline, f"the countdown line showed {len(seen)} texts in 6 s, not 3 or more")
            time.sleep(0.3)
            shot = Shot()
            seen.add(shot.crop(line))
        shot.save(self.shots / f"{name}.png")

    # start B: site down

    def start_b(self):
        site = self.site
        state = {}

        def four():
            _, b0 = self.start_with_site_down("b")
            rect = self.program.rect()
            panel = self.wait_screen("the offline panel", offline_panel, 10, "4-offline-at-start", interval=0.05)
            # The first frame of a fresh web process takes a second or more on
            # a loaded machine; "at once" means long before the first
            # automatic attempt would come.
            check(panel.start - b0["t"] < 5.0, f"the offline panel came {panel.start - b0['t']:.1f} s after the "
                                               "failed probe, not at once")
            check(panel.share(inset(rect, 8), DARK) >= 0.6, "the offline panel's background is not #0a0a0a")
            button = panel.button(rect)
            self.countdown_moves(panel, button, "4-offline-countdown")
            clicked = self.click(button)
            b1 = site.wait_probe("a probe after the click on \"Try again\"", clicked, 5)
            check(b1["t"] - clicked < 2.5, f"the probe came {b1['t'] - clicked:.1f} s after the click")
            check(b1["t"] - b0["t"] < 12, "the only probe after the click was the automatic one")
            check(not b1["answered"], "the site answered while down")
            run("xdotool", "mousemove", 0, 0)
            self.wait_screen("the offline panel after the failed attempt", offline_panel, 5, "4-after-click")
            # The site comes back now, so that the next attempt (scenario 5)
            # hands the window over; when it comes shows where the countdown
            # started again: 15 s after the click's failed attempt, not 15 s
            # after the first one.
            site.up()
            b2 = site.wait_probe("the automatic attempt after the click", b1["t"], 25)
            gap = b2["t"] - b1["t"]
            check(RETRY_GAP[0] <= gap <= RETRY_GAP[1], f"the automatic attempt came {gap:.1f} s after the click's, "
                                                       "not 15 s: the countdown did not start again from 15")
            state["b2"] = b2
            return (f"panel {panel.start - b0['t']:.1f} s after the failed probe, countdown moving; a click on the "
                    f"gold button at {button[0] + button[2] // 2},{button[1] + button[3] // 2} probed "
                    f"{b1['t'] - clicked:.1f} s later; the next automatic attempt {gap:.1f} s after that")

        def five():
            b2 = state["b2"]
            a_cookies = [r["set_cookie"] for r in site.page_requests() if r.get("set_cookie")
                         and r["t"] < state["start_b"]]
            check(a_cookies, "start A never got a cookie from the site")
            check(b2["answered"], "the site did not answer")
            before = [r for r in site.page_requests(state["start_b"]) if r["t"] < b2["t"]]
            check(not before, "the web view asked the site for something in start B before it was handed over")
            load = site.wait_page("the web view's load of /auth/login", b2["t"], 15)
            expected = f"lumora_e2e={a_cookies[-1]}"
            cookies = [c.strip() for c in load["cookie"].split(";")]
            check(expected in cookies, f"the load after the restart sent cookies {load['cookie']!r}, "
                                       f"not {expected!r}")
            self.wait_screen("the window to show the stand-in's page", live_page, 20, "5-live-page-after-restart")
            self.bridge_checks.append(self.bridge_verdict(load, "start B"))
            return f"the first load after the restart sent {expected}, set in start A"

        state["start_b"] = time.time()
        self.one_start((4, "site down at start", four), (5, "a cookie survives a restart", five))
        self.program.close()

    def click(self, button):
        x, y, w, h = button
        run("xdotool", "mousemove", x + w // 2, y + h // 2)
        clicked = time.time()
        run("xdotool", "click", 1)
        return clicked

    def run(self):
        work = Path(self.args.work)
        return self.run_starts(
            f"r{os.getpid()}", (self.start_a, self.start_b, self.verdict_six),
            [(work / name, None) for name in ("site.log", "site.stderr", "lumora-a.stderr", "lumora-b.stderr")],
            ((1, "site up at start"), (2, "site goes down while shown"), (3, "site comes back"),
             (4, "site down at start"), (5, "a cookie survives a restart"),
             (6, "the live page cannot call retry_connection")))

    def run_starts(self, cookie_run, starts, logs, scenarios):
        """Runs `starts` in turn against one stand-in site, stops whatever is
        left, keeps `logs` ((source, name or None) pairs) for a person to read
        and gives the summary of `scenarios`."""
        try:
            self.site = Site(self.args.netns, self.args.work, cookie_run)
            for start in starts:
                start()
        except Exception as error:
            print(f"ERROR: {type(error).__name__}: {error}", flush=True)
        finally:
            if self.program:
                self.program.kill()
                if self.program.process.returncode not in (0, None, -signal.SIGKILL):
                    note(f"lumora's last words: {self.program.stderr()[-400:]}")
            if self.site:
                self.site.stop()
            folder = self.shots.parent / "e2e-logs"
            folder.mkdir(exist_ok=True)
            for source, name in logs:
                if source.exists():
                    shutil.copy(source, folder / (name or source.name))
        return self.summary(scenarios)


def run_suite(suite_class, title=None):
    """The entry point of each harness: its arguments, its tools, its run."""
    # run.sh ends the harness with SIGTERM when it is itself interrupted; the
    # finally blocks then stop the program and the site.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    parser = argparse.ArgumentParser()
    for name in ("netns", "lumora", "work", "shots"):
        parser.add_argument(f"--{name}", required=True)
    args = parser.parse_args()
    for tool in ("import", "xdotool", "xwininfo", "ip", "ss"):
        check(subprocess.run(["sh", "-c", f"command -v {tool}"], capture_output=True).returncode == 0,
              f"{tool} is missing")
    if title:
        note(title)
    sys.exit(suite_class(args).run())


if __name__ == "__main__":
    run_suite(Suite)
