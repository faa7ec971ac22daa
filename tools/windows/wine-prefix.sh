#!/usr/bin/env bash
# Makes a fresh 64-bit Wine prefix for headless runs: Wine's null graphics
# driver (windows exist and keep their styles, nothing is drawn), no X display.
#   wine-prefix.sh DIR
set -euo pipefail
export WINEPREFIX=$(realpath -m "$1") WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -w
