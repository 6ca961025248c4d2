#!/usr/bin/env python3
"""Stroke font files from Hershey glyphs, and the strokes a text should draw.

Usage:
  hershey_font.py font JHF OUT       write OUT, a stroke font file holding
                                     file font 0: the glyphs of JHF as codes
                                     32 upward
  hershey_font.py strokes JHF TEXT W H X Y
                                     print the polylines TEXT draws at (X, Y)
                                     with characters W wide and H high, one
                                     line per polyline: "x,y x,y ..."

The .jhf glyphs are read by the shared reader of scripts/make_stroke_fonts.py
(x from the left bearing, y upward from Hershey's origin).

The font file: records of 20 big-endian reals, addressed by word from 1.
Word 1 the directory terminator's position d (4: one file font), word 2 the
last word in use, word 3 the record of file font 0, word 4 -9999. The record
at r: its terminator's position, the font number 0, 0, the cell xmin, xmax,
ymin, ymax, the first and last code, one definition position per code, -9999.
A definition at c: its terminator's position, the stroke words, -9999.
Glyphs are written in font units with the origin at the left bearing on the
baseline (y up): a character box (command 8: its lower left and upper right,
giving the advance) and one polyline (command 1) per stroke, all in type-2
words: (x + 50) * 256 + y + 50.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from make_stroke_fonts import read_jhf  # noqa: E402  (the shared .jhf reader)

BASELINE = 9  # Hershey y of the baseline of the Roman fonts
CELL = 21     # cell width and height in font units: cap line 12 above the baseline
RECORDS = 600


def glyphs(path):
    """(advance, strokes) of every glyph, y up from the baseline."""
    return [(right - left, [[(x, BASELINE + y) for x, y in st] for st in strokes])
            for left, right, strokes in read_jhf(path)]


def word(x, y):
    return (x + 50) * 256 + (y + 50)


def write_font(jhf, path):
    gl = glyphs(jhf)
    first, last = 32, 32 + len(gl) - 1
    words = [0.0] * 5  # words[k] is word k (1-based)
    r = 5
    words[4] = -9999
    record = [r + last - first + 10, 0, 0, 0, CELL, 0, CELL, first, last] + [0] * (last - first + 1) + [-9999]
    words.extend(record)
    for i, (advance, strokes) in enumerate(gl):
        c = len(words)
        body = [-208, word(0, 0), word(advance, CELL)]
        for s in strokes:
            body.append(-201)
            body.extend(word(x, y) for x, y in s)
        words[r + 9 + i] = c
        words.extend([c + len(body) + 1] + body + [-9999])
    words[1] = 4
    words[2] = len(words) - 1
    words[3] = r
    values = words[1:]
    values += [0.0] * (20 * RECORDS - len(values))
    with open(path, "wb") as f:
        f.write(struct.pack(">%df" % len(values), *values))


def strokes(jhf, text, w, h, x, y):
    gl = glyphs(jhf)
    sx, sy = w / CELL, h / CELL
    pen = 0
    for ch in text:
        advance, lines = gl[ord(ch) - 32]
        for s in lines:
            print(" ".join("%g,%g" % (x + (pen + px) * sx, y + py * sy) for px, py in s))
        pen += advance


def main(argv):
    if len(argv) == 4 and argv[1] == "font":
        write_font(argv[2], argv[3])
    elif len(argv) == 8 and argv[1] == "strokes":
        strokes(argv[2], argv[3], *(float(v) for v in argv[4:8]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
