#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) with the `fuzz` preset in build-fuzz/ and runs
# each of them as a test (fuzz/CMakeLists.txt says how each runs).
#
#   scripts/fuzz.sh             short run: 20 s per target (FUZZ_SECONDS),
#                               all at once; part of the tests
#   scripts/fuzz.sh --long [s]  long run: s seconds per target (default 3600)
#
# A crash, leak, sanitizer report or timeout fails the run and leaves the
# input in build-fuzz/artifacts/<target>/; fix the fault and keep the input
# as fuzz/corpus/<target>/regress-<what>, so that every later run replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

seconds=${FUZZ_SECONDS:-20}
if [ "${1:-}" = "--long" ]; then
  seconds=${2:-3600}
fi

cmake --preset fuzz -DVORNIX_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
log=build-fuzz/fuzz.log
status=0
ctest --preset fuzz -j "$(nproc)" --verbose >"$log" 2>&1 || status=$?
grep -E '^[0-9]+: (Done|stat::number_of_executed_units|stat::new_units_added)|^[0-9]+% tests passed' "$log" || true
if [ "$status" -ne 0 ]; then
  grep -E -A 40 'ERROR|SUMMARY|deadly signal|Timeout' "$log" | tail -n 80 || tail -n 60 "$log"
  echo "fuzz.sh: a fuzz target failed (status $status); the input is in build-fuzz/artifacts/<target>/, the log in $log" >&2
  exit "$status"
fi
