#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: the C++ and
# window tests (ctest, under a private X display), the page in a real
# browser (node --test), the real program against a stand-in live site,
# every C++ suite again under sanitizers, and the probe's parsers fuzzed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build -DLUMORA_WERROR=ON

echo "== ctest"
scripts/with-display.sh ctest --test-dir build --output-on-failure -j2

echo "== the page in Chromium"
(cd tests/page && npm ci --no-audit --no-fund --silent)
SHELL_ASSET_SERVER="$PWD/build/tests/shell/lumora_asset_server" node --test tests/page/

echo "== end to end, in a network namespace of its own"
scripts/with-display.sh tests/e2e/run.sh

echo "== sanitizers"
# Every C++ test suite (the ctest label "cxx", which the CMake helpers give
# them all) under AddressSanitizer with UndefinedBehaviorSanitizer, then
# under ThreadSanitizer; the python-driven window and packaging tests are
# not built with either.
# Suites that cannot run under one of them, as ctest -E patterns, each
# with its reason:
# - RenderNode.WindowsDrawn… under AddressSanitizer: opening a display starts
#   Mesa's EGL, whose one-time allocation LeakSanitizer counts as a leak (its
#   stack ends in a driver module it cannot name, so no suppression matches).
declare -A sanitizer_skips=([address]='^RenderNode\.WindowsDrawnWithoutGl' [thread]='')
for sanitizer in address,undefined thread; do
  name=${sanitizer%%,*}
  dir=build-$name
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DLUMORA_SANITIZE=$sanitizer -DLUMORA_BUILD_TESTS=ON >/dev/null
  cmake --build "$dir" -j"$(nproc)" --target lumora_cxx_tests
  # A test that runs a program built here without the label would escape
  # the sanitizers unnoticed: refuse it.
  ctest --test-dir "$dir" --show-only=json-v1 | /usr/bin/python3 -c '
import json, os, sys
build = os.path.realpath(sys.argv[1]) + "/"
escaped = [t["name"] for t in json.load(sys.stdin)["tests"]
           if (t["name"].endswith("_NOT_BUILT") or os.path.realpath((t.get("command") or [""])[0]).startswith(build))
           and not any(p["name"] == "LABELS" and "cxx" in p["value"] for p in t.get("properties", []))]
if escaped:
    sys.exit("not labelled cxx, so never run under the sanitizers: " + ", ".join(escaped))
' "$dir"
  TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" \
    scripts/with-display.sh ctest --test-dir "$dir" --output-on-failure -j2 -L '^cxx$' \
    ${sanitizer_skips[$name]:+-E "${sanitizer_skips[$name]}"}
done

echo "== fuzzing the probe's parsers (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)"
tests/fuzz/run.sh build-fuzz 20
