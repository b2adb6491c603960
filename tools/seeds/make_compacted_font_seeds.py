#!/usr/bin/env python3
"""Writes seeds for fuzz/compacted_font_fuzz: each file is the body of a
DefineCompactedFont tag after the font id, one or more compacted font blocks.
Usage: make_compacted_font_seeds.py <folder>"""
import os
import struct
import sys


def u30(v):
    if v <= 0x3F:
        return bytes([v << 2])
    if v <= 0x3FFF:
        return bytes([((v << 2) | 1) & 0xFF, v >> 6])
    if v <= 0x3FFFFF:
        return bytes([((v << 2) | 2) & 0xFF, (v >> 6) & 0xFF, v >> 14])
    return bytes([((v << 2) | 3) & 0xFF, (v >> 6) & 0xFF, (v >> 14) & 0xFF, v >> 22])


def s15(v):
    if -64 <= v <= 63:
        return bytes([(v * 2) & 0xFF])
    return bytes([(v * 2 + 1) & 0xFF, (v >> 7) & 0xFF])


def u15(v):
    return bytes([v << 1]) if v <= 127 else bytes([((v << 1) | 1) & 0xFF, v >> 7])


def edge(code, bits, values):
    acc, shift = code, 4
    for v in values:
        acc |= (v & ((1 << bits) - 1)) << shift
        shift += bits
    size = (shift + 7) // 8
    return acc.to_bytes(size, "little")


def hline(dx):
    return edge(0, 12, [dx])


def vline(dy):
    return edge(2, 12, [dy])


def line(dx, dy):
    return edge(4, 6, [dx, dy])


def quad(cdx, cdy, adx, ady):
    return edge(10, 9, [cdx, cdy, adx, ady])


EMPTY = s15(16383) + s15(16383) + s15(-16383) + s15(-16383) + u15(0)


def block(name, nominal, records, glyphs, kerning=(), base=0, flags=0x2000, metrics=(800, 200, 0)):
    """records: bytes of the glyph records; glyphs: (code, advance, offset into
    records); kerning: (first, second, adjustment)."""
    out = name.encode() + b"\0"
    path = base + len(out) + 18
    out += struct.pack("<HHhhhII", flags, nominal, *metrics, len(glyphs), len(records))
    out += records
    for code, advance, offset in glyphs:
        out += struct.pack("<HhI", code, advance, path + offset)
    out += u30(len(kerning))
    for a, b, adj in sorted(kerning):
        out += struct.pack("<HHh", a, b, adj)
    return out


def square(x, y, s):
    """A square contour record: start, count, edges. Answers (bytes, offset of
    the count within them)."""
    head = s15(x) + s15(y)
    return head + u30(3 * 2) + hline(s) + vline(s) + hline(-s), len(head)


def seeds():
    out = {}
    # One square glyph, a space, and a glyph sharing the square's edges.
    box = s15(0) + s15(0) + s15(100) + s15(100) + u15(1)
    sq, at = square(0, 0, 100)
    rec1 = box + sq
    count_pos = len(rec1) - len(sq) + at
    shared = s15(0) + s15(0) + s15(100) + s15(100) + u15(1) + s15(50) + s15(0)
    records = rec1 + EMPTY
    shared_at = len(records)

    def with_ref(base):
        return records + shared + u30((base + len("Made") + 1 + 18 + count_pos) * 2 + 1)

    recs = with_ref(0)
    glyphs = [(32, 50, len(rec1)), (65, 120, 0), (66, 120, shared_at)]
    out["three_glyphs"] = block("Made", 256, recs, glyphs, [(65, 66, -4), (66, 65, 3)])
    # A curved glyph with every line form.
    curve = (s15(-20) + s15(-80) + s15(90) + s15(10) + u15(1) + s15(0) + s15(0) + u30(5 * 2) +
             quad(40, -80, 40, 80) + line(10, 10) + vline(-5) + hline(-2000) + edge(7, 18, [70000, -3]))
    out["curves"] = block("Curve", 1024, curve, [(0x4E00, 900, 0)])
    # Two fonts, the second sharing the first one's contour.
    first = block("A", 512, rec1, [(65, 300, 0)])
    second_records = shared + u30((len("A") + 1 + 18 + count_pos) * 2 + 1)
    out["two_fonts"] = first + block("B", 512, second_records, [(65, 300, 0)], base=len(first))
    zero = bytearray(out["three_glyphs"])
    zero[len("Made") + 1 + 2:len("Made") + 1 + 4] = b"\0\0"
    out["nominal_zero"] = bytes(zero)
    out["short"] = b"ab\0\1\2\3"
    out["cut_table"] = out["three_glyphs"][:-9]
    out["forward_reference"] = block("F", 256, records + shared + u30(4000 * 2 + 1), glyphs[:1] + [(66, 1, shared_at)])
    many = bytearray(out["curves"])
    many[len("Curve") + 1 + 10:len("Curve") + 1 + 14] = struct.pack("<I", 0x7FFFFFFF)
    out["huge_glyph_count"] = bytes(many)
    out["unsorted_codes"] = block("U", 256, rec1 + EMPTY, [(90, 1, 0), (65, 2, len(rec1)), (70, 3, 0)])
    return out


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds().items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
