#!/usr/bin/env python3
"""Independent reference for the knockback of a hit: the simulation's
generator stepped from a seed, then two normal draws by the polar method,
the angle first and the speed second, in high decimal precision and rounded
to float at the end. Prints the drawn values and the generator state after
them as C++ initialisers for the hit reaction tests."""
import struct
from decimal import Decimal, getcontext

getcontext().prec = 50
SCALE = Decimal(1.0 / (2 ** 32 - 5))  # the double the generator scales by


def step(x):
    return ((x & 1) * 0x5EB0A82F - (x >> 1) * 0x429EAF9D) & 0xFFFFFFFF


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


CASES = [
    # seed, angle, angle noise, speed, speed noise
    (0x057670FD, 0.75, 0.25, 600.0, 80.0),
    (0x12345678, 1.2, 0.05, 900.0, 10.0),
]

for seed, angle, angle_noise, speed, speed_noise in CASES:
    state, a = normal(seed, angle, angle_noise)
    state, s = normal(state, speed, speed_noise)
    print('{0x%08Xu, %rf, %rf, %rf, %rf, %.9gf, %.9gf, 0x%08Xu},' %
          (seed, angle, angle_noise, speed, speed_noise, a, s, state))
