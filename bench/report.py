"""Writes report.md and startup.png from the driver's results.json.

  report.py BUILD_DIR [BUILD_SECONDS] [RESULTS.json]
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


# The probe's TLS stack and what it pulls in (and, for older builds, libcurl
# and OpenSSL), counted as one group.
TLS_STACK = {"libcrypto.so", "libssl.so", "libcurl.so", "libgnutls.so", "libgiognutls.so", "libp11-kit.so",
             "libssh2.so",
             "librtmp.so", "libnghttp2.so", "libpsl.so", "libidn2.so", "libldap-2.5.so", "liblber-2.5.so",
             "libgssapi_krb5.so", "libkrb5.so", "libk5crypto.so", "libkrb5support.so", "libsasl2.so",
             "libtasn1.so", "libnettle.so", "libhogweed.so", "libgmp.so", "libunistring.so", "libkeyutils.so",
             "libcom_err.so"}
ANON = {"[anon]", "[heap]", "[stack]"}


def window_mappings(side):
    """PSS of the whole tree by mapping: each run's median over its readings
    through the window, then the median over the runs."""
    runs = []
    for r in idle_off[side]:
        samples = r.get("pss_sample_maps") or []
        if samples:
            names = {n for m in samples for n in m}
            runs.append({n: median([m.get(n, 0) for m in samples]) for n in names})
    names = {n for m in runs for n in m}
    return {n: median([m.get(n, 0) for m in runs]) for n in names}


def later_mappings(side, which):
    maps = [r["later"]["mappings"][which] for r in idle_off[side]]
    names = sorted({n for m in maps for n in m})
    result = {n: median([m.get(n, 0) for m in maps]) for n in names}
    for exe in ("lumora", "bench_reference"):
        if exe in result:
            result["(the executable)"] = result.pop(exe)
    return result


def group_of(name):
    if name in TLS_STACK:
        return "tls"
    if name.startswith("libjavascriptcoregtk"):
        return "jsc"
    if name.startswith("libwebkitgtk"):
        return "webkit"
    if name == "[heap]":
        return "heap"
    if name in ANON or name.startswith("[stack") or name.startswith("[anon"):
        return "anon"
    if name == "(the executable)":
        return "exe"
    return "other"


def grouped(a, b):
    groups = {k: 0.0 for k in ("tls", "jsc", "webkit", "anon", "heap", "exe", "other")}
    for n in set(a) | set(b):
        groups[group_of(n)] += a.get(n, 0) - b.get(n, 0)
    return groups


# ---- figures ----------------------------------------------------------------

paint = R["first_paint_ms"]
pair_ratios = [a / b for a, b in zip(paint["lumora"], paint["reference"])]
paint_ratio = median(pair_ratios)
bare_ratios = [a / b for a, b in zip(paint["lumora"], paint.get("bare", []))]

idle_off, idle_live = R["idle_offline"], R["idle_live"]


def side_values(block, side, key):
    return [r[key] for r in block[side]]


def memory_values(block, side, when, key="pss_kib"):
    return [r[when][key] for r in block[side]]


pss_shown = {s: memory_values(idle_off, s, "shown") for s in ("lumora", "reference")}
pss_later = {s: memory_values(idle_off, s, "later") for s in ("lumora", "reference")}
pss_diff_shown = (median(pss_shown["lumora"]) - median(pss_shown["reference"])) / MIB
pss_diff_later = (median(pss_later["lumora"]) - median(pss_later["reference"])) / MIB
# Each run's median over the readings every 5 s through its window.
pss_window = {s: [median(r["pss_samples_kib"]) for r in idle_off[s] if r.get("pss_samples_kib")]
              for s in ("lumora", "reference")}
pss_diff_window = (median(pss_window["lumora"]) - median(pss_window["reference"])) / MIB
cpu_off = {s: side_values(idle_off, s, "percent") for s in ("lumora", "reference")}
cpu_off_diff = median(cpu_off["lumora"]) - median(cpu_off["reference"])
cpu_live = {s: side_values(idle_live, s, "percent") for s in ("lumora", "reference")}

pvc = R["probe_vs_curl"]
probe_cpu = [r["cpu_ns"] / 1e6 for r in pvc["probe"]]
curl_cpu = [r["cpu_ns"] / 1e6 for r in pvc["curl"]]
probe_wall = [r["wall_ns"] / 1e6 for r in pvc["probe"]]
curl_wall = [r["wall_ns"] / 1e6 for r in pvc["curl"]]
cpu_ratio = median(probe_cpu) / median(curl_cpu)
pair_cpu_ratios = [a / b for a, b in zip(probe_cpu, curl_cpu)]

silent = [r["wall_ns"] / 1e6 for r in R["verdicts"]["silent"]]
refused = [r["wall_ns"] / 1e6 for r in R["verdicts"]["refused"]]
silent_dev = max(abs(s - 6000.0) for s in silent)

conc = R["concurrency"]
c1000 = conc.get("1000", [])
c1000_all = all(r["answered"] == r["n"] and r["slowest_ns"] < 6e9 for r in c1000)
c1000_each = max((r["hwm_kib"] - r["rss0_kib"]) / r["n"] for r in c1000) if c1000 else float("nan")

targets = [
    ("Start-up to first paint ≤ 1.05 × reference (median of pairwise ratios)",
     f"{f(paint_ratio, 3)} ×", paint_ratio <= 1.05),
    ("PSS of the tree within 5 MiB of the reference, offline screen just shown",
     f"{pss_diff_shown:+.1f} MiB", pss_diff_shown <= 5.0),
    ("PSS of the tree within 5 MiB of the reference, 60 s later",
     f"{pss_diff_later:+.1f} MiB", pss_diff_later <= 5.0),
    ("PSS of the tree within 5 MiB of the reference, median of the readings every 5 s over the 60 s",
     f"{pss_diff_window:+.1f} MiB", pss_diff_window <= 5.0),
    ("Idle CPU on the offline screen ≤ reference + 0.1 % of one core",
     f"{cpu_off_diff:+.3f} % of a core", cpu_off_diff <= 0.1),
    ("One in-process probe ≤ 5 ms of CPU (median, root set already parsed)",
     f"{f(median(probe_cpu), 2)} ms", median(probe_cpu) <= 5.0),
    ("One probe ≤ 0.05 × the curl command line's CPU (ratio of medians)",
     f"{f(cpu_ratio, 3)} ×", cpu_ratio <= 0.05),
    ("1000 concurrent probes all answered within the 6 s deadline",
     ", ".join(f"{r['answered']}/{r['n']} in {r['slowest_ns'] / 1e9:.2f} s" for r in c1000), c1000_all),
    ("1000 concurrent probes ≤ 200 KiB of memory each (worst run)",
     f"{f(c1000_each, 0)} KiB", c1000_each <= 200),
    ("Silent server: verdict within 20 ms of 6 s (worst run)",
     f"{silent_dev:.1f} ms off ({', '.join(f(s, 1) for s in silent)} ms)", silent_dev <= 20.0),
]

# ---- the report ---------------------------------------------------------------

started = time.strftime("%Y-%m-%d %H:%M", time.localtime(R["started"]))
minutes = (R["finished"] - R["started"]) / 60
out("# Lumora benchmarks")
out()
out(f"Run of {started}, {'QUICK (smoke test: few, short runs; not for quoting)' if R['quick'] else 'full'}: "
    f"{f(minutes, 1)} min of measuring" + (f" after {f(BUILD_SECONDS / 60, 1)} min of building."
                                             if BUILD_SECONDS is not None and not R.get("remeasured") else "."))
m0, m1 = R["machine"]["start"], R["machine"]["end"]
out(f"Machine: {m0['cpus']} cores, load average {' / '.join(m0['loadavg'])} at the start and "
    f"{' / '.join(m1['loadavg'])} at the end (1 / 5 / 15 min); other people's builds share it, which is why every "
    "comparison alternates its two sides within the run and quotes medians and ratios.")
for name, info in R.get("remeasured", {}).items():
    out(f"Section *{name}* measured again at {time.strftime('%H:%M', time.localtime(info['at']))} "
        f"(`bench/run.sh --only={name}`, load average {' / '.join(info['machine']['loadavg'])}).")
out()
out("Produced by `bench/run.sh`; method in `bench/README.md`. *lumora* is the product built in Release for the "
    "stand-in host `live.lumora.test` with the test CA; *reference* is `bench/reference/`, a bare GTK 4 window "
    "with a WebKitGTK 6.0 view serving the same page bytes through the same kind of custom scheme with the same "
    "policy header — the engine's floor — with a one-line stand-in for the bridge that answers \"offline\", so "
    "that its page goes through the product's states (the *bare reference*, without it, is shown for "
    "start-up). Like the product's shell, the reference turns WebKit's compositing off when the machine has "
    "no GPU render node (this one has none), so that both paint the page the same way; the reference with "
    "WebKit's defaults is shown beside them on the offline screen. "
    "Both run with the same environment, each in its own warm home, on a "
    "fresh Xvfb + openbox + session bus per run, inside a network namespace with loopback alone.")
out()
out("## Targets")
out()
table(["Target", "Figure", "Verdict"], [(t, fig, verdict(ok)) for t, fig, ok in targets])

# 1. first paint
out("## 1. Start-up to first paint")
out()
out("From the driver's clock reading (`CLOCK_MONOTONIC`) just before it starts the program to the moment the "
    "page reports its second animation frame after its document was parsed, when its first frame has been "
    "drawn. The report comes from the shell's benchmark-only observation point (`SHELL_OBSERVE_FIRST_PAINT`, "
    "`shell/backend/gtk/paint_observer.cpp`: a script in a world of its own and a message handler that writes "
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
    "stand-in bridge (a page script that answers \"offline\" after 200 ms, later after 2 ms) makes the page take "
    "the product's road, so that its first frame shows \"Connecting…\" as the product's does; the bare "
    "reference has no bridge, so its page shows the offline panel in its first frame — a heavier frame "
    "(logo, card, button), which is why the comparison is made against the stand-in.")
out()
out(f"Ratio of the medians: {f(median(paint['lumora']) / median(paint['reference']), 3)}. "
    "Distributions: `startup.png` (each run in run order, and the sorted runs).")
out()
loader = R.get("loader", {})
if loader.get("lumora", {}).get("cycles") and loader.get("reference", {}).get("cycles"):
    mhz = loader.get("cpu_mhz") or 0
    lc, rc = median(loader["lumora"]["cycles"]), median(loader["reference"]["cycles"])
    out(f"Before `main()`: the dynamic loader takes a median {f(lc / 1e6, 1)} M cycles for lumora "
        f"({R['binary']['lumora (bench build)']['shared_libraries']} shared libraries) and {f(rc / 1e6, 1)} M for "
        f"the reference ({R['binary']['reference']['shared_libraries']})"
        + (f", a difference of about {(lc - rc) / mhz / 1e3:+.1f} ms at {f(mhz, 0)} MHz" if mhz else "")
        + f" (`LD_DEBUG=statistics`, {len(loader['lumora']['cycles'])} alternated runs each; noisy on a busy "
          "machine).")
    out()

# 2. memory
out("## 2. Memory")
out()
out("PSS summed over the whole process tree: the program, every WebKitWebProcess and WebKitNetworkProcess, and "
    "the sandbox's bwrap and xdg-dbus-proxy processes. *Shown* is 1 s after the offline screen appears; *60 s "
    "later* is at the end of the idle window of section 3.")
out()
out("The figure is PSS *of the tree by itself*: every resident page (from `/proc/PID/pagemap`) is shared out "
    "among the tree's own mappings of it. The kernel's `Pss` (`smaps_rollup`) also divides each shared page "
    "with every other process on the machine that maps it, and other people's WebKit programs come and go on "
    "this machine (their count at each reading is in `results.json`), which moves both sides by tens of MiB at "
    "random; the kernel's figure is given alongside.")
out()
rows = []
for s in ("lumora", "reference"):
    for when, label in (("shown", "shown"), ("later", "60 s later")):
        rows.append([f"{s}, {label}", len(idle_off[s])]
                    + smr(memory_values(idle_off, s, when), 1, 1 / MIB)
                    + [f(median(memory_values(idle_off, s, when, "kernel_pss_kib")) / MIB),
                       ", ".join(str(r[when]["outside_webkit_processes"]) for r in idle_off[s])])
for side in ("lumora", "reference"):
    rows.append([f"{side}, median of each run's readings over the window", len(pss_window[side])]
                + smr(pss_window[side], 1, 1 / MIB) + ["", ""])
if idle_off.get("defaults"):
    for when, label in (("shown", "shown"), ("later", "60 s later")):
        rows.append([f"reference with WebKit's defaults, {label}", len(idle_off["defaults"])]
                    + smr(memory_values(idle_off, "defaults", when), 1, 1 / MIB)
                    + [f(median(memory_values(idle_off, "defaults", when, "kernel_pss_kib")) / MIB),
                       ", ".join(str(r[when]["outside_webkit_processes"]) for r in idle_off["defaults"])])
table(["PSS of the tree", "runs", "median MiB", "min MiB", "max MiB", "kernel's Pss, median MiB",
       "WebKit processes outside the tree"], rows)
out("The program's heap holds the renderer's window-sized buffers (1280 × 860 × 4 B, about 4.2 MiB each), "
    "which it takes and gives back as frames come: one reading can be off by one or more of them, on either "
    "side. The median of the readings every 5 s through the window is the steadier figure.")
out()
out(f"Difference of the medians: {pss_diff_shown:+.1f} MiB shown, {pss_diff_later:+.1f} MiB 60 s later "
    f"(kernel's Pss: "
    f"{(median(memory_values(idle_off, 'lumora', 'shown', 'kernel_pss_kib')) - median(memory_values(idle_off, 'reference', 'shown', 'kernel_pss_kib'))) / MIB:+.1f} and "
    f"{(median(memory_values(idle_off, 'lumora', 'later', 'kernel_pss_kib')) - median(memory_values(idle_off, 'reference', 'later', 'kernel_pss_kib'))) / MIB:+.1f} MiB).")
out()
if idle_off.get("defaults"):
    saved = (median(memory_values(idle_off, "defaults", "later")) - median(pss_later["reference"])) / MIB
    out(f"With WebKit's defaults the reference's tree holds {saved:+.1f} MiB more 60 s later: without a GPU, "
        "WebKit composites the page on a GL emulated in software (llvmpipe), whose buffers and shader code "
        "live in the web process. The shell paints the page directly instead when the machine has no GPU "
        "render node (`shell/backend/gtk/render_node.cpp`).")
    out()


def program_named(parts):
    """The same parts with either program's own process under one name."""
    return {("the program" if n in PROGRAMS else n): v for n, v in parts.items()}


def parts_median(block, side, key, when=None):
    runs = [program_named(r[when][key] if when else r[key]) for r in block[side]]
    names = sorted({n for r in runs for n in r})
    return {n: median([r.get(n, 0) for r in runs]) for n in names}


lp, rp = parts_median(idle_off, "lumora", "parts", "later"), parts_median(idle_off, "reference", "parts", "later")
rows = []
for name in sorted(set(lp) | set(rp), key=lambda n: -max(lp.get(n, 0), rp.get(n, 0))):
    rows.append([name, f(lp.get(name, 0) / MIB), f(rp.get(name, 0) / MIB),
                 f"{(lp.get(name, 0) - rp.get(name, 0)) / MIB:+.1f}"])
out("By process, 60 s later (PSS of the tree by itself, medians):")
out()
table(["process", "lumora MiB", "reference MiB", "difference"], rows)


def mapping_rows(a, b, top=10):
    diffs = sorted(((a.get(n, 0) - b.get(n, 0), n) for n in set(a) | set(b)), key=lambda d: -abs(d[0]))
    return [[n, f"{d:+,.0f}"] for d, n in diffs[:top]], sum(d for d, _ in diffs)


tree_l, tree_r = window_mappings("lumora"), window_mappings("reference")
if tree_l and tree_r:
    rows, total = mapping_rows(tree_l, tree_r)
    out(f"Where the whole tree differs, by mapping (medians of the readings through the window; total "
        f"{total / MIB:+.1f} MiB; largest differences either way):")
    out()
    table(["mapping", "lumora − reference KiB"], rows)
for which, title in (("program", "the program's own process"), ("web", "the largest web process")):
    rows, total = mapping_rows(later_mappings("lumora", which), later_mappings("reference", which), 8)
    out(f"Where {title} differs, by mapping (60 s later, medians; total {total / MIB:+.1f} MiB):")
    out()
    table(["mapping", "lumora − reference KiB"], rows)

b = R["binary"]
table(["binary", "file bytes", "stripped bytes", "loaded sections bytes", "shared libraries"],
      [[k, f"{v['bytes']:,}", f"{v['stripped_bytes']:,}", f"{v['loaded_sections_bytes']:,}", v["shared_libraries"]]
       for k, v in b.items()])
out("*product build*: `build-bench-plain`, Release, the default host and no test CA — the shipped program. "
    "The reference is small because it carries nothing but its page.")
out()
assets = R["assets"]
raw, comp = sum(a["raw"] for a in assets), sum(a["brotli"] for a in assets)
table(["built-in asset", "raw bytes", "Brotli bytes (as compiled in)", "ratio"],
      [[a["key"], f"{a['raw']:,}", f"{a['brotli']:,}", f(a["brotli"] / a["raw"], 2)] for a in assets]
      + [["all", f"{raw:,}", f"{comp:,}", f(comp / raw, 2)]])

# 3. idle
out("## 3. Idle cost")
out()
out("CPU time of the whole tree, from each thread's `se.sum_exec_runtime` (`/proc/PID/task/TID/sched`, ns), "
    "read every second so that processes and threads that start during the window count from their start; "
    "the tick-based `/proc/PID/stat` total (10 ms granularity, ended threads included) is shown as a cross-check.")
out()
for block, title in ((idle_off, "On the offline screen (its countdown ticks every second, a probe every 15 s)"),
                     (idle_live, "On the stand-in live site (lumora's watchdog probes every 10 s; the reference "
                                 "takes the same road, page then site, with no watchdog)")):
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
        extra = median([r["percent"] for r in block["defaults"]]) - median([r["percent"] for r in block["reference"]])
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
            f"processes), reference {f(rpss)} MiB ({', '.join(map(str, rprocs))}). The local page's frame "
            "buffers are free once the site has replaced it; the shell hands the allocator's free memory back "
            "3 s after such a navigation (`shell/backend/gtk/free_memory.cpp`), where the reference keeps it.")
        out()

# 4. probe
out("## 4. The probe")
out()
out("One probe is `probe_live_site()` itself, in process on the shell's runtime, with the stand-in's name in "
    "the namespace's /etc/hosts; the curl command line does the same GET (`--http1.1`, same User-Agent and "
    "Accept) with `--cacert` a bundle of exactly the probe's built-in roots and an empty `--capath`. CPU is "
    "the probe process's `CLOCK_PROCESS_CPUTIME_ID` (all threads) around one probe, and curl's `wait4` "
    "rusage; the two alternate, pair by pair.")
out()
fp = pvc["first_probe"]
table(["", "runs", "median", "min", "max"],
      [["probe CPU ms", len(probe_cpu)] + smr(probe_cpu, 2),
       ["curl CPU ms", len(curl_cpu)] + smr(curl_cpu, 2),
       ["probe ÷ curl CPU, pairwise", len(pair_cpu_ratios)] + smr(pair_cpu_ratios, 3),
       ["probe wall ms", len(probe_wall)] + smr(probe_wall, 2),
       ["curl wall ms", len(curl_wall)] + smr(curl_wall, 2)])
def user_share(runs):
    user = sum(r["user_ns"] for r in runs)
    return 100.0 * user / max(1, user + sum(r["system_ns"] for r in runs))


out(f"User and system time (getrusage, which splits by tick sampling, so only a sum over many runs means "
    f"anything): the probe {f(user_share(pvc['probe']), 0)} % user over its {len(pvc['probe'])} runs, curl "
    f"{f(user_share(pvc['curl']), 0)} % user.")
out()
out(f"The process's first probe, which starts the I/O thread, loads GIO's TLS module and, at its handshake, "
    f"reads the built-in root set: "
    f"{f(fp['cpu_ns'] / 1e6, 1)} ms CPU, {f(fp['wall_ns'] / 1e6, 1)} ms wall.")
out()
if R.get("roots"):
    rr = R["roots"]
    out(f"Reading the built-in root set ({rr[0]['certificates']} certificates), as the first handshake does: "
        f"{f(median([x['cpu_ns'] / 1e6 for x in rr]), 1)} ms of CPU (median of {len(rr)}), and "
        f"{f(median([x['heap_b'] / 1024 for x in rr]), 0)} KiB of heap kept for the life of the process.")
    out()
ins = R["instructions"]
curl_ins = median([c for c in ins["curl"] if c])
table(["instructions (callgrind)", "count", "÷ curl"],
      [["one probe (a later one)", f"{ins['each_later_probe']:,.0f}", f(ins["each_later_probe"] / curl_ins, 4)],
       ["the first probe (root set parsed)", f"{ins['first_probe']:,}", f(ins["first_probe"] / curl_ins, 3)],
       ["the curl command line, whole process", f"{curl_ins:,.0f}", "1"]])
out("Counted as differences between runs of `bench_probe instr K` (no probe; one; one and K more), so that "
    "start-up and exit of the bench program cancel out. `perf stat` has no instruction counter here "
    "(`<not supported>`: no PMU in this VM).")
out()
table(["verdict latency", "runs", "median ms", "min ms", "max ms"],
      [["refused connection", len(refused)] + smr(refused, 2),
       ["silent server (deadline 6 000 ms)", len(silent)] + smr(silent, 1)])
rows = []
for n, runs in sorted(conc.items(), key=lambda kv: int(kv[0])):
    n = int(n)
    rows.append([n, len(runs), f"{sum(r['answered'] for r in runs)}/{n * len(runs)}",
                 f(median([r["wall_ns"] / 1e6 for r in runs]), 0), f(max(r["slowest_ns"] / 1e6 for r in runs), 0),
                 f(median([r["cpu_ns"] / 1e6 for r in runs]), 0), f(median([r["cpu_ns"] / 1e6 / n for r in runs]), 2),
                 f(median([(r["hwm_kib"] - r["rss0_kib"]) / 1024 for r in runs]), 1),
                 f(median([(r["hwm_kib"] - r["rss0_kib"]) / n for r in runs]), 0),
                 f(median([r.get("server_cpu_ns", 0) / 1e6 for r in runs]), 0),
                 ", ".join(f(r.get("loadavg_1min", 0), 1) for r in runs)])
table(["probes at once", "runs", "answered", "wall ms (median)", "slowest verdict ms (worst)",
       "CPU ms", "CPU ms per probe", "peak memory MiB", "peak KiB per probe", "stand-in's CPU ms",
       "load average (1 min)"], rows)
out("Each level runs in a fresh process after four first probes (the root set parsed, every transfer "
    "thread used once); peak memory is the rise of the process's peak "
    "RSS (`VmHWM`, reset just before) over its RSS at the start.")
out()

# 5. watchdogs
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
       "CPU ms per probe", "% of a core per watchdog", "heap at rest B per watchdog", "RSS growth KiB per watchdog",
       "peak RSS KiB per watchdog"], rows)
levels = sorted((int(k) for k in wd if k.isdigit() and int(k) > 0))
if len(levels) >= 2:
    lo, hi = str(levels[-2]), str(levels[-1])
    marginal_heap = ((wd[hi]["heap2_b"] - wd[hi]["heap0_b"]) - (wd[lo]["heap2_b"] - wd[lo]["heap0_b"])) / (
        int(hi) - int(lo))
    marginal_cpu = (wd[hi]["cpu_ns"] - wd[lo]["cpu_ns"]) / 1e6 / (int(hi) - int(lo))
    out(f"Between {lo} and {hi} watchdogs, each further watchdog adds {f(marginal_cpu, 2)} ms of CPU per "
        f"{f(wd[hi]['wall_ns'] / 1e9, 0)} s ({f(100 * marginal_cpu / 1e3 / (wd[hi]['wall_ns'] / 1e9), 4)} % of "
        f"a core) and {f(marginal_heap, 0)} B of heap at rest; the first ones also pay once for what the "
        "process sets up on first use.")
    out()
out("Per watchdog = (level − control) ÷ N. *Heap at rest* is what the allocator counts as in use "
    "(TCMalloc's `generic.current_allocated_bytes`, the product's allocator) between cycles; "
    "*RSS growth* and *peak* include what the probes in flight touched, which the allocator keeps "
    "for the next cycle.")
out()

# ---- why the misses ------------------------------------------------------------

def note_pss():
    tree_l, tree_r = window_mappings("lumora"), window_mappings("reference")
    whole = bool(tree_l and tree_r)
    if not whole:
        tree_l, tree_r = later_mappings("lumora", "program"), later_mappings("reference", "program")
    g = grouped(tree_l, tree_r)
    parts_l = parts_median(idle_off, "lumora", "parts", "later")
    parts_r = parts_median(idle_off, "reference", "parts", "later")
    by_process = ", ".join(f"{n} {(parts_l.get(n, 0) - parts_r.get(n, 0)) / MIB:+.1f} MiB"
                           for n in ("the program", "WebKitWebProces", "WebKitNetworkPr"))
    excess = pss_diff_window - 5.0
    out(f"**PSS.** The tree is {pss_diff_window:+.1f} MiB over the reference (medians of the readings through "
        f"the window; {pss_diff_shown:+.1f} MiB just shown, {pss_diff_later:+.1f} MiB 60 s later), "
        f"{excess:.1f} MiB more than the target allows. By process, 60 s later: {by_process}; but pages of a "
        "library that several processes of the tree map are shared out among them, so a process can gain "
        "what another loses. Counted over the whole tree, " + ("through the window, " if whole else "")
        + "the difference lies here:")
    out()
    table(["what, over the whole tree", "MiB", "why it is there"],
          [["GnuTLS, glib-networking and what GnuTLS pulls in (p11-kit, nettle, libtasn1, …)",
            f"{g['tls'] / MIB:+.1f}",
            "the probe's TLS stack, which the program maps only once a probe reaches a server (GIO's TLS "
            "module loads GnuTLS; the program does not link it): on the offline screen, where every probe is "
            "refused, it should be nothing"],
           ["libjavascriptcoregtk and libwebkitgtk", f"{(g['jsc'] + g['webkit']) / MIB:+.1f}",
            "a little more of the engine's code in use (the bridge's scripts and isolated world; the IPC, whose "
            "calls arrive as JSCValues, runs JavaScriptCore code in the program's process too — the pages it "
            "touches there are mostly the web process's already, which is why the program gains about as much "
            "of this library as the web process loses)"],
           ["anonymous memory and stacks", f"{g['anon'] / MIB:+.1f}",
            "the runtime's thread pool, the probe's I/O thread and GIO's worker threads (name lookups, TLS "
            "handshakes), each with its stack and its share of the allocator's thread caches; the root set, "
            "once a handshake has read it"],
           ["the program's main heap", f"{g['heap'] / MIB:+.1f}",
            "freed memory that the allocator keeps rather than live data: the UI thread's renderer takes and "
            "gives back window-sized buffers (about 4.2 MiB each) as frames come; lumora allocates with TCMalloc, "
            "which reuses them whole, and the reference with glibc's malloc, which keeps a varying number of "
            "them resident from run to run"],
           ["the executable", f"{g['exe'] / MIB:+.1f}",
            "the product's code, the compiled-in page and the root certificates as PEM text"],
           ["everything else", f"{g['other'] / MIB:+.1f}", ""]])
    steady = g["tls"] + g["anon"] + g["exe"] + g["jsc"] + g["webkit"] + g["other"]
    out("The heap line is the allocator's cache, and it moves from reading to reading on the reference's "
        "side: the renderer takes and frees window-sized buffers (about 4.2 MiB each) as frames come, and "
        "glibc's heap fragments around them, so that a window left on an animated page grows by a buffer "
        "every so often. lumora links TCMalloc (`shell_allocator` in `shell/CMakeLists.txt`), which keeps "
        "such buffers in spans of their own and reuses them whole; an earlier build trimmed glibc's heap "
        "every 30 s instead, which held the memory but cost the CPU of faulting the buffers in again. "
        "Without "
        f"the heap line the difference is {steady / MIB:+.1f} MiB: the runtime's and the probe's threads, "
        "the product's code with its compiled-in roots, and the bridge's share of the engine.")
    out()
    out("What would take more off, in our code: one runtime thread instead of one per core (a thread's "
        "stack and thread cache, a few hundred KiB each). "
        "More runs narrow the spread of the heap line, which decides whether a run's median lands above or "
        "below the target.")
    out()


def note_paint():
    loader = R.get("loader", {})
    lc = median(loader.get("lumora", {}).get("cycles", [0]))
    rc = median(loader.get("reference", {}).get("cycles", [0]))
    mhz = loader.get("cpu_mhz") or 2000
    ins = R["instructions"]
    out(f"**First paint.** lumora's first frame comes {f(paint_ratio, 3)} × as late as the reference's (median "
        "of the round-by-round ratios). What lumora does before its first frame that the reference does not: "
        f"the dynamic loader maps {R['binary']['lumora (bench build)']['shared_libraries']} libraries instead "
        f"of {R['binary']['reference']['shared_libraries']} (libsoup and the few the shell uses; "
        f"{(lc - rc) / mhz / 1e3:+.1f} ms of loader time); the shell builds its context, opens the persistent "
        "cookie store and injects the bridge's scripts (an isolated world in the web process); and the page's "
        "first call runs the process's first probe, which starts the probe's I/O thread (the roots are read "
        f"only at a first handshake; a first probe that connects costs {ins['first_probe'] / 1e6:.0f} M "
        "instructions, about "
        f"{R['probe_vs_curl']['first_probe']['cpu_ns'] / 1e6:.0f} ms of CPU here), on that thread while the web "
        "process draws the first frame.")
    out()
    out("What would reach it, in our code: start the first probe "
        "only after the page's first frame.")
    out()


def note_idle():
    lm = parts_median(idle_off, "lumora", "per_process_ms")
    rm = parts_median(idle_off, "reference", "per_process_ms")
    secs = median([r["seconds"] for sd in ("lumora", "reference") for r in idle_off[sd]])
    rows = [[n, f(lm.get(n, 0)), f(rm.get(n, 0)), f"{lm.get(n, 0) - rm.get(n, 0):+.1f}"]
            for n in sorted(set(lm) | set(rm)) if lm.get(n, 0) > 0.05 or rm.get(n, 0) > 0.05]
    out(f"**Idle CPU on the offline screen.** lumora's tree uses {cpu_off_diff:+.3f} % of a core more than the "
        f"reference's over {f(secs, 0)} s (medians). Both sides redraw the countdown once a second, which costs "
        "several % of a core with GTK's and WebKit's software rendering on this GPU-less machine; against that "
        "the product's own work is small: a refused probe every 15 s costs well under 1 ms of CPU (section 4). "
        "By process (ms over the window, medians):")
    out()
    table(["process", "lumora", "reference", "difference"], rows)
    out("A difference mostly in the web process or the program's rendering is the engine redrawing, which "
        "moves by tenths of a percent from run to run on a busy machine; more and longer runs narrow it. What "
        "is ours in it: each attempt's IPC round trip, the probe, and the shell's bridge in the page. "
        "The allocator is ours too: with glibc's malloc the heap grew, and trimming it every 30 s cost "
        "about 90 ms a trim on this virtual machine (the renderer faulting in again the buffers it handed "
        "back, in `perf` samples of page faults under `memset`), about +0.1 to +0.3 % of a core. Measured "
        "side by side here over 60 s, with LD_PRELOAD: jemalloc held about 10 MiB less but cost about "
        "+4.5 % of a core, with its purging of free pages on or off; "
        "mimalloc was level on CPU and held about 3 MiB more than the reference; TCMalloc was below the "
        "reference on both, so the program links it.")
    out()


def note_probe_cpu():
    out(f"**One probe's CPU.** {f(median(probe_cpu), 2)} ms ({f(user_share(pvc['probe']), 0)} % of it user time) "
        f"against curl's {f(median(curl_cpu), 1)} ms: {f(cpu_ratio, 3)} ×. In instructions, which leave the "
        f"kernel out, a probe is {f(R['instructions']['each_later_probe'] / curl_ins, 3)} × curl's. Most of a "
        "probe's user time is the TLS 1.3 handshake itself (two ECDSA P-256 verifications, the X25519 key "
        "exchange, decoding the site's certificate); most of the system time goes to the hand-overs between "
        "the runtime's thread, the probe's I/O thread and the GIO worker threads that run each name lookup "
        "and each TLS handshake.")
    out()
    out("What would reach it, in our code: GnuTLS checks ECDSA P-256 signatures with nettle, which takes "
        "several times the instructions of OpenSSL's assembly for the same check, and a probe makes two; the "
        "libcurl build of the probe (earlier runs) was at 0.036–0.041 ×. Resuming TLS sessions would skip "
        "both checks but carries state from one probe to the next, which the probe must not. Fewer hand-overs "
        "(a handshake driven on the I/O thread itself rather than on a GIO worker) would take off part of "
        "the system time.")
    out()


def note_concurrency():
    out("**1000 probes at once.** " + "; ".join(
        f"{r['answered']}/{r['n']} answered, slowest verdict {r['slowest_ns'] / 1e9:.2f} s, "
        f"{r['cpu_ns'] / 1e6 / r['n']:.2f} ms of CPU each, the stand-in using {r.get('server_cpu_ns', 0) / 1e9:.1f} s, "
        f"load average {r.get('loadavg_1min', 0):.1f}" for r in c1000) + ". Every probe's handshake needs "
        "about 2–2.5 ms of CPU, so 1000 of them need 2–2.5 s of the two cores, shared with the stand-in's "
        "1000 handshakes and with other people's builds; a run where the machine is busy runs out of deadline "
        "for the last ones.")
    out()
    out("What would reach it, in our code: less CPU per handshake (see *one probe's CPU*), and a cap on how "
        "many handshakes run at once, so that those admitted finish in time.")
    out()


def note_silent():
    out(f"**Silent server.** Verdicts at {', '.join(f(x, 1) for x in silent)} ms. The deadline is a GLib timer "
        "on the probe's I/O thread that cancels the request in flight; a late verdict comes from that thread's "
        "wake-up, the cancelled step's return and the post back to the runtime on a busy machine. A timer on "
        "the runtime that gives the verdict at the deadline by itself, and leaves the I/O thread to drop the "
        "request when it gets to it, would answer on time.")
    out()


out("## Why the missed targets are missed, and what would reach them")
out()
notes = [(0, note_paint), (1, note_pss), (2, note_pss), (3, note_pss), (4, note_idle), (5, note_probe_cpu),
         (6, note_probe_cpu), (7, note_concurrency), (8, note_concurrency), (9, note_silent)]
missed = [t for t, _, ok in targets if not ok]
if not missed:
    out("Every target is met in this run.")
    out()
else:
    out("Missed in this run: " + "; ".join(missed) + ".")
    out()
    done = set()
    for index, note in notes:
        if not targets[index][2] and note not in done:
            note()
            done.add(note)

with open(os.path.join(BUILD, "report.md"), "w") as fh:
    fh.write("\n".join(lines) + "\n")

# ---- the plot -----------------------------------------------------------------

sides = [sd for sd in ("lumora", "reference", "bare") if paint.get(sd)]
count = min(len(paint[sd]) for sd in sides)
with open(os.path.join(BUILD, "startup.dat"), "w") as fh:
    fh.write("# round fraction " + " ".join(f"{sd}_ms" for sd in sides) + " "
             + " ".join(f"{sd}_sorted" for sd in sides) + "\n")
    ordered = {sd: sorted(paint[sd][:count]) for sd in sides}
    for i in range(count):
        fh.write(f"{i + 1} {(i + 0.5) / count:.4f} " + " ".join(f"{paint[sd][i]:.1f}" for sd in sides) + " "
                 + " ".join(f"{ordered[sd][i]:.1f}" for sd in sides) + "\n")
colours = {"lumora": "#d4af37", "reference": "#1e5aa0", "bare": "#888888"}
names = {"lumora": "lumora", "reference": "reference (stand-in bridge)", "bare": "bare reference"}
per_run = ", ".join(f'"{BUILD}/startup.dat" using 1:{3 + k} with linespoints pt 7 lc rgb "{colours[sd]}" '
                    f'title "{names[sd]}"' for k, sd in enumerate(sides))
cdf = ", ".join(f'"{BUILD}/startup.dat" using {3 + len(sides) + k}:2 with linespoints pt 7 lw 2 lc rgb "{colours[sd]}" '
                f'title "{names[sd]} (median {median(paint[sd]):.0f} ms)"' for k, sd in enumerate(sides))
script = f"""
set terminal pngcairo size 1400,520 font "DejaVu Sans,10"
set output "{BUILD}/startup.png"
set multiplot layout 1,2 title "Start-up to first paint under Xvfb: lumora and the WebKitGTK reference (ms)"
set grid
set key top left
set xlabel "round (run order; the order of the sides turns each round)"
set xtics 1
set ylabel "ms from process start to first paint"
plot {per_run}
set xlabel "ms from process start to first paint"
set ylabel "fraction of runs (sorted)"
set yrange [0:1]
set xtics autofreq
set key bottom right
plot {cdf}
unset multiplot
"""
subprocess.run(["gnuplot"], input=script, text=True, check=True)
print("\n".join(f"{'MET   ' if ok else 'MISSED'} {t}: {fig}" for t, fig, ok in targets))
