#!/usr/bin/env python3
"""Independent reference for the pathfinder's jump arcs: 0.1 s steps of
single-precision arithmetic (each operation rounded to float, which double
arithmetic followed by rounding reproduces exactly for + - * / and sqrt),
over one floor from x 0 to 4000 at y 100. Prints the C++ table rows that
tests/ai/jump_simulation_test.cpp bakes in."""
import math
import struct

FLOOR_Y, FLOOR_X0, FLOOR_X1 = 100.0, 0.0, 4000.0


def f(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def simulate(start, vel, g, air, airspeed, target, stop):
    px, py = f(start[0]), f(start[1])
    vx, vy = f(vel[0]), f(vel[1])
    dist = 0.0
    gstep = f(f(94.176) * f(g))
    step_t = f(0.1)
    for step in range(51):
        vy = f(vy - gstep)
        qx = f(px + f(vx * step_t))
        qy = f(py + f(vy * step_t))
        # The floor is met only from above (or from on it) going through it.
        if py >= FLOOR_Y and qy <= FLOOR_Y and not (py == FLOOR_Y and qy == FLOOR_Y):
            t = (py - FLOOR_Y) / (py - qy)
            x = px + (qx - px) * t
            if FLOOR_X0 <= x <= FLOOR_X1:
                return ('hit', step + 1, x, FLOOR_Y, dist)
        dx, dy = f(qx - px), f(qy - py)
        dist = f(dist + f(math.sqrt(f(f(dx * dx) + f(dy * dy)))))
        px, py = qx, qy
        if not air:
            continue
        if stop:
            ex, ey = f(qx - target[0]), f(qy - target[1])
            if f(f(ex * ex) + f(ey * ey)) < 4096.0:
                return ('near', step + 1, qx, qy, dist)
            if qy < f(target[1] - 64.0) and vy < 0.0:
                return ('gaveup', step + 1, qx, qy, dist)
        tdx = f(target[0] - qx)
        if abs(tdx) <= 32.0:
            vx = 0.0
        elif tdx > 0.0:
            vx = max(vx, f(airspeed))
        else:
            vx = min(vx, -f(airspeed))
    return ('none', 51, px, py, dist)


CASES = [
    # start, velocity, gravity multiplier, air control, speed, target, stop near target
    ((500, 100), (300, 600), 1.0, False, 0, (0, 0), False),
    ((500, 100), (-250, 450), 1.5, False, 0, (0, 0), False),
    ((500, 100), (0, 800), 0.5, False, 0, (0, 0), False),
    ((500, 100), (123.5, 377.25), 1.0, False, 0, (0, 0), False),
    ((500, 300), (0, 0), 1.0, False, 0, (0, 0), False),
    ((500, 100), (50, 600), 1.0, True, 200, (900, 100), False),
    ((500, 100), (300, 600), 1.0, True, 200, (520, 100), False),
    ((500, 100), (-400, 500), 2.0, True, 150, (200, 100), False),
    ((500, 100), (300, 600), 1.0, True, 300, (700, 250), True),
    ((500, 100), (100, 300), 1.0, True, 300, (900, 400), True),
    ((3950, 100), (600, 300), 1.0, False, 0, (0, 0), False),
    ((500, 100), (0, 3000), 0.25, False, 0, (0, 0), False),
]


def fl(v):
    return repr(float(f(v))) + 'f'


for c in CASES:
    kind, steps, x, y, dist = simulate(*c)
    start, vel, g, air, speed, target, stop = c
    print('    {{%s, %s}, {%s, %s}, %s, %s, %s, {%s, %s}, %s, "%s", %d, %s, %s, %s},' % (
        fl(start[0]), fl(start[1]), fl(vel[0]), fl(vel[1]), fl(g), 'true' if air else 'false', fl(speed),
        fl(target[0]), fl(target[1]), 'true' if stop else 'false', kind, steps, repr(x) + 'f' if kind == 'hit' else fl(x),
        repr(y) + 'f' if kind == 'hit' else fl(y), fl(dist)))
