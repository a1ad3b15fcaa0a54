#!/usr/bin/env bash
# Makes the Debian packages of a built kit with CPack and checks them: the
# files each package holds, their dependencies (read from the binaries by
# dpkg-shlibdeps, and on each other at the same version), the shlibs entry of
# the library package; then unpacks the packages (without installing them)
# and uses the unpacked kit as another project would.
#   scripts/check-packages.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/kit-lib.sh"
[[ $# == 1 ]] || { echo "usage: scripts/check-packages.sh BUILD_DIR" >&2; exit 2; }
build=$(realpath "$1")
source_dir=$(realpath "$(dirname "$0")/..")
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")

work=$(mktemp -d "${TMPDIR:-/tmp}/tallygate-packages.XXXXXX")
trap 'stop_tallysim; rm -rf "$work"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/debs" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; exit 1; }

deb() { echo "$work/debs/$1_${version}_$(dpkg --print-architecture).deb"; }
# The file paths a package holds, one a line, without the leading "./".
files() { dpkg-deb -c "$(deb "$1")" | awk '{ print $6 }' | sed 's|^\./||; s|/$||'; }
depends() { dpkg-deb -f "$(deb "$1")" Depends | tr ',' '\n' | sed 's/^ *//'; }
lacks() {
    if grep -q -- "$2" <<<"$(files "$1")"; then echo "$1 must not hold $2" >&2; return 1; fi
    printf 'ok  %s holds no %s\n' "$1" "$2"
}

expect_lines "libtallygate1 files" "$(files libtallygate1)" \
    usr/lib/libtallygate_core.so.1 usr/lib/libtallygate_core.so.1.1.0
lacks libtallygate1 'include/'
lacks libtallygate1 'libtallygate_core\.so$'
expect_lines "libtallygate1 depends" "$(depends libtallygate1 | sed 's/ (.*//')" libc6 libcurl4 libsqlite3-0 libssl3 libstdc++6
shlibs="libtallygate_core 1 libtallygate1 (= $version)"
if [[ -e $build/lib/libtallygate.so.1 ]]; then
    expect_lines "libtallygate1 files (dialogs)" "$(files libtallygate1)" usr/lib/libtallygate.so.1
    expect_lines "libtallygate1 depends (dialogs)" "$(depends libtallygate1 | sed 's/ (.*//')" libqt6widgets6
    expect_lines "libtallygate-dev files (dialogs)" "$(files libtallygate-dev)" usr/lib/libtallygate.so usr/lib/pkgconfig/tallygate.pc
    expect_lines "libtallygate-dev depends (dialogs)" "$(depends libtallygate-dev)" qt6-base-dev
    shlibs=$(printf '%s\n%s' "libtallygate 1 libtallygate1 (= $version)" "$shlibs")
fi
expect_equal "libtallygate1 shlibs" "$shlibs" "$(dpkg-deb -I "$(deb libtallygate1)" shlibs | LC_ALL=C sort)"

expect_lines "libtallygate-dev files" "$(files libtallygate-dev)" \
    usr/include/tallygate/CSync.h usr/include/tallygate/CRJRecordSet.h usr/lib/libtallygate_core.so \
    usr/lib/cmake/Tallygate/TallygateConfig.cmake usr/lib/cmake/Tallygate/TallygateConfigVersion.cmake \
    usr/lib/cmake/Tallygate/TallygateTargets.cmake usr/lib/pkgconfig/tallygate-core.pc \
    usr/share/doc/tallygate/README.md usr/share/doc/tallygate/python.md
lacks libtallygate-dev 'CData\.h'
expect_lines "libtallygate-dev depends" "$(depends libtallygate-dev)" "libtallygate1 (= $version)" "nlohmann-json3-dev (>= 3.10)"

expect_lines "tallygate-tools files" "$(files tallygate-tools)" \
    usr/bin/tallygate usr/bin/tallysim usr/libexec/tallygate/Upgrader usr/libexec/tallygate/Compress.ZQ \
    usr/share/doc/tallygate/cli.md usr/share/doc/tallygate/tallysim.md
expect_lines "tallygate-tools depends" "$(depends tallygate-tools | sed 's/ (>.*//')" \
    "libtallygate1 (= $version)" libarchive13 libqt6widgets6 libsodium23 libsqlite3-0

expect_lines "python3-tallygate files" "$(files python3-tallygate | sed 's/\.cpython-.*\.so$/.so/')" \
    usr/lib/python3/dist-packages/tallygate/__init__.py usr/lib/python3/dist-packages/tallygate/__init__.pyi \
    usr/lib/python3/dist-packages/tallygate/_tallygate.so usr/lib/python3/dist-packages/tallygate/py.typed
expect_lines "python3-tallygate depends" "$(depends python3-tallygate)" "libtallygate1 (= $version)" python3.11

mkdir -p "$work/root"
for package in libtallygate1 libtallygate-dev tallygate-tools python3-tallygate; do
    dpkg-deb -x "$(deb "$package")" "$work/root"
done
use_kit "$work/root/usr" "$work" "$source_dir"

# The programs' man pages: each renders without a warning from man and has
# a NAME line that tells what the program is; the command line's bash
# completion, installed where bash-completion finds it, completes with the
# installed program.
pages=(tallygate tallysim Tallyprobe Upgrader)
expect_lines "tallygate-tools files (man pages, completion)" "$(files tallygate-tools)" \
    $(printf 'usr/share/man/man1/%s.1.gz ' "${pages[@]}") usr/share/bash-completion/completions/tallygate
for page in "${pages[@]}"; do
    file=$work/root/usr/share/man/man1/$page.1.gz
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null)
    expect_equal "man -l $page.1.gz: warnings" "" "$warnings"
    whatis=$(lexgrog "$file" || true)
    [[ $whatis =~ ^"$file: \"$page - "[a-z].*\"$ ]] ||
        { echo "man page $page.1.gz: no NAME line that says what $page is: $whatis" >&2; exit 1; }
    echo "ok  man page $page.1.gz: NAME"
done
completed=$(PATH=$work/root/usr/bin:$PATH bash -c '
    source "$1"
    COMP_WORDS=(tallygate config g) COMP_CWORD=2
    _tallygate
    echo "${COMPREPLY[*]}"' - "$work/root/usr/share/bash-completion/completions/tallygate")
expect_equal "installed completion of \"tallygate config g\"" "get" "$completed"
echo "check-packages: all checks passed"
