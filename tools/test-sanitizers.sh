#!/usr/bin/env bash
# Builds the client and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test under them.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh
bash tools/install-deps.sh
build_project build-asan -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DCORVELA_SANITIZE=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cd build-asan
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2
