#!/usr/bin/env python3
"""Mutation campaign over TIFF files through `qor kestrel imagegrid`.

Not run by the test suite. It makes a set of valid TIFF files with GDAL and
the libtiff tools, damages copies of them (bit flips, bytes set to edge
values, directory entries with other types, counts or values, entries
repeated or dropped, files cut short or with pieces repeated) and runs
IMAGEGRID on each under a time limit, an output size limit and the
sanitizers' allocation limit. A run is a finding when it crashes, trips a
sanitizer, hangs, writes past the size limit, or exits 0 with cells that
GDAL does not read from the same bytes. Findings are copied to the output
folder with their stderr.

  python3 tests/tiff/mutate_tiff.py --build build-asan --minutes 10 --jobs 6 --out /tmp/tiff-findings
"""
import argparse
import collections
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

TIME_LIMIT = 10          # seconds a run
OUTPUT_LIMIT_KB = 65536  # largest file a run may write
ALLOC_LIMIT_MB = 256     # largest single allocation


def sh(cmd, cwd=None):
    return subprocess.run(cmd, shell=True, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode


def ascii_grid(path, cols, rows, limit, seed):
    rng = random.Random(seed)
    with open(path, "w") as f:
        f.write("ncols %d\nnrows %d\nxllcorner 0\nyllcorner 0\ncellsize 1\n" % (cols, rows))
        for r in range(rows):
            f.write(" ".join(str((r * 3 + c * 5 + rng.randrange(4)) % limit) for c in range(cols)) + "\n")


def make_fixtures(work, repo):
    """Valid files of every layout the reader takes."""
    made = []
    sources = (("a", 37, 23, 256, 1), ("w", 37, 23, 60000, 1), ("bit", 45, 30, 2, 1), ("n", 29, 19, 16, 1),
               ("rgb", 21, 17, 256, 3))
    for name, cols, rows, limit, bands in sources:
        srcs = []
        for b in range(bands):
            p = os.path.join(work, "%s%d.asc" % (name, b))
            ascii_grid(p, cols, rows, limit, b + len(name))
            srcs.append(p)
        sh("gdalbuildvrt -q -separate %s/%s.vrt %s" % (work, name, " ".join(srcs)))
    recipes = [
        ("plain.tif", "a", "-ot Byte", None),
        ("lzw.tif", "a", "-ot Byte -co COMPRESS=LZW", None),
        ("packbits.tif", "a", "-ot Byte -co COMPRESS=PACKBITS", None),
        ("strips.tif", "a", "-ot Byte -co BLOCKYSIZE=4", None),
        ("lzwstrips.tif", "a", "-ot Byte -co COMPRESS=LZW -co BLOCKYSIZE=5", None),
        ("u16.tif", "w", "-ot UInt16", None),
        ("u16be.tif", "w", "-ot UInt16 -co ENDIANNESS=BIG", None),
        ("i16.tif", "w", "-ot Int16 -co COMPRESS=PACKBITS", None),
        ("u32.tif", "w", "-ot UInt32 -co COMPRESS=LZW", None),
        ("bit1.tif", "bit", "-ot Byte -co NBITS=1", None),
        ("nbits4.tif", "n", "-ot Byte -co NBITS=4", None),
        ("rgb.tif", "rgb", "-ot Byte -co INTERLEAVE=PIXEL", None),
        ("rgbplanar.tif", "rgb", "-ot Byte -co INTERLEAVE=BAND -co BLOCKYSIZE=6", None),
        ("rgblzw.tif", "rgb", "-ot Byte -co COMPRESS=LZW", None),
        ("g4.tif", "bit", "-ot Byte -co NBITS=1", "-c g4"),
        ("bare.tif", "a", "-ot Byte", "-c none -r 5 | unset279"),
        ("barepb.tif", "a", "-ot Byte", "-c packbits | unset279"),
        ("barelzw.tif", "a", "-ot Byte", "-c lzw | unset279"),
        ("barebit.tif", "bit", "-ot Byte -co NBITS=1", "-c none | unset279"),
        ("fill2.tif", "bit", "-ot Byte -co NBITS=1", "-c none -f lsb2msb"),
    ]
    for out, src, gdal, tiffcp in recipes:
        path = os.path.join(work, out)
        if tiffcp is None:
            ok = sh("gdal_translate -q -co PROFILE=GeoTIFF %s %s/%s.vrt %s" % (gdal, work, src, path)) == 0
        else:
            tmp = path + ".src.tif"
            opts, _, post = tiffcp.partition("|")
            ok = (sh("gdal_translate -q -co PROFILE=GeoTIFF %s %s/%s.vrt %s" % (gdal, work, src, tmp)) == 0 and
                  sh("tiffcp %s %s %s" % (opts, tmp, path)) == 0)
            if ok and post.strip() == "unset279":
                ok = sh("tiffset -u 279 %s" % path) == 0
            if os.path.exists(tmp):
                os.remove(tmp)
        if ok and os.path.exists(path):
            made.append(path)
    sample = os.path.join(repo, "samples", "elev.tif")
    if os.path.exists(sample):
        shutil.copy(sample, os.path.join(work, "elev.tif"))
        made.append(os.path.join(work, "elev.tif"))
    return made


# ---- mutations ---------------------------------------------------------------

EDGE32 = [0, 1, 2, 3, 4, 7, 8, 255, 256, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF]


def entries(data):
    """Offsets of the first directory's entries and the byte order."""
    if len(data) < 8 or data[:2] not in (b"II", b"MM"):
        return [], "<"
    bo = "<" if data[:2] == b"II" else ">"
    ifd = struct.unpack(bo + "I", data[4:8])[0]
    if ifd + 2 > len(data):
        return [], bo
    n = struct.unpack(bo + "H", data[ifd:ifd + 2])[0]
    out = [ifd + 2 + 12 * i for i in range(n) if ifd + 2 + 12 * i + 12 <= len(data)]
    return out, bo


def mutate(data, rng):
    d = bytearray(data)
    if len(d) < 16:
        return bytes(d + bytes(rng.randrange(256) for _ in range(8)))
    ents, bo = entries(d)
    kind = rng.choice(["flip", "byte", "entry", "entry", "entry", "dup", "drop", "cut", "chunk", "ifdcount"])
    if kind == "flip":
        for _ in range(rng.randint(1, 8)):
            i = rng.randrange(len(d))
            d[i] ^= 1 << rng.randrange(8)
    elif kind == "byte":
        for _ in range(rng.randint(1, 4)):
            d[rng.randrange(len(d))] = rng.choice([0, 1, 0x7F, 0x80, 0xFF, rng.randrange(256)])
    elif kind == "entry" and ents:
        e = rng.choice(ents)
        field = rng.choice(["type", "count", "value", "value", "tag"])
        if field == "type":
            struct.pack_into(bo + "H", d, e + 2, rng.choice([1, 2, 3, 4, 5, 7, 9, 11, 12, 13, 0]))
        elif field == "count":
            struct.pack_into(bo + "I", d, e + 4, rng.choice(EDGE32 + [len(d), len(d) // 2]))
        elif field == "value":
            v = rng.choice(EDGE32 + [len(d), len(d) - 1, len(d) - 8, rng.randrange(len(d) + 1)])
            if rng.random() < 0.5:
                struct.pack_into(bo + "H", d, e + 8, v & 0xFFFF)
            else:
                struct.pack_into(bo + "I", d, e + 8, v)
        else:
            struct.pack_into(bo + "H", d, e, rng.choice([254, 256, 257, 258, 259, 262, 266, 273, 277, 278, 279, 284,
                                                        317, 320, 339, 270, 33550, 33922, 34264, 34735]))
    elif kind == "dup" and len(ents) >= 2:
        # One entry copied over its neighbour: a tag twice, perhaps with another type.
        i = rng.randrange(len(ents) - 1)
        a, b = ents[i], ents[i + 1]
        src = d[a:a + 12]
        if rng.random() < 0.5:
            struct.pack_into(bo + "H", src, 2, rng.choice([3, 4]))
        d[b:b + 12] = src
    elif kind == "drop" and ents:
        # An entry removed, the count lowered.
        i = rng.randrange(len(ents))
        e = ents[i]
        ifd = e - 2 - 12 * i
        n = struct.unpack(bo + "H", d[ifd:ifd + 2])[0]
        tail = d[e + 12:ifd + 2 + 12 * n] + b"\0" * 12
        d[e:e + len(tail)] = tail
        struct.pack_into(bo + "H", d, ifd, max(0, n - 1))
    elif kind == "cut":
        d = d[:rng.randrange(8, len(d))]
    elif kind == "chunk":
        a = rng.randrange(len(d))
        b = min(len(d), a + rng.randint(1, 64))
        if rng.random() < 0.5:
            d[a:a] = d[a:b]
        else:
            del d[a:b]
    elif kind == "ifdcount" and len(d) >= 8:
        ifd = struct.unpack(bo + "I", d[4:8])[0]
        if ifd + 2 <= len(d):
            struct.pack_into(bo + "H", d, ifd, rng.choice([0, 1, 0xFFFF, rng.randrange(64)]))
    return bytes(d)


# ---- one run -------------------------------------------------------------------

def grid_cells(grid):
    hdr = {}
    try:
        with open(os.path.join(grid, "value.hdr")) as f:
            for line in f:
                k, _, v = line.strip().partition(" ")
                hdr[k.upper()] = v.strip()
        with open(os.path.join(grid, "value.bil"), "rb") as f:
            raw = f.read()
    except OSError:
        return None
    rows, cols = int(hdr.get("NROWS", 0)), int(hdr.get("NCOLS", 0))
    kind = "f" if "FLOAT" in hdr.get("PIXELTYPE", "").upper() else "i"
    if len(raw) != 4 * rows * cols:
        return None
    return rows, cols, list(struct.unpack("<%d%s" % (rows * cols, kind), raw))


def single_strip_cut(data):
    """The bytes with the count of a single strip that runs past the end of
    the file cut to the rest of the file, as this reader cuts it; None when
    that does not apply."""
    ents, bo = entries(data)
    found = {}
    for e in ents:
        tag, typ, count = struct.unpack(bo + "HHI", data[e:e + 8])
        found.setdefault(tag, (e, typ, count))
    if 273 not in found or 279 not in found or found[273][2] != 1:
        return None
    e, typ, count = found[273]
    offset = struct.unpack(bo + ("H" if typ == 3 else "I"), data[e + 8:e + (10 if typ == 3 else 12)])[0]
    if offset >= len(data):
        return None
    d = bytearray(data)
    struct.pack_into(bo + "HII", d, found[279][0] + 2, 4, 1, len(data) - offset)
    return bytes(d)


def gdal_cells(image, band, work):
    """Rows, columns and cells of a band as GDAL reads it, or GDAL's errors.
    A one-band image gives its band whatever band was asked, as IMAGEGRID
    takes it."""
    info = subprocess.run(["gdalinfo", image], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    text = info.stdout.decode("latin-1")
    size = [l for l in text.splitlines() if l.startswith("Size is")]
    if info.returncode != 0 or not size:
        return info.stderr.decode("latin-1")
    if sum(1 for l in text.splitlines() if l.startswith("Band ")) == 1:
        band = 1
    cols, rows = (int(x) for x in size[0][8:].split(","))
    out = os.path.join(work, "gdal.raw")
    # A plain placement, so that a damaged one does not stop the raw writer.
    r = subprocess.run(["gdal_translate", "-q", "-b", str(band), "-ot", "Float64", "-of", "ENVI", "-a_ullr", "0",
                        str(rows), str(cols), "0", image, out],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
    if r.returncode != 0 or not os.path.exists(out):
        return r.stderr.decode("latin-1")
    with open(out, "rb") as f:
        raw = f.read()
    cells = list(struct.unpack("<%dd" % (len(raw) // 8), raw))
    # This GDAL gives signed bytes as unsigned ones, marked in the metadata.
    if "PIXELTYPE=SIGNEDBYTE" in text:
        cells = [v - 256 if v > 127 else v for v in cells]
    return rows, cols, cells


def run_one(qor, data, band, world, work):
    """The class of one run and its stderr."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    image = os.path.join(work, "m.tif")
    with open(image, "wb") as f:
        f.write(data)
    if world:
        with open(image + "w", "w") as f:
            f.write("1\n0\n0\n-1\n0.5\n100.5\n")
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = "max_allocation_size_mb=%d:allocator_may_return_null=0:detect_leaks=0" % ALLOC_LIMIT_MB
    env["UBSAN_OPTIONS"] = "print_stacktrace=1"
    cmd = "ulimit -f %d; exec %s kestrel imagegrid m.tif g '' %d 1" % (OUTPUT_LIMIT_KB, qor, band)
    try:
        r = subprocess.run(["bash", "-c", cmd], cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=TIME_LIMIT)
    except subprocess.TimeoutExpired:
        return "hang", ""
    err = r.stderr.decode("latin-1")
    if "AddressSanitizer" in err or "runtime error" in err or "LeakSanitizer" in err:
        return "sanitizer", err
    if "signal 25" in err:
        return "output past the size limit", err
    if r.returncode >= 3:
        return "crash or output limit (qor %d)" % r.returncode, err
    if r.returncode != 0:
        if os.path.exists(os.path.join(work, "g")):
            return "failed but left a grid", err
        return "refused", err
    # One grid, or a stack whose layers gN c1, c2 ... are the bands.
    layers = [(os.path.join(work, "g"), max(band, 1))]
    stack = os.path.join(work, "g", "stack.txt")
    if os.path.exists(stack):
        names = open(stack).read().split()[2:]
        layers = [(os.path.join(work, n), i + 1) for i, n in enumerate(names)]
    for grid, b in layers:
        mine = grid_cells(grid)
        if mine is None:
            return "exit 0 without a readable grid", err
        theirs = gdal_cells(image, b, work)
        cut = single_strip_cut(data) if isinstance(theirs, str) else None
        if cut is not None:
            with open(image + ".cut.tif", "wb") as f:
                f.write(cut)
            theirs = gdal_cells(image + ".cut.tif", b, work)
        if isinstance(theirs, str):
            # Strips without byte counts are completed from the offsets, as
            # this reader does by design and GDAL does not for several strips.
            if 'missing required "StripByteCounts"' in theirs:
                return "exit 0, GDAL refuses several strips without byte counts", err
            return "exit 0, GDAL refuses the file", err + "\nGDAL: " + theirs
        if (mine[0], mine[1]) != (theirs[0], theirs[1]):
            return "exit 0, resampled to %dx%d (GDAL %dx%d)" % (mine[0], mine[1], theirs[0], theirs[1]), err
        if [float(v) for v in mine[2]] != theirs[2]:
            return "exit 0, cells differ from GDAL", err
    return "read as GDAL reads", err


BAD = ("sanitizer", "hang", "crash", "output past", "failed but left", "exit 0 without", "exit 0, GDAL refuses the file",
       "exit 0, cells differ")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build-asan")
    ap.add_argument("--minutes", type=float, default=10)
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", default="/tmp/tiff-findings")
    args = ap.parse_args()
    repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    qor = os.path.join(repo, args.build, "bin", "qor")
    if not os.path.exists(qor):
        sys.exit("no %s: build first" % qor)
    for tool in ("gdal_translate", "gdalbuildvrt", "gdalinfo", "tiffcp", "tiffset"):
        if not shutil.which(tool):
            sys.exit("%s is needed" % tool)
    os.makedirs(args.out, exist_ok=True)
    top = tempfile.mkdtemp(prefix="tiffmut")
    fixtures = make_fixtures(top, repo)
    bases = {os.path.basename(p): open(p, "rb").read() for p in fixtures}
    print("fixtures:", " ".join(sorted(bases)))
    counts = collections.Counter()
    per_kind = collections.Counter()
    end = time.time() + 60 * args.minutes
    findings = 0

    def worker(k):
        nonlocal findings
        rng = random.Random(args.seed * 1000003 + k)
        work = os.path.join(top, "w%d" % k)
        while time.time() < end:
            name = rng.choice(sorted(bases))
            data = bases[name]
            for _ in range(1 if rng.random() < 0.7 else rng.randint(2, 4)):
                data = mutate(data, rng)
            band = rng.choice([0, 1, 2, 3]) if name.startswith("rgb") else 0
            world = rng.random() < 0.6
            verdict, err = run_one(qor, data, band, world, work)
            counts["exit 0, resampled" if verdict.startswith("exit 0, resampled") else verdict] += 1
            per_kind[name] += 1
            if verdict.startswith(BAD):
                findings += 1
                stem = os.path.join(args.out, "%s-%d-%d" % (name, k, findings))
                with open(stem + ".tif", "wb") as f:
                    f.write(data)
                with open(stem + ".txt", "w") as f:
                    f.write("%s\nband %d world %d\n%s" % (verdict, band, world, err[-4000:]))

    with ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(worker, range(args.jobs)))
    total = sum(counts.values())
    print("runs: %d in %.1f minutes" % (total, args.minutes))
    for verdict, n in counts.most_common():
        print("  %6d  %s" % (n, verdict))
    print("runs by fixture:", dict(sorted(per_kind.items())))
    print("findings: %d (in %s)" % (findings, args.out))
    shutil.rmtree(top, ignore_errors=True)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
