#!/usr/bin/env python3
"""Writes the seed inputs of the sprite tags fuzz target: an options byte, a
declared frame count and either one display-list tag body (options bits 2-4
pick the code) or a whole sprite tag stream (options bit 1).
Run: python3 tools/seeds/make_sprite_tags_seeds.py fuzz/corpus/sprite_tags"""
import os
import struct
import sys

CODES = [4, 26, 70, 5, 28, 9, 43, 1]


def tag(code, body):
    if len(body) < 63:
        return struct.pack("<H", (code << 6) | len(body)) + body
    return struct.pack("<HI", (code << 6) | 63, len(body)) + body


def one(code, body, frames=1, v5=False):
    return bytes([(CODES.index(code) << 2) | (1 if v5 else 0), frames]) + body


def stream(tags, frames, v5=False):
    return bytes([2 | (1 if v5 else 0), frames]) + tags


# Matrix with 7-bit translations 40 and -8.
MATRIX = bytes([0x0E, 0xA3, 0xC0])


def clip_actions(events, wide=True):
    fmt = "<I" if wide else "<H"
    out = struct.pack("<H", 0)
    union = 0
    for flags, _key, _actions in events:
        union |= flags
    out += struct.pack(fmt, union)
    for flags, key, actions in events:
        keyed = flags & 0x20000
        out += struct.pack(fmt, flags) + struct.pack("<I", len(actions) + (1 if keyed else 0))
        if keyed:
            out += bytes([key])
        out += actions
    return out + struct.pack(fmt, 0)


def place2(flags, depth, rest):
    return bytes([flags]) + struct.pack("<H", depth) + rest


SEEDS = {
    "place_object": one(4, struct.pack("<HH", 3, 1) + MATRIX + bytes([0x80, 0x00])),
    "place2_add": one(26, place2(0x06, 2, struct.pack("<H", 5) + MATRIX)),
    "place2_named_events": one(26, place2(0xA7, 3, struct.pack("<H", 7) + MATRIX + b"ab\0" +
                                         clip_actions([(0x20000, 0x41, b"\x07\x00"), (0x4, 0, b"\x00")]))),
    "place2_events_v5": one(26, place2(0x80, 1, clip_actions([(0x4, 0, b"\x00")], wide=False)), v5=True),
    "place2_key_size_zero": one(26, place2(0x80, 1, struct.pack("<HIII", 0, 0x20000, 0x20000, 0) + b"\x41")),
    "place3_filters_blend": one(70, bytes([0x02, 0x0F]) + struct.pack("<H", 6) + b"pkg.C\0" +
                                struct.pack("<H", 8) + bytes([1, 1]) + bytes(8) + bytes([1, 0, 1])),
    "remove": one(5, struct.pack("<HH", 7, 4)),
    "remove2": one(28, struct.pack("<H", 4)),
    "background": one(9, bytes([10, 20, 30])),
    "timeline": stream(
        tag(26, place2(0x06, 1, struct.pack("<H", 5) + MATRIX)) + tag(43, b"_over\0") + tag(1, b"") +
        tag(26, place2(0x05, 1, MATRIX)) + tag(1, b"") +
        tag(26, place2(0xA6, 2, struct.pack("<H", 6) + MATRIX + clip_actions([(0x4, 0, b"\x00")]))) +
        tag(28, struct.pack("<H", 1)) + tag(1, b"") + tag(5, struct.pack("<HH", 6, 2)) + tag(1, b"") +
        tag(0, b"") + tag(1, b""), 3),
    "nested_sprite": stream(tag(39, struct.pack("<HH", 2, 1) + tag(1, b"") + tag(0, b"")) + tag(1, b""), 1),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/sprite_tags"
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
