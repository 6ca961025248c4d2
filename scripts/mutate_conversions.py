#!/usr/bin/env python3
"""Mutation campaign over the conversion readers and the census programs.

Valid fixtures are made first (with the programs themselves where they can
write the format), then damaged copies are run through `qor` in the
sanitizer build, one run at a time per worker, each with a time limit, a
limit on the size of any file it writes and a limit on its memory. A run is
a finding when it
  - crashes or reports a sanitizer error,
  - does not end within the time limit,
  - needs more memory than the limit, or writes past the file-size limit,
  - ends with status 0 and a result the input cannot describe (more cells
    than the input holds), or with cells an independent reader (GDAL) does
    not read from the same bytes,
  - ends with a failing status and leaves an output behind.

Usage: mutate_conversions.py FORMAT SECONDS [--build DIR] [--seed N] [--out DIR]
FORMAT: ascii, float, moss, dted, census. Not run by CI.
"""
import argparse
import os
import random
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TIME_LIMIT = 10
FILE_LIMIT = 64 << 20       # bytes any one output file may reach
RSS_LIMIT_MB = 1024          # resident memory
ALLOC_LIMIT_MB = 256         # one allocation


def limits():
    resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_LIMIT, FILE_LIMIT))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def run(qor, args, cwd):
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = ("detect_leaks=0:abort_on_error=0:allocator_may_return_null=0:"
                           f"hard_rss_limit_mb={RSS_LIMIT_MB}:max_allocation_size_mb={ALLOC_LIMIT_MB}")
    env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
    start = time.time()
    try:
        p = subprocess.run([qor] + args, cwd=cwd, env=env, capture_output=True, timeout=TIME_LIMIT,
                           preexec_fn=limits)
    except subprocess.TimeoutExpired:
        return None, "", time.time() - start
    return p.returncode, p.stderr.decode("latin-1"), time.time() - start


SANITIZER_WORDS = ("AddressSanitizer", "runtime error:", "LeakSanitizer", "UndefinedBehaviorSanitizer",
                   "allocation-size-too-big", "rss-limit-exceeded", "out-of-memory", "Segmentation fault",
                   "File size limit")


# ---- mutations -----------------------------------------------------------

INTERESTING = [b"0", b"-1", b"1", b"1e9", b"2147483647", b"-2147483648", b"1000000000", b"nan", b"inf",
               b"-inf", b"1e308", b"1e-308", b"0.1", b"65535", b"99999999", b"", b" ", b"\n", b"/*"]


def mutate(data, rng):
    data = bytearray(data)
    for _ in range(rng.choice([1, 1, 1, 2, 3, 5])):
        kind = rng.randrange(8)
        if not data:
            data += bytes([rng.randrange(256)])
            continue
        i = rng.randrange(len(data))
        if kind == 0:      # flip bits
            data[i] ^= 1 << rng.randrange(8)
        elif kind == 1:    # random byte
            data[i] = rng.randrange(256)
        elif kind == 2:    # cut
            del data[rng.randrange(len(data)):]
        elif kind == 3:    # cut a piece out
            j = min(len(data), i + rng.randrange(1, 64))
            del data[i:j]
        elif kind == 4:    # duplicate a piece
            j = min(len(data), i + rng.randrange(1, 256))
            data[i:i] = data[i:j]
        elif kind == 5:    # replace a number word by an interesting one
            s = i
            while s > 0 and chr(data[s - 1]) not in " \t\r\n":
                s -= 1
            e = i
            while e < len(data) and chr(data[e]) not in " \t\r\n":
                e += 1
            data[s:e] = rng.choice(INTERESTING)
        elif kind == 6:    # a digit changed
            digits = [k for k in range(len(data)) if 48 <= data[k] <= 57]
            if digits:
                data[rng.choice(digits)] = rng.randrange(48, 58)
        else:              # big-endian 16/32-bit field set to an extreme
            v = rng.choice([0, 1, 0xFFFF, 0x7FFF, 0x8000, 0xFFFFFFFF, 0x7FFFFFFF])
            w = struct.pack(">I", v & 0xFFFFFFFF)[rng.choice([2, 0]):]
            data[i:i + len(w)] = w
    return bytes(data)


# ---- fixtures ------------------------------------------------------------

def ascii_fixture(d, cell_float):
    rows = ["ncols 6", "nrows 4", "xllcorner 100", "yllcorner 200", "cellsize 10", "NODATA_value -9999"]
    for r in range(4):
        rows.append(" ".join(("%.2f" % (r * 6 + c + 0.25) if cell_float else str(r * 6 + c)) if (r + c) % 5
                             else "-9999" for c in range(6)))
    return ("\n".join(rows) + "\n").encode()


def dted_fixture(points=11, profiles=11):
    def pad(s, n):
        return s.ljust(n)[:n].encode()
    uhl = bytearray(pad("UHL1", 80))
    uhl[4:12] = b"1000000W"
    uhl[12:20] = b"3000000N"
    uhl[20:24] = b"0030"
    uhl[24:28] = b"0030"
    uhl[47:51] = b"%04d" % profiles
    uhl[51:55] = b"%04d" % points
    dsi = bytearray(pad("DSIU", 648))
    dsi[204:211] = b"300000N"
    dsi[211:219] = b"1000000W"
    dsi[234:241] = b"300030N"
    dsi[241:249] = b"0995930W"
    dsi[273:289] = b"0030003000110011"
    out = bytes(uhl) + bytes(dsi) + pad("ACC", 2700)
    for p in range(profiles):
        rec = bytes([0xAA, 0, 0, 0, p >> 8, p & 255, 0, 0])
        for q in range(points):
            v = 100 * p + q
            rec += struct.pack(">H", v)
        rec += b"\0\0\0\0"
        out += rec
    return out


class Campaign:
    def __init__(self, fmt, build, out):
        self.fmt = fmt
        self.qor = os.path.join(build, "bin", "qor")
        self.release_qor = os.path.join(ROOT, "build", "bin", "qor")
        if not os.path.exists(self.release_qor):
            self.release_qor = self.qor
        self.out = out
        self.base = tempfile.mkdtemp(prefix="mutate-" + fmt + "-")
        self.fixtures = {}
        self.gdal = shutil.which("gdal_translate")
        self.notes = {}
        self.cells = 0
        getattr(self, "make_" + fmt)()

    # Fixtures: name -> bytes, plus the command that reads them.
    def make_ascii(self):
        self.fixtures = {"in.asc": ascii_fixture(self.base, False)}
        self.fixtures_f = {"in.asc": ascii_fixture(self.base, True)}

    def written_by_programs(self, cell_float, command, output, names):
        """The fixture files that `command` writes from the ASCII fixture's grid."""
        d = self.base
        with open(os.path.join(d, "a.asc"), "wb") as f:
            f.write(ascii_fixture(d, cell_float))
        for args in (["asciigrid", "a.asc", "g", "float" if cell_float else "int"], [command, "g", output]):
            subprocess.run([self.release_qor, "kestrel"] + args, cwd=d, check=True, capture_output=True)
        self.fixtures = {n: open(os.path.join(d, n), "rb").read() for n in names}

    def make_float(self):
        self.written_by_programs(True, "gridfloat", "in.flt", ("in.flt", "in.hdr"))

    def make_moss(self):
        self.written_by_programs(False, "gridmoss", "in", ("in.dat", "in.ex"))

    def make_dted(self):
        self.fixtures = {"in.dt1": dted_fixture()}

    def make_census(self):
        d = self.base
        data = os.path.join(ROOT, "tests", "data", "census")
        for cov in ("lines", "polygons", "landmarks"):
            shutil.copytree(os.path.join(data, cov), os.path.join(d, cov))
        subprocess.run([self.release_qor, "rundle", "rundle", "out", "lines", "polygons", "landmarks"], cwd=d,
                       capture_output=True)
        self.fixtures = {}
        for n in ("outp", "outi", "outa", "out9", "outc", "outs", "out7", "out8"):
            if os.path.exists(os.path.join(d, n)):
                self.fixtures[n] = open(os.path.join(d, n), "rb").read()
        # Coverage files that rundle reads.
        for root, _, files in os.walk(d):
            for f in files:
                rel = os.path.relpath(os.path.join(root, f), d)
                if rel.split(os.sep)[0] in ("lines", "polygons", "landmarks"):
                    self.fixtures[rel] = open(os.path.join(root, f), "rb").read()

    # One damaged run.
    def one(self, rng, n):
        work = os.path.join(self.base, "run%d" % n)
        os.mkdir(work)
        fixtures = self.fixtures
        cell = "int"
        if self.fmt == "ascii" and rng.random() < 0.5:
            fixtures, cell = self.fixtures_f, "float"
        if self.fmt == "census":
            for cov in ("lines", "polygons", "landmarks"):
                shutil.copytree(os.path.join(self.base, cov), os.path.join(work, cov))
        for name, data in fixtures.items():
            os.makedirs(os.path.dirname(os.path.join(work, name)) or work, exist_ok=True)
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
        target = rng.choice(sorted(fixtures))
        with open(os.path.join(work, target), "wb") as f:
            f.write(mutate(fixtures[target], rng))
        if self.fmt == "ascii":
            args = ["kestrel", "asciigrid", "in.asc", "out", cell]
        elif self.fmt == "float":
            args = ["kestrel", "floatgrid", "in.flt", "out"]
        elif self.fmt == "moss":
            args = ["kestrel", "mossgrid", "in", "out"]
        elif self.fmt == "dted":
            args = ["kestrel", "dtedgrid", "in.dt1", "out"]
        else:
            if target.split(os.sep)[0] in ("lines", "polygons", "landmarks"):
                args = ["rundle", "rundle", "res", "lines", "polygons", "landmarks"]
            else:
                args = ["tollan", "tollan", "pc", "outp", "outi", "outa", "", "out9", "outc", "outs", "lc",
                        "out7", "out8"]
        code, err, secs = run(self.qor, args, work)
        finding = self.judge(work, args, code, err, target)
        if finding:
            keep = os.path.join(self.out, "%s-%d" % (self.fmt, n))
            shutil.copytree(work, keep)
            with open(os.path.join(keep, "FINDING.txt"), "w") as f:
                f.write("%s\nargs: %s\nexit: %s\n%s\n" % (finding, " ".join(args), code, err[-4000:]))
        shutil.rmtree(work, ignore_errors=True)
        return finding

    def outputs(self, work, args):
        if args[0] == "kestrel":
            return [os.path.join(work, "out")]
        if args[0] == "rundle":
            return [os.path.join(work, f) for f in os.listdir(work) if f.startswith("res")]
        return [os.path.join(work, "pc"), os.path.join(work, "lc")]

    def judge(self, work, args, code, err, target):
        if code is None:
            return "hang: no end within %d s" % TIME_LIMIT
        for w in SANITIZER_WORDS:
            if w in err:
                return "sanitizer or limit: " + w
        if code not in (0, 1, 2, 3):
            return "unexpected qor status %d" % code
        outs = [o for o in self.outputs(work, args) if os.path.exists(o)]
        if code != 0:
            if args[0] != "kestrel":
                # The census programs go on past some non-fatal failures and
                # keep what they made; a fatal end must leave nothing.
                if code == 3 and outs:
                    return "fatal run left output: " + ", ".join(os.path.basename(o) for o in outs)
                return None
            if outs:
                return "failed run left output: " + ", ".join(os.path.basename(o) for o in outs)
            return None
        if args[0] != "kestrel":
            return None
        if not outs:
            return "status 0 without an output grid"
        return self.check_grid(work, outs[0], target)

    def check_grid(self, work, grid, target):
        hdr = {}
        with open(os.path.join(grid, "header.txt")) as f:
            for line in f:
                k, _, v = line.partition(" ")
                hdr[k] = v.strip()
        cells = int(hdr["NCOLS"]) * int(hdr["NROWS"])
        self.cells = cells
        sizes = {n: os.path.getsize(os.path.join(work, n)) for n in os.listdir(work)
                 if os.path.isfile(os.path.join(work, n))}
        if self.fmt == "ascii" and cells * 2 > sizes["in.asc"] + 1:
            return "more cells (%d) than the ASCII file can hold" % cells
        if self.fmt == "float" and cells * 4 > sizes["in.flt"]:
            return "more cells (%d) than the float file holds" % cells
        if self.fmt == "moss" and cells > 100 * (sizes["in.ex"] // 6 + 1):
            return "more cells (%d) than the MOSS cell file justifies" % cells
        if self.fmt == "dted" and cells * 2 > 12 * sizes["in.dt1"]:
            return "more cells (%d) than the DTED file justifies" % cells
        if self.fmt in ("ascii", "float") and self.gdal:
            return self.compare_gdal(work, grid)
        return None

    def compare_gdal(self, work, grid):
        src = "in.asc" if self.fmt == "ascii" else "in.flt"
        # Where the readers' rules differ by design (GDAL reads headers line by
        # line and knows fewer layouts, takes a float file's pixel size from
        # its length and defaults to another byte order; here any white space
        # separates, unknown keywords are kept and keywords match by prefix),
        # only plain headers are compared.
        known = {b"ncols", b"nrows", b"xllcorner", b"yllcorner", b"xllcenter", b"yllcenter", b"cellsize",
                 b"nodata_value", b"byteorder"}
        head = open(os.path.join(work, "in.hdr" if self.fmt == "float" else "in.asc"), "rb").read()
        lines = head.split(b"\n")
        if self.fmt == "ascii":
            plain_cells = b"/*" not in head  # comments among the cells are this reader's own
            lines = lines[:6]
        words = [l.split() for l in lines if l.strip()]
        keys = [w[0].lower() for w in words]
        plain = (all(len(w) == 2 for w in words) and set(keys) <= known and len(set(keys)) == len(keys)
                 and b"\r" not in b"".join(lines) and b"\t" not in b"".join(lines))
        if self.fmt == "ascii":
            plain = plain and plain_cells
        if self.fmt == "float":
            plain = plain and os.path.getsize(os.path.join(work, src)) == 4 * self.cells and \
                any(w == [b"byteorder", b"LSBFIRST"] for w in words)
        if not plain:
            self.notes["not compared"] = self.notes.get("not compared", 0) + 1
            return None
        p = subprocess.run([self.gdal, "-q", "-of", "XYZ", src, "gdal.xyz"], cwd=work, capture_output=True)
        if p.returncode != 0:
            # A header layout that GDAL is stricter about (a value on the next
            # line, comments): noted, not a finding.
            self.notes["GDAL refused"] = self.notes.get("GDAL refused", 0) + 1
            return None
        theirs = []
        with open(os.path.join(work, "gdal.xyz")) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 3:
                    theirs.append(float(parts[2]))
        with open(os.path.join(grid, "header.txt")) as f:
            celltype = next(l for l in f if l.startswith("CELLTYPE")).split()[1]
        raw = open(os.path.join(grid, "value.bil"), "rb").read()
        n = len(raw) // 4
        ours = struct.unpack("<%d%s" % (n, "i" if celltype == "1" else "f"), raw)
        if len(ours) != len(theirs):
            return "cell count %d, GDAL reads %d" % (len(ours), len(theirs))
        nodata = None
        info = subprocess.run(["gdalinfo", src], cwd=work, capture_output=True).stdout.decode("latin-1")
        for line in info.splitlines():
            if "NoData Value=" in line:
                try:
                    nodata = float(line.split("=", 1)[1])
                except ValueError:
                    pass
        for i, (a, b) in enumerate(zip(ours, theirs)):
            missing_ours = (a == -2147483647) if celltype == "1" else (a < -3.4e38)
            if missing_ours:
                if nodata is not None and b != nodata and not (b != b):
                    return "cell %d missing here, GDAL reads %r" % (i, b)
                continue
            expect = b if celltype != "1" else float(int(b)) if abs(b) < 2**31 else b
            if celltype == "1":
                if int(a) != int(expect) and not (abs(b) >= 2**31):
                    return "cell %d: %r here, GDAL reads %r" % (i, a, b)
            elif abs(a - b) > 1e-6 * max(1.0, abs(b)):
                return "cell %d: %r here, GDAL reads %r" % (i, a, b)
        return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("format", choices=["ascii", "float", "moss", "dted", "census"])
    ap.add_argument("seconds", type=float)
    ap.add_argument("--build", default=os.path.join(ROOT, "build-asan"))
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", default=os.path.join(tempfile.gettempdir(), "mutate-findings"))
    a = ap.parse_args()
    a.build = os.path.abspath(a.build)
    os.makedirs(a.out, exist_ok=True)
    c = Campaign(a.format, a.build, a.out)
    rng = random.Random(a.seed)
    end = time.time() + a.seconds
    runs = 0
    kinds = {}
    while time.time() < end:
        f = c.one(rng, runs)
        runs += 1
        if f:
            key = f.split(":")[0][:60]
            kinds[key] = kinds.get(key, 0) + 1
            print("finding %d: %s" % (runs, f), flush=True)
    shutil.rmtree(c.base, ignore_errors=True)
    print("%s: %d runs, %d findings %s, notes %s" % (a.format, runs, sum(kinds.values()), kinds, c.notes),
          flush=True)


if __name__ == "__main__":
    main()
