#!/usr/bin/env bash
# Runs one Windows program under Wine (wine64), headless, as CTest's emulator:
#   wine-run.sh QT-DIR PROGRAM.exe [ARGUMENTS...]
# The DLLs come from QT-DIR and the MinGW-w64 run-time folders. Qt Test
# programs write their report to a file under Wine; it is printed here.
# WINEPREFIX must name a prepared prefix (tools/windows/wine-prefix.sh); Wine's
# home folder is the one of the prefix (tools/windows/wine-env.sh).
set -uo pipefail
qt=$1 program=$2
shift 2
source "$(dirname "$0")/wine-env.sh"
windows_path() { local path; path=$(realpath -m "$1"); echo "Z:${path//\//\\}"; }
export WINEQT_QPA_PLATFORM=offscreen
export WINEQT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\dejavu'
export WINEPATH="$(windows_path "$qt/bin");$(windows_path /usr/lib/gcc/x86_64-w64-mingw32/12-posix);$(windows_path /usr/x86_64-w64-mingw32/lib)"
if x86_64-w64-mingw32-objdump -p "$program" | grep -q 'DLL Name: Qt6Test.dll'; then
  report=$(mktemp --suffix=.txt)
  wine "$program" "$@" -o "$(windows_path "$report"),txt"
  status=$?
  cat "$report"
  rm -f "$report"
  exit $status
fi
exec wine "$program" "$@"
