#!/usr/bin/env python3
"""Reference values of the colour transforms, computed independently in double
precision, printed as a C++ table for tests/graphics/effect_helpers_test.cpp.

    python3 tools/reference/colour_matrix_reference.py

The transform applied to a colour column is
tint x hue x saturation x contrast x lightness, with the hue a rotation about
the grey axis by hue x pi and the saturation weights 0.3086, 0.6094, 0.082.
"""
import math


def mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(4)) for c in range(4)] for r in range(4)]


def diag(x, y, z, w):
    return [[x, 0, 0, 0], [0, y, 0, 0], [0, 0, z, 0], [0, 0, 0, w]]


def translate(x, y, z):
    return [[1, 0, 0, x], [0, 1, 0, y], [0, 0, 1, z], [0, 0, 0, 1]]


def rotate(axis, angle):
    n = math.sqrt(sum(v * v for v in axis))
    x, y, z = (v / n for v in axis)
    c, s = math.cos(angle), math.sin(angle)
    k = 1 - c
    return [[c + k * x * x, k * x * y + z * s, k * x * z - y * s, 0],
            [k * x * y - z * s, c + k * y * y, k * y * z + x * s, 0],
            [k * x * z + y * s, k * y * z - x * s, c + k * z * z, 0],
            [0, 0, 0, 1]]


def saturation(s):
    r, g, b, k = 0.3086, 0.6094, 0.082, 1 - s
    return [[k * r + s, k * g, k * b, 0], [k * r, k * g + s, k * b, 0], [k * r, k * g, k * b + s, 0], [0, 0, 0, 1]]


def contrast(c):
    return mul(mul(translate(0.5, 0.5, 0.5), diag(c, c, c, 1)), translate(-0.5, -0.5, -0.5))


def transform(h, s, l, c, tint):
    m = diag(*tint)
    for f in (rotate((1, 1, 1), h * math.pi), saturation(s), contrast(c), diag(l, l, l, 1)):
        m = mul(m, f)
    return m


CASES = [
    (0, 1, 1, 1, (1, 1, 1, 1)),
    (0, 0, 1, 1, (1, 1, 1, 1)),
    (0.5, 1, 1, 1, (1, 1, 1, 1)),
    (0.25, 0.5, 1.2, 0.8, (0.9, 0.8, 0.7, 0.5)),
    (-0.3, 1.5, 0.6, 1.4, (1, 0.5, 0.25, 1)),
]

for h, s, l, c, t in CASES:
    m = transform(h, s, l, c, t)
    flat = ", ".join("%.9g" % v for row in m for v in row)
    print("    {%g, %g, %g, %g, {%g, %g, %g, %g}, {%s}}," % (h, s, l, c, *t, flat))
