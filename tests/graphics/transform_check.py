#!/usr/bin/env python3
"""Random transformation sequences checked against igl_run.

Usage: transform_check.py IGL_RUN WORKDIR [SEED]

Composes SCALE, ROTATE, TRANSL and MTRAN calls (with the pivot moved now
and then) in viewing and modelling mode, computes the expected matrix the
kernel's way, and compares TRAN2 of a few points with igl_run's answers
(1e-4 relative to the coordinates' size). Exit 0 when all agree.
"""
import math
import os
import random
import subprocess
import sys


def compose(p, q):
    """The map applying q first, then p; matrices a, b, c, d, e, f."""
    a = p[0] * q[0] + p[2] * q[1]
    b = p[1] * q[0] + p[3] * q[1]
    c = p[0] * q[2] + p[2] * q[3]
    d = p[1] * q[2] + p[3] * q[3]
    e = p[0] * q[4] + p[2] * q[5] + p[4]
    f = p[1] * q[4] + p[3] * q[5] + p[5]
    return [a, b, c, d, e, f]


def apply(m, x, y):
    return m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]


def main(igl_run, workdir, seed):
    rnd = random.Random(seed)
    lines = ["GDUNIT", "WINDOW 0 100 0 100", "VWPORT 0 100 0 100", "DEGREE"]
    checks = []
    for sequence in range(40):
        modelling = sequence % 2 == 1
        lines += ["TRIDNT 0", "MODELT" if modelling else "VIEWT"]
        m = [1.0, 0.0, 0.0, 1.0, 0.0, 0.0]
        pivot = (0.0, 0.0)
        for step in range(rnd.randint(1, 6)):
            kind = rnd.choice(["SCALE", "ROTATE", "TRANSL", "MTRAN", "PIVOT"])
            if kind == "PIVOT":
                pivot = (round(rnd.uniform(-50, 50), 2), round(rnd.uniform(-50, 50), 2))
                lines.append("PIVOT %g %g" % pivot)
                continue
            px, py = pivot if modelling else apply(m, *pivot)
            if kind == "SCALE":
                sx, sy = round(rnd.uniform(0.3, 3), 3), round(rnd.uniform(0.3, 3), 3)
                a = [sx, 0, 0, sy, (1 - sx) * px, (1 - sy) * py]
                lines.append("SCALE %g %g" % (sx, sy))
            elif kind == "ROTATE":
                ax, ay = round(rnd.uniform(-180, 180), 2), round(rnd.uniform(-180, 180), 2)
                if rnd.random() < 0.5:
                    ay = ax
                if abs(math.sin(math.radians(ax - ay))) > 0.99:
                    ay = ax  # keep the skew invertible enough
                c1, s1 = math.cos(math.radians(ax)), math.sin(math.radians(ax))
                c2, s2 = math.cos(math.radians(ay)), math.sin(math.radians(ay))
                a = [c1, s1, -s2, c2, (1 - c1) * px + s2 * py, (1 - c2) * py - s1 * px]
                lines.append("ROTATE %g %g" % (ax, ay))
            elif kind == "TRANSL":
                tx, ty = round(rnd.uniform(-20, 20), 2), round(rnd.uniform(-20, 20), 2)
                a = [1, 0, 0, 1, tx, ty]
                lines.append("TRANSL %g %g" % (tx, ty))
            else:
                a = [round(rnd.uniform(-2, 2), 3) for _ in range(4)] + [round(rnd.uniform(-9, 9), 2) for _ in range(2)]
                if abs(a[0] * a[3] - a[2] * a[1]) < 0.2:
                    a[0] += 1.0
                mode = rnd.choice([0, 1])
                lines.append("MTRAN [%s] %d" % (", ".join("%g" % v for v in a), mode))
                if mode == 0:
                    m = a
                    continue
            m = compose(m, a) if modelling else compose(a, m)
        for _ in range(3):
            x, y = round(rnd.uniform(-60, 60), 2), round(rnd.uniform(-60, 60), 2)
            lines.append("TRAN2 %g %g ? ?" % (x, y))
            checks.append((len(lines), apply(m, x, y)))
    path = os.path.join(workdir, "transforms.txt")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    run = subprocess.run([igl_run, path], capture_output=True, text=True)
    if run.returncode != 0:
        print("igl_run failed:", run.stderr)
        return 1
    outs = [l for l in run.stdout.splitlines() if l.startswith("OUT ")]
    errs = [l for l in run.stdout.splitlines() if l.startswith("ERR ")]
    if errs or len(outs) != len(checks):
        print("unexpected output:", run.stdout)
        return 1
    bad = 0
    for (line, (ex, ey)), out in zip(checks, outs):
        gx, gy = (float(v) for v in out.split()[1:3])
        size = max(1.0, abs(ex), abs(ey))
        if abs(gx - ex) > 1e-4 * size or abs(gy - ey) > 1e-4 * size:
            print("line %d: expected %.6g %.6g, got %.6g %.6g" % (line, ex, ey, gx, gy))
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1))
