#!/usr/bin/env python3
"""Writes the seed inputs of the movie tags fuzz target: a code selector, an
options byte and a tag body for the tags the movie's loaders read.
Run: python3 tools/seeds/make_movie_tags_seeds.py fuzz/corpus/movie_tags"""
import os
import sys

CODES = [0, 2, 4, 5, 6, 7, 8, 9, 10, 13, 20, 21, 22, 24, 26, 28, 32, 34, 35, 36, 39,
         43, 46, 48, 56, 57, 60, 62, 66, 69, 70, 71, 75, 77, 78, 83, 84, 1000, 1001, 1002, 1003,
         1004, 1005, 1008, 1009]

# A DefineShape body: id 5, bounds 0..2000 (nbits 12), one red fill, a square.
SHAPE = bytes([5, 0, 0x60, 0x00, 0x3e, 0x80, 0x00, 0xfa, 0x00, 1, 0x00, 255, 0, 0, 0, 0x10,
               0x15, 0x00, 0x00, 0x3b, 0xe8, 0x0f, 0x7d, 0x06, 0xd0, 0x60, 0x7d, 0x00, 0x00])

SEEDS = {
    "shape": (2, 0x50, SHAPE),
    "shape_preprocessed": (2, 0x51, SHAPE),
    "shape_in_sprite": (2, 0x52, SHAPE),
    "place2_v5_actions": (26, 0x20, bytes([0x86, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0])),
    "place2_v8": (26, 0x50, bytes([0x06, 2, 0, 1, 0, 0])),
    "place": (4, 0x50, bytes([1, 0, 1, 0, 0x00])),
    "remove": (5, 0x50, bytes([1, 0, 1, 0])),
    "background": (9, 0x50, bytes([1, 2, 3])),
    "scale9_sprite": (78, 0x50, bytes([1, 0, 0x50, 0x00, 0x64, 0x00, 0x19, 0x00])),
    "scale9_zero_width": (78, 0x50, bytes([1, 0, 0x00])),
    "metadata": (77, 0x50, b"<meta>text</meta>"),
    "file_attributes": (69, 0x50, bytes([0x19, 0, 0, 0])),
    "font2_exporter": (48, 0x5c, bytes([7, 0, 0, 0])),
    "font_info": (13, 0x50, bytes([3, 0, 1, 65, 0])),
    "font_info_unknown": (62, 0x50, bytes([8, 0, 1, 65, 0])),
    "label_in_sprite": (43, 0x52, b"inner\0"),
    "gradient_map": (1004, 0x50, bytes([1, 2])),
    "tab_index": (66, 0x50, bytes([1, 0, 2, 0])),
}

def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, (code, options, body) in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes([CODES.index(code), options]) + body)

main()
