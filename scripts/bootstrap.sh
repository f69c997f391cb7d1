#!/usr/bin/env bash
# Installs every Debian package Skylore needs to build, test and run.
# Idempotent: asks apt only when something is missing, and updates the
# package lists only then.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-charts-dev
  libgl-dev libxkbcommon-dev
  zlib1g-dev nettle-dev libcurl4-openssl-dev libsqlite3-dev
  libxlsxwriter-dev libminizip-dev libzip-dev 7zip zip
  python3-pyftpdlib python3-openssl openssl
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  fonts-dejavu-core fonts-dejavu-extra poppler-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
