#!/usr/bin/env python3
"""Exact per-pixel coverage of the rasteriser's test outlines.

Every contour is clipped against each pixel square (Sutherland-Hodgman, in
fractions); the signed areas of all contours in the pixel are summed, so a
hole wound the other way subtracts. The expected 8-bit value is
min(255, floor(256 * |area|)). Prints the C++ table that the test bakes in.
"""
from fractions import Fraction as F
import math


def clip(poly, axis, bound, keep_greater):
    out = []
    n = len(poly)
    for i in range(n):
        a, b = poly[i], poly[(i + 1) % n]
        ina = (a[axis] >= bound) if keep_greater else (a[axis] <= bound)
        inb = (b[axis] >= bound) if keep_greater else (b[axis] <= bound)
        if ina:
            out.append(a)
        if ina != inb:
            t = (bound - a[axis]) / (b[axis] - a[axis])
            out.append((a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t))
    return out


def signed_area(poly):
    s = F(0)
    for i in range(len(poly)):
        a, b = poly[i], poly[(i + 1) % len(poly)]
        s += a[0] * b[1] - b[0] * a[1]
    return s / 2


def pixel_area(contours, px, py):
    total = F(0)
    for c in contours:
        p = c
        for axis, bound, g in ((0, F(px), True), (0, F(px + 1), False), (1, F(py), True), (1, F(py + 1), False)):
            if not p:
                break
            p = clip(p, axis, bound, g)
        if len(p) >= 3:
            total += signed_area(p)
    return abs(total)


def q(v):
    return F(v).limit_denominator(256)


SHAPES = [
    ("Triangle", [[(0.5, 0.25), (9.75, 2.125), (3.375, 7.5)]]),
    ("Arrow", [[(1, 1), (9, 5), (1, 7.5), (3.5, 5)]]),
    ("Ring", [[(1.5, 1.5), (8.5, 1.5), (8.5, 8.5), (1.5, 8.5)], [(5, 2.75), (2.75, 5), (5, 7.25), (7.25, 5)]]),
    ("Sliver", [[(0.125, 0.5), (11.875, 1.25), (11.875, 1.5)]]),
]

for name, contours in SHAPES:
    cs = [[(q(x), q(y)) for x, y in c] for c in contours]
    xs = [p[0] for c in cs for p in c]
    ys = [p[1] for c in cs for p in c]
    x0, x1 = math.floor(min(xs)), math.floor(max(xs))
    y0, y1 = math.floor(min(ys)), math.floor(max(ys))
    vals = []
    for py in range(y0, y1 + 1):
        for px in range(x0, x1 + 1):
            vals.append(min(255, math.floor(256 * pixel_area(cs, px, py))))
    print('    {"%s", %d, %d, %d, %d, {%s}},' % (name, x0, y0, x1 - x0 + 1, y1 - y0 + 1,
                                             ", ".join(str(v) for v in vals)))
