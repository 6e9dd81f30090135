#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from a scratch copy of the source tree (what git tracks, as it is
# now) and puts the .deb into build-package/. With --check, also runs lintian on it (errors
# fail) and checks that the package holds the expected files.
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
mkdir -p "$out/src"
# Tracked files and new ones not ignored: the tree a clean clone would have, with today's edits.
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
  [[ -e $f ]] && printf '%s\0' "$f"
done | tar --null -T - -cf - | tar -xf - -C "$out/src"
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

failures=0
lintian --fail-on error --info "$out"/lunt_*.changes >"$out/lintian.log" 2>&1 || {
  echo "FAIL: lintian reports errors:" >&2
  failures=$((failures + 1))
}
cat "$out/lintian.log"
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$out/files"
for f in /usr/bin/lunt /usr/bin/lunt-tones /usr/libexec/lunt/lunt-tones-audio /usr/share/applications/io.github.lunt.desktop \
  /usr/share/icons/hicolor/scalable/apps/io.github.lunt.svg \
  /usr/share/metainfo/io.github.lunt.metainfo.xml /usr/share/man/man1/lunt.1.gz \
  /usr/share/man/man1/lunt-tones.1.gz /usr/share/bash-completion/completions/lunt-tones \
  /usr/share/doc/lunt/copyright; do
  grep -qx "$f" "$out/files" || { echo "FAIL: the package lacks $f" >&2; failures=$((failures + 1)); }
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libasound2 libsndfile1 libqt6widgets6; do
  [[ $depends == *"$lib"* ]] || { echo "FAIL: Depends lacks $lib: $depends" >&2; failures=$((failures + 1)); }
done
echo "package: Depends: $depends"
if [[ $failures == 0 ]]; then echo "package check: 1 passed, 0 failed"; else echo "package check: 0 passed, 1 failed"; fi
[[ $failures == 0 ]]
