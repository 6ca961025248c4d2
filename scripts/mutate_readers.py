#!/usr/bin/env python3
"""Mutation campaign over the readers of fonts, NITF, ADRG, attribute tables,
bin indexes and metafiles, on the sanitizer build.

Valid fixtures are made first (from the fuzz corpora, the installed Type 1
fonts and the programs of the build), then damaged copies are run through
the readers' drivers one run at a time per worker, with the time, file-size
and memory limits of mutate_conversions.py. A run is a finding when it
crashes, reports a sanitizer error or does not end within the time limit.

Usage: mutate_readers.py FAMILY SECONDS [--build DIR] [--seed N] [--jobs N] [--out DIR]
FAMILY: nitf, adrg, type1, stroke, dbf, bin, cgm. Not run by CI.
"""
import argparse
import concurrent.futures
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mutate_conversions import ROOT, SANITIZER_WORDS, mutate, run  # noqa: E402

TYPE1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"


def header_mutate(data, rng, span):
    """A digit of the first `span` bytes turned into a letter, a sign or a blank."""
    data = bytearray(data)
    digits = [k for k in range(min(span, len(data))) if 48 <= data[k] <= 57]
    for _ in range(rng.choice([1, 2])):
        if digits:
            data[rng.choice(digits)] = rng.choice(b"A-+ 9")
    return bytes(data)


def float_words_mutate(data, rng):
    """A 4-byte big-endian word set to a NaN, an infinity or an extreme."""
    data = bytearray(data)
    if len(data) >= 4:
        i = rng.randrange(len(data) // 4) * 4
        data[i:i + 4] = rng.choice([b"\x7f\xc0\x00\x00", b"\xff\x80\x00\x00", b"\x4f\x00\x00\x00",
                                    b"\xcf\x00\x00\x00", b"\x4e\x80\x00\x00", struct.pack(">f", -2147483648.0)])
    return bytes(data)


def stroke_font():
    """A font file of fonts 0..2, font 1 with codes 65 to 67 (words as reals)."""
    w = [6, 6, 0, 0, 0, -9999]
    r = len(w) + 1
    w[3] = r  # font 1's record
    w += [r + 10 + 2, 1, 0, 0, 6, 0, 11, 65, 67, 0, 0, 0, -9999]
    for slot, strokes in ((0, [-101, 1, 2, 3, 4]), (2, [-301, 10005, 10006, 10007, 10008])):
        c = len(w) + 1
        w[r + 8 + slot] = c
        w += [c + len(strokes) + 1] + strokes + [-9999]
    w[1] = len(w)
    w += [0] * (-len(w) % 20)
    return b"".join(struct.pack(">f", v) for v in w)


def dbf_table(rows):
    fields = [("ID", b"N", 11), ("OK", b"L", 1), ("TAG", b"C", 6), ("DAY", b"D", 8)]
    head = bytearray(32)
    head[0] = 3
    head[4:8] = struct.pack("<I", len(rows))
    head[8:10] = struct.pack("<H", 32 + 32 * len(fields) + 1)
    head[10:12] = struct.pack("<H", 1 + sum(f[2] for f in fields))
    for name, kind, width in fields:
        head += name.encode().ljust(11, b"\0") + kind + b"\0" * 4 + bytes([width, 0]) + b"\0" * 14
    head += b"\r"
    for i, (ok, tag, day) in enumerate(rows):
        head += b" " + str(i + 1).rjust(11).encode() + ok + tag.ljust(6).encode() + day
    return bytes(head + b"\x1a")


def point_shapes(n):
    """The .shp and .shx of n points."""
    def header(length):
        return struct.pack(">7i", 9994, 0, 0, 0, 0, 0, length // 2) + struct.pack("<2i4d4d", 1000, 1, 0, 0,
                                                                                   n, 0, 0, 0, 0, 0)
    recs, index, at = b"", b"", 100
    for i in range(n):
        body = struct.pack("<i2d", 1, float(i), 0.0)
        recs += struct.pack(">2i", i + 1, len(body) // 2) + body
        index += struct.pack(">2i", at // 2, len(body) // 2)
        at += 8 + len(body)
    return header(100 + len(recs)) + recs, header(100 + len(index)) + index


def family(name, build, work):
    """Fixture files (name -> bytes), the files to damage with their
    mutation, and the command lines (relative names inside the run dir)."""
    b = lambda tool: os.path.join(build, "bin", tool)  # noqa: E731
    if name == "nitf":
        seeds = sorted(os.listdir(os.path.join(ROOT, "fuzz/corpus/nitf")))
        files = {s: open(os.path.join(ROOT, "fuzz/corpus/nitf", s), "rb").read() for s in seeds}
        cmds = lambda f: [[b("fuzz-nitf"), f], [b("fuzz-nitf_records"), f]]  # noqa: E731
        return files, seeds, lambda d, rng: header_mutate(d, rng, 1200) if rng.random() < 0.5 else mutate(d, rng), cmds
    if name == "adrg":
        files = {"set.pack": open(os.path.join(ROOT, "fuzz/corpus/adrg/set.pack"), "rb").read()}
        return files, ["set.pack"], lambda d, rng: header_mutate(d, rng, len(d)) if rng.random() < 0.4 else mutate(
            d, rng), lambda f: [[b("fuzz-adrg"), f]]
    if name == "type1":
        files = {"f.t1": open(TYPE1, "rb").read(),
                 "index": b"POSTSCRIPT 150 f.t1\nNAME = F\nPS-NAME = F\n"}
        codeset = os.path.join(ROOT, "share/codeset")
        return files, ["f.t1"], mutate, lambda f: [[b("glyph_dump"), "t1", f, "--widths"],
                                                   [b("glyph_dump"), "text", "index", codeset, "150", "40",
                                                    "AVgb&\xe9"]]
    if name == "stroke":
        text = b'SET text_font 20\nSET text_size 10 10\ntxtent 3 "ABC" ? ? ? ?\nlinsiz [65, 66, 67] 0 ? ?\nTEXT "ABC"\n'
        files = {"FONT": stroke_font(),
                 "all.txt": b'INIFNT\nRDFONT "FONT" 5 1 20 0\n' + text,
                 "demand.txt": b'INIFNT\nRDFONT "FONT" 5 1 20 1\n' + text}
        return files, ["FONT"], lambda d, rng: float_words_mutate(d, rng) if rng.random() < 0.5 else mutate(
            d, rng), lambda f: [[b("igl_run"), "all.txt"], [b("igl_run"), "demand.txt"]]
    if name == "dbf":
        shp, shx = point_shapes(5)
        rows = [(b"T", "a", b"19900102"), (b"f", "bb", b"20010506"), (b"?", "", b"        "), (b"Y", "ccc", b"19851231"),
                (b"n", "d", b"20200229")]
        files = {"p.shp": shp, "p.shx": shx, "p.dbf": dbf_table(rows),
                 "run.txt": b"define P 2 p.shp POINT\nscan P ID OK TAG DAY\ncolumns P\n"}
        return files, ["p.dbf", "p.dbf", "p.dbf", "p.shp"], mutate, lambda f: [[b("layerscript"), "run.txt"]]
    if name == "bin":
        os.makedirs(work, exist_ok=True)
        with open(os.path.join(work, "pts.txt"), "w") as t:
            t.write("COVERAGE\n" + "".join("LAB %d 0 %d %d\n" % (i, i % 10, i // 10) for i in range(1, 41)) +
                    "BND 0 0 10 10\n")
        subprocess.run([b("featfix"), "load", "pts.txt", "pts"], cwd=work, check=True, capture_output=True)
        subprocess.run([b("featfix"), "bin", "pts", "1"], cwd=work, check=True, capture_output=True)
        cover = os.path.join(work, "pts")
        files = {}
        for leaf in os.listdir(cover):
            files["pts/" + leaf] = open(os.path.join(cover, leaf), "rb").read()
        index = [k for k in files if k not in ("pts/covinfo", "pts/lab", "pts/bnd", "pts/tic")]
        files["run.txt"] = b"binsel pts 1 1 7 3 9\nbinsel pts 1 -1 -1 11 11\nbinsel pts 1 4 4 4.5 4.5\n"
        shutil.rmtree(cover)
        return files, index, lambda d, rng: float_words_mutate(d, rng) if rng.random() < 0.3 else mutate(
            d, rng), lambda f: [[b("libscript"), "run.txt"]]
    if name == "cgm":
        os.makedirs(work, exist_ok=True)
        files = {}
        for enc in ("binary", "character", "cleartext"):
            out = os.path.join(work, enc + ".cgm")
            subprocess.run([b("cgmsample"), enc, out], check=True, capture_output=True)
            files[enc + ".cgm"] = open(out, "rb").read()
        return files, sorted(files), mutate, lambda f: [[b("cgmdraw"), "--measure", f],
                                                       [b("cgmdraw"), "3", "out.ps", f]]
    raise SystemExit("unknown family " + name)


def one_run(args):
    build, files, target, data, cmds, n, keep = args
    d = tempfile.mkdtemp(prefix="mut-")
    try:
        for name, content in files.items():
            os.makedirs(os.path.dirname(os.path.join(d, name)) or d, exist_ok=True)
            with open(os.path.join(d, name), "wb") as f:
                f.write(data if name == target else content)
        for cmd in cmds(target):
            rc, err, _ = run(cmd[0], cmd[1:], d)
            bad = rc is None or (rc is not None and rc < 0) or any(w in err for w in SANITIZER_WORDS)
            if bad:
                path = os.path.join(keep, "finding-%d-%s" % (n, os.path.basename(target)))
                with open(path, "wb") as f:
                    f.write(data)
                return (n, " ".join(os.path.basename(c) for c in cmd), "timeout" if rc is None else err[-2000:])
        return None
    finally:
        shutil.rmtree(d, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("family")
    ap.add_argument("seconds", type=int)
    ap.add_argument("--build", default=os.path.join(ROOT, "build-asan"))
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--out", default=None)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    work = tempfile.mkdtemp(prefix="mutfix-")
    keep = a.out or os.path.join(ROOT, "build-asan", "mutations", a.family)
    os.makedirs(keep, exist_ok=True)
    files, targets, mut, cmds = family(a.family, a.build, work)
    end = time.time() + a.seconds
    runs, findings = 0, []
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        pending = set()
        while time.time() < end or pending:
            while time.time() < end and len(pending) < 2 * a.jobs:
                target = rng.choice(targets)
                data = mut(files[target], rng)
                runs += 1
                pending.add(pool.submit(one_run, (a.build, files, target, data, cmds, runs, keep)))
            done, pending = concurrent.futures.wait(pending, return_when=concurrent.futures.FIRST_COMPLETED)
            for f in done:
                if f.result():
                    findings.append(f.result())
    shutil.rmtree(work, ignore_errors=True)
    print("%s: %d damaged inputs, %d findings" % (a.family, runs, len(findings)))
    for n, cmd, err in findings[:20]:
        print("finding %d (%s):\n%s" % (n, cmd, err))
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
