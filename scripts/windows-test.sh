#!/usr/bin/env bash
# Builds Vornix.dll, the tools and the test suite for Windows with mingw-w64
# and runs the tests under Wine.  Installs its own dependencies.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/windows-setup.sh build-windows

# A Wine prefix of the build's own, made once before the tests start in parallel.
export VORNIX_WINEPREFIX="$PWD/build-windows/wine-prefix"
./scripts/windows-wine-run.sh cmd /c exit 0 >/dev/null 2>&1 || true

jobs=$(nproc)
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs" --timeout 300
