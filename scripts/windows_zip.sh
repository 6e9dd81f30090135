#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packs the Windows build into BUILD_DIR/lunt-<version>-windows-x64.zip: the programs, the
# README and the licence, and checks what the archive holds.
#   scripts/windows_zip.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?the Windows build folder}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "no project version in $build/CMakeCache.txt" >&2; exit 1; }
zip_file=$build/lunt-$version-windows-x64.zip
files=("$build/src/ui/lunt.exe" "$build/src/cli/lunt-tones.exe" README.md LICENSE)
rm -f "$zip_file"
zip -q -X -j "$zip_file" "${files[@]}"
listed=$(unzip -Z1 "$zip_file" | sort | tr '\n' ' ')
[[ $listed == "LICENSE README.md lunt-tones.exe lunt.exe " ]] || {
  echo "the archive holds: $listed" >&2
  exit 1
}
echo "packed $zip_file"
