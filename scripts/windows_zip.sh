#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packs the Windows build into BUILD_DIR/lunt-<version>-windows-x64.zip: the programs, the
# README, the licence and kissfft's (linked into lunt-tones.exe), and checks what the archive
# holds.
#   scripts/windows_zip.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?the Windows build folder}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "no project version in $build/CMakeCache.txt" >&2; exit 1; }
zip_file=$build/lunt-$version-windows-x64.zip
# kissfft's notice and the BSD licence it names, from the source it was built from.
kissfft=$build/kissfft-source
cat "$kissfft/COPYING" - "$kissfft/LICENSES/BSD-3-Clause" <<<"" >"$build/LICENSE-kissfft.txt"
files=("$build/src/ui/lunt.exe" "$build/src/cli/lunt-tones.exe" README.md LICENSE
  "$build/LICENSE-kissfft.txt")
rm -f "$zip_file"
zip -q -X -j "$zip_file" "${files[@]}"
listed=$(unzip -Z1 "$zip_file" | sort | tr '\n' ' ')
[[ $listed == "LICENSE LICENSE-kissfft.txt README.md lunt-tones.exe lunt.exe " ]] || {
  echo "the archive holds: $listed" >&2
  exit 1
}
echo "packed $zip_file"
