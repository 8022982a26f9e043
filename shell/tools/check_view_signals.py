#!/usr/bin/env python3
"""Keeps the wiring table the one place a web view is wired.

Every signal the GTK backend connects on a web view is connected by a
function that a row of the table (wiring/view_wiring.cpp) calls, in one of
the units listed here; a connection anywhere else fails with its file and
line. A unit that starts to wire views joins the list, and the table gets
its row.

Usage: check_view_signals.py BACKEND_DIR
"""
import pathlib
import re
import sys

# The table's units: each connects what its row wires.
WIRING_UNITS = {
    "wiring/context_menu.cpp",
    "view/navigation_guard.cpp",
    "view/free_memory.cpp",
    "navigation/navigation_policy.cpp",
    "navigation/new_windows.cpp",
    "local_page/start_view.cpp",
    "local_page/local_page_exit.cpp",
    "recovery/failed_loads.cpp",
    "recovery/web_process.cpp",
    "permissions/permissions.cpp",
    "permissions/desktop_notifications.cpp",
    "page_tools/find_bar.cpp",
    "page_tools/print_page.cpp",
    "page_tools/zoom.cpp",
    "window/launcher_count.cpp",
    "bench/paint_observer.cpp",
}

# WebKitWebView's own signals; its properties' notify:: come on top.
VIEW_SIGNALS = {
    "authenticate", "close", "context-menu", "context-menu-dismissed", "create", "decide-policy",
    "enter-fullscreen", "insecure-content-detected", "leave-fullscreen", "load-changed", "load-failed",
    "load-failed-with-tls-errors", "mouse-target-changed", "permission-request", "print",
    "query-permission-state", "ready-to-show", "resource-load-started", "run-as-modal", "run-color-chooser",
    "run-file-chooser", "script-dialog", "show-notification", "show-option-menu", "submit-form",
    "user-message-received", "web-process-terminated",
}

# g_signal_connect(object, "signal", ...) and its _data, _object, _after forms.
CONNECT = re.compile(r'g_signal_connect\w*\(\s*([^,]+?),\s*"([a-z:-]+)"', re.DOTALL)


def is_view_signal(target, signal):
    if "view" not in target.lower():
        return False
    return signal in VIEW_SIGNALS or signal.startswith("notify::")


def violations(backend: pathlib.Path):
    for path in sorted(backend.rglob("*.cpp")):
        unit = path.relative_to(backend).as_posix()
        if unit in WIRING_UNITS:
            continue
        text = path.read_text(encoding="utf-8")
        for match in CONNECT.finditer(text):
            target, signal = match.group(1).strip(), match.group(2)
            if is_view_signal(target, signal):
                line = text.count("\n", 0, match.start()) + 1
                yield (f"{path}:{line}: connects \"{signal}\" on a web view ({target}), but only the wiring "
                       f"table's units may (shell/tools/check_view_signals.py)")


def main() -> int:
    found = list(violations(pathlib.Path(sys.argv[1])))
    for line in found:
        print(line, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
