#!/usr/bin/env python3
"""Remakes the seed corpora of the fuzz targets: small valid files of each
family, written by GDAL, by the project's programs (build/bin, built first)
and by hand, a few kilobytes each. Regression inputs (the minimised findings,
named finding-*, and the hand-made damaged-*) and the NITF seeds are kept as
they are.
Usage: fuzz/make_corpus.py"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
QOR = os.path.join(ROOT, "build", "bin", "qor")
IMGCOPY = os.path.join(ROOT, "build", "bin", "imgcopy")


def pack(parts):
    """The targets' container: a count, then per part name length, name,
    32-bit little-endian size and bytes."""
    out = bytearray([len(parts)])
    for name, data in parts:
        out += bytes([len(name)]) + name.encode() + struct.pack("<I", len(data)) + data
    return bytes(out)


def save(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def gdal(tmp, out, *opts, bands=1, w=8, h=6, kind="Byte"):
    src = os.path.join(tmp, "src.pgm" if bands == 1 else "src.ppm")
    with open(src, "wb") as f:
        f.write(b"P%d %d %d 255\n" % (5 if bands == 1 else 6, w, h))
        f.write(bytes((x * 13 + y * 7 + b * 40) % 256 for y in range(h) for x in range(w) for b in range(bands)))
    path = os.path.join(tmp, out)
    subprocess.run(["gdal_translate", "-q", "-ot", kind, "-a_ullr", "500000", "4100060", "500080", "4100000",
                    *opts, src, path], check=True)
    return path


def put(record, at, text):
    return record[:at] + text + record[at + len(text):]


def dted(profiles, points, lat_tenths=30, lon_tenths=30):
    """A DTED cell of 30 seconds square: UHL, DSI and ACC records, then one
    data record per profile of big-endian sign-and-magnitude points."""
    uhl = put(put(put(put(put(put(b"UHL1".ljust(80), 4, b"1000000W"), 12, b"3000000"),
                          20, b"%04d" % lon_tenths), 24, b"%04d" % lat_tenths), 47, b"%04d" % profiles),
              51, b"%04d" % points)
    dsi = b"DSIU".ljust(648)
    for at, text in [(204, b"300000N"), (211, b"1000000W"), (234, b"300030N"), (241, b"0995930W"),
                     (273, b"%04d%04d%04d%04d" % (lat_tenths, lon_tenths, points, profiles))]:
        dsi = put(dsi, at, text)
    out = uhl + dsi + b"ACC".ljust(2700)
    for p in range(profiles):
        out += b"\xaa\0\0\0" + struct.pack(">H", p) + b"\0\0"
        out += b"".join(struct.pack(">H", (100 * p + q) if q else 0x8005) for q in range(points)) + b"\0" * 4
    return out


def files_of(top, prefix):
    """(name, bytes) of every file under a directory, named prefix/relative."""
    out = []
    for d, _, names in sorted(os.walk(top)):
        for n in sorted(names):
            path = os.path.join(d, n)
            out.append((prefix + "/" + os.path.relpath(path, top), read(path)))
    return out


def qor(tmp, *args):
    subprocess.run([QOR, *args], cwd=tmp, check=True, stderr=subprocess.DEVNULL)


def project_seeds(tmp):
    """Seeds written by the project's own programs (build/bin/qor) and its
    shipped files."""
    with open(os.path.join(tmp, "bits.asc"), "w") as f:
        f.write("ncols 6\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n"
                "0 1 1 0 1 0\n1 1 0 0 1 1\n0 0 0 1 1 1\n1 0 1 0 1 0\n")
    with open(os.path.join(tmp, "vals.asc"), "w") as f:
        f.write("ncols 5\nnrows 3\nxllcorner 500000\nyllcorner 4100000\ncellsize 10\nNODATA_value -9999\n"
                "0 1 2 3 4\n5 6 7 8 9\n10 11 12 13 -9999\n")
    qor(tmp, "kestrel", "asciigrid", "bits.asc", "gb", "INT")
    qor(tmp, "kestrel", "asciigrid", "vals.asc", "gv", "INT")
    qor(tmp, "kestrel", "asciigrid", "vals.asc", "gf", "FLOAT")
    prj = b"Projection UTM\nZone 12\nUnits METERS\nSpheroid CLARKE1866\nParameters\n"
    for g in ("gv", "gf"):
        with open(os.path.join(tmp, g, "projection.prj"), "wb") as f:
            f.write(prj)
        save("grid", g + ".pack", pack(files_of(os.path.join(tmp, g), "g")))
    qor(tmp, "kestrel", "gridimage", "gv", "", "gray.img", "IMAGINE", "1")
    save("imagine", "gray.img", read(os.path.join(tmp, "gray.img")))
    # A stack of three layers, as IMAGEGRID makes it from a colour image.
    subprocess.run(["cp", os.path.join(HERE, "corpus", "bmp", "rgb.bmp"), tmp], check=True)
    qor(tmp, "kestrel", "imagegrid", "rgb.bmp", "g", "#", "0")
    save("grid", "stack.pack", pack(files_of(os.path.join(tmp, "g"), "g") +
                                    [p for k in (1, 2, 3) for p in files_of(os.path.join(tmp, "gc%d" % k), "gc%d" % k)]))
    for grid, name in (("gb", "bits"), ("gv", "values")):
        qor(tmp, "kestrel", "gridimage", grid, "", name, "RLC")
        save("rlc", name + ".rlc", read(os.path.join(tmp, name + ".rlc")))
        for kind, ext in (("5", "svf"), ("6", "lat")):
            qor(tmp, "kestrel", "gridimage", grid, "", name, kind)
            save("svf", "%s-%s.pack" % (name, ext), pack([("in." + ext, read(os.path.join(tmp, name + "." + ext))),
                                                         ("in.%sw" % ext, read(os.path.join(tmp, name + "." + ext + "w")))]))
    # Projection files: the language's keywords, parameters and a datum.
    save("projection", "utm.prj", prj)
    save("projection", "params.prj", b"Projection ALBERS\nDatum NAD83\nUnits METERS\nSpheroid GRS80\nXshift 10\n"
                                     b"Parameters\n29 30 0.0 /* 1st standard parallel\n45 30 0.0\n-96 0 0\n23 0 0\n"
                                     b"0.0\n0.0\n")
    save("projection", "state.prj", b"Projection STATEPLANE\nFipszone 3101\nDatum NAD27\nUnits FEET\n"
                                    b"Zunits NO\nParameters\n")
    # Datum-shift grids: two areas of 3 x 3 nodes, shifts in seconds.
    def area(name, first, w, s, e, n):
        return name.ljust(16).encode() + struct.pack(">i4f2i", first, w, s, e, n, 3, 3)
    shifts = b"".join(struct.pack(">2f", 0.1 * k, -0.05 * k) for k in range(18))
    points = struct.pack("<8d", -100.5, 40.5, -99.2, 41.8, -90.5, 30.5, 0, 0)
    for sets in (("nadcon",), ("hpgn", "cnt", "oldisland")):
        parts = [("points", points)]
        for name in sets:
            parts += [("share/datumshift/%s.def" % name, area("conus", 1, -101, 40, -99, 42) +
                       area("gulf", 10, -91, 30, -90, 31)), ("share/datumshift/%s.dat" % name, shifts)]
        save("datum", sets[0] + ".pack", pack(parts))
    # Census: rundle's input coverages, and tollan's files as rundle writes
    # them with the shipped templates.
    data = os.path.join(ROOT, "tests", "data", "census")
    for c in ("lines", "polygons", "landmarks"):
        subprocess.run(["cp", "-r", os.path.join(data, c), tmp], check=True)
    covers = [p for c in ("lines", "polygons", "landmarks") for p in files_of(os.path.join(tmp, c), c)]
    save("rundle", "all.pack", pack(covers))
    save("rundle", "lines.pack", pack(files_of(os.path.join(tmp, "lines"), "lines")))
    qor(tmp, "rundle", "rundle", "out", "lines", "polygons", "landmarks")
    templates = files_of(os.path.join(ROOT, "share", "templates"), "share/templates")
    tiger = [(k, read(os.path.join(tmp, "out" + k))) for k in ("p", "i", "a", "9", "7", "8")]
    tiger += [("r", b"R" + b"1234567890" * 4 + b"12345\n"), ("c", b"C" + b"x" * 111 + b"\n"),
              ("s", b"S" + b"y" * 119 + b"\n")]
    save("tollan", "all.pack", pack(tiger + templates))
    # A graphics file recorded by the graphics-file writer.
    subprocess.run([os.path.join(ROOT, "build", "bin", "grafile"), "write", os.path.join(tmp, "g.gra")],
                   input=b"window 0 0 100 100\n1 2 0 3 4\n5 0 4 10 10 90 90\n-9999 0 4 0 0 100 100\n", check=True)
    save("graphics", "lines.gra", read(os.path.join(tmp, "g.gra")))
    save("locator", "full", b"LOCATION /data/db\nNODE host\nDATABASE# 3\nCHARACTER-SET EXTENDED\nTIMEOUT 30\nUSER\n")
    save("locator", "short", b"L a\nN b\nD 65535\nCHAR POSIX\n")
    save("usage", "commands.pack", pack([
        ("in.usg", b"# usage file\n1DRAWenv <INTEGER count> {INTEGER size (5)}\n0DRAWlines <STRING cover>\n"
                   b"0DISPLAY <KEYWORD ADD (1) | ALL (2)>\n0POLYFILL <POLYGON points>\n"
                   b"0REPEAT <INTEGER a> <INTEGER b> <INTEGER c> ~\n  [<REAL x> {REAL y}]\n"
                   b"0 TWO (2) <INTEGER a> <INTEGER b>\n0 TWO (1) <STRING s>\n0EOLCMD <INTEGER n> <EOL rest>\n"),
        ("in.cmd", b"drawenv 3 #\nDRAWLINES 'roads'\ndisplay all\nrepeat 1 2 3 4.5 6 7.5 8\ntwo 1 2\ntwo x\n"
                   b"eolcmd 4 the rest ~\n of it\npolyfill 1 2 3 4 5 6\n")]))


def t1_number(v):
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        v -= 108
        return bytes([247 + v // 256, v % 256])
    if -1131 <= v <= -108:
        v = -v - 108
        return bytes([251 + v // 256, v % 256])
    return b"\xff" + struct.pack(">i", v)


def t1_charstring(items):
    """Numbers, and operators as strings: "hsbw", or "12 6" for an escape."""
    ops = {"hstem": 1, "vstem": 3, "vmoveto": 4, "rlineto": 5, "hlineto": 6, "vlineto": 7, "rrcurveto": 8,
           "closepath": 9, "callsubr": 10, "return": 11, "hsbw": 13, "endchar": 14, "rmoveto": 21, "hmoveto": 22}
    out = b""
    for v in items:
        if isinstance(v, int):
            out += t1_number(v)
        elif v.startswith("12 "):
            out += bytes([12, int(v[3:])])
        else:
            out += bytes([ops[v]])
    return out


def t1_encrypt(plain, key, lead=4):
    out = bytearray()
    for p in bytes(lead) + plain:
        c = p ^ (key >> 8)
        key = ((c + key) * 52845 + 22719) & 0xFFFF
        out.append(c)
    return bytes(out)


def type1_font(private):
    """A text-form Type 1 font with a binary encrypted portion: stems, a
    stem triple, flex through the usual Subrs and an accented glyph, under
    names among the first the font target asks for."""
    subrs = [[3, 0, "12 16", "12 17", "12 17", "12 33", "return"], [0, 1, "12 16", "return"],
             [0, 2, "12 16", "return"], ["return"]]
    flex = [0, 600, "hsbw", 0, 0, "rmoveto", 1, "callsubr"]
    for dx, dy in [(100, 0), (-75, 0), (25, -10), (50, 0), (50, 0), (25, 10), (25, 0)]:
        flex += [dx, dy, "rmoveto", 2, "callsubr"]
    flex += [50, 200, 0, 0, "callsubr", 0, 300, "rlineto", "closepath", "endchar"]
    glyphs = {
        "t": [50, 400, "hsbw", 0, 80, "hstem", 620, 80, "hstem", 100, 90, "vstem", 100, 0, "rmoveto", 90, 0,
              "rlineto", 0, 700, "rlineto", -90, 0, "rlineto", "closepath", "endchar"],
        "c": [40, 500, "hsbw", -12, 85, "hstem", 440, 84, "hstem", 300, 0, "rmoveto", -150, 0, -250, 100, 0, 250,
              "rrcurveto", 0, 150, 100, 250, 250, 0, "rrcurveto", 0, -80, "rlineto", -100, 0, -160, -60, 0, -170,
              "rrcurveto", 0, -110, 60, -180, 160, 0, "rrcurveto", "closepath", "endchar"],
        "z": [30, 800, "hsbw", 0, 500, "hstem", 50, 80, 330, 80, 610, 80, "12 1", 50, 0, "rmoveto", 80, 0,
              "rlineto", 0, 500, "rlineto", 560, 0, "rlineto", 0, -500, "rlineto", 80, 0, "rlineto", 0, 524,
              "rlineto", -720, 0, "rlineto", "closepath", "endchar"],
        "e": flex,
        "A": [10, 660, "hsbw", 0, 0, "rmoveto", 330, 729, "rlineto", 330, -729, "rlineto", "closepath", "endchar"],
        "acute": [100, 300, "hsbw", 0, 600, "rmoveto", 100, 150, "rlineto", 50, -20, "rlineto", "closepath",
                  "endchar"],
        # Named as a glyph the fuzz target asks for: A with acute above.
        "O": [10, 660, "hsbw", 10, 200, 100, 65, 194, "12 6"],
    }
    clear = (b"%!PS-AdobeFont-1.0: Seed 001\n/FontName /Seed def\n/FontInfo 10 dict dup begin\n"
             b"/Weight (Bold) readonly def\n/ItalicAngle -12 def\nend readonly def\n"
             b"/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {-10 -20 900 800} readonly def\n"
             b"currentfile eexec\n")
    priv = (b"dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n"
            b"/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n" + private +
            b"/Subrs %d array\n" % len(subrs))
    for i, sub in enumerate(subrs):
        e = t1_encrypt(t1_charstring(sub), 4330)
        priv += b"dup %d %d RD " % (i, len(e)) + e + b" NP\n"
    priv += b"ND\n2 index /CharStrings %d dict dup begin\n" % len(glyphs)
    for name, cs in glyphs.items():
        e = t1_encrypt(t1_charstring(cs), 4330)
        priv += b"/" + name.encode() + b" %d RD " % len(e) + e + b" ND\n"
    priv += b"end\nend\nreadonly put\nnoaccess put\ndup/FontName get exch definefont pop\nmark currentfile closefile\n"
    # Four lead bytes; the first cipher byte must be neither white space nor a hexadecimal digit.
    for lead in range(256):
        cipher = t1_encrypt(bytes([lead, 0, 0, 0]) + priv, 55665, lead=0)
        if not chr(cipher[0]).isspace() and chr(cipher[0]) not in "0123456789abcdefABCDEF":
            break
    return clear + cipher + b"\n" + b"0" * 512 + b"\ncleartomark\n"


def font_seeds(tmp):
    private = (b"/BlueValues [-15 0 700 715 500 510] def\n/OtherBlues [-250 -230] def\n/BlueScale 0.039625 def\n"
               b"/BlueShift 7 def\n/StdHW [80] def\n/StdVW [90] def\n/StemSnapH [80 84] def\n"
               b"/StemSnapV [80 90] def\n")
    save("type1", "glyphs.t1", type1_font(private))
    # Private values out of every range a font can use (refused at open).
    for name, old, new in [("blues", b"[-15 0 700", b"[-15 1e10 700"), ("stemsnap", b"[80 84]", b"[3e9 84]"),
                           ("bluescale", b"0.039625", b"100000"), ("bluescale-real", b"0.039625", b"1e40"),
                           ("stdvw", b"[90]", b"[1e999]")]:
        save("type1", "damaged-private-" + name + ".t1", type1_font(private.replace(old, new)))
    # TrueType: simple glyphs, composites plain, scaled, mirrored and with a
    # scaled offset, a cvt and a cvt program, built by fontTools.
    script = os.path.join(tmp, "ttf.py")
    ttf = os.path.join(tmp, "seed.ttf")
    with open(script, "w") as f:
        f.write("""from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables import ttProgram
from array import array
import sys
p = TTGlyphPen(None)
p.moveTo((100, 0)); p.lineTo((100, 500)); p.qCurveTo((100, 700), (300, 700)); p.lineTo((400, 0)); p.closePath()
glyphs = {'.notdef': TTGlyphPen(None).glyph(), 'flag': p.glyph()}
cmap = {0x41: 'flag'}
for code, m, flags in [(0x42, (1, 0, 0, 1), 0), (0x43, (0.5, 0, 0, 0.5), 0x0800), (0x44, (-1, 0, 0, 1), 0),
                       (0x48, (0, 1, -1, 0), 0x1000), (0x61, (-0.5, 0, 0, 0.75), 0)]:
    pen = TTGlyphPen(glyphs)
    pen.addComponent('flag', (m[0], m[1], m[2], m[3], 0, 0))
    pen.addComponent('flag', (m[0], m[1], m[2], m[3], 600, 250))
    g = pen.glyph()
    for c in g.components:
        c.flags |= flags
    glyphs['c%x' % code] = g
    cmap[code] = 'c%x' % code
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(list(glyphs))
fb.setupCharacterMap(cmap)
fb.setupGlyf(glyphs)
fb.setupHorizontalMetrics({n: (1200, 0) for n in glyphs})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'Seed', 'styleName': 'Regular'})
fb.setupOS2()
fb.setupPost()
cvt = newTable('cvt ')
cvt.values = array('h', [40, 80, 700, -200])
fb.font['cvt '] = cvt
prep = newTable('prep')
prep.program = ttProgram.Program()
prep.program.fromAssembly(['PUSHB[ ]', '1', '70', 'WCVTP[ ]'])
fb.font['prep'] = prep
fb.font['maxp'].maxStackElements = 16
fb.save(sys.argv[1])
""")
    subprocess.run([sys.executable, script, ttf], check=True)
    data = bytearray(read(ttf))
    save("truetype", "glyphs.ttf", bytes(data))

    def entry(tag):
        n = struct.unpack(">H", data[4:6])[0]
        for i in range(n):
            at = 12 + 16 * i
            if data[at:at + 4] == tag:
                return at
        raise KeyError(tag)
    # No units per em; a cvt reaching past the end of the file.
    em0 = bytearray(data)
    head = struct.unpack(">I", data[entry(b"head") + 8:entry(b"head") + 12])[0]
    em0[head + 18:head + 20] = b"\0\0"
    save("truetype", "damaged-em0.ttf", bytes(em0))
    far = bytearray(data)
    far[entry(b"cvt ") + 12:entry(b"cvt ") + 16] = struct.pack(">I", 0xFFFFFFFE)
    save("truetype", "damaged-cvt-past-end.ttf", bytes(far))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        for name, opts, bands in [("strips.tif", ["-of", "GTiff"], 1),
                                  ("rgb-lzw.tif", ["-of", "GTiff", "-co", "COMPRESS=LZW"], 3),
                                  ("tiled-deflate.tif", ["-of", "GTiff", "-co", "TILED=YES", "-co", "BLOCKXSIZE=16",
                                                         "-co", "BLOCKYSIZE=16", "-co", "COMPRESS=DEFLATE"], 1),
                                  ("packbits.tif", ["-of", "GTiff", "-co", "COMPRESS=PACKBITS", "-a_srs",
                                                    "EPSG:32612"], 1)]:
            save("tiff", name, read(gdal(tmp, name, *opts, bands=bands)))
        save("bmp", "gray.bmp", read(gdal(tmp, "g.bmp", "-of", "BMP")))
        save("bmp", "rgb.bmp", read(gdal(tmp, "c.bmp", "-of", "BMP", bands=3)))
        save("jfif", "gray.jpg", read(gdal(tmp, "g.jpg", "-of", "JPEG")))
        save("jfif", "rgb.jpg", read(gdal(tmp, "c.jpg", "-of", "JPEG", bands=3)))
        # IMAGINE files by the project's own writer: one layer with a
        # projection (GRIDIMAGE, compressed), three 16-bit layers (imgcopy of
        # a BIL).
        subprocess.run([IMGCOPY, gdal(tmp, "c16.bil", "-of", "EHdr", bands=3, kind="UInt16"),
                        os.path.join(tmp, "rgb16.img"), "12"], check=True)
        save("imagine", "rgb16.img", read(os.path.join(tmp, "rgb16.img")))
        save("erdas", "gray.lan", read(gdal(tmp, "g.lan", "-of", "LAN")))
        save("erdas", "rgb.lan", read(gdal(tmp, "c.lan", "-of", "LAN", bands=3)))
        for layout in ("BIL", "BIP", "BSQ"):
            p = gdal(tmp, "i.bil", "-of", "EHdr", bands=3)
            data = read(p)
            hdr = read(p[:-4] + ".hdr").decode().replace("BIL", layout).encode()
            ext = layout.lower()
            save("bil", ext + ".pack", pack([("in." + ext, data), ("in.hdr", hdr),
                                             ("in.stx", b"1 0 255 100.5 20.2\n"),
                                             ("in.clr", b"0 0 0 0\n1 255 0 0\n2 0 255 0\n")]))
        p = gdal(tmp, "w.bmp", "-of", "BMP")
        save("bil", "world.pack", pack([("in.bmp", read(p)), ("in.bpw", b"10\n0\n0\n-10\n500005\n4100055\n")]))
        w, h = 8, 4
        save("sunraster", "gray.ras", struct.pack(">8I", 0x59A66A95, w, h, 8, w * h, 1, 0, 0) +
             bytes((x * 9 + y) % 256 for y in range(h) for x in range(w)))
        save("sunraster", "map.ras", struct.pack(">8I", 0x59A66A95, w, h, 8, w * h, 1, 1, 6) +
             bytes([0, 255, 0, 255, 0, 255]) + bytes((x + y) % 2 for y in range(h) for x in range(w)))
        # ASCII and float grids.
        save("asciigrid", "int.asc", b"ncols 4\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 10\n"
                                     b"NODATA_value -9999\n1 2 3 4\n5 -9999 7 8\n9 10 11 12\n")
        save("asciigrid", "center.asc", b"NCOLS 2\nNROWS 2\nXLLCENTER 0.5\nYLLCENTER 0.5\nCELLSIZE 1\n1.5 2.25\n3 4e2\n")
        flt = struct.pack("<6f", 1, 2.5, -9999, 4, 5, 6)
        save("floatgrid", "lsb.pack", pack([("in.flt", flt), ("in.hdr", b"ncols 3\nnrows 2\nxllcorner 0\n"
                                            b"yllcorner 0\ncellsize 1\nNODATA_value -9999\nbyteorder LSBFIRST\n")]))
        save("floatgrid", "msb.pack", pack([("in.flt", struct.pack(">4f", 1, 2, 3, 4)),
                                            ("in.hdr", b"ncols 2\nnrows 2\nxllcenter 0.5\nyllcenter 0.5\n"
                                                       b"cellsize 1\nbyteorder MSBFIRST\n")]))
        save("dted", "cell.dt1", dted(11, 11))
        save("dted", "narrow.dt1", dted(6, 11, lon_tenths=60))
        # MOSS: a description and cell file as GRIDMOSS writes them.
        save("moss", "utm.pack", pack([("m.dat", read(os.path.join(HERE, "seeds", "m.dat"))),
                                       ("m.ex", read(os.path.join(HERE, "seeds", "m.ex")))]))
        # GRASS: a location with one map.
        def grass(fmt, comp, cells, extra=()):
            hd = (b"proj: 1\nzone: 12\nnorth: 4100300\nsouth: 4100000\neast: 500400\nwest: 500000\n"
                  b"rows: 3\ncols: 4\nformat: %d\ncompressed: %d\n" % (fmt, comp))
            return pack([("loc/PERMANENT/cell/m", cells), ("loc/PERMANENT/cellhd/m", hd),
                         ("loc/PERMANENT/cell_misc/m/range", b"0 3\n")] + list(extra))
        save("grass", "plain.pack", grass(0, 0, bytes([0, 1, 2, 3, 1, 1, 2, 2, 3, 3, 0, 1])))
        save("grass", "cats.pack", grass(0, 0, bytes([0, 1, 2, 3, 1, 1, 2, 2, 3, 3, 0, 1]), [
            ("loc/PERMANENT/cats/m", b"# 3 categories\nSoils\n\n0.00 0.00 0.00 0.00\n0:water\n1:sand\n"),
            ("loc/PERMANENT/colr/m", b"#0 3\n0:255:0:0\n1:0:255:0\n2:0:0:255\n3:9\n")]))
        # NITF 2.0 seeds (which GDAL does not write) come from the NITF tests'
        # fixture writer: uncompressed single, pixel- and band-sequential
        # blocks, 12-bit samples, JPEG-coded whole and blocked images.
        # ADRG: a set of one tile as GDAL writes it.
        a = gdal(tmp, "a.tif", "-of", "GTiff", "-a_srs", "EPSG:4326", bands=3)
        adrg = os.path.join(tmp, "adrg")
        os.makedirs(adrg)
        subprocess.run(["gdal_translate", "-q", "-a_ullr", "10", "50", "10.002", "49.998", "-of", "ADRG", a,
                        os.path.join(adrg, "ABCDEF01.GEN")], check=True)
        save("adrg", "set.pack", pack([(n, read(os.path.join(adrg, n)))
                                       for n in ("ABCDEF01.IMG", "ABCDEF01.GEN", "TRANSH01.THF")]))
        project_seeds(tmp)
        font_seeds(tmp)


if __name__ == "__main__":
    main()
