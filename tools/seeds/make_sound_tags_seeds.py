#!/usr/bin/env python3
"""Writes the seed inputs of the sound tags fuzz target: a code selector, an
options byte and a tag body for each sound tag the movie's loaders read.
Run: python3 tools/seeds/make_sound_tags_seeds.py fuzz/corpus/sound_tags"""
import os
import struct
import sys

CODES = [14, 15, 17, 18, 19, 45, 1006, 1007]


def sel(code, extra=0):
    """The selector byte of a code; its high bits also pick the check interval
    and its low bits the sync type of the audio state."""
    return CODES.index(code) | extra


def head(compression, count):
    body = bytes([0x0F, (compression << 4) | 0x0A]) + struct.pack("<H", count)
    if compression == 2:
        body += struct.pack("<H", 0x10)
    return body


def adpcm_block(samples):
    # 4-bit codes (size 2), first sample 1000, index 20, then 4-bit codes.
    bits = "10" + format(1000 & 0xFFFF, "016b") + format(20, "06b") + "0111" * (samples - 1)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def pstr(s):
    return bytes([len(s)]) + s.encode()


SEEDS = {
    # DefineSound: PCM 8-bit, ADPCM stereo, MP3 (kept or dropped by the caps), odd 16-bit.
    "define_pcm8": (sel(14), 0x00, bytes([5, 0, 0x32, 4, 0, 0, 0, 0, 0x80, 0xFF, 0x7F])),
    "define_adpcm_stereo": (sel(14), 0x00, bytes([5, 0, 0x1F, 8, 0, 0, 0]) + adpcm_block(8) * 2),
    "define_adpcm_claims_more": (sel(14), 0x00, bytes([5, 0, 0x1E, 0xFF, 0xFF, 0xFF, 0x7F]) + adpcm_block(3)),
    "define_mp3": (sel(14), 0x00, bytes([5, 0, 0x2E, 0x80, 4, 0, 0, 0x10, 0, 0xFF, 0xFB, 0x90, 0])),
    "define_mp3_no_mp3": (sel(14), 0x02, bytes([5, 0, 0x2E, 0x80, 4, 0, 0, 0x10, 0, 0xFF, 0xFB, 0x90, 0])),
    "define_pcm16_odd": (sel(14), 0x00, bytes([5, 0, 0x3A, 2, 0, 0, 0, 1, 2, 3])),
    # StartSound of the predefined sound, with every SOUNDINFO field.
    "start_stop": (sel(15), 0x00, bytes([1, 0, 0x20])),
    "start_everything": (sel(15), 0x00, bytes([1, 0, 0x1F]) + struct.pack("<IIH", 22050, 44100, 3)
                         + bytes([2]) + struct.pack("<IHH", 0, 32768, 0) + struct.pack("<IHH", 44100, 0, 32768)),
    "start_envelope_too_long": (sel(15), 0x00, bytes([1, 0, 0x08, 200, 0, 0, 0, 0])),
    "start_undefined": (sel(15), 0x00, bytes([9, 0, 0x00])),
    # DefineButtonSound of the predefined button.
    "button_sound": (sel(17), 0x00, bytes([2, 0, 0, 0, 1, 0, 0x10, 9, 0, 0x04, 7, 0, 0, 0])),
    "button_undefined": (sel(17), 0x00, bytes([8, 0, 0, 0])),
    # Stream heads and blocks of each compression, on the main timeline and in a sprite.
    "head_mp3": (sel(18), 0x00, head(2, 576)),
    "head2_zero": (sel(45), 0x00, head(0, 0)),
    "head_no_streaming": (sel(18), 0x04, head(3, 64)),
    "block_pcm": (sel(19, 0x10), 0x20, bytes(range(64))),
    "block_adpcm": (sel(19, 0x12), 0x40, adpcm_block(64)),
    "block_adpcm_short": (sel(19, 0xF1), 0x40, adpcm_block(4)),
    "block_mp3": (sel(19, 0x12), 0x60, struct.pack("<HH", 576, 0) + bytes([0xFF, 0xFB, 0x90, 0])),
    "block_mp3_header_only": (sel(19), 0x60, struct.pack("<HH", 576, 0)),
    "block_big": (sel(19), 0x20, bytes(20000)),
    "block_no_head": (sel(19), 0x00, bytes([1, 2, 3, 4])),
    "block_after_external_stream": (sel(19), 0xE0, bytes([1, 2, 3, 4])),
    "block_in_sprite": (sel(19, 0x11), 0x21, bytes(range(128))),
    # External sounds of a GMV file.
    "external": (sel(1006), 0x10, struct.pack("<HHHHIII", 4, 2, 16, 2, 44100, 88200, 1105)
                 + pstr("Theme") + pstr("music/theme.mp3")),
    "external_stream": (sel(1007, 0x12), 0x10, struct.pack("<HHHIIIII", 2, 16, 2, 22050, 44100, 576, 0, 40)
                        + pstr("music/loop.mp3")),
    "external_stream_refused": (sel(1007), 0x10, struct.pack("<HHHIIIII", 2, 16, 2, 22050, 44100, 576, 0, 40)
                                + pstr("../loop.mp3")),
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, (selector, options, body) in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes([selector, options]) + body)


if __name__ == "__main__":
    main()
