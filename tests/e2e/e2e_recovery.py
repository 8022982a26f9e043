"""The real program's recovery end to end, on the same stand-in live site
and with the same classes as e2e.py, in the same namespace:

  e2e_recovery.py --netns NAME --lumora PATH --work DIR --shots DIR

Two more starts of the program:
  C. site up: 7 (its web process is killed while the live page is shown:
     the local page comes back, probes and hands the window over again);
  D. site up, but the web view does not trust the site's certificate while
     the probe does: 8 (each hand-over fails to load, the window falls back
     to the local page, which shows its offline panel, and the next
     hand-over comes no sooner than 15 s later, again and again).
"""

import os
import shutil
import signal
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import e2e  # noqa: E402
from e2e import DARK, Failure, Lumora, Shot, check, inset, live_page, offline_panel  # noqa: E402
from common.processes import web_processes  # noqa: E402

QUIET = 15.0  # seconds after a failed load in which no hand-over may come
SCENARIOS = ((7, "a killed web process: local page, then the live site"),
             (8, "a failed load: offline panel, no hand-over sooner than 15 s"))


def local_page(shot, rect):
    """Any panel of the local page: its dark background fills the window."""
    return shot.share(inset(rect, 8), DARK) >= 0.6


class RecoverySuite(e2e.Suite):
    def start_program_in(self, work, name):
        self.program = Lumora(self.args.netns, self.args.lumora, work, name)
        return self.program

    def frames_until(self, what, predicate, timeout, name):
        """Screenshots as fast as they come until `predicate` holds; the
        matching frame, or a Failure."""
        rect = self.program.rect()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            shot = Shot()
            if predicate(shot, rect):
                shot.save(self.shots / f"{name}.png")
                return shot
        self.shot(f"{name}-FAILED")
        raise Failure(f"waited {timeout:.0f} s for {what}; see {name}-FAILED.png")

    # start C: the web process is killed

    def start_c(self):
        site = self.site

        def seven():
            t0 = time.time()
            self.start_program("c")
            p0 = site.wait_probe("the first probe", t0, 25)
            site.wait_page("the web view's load of /auth/login", p0["t"], 15)
            self.program.find_window()
            self.wait_screen("the window to show the stand-in's page", live_page, 20, "7-live-page")
            time.sleep(2)  # settled: the page's own process, and no other being launched
            pids = web_processes(self.program.pid)
            check(pids, "the program has no web process to kill")
            killed = time.time()
            for pid in pids:
                os.kill(pid, signal.SIGKILL)
            back = self.frames_until("the local page after the kill", local_page, 15, "7-local-page-after-kill")
            load = site.wait_page("the web view's load of /auth/login after the kill", killed, 20)
            probes = [p for p in site.probes(killed) if p["t"] < load["t"]]
            check(probes and probes[-1]["answered"], "no probe came between the kill and the new load")
            again = self.wait_screen("the stand-in's page again", live_page, 20, "7-live-page-again")
            check(self.program.process.poll() is None, "the program ended")
            return (f"killed {len(pids)} web process(es); the local page on screen {back.start - killed:.1f} s "
                    f"later, a probe after {probes[-1]['t'] - killed:.1f} s, the live page again after "
                    f"{again.start - killed:.1f} s")

        self.one_start((7, SCENARIOS[0][1], seven))
        self.program.close()

    # start D: the web view cannot load the site

    def untrusting_work(self):
        """The run's files again, but with the machine's own CA bundle, which
        lacks the test CA: the web view refuses the site's certificate while
        the probe, built with the test CA, accepts it."""
        work = Path(self.args.work) / "untrusting"
        work.mkdir(exist_ok=True)
        for name in ("hosts", "resolv.conf"):
            shutil.copy(Path(self.args.work) / name, work / name)
        shutil.copy("/etc/ssl/certs/ca-certificates.crt", work / "bundle.pem")
        return work

    def start_d(self):
        site = self.site

        def eight():
            t0 = time.time()
            self.start_program_in(self.untrusting_work(), "d")
            p1 = site.wait_probe("the first probe", t0, 25)
            check(p1["answered"], "the site did not answer the probe")
            self.program.find_window()
            rect = self.program.rect()
            panel = self.wait_screen("the offline panel after the failed load", offline_panel, QUIET,
                                     "8-offline-panel")
            button = panel.button(rect)
            self.countdown_moves(panel, button, "8-offline-panel-countdown")
            gaps = []
            last = p1
            for attempt in (2, 3):
                following = site.wait_probe(f"probe {attempt}", last["t"], QUIET + 10)
                gap = following["t"] - last["t"]
                check(gap >= QUIET, f"probe {attempt} came {gap:.1f} s after the one before: a hand-over "
                                    f"sooner than {QUIET:.0f} s after a failed load")
                check(gap <= QUIET + 8, f"probe {attempt} came {gap:.1f} s after the one before, not about 15 s")
                check(following["answered"], "the site did not answer the probe")
                gaps.append(gap)
                last = following
                self.wait_screen(f"the offline panel after hand-over {attempt}", offline_panel, QUIET,
                                 f"8-offline-panel-{attempt}")
            # The engine refused the site in the handshake: no request of the
            # web view ever reached it, and its error page never stayed.
            check(not site.page_requests(t0), "the web view loaded something from the site")
            check(self.program.process.poll() is None, "the program ended")
            return (f"offline panel {panel.start - p1['t']:.1f} s after the first hand-over, countdown moving; "
                    f"the next probes {gaps[0]:.1f} s and {gaps[1]:.1f} s apart, each followed by the panel")

        self.one_start((8, SCENARIOS[1][1], eight))
        self.program.close()

    def run(self):
        work = Path(self.args.work)
        return self.run_starts(f"r{os.getpid()}", (self.start_c, self.start_d),
                               ((work / "site.log", "site-recovery.log"), (work / "lumora-c.stderr", None),
                                (work / "untrusting" / "lumora-d.stderr", None)), SCENARIOS)


if __name__ == "__main__":
    e2e.run_suite(RecoverySuite, "recovery scenarios")
