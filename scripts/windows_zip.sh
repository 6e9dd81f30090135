#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packs the Windows build into BUILD_DIR/lunt-<version>-windows-x64.zip: the two programs
# stripped of their symbols, README-windows.txt, LICENSE.txt and LICENSE-kissfft.txt (kissfft
# is linked into lunt-tones.exe; its notice and licence from the source it was built from),
# with Windows line ends, and checks what the archive holds.
#   scripts/windows_zip.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?the Windows build folder}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "no project version in $build/CMakeCache.txt" >&2; exit 1; }
zip_file=$build/lunt-$version-windows-x64.zip
stage=$build/zip
rm -rf "$stage" "$zip_file"
mkdir -p "$stage"
for program in "$build/src/ui/lunt.exe" "$build/src/cli/lunt-tones.exe"; do
  x86_64-w64-mingw32-strip -o "$stage/$(basename "$program")" "$program"
done
sed 's/$/\r/' data/windows/README-windows.txt >"$stage/README-windows.txt"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
kissfft=$build/kissfft-source
cat "$kissfft/COPYING" - "$kissfft/LICENSES/BSD-3-Clause" <<<"" >"$build/LICENSE-kissfft"
sed 's/$/\r/' "$build/LICENSE-kissfft" >"$stage/LICENSE-kissfft.txt"
(cd "$stage" && zip -q -X "$OLDPWD/$zip_file" lunt.exe lunt-tones.exe README-windows.txt LICENSE.txt \
  LICENSE-kissfft.txt)

# What a user unpacks: these five files, the programs without symbols but with their manifest,
# the texts as they are kept here.
check=$build/zip-check
rm -rf "$check"
mkdir -p "$check"
unzip -q "$zip_file" -d "$check"
problems=()
listed=$(cd "$check" && find . -type f -printf '%P\n' | sort | tr '\n' ' ')
[[ $listed == "LICENSE-kissfft.txt LICENSE.txt README-windows.txt lunt-tones.exe lunt.exe " ]] ||
  problems+=("the archive holds: $listed")
for program in lunt.exe lunt-tones.exe; do
  [[ -f $check/$program ]] || continue
  if x86_64-w64-mingw32-objdump -h "$check/$program" | grep -q '\.debug_\|\.stab'; then
    problems+=("$program has debugging sections")
  fi
  if x86_64-w64-mingw32-objdump -t "$check/$program" | grep -q '^\[ *[0-9]*\]'; then
    problems+=("$program has a symbol table")
  fi
  wrestool -l "$check/$program" | grep -q -- '--type=24 --name=1 ' || problems+=("$program has no manifest")
done
for text in README-windows.txt:data/windows/README-windows.txt LICENSE.txt:LICENSE \
  "LICENSE-kissfft.txt:$build/LICENSE-kissfft"; do
  packed=$check/${text%%:*}
  [[ -f $packed ]] && cmp -s <(tr -d '\r' <"$packed") "${text#*:}" &&
    [[ $(grep -c $'\r$' "$packed") == $(wc -l <"$packed") ]] || problems+=("${text%%:*} differs")
done
if ((${#problems[@]})); then
  printf '%s\n' "${problems[@]}" >&2
  exit 1
fi
echo "packed $zip_file ($(stat -c %s "$zip_file") bytes)"
