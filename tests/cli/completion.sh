#!/usr/bin/env bash
# The bash completion of tallygate, sourced into bash as bash-completion does,
# completing lines against the built program.
#   completion.sh COMPLETION_FILE PROGRAM_FOLDER
set -uo pipefail
source "$1"
PATH="$2:$PATH"
failed=0

# complete LINE: what bash would offer at the end of LINE, sorted, on one line.
complete_line() {
    local line=$1
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _tallygate 2>/dev/null
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | xargs
}

while IFS='|' read -r line expected; do
    got=$(complete_line "$line")
    if [[ $got == "$expected" ]]; then
        printf 'ok  "%s"\n' "$line"
    else
        printf 'FAIL "%s": expected "%s", got "%s"\n' "$line" "$expected" "$got" >&2
        failed=1
    fi
done <<'CASES'
tallygate |acct-list config connections get-data help push route send-custdata send-data start-date
tallygate con|config connections
tallygate --json config |get set show use-sim
tallygate -v --product 2 config g|get
tallygate config get A|APISvrIP APISvrPort AccountDB
tallygate config set Tall|Tallyprobe.HiddenPagePassword
tallygate config get Tall|
tallygate help config s|set show
tallygate help acct-list |
tallygate get-data --j|--json
tallygate --product |
tallygate send-custdata |
tallygate -- get|
CASES
exit $failed
