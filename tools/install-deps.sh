#!/usr/bin/env bash
# Installs what building and testing the client needs on Debian 12 (as root).
set -euo pipefail
packages=(cmake make g++ clang clang-format libclang-rt-14-dev qt6-base-dev qt6-base-dev-tools libgl-dev
          libsqlite3-dev sqlite3 openssl ca-certificates xvfb xauth dpkg-dev
          # the desktop opener of the login dialog's links
          xdg-utils
          # the desktop tests: a window manager, a tray, synthetic input, window properties
          openbox trayer xdotool x11-utils)
bash "$(dirname "$0")/apt-install.sh" "${packages[@]}"
