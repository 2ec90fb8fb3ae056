#!/usr/bin/env bash
# Fetches Debian's OpenSSL 3 source (apt-get source openssl, Debian's
# patches applied) into the directory given and builds its two libraries
# for 64-bit Windows with mingw-w64, static, into DIR/openssl-mingw64
# (include/ and lib/libssl.a, lib/libcrypto.a), for Vornix.dll to link in
# (cmake/OpenSslWindows.cmake runs this script when they are missing).
# The source version is the one of the installed libssl-dev when Debian
# still serves it, otherwise the newest 3.x source apt offers.  Does
# nothing when the libraries are there already: once per build directory.
# Usage: build-openssl-windows.sh [DIR]   (default build-windows/_deps)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
destination=${1:-"$here/../build-windows/_deps"}
mkdir -p "$destination"
destination=$(cd "$destination" && pwd)
install="$destination/openssl-mingw64"
if [ -f "$install/lib/libssl.a" ] && [ -f "$install/lib/libcrypto.a" ]; then
  exit 0
fi

# deb-src entries for this Debian suite when apt has none for OpenSSL.
if ! apt-cache showsrc openssl 2>/dev/null | grep -q '^Version:'; then
  "$here/add-deb-src.sh"
fi
installed=$(dpkg-query -W -f='${source:Version}' libssl-dev 2>/dev/null || true)
mapfile -t versions < <({ [ -z "$installed" ] || echo "$installed"
  apt-cache showsrc openssl | awk '/^Version: 3\./ {print $2}' | sort -rV; } | awk '!seen[$0]++')

work=$(mktemp -d "$destination/openssl-fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
fetched=
for version in "${versions[@]}"; do
  if ( cd "$work" && apt-get source -qq "openssl=$version" >/dev/null 2>"$work/apt-source.log" ); then
    fetched=$version
    break
  fi
done
if [ -z "$fetched" ]; then
  echo "build-openssl-windows: no OpenSSL 3 source could be fetched (tried: ${versions[*]})" >&2
  cat "$work/apt-source.log" >&2
  exit 1
fi
source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'openssl-*' | head -n1)
echo "build-openssl-windows: building OpenSSL $fetched for mingw-w64 in $install"

# Libraries only, static; nothing the library does not use: no loadable
# engines or providers (no-dso, no-module), no legacy algorithms.
(
  cd "$source_dir"
  # The compilers named here, not those of the environment (a cross build
  # may export CC as a full path, which the prefix would be put before).
  env -u CC -u CXX -u AR -u RANLIB -u RC -u CFLAGS -u LDFLAGS \
  ./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- CC=gcc-posix \
    no-shared no-tests no-module no-engine no-dso no-legacy \
    --prefix="$install.partial" --libdir=lib >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; exit 1; }
  make -j"$(nproc)" build_libs >"$work/make.log" 2>&1 || { tail -50 "$work/make.log" >&2; exit 1; }
  make install_dev >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; exit 1; }
)
rm -rf "$install"
mv "$install.partial" "$install"
echo "build-openssl-windows: OpenSSL $fetched in $install"
