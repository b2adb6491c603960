#!/usr/bin/env python3
"""Independent reference for splat placement: the simulation's generator
stepped from a seed and the splat draws replayed in their order (the
projection's offsets, size y, size x, angle, then the name step), in high
decimal precision and rounded to float where the game stores a float. The
level is the test's: a floor at y = 0 from x = -1000 to 1000 whose right half
(x > 0) is tagged "skinny", a floor tagged "nosplat" at y = 0 from 2000 to
3000, and a wall facing right at x = -1500. Prints C++ initialisers for the
splat action tests: seed, whether a splat is made, its position, angle,
size, name index, and the generator state after the run."""
import struct
from decimal import Decimal, getcontext

getcontext().prec = 50
SCALE = Decimal(1.0 / (2 ** 32 - 5))  # the double the generator scales by
A, B = 0x5EB0A82F, 0x429EAF9D
M = 1 << 32


def step(x):
    return ((x & 1) * A - (x >> 1) * B) % M


def unstep(y):
    """Every state whose step is y."""
    inv = pow(B, -1, M)
    out = []
    for bit in (0, 1):
        h = ((bit * A - y) * inv) % M
        if h < (1 << 31) and step(2 * h + bit) == y:
            out.append(2 * h + bit)
    return out


def f32(v):
    return struct.unpack('<f', struct.pack('<f', float(v)))[0]


def normal(state, mean, deviation):
    while True:
        x1 = step(state)
        p = 2 * Decimal(x1) * SCALE - 1
        x2 = step(x1)
        q = 2 * Decimal(x2) * SCALE - 1
        state = x2
        s = p * p + q * q
        if 0 < s < 1:
            break
    factor = (-2 * s.ln() / s).sqrt()
    return state, f32(Decimal(f32(mean)) + Decimal(f32(deviation)) * p * factor)


def add(a, b):
    return f32(Decimal(f32(a)) + Decimal(f32(b)))


def ground(x, y):
    """(segment tag, ground y) straight below (x, y), or None."""
    if -1000 <= x <= 1000 and y >= 0:
        return ('skinny' if x > 0 else '', 0.0)
    if 2000 <= x <= 3000 and y >= 0:
        return ('nosplat', 0.0)
    return None


def wall(x, y):
    if x >= -1500 and -1000 <= y <= 1000:
        return ('', -1500.0)
    return None


def splat(seed, projection, pos, facing, offset, roffset, scale, rscale, rot, rrot, names):
    state = seed
    f = 1.0 if facing else -1.0
    px, py = pos
    qx, qy = 0.0, 0.0
    if projection == 'floor':
        state, d = normal(state, offset[0], roffset[0])
        px = add(px, f * d)
        hit = ground(px, py)
        if hit is None or py - hit[1] > 128 or hit[0] == 'nosplat':
            return state, None
        qx, qy = px, hit[1]
        if hit[0] != 'skinny':
            state, d = normal(state, offset[1], roffset[1])
            qy = add(qy, d)
    elif projection == 'wall':
        state, d = normal(state, offset[1], roffset[1])
        py = add(py, d)
        hit = wall(px, py)
        if hit is None or abs(px - hit[1]) > 128 or hit[0] == 'nosplat':
            return state, None
        qx, qy = hit[1], py
        if hit[0] != 'skinny':
            state, d = normal(state, offset[0], roffset[0])
            qx = add(qx, f * d)
    else:
        qx, qy = px, py
    state, sy = normal(state, scale[1], rscale[1])
    state, sx = normal(state, scale[0], rscale[0])
    state, angle = normal(state, rot, rrot)
    index = -1
    if names:
        state = step(state)
        index = min(int(Decimal(state) * SCALE * names), names - 1)
    return state, (qx, qy, angle, sx, sy, index)


def seed_for_top_pick():
    """A seed from which the three size and angle draws are accepted at once
    and the name step lands on a state of 4294967291 or more."""
    for top in range(M - 5, M):
        for s0 in unstep(top):
            frontier = [s0]
            # Draws that reject a pair take more than two steps each.
            for depth in range(1, 24):
                frontier = [p for s in frontier for p in unstep(s)]
                for seed in frontier:
                    state = seed
                    for _ in range(3):
                        state, _v = normal(state, 0, 1)
                    if state == s0:
                        return seed
    raise SystemExit('no seed found')


CASES = [
    # label, seed, projection, position, facing, offset, randomoffset, scale, randomscale, rotation, randomrotation, names
    ('floor', 0x057670FD, 'floor', (-100.0, 50.0), True, (4.0, 2.0), (10.0, 5.0), (32.0, 16.0), (2.0, 1.0), 0.5, 0.1, 0),
    ('floor facing left', 0x12345678, 'floor', (-300.0, 100.0), False, (6.0, 0.0), (3.0, 1.0), (8.0, 8.0), (0.0, 0.0), 0.0, 0.0, 0),
    ('skinny floor', 0x057670FD, 'floor', (500.0, 40.0), True, (0.0, 30.0), (1.0, 30.0), (16.0, 16.0), (1.0, 1.0), 0.0, 0.2, 0),
    ('200 above the ground', 0x057670FD, 'floor', (-100.0, 200.0), True, (0.0, 0.0), (0.0, 0.0), (16.0, 16.0), (1.0, 1.0), 0.0, 0.0, 0),
    ('nosplat floor', 0x0BADF00D, 'floor', (2500.0, 10.0), True, (0.0, 0.0), (1.0, 1.0), (16.0, 16.0), (1.0, 1.0), 0.0, 0.0, 0),
    ('no ground', 0x0BADF00D, 'floor', (5000.0, 10.0), True, (0.0, 0.0), (1.0, 1.0), (16.0, 16.0), (1.0, 1.0), 0.0, 0.0, 0),
    ('wall', 0x2468ACE1, 'wall', (-1400.0, 0.0), False, (3.0, 5.0), (2.0, 20.0), (24.0, 12.0), (3.0, 2.0), 1.0, 0.3, 0),
    ('wall too far', 0x2468ACE1, 'wall', (-1300.0, 0.0), True, (0.0, 0.0), (2.0, 20.0), (24.0, 12.0), (3.0, 2.0), 1.0, 0.3, 0),
    ('no projection', 0x13579BDF, 'other', (10.0, 20.0), True, (50.0, 50.0), (9.0, 9.0), (20.0, 10.0), (4.0, 2.0), 0.25, 0.5, 0),
    ('two names, first', 0x057670FD, 'other', (0.0, 0.0), True, (0.0, 0.0), (0.0, 0.0), (20.0, 10.0), (0.0, 0.0), 0.0, 0.0, 2),
    ('two names, second', 0x01111111, 'other', (0.0, 0.0), True, (0.0, 0.0), (0.0, 0.0), (20.0, 10.0), (0.0, 0.0), 0.0, 0.0, 2),
    ('top state, one name', seed_for_top_pick(), 'other', (0.0, 0.0), True, (0.0, 0.0), (0.0, 0.0), (0.0, 0.0), (1.0, 1.0), 0.0, 1.0, 1),
]

def num(v):
    text = '%.9g' % v
    return text + ('f' if '.' in text or 'e' in text else '.0f')


for c in CASES:
    label, seed = c[0], c[1]
    state, result = splat(*c[1:])
    if result is None:
        print('{"%s", 0x%08Xu, false, 0, 0, 0, 0, 0, -1, 0x%08Xu},' % (label, seed, state))
    else:
        qx, qy, angle, sx, sy, index = result
        print('{"%s", 0x%08Xu, true, %s, %s, %s, %s, %s, %d, 0x%08Xu},' %
              (label, seed, num(qx), num(qy), num(angle), num(sx), num(sy), index, state))
