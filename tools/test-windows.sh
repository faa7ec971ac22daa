#!/usr/bin/env bash
# Windows: cross-builds Tarnel.exe and the Windows test programs (warnings are
# errors), runs the test programs with CTest under Wine in a fresh prefix, then
# the black-box test of Tarnel.exe against the Linux build's local server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
CORVELA_WINDOWS_TESTS=ON bash tools/build-windows.sh
# The local live server and the sender of the black-box test run on Linux.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON >/dev/null
cmake --build build -j2 --target corvela-localserver corvela-send

work=$(mktemp -d /tmp/corvela-wine-ctest.XXXXXX)
export WINEPREFIX=$work/prefix
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT # this prefix's server only
bash tools/windows/wine-prefix.sh "$WINEPREFIX"
(
  cd build-win
  ctest -j2 -LE default_ports --output-on-failure --timeout 300
  flock /tmp/corvela-ports.lock ctest -L default_ports --output-on-failure --timeout 300
)
flock /tmp/corvela-ports.lock bash tools/windows/blackbox-test.sh
