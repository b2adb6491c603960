#!/usr/bin/env python3
"""Writes level files with Python's struct module alone, as an independent
check of the level reader (the C++ level writer is not used):

    python3 tools/reference/make_level_reference.py

- tests/fixtures/level/levels/pyref/: pyref.slev (version 3), pyref.vlev
  (version 8, a plain layer and a loop layer), pyref.tlev and pyref.lua;
  the level tests load it and compare with the values below.
- fuzz/corpus/level_reader/: seeds for the level reader fuzz target (first
  byte: the reader, see fuzz/level_reader_fuzz.cpp).
"""
import os
import struct

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))


def hash_i(text):
    h = 0
    for c in text.encode():
        c = c + 32 if 65 <= c <= 90 else c
        h = (h * 65599 + c) & 0xFFFFFFFF
    return h


def s(text):
    """A string: its length in 7-bit groups, low group first, then the bytes."""
    data = text.encode()
    n = len(data)
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        out.append(b | (0x80 if n else 0))
        if not n:
            break
    return bytes(out) + data


def u32(v):
    return struct.pack("<I", v)


def i32(v):
    return struct.pack("<i", v)


def f32(v):
    return struct.pack("<f", v)


def tags(names):
    return i32(len(names)) + b"".join(u32(hash_i(n)) for n in names)


def empty_regions():
    return u32(1) + i32(-4) + i32(0)  # a negative batch holds nothing


def slev():
    out = u32(0x4C45564C) + u32(3) + i32(30) + i32(12)
    segs = [((0, 0), (960, 0), False, ["ground"]), ((960, 0), (960, 320), False, []),
            ((100, 200), (300, 200), True, ["ledge"])]
    out += u32(len(segs))
    for (a, b, one, t) in segs:
        out += f32(a[0]) + f32(a[1]) + f32(b[0]) + f32(b[1]) + bytes([7 if one else 0]) + tags(t)
    out += s("") + f32(2.0) + f32(0.75) + f32(0.5) + f32(4.0)
    out += u32(2) + f32(10) + f32(20) + f32(30) + f32(40)  # swing points
    out += u32(0)  # wall runs
    out += u32(0)  # shimmy tracks
    out += empty_regions() + empty_regions()
    out += u32(1)
    out += s("door") + s("door_anim") + s("One Way") + s("Once") + u32(3) + u32(99) + bytes([0]) + s("a b")
    out += u32(3)
    out += s("") + f32(50) + f32(60) + f32(0) + f32(0) + f32(0)
    out += s("Pause") + f32(1) + f32(1) + f32(0) + f32(0) + f32(5)
    out += s("Linear") + f32(0) + f32(-30) + f32(0.1) + f32(0.2) + f32(1.5)
    return out


def element78(name, x, y):
    return s(name) + i32(x) + i32(y) + bytes([1])


def vlev():
    out = u32(0x4C45564C) + u32(8) + i32(2)
    # plain layer: size, depth, distance, loop flag, element count, elements
    out += i32(960) + i32(640) + i32(-2) + f32(0.25) + bytes([0])
    out += u32(2) + element78("art\\rock.dds", 1000, 1500) + element78("sky.png", -100, 0)
    # loop layer of two tiles with 1 and 21 elements
    out += i32(100) + i32(50) + i32(2) + f32(3.0) + bytes([1]) + i32(100) + i32(50) + i32(1) + i32(2)
    out += u32(1) + element78("t.dds", 0, 0) + i32(4) + u32(1) + u32(2) + u32(3) + u32(4)
    out += u32(21) + b"".join(element78("u.dds", k, 0) for k in range(21)) + i32(6) + u32(0) * 4
    out += i32(1)
    return out


def tlev():
    return i32(2) + s("tut_one") + s("tut_two")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    level = os.path.join(ROOT, "tests/fixtures/level/levels/pyref")
    write(os.path.join(level, "pyref.slev"), slev())
    write(os.path.join(level, "pyref.vlev"), vlev())
    write(os.path.join(level, "pyref.tlev"), tlev())
    write(os.path.join(level, "pyref.lua"), b"Actions = {}\n")
    corpus = os.path.join(ROOT, "fuzz/corpus/level_reader")
    write(os.path.join(corpus, "slev"), b"\x00" + slev())
    write(os.path.join(corpus, "vlev"), b"\x01" + vlev())
    write(os.path.join(corpus, "tlev"), b"\x02" + tlev())
    write(os.path.join(corpus, "slev_cut"), b"\x00" + slev()[:57])
    write(os.path.join(corpus, "vlev_huge_count"), b"\x01" + vlev()[:8] + i32(0x7FFFFFFF) + vlev()[12:40])
    layer9 = (i32(64) + i32(64) + i32(1) + f32(1) + bytes([0]) + i32(3) + f32(256) + f32(256) + u32(1) +
              s("a.dds") + u32(5) + i32(1) + i32(2) + i32(3) + i32(4))
    write(os.path.join(corpus, "layer9"), b"\x05" + layer9)
    write(os.path.join(corpus, "tlev_negative"), b"\x02" + i32(-5))


if __name__ == "__main__":
    main()
