#!/usr/bin/env bash
# Runs a command with a private X display (Xvfb), a window manager (openbox)
# and a session bus, and stops them all afterwards.
#   scripts/with-display.sh COMMAND [ARGS...]
set -euo pipefail

display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "with-display: no free X display number" >&2; exit 1; }

runtime_dir=$(mktemp -d /tmp/lumora-runtime.XXXXXX)
chmod 700 "$runtime_dir"
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  kill "${wm_pid:-}" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$runtime_dir"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done

export DISPLAY=":$display" XDG_RUNTIME_DIR="$runtime_dir"
openbox >/dev/null 2>&1 &
wm_pid=$!
dbus-run-session -- "$@"
