#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Wine prefix LUNT_WINEPREFIX afresh, with PulseAudio as its only audio driver.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "${LUNT_WINEPREFIX:?}"
"$here/wine.sh" wineboot --init
"$here/wine.sh" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f >/dev/null
WINEPREFIX=$LUNT_WINEPREFIX /usr/lib/wine/wineserver -w
