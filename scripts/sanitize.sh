#!/usr/bin/env bash
# Builds the whole test suite twice more, under AddressSanitizer with
# UndefinedBehaviorSanitizer (build-asan/) and under ThreadSanitizer
# (build-tsan/), and runs it in each.  Any report fails the run.
# Usage: scripts/sanitize.sh [address|thread]...   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)
sanitizers=("$@")
[ ${#sanitizers[@]} -gt 0 ] || sanitizers=(address thread)

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

for sanitizer in "${sanitizers[@]}"; do
  case "$sanitizer" in
    address) dir=build-asan ;;
    thread) dir=build-tsan ;;
    *) echo "sanitize.sh: unknown sanitizer '$sanitizer'" >&2; exit 2 ;;
  esac
  echo "== $sanitizer sanitizer ($dir)"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNIX_SANITIZE="$sanitizer" >/dev/null
  cmake --build "$dir" -j "$jobs"
  runner=()
  # ThreadSanitizer needs its fixed memory layout; kernels with a large
  # address-space randomisation break it unless randomisation is off.
  if [ "$sanitizer" = thread ] && setarch "$(uname -m)" -R true 2>/dev/null; then
    runner=(setarch "$(uname -m)" -R)
  fi
  "${runner[@]}" ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
done
