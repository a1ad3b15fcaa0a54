#!/usr/bin/env bash
# Opens Tallyprobe against a throw-away tallysim: demo data in a temporary
# folder, a scratch settings store already pointed at it (local-network
# channel, demo account set). The simulator stops when the tool exits.
# Needs a display; without one it says so and exits 2.
#   scripts/probe.sh
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  -h|--help) sed -n '2,6p' "$0"; exit 0 ;;
esac
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    echo "probe.sh: Tallyprobe is a desktop program and needs a display (DISPLAY is not set)" >&2
    exit 2
fi

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j 2 --target tallysim tallygate_cli Tallyprobe
bin=$PWD/build/default/bin

work=$(mktemp -d "${TMPDIR:-/tmp}/tallyprobe.XXXXXX")
sim_pid=
cleanup() {
    if [[ -n $sim_pid ]]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

export TALLYGATE_STORE=$work/settings.db
"$bin/tallysim" --port 0 --data "$work/data" >"$work/sim.out" 2>"$work/sim.log" &
sim_pid=$!
line=
for _ in $(seq 100); do
    line=$(head -n 1 "$work/sim.out")
    [[ $line == "listening on "* ]] && break
    kill -0 "$sim_pid" 2>/dev/null || { echo "probe.sh: tallysim did not start:" >&2; cat "$work/sim.log" >&2; exit 1; }
    sleep 0.1
done
[[ $line == "listening on "* ]] || { echo "probe.sh: tallysim did not report its port" >&2; exit 1; }
port=${line##*:}
echo "tallysim $line (data and settings in $work)"

config() { "$bin/tallygate" config set "$@" >/dev/null; }
config Channel 1
config APISvrPort "$port"
config RoutingServiceUrl "http://127.0.0.1:$port"
config AccountDB RURIRA_Verova
config eid 100001
config client_id demo-client
printf '%s\n' demo-secret | "$bin/tallygate" config set client_secret - >/dev/null
config auth_token demo-token

"$bin/Tallyprobe"
