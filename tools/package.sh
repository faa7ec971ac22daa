#!/usr/bin/env bash
# Builds the Debian package corvela-client from a clean Release build folder
# (build-package/) and prints the .deb path as its last line. The package
# build keeps data.db in the user's data folder (CORVELA_USER_DATA_FOLDER).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source tools/lib.sh
bash tools/install-deps.sh >&2
build=$root/build-package
rm -rf "$build"
# Debian's hardening flags, all of them, as a distribution build uses them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
configure_project "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCORVELA_USER_DATA_FOLDER=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER=$CMAKE_CXX_COMPILER_LAUNCHER} >&2
# Only what the package holds: cpack builds nothing itself (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY).
build_targets "$build" Tarnel corvela_package_docs >&2
(cd "$build" && cpack -G DEB >&2)
ls "$build"/corvela-client_*.deb
