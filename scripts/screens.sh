#!/usr/bin/env bash
# Screenshots of the library's windows, each filled from a throw-away
# tallysim, under a virtual X display: build/screens/*.png. For people to
# look at (CJK text, clipping, layout); not part of the test run.
#   scripts/screens.sh [NAME...]    only the named windows
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  -h|--help) sed -n '2,5p' "$0"; exit 0 ;;
esac

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j 2 --target tallygate_screens
mkdir -p build/screens
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1200x24 -dpi 96" \
  build/default/bin/tallygate_screens build/screens "$@"
