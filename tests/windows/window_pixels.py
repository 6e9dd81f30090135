#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Compares a screenshot of the window (an X window dump, from xwd) with a golden image of the
Linux window (PNG) outside the boxes of its texts, as tests/golden/text-boxes.txt lists them.

  window_pixels.py SCREENSHOT.xwd GOLDEN.png TEXT_BOXES NAME [X,Y] [DIFF.png]

With X,Y the golden image is compared with the part of the screenshot whose top-left corner is
there (a button of the window against the golden button). Exits 0 when every pixel outside the
text boxes is the same; otherwise prints how many differ and where the first ones are, and
writes the differing pixels in red over the screenshot."""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, 'rb').read()
    fields = struct.unpack('>25I', data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    bits_per_pixel, bytes_per_line, colours = fields[11], fields[12], fields[19]
    if bits_per_pixel != 32:
        sys.exit('%s: %d bits per pixel, not 32' % (path, bits_per_pixel))
    start = header_size + colours * 12
    rows = []
    for y in range(height):
        row = data[start + y * bytes_per_line:start + y * bytes_per_line + width * 4]
        rows.append([(row[4 * x + 2], row[4 * x + 1], row[4 * x]) for x in range(width)])
    return width, height, rows


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def read_png(path):
    data = open(path, 'rb').read()
    at, idat = 8, b''
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour_type, _, _, interlace = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    channels = {2: 3, 6: 4}.get(colour_type)
    if depth != 8 or channels is None or interlace:
        sys.exit('%s: only 8-bit RGB or RGBA PNG without interlace' % path)
    raw, stride = zlib.decompress(idat), width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            line[i] = (line[i] + (0, left, up, (left + up) // 2, paeth(left, up, corner))[kind]) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def write_png(path, width, height, rows):
    raw = b''.join(b'\0' + bytes(c for p in row for c in p) for row in rows)

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))

    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' +
                           chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
                           chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def text_boxes(path, name):
    for line in open(path, encoding='utf-8'):
        fields = line.split()
        if fields and fields[0] == name:
            boxes = []
            for box in fields[1:]:
                left, top, size = box.split(',')
                width, height = size.split('x')
                boxes.append((int(left), int(top), int(width), int(height)))
            return boxes
    sys.exit('%s: no boxes for %s' % (path, name))


def main():
    shot_path, golden_path, boxes_path, name = sys.argv[1:5]
    rest = sys.argv[5:]
    shot_width, shot_height, shot = read_xwd(shot_path)
    width, height, golden = read_png(golden_path)
    left = top = 0
    if rest and ',' in rest[0]:
        left, top = (int(v) for v in rest.pop(0).split(','))
    shot = [row[left:left + width] for row in shot[top:top + height]]
    if (len(shot[0]) if shot else 0, len(shot)) != (width, height):
        sys.exit('the screenshot is %dx%d, too small for the golden image %dx%d at %d,%d' %
                 (shot_width, shot_height, width, height, left, top))
    boxes = text_boxes(boxes_path, name)

    def in_text(x, y):
        return any(l <= x < l + w and t <= y < t + h for l, t, w, h in boxes)

    differing = [(x, y) for y in range(height) for x in range(width)
                 if shot[y][x] != golden[y][x] and not in_text(x, y)]
    if not differing:
        return 0
    print('%s: %d pixels differ outside the text boxes, first at %s' %
          (name, len(differing), ', '.join('(%d,%d) %s not %s' % (x, y, shot[y][x], golden[y][x])
                                           for x, y in differing[:5])))
    if rest:
        for x, y in differing:
            shot[y][x] = (255, 0, 0)
        write_png(rest[0], width, height, shot)
    return 1


if __name__ == '__main__':
    sys.exit(main())
