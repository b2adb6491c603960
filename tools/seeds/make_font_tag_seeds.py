#!/usr/bin/env python3
"""Writes seeds for fuzz/font_tag_fuzz: byte 0 picks the tags (bits 0-1 the
font tag 10/48/75, bit 2 DefineFontInfo2, bit 3 an information tag follows),
bytes 1-2 the font body length, then the font body and the information body
(neither with the font id). Usage: make_font_tag_seeds.py <folder>"""
import os
import struct
import sys


class Bits:
    def __init__(self):
        self.out, self.acc, self.n = bytearray(), 0, 0

    def ub(self, bits, v):
        for i in range(bits - 1, -1, -1):
            self.acc = (self.acc << 1) | ((v >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                self.acc, self.n = 0, 0

    def sb(self, bits, v):
        self.ub(bits, v & ((1 << bits) - 1))

    def take(self):
        if self.n:
            self.ub(8 - self.n, 0)
        return bytes(self.out)


def square(x, y, s):
    """A glyph outline: one fill bit, no line bits, a move, four lines."""
    b = Bits()
    b.ub(4, 1)
    b.ub(4, 0)
    b.ub(1, 0)
    b.ub(5, 0b00101)  # a style change: fill style 1 and a move
    b.ub(5, 16)
    b.sb(16, x)
    b.sb(16, y)
    b.ub(1, 1)  # fill style 1
    for dx, dy in ((s, 0), (0, s), (-s, 0), (0, -s)):
        b.ub(1, 1)
        b.ub(1, 1)
        b.ub(4, 14)  # 16-bit deltas
        if dx:
            b.ub(1, 0)
            b.ub(1, 0)
            b.sb(16, dx)
        else:
            b.ub(1, 0)
            b.ub(1, 1)
            b.sb(16, dy)
    b.ub(6, 0)
    return b.take()


def font1(glyphs):
    table = []
    at = 2 * len(glyphs)
    for g in glyphs:
        table.append(at)
        at += len(g)
    return b"".join(struct.pack("<H", o) for o in table) + b"".join(glyphs)


def font2(glyphs, codes, layout=True, wide=False, name=b"Sans", stripped=False, kerning=()):
    flags = (0x80 if layout else 0) | (0x08 if wide else 0) | (0x04 if wide else 0)
    out = bytes([flags, 0, len(name)]) + name + struct.pack("<H", len(codes))
    fmt = "<I" if wide else "<H"
    size = 4 if wide else 2
    offsets, at = [], (len(glyphs) + 1) * size
    for g in glyphs:
        offsets.append(at)
        at += len(g)
    if stripped:
        out += struct.pack(fmt, 0) + struct.pack(fmt, 2 * size)
    else:
        out += b"".join(struct.pack(fmt, o) for o in offsets) + struct.pack(fmt, at) + b"".join(glyphs)
    out += b"".join(struct.pack("<H" if wide else "<B", c) for c in codes)
    if layout:
        out += struct.pack("<hhh", 900, 200, 0)
        out += b"".join(struct.pack("<H", 500) for _ in codes)
        out += b"\x00" * len(codes)  # empty rectangles
        out += struct.pack("<H", len(kerning))
        for a, b, k in kerning:
            out += struct.pack("<HHh" if wide else "<BBh", a, b, k)
    return out


def info(name, flags, codes, wide):
    return bytes([len(name)]) + name + bytes([flags]) + b"".join(
        struct.pack("<H" if wide else "<B", c) for c in codes)


def seed(selector, body, info_body=b""):
    return bytes([selector]) + struct.pack("<H", len(body)) + body + info_body


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    sq = square(0, -700, 500)
    seeds = {
        "font1_two_glyphs_info": seed(0 | 8, font1([sq, sq]), info(b"Mono", 0x05, [0x41, 0x42], True)),
        "font1_offset_zero_info2": seed(0 | 8 | 4, struct.pack("<HH", 4, 0) + sq + sq,
                                        info(b"Jp", 0x10, [0x20, 0x21], False) + b"\x00"),
        "font1_offsets_fall": seed(0, struct.pack("<HH", 4, 2) + sq),
        "font2_layout_kerning": seed(1, font2([sq, sq], [0x41, 0x42], kerning=[(0x41, 0x42, -40)])),
        "font2_wide": seed(1, font2([sq, sq, sq], [0x4E00, 0x41, 0x42], wide=True, kerning=[(0x41, 0x42, 7)])),
        "font2_stripped": seed(1, font2([], [0x61, 0x62, 0x63], stripped=True)),
        "font2_short_kerning": seed(1, font2([sq], [0x41], kerning=[(0x41, 0x41, 3)])[:-2]),
        "font3_layout": seed(2, font2([square(0, -14000, 10000)], [0x48], name=b"")),
        "font3_no_glyphs": seed(2, font2([], [], layout=True)),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
