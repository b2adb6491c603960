#!/usr/bin/env python3
"""Independent reference for the effect particles: prints the C++ tables of
tests/fx/particle_reference.h.

    python3 tools/reference/fx_particle_reference.py > tests/fx/particle_reference.h

Written from the particle rules alone, not from the C++ code: the generator
steps x' = (x & 1) * 1588635695 - (x >> 1) * 1117695901 (32 bits) and each
draw is u = x' / 4294967291.0 in double precision; float values are rounded
to 32 bits after every operation, as the game computes them. Sines, cosines
and exponentials come from Python's math module, so the C++ side compares
the values that use them with a small tolerance and the rest exactly.
"""
import math
import random
import struct

TWO_PI = 6.2831855
MAX_VOLUME_ATTEMPTS = 64


def f(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def fl(x):
    """A float as a C++ literal that reads back to the same bits."""
    x = f(x)
    if x != x:
        return 'NAN'
    if x == int(x) and abs(x) < 1e7:
        return '%.1ff' % x
    return '%.9gf' % x


class Rand:
    def __init__(self, state):
        self.x = state & 0xFFFFFFFF

    def unit(self):
        x = self.x
        self.x = ((x & 1) * 1588635695 - (x >> 1) * 1117695901) & 0xFFFFFFFF
        return self.x / 4294967291.0

    def vector(self):
        r1, r2, r3 = self.unit(), self.unit(), self.unit()
        return [f(2.0 * r3 - 1.0), f(2.0 * r2 - 1.0), f(2.0 * r1 - 1.0)]


def length(v):
    return f(math.sqrt(f(f(f(v[0] * v[0]) + f(v[1] * v[1])) + f(v[2] * v[2]))))


def normal_or_up(v):
    n = length(v)
    if not n > 0:
        return [0.0, 0.0, 1.0]
    return [f(c / n) for c in v]


def cone_direction(s, rand):
    u = rand.unit()
    az = f(s['base'] + s['cone'] * (u - 0.5))
    sp = f(math.sin(s['polar']))
    return [f(sp * f(math.cos(az))), f(sp * f(math.sin(az))), f(math.cos(s['polar']))]


def cone_around(nx, ny, c):
    if c == 1.0:
        return [0.0, 0.0, 1.0]
    k = f(c / f(math.sqrt(f(1.0 - f(c * c)))))
    return normal_or_up([nx, ny, k])


def emission(s, rand):
    """Start position and direction; the radius is a constant here."""
    pos, direction, n = [0.0, 0.0, 0.0], [0.0, 0.0, 1.0], [0.0, 0.0, 1.0]
    shape = s['shape']
    if shape == 0:
        return pos, cone_direction(s, rand)
    if shape == 1:
        a = f(rand.unit() * TWO_PI)
        r = s['radius']
        if not s['surface']:
            r = f(r * rand.unit())
        r = max(r, f(0.0001))
        ca, sa = f(math.cos(a)), f(math.sin(a))
        pos = [f(r * ca), f(r * sa), 0.0]
        n = [ca, sa, 0.0]
    elif shape == 2:
        v = rand.vector()
        p = [v[0], v[1], 0.0]
        if s['surface']:
            m = max(abs(p[0]), abs(p[1]))
            if m > 0:
                p = [f(p[0] / m), f(p[1] / m), 0.0]
        p = [f(p[0] * s['hw']), f(p[1] * s['hh']), 0.0]
        pos = p
        n = normal_or_up(p)
    elif shape == 3:
        if s['surface']:
            a = f(rand.unit() * TWO_PI)
            z = f(2.0 * rand.unit() - 1.0)
            h = f(math.sqrt(f(1.0 - f(z * z))))
            n = [f(h * f(math.cos(a))), f(h * f(math.sin(a))), z]
            v = n
        else:
            v, n = [0.0, 0.0, 0.0], [0.0, 0.0, 1.0]
            for _ in range(MAX_VOLUME_ATTEMPTS):
                w = rand.vector()
                l2 = f(f(f(w[0] * w[0]) + f(w[1] * w[1])) + f(w[2] * w[2]))
                if 0 < l2 < 1:
                    ln = f(math.sqrt(l2))
                    v, n = w, [f(c / ln) for c in w]
                    break
        pos = [f(c * s['radius']) for c in v]
    elif shape == 4:
        v = rand.vector()
        if s['surface']:
            m = max(abs(c) for c in v)
            if m > 0:
                v = [f(c / m) for c in v]
        pos = [f(v[0] * s['hw']), f(v[1] * s['hh']), f(v[2] * s['hd'])]
        n = normal_or_up(pos)
    else:
        return pos, direction
    mode = s['direction']
    if mode == 0:
        direction = cone_direction(s, rand)
    elif mode == 1:
        direction = [-c for c in n]
    elif mode == 2:
        direction = list(n)
    elif mode == 3:
        direction = cone_around(n[0], n[1], s['cone'])
    elif mode == 4:
        direction = cone_around(-n[0], -n[1], s['cone'])
    return pos, direction


def between(lo, hi, u):
    return f(lo + u * f(hi - lo))


def particle(s, seed, index):
    times = s['times']
    n = len(times)
    cycle, slot = index // n, index % n
    rand = Rand(seed + (index * index))
    birth = f(f(s['start'] + f(f(cycle) * s['duration'])) + times[slot])
    life = between(s['minLife'], s['maxLife'], rand.unit())
    angle = between(s['minAngle'], s['maxAngle'], rand.unit())
    spin = between(s['minSpin'], s['maxSpin'], rand.unit())
    pos, vel = emission(s, rand)
    vel = [f(c * s['speed']) for c in vel]
    return birth, life, pos, vel, angle, spin


def position(p, v, acc, k, age):
    if k < 1:
        return [f(f(p[i] + f(v[i] * age)) + f(acc[i] * f(f(age * age) / 2.0))) for i in range(3)]
    term = [f(a / k) for a in acc]
    factor = f(f(1.0 - f(math.exp(f(-k * age)))) / k)
    return [f(f(p[i] + f(f(v[i] + term[i]) * factor)) + f(term[i] * age)) for i in range(3)]


def index_before(times, mode, duration, x):
    def count(limit):
        return sum(1 for t in times if t < limit)
    if mode == 0:
        return count(min(x, duration))
    if not duration > 0:
        return 0
    cycles = math.trunc(x / duration)
    return count(f(math.fmod(x, duration))) + cycles * len(times)


def vec(v):
    return '{%s, %s, %s}' % tuple(fl(c) for c in v)


def main():
    rng = random.Random(20261213)
    out = []
    out.append('// Generated by tools/reference/fx_particle_reference.py; do not edit.')
    out.append('#pragma once')
    out.append('')
    out.append('#include <cstdint>')
    out.append('#include <vector>')
    out.append('')
    out.append('// Plain constant tables: vectors of vectors here made the test the slowest')
    out.append('// unit of the sanitizer build by far (one huge dynamic initialiser).')
    out.append('')
    out.append('namespace particle_reference {')
    out.append('')
    out.append('struct Vec { float x, y, z; };')
    out.append('struct Emitter { int shape, direction; bool surface; float radius, hw, hh, hd, cone, base, polar; };')
    out.append('struct Particle { uint32_t seed; uint64_t index; float birth, life; Vec position, velocity; '
               'float angle, spin; };')
    out.append('// Emission times: the first `count` of `at`.')
    out.append('struct Times {')
    out.append('    float at[6];')
    out.append('    unsigned count;')
    out.append('    std::vector<float> Vector() const { return std::vector<float>(at, at + count); }')
    out.append('};')
    out.append('struct Case {')
    out.append('    Emitter emitter;')
    out.append('    Times times;')
    out.append('    float start, duration, speed, minLife, maxLife, minAngle, maxAngle, minSpin, maxSpin;')
    out.append('    Particle particles[3];')
    out.append('};')
    out.append('')
    out.append('// Every shape (5: none) with every direction mode (5: straight up), inside and on the surface.')
    out.append('inline constexpr Case kParticles[] = {')
    for shape in range(6):
        for direction in range(6):
            for surface in (False, True):
                s = {
                    'shape': shape, 'direction': direction, 'surface': surface,
                    'radius': f(rng.uniform(0.5, 40)), 'hw': f(rng.uniform(1, 30)), 'hh': f(rng.uniform(1, 30)),
                    'hd': f(rng.uniform(1, 30)),
                    'cone': f(rng.uniform(-0.95, 0.95)) if direction in (3, 4) else f(rng.uniform(0, 3)),
                    'base': f(rng.uniform(-3, 3)), 'polar': f(rng.uniform(0, 3)),
                    'start': f(rng.choice([0.0, 0.25, 1.5])), 'duration': f(rng.uniform(0.5, 3)),
                    'speed': f(rng.uniform(-50, 200)), 'minLife': f(rng.uniform(0.1, 1)),
                    'maxLife': f(rng.uniform(1, 4)), 'minAngle': f(rng.uniform(-3, 0)),
                    'maxAngle': f(rng.uniform(0, 3)), 'minSpin': f(rng.uniform(-5, 0)),
                    'maxSpin': f(rng.uniform(0, 5)),
                }
                if shape == 3 and direction == 1 and surface:
                    s['cone'] = f(1.0)
                n = rng.randint(1, 6)
                s['times'] = sorted(f(rng.uniform(0, s['duration'])) for _ in range(n))
                out.append('    {{%d, %d, %s, %s, %s, %s, %s, %s, %s, %s},' % (
                    shape, direction, 'true' if surface else 'false', fl(s['radius']), fl(s['hw']), fl(s['hh']),
                    fl(s['hd']), fl(s['cone']), fl(s['base']), fl(s['polar'])))
                out.append('     {{%s}, %d},' % (', '.join(fl(t) for t in s['times']), len(s['times'])))
                out.append('     %s,' % ', '.join(fl(s[k]) for k in (
                    'start', 'duration', 'speed', 'minLife', 'maxLife', 'minAngle', 'maxAngle', 'minSpin',
                    'maxSpin')))
                parts = []
                for _ in range(3):
                    seed = rng.getrandbits(32)
                    index = rng.choice([rng.randrange(n), rng.randrange(1000), rng.randrange(1 << 40)])
                    b, life, p, v, a, sp = particle(s, seed, index)
                    parts.append('{%uu, %du, %s, %s, %s, %s, %s, %s}' % (
                        seed, index, fl(b), fl(life), vec(p), vec(v), fl(a), fl(sp)))
                out.append('     {%s}},' % ',\n      '.join(parts))
    out.append('};')
    out.append('')
    out.append('// Positions at an age, with drag off (below 1) and on.')
    out.append('struct Motion { Vec start, velocity, acceleration; float drag, age; Vec position; };')
    out.append('inline constexpr Motion kMotion[] = {')
    for drag in [0.0, 0.5, 0.999, 1.0, 2.5, 7.0]:
        for _ in range(4):
            p = [f(rng.uniform(-50, 50)) for _ in range(3)]
            v = [f(rng.uniform(-200, 200)) for _ in range(3)]
            acc = [f(rng.uniform(-500, 500)) for _ in range(3)]
            age = f(rng.uniform(0, 3))
            k = f(drag)
            out.append('    {%s, %s, %s, %s, %s, %s},' % (vec(p), vec(v), vec(acc), fl(k), fl(age),
                                                        vec(position(p, v, acc, k, age))))
    out.append('};')
    out.append('')
    out.append('// Births before x: life mode, duration, emission times, x, count.')
    out.append('struct IndexCase { int mode; float duration; Times times; float x; int64_t count; };')
    out.append('inline constexpr IndexCase kIndices[] = {')
    for _ in range(40):
        mode = rng.choice([0, 1, 2])
        duration = f(rng.choice([1.0, 0.5, rng.uniform(0.1, 3)]))
        times = sorted(f(rng.uniform(0, duration * 1.2)) for _ in range(rng.randint(1, 5)))
        x = f(rng.choice([0.0, duration, 2 * duration, rng.uniform(0, 10), rng.uniform(0, 1000)]))
        out.append('    {%d, %s, {{%s}, %d}, %s, %d},' % (mode, fl(duration), ', '.join(fl(t) for t in times),
                                                          len(times), fl(x), index_before(times, mode, duration, x)))
    out.append('};')
    out.append('')
    out.append('}  // namespace particle_reference')
    print('\n'.join(out))


if __name__ == '__main__':
    main()
