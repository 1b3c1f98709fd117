#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need. Idempotent; run as root
# (or with sudo available). Nothing is downloaded but Debian packages.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libgl-dev
  libsodium-dev libxlsxwriter-dev libsqlite3-dev libpq-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  postgresql clang libclang-rt-14-dev
  python3-openpyxl poppler-utils
)
if [ "${1:-}" = "--gui" ]; then
  PKGS+=(xvfb xdotool fonts-dejavu-core)
fi

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
