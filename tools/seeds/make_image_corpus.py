#!/usr/bin/env python3
"""Writes the seed inputs of the DDS, TGA and PNG reader fuzz targets (fuzz/corpus/gimage_*).
JPEG seeds come from tools/seeds/make_jpeg_seeds.cpp, which needs libjpeg.
Usage: tools/seeds/make_image_corpus.py [fuzz-corpus-dir]   (default: fuzz/corpus)"""
import os
import struct
import sys
import zlib

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "fuzz", "corpus")


def put(kind, name, data):
    folder = os.path.join(root, "gimage_" + kind)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def dds(flags, height, width, pitch, mips, pf_flags, fourcc, bits, masks, data):
    head = b"DDS " + struct.pack("<7I", 124, flags, height, width, pitch, 0, mips) + b"\0" * 44
    head += struct.pack("<2I4s5I", 32, pf_flags, fourcc, bits, *masks) + b"\0" * 20
    assert len(head) == 128
    return head + data


put("dds", "rgba_4x2", dds(0x1007, 2, 4, 0, 0, 0x41, b"\0\0\0\0", 32,
                           (0xFF0000, 0xFF00, 0xFF, 0xFF000000), bytes(range(32))))
put("dds", "rgb_pitch_3x2", dds(0x100F, 2, 3, 12, 0, 0x40, b"\0\0\0\0", 24, (0xFF0000, 0xFF00, 0xFF, 0),
                                bytes(range(24))))
put("dds", "alpha_2x2", dds(0x1007, 2, 2, 0, 0, 2, b"\0\0\0\0", 8, (0, 0, 0, 0), b"\1\2\3\4"))
put("dds", "dxt1_8x8_mips", dds(0x21007, 8, 8, 0, 4, 4, b"DXT1", 0, (0, 0, 0, 0), bytes(56)))
put("dds", "dxt5_linear", dds(0x81007, 4, 4, 16, 0, 4, b"DXT5", 0, (0, 0, 0, 0), bytes(16)))


def tga(map_type, image_type, map_len, entry_bits, w, h, depth, desc, body):
    return struct.pack("<BBBHHBHHHHBB", 0, map_type, image_type, 0, map_len, entry_bits, 0, 0, w, h, depth,
                       desc) + body


# The first byte of a TGA seed picks the format asked for (0: the file's own).
put("tga", "rgb_topdown", b"\0" + tga(0, 2, 0, 0, 2, 2, 24, 0x20, bytes(range(12))))
put("tga", "rgba_bottomup", b"\1" + tga(0, 2, 0, 0, 2, 2, 32, 0x08, bytes(range(16))))
put("tga", "mapped_24", b"\0" + tga(1, 1, 4, 24, 2, 2, 8, 0x20, bytes(range(12)) + b"\0\1\2\3"))
put("tga", "mapped_32_index", b"\4" + tga(1, 1, 2, 32, 2, 1, 8, 0x20, bytes(range(8)) + b"\0\1"))
put("tga", "rgb_to_alpha", b"\3" + tga(0, 2, 0, 0, 1, 2, 24, 0x20, bytes(range(6))))


def png(color_type, bit_depth, w, h, rows, extra=b""):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, bit_depth, color_type, 0, 0, 0))
            + extra + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


put("png", "rgb_3x2", png(2, 8, 3, 2, [bytes(range(9)), bytes(range(9, 18))]))
put("png", "rgba_2x2", png(6, 8, 2, 2, [bytes(range(8)), bytes(range(8, 16))]))
put("png", "grey_trns", png(0, 8, 2, 2, [b"\0\x64", b"\x64\xff"], png_chunk(b"tRNS", b"\0\x64")))
put("png", "palette", png(3, 8, 2, 1, [b"\0\1"], png_chunk(b"PLTE", bytes(range(6)))))
put("png", "rgb16_gama", png(2, 16, 1, 1, [bytes(range(6))], png_chunk(b"gAMA", struct.pack(">I", 45455))))
put("png", "grey_1bit", png(0, 1, 8, 1, [b"\xa5"]))
