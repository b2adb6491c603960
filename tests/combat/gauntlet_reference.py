#!/usr/bin/env python3
"""Independent reference for the gauntlet's launches: the simulation's
generator stepped from a seed, the uniform and polar normal draws in the
order a launch makes them (speed, aim, side, miss offset, angle, period),
skipping the aim draw for a target that is hit or grappling and the side and
offset draws for an aimed shot. Every value the component stores as a float
is rounded to float where the component rounds it. Prints one C++
initialiser per launch for the gauntlet tests."""
import math
import struct
from decimal import Decimal, getcontext

getcontext().prec = 50
SCALE = Decimal(1.0 / (2 ** 32 - 5))  # the double the generator scales by


def step(x):
    return ((x & 1) * 0x5EB0A82F - (x >> 1) * 0x429EAF9D) & 0xFFFFFFFF


def f32(v):
    return struct.unpack('<f', struct.pack('<f', float(v)))[0]


class Rng:
    def __init__(self, seed):
        self.state = seed

    def uniform(self):
        self.state = step(self.state)
        return Decimal(self.state) * SCALE

    def chance(self, p):
        return Decimal(f32(p)) > self.uniform()

    def normal(self, mean, deviation):
        if abs(f32(deviation)) < f32(1.0e-6):
            return f32(mean)  # no noise: no draw
        while True:
            x1 = step(self.state)
            p = 2 * Decimal(x1) * SCALE - 1
            x2 = step(x1)
            q = 2 * Decimal(x2) * SCALE - 1
            self.state = x2
            s = p * p + q * q
            if 0 < s < 1:
                break
        factor = (-2 * s.ln() / s).sqrt()
        return f32(Decimal(f32(mean)) + Decimal(f32(deviation)) * p * factor)


DEFAULTS = dict(hitangle=0.87266463, hitanglenoise=0.08726646, fronttargetdist=320.0,
                fronttargetdistnoise=128.0, backtargetdist=320.0, backtargetdistnoise=128.0,
                minmissdist=128.0, shooterx=0.0, targetfrontchance=0.5, shootdistance=1280.0,
                spawnperiod=2.0, spawnperiodnoise=1.0, percentaimed=0.0, speednoise=384.0,
                speed=1920.0)


def launch(rng, k, target, velocity, spare):
    speed = abs(rng.normal(k['speed'], k['speednoise']))
    speed = max(speed, 96.0)
    lead = f32(f32(f32(k['shootdistance']) / speed) + f32(0.1))
    lead = min(lead, 1.5)
    px = f32(target[0] + f32(velocity[0] * lead))
    py = f32(target[1] + f32(velocity[1] * lead))
    aimed = False if spare else rng.chance(k['percentaimed'])
    aim_x = px
    ahead = False
    if not aimed:
        ahead = rng.chance(k['targetfrontchance'])
        if ahead:
            offset = rng.normal(k['fronttargetdist'], k['fronttargetdistnoise'])
        else:
            offset = -rng.normal(k['backtargetdist'], k['backtargetdistnoise'])
        if abs(offset) < f32(k['minmissdist']):
            offset = f32(k['minmissdist']) if ahead else -f32(k['minmissdist'])
        aim_x = f32(px + offset)
    angle = rng.normal(k['hitangle'], k['hitanglenoise'])
    c = f32(math.cos(angle))
    s = f32(math.sin(angle))
    if aim_x > f32(k['shooterx']):
        c = -c
    dist = f32(k['shootdistance'])
    spawn = (f32(aim_x + f32(dist * c)), f32(py + f32(dist * s)))
    vel = (f32(-c * speed), f32(-s * speed))
    created = rng.state  # the bullet is made and announced before the period is drawn
    period = rng.normal(k['spawnperiod'], k['spawnperiodnoise'])
    return (speed, lead, aimed, ahead, px, py, aim_x, spawn, vel, c < 0, period, created, rng.state)


CASES = [
    # name, seed, keys changed from the defaults, target position, target air
    # velocity (zero: standing), target hit or grappling, launches
    ('defaults', 0x057670FD, {}, (1000.0, 0.0), (0.0, 0.0), False, 4),
    ('aimedFromTheRight', 0x12345678, dict(percentaimed=1.0, shooterx=5000.0), (1000.0, 200.0), (0.0, 0.0), False,
     3),
    ('hitTargetNotAimedAt', 0x12345678, dict(percentaimed=1.0, shooterx=5000.0), (1000.0, 200.0), (0.0, 0.0), True,
     3),
    ('slowBulletLeadsOneAndAHalf', 0x0BADF00D, dict(speed=0.0, speednoise=10.0), (-400.0, 300.0), (100.0, -20.0),
     False, 2),
    ('shortMissesWidened', 0x2468ACE1, dict(minmissdist=600.0, fronttargetdist=100.0, backtargetdist=100.0,
                                            spawnperiod=0.5), (0.0, 0.0), (0.0, 0.0), False, 9),
    ('quietNoiseDrawsOnlyChances', 0x13579BDF, dict(speednoise=0.0, hitanglenoise=0.0, fronttargetdistnoise=0.0,
                                                    backtargetdistnoise=5e-7, spawnperiodnoise=0.0,
                                                    percentaimed=0.5), (500.0, 0.0), (0.0, 0.0), False, 4),
]


def fmt(v):
    text = '%.9g' % v
    return text + ('f' if '.' in text or 'e' in text else '.0f')


for name, seed, changes, target, velocity, spare, count in CASES:
    k = dict(DEFAULTS)
    k.update(changes)
    rng = Rng(seed)
    print('// %s' % name)
    for _ in range(count):
        (speed, lead, aimed, ahead, px, py, aim_x, spawn, vel, right, period, created,
         state) = launch(rng, k, target, velocity, spare)
        print('{%s, %s, %s, %s, %s, %s, %s, {%s, %s}, {%s, %s}, %s, %s, 0x%08Xu, 0x%08Xu},' %
              (fmt(speed), fmt(lead), str(aimed).lower(), str(ahead).lower(), fmt(px), fmt(py), fmt(aim_x),
               fmt(spawn[0]), fmt(spawn[1]), fmt(vel[0]), fmt(vel[1]), str(right).lower(), fmt(period), created,
               state))
