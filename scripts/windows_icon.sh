#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes data/lunt.ico, the Windows program's icon, from data/io.github.lunt.svg: PNG images of
# 16, 24, 32, 48 and 256 pixels (rsvg-convert, from librsvg2-bin) in one ICO file. Run after a
# change of the icon and commit the result.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sizes=(16 24 32 48 256)
for s in "${sizes[@]}"; do
  rsvg-convert -w "$s" -h "$s" data/io.github.lunt.svg -o "$work/$s.png"
done
python3 - "$work" data/lunt.ico "${sizes[@]}" <<'PY'
import struct, sys
work, out, sizes = sys.argv[1], sys.argv[2], [int(s) for s in sys.argv[3:]]
images = [open(f"{work}/{s}.png", "rb").read() for s in sizes]
header = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
entries = b""
for s, data in zip(sizes, images):
    entries += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
open(out, "wb").write(header + entries + b"".join(images))
PY
echo "made data/lunt.ico"
