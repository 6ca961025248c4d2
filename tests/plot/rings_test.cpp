// Ring splitting: the cutting rules on small boundaries, and random
// self-touching boundaries checked with shapely.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "plot/shared/image_resolution.h"
#include "drawing/rings.h"
#include "support/test_support.h"

namespace {

// Result of one ring-splitting call: the rings lie back to back in x and y, so ring k starts at
// the sum of the lengths before it. The lengths are cut to count, while x and y keep their full
// size and hold -7 past the last ring.
struct Split {
  int count = 0;
  std::vector<int> lengths;
  std::vector<int> x, y;
};

Split split(std::vector<int> pts, int dedup, int closed, int outer, int orient) {
  int n = static_cast<int>(pts.size() / 2);
  Split s;
  // A ring needs at least three points, so n points give at most n / 3 rings, and each may add a
  // closing point. The five points of a closed square get 2 lengths and 7 places in x and y.
  s.lengths.assign(n / 3 + 1, -7);
  s.x.assign(n + n / 3 + 1, -7);
  s.y.assign(n + n / 3 + 1, -7);
  RNGSPI(n, pts.data(), s.count, s.lengths.data(), s.x.data(), s.y.data(), dedup, closed, outer,
         orient);
  s.lengths.resize(s.count);
  return s;
}

TEST(Rings, CuttingCases) {
  struct Case {
    const char* what;
    std::vector<int> pts;
    int dedup, closed;
    // Expected lengths in output order, a ring cut off earlier coming first. In the figure eight
    // the second (2, 0) closes a loop of 4 points, and the 5 points left close at (0, 0). A loop
    // of two points, like the spike, gives no ring.
    std::vector<int> lengths;
  } cases[] = {
      {"closed square, closed", {0, 0, 1, 0, 1, 1, 0, 1, 0, 0}, 0, 1, {5}},
      {"closed square, open", {0, 0, 1, 0, 1, 1, 0, 1, 0, 0}, 0, 0, {4}},
      {"figure eight", {0, 0, 1, 1, 2, 0, 3, 1, 3, -1, 2, 0, 1, -1, 0, 0}, 0, 1, {4, 5}},
      {"spike", {0, 0, 5, 5, 0, 0}, 0, 1, {}},
      {"duplicate kept", {0, 0, 1, 0, 1, 0, 1, 1, 0, 0}, 0, 1, {4}},
      {"duplicate removed", {0, 0, 1, 0, 1, 0, 1, 1, 0, 0}, 1, 1, {4}},
      {"open chain", {0, 0, 1, 0, 2, 1, 3, 3}, 1, 1, {}},
  };
  for (const auto& c : cases) {
    Split s = split(c.pts, c.dedup, c.closed, 0, 0);
    EXPECT_EQ(s.lengths, c.lengths) << c.what;
  }
}

TEST(Rings, OuterRingMovesToTheFront) {
  // A small square, then (through the shared vertex) a ring wider and taller;
  // and a ring only wider than the first.
  std::vector<int> big = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0, -5, -5, 5, -5, 5, 5, 0, 0};
  Split s = split(big, 1, 1, 1, 0);
  ASSERT_EQ(s.count, 2);
  // Both rings have 5 points, so the lengths cannot show their order; the coordinates below do.
  EXPECT_EQ(s.lengths, (std::vector<int>{5, 5}));
  EXPECT_EQ(s.x[1], -5);
  EXPECT_EQ(s.x[6], 1);  // the small ring follows
  std::vector<int> wide = {0, 0, 1, 0, 1, 3, 0, 3, 0, 0, 4, 0, 4, 1, 0, 0};
  s = split(wide, 1, 1, 1, 0);
  ASSERT_EQ(s.count, 2);
  // The second ring is 4 by 1 and the first 1 by 3, so greater width alone moves a ring to the
  // front, even with the smaller area.
  EXPECT_EQ(s.lengths, (std::vector<int>{4, 5}));
}

TEST(Rings, RealCoordinatesAndOverlappingMoves) {
  std::vector<float> pts = {0.5f, 0.5f, 1.5f, 0.5f, 1.5f, 1.5f, 0.5f, 0.5f};
  float x[5], y[5];
  int lengths[2], count = 0;
  RNGSPR(4, pts.data(), count, lengths, x, y, 1, 0, 1, 1);
  ASSERT_EQ(count, 1);
  // With closed 0 the repeated first point is not written, which leaves 3 of the 4 points.
  EXPECT_EQ(lengths[0], 3);
  int words[6] = {1, 2, 3, 4, 5, 6};
  // The source comes first and the target overlaps it by two words. A plain forward copy would
  // read words already overwritten and end in 1, 2, 1, 2, 1, 2.
  rng_move_ints(words, words + 2, 4);
  EXPECT_EQ((std::vector<int>(words, words + 6)), (std::vector<int>{1, 2, 1, 2, 3, 4}));
}

TEST(Rings, RingCountStopsAtTheLimit) {
  // 6000 triangles through one shared vertex: n = 18001 points.
  std::vector<int> pts = {0, 0};
  for (int i = 1; i <= 6000; ++i) {
    pts.insert(pts.end(), {i, 1, i, 2, 0, 0});
  }
  Split s = split(pts, 0, 1, 0, 0);
  EXPECT_EQ(s.count, kMaxRings);
  // The last ring kept is still a whole triangle with its closing point.
  EXPECT_EQ(s.lengths.back(), 4);
}

// Random boundaries that touch themselves at vertices: a loop of simple
// star-shaped pieces all through one vertex, with spikes between them.
std::vector<int> random_boundary(std::mt19937& rng) {
  std::uniform_int_distribution<int> pieces(1, 4), verts(3, 9), radius(5, 200);
  std::vector<int> pts = {0, 0};
  int np = pieces(rng);
  for (int p = 0; p < np; ++p) {
    // Each piece keeps to the first 80 percent of its own sector, so that neighbours meet only at
    // the origin: with four pieces, 72 of 90 degrees.
    double base = 6.283185307 * p / np, span = 6.283185307 / np * 0.8;
    int nv = verts(rng);
    for (int v = 1; v <= nv; ++v) {
      // The angle grows with v and stays strictly inside the span. At small radii neighbouring
      // points can round to the same integers, which gives the splitter duplicates.
      double a = base + span * v / (nv + 1);
      int r = radius(rng);
      pts.push_back(static_cast<int>(std::lround(r * std::cos(a))));
      pts.push_back(static_cast<int>(std::lround(r * std::sin(a))));
    }
    pts.insert(pts.end(), {0, 0});
    if (p % 2 == 1) pts.insert(pts.end(), {3, -400, 0, 0});  // a spike
  }
  return pts;
}

TEST(Rings, ShapelyFindsSimpleOrientedRings) {
  testsupport::TempDir dir("rings");
  const std::string python = testsupport::python_with("shapely", dir.path());
  if (python.empty()) GTEST_SKIP() << "no python3 with shapely (python3-shapely)";
  std::ostringstream in;
  // The fixed seed repeats the same boundaries from run to run.
  std::mt19937 rng(7);
  for (int t = 0; t < 40; ++t) {
    std::vector<int> pts = random_boundary(rng);
    Split s = split(pts, 1, 1, 1, 1);
    in << "case";
    for (int v : pts) in << ' ' << v;
    in << "\n";
    int at = 0;
    for (int len : s.lengths) {
      in << "ring";
      for (int i = at; i < at + len; ++i) in << ' ' << s.x[i] << ' ' << s.y[i];
      in << "\n";
      at += len;
    }
  }
  testsupport::write_file(dir / "rings.txt", in.str());
  // The script checks a case when the next one begins, and the last after the loop. Each ring must
  // be simple, the first clockwise and the others counterclockwise, and their areas must add up to
  // those of the pieces it cuts itself.
  testsupport::write_file(dir / "check.py", R"(
import sys
from shapely.geometry import Polygon, LinearRing
def pairs(v): return list(zip(v[0::2], v[1::2]))
def parts(pts):
    # the input's simple pieces: the same cutting rule, kept independent
    out, work, k = [], list(pts), 0
    while k < len(work):
        j = max((i for i in range(k) if work[i] == work[k]), default=-1)
        if j >= 0:
            if k - j > 2: out.append(work[j:k])
            del work[j:k]; k = j + 1
        else: k += 1
    return out
bad = 0
case = None
def finish(case, rings):
    global bad
    if case is None: return
    area = 0.0
    for i, r in enumerate(rings):
        lr = LinearRing(r)
        if not lr.is_simple: bad += 1; print("not simple", r)
        ccw = lr.is_ccw
        if (i == 0) == ccw: bad += 1; print("orientation", i, r)
        area += Polygon(r).area
    want = sum(Polygon(p).area for p in parts(case) if len(p) >= 3)
    if abs(area - want) > 1e-6 * max(1.0, want): bad += 1; print("area", area, want)
rings = []
for line in open(sys.argv[1]):
    w = line.split()
    if w[0] == "case":
        finish(case, rings); case = pairs(list(map(int, w[1:]))); rings = []
    else:
        rings.append(pairs(list(map(int, w[1:]))))
finish(case, rings)
print("BAD" if bad else "OK")
)");
  auto r = testsupport::run({python, (dir / "check.py").string(), (dir / "rings.txt").string()},
                            dir.path());
  // A script that stops on an error prints no OK either, so that fails here too.
  EXPECT_NE(r.out.find("OK"), std::string::npos) << r.out << r.err;
}

TEST(ImageResolution, FactorStaysUntilSetAgain) {
  // Needs a factor of 1 at the start. Arguments of 0 and -3 return the factor in force, a positive
  // one is returned itself.
  EXPECT_EQ(get_imgres(0), 1);
  SETIMR(4);
  EXPECT_EQ(get_imgres(-3), 4);  // no IMGRES on the next output: still 4
  EXPECT_EQ(get_imgres(2), 2);
  // Asks for 1 again, as the factor outlives the call and the first expectation relies on it.
  get_imgres(1);
}

}  // namespace
