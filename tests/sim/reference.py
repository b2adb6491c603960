#!/usr/bin/env python3
"""Independent reference for the random generator and the clock tests.

Integers and fractions are exact; the clock is modelled in double with float
rounding where values are stored. Prints C++ initialisers for sim tests."""
import math
import struct
from fractions import Fraction

A, B = 0x5EB0A82F, 0x429EAF9D
M = 2**32
C = Fraction(2.3283064392492017e-10)


def step(x):
    return ((x & 1) * A - (x >> 1) * B) % M


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def f32bits(v):
    return struct.unpack('<I', struct.pack('<f', v))[0]


def states(seed, n):
    out, x = [], seed
    for _ in range(n):
        x = step(x)
        out.append(x)
    return out


def trunc(fr):
    return int(fr)  # toward zero for Fractions


def get_int(x, lo, hi):
    return lo + trunc((hi - lo + 1) * C * x)


def preimages(target):
    binv = pow(B, -1, M)
    out = []
    k = ((A - target) * binv) % M
    if k < 2**31:
        out.append(2 * k + 1)
    k = (-target * binv) % M
    if k < 2**31:
        out.append(2 * k)
    return out


def normal(seed, mean, dev):
    x = seed
    while True:
        x1 = step(x)
        p = 2 * x1 * C - 1
        x2 = step(x1)
        q = 2 * x2 * C - 1
        s = p * p + q * q
        x = x2
        if 0 < s < 1:
            break
    v = mean + dev * float(p) * math.sqrt(-2 * math.log(float(s)) / float(s))
    return v, x


def main():
    print('// states from 0x057670FD')
    print(', '.join('0x%08Xu' % v for v in states(0x057670FD, 12)))
    print('// states from 666')
    print(', '.join('0x%08Xu' % v for v in states(666, 12)))
    print('// unit values (double) for the states from 666')
    print(', '.join(repr(float(C * v)) for v in states(666, 6)))
    print('// seeds stepping to 2^32-6 .. 2^32-1')
    for t in range(M - 6, M):
        print(t, preimages(t), float(C * t), C * t >= 1)
    print('// GetInt from 666 over ranges')
    ranges = [(0, 9), (3, 3), (-5, 5), (0, 2147483647), (-2147483648, 2147483647), (10, 0), (-100, -90)]
    xs = states(666, 8)
    for lo, hi in ranges:
        print('{%d, %d, {%s}},' % (lo, hi, ', '.join(str(get_int(x, lo, hi)) for x in xs)))
    print('// top of range')
    for t in range(M - 6, M):
        print(t, get_int(t, 3, 3), get_int(t, 0, 9))
    print('// normal draws from 666: value, state')
    x = 666
    for mean, dev in [(0.0, 1.0), (5.0, 2.0), (0.0, 1.0), (-3.0, 0.5), (0.0, 1.0), (100.0, 10.0)]:
        v, x = normal(x, mean, dev)
        print('{%r, %r, %r, 0x%08Xu},' % (mean, dev, v, x))
    print('// clock: (dt, tick, subtick bits) after each addition from zero')
    period = f32(1 / 60)
    ticks_per_second = f32(59.999996)
    tick, sub = 0, 0.0
    for dt in [period] * 5 + [f32(period * 0.5)] * 3 + [f32(period * 1.7)] * 3 + [f32(-period)] * 2 + [f32(0.25)]:
        s = sub + dt
        sub = f32(s)
        n = math.trunc(s * ticks_per_second)
        if n != 0:
            tick = (tick + n) % M
            sub = f32(s - n * period)
        print('{0x%08Xu, %du, 0x%08Xu},' % (f32bits(dt), tick, f32bits(sub)))


main()
