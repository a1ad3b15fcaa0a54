#!/bin/sh
# version.sh PROGRAM VERSION: PROGRAM --version prints "NAME VERSION" and
# exits 0 with no display to open a window on: a program that brought up
# its window system first would fail here.
program=$1
wanted="$(basename "$program") $2"
err=$(mktemp)
trap 'rm -f "$err"' EXIT
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version 2>"$err")
status=$?
if [ "$status" -ne 0 ] || [ "$out" != "$wanted" ] || [ -s "$err" ]; then
    echo "FAIL: exit status $status, output \"$out\" (wanted \"$wanted\"), stderr \"$(cat "$err")\""
    exit 1
fi
