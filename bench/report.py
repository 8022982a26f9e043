"""Writes report.md and startup.png from the driver's results.json.

  report.py BUILD_DIR [BUILD_SECONDS] [RESULTS.json]

The report says how each figure is measured and gives the figures of this
run, section by section; a section that results.json does not hold (a run
of `bench/run.sh --only=...` on a fresh tree) is left out, and so are the
targets that depend on it.
"""

import json
import os
import subprocess
import sys
import time

BUILD = os.path.abspath(sys.argv[1])
BUILD_SECONDS = int(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2].isdigit() else None
RESULTS = next((a for a in sys.argv[2:] if a.endswith(".json")), os.path.join(BUILD, "results.json"))
R = json.load(open(RESULTS))
MIB = 1024.0
PROGRAMS = ("lumora", "bench_reference")
DEFAULTS_LABEL = "reference with WebKit's defaults"


def median(values):
    s = sorted(values)
    n = len(s)
    if not n:
        return float("nan")
    return s[n // 2] if n % 2 else (s[n // 2 - 1] + s[n // 2]) / 2


def stats(values):
    return median(values), min(values), max(values)


def f(x, digits=1):
    return f"{x:,.{digits}f}"


def verdict(ok):
    return "**met**" if ok else "**missed**"


lines = []


def out(text=""):
    lines.append(text)


def table(header, rows):
    out("| " + " | ".join(header) + " |")
    out("|" + "|".join("---" if i == 0 else "---:" for i in range(len(header))) + "|")
    for row in rows:
        out("| " + " | ".join(str(c) for c in row) + " |")
    out()


def smr(values, digits=1, scale=1.0):
    m, lo, hi = stats([v * scale for v in values])
    return [f(m, digits), f(lo, digits), f(hi, digits)]


def memory_values(block, side, when, key="pss_kib"):
    return [r[when][key] for r in block[side]]


def program_named(parts):
    """The same parts with either program's own process under one name."""
    return {("the program" if n in PROGRAMS else n): v for n, v in parts.items()}


def parts_median(block, side, key, when=None):
    runs = [program_named(r[when][key] if when else r[key]) for r in block[side]]
    names = sorted({n for r in runs for n in r})
    return {n: median([r.get(n, 0) for r in runs]) for n in names}


def window_mappings(block, side):
    """PSS of the whole tree by mapping: each run's median over its readings
    through the window, then the median over the runs."""
    runs = []
    for r in block[side]:
        samples = r.get("pss_sample_maps") or []
        if samples:
            names = {n for m in samples for n in m}
            runs.append({n: median([m.get(n, 0) for m in samples]) for n in names})
    names = {n for m in runs for n in m}
    return {n: median([m.get(n, 0) for m in runs]) for n in names}


def later_mappings(block, side, which):
    maps = [r["later"]["mappings"][which] for r in block[side]]
    names = sorted({n for m in maps for n in m})
    result = {n: median([m.get(n, 0) for m in maps]) for n in names}
    for exe in PROGRAMS:
        if exe in result:
            result["(the executable)"] = result.pop(exe)
    return result


def mapping_rows(a, b, top=10):
    diffs = sorted(((a.get(n, 0) - b.get(n, 0), n) for n in set(a) | set(b)), key=lambda d: -abs(d[0]))
    return [[n, f"{d:+,.0f}"] for d, n in diffs[:top]], sum(d for d, _ in diffs)


def user_share(runs):
    user = sum(r["user_ns"] for r in runs)
    return 100.0 * user / max(1, user + sum(r["system_ns"] for r in runs))


# ---- targets: the compass of the benchmark, each shown only with its figures --

targets = []

paint = R.get("first_paint_ms")
if paint:
    pair_ratios = [a / b for a, b in zip(paint["lumora"], paint["reference"])]
    paint_ratio = median(pair_ratios)
    bare_ratios = [a / b for a, b in zip(paint["lumora"], paint.get("bare", []))]
    targets.append(("Start-up to first paint ≤ 1.05 × reference (median of pairwise ratios)",
                    f"{f(paint_ratio, 3)} ×", paint_ratio <= 1.05))

idle_off = R.get("idle_offline")
if idle_off:
    pss_shown = {s: memory_values(idle_off, s, "shown") for s in ("lumora", "reference")}
    pss_later = {s: memory_values(idle_off, s, "later") for s in ("lumora", "reference")}
    pss_diff_shown = (median(pss_shown["lumora"]) - median(pss_shown["reference"])) / MIB
    pss_diff_later = (median(pss_later["lumora"]) - median(pss_later["reference"])) / MIB
    # Each run's median over the readings every 5 s through its window.
    pss_window = {s: [median(r["pss_samples_kib"]) for r in idle_off[s] if r.get("pss_samples_kib")]
                  for s in ("lumora", "reference")}
    pss_diff_window = (median(pss_window["lumora"]) - median(pss_window["reference"])) / MIB
    cpu_off = {s: [r["percent"] for r in idle_off[s]] for s in ("lumora", "reference")}
    cpu_off_diff = median(cpu_off["lumora"]) - median(cpu_off["reference"])
    targets += [
        ("PSS of the tree within 5 MiB of the reference, offline screen just shown",
         f"{pss_diff_shown:+.1f} MiB", pss_diff_shown <= 5.0),
        ("Idle CPU on the offline screen ≤ reference + 0.1 % of one core",
         f"{cpu_off_diff:+.3f} % of a core", cpu_off_diff <= 0.1),
    ]

site = R.get("to_the_site")
if site and site.get("lumora") and site.get("direct"):
    def site_ms(side):
        return [r["shown_ms"] for r in site.get(side, [])]

    def site_pss(side):
        return [r["memory"]["pss_kib"] / MIB for r in site.get(side, [])]
    site_time_ratio = median(site_ms("lumora")) / median(site_ms("direct"))
    site_pss_ratio = median(site_pss("lumora")) / median(site_pss("direct"))
    targets += [
        ("Time to the live site ≤ 1.05 × a bare window loading it directly (ratio of medians)",
         f"{f(site_time_ratio, 3)} ×", site_time_ratio <= 1.05),
        ("PSS with the live site shown, 12 s after launch, ≤ 1.05 × the bare window's (ratio of medians)",
         f"{f(site_pss_ratio, 3)} ×", site_pss_ratio <= 1.05),
    ]
    if site.get("epiphany"):
        epiphany_ratio = median(site_ms("lumora")) / median(site_ms("epiphany"))
        targets.append(("Time to the live site ≤ 0.65 × GNOME Web's (ratio of medians)",
                        f"{f(epiphany_ratio, 3)} ×", epiphany_ratio <= 0.65))

cold = (R.get("cold_start") or {}).get("runs")
if cold and all(cold.get(sd) for sd in ("lumora", "reference", "direct")):
    def cold_ms(side, key):
        return [r[key] for r in cold.get(side, [])]

    def cold_ratios(rounds=None):
        """lumora's first paint ÷ the reference's (median of round-by-round
        ratios) and its time to the site ÷ direct's (ratio of medians), over
        the first `rounds` rounds."""
        paints = [a / b for a, b in zip(cold_ms("lumora", "first_paint_ms")[:rounds],
                                        cold_ms("reference", "first_paint_ms")[:rounds])]
        return (median(paints),
                median(cold_ms("lumora", "shown_ms")[:rounds]) / median(cold_ms("direct", "shown_ms")[:rounds]))
    cold_paint_ratio, cold_site_ratio = cold_ratios()
    targets += [
        ("Cold start to first paint ≤ 1.05 × reference (median of pairwise ratios)",
         f"{f(cold_paint_ratio, 3)} ×", cold_paint_ratio <= 1.05),
        ("Cold start: time to the live site ≤ 1.05 × a bare window loading it directly (ratio of medians)",
         f"{f(cold_site_ratio, 3)} ×", cold_site_ratio <= 1.05),
    ]
else:
    cold = None

pvc = R.get("probe_vs_curl")
if pvc:
    probe_cpu = [r["cpu_ns"] / 1e6 for r in pvc["probe"]]
    curl_cpu = [r["cpu_ns"] / 1e6 for r in pvc["curl"]]
    cpu_ratio = median(probe_cpu) / median(curl_cpu)
    targets += [
        ("One in-process probe ≤ 5 ms of CPU (median, root set already parsed)",
         f"{f(median(probe_cpu), 2)} ms", median(probe_cpu) <= 5.0),
        # A millisecond of CPU every 10 s is worth giving for libcurl, the
        # field's own client, over a client of our own; not more.
        ("One probe ≤ 0.10 × the curl command line's CPU (ratio of medians)",
         f"{f(cpu_ratio, 3)} ×", cpu_ratio <= 0.10),
    ]

conc = R.get("concurrency")
if conc and conc.get("1000"):
    c1000 = conc["1000"]
    c1000_all = all(r["answered"] == r["n"] and r["slowest_ns"] < 6e9 for r in c1000)
    c1000_each = max((r["hwm_kib"] - r["rss0_kib"]) / r["n"] for r in c1000)
    targets += [
        ("1000 concurrent probes all answered within the 6 s deadline",
         ", ".join(f"{r['answered']}/{r['n']} in {r['slowest_ns'] / 1e9:.2f} s" for r in c1000), c1000_all),
        ("1000 concurrent probes ≤ 200 KiB of memory each (worst run)", f"{f(c1000_each, 0)} KiB",
         c1000_each <= 200),
    ]

if R.get("verdicts"):
    silent = [r["wall_ns"] / 1e6 for r in R["verdicts"]["silent"]]
    silent_dev = max(abs(s - 6000.0) for s in silent)
    targets.append(("Silent server: verdict within 20 ms of 6 s (worst run)",
                    f"{silent_dev:.1f} ms off ({', '.join(f(s, 1) for s in silent)} ms)", silent_dev <= 20.0))

soak = R.get("soak") or {}
SOAK_SCREENS = {"offline": "the offline screen", "live": "the live site"}


def soak_series(runs, pick):
    return [pick(sample) for sample in runs]


def soak_tree_private(sample):
    return sum(p["private_kib"] for p in sample["processes"]) / MIB


def soak_program(sample, key):
    return next((p[key] for p in sample["processes"] if p["pid"] == sample["root"]), 0) / MIB


SOAK_MEASURES = [
    ("private memory of the tree, MiB", soak_tree_private, 1),
    ("RSS of the program's own process, MiB", lambda x: soak_program(x, "rss_kib"), 1),
    ("private memory of the program's own process, MiB", lambda x: soak_program(x, "private_kib"), 1),
    ("PSS of the tree by itself, MiB", lambda x: x["tree_pss_kib"] / MIB, 1),
    ("the kernel's PSS of the tree, MiB", lambda x: sum(p["pss_kib"] for p in x["processes"]) / MIB, 1),
    ("RSS of the largest web process, MiB",
     lambda x: max([p["rss_kib"] for p in x["processes"] if p["comm"].startswith("WebKitWebProces")] or [0]) / MIB, 1),
    ("threads of the tree", lambda x: sum(p["threads"] for p in x["processes"]), 0),
    ("open descriptors of the tree", lambda x: sum(p["fds"] for p in x["processes"]), 0),
    ("processes in the tree", lambda x: len(x["processes"]), 0),
]


def soak_growth(runs, pick):
    """From minute 1 to the last reading."""
    return pick(runs[-1]) - pick(runs[1])


def soak_cpu_percent(runs):
    return 100.0 * runs[-1]["cpu_ns"] / 1e9 / max(1e-9, runs[-1]["seconds"])


for screen, label in SOAK_SCREENS.items():
    block = soak.get(screen)
    if not block or len(block["lumora"]) < 2:
        continue
    end = block["lumora"][-1]["minute"]
    for name, pick, limit in ((SOAK_MEASURES[0][0].split(",")[0], soak_tree_private, 10.0),
                              (SOAK_MEASURES[1][0].split(",")[0], SOAK_MEASURES[1][1], 10.0)):
        growth = soak_growth(block["lumora"], pick)
        targets.append((f"Soak on {label}: {name} grows ≤ {limit:.0f} MiB from minute 1 to minute {end}",
                        f"{growth:+.1f} MiB", growth <= limit))
        ratio = pick(block["lumora"][-1]) / pick(block["reference"][-1])
        targets.append((f"Soak on {label}: {name} at minute {end} ≤ 1.05 × the reference's",
                        f"{f(ratio, 3)} ×", ratio <= 1.05))

# ---- the report ---------------------------------------------------------------

started = time.strftime("%Y-%m-%d %H:%M", time.localtime(R["started"]))
out("# Lumora benchmarks")
out()
if R.get("finished"):
    minutes = (R["finished"] - R["started"]) / 60
    out(f"Run of {started}, {'QUICK (smoke test: few, short runs; not for quoting)' if R['quick'] else 'full'}: "
        f"{f(minutes, 1)} min of measuring" + (f" after {f(BUILD_SECONDS / 60, 1)} min of building."
                                                 if BUILD_SECONDS is not None and not R.get("remeasured") else "."))
else:
    out(f"Sections measured on their own, first at {started}"
        f"{' (QUICK: few, short runs; not for quoting)' if R['quick'] else ''}.")
machine = R.get("machine", {})
if machine.get("start") and machine.get("end"):
    m0, m1 = machine["start"], machine["end"]
    out(f"Machine: {m0['cpus']} cores, load average {' / '.join(m0['loadavg'])} at the start and "
        f"{' / '.join(m1['loadavg'])} at the end (1 / 5 / 15 min); every comparison alternates its sides within "
        "the run and quotes medians and ratios, so that a machine growing busier or quieter weighs on both alike.")
for name, info in R.get("remeasured", {}).items():
    out(f"Section *{name}* measured at {time.strftime('%H:%M', time.localtime(info['at']))} "
        f"(`bench/run.sh --only={name}`, load average {' / '.join(info['machine']['loadavg'])}).")
out()
out("Produced by `bench/run.sh`; method in `bench/README.md`. *lumora* is the product built in Release for the "
    "stand-in host `live.lumora.test` with the test CA; *reference* is `bench/reference/`, a bare GTK 4 window "
    "with a WebKitGTK 6.0 view serving the same page bytes through the same kind of custom scheme with the same "
    "policy header — the engine's floor — with a one-line stand-in for the bridge that answers \"offline\", so "
    "that its page goes through the product's states (the *bare reference*, without it, is shown for "
    "start-up). Like the product's shell, when the machine has no GPU render node the reference turns WebKit's "
    "compositing off and has GTK draw the window with Cairo rather than on a software GL; the reference with "
    "WebKit's defaults is shown beside them on the offline screen. "
    "Both run with the same environment, each in its own warm home, on a "
    "fresh Xvfb + openbox + session bus per run, inside a network namespace with loopback alone.")
out()
if targets:
    out("## Targets")
    out()
    table(["Target", "Figure", "Verdict"], [(t, fig, verdict(ok)) for t, fig, ok in targets])


def section_paint():
    out("## 1. Start-up to first paint")
    out()
    out("From the driver's clock reading (`CLOCK_MONOTONIC`) just before it starts the program to the moment the "
        "page reports its second animation frame after its document was parsed, when its first frame has been "
        "drawn. The report comes from the shell's benchmark-only observation point (`SHELL_OBSERVE_FIRST_PAINT`, "
        "`shell/backend/gtk/bench/paint_observer.cpp`: a script in a world of its own and a message handler that writes "
        "the time to the file named by `SHELL_FIRST_PAINT_FILE`); the reference carries the very same observer, "
        "so both sides are measured alike. Screen pixels cannot serve: the shell paints the window in the page's "
        "background colour before the page draws. *Offline screen* is when the offline panel's card (`#161616`) "
        "covers 1000 pixels of the screen (watched from outside every 20 ms, once the first paint is in).")
    out()
    rows = []
    labels = {"lumora": "lumora", "reference": "reference (stand-in bridge)", "bare": "bare reference (no bridge)"}
    for side in ("lumora", "reference", "bare"):
        if paint.get(side):
            rows.append([f"{labels[side]}, first paint", len(paint[side])] + smr(paint[side], 0))
    rows.append(["lumora ÷ reference, round by round", len(pair_ratios)] + smr(pair_ratios, 3))
    if bare_ratios:
        rows.append(["lumora ÷ bare reference, round by round", len(bare_ratios)] + smr(bare_ratios, 3))
    for side in ("lumora", "reference", "bare"):
        if R["offline_screen_ms"].get(side):
            rows.append([f"{labels[side]}, offline screen", len(R["offline_screen_ms"][side])]
                        + smr(R["offline_screen_ms"][side], 0))
    table(["", "runs", "median ms", "min ms", "max ms"], rows)
    out("Each round starts every side once, the order turning by one from round to round. The reference's "
        "stand-in bridge (a page script that answers \"offline\" after 200 ms, later after 2 ms) makes the page "
        "take the product's road, so that its first frame shows \"Connecting…\" as the product's does; the bare "
        "reference has no bridge, so its page shows the offline panel in its first frame.")
    out()
    out(f"Ratio of the medians: {f(median(paint['lumora']) / median(paint['reference']), 3)}. "
        "Distributions: `startup.png` (each run in run order, and the sorted runs).")
    out()
    loader = R.get("loader", {})
    if loader.get("lumora", {}).get("cycles") and loader.get("reference", {}).get("cycles"):
        mhz = loader.get("cpu_mhz") or 0
        lc, rc = median(loader["lumora"]["cycles"]), median(loader["reference"]["cycles"])
        out(f"Before `main()`: the dynamic loader takes a median {f(lc / 1e6, 1)} M cycles for lumora "
            f"({R['binary']['lumora (bench build)']['shared_libraries']} shared libraries) and {f(rc / 1e6, 1)} M "
            f"for the reference ({R['binary']['reference']['shared_libraries']})"
            + (f", a difference of about {(lc - rc) / mhz / 1e3:+.1f} ms at {f(mhz, 0)} MHz" if mhz else "")
            + f" (`LD_DEBUG=statistics`, {len(loader['lumora']['cycles'])} alternated runs each).")
        out()


def section_memory():
    out("## 2. Memory on the offline screen")
    out()
    out("PSS summed over the whole process tree: the program, every WebKitWebProcess and WebKitNetworkProcess, "
        "and the sandbox's bwrap and xdg-dbus-proxy processes. *Shown* is 1 s after the offline screen appears; "
        "*60 s later* is at the end of the idle window of section 3.")
    out()
    out("The figure is PSS *of the tree by itself*: every resident page (from `/proc/PID/pagemap`) is shared out "
        "among the tree's own mappings of it. The kernel's `Pss` (`smaps_rollup`) also divides each shared page "
        "with every other process on the machine that maps it, so other WebKit programs running at the same time "
        "(their count at each reading is in the table) move it; the kernel's figure is given alongside.")
    out()
    rows = []
    sides = [("lumora", "lumora"), ("reference", "reference"), ("defaults", DEFAULTS_LABEL)]
    for side, label in sides:
        if not idle_off.get(side):
            continue
        for when, moment in (("shown", "shown"), ("later", "60 s later")):
            rows.append([f"{label}, {moment}", len(idle_off[side])]
                        + smr(memory_values(idle_off, side, when), 1, 1 / MIB)
                        + [f(median(memory_values(idle_off, side, when, "kernel_pss_kib")) / MIB),
                           ", ".join(str(r[when]["outside_webkit_processes"]) for r in idle_off[side])])
        if side in pss_window:
            rows.append([f"{label}, median of each run's readings over the window", len(pss_window[side])]
                        + smr(pss_window[side], 1, 1 / MIB) + ["", ""])
    table(["PSS of the tree", "runs", "median MiB", "min MiB", "max MiB", "kernel's Pss, median MiB",
           "WebKit processes outside the tree"], rows)
    out("The readings every 5 s through the window give the steadier figure: the renderer takes and gives back "
        "window-sized buffers (1280 × 860 × 4 B, about 4.2 MiB each) as frames come, so one reading can be off "
        "by one or more of them, on either side.")
    out()
    out(f"Difference of the medians: {pss_diff_shown:+.1f} MiB shown, {pss_diff_later:+.1f} MiB 60 s later, "
        f"{pss_diff_window:+.1f} MiB over the window.")
    if idle_off.get("defaults"):
        saved = (median(memory_values(idle_off, "defaults", "later")) - median(pss_later["reference"])) / MIB
        out(f"The reference with WebKit's defaults (compositing on a GL emulated in software) holds {saved:+.1f} MiB "
            "more 60 s later than the reference configured like the shell.")
    out()
    lp, rp = parts_median(idle_off, "lumora", "parts", "later"), parts_median(idle_off, "reference", "parts", "later")
    rows = [[name, f(lp.get(name, 0) / MIB), f(rp.get(name, 0) / MIB), f"{(lp.get(name, 0) - rp.get(name, 0)) / MIB:+.1f}"]
            for name in sorted(set(lp) | set(rp), key=lambda n: -max(lp.get(n, 0), rp.get(n, 0)))]
    out("By process, 60 s later (PSS of the tree by itself, medians):")
    out()
    table(["process", "lumora MiB", "reference MiB", "difference"], rows)
    tree_l, tree_r = window_mappings(idle_off, "lumora"), window_mappings(idle_off, "reference")
    if tree_l and tree_r:
        rows, total = mapping_rows(tree_l, tree_r)
        out(f"Where the whole tree differs, by mapping (medians of the readings through the window; total "
            f"{total / MIB:+.1f} MiB; largest differences either way):")
        out()
        table(["mapping", "lumora − reference KiB"], rows)
    probe_libraries(idle_off)
    for which, title in (("program", "the program's own process"), ("web", "the largest web process")):
        rows, total = mapping_rows(later_mappings(idle_off, "lumora", which),
                                   later_mappings(idle_off, "reference", which), 8)
        out(f"Where {title} differs, by mapping (60 s later, medians; total {total / MIB:+.1f} MiB):")
        out()
        table(["mapping", "lumora − reference KiB"], rows)


def probe_libraries(idle_off):
    """What the libraries that the program links and the reference does not
    (the probe's HTTPS client and what it brings) cost: PSS in the program's
    own process 60 s later, and their count."""
    b = R.get("binary", {})
    ours = set(b.get("lumora (bench build)", {}).get("libraries", []))
    theirs = set(b.get("reference", {}).get("libraries", []))
    if not ours or not theirs:
        return
    mine = later_mappings(idle_off, "lumora", "program")
    rows = [[name, f(mine.get(name, 0), 0)] for name in sorted(ours - theirs, key=lambda n: -mine.get(n, 0))]
    total = sum(mine.get(name, 0) for name in ours - theirs)
    out(f"The {len(ours - theirs)} libraries the program links that the reference does not (the probe's HTTPS "
        f"client and what it brings), PSS in the program's own process 60 s later: {f(total, 0)} KiB in all.")
    out()
    table(["library", "PSS KiB"], rows)


def section_sizes():
    out("## Sizes")
    out()
    b = R["binary"]
    table(["binary", "file bytes", "stripped bytes", "loaded sections bytes", "shared libraries"],
          [[k, f"{v['bytes']:,}", f"{v['stripped_bytes']:,}", f"{v['loaded_sections_bytes']:,}",
            v["shared_libraries"]] for k, v in b.items()])
    out("*product build*: `build-bench-plain`, Release, the default host and no test CA — the shipped program.")
    out()
    assets = R["assets"]
    raw, comp = sum(a["raw"] for a in assets), sum(a["brotli"] for a in assets)
    table(["built-in asset", "raw bytes", "Brotli bytes (as compiled in)", "ratio"],
          [[a["key"], f"{a['raw']:,}", f"{a['brotli']:,}", f(a["brotli"] / a["raw"], 2)] for a in assets]
          + [["all", f"{raw:,}", f"{comp:,}", f(comp / raw, 2)]])
    if R.get("roots"):
        rr = R["roots"]
        out(f"Reading the built-in root set ({rr[0]['certificates']} certificates), as the first handshake does: "
            f"{f(median([x['cpu_ns'] / 1e6 for x in rr]), 1)} ms of CPU (median of {len(rr)}), and "
            f"{f(median([x['heap_b'] / 1024 for x in rr]), 0)} KiB of heap kept for the life of the process.")
        out()


def section_idle():
    out("## 3. Idle cost")
    out()
    out("CPU time of the whole tree, from each thread's `se.sum_exec_runtime` (`/proc/PID/task/TID/sched`, ns), "
        "read every second so that processes and threads that start during the window count from their start; "
        "the tick-based `/proc/PID/stat` total (10 ms granularity, ended threads included) is shown as a "
        "cross-check.")
    out()
    blocks = [(R.get("idle_offline"), "On the offline screen (its countdown ticks every second, a probe every 15 s)"),
              (R.get("idle_live"), "On the stand-in live site (lumora's watchdog probes every 10 s; the reference "
                                   "takes the same road, page then site, with no watchdog)")]
    for block, title in blocks:
        if not block:
            continue
        secs = median([r["seconds"] for s in ("lumora", "reference") for r in block[s]])
        out(f"{title}, {f(secs, 0)} s window, % of one core:")
        out()
        rows = []
        for s in ("lumora", "reference", "defaults"):
            if not block.get(s):
                continue
            rows.append([DEFAULTS_LABEL if s == "defaults" else s, len(block[s])]
                        + smr([r["percent"] for r in block[s]], 3)
                        + [f(median([r["tick_cross_check_percent"] for r in block[s]]), 3)])
        table(["", "runs", "median %", "min %", "max %", "ticks median %"], rows)
        diff = median([r["percent"] for r in block["lumora"]]) - median([r["percent"] for r in block["reference"]])
        out(f"Difference of the medians: {diff:+.3f} % of one core.")
        if block.get("defaults"):
            extra = (median([r["percent"] for r in block["defaults"]])
                     - median([r["percent"] for r in block["reference"]]))
            out(f"The reference with WebKit's defaults spends {extra:+.3f} % of one core more than configured like "
                "the shell.")
        out()
        lm, rm = parts_median(block, "lumora", "per_process_ms"), parts_median(block, "reference", "per_process_ms")
        rows = [[n, f(lm.get(n, 0)), f(rm.get(n, 0))] for n in sorted(set(lm) | set(rm))
                if lm.get(n, 0) > 0.05 or rm.get(n, 0) > 0.05]
        table(["CPU ms in the window, by process (medians)", "lumora", "reference"], rows)
        if "probes_in_window" in block["lumora"][0]:
            out("Requests that reached the stand-in during lumora's windows: "
                + ", ".join(f"{r['probes_in_window']} probes and {r['other_requests_in_window']} others"
                            for r in block["lumora"]) + ".")
            out()
            procs = [len([p for p in r["later"]["processes"] if p.startswith("WebKitWebProces")])
                     for r in block["lumora"]]
            rprocs = [len([p for p in r["later"]["processes"] if p.startswith("WebKitWebProces")])
                      for r in block["reference"]]
            lpss = median(memory_values(block, "lumora", "later")) / MIB
            rpss = median(memory_values(block, "reference", "later")) / MIB
            out(f"PSS on the site, at the window's end: lumora {f(lpss)} MiB ({', '.join(map(str, procs))} web "
                f"processes), reference {f(rpss)} MiB ({', '.join(map(str, rprocs))}).")
            out()


def section_site():
    out("## Time to the live site, and memory with it shown")
    out()
    out("What a user waits for and what the program holds once the site is up: from the driver's clock reading "
        "just before the start to the stand-in site's background (`#1e5aa0`) covering 1000 pixels of the screen, "
        "watched from outside every 20 ms from the start; then PSS of the whole tree 12 s after the start "
        "(`bench_pss`). *direct* is the least window that shows the site: the reference loading its address, "
        "with no page before it. *GNOME Web* is Debian's `epiphany-browser` in a private instance "
        "(`--private-instance --profile=DIR URL`), a browser a user might take instead; it runs the GTK 3 and "
        "WebKitGTK 4.1 line and opens its window at its own size, so its PSS is a figure beside ours, not a "
        "target. Each round starts every side once, the order turning by one from round to round, after one "
        "warm-up start of each.")
    out()
    labels = {"lumora": "lumora", "direct": "direct (bare window on the site)", "epiphany": "GNOME Web 43"}
    rows = []
    for side in ("lumora", "direct", "epiphany"):
        runs = site.get(side)
        if not runs:
            continue
        webs = [len([p for p in r["memory"]["processes"] if p.startswith("WebKitWebProces")]) for r in runs]
        rows.append([labels[side], len(runs)] + smr([r["shown_ms"] for r in runs], 0)
                    + smr([r["memory"]["pss_kib"] / MIB for r in runs], 1) + [f(median(webs), 0)])
    table(["", "runs", "site shown, median ms", "min ms", "max ms", "PSS median MiB", "min MiB", "max MiB",
           "web processes"], rows)
    pair = [a["shown_ms"] / b["shown_ms"] for a, b in zip(site["lumora"], site["direct"])]
    out(f"lumora ÷ direct, round by round: median {f(median(pair), 3)} ×, from {f(min(pair), 3)} to "
        f"{f(max(pair), 3)}.")
    out()

    def first(runs, pick):
        values = [v for v in (pick(r) for r in runs) if v is not None]
        return f(median(values), 0) if values else "–"

    def paint_of(r, remote):
        return next((t for t, a in r.get("paints", []) if a.startswith("https://") == remote), None)

    def request_of(r, probe):
        return next((t for t, ua in r.get("requests", []) if (ua == "Lumora-Desktop") == probe), None)
    out("Where lumora's time goes, medians in ms from the start (paints from the shell's observation point, "
        "requests as the stand-in logged them):")
    out()
    table(["", "lumora", "direct"], [
        ["the built-in page's first paint", first(site["lumora"], lambda r: paint_of(r, False)), "–"],
        ["the probe's request reaches the site", first(site["lumora"], lambda r: request_of(r, True)), "–"],
        ["the web view's request for the site", first(site["lumora"], lambda r: request_of(r, False)),
         first(site["direct"], lambda r: request_of(r, False))],
        ["the site's first paint", first(site["lumora"], lambda r: paint_of(r, True)),
         first(site["direct"], lambda r: paint_of(r, True))],
    ])
    section_road()
    parts_l = parts_median({"x": [r["memory"] for r in site["lumora"]]}, "x", "parts")
    parts_d = parts_median({"x": [r["memory"] for r in site["direct"]]}, "x", "parts")
    rows = [[n, f(parts_l.get(n, 0) / MIB), f(parts_d.get(n, 0) / MIB)] for n in sorted(set(parts_l) | set(parts_d))]
    table(["PSS 12 s after the start by process, MiB (medians)", "lumora", "direct"], rows)


def road_event(r, event, detail=None, nth=1):
    """When the nth event of that name (and detail, if given, as the start of
    its detail) was recorded in one run, in ms from the start; None if not."""
    seen = 0
    for t, name, text in r.get("road", []):
        if name == event and (detail is None or text.startswith(detail)):
            seen += 1
            if seen == nth:
                return t
    return None


def first_load(r, event, address):
    """The first event of that name for an address of that scheme, in any view."""
    return next((t for t, name, text in r.get("road", []) if name == event and address in text), None)


def process_start(r, name, nth=1):
    starts = [t for n, t in r.get("processes", []) if n == name]
    return starts[nth - 1] if len(starts) >= nth else None


def connection_at(r, probe, which):
    """When the first connection of the probe (or of the web view, whether it
    carried a request or was opened ahead) was accepted (which=0) or had its
    handshake done (which=1)."""
    return next((c[which] for c in sorted(r.get("connections", [])) if (c[2] == "Lumora-Desktop") == probe), None)


def request_at(r, probe):
    return next((t for t, ua in r.get("requests", []) if (ua == "Lumora-Desktop") == probe), None)


# The road to the site, event by event. In the product the start page has a
# web view of its own (view2) over the main view (view1); the reference has
# one view (view1).
ROAD = [
    ("the program's process starts (exec)", lambda r: process_start(r, "lumora") or process_start(r, "bench_reference")),
    ("the network process starts (exec)", lambda r: process_start(r, "WebKitNetworkPr")),
    ("the toolkit is up (GTK, the display)", lambda r: road_event(r, "step", "toolkit")),
    ("the bus name is claimed", lambda r: road_event(r, "step", "bus name")),
    ("the persistent session is open", lambda r: road_event(r, "step", "session")),
    ("the platform is ready (GTK, session, settings)", lambda r: road_event(r, "platform-ready")),
    ("the window exists", lambda r: road_event(r, "step", "window")),
    ("the start view is made and wired, its load asked for", lambda r: road_event(r, "step", "start view")),
    ("a web process asked for (1st)", lambda r: road_event(r, "web-process-requested")),
    ("the main view and the bars are made", lambda r: road_event(r, "step", "main view")),
    ("the window is shown", lambda r: road_event(r, "step", "shown")),
    ("the first probe begins", lambda r: road_event(r, "head-start")),
    ("the probe's connection accepted", lambda r: connection_at(r, True, 0)),
    ("the probe's request reaches the site", lambda r: request_at(r, True)),
    ("the setup step", lambda r: road_event(r, "setup")),
    ("the first probe's verdict", lambda r: road_event(r, "verdict")),
    ("the main view is made ready (its process, the name)", lambda r: road_event(r, "prepare")),
    ("a web process asked for (2nd)", lambda r: road_event(r, "web-process-requested", nth=2)),
    ("the built-in page's load starts", lambda r: first_load(r, "load-started", "lumora:")),
    ("the scheme handler: /index.html asked", lambda r: road_event(r, "scheme-request", "/index.html")),
    ("the scheme handler: /index.html answered", lambda r: road_event(r, "scheme-response", "/index.html")),
    ("the built-in page commits", lambda r: first_load(r, "load-committed", "lumora:")),
    ("the scheme handler: /app.js answered", lambda r: road_event(r, "scheme-response", "/app.js")),
    ("the scheme handler: /assets/logo.png answered", lambda r: road_event(r, "scheme-response", "/assets/logo.png")),
    ("the page calls retry_connection", lambda r: road_event(r, "call", "retry_connection")),
    ("the main window is asked to load the site", lambda r: road_event(r, "navigate") or road_event(r, "load")),
    ("the page gets its answer", lambda r: road_event(r, "answer")),
    ("the built-in page's first paint", lambda r: first_load(r, "paint", "lumora:")),
    ("the view that shows the site has its process (its first load starts)",
     lambda r: road_event(r, "load-started", "view1")),
    ("the web view's connection to the site accepted", lambda r: connection_at(r, False, 0)),
    ("its TLS handshake done", lambda r: connection_at(r, False, 1)),
    ("the web view's request for the site", lambda r: request_at(r, False)),
    ("the site commits", lambda r: first_load(r, "load-committed", "https:")),
    ("the site's first paint", lambda r: first_load(r, "paint", "https:")),
    ("the site on the screen (watched from outside)", lambda r: r.get("shown_ms")),
]


def section_road():
    labels = {"lumora": "lumora", "then": "reference: page, then site", "direct": "direct"}
    sides = road_sides(site, labels)
    if not sides:
        return
    out("The road, event by event, on one clock: medians in ms from the start, over "
        + ", ".join(f"{len(site[sd])} {labels[sd]}" for sd in sides) + " runs. Events inside the programs come "
        "from the benchmark build's record (`shell/marks.h`, filled only by `shell/backend/gtk/bench/`; the "
        "reference records alike), a process's start from `/proc` (to 10 ms), requests from the stand-in's log. "
        "*reference: page, then site* is the reference showing the page and going to the site in the same view "
        "once the page has loaded, with no verdict to wait for.")
    out()
    road_table(site, labels, sides)
    blocks = [("warm", site["lumora"])]
    if cold and cold.get("lumora"):
        blocks.append(("cold", cold["lumora"]))
    setup_steps_table(blocks)


# The platform's set-up, step by step: each from the mark before it, on the
# program's own clock. Each step says whether it waits until the start view
# has asked for its web process, and if not, why.
SETUP_STEPS = [
    ("the bus name (one instance per user)", ("step", "toolkit"), ("step", "bus name"),
     "stays: claimed later, a second instance could open the first one's cookie database"),
    ("the desktop's style, notifications, the launcher count", ("step", "bus name"), ("step", "desktop services"),
     "stays: each only asks the bus without waiting; under this machine's noise"),
    ("the persistent session (data folders, the cookie database checked)", ("step", "desktop services"),
     ("step", "session"), "stays: a web view takes its network session when it is made, and the cookie "
     "database is checked and made private before the engine opens it"),
    ("downloads, the state store, settings, the scheme, spell-checking", ("step", "session"),
     ("platform-ready", None), "stays: the start view needs the settings, the scheme and the services its rows "
     "use; the rest is under this machine's noise"),
    ("the window (GTK's first toplevel)", ("platform-ready", None), ("step", "window"),
     "stays: it is GTK's first widget, which pays for the toolkit's first use whichever widget it is (a view "
     "made before the window took the same time); the reference pays it too"),
    ("the start view, made and wired", ("step", "window"), ("step", "start view"),
     "stays: its load asks for the web process"),
    ("its load, until the engine asks for the web process", ("step", "start view"),
     ("web-process-requested", None), "the engine's own"),
    ("the main view, its wiring and the bars", ("web-process-requested", None), ("step", "main view"),
     "after the request, while the web process starts"),
    ("the window's size, frame and showing", ("step", "main view"), ("step", "shown"),
     "after the request"),
]


def setup_steps_table(blocks):
    """Medians of each run's step, in ms, for lumora in each (label, runs)."""
    def step(r, a, b):
        t0, t1 = road_event(r, *a), road_event(r, *b)
        return t1 - t0 if t0 is not None and t1 is not None else None
    rows = []
    for label, a, b, why in SETUP_STEPS:
        cells = []
        for _, runs in blocks:
            values = [v for v in (step(r, a, b) for r in runs) if v is not None]
            cells.append(f(median(values), 1) if values else "–")
        rows.append([label] + cells + [why])
    if all(cell == "–" for row in rows for cell in row[1:-1]):
        return
    out("The platform's own set-up, step by step (lumora, medians of each run's step in ms, from the road's "
        "marks on the program's own clock). The start view asks the engine for its web process as soon as it "
        "is wired; what the window needs besides is made while that process starts. The probe's libraries are "
        "not a step here: they load with the program, since the first probe starts in `run()` before the "
        "window, and what reading them costs cold is in *Cold start*.")
    out()
    table(["step"] + [label for label, _ in blocks] + ["after the first web process is asked for?"], rows)


def road_sides(block, labels):
    return [sd for sd in labels if block.get(sd) and block[sd][0].get("road") is not None]


def road_table(block, labels, sides):
    rows = []
    for label, pick in ROAD:
        medians = []
        for sd in sides:
            values = [v for v in (pick(r) for r in block[sd]) if v is not None]
            medians.append(median(values) if values else None)
        if any(m is not None for m in medians):
            rows.append((next(m for m in medians if m is not None), label, medians))
    # In the order of the first side that has the event.
    rows.sort(key=lambda row: row[0])
    table(["event"] + [labels[sd] for sd in sides],
          [[label] + [f(m, 0) if m is not None else "–" for m in medians] for _, label, medians in rows])


COLD_LABELS = {"lumora": "lumora", "reference": "reference (stand-in bridge)",
               "direct": "direct (bare window on the site)",
               "probe-warm": "lumora, the probe's libraries left in the cache"}


def section_cold():
    out("## Cold start")
    out()
    out("The start a user meets first each day, with the program's files no longer in the page cache. Before "
        "each start, every file that side's process tree mapped in a warm run (`/proc/PID/maps` of each of its "
        "processes, read every 50 ms from the start to 1 s after its screen: the executable, its libraries, the "
        "engine's data, fonts and their caches) is dropped from the cache with "
        "`posix_fadvise(POSIX_FADV_DONTNEED)`, once the fresh display, its window manager and the screen "
        "watcher are up, as a desktop is when its user starts a program. Not `drop_caches`, which would empty "
        "the cache of the whole shared host. The kernel keeps the pages that a process still maps (the display "
        "server's and the window manager's libraries, or another program's elsewhere on the machine), counted "
        "as *stayed* below; files read without being mapped (the home's databases, settings) stay warm. lumora "
        "and *direct* run with the stand-in site up, the reference shows its offline screen. First paint as in "
        "section 1, the site on the screen as in *Time to the live site*. Each round starts every side once, "
        "the order turning by one from round to round, after one warm run of each that finds its files.")
    out()
    sides = [sd for sd in COLD_LABELS if cold.get(sd)]
    rows = []
    for sd in sides:
        screen = "shown_ms" if sd != "reference" else "offline_ms"
        rows.append([COLD_LABELS[sd] + (" — offline screen" if sd == "reference" else ""), len(cold[sd])]
                    + smr(cold_ms(sd, "first_paint_ms"), 0) + smr(cold_ms(sd, screen), 0))
    table(["", "runs", "first paint, median ms", "min ms", "max ms", "site on the screen, median ms", "min ms",
           "max ms"], rows)
    paint_pairs = [a / b for a, b in zip(cold_ms("lumora", "first_paint_ms"), cold_ms("reference", "first_paint_ms"))]
    site_pairs = [a / b for a, b in zip(cold_ms("lumora", "shown_ms"), cold_ms("direct", "shown_ms"))]
    table(["", "rounds", "median", "min", "max"],
          [["lumora ÷ reference, first paint, round by round", len(paint_pairs)] + smr(paint_pairs, 3),
           ["lumora ÷ direct, site on the screen, round by round", len(site_pairs)] + smr(site_pairs, 3)])
    paint_of_medians = median(cold_ms("lumora", "first_paint_ms")) / median(cold_ms("reference", "first_paint_ms"))
    out(f"Ratios of the medians: first paint {f(paint_of_medians, 3)} × "
        f"the reference's, the site {f(cold_site_ratio, 3)} × direct's.")
    warm = []
    if paint and paint.get("lumora") and paint.get("reference"):
        warm.append(f"first paint lumora {f(median(paint['lumora']), 0)} ms, reference "
                    f"{f(median(paint['reference']), 0)} ms")
    if site and site.get("lumora") and site.get("direct"):
        warm.append(f"the site lumora {f(median(site_ms('lumora')), 0)} ms, direct "
                    f"{f(median(site_ms('direct')), 0)} ms")
    if warm:
        out("Warm, in this run's other sections (medians): " + "; ".join(warm) + ".")
    out()
    # How many rounds the ratios need: each over the first n rounds only.
    count = min(len(cold[sd]) for sd in ("lumora", "reference", "direct"))
    steps = sorted(set(range(3, count + 1, 2)) | {count})
    table(["rounds", "first paint ÷ reference", "site ÷ direct"],
          [[n] + [f(x, 3) for x in cold_ratios(n)] for n in steps])
    def settled(within):
        """The first round count from which both ratios, over the first m
        rounds, stay within `within` of their figure over all rounds."""
        return next(n for n in range(1, count + 1)
                    if all(abs(a - b) <= within for m in range(n, count + 1)
                           for a, b in zip(cold_ratios(m), (cold_paint_ratio, cold_site_ratio))))
    out(f"Counting the first n rounds only, both ratios stay within a margin of their figure over all {count} "
        "rounds once n reaches " + ", ".join(f"{settled(within)} (± {within})" for within in (0.01, 0.02, 0.05, 0.1))
        + ".")
    out()
    if cold.get("probe-warm"):
        libraries = R["cold_start"].get("probe_libraries", [])
        size = sum(os.path.getsize(p) for p in libraries if os.path.exists(p)) / 2**20
        paint_saved, site_saved = ([a - b for a, b in zip(cold_ms("lumora", key), cold_ms("probe-warm", key))]
                                   for key in ("first_paint_ms", "shown_ms"))
        out(f"What reading the probe's libraries costs, cold: the {len(libraries)} libraries lumora links and the "
            f"reference does not ({f(size, 1)} MiB of files: libcurl and what Debian's build of it brings) left "
            f"in the cache or read from disk: read, they move lumora's first paint by {median(paint_saved):+,.0f} ms "
            f"(median of round-by-round differences, from {min(paint_saved):+,.0f} to {max(paint_saved):+,.0f}) "
            f"and the site on the screen by {median(site_saved):+,.0f} ms (from {min(site_saved):+,.0f} to "
            f"{max(site_saved):+,.0f}).")
        out()
    rows = []
    for sd in sides:
        ev = [r["evicted"] for r in cold[sd]]
        rows.append([COLD_LABELS[sd], f(median([e["files"] for e in ev]), 0),
                     f(median([e["bytes"] for e in ev]) / 2**20),
                     f(median([e["resident_before"] for e in ev]) / 2**20),
                     f(median([e["resident_before"] - e["resident_after"] for e in ev]) / 2**20),
                     f(median([e["resident_after"] for e in ev]) / 2**20)])
    table(["files dropped before each start (medians)", "files", "MiB of files", "MiB in the cache before",
           "MiB dropped", "MiB stayed (mapped)"], rows)
    labels = {"lumora": "lumora", "probe-warm": "lumora, probe's libraries warm", "reference": "reference",
              "direct": "direct"}
    out("The road, cold, event by event (as in *Time to the live site*; medians in ms from the start):")
    out()
    road_table(cold, labels, road_sides(cold, labels))
    if not (site and site.get("lumora")):
        setup_steps_table([("cold", cold["lumora"])])


def section_probe():
    out("## 4. The probe")
    out()
    out("One probe is `probe_live_site()` itself, in process on the shell's runtime, with the stand-in's name in "
        "the namespace's /etc/hosts; the curl command line does the same GET (`--http1.1`, same User-Agent and "
        "Accept) with `--cacert` a bundle of exactly the probe's built-in roots and an empty `--capath`. CPU is "
        "the probe process's `CLOCK_PROCESS_CPUTIME_ID` (all threads) around one probe, and curl's `wait4` "
        "rusage; the two alternate, pair by pair.")
    out()
    probe_wall = [r["wall_ns"] / 1e6 for r in pvc["probe"]]
    curl_wall = [r["wall_ns"] / 1e6 for r in pvc["curl"]]
    pair_cpu_ratios = [a / b for a, b in zip(probe_cpu, curl_cpu)]
    table(["", "runs", "median", "min", "max"],
          [["probe CPU ms", len(probe_cpu)] + smr(probe_cpu, 2),
           ["curl CPU ms", len(curl_cpu)] + smr(curl_cpu, 2),
           ["probe ÷ curl CPU, pairwise", len(pair_cpu_ratios)] + smr(pair_cpu_ratios, 3),
           ["probe wall ms", len(probe_wall)] + smr(probe_wall, 2),
           ["curl wall ms", len(curl_wall)] + smr(curl_wall, 2)])
    out(f"User and system time (getrusage, which splits by tick sampling, so only a sum over many runs means "
        f"anything): the probe {f(user_share(pvc['probe']), 0)} % user over its {len(pvc['probe'])} runs, curl "
        f"{f(user_share(pvc['curl']), 0)} % user.")
    out()
    fp = pvc["first_probe"]
    out(f"The process's first probe, which starts the I/O thread, sets libcurl and OpenSSL up and, at its "
        f"handshake, parses the built-in root set: {f(fp['cpu_ns'] / 1e6, 1)} ms CPU, "
        f"{f(fp['wall_ns'] / 1e6, 1)} ms wall.")
    out()
    refused = [r["wall_ns"] / 1e6 for r in R["verdicts"]["refused"]]
    table(["verdict latency", "runs", "median ms", "min ms", "max ms"],
          [["refused connection", len(refused)] + smr(refused, 2),
           ["silent server (deadline 6 000 ms)", len(silent)] + smr(silent, 1)])


def section_instructions():
    ins = R["instructions"]
    curl_ins = median([c for c in ins["curl"] if c])
    table(["instructions (callgrind)", "count", "÷ curl"],
          [["one probe (a later one)", f"{ins['each_later_probe']:,.0f}", f(ins["each_later_probe"] / curl_ins, 4)],
           ["the first probe (root set parsed)", f"{ins['first_probe']:,}", f(ins["first_probe"] / curl_ins, 3)],
           ["the curl command line, whole process", f"{curl_ins:,.0f}", "1"]])
    out("Counted as differences between runs of `bench_probe instr K` (no probe; one; one and K more), so that "
        "start-up and exit of the bench program cancel out (callgrind, as `perf stat` has no instruction counter "
        "in a VM without a PMU).")
    out()


def section_concurrency():
    rows = []
    for n, runs in sorted(conc.items(), key=lambda kv: int(kv[0])):
        n = int(n)
        rows.append([n, len(runs), f"{sum(r['answered'] for r in runs)}/{n * len(runs)}",
                     f(median([r["wall_ns"] / 1e6 for r in runs]), 0), f(max(r["slowest_ns"] / 1e6 for r in runs), 0),
                     f(median([r["cpu_ns"] / 1e6 for r in runs]), 0),
                     f(median([r["cpu_ns"] / 1e6 / n for r in runs]), 2),
                     f(median([(r["hwm_kib"] - r["rss0_kib"]) / 1024 for r in runs]), 1),
                     f(median([(r["hwm_kib"] - r["rss0_kib"]) / n for r in runs]), 0),
                     f(median([r.get("server_cpu_ns", 0) / 1e6 for r in runs]), 0),
                     ", ".join(f(r.get("loadavg_1min", 0), 1) for r in runs)])
    table(["probes at once", "runs", "answered", "wall ms (median)", "slowest verdict ms (worst)",
           "CPU ms", "CPU ms per probe", "peak memory MiB", "peak KiB per probe", "stand-in's CPU ms",
           "load average (1 min)"], rows)
    out("Each level runs in a fresh process (which raises its own descriptor limit for the thousand sockets) "
        "after four first probes (the root set parsed, every transfer thread used once); peak memory is the rise "
        "of the process's peak RSS (`VmHWM`, reset just before) over its RSS at the start.")
    out()


def section_watchdogs():
    wd = R["watchdogs"]
    ctrl = wd.get("0")
    out("## 5. Several watchdogs")
    out()
    out("`connection_watchdog()` itself, N of them on the shell's runtime in one process, each with the real probe "
        "of the stand-in and real 10-s timers; only the window is a fake that always shows the live site. All "
        "levels run at once, with a process of 0 watchdogs as the control; the window opens 5 s after the "
        "watchdogs start and holds whole cycles, so both of its ends fall between probes.")
    out()
    rows = []
    for n in sorted((k for k in wd if k.isdigit()), key=int):
        r = wd[n]
        ni = int(n)
        extra_cpu = r["cpu_ns"] - (ctrl["cpu_ns"] if ctrl else 0)
        rows.append([ni, f(r["wall_ns"] / 1e9, 1), f"{r['probes']} ({r['answered']})", f(r["cpu_ns"] / 1e6, 1),
                     f(extra_cpu / 1e6 / ni, 2) if ni else "—",
                     f(extra_cpu / 1e6 / r["probes"], 2) if ni and r["probes"] else "—",
                     f(100 * extra_cpu / 1e9 / (r["wall_ns"] / 1e9) / ni, 4) if ni else "—",
                     f((r["heap2_b"] - r["heap0_b"]) / ni, 0) if ni else "—",
                     f((r["rss2_kib"] - r["rss0_kib"]) / ni, 1) if ni else "—",
                     f((r["hwm_kib"] - r["rss0_kib"]) / ni, 1) if ni else "—"])
    table(["watchdogs", "window s", "probes (answered)", "process CPU ms", "CPU ms per watchdog",
           "CPU ms per probe", "% of a core per watchdog", "heap at rest B per watchdog",
           "RSS growth KiB per watchdog", "peak RSS KiB per watchdog"], rows)
    levels = sorted((int(k) for k in wd if k.isdigit() and int(k) > 0))
    if len(levels) >= 2:
        lo, hi = str(levels[-2]), str(levels[-1])
        marginal_heap = ((wd[hi]["heap2_b"] - wd[hi]["heap0_b"]) - (wd[lo]["heap2_b"] - wd[lo]["heap0_b"])) / (
            int(hi) - int(lo))
        marginal_cpu = (wd[hi]["cpu_ns"] - wd[lo]["cpu_ns"]) / 1e6 / (int(hi) - int(lo))
        out(f"Between {lo} and {hi} watchdogs, each further watchdog adds {f(marginal_cpu, 2)} ms of CPU per "
            f"{f(wd[hi]['wall_ns'] / 1e9, 0)} s ({f(100 * marginal_cpu / 1e3 / (wd[hi]['wall_ns'] / 1e9), 4)} % "
            f"of a core) and {f(marginal_heap, 0)} B of heap at rest.")
        out()
    out("Per watchdog = (level − control) ÷ N. *Heap at rest* is what glibc's allocator counts as in use "
        "(`mallinfo2`: chunks in use in every arena and blocks mapped on their own) between cycles; *RSS growth* "
        "and *peak* include what the probes in flight touched, which the allocator keeps for the next cycle.")
    out()


def section_soak():
    out("## Soak: memory and handles over time")
    out()
    out("Lumora and the reference side by side, running at the same time, each on a display of its own, on the "
        "offline screen (nothing listens on the site's port, so every probe is refused and the page counts down "
        "and retries every 15 s) and on the stand-in live site (lumora's watchdog probing it every 10 s; the "
        "reference takes the product's road, page then site, with no watchdog). Minute 0 is 1 s after both "
        "offline screens (5 s after both sites) are up; then every minute each process of each tree is read: "
        "private memory (`Private_Clean` + `Private_Dirty`), the kernel's `Pss` and `Rss` (`smaps_rollup`), "
        "threads and open descriptors; the tree's PSS by itself (`bench_pss`); the program's own process and its "
        "largest web process by kind of mapping (`smaps`); and the tree's CPU since minute 0. *Growth* is from "
        "minute 1 to the last reading, so that what the first frames and retries take and keep for the next "
        "ones is not counted as growth. Series: `soak.png`.")
    out()
    for screen, label in SOAK_SCREENS.items():
        block = soak.get(screen)
        if not block or len(block["lumora"]) < 2:
            continue
        lum, ref = block["lumora"], block["reference"]
        end = lum[-1]["minute"]
        out(f"### On {label}, {end} minutes")
        out()
        rows = []
        for name, pick, digits in SOAK_MEASURES:
            lg, rg = soak_growth(lum, pick), soak_growth(ref, pick)
            ratio = pick(lum[-1]) / pick(ref[-1]) if pick(ref[-1]) else float("nan")
            rows.append([name, f(pick(lum[1]), digits), f(pick(lum[-1]), digits), f"{lg:+,.{digits}f}",
                         f(pick(ref[1]), digits), f(pick(ref[-1]), digits), f"{rg:+,.{digits}f}", f(ratio, 3)])
        table(["", "lumora, minute 1", f"lumora, minute {end}", "lumora, growth", "reference, minute 1",
               f"reference, minute {end}", "reference, growth", f"lumora ÷ reference, minute {end}"], rows)
        lc, rc = soak_cpu_percent(lum), soak_cpu_percent(ref)
        out(f"CPU of the tree from minute 0 to {end}: lumora {f(lc, 3)} % of one core, reference {f(rc, 3)} % "
            f"({lc - rc:+.3f} %)." + (f" Probes that reached the stand-in: {block['probes']}." if "probes" in block
                                      else ""))
        out()
        for which, title in (("program", "the program's own process"), ("web", "the largest web process")):
            kinds = sorted({k for x in (lum[1], lum[-1], ref[1], ref[-1]) for k in x["by_kind"].get(which, {})})
            if not kinds:
                continue

            def kib(sample, kind, key):
                return sample["by_kind"].get(which, {}).get(kind, {}).get(key, 0) / MIB
            rows = [[kind, f(kib(lum[1], kind, "rss_kib")), f(kib(lum[-1], kind, "rss_kib")),
                     f"{kib(lum[-1], kind, 'private_kib') - kib(lum[1], kind, 'private_kib'):+.1f}",
                     f(kib(ref[1], kind, "rss_kib")), f(kib(ref[-1], kind, "rss_kib")),
                     f"{kib(ref[-1], kind, 'private_kib') - kib(ref[1], kind, 'private_kib'):+.1f}"]
                    for kind in kinds]
            out(f"{title[0].upper()}{title[1:]} by kind of mapping (*heap* is the allocator's main heap; "
                "*anonymous* holds other threads' arenas and blocks mapped on their own; *shared memory* the "
                "frames shared between processes):")
            out()
            table(["MiB", "lumora RSS, minute 1", f"lumora RSS, minute {end}", "lumora private, growth",
                   "reference RSS, minute 1", f"reference RSS, minute {end}", "reference private, growth"], rows)


if paint:
    section_paint()
if idle_off:
    section_memory()
if R.get("binary"):
    section_sizes()
if R.get("idle_offline") or R.get("idle_live"):
    section_idle()
if site and site.get("lumora") and site.get("direct"):
    section_site()
if cold:
    section_cold()
if pvc:
    section_probe()
if R.get("instructions"):
    section_instructions()
if conc:
    section_concurrency()
if R.get("watchdogs"):
    section_watchdogs()
if soak:
    section_soak()

missed = [t for t, _, ok in targets if not ok]
if targets:
    out("Missed in this run: " + "; ".join(missed) + "." if missed else "Every target shown is met in this run.")
    out()

with open(os.path.join(BUILD, "report.md"), "w") as fh:
    fh.write("\n".join(lines) + "\n")

# ---- the plot -----------------------------------------------------------------

STARTUP_COLOURS = {"lumora": "#d4af37", "reference": "#1e5aa0", "bare": "#888888", "direct": "#888888",
                   "probe-warm": "#8a6d00"}


def startup_panels(name, title, what, series):
    """Two panels of start-up times: each run in run order, and the sorted
    runs; `series` is {side: (label, values in ms)}."""
    sides = list(series)
    count = min(len(values) for _, values in series.values())
    data = os.path.join(BUILD, f"startup-{name}.dat")
    with open(data, "w") as fh:
        fh.write("# round fraction " + " ".join(f"{sd}_ms" for sd in sides) + " "
                 + " ".join(f"{sd}_sorted" for sd in sides) + "\n")
        ordered = {sd: sorted(series[sd][1][:count]) for sd in sides}
        for i in range(count):
            fh.write(f"{i + 1} {(i + 0.5) / count:.4f} " + " ".join(f"{series[sd][1][i]:.1f}" for sd in sides)
                     + " " + " ".join(f"{ordered[sd][i]:.1f}" for sd in sides) + "\n")
    per_run = ", ".join(f'"{data}" using 1:{3 + k} with linespoints pt 7 lc rgb "{STARTUP_COLOURS[sd]}" '
                        f'title "{series[sd][0]}"' for k, sd in enumerate(sides))
    cdf = ", ".join(f'"{data}" using {3 + len(sides) + k}:2 with linespoints pt 7 lw 2 '
                    f'lc rgb "{STARTUP_COLOURS[sd]}" title "{series[sd][0]} (median {median(series[sd][1]):.0f} ms)"'
                    for k, sd in enumerate(sides))
    return f"""
set title "{title}"
set key top left
set xlabel "round (run order; the order of the sides turns each round)"
set xtics 1
set ylabel "ms from process start to {what}"
set autoscale y
# Room above the runs for the key.
set offsets 0, 0, graph 0.25, 0
plot {per_run}
set offsets 0, 0, 0, 0
set title "{title}, sorted"
set xlabel "ms from process start to {what}"
set ylabel "fraction of runs (sorted)"
set yrange [0:1]
set xtics autofreq
set key bottom right
plot {cdf}
"""


startup = []
if paint:
    names = {"lumora": "lumora", "reference": "reference (stand-in bridge)", "bare": "bare reference"}
    startup.append(startup_panels("paint", "First paint, warm", "first paint",
                                  {sd: (names[sd], paint[sd]) for sd in ("lumora", "reference", "bare")
                                   if paint.get(sd)}))
if cold:
    names = {"lumora": "lumora", "probe-warm": "lumora, probe's libraries warm", "reference": "reference",
             "direct": "direct (bare window on the site)"}
    startup.append(startup_panels("cold-paint", "First paint, cold", "first paint",
                                  {sd: (names[sd], cold_ms(sd, "first_paint_ms"))
                                   for sd in ("lumora", "probe-warm", "reference") if cold.get(sd)}))
    startup.append(startup_panels("cold-site", "The site on the screen, cold", "the site on the screen",
                                  {sd: (names[sd], cold_ms(sd, "shown_ms"))
                                   for sd in ("lumora", "probe-warm", "direct") if cold.get(sd)}))
if startup:
    script = f"""
set terminal pngcairo size 1400,{480 * len(startup)} font "DejaVu Sans,10"
set output "{BUILD}/startup.png"
set multiplot layout {len(startup)},2 title "Start-up under Xvfb: lumora and the WebKitGTK reference (ms)"
set grid
""" + "".join(startup) + "unset multiplot\n"
    subprocess.run(["gnuplot"], input=script, text=True, check=True)

if any(len(soak.get(screen, {}).get("lumora", [])) >= 2 for screen in SOAK_SCREENS):
    screens = [sc for sc in SOAK_SCREENS if len(soak.get(sc, {}).get("lumora", [])) >= 2]
    plots = []
    colours = {"lumora": "#d4af37", "reference": "#1e5aa0"}
    for screen in screens:
        data = os.path.join(BUILD, f"soak-{screen}.dat")
        with open(data, "w") as fh:
            fh.write("# minute, then for lumora and the reference: tree private MiB, program RSS MiB, threads, "
                     "descriptors\n")
            for a, b in zip(soak[screen]["lumora"], soak[screen]["reference"]):
                fh.write(f"{a['minute']} " + " ".join(
                    f"{soak_tree_private(x):.1f} {soak_program(x, 'rss_kib'):.1f} "
                    f"{SOAK_MEASURES[6][1](x)} {SOAK_MEASURES[7][1](x)}" for x in (a, b)) + "\n")
        label = SOAK_SCREENS[screen]
        for column, what in ((2, "private memory of the tree (MiB)"), (3, "RSS of the program's process (MiB)")):
            lines_ = ", ".join(f'"{data}" using 1:{column + 4 * k} with linespoints pt 7 ps 0.6 lc rgb '
                               f'"{colours[sd]}" title "{sd}"' for k, sd in enumerate(("lumora", "reference")))
            plots.append(f'set title "{what}, {label}"\nset ylabel "MiB"\nplot {lines_}')
        handles = ", ".join(f'"{data}" using 1:{column + 4 * k} with linespoints pt {7 if column == 4 else 5} '
                            f'ps 0.6 lc rgb "{colours[sd]}" dt {1 if column == 4 else 2} title "{sd} {what}"'
                            for k, sd in enumerate(("lumora", "reference"))
                            for column, what in ((4, "threads"), (5, "descriptors")))
        plots.append(f'set title "threads and open descriptors of the tree, {label}"\nset ylabel "count"\n'
                     f"plot {handles}")
    script = f"""
set terminal pngcairo size 1500,{430 * len(screens)} font "DejaVu Sans,10"
set output "{BUILD}/soak.png"
set multiplot layout {len(screens)},3 title "Soak: lumora and the reference side by side, read every minute"
set grid
set key bottom right
set xlabel "minute"
set xtics {1 if max(soak[sc]["lumora"][-1]["minute"] for sc in screens) <= 10 else 5}
""" + "\n".join(plots) + "\nunset multiplot\n"
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
print("\n".join(f"{'MET   ' if ok else 'MISSED'} {t}: {fig}" for t, fig, ok in targets))
