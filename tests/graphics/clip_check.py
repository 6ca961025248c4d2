#!/usr/bin/env python3
"""Random segments clipped by igl_run checked against Shapely.

Usage: clip_check.py IGL_RUN WORKDIR [COUNT] [SEED]

Draws COUNT random segments (MOVE, DRAW) through the window 20..80 by
30..70 with clipping on, reads the device operations from igl_run --trace,
and compares each visible part with Shapely's intersection of the segment
and the window (1e-4 beyond the rounding of the trace's six digits; the
coordinates are 32-bit reals, as the kernel holds them). Rejected segments must send no draw. Exit 0 when all
agree, 77 when Shapely is missing.
"""
import math
import random
import struct
import subprocess
import sys

try:
    from shapely.geometry import LineString, box
except ImportError:
    sys.exit(77)


def printed(v):
    """Half a unit of the sixth significant digit the trace prints."""
    return 0.5 * 10 ** (math.floor(math.log10(abs(v))) - 5) if v else 0.0


def main(igl_run, workdir, count, seed):
    rnd = random.Random(seed)
    lines = ["SET dev_width 100", "SET dev_height 100", "GDUNIT", "WINDOW 0 100 0 100",
             "VWPORT 0 100 0 100", "EDGE 20 80 30 70", "CLIP"]
    segments = []
    for _ in range(count):
        # Coordinates the kernel holds exactly: 32-bit reals.
        s = [struct.unpack("f", struct.pack("f", rnd.uniform(-20, 120)))[0] for _ in range(4)]
        segments.append(s)
        lines += ["GET pending_op", "MOVE %.9g %.9g" % (s[0], s[1]), "DRAW %.9g %.9g" % (s[2], s[3])]
    path = workdir + "/clip.txt"
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    run = subprocess.run([igl_run, "--trace", path], capture_output=True, text=True)
    if run.returncode != 0:
        print("igl_run failed:", run.stderr)
        return 1
    groups = run.stdout.split("OUT 0\n")[1:]
    if len(groups) != count:
        print("expected %d groups, got %d" % (count, len(groups)))
        return 1
    window = box(20, 30, 80, 70)
    bad = 0
    for s, text in zip(segments, groups):
        start, drawn = None, None
        for line in text.splitlines():
            w = line.split()
            if w[0] == "G" and w[1] == "1":
                start = (float(w[3]), float(w[4]))
            elif w[0] == "G" and w[1] == "2":
                drawn = (start, (float(w[3]), float(w[4])))
        cut = LineString([(s[0], s[1]), (s[2], s[3])]).intersection(window)
        if cut.is_empty or cut.length < 1e-6:
            if drawn and abs(drawn[0][0] - drawn[1][0]) + abs(drawn[0][1] - drawn[1][1]) > 1e-4:
                print("segment %s: nothing visible, drew %s" % (s, drawn))
                bad += 1
            continue
        if not drawn or drawn[0] is None:
            print("segment %s: visible %s, nothing drawn" % (s, cut))
            bad += 1
            continue
        ends = list(cut.coords)
        # Shapely keeps the segment's direction for a straight cut.
        if any(abs(a - b) > 1e-4 + printed(b) for p, q in zip(ends, drawn) for a, b in zip(p, q)):
            print("segment %s: expected %s, drew %s" % (s, ends, drawn))
            bad += 1
    print("%d segments, %d disagree" % (count, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    args = sys.argv[1:]
    sys.exit(main(args[0], args[1], int(args[2]) if len(args) > 2 else 10000, int(args[3]) if len(args) > 3 else 1))
