#!/usr/bin/env python3
"""Writes tests/fixtures/script/escape_bytes.txt: the script "escape" of every
byte value 0 to 255, one line per byte ("<byte in decimal> <escaped text>"),
then a last line "all <escaped text>" for the 256 bytes in order.

Python's own percent codec is the reference: its quote keeps letters, digits
and "_.-~" unchanged; the script escape keeps only letters and digits, so the
four extra marks are quoted here as well. Every line is checked to decode back
to its bytes with Python's unquote.

Usage: tools/reference/make_escape_fixture.py > tests/fixtures/script/escape_bytes.txt
"""
import sys
import urllib.parse

EXTRA = {"_": "%5F", ".": "%2E", "-": "%2D", "~": "%7E"}


def escape(data: bytes) -> str:
    quoted = urllib.parse.quote_from_bytes(data, safe="")
    return "".join(EXTRA.get(c, c) for c in quoted)


def main() -> None:
    out = []
    for b in range(256):
        text = escape(bytes([b]))
        assert urllib.parse.unquote_to_bytes(text) == bytes([b])
        out.append(f"{b} {text}")
    everything = bytes(range(256))
    text = escape(everything)
    assert urllib.parse.unquote_to_bytes(text) == everything
    out.append(f"all {text}")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
