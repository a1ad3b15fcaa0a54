#!/usr/bin/env bash
# Builds the fuzz programs (the fuzz preset: clang, libFuzzer, address and
# undefined-behaviour sanitizers) and runs each one for SECONDS on a scratch
# copy of its seed corpus, two at a time.
#   scripts/fuzz.sh [SECONDS] [NAME...]   default 60 seconds, every program
# Prints executions, coverage and the outcome per program; exits non-zero
# when a program crashed (the crashing input is named in the output; its
# run folder is build/fuzz/fuzz-runs/NAME).
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
esac
seconds=${1:-60}
[[ $seconds =~ ^[0-9]+$ ]] || { echo "usage: scripts/fuzz.sh [SECONDS] [NAME...]" >&2; exit 2; }
shift || true

bash scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 2
# Names may be given with or without their "fuzz_" prefix.
names=()
for name in "$@"; do names+=("${name#fuzz_}"); done
filter=()
if ((${#names[@]} > 0)); then
  alternatives=$(IFS='|'; echo "${names[*]}")
  filter=(-R "^fuzz_(${alternatives})\$")
fi

status=0
TALLYGATE_FUZZ_SECONDS=$seconds ctest --preset fuzz -j 2 --timeout $((seconds + 300)) "${filter[@]}" || status=$?

# One block per program: the figures of libFuzzer's last lines.
printf '\n%-20s %12s %8s %8s  %s\n' program executions cov ft outcome
for log in build/fuzz/fuzz-runs/*/fuzz.log; do
  [[ -e $log ]] || continue
  dir=$(dirname "$log")
  name=$(basename "$dir")
  if ((${#names[@]} > 0)) && ! printf '%s\n' "${names[@]}" | grep -qxF "${name#fuzz_}"; then continue; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  done_line=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")
  found=$(find "$dir" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) -printf '%f ')
  printf '%-20s %12s %8s %8s  %s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${found:-no crash}"
done
exit "$status"
