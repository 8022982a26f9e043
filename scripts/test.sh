#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: the C++ and
# window tests (ctest, under a private X display), the page in a real
# browser (node --test), the real program against a stand-in live site, and
# the threaded parts again under sanitizers.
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
sanitized_tests='^(shell_tests|app_tests|probe\.|Dispatcher|RetryConnection|Watchdog|AssetServer|Context|Version|Url|SignInAddress)'
sanitized_targets=(shell_tests app_tests)
[ -f tests/probe/CMakeLists.txt ] && sanitized_targets+=(probe_tests)
for sanitizer in address,undefined thread; do
  dir=build-${sanitizer%%,*}
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DLUMORA_SANITIZE=$sanitizer >/dev/null
  cmake --build "$dir" -j"$(nproc)" --target "${sanitized_targets[@]}"
  TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" ctest --test-dir "$dir" --output-on-failure -j2 -R "$sanitized_tests"
done
