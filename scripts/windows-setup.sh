#!/usr/bin/env bash
# Prepares this Debian machine for the Windows build: the Linux build's
# packages (packages.txt: CMake, GoogleTest's source, gSOAP), the mingw-w64
# cross compiler and Wine (windows-packages.txt), the gSOAP
# source unpacked into the build directory (never into the repository),
# and OpenSSL built there from Debian's source (build-openssl-windows.sh).
# Idempotent: does nothing when everything is there already.
# Usage: windows-setup.sh [BUILD_DIR]   (default build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-windows}

./scripts/install-deps.sh scripts/windows-packages.txt

./scripts/fetch-gsoap.sh "$build_dir/_deps"
./scripts/build-openssl-windows.sh "$build_dir/_deps"
