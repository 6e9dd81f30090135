#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The include graph between the folders of src/ follows the layers: every #include "..." of a
# file resolves to a header of its own folder or of one the folder may build on.
#   layers_test.sh SRC_DIR
set -uo pipefail
src=$1

# The folders each folder may include from, besides itself.
declare -A allowed=(
  [base]=""
  [signals]="base"
  [player]="signals base"
  [decoder]="signals base"
  [audio]="player signals base"
  [ui]="audio player signals base"
  [ui/qt]="ui audio player signals base"
  [ui/win32]="ui audio player signals base"
  [cli]="decoder audio player signals base"
)

# The folder that holds a header, seen from `folder` (a host sees its own headers, not the other
# host's, which may have the same names).
header_folder() {
  local folder=$1 header=$2 candidates
  candidates=$(cd "$src" && find . -name "$header" -printf '%h\n' | sed 's|^\./||' | sort -u)
  if grep -qx "$folder" <<<"$candidates"; then echo "$folder"; return; fi
  local shared
  shared=$(grep -v -x -e 'ui/qt' -e 'ui/win32' <<<"$candidates" | head -1)
  echo "${shared:-$(head -1 <<<"$candidates")}"
}

failures=0 edges=0
for folder in "${!allowed[@]}"; do
  [[ -d $src/$folder ]] || { echo "FAIL: no folder src/$folder" >&2; failures=$((failures + 1)); continue; }
  while IFS= read -r line; do
    file=${line%%:*}
    header=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
    to=$(header_folder "$folder" "$(basename "$header")")
    [[ -z $to || $to == "$folder" ]] && continue
    edges=$((edges + 1))
    if ! grep -qw -- "$to" <<<"${allowed[$folder]}"; then
      echo "FAIL: $file includes $header from src/$to, a layer src/$folder may not build on" >&2
      failures=$((failures + 1))
    fi
  done < <(grep -H '#include "' "$src/$folder"/*.[ch]pp "$src/$folder"/*.in 2>/dev/null)
done
# The folders' own files: nothing of src/ outside the listed folders.
for dir in $(cd "$src" && find . -name '*.[ch]pp' -printf '%h\n' | sed 's|^\./||' | sort -u); do
  [[ -v allowed[$dir] ]] || { echo "FAIL: src/$dir is in no layer" >&2; failures=$((failures + 1)); }
done
echo "$edges includes across folders checked, $failures out of place"
[[ $failures -eq 0 && $edges -gt 0 ]]
