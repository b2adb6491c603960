#!/usr/bin/env python3
"""Writes seeds for fuzz/edittext_tag_fuzz: an options byte, the length of the
DefineEditText body (after its id), the body, then a CSMTextSettings body.

    python3 tools/seeds/make_edittext_tag_seeds.py fuzz/corpus/edittext_tag
"""
import os
import struct
import sys


def body(flags0, flags1, rest, rect=b"\x00"):
    return rect + bytes([flags0, flags1]) + rest


def settings(text_id):
    return struct.pack("<HBff", text_id, 0x48, 0.0, 0.0) + b"\x00"


# A 12-bit rectangle (-40, 2000, 20, 500), written bit by bit.
def rect12():
    bits = "01100"
    for v in (-40, 2000, 20, 500):
        bits += format(v & 0xFFF, "012b")
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


FULL = body(0xFF, 0xEE,
            struct.pack("<HH", 7, 360) + b"\x11\x22\x33\x80" + struct.pack("<H", 40)
            + struct.pack("<BHHhh", 2, 60, 80, -100, 40) + b"_root.v\x00<p>Hi</p>\x00", rect12())

SEEDS = {
    "clear": (0, body(0, 0, b"\x00"), b""),
    "clear_settings": (0, body(0, 0, b"\x00"), settings(2)),
    "layout": (0, body(0, 0x20, struct.pack("<BHHhh", 1, 0xFFFF, 0, -10, 0) + b"\x00"), settings(2)),
    "full_font": (2, FULL, settings(2)),
    "full_in_sprite": (3, FULL, settings(2)),
    "cut_text": (0, FULL[:-4], b""),
    "cut_rect": (0, b"\xF8", settings(7)),
    "settings_font": (2, body(0, 0, b"\x00"), settings(7)),
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, (options, field, csm) in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes([options, len(field)]) + field + csm)


if __name__ == "__main__":
    main()
