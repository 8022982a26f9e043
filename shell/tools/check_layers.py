#!/usr/bin/env python3
"""Keeps the GTK backend's folders in their layers.

Each folder of shell/backend/gtk may include its own units and those of the
folders below it, never one above: that is what lets a newcomer read the
backend from the bottom up, and what keeps a new cycle out. An include
against the order fails with both files named.

Usage: check_layers.py BACKEND_DIR
"""
import pathlib
import re
import sys

# Top to bottom. A folder reaches only the folders after it.
LAYERS = [
    "platform",     # the backend itself: the toolkit, the loop, windows made for the core
    "wiring",       # the one table of what each kind of view gets
    "navigation",   # the navigation policy, links for the desktop, new windows
    "local_page",   # the start view, the local scheme, the bridge, leaving the local page
    "recovery",     # failed loads, the web process, the network's return
    "permissions",  # the sites' requests and their answers, notifications
    "downloads",    # downloads and their bar
    "transfer",     # paste and drop into the page
    "page_tools",   # find, print, full screen, keys, zoom
    "window",       # the window around the views: chrome, memory, placement, bars' look, launcher
    "view",         # what a view is: its record and its guard
    "storage",      # the state store, the web data, the cookie database
    "bench",        # benchmark builds' observers (empty in the product)
    "common",       # what every layer may use: addresses, system errors, activations
]

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([a-z_]+)/[A-Za-z0-9_]+\.h"', re.MULTILINE)


def violations(backend: pathlib.Path):
    rank = {name: i for i, name in enumerate(LAYERS)}
    for path in sorted(backend.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        folder = path.relative_to(backend).parts[0]
        if folder not in rank:
            yield f"{path}: folder '{folder}' has no place in the layers (shell/tools/check_layers.py)"
            continue
        text = path.read_text(encoding="utf-8")
        for match in INCLUDE.finditer(text):
            target = match.group(1)
            if target not in rank:
                continue  # not a backend folder ("shell/...", the public headers)
            if rank[target] < rank[folder]:
                line = text.count("\n", 0, match.start()) + 1
                included = match.group(0).split('"')[1]
                yield (f"{path}:{line}: includes {included}, but '{folder}' stands below '{target}' "
                       f"(a layer reaches only the layers below it)")


def main() -> int:
    backend = pathlib.Path(sys.argv[1])
    found = list(violations(backend))
    for line in found:
        print(line, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
