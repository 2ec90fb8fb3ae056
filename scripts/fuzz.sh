#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each of them.
#
#   scripts/fuzz.sh             short run: 20 s per target (FUZZ_SECONDS),
#                               about a minute in all; part of the tests
#   scripts/fuzz.sh --long [s]  long run: s seconds per target (default 3600)
#
# Each target starts from its corpus in fuzz/corpus/<target>/ and adds what
# it finds to build-fuzz/corpus/<target>/.  A crash, leak, sanitizer report
# or timeout stops the run with a non-zero status and leaves the input in
# build-fuzz/artifacts/<target>/; fix the fault and keep the input as
# fuzz/corpus/<target>/regress-<what>, so that every later run replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

seconds=${FUZZ_SECONDS:-20}
if [ "${1:-}" = "--long" ]; then
  seconds=${2:-3600}
fi
targets=(http envelope client_response)

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVORNIX_FUZZ=ON -DVORNIX_SANITIZE=address -DVORNIX_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/#/vornix_fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for target in "${targets[@]}"; do
  work=build-fuzz/corpus/$target
  artifacts=build-fuzz/artifacts/$target/
  mkdir -p "$work" "$artifacts"
  echo "== fuzz $target for ${seconds}s"
  # One process, one input at a time: -timeout catches a hang of a single
  # input, -rss_limit_mb an input that makes the server hoard memory.
  log=build-fuzz/fuzz-$target.log
  status=0
  "build-fuzz/fuzz/vornix_fuzz_$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -dict=fuzz/soap.dict -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$work" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "fuzz.sh: $target failed (status $status); the input is in $artifacts, the log in $log" >&2
    exit "$status"
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$log" || true
done
