#!/usr/bin/env bash
# Starts a throw-away PostgreSQL (scripts/dbservers.sh) and a simulator, then
# runs bench_push: reading 1,000,000 rows of 10 columns alone, pushing
# 100,000 and pushing 1,000,000, each in a process of its own.
#   bench/push/run.sh [BUILD_DIR]     (default build/default)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/default}
work=$(mktemp -d)
sim_pid=
finish() {
  [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  bash scripts/dbservers.sh stop "$work/db"
  rm -rf "$work"
}
trap finish EXIT
bash scripts/dbservers.sh start "$work/db"
export ODBCSYSINI=$work/db ODBCINI=$work/db/odbc.ini TALLYGATE_STORE=$work/settings.db
"$build/bin/tallysim" --port 0 --data "$work/data" >"$work/sim.out" 2>/dev/null &
sim_pid=$!
for _ in $(seq 100); do [[ -s $work/sim.out ]] && break; sleep 0.1; done
port=$(sed -n 's/^listening on .*://p' "$work/sim.out")
for setting in "Channel 1" "APISvrPort $port" "AccountDB RURIRA_Verova"; do
  # shellcheck disable=SC2086
  "$build/bin/tallygate" config set $setting
done
"$build/bin/bench_push" read DSN=tallygate_pg 1000000
"$build/bin/bench_push" push DSN=tallygate_pg 100000
"$build/bin/bench_push" push DSN=tallygate_pg 1000000
