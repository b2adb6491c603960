#!/usr/bin/env python3
"""Seeds for fuzz/movie_image_tags_fuzz: option byte, then tags as a code
selector byte, a 16-bit body length and the body.

Usage: tools/seeds/make_movie_image_tag_seeds.py fuzz/corpus/movie_image_tags
"""
import os
import struct
import sys
import zlib

CODES = [6, 8, 10, 20, 21, 35, 36, 56, 57, 71, 1001, 1002, 1003, 1008, 1009]


def tag(code, body):
    return bytes([CODES.index(code)]) + struct.pack('<H', len(body)) + body


def lstr(s):
    return bytes([len(s)]) + s.encode()


def zstr(s):
    return s.encode() + b'\0'


def lossless(code, cid, fmt, w, h, raw, colours=None):
    head = struct.pack('<HBHH', cid, fmt, w, h)
    if fmt == 3:
        head += bytes([colours - 1])
    return tag(code, head + zlib.compress(raw))


seeds = {
    'lossless': bytes([6]) + lossless(20, 1, 3, 5, 2, bytes(range(9)) + bytes([0, 1, 2, 9, 1, 0, 0, 0] * 2), 3)
    + lossless(36, 2, 4, 3, 1, bytes([0x1F, 0x7C, 0xFF, 0x7F, 0, 0, 0, 0]))
    + lossless(36, 3, 5, 2, 2, bytes([128, 128, 64, 0, 0, 0, 0, 0, 255, 255, 0, 0, 10, 1, 2, 3])),
    'external': bytes([4]) + tag(1001, struct.pack('<HHHH', 4, 1, 8, 8) + lstr('hero') + lstr('img/h.tga'))
    + tag(1009, struct.pack('<IHHH', 0x90003, 1, 64, 64) + lstr('') + lstr('atlas.tga'))
    + tag(1008, struct.pack('<6H', 5, 3, 0, 0, 16, 16))
    + tag(1003, struct.pack('<HHH', 7, 1, 256) + lstr('../g.tga'))
    + tag(56, struct.pack('<H', 2) + struct.pack('<H', 4) + zstr('hero') + struct.pack('<H', 9) + zstr('none')),
    'imports': bytes([0]) + tag(57, zstr('lib.gmv') + struct.pack('<H', 1) + struct.pack('<H', 3) + zstr('a'))
    + tag(71, zstr('lib2.gmv') + b'\1\0' + struct.pack('<H', 0)),
    'font_texture': bytes([2]) + tag(10, struct.pack('<HB', 6, 3))
    + tag(1002, struct.pack('<IH', 0x60001, 1) + lstr('f.tga') + struct.pack('<HHBH', 64, 64, 2, 32)
          + struct.pack('<H', 1) + struct.pack('<6f', 0, 0, .5, .5, 0, 0)
          + struct.pack('<H', 2) + struct.pack('<HHHH', 6, 1, 2, 0) + struct.pack('<HH', 99, 0)),
    'jpeg_junk': bytes([3]) + tag(8, b'\xff\xd8\xff\xd9') + tag(6, b'\1\0\xff\xd8junk')
    + tag(35, struct.pack('<HI', 2, 4) + b'\xff\xd8\xff\xd9' + zlib.compress(b'\x80' * 4)),
}

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
