#!/usr/bin/env python3
"""Writes tests/fixtures/fonts/drasktest.ttf, the small TrueType font of the
FreeType font tests: a square (U+25A0), 'H', 'x', an all-conic 'O', U+4E00,
'A' and 'V' with a kern pair A-V (format-0 kern table). 1024 units per em.
Standard library only."""

import os
import struct
import sys

UPEM = 1024
KERN_AV = -80

# Each glyph: (advance, [contour, ...]); a contour is [(x, y, on_curve), ...].
GLYPHS = [
    ('.notdef', None, 512, []),
    ('square', 0x25A0, 800, [[(100, 0, 1), (100, 600, 1), (700, 600, 1), (700, 0, 1)]]),
    ('H', ord('H'), 700, [[(80, 0, 1), (80, 700, 1), (180, 700, 1), (180, 400, 1), (520, 400, 1), (520, 700, 1),
                           (620, 700, 1), (620, 0, 1), (520, 0, 1), (520, 300, 1), (180, 300, 1), (180, 0, 1)]]),
    ('x', ord('x'), 560, [[(40, 0, 1), (230, 260, 1), (50, 520, 1), (160, 520, 1), (280, 340, 1), (400, 520, 1),
                           (510, 520, 1), (330, 260, 1), (520, 0, 1), (410, 0, 1), (280, 190, 1), (150, 0, 1)]]),
    # A circle in the TrueType manner: conic control points only.
    ('O', ord('O'), 760, [[(80, 350, 0), (380, 700, 0), (680, 350, 0), (380, 0, 0)],
                          [(180, 350, 0), (380, 120, 0), (580, 350, 0), (380, 600, 0)]]),
    ('uni4E00', 0x4E00, 1024, [[(60, 360, 1), (60, 440, 1), (964, 440, 1), (964, 360, 1)]]),
    ('A', ord('A'), 680, [[(20, 0, 1), (300, 700, 1), (380, 700, 1), (660, 0, 1), (560, 0, 1), (340, 580, 1),
                           (120, 0, 1)]]),
    ('V', ord('V'), 680, [[(20, 700, 1), (120, 700, 1), (340, 120, 1), (560, 700, 1), (660, 700, 1), (380, 0, 1),
                           (300, 0, 1)]]),
]


def glyph_data(contours):
    if not contours:
        return b''
    pts = [p for c in contours for p in c]
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    out = struct.pack('>hhhhh', len(contours), min(xs), min(ys), max(xs), max(ys))
    end = -1
    for c in contours:
        end += len(c)
        out += struct.pack('>H', end)
    out += struct.pack('>H', 0)  # no instructions
    out += bytes(1 if p[2] else 0 for p in pts)  # flags: long coordinates
    px = py = 0
    xd = yd = b''
    for x, y, _ in pts:
        xd += struct.pack('>h', x - px)
        yd += struct.pack('>h', y - py)
        px, py = x, y
    out = out + xd + yd
    return out + b'\0' * (-len(out) % 4)


def cmap_table():
    mapping = sorted((code, i) for i, (_, code, _, _) in enumerate(GLYPHS) if code is not None)
    segs = [(c, c, g) for c, g in mapping] + [(0xFFFF, 0xFFFF, 0)]
    n = len(segs)
    sr = 2 * (1 << (n.bit_length() - 1))
    sub = struct.pack('>HHHH', n * 2, sr, (sr // 2).bit_length() - 1, n * 2 - sr)
    sub += b''.join(struct.pack('>H', e) for _, e, _ in segs) + b'\0\0'
    sub += b''.join(struct.pack('>H', s) for s, _, _ in segs)
    sub += b''.join(struct.pack('>H', (g - s) & 0xFFFF if s != 0xFFFF else 1) for s, _, g in segs)
    sub += b'\0\0' * n
    sub = struct.pack('>HHH', 4, 6 + len(sub), 0) + sub
    return struct.pack('>HHHHI', 0, 1, 3, 1, 12) + sub


def name_table():
    strings = [(1, 'Drask Test'), (2, 'Regular'), (4, 'Drask Test'), (6, 'DraskTest')]
    recs = b''
    data = b''
    for nid, s in strings:
        enc = s.encode('utf-16-be')
        recs += struct.pack('>HHHHHH', 3, 1, 0x409, nid, len(enc), len(data))
        data += enc
    return struct.pack('>HHH', 0, len(strings), 6 + len(recs)) + recs + data


def checksum(data):
    data += b'\0' * (-len(data) % 4)
    return sum(struct.unpack('>%dI' % (len(data) // 4), data)) & 0xFFFFFFFF


def build():
    glyf = b''
    offsets = []
    for _, _, _, contours in GLYPHS:
        offsets.append(len(glyf))
        glyf += glyph_data(contours)
    offsets.append(len(glyf))
    loca = b''.join(struct.pack('>I', o) for o in offsets)
    all_pts = [p for g in GLYPHS for c in g[3] for p in c]
    max_pts = max(sum(len(c) for c in g[3]) for g in GLYPHS)
    max_contours = max(len(g[3]) for g in GLYPHS)
    head = struct.pack('>IIIIHHqqhhhhHHhhh', 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0, UPEM, 0, 0,
                       min(p[0] for p in all_pts), min(p[1] for p in all_pts),
                       max(p[0] for p in all_pts), max(p[1] for p in all_pts), 0, 8, 2, 1, 0)
    hhea = struct.pack('>IhhhHhhhhhhhhhhhH', 0x00010000, 900, -200, 100, max(g[2] for g in GLYPHS), 0, 0, 1000,
                       1, 0, 0, 0, 0, 0, 0, 0, len(GLYPHS))
    maxp = struct.pack('>IHHHHHHHHHHHHHH', 0x00010000, len(GLYPHS), max_pts, max_contours, 0, 0, 2, 0, 0, 0, 0,
                       0, 0, 0, 0)
    hmtx = b''.join(struct.pack('>Hh', adv, min((p[0] for c in cs for p in c), default=0))
                    for _, _, adv, cs in GLYPHS)
    post = struct.pack('>IIhhIIIII', 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
    a = next(i for i, g in enumerate(GLYPHS) if g[0] == 'A')
    v = next(i for i, g in enumerate(GLYPHS) if g[0] == 'V')
    kern_sub = struct.pack('>HHHH', 1, 6, 0, 0) + struct.pack('>HHh', a, v, KERN_AV)
    kern = struct.pack('>HH', 0, 1) + struct.pack('>HHH', 0, 6 + len(kern_sub), 0x0001) + kern_sub
    tables = {'cmap': cmap_table(), 'glyf': glyf, 'head': head, 'hhea': hhea, 'hmtx': hmtx, 'kern': kern,
              'loca': loca, 'maxp': maxp, 'name': name_table(), 'post': post}
    tags = sorted(tables)
    n = len(tags)
    sr = 16 * (1 << (n.bit_length() - 1))
    out = struct.pack('>IHHHH', 0x00010000, n, sr, (sr // 16).bit_length() - 1, n * 16 - sr)
    offset = 12 + 16 * n
    body = b''
    dirs = b''
    for t in tags:
        d = tables[t]
        dirs += struct.pack('>4sIII', t.encode(), checksum(d), offset + len(body), len(d))
        body += d + b'\0' * (-len(d) % 4)
    font = bytearray(out + dirs + body)
    head_off = offset + sum(len(tables[t]) + (-len(tables[t]) % 4) for t in tags[:tags.index('head')])
    struct.pack_into('>I', font, head_off + 8, (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF)
    return bytes(font)


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'tests', 'fixtures', 'fonts', 'drasktest.ttf')
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(build())


if __name__ == '__main__':
    main()
