#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build, the tools and the
# tests need. Installs only what is missing; a no-op on a machine that has it all.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libcurl4-openssl-dev nlohmann-json3-dev libssl-dev
  libsqlite3-dev sqlite3
  locales
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev libgl-dev
  libarchive-dev libarchive-tools minisign libsodium-dev
  xvfb xauth openbox fonts-noto-cjk qt6-translations-l10n
  clang libclang-rt-dev llvm
  curl ca-certificates procps
  pybind11-dev python3-dev python3-pytest dpkg-dev file lintian
  # record sources over ODBC, and the database servers their tests start
  unixodbc-dev postgresql mariadb-server odbc-postgresql odbc-mariadb libsqliteodbc
  help2man man-db
  python3-build python3-venv python3-setuptools python3-wheel
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
