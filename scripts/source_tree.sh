# SPDX-License-Identifier: MIT
# Sourced by the package scripts. copy_source_tree DEST: the tree a clean clone would have, with
# today's edits (tracked files and new ones not ignored), copied into DEST.
copy_source_tree() {
  local dest=$1
  mkdir -p "$dest"
  git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
    [[ -e $f ]] && printf '%s\0' "$f"
  done | tar --null -T - -cf - | tar -xf - -C "$dest"
}
