#!/usr/bin/env python3
"""Writes seeds for fuzz/button_tags_fuzz: an options byte, the length of the
button body (after its id), the button body, then a DefineButtonSound body.

    python3 tools/seeds/make_button_tags_seeds.py fuzz/corpus/button_tags
"""
import os
import struct
import sys


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def record(states, char, layer, v2, filters=None, blend=None):
    flags = states | (0x10 if filters is not None else 0) | (0x20 if blend is not None else 0)
    out = bytes([flags]) + u16(char) + u16(layer) + b"\x00"  # identity matrix
    if v2:
        out += b"\x00"  # identity colour transform
    if filters is not None:
        out += bytes([len(filters)]) + b"".join(filters)
    if blend is not None:
        out += bytes([blend])
    return out


def button2(flags, records, actions, offset=None):
    recs = b"".join(records) + b"\x00"
    off = 2 + len(recs) if actions else 0
    out = bytes([flags]) + u16(off if offset is None else offset) + recs
    for i, (cond, code, size) in enumerate(actions):
        last = i + 1 == len(actions)
        out += u16((0 if last else 4 + len(code)) if size is None else size) + u16(cond) + code
    return out


BLUR = b"\x01" + bytes(9)
SHADOW = b"\x00" + bytes(23)
BEVEL = b"\x03" + bytes(27)
CODE = bytes([0x96, 0x03, 0x00, 0x00, 0x61, 0x00, 0x26, 0x00])


def seed(options, body, sound=b""):
    return bytes([options, len(body)]) + body + sound


def main(folder):
    os.makedirs(folder, exist_ok=True)
    sound = u16(2) + u16(0) + u16(1) + bytes([0x0F]) + bytes(10) + bytes([1]) + bytes(8) + u16(0) + u16(0)
    seeds = {
        "button1_layers": seed(0, b"".join(record(s, 1, l, False) for s, l in ((1, 3), (2, 1), (4, 2), (8, 1)))
                               + b"\x00" + CODE),
        "button1_no_code": seed(0, record(1, 1, 1, False) + b"\x00"),
        "button2_chain": seed(1, button2(2, [record(1, 1, 2, True, [BLUR, BEVEL], 15), record(0x0F, 1, 1, True)],
                                         [(1, CODE, None), (0x1A08, b"", None), (0x40, CODE, None)])),
        "button2_no_actions": seed(1, button2(0, [record(1, 1, 1, True, blend=3)], [])),
        "button2_size_3": seed(1, button2(0, [record(1, 1, 1, True)], [(8, CODE, 3), (8, CODE, None)])),
        "button2_offset_past": seed(1, button2(0, [record(1, 1, 1, True)], [(8, CODE, None)], offset=300)),
        "button2_filters_shadow": seed(1, button2(0, [record(1, 1, 1, True, [SHADOW, SHADOW, BLUR, BLUR, BLUR])],
                                                  [])),
        "button2_cut": seed(1, button2(0, [record(1, 1, 1, True, [BEVEL])], [])[:-12]),
        "sound_no_audio": seed(0, record(1, 1, 1, False) + b"\x00", sound),
        "sound_audio": seed(4, record(1, 1, 1, False) + b"\x00", sound),
        "sound_cut": seed(0, record(1, 1, 1, False) + b"\x00", sound[:-3]),
        "sprite_button2": seed(3, button2(1, [record(1, 1, 1, True)], [(8, CODE, None)]), sound),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/button_tags")
