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
# The tool on a small screen needs a window manager to place and maximise
# its window: openbox at 1366x768, started before the screenshots.
if [[ $# -eq 0 || " $* " == *" SmallScreen "* ]]; then
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1366x768x24 -dpi 96" sh -c \
    'ready=$(mktemp -u); openbox --sm-disable --startup "touch $ready" & wm=$!
     while [ ! -e "$ready" ]; do sleep 0.1; done; rm -f "$ready"
     build/default/bin/tallygate_screens build/screens SmallScreen; status=$?; kill $wm; exit $status'
fi
