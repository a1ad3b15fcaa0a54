#!/usr/bin/env bash
# Builds the benchmarks (default preset: optimised, with debug info) and runs
# every one of them, then prints one table: each figure, its target and
# whether it was met. Each program's whole output stays in
# build/default/bench-logs/NAME.log.
#   scripts/bench.sh [--no-build]
# Exits 1 when a figure misses its target or a program fails to give it.
# About five and a half minutes on an idle machine of two cores; see bench/README.md
# for reading the figures on a shared one.
set -euo pipefail
cd "$(dirname "$0")/.."

build=1
case "${1:-}" in
  -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
  --no-build) build=0 ;;
  "") ;;
  *) echo "usage: scripts/bench.sh [--no-build]" >&2; exit 2 ;;
esac

bin=build/default/bin
logs=build/default/bench-logs
programs=(bench_getdata bench_transport custdata_bench bench_probe_grid bench_probe_answer bench_probe_history
          bench_python_binding bench_install bench_extract bench_sim_stress)
if ((build)); then
  cmake --preset default >/dev/null
  cmake --build build/default --target "${programs[@]}" Compress.ZQ -j 2 >/dev/null
fi
mkdir -p "$logs"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$SECONDS
# Each program's output goes to its log; a program that stops early leaves
# its figures missing, and the table says so.
run() {
  local name=$1; shift
  echo "running $name $*" >&2
  "$bin/$name" "$@" >"$logs/$name${suffix:-}.log" 2>&1 || true
}
run bench_getdata
run bench_transport
run custdata_bench
run bench_probe_grid
run bench_probe_answer
run bench_probe_history
run bench_python_binding
run bench_install
suffix=.pax run bench_extract 200
suffix=.zip run bench_extract 200 zip
run bench_sim_stress --seconds 20

# The first number of the first line matching the pattern, after its text.
figure() {
  local log=$logs/$1 pattern=$2
  [[ -e $log ]] || return 0
  grep -m1 -E "$pattern" "$log" | sed -E "s#.*$pattern[^0-9+-]*([+-]?[0-9]+(\.[0-9]+)?).*#\1#" || true
}
# The largest of the numbers that follow the pattern on every matching line.
worst() {
  local log=$logs/$1 pattern=$2
  [[ -e $log ]] || return 0
  grep -E "$pattern" "$log" | sed -E "s#.*$pattern[^0-9]*([0-9]+(\.[0-9]+)?).*#\1#" | sort -g | tail -n 1 || true
}

failed=0
printf '\n%-58s %12s %12s  %s\n' figure value target met
row() {
  local what=$1 value=$2 op=$3 target=$4 mark
  if [[ -z $value ]]; then
    mark="✗ (no figure)"
  elif awk -v v="$value" -v t="$target" -v op="$op" \
      'BEGIN { exit !((op == "<=" && v <= t) || (op == "<" && v < t) || (op == ">=" && v >= t)) }'; then
    mark="✓"
  else
    mark="✗"
  fi
  [[ $mark == ✓ ]] || failed=1
  printf '%-58s %12s %12s  %s\n' "$what" "${value:--}" "$op $target" "$mark"
}

row "GetData / (libcurl + two parses), worst of 5 runs" \
    "$(worst bench_getdata.log 'to answer and payload')" "<=" 1.0
row "PostData / plain libcurl round trips, lowest of 5 runs" \
    "$(figure bench_transport.log 'any core  : ratio per run.*min')" ">=" 0.9
row "  the same pinned to one core, lowest of 5 runs" \
    "$(figure bench_transport.log 'one core  : ratio per run.*min')" ">=" 0.9
row "CPU while waiting 3 s, alone and cores busy, worst %" \
    "$(figure bench_transport.log 'CPU while waiting, worst of 6 runs:')" "<=" 1
row "custdata CRJ / ordered_json, peak RSS" "$(figure custdata_bench.log 'ratio CRJ/baseline: time [0-9.]+, peak RSS')" "<=" 1.1
row "custdata CRJ / ordered_json, time" "$(figure custdata_bench.log 'ratio CRJ/baseline: time')" "<=" 1.0
row "probe grid, 100,000 rows filled and sized, ms" "$(figure bench_probe_grid.log 'ours \(AnswerModel, QTableView\)')" "<" 1000
row "probe main window, 50,000 rows to responsive grid, ms" \
    "$(figure bench_probe_answer.log 'median: call [0-9]+ ms, answer to responsive grid')" "<" 1000
row "history search, 1,000 calls of 1 MB, slowest first results, ms" \
    "$(worst bench_probe_history.log 'first results in')" "<=" 50
row "history page, longest stall while typing a search, ms" \
    "$(figure bench_probe_history.log 'typing: longest stall of the window')" "<=" 50
printf '%-58s %12s %12s  %s\n' "  history index built on opening, 1,000 calls, s" \
    "$(figure bench_probe_history.log 'index built on opening in')" "-" "(no target)"
row "Python binding beyond the conversion, % of the C++ call" \
    "$(figure bench_python_binding.log 'from the medians:')" "<" 5
row "install journal, % of the install" "$(figure bench_install.log 'journal share of the install:')" "<" 5
row "Compress.ZQ / bsdtar, 200 MB pax" "$(figure bench_extract.pax.log 'time ratio Compress.ZQ / bsdtar:')" "<=" 1.0
row "Compress.ZQ / bsdtar, 200 MB zip" "$(figure bench_extract.zip.log 'time ratio Compress.ZQ / bsdtar:')" "<=" 1.0
row "Compress.ZQ peak memory, 200 MB / 20 MB pax archive" "$(figure bench_extract.pax.log 'max RSS, .*\(ratio')" "<=" 1.2
row "Compress.ZQ peak memory, 200 MB / 20 MB zip archive" "$(figure bench_extract.zip.log 'max RSS, .*\(ratio')" "<=" 1.2
row "Compress.ZQ / bsdtar, 8,192 files over each, pax" \
    "$(figure bench_extract.pax.log 'over every file, time ratio Compress.ZQ / bsdtar:')" "<=" 3.0
row "Compress.ZQ / bsdtar, 8,192 files over each, zip" \
    "$(figure bench_extract.zip.log 'over every file, time ratio Compress.ZQ / bsdtar:')" "<=" 3.0
row "simulator, slowest call beside 64 slow-loris clients, ms" \
    "$(figure bench_sim_stress.log 'slow loris:.*p99 [0-9.]+ ms, max')" "<" 1000
row "simulator, burst of 100 clients, slowest call, ms" "$(figure bench_sim_stress.log 'burst:.*slowest')" "<" 1000
row "simulator, stop during endless queries, ms" "$(figure bench_sim_stress.log 'stop: SIGTERM.*in')" "<" 1000
row "simulator, mixed load (20 s), p99 latency, ms" "$(figure bench_sim_stress.log 'mixed load:.*latency p50 [0-9.]+ ms, p99')" "<" 1000
row "simulator, mixed load, failed calls" "$(figure bench_sim_stress.log 'mixed load:.*calls,')" "<=" 0
printf '\nload average before %s, after %s (1, 5, 15 min); %d s in all\n' \
    "$load_before" "$(cut -d' ' -f1-3 /proc/loadavg)" $((SECONDS - started))
exit "$failed"
