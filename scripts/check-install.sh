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
libdir=$prefix/$(cmake -L -N "$build" 2>/dev/null | sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p')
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
echo "check-install: all checks passed"
