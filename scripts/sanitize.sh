#!/usr/bin/env bash
# Runs the whole test suite under AddressSanitizer with UndefinedBehavior-
# Sanitizer and under ThreadSanitizer (scripts/test.sh address|thread, in
# build-address/ and build-thread/).  Any sanitizer report fails the run.
# Usage: scripts/sanitize.sh [address|thread]...   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."

sanitizers=("$@")
[ ${#sanitizers[@]} -gt 0 ] || sanitizers=(address thread)

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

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
