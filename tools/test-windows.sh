#!/usr/bin/env bash
# Windows: cross-builds Tarnel.exe and the Windows test programs (warnings are
# errors) and runs the test programs with CTest under Wine in a fresh prefix.
# tools/windows/blackbox-test.sh is not run here yet: under Wine the real
# main window still shows without its hidden owner.
set -euo pipefail
cd "$(dirname "$0")/.."
CORVELA_WINDOWS_TESTS=ON bash tools/build-windows.sh
work=$(mktemp -d /tmp/corvela-wine-ctest.XXXXXX)
export WINEPREFIX=$work/prefix
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT # this prefix's server only
bash tools/windows/wine-prefix.sh "$WINEPREFIX"
(
  cd build-win
  ctest -j2 -LE default_ports --output-on-failure --timeout 300
  flock /tmp/corvela-ports.lock ctest -L default_ports --output-on-failure --timeout 300
)
