#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Compares a screenshot of the window at a screen scale (an X window dump) with the golden image
of the Linux window at 100 %, as the Linux window shows at that scale.

  window_at_scale.py SCREENSHOT.xwd GOLDEN.png TEXT_BOXES NAME DPI

At 192 DPI (200 %) the Linux window is its golden image with every pixel made 2 x 2 wherever
there is no text (the Linux suite checks that at QT_SCALE_FACTOR=2): the screenshot must equal
that exactly outside the text boxes, and its text must be drawn at the screen's resolution (not
enlarged: 2 x 2 blocks of more than one colour in the text boxes). The same comparison of the
golden image stretched smoothly, as Windows shows a window that is not DPI-aware, must fail, or
the comparison could not tell the two apart.

At 144 DPI (150 %) a look is composed at 200 % and reduced smoothly; the two hosts reduce with
filters of their own, so pixels are compared exactly only inside areas of one colour (where
every filter gives that colour), away from edges and text: that shows every control at its
scaled place in its colours, and the window's size shows the scale."""
import math
import sys

from window_pixels import read_png, read_xwd, text_boxes

# A pixel at 150 % is compared where the golden image is of one colour within this many layout
# pixels of the pixel's source: edges may fall half a screen pixel either way (each control's
# edges are rounded to whole screen pixels), and the reduction shades one pixel each side.
UNIFORM_REACH = 1
# Text boxes grow by this many layout pixels at 150 %: the reduction carries a glyph's edge
# one screen pixel out of its box.
TEXT_MARGIN = 1
# At 150 % most of the window lies near an edge or a text; the areas of one colour still cover
# more than this share of it, every panel and button face among them.
MIN_COMPARED_SHARE = 0.3


def scaled(v, dpi):
    return math.floor(v * dpi / 96 + 0.5)  # half up, as the window's edges are rounded


def outside(boxes, x, y, margin=0):
    return not any(l - margin <= x < l + w + margin and t - margin <= y < t + h + margin
                   for l, t, w, h in boxes)


def differing_at_double(shot, golden, boxes):
    return sum(1 for y in range(len(shot)) for x in range(len(shot[0]))
               if outside(boxes, x // 2, y // 2) and shot[y][x] != golden[y // 2][x // 2])


def stretched(golden, width, height):
    """The golden image stretched bilinearly to width x height, as the system stretches a window
    that is not DPI-aware."""
    gw, gh = len(golden[0]), len(golden)
    out = []
    for y in range(height):
        fy = min(max((y + 0.5) * gh / height - 0.5, 0), gh - 1)
        y0, ty = int(fy), fy - int(fy)
        y1 = min(y0 + 1, gh - 1)
        row = []
        for x in range(width):
            fx = min(max((x + 0.5) * gw / width - 0.5, 0), gw - 1)
            x0, tx = int(fx), fx - int(fx)
            x1 = min(x0 + 1, gw - 1)
            row.append(tuple(round((golden[y0][x0][c] * (1 - tx) + golden[y0][x1][c] * tx) * (1 - ty) +
                                   (golden[y1][x0][c] * (1 - tx) + golden[y1][x1][c] * tx) * ty)
                             for c in range(3)))
        out.append(row)
    return out


def mixed_blocks(shot, boxes):
    count = 0
    for l, t, w, h in boxes:
        for y in range(t, t + h):
            for x in range(l, l + w):
                block = {shot[2 * y + j][2 * x + i] for j in (0, 1) for i in (0, 1)}
                count += len(block) > 1
    return count


def uniform(golden, x, y):
    gw, gh = len(golden[0]), len(golden)
    colours = {golden[min(max(y + j, 0), gh - 1)][min(max(x + i, 0), gw - 1)]
               for j in range(-UNIFORM_REACH, UNIFORM_REACH + 1)
               for i in range(-UNIFORM_REACH, UNIFORM_REACH + 1)}
    return len(colours) == 1


def main():
    shot_path, golden_path, boxes_path, name, dpi = sys.argv[1:6]
    dpi = int(dpi)
    width, height, shot = read_xwd(shot_path)
    gw, gh, golden = read_png(golden_path)
    boxes = text_boxes(boxes_path, name)
    wanted = (scaled(gw, dpi), scaled(gh, dpi))
    if (width, height) != wanted:
        sys.exit('%s at %d DPI: %dx%d, not %dx%d' % (name, dpi, width, height, *wanted))
    if dpi == 192:
        differing = differing_at_double(shot, golden, boxes)
        mixed = mixed_blocks(shot, boxes)
        blurred = differing_at_double(stretched(golden, width, height), golden, boxes)
        print('  %s at 200 %%: %d pixels differ outside the text; %d mixed 2x2 blocks in the text; '
              'a stretched window would differ in %d' % (name, differing, mixed, blurred))
        return 0 if differing == 0 and mixed > 0 and blurred > 0 else 1
    compared = differing = 0
    for y in range(height):
        sy = min(int((y + 0.5) * 96 / dpi), gh - 1)
        for x in range(width):
            sx = min(int((x + 0.5) * 96 / dpi), gw - 1)
            if not outside(boxes, sx, sy, TEXT_MARGIN) or not uniform(golden, sx, sy):
                continue
            compared += 1
            differing += shot[y][x] != golden[sy][sx]
    print('  %s at %d DPI: %d of %d pixels in areas of one colour differ' %
          (name, dpi, differing, compared))
    return 0 if differing == 0 and compared > MIN_COMPARED_SHARE * width * height else 1


if __name__ == '__main__':
    sys.exit(main())
