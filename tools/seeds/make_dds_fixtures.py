#!/usr/bin/env python3
"""Writes the DDS fixtures of the graphics tests, independently of our reader.

    python3 tools/seeds/make_dds_fixtures.py tests/fixtures/dds

Each image's level bytes are a fixed pseudo-random pattern, so a read-back
can be compared byte for byte. Beside each file goes "<name>.levels": one line
per level, "width height offset size", which the tests use as the reference.
"""
import os
import random
import struct
import sys

DDSD_CAPS, DDSD_HEIGHT, DDSD_WIDTH, DDSD_PIXELFORMAT = 0x1, 0x2, 0x4, 0x1000
DDSD_MIPMAPCOUNT, DDSD_LINEARSIZE, DDSD_PITCH = 0x20000, 0x80000, 0x8
DDPF_ALPHAPIXELS, DDPF_FOURCC, DDPF_RGB = 0x1, 0x4, 0x40
DDSCAPS_TEXTURE, DDSCAPS_MIPMAP, DDSCAPS_COMPLEX = 0x1000, 0x400000, 0x8


def level_sizes(kind, w, h, count):
    out = []
    for _ in range(count):
        if kind in ("DXT1", "DXT3", "DXT5"):
            block = 8 if kind == "DXT1" else 16
            size = ((w + 3) // 4) * ((h + 3) // 4) * block
        else:
            size = w * h * {"BGRA": 4, "BGRX": 4, "BGR": 3}[kind]
        out.append((w, h, size))
        w, h = max(1, w // 2), max(1, h // 2)
    return out


def header(kind, w, h, mips, write_count=True):
    flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT
    if write_count:
        flags |= DDSD_MIPMAPCOUNT
    caps = DDSCAPS_TEXTURE | (DDSCAPS_MIPMAP | DDSCAPS_COMPLEX if mips > 1 else 0)
    if kind in ("DXT1", "DXT3", "DXT5"):
        flags |= DDSD_LINEARSIZE
        pitch = level_sizes(kind, w, h, 1)[0][2]
        pf = struct.pack("<8I", 32, DDPF_FOURCC, int.from_bytes(kind.encode(), "little"), 0, 0, 0, 0, 0)
    else:
        flags |= DDSD_PITCH
        bpp = 24 if kind == "BGR" else 32
        pitch = w * bpp // 8
        alpha = kind == "BGRA"
        pf = struct.pack("<8I", 32, DDPF_RGB | (DDPF_ALPHAPIXELS if alpha else 0), 0, bpp,
                         0xFF0000, 0xFF00, 0xFF, 0xFF000000 if alpha else 0)
    head = struct.pack("<4s7I", b"DDS ", 124, flags, h, w, pitch, 0, mips if write_count else 0)
    head += b"\0" * 44 + pf + struct.pack("<5I", caps, 0, 0, 0, 0)
    assert len(head) == 128
    return head


def image(kind, w, h, mips, seed):
    rnd = random.Random(seed)
    levels = level_sizes(kind, w, h, max(1, mips))
    body = bytearray()
    table = []
    for lw, lh, size in levels:
        table.append((lw, lh, 128 + len(body), size))
        if kind == "BGRX":
            px = bytearray()
            for _ in range(lw * lh):
                px += bytes([rnd.randrange(256), rnd.randrange(256), rnd.randrange(256), 0])
            body += px
        else:
            body += bytes(rnd.randrange(256) for _ in range(size))
    return bytes(body), table


def write(out_dir, name, kind, w, h, mips, seed, write_count=True):
    body, table = image(kind, w, h, mips, seed)
    with open(os.path.join(out_dir, name + ".dds"), "wb") as f:
        f.write(header(kind, w, h, mips, write_count) + body)
    with open(os.path.join(out_dir, name + ".levels"), "w") as f:
        for lw, lh, off, size in table:
            f.write("%d %d %d %d\n" % (lw, lh, off, size))
    return header(kind, w, h, mips, write_count) + body


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "tests/fixtures/dds"
    os.makedirs(out, exist_ok=True)
    write(out, "dxt1_64x32", "DXT1", 64, 32, 7, 1)
    write(out, "dxt3_16x16", "DXT3", 16, 16, 5, 2)
    write(out, "dxt5_256", "DXT5", 256, 256, 9, 3)
    write(out, "bgra_8x4", "BGRA", 8, 4, 4, 4)
    write(out, "bgrx_4x4", "BGRX", 4, 4, 3, 5)
    write(out, "bgr_5x3", "BGR", 5, 3, 3, 6)
    write(out, "dxt1_nomips", "DXT1", 8, 8, 0, 7, write_count=False)
    whole = write(out, "bgra_one_level", "BGRA", 4, 2, 1, 8)
    # Refused files (no levels file). Truncations are cut by the tests themselves.
    with open(os.path.join(out, "bad_too_many_levels.dds"), "wb") as f:
        f.write(header("BGRA", 4, 2, 5) + bytes(4 * 2 * 4 + 2 * 1 * 4 + 4 + 4 + 4))
    with open(os.path.join(out, "bad_fourcc.dds"), "wb") as f:
        f.write(header("DXT1", 4, 4, 1).replace(b"DXT1", b"ATI2") + bytes(16))
    with open(os.path.join(out, "bad_header.dds"), "wb") as f:
        f.write(whole[:100])


if __name__ == "__main__":
    main()
