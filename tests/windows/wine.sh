#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows program under Wine, in the prefix LUNT_WINEPREFIX, without Wine's debug output
# (or with the channels LUNT_WINEDEBUG names).
#   wine.sh PROGRAM [ARGS...]
set -euo pipefail
export WINEPREFIX=${LUNT_WINEPREFIX:?set LUNT_WINEPREFIX to the Wine prefix folder}
export WINEDEBUG=${LUNT_WINEDEBUG:--all}
# Wine turns the command line into Windows text by the locale's character set: under the C
# locale a Cyrillic argument would reach the program as Latin-1 pieces of its UTF-8 bytes.
export LC_ALL=C.UTF-8
exec /usr/lib/wine/wine64 "$@"
