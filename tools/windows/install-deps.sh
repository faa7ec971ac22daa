#!/usr/bin/env bash
# Installs what the Windows cross build and the Wine runs need on Debian 12 (as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
packages=(cmake ninja-build xz-utils g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
          qt6-base-dev-tools fonts-dejavu-core)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
fi
