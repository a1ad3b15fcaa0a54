#!/usr/bin/env bash
# Races on the settings store, many times in a row (not a timed test):
#  1. the two-process test of the test suite, 50 runs, each on a fresh store;
#  2. bench_store_stress: many processes at once on a store that does not
#     exist yet;
#  3. bench_store_threads: threads of one program and other processes
#     writing the same store for 30 s.
# Usage: bench/core/store_stress.sh [BUILD_DIR] (default build/default).
set -euo pipefail
bin="${1:-build/default}/bin"
runs=50
for ((i = 1; i <= runs; i++)); do
  if ! "$bin/core_tests" --gtest_filter='SettingsStore.TwoProcessesWritingAtOnceLoseNothing' >/tmp/store_stress.$$ 2>&1; then
    cat /tmp/store_stress.$$ >&2
    rm -f /tmp/store_stress.$$
    echo "two-process test failed in run $i of $runs" >&2
    exit 1
  fi
done
rm -f /tmp/store_stress.$$
echo "two-process test: $runs runs in a row passed"
"$bin/bench_store_stress" 50 8
"$bin/bench_store_stress" 10 32
"$bin/bench_store_threads" 30 16 8
