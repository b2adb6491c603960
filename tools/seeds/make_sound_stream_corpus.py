#!/usr/bin/env python3
"""Writes the seed inputs of the sound stream fuzz target: a mode byte (bit 0
MP3, bits 1-3 channels - 1, bit 4 the rate, bits 5-6 the sample layout; it also
seeds the script) followed by the data: the MP3 tone fixture whole and cut,
damaged in its middle, and raw PCM of several layouts.
Usage: tools/seeds/make_sound_stream_corpus.py [out-dir]   (default: fuzz/corpus/sound_stream)"""
import math
import os
import struct
import sys

here = os.path.dirname(__file__)
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "fuzz", "corpus", "sound_stream")
os.makedirs(out, exist_ok=True)
mp3 = open(os.path.join(here, "..", "..", "tests", "fixtures", "sound", "tone_440_1s.mp3"), "rb").read()


def write(name, mode, body):
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes([mode]) + body)


write("mp3_whole", 0x01, mp3)
write("mp3_cut", 0x11, mp3[: len(mp3) // 3])
damaged = bytearray(mp3)
for i in range(len(damaged) // 2, len(damaged) // 2 + 64):
    damaged[i] ^= 0x5A
write("mp3_damaged", 0x81, bytes(damaged))
write("mp3_header_only", 0x01, mp3[:4])
pcm16 = b"".join(struct.pack("<h", int(8000 * math.sin(i / 5.0))) for i in range(3000))
write("raw16_stereo", 0x22 | 0x10, pcm16)
write("raw16_six", 0x2A, pcm16)
write("rawfloat_mono", 0x40, b"".join(struct.pack("<f", math.sin(i / 7.0)) for i in range(1500)))
write("raw8_mono", 0x00, bytes(range(256)) * 4)
write("empty_mp3", 0x01, b"")
