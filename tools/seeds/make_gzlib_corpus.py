#!/usr/bin/env python3
"""Writes the seed inputs of the inflating-file fuzz target: zlib bodies at
several levels, with sync-flush points, truncated, corrupted, past the target's
length limit, with bytes after the stream, and empty.
Usage: tools/seeds/make_gzlib_corpus.py [out-dir]   (default: fuzz/corpus/gzlib_file)"""
import os
import random
import sys
import zlib

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "fuzz", "corpus", "gzlib_file")
os.makedirs(out, exist_ok=True)
random.seed(5)
text = b"frame sprite button shape text movie " * 400
noise = bytes(random.getrandbits(8) for _ in range(6000))


def put(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


put("text_level6", zlib.compress(text, 6))
put("noise_level0", zlib.compress(noise, 0))
put("mixed_level9", zlib.compress(text[:5000] + noise + text, 9))
c = zlib.compressobj(1)
put("sync_flushes", c.compress(text[:3000]) + c.flush(zlib.Z_SYNC_FLUSH) + c.compress(noise)
    + c.flush(zlib.Z_SYNC_FLUSH) + c.compress(text) + c.flush())
whole = zlib.compress(text + noise, 6)
put("truncated", whole[: len(whole) // 2])
bad = bytearray(whole)
bad[len(bad) // 3] ^= 0xFF
put("corrupt_middle", bytes(bad))
put("over_limit", zlib.compress(b"\0" * (3 << 20), 9))
put("trailing_bytes", zlib.compress(noise[:100]) + b"tail after the stream")
put("empty", b"")
