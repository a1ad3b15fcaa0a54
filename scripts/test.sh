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
QT_QPA_PLATFORM=offscreen ctest --preset "$preset" -j "$(nproc)" --timeout 600 -LE display

# Where windows stand and how they maximise only a real X server with a window
# manager shows. A machine without a display (CI) gets one for those tests
# alone: Xvfb on a display number it finds free, and openbox; both stop when
# the script ends, whatever the tests did.
x_scratch=$(mktemp -d)
xvfb_pid= wm_pid=
stop_display() {
  local pid
  for pid in $wm_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  xvfb_pid= wm_pid=
  rm -rf "$x_scratch"
}
trap stop_display EXIT
wait_until() {
  local what=$1
  shift
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.1
  done
  echo "test: $what did not start" >&2
  return 1
}
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$x_scratch/display" >"$x_scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_until Xvfb test -s "$x_scratch/display"
display=":$(<"$x_scratch/display")"
DISPLAY=$display openbox --sm-disable --startup "touch $x_scratch/wm-ready" >"$x_scratch/openbox.log" 2>&1 &
wm_pid=$!
wait_until openbox test -e "$x_scratch/wm-ready"
# Not through the preset, which puts every test on the offscreen platform.
DISPLAY=$display QT_QPA_PLATFORM=xcb LSAN_OPTIONS="suppressions=$PWD/tests/probe/display-lsan.supp" \
  ctest --test-dir "build/$preset" --timeout 600 -L display
stop_display
trap - EXIT

export QT_QPA_PLATFORM=offscreen

# The fuzz programs need clang, which setup.sh installs; a machine set up by
# hand without it still runs the suite above.
if [[ $preset == default ]] && command -v clang++ >/dev/null; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$(nproc)"
  ctest --preset fuzz -j "$(nproc)" --timeout 600
fi
