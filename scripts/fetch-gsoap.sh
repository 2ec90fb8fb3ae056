#!/usr/bin/env bash
# Fetches and unpacks Debian's gSOAP source, the version that the installed
# libgsoap-dev was built from, with Debian's patches applied, into the
# directory given (default build/_deps).  Both the Linux and the Windows
# build compile their runtime from it (cmake/GsoapRuntime.cmake runs this
# script when the source is missing).  Needs apt-get source, which
# dpkg-dev (brought by build-essential) provides.  Adds deb-src entries
# mirroring the configured Debian suite when apt has none
# (scripts/add-deb-src.sh).  Does nothing when the source is there already.
set -euo pipefail

destination=${1:-"$(dirname "$0")/../build/_deps"}
upstream=2.8.124
if [ -f "$destination/gsoap-$upstream/gsoap/stdsoap2.cpp" ]; then
  exit 0
fi

# The exact Debian version of the installed runtime, or the candidate one.
version=$(dpkg-query -W -f='${source:Version}' libgsoap-dev 2>/dev/null || true)
[ -n "$version" ] || version=$(apt-cache policy libgsoap-dev | awk '/Candidate:/ {print $2}')
case "$version" in
  "$upstream"-*) ;;
  *) echo "fetch-gsoap: Debian offers gSOAP '$version', not $upstream" >&2; exit 1 ;;
esac

# deb-src entries for this Debian suite when apt has none for gSOAP.
if ! apt-get source --print-uris -qq "gsoap=$version" >/dev/null 2>&1; then
  "$(dirname "$0")/add-deb-src.sh"
fi

mkdir -p "$destination"
destination=$(cd "$destination" && pwd)
work=$(mktemp -d "$destination/fetch.XXXXXX")
( cd "$work" && apt-get source -qq "gsoap=$version" >/dev/null 2>"$work/apt-source.log" ) || {
  cat "$work/apt-source.log" >&2
  rm -rf "$work"
  exit 1
}
rm -rf "$destination/gsoap-$upstream"
mv "$work/gsoap-$upstream" "$destination/gsoap-$upstream"
rm -rf "$work"
echo "fetch-gsoap: gSOAP $version source in $destination/gsoap-$upstream"
