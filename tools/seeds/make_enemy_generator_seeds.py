#!/usr/bin/env python3
"""Writes enemy-generator seeds for the restore fuzz target: saved generators
laid out as the generator writes them (little-endian, fixed widths): idle,
running waves of the fuzz world's encounters, cut short, with an inflated wave
count, and naming parameters, wave indices and waves that do not fit.
Usage: tools/seeds/make_enemy_generator_seeds.py [out-dir]   (default: fuzz/corpus/enemy_generator_restore)"""
import math
import os
import struct
import sys

here = os.path.dirname(__file__)
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "fuzz", "corpus", "enemy_generator_restore")
os.makedirs(out, exist_ok=True)


def generator(params_id, wave_index, active_time, waves, count=None):
    b = struct.pack("<iIfI", params_id, wave_index, active_time, len(waves) if count is None else count)
    for index, alive, next_spawn, timer, left in waves:
        b += struct.pack("<IiIfi", index, alive, next_spawn, timer, left)
    return b


running = generator(1, 0, 2.5, [(0, 1, 1, 0.05, 1), (2, 0, 0, 0.0, 1)])
seeds = {
    "empty": b"",
    "idle": generator(-1, 0, 0.0, []),
    "running_first_number": running,
    "running_second_number": generator(1, 1, 4.0, [(1, 0, 1, 0.1, 1)]),
    "teleport_pending": generator(3, 0, 0.99, [(0, 0, 0, 0.5, 1)]),
    "odd_counters": generator(1, 0, float("inf"), [(0, -5, 0xFFFFFFFF, math.nan, 0x7FFFFFFF)]),
    "huge_counters": generator(1, 0, 0.0, [(0, 0x7FFFFFFF, 0, 0.0, 0x7FFFFFFF), (2, 0x7FFFFFFF, 7, -1.0, 1)]),
    "wave_of_other_number": generator(1, 0, 1.0, [(1, 0, 0, 0.0, 1)]),
    "not_an_encounter": generator(2, 0, 0.0, []),
    "unknown_params": generator(77, 0, 0.0, [(0, 0, 0, 0.0, 1)]),
    "waves_without_params": generator(-1, 0, 0.0, [(0, 0, 0, 0.0, 1)]),
    "inflated_count": generator(1, 0, 0.0, [], count=0xFFFFFFF0),
    "truncated": running[:-5],
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
