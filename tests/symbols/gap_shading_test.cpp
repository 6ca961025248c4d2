// Polygon line shading: crossings, clipping, the segment walker, and the
// interior point and rectangle finders, over a small stand-in layer source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>
#include "mapcomp/layout.h"
#include "mapcomp/slot_setup.h"
#include "mapslots/records.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "symbols/gap_layer_fake.h"
#include "symbols/gap_shading.h"
#include "symbols/gap_structures.h"

namespace {

using Segments = std::vector<std::vector<double>>;
using testsupport::TempDir;

// A map whose visible extent is the given box, with map and page origins
// together and no display projection.
void map_extent(double x1, double y1, double x2, double y2) {
  PGEINI();
  MAPINI();
  MAPEXT(x1, y1, x2, y2);
}

class GapShading : public ::testing::Test {
 protected:
  void SetUp() override {
    gapfake::install();
    map_extent(-1000, -1000, 1000, 1000);
  }
};

std::vector<double> square(double x0, double y0, double side) {
  return {x0, y0, x0, y0 + side, x0 + side, y0 + side, x0 + side, y0, x0, y0};
}

// Crossing points (v, u) held in the crossing list.
std::vector<double> crossing_list(int count) {
  std::vector<double> out;
  int st = 0;
  for (int k = 1; k <= 2 * count; ++k) out.push_back(gaplist::get_dble(gapmem().crossings, k, st));
  return out;
}

TEST_F(GapShading, SmallRoutines) {
  EXPECT_DOUBLE_EQ(GAPNUD(123.456, 1), 123.456 + 1e-4);
  EXPECT_DOUBLE_EQ(GAPNUD(0.0, 1), 1e-6);
  EXPECT_DOUBLE_EQ(GAPNUD(0.0, -1), -1e-6);
  EXPECT_DOUBLE_EQ(GAPNUD(0.5, -1), 0.5 - 1e-7);
  EXPECT_DOUBLE_EQ(GAPNUD(-2000.0, 1), -2000.0 + 1e-3);
  int inside = 0, runs = 0;
  GAPTGL(inside, runs);
  EXPECT_EQ(inside, 1);
  EXPECT_EQ(runs, 1);
  GAPTGL(inside, runs);
  EXPECT_EQ(inside, 0);
  EXPECT_EQ(runs, 1);
  double pts[6] = {1, 2, 3, 4, 5, 6};
  GAPREV(pts, 3);
  EXPECT_EQ(std::vector<double>(pts, pts + 6), (std::vector<double>{5, 6, 3, 4, 1, 2}));
  double box[4] = {0, 0, 10, 5}, rotated[4];
  const double c = std::cos(M_PI / 2), s = std::sin(M_PI / 2);
  ROTBX(box, rotated, c, s);
  EXPECT_NEAR(rotated[0], 0, 1e-12);
  EXPECT_NEAR(rotated[1], -10, 1e-12);
  EXPECT_NEAR(rotated[2], 5, 1e-12);
  EXPECT_NEAR(rotated[3], 0, 1e-12);
}

TEST_F(GapShading, CrossingsOfASquareRing) {
  int st = 0;
  gaplist::create_dble(gapmem().crossings, st);
  ASSERT_EQ(st, 0);
  const std::vector<double> ring = {0, 0, 10, 0, 10, 10, 0, 10, 0, 0};
  const int ends[1] = {5};
  int next = 1;
  // Lines at 0, 5 and 10: an edge crosses a line when one end is at or
  // below it and the other above.
  GAPCRS(0, 10, ring.data(), 5, 5, 1, ends, 1, 0, next, st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(crossing_list((next - 1) / 2), (std::vector<double>{0, 10, 0, 0, 5, 10, 5, 0}));
  SRTGAP((next - 1) / 2);
  EXPECT_EQ(crossing_list((next - 1) / 2), (std::vector<double>{0, 0, 0, 10, 5, 0, 5, 10}));
  // Three strokes of each line, step 1.
  next = 1;
  GAPCRS(0, 0, ring.data(), 5, 5, 1, ends, 3, 1.0, next, st);
  EXPECT_EQ(crossing_list((next - 1) / 2), (std::vector<double>{0, 10, 0, 0, 1, 10, 1, 0, 2, 10, 2, 0}));
  // A list that cannot grow.
  gapfake::set_list_limit(3);
  next = 1;
  GAPCRS(0, 10, ring.data(), 5, 5, 1, ends, 1, 0, next, st);
  EXPECT_EQ(st, -1);
}

TEST_F(GapShading, SortOfManyCrossings) {
  int st = 0;
  gaplist::create_dble(gapmem().crossings, st);
  std::vector<std::pair<double, double>> points;
  unsigned seed = 7;
  for (int k = 0; k < 3000; ++k) {
    seed = seed * 1103515245u + 12345u;
    const double v = static_cast<double>((seed >> 16) % 40);
    const double u = static_cast<double>((seed >> 4) % 1000) / 7.0;
    points.emplace_back(v, u);
    gaplist::put_dble(gapmem().crossings, 2 * k + 1, v, st);
    gaplist::put_dble(gapmem().crossings, 2 * k + 2, u, st);
  }
  SRTGAP(3000);
  std::sort(points.begin(), points.end());
  const std::vector<double> got = crossing_list(3000);
  for (int k = 0; k < 3000; ++k) {
    ASSERT_EQ(got[2 * k], points[k].first) << k;
    ASSERT_EQ(got[2 * k + 1], points[k].second) << k;
  }
}

TEST_F(GapShading, ClippingToTheWindow) {
  const double window[4] = {0, 0, 10, 10};
  struct Case {
    std::vector<double> piece;
    int inside;
    std::vector<double> out;
    std::vector<int> sides, ends;
    int inside_after;
  };
  const Case cases[] = {
      // One edge entering through the top and leaving through the left:
      // both crossings, nearest first.
      {{5, 12, -2, 5}, 0, {3, 10, 0, 7}, {2, 1}, {2}, 0},
      // Leaving through the right side, coming back through the bottom.
      {{5, 5, 15, 5, 15, -5, 5, -1, 5, 3}, 1, {5, 5, 10, 5, 5, 0, 5, 3}, {3, 4}, {2, 4}, 1},
      // Wholly inside: one run of all points.
      {{1, 1, 2, 2, 3, 1}, 1, {1, 1, 2, 2, 3, 1}, {}, {3}, 1},
  };
  for (const Case& c : cases) {
    const int n0 = static_cast<int>(c.piece.size() / 2);
    std::vector<double> pts(c.piece);
    pts.resize(2 * (n0 + 2 * (n0 - 1)));
    std::vector<int> ends(2 * n0), sides(2 * n0);
    std::vector<double> cross(4 * n0);
    int n = n0, inside = c.inside, runs = 0, ncross = 0;
    GAPCLP(window, pts.data(), n, inside, runs, ends.data(), sides.data(), cross.data(), ncross);
    pts.resize(2 * n);
    EXPECT_EQ(pts, c.out);
    EXPECT_EQ(std::vector<int>(sides.begin(), sides.begin() + ncross), c.sides);
    EXPECT_EQ(std::vector<int>(ends.begin(), ends.begin() + runs), c.ends);
    EXPECT_EQ(inside, c.inside_after);
  }
}

TEST_F(GapShading, SquareAtSeparationTwo) {
  gapfake::features()[1] = square(0, 0, 10);
  const Segments got = gapfake::raw_segments(1, 2, 0, 0);
  EXPECT_EQ(got, (Segments{{0, 10, 0}, {0, 10, 2}, {0, 10, 4}, {0, 10, 6}, {0, 10, 8}}));
  EXPECT_EQ(gapmem().crossings, 0);
  EXPECT_EQ(gapmem().sides, 0);
  EXPECT_EQ(gapmem().points, 0);
}

TEST_F(GapShading, StrokesOfTheLineWidth) {
  struct Case {
    float pen;
    double width, angle;
    int strokes;
    double step;
  };
  const Case cases[] = {{1, 1, 0, 1, 0}, {0.2f, 1, 0, 7, 1.0 / 7}, {0.2f, 1, 45, 14, 1.0 / 14}};
  gapfake::features()[1] = square(0, 0, 10);
  for (const Case& c : cases) {
    double first = 0;
    int st = 0;
    gap_calls().lgpsta(1, c.width, 2, c.angle, 0, c.pen, first, st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(gapcmn().strokes, c.strokes) << c.pen << " " << c.angle;
    EXPECT_DOUBLE_EQ(gapcmn().step, c.step);
  }
  // Strokes at 0, 1/7 ... 6/7 of each line.
  double first = 0;
  int st = 0;
  gap_calls().lgpsta(1, 1, 5, 0, 0, 0.2f, first, st);
  std::vector<double> heights;
  while (st == 0) {
    double u1, u2, v;
    GAPNXT(1, u1, u2, v, st);
    if (st == 0 && v < 1) heights.push_back(v);
  }
  ASSERT_EQ(heights.size(), 7u);
  for (int j = 0; j < 7; ++j) EXPECT_NEAR(heights[j], j / 7.0, 1e-12);
}

TEST_F(GapShading, PolygonOutsideTheVisibleExtent) {
  map_extent(0, 0, 100, 100);
  gapfake::features()[1] = square(200, 200, 10);
  double first = 0;
  int st = 0, count = 0;
  gap_calls().lgpsta(1, 0, 2, 0, 0, 0, first, st);
  const GapCmn& g = gapcmn();
  LGPBLD(1, 198, 212, 2, 0, 1, 0, g.cos, g.sin, count, st);
  EXPECT_EQ(st, -2);
  EXPECT_EQ(count, 0);
  double u1, u2, v;
  GAPNXT(1, u1, u2, v, st);
  EXPECT_EQ(st, -1);
}

TEST_F(GapShading, HalvedBandsHandOutEachLineOnce) {
  // The whole band does not fit; its first half ends on the line at 6.
  gapfake::features()[1] = square(0, 0, 12);
  gapfake::set_list_limit(16);
  EXPECT_EQ(gapfake::raw_segments(1, 2, 0, 0),
            (Segments{{0, 12, 0}, {0, 12, 2}, {0, 12, 4}, {0, 12, 6}, {0, 12, 8}, {0, 12, 10}}));
  // A list that cannot hold one line ends the polygon with a message.
  gapfake::set_list_limit(2);
  Capture cap;
  EXPECT_TRUE(gapfake::raw_segments(1, 2, 0, 0).empty());
  EXPECT_TRUE(cap.has("Cannot hold the crossings of one shade line (GAPNXT)")) << cap.all();
}

TEST_F(GapShading, CrossingsThatDoNotPairAreFatal) {
  // An open boundary crosses each line once.
  gapfake::features()[1] = {0, 0, 10, 0, 10, 10, 0, 10};
  EXPECT_EXIT(gapfake::raw_segments(1, 2, 0, 0), testing::ExitedWithCode(3),
              "Point sequence error in GAPNXT. IDPOLY=.*YSEP=2.000 YOFF=0.000 COS=1.000 SIN=0.000.*"
              "Y1=0.000 X1=10.000 Y2=2.000 X2=10.000.*\\(GAPNXT\\)");
}

TEST_F(GapShading, WithoutALayerSourceEverythingFails) {
  gap_register_calls(GapCalls{});
  double p[2] = {7, 7}, r[4];
  int st = 0;
  LAYERGAP(1, p, st);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(p[0], 0);
  LGPRCT(1, 1, 1, 1, r, st);
  EXPECT_EQ(st, -1);
  double first = 0;
  gap_begin(r, 1, 1, 0, 0, 0, 1, first, st);
  EXPECT_EQ(st, -1);
}

TEST_F(GapShading, InteriorPoints) {
  // The L shape: chords 10 long on the lines 2, and 0 along its bottom edge
  // (which gives no interior point); 4 and 6 from 0 to 4.
  gapfake::features()[1] = {0, 0, 0, 10, 4, 10, 4, 4, 10, 4, 10, 0, 0, 0};
  gapfake::features()[2] = {0, 3, 5, 3, 9, 3, 0, 3};
  double p[2];
  int st = 0;
  LAYERGAP(1, p, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(p[0], 5);
  EXPECT_EQ(p[1], 2);
  EXPECT_EQ(gapfake::starts(), (std::vector<double>{2}));
  gapfake::starts().clear();
  LAYERGAP(2, p, st);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0);
  EXPECT_TRUE(gapfake::starts().empty());
}

// A comb of 300 teeth (x 2i .. 2i+1, from y low to 3) on a base from y
// base to low.
std::vector<double> comb(double base, double low) {
  std::vector<double> xy = {0, base};
  for (int i = 0; i < 300; ++i) {
    const double x = 2 * i;
    xy.insert(xy.end(), {x, 3, x + 1, 3, x + 1, low});
    if (i < 299) xy.insert(xy.end(), {x + 2, low});
  }
  xy.insert(xy.end(), {600, low, 600, base, 0, base});
  return xy;
}

TEST_F(GapShading, RectangleSearchRestartsWhenCandidatesRunOut) {
  gapfake::features()[1] = comb(0, 0.5);
  double r[4];
  int st = 0;
  LGPRCT(1, 0.1, 0.5, 1, r, st);
  EXPECT_EQ(gapfake::starts(), (std::vector<double>{1, 2, 3}));
  // Every line crosses the teeth: wider lines stop helping past the
  // polygon's height, and the search ends.
  gapfake::features()[2] = comb(-1.5, -1);
  gapfake::starts().clear();
  LGPRCT(2, 0.1, 0.5, 1, r, st);
  EXPECT_EQ(gapfake::starts(), (std::vector<double>{1, 2, 3, 4, 5}));
  // The square holds itself, less the part above its last line.
  gapfake::features()[3] = square(0, 0, 10);
  LGPRCT(3, 1, 1, 2, r, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(std::vector<double>(r, r + 4), (std::vector<double>{0, 10, 8, 0}));
  // Nothing wider than the asked size.
  LGPRCT(3, 20, 1, 2, r, st);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(std::vector<double>(r, r + 4), (std::vector<double>{0, 20, 0, 1}));
}

}  // namespace

namespace {

TEST(GapShadingDriver, RoutinesThroughTheMapDriver) {
  TempDir dir("gapdraw");
  testsupport::write_file(dir / "script.txt",
                          "PGEINI\nMAPINI\nGAPINI\nGAPNUD 0 -1\nROTBX [0 0 10 5] 0 1\nLAYERGAP 1\nGAPNXT 1\n");
  const auto r = testsupport::run({testsupport::bin("mapdraw").string(), "script.txt"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Without a layer source the layer polygon routines answer failure.
  EXPECT_NE(r.out.find("GAPNUD: -1e-06\nROTBX: 0 -10 5 0\nLAYERGAP: 0 0 -1\nGAPNXT: 0 0 0 -1\n"), std::string::npos)
      << r.out;
}

}  // namespace
