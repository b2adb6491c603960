#!/usr/bin/env python3
"""Writes physics-object seeds for the restore fuzz target: saved physics states
laid out field by field as the object writes them (little-endian, fixed widths),
whole, cut short, with an inflated container count, and with indices and a
status that name nothing.
Usage: tools/seeds/make_physics_restore_seeds.py [out-dir]   (default: fuzz/corpus/stategraph_restore)"""
import os
import struct
import sys

here = os.path.dirname(__file__)
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "fuzz", "corpus", "stategraph_restore")
os.makedirs(out, exist_ok=True)


def segment_id(valid, world, ident):
    return struct.pack("<?II", valid, world, ident)


def physics(status=1, track=(0xFFFFFFFF, 0xFFFFFFFF, 0.0), pole=0xFFFFFFFF, path=((0.5, 100.0, 0.0), (0.25, -20.0, 300.0)),
            walls=(1, 4), tethers=(7, 11), tether_count=None):
    b = struct.pack("<ff?ff??", 300.0, 20.0, True, 20.0, 0.5, True, True)
    b += struct.pack("<IIf", *track)
    b += struct.pack("<if", status, -120.0)
    b += struct.pack("<ffffff", 150.0, 600.0, -120.0, -160.0, 90.0, 0.0)
    b += struct.pack("<IfI?", 9, 0.75, 0, True)
    b += segment_id(True, 0, 0) + segment_id(False, 0xFFFFFFFF, 0xFFFFFFFF) + segment_id(True, 0, 0)
    b += struct.pack("<Ifff", pole, 12.0, 410.0, 0.25)
    b += struct.pack("<I", len(path)) + b"".join(struct.pack("<fff", *e) for e in path)
    b += struct.pack("<iff f", 1, 75.0, 5.0, 6.0)
    b += struct.pack("<??", True, False)
    b += struct.pack("<I", len(walls)) + b"".join(struct.pack("<I", w) for w in walls)
    b += struct.pack("<ff?I?I", -8.0, 9.0, True, 2, True, 0x1234)
    b += struct.pack("<fffffIf?", 30.0, 40.0, -1.0, 2.0, 0.4, 12, 0.005, True)
    b += struct.pack("<ffff f", 450.0, 96.0, 0.0, -50.0, 1.5)
    count = len(tethers) if tether_count is None else tether_count
    b += struct.pack("<I", count) + b"".join(struct.pack("<I", t) for t in tethers)
    b += struct.pack("<Iff?", 3, -40.0, 0.25, True)
    return b


def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


whole = physics()
write("physics_ground", whole)
write("physics_truncated", whole[: len(whole) - 7])
write("physics_inflated_count", physics(tether_count=0xF0F0F0F0))
write("physics_shimmy_unknown_track", physics(status=7, track=(5, 0x7FFFFFFF, 0.5)))
write("physics_pole_unknown", physics(status=8, pole=0x80000000))
write("physics_status_out_of_range", physics(status=99, path=(), walls=(), tethers=()))
