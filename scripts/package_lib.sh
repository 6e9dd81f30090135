# SPDX-License-Identifier: MIT
# Sourced by the package scripts.

# copy_source_tree DEST: the tree a clean clone would have, with today's edits (tracked files
# and new ones not ignored), copied into DEST; outside a git work tree (an unpacked archive),
# everything but the build trees.
copy_source_tree() {
  local dest=$1
  mkdir -p "$dest"
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
      [[ -e $f ]] && printf '%s\0' "$f"
    done | tar --null -T - -cf - | tar -xf - -C "$dest"
  else
    tar --exclude='./build*' --exclude=./.cache --exclude=./.git -cf - . | tar -xf - -C "$dest"
  fi
}

# check_package DIR: the package built into DIR (its .deb and .changes), checked as a user and a
# packager meet it: lintian at the pedantic level without a single tag, the files a desktop, man
# and the documentation folder need, and the libraries it must depend on. Prints each failure;
# false if there was any.
check_package() {
  local dir=$1 failures=0 deb depends f lib
  deb=$(ls "$dir"/lunt_*.deb)
  # Lintian leaves a folder of its own (mldbm-elf-*) in the temporary folder after every run:
  # it gets one of its own here, removed after it.
  mkdir -p "$dir/lintian-tmp"
  TMPDIR=$dir/lintian-tmp lintian --pedantic --display-level '>=pedantic' \
    --fail-on error,warning,info,pedantic "$dir"/lunt_*.changes >"$dir/lintian.log" 2>&1 || {
    echo "FAIL: lintian (pedantic) reports:" >&2
    failures=$((failures + 1))
  }
  rm -rf "$dir/lintian-tmp"
  cat "$dir/lintian.log"
  dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$dir/files"
  for f in /usr/bin/lunt /usr/bin/lunt-tones /usr/libexec/lunt/lunt-tones-audio \
    /usr/share/applications/io.github.lunt.desktop \
    /usr/share/icons/hicolor/scalable/apps/io.github.lunt.svg \
    /usr/share/metainfo/io.github.lunt.metainfo.xml /usr/share/man/man1/lunt.1.gz \
    /usr/share/man/man1/lunt-tones.1.gz /usr/share/bash-completion/completions/lunt-tones \
    /usr/share/doc/lunt/copyright /usr/share/doc/lunt/changelog.gz \
    /usr/share/doc/lunt/README.md.gz /usr/share/doc/lunt/NEWS.md.gz; do
    grep -qx "$f" "$dir/files" || { echo "FAIL: the package lacks $f" >&2; failures=$((failures + 1)); }
  done
  depends=$(dpkg-deb -f "$deb" Depends)
  for lib in libasound2 libsndfile1 libqt6widgets6 libfftw3-single3; do
    [[ $depends == *"$lib"* ]] || { echo "FAIL: Depends lacks $lib: $depends" >&2; failures=$((failures + 1)); }
  done
  echo "package: Depends: $depends"
  [[ $failures == 0 ]]
}
