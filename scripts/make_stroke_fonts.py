#!/usr/bin/env python3
"""Build the CGM interpreter's stroke font files from Hershey fonts.

Usage: make_stroke_fonts.py HERSHEY_DIR OUT_DIR
       make_stroke_fonts.py --widths HERSHEY_DIR > src/plot/cgm/cgm_text_widths.inc

Writes mdl00.fnt to mdl19.fnt, one per name of the interpreter's stroke
font table, each from the Hershey set of that name found in HERSHEY_DIR
(.jhf files: glyph number, vertex count, then the left and right bounds and
the vertices as pairs of letters offset from "R", " R" lifting the pen).
A name without a set there gets the simplex roman glyphs.

A font file is a sequence of big-endian 16-bit integers: first code, last
code, nominal width, flags (bit 0: the width table follows), right edge,
top, cap, half, base and bottom lines; the (left, right) width table; the
(stroke count, first stroke) glyph table; the stroke count and the (point
count, first point) stroke table; the point count and the (x, y) points.
Glyphs start at code 32, x at the glyph's left bound, y upward; the cap
and base lines are the top and bottom of the H glyph.

A font's x are scaled so that its capitals A to Z advance on average two
thirds of its cap height: the proportions the CGM text of the kernel's
metafile device assumes of a reader's font (it writes the expansion factor
1.5 times the kernel's character width over its height), so that its
words come out as wide as the kernel sets them.

With --widths the script prints, as a C++ table, the advances of the
default font (the one a metafile's text is set in when no font
configuration names another) in the kernel's character widths: the CGM
device spaces the characters it places one by one by them.
"""
import os
import struct
import sys

# File number -> Hershey set (None: simplex roman).
SETS = [
    None,          # 0 NCAR
    None,          # 1 cartographic roman
    'greeks',      # 2 cartographic greek
    'rowmans',     # 3 simplex roman
    'greeks',      # 4 simplex greek
    'scripts',     # 5 simplex script
    'rowmanc',     # 6 complex roman
    'greekc',      # 7 complex greek
    'scriptc',     # 8 complex script
    'timesi',      # 9 complex italic
    'cyrillic',    # 10 complex cyrillic
    'rowmand',     # 11 duplex roman
    'rowmant',     # 12 triplex roman
    'timesib',     # 13 triplex italic
    'gothicger',   # 14 gothic german
    'gothiceng',   # 15 gothic english
    'gothicita',   # 16 gothic italian
    None,          # 17 math symbols
    None,          # 18 symbol set 1
    None,          # 19 symbol set 2
]
FALLBACK = 'rowmans'
FIRST_CODE = 32


def read_jhf(path):
    """Glyphs as (left, right, strokes), strokes lists of (x, y) with y up."""
    with open(path, 'rb') as f:
        lines = [l.rstrip(b'\r\n').decode('ascii', 'replace') for l in f]
    glyphs = []
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if len(line.strip()) == 0:
            continue
        count = int(line[5:8])
        data = line[8:]
        while len(data) < 2 * count and i < len(lines):
            data += lines[i]
            i += 1
        pairs = [(ord(data[2 * k]) - ord('R'), ord(data[2 * k + 1]) - ord('R')) for k in range(count)]
        left, right = pairs[0]
        strokes, current = [], []
        for k in range(1, count):
            if data[2 * k] == ' ' and data[2 * k + 1] == 'R':
                if len(current) > 1:
                    strokes.append(current)
                current = []
            else:
                x, y = pairs[k]
                current.append((x - left, -y))
        if len(current) > 1:
            strokes.append(current)
        glyphs.append((0, right - left, strokes))
    return glyphs


# Font units per Hershey unit: room for the scaled x to keep their shape.
UNITS = 8


def nominal_width(glyphs, cap, base):
    """The factor that makes the capitals' mean advance 2/3 of the cap height."""
    first, last = ord('A') - FIRST_CODE, ord('Z') - FIRST_CODE
    advances = [r - l for l, r, _ in glyphs[first:last + 1] if r > l]
    if not advances or cap <= base:
        return 1.0
    return (cap - base) * 2.0 / 3.0 / (sum(advances) / len(advances))


def scaled(glyphs, kx, ky):
    """Glyphs with x (bounds and points) scaled by kx and y by ky, rounded."""
    sx = lambda x: int(round(x * kx))
    return [(sx(l), sx(r), [[(sx(x), int(round(y * ky))) for x, y in s] for s in ss]) for l, r, ss in glyphs]


def font_glyphs(glyphs):
    """The glyphs in font units, with the font's cap and base lines."""
    ys = [y for _, _, ss in glyphs for s in ss for _, y in s] or [0]
    h = ord('H') - FIRST_CODE
    hy = [y for s in glyphs[h][2] for _, y in s] if h < len(glyphs) else []
    cap, base = (max(hy), min(hy)) if hy else (max(ys), min(ys))
    glyphs = scaled(glyphs, UNITS * nominal_width(glyphs, cap, base), UNITS)
    return glyphs, cap * UNITS, base * UNITS


def font_words(glyphs):
    glyphs, cap, base = font_glyphs(glyphs)
    ys = [y for _, _, ss in glyphs for s in ss for _, y in s] or [0]
    widest = max(r - l for l, r, _ in glyphs)
    words = [FIRST_CODE, FIRST_CODE + len(glyphs) - 1, widest, 1, widest,
             max(ys), cap, (cap + base) // 2, base, min(ys)]
    for l, r, _ in glyphs:
        words += [l, r]
    strokes, points = [], []
    for _, _, ss in glyphs:
        words += [len(ss), len(strokes) // 2]
        for s in ss:
            strokes += [len(s), len(points) // 2]
            for x, y in s:
                points += [x, y]
    words += [len(strokes) // 2] + strokes + [len(points) // 2] + points
    return words


def main(hershey_dir, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for number, name in enumerate(SETS):
        path = os.path.join(hershey_dir, (name or FALLBACK) + '.jhf')
        if not os.path.exists(path):
            path = os.path.join(hershey_dir, FALLBACK + '.jhf')
        words = font_words(read_jhf(path))
        out = os.path.join(out_dir, 'mdl%02d.fnt' % number)
        with open(out + '.tmp', 'wb') as f:
            f.write(struct.pack('>%dh' % len(words), *words))
        os.replace(out + '.tmp', out)


def print_widths(hershey_dir):
    """The default font's advances, codes 32 to 126, in character widths.

    The CGM text is CHARACTER HEIGHT h (base to cap line) at the expansion
    factor 1.5 w / h, so a glyph of advance a in a font of cap height c is
    1.5 a / c character widths w wide.
    """
    glyphs, cap, base = font_glyphs(read_jhf(os.path.join(hershey_dir, FALLBACK + '.jhf')))
    print('// Generated by scripts/make_stroke_fonts.py --widths from the Hershey')
    print("// set %s: the advances of the CGM text's default stroke font, codes" % FALLBACK)
    print("// 32 to 126, in the kernel's character widths.")
    values = []
    for code in range(32, 127):
        k = code - FIRST_CODE
        l, r = (glyphs[k][0], glyphs[k][1]) if k < len(glyphs) else (0, 0)
        values.append('%.4ff' % (1.5 * (r - l) / (cap - base)))
    for i in range(0, len(values), 8):
        print(', '.join(values[i:i + 8]) + ',')


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == '--widths':
        print_widths(sys.argv[2])
    elif len(sys.argv) == 3:
        main(sys.argv[1], sys.argv[2])
    else:
        sys.exit(__doc__)
