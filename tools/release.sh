#!/usr/bin/env bash
# Builds every download of a release into dist/ (emptied first) with a
# SHA256SUMS file beside them, and prints dist/'s files last:
#   corvela-client_<version>_amd64.deb      (tools/package.sh)
#   CorvelaClient-<version>-setup.exe       (tools/package-windows.sh)
#   CorvelaClient-<version>-portable.zip    (tools/package-windows.sh)
# Check them with `cd dist && sha256sum -c SHA256SUMS`.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(bash tools/package.sh | tail -n 1)
windows=$(bash tools/package-windows.sh | tail -n 2)
rm -rf dist
mkdir dist
cp "$deb" dist/
while read -r file; do cp "$file" dist/; done <<<"$windows"
(cd dist && sha256sum -- *.deb *.exe *.zip >SHA256SUMS)
ls -l dist/
