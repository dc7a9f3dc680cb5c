#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the page's maskable icons: the program's icon, as make_icons draws it, in the middle of a
square of the icon's blue, wholly inside the circle of 80 % that a launcher's mask always keeps.

    make_icons FOLDER icon 108 288 && web/make_maskable_icons.py FOLDER web/icons
"""

import os
import struct
import sys
import zlib

BLUE = bytes((0, 0, 170))
SIZES = {192: 108, 512: 288}  # the icon's size: the drawing's, a side below 80 % / sqrt(2)


def read_png(path):
    """The RGB rows of an 8-bit RGB PNG."""
    with open(path, 'rb') as file:
        data = file.read()
    position, width, height, packed = 8, 0, 0, b''
    while position < len(data):
        length, kind = struct.unpack('>I4s', data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            assert (depth, colour) == (8, 2), 'an 8-bit RGB picture'
        elif kind == b'IDAT':
            packed += body
        position += 12 + length
    raw = zlib.decompress(packed)
    stride = width * 3
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = row[x - 3] if x >= 3 else 0
            up = previous[x]
            corner = previous[x - 3] if x >= 3 else 0
            if kind == 1:
                row[x] = (row[x] + left) & 255
            elif kind == 2:
                row[x] = (row[x] + up) & 255
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 255
            elif kind == 4:
                estimate = left + up - corner
                near = min((abs(estimate - left), 0, left), (abs(estimate - up), 1, up),
                           (abs(estimate - corner), 2, corner))[2]
                row[x] = (row[x] + near) & 255
        rows.append(bytes(row))
        previous = row
    return width, height, rows


def write_png(path, size, rows):
    def chunk(kind, body):
        return (struct.pack('>I', len(body)) + kind + body +
                struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff))
    raw = b''.join(b'\0' + row for row in rows)
    with open(path, 'wb') as file:
        file.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 2,
                                                                       0, 0, 0)) +
                   chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main(drawn, out):
    for size, inner in SIZES.items():
        width, height, drawing = read_png(os.path.join(drawn, f'{inner}x{inner}', 'apps',
                                                       'icon.png'))
        assert (width, height) == (inner, inner)
        margin = (size - inner) // 2
        rows = [BLUE * size for _ in range(size)]
        for y, row in enumerate(drawing):
            rows[margin + y] = BLUE * margin + row + BLUE * (size - margin - inner)
        write_png(os.path.join(out, f'maskable-{size}.png'), size, rows)


if __name__ == '__main__':
    main(*sys.argv[1:])
