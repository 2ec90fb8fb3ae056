#!/usr/bin/env bash
# Installs Debian packages that building and testing Vornix needs: those
# listed in scripts/packages.txt, and in each further list given
# (scripts/windows-packages.txt, scripts/bench-packages.txt).
# Idempotent: does nothing when everything is there already.
# Runs apt-get as root, or through sudo for another user.
# Usage: install-deps.sh [EXTRA_LIST...]
set -euo pipefail

here=$(dirname "$0")
lists=("$here/packages.txt" "$@")
mapfile -t packages < <(cat "${lists[@]}" | grep -v -e '^#' -e '^[[:space:]]*$')
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: these Debian packages are missing and installing them needs root:" >&2
    echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "${missing[@]}" >/dev/null
