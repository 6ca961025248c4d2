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


if __name__ == "__main__":
    main()
