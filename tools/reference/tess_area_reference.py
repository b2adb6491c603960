#!/usr/bin/env python3
"""Exact per-style fill areas of the tessellator's test shapes.

Every shape is a list of paths (left style, right style, points). Styles are
the compound shape's (-1 none); the fill of a point follows the counters of
the tessellator's fill rules and the highest style wins. The plane is cut
into bands at every vertex y and every crossing y; inside a band no two
edges change order, so each region between neighbouring edges is a
trapezoid whose area is exact in fractions. Curves (the circle) are
integrated exactly instead. Prints the C++ table that the test bakes in.
"""
from fractions import Fraction as F
import sys


def lcg(seed):
    state = seed
    while True:
        state = (state * 1103515245 + 12345) % (1 << 31)
        yield state


def random_points(seed, n):
    g = lcg(seed)
    pts = []
    for _ in range(n):
        x = (next(g) >> 8) % 2001 - 1000
        y = (next(g) >> 8) % 2001 - 1000
        pts.append((x, y))
    return pts


def angle_key(p):
    # Exact angular order around the origin: upper half-plane first.
    x, y = p
    half = 0 if (y > 0 or (y == 0 and x > 0)) else 1
    return half


def angle_less(a, b):
    ha, hb = angle_key(a), angle_key(b)
    if ha != hb:
        return ha < hb
    c = a[0] * b[1] - a[1] * b[0]
    if c != 0:
        return c > 0
    return a[0] * a[0] + a[1] * a[1] < b[0] * b[0] + b[1] * b[1]


def star_polygon(seed, n):
    import functools
    pts = [p for p in random_points(seed, n) if p != (0, 0)]
    pts.sort(key=functools.cmp_to_key(lambda a, b: -1 if angle_less(a, b) else (1 if angle_less(b, a) else 0)))
    return pts


def closed(pts):
    return pts + [pts[0]]


def segments(paths):
    segs = []
    for left, right, pts in paths:
        if left == right or len(pts) < 2:
            continue
        for a, b in zip(pts, pts[1:]):
            a = (F(a[0]), F(a[1]))
            b = (F(b[0]), F(b[1]))
            if a[1] == b[1]:
                continue
            d = 1 if a[1] < b[1] else -1
            lo, hi = (a, b) if d == 1 else (b, a)
            segs.append((lo, hi, d, left + 1, right + 1))
    return segs


def x_at(s, y):
    lo, hi = s[0], s[1]
    return lo[0] + (y - lo[1]) * (hi[0] - lo[0]) / (hi[1] - lo[1])


def crossing_ys(segs):
    ys = set()
    boxes = [(min(s[0][0], s[1][0]), max(s[0][0], s[1][0])) for s in segs]
    for i in range(len(segs)):
        a = segs[i]
        for j in range(i + 1, len(segs)):
            b = segs[j]
            if a[1][1] <= b[0][1] or b[1][1] <= a[0][1]:
                continue
            if boxes[i][1] < boxes[j][0] or boxes[j][1] < boxes[i][0]:
                continue
            y0 = max(a[0][1], b[0][1])
            y1 = min(a[1][1], b[1][1])
            d0 = x_at(a, y0) - x_at(b, y0)
            d1 = x_at(a, y1) - x_at(b, y1)
            if (d0 < 0 < d1) or (d1 < 0 < d0):
                ys.add(y0 + (y1 - y0) * d0 / (d0 - d1))
    return ys


def areas(paths, even_odd):
    segs = segments(paths)
    ys = set()
    for s in segs:
        ys.add(s[0][1])
        ys.add(s[1][1])
    ys |= crossing_ys(segs)
    ys = sorted(ys)
    top = max([max(s[3], s[4]) for s in segs] + [0])
    result = {}
    for y0, y1 in zip(ys, ys[1:]):
        ym = (y0 + y1) / 2
        act = [s for s in segs if s[0][1] <= y0 and s[1][1] >= y1]
        act.sort(key=lambda s: x_at(s, ym))
        counters = [0] * (top + 1)
        for k, s in enumerate(act):
            for st, sign in ((s[3], 1), (s[4], -1)):
                if even_odd:
                    counters[st] ^= 1
                else:
                    counters[st] += sign * s[2]
            style = 0
            for st in range(top, 0, -1):
                if counters[st]:
                    style = st
                    break
            if style and k + 1 < len(act):
                nxt = act[k + 1]
                w0 = x_at(nxt, y0) - x_at(s, y0)
                w1 = x_at(nxt, y1) - x_at(s, y1)
                result[style] = result.get(style, F(0)) + (w0 + w1) * (y1 - y0) / 2
    return result


def circle_area():
    # Eight quadratic arcs through the points of radius 100 at multiples of
    # 45 degrees; the controls as the test writes them (decimal strings).
    on = ["100", "0", "70.7107", "70.7107", "0", "100", "-70.7107", "70.7107", "-100", "0", "-70.7107",
          "-70.7107", "0", "-100", "70.7107", "-70.7107"]
    ctl = ["100", "41.4214", "41.4214", "100", "-41.4214", "100", "-100", "41.4214", "-100", "-41.4214",
           "-41.4214", "-100", "41.4214", "-100", "100", "-41.4214"]
    P = [(F(on[2 * k]), F(on[2 * k + 1])) for k in range(8)]
    C = [(F(ctl[2 * k]), F(ctl[2 * k + 1])) for k in range(8)]
    total = F(0)
    for k in range(8):
        p0, p1, p2 = P[k], C[k], P[(k + 1) % 8]
        # Green: 1/2 * integral of (x y' - y x') dt for the quadratic.
        # Closed form for a quadratic segment.
        x0, y0 = p0
        x1, y1 = p1
        x2, y2 = p2
        total += (F(1, 3) * (x0 * y1 - x1 * y0) + F(1, 3) * (x1 * y2 - x2 * y1) + F(1, 6) * (x0 * y2 - x2 * y0))
    return abs(total)


def shapes():
    sq = [(0, 0), (100, 0), (100, 100), (0, 100), (0, 0)]
    inner = [(25, 25), (75, 25), (75, 75), (25, 75), (25, 25)]
    star = [("0", "-100"), ("58.7785", "80.9017"), ("-95.1057", "-30.9017"), ("95.1057", "-30.9017"),
            ("-58.7785", "80.9017"), ("0", "-100")]
    star = [(F(x), F(y)) for x, y in star]
    a = [(0, 0), (100, 0), (100, 100), (0, 100), (0, 0)]
    b = [(50, 50), (150, 50), (150, 150), (50, 150), (50, 50)]
    out = [
        ("Square", [(0, -1, sq)]),
        ("NestedSquares", [(0, -1, sq), (0, -1, inner)]),
        ("Star", [(0, -1, star)]),
        ("OverlappingStyles", [(1, -1, a), (2, -1, b)]),
    ]
    for seed, n in ((1, 10), (2, 10), (3, 30), (4, 100)):
        out.append(("Random%d_%d" % (seed, n), [(0, -1, closed(random_points(seed, n)))]))
    out.append(("RandomTwoStyles", [(0, -1, closed(random_points(5, 30))), (1, -1, closed(random_points(6, 30)))]))
    for seed, n in ((7, 300), (8, 1000)):
        out.append(("StarPolygon%d_%d" % (seed, n), [(0, -1, closed(star_polygon(seed, n)))]))
    return out


def grid_cases():
    # Coincident events on small integer grids (vertices on edges, several
    # edges through one point, repeated vertices, overlapping edges).
    return [
        ("three edges through one point", [(3, 2), (2, 0), (1, 2), (1, 0), (2, 3), (1, 1)]),
        ("crossings on a vertex", [(0, 3), (3, 1), (2, 4), (4, 0), (1, 4), (4, 1)]),
        ("vertex on an edge", [(0, 0), (4, 0), (4, 4), (2, 0), (0, 4)]),
        ("repeated vertices", [(0, 0), (4, 0), (4, 0), (4, 4), (2, 2), (2, 2), (0, 4), (0, 4)]),
        ("collinear overlapping edges", [(0, 0), (2, 0), (2, 3), (2, 1), (4, 1), (4, 4), (0, 4)]),
        ("star through its centre", [(0, 0), (4, 4), (4, 0), (0, 4), (2, 0), (2, 4), (0, 2), (4, 2), (0, 0)]),
        ("bow-tie touching at a vertex", [(0, 0), (2, 2), (4, 0), (4, 4), (2, 2), (0, 4)]),
        ("spokes meeting at one point", [(2, 2), (0, 0), (1, 0), (2, 2), (4, 1), (4, 2), (2, 2), (1, 4), (0, 4)]),
    ]


def main():
    if sys.argv[1:] == ["grid"]:
        print("// Generated by tools/reference/tess_area_reference.py grid: {name, even-odd area, non-zero area}")
        for name, pts in grid_cases():
            p = closed(pts)
            eo = areas([(0, -1, p)], True).get(1, F(0))
            nz = areas([(0, -1, p)], False).get(1, F(0))
            print('    {"%s", %.17g, %.17g},  // %s, %s' % (name, float(eo), float(nz), eo, nz))
        return
    print("// Generated by tools/reference/tess_area_reference.py: exact areas per offset style")
    print("// {shape, style, even-odd area, non-zero area}")
    for name, paths in shapes():
        eo = areas(paths, True)
        nz = areas(paths, False)
        for st in sorted(set(eo) | set(nz)):
            print('    {"%s", %d, %.17g, %.17g},' % (name, st, float(eo.get(st, 0)), float(nz.get(st, 0))))
        sys.stdout.flush()
    print('    {"Circle", 1, %.17g, %.17g},' % (float(circle_area()), float(circle_area())))


if __name__ == "__main__":
    main()
