#!/usr/bin/env python3
"""Independent check of the pounce launches: each launch of the movement
action tests' table is flown forward from the pouncer, once in closed form
and once stepped at 60 Hz the way the physics object steps a flier (velocity
first, then position, rounded to float), and must come down through the
height of its aim point within 32 units of it (40 for the stepped flight,
which lags the closed form by a few units), without its apex reaching the
height limit and with its speed within the limits. Exits non-zero when a
launch misses."""
import math
import struct
import sys

G = 941.76
DT = 1.0 / 60.0


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def closed_form_x(v, aim_y):
    disc = v[1] * v[1] - 2.0 * G * aim_y
    if disc < 0:
        return None
    return v[0] * (v[1] + math.sqrt(disc)) / G


def stepped_x(v, aim_y):
    dt = f32(DT)
    ay = f32(-f32(G))
    px, py = 0.0, 0.0
    vx, vy = f32(v[0]), f32(v[1])
    for _ in range(100000):
        vy = f32(vy + f32(ay * dt))
        nx = f32(px + f32(vx * dt))
        ny = f32(py + f32(vy * dt))
        if vy < 0 and ny <= aim_y < py:
            return px + (nx - px) * (py - aim_y) / (py - ny)
        px, py = nx, ny
    return None


# Launch from the pouncer, aim point from the pouncer, apex limit, speed limits:
# the rows of Pounce.SolvedLaunchesReachTheirTargets.
CASES = [
    ((223.619675, 834.559875), (400.0, 0.0), 384.0, 576.0, 1728.0),
    ((-277.723694, 818.147644), (-500.0, 0.0), 384.0, 576.0, 1728.0),
    ((196.19397, 841.429688), (360.0, 10.0), 384.0, 576.0, 1728.0),
    ((-196.19397, 841.429688), (-360.0, 10.0), 384.0, 576.0, 1728.0),
    ((284.18335, 1060.58655), (600.0, 200.0), 600.0, 576.0, 1728.0),
    ((283.509613, 835.192383), (520.0, 0.0), 384.0, 576.0, 1728.0),
    ((344.41507, 831.491577), (614.369141, 0.0), 384.0, 576.0, 1728.0),
]


def main():
    failures = 0
    for v, aim, height, lo, hi in CASES:
        speed = math.hypot(v[0], v[1])
        apex = v[1] * v[1] / (2.0 * G)
        exact = closed_form_x(v, aim[1])
        stepped = stepped_x(v, aim[1])
        ok = (lo - 0.01 <= speed <= hi + 0.01 and apex < height and exact is not None and
              abs(exact - aim[0]) < 32.0 and stepped is not None and abs(stepped - aim[0]) < 40.0)
        print('%s launch (%g, %g) -> aim (%g, %g): closed form %s, stepped %s, apex %.1f of %g, speed %.1f'
              % ('ok  ' if ok else 'MISS', v[0], v[1], aim[0], aim[1],
                 'none' if exact is None else '%.2f' % exact,
                 'none' if stepped is None else '%.2f' % stepped, apex, height, speed))
        failures += not ok
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
