#!/usr/bin/env python3
"""Mutation campaign over the image readers, through `qor kestrel imagegrid`.

Valid seed files of each format family are made here (GDAL writes most of
them; LAN and GRASS are written by hand), then damaged at random: bytes
flipped or set, 16/32-bit fields set to edge values, the file cut or a piece
of it repeated, header text values changed. Each damaged file is converted by
the sanitizer build with a 10 s limit and an output-size limit. A run is a
finding when it crashes or reports a sanitizer error, hangs, allocates far
more than its input (a single allocation over 256 MB is an error here),
writes more than the limit, or exits 0 with a grid whose size or cells differ
from what GDAL reads from the same bytes (GRASS: GDAL has no reader here, so
only the first four are checked).

Not run by CI. Usage:
  scripts/image_campaign.py --build build-asan --family bmp --minutes 10 --out /tmp/campaign
Findings are kept under OUT/FAMILY/finding-N with the damaged files and the
program's messages; a summary line per class is printed at the end.
"""
import argparse
import os
import random
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

OUTPUT_LIMIT = 64 << 20  # bytes a run may write
EDGE32 = [0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x7FFFFFF0, 0x10000, 0xFFFF, 270000000, 1000000000, 0x40000000]
EDGE16 = [0, 1, 0x7FFF, 0x8000, 0xFFFF, 24, 32, 16, 2, 3, 4, 255, 256]
TEXT_VALUES = ["0", "-1", "-2147483648", "2147483647", "1000000000", "65536", "3", "1e9", "nan", "", "x",
               "99999999999", "270000000", "-5", "4", "16", "32", "1"]


def run(cmd, cwd=None, timeout=60):
    return subprocess.run(cmd, cwd=cwd, capture_output=True, timeout=timeout)


def noise(w, h, bands, seed, smooth=False):
    rnd = random.Random(seed)
    out = bytearray()
    for y in range(h):
        for x in range(w):
            for b in range(bands):
                out.append(((x * 7 + y * 3 + b * 50) % 256) if smooth else rnd.randrange(256))
    return bytes(out)


def pnm(path, w, h, bands, seed, smooth=False):
    with open(path, "wb") as f:
        f.write(b"P%d %d %d 255\n" % (6 if bands == 3 else 5, w, h))
        f.write(noise(w, h, bands, seed, smooth))


def gdal(*args):
    r = run(["gdal_translate", "-q"] + list(args))
    if r.returncode != 0:
        raise SystemExit("gdal_translate failed: " + r.stderr.decode(errors="replace"))


# ---- seeds: lists of (name of the image as given to IMAGEGRID, {file: bytes}) --

def seeds_bmp(tmp):
    out = []
    pnm(f"{tmp}/g.pgm", 23, 17, 1, 1)
    pnm(f"{tmp}/c.ppm", 19, 13, 3, 2)
    gdal("-of", "BMP", f"{tmp}/g.pgm", f"{tmp}/g8.bmp")
    gdal("-of", "BMP", f"{tmp}/c.ppm", f"{tmp}/c24.bmp")
    gdal("-of", "BMP", "-co", "WORLDFILE=NO", "-scale", "0", "255", "0", "1", "-ot", "Byte", f"{tmp}/g.pgm", f"{tmp}/g1.bmp")
    for n in ("g8.bmp", "c24.bmp", "g1.bmp"):
        out.append((n, {n: open(f"{tmp}/{n}", "rb").read()}))
    # A 4-bit bitmap, written by hand: 9 x 5, 16-entry palette.
    w, h = 9, 5
    rb = ((4 * w + 7) // 8 + 3) & ~3
    pal = b"".join(bytes([i * 16, i * 8, 255 - i * 16, 0]) for i in range(16))
    rows = b"".join(bytes(((r + c) % 16) << 4 | ((r + c + 1) % 16) for c in range(rb)) for r in range(h))
    off = 14 + 40 + len(pal)
    hdr = b"BM" + struct.pack("<IHHI", off + len(rows), 0, 0, off) + struct.pack(
        "<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(rows), 1, 1, 16, 0)
    out.append(("g4.bmp", {"g4.bmp": hdr + pal + rows}))
    return out


def seeds_jpeg(tmp):
    out = []
    pnm(f"{tmp}/g.pgm", 40, 24, 1, 3, smooth=True)
    pnm(f"{tmp}/c.ppm", 33, 20, 3, 4)
    gdal("-of", "JPEG", f"{tmp}/g.pgm", f"{tmp}/g.jpg")
    gdal("-of", "JPEG", f"{tmp}/c.ppm", f"{tmp}/c.jpg")
    gdal("-of", "JPEG", "-co", "PROGRESSIVE=ON", f"{tmp}/c.ppm", f"{tmp}/p.jpg")
    for n in ("g.jpg", "c.jpg", "p.jpg"):
        out.append((n, {n: open(f"{tmp}/{n}", "rb").read()}))
    return out


def lan(w, h, bands, packing, seed, big=False):
    hdr = bytearray(128)
    hdr[0:6] = b"HEADER" if big else b"HEAD74"
    if big:
        struct.pack_into(">hh", hdr, 6, packing, bands)
        struct.pack_into(">ff", hdr, 16, float(w), float(h))
    else:
        struct.pack_into("<hh", hdr, 6, packing, bands)
        struct.pack_into("<ii", hdr, 16, w, h)
    brb = w if packing == 0 else (w + 1) // 2 if packing == 1 else 2 * w
    return bytes(hdr) + noise(brb * bands, h, 1, seed)


def seeds_lan(tmp):
    return [("a.lan", {"a.lan": lan(21, 11, 3, 0, 5)}), ("n.lan", {"n.lan": lan(13, 7, 1, 1, 6)}),
            ("s.lan", {"s.lan": lan(9, 6, 2, 2, 7)}), ("b.lan", {"b.lan": lan(10, 8, 1, 0, 8, big=True)})]


def seeds_bil(tmp):
    out = []
    w, h, nb = 17, 11, 3
    px = noise(w, h, nb, 9)  # pixel-interleaved
    band = lambda b, y: bytes(px[(y * w + x) * nb + b] for x in range(w))
    data = {"BIP": px, "BIL": b"".join(band(b, y) for y in range(h) for b in range(nb)),
            "BSQ": b"".join(band(b, y) for b in range(nb) for y in range(h))}
    for layout, body in data.items():
        name = f"c.{layout.lower()}"
        hdr = f"BYTEORDER I\nLAYOUT {layout}\nNROWS {h}\nNCOLS {w}\nNBANDS {nb}\nNBITS 8\n"
        if layout == "BIL":
            hdr += f"BANDROWBYTES {w}\nTOTALROWBYTES {w * nb}\n"
        out.append((name, {name: body, "c.hdr": hdr.encode()}))
    pnm(f"{tmp}/g.pgm", 14, 9, 1, 10)
    gdal("-of", "EHdr", "-ot", "UInt16", "-scale", "0", "255", "0", "4000", f"{tmp}/g.pgm", f"{tmp}/g.bil")
    out.append(("g.bil", {"g.bil": open(f"{tmp}/g.bil", "rb").read(), "g.hdr": open(f"{tmp}/g.hdr", "rb").read()}))
    return out


def seeds_imagine(tmp):
    out = []
    pnm(f"{tmp}/g.pgm", 70, 40, 1, 11)
    pnm(f"{tmp}/c.ppm", 30, 20, 3, 12, smooth=True)
    gdal("-of", "HFA", f"{tmp}/g.pgm", f"{tmp}/g.img")
    gdal("-of", "HFA", "-co", "COMPRESSED=YES", f"{tmp}/c.ppm", f"{tmp}/c.img")
    gdal("-of", "HFA", "-ot", "Int16", "-co", "BLOCKSIZE=16", f"{tmp}/g.pgm", f"{tmp}/s.img")
    for n in ("g.img", "c.img", "s.img"):
        out.append((n, {n: open(f"{tmp}/{n}", "rb").read()}))
    return out


def seeds_grass(tmp):
    hd = ("proj: 1\nzone: 12\nnorth: 4100300\nsouth: 4100000\neast: 500400\nwest: 500000\n"
          "rows: 3\ncols: 4\nformat: 0\ncompressed: 0\n")
    cells = bytes([0, 1, 2, 3, 1, 1, 2, 2, 3, 3, 0, 1])
    files = {"loc/PERMANENT/cellhd/soils": hd.encode(), "loc/PERMANENT/cell/soils": cells,
             "loc/PERMANENT/cell_misc/soils/range": b"0 3\n",
             "loc/PERMANENT/cats/soils": b"# 3 categories\nSoils\n\n0.00 0.00 0.00 0.00\n0:water\n1:sand\n2:loam\n3:clay\n",
             "loc/PERMANENT/colr/soils": b"#0 3\n0:255:0:0\n1:0:255:0\n2:0:0:255\n3:255:255:0\n"}
    fmt = dict(files)
    fmt["loc/PERMANENT/cats/soils"] = b"# 3 categories\nDepth\n$1.1 metre$?s$\n0.5 0 0 0\n"
    two = dict(files)
    two["loc/PERMANENT/cellhd/soils"] = hd.replace("format: 0", "format: 1").encode()
    two["loc/PERMANENT/cell/soils"] = b"".join(struct.pack(">H", v * 300) for v in cells)
    two["loc/PERMANENT/cell_misc/soils/range"] = b"0 900\n"
    return [("loc:PERMANENT:soils", files), ("loc:PERMANENT:soils", fmt), ("loc:PERMANENT:soils", two)]


SEEDS = {"bmp": seeds_bmp, "jpeg": seeds_jpeg, "lan": seeds_lan, "bil": seeds_bil, "imagine": seeds_imagine,
         "grass": seeds_grass}

# ---- mutations ----------------------------------------------------------------


def is_text(name, data):
    return name.endswith(".hdr") or "/cellhd/" in name or "/cats/" in name or "/colr/" in name or name.endswith(
        "/range")


def mutate_binary(rnd, b):
    b = bytearray(b)
    if not b:
        return bytes(b)
    kind = rnd.randrange(8)
    head = min(len(b), rnd.choice([64, 128, 256, len(b)]))
    if kind == 0:
        for _ in range(rnd.randint(1, 8)):
            b[rnd.randrange(len(b))] ^= 1 << rnd.randrange(8)
    elif kind == 1:
        for _ in range(rnd.randint(1, 4)):
            b[rnd.randrange(head)] = rnd.randrange(256)
    elif kind == 2 and len(b) >= 4:
        at = rnd.randrange(0, max(1, head - 3))
        at -= at % rnd.choice([1, 2, 4])
        at = min(at, len(b) - 4)
        struct.pack_into(rnd.choice("<>") + "I", b, at, rnd.choice(EDGE32))
    elif kind == 3 and len(b) >= 2:
        at = min(rnd.randrange(0, head) & ~1, len(b) - 2)
        struct.pack_into(rnd.choice("<>") + "H", b, at, rnd.choice(EDGE16))
    elif kind == 4 and len(b) > 1:
        del b[rnd.randrange(1, len(b)):]
    elif kind == 5:
        i = rnd.randrange(len(b))
        j = min(len(b), i + rnd.randint(1, 512))
        b[i:i] = b[i:j] * rnd.randint(1, 4)
    elif kind == 6:
        i = rnd.randrange(len(b))
        del b[i:i + rnd.randint(1, 64)]
    else:
        b = mutate_binary(rnd, mutate_binary(rnd, bytes(b)))
    return bytes(b)


def mutate_text(rnd, t):
    lines = t.decode("latin-1").split("\n")
    kind = rnd.randrange(5)
    i = rnd.randrange(len(lines))
    if kind <= 1:
        words = re.split(r"(\s+|:)", lines[i])
        nums = [k for k, w in enumerate(words) if re.fullmatch(r"[-+.0-9eE$]+", w or "x")]
        if nums:
            words[rnd.choice(nums)] = rnd.choice(TEXT_VALUES)
            lines[i] = "".join(words)
        else:
            lines[i] += " " + rnd.choice(TEXT_VALUES)
    elif kind == 2:
        del lines[i]
    elif kind == 3:
        lines.insert(i, lines[rnd.randrange(len(lines))])
    else:
        lines[i] = lines[i] * rnd.randint(2, 300)
    return "\n".join(lines).encode("latin-1")


def mutate(rnd, files):
    out = dict(files)
    for _ in range(rnd.choice([1, 1, 1, 2])):
        name = rnd.choice(sorted(out))
        out[name] = mutate_text(rnd, out[name]) if is_text(name, out[name]) and rnd.random() < 0.8 else \
            mutate_binary(rnd, out[name])
    return out


# ---- one run and its checks -----------------------------------------------------


def limits():
    resource.setrlimit(resource.RLIMIT_FSIZE, (OUTPUT_LIMIT, OUTPUT_LIMIT))
    os.setsid()


def tree_size(p):
    total = 0
    for root, _, names in os.walk(p):
        for n in names:
            try:
                total += os.path.getsize(os.path.join(root, n))
            except OSError:
                pass
    return total


def grid_of(path):
    hdr = {}
    with open(os.path.join(path, "value.hdr")) as f:
        for line in f:
            w = line.split()
            if len(w) >= 2:
                hdr[w[0].upper()] = w[1]
    data = open(os.path.join(path, "value.bil"), "rb").read()
    return int(hdr["NROWS"]), int(hdr["NCOLS"]), data


def gdal_cells(work, image, band):
    """The band IMAGEGRID took (the first of a one-band image) as GDAL reads it."""
    ref = os.path.join(work, "ref.bil")
    for b in ([band, 1] if band > 1 else [1]):
        r = run(["gdal_translate", "-q", "-of", "EHdr", "-ot", "Int32", "-b", str(b), os.path.join(work, image), ref],
                timeout=60)
        if r.returncode == 0 and os.path.exists(ref):
            break
    else:
        return None
    hdr = {}
    for line in open(ref[:-4] + ".hdr"):
        w = line.split()
        if len(w) >= 2:
            hdr[w[0].upper()] = w[1]
    return int(hdr["NROWS"]), int(hdr["NCOLS"]), open(ref, "rb").read()


def comparable(family, image, files):
    """False where this system and GDAL read the same bytes differently by
    design: four-bit LAN nibbles (the even column in the low four bits here)
    and sixteen-bit LAN values (unsigned here); a band layout named by the
    extension here and by the LAYOUT keyword there."""
    if family == "lan":
        b = files[image]
        big = b[:6] == b"HEADER"
        packing = struct.unpack_from(">h" if big else "<h", b, 6)[0] if len(b) >= 8 else 0
        return packing == 0
    if family == "bil":
        hdr = files.get(image[:-4] + ".hdr", b"").decode("latin-1").upper()
        m = re.search(r"^\s*LAYOUT\s+(\S+)", hdr, re.M)
        return (m.group(1) if m else "BIL") == image[-3:].upper()
    return True


def one_run(qor, work, image, files, band, family):
    for name, data in files.items():
        p = os.path.join(work, name)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(data)
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = "detect_leaks=0:allocator_may_return_null=0:max_allocation_size_mb=256:hard_rss_limit_mb=2000"
    env["UBSAN_OPTIONS"] = "print_stacktrace=1"
    p = subprocess.Popen([qor, "kestrel", "imagegrid", image, "out", "#", str(band)], cwd=work, env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=limits)
    try:
        so, se = p.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        so, se = p.communicate()
        return "hang", se
    err = se.decode("latin-1")
    if re.search(r"ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer|Sanitizer:DEADLYSIGNAL", err):
        return "sanitizer", se
    if "ended by signal 25" in err:  # SIGXFSZ: the output limit was reached
        return "output-size", se
    if p.returncode not in (0, 1, 2, 3):
        return "crash-or-killed", se
    out = os.path.join(work, "out")
    if tree_size(work) > OUTPUT_LIMIT // 2:
        return "output-size", se
    if not os.path.isdir(out):
        return ("ok-refused" if p.returncode != 0 else "refused-but-exit-0"), se
    if p.returncode != 0:
        return "output-left-after-failure", se
    if family == "grass":
        return "ok-read", se
    if not os.path.exists(os.path.join(out, "value.bil")):
        return "ok-read-stack", se  # several layers: not compared
    rows, cols, ours = grid_of(out)
    if not comparable(family, image, files):
        return "ok-read-not-compared", se
    ref = gdal_cells(work, image, band)
    if ref is None:
        return "exit-0-gdal-refuses", se
    if (rows, cols) != ref[:2]:
        return "exit-0-size-differs-from-gdal", se
    if ours != ref[2]:
        return "exit-0-cells-differ-from-gdal", se
    return "ok-read", se


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build-asan")
    ap.add_argument("--family", required=True, choices=sorted(SEEDS))
    ap.add_argument("--minutes", type=float, default=10)
    ap.add_argument("--out", default="/tmp/image_campaign")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--check-seeds", action="store_true", help="run the undamaged seeds once and stop")
    a = ap.parse_args()
    qor = os.path.abspath(os.path.join(a.build, "bin", "qor"))
    if not os.path.exists(qor):
        raise SystemExit(f"no {qor}: build the sanitizer tree first")
    if not shutil.which("gdal_translate"):
        raise SystemExit("gdal_translate (gdal-bin) is needed for the seeds and the comparison")
    keep = os.path.join(a.out, a.family)
    os.makedirs(keep, exist_ok=True)
    rnd = random.Random(a.seed)
    with tempfile.TemporaryDirectory() as tmp:
        seeds = SEEDS[a.family](tmp)
        if a.check_seeds:
            for image, files in seeds:
                for band in (0, 1):
                    with tempfile.TemporaryDirectory(prefix="camp") as work:
                        cls, err = one_run(qor, work, image, files, band, a.family)
                        print(a.family, image, band, cls, err.decode("latin-1")[-300:] if not cls.startswith("ok") else "")
            return 0
    counts = {}
    found = 0
    end = time.time() + 60 * a.minutes
    runs = 0
    while time.time() < end:
        image, files = rnd.choice(seeds)
        damaged = mutate(rnd, files) if runs % 50 else files  # the seeds themselves now and then
        band = rnd.choice([0, 1, 1, 2])
        with tempfile.TemporaryDirectory(prefix="camp") as work:
            try:
                cls, err = one_run(qor, work, image, damaged, band, a.family)
            except Exception as e:  # a broken run of the harness itself
                cls, err = "harness-error", str(e).encode()
            counts[cls] = counts.get(cls, 0) + 1
            if not cls.startswith("ok"):
                found += 1
                if counts[cls] <= 20:
                    d = os.path.join(keep, f"{cls}-{counts[cls]}")
                    os.makedirs(d, exist_ok=True)
                    for name, data in damaged.items():
                        q = os.path.join(d, "files", name)
                        os.makedirs(os.path.dirname(q), exist_ok=True)
                        open(q, "wb").write(data)
                    open(os.path.join(d, "command"), "w").write(f"qor kestrel imagegrid {image} out '#' {band}\n")
                    open(os.path.join(d, "stderr"), "wb").write(err[-20000:])
        runs += 1
    print(f"{a.family}: {runs} runs in {a.minutes} min; " + ", ".join(f"{k} {v}" for k, v in sorted(counts.items())))
    return 0


if __name__ == "__main__":
    sys.exit(main())
