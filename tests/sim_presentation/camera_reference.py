#!/usr/bin/env python3
"""Independent reference of the camera eye laws, in 32-bit float steps.

Prints the C++ table baked into camera_test.cpp: for each case the eye and
its velocity after each of the listed steps. Every operation is rounded to
a 32-bit float, as the engine computes in float.
"""
import math
import struct


def f(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def run(gain, theta, phi, gamma_x, eye, target, dt, steps):
    ex, ey = f(eye[0]), f(eye[1])
    vx, vy = 0.0, 0.0
    gx, gy = f(gain[0]), f(gain[1])
    theta, phi, gamma_x, dt = f(theta), f(phi), f(gamma_x), f(dt)
    tx, ty = f(target[0]), f(target[1])
    out = []
    for _ in range(steps):
        dx, dy = f(tx - ex), f(ty - ey)
        dist = f(math.sqrt(f(f(dx * dx) + f(dy * dy))))
        if dist < f(1e-6):
            vx = vy = 0.0
        else:
            ay = f(f(2.0 * f(dy - f(gy * vy))) / f(gy * gy))
            vy = f(vy + f(ay * dt))
            if dist > theta:
                ax = f(f(2.0 * f(dx - f(gx * vx))) / f(gx * gx))
                vx = f(vx + f(ax * dt))
            else:
                ax = f(f(f(dx / dist) * f(dist / phi)) - vx)
                vx = f(vx + f(f(ax * gamma_x) * dt))
            sx, sy = f(vx * dt), f(vy * dt)
            slen = f(math.sqrt(f(f(sx * sx) + f(sy * sy))))
            if slen > dist:
                ex, ey = tx, ty
            else:
                ex, ey = f(ex + sx), f(ey + sy)
        out.append((ex, ey, vx, vy))
    return out


CASES = [
    # name, gain, theta, phi, gamma.x, target (the eye starts at 640, 360)
    ("far", (0.5, 0.8), 100.0, 0.5, 3.0, (1000.0, 500.0)),
    ("near", (0.5, 0.8), 100.0, 0.5, 3.0, (660.0, 370.0)),
    ("crossing", (1.0, 1.0), 60.0, 0.25, 2.0, (700.0, 340.0)),
]

for name, gain, theta, phi, gx, target in CASES:
    rows = run(gain, theta, phi, gx, (640.0, 360.0), target, 1.0 / 60.0, 30)
    for step in (1, 2, 5, 10, 30):
        ex, ey, vx, vy = rows[step - 1]
        print('{"%s", %d, {%.9g, %.9g}, {%.9g, %.9g}},' % (name, step, ex, ey, vx, vy))
