#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Wine prefix LUNT_WINEPREFIX afresh, with PulseAudio as its only audio driver and the
# system colours of a stock Windows.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# A Wine server of the prefix outlives its last program by a few seconds: one left from an earlier
# run would hold the folder being made anew.
if [[ -d ${LUNT_WINEPREFIX:?} ]]; then
  "$here/wine.sh" --server -k 2>/dev/null || true
  "$here/wine.sh" --server -w 2>/dev/null || true
fi
rm -rf "${LUNT_WINEPREFIX:?}" "${LUNT_WINEPREFIX:?}.tmp"
"$here/wine.sh" wineboot --init
"$here/wine.sh" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f >/dev/null
# The system colours the window draws with, as a stock Windows 10 has them (Wine's own scheme
# has a lighter button shadow): the window then shows the pixels of the Linux window.
for colour in "ButtonFace 240 240 240" "ButtonShadow 160 160 160" "ButtonHilight 255 255 255" \
  "WindowText 0 0 0"; do
  read -r name rgb <<<"$colour"
  "$here/wine.sh" reg add 'HKCU\Control Panel\Colors' /v "$name" /d "$rgb" /f >/dev/null
done
"$here/wine.sh" --server -w
