#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fetches Debian's source package of kissfft, the version of the installed libkissfft-dev, and
# unpacks it into DIR/kissfft-source (for the Windows build, which compiles it with MinGW).
# apt checks the download against the archive's signed index; dpkg-source checks the files
# against the .dsc. Uses a sources list of its own: the system's may have no deb-src lines.
#   scripts/kissfft_source.sh DIR
set -euo pipefail

dir=$(realpath -m "$1")
version=$(dpkg-query -W -f='${Version}' libkissfft-dev)
stamp=$dir/kissfft-source/.lunt-version
if [[ -f $stamp && $(cat "$stamp") == "$version" ]]; then
  exit 0
fi

work=$dir/kissfft-fetch
rm -rf "$work" "$dir/kissfft-source"
mkdir -p "$work/lists/partial" "$work/archives/partial" "$work/download"
cat >"$work/sources.list" <<LIST
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
LIST
apt_options=(-o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$work/lists" -o "Dir::Cache::Archives=$work/archives"
  -o Debug::NoLocking=1 -q)
# What the tools say is shown only when a step fails (dpkg-source warns that the uploader's key
# is not on this machine: the archive's signature, which apt checked, covers the .dsc).
log=$work/log
step() {
  "$@" >>"$log" 2>&1 || {
    cat "$log" >&2
    echo "kissfft_source.sh: failed: $*" >&2
    exit 1
  }
}
step apt-get "${apt_options[@]}" update
(cd "$work/download" && step apt-get "${apt_options[@]}" source --download-only "kissfft=$version")
dsc=$(find "$work/download" -maxdepth 1 -name 'kissfft_*.dsc' | head -n 1)
[[ -n $dsc ]] || { echo "kissfft_source.sh: no .dsc of kissfft $version was fetched" >&2; exit 1; }
step dpkg-source --require-strong-checksums -x "$dsc" "$dir/kissfft-source"
echo "$version" >"$stamp"
rm -rf "$work"
