#!/usr/bin/env python3
"""Writes seeds for fuzz/action_tags_fuzz: an options byte (bit 0 DoInitAction,
bit 1 inside a sprite, bit 2 verbose listing, bit 3 a length adjustment byte
follows and the tag runs past the file), then the tag body.

    python3 tools/seeds/make_action_tags_seeds.py fuzz/corpus/action_tags
"""
import os
import struct
import sys


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def record(code, operands=b""):
    return bytes([code]) + u16(len(operands)) + operands


def push_string(text):
    return record(0x96, b"\x00" + text.encode() + b"\x00")


def push_double(value):
    bits = struct.unpack("<Q", struct.pack("<d", value))[0]
    return record(0x96, b"\x06" + struct.pack("<I", bits >> 32) + struct.pack("<I", bits & 0xFFFFFFFF))


TRACE = push_string("hello") + b"\x26\x00"
POOL = record(0x88, u16(2) + b"a\x00bc\x00") + record(0x96, b"\x08\x01") + b"\x26\x00"
FUNCTION2 = record(0x8E, b"f\x00" + u16(1) + b"\x02" + u16(0x0005) + b"\x01x\x00" + u16(1)) + b"\x3e" + b"\x00"
JUMPS = record(0x99, u16(1)) + b"\x06" + record(0x9D, struct.pack("<h", -6)) + b"\x00"
TRY = record(0x8F, b"\x03" + u16(1) + u16(1) + u16(1) + b"e\x00") + b"\x06\x07\x04\x00"
CUT = b"\x06\x96\x20\x00\x00"  # a record whose length runs past the block

SEEDS = {
    "action_trace": bytes([0]) + TRACE,
    "action_null": bytes([0]) + b"\x00",
    "action_empty": bytes([0]),
    "action_pool_in_sprite": bytes([2]) + POOL,
    "action_function2_verbose": bytes([4]) + FUNCTION2,
    "action_jumps_verbose": bytes([4]) + JUMPS,
    "action_try": bytes([0]) + TRY,
    "action_cut_record_verbose": bytes([4]) + CUT,
    "action_double": bytes([0]) + push_double(1.0) + b"\x26\x00",
    "action_past_file": bytes([8, 200]) + TRACE,
    "init_trace": bytes([1]) + u16(1) + TRACE,
    "init_id_only": bytes([1]) + u16(7),
    "init_half_id": bytes([1]) + b"\x07",
    "init_no_body": bytes([1]),
    "init_in_sprite_verbose": bytes([7]) + u16(9) + POOL,
    "init_past_file": bytes([9, 3]) + u16(1) + TRACE,
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/action_tags"
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
