#!/usr/bin/env python3
"""Writes data/bootstrap/textures/default.dds: the texture drawn where none is bound.

    python3 tools/content/make_default_texture.py data/bootstrap/textures/default.dds

A 64 x 64 uncompressed image (blue, green, red, alpha bytes) of one opaque
colour, with its full mip chain, so that any sampling gives the same colour.
"""
import struct
import sys

COLOUR_BGRA = bytes([0x28, 0x78, 0xC8, 0xFF])  # red 200, green 120, blue 40


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "data/bootstrap/textures/default.dds"
    size, levels = 64, 7
    head = struct.pack("<4s7I", b"DDS ", 124, 0x1 | 0x2 | 0x4 | 0x1000 | 0x8 | 0x20000, size, size,
                       size * 4, 0, levels)
    head += b"\0" * 44
    head += struct.pack("<8I", 32, 0x40 | 0x1, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)
    head += struct.pack("<5I", 0x1000 | 0x400000 | 0x8, 0, 0, 0, 0)
    body = b"".join(COLOUR_BGRA * (s * s) for s in (size >> i for i in range(levels)))
    with open(out, "wb") as f:
        f.write(head + body)


if __name__ == "__main__":
    main()
