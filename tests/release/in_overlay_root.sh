#!/usr/bin/env bash
# Runs a command as root inside a throwaway copy of this machine: an overlay
# on its root filesystem in a private mount and PID namespace, so that an
# apt-get install there changes nothing here.  Afterwards it checks the
# overlay's upper layer, which holds every change the command made: apart
# from the package manager's own records, logs, caches and /tmp, nothing may
# be left, and nothing of this machine may have been removed.
#
# Usage (as root): in_overlay_root.sh SCRATCH_DIR COMMAND...
#   SCRATCH_DIR  a directory to mount the layers' tmpfs on (made when missing)
set -euo pipefail
scratch=$1
shift
[ "$(id -u)" -eq 0 ] || { echo "in-overlay-root: needs root" >&2; exit 1; }
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
rm -rf --one-file-system "$scratch/layers"
mkdir -p "$scratch/layers"
# Nothing is mounted on it outside the namespace, so it can go.
trap 'rm -rf --one-file-system "$scratch/layers"' EXIT

# The copy starts from a moment when no apt-get or dpkg of this machine is
# at work (a half-done installation would show through), and takes the
# package manager's records whole into the upper layer at once, so that
# one started meanwhile does not show through either.
/usr/bin/python3 - <<'WAIT'
import os, re, sys, time

def held_locks():
    """Inodes under a lock, from /proc/locks ("1: POSIX ADVISORY WRITE PID
    MAJOR:MINOR:INODE 0 EOF"): looking takes no lock, so an apt-get starting
    meanwhile is never refused its own."""
    try:
        with open("/proc/locks") as locks:
            return {int(match.group(1)) for match in
                    re.finditer(r" [0-9a-f]+:[0-9a-f]+:([0-9]+) ", locks.read())}
    except OSError:
        return set()

deadline = time.monotonic() + 600
while True:
    locks = set()
    for name in ("/var/lib/dpkg/lock-frontend", "/var/lib/dpkg/lock"):
        try:
            locks.add(os.stat(name).st_ino)
        except FileNotFoundError:
            pass
    if not locks & held_locks() and not os.listdir("/var/lib/dpkg/updates"):
        sys.exit(0)
    if time.monotonic() > deadline:
        sys.exit("in-overlay-root: dpkg of this machine stayed busy for 10 minutes")
    time.sleep(2)
WAIT

# The mounts live only in the namespace, which ends with the command.  The
# layers are on a tmpfs of their own: an overlay's upper layer cannot be on
# an overlay, which the machine's own root may be (a container, a throwaway
# copy of a root).
unshare --mount --pid --fork --propagation private \
  /bin/bash -euc '
    layers=$1
    shift
    mount -t tmpfs -o mode=0755 vornix-release-layers "$layers"
    upper=$layers/upper merged=$layers/merged
    mkdir "$upper" "$layers/work" "$merged"
    mount -t overlay overlay -o "lowerdir=/,upperdir=$upper,workdir=$layers/work" "$merged"
    mountpoint -q "$merged"
    for records in var/lib/dpkg var/lib/apt; do
      cp -a "$merged/$records" "$merged/$records.copy"
      rm -rf "$merged/$records"
      mv "$merged/$records.copy" "$merged/$records"
    done
    mount --rbind /dev "$merged/dev"
    mount -t proc proc "$merged/proc"
    mount -t tmpfs tmpfs "$merged/run"
    chroot "$merged" /usr/bin/env -i HOME=/root LC_ALL=C.UTF-8 \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"

    # What the command changed, less what installing and purging always
    # writes.  Looked at here, while the upper layer is still mounted.
    left=$(cd "$upper" && find . -mindepth 1 \
      \( -path ./tmp -o -path ./var/tmp -o -path ./var/lib/dpkg -o -path ./var/lib/apt \
         -o -path ./var/cache -o -path ./var/log -o -path ./etc/ld.so.cache -o -path ./root \) -prune \
      -o \( -type d -exec test -d "/{}" \; \) -o -print | sed "s|^\./|/|")
    if [ -n "$left" ]; then
      echo "in-overlay-root: the command left these changes (a character device is a removed file):" >&2
      echo "$left" >&2
      exit 1
    fi
  ' in-overlay-root "$scratch/layers" "$@"
