// Offset lines with their point map (checked against Shapely's parallel
// offsets), the distance from a chord and arcs through three points.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "vkfeat/offset_lines.h"

namespace {

struct Offset {
  std::vector<double> out;
  std::vector<int> map;
  int n = 0;
};

Offset offset(const std::vector<double>& xy, double d, double tol = 0.01) {
  const int n = static_cast<int>(xy.size() / 2);
  Offset o;
  o.out.assign(4 * xy.size(), 0.0);
  o.map.assign(n, 0);
  OFFGEN(n, xy.data(), 0.0, d, tol, o.out.data(), o.n, o.map.data());
  return o;
}

TEST(OffsetLine, MitredCornersAndTheirMap) {
  // Right of the direction of travel, one point a corner.
  const Offset o = offset({0, 0, 4, 0, 4, 3}, 1.0);
  ASSERT_EQ(o.n, 3);
  EXPECT_EQ(o.map, (std::vector<int>{1, 2, 3}));
  const double want[] = {0, -1, 5, -1, 5, 3};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(o.out[k], want[k], 1e-12) << k;
  // Negative distances lie on the other side; 0 copies the line.
  const Offset left = offset({0, 0, 4, 0, 4, 3}, -1.0);
  EXPECT_NEAR(left.out[3], 1, 1e-12);
  EXPECT_NEAR(left.out[2], 3, 1e-12);
  const Offset same = offset({0, 0, 4, 0}, 0.0);
  EXPECT_EQ(same.out[2], 4);
}

TEST(OffsetLine, SharpTurnsAreSquaredOffAtTheMitreLimit) {
  // Out and straight back: the turn point maps to the middle of two points
  // ahead of it, at the limit of 4 offsets (tolerance 1 of an offset 1).
  const Offset o = offset({0, 0, 2, 0, 0, 0.001}, 1.0, 1.0);
  ASSERT_EQ(o.n, 4);
  ASSERT_LT(o.map[1], 0);
  const int first = -o.map[1];
  EXPECT_EQ(o.map[2], first + 2);
  const double mx = (o.out[2 * first - 2] + o.out[2 * first]) / 2, my = (o.out[2 * first - 1] + o.out[2 * first + 1]) / 2;
  EXPECT_NEAR(mx, 6.0, 1e-2);
  EXPECT_NEAR(my, 0.0, 1e-2);
  // A line with repeated points keeps one offset point per input point.
  const Offset r = offset({0, 0, 1, 0, 1, 0, 1, 0, 2, 0}, 0.5);
  ASSERT_EQ(r.n, 5);
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(r.out[2 * k + 1], -0.5, 1e-12) << k;
}

TEST(OffsetLine, MatchesShapelyParallelOffsets) {
  testsupport::TempDir dir("offgen");
  const std::string py = testsupport::python_with("shapely", dir.path());
  if (py.empty()) GTEST_SKIP() << "python3 with shapely not available";
  // Random walks eastwards (each segment within 49 degrees of east, so
  // turning at most 98 degrees), offsets below half their shortest
  // segment, both sides.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> len(1, 3), turn(-0.85, 0.85);
  std::ostringstream cases;
  cases.precision(17);
  for (int c = 0; c < 30; ++c) {
    std::vector<double> xy = {0, 0};
    for (int k = 0; k < 6 + c % 5; ++k) {
      const double heading = turn(rng), l = len(rng);
      xy.push_back(xy[xy.size() - 2] + l * std::cos(heading));
      xy.push_back(xy[xy.size() - 2] + l * std::sin(heading));
    }
    const double d = (c % 2 ? 1 : -1) * (0.05 + 0.4 * (c % 7) / 7);
    const Offset o = offset(xy, d);
    cases << d;
    for (double v : xy) cases << " " << v;
    cases << "\n" << o.n;
    for (int k = 0; k < 2 * o.n; ++k) cases << " " << o.out[k];
    cases << "\n";
  }
  testsupport::write_file(dir / "cases.txt", cases.str());
  testsupport::write_file(dir / "check.py", R"(
import sys
from shapely.geometry import LineString
lines = open(sys.argv[1]).read().split("\n")
bad = 0
for i in range(0, len(lines) - 1, 2):
    a = [float(v) for v in lines[i].split()]
    b = [float(v) for v in lines[i + 1].split()]
    d, src = a[0], a[1:]
    line = LineString(list(zip(src[0::2], src[1::2])))
    got = LineString(list(zip(b[1::2], b[2::2])))
    # Positive distances lie to the right of the direction of travel.
    want = line.parallel_offset(abs(d), "right" if d > 0 else "left", join_style=2, mitre_limit=10)
    h = want.hausdorff_distance(got)
    if h > 1e-6:
        print("case", i // 2, "differs by", h); bad += 1
sys.exit(1 if bad else 0)
)");
  const auto r = testsupport::run({py, (dir / "check.py").string(), (dir / "cases.txt").string()}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

TEST(ChordDistance, FromTheChord) {
  const double a[2] = {0, 0}, b[2] = {4, 0};
  struct { double x, y, want; } cases[] = {{2, 3, 3}, {2, -1, 1}, {-3, 4, 5}, {4, 0, 0}};
  for (auto c : cases) {
    const double p[2] = {c.x, c.y};
    EXPECT_NEAR(SDIST(a, b, p), c.want, 1e-12) << c.x << " " << c.y;
  }
}

TEST(ThreePointArc, PointsOnTheCircleWithinTheTolerance) {
  const double p1[2] = {1, 0}, p2[2] = {0, 1}, p3[2] = {-1, 0};
  double out[2 * 370];
  int n = 0, st = -9;
  A3PNT(p1, p2, p3, 0.001, 370, n, out, st);
  ASSERT_EQ(st, 0);
  EXPECT_GT(n, 3);
  EXPECT_LE(n, 370);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[2 * n - 2], -1);
  for (int k = 0; k < n; ++k) {
    EXPECT_NEAR(std::hypot(out[2 * k], out[2 * k + 1]), 1, 1e-12) << k;
    EXPECT_GE(out[2 * k + 1], -1e-12) << "through p2, the upper half";
  }
  // The chords' middles lie within the tolerance of the circle.
  for (int k = 1; k < n; ++k)
    EXPECT_LE(1 - std::hypot((out[2 * k] + out[2 * k - 2]) / 2, (out[2 * k + 1] + out[2 * k - 1]) / 2), 0.001);
  // Clockwise through the lower half.
  const double q2[2] = {0, -1};
  A3PNT(p1, q2, p3, 0.01, 370, n, out, st);
  ASSERT_EQ(st, 0);
  EXPECT_LT(out[n], 0);
  // Too fine for 370 points fails; a tolerance of 0 takes all 370.
  A3PNT(p1, p2, p3, 1e-9, 370, n, out, st);
  EXPECT_EQ(st, -1);
  A3PNT(p1, p2, p3, 0.0, 370, n, out, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(n, 370);
  // Points on one line make no arc.
  const double c2[2] = {0, 0};
  A3PNT(p1, c2, p3, 0.01, 370, n, out, st);
  EXPECT_EQ(st, -1);
}

}  // namespace
