#!/usr/bin/env bash
# Adds deb-src entries that mirror the configured deb entries of this
# Debian suite (one-line lists and deb822 .sources files alike), then
# updates apt's lists, so that apt-get source can fetch the sources the
# build compiles (gSOAP, and OpenSSL for the Windows build).  Needs root:
# sudo for another user.
set -euo pipefail

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "add-deb-src: apt has no deb-src entries for the sources the build needs; adding them needs root: $*" >&2
    exit 1
  fi
}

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
