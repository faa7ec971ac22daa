#!/usr/bin/env bash
# Windows: cross-builds Tarnel.exe and the Windows test programs (warnings are
# errors) and the two downloads (tools/package-windows.sh), runs the test
# programs with CTest under Wine in a fresh prefix, then the black-box test of
# Tarnel.exe (tools/windows/blackbox-test.sh) against the Linux build's local
# server and the test of the setup and the portable zip
# (tools/windows/installer-test.sh). Every step has a deadline. Every Wine run
# keeps its home folder inside its prefix (tools/windows/wine-env.sh): the run
# fails when anything of Wine's appears in the real home folder.
set -euo pipefail
cd "$(dirname "$0")/.."
real_home=$HOME
real_data=${XDG_DATA_HOME:-$HOME/.local/share}
real_config=${XDG_CONFIG_HOME:-$HOME/.config}
since=$(mktemp /tmp/corvela-wine-since.XXXXXX)
work=$(mktemp -d /tmp/corvela-wine-ctest.XXXXXX)

# What Wine writes into a home folder: its default prefix, menu entries and
# .desktop files, file associations, icons (named after the program).
wine_traces() {
  {
    find "$real_home/.wine" -newer "$since"
    find "$real_data/applications" "$real_data/desktop-directories" "$real_data/mime" \
      "$real_config/menus" -newer "$since" -iname '*wine*'
    find "$real_data/icons" -newer "$since" -type f
  } 2>/dev/null || true
}
finish() {
  local status=$? traces
  WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true # this prefix's server only
  rm -rf "$work"
  traces=$(wine_traces)
  rm -f "$since"
  if [ -n "$traces" ]; then
    printf 'FAIL: Wine wrote into the real home folder:\n%s\n' "$traces" >&2
    exit 1
  fi
  exit $status
}
trap finish EXIT

downloads=$(CORVELA_WINDOWS_TESTS=ON timeout 2400 bash tools/package-windows.sh | tail -n 2)
setup=$(head -n 1 <<<"$downloads") zip=$(tail -n 1 <<<"$downloads")

export WINEPREFIX=$work/prefix
timeout 120 bash tools/windows/wine-prefix.sh "$WINEPREFIX"
(
  cd build-win
  ctest -j2 -LE default_ports --output-on-failure --timeout 300
  flock -w 900 /tmp/corvela-ports.lock ctest -L default_ports --output-on-failure --timeout 300
)

# The black-box and installer tests need the Linux local server and sender
# (built by tools/test-all.sh in CI; configured here the same way when missing).
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON
timeout 900 cmake --build build -j2 --target corvela-localserver corvela-send
flock -w 900 /tmp/corvela-ports.lock timeout -k 10 300 bash tools/windows/blackbox-test.sh
flock -w 900 /tmp/corvela-ports.lock timeout -k 10 300 bash tools/windows/installer-test.sh "$setup" "$zip"
