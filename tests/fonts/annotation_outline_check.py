"""Independent checks of annotation outlines printed by igl_run.

  annotation_outline_check.py rect CASES OUTPUT
  annotation_outline_check.py curve CASES OUTPUT

OUTPUT is igl_run's output: first the CTXENT line of the text measured in
the annotation's symbol, then one ANNCPL line per case. CASES holds the
height h, then one line per case.

rect: "code across along px py" of a two-point record; the outline must be
the rectangle of the text's width and height h set at (px, py) by the
code's horizontal and vertical parts and the offsets.

curve: "code across along x y x y ..." of a record along a curve (its
first point the anchor, the rest the text line); with Shapely, the lower
line must be the parallel at the code's distance of the text line's run
that the text covers, and the upper line the parallel at h of the lower.
"""
import sys


def numbers(line):
    words = line.split()
    assert words[0] == "OUT", line
    return [float(w) for w in words[1:]]


def read(cases_path, output_path):
    with open(cases_path) as f:
        rows = [l.split() for l in f if l.strip()]
    with open(output_path) as f:
        outs = [numbers(l) for l in f if l.startswith("OUT")]
    h = float(rows[0][0])
    extent = outs[0]
    return h, extent, rows[1:], outs[1:]


def ring(out):
    n = int(out[0])
    pts = [(out[1 + 2 * i], out[2 + 2 * i]) for i in range(n)]
    return pts, out[1 + 2 * n:]


def rect(cases_path, output_path):
    h, e, rows, outs = read(cases_path, output_path)
    tw, th = e[2] - e[0], e[3] - e[1]
    tol = 1e-9 * h
    bad = 0
    for row, out in zip(rows, outs):
        code, across, along, px, py = int(row[0]), float(row[1]), float(row[2]), float(row[3]), float(row[4])
        if 10 <= code <= 12:
            hpart, vpart = 1, code - 10
        else:
            hpart, vpart = code % 3, (code - 1) // 3
        x = {1: -along, 2: tw / 2, 0: tw + along}[hpart]
        y = {0: -across, 1: th / 2, 2: th + across}[vpart]
        x0, y0 = px - x, py - y
        want = [(x0, y0), (x0, y0 + h), (x0 + tw, y0 + h), (x0 + tw, y0), (x0, y0)]
        pts, box = ring(out)
        ok = len(pts) == 5 and all(abs(a - b) <= tol for p, q in zip(pts, want) for a, b in zip(p, q))
        ok = ok and all(abs(a - b) <= tol for a, b in zip(box, [x0, y0, x0 + tw, y0 + h]))
        if not ok:
            bad += 1
            print("code %d offsets %g %g: got %s, want %s" % (code, across, along, pts, want))
    return bad


def parallel(line, d):
    """The mitred parallel of a line at d, positive to the left."""
    if hasattr(line, "offset_curve"):
        return line.offset_curve(d, join_style="mitre", mitre_limit=1000)
    return line.parallel_offset(abs(d), "left" if d > 0 else "right", join_style=2, mitre_limit=1000)


def curve(cases_path, output_path):
    from shapely.geometry import LineString, Polygon
    from shapely.ops import substring

    h, e, rows, outs = read(cases_path, output_path)
    x1, width = e[2], e[2] - e[0]
    c = h  # the cap height of a stroke font
    tol = 1e-6 * h
    bad = 0
    for row, out in zip(rows, outs):
        code, across, along = int(row[0]), float(row[1]), float(row[2])
        xy = [float(v) for v in row[3:]]
        line = LineString([(xy[i], xy[i + 1]) for i in range(2, len(xy), 2)])
        d = {1: across, 2: across, 3: across, 4: -c / 2, 5: -c / 2, 6: -c / 2}.get(code, -(across + c))
        mode = {2: 0, 5: 0, 8: 0, 3: 1, 6: 1, 9: 1}.get(code, -1)
        if mode == 1:
            line, d, start = LineString(list(line.coords)[::-1]), -d, along
        elif mode == 0:
            start = (line.length - width) / 2
        else:
            start = along
        text_run = substring(line, start, start + x1)
        lower_want = parallel(text_run, d)
        pts, _ = ring(out)
        k = (len(pts) - 1) // 2
        upper = LineString(pts[1:1 + k])
        lower = LineString(pts[1 + k:][::-1])
        upper_want = parallel(lower, -h if mode == 1 else h)
        d_lower = lower.hausdorff_distance(lower_want)
        d_upper = upper.hausdorff_distance(upper_want)
        outline = Polygon(pts)
        if d_lower > tol or d_upper > tol or not outline.is_valid or abs(outline.area - x1 * h) > 0.05 * x1 * h:
            bad += 1
            print("code %d: lower off by %g, upper off by %g, valid %s, area %g (text %g)"
                  % (code, d_lower, d_upper, outline.is_valid, outline.area, x1 * h))
    return bad


if __name__ == "__main__":
    kind, cases, output = sys.argv[1:4]
    failures = (rect if kind == "rect" else curve)(cases, output)
    sys.exit(1 if failures else 0)
