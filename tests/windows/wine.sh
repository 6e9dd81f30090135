#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows program under Wine, in the prefix LUNT_WINEPREFIX, without Wine's debug output
# (or with the channels LUNT_WINEDEBUG names); with --server, the prefix's Wine server instead
# (e.g. -w to wait until it has ended, -k to end it).
#   wine.sh PROGRAM [ARGS...]
#   wine.sh --server [ARGS...]
set -euo pipefail
export WINEPREFIX=${LUNT_WINEPREFIX:?set LUNT_WINEPREFIX to the Wine prefix folder}
export WINEDEBUG=${LUNT_WINEDEBUG:--all}
# Wine's server makes a folder for its socket in the temporary folder once for the prefix, names
# it in the prefix and keeps it: beside the prefix, it goes when the prefix goes and no run of the
# tests leaves it in the temporary folder.
export TMPDIR=$WINEPREFIX.tmp
mkdir -p "$TMPDIR"
if [[ ${1:-} == --server ]]; then
  shift
  exec /usr/lib/wine/wineserver "$@"
fi
# Wine turns the command line into Windows text by the locale's character set: under the C
# locale a Cyrillic argument would reach the program as Latin-1 pieces of its UTF-8 bytes.
export LC_ALL=C.UTF-8
exec /usr/lib/wine/wine64 "$@"
