#!/usr/bin/env bash
# Builds the kit and runs the whole test suite.
#   scripts/test.sh             the normal build (what CI runs)
#   scripts/test.sh --asan      the same under the address and undefined-behaviour sanitizers
set -euo pipefail
cd "$(dirname "$0")/.."

preset=default
case "${1:-}" in
  --asan) preset=asan ;;
  "") ;;
  -h|--help) sed -n '2,4p' "$0"; exit 0 ;;
  *) echo "usage: scripts/test.sh [--asan]" >&2; exit 2 ;;
esac

bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --preset "$preset" -j "$(nproc)" --timeout 600
