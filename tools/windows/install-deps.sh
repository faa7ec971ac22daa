#!/usr/bin/env bash
# Installs what the Windows cross build, its packaging (the installer, the zip,
# the icon) and the Wine runs need on Debian 12 (as root).
set -euo pipefail
packages=(cmake ninja-build ccache xz-utils g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
          qt6-base-dev-tools fonts-dejavu-core
          # the installer, the portable zip and the icon of Tarnel.exe
          nsis zip unzip icoutils
          # the Wine tests read data.db
          sqlite3)
bash "$(dirname "$0")/../apt-install.sh" "${packages[@]}"
