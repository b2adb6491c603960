#!/usr/bin/env python3
"""Independent reference for the looping-layer windows.

A plain re-implementation of the layer states: a work list searched
linearly, cell by cell, with float32 rounding wherever the game stores a
float and the random draw computed exactly. Runs one scripted level and
prints the windows of every step as C++ initialisers for
layer_state_manager_test.cpp."""
import math
import struct
from fractions import Fraction

A, B = 0x5EB0A82F, 0x429EAF9D
M = 2**32
C = Fraction(2.3283064392492017e-10)
UNDECIDED, EMPTY = -2, -1


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


class Rand:
    def __init__(self, state):
        self.x = state

    def draw(self, hi):
        """One step; trunc((hi + 1) * word / (2^32 - 5)) exactly."""
        self.x = ((self.x & 1) * A - (self.x >> 1) * B) % M
        return int((hi + 1) * C * self.x)


class Tile:
    def __init__(self, pos_x, neg_x, pos_y, neg_y, weight):
        self.pos_x, self.neg_x, self.pos_y, self.neg_y, self.weight = pos_x, neg_x, pos_y, neg_y, weight


EMPTY_TILE = Tile(0, 0, 0, 0, 0)


class Window:
    def __init__(self, x=0, y=0, w=0, h=0):
        self.x, self.y, self.w, self.h = x, y, w, h
        self.cells = [UNDECIDED] * (w * h)

    def inside(self, x, y):
        return self.x <= x < self.x + self.w and self.y <= y < self.y + self.h

    def get(self, x, y):
        return self.cells[(y - self.y) * self.w + (x - self.x)]

    def set(self, x, y, v):
        self.cells[(y - self.y) * self.w + (x - self.x)] = v

    def rect(self):
        return (self.x, self.y, self.w, self.h)


class Layer:
    def __init__(self, depth, size, tile_size, formation, tiles, start):
        self.depth, self.size, self.tile_size = depth, size, tile_size
        self.formation, self.tiles, self.start = formation, tiles, start
        self.speed = (0.0, 0.0)
        self.env = None  # (start speed, target speed)
        self.blend_time = 0.0
        self.blend_duration = 0.0
        self.off = [0, 0]
        self.rem = [0.0, 0.0]
        self.rand = Rand(10000)
        self.live = Window()
        self.live = self.generate(self.window(), Window())

    def window(self):
        tw, th = self.tile_size
        x = self.off[0] + math.floor(f32(f32(self.rem[0] + 0.0) / tw))
        y = self.off[1] + math.floor(f32(f32(self.rem[1] + 0.0) / th))
        w = self.off[0] + math.ceil(f32(f32(self.rem[0] + self.size[0]) / tw)) - x
        h = self.off[1] + math.ceil(f32(f32(self.rem[1] + self.size[1]) / th)) - y
        if self.formation == 0:
            y, h = 0, 1
        elif self.formation == 1:
            x, w = 0, 1
        return (x, y, w, h)

    def tile_of(self, v):
        return EMPTY_TILE if v == EMPTY else self.tiles[v]

    def choose(self, target, prev, x, y):
        def value(nx, ny):
            if target.inside(nx, ny) and target.get(nx, ny) != UNDECIDED:
                return target.get(nx, ny)
            if prev.inside(nx, ny):
                return prev.get(nx, ny)
            return UNDECIDED

        right, left, up, down = value(x + 1, y), value(x - 1, y), value(x, y + 1), value(x, y - 1)
        cands = []
        for i, t in enumerate(self.tiles):
            if right != UNDECIDED and not (t.pos_x == self.tile_of(right).neg_x and t.pos_x != 0):
                continue
            if left != UNDECIDED and not (t.neg_x == self.tile_of(left).pos_x and t.neg_x != 0):
                continue
            if up != UNDECIDED and not (t.pos_y == self.tile_of(up).neg_y and t.pos_y != 0):
                continue
            if down != UNDECIDED and not (t.neg_y == self.tile_of(down).pos_y and t.neg_y != 0):
                continue
            cands.append(i)
        r = self.rand.draw(sum(self.tiles[i].weight for i in cands))
        for i in cands:
            r -= self.tiles[i].weight
            if r <= 0:
                return i
        return EMPTY

    def generate(self, rect, prev):
        target = Window(*rect)
        if target.w == 0 or target.h == 0:
            return target
        ix, iy = max(target.x, prev.x), max(target.y, prev.y)
        iw = min(target.x + target.w, prev.x + prev.w) - ix
        ih = min(target.y + target.h, prev.y + prev.h) - iy
        if iw > 0 and ih > 0:
            pending = [(ix, iy, prev.get(ix, iy))]
        else:
            pending = [(target.x, target.y, self.start)]
        while pending:
            x, y, tile = pending.pop()
            for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if (target.inside(nx, ny) and target.get(nx, ny) == UNDECIDED
                        and not any(p[0] == nx and p[1] == ny for p in pending)):
                    pending.append((nx, ny, UNDECIDED))
            if tile != UNDECIDED:
                v = tile
            elif prev.inside(x, y) and prev.get(x, y) != UNDECIDED:
                v = prev.get(x, y)
            else:
                v = self.choose(target, prev, x, y)
            target.set(x, y, v)
        return target

    def set_speed(self, velocity, duration):
        if duration <= 0:
            self.speed, self.env = velocity, None
            self.blend_time = self.blend_duration = 0.0
        else:
            self.env = (self.speed, velocity)
            self.blend_time, self.blend_duration = 0.0, duration

    def update(self, dt):
        if self.env:
            self.blend_time = f32(self.blend_time + dt)
            u = f32(self.blend_time / self.blend_duration)
            c = min(u, 1.0)
            a, b = self.env
            self.speed = tuple(f32(f32(a[i] * f32(1.0 - c)) + f32(b[i] * c)) for i in range(2))
            if u >= 1.0:
                self.env = None
                self.blend_time = self.blend_duration = 0.0
        for i in range(2):
            self.rem[i] = f32(self.rem[i] + f32(dt * self.speed[i]))
            n = math.trunc(f32(self.rem[i] / self.tile_size[i]))
            self.off[i] += n
            self.rem[i] = f32(self.rem[i] - f32(n * self.tile_size[i]))
        rect = self.window()
        if rect != self.live.rect():
            self.live = self.generate(rect, self.live)


def tiles():
    return [Tile(1, 1, 1, 1, 3), Tile(2, 1, 1, 2, 2), Tile(1, 2, 2, 1, 1)]


def level():
    return [Layer(5, (160.0, 96.0), (32.0, 32.0), 2, tiles(), 0),
            Layer(-3, (128.0, 64.0), (32.0, 32.0), 0, tiles(), 1)]


# (depth, velocity, duration) changes before each step, and the step's dt.
SCRIPT = [
    ([], 1.0),                                   # still
    ([(5, (32.0, 0.0), 0.0)], 1.0),              # one column right
    ([], 1.0),
    ([(5, (-16.0, 8.0), 0.0)], 1.0),             # half cells: the window grows
    ([], 1.0),
    ([(5, (0.0, -32.0), 0.0)], 1.0),             # one row down
    ([(5, (0.0, 200.0), 0.0)], 1.0),             # past the window's height
    ([(5, (-400.0, -400.0), 0.0)], 1.0),         # far away: nothing kept
    ([(5, (48.0, -24.0), 2.0)], 0.5),            # a blended change
    ([], 0.5),
    ([(-3, (-40.0, 100.0), 0.0)], 0.5),          # the row layer ignores y
    ([], 0.5),
    ([], 0.5),
    ([(5, (-8.0, 8.0), 0.0)], 1.0),
    ([(5, (-16.0, 6.0), 0.0)], 1.0),             # whole cells again
    ([(5, (160.0, 0.0), 0.0)], 1.0),             # by its width: beside the old window
    ([(5, (0.0, 96.0), 0.0)], 1.0),              # by its height: above it
]


def fmt(v):
    return '%.9g' % v + ('f' if '.' in '%.9g' % v or 'e' in '%.9g' % v else '.0f')


def main():
    layers = level()
    print('// Generated by tests/sim_presentation/layer_reference.py.')
    print('const StepWindows kReferenceSteps[] = {')

    def dump(label):
        print('    {%s, {' % label)
        for layer in layers:
            w = layer.live
            print('        {%d, {%d, %d, %d, %d}, {%d, %d, %s, %s}, {%s}},' % (
                layer.depth, w.x, w.y, w.w, w.h, layer.off[0], layer.off[1],
                fmt(layer.rem[0]), fmt(layer.rem[1]), ', '.join(str(c) for c in w.cells)))
        print('    }},')

    dump('"built"')
    for i, (changes, dt) in enumerate(SCRIPT):
        for depth, velocity, duration in changes:
            for layer in layers:
                if layer.depth == depth:
                    layer.set_speed(velocity, duration)
                    break
        for layer in layers:
            layer.update(dt)
        dump('"step %d"' % (i + 1))
    print('};')


if __name__ == '__main__':
    main()
