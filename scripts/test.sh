#!/usr/bin/env bash
# Builds Vornix and runs its whole test suite.  Installs its own dependencies.
#
#   ./scripts/test.sh           the normal build (preset linux, in build/),
#                               then the benchmarks' build (preset bench),
#                               the sanitizer builds, the fuzz targets, the
#                               Windows build under Wine and the release
#                               artifacts (scripts/release-check.sh)
#   ./scripts/test.sh address   only the AddressSanitizer and UBSan build
#                               (preset address, in build-address/)
#   ./scripts/test.sh thread    only the ThreadSanitizer build (preset
#                               thread, in build-thread/)
#
# Each build is a CMake preset (CMakePresets.json), which holds its flags
# and its test options.  Idempotent: a second run rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

preset=${1:-linux}
case "$preset" in
  linux|address|thread) ;;
  *) echo "usage: $0 [address|thread]" >&2; exit 2 ;;
esac

./scripts/check-includes.py
./scripts/check-format.sh
jobs=$(nproc)
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"

# --- Reliability -------------------------------------------------------
# After the normal build's tests: the whole suite under AddressSanitizer
# with UBSan and under ThreadSanitizer, then every fuzz target for a short
# bounded time, then the Windows build of the same tree with its tests
# under Wine, then the release's Debian packages and Windows zip, made and
# used as their users get them.  Not repeated inside the sanitizer builds
# that sanitize.sh starts through this script.
if [ "$preset" = linux ]; then
  # The benchmarks (preset bench, in build-bench/): every program builds,
  # the reference's contract code is generated from its header, and each
  # micro benchmark serves its cases once and checks its replies.  Nothing
  # is timed; scripts/bench.sh measures.
  ./scripts/install-deps.sh scripts/bench-packages.txt
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j "$jobs"
  ctest --preset bench
  ./scripts/sanitize.sh
  ./scripts/fuzz.sh
  ./scripts/windows-test.sh
  ./scripts/release-check.sh
fi
