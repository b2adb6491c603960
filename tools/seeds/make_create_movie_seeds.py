#!/usr/bin/env python3
"""Writes the seed inputs of the create-movie fuzz target: an options byte
(flag set, load through an importer) and a movie file: libraries without a
ShowFrame, movies without frames, lying frame counts and lengths, a tag
claiming 2 GiB, cut and garbled compressed bodies, imports.
Run: python3 tools/seeds/make_create_movie_seeds.py fuzz/corpus/create_movie"""
import os
import struct
import sys
import zlib


def tag(code, body=b"", long_form=False, length=None):
    n = len(body) if length is None else length
    if n < 63 and not long_form:
        return struct.pack("<H", (code << 6) | n) + body
    return struct.pack("<HI", (code << 6) | 0x3F, n) + body


# DefineShape id 5: bounds 0..2000, one red fill, a square.
SHAPE = bytes([5, 0, 0x60, 0x00, 0x3e, 0x80, 0x00, 0xfa, 0x00, 1, 0x00, 255, 0, 0, 0, 0x10,
               0x15, 0x00, 0x00, 0x3b, 0xe8, 0x0f, 0x7d, 0x06, 0xd0, 0x60, 0x7d, 0x00, 0x00])


def lossless(id_):
    packed = zlib.compress(b"\xff" * 16)
    return struct.pack("<HBHH", id_, 5, 2, 2) + packed


def export(pairs):
    body = struct.pack("<H", len(pairs))
    for i, name in pairs:
        body += struct.pack("<H", i) + name.encode() + b"\0"
    return tag(56, body)


def import_(url, pairs):
    body = url.encode() + b"\0" + struct.pack("<H", len(pairs))
    for i, name in pairs:
        body += struct.pack("<H", i) + name.encode() + b"\0"
    return tag(57, body)


def movie(tags, frames=1, compressed=False, length=None):
    body = bytes([0x00]) + struct.pack("<HH", 0x1800, frames)  # empty rectangle, 24 fps
    body += tag(1000, struct.pack("<HIH", 0x400, 0, 1) + b"\0\0", long_form=True)
    body += tags
    total = 8 + len(body) if length is None else length
    head = (b"CMV" if compressed else b"GMV") + bytes([8]) + struct.pack("<I", total & 0xFFFFFFFF)
    return head + (zlib.compress(body) if compressed else body)


SHOW = tag(1)
END = tag(0)
LIBRARY = tag(2, SHAPE) + tag(36, lossless(6)) + export([(5, "a"), (6, "pixels")]) + END
THREE = b"".join(tag(2, SHAPE) + tag(36, lossless(10 + i)) + SHOW for i in range(3)) + export([(5, "a")]) + END

SEEDS = {
    "library": (1, movie(LIBRARY)),
    "library_game_flags": (0, movie(LIBRARY, compressed=True)),
    "library_imported": (5, movie(LIBRARY)),
    "header_and_end": (1, movie(END)),
    "frame_count_0": (0, movie(END, frames=0)),
    "frame_count_0_with_frame": (1, movie(SHOW + END, frames=0)),
    "three_frames_compressed": (2, movie(THREE, frames=3, compressed=True)),
    "three_frames_cut": (0, movie(THREE, frames=3, compressed=True)[:60]),
    "declares_9_holds_1": (3, movie(tag(2, SHAPE) + export([(5, "a")]) + SHOW + END, frames=9)),
    "declares_9_imported": (4, movie(tag(2, SHAPE) + export([(5, "a")]) + SHOW + END, frames=9)),
    "length_short": (1, movie(THREE, frames=3, length=40)),
    "length_short_compressed": (0, movie(THREE, frames=3, compressed=True, length=40)),
    "tag_claims_2gib": (1, movie(SHOW + tag(2, SHAPE[:4], long_form=True, length=0x7FFFFFFF))),
    "garbage_zlib": (0, movie(END, compressed=True)[:10] + bytes(range(7, 250, 3))),
    "imports_missing": (1, movie(import_("missing.gmv", [(1, "a")]) + SHOW + END)),
    "imports_itself": (1, movie(import_("input.gmv", [(1, "a")]) + SHOW + END)),
    "imports_main": (5, movie(import_("main.gmv", [(1, "a")]) + SHOW + END)),
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, (options, data) in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes([options]) + data)


main()
