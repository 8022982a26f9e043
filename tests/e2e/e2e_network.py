"""The real program and the desktop's network monitor, end to end, on the
same stand-in live site and with the same classes as e2e.py, in the same
namespace:

  e2e_network.py --netns NAME --lumora PATH --work DIR --shots DIR

The namespace has loopback alone, where GIO's network monitor reports no
network; a default route over loopback makes it report one, and deleting
the route takes it away again (the site stays reachable on 127.0.0.2
throughout, so only the monitor's word changes). One start of the program:
  E. site down and no network at start: 9 (the network comes back and the
     site with it: the offline panel tries at once and hands over);
     10 (the network goes while the live site is shown: the watchdog
     probes at once; with the site down too, the probes come 2 s apart and
     the third failure brings the offline panel back within seconds);
     11 (a flapping link, under the offline panel and under the live site:
     no more than one attempt every 2 s).
"""

import os
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import e2e  # noqa: E402
from e2e import LOGIN, check, live_page, offline_panel  # noqa: E402

AT_ONCE = 1.0  # seconds from the monitor's change to the attempt it brings
HURRIED = (1.5, 4.5)  # the watchdog's probes after the network went, 2 s apart
FLAP_FOR = 10.0  # seconds of a link going up and down every 0.2 s
SCENARIOS = ((9, "the network comes back: the offline panel tries at once"),
             (10, "the network goes under the live site: probes at once, then 2 s apart"),
             (11, "a flapping link: no more than one attempt every 2 s"))


class NetworkSuite(e2e.Suite):
    def route(self, action):
        """Adds or deletes the namespace's default route. Returns the time just
        before: what the change brings may come before the command returns."""
        before = time.time()
        e2e.run("ip", "netns", "exec", self.args.netns, "ip", "route", action, "default", "dev", "lo")
        return before

    def has_route(self):
        return "default" in e2e.run("ip", "netns", "exec", self.args.netns, "ip", "route").stdout.decode()

    def flap(self, seconds):
        """The link up and down every 0.2 s for `seconds`; ends with it up."""
        if self.has_route():
            self.route("del")
        began = time.time()
        while time.time() - began < seconds:
            self.route("add")
            time.sleep(0.1)
            self.route("del")
            time.sleep(0.1)
        return began, self.route("add")

    def attempt_at_once(self, what, after):
        probe = self.site.wait_probe(what, after, 10)
        check(probe["t"] - after <= AT_ONCE, f"{what} came {probe['t'] - after:.2f} s after the change, "
                                             f"not within {AT_ONCE:.0f} s")
        return probe

    def start_e(self):
        site = self.site
        state = {}

        def nine():
            t0, p0 = self.start_with_site_down("e")
            self.wait_screen("the offline panel", offline_panel, 15, "9-offline-at-start")
            # Well inside the countdown: only the monitor can bring the next attempt.
            time.sleep(3)
            check(len(site.probes(t0)) == 1, "an attempt came before the network did")
            site.up()
            back = self.route("add")
            p1 = self.attempt_at_once("the attempt after the network came back", back)
            check(p1["answered"], "the site did not answer")
            load = site.wait_page("the web view's load of /auth/login", p1["t"], 15)
            self.wait_screen("the window to show the stand-in's page", live_page, 20, "9-live-page")
            state["load"] = load
            return (f"an attempt {p1['t'] - back:.2f} s after the route came, {p1['t'] - p0['t']:.1f} s after the "
                    f"first one (the countdown would have waited 15 s), and the live page")

        def ten():
            time.sleep(max(0.0, state["load"]["t"] + 4 - time.time()))
            went = self.route("del")
            w0 = self.attempt_at_once("the watchdog's probe after the network went", went)
            check(w0["answered"], "the site did not answer")
            # Back again: the live site is the app's, not reloaded.
            self.route("add")
            time.sleep(3)
            loads = [r for r in site.page_requests(state["load"]["t"] - 0.01) if r["path"] == LOGIN]
            check(len(loads) == 1, f"the sign-in page was loaded {len(loads)} times, not once")
            rect = self.program.rect()
            check(live_page(self.shot("10-live-page-after-the-network-went"), rect), "the window left the live page")
            site.down()
            gone = self.route("del")
            f1 = self.attempt_at_once("the first probe after the network and the site went", gone)
            f2 = site.wait_probe("the second failed probe", f1["t"], 10)
            f3 = site.wait_probe("the third failed probe", f2["t"], 10)
            gaps = [f2["t"] - f1["t"], f3["t"] - f2["t"]]
            check(not any(p["answered"] for p in (f1, f2, f3)), "the site answered while down")
            check(all(HURRIED[0] <= g <= HURRIED[1] for g in gaps),
                  f"failed probes came {gaps[0]:.1f} s and {gaps[1]:.1f} s apart, not about 2 s")
            panel = self.wait_screen("the offline panel", offline_panel, 15, "10-offline-panel")
            check(panel.start - gone < 15, f"the offline panel came {panel.start - gone:.1f} s after the "
                                           "network went, not within seconds")
            state["offline"] = panel.end
            return (f"a probe {w0['t'] - went:.2f} s after the network went (site up: the live page stays, no "
                    f"reload when it came back); with the site down, failed probes {gaps[0]:.1f} s and "
                    f"{gaps[1]:.1f} s apart and the offline panel {panel.start - gone:.1f} s after the network went")

        def eleven():
            time.sleep(max(0.0, state["offline"] + 3 - time.time()))
            began, ended = self.flap(FLAP_FOR)
            time.sleep(2.5)  # the last return may still bring one
            under_panel = site.probes(began)
            bound = int((ended + 2.5 - began) / 2) + 1
            check(1 <= len(under_panel) <= bound, f"{len(under_panel)} attempts under the offline panel in "
                                                  f"{ended + 2.5 - began:.1f} s of a flapping link, not 1 to {bound}")
            # The site comes back, the window goes over to it, and the link flaps again.
            site.up()
            self.route("del")
            handed = self.route("add")
            load = site.wait_page("the web view's load of /auth/login", handed, 15)
            self.wait_screen("the live page again", live_page, 20, "11-live-page")
            time.sleep(max(0.0, load["t"] + 3 - time.time()))
            began2, ended2 = self.flap(FLAP_FOR)
            time.sleep(2.5)
            under_site = site.probes(began2)
            bound2 = int((ended2 + 2.5 - began2) / 2) + 1
            check(1 <= len(under_site) <= bound2,
                  f"{len(under_site)} watchdog probes in {ended2 + 2.5 - began2:.1f} s of a flapping link, "
                  f"not 1 to {bound2}")
            starts = sorted(p["t"] for p in under_site)
            closest = min((b - a for a, b in zip(starts, starts[1:])), default=None)
            check(closest is None or closest >= 1.8, f"two watchdog probes {closest:.1f} s apart")
            loads = [r for r in site.page_requests(began2) if r["path"] == LOGIN]
            check(not loads, "the live page was loaded again while the link flapped")
            rect = self.program.rect()
            check(live_page(self.shot("11-live-page-after-flapping"), rect), "the window left the live page")
            return (f"{len(under_panel)} attempts in {ended - began:.0f} s of flapping under the offline panel, "
                    f"{len(under_site)} watchdog probes (at least {closest or 0:.1f} s apart) under the live site")

        if self.has_route():
            self.route("del")
        try:
            self.one_start(*((number, title, body) for (number, title), body in zip(SCENARIOS, (nine, ten, eleven))))
        finally:
            if self.has_route():
                self.route("del")
        self.program.close()

    def run(self):
        work = Path(self.args.work)
        return self.run_starts(f"n{os.getpid()}", (self.start_e,),
                               ((work / "site.log", "site-network.log"), (work / "lumora-e.stderr", None)), SCENARIOS)


if __name__ == "__main__":
    e2e.run_suite(NetworkSuite, "network monitor scenarios")
