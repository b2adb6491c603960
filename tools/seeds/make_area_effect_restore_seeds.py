#!/usr/bin/env python3
"""Writes area effect manager seeds for the restore fuzz target: saved managers
laid out field by field as they write themselves (little-endian, fixed widths),
whole, cut short, and with inflated counts of effects, members and tags.
Usage: tools/seeds/make_area_effect_restore_seeds.py [out-dir]   (default: fuzz/corpus/area_effect_restore)"""
import os
import struct
import sys

here = os.path.dirname(__file__)
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "fuzz", "corpus", "area_effect_restore")
os.makedirs(out, exist_ok=True)


def hash_i(text):
    h = 0
    for c in text.lower().encode():
        h = (h * 65599 + c) & 0xFFFFFFFF
    return h


def effect(active=True, members=(3, 9), upper=(100.0, 50.0), lower=(-100.0, -50.0), fatal=False, enter="enter",
           exit="leave", rate=-5.0, wind=(0.0, 10.0), mob=True, prop=False, players=True, kill="doomed",
           tags=("pit", "deep"), member_count=None, tag_count=None):
    b = struct.pack("<?", active)
    b += struct.pack("<I", len(members) if member_count is None else member_count)
    b += b"".join(struct.pack("<I", m) for m in sorted(members))
    b += struct.pack("<ffff?IIfff???I", *upper, *lower, fatal, hash_i(enter), hash_i(exit), rate, *wind, mob, prop,
                     players, hash_i(kill))
    b += struct.pack("<I", len(tags) if tag_count is None else tag_count)
    b += b"".join(struct.pack("<I", hash_i(t)) for t in tags)
    return b


def manager(effects, count=None):
    return struct.pack("<I", len(effects) if count is None else count) + b"".join(effects)


two = manager([effect(), effect(active=False, members=(), fatal=True, upper=(-1.0, -1.0), lower=(1.0, 1.0),
                                 tags=("water",))])
seeds = {
    "empty_manager": manager([]),
    "two_effects": two,
    "nan_box": manager([effect(upper=(float("nan"), float("inf")), lower=(float("-inf"), 0.0))]),
    "truncated": two[:len(two) - 3],
    "inflated_effects": manager([effect()], count=0x7FFFFFFF),
    "inflated_members": manager([effect(member_count=0x40000000)]),
    "inflated_tags": manager([effect(tag_count=0xFFFFFFFF)]),
    "trailing_bytes": two + b"\x01\x02",
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
