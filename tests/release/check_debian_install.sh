#!/usr/bin/env bash
# Installs the release's Debian packages on this machine with apt, as a
# host developer does, builds the outside-host example against them with
# pkg-config and with find_package(Vornix), has each host and vornix-host
# answer vornix-call, then removes the packages (only the settings may
# stay) and purges them, and checks that nothing of them is left.  Meant for a throwaway machine: scripts/release-check.sh
# runs it in an overlay copy of this machine's root, and it runs as it is
# on a pristine Debian 12 root (it installs the compiler, CMake and
# pkg-config when they are missing, as a developer would).
#
# Usage: check_debian_install.sh DEB_DIR OUTSIDE_HOST_DIR [--snapshot]
#   --snapshot  also compare a listing of /etc, /usr, /opt and /var/lib
#               before and after (for a root that nothing else changes;
#               in the overlay the caller checks the overlay's upper layer)
set -euo pipefail
debs=$(cd "$1" && pwd)
example=$(cd "$2" && pwd)
snapshot=${3:-}
packages=(libvornix1 libvornix-common libvornix-dev vornix)
work=$(mktemp -d /tmp/vornix-debian-check.XXXXXX)
export DEBIAN_FRONTEND=noninteractive

step() { echo "check-debian: $*"; }
fail() { echo "check-debian: FAILED: $*" >&2; exit 1; }

listing() {  # what the packages may leave behind, outside the package manager's own records
  find /etc /usr /opt /srv /var/lib -xdev \
    \( -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/lib/ucf \) -prune -o \
    ! -name ld.so.cache -print 2>/dev/null | LC_ALL=C sort
}

for tool in cc make cmake pkg-config; do
  if ! command -v "$tool" >/dev/null; then
    step "installing the compiler, CMake and pkg-config"
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends gcc libc6-dev make cmake pkg-config >/dev/null
    break
  fi
done
[ -z "$snapshot" ] || listing >"$work/before"

step "apt-get install ${packages[*]}"
(cd "$debs" && apt-get install -y -q --no-install-recommends ./*.deb) >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install"; }
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$package" | grep -q 'install ok installed' ||
    fail "$package is not installed"
done
libdir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
[ "$(readlink "$libdir/libvornix.so.1")" = libvornix.so.1.0.0 ] || fail "libvornix.so.1 link"
[ "$(readlink "$libdir/Vornix.ini")" = /etc/vornix/Vornix.ini ] || fail "Vornix.ini link"
[ "$(pkg-config --modversion vornix)" = "$(dpkg-query -W -f='${Version}' libvornix-dev)" ] ||
  fail "vornix.pc's version is not the package's"
[ "$(realpath "$(pkg-config --variable=inidir vornix)")" = "$libdir" ] || fail "inidir is not $libdir"

step "building the outside host with pkg-config and with find_package(Vornix)"
# shellcheck disable=SC2046
cc -Wall -Wextra -Werror -o "$work/pkg-config-host" "$example/host_example.c" \
  $(pkg-config --cflags --libs vornix) -pthread
cmake -S "$example" -B "$work/find-package" >"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; fail "cmake configure"; }
cmake --build "$work/find-package" >>"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; fail "cmake build"; }

# A loopback port that nothing listens on, for the installed settings.
free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 12000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
  fail "no free port"
}

# Runs HOST with the installed settings on a free port, calls it with the
# installed vornix-call, expects ANSWER to hello, and stops it.
serve_and_call() {  # NAME READY_TEXT ANSWER HOST...
  local name=$1 ready=$2 answer=$3
  shift 3
  local port
  port=$(free_port)
  sed -i "s/^PORT=.*/PORT=$port/" /etc/vornix/Vornix.ini
  "$@" >"$work/$name.out" 2>&1 &
  local pid=$!
  for _ in $(seq 100); do
    grep -q "$ready" "$work/$name.out" && break
    sleep 0.1
  done
  grep -q "$ready" "$work/$name.out" || { cat "$work/$name.out"; fail "$name did not start"; }
  local got
  got=$(timeout 20 vornix-call --endpoint "http://127.0.0.1:$port/" hello) ||
    fail "$name: vornix-call hello failed"
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  [ "$got" = "$answer" ] || fail "$name answered '$got' to hello, expected '$answer'"
  [ "$status" -eq 0 ] || { cat "$work/$name.out"; fail "$name ended with $status"; }
  step "$name on port $port answered hello with $got"
}
serve_and_call pkg-config-host "listening on port" 42 "$work/pkg-config-host"
serve_and_call find-package-host "listening on port" 42 "$work/find-package/outside-host"
serve_and_call vornix-host "vornix-host: serving" 0 vornix-host

for deb in "$debs"/*.deb; do dpkg-deb -c "$deb"; done |
  awk '{ print substr($6, 2) }' | grep -v '/$' >"$work/files"
# Removing keeps what Debian keeps of a removed package, its configuration
# files (the settings a host made); purging takes them too.
step "apt-get remove ${packages[*]}"
apt-get remove -y -q "${packages[@]}" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get remove"; }
while read -r file; do
  if [ -e "$file" ] || [ -L "$file" ]; then echo "$file"; fi
done <"$work/files" >"$work/kept"
[ "$(cat "$work/kept")" = /etc/vornix/Vornix.ini ] ||
  fail "apt-get remove kept $(tr '\n' ' ' <"$work/kept")instead of the settings alone"
# apt knows removed packages of no archive no more; dpkg purges them.
step "dpkg --purge ${packages[*]}"
dpkg --purge "${packages[@]}" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "dpkg --purge"; }
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q installed; then
    fail "$package is still known to dpkg"
  fi
done
while read -r file; do
  if [ -e "$file" ] || [ -L "$file" ]; then fail "$file is left after the purge"; fi
done <"$work/files"
[ ! -e /etc/vornix ] || fail "/etc/vornix is left after the purge"
if [ -n "$snapshot" ]; then
  listing >"$work/after"
  if ! diff "$work/before" "$work/after" >"$work/left"; then
    cat "$work/left"
    fail "the purge left the root changed"
  fi
fi
rm -rf "$work"
step "installed, served and purged without a trace"
