#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and checks what a desktop, a software centre and man
# read there: the expected files, the desktop entry and the AppStream metadata validated where
# they land, the version everywhere it is written, and man pages that render cleanly in 80
# columns.   install_tree_test.sh BUILD_DIR SCRATCH VERSION
set -euo pipefail
build=$1
prefix=$2
version=$3
source_dir=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
failures=0 checks=0
check() {  # check NAME COMMAND...: runs the command, counts a failure with its output
  local name=$1 out
  shift
  checks=$((checks + 1))
  if ! out=$("$@" 2>&1); then
    echo "FAIL: $name" >&2
    echo "$out" >&2
    failures=$((failures + 1))
  fi
}

expected=(
  bin/lunt bin/lunt-tones libexec/lunt/lunt-tones-audio
  share/applications/io.github.lunt.desktop
  share/icons/hicolor/scalable/apps/io.github.lunt.svg
  share/metainfo/io.github.lunt.metainfo.xml
  share/man/man1/lunt.1 share/man/man1/lunt-tones.1
  share/bash-completion/completions/lunt-tones
  share/doc/lunt/README.md share/doc/lunt/NEWS.md
)
for f in "${expected[@]}"; do check "installed $f" test -e "$prefix/$f"; done
check "desktop entry" desktop-file-validate "$prefix/share/applications/io.github.lunt.desktop"
check "AppStream metadata" appstreamcli validate --pedantic --no-net \
  "$prefix/share/metainfo/io.github.lunt.metainfo.xml"
check "metainfo release" grep -q "<release version=\"$version\"" \
  "$prefix/share/metainfo/io.github.lunt.metainfo.xml"
check "lunt --version" test "$("$prefix/bin/lunt" --version)" = "lunt $version"
check "lunt-tones --version" test "$("$prefix/bin/lunt-tones" --version)" = "lunt-tones $version"
check "lunt-tones devices (through lunt-tones-audio)" "$prefix/bin/lunt-tones" devices
check "NEWS.md names this release first" \
  test "$(grep -m1 '^## [0-9]' "$source_dir/NEWS.md" | cut -d' ' -f2)" = "$version"
for page in lunt lunt-tones; do
  file=$prefix/share/man/man1/$page.1
  check "$page.1 version" grep -q "\"lunt $version\"" "$file"
  check "$page.1 renders without warnings" \
    bash -c "test -z \"\$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l '$file' 2>&1 >/dev/null)\""
  check "$page.1 fits 80 columns" \
    bash -c "test \"\$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l '$file' 2>/dev/null | wc -L)\" -le 80"
done
echo "$((checks - failures)) passed, $failures failed"
[[ $failures == 0 ]]
