#!/usr/bin/env bash
# Installs the dependencies, builds the client and every test, checks the
# sources' format and runs the tests with CTest (headless).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh
bash tools/install-deps.sh
build_project build -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON
cmake --build build --target check-format
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2
