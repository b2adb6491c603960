#!/usr/bin/env python3
"""Writes the MP3 tone fixture of the sound tests: 1 s of a 440 Hz sine at
22050 Hz, mono, 16-bit, encoded once with Debian's lame package (which keeps
the encoder delay and padding in its header, so the decoded length is exact;
at 64 kbit/s the frames have room for that header, at 32 they do not).
Usage: tools/seeds/make_mp3_tone.py [out.mp3]   (default: tests/fixtures/sound/tone_440_1s.mp3)"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "tests", "fixtures", "sound", "tone_440_1s.mp3")
rate, frames = 22050, 22050
with tempfile.TemporaryDirectory() as tmp:
    wav = os.path.join(tmp, "tone.wav")
    with wave.open(wav, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 440 * i / rate))) for i in range(frames)))
    subprocess.run(["lame", "--quiet", "-b", "64", "-m", "m", wav, out], check=True)
