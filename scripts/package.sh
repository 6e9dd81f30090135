#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from a scratch copy of the source tree (what git tracks, as it is
# now) and puts the .deb into build-package/. With --check, also checks it (check_package in
# package_lib.sh: lintian at the pedantic level, its files and its dependencies).
#   scripts/package.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
check=${1:-}
if ! command -v dpkg-buildpackage >/dev/null; then
  echo "package check skipped: dpkg-buildpackage is not installed (apt-get install dpkg-dev debhelper lintian)"
  exit 0
fi
out=$PWD/build-package
rm -rf "$out"
source scripts/package_lib.sh
copy_source_tree "$out/src"
(
  cd "$out/src"
  DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -us -uc -b >"$out/build.log" 2>&1
) || {
  echo "dpkg-buildpackage failed; the end of $out/build.log:" >&2
  tail -40 "$out/build.log" >&2
  exit 1
}
deb=$(ls "$out"/lunt_*.deb)
echo "built $deb"
[[ $check == --check ]] || exit 0

if check_package "$out"; then
  echo "package check: 1 passed, 0 failed"
else
  echo "package check: 0 passed, 1 failed"
  exit 1
fi
