#!/usr/bin/env bash
# The wheel as a developer with a Python of their own uses it: built offline
# with Debian's tools from the kit's build, installed into a fresh virtual
# environment with nothing else of the kit on the machine's paths, and used
# for a small job against the simulator.
#   wheel.sh SOURCE_DIR BUILD_DIR PYTHON
# PYTHON is the interpreter the build made the module for (Debian's).
set -euo pipefail
source "$1/scripts/kit-lib.sh"
source_dir=$(realpath "$1")
build=$(realpath "$2")
python3=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/tallygate-wheel.XXXXXX")
trap 'stop_tallysim; rm -rf "$work"' EXIT

# setuptools writes its scratch files beside pyproject.toml: a copy keeps
# them out of the source tree.
mkdir "$work/src"
cp -r "$source_dir/python/pyproject.toml" "$source_dir/python/setup.py" "$source_dir/python/README.wheel.md" \
    "$source_dir/python/tallygate" "$work/src/"
TALLYGATE_SOURCE_DIR=$source_dir TALLYGATE_BUILD_DIR=$build \
    "$python3" -m build --no-isolation --wheel --outdir "$work/dist" "$work/src" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; exit 1; }
wheel=$(echo "$work"/dist/tallygate-*.whl)
version=$(sed -n 's/^project(Tallygate VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
python=$("$python3" -c 'import sys; print(f"{sys.version_info[0]}{sys.version_info[1]}")')
expect_equal "wheel name" "tallygate-$version-cp$python-cp$python-linux_$(uname -m).whl" "$(basename "$wheel")"

# The module holds the kit's core: it loads no library of the kit and looks
# in no folder of the build.
mkdir "$work/unpacked"
"$python3" -m zipfile -e "$wheel" "$work/unpacked"
module=$(echo "$work"/unpacked/tallygate/_tallygate.*.so)
expect_equal "kit libraries the module loads" "" "$(readelf -d "$module" | grep -o 'libtallygate[^]]*' || true)"
expect_equal "module's run path" "" "$(readelf -d "$module" | grep -E 'R(UN)?PATH' || true)"

"$python3" -m venv "$work/venv"
unset PYTHONPATH LD_LIBRARY_PATH
"$work/venv/bin/pip" install --no-index --disable-pip-version-check --quiet "$wheel"

start_tallysim "$build/bin/tallysim" "$work"
out=$(TALLYGATE_STORE=$work/settings.db "$work/venv/bin/python" - "$sim_port" <<'PY'
import sys
import tallygate
print(tallygate.__file__)
for key, value in [("APISvrIP", "127.0.0.1"), ("APISvrPort", sys.argv[1]), ("Channel", "1"),
                   ("AccountDB", "RURIRA_Verova")]:
    tallygate.settings.write(key, value)
sync = tallygate.CSync()
print([row["FNumber"] for row in sync.GetData("select FNumber from t_user order by FNumber")])
PY
)
expect_equal "imported from the venv" "$work/venv/lib/python${python:0:1}.${python:1}/site-packages/tallygate/__init__.py" "$(head -n 1 <<<"$out")"
expect_equal "job's answer" "['U001', 'U002', 'U003']" "$(tail -n 1 <<<"$out")"
echo "wheel: all checks passed"
