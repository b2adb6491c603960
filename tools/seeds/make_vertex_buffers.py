#!/usr/bin/env python3
"""Writes level vertex-buffer files: the test fixtures and the fuzz corpus.

    python3 tools/seeds/make_vertex_buffers.py tests/fixtures/vertex_buffers fuzz/corpus/vertex_buffers

Each entry: u32 tile id, i32 tile vertex count T, 16*T bytes (x, y, u, v
floats), i32 depth vertex count D, 16*D bytes. The file may start with "VBS",
a zero byte and a u16 version; otherwise the u32 entry count comes first.
"""
import os
import struct
import sys


def vertices(count, seed):
    out = b""
    for i in range(count):
        out += struct.pack("<4f", seed + i, seed - i, (i % 2) * 1.0, (i % 3) * 0.5)
    return out


def entry(tile_id, tiles, depths, seed=0):
    return (struct.pack("<Ii", tile_id, tiles) + vertices(tiles, seed) + struct.pack("<i", depths) +
            vertices(depths, seed + 100))


def file(entries, tagged):
    body = struct.pack("<I", len(entries)) + b"".join(entries)
    return (b"VBS\0" + struct.pack("<H", 7) + body) if tagged else body


ENTRIES = [entry(11, 3, 6, 1), entry(22, 6, 0, 2), entry(33, 3, 3, 3)]

FILES = {
    "tagged.vb": file(ENTRIES, True),
    "untagged.vb": file(ENTRIES, False),
    # The second entry of id 11 replaces the first.
    "repeated.vb": file([entry(11, 3, 3, 1), entry(11, 6, 0, 9)], True),
    # Count 3: two complete entries, then a tile count running past the end.
    "cut_short.vb": file(ENTRIES[:2] + [struct.pack("<Ii", 44, 1000) + vertices(2, 0)], True),
    # Count 2: one good entry, then a negative depth count.
    "negative.vb": file([ENTRIES[0], struct.pack("<Ii", 55, 0) + struct.pack("<i", -3)], False),
    # "VBS" followed by a non-zero byte is no tag: the count starts at 0.
    "fake_tag.vb": b"VBS\x01" + b"\0" * 8,
}


def main():
    for folder in sys.argv[1:] or ["."]:
        os.makedirs(folder, exist_ok=True)
        for name, data in FILES.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
