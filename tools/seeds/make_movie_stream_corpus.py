#!/usr/bin/env python3
"""Writes the seed inputs of the movie stream fuzz target. Each input is one
byte that picks the stream (odd: a file, even: memory) and seeds the read
script, followed by a movie body: tags with short and long headers, nested
sprites three deep, rectangles, matrices, colour transforms, colours,
strings, a zlib block, and truncated or oversized tags.
Usage: tools/seeds/make_movie_stream_corpus.py [out-dir]   (default: fuzz/corpus/movie_stream)"""
import os
import struct
import sys
import zlib

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "fuzz", "corpus", "movie_stream")
os.makedirs(out, exist_ok=True)


class Bits:
    """Bit fields most significant bit first; bytes pad the partial byte with zeros."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def ub(self, bits, value):
        for i in range(bits - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                self.acc = self.n = 0

    def sb(self, bits, value):
        self.ub(bits, value & ((1 << bits) - 1))

    def align(self):
        if self.n:
            self.ub(8 - self.n, 0)

    def raw(self, b):
        self.align()
        self.out += b

    def done(self):
        self.align()
        return bytes(self.out)


def sbits(*values):
    return max([0] + [(v if v >= 0 else ~v).bit_length() + 1 for v in values if v != 0])


def rect(b, x0, x1, y0, y1):
    n = sbits(x0, x1, y0, y1)
    b.align()
    b.ub(5, n)
    for v in (x0, x1, y0, y1):
        b.sb(n, v)
    b.align()


def matrix(b, scale=None, rotate=None, translate=(0, 0)):
    b.align()
    for pair in (scale, rotate):
        b.ub(1, pair is not None)
        if pair is not None:
            n = sbits(*pair)
            b.ub(5, n)
            b.sb(n, pair[0])
            b.sb(n, pair[1])
    n = sbits(*translate)
    b.ub(5, n)
    if n:
        b.sb(n, translate[0])
        b.sb(n, translate[1])
    b.align()


def cxform(b, mult=None, add=None):
    b.align()
    terms = (mult or []) + (add or [])
    n = sbits(*terms)
    b.ub(1, add is not None)
    b.ub(1, mult is not None)
    b.ub(4, n)
    for v in terms:
        b.sb(n, v)
    b.align()


def tag(code, body, long_form=False):
    if long_form or len(body) >= 63:
        return struct.pack("<HI", (code << 6) | 63, len(body)) + body
    return struct.pack("<H", (code << 6) | len(body)) + body


def put(name, first, body):
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes([first]) + body)


b = Bits()
rect(b, -20, 11000, 0, 8000)
b.raw(struct.pack("<HH", 0x0C00, 1))  # frame rate, frame count
header = b.done()

b = Bits()
b.raw(b"\x40\x80\xc0")
background = tag(9, b.done())

b = Bits()
b.raw(struct.pack("<H", 1))
rect(b, 0, 400, -400, 0)
b.raw(b"\x01\x00\xff\x00\x00\x00")  # one solid fill, no lines, end of shape
shape = tag(2, b.done())

b = Bits()
b.raw(struct.pack("<BHH", 0x0E, 2, 1))  # flags: character, matrix, cxform
matrix(b, scale=(3 << 16, 1 << 15), rotate=(-(1 << 16), 1 << 14), translate=(-100, 2000))
cxform(b, mult=[128, -256, 512, 256], add=[1, -2, 3, -128])
place = tag(26, b.done())

label = tag(43, b"title\x00")
show = tag(1, b"")
end = tag(0, b"")

inner = struct.pack("<HH", 3, 1) + shape + show + end
middle = struct.pack("<HH", 2, 1) + tag(39, inner) + show + end
sprite = tag(39, struct.pack("<HH", 1, 1) + tag(39, middle, long_form=True) + show + end)

movie = background + shape + place + label + sprite + show + end
put("movie_memory", 0x10, movie)
put("movie_file", 0x11, movie)
put("records_after_header", 0x14, header + movie)

pixels = bytes((x * 7 + y * 13) & 0xFF for y in range(40) for x in range(40 * 4))
lossless = tag(36, struct.pack("<HBHH", 5, 5, 40, 40) + zlib.compress(pixels, 9))
put("zlib_memory", 0x22, lossless + show + end)
put("zlib_file", 0x23, lossless + show + end)
put("zlib_truncated", 0x25, lossless[: len(lossless) // 2])

put("oversized_tag", 0x31, struct.pack("<HI", (26 << 6) | 63, 0xFFFFFFFF) + b"\x01\x02")
put("short_62", 0x40, tag(12, bytes(range(62))) + tag(12, bytes(range(62)), long_form=True) + end)
put("unterminated_string", 0x53, tag(43, b"no terminator here" * 40))
put("empty_memory", 0x60, b"")
put("empty_file", 0x61, b"")
