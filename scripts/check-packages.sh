#!/usr/bin/env bash
# Makes the Debian packages of a built kit with CPack and checks them: the
# files each package holds, their descriptions and dependencies (read from
# the binaries by dpkg-shlibdeps, and on each other at the same version), the
# shlibs entries of the library packages, and lintian on every package. Then
# installs them on this machine, as a user would, in two steps: the core, the
# command line and the Python binding first (no Qt package may come with
# them, and the consumers build against /usr with Qt's CMake packages
# hidden), then the dialogs and the tool. Last, purges them all and checks
# that nothing they installed or wrote is left behind.
# Needs root (or sudo without a password) for the installing part.
#   scripts/check-packages.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/kit-lib.sh"
[[ $# == 1 ]] || { echo "usage: scripts/check-packages.sh BUILD_DIR" >&2; exit 2; }
build=$(realpath "$1")
source_dir=$(realpath "$(dirname "$0")/..")
config() { sed -n "s/^set($1 \"\(.*\)\")$/\1/p" "$build/CPackConfig.cmake"; }
version=$(config CPACK_PACKAGE_VERSION)-$(config CPACK_DEBIAN_PACKAGE_RELEASE)
multiarch=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)

as_root() { if [[ $(id -u) == 0 ]]; then "$@"; else sudo -n "$@"; fi; }
# One package check on the machine at a time: they install the same packages.
exec 9>"${TMPDIR:-/tmp}/tallygate-package-check.lock"
flock 9

work=$(mktemp -d "${TMPDIR:-/tmp}/tallygate-packages.XXXXXX")
# A run that stops half-way takes its packages off the machine again.
trap 'stop_tallysim; [[ -z ${installing:-} ]] || purge_all || true; rm -rf "$work"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/debs" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; exit 1; }

core_packages=(libtallygate-core1 libtallygate-core-dev tallygate-cli python3-tallygate)
qt_packages=()
[[ -e $build/lib/libtallygate_dialogs.so.1 ]] && qt_packages+=(libtallygate-dialogs1 libtallygate-dialogs-dev)
[[ -e $build/bin/Tallyprobe ]] && qt_packages+=(tallyprobe)
packages=("${core_packages[@]}" "${qt_packages[@]}")

deb() { echo "$work/debs/$1_${version}_$(dpkg --print-architecture).deb"; }
# The file paths a package holds, one a line, without the leading "./".
files() { dpkg-deb -c "$(deb "$1")" | awk '{ print $6 }' | sed 's|^\./||; s|/$||'; }
depends() { dpkg-deb -f "$(deb "$1")" Depends | tr ',' '\n' | sed 's/^ *//'; }
lacks() {
    if grep -q -- "$2" <<<"$(files "$1")"; then echo "$1 must not hold $2" >&2; return 1; fi
    printf 'ok  %s holds no %s\n' "$1" "$2"
}
no_qt() {
    if grep -i 'qt' <<<"$(depends "$1")"; then echo "$1 must not depend on Qt" >&2; return 1; fi
    printf 'ok  %s depends on no Qt package\n' "$1"
}

# Every package: Debian's policy files, and a description of its own.
summaries=
for package in "${packages[@]}"; do
    expect_lines "$package policy files" "$(files "$package")" \
        "usr/share/doc/$package/copyright" "usr/share/doc/$package/changelog.Debian.gz"
    description=$(dpkg-deb -f "$(deb "$package")" Description)
    (($(wc -l <<<"$description") > 2)) || { echo "$package: no paragraph in its description" >&2; exit 1; }
    summaries+=$(head -n 1 <<<"$description")$'\n'
done
expect_equal "distinct summaries" "${#packages[@]}" "$(sort -u <<<"${summaries%$'\n'}" | wc -l)"

expect_lines "libtallygate-core1 files" "$(files libtallygate-core1)" \
    "$multiarch/libtallygate_core.so.1" "$multiarch/libtallygate_core.so.1.1.0"
lacks libtallygate-core1 'include/'
lacks libtallygate-core1 'libtallygate_core\.so$'
expect_lines "libtallygate-core1 depends" "$(depends libtallygate-core1 | sed 's/ (.*//')" libc6 libcurl4 libsqlite3-0 libssl3 libstdc++6
no_qt libtallygate-core1
expect_equal "libtallygate-core1 shlibs" "libtallygate_core 1 libtallygate-core1 (>= $version)" \
    "$(dpkg-deb -I "$(deb libtallygate-core1)" shlibs)"

expect_lines "libtallygate-core-dev files" "$(files libtallygate-core-dev)" \
    usr/include/tallygate/CSync.h usr/include/tallygate/CRJRecordSet.h usr/include/tallygate/Export.h \
    "$multiarch/libtallygate_core.so" "$multiarch/cmake/Tallygate/TallygateConfig.cmake" \
    "$multiarch/cmake/Tallygate/TallygateConfigVersion.cmake" "$multiarch/cmake/Tallygate/Tallygate-core-targets.cmake" \
    "$multiarch/pkgconfig/tallygate-core.pc" usr/share/doc/libtallygate-core-dev/README.md
lacks libtallygate-core-dev 'CData\.h'
lacks libtallygate-core-dev 'dialogs'
expect_lines "libtallygate-core-dev depends" "$(depends libtallygate-core-dev)" \
    "libtallygate-core1 (= $version)" "nlohmann-json3-dev (>= 3.10)"
no_qt libtallygate-core-dev
pc=$(dpkg-deb --fsys-tarfile "$(deb libtallygate-core-dev)" | tar -xO "./$multiarch/pkgconfig/tallygate-core.pc")
expect_lines "tallygate-core.pc paths" "$pc" "prefix=/usr" "libdir=\${prefix}/${multiarch#usr/}" "includedir=\${prefix}/include"

expect_lines "tallygate-cli files" "$(files tallygate-cli)" usr/bin/tallygate usr/bin/tallysim \
    usr/share/doc/tallygate-cli/cli.md usr/share/doc/tallygate-cli/tallysim.md \
    usr/share/man/man1/tallygate.1.gz usr/share/man/man1/tallysim.1.gz usr/share/bash-completion/completions/tallygate
expect_lines "tallygate-cli depends" "$(depends tallygate-cli | sed 's/ (.*//')" libcurl4 libsqlite3-0
no_qt tallygate-cli

expect_lines "python3-tallygate files" "$(files python3-tallygate | sed 's/\.cpython-.*\.so$/.so/')" \
    usr/lib/python3/dist-packages/tallygate/__init__.py usr/lib/python3/dist-packages/tallygate/__init__.pyi \
    usr/lib/python3/dist-packages/tallygate/_tallygate.so usr/lib/python3/dist-packages/tallygate/py.typed
expect_lines "python3-tallygate depends" "$(depends python3-tallygate)" "python3 (>= 3.11~)" "python3 (<< 3.12)"
no_qt python3-tallygate

if [[ " ${qt_packages[*]} " == *" libtallygate-dialogs1 "* ]]; then
    expect_lines "libtallygate-dialogs1 files" "$(files libtallygate-dialogs1)" "$multiarch/libtallygate_dialogs.so.1"
    expect_lines "libtallygate-dialogs1 depends" "$(depends libtallygate-dialogs1 | sed 's/ (.*//')" libqt6widgets6
    expect_equal "libtallygate-dialogs1 shlibs" "libtallygate_dialogs 1 libtallygate-dialogs1 (>= $version)" \
        "$(dpkg-deb -I "$(deb libtallygate-dialogs1)" shlibs)"
    expect_lines "libtallygate-dialogs-dev files" "$(files libtallygate-dialogs-dev)" "$multiarch/libtallygate_dialogs.so" \
        "$multiarch/cmake/Tallygate/Tallygate-dialogs-targets.cmake" "$multiarch/pkgconfig/tallygate-dialogs.pc"
    expect_lines "libtallygate-dialogs-dev depends" "$(depends libtallygate-dialogs-dev)" \
        "libtallygate-dialogs1 (= $version)" "libtallygate-core-dev (= $version)" qt6-base-dev
fi
if [[ " ${qt_packages[*]} " == *" tallyprobe "* ]]; then
    expect_lines "tallyprobe files" "$(files tallyprobe)" usr/bin/Tallyprobe usr/libexec/tallygate/Tallyprobe \
        usr/libexec/tallygate/Upgrader usr/libexec/tallygate/Compress.ZQ usr/libexec/tallygate/eg \
        usr/share/man/man1/Tallyprobe.1.gz usr/share/man/man1/Upgrader.1.gz
    expect_lines "tallyprobe depends" "$(depends tallyprobe | sed 's/ (.*//')" libarchive13 libqt6widgets6 libsodium23
fi

# Lintian, as Debian's archive runs it: no error and no warning; a tag
# that remains is overridden in the package with its reason.
debs=()
for package in "${packages[@]}"; do debs+=("$(deb "$package")"); done
lintian --fail-on error,warning --display-level '>=warning' "${debs[@]}"
echo "ok  lintian: no errors, no warnings"

# Installing and purging. What the packages own is listed now, and whether
# each path already exists, so the purge can be checked path by path.
purge_all() {
    as_root apt-get purge -y -qq -o DPkg::Lock::Timeout=300 "${packages[@]}" >"$work/purge.log" 2>&1 ||
        { cat "$work/purge.log" >&2; return 1; }
}
install_debs() {
    local list=() package
    for package in "$@"; do list+=("$(deb "$package")"); done
    as_root apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 "${list[@]}" \
        >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; return 1; }
}
installed=$(dpkg-query -W -f '${Package} ${Status}\n' "${packages[@]}" 2>/dev/null | awk '$4 != "not-installed" { print $1 }' || true)
if [[ -n $installed ]]; then
    echo "check-packages: purging what an earlier run left installed: $installed" >&2
    purge_all
fi
owned() { local package; for package in "${packages[@]}"; do files "$package"; done | sed 's|^|/|' | LC_ALL=C sort -u; }
owned >"$work/owned"
while read -r path; do [[ -e $path || -L $path ]] && echo "$path"; done <"$work/owned" >"$work/before"

installing=1
install_debs "${core_packages[@]}"
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
    --no-enhances "${core_packages[@]}" | grep -v '^ ' | LC_ALL=C sort -u)
if grep -i 'qt' <<<"$closure"; then echo "the core packages bring Qt" >&2; exit 1; fi
echo "ok  the core, command line and Python packages bring no Qt package ($(wc -l <<<"$closure") in all)"
KIT_CMAKE_ARGS="--no-warn-unused-cli -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON" use_kit /usr "$work/core" "$source_dir"
echo "ok  consumers built and run against /usr with the core alone"

if ((${#qt_packages[@]})); then
    install_debs "${qt_packages[@]}"
    use_kit /usr "$work/all" "$source_dir"
fi

# Nothing in the packages' folders that no package owns (a file written by
# a program of the kit, say), then nothing left once they are purged. The
# byte-compiled Python files are no package's, as in Debian's own Python
# packages: the binding's postinst writes them and its prerm removes them.
folders=(/usr/include/tallygate "/$multiarch/cmake/Tallygate" /usr/libexec/tallygate
    /usr/lib/python3/dist-packages/tallygate)
for package in "${packages[@]}"; do folders+=("/usr/share/doc/$package"); done
listed=$(for package in "${packages[@]}"; do dpkg -L "$package"; done | LC_ALL=C sort -u)
for folder in "${folders[@]}"; do
    [[ -d $folder ]] || continue
    unowned=$(comm -13 <(echo "$listed") <(find "$folder" -name __pycache__ -prune -o -print | LC_ALL=C sort))
    [[ -z $unowned ]] || { printf 'not from any package, in %s:\n%s\n' "$folder" "$unowned" >&2; exit 1; }
done
echo "ok  the install folders hold only what the packages own"

# The programs' man pages: each renders without a warning from man and has
# a NAME line that tells what the program is; the command line's bash
# completion, installed where bash-completion finds it, completes with the
# installed program.
pages=(tallygate tallysim)
[[ " ${qt_packages[*]} " == *" tallyprobe "* ]] && pages+=(Tallyprobe Upgrader)
for page in "${pages[@]}"; do
    file=/usr/share/man/man1/$page.1.gz
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null)
    expect_equal "man -l $page.1.gz: warnings" "" "$warnings"
    whatis=$(lexgrog "$file" || true)
    [[ $whatis =~ ^"$file: \"$page - "[a-z].*\"$ ]] ||
        { echo "man page $page.1.gz: no NAME line that says what $page is: $whatis" >&2; exit 1; }
    echo "ok  man page $page.1.gz: NAME"
done
completed=$(bash -c '
    source "$1"
    COMP_WORDS=(tallygate config g) COMP_CWORD=2
    _tallygate
    echo "${COMPREPLY[*]}"' - /usr/share/bash-completion/completions/tallygate)
expect_equal "installed completion of \"tallygate config g\"" "get" "$completed"

purge_all
installing=
while read -r path; do [[ -e $path || -L $path ]] && echo "$path"; done <"$work/owned" >"$work/after"
expect_equal "left behind by the purge" "" "$(comm -13 "$work/before" "$work/after")"
for folder in "${folders[@]}"; do
    [[ ! -e $folder ]] || { echo "left behind by the purge: $folder" >&2; exit 1; }
done
echo "ok  the purge leaves nothing behind"
echo "check-packages: all checks passed"
