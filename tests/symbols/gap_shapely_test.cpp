// Line shading, interior points and rectangles of concave polygons with
// islands, checked against shapely: the segments handed out are the
// intersections of the shade lines with the polygon (within the visible
// extent), each once.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>
#include "mapcomp/layout.h"
#include "mapcomp/slot_setup.h"
#include "mapslots/records.h"
#include "support/test_support.h"
#include "symbols/gap_layer_fake.h"
#include "symbols/gap_shading.h"
#include "symbols/gap_structures.h"

namespace {

using testsupport::TempDir;
using Ring = std::vector<double>;

// The checker: reads the polygon, the window, the lattice and what the
// routines gave, and prints one line per disagreement.
const char kChecker[] = R"PY(
import sys
from shapely.geometry import Polygon, LineString, Point, box

def check(path):
    rings, segs, window, lines, point, rects = [], [], None, None, None, []
    for line in open(path):
        w = line.split()
        if not w:
            continue
        if w[0] == 'R':
            v = list(map(float, w[1:]))
            rings.append(list(zip(v[0::2], v[1::2])))
        elif w[0] == 'W':
            window = list(map(float, w[1:]))
        elif w[0] == 'L':
            lines = list(map(float, w[1:]))
        elif w[0] == 'S':
            segs.append(tuple(map(float, w[1:])))
        elif w[0] == 'P':
            point = list(map(float, w[1:]))
        elif w[0] == 'X':
            rects.append(list(map(float, w[1:])))
    poly = Polygon(rings[0], rings[1:])
    assert poly.is_valid
    if window:
        poly = poly.intersection(box(*window))
    bad = []

    def pieces(g):
        if g.is_empty:
            return []
        if g.geom_type == 'LineString':
            return [g]
        if hasattr(g, 'geoms'):
            return [p for q in g.geoms for p in pieces(q)]
        return []

    def chords(c, s, v):
        # The line v across the whole polygon, as (u1, u2) stretches.
        minx, miny, maxx, maxy = poly.bounds
        span = 2 * (abs(minx) + abs(maxx) + abs(miny) + abs(maxy)) + 10
        a = (-span * c - v * s, -span * s + v * c)
        b = (span * c - v * s, span * s + v * c)
        out = []
        for p in pieces(poly.intersection(LineString([a, b]))):
            us = [x * c + y * s for x, y in p.coords]
            out.append((min(us), max(us)))
        merged = []
        for u1, u2 in sorted(out):
            if merged and u1 - merged[-1][1] < 1e-9:
                merged[-1] = (merged[-1][0], max(merged[-1][1], u2))
            else:
                merged.append((u1, u2))
        return [m for m in merged if m[1] - m[0] > 1e-9]

    if lines:
        c, s, sep, off = lines
        vs = [y * c - x * s for x, y in poly.exterior.coords] if not poly.is_empty and poly.geom_type == 'Polygon' else []
        for g in getattr(poly, 'geoms', [poly]):
            vs += [y * c - x * s for x, y in g.exterior.coords]
        import math
        k0, k1 = math.floor((min(vs) - off) / sep) - 1, math.ceil((max(vs) - off) / sep) + 1
        expected = {}
        for k in range(k0, k1 + 1):
            v = off + k * sep
            for u1, u2 in chords(c, s, v):
                expected.setdefault(round(v, 7), []).append((v, u1, u2))
        got = {}
        for u1, u2, v in segs:
            got.setdefault(round(v, 7), []).append((v, u1, u2))
        for key in sorted(set(expected) | set(got)):
            e, g = sorted(expected.get(key, [])), sorted(got.get(key, []))
            if len(e) != len(g):
                bad.append('line %r: expected %r got %r' % (key, e, g))
                continue
            for (ve, a1, a2), (vg, b1, b2) in zip(e, g):
                if abs(ve - vg) > 1e-9 or abs(a1 - b1) > 1e-9 or abs(a2 - b2) > 1e-9:
                    bad.append('line %r: expected %r got %r' % (key, (ve, a1, a2), (vg, b1, b2)))
    if point:
        x, y, sep = point
        if not poly.contains(Point(x, y)):
            bad.append('point %r not inside' % ((x, y),))
        miny, maxy = poly.bounds[1], poly.bounds[3]
        import math
        best = None
        for k in range(math.floor(miny / sep) - 1, math.ceil(maxy / sep) + 2):
            v = k * sep
            if v <= miny:
                continue
            for u1, u2 in chords(1.0, 0.0, v):
                if best is None or u2 - u1 > best[1] - best[0] + 1e-12:
                    best = (u1, u2, v)
        if best is None or abs((best[0] + best[1]) / 2 - x) > 1e-9 or abs(best[2] - y) > 1e-9:
            bad.append('point %r is not the middle of the longest chord %r' % ((x, y), best))
    for rect in rects:
        x1, x2, top, bottom, sep = rect
        r = box(x1, bottom, x2, top)
        if not poly.buffer(sep).contains(r):
            bad.append('rectangle %r not inside' % (rect,))
        if r.area <= 0:
            bad.append('rectangle %r is empty' % (rect,))
    return [path + ': ' + b for b in bad]

bad = [b for path in sys.argv[1:] for b in check(path)]
for b in bad:
    print(b)
sys.exit(1 if bad else 0)
)PY";

// A star of 12 tips (radii 10 and 5) about (0.13, 0.27), clockwise, each
// edge cut into `split` pieces, with two diamond islands
// (counterclockwise); the point stream enters each island from the star's
// first point and returns to it.
std::vector<Ring> star_with_islands(int split) {
  // Both coordinates of the centre are added to the star and to the islands, so moving it moves
  // the whole figure together.
  const double cx = 0.13, cy = 0.27;
  Ring outer;
  for (int k = 0; k < 24; ++k) {
    // The negative angles make the ring clockwise. Even k starts at a tip (radius 10) and odd k at
    // a notch (radius 5); b and q describe the vertex at the other end of the edge.
    const double a = -k * M_PI / 12, r = k % 2 == 0 ? 10 : 5;
    const double b = -(k + 1) * M_PI / 12, q = k % 2 == 0 ? 5 : 10;
    for (int j = 0; j < split; ++j) {
      // t stops short of 1 because the next edge supplies the end vertex; including it would
      // double each corner. With the closing point a split of 1 gives 25 points and a split of 37
      // gives 889.
      const double t = static_cast<double>(j) / split;
      outer.push_back(cx + (1 - t) * r * std::cos(a) + t * q * std::cos(b));
      outer.push_back(cy + (1 - t) * r * std::sin(a) + t * q * std::sin(b));
    }
  }
  outer.push_back(outer[0]), outer.push_back(outer[1]);
  auto diamond = [&](double x, double y, double r, int first) {
    const double d[4][2] = {{0, -r}, {r, 0}, {0, r}, {-r, 0}};  // counterclockwise
    Ring ring;
    // Five points from four corners: the index wraps, so the last repeats the first and closes the
    // ring. With first = 1 the corners run 1, 2, 3, 0, 1.
    for (int k = 0; k <= 4; ++k) {
      ring.push_back(cx + x + d[(first + k) % 4][0]);
      ring.push_back(cy + y + d[(first + k) % 4][1]);
    }
    return ring;
  };
  // The islands must stay inside the star and apart from each other for the checker's polygon to
  // be valid. Their farthest corners are at most about 3.91 + 1 = 4.91 from the centre, within the
  // notch radius of 5.
  return {outer, diamond(3, 2.5, 1, 0), diamond(-3, -2, 1, 1)};
}

// Joins the rings into the single point stream the fake layer holds. Each island is closed before
// the return to the star's first point, so the link is walked once each way along the same line. A
// shade line crossing it meets two crossings at one place, which can split a segment there; this
// is why shading() takes the joined segments.
std::vector<double> stream(const std::vector<Ring>& rings) {
  std::vector<double> xy = rings[0];
  for (size_t i = 1; i < rings.size(); ++i) {
    xy.insert(xy.end(), rings[i].begin(), rings[i].end());
    xy.push_back(rings[0][0]), xy.push_back(rings[0][1]);
  }
  return xy;
}

// Collects cases as files through add() and has check() pass them all to one Python run. A test
// sets the extent first, then shades, then adds, because both the shading and the window line
// depend on the current map extent.
class GapShapely : public ::testing::Test {
 protected:
  void SetUp() override {
    python = testsupport::python_with("shapely", dir.path());
    // Skipping in SetUp also keeps the test body from running, so the bodies can rely on python
    // and the features being set.
    if (python.empty()) GTEST_SKIP() << "no Python with shapely";
    gapfake::install();
    // The second holds more points than one piece of the band builder.
    gapfake::features()[1] = stream(star_with_islands(1));
    // The split here must match the one passed to add() for this feature, so that the checker gets
    // the same vertices.
    gapfake::features()[2] = stream(star_with_islands(37));
    std::ofstream(dir / "check.py") << kChecker;
  }
  void extent(double x1, double y1, double x2, double y2) {
    PGEINI();
    MAPINI();
    MAPEXT(x1, y1, x2, y2);
  }
  // Write the polygon and the extras as one case for the checker.
  void add(const std::string& extra, bool windowed, int split = 1) {
    // Numbered by the cases so far, starting at case0.txt. The name stays relative because the
    // checker runs in the same directory.
    const std::string name = "case" + std::to_string(cases.size()) + ".txt";
    cases.push_back(name);
    std::ofstream out(dir / name);
    // Seventeen significant digits let a double survive the trip through text unchanged, which the
    // checker's 1e-9 tolerances need.
    out << std::setprecision(17);
    // The rings go out separately, not as the linked stream, since the checker builds its polygon
    // from an outer ring and a list of holes.
    for (const Ring& r : star_with_islands(split)) {
      out << "R";
      for (double v : r) out << ' ' << v;
      out << "\n";
    }
    // The order is low x, low y, high x, high y, as the checker's box() takes it. The low sides
    // are nudged down and the high sides up, so the checker cuts at the widened window; the nudges
    // are far larger than its tolerance.
    if (windowed)
      out << "W " << GAPNUD(VALMAP(9), -1) << ' ' << GAPNUD(VALMAP(10), -1) << ' ' << GAPNUD(VALMAP(11), 1)
          << ' ' << GAPNUD(VALMAP(12), 1) << "\n";
    out << extra;
  }
  void check() {
    std::vector<std::string> argv = {python, "check.py"};
    // With no cases the checker would exit with 0, so a test must call add() before check().
    argv.insert(argv.end(), cases.begin(), cases.end());
    const auto r = testsupport::run(argv, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  std::vector<std::string> cases;
  TempDir dir{"gapshapely"};
  std::string python;
};

// Shades a feature with zero width and returns the lattice line followed by one line per segment,
// ready for add().
std::string shading(int feature, double separation, double angle, double offset) {
  const auto segs = gapfake::segments(feature, 0, separation, angle, offset);
  std::ostringstream s;
  // The cosine and sine are read after segments() has run, because starting the polygon is what
  // sets them.
  s << std::setprecision(17) << "L " << gapcmn().cos << ' ' << gapcmn().sin << ' ' << separation << ' ' << offset
    << "\n";
  // Stretches of 1e-9 or less are dropped, as the checker drops them from its own chords. A line
  // touching just a vertex would otherwise make the two counts differ.
  for (const auto& g : segs)
    if (g[1] - g[0] > 1e-9) s << "S " << g[0] << ' ' << g[1] << ' ' << g[2] << "\n";
  return s.str();
}

TEST_F(GapShapely, ShadeLinesAreTheIntersections) {
  struct Case {
    double box[4];
    // False leaves out the window line, which is right only when the extent holds the whole
    // polygon.
    bool windowed;
  } const extents[] = {
      {{-100, -100, 100, 100}, false},  // the polygon inside the extent
      {{-20, -20, 5.5, 20}, true},      // cut by the right side
      {{-4.3, -20, 20, 3.1}, true},     // cut by the left side and the top
      {{-1, -1.5, 1.5, 1}, true},       // the extent inside the polygon
  };
  // The angle is in degrees. Shade lines lie at offset + k * separation: the first lattice has
  // lines at -0.32, 0.05, 0.42 and so on.
  struct Lines {
    double separation, angle, offset;
  } const lattices[] = {{0.37, 0, 0.05}, {0.9, 30, 0}, {0.53, 112.5, 0.2}, {0.21, 250, 0.01}};
  // Four extents by four lattices by two features make 32 cases, all judged in the single run at
  // the end.
  for (const Case& c : extents)
    for (const Lines& l : lattices) {
      extent(c.box[0], c.box[1], c.box[2], c.box[3]);
      add(shading(1, l.separation, l.angle, l.offset), c.windowed);
      add(shading(2, l.separation, l.angle, l.offset), c.windowed, 37);
    }
  check();
}

TEST_F(GapShapely, InteriorPointAndRectangle) {
  // Wide enough that nothing is cut, so the case is added without a window.
  extent(-100, -100, 100, 100);
  double p[2];
  int st = 0;
  LAYERGAP(1, p, st);
  ASSERT_EQ(st, 0);
  std::ostringstream s;
  // The last recorded start gives the separation LAYERGAP ended with. The checker rebuilds those
  // lines and expects the point in the middle of the longest chord. The status check above comes
  // first because a failed search may have recorded no start, and back() needs one.
  s << std::setprecision(17) << "P " << p[0] << ' ' << p[1] << ' ' << gapfake::starts().back() << "\n";
  // The separation goes out with each rectangle because the checker allows for it: the rectangle
  // has to lie within the polygon grown by that much. A coarser search is therefore held to a
  // looser bound.
  for (double sep : {0.25, 1.0}) {
    double r[4];
    LGPRCT(1, 1, 1, sep, r, st);
    ASSERT_EQ(st, 0);
    // The rectangle comes back as left, right, top, bottom, and the checker unpacks it in that
    // order.
    s << "X " << r[0] << ' ' << r[1] << ' ' << r[2] << ' ' << r[3] << ' ' << sep << "\n";
  }
  add(s.str(), false);
  check();
}

}  // namespace
