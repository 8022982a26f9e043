#!/usr/bin/env bash
# Sets up the machine, builds Lumora and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
Lumora is built (build/desktop/lumora), but there is no display to show its window:
neither DISPLAY nor WAYLAND_DISPLAY is set. Start it from a desktop session, or
under a virtual X server:
    xvfb-run -a -s "-screen 0 1920x1080x24" build/desktop/lumora
MSG
  exit 1
fi
exec build/desktop/lumora
