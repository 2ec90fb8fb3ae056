#!/usr/bin/env bash
# Fetches and unpacks Debian's gSOAP source, the version that the installed
# libgsoap-dev was built from, with Debian's patches applied, into the
# directory given (default build/_deps).  Both the Linux and the Windows
# build compile their runtime from it (cmake/GsoapRuntime.cmake runs this
# script when the source is missing).  Needs apt-get source, which
# dpkg-dev (brought by build-essential) provides.  Adds deb-src entries
# mirroring the configured Debian suite when apt has none.  Does nothing
# when the source is there already.
set -euo pipefail

destination=${1:-"$(dirname "$0")/../build/_deps"}
upstream=2.8.124
if [ -f "$destination/gsoap-$upstream/gsoap/stdsoap2.cpp" ]; then
  exit 0
fi

# Adding deb-src entries needs root: sudo for another user.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "fetch-gsoap: apt has no deb-src entries for gSOAP; adding them needs root: $*" >&2
    exit 1
  fi
}

# The exact Debian version of the installed runtime, or the candidate one.
version=$(dpkg-query -W -f='${source:Version}' libgsoap-dev 2>/dev/null || true)
[ -n "$version" ] || version=$(apt-cache policy libgsoap-dev | awk '/Candidate:/ {print $2}')
case "$version" in
  "$upstream"-*) ;;
  *) echo "fetch-gsoap: Debian offers gSOAP '$version', not $upstream" >&2; exit 1 ;;
esac

# deb-src entries: the configured deb entries of this Debian suite, as source.
if ! apt-get source --print-uris -qq "gsoap=$version" >/dev/null 2>&1; then
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  list=/etc/apt/sources.list.d/vornix-deb-src
  entries=$(mktemp -d)
  {
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$file" ] || continue
      sed -n -E "s/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+)[[:space:]]+($suite[^[:space:]]*)[[:space:]]+(.*)$/deb-src \1\2 \3 \4/p" "$file"
    done
  } | sort -u > "$entries/deb-src.list"
  : > "$entries/deb-src.sources"
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    # One deb822 stanza per paragraph: keep those of type deb for this suite.
    awk -v suite="$suite" 'BEGIN { RS = ""; ORS = "\n\n" }
      $0 ~ /(^|\n)Types:[^\n]*deb([ \t]|\n|$)/ && $0 ~ ("(^|\n)Suites:[^\n]*" suite) {
        sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' \
      "$file" >> "$entries/deb-src.sources"
  done
  [ -s "$entries/deb-src.list" ] && as_root cp "$entries/deb-src.list" "$list.list"
  [ -s "$entries/deb-src.sources" ] && as_root cp "$entries/deb-src.sources" "$list.sources"
  rm -rf "$entries"
  as_root apt-get update -qq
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
