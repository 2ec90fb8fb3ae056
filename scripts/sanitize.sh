#!/usr/bin/env bash
# Runs the whole test suite under AddressSanitizer with UndefinedBehavior-
# Sanitizer and under ThreadSanitizer (scripts/test.sh address|thread: the
# `address` and `thread` presets, in build-address/ and build-thread/).  Any
# sanitizer report fails the run; the presets hold the sanitizer options.
# Usage: scripts/sanitize.sh [address|thread]...   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."

sanitizers=("$@")
[ ${#sanitizers[@]} -gt 0 ] || sanitizers=(address thread)

for sanitizer in "${sanitizers[@]}"; do
  echo "== $sanitizer sanitizer"
  runner=()
  # ThreadSanitizer needs its fixed memory layout; kernels with a large
  # address-space randomisation break it unless randomisation is off.
  if [ "$sanitizer" = thread ] && setarch "$(uname -m)" -R true 2>/dev/null; then
    runner=(setarch "$(uname -m)" -R)
  fi
  "${runner[@]}" ./scripts/test.sh "$sanitizer"
done
