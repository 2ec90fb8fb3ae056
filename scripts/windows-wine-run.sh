#!/usr/bin/env bash
# Runs one Windows program under Wine (64-bit) and passes its exit code on.
# Used as the cross-compiling emulator of the Windows build: ctest and the
# GoogleTest discovery start every test executable through it.
#
# The Wine prefix (its own C: drive and registry) lives in VORNIX_WINEPREFIX,
# by default ~/.cache/vornix/wine64; it is made on first use, once, under a
# lock, so that parallel test processes do not race to create it.
set -euo pipefail

wine_loader=/usr/lib/wine/wine64
if [ ! -x "$wine_loader" ]; then
  echo "windows-wine-run: $wine_loader is missing; run scripts/windows-setup.sh" >&2
  exit 127
fi

export WINEPREFIX="${VORNIX_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/vornix/wine64}"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and installing them would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$wine_loader" wineboot --init >/dev/null 2>&1 || true
      /usr/lib/wine/wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi

exec "$wine_loader" "$@"
