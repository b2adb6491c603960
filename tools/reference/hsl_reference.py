#!/usr/bin/env python3
"""Prints the HSL reference tables of tests/foundation/maths_colour_test.cpp.

The colour conversions are checked against Python's colorsys (HLS order), an
implementation independent of ours. Run once and paste the output.
"""
import colorsys
import random

rng = random.Random(20261212)

print("// r, g, b -> h, s, l")
colours = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (128, 128, 128), (255, 255, 255), (0, 0, 0),
           (255, 0, 254), (1, 0, 0), (12, 200, 199)]
colours += [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(55)]
for r, g, b in colours:
    h, l, s = colorsys.rgb_to_hls(r / 255.0, g / 255.0, b / 255.0)
    print("{%d, %d, %d, %.7ff, %.7ff, %.7ff}," % (r, g, b, h, s, l))

print("// h, s, l -> r, g, b (unrounded, times 255)")
triples = [(0.0, 1.0, 0.5), (1 / 3, 1.0, 0.5), (2 / 3, 1.0, 0.5), (0.5, 0.5, 0.25), (0.9, 0.3, 0.8),
           (0.05, 0.9, 0.1)]
triples += [(rng.random(), rng.uniform(0.01, 1.0), rng.random()) for _ in range(58)]
for h, s, l in triples:
    r, g, b = colorsys.hls_to_rgb(h, l, s)
    print("{%.7ff, %.7ff, %.7ff, %.4ff, %.4ff, %.4ff}," % (h, s, l, r * 255, g * 255, b * 255))
