#!/usr/bin/env bash
# Makes a fresh 64-bit Wine prefix for headless runs: Wine's null graphics
# driver (windows exist and keep their styles, nothing is drawn), no X display,
# Wine's home folder inside the prefix (tools/windows/wine-env.sh).
#   wine-prefix.sh DIR
set -euo pipefail
rm -rf "$1"
export WINEPREFIX=$1
source "$(dirname "$0")/wine-env.sh"
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -w
