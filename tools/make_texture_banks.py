#!/usr/bin/env python3
"""Writes the boot texture banks under data/textures: one small DDS image per
bank, the bank XML that cuts it into sub-textures, too_big.dds and an empty
whitelist.

    python3 tools/make_texture_banks.py data

With --level-tiles it writes instead the level-tile pictures that the
renderer's read-back test lays out (one solid colour each):

    python3 tools/make_texture_banks.py --level-tiles tests/fixtures/render/level_tiles

Images are uncompressed (blue, green, red, alpha bytes) with a full mip chain,
each level a single colour, so that any sampling gives the bank's colour.
"""
import os
import struct
import sys

# file stem, bank path (as the game names it), bank name, size, colour BGRA, sub-textures (name, x, y, w, h)
BANKS = [
    ("globals", "textures/globals.xml", "globals", 32, (0xFF, 0xFF, 0xFF, 0xFF),
     [("white", 0, 0, 32, 32), ("corner", 0, 0, 16, 16),
      # The renderer's status icons and full-screen overlays.
      ("saving_icon", 0, 0, 32, 32), ("loading_icon", 0, 0, 32, 32), ("disconnected_icon", 0, 0, 32, 32),
      ("bloodoverlay", 0, 0, 32, 32), ("redhalooverlay", 0, 0, 32, 32), ("halooverlay", 0, 0, 32, 32),
      ("blackoverlay", 0, 0, 32, 32)]),
    ("shadow", "textures/shadow.xml", "shadow", 32, (0x00, 0x00, 0x00, 0x80),
     [("shadow", 0, 0, 32, 32)]),
    ("zoom blur", "textures/zoom blur.xml", "zoom blur", 16, (0x80, 0x80, 0x80, 0xFF),
     [("zoomblur", 0, 0, 16, 16)]),
    ("splats", "textures/splats/splats.xml", "splats", 32, (0x10, 0x10, 0x90, 0xC0),
     [("splat01", 0, 0, 16, 16), ("splat02", 16, 0, 16, 16), ("splat03", 0, 16, 16, 16),
      ("splat04", 16, 16, 16, 16)]),
    ("shadowoverlays", "textures/shadowoverlays.xml", "shadowoverlays", 16, (0x20, 0x20, 0x20, 0x60),
     [("overlay", 0, 0, 16, 16)]),
    # The sample character's parts (data/anims/hero.canim, from tools/anims/hero.txt).
    ("hero", "textures/hero/hero.xml", "hero", 32, (0x30, 0x60, 0xC0, 0xFF),
     [("head", 0, 0, 16, 16), ("torso", 16, 0, 16, 16), ("arm", 0, 16, 16, 16), ("leg", 16, 16, 16, 16)]),
    # The sample level's lift (data/animations/platform_lift.canim, from tools/anims/platform_lift.txt).
    ("platform_lift", "textures/platform_lift/platform_lift.xml", "platform_lift", 16, (0x40, 0x80, 0x80, 0xFF),
     [("lift", 0, 0, 16, 16)]),
]


# Level-tile pictures: file stem, size, colour as red, green, blue (opaque).
LEVEL_TILES = [
    ("blue", 16, (0x00, 0x00, 0xFF)),
    ("green", 16, (0x00, 0xFF, 0x00)),
    ("red", 16, (0xFF, 0x00, 0x00)),
    ("yellow", 16, (0xFF, 0xFF, 0x00)),
]


def dds(size, colour):
    levels = size.bit_length()
    head = struct.pack("<4s7I", b"DDS ", 124, 0x1 | 0x2 | 0x4 | 0x1000 | 0x8 | 0x20000, size, size,
                       size * 4, 0, levels)
    head += b"\0" * 44
    head += struct.pack("<8I", 32, 0x40 | 0x1, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)
    head += struct.pack("<5I", 0x1000 | 0x400000 | 0x8, 0, 0, 0, 0)
    body = b"".join(bytes(colour) * (s * s) for s in (size >> i for i in range(levels)))
    return head + body


def write_level_tiles(folder):
    os.makedirs(folder, exist_ok=True)
    for stem, size, (r, g, b) in LEVEL_TILES:
        with open(os.path.join(folder, stem + ".dds"), "wb") as f:
            f.write(dds(size, (b, g, r, 0xFF)))


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--level-tiles":
        write_level_tiles(sys.argv[2])
        return
    root = sys.argv[1] if len(sys.argv) > 1 else "data"
    for stem, bank_path, name, size, colour, subs in BANKS:
        folder = os.path.dirname(bank_path)
        image = f"{folder}/{stem}.dds"
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        with open(os.path.join(root, image), "wb") as f:
            f.write(dds(size, colour))
        lines = ['<?xml version="1.0" ?>', "<TextureInfo>",
                 f'    <Image filename="{image}" alias="{stem}" w="{size}" h="{size}" />',
                 f'    <Bank name="{name}">']
        lines += [f'        <Texture name="{n}" file="{stem}" x="{x}" y="{y}" w="{w}" h="{h}" HDRadd="0" HDRmult="1" />'
                  for n, x, y, w, h in subs]
        lines += ["    </Bank>", "</TextureInfo>", ""]
        with open(os.path.join(root, bank_path), "w") as f:
            f.write("\n".join(lines))
    # Drawn in place of an image over the size limit: magenta, so it is seen.
    with open(os.path.join(root, "textures/too_big.dds"), "wb") as f:
        f.write(dds(16, (0xFF, 0x00, 0xFF, 0xFF)))
    open(os.path.join(root, "textures/whitelist.txt"), "a").close()


if __name__ == "__main__":
    main()
