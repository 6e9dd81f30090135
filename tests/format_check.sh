#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every C++ file of the tree as clang-format (.clang-format) writes it.
#   format_check.sh CLANG_FORMAT SOURCE_DIR
set -euo pipefail
clang_format=$1
cd "$2"
mapfile -d '' files < <(find src tests bench -name '*.[ch]pp' -print0 | sort -z)
if ! "$clang_format" --dry-run --Werror "${files[@]}"; then
  echo "FAIL: format the files above: clang-format -i FILE" >&2
  exit 1
fi
echo "${#files[@]} files formatted as .clang-format says"
