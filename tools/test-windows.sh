#!/usr/bin/env bash
# Windows: cross-builds Tarnel.exe and the Windows test programs (warnings are
# errors), runs the test programs with CTest under Wine in a fresh prefix, then
# the black-box test of Tarnel.exe (tools/windows/blackbox-test.sh) against the
# Linux build's local server. Every step has a deadline.
set -euo pipefail
cd "$(dirname "$0")/.."
CORVELA_WINDOWS_TESTS=ON timeout 1500 bash tools/build-windows.sh
work=$(mktemp -d /tmp/corvela-wine-ctest.XXXXXX)
export WINEPREFIX=$work/prefix
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT # this prefix's server only
timeout 120 bash tools/windows/wine-prefix.sh "$WINEPREFIX"
(
  cd build-win
  ctest -j2 -LE default_ports --output-on-failure --timeout 300
  flock -w 900 /tmp/corvela-ports.lock ctest -L default_ports --output-on-failure --timeout 300
)

# The black-box test needs the Linux local server and sender (built by
# tools/test-all.sh in CI; configured here the same way when missing).
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON
timeout 900 cmake --build build -j2 --target corvela-localserver corvela-send
flock -w 900 /tmp/corvela-ports.lock timeout -k 10 300 bash tools/windows/blackbox-test.sh
