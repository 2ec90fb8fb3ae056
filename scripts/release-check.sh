#!/usr/bin/env bash
# Makes the release artifacts (scripts/release.sh) and checks them as their
# users get them:
#  - lintian finds no error in the Debian packages;
#  - in a throwaway overlay copy of this machine's root, the packages
#    install with apt, the outside-host example builds against them with
#    pkg-config and with find_package(Vornix) and serves vornix-call, and a
#    purge leaves nothing behind (tests/release/check_debian_install.sh,
#    tests/release/in_overlay_root.sh);
#  - the Windows zip, unpacked into an empty directory, holds what it
#    should, its import libraries name exactly the four exports, and C hosts
#    linked against them by MinGW and by lld-link serve a Linux vornix-call
#    under Wine (tests/release/check_windows_zip.py).
# ./scripts/test.sh runs it last.  The overlay needs root: run as root, or
# as a user who may use sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/release.sh
out=$PWD/build-release/out
source build-release/linux/release.env

echo "release-check: lintian"
lintian --fail-on error --display-info "$out"/*_"$VORNIX_VERSION"_*.deb

echo "release-check: install, use and purge in an overlay of this machine"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" tests/release/in_overlay_root.sh "$PWD/build-release/overlay" \
  /bin/bash "$PWD/tests/release/check_debian_install.sh" "$out" "$PWD/tests/install/outside_host"

echo "release-check: the Windows zip"
# A Wine prefix of the check's own, made once before the hosts start.
export VORNIX_WINEPREFIX="$PWD/build-release/wine-prefix"
./scripts/windows-wine-run.sh cmd /c exit 0 >/dev/null 2>&1 || true
PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 tests/release/check_windows_zip.py \
  --zip "$out/vornix-$VORNIX_VERSION-windows-x64.zip" \
  --call build-release/linux/tools/vornix-call/vornix-call \
  --launcher scripts/windows-wine-run.sh \
  --example tests/install/windows_host/windows_host.c \
  --check-dll scripts/windows-check-dll.sh
echo "release-check: passed"
