#!/usr/bin/env bash
# A tour of the client kit: builds the platform simulator and the command
# line, starts the simulator with throw-away data and a throw-away settings
# store, and runs the command line against it on both channels. Needs no
# display and never touches the user's own settings. Exits non-zero as soon
# as a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."

step() { printf '\n== %s\n' "$*"; }

# Shows the command as typed, then runs it.
tallygate() {
    local shown=() arg
    for arg in "$@"; do
        if [[ $arg == *[[:space:]*\"]* ]]; then shown+=("'$arg'"); else shown+=("$arg"); fi
    done
    printf '$ tallygate %s\n' "${shown[*]}"
    "$bin/tallygate" "$@"
}

step "setup and build (tallysim, tallygate)"
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target tallysim tallygate_cli
bin=$PWD/build/default/bin

work=$(mktemp -d "${TMPDIR:-/tmp}/tallygate-demo.XXXXXX")
source scripts/kit-lib.sh
trap 'stop_tallysim; rm -rf "$work"' EXIT
trap 'echo "demo: the step above failed (exit status $?)" >&2' ERR

step "start tallysim on a free port, data in a temporary folder"
export TALLYGATE_STORE=$work/settings.db
start_tallysim "$bin/tallysim" "$work"
port=$sim_port
head -n 1 "$work/sim.out"

step "point the settings at the simulator (the simulator's demo account)"
tallygate config set APISvrPort "$port"
tallygate config set RoutingServiceUrl "http://127.0.0.1:$port"
tallygate config set eid 100001
tallygate config set client_id demo-client
echo "$ (secret read from standard input)"
printf '%s\n' demo-secret | tallygate config set client_secret -
tallygate config set auth_token demo-token
tallygate config set AccountDB RURIRA_Verova
tallygate config show

cat >"$work/users.json" <<'EOF'
{"ProductID": "S1S013S001", "AccountDB": "", "Data": {"Action": "SaveUser", "Recordset": [
  {"FNumber": "D001", "FName": "演示甲", "FDept": "财务部"},
  {"FNumber": "D002", "FName": "演示乙", "FDept": "销售部"}]}}
EOF

step "local-network channel: account sets, a query"
tallygate config set Channel 1
tallygate acct-list
tallygate get-data "select FNumber, FName, FDept from t_user"

step "local-network channel: push two records, read them back"
tallygate send-custdata "$work/users.json"
tallygate get-data 'select * from "SaveUser"'
tallygate start-date

step "routing service: the products this account reaches"
tallygate route

step "wide-area channel: each call looks up the route first"
tallygate config set Channel 2
tallygate --product 总账演示 acct-list
tallygate --product 1 --json get-data "select FNumber, FName from t_user where FUserID = 1"
tallygate --product 1 start-date

step "wide-area channel: push the same records again, read them back"
tallygate --product 1 send-custdata "$work/users.json"
tallygate --product 1 get-data 'select FNumber, FName, count(*) as times from "SaveUser" group by FNumber'

step "wide-area channel: what the library recorded of one call (--verbose, stderr)"
tallygate --product 1 --verbose get-data "select count(*) as users from t_user"

step "wide-area channel: two products and no --product (refused, exit status 2)"
status=0
tallygate acct-list || status=$?
[[ $status == 2 ]] || { echo "demo: expected exit status 2, got $status" >&2; exit 1; }

step "stop tallysim"
kill "$sim_pid"
sim_status=0
wait "$sim_pid" || sim_status=$?
sim_pid=
echo "tallysim stopped (exit status $sim_status)"
[[ $sim_status == 0 ]]
echo "demo: all steps passed"
