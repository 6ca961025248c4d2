#!/usr/bin/env python3
"""List the records of a plot file, independently of the system's reader.

Usage: read_plot.py FILE

File layout (little-endian): a 32-byte header, "VKPLOT01", int32 bounds
flag, four real32 bounds (x minimum, y minimum, x maximum, y maximum) and
int32 0; then 28-byte records: int32 code, real32 x, real32 y, int32 i,
int32 j and 8 characters of text. Prints one line per record:
"code x y i j" (reals %.6g), and for text pieces (negative codes) the
piece's characters in double quotes after them.
"""
import struct
import sys


def main(path):
    data = open(path, "rb").read()
    if data[:8] != b"VKPLOT01":
        sys.exit("not a plot file")
    at = 32
    while at + 28 <= len(data):
        code, x, y, i, j = struct.unpack("<iffii", data[at:at + 20])
        line = "%d %.6g %.6g %d %d" % (code, x, y, i, j)
        if code < 0:
            line += ' "%s"' % data[at + 20:at + 20 - code].decode("latin-1")
        print(line)
        at += 28
    if at != len(data):
        sys.exit("cut record")


if __name__ == "__main__":
    main(sys.argv[1])
