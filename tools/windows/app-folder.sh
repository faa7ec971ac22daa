#!/usr/bin/env bash
# Copies the application folder as a user gets it, Tarnel.exe and the run-time
# files of the one list (tools/windows/runtime-files.txt), from a Windows build
# folder (tools/build-windows.sh) into DEST, in the same layout:
#   app-folder.sh BUILD-DIR DEST
set -euo pipefail
build=$1 dest=$2
list=$(dirname "$0")/runtime-files.txt
mkdir -p "$dest"
cp "$build/Tarnel.exe" "$dest/"
while read -r entry; do
  case $entry in '' | '#'*) continue ;; esac
  file=${entry#*:}
  case $file in
    plugins/*) relative=$(basename "$(dirname "$file")")/$(basename "$file") ;;
    *) relative=$(basename "$file") ;;
  esac
  mkdir -p "$(dirname "$dest/$relative")"
  cp "$build/$relative" "$dest/$relative"
done <"$list"
