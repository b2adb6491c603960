#!/usr/bin/env python3
"""Independent reference for free flight: a flier stepped at 60 Hz, velocity
first and then position, with float rounding wherever the engine stores a
value. Prints C++ initialisers for the air movement tests."""
import struct

G = 941.76
DT = 1.0 / 60.0


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def fly(p, v, gravity_multiplier, steps):
    dt = f32(DT)
    ay = f32(-f32(G) * f32(gravity_multiplier))
    px, py = f32(p[0]), f32(p[1])
    vx, vy = f32(v[0]), f32(v[1])
    out = []
    for _ in range(steps):
        vy = f32(vy + f32(ay * dt))
        vx = f32(vx + f32(0.0 * dt))
        px = f32(px + f32(vx * dt))
        py = f32(py + f32(vy * dt))
        out.append((px, py, vx, vy))
    return out


CASES = [
    ((0.0, 1000.0), (0.0, 0.0), 1.0, 60),
    ((-200.0, 0.0), (350.0, 900.0), 1.0, 90),
    ((100.0, 500.0), (-120.5, 40.25), 0.5, 45),
]

if __name__ == '__main__':
    for p, v, g, n in CASES:
        px, py, vx, vy = fly(p, v, g, n)[-1]
        print('{{%r, %r}, {%r, %r}, %r, %d, {%.9g, %.9g}, {%.9g, %.9g}},'
              % (p[0], p[1], v[0], v[1], g, n, px, py, vx, vy))
