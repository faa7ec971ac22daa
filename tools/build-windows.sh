#!/usr/bin/env bash
# Cross-builds Tarnel.exe for 64-bit Windows, with every DLL and plugin it
# needs beside it, and prints the build folder as its last line:
#   build-windows.sh [BUILD-DIR [CMAKE-ARGUMENT...]]
# BUILD-DIR is build-win/ unless named; the CMake arguments come after the
# defaults (the installer's build adds -DCORVELA_USER_DATA_FOLDER=ON). The Qt
# for Windows comes from ../shared/windows/qt6-mingw64.tar.xz (or
# $CORVELA_WINDOWS_QT_ARCHIVE), unpacked into the build folder: every build
# folder beside build-win/ then compiles with the same relative paths, and
# ccache (CCACHE_BASEDIR) serves the second one. CORVELA_WINDOWS_TESTS=ON also
# builds the Windows test programs.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh
root=$PWD
build=$(realpath -m "${1:-build-win}")
[ $# -gt 0 ] && shift
archive=${CORVELA_WINDOWS_QT_ARCHIVE:-$root/../shared/windows/qt6-mingw64.tar.xz}
[ -f "$archive" ] || archive=/work/shared/windows/qt6-mingw64.tar.xz

bash tools/windows/install-deps.sh >&2

qt=$build/qt6-mingw64
stamp=$build/qt6-mingw64.unpacked
if [ ! -f "$stamp" ] || [ "$archive" -nt "$stamp" ]; then
  rm -rf "$qt"
  mkdir -p "$build"
  tar -C "$build" -xJf "$archive"
  touch "$stamp"
fi

# The second build folder (the installer's) differs in one file: ccache, with
# paths taken relative to the project root, serves it the rest.
launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
build_project "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw64-toolchain.cmake" \
  -DCORVELA_WINDOWS_QT="$qt" -DCMAKE_BUILD_TYPE=Release -DCORVELA_WERROR=ON \
  -DBUILD_TESTING="${CORVELA_WINDOWS_TESTS:-OFF}" "${launcher[@]}" "$@" >&2

# The one list of run-time files (tools/windows/runtime-files.txt).
while read -r entry; do
  case $entry in ''|'#'*) continue ;; esac
  origin=${entry%%:*} file=${entry#*:}
  case $origin in
    qt) source=$qt/$file ;;
    gcc) source=/usr/lib/gcc/x86_64-w64-mingw32/12-posix/$file ;;
    mingw) source=/usr/x86_64-w64-mingw32/lib/$file ;;
    *) echo "runtime-files.txt: unknown origin in '$entry'" >&2; exit 1 ;;
  esac
  target=$build
  case $file in plugins/*) target=$build/$(basename "$(dirname "$file")") ;; esac
  mkdir -p "$target"
  cp -u "$source" "$target/"
done < tools/windows/runtime-files.txt

echo "$build"
