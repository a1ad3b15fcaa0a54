# Shell helpers shared by the scripts that start tallysim or use an installed
# kit. Source it; it defines functions only.

# start_tallysim PROGRAM WORKDIR: starts the simulator on a free port with its
# data in WORKDIR/data; sets sim_pid and sim_port. The caller stops it with
# stop_tallysim (also safe when it never started).
start_tallysim() {
    local program=$1 work=$2 line=
    "$program" --port 0 --data "$work/data" >"$work/sim.out" 2>"$work/sim.log" &
    sim_pid=$!
    for _ in $(seq 100); do
        line=$(head -n 1 "$work/sim.out")
        [[ $line == "listening on "* ]] && break
        if ! kill -0 "$sim_pid" 2>/dev/null; then
            echo "tallysim did not start:" >&2
            cat "$work/sim.log" >&2
            return 1
        fi
        sleep 0.1
    done
    [[ $line == "listening on "* ]] || { echo "tallysim did not report its port" >&2; return 1; }
    sim_port=${line##*:}
}

stop_tallysim() {
    if [[ -n ${sim_pid:-} ]]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
        sim_pid=
    fi
}

# use_kit ROOT WORKDIR SOURCE: uses a kit installed (or unpacked) under ROOT
# as another project would. Starts ROOT's tallysim, points a throw-away
# settings store at it with ROOT's command line, then builds and runs the
# CMake and the pkg-config consumer of SOURCE/examples against ROOT and
# imports the Python binding from ROOT. Fails at the first wrong result.
# KIT_CMAKE_ARGS, when set, adds options to the CMake consumer's configuration.
use_kit() {
    local root=$1 work=$2 source=$3 libdir pcdir out
    mkdir -p "$work"
    pcdir=$(dirname "$(find "$root" -name tallygate-core.pc -print -quit)")
    libdir=$(dirname "$(find "$root" -name 'libtallygate_core.so.1' -print -quit)")
    export TALLYGATE_STORE=$work/settings.db
    export LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
    start_tallysim "$root/bin/tallysim" "$work"
    "$root/bin/tallygate" config set APISvrPort "$sim_port"
    "$root/bin/tallygate" config set Channel 1
    "$root/bin/tallygate" config set AccountDB RURIRA_Verova

    # shellcheck disable=SC2086 # KIT_CMAKE_ARGS is a list of options
    cmake -S "$source/examples/consumer-cmake" -B "$work/consumer-cmake" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$root" ${KIT_CMAKE_ARGS:-} >/dev/null
    cmake --build "$work/consumer-cmake" >/dev/null
    expect_equal "CMake consumer: users listed" $'U001 张三\nU002 李四\nU003 王五' "$("$work/consumer-cmake/list_users")"
    if [[ -e $libdir/libtallygate_dialogs.so.1 ]]; then
        [[ -x $work/consumer-cmake/choose_channel ]] || { echo "CMake consumer: Tallygate::dialogs not found" >&2; return 1; }
        PKG_CONFIG_PATH=$pcdir pkg-config --exists tallygate-dialogs
        echo "ok  CMake and pkg-config consumers: the dialogs library found"
    fi

    mkdir -p "$work/consumer-pkgconfig"
    PKG_CONFIG_PATH=$pcdir make -s -C "$work/consumer-pkgconfig" \
        -f "$source/examples/consumer-pkgconfig/Makefile" VPATH="$source/examples/consumer-pkgconfig"
    expect_equal "pkg-config consumer: answer" '[{"users":3}]' "$("$work/consumer-pkgconfig/count_users")"

    out=$(PYTHONPATH=$(dirname "$(find "$root" -path '*/tallygate/__init__.py' -print -quit)")/.. /usr/bin/python3 -c '
import tallygate
print(tallygate.__file__)
print(tallygate.CSync().GetData("select count(*) as users from t_user"))')
    expect_equal "Python binding: imported from" "$root" "$(head -n 1 <<<"$out" | cut -c1-${#root})"
    expect_equal "Python binding: answer" "[{'users': 3}]" "$(tail -n 1 <<<"$out")"
    stop_tallysim
}

# expect_equal WHAT EXPECTED ACTUAL
expect_equal() {
    if [[ $2 != "$3" ]]; then
        printf '%s: expected "%s", got "%s"\n' "$1" "$2" "$3" >&2
        return 1
    fi
    printf 'ok  %s\n' "$1"
}

# expect_lines WHAT TEXT LINE...: every LINE is a whole line of TEXT.
expect_lines() {
    local what=$1 text=$2 line
    shift 2
    for line in "$@"; do
        grep -qxF -- "$line" <<<"$text" || { printf '%s: no line "%s" in\n%s\n' "$what" "$line" "$text" >&2; return 1; }
    done
    printf 'ok  %s\n' "$what"
}
