#!/usr/bin/env bash
# Builds Vornix.dll, the tools and the test suite for Windows with mingw-w64
# and runs the tests under Wine, the wire comparison with the Linux build
# included.  Installs its own dependencies.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/windows-setup.sh build-windows
jobs=$(nproc)

# The Linux build the Windows build's wire bytes are compared with (the
# README's test command has built it already; then this is quick).
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs" --target vornix vornix-host

# A Wine prefix of the build's own, made once before tests start in parallel.
export VORNIX_WINEPREFIX="$PWD/build-windows/wine-prefix"
./scripts/windows-wine-run.sh cmd /c exit 0 >/dev/null 2>&1 || true

cmake --preset windows -DVORNIX_LINUX_BUILD_DIR="$PWD/build" >/dev/null
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"
