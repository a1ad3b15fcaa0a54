#!/usr/bin/env bash
# Builds the kit and runs the whole test suite.
#   scripts/test.sh             the normal build (what CI runs), then each fuzz
#                               program for 15 seconds on its seed corpus
#   scripts/test.sh --asan      the same under the address and undefined-behaviour sanitizers
set -euo pipefail
cd "$(dirname "$0")/.."

preset=default
case "${1:-}" in
  --asan) preset=asan ;;
  "") ;;
  -h|--help) sed -n '2,5p' "$0"; exit 0 ;;
  *) echo "usage: scripts/test.sh [--asan]" >&2; exit 2 ;;
esac

bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --preset "$preset" -j "$(nproc)" --timeout 600

# The fuzz programs need clang, which setup.sh installs; a machine set up by
# hand without it still runs the suite above.
if [[ $preset == default ]] && command -v clang++ >/dev/null; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$(nproc)"
  ctest --preset fuzz -j "$(nproc)" --timeout 600
fi
