#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package as a fresh Debian 12 would: in a clean chroot that mmdebstrap makes
# from Debian's packages, with the nocheck profile (so only the Build-Depends the programs need),
# into build-clean/. Then the checks of package.sh --check (lintian at the pedantic level, files,
# Depends) and, as root, piuparts (install, remove and purge on a minimal Debian 12).
#   scripts/clean_build.sh
set -euo pipefail
cd "$(dirname "$0")/.."
suite=bookworm
mirrors=("deb http://deb.debian.org/debian $suite main"
  "deb http://deb.debian.org/debian $suite-updates main"
  "deb http://deb.debian.org/debian-security $suite-security main")
out=$PWD/build-clean
rm -rf "$out"
source scripts/package_lib.sh
copy_source_tree "$out/src"

echo "building in a clean $suite chroot (log: $out/build.log)"
# In the chroot ($1 of each hook): the Build-Depends of the profile, the build, its results.
build_depends='apt-get build-dep -y --no-install-recommends -P nocheck /build/src'
build='cd /build/src && DEB_BUILD_PROFILES=nocheck DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b'
results='mkdir "$1/build/out" && mv "$1"/build/*.deb "$1"/build/*.changes "$1"/build/*.buildinfo "$1/build/out"'
mmdebstrap --variant=buildd \
  --customize-hook='mkdir "$1/build"' \
  --customize-hook="copy-in $out/src /build" \
  --customize-hook="chroot \"\$1\" $build_depends" \
  --customize-hook="chroot \"\$1\" sh -c '$build'" \
  --customize-hook="$results" \
  --customize-hook="sync-out /build/out $out" \
  "$suite" /dev/null "${mirrors[@]}" >"$out/build.log" 2>&1 || {
  echo "the clean build failed; the end of $out/build.log:" >&2
  tail -n 40 "$out/build.log" >&2
  exit 1
}
deb=$(ls "$out"/lunt_*.deb)
echo "built $deb"

check_package "$out" || exit 1
echo "package check (lintian pedantic, files, Depends): passed"

if [[ $(id -u) -ne 0 ]]; then
  echo "piuparts skipped: it needs root"
  exit 0
fi
mmdebstrap --variant=minbase "$suite" "$out/base.tar.gz" "${mirrors[@]}" >"$out/base.log" 2>&1
piuparts --basetgz="$out/base.tar.gz" --distribution="$suite" \
  --mirror="http://deb.debian.org/debian main" "$deb" >"$out/piuparts.log" 2>&1 || {
  echo "piuparts failed; the end of $out/piuparts.log:" >&2
  tail -n 40 "$out/piuparts.log" >&2
  exit 1
}
grep -h "PASS: All tests" "$out/piuparts.log"
