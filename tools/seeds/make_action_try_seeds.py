#!/usr/bin/env python3
"""Writes action_fuzz seeds whose blocks hold Try records: sound try, catch and
finally statements (named and register catch targets, a throw from a called
function, a rethrow, a Return inside a catch), and records that lie: sizes
past the block, a catch name without its zero, sizes cut short.

Each seed is the options byte (0: a top-level block) and the block.
Usage: make_action_try_seeds.py <corpus folder>"""
import os
import struct
import sys


def rec(code, operands=b""):
    return bytes([code]) + struct.pack("<H", len(operands)) + operands


def push_str(text):
    return rec(0x96, b"\x00" + text.encode() + b"\x00")


def push_int(v):
    return rec(0x96, b"\x07" + struct.pack("<i", v))


def push_reg(r):
    return rec(0x96, bytes([4, r]))


TRACE, THROW, GETVAR, CALL, POP, RETURN, END = 0x26, 0x2A, 0x1C, 0x3D, 0x17, 0x3E, 0x00
JUMP = 0x99


def jump(offset):
    return rec(JUMP, struct.pack("<h", offset))


def try_stmt(try_code, catch_code=None, finally_code=b"", name="e", register=None):
    flags = (1 if catch_code is not None else 0) | (2 if finally_code else 0) | (4 if register is not None else 0)
    catch_code = catch_code or b""
    if catch_code:
        try_code = try_code + jump(len(catch_code))
    target = bytes([register]) if register is not None else name.encode() + b"\x00"
    head = rec(0x8F, bytes([flags]) + struct.pack("<HHH", len(try_code), len(catch_code), len(finally_code)) + target)
    return head + try_code + catch_code + finally_code


def trace_var(name):
    return push_str(name) + bytes([GETVAR, TRACE])


def call(name):
    return push_int(0) + push_str(name) + bytes([CALL, POP])


def define(name, body):
    # name = function () { body }
    rec_ops = b"\x00" + struct.pack("<H", 0) + struct.pack("<H", len(body))
    return push_str(name) + rec(0x9B, rec_ops) + body + bytes([0x1D])


SEEDS = {
    "try_catch_finally": try_stmt(push_str("x") + bytes([THROW]), trace_var("e"), push_str("f") + bytes([TRACE])),
    "try_catch_register": try_stmt(push_int(5) + bytes([THROW]), push_reg(2) + bytes([TRACE]), register=2)
    + push_reg(2) + bytes([TRACE]),
    "try_throw_from_call": try_stmt(call("throw") + push_str("no") + bytes([TRACE]), trace_var("e")),
    "try_rethrow": try_stmt(try_stmt(push_str("a") + bytes([THROW]), push_str("b") + bytes([THROW]),
                                     push_str("f") + bytes([TRACE])), trace_var("e")),
    "try_return_in_catch": define("g", try_stmt(push_str("x") + bytes([THROW]), push_str("r") + bytes([RETURN]),
                                                push_str("f") + bytes([TRACE])) + push_str("no") + bytes([TRACE]))
    + push_int(0) + push_str("g") + bytes([CALL, TRACE]),
    "try_again_nested": try_stmt(call("again"), trace_var("e"), push_str("f") + bytes([TRACE])),
    "try_sizes_past_end": rec(0x8F, b"\x03\x07\x00\xff\xff\xff\xffe\x00") + push_str("t") + bytes([THROW]) + trace_var("e"),
    "try_name_unterminated": rec(0x8F, b"\x01\x00\x00\x00\x00\x00\x00") + b"e" + push_str("after") + bytes([TRACE]),
    "try_sizes_cut": rec(0x8F, b"\x03\x01") + push_str("after") + bytes([TRACE]),
    "try_end_inside": try_stmt(bytes([END]), None, push_str("f") + bytes([TRACE])),
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, block in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(b"\x00" + block)


if __name__ == "__main__":
    main()
