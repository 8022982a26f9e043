#!/usr/bin/env bash
# Runs a command with a private X display (Xvfb), a window manager (openbox)
# and a session bus, and stops them all afterwards.
#   scripts/with-display.sh COMMAND [ARGS...]
set -euo pipefail

runtime_dir=$(mktemp -d /tmp/lumora-runtime.XXXXXX)
chmod 700 "$runtime_dir"
# The server takes the first free display number itself and writes it once
# it accepts connections: two runs started at the same instant never pick the
# same number and share one server.
: >"$runtime_dir/display"  # there before the first read, which races the server's start
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$runtime_dir/display" >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  kill "${wm_pid:-}" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$runtime_dir"
}
trap cleanup EXIT
display=""
for _ in $(seq 200); do
  # A whole line only: read fails on a number not yet ended by its newline.
  IFS= read -r display <"$runtime_dir/display" && break
  display=""
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "with-display: Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
[ -n "$display" ] || { echo "with-display: Xvfb named no display within 10 s" >&2; exit 1; }

export DISPLAY=":$display" XDG_RUNTIME_DIR="$runtime_dir"
openbox >/dev/null 2>&1 &
wm_pid=$!
dbus-run-session -- "$@"
