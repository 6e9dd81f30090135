#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages are named twice, in build.sh (what ./build.sh installs to build and test)
# and in debian/control's Build-Depends (what a package build installs; the test suite's marked
# <!nocheck>, since the package build runs it). Checks that both name the same packages, so that
# neither a package build nor ./build.sh test meets a missing tool the other one has.
#   build_dependencies_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
# build.sh's lists, read without running it: its assignments from build_packages on.
eval "$(sed -n '/^build_packages=(/,/^# Every package the command/p' "$source_dir/build.sh")"
# Build-Depends, one name a line with the profile mark kept: "pulseaudio <!nocheck>".
build_depends=$(awk '/^Build-Depends:/ { on = 1; next } /^[^ ]/ { on = 0 } on' \
  "$source_dir/debian/control" | sed 's/^ *//; s/,$//; s/ *([^)]*)//')

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
in_build_depends() { grep -qx "$1\( <!nocheck>\)\?" <<<"$build_depends"; }
for p in "${build_packages[@]}" "${test_packages[@]}"; do
  [[ $p == g++ ]] && continue  # build-essential, which every package build has
  in_build_depends "$p" || fail "$p is in build.sh but not in debian/control's Build-Depends"
done
while read -r name profile; do
  [[ $name == debhelper-compat ]] && continue  # debhelper, in build.sh's package list
  if [[ " ${build_packages[*]} " == *" $name "* ]]; then
    continue
  elif [[ " ${test_packages[*]} " == *" $name "* ]]; then
    [[ $profile == '<!nocheck>' ]] || fail "$name is for the tests but not marked <!nocheck>"
  else
    fail "$name is in Build-Depends but in none of build.sh's build or test packages"
  fi
done <<<"$build_depends"
echo "$failures failed"
[[ $failures == 0 ]]
