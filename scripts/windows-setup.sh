#!/usr/bin/env bash
# Prepares this Debian machine for the Windows build: the Linux build's
# packages (scripts/install-deps.sh: CMake, GoogleTest's source, gSOAP), the
# mingw-w64 cross compiler and Wine (windows-packages.txt), and the gSOAP
# source unpacked into the build directory (never into the repository).
# Idempotent: does nothing when everything is there already.
# Usage: windows-setup.sh [BUILD_DIR]   (default build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-windows}

./scripts/install-deps.sh

mapfile -t packages < <(grep -v -e '^#' -e '^[[:space:]]*$' scripts/windows-packages.txt)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "windows-setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

./scripts/fetch-gsoap.sh "$build_dir/_deps"
