#!/usr/bin/env bash
# Makes the two Windows downloads in build-win/dist/ and prints their paths as
# its last two lines, the installer's first:
#   CorvelaClient-<version>-setup.exe   the per-user installer
#                                       (packaging/windows/CorvelaClient.nsi) of
#                                       the build with CORVELA_USER_DATA_FOLDER=ON
#                                       (build-win-setup/): data.db in
#                                       %LOCALAPPDATA%\Tarnel
#   CorvelaClient-<version>-portable.zip  the folder "Corvela Client" of the
#                                       default build (build-win/): data.db
#                                       beside Tarnel.exe
# Both hold stripped binaries. The version is the project() version of
# CMakeLists.txt. CORVELA_WINDOWS_TESTS=ON also builds the Windows test programs
# in build-win/.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh
root=$PWD
version=$(sed -n 's/^project(Tarnel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no project() version in CMakeLists.txt" >&2; exit 1; }
# The installer's version resource needs four parts.
version4=$version
while [ "$(tr -cd . <<<"$version4" | wc -c)" -lt 3 ]; do version4=$version4.0; done

portable_build=$(bash tools/build-windows.sh build-win | tail -n 1)
setup_build=$(CORVELA_WINDOWS_TESTS=OFF bash tools/build-windows.sh build-win-setup -DCORVELA_USER_DATA_FOLDER=ON | tail -n 1)

stage=$root/build-win/stage
dist=$root/build-win/dist
rm -rf "$stage"
mkdir -p "$stage" "$dist"
bash tools/windows/app-folder.sh "$setup_build" "$stage/setup"
bash tools/windows/app-folder.sh "$portable_build" "$stage/portable/Corvela Client"
find "$stage" -type f \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

# The installer's list of files, for installing and for removing exactly them.
files=$stage/files.nsh
backslashes() { tr / '\\' <<<"$1"; }
folders=$(cd "$stage/setup" && find . -mindepth 1 -type d -printf '%P\n' | sort)
{
  echo '!macro InstallProgramFiles'
  for folder in "" $folders; do
    echo "  SetOutPath \"\$INSTDIR${folder:+\\$(backslashes "$folder")}\""
    for file in "$stage/setup${folder:+/$folder}"/*; do
      if [ -f "$file" ]; then echo "  File \"$file\""; fi
    done
  done
  echo '!macroend'
  echo '!macro RemoveProgramFiles'
  (cd "$stage/setup" && find . -type f -printf '%P\n' | sort) | while read -r file; do
    echo "  Delete \"\$INSTDIR\\$(backslashes "$file")\""
  done
  for folder in $(sort -r <<<"$folders"); do
    echo "  RMDir \"\$INSTDIR\\$(backslashes "$folder")\""
  done
  echo '!macroend'
} >"$files"

setup=$dist/CorvelaClient-$version-setup.exe
zip=$dist/CorvelaClient-$version-portable.zip
rm -f "$setup" "$zip"
size_kb=$(du -sk --apparent-size "$stage/setup" | cut -f1)
makensis -V2 -DVERSION="$version" -DVERSION4="$version4" -DFILES="$files" -DSIZE_KB="$size_kb" \
  -DICON="$setup_build/app/Tarnel.ico" -DOUTFILE="$setup" packaging/windows/CorvelaClient.nsi >&2
(cd "$stage/portable" && zip -q -X -r -9 "$zip" "Corvela Client")

echo "$setup"
echo "$zip"
