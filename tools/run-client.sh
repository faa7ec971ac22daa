#!/usr/bin/env bash
# Installs the dependencies, builds the client in Release and runs it: in a
# window where a display exists, headless otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh
bash tools/install-deps.sh
configure_project build -DCMAKE_BUILD_TYPE=Release
build_targets build Tarnel
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
exec ./build/Tarnel "$@"
