#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows program under Wine, in the prefix LUNT_WINEPREFIX, without Wine's debug output
# (or with the channels LUNT_WINEDEBUG names).
#   wine.sh PROGRAM [ARGS...]
set -euo pipefail
export WINEPREFIX=${LUNT_WINEPREFIX:?set LUNT_WINEPREFIX to the Wine prefix folder}
export WINEDEBUG=${LUNT_WINEDEBUG:--all}
exec /usr/lib/wine/wine64 "$@"
