#!/usr/bin/env python3
"""Seeds for fuzz/style_record_fuzz: a tag selector byte, then a fill style
array and a line style array written from the record layouts.

    python3 tools/seeds/make_style_record_seeds.py fuzz/corpus/style_record
"""
import os
import struct
import sys

TAGS = [2, 22, 32, 83, 46, 84]


def u16(v):
    return struct.pack('<H', v & 0xFFFF)


def colour(tag, r, g, b, a=255):
    return bytes([r, g, b]) if tag in (2, 22) else bytes([r, g, b, a])


IDENTITY = b'\x00'  # no scale, no rotate, 0-bit translation


def gradient(tag, kind, header, records, focal=None):
    out = bytes([kind]) + IDENTITY + bytes([header])
    for ratio, rgba in records:
        out += bytes([ratio]) + colour(tag, *rgba)
    if focal is not None:
        out += struct.pack('<h', focal)
    return out


def seed(tag, body, exported=False):
    return bytes([TAGS.index(tag) | (0x80 if exported else 0)]) + body


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else 'fuzz/corpus/style_record'
    os.makedirs(out, exist_ok=True)
    two = [(0, (0, 0, 0, 255)), (255, (255, 255, 255, 128))]
    three = [(0, (255, 0, 0, 255)), (128, (0, 255, 0, 255)), (255, (0, 0, 255, 0))]
    seeds = {}
    fills = bytes([3]) + b'\x00' + colour(32, 1, 2, 3, 4) + gradient(32, 0x10, 0x12, two) + \
        gradient(32, 0x13, 0x03, three, -128)
    lines = bytes([1]) + u16(40) + colour(32, 9, 9, 9)
    seeds['shape3_gradients'] = seed(32, fills + lines)
    seeds['shape3_exported'] = seed(32, fills + lines, exported=True)
    lines4 = bytes([2]) + u16(60) + u16(0x0028) + u16(0x0180) + gradient(83, 0x12, 0xC2, two) + \
        u16(20) + u16(0x0030) + u16(0x0300) + colour(83, 5, 6, 7, 8)
    seeds['shape4_line_fills'] = seed(83, b'\x00' + lines4)
    bitmaps = b'\xff' + u16(2) + b'\x40' + u16(2) + IDENTITY + b'\x42' + u16(4) + IDENTITY + b'\x00'
    seeds['shape2_extended_bitmaps'] = seed(22, bitmaps)
    seeds['shape1_count_255'] = seed(2, b'\xff' + b'\x00' + colour(2, 1, 1, 1) + b'\x10' + IDENTITY + b'\x0f')
    seeds['morph_empty'] = seed(46, b'')
    seeds['short_gradient'] = seed(84, bytes([1]) + b'\x12' + IDENTITY + b'\x0f\x00')
    for name, data in seeds.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
