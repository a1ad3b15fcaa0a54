#!/usr/bin/env bash
# Installs a built kit into a temporary prefix and checks it as another
# project would see it: versioned shared library, public headers only, the
# programs, then the CMake and pkg-config consumers and the Python binding
# built or imported against the prefix and run against its own tallysim.
#   scripts/check-install.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/kit-lib.sh"
[[ $# == 1 ]] || { echo "usage: scripts/check-install.sh BUILD_DIR" >&2; exit 2; }
build=$(realpath "$1")
source_dir=$(realpath "$(dirname "$0")/..")

work=$(mktemp -d "${TMPDIR:-/tmp}/tallygate-install.XXXXXX")
trap 'stop_tallysim; rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

expect_equal "public headers, nothing else" "$(cd "$source_dir/include/tallygate" && ls)" "$(cd "$prefix/include/tallygate" && ls)"
libdir=$prefix/$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
expect_equal "library in the multiarch folder" "$prefix/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" "$libdir"
expect_equal "library SONAME" "libtallygate_core.so.1" \
    "$(objdump -p "$libdir/libtallygate_core.so" | awk '$1 == "SONAME" { print $2 }')"
expect_equal "library file names" $'libtallygate_core.so\nlibtallygate_core.so.1\nlibtallygate_core.so.1.1.0' \
    "$(cd "$libdir" && ls libtallygate_core.so*)"
if [[ -e $build/lib/libtallygate_dialogs.so.1 ]]; then
    expect_equal "dialogs library SONAME" "libtallygate_dialogs.so.1" \
        "$(objdump -p "$libdir/libtallygate_dialogs.so" | awk '$1 == "SONAME" { print $2 }')"
fi
expect_lines "pkg-config file names the prefix" "$(cat "$libdir/pkgconfig/tallygate-core.pc")" "prefix=$prefix"
for program in bin/tallygate bin/tallysim libexec/tallygate/Upgrader libexec/tallygate/Compress.ZQ; do
    [[ -x $prefix/$program ]] || { echo "not installed: $program" >&2; exit 1; }
done
echo "ok  programs installed"

use_kit "$prefix" "$work" "$source_dir"

# Each library holds the whole core: a program given both would have two
# copies of the per-thread settings, so CMake must refuse it.
if [[ -e $build/lib/libtallygate_dialogs.so.1 ]]; then
    mkdir -p "$work/both"
    cat >"$work/both/CMakeLists.txt" <<END
cmake_minimum_required(VERSION 3.16)
project(both LANGUAGES CXX)
find_package(Tallygate 1.1 REQUIRED COMPONENTS core dialogs)
add_executable(both "$source_dir/examples/consumer-cmake/list_users.cpp")
target_link_libraries(both PRIVATE Tallygate::core Tallygate::dialogs)
END
    if cmake -S "$work/both" -B "$work/both/build" -DCMAKE_PREFIX_PATH="$prefix" >"$work/both.log" 2>&1; then
        echo "a program linking both libraries was accepted" >&2
        exit 1
    fi
    grep -q 'TALLYGATE_LIBRARY' "$work/both.log" || { cat "$work/both.log" >&2; exit 1; }
    echo "ok  CMake refuses a program that links both libraries"
fi
echo "check-install: all checks passed"
