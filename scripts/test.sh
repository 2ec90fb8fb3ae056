#!/usr/bin/env bash
# Builds Vornix and runs its whole test suite.  Installs its own dependencies.
#
#   ./scripts/test.sh           the normal build, in build/
#   ./scripts/test.sh address   with AddressSanitizer and UBSan, in build-address/
#   ./scripts/test.sh thread    with ThreadSanitizer, in build-thread/
#
# Idempotent: a second run rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

sanitizer=${1:-}
case "$sanitizer" in
  "") build=build; skip=() ;;
  address|thread)
    build=build-$sanitizer
    # The sanitizer runtime itself links the C++ runtime, so the check that
    # the library needs nothing beyond the C library does not apply there.
    skip=(-E '^Exports\.LinksOnlyAgainstTheCLibrary$') ;;
  *) echo "usage: $0 [address|thread]" >&2; exit 2 ;;
esac

jobs=$(nproc)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNIX_SANITIZE="$sanitizer" >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 "${skip[@]}"

# --- Reliability -------------------------------------------------------
# After the normal build's tests: the whole suite under AddressSanitizer
# with UBSan and under ThreadSanitizer, then every fuzz target for a short
# bounded time (about a minute).  Not repeated inside the sanitizer builds
# that sanitize.sh starts through this script.
if [ -z "$sanitizer" ]; then
  ./scripts/sanitize.sh
  ./scripts/fuzz.sh
  # The Windows build of the same tree, its tests under Wine.
  ./scripts/windows-test.sh
fi
