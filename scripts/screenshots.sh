#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the README's screenshots of the window, one per panel, in a real X server (Xvfb).
#   scripts/screenshots.sh [BUILD_DIR]   (needs: apt-get install -y --no-install-recommends xvfb xauth)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target lunt-window-screenshots
mkdir -p docs
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
  "$build/tests/lunt-window-screenshots" docs
ls docs/*.png
