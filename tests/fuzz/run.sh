#!/usr/bin/env bash
# Builds the probe's fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time, starting
# from its seed corpus in tests/fuzz/corpus/<target>/. Fails on the first
# crash, leak, sanitizer report or broken property; the input that did it
# is kept in <build-dir>/crashes/ and the run's log in <build-dir>/logs/.
#
#   tests/fuzz/run.sh [build-dir] [seconds-per-target]   (build-fuzz, 20)
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${1:-build-fuzz}
seconds=${2:-20}

CC=clang CXX=clang++ cmake -S tests/fuzz -B "$dir" >/dev/null
cmake --build "$dir" -j"$(nproc)" >/dev/null
mkdir -p "$dir/crashes" "$dir/logs"

# Every target has a seed corpus, and every corpus a target.
for source in tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$source" _fuzz.cpp)
  [ -d "tests/fuzz/corpus/$name" ] || { echo "fuzz: $name has no seed corpus in tests/fuzz/corpus/$name" >&2; exit 1; }
done
for seeds in tests/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  [ -x "$dir/${name}_fuzz" ] || { echo "fuzz: no target for the corpus $seeds" >&2; exit 1; }
  # New inputs go to the build folder's corpus; the checked-in seeds stay as they are.
  mkdir -p "$dir/corpus/$name"
  log="$dir/logs/$name.log"
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$dir/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$dir/crashes/$name-" \
      "$dir/corpus/$name" "$seeds" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz: $name FAILED; the input is in $dir/crashes/, the log in $log" >&2
    exit 1
  fi
  echo "fuzz: $name: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log" | tail -n 1)"
done
