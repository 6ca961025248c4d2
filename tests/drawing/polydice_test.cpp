// The polygon fill store, its dicing by box halving, the rectangle clipper
// and the trapezoid engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>

#include "graphics/igl.h"
#include "support/test_support.h"
#include "symbols/fill_device.h"
#include "graphics/panel_clipping.h"
#include "drawing/panels_engine.h"
#include "drawing/polydice.h"

namespace {
using Ring = std::vector<std::pair<double, double>>;

// Panels a filling device received, vertex by vertex.
std::vector<Ring>& panels() {
  static std::vector<Ring> p;
  return p;
}
void on_graphics(const int& op, const int& kind, void* data) {
  if (op != 10) return;
  float xy[2];
  std::memcpy(xy, data, sizeof xy);
  if (kind != 2 && kind != 3) panels().push_back({});
  panels().back().push_back({xy[0], xy[1]});
}

class PolyDice : public ::testing::Test {
 protected:
  void SetUp() override {
    open_fill_device(on_graphics);
    panels().clear();
  }
  void TearDown() override { close_fill_device(); }
};

// Store a polygon (joined rings) and end it with a point limit.
int fill(const Ring& pts, int maxpts) {
  int status = 0;
  polydice_begin(status);
  for (auto [x, y] : pts) polydice_point(float(x), float(y), status);
  polydice_end(maxpts, status, vk_panels());
  return status;
}

// A square of n points (n divisible by 4) from (x0, y0) with side s,
// counter-clockwise, closed by its first point.
Ring square(int n, double x0, double y0, double s) {
  Ring r;
  const int per = n / 4;
  for (int side = 0; side < 4; ++side)
    for (int i = 0; i < per; ++i) {
      const double t = s * i / per;
      switch (side) {
        case 0: r.push_back({x0 + t, y0}); break;
        case 1: r.push_back({x0 + s, y0 + t}); break;
        case 2: r.push_back({x0 + s - t, y0 + s}); break;
        default: r.push_back({x0, y0 + s - t}); break;
      }
    }
  r.push_back(r.front());
  return r;
}

double area(const Ring& r) {
  double a = 0;
  for (size_t i = 0; i + 1 < r.size(); ++i) a += r[i].first * r[i + 1].second - r[i + 1].first * r[i].second;
  if (!r.empty()) a += r.back().first * r.front().second - r.front().first * r.back().second;
  return a / 2;
}

DicePolygon piece(const Ring& r) {
  DicePolygon p;
  p.count = int(r.size());
  for (auto [x, y] : r) p.points.push_back(float(x)), p.points.push_back(float(y));
  return p;
}
Ring ring_of(const DicePolygon& p) {
  Ring r;
  for (int i = 0; i < p.count; ++i) r.push_back({p.points[size_t(2 * i)], p.points[size_t(2 * i + 1)]});
  return r;
}

// Trapezoids the engine sends.
std::vector<Ring>& traps() {
  static std::vector<Ring> t;
  return t;
}
int collect(void*, const int& n, const int32_t* x, const int32_t* y) {
  Ring r;
  for (int i = 0; i < n; ++i) r.push_back({x[i], y[i]});
  traps().push_back(r);
  return 0;
}
int decompose(const std::vector<Ring>& rings) {
  std::vector<int> counts;
  std::vector<int32_t> x, y;
  for (const Ring& r : rings) {
    counts.push_back(int(r.size()));
    for (auto [a, b] : r) x.push_back(int32_t(a)), y.push_back(int32_t(b));
  }
  traps().clear();
  return trap_decompose_abs(int(rings.size()), counts.data(), x.data(), y.data(), collect);
}
double traps_area() {
  double a = 0;
  for (const Ring& t : traps()) a += std::fabs(area(t));
  return a;
}
}  // namespace

TEST(PanelEngine, MulDivRounding) {
  const struct { int64_t p, q, r, want; } cases[] = {
      {3, 5, 2, 7}, {70000, 1, 4, 17500}, {70001, 1, 2, 35001}, {-70001, 1, 2, -35001}, {-3, 5, 2, -7}, {3, -5, -2, 7},
  };
  for (const auto& c : cases) EXPECT_EQ(muldiv(c.p, c.q, c.r), c.want) << c.p << " " << c.q << " " << c.r;
}

TEST(PanelEngine, Shapes) {
  // A rectangle, small as it is, is one trapezoid from its lower left.
  ASSERT_EQ(decompose({{{0, 0}, {10, 0}, {10, 5}, {0, 5}}}), 0);
  ASSERT_EQ(traps().size(), 1u);
  EXPECT_EQ(traps()[0], (Ring{{0, 0}, {10, 0}, {10, 5}, {0, 5}}));
  // A triangle splits at its apex into two, each with coinciding corners.
  ASSERT_EQ(decompose({{{0, 0}, {10, 0}, {5, 5}}}), 0);
  ASSERT_EQ(traps().size(), 2u);
  EXPECT_EQ(traps()[0], (Ring{{0, 0}, {0, 0}, {5, 5}, {5, 0}}));
  EXPECT_EQ(traps()[1], (Ring{{5, 0}, {5, 5}, {10, 0}, {10, 0}}));
  EXPECT_DOUBLE_EQ(traps_area(), 25);
  // A bow-tie is split at its crossing, which becomes a corner.
  ASSERT_EQ(decompose({{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}), 0);
  bool corner = false;
  for (const Ring& t : traps())
    for (auto p : t) corner = corner || p == std::pair<double, double>{5, 5};
  EXPECT_TRUE(corner);
  EXPECT_DOUBLE_EQ(traps_area(), 50);
  // Two overlapping squares (even-odd) leave the overlap empty.
  ASSERT_EQ(decompose({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{5, 5}, {15, 5}, {15, 15}, {5, 15}}}), 0);
  EXPECT_DOUBLE_EQ(traps_area(), 150);
  // A square with a square hole, wound either way.
  ASSERT_EQ(decompose({{{0, 0}, {0, 100}, {100, 100}, {100, 0}}, {{20, 20}, {60, 20}, {60, 60}, {20, 60}}}), 0);
  EXPECT_DOUBLE_EQ(traps_area(), 10000 - 1600);
}

TEST(RectangleClip, Cases) {
  const DiceBox box{10, 10, 20, 20};
  DicePolygon out;
  // Wholly inside: the piece itself.
  EXPECT_EQ(dice_clip_polygon(piece({{12, 12}, {18, 12}, {18, 18}, {12, 12}}), box, out), kDiceInside);
  // Wholly outside: empty.
  EXPECT_EQ(dice_clip_polygon(piece({{30, 30}, {40, 30}, {40, 40}, {30, 30}}), box, out), kDiceClipped);
  EXPECT_EQ(out.count, 0);
  // A larger square: the box from (xmin, ymin) up the left side.
  const Ring big{{0, 0}, {30, 0}, {30, 30}, {0, 30}, {0, 0}};
  ASSERT_EQ(dice_clip_polygon(piece(big), box, out), kDiceClipped);
  EXPECT_EQ(ring_of(out), (Ring{{10, 10}, {10, 20}, {20, 20}, {20, 10}, {10, 10}}));
  // With an island inside the box: the box ring, then the island joined
  // through the first point.
  Ring holed = big;
  for (auto p : Ring{{12, 12}, {14, 12}, {14, 14}, {12, 14}, {12, 12}, {0, 0}}) holed.push_back(p);
  ASSERT_EQ(dice_clip_polygon(piece(holed), box, out), kDiceClipped);
  EXPECT_EQ(ring_of(out), (Ring{{10, 10}, {10, 20}, {20, 20}, {20, 10}, {10, 10}, {12, 12}, {14, 12}, {14, 14},
                                {12, 14}, {12, 12}, {10, 10}}));
  // A square cut by the box's right side keeps its left part.
  ASSERT_EQ(dice_clip_polygon(piece({{15, 12}, {25, 12}, {25, 18}, {15, 18}, {15, 12}}), box, out), kDiceClipped);
  EXPECT_DOUBLE_EQ(std::fabs(area(ring_of(out))), 30);
  // A ring of fewer than four vertices is dropped.
  EXPECT_EQ(dice_clip_polygon(piece({{0, 0}, {30, 0}, {0, 0}, {0, 0}}), box, out), kDiceClipped);
  EXPECT_EQ(out.count, 0);
}

// Long rings (many edges) beside, within and around the box, and one piece
// cut to several boxes and then changed in place.
TEST(RectangleClip, RingsBesideWithinAroundTheBox) {
  const Ring outer = square(400, 0, 0, 100);
  auto with_island = [&](Ring island) {
    Ring r = outer;
    for (auto p : island) r.push_back(p);
    r.push_back(outer.front());
    return r;
  };
  struct Case {
    const char* what;
    Ring polygon;
    DiceBox box;
    double area;
  };
  const Case cases[] = {
      {"box inside, island beside it", with_island(square(200, 60, 60, 10)), {10, 10, 30, 30}, 400},
      {"island strictly inside the box", with_island(square(200, 15, 15, 5)), {10, 10, 30, 30}, 375},
      {"box inside the island", with_island(square(200, 5, 5, 35)), {10, 10, 30, 30}, 0},
      {"box across the right side", with_island(square(200, 60, 60, 10)), {90, 40, 110, 60}, 200},
      {"box across a corner, island touching it", with_island(square(200, 80, 80, 10)), {90, 90, 110, 110}, 100},
  };
  for (const Case& c : cases) {
    DicePolygon out;
    ASSERT_EQ(dice_clip_polygon(piece(c.polygon), c.box, out), kDiceClipped) << c.what;
    EXPECT_NEAR(std::fabs(area(ring_of(out))), c.area, 1e-3) << c.what;
  }
  // The same piece to two boxes, then moved in place: each answer is its own.
  DicePolygon p = piece(with_island(square(200, 15, 15, 5))), out;
  ASSERT_EQ(dice_clip_polygon(p, {10, 10, 30, 30}, out), kDiceClipped);
  ASSERT_EQ(dice_clip_polygon(p, {50, 50, 60, 60}, out), kDiceClipped);
  EXPECT_NEAR(std::fabs(area(ring_of(out))), 100, 1e-3);
  for (size_t i = 2 * outer.size(); i < p.points.size() - 2; i += 2) p.points[i] += 40;  // island to (55, 15)
  ASSERT_EQ(dice_clip_polygon(p, {50, 10, 70, 30}, out), kDiceClipped);
  EXPECT_NEAR(std::fabs(area(ring_of(out))), 375, 1e-3);
  ASSERT_EQ(dice_clip_polygon(p, {10, 10, 30, 30}, out), kDiceClipped);
  EXPECT_NEAR(std::fabs(area(ring_of(out))), 400, 1e-3);
}

TEST_F(PolyDice, WholeOrDiced) {
  const Ring sq = square(100, 10, 10, 40);  // 101 points
  EXPECT_EQ(fill(sq, 101), 0);
  ASSERT_EQ(panels().size(), 1u);
  EXPECT_EQ(panels()[0].size(), 102u);  // with the closing vertex
  panels().clear();
  EXPECT_EQ(fill(sq, 100), 0);
  ASSERT_GT(panels().size(), 1u);
  double total = 0;
  for (const Ring& p : panels()) {
    EXPECT_LE(p.size(), 101u);
    total += std::fabs(area(p));
  }
  EXPECT_NEAR(total, 1600, 1e-3);
  // A limit below 1 is 5000.
  for (int limit : {0, -1, 9000}) {
    panels().clear();
    EXPECT_EQ(fill(sq, limit), 0);
    EXPECT_EQ(panels().size(), 1u) << limit;
  }
}

// The panels go to the outlet the caller passes, with its context, and
// nowhere else; an outlet without a routine drops them.
TEST_F(PolyDice, PanelsGoToTheCallersOutlet) {
  std::vector<Ring> mine;
  const PolydicePanels out{[](void* context, const int& n, const float* x, const float* y) {
                             Ring r;
                             for (int i = 0; i < n; ++i) r.push_back({x[i], y[i]});
                             static_cast<std::vector<Ring>*>(context)->push_back(r);
                           },
                           &mine};
  const Ring sq = square(100, 10, 10, 40);
  int status = 0;
  polydice_begin(status);
  for (auto [x, y] : sq) polydice_point(float(x), float(y), status);
  polydice_end(50, status, out);
  EXPECT_EQ(status, 0);
  ASSERT_GT(mine.size(), 1u);
  double total = 0;
  for (const Ring& p : mine) total += std::fabs(area(p));
  EXPECT_NEAR(total, 1600, 1e-3);
  EXPECT_TRUE(panels().empty()) << "nothing reaches the device";
  // A trapezoid in micro-units is one panel of the outlet.
  mine.clear();
  const int32_t tx[] = {1000000, 3000000, 3000000, 1000000}, ty[] = {0, 0, 2000000, 1000000};
  EXPECT_EQ(polydice_trapezoid(4, tx, ty, out), 0);
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_NEAR(std::fabs(area(mine[0])), 3, 1e-5);
  polydice_end(50, status, PolydicePanels{});
  polydice_trapezoid(4, tx, ty, PolydicePanels{});
  EXPECT_EQ(mine.size(), 1u);
  EXPECT_TRUE(panels().empty());
}

TEST_F(PolyDice, LargeSquareCutHorizontallyUpperHalfFirst) {
  EXPECT_EQ(fill(square(10000, 10, 10, 40), 9000), 0);
  // Halves of just over 5000 points are halved again, the upper half of the
  // first horizontal cut (at 0.5012781 of the height) coming first.
  ASSERT_GE(panels().size(), 2u);
  const double cut = 10 - 40 * 0.0012781 + 0.5012781 * 40 * 1.0025562;
  double total = 0;
  for (auto [x, y] : panels()[0]) EXPECT_GE(y, cut - 1e-3);
  for (auto [x, y] : panels().back()) EXPECT_LE(y, cut + 1e-3);
  for (const Ring& p : panels()) {
    EXPECT_LE(p.size(), 5001u);
    total += std::fabs(area(p));
  }
  EXPECT_NEAR(total, 1600, 1e-2);
}

TEST_F(PolyDice, CloseAddsTheFirstPointOnce) {
  int status = 0;
  polydice_begin(status);
  polydice_close(status);
  EXPECT_EQ(polydice_store().count, 0);
  for (auto [x, y] : Ring{{1, 1}, {5, 1}, {5, 5}}) polydice_point(float(x), float(y), status);
  polydice_close(status);
  EXPECT_EQ(polydice_store().count, 4);
  polydice_close(status);
  EXPECT_EQ(polydice_store().count, 4);
  EXPECT_EQ(status, 0);
}

// Random concave polygons with islands against Shapely.
TEST(RectangleClip, MatchesShapely) {
  testsupport::TempDir dir("polydice");
  const std::string py = testsupport::python_with("shapely", dir.path());
  if (py.empty()) GTEST_SKIP() << "python3 with shapely not available";
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  std::ostringstream cases;
  cases.precision(17);
  for (int c = 0; c < 40; ++c) {
    // A star-shaped outer ring and two small square islands.
    Ring r;
    const int n = 8 + c % 20;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / n, rad = 20 + 25 * u(rng);
      r.push_back({50 + rad * std::cos(a), 50 + rad * std::sin(a)});
    }
    r.push_back(r.front());
    const std::pair<double, double> p0 = r.front();
    for (double cx : {44.0, 52.0}) {
      for (auto p : Ring{{cx, 45}, {cx + 4, 45}, {cx + 4, 49}, {cx, 49}, {cx, 45}}) r.push_back(p);
      r.push_back(p0);
    }
    const double x0 = 100 * u(rng) - 20, y0 = 100 * u(rng) - 20;
    const DiceBox box{x0, y0, x0 + 10 + 50 * u(rng), y0 + 10 + 50 * u(rng)};
    DicePolygon out;
    const DicePolygon in = piece(r);
    const int res = dice_clip_polygon(in, box, out);
    ASSERT_NE(res, kDiceFailed) << c;
    const Ring got = ring_of(res == kDiceInside ? in : out);
    cases << box.xmin << " " << box.ymin << " " << box.xmax << " " << box.ymax << "\n";
    for (const Ring* g : {static_cast<const Ring*>(&r), &got}) {
      cases << g->size();
      for (auto [x, y] : *g) cases << " " << float(x) << " " << float(y);
      cases << "\n";
    }
  }
  testsupport::write_file(dir / "cases.txt", cases.str());
  // Each stream is split into rings at its first point and combined by
  // the even-odd rule; the pieces hold single-precision points, so they
  // match to about 1e-7 of the area.
  testsupport::write_file(dir / "check.py", R"(
import sys
from shapely.geometry import Polygon, box
from shapely.ops import unary_union
try:
    from shapely import clip_by_rect
except ImportError:
    def clip_by_rect(g, x0, y0, x1, y1): return g.intersection(box(x0, y0, x1, y1))
def rings(vals):
    n = int(vals[0]); pts = [(float(vals[1+2*i]), float(vals[2+2*i])) for i in range(n)]
    if not pts: return Polygon()
    out, cur, p0 = [], [pts[0]], pts[0]
    for p in pts[1:]:
        if p == p0:
            if len(cur) >= 3: out.append(cur)
            cur = []
        else: cur.append(p)
    if len(cur) >= 3: out.append(cur)
    g = Polygon()
    for r in out: g = g.symmetric_difference(Polygon(r).buffer(0))
    return g
lines = open(sys.argv[1]).read().split("\n")
bad = 0
for i in range(0, len(lines) - 2, 3):
    b = [float(v) for v in lines[i].split()]
    src, got = rings(lines[i+1].split()), rings(lines[i+2].split())
    want = clip_by_rect(src, *b)
    d = want.symmetric_difference(got).area
    if d > 1e-6 * want.area + 1e-4:
        print("case", i // 3, "differs by", d, "of", want.area); bad += 1
sys.exit(1 if bad else 0)
)");
  const auto r = testsupport::run({py, (dir / "check.py").string(), (dir / "cases.txt").string()}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

namespace {
struct ClipCase {
  const char* name;
  std::vector<float> a, b;
  float value;
  int keepbelow;
  std::vector<float> want_a, want_b;
};
}  // namespace

TEST_F(PolyDice, PanelClippingAgainstOneLine) {
  const ClipCase cases[] = {
      {"inside", {0, 4, 4, 0, 0}, {0, 0, 4, 4, 0}, 10, 1, {0, 4, 4, 0, 0}, {0, 0, 4, 4, 0}},
      {"outside", {0, 4, 4, 0, 0}, {0, 0, 4, 4, 0}, -1, 1, {}, {}},
      {"halved", {0, 4, 4, 0, 0}, {0, 0, 4, 4, 0}, 2, 1, {0, 4, 4, 0, 0}, {0, 0, 2, 2, 0}},
      // The second crossing edge's ends differ by less than 1e-5: its outside
  // end instead of a point on the line.
      {"flat", {0, 4, 4, 0, 0}, {0, 0, 2.000004f, 1.999998f, 0}, 2, 1, {0, 4, 4, 4, 0, 0}, {0, 0, 2, 2.000004f, 1.999998f, 0}},
      // An island cut by the line closes on itself and returns to the first point.
      {"island",
       {0, 10, 10, 0, 0, 4, 6, 6, 4, 4, 0},
       {0, 0, 10, 10, 0, 4, 4, 8, 8, 4, 0},
       6, 1,
       {0, 10, 10, 0, 0, 4, 6, 6, 4, 4, 0},
       {0, 0, 6, 6, 0, 4, 4, 6, 6, 4, 0}},
  };
  for (const ClipCase& c : cases) {
    std::vector<float> a = c.a, b = c.b;
    a.resize(64), b.resize(64);
    int n = int(c.a.size());
    CLIPAN(n, a.data(), b.data(), c.value, c.keepbelow);
    a.resize(size_t(n)), b.resize(size_t(n));
    EXPECT_EQ(a, c.want_a) << c.name;
    EXPECT_EQ(b, c.want_b) << c.name;
  }
  // More than 5000 output points is refused with 310/3.
  std::vector<float> a(12000), b(12000);
  for (int i = 0; i < 6000; ++i) a[size_t(i)] = float(i), b[size_t(i)] = float(i % 2);
  int n = 6000;
  CLIPAN(n, a.data(), b.data(), 5, 1);
  EXPECT_EQ(IERRNM(1), 31003);
}

TEST_F(PolyDice, PanelCountsAndHatchErrors) {
  IglCmn& g = iglcmn();
  std::vector<float> x(5001), y(5001);
  for (int i = 0; i < 5001; ++i) {
    const double t = 2 * M_PI * i / 5001;
    x[size_t(i)] = float(50 + 20 * std::cos(t)), y[size_t(i)] = float(50 + 20 * std::sin(t));
  }
  vk_panel(5000, x.data(), y.data());
  EXPECT_EQ(IERRNM(1), 0);
  EXPECT_EQ(panels().size(), 1u);
  vk_panel(5001, x.data(), y.data());
  EXPECT_EQ(IERRNM(1), 701);
  EXPECT_EQ(panels().size(), 1u);
  // A pattern number out of range: a warning and the outline only.
  g.error_word = 0;
  g.fill_mode = 25;
  float sx[5] = {10, 20, 20, 10, 10}, sy[5] = {10, 10, 20, 20, 10};
  EMPANL(5, sx, sy, 50, x.data());
  EXPECT_EQ(IERRNM(1), 29321);
  EXPECT_EQ(g.error_fatal, 0);
  // 51 crossings of one line: 293/5, the dash pattern back as it was.
  g.fill_mode = 24;
  PATERN(24, 0, 5);
  DASHPT(3);
  std::vector<float> zx, zy;
  for (int i = 0; i <= 52; ++i) zx.push_back(float(i)), zy.push_back(i % 2 ? 12.f : 8.f);
  zx.push_back(52), zy.push_back(0), zx.push_back(0), zy.push_back(0), zx.push_back(0), zy.push_back(8);
  EMPANL(int(zx.size()), zx.data(), zy.data(), 50, x.data());
  EXPECT_EQ(IERRNM(1), 29305);
  EXPECT_EQ(g.dash_pattern[0], 3);
}

// The trapezoids of random concave polygons with islands (and crossings)
// cover exactly the even-odd polygon, as Shapely computes it.
TEST(PanelEngine, TrapezoidsMatchShapely) {
  testsupport::TempDir dir("trapezoids");
  const std::string py = testsupport::python_with("shapely", dir.path());
  if (py.empty()) GTEST_SKIP() << "python3 with shapely not available";
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0, 1);
  std::ostringstream cases;
  for (int c = 0; c < 20; ++c) {
    std::vector<Ring> rings(1);
    const int n = 6 + c % 15;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / n, rad = 20000 + 25000 * u(rng);
      rings[0].push_back({std::round(50000 + rad * std::cos(a)), std::round(50000 + rad * std::sin(a))});
    }
    // Two islands, the second one poking out of the first.
    rings.push_back({{44000, 45000}, {44000, 49000}, {48000, 49000}, {48000, 45000}});
    rings.push_back({{46000, 47000}, {52000, 47000}, {52000, 52000}, {46000, 52000}});
    ASSERT_EQ(decompose(rings), 0) << c;
    cases << rings.size() << " " << traps().size() << "\n";
    for (const std::vector<Ring>* set : {&rings, &traps()})
      for (const Ring& r : *set) {
        cases << r.size();
        for (auto [x, y] : r) cases << " " << x << " " << y;
        cases << "\n";
      }
  }
  testsupport::write_file(dir / "cases.txt", cases.str());
  testsupport::write_file(dir / "check.py", R"(
import sys
from shapely.geometry import Polygon
from shapely.ops import unary_union
def poly(line):
    v = line.split(); n = int(v[0])
    return Polygon([(float(v[1+2*i]), float(v[2+2*i])) for i in range(n)]).buffer(0)
lines = open(sys.argv[1]).read().split("\n"); at = 0; bad = 0; case = 0
while at < len(lines) and lines[at].strip():
    nr, nt = map(int, lines[at].split()); at += 1
    want = Polygon()
    for k in range(nr): want = want.symmetric_difference(poly(lines[at + k]))
    at += nr
    traps = [poly(lines[at + k]) for k in range(nt)]; at += nt
    got = unary_union(traps)
    overlap = sum(t.area for t in traps) - got.area
    d = want.symmetric_difference(got).area
    # Corners are whole units: slivers under a unit wide along the edges.
    if d > want.length or overlap > want.length:
        print("case", case, "differs by", d, "overlap", overlap, "of", want.area); bad += 1
    case += 1
sys.exit(1 if bad else 0)
)");
  const auto r = testsupport::run({py, (dir / "check.py").string(), (dir / "cases.txt").string()}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

// Trapezoid mode is fixed at the first polygon of a run, so it is shown in
// a run of its own with QORPOLYDICE set.
TEST_F(PolyDice, TrapezoidModeInARunOfItsOwn) {
  if (std::getenv("QORPOLYDICE") != nullptr) GTEST_SKIP() << "the child run";
  testsupport::TempDir dir("dicemode");
  const auto r = testsupport::run({"/proc/self/exe", "--gtest_filter=PolyDice.TrapezoidModeChild"}, dir.path(),
                                  {"QORPOLYDICE=NO"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

TEST_F(PolyDice, TrapezoidModeChild) {
  if (std::getenv("QORPOLYDICE") == nullptr) GTEST_SKIP() << "run by TrapezoidModeInARunOfItsOwn";
  // Whatever its value, the variable selects trapezoids; clearing it later
  // changes nothing.
  EXPECT_EQ(fill(square(400, 10, 10, 40), 100), 0);
  ::unsetenv("QORPOLYDICE");
  EXPECT_EQ(fill(square(400, 10, 10, 40), 100), 0);
  ASSERT_FALSE(panels().empty());
  double total = 0;
  for (const Ring& p : panels()) {
    EXPECT_EQ(p.size(), 5u);  // four corners and the closing vertex
    total += std::fabs(area(p));
  }
  EXPECT_NEAR(total, 2 * 1600, 1e-2);
  // Coordinates beyond what 32-bit micro-units hold are refused.
  panels().clear();
  EXPECT_EQ(fill(square(400, 3000, 10, 4), 100), 3);
  EXPECT_TRUE(panels().empty());
}
