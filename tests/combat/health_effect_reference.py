#!/usr/bin/env python3
"""Independent reference for delayed health effects: one effect of change D
over T seconds, stepped at 60 Hz with float rounding at every stored value,
starting from health H with maximum M. Prints C++ initialisers: the health
after every update until the effect is gone, for the health tests."""
import struct

DT = 1.0 / 60.0


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def replay(health, max_health, delta, seconds):
    dt = f32(DT)
    h, d, t = f32(health), f32(delta), f32(seconds)
    out = []
    alive = True
    while alive:
        e = f32(0.0)
        if t > 0.0:
            p = f32(f32(d * dt) / t)
            e = f32(e + p)
            d = f32(d - p)
            t = f32(t - dt)
        else:
            e = f32(e + d)
            alive = False
        h = max(min(f32(h + e), f32(max_health)), 0.0)
        out.append(h)
    return out


if __name__ == '__main__':
    for health, max_health, delta, seconds in [(200, 200, -30, 0.11), (50, 200, 37.5, 0.2583), (100, 100, -25, 0.5)]:
        values = replay(health, max_health, delta, seconds)
        print('{%g, %g, %g, %gf, {%s}},' % (health, max_health, delta, seconds,
                                           ', '.join('%.9gf' % v for v in values)))
