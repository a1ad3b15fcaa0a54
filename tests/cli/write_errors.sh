#!/bin/sh
# write_errors.sh PROGRAM: PROGRAM --help whose output cannot be written (a
# full device, a closed standard output) must fail with a message on stderr,
# and succeed when the output is written.
program=$1
name=$(basename "$program")
err=$(mktemp)
trap 'rm -f "$err"' EXIT
failures=0

expect() {  # description, wanted status ("0" or "non-zero"), wanted stderr start, actual status
    if [ "$2" = 0 ] && [ "$4" -ne 0 ] || [ "$2" != 0 ] && [ "$4" -eq 0 ]; then
        echo "FAIL: $1: exit status $4, wanted $2"; failures=$((failures + 1))
    fi
    case $(cat "$err") in
        "$3"*) ;;
        *) echo "FAIL: $1: stderr was \"$(cat "$err")\", wanted it to start with \"$3\""; failures=$((failures + 1)) ;;
    esac
}

"$program" --help >/dev/full 2>"$err"
expect "output to /dev/full" non-zero "$name: write error on standard output: No space left on device" $?
"$program" --help >&- 2>"$err"
expect "closed standard output" non-zero "$name: write error on standard output: Bad file descriptor" $?
"$program" --help >/dev/null 2>"$err"
expect "output to /dev/null" 0 "" $?
exit $((failures > 0))
