// The marker recorder and the marker-fill geometry: recorded marker
// drawings tested against and replayed clipped to a shaded polygon.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

#include "graphics/igl.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "symbols/fill_device.h"
#include "graphics/marker_fill.h"
#include "graphics/marker_recorder.h"
#include "vkbase/stores.h"

namespace {
using Ring = std::vector<std::pair<double, double>>;

// What a filling device received: panels vertex by vertex, and pen paths
// (a move starts one, draws extend it).
struct Drawn {
  std::vector<Ring> panels, paths;
};
Drawn& drawn() {
  static Drawn d;
  return d;
}
void on_graphics(const int& op, const int& kind, void* data) {
  if (op != 1 && op != 2 && op != 10 && op != 45) return;
  float xy[2];
  std::memcpy(xy, data, sizeof xy);
  Drawn& d = drawn();
  if (op == 10) {
    if (kind != 2 && kind != 3) d.panels.push_back({});
    d.panels.back().push_back({xy[0], xy[1]});
  } else if (op == 45) {
    // A dot primitive: its outline as a panel.
    float dot[3];
    std::memcpy(dot, data, sizeof dot);
    d.panels.push_back({});
    for (int i = 0; i < 36; ++i)
      d.panels.back().push_back({dot[0] + dot[2] / 2 * std::cos(i * M_PI / 18), dot[1] + dot[2] / 2 * std::sin(i * M_PI / 18)});
  } else if (op == 1) {
    d.paths.push_back({{xy[0], xy[1]}});
  } else if (op == 2) {
    if (d.paths.empty()) d.paths.push_back({});
    d.paths.back().push_back({xy[0], xy[1]});
  }
}
// The pen paths that drew something.
std::vector<Ring> strokes() {
  std::vector<Ring> out;
  for (const Ring& p : drawn().paths)
    if (p.size() >= 2) out.push_back(p);
  return out;
}

// A shade polygon as one point stream of rings joined through its first
// point, with its ring store.
struct Shade {
  std::vector<float> x, y;
  int store = 0, nring = 0;
  explicit Shade(const std::vector<Ring>& rings) {
    int status = 0;
    MEMCRE(store, 2, status);
    for (const Ring& r : rings) {
      const int first = int(x.size());
      for (auto [px, py] : r) x.push_back(float(px)), y.push_back(float(py));
      const int32_t rec[2] = {first, int32_t(x.size()) - 1};
      MEMPUT(store, ++nring, rec, status);
      if (nring > 1) x.push_back(x[0]), y.push_back(y[0]);
    }
  }
  ~Shade() { MEMDEL(store); }
  Shade(const Shade&) = delete;
  Shade& operator=(const Shade&) = delete;
  int n() const { return int(x.size()); }
};

// A closed ring of n points on a circle (clockwise unless ccw), radii
// drawn from `radius` when it is given.
Ring star(double cx, double cy, double r, int n, bool ccw, std::mt19937* rng = nullptr, double spread = 0) {
  std::uniform_real_distribution<double> u(1 - spread, 1 + spread);
  Ring ring;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n * (ccw ? 1 : -1), rad = rng ? r * u(*rng) : r;
    ring.push_back({cx + rad * std::cos(a), cy + rad * std::sin(a)});
  }
  ring.push_back(ring.front());
  return ring;
}
Ring rect(double x0, double y0, double x1, double y1) {  // clockwise
  return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}
Ring reversed(Ring r) { return Ring(r.rbegin(), r.rend()); }

XYList list_of(const std::vector<Ring>& rings) {
  XYList l{};
  for (size_t k = 0; k < rings.size(); ++k) {
    for (auto [x, y] : rings[k]) XY_Insert(l, float(x), float(y));
    if (k > 0) XY_Insert(l, float(rings[0][0].first), float(rings[0][0].second));
  }
  return l;
}
std::vector<float> interleaved(const std::vector<Ring>& rings) {
  const XYList l = list_of(rings);
  std::vector<float> xy;
  for (int i = 0; i < l.n; ++i) xy.push_back(l.x[i]), xy.push_back(l.y[i]);
  return xy;
}

// Area of what the panels cover by the even-odd rule, sampled on a fine
// grid over [lo, hi] squared.
double inked(const std::vector<Ring>& panels, double lo, double hi) {
  const int steps = 200;
  const double d = (hi - lo) / steps;
  long count = 0;
  for (int i = 0; i < steps; ++i)
    for (int j = 0; j < steps; ++j) {
      const double px = lo + (i + 0.5) * d, py = lo + (j + 0.5) * d;
      int in = 0;
      for (const Ring& r : panels)
        for (size_t k = 0; k < r.size(); ++k) {
          auto [x1, y1] = r[k];
          auto [x2, y2] = r[(k + 1) % r.size()];
          if ((y1 > py) != (y2 > py) && x1 + (py - y1) * (x2 - x1) / (y2 - y1) > px) in ^= 1;
        }
      count += in;
    }
  return count * d * d;
}

class MarkerFill : public ::testing::Test {
 protected:
  void SetUp() override {
    open_fill_device(on_graphics);
    iglcmn().dev_dots = iglcmn().dev_clips = 1;
    drawn() = {};
    mrkrec_reset(0.0, 0.0);
  }
  void TearDown() override {
    mrkrec_clear();
    close_fill_device();
  }
  // Clip an outline to a shade polygon; the panels drawn are in drawn().
  int clip(const std::vector<Ring>& marker, const Shade& s) {
    drawn() = {};
    const XYList m = list_of(marker);
    return mfill_clip_polygon(m, s.n(), s.x.data(), s.y.data(), s.store, s.nring);
  }
};
}  // namespace

TEST(MarkerFillGeometry, PointLists) {
  // A square with a square hole joined through its first point.
  XYList l = list_of({rect(0, 0, 10, 10), reversed(rect(4, 4, 6, 6))});
  EXPECT_EQ(l.n, 11);
  const struct {
    float x, y;
    int want;
  } cases[] = {{1, 1, 1}, {5, 5, 0}, {11, 5, 0}, {3, 5, 1}, {1, 4, 1}, {5, 10, 0}};
  for (const auto& c : cases) EXPECT_EQ(XY_PtInside(l, c.x, c.y), c.want) << c.x << " " << c.y;
  // A ray through a vertex shared by two edges counts once.
  const float up[4] = {0, 0, 1, 1}, down[4] = {1, 1, 2, 0}, at[2] = {-1, 1}, mid[2] = {-1, 0.5f};
  EXPECT_EQ(EDGE_RayIntersects(up, at) + EDGE_RayIntersects(down, at), 0);
  EXPECT_EQ(EDGE_RayIntersects(up, mid) + EDGE_RayIntersects(down, mid), 2);
  // Clockwise area is negative; reversed it is positive; a full list refuses.
  XYList sq = list_of({rect(0, 0, 2, 3)});
  EXPECT_DOUBLE_EQ(XY_Area(sq), -6.0);
  XY_Reverse(sq);
  EXPECT_DOUBLE_EQ(XY_Area(sq), 6.0);
  XY_Translate(sq, 1, 2);
  XYList copy{};
  XY_Copy(sq, copy);
  EXPECT_EQ(copy.n, 5);
  EXPECT_FLOAT_EQ(copy.x[0], 1);
  EXPECT_FLOAT_EQ(copy.y[0], 2);
  XY_Init(copy);
  for (int i = 0; i < XY_MAXPTS; ++i) ASSERT_EQ(XY_Insert(copy, 0, 0), 0);
  EXPECT_EQ(XY_Insert(copy, 1, 1), -1);
  EXPECT_EQ(copy.n, XY_MAXPTS);
}

TEST(MarkerFillGeometry, SegmentCrossings) {
  const struct {
    const char* name;
    float a[4], b[4];
    int want;
  } cases[] = {
      {"plain crossing", {0, 0, 2, 2}, {0, 2, 2, 0}, 1},
      {"at the start of a", {1, 1, 3, 1}, {1, 0, 1, 2}, 0},
      {"at the end of a", {-1, 1, 1, 1}, {1, 0, 1, 2}, 1},
      {"at the start of b", {0, 0, 0, 2}, {0, 1, 2, 1}, 0},
      {"at the end of b", {0, 0, 0, 2}, {-2, 1, 0, 1}, 1},
      {"parallel", {0, 0, 2, 0}, {0, 1, 2, 1}, 0},
      {"collinear overlap", {0, 0, 2, 0}, {1, 0, 3, 0}, 0},
      {"apart", {0, 0, 1, 1}, {3, 0, 2, 1}, 0},
  };
  for (const auto& c : cases) {
    float p[2] = {}, t = -1, u = -1;
    EXPECT_EQ(mfill_cross(c.a, c.b, p, t, u), c.want) << c.name;
  }
  float p[2], t, u;
  const float a[4] = {0, 0, 4, 0}, b[4] = {1, -1, 1, 3};
  ASSERT_EQ(mfill_cross(a, b, p, t, u), 1);
  EXPECT_FLOAT_EQ(p[0], 1);
  EXPECT_FLOAT_EQ(p[1], 0);
  EXPECT_FLOAT_EQ(t, 0.25f);
  EXPECT_FLOAT_EQ(u, 0.25f);
}

TEST(MarkerFillGeometry, CrossingListKeepsOrderAndCapacity) {
  MfillList list;
  mfill_list_init(list);
  const std::pair<int, float> in[] = {{2, 0.5f}, {0, 0.0f}, {2, 0.25f}, {1, 0.0f}, {2, 0.5f}};
  for (size_t k = 0; k < std::size(in); ++k) {
    MfillEntry e;
    e.key = in[k].first, e.param = in[k].second, e.x = float(k);
    mfill_list_insert(list, e);
  }
  std::string order;
  int k = list.head;
  do order += std::to_string(int(list.entries[k].x)) + " ", k = mfill_list_succ(list, k);
  while (k != list.head);
  EXPECT_EQ(order, "1 3 2 0 4 ") << "ascending, an equal entry after the earlier one, the head after the last";
  for (int i = 0; i < kMfillEntries + 10; ++i) mfill_list_insert(list, MfillEntry{});
  EXPECT_EQ(list.count, kMfillEntries);
}

TEST_F(MarkerFill, RecorderBoxOrientationAndTest) {
  const int32_t red[3] = {1, 2, 3};
  mrkrec_dot(2.0f, red);
  float box[4];
  mrkrec_box(box);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(box[i], (i < 2 ? -1.0 : 2.0), 1e-4) << i;

  // Both windings are stored clockwise; an open outline is closed.
  const Ring open = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  mrkrec_reset(0.5, 0.5);
  for (const Ring& r : {open, reversed(open)}) {
    const std::vector<float> xy = interleaved({r});
    mrkrec_polygon(int(r.size()), xy.data());
  }
  ASSERT_EQ(mrkrec_count(), 2);
  for (int k = 0; k < 2; ++k) {
    std::istringstream in(mrkrec_describe(k));
    std::string kind;
    int n = 0;
    in >> kind >> n;
    XYList l{};
    for (float x, y; in >> x >> y;) XY_Insert(l, x, y);
    EXPECT_EQ(kind, "polygon");
    EXPECT_EQ(n, 5);
    EXPECT_FLOAT_EQ(l.x[0], l.x[4]);
    EXPECT_LT(XY_Area(l), 0) << k;
  }
  mrkrec_box(box);
  EXPECT_FLOAT_EQ(box[0], -0.5f);
  EXPECT_FLOAT_EQ(box[2], 1.0f);

  // Clear of a large polygon and inside, clear and outside, and touching.
  const Shade big({rect(10, 10, 90, 90)});
  const struct {
    float xp, yp;
    int want;
  } cases[] = {{50, 50, 1}, {5, 50, -1}, {10.2f, 50, 0}, {95, 95, -1}, {89.9f, 20, 0}};
  for (const auto& c : cases) {
    int r = 9;
    mrkrec_test(big.n(), big.x.data(), big.y.data(), c.xp, c.yp, r);
    EXPECT_EQ(r, c.want) << c.xp << " " << c.yp;
  }
  // Items beyond 500 are dropped; a second reset releases what was there.
  for (int i = 0; i < 600; ++i) mrkrec_put8(i);
  EXPECT_EQ(mrkrec_count(), 500);
  mrkrec_reset(0.0, 0.0);
  EXPECT_EQ(mrkrec_count(), 0);
}

TEST_F(MarkerFill, ReplayDrawsTheAttributesAndKeepsRealPenWidths) {
  const int32_t blue[3] = {7, 8, 9};
  mrkrec_put7(0.3f);
  mrkrec_put6(0.2f);
  mrkrec_put8(2);
  mrkrec_put9(1);
  mrkrec_line_colour(blue);
  mrkrec_fill_pattern(5);
  const Shade s({rect(10, 10, 90, 90)});
  int status = 9;
  mrkrec_replay(s.n(), s.x.data(), s.y.data(), 50, 50, s.store, s.nring, status);
  EXPECT_EQ(status, 0);
  EXPECT_FLOAT_EQ(VALOF(116), 0.3f) << "a pen width below one unit is kept";
  EXPECT_FLOAT_EQ(VALOF(117), 0.2f);
  const IglCmn& g = iglcmn();
  EXPECT_EQ(g.fill_mode, 5);
  EXPECT_EQ(g.line_colour[0], 7);
}

TEST_F(MarkerFill, PolylinesAreCutAtTheBoundary) {
  // A line from outside to inside: drawn from the boundary on.
  const Shade s({rect(10, 10, 90, 90)});
  const std::vector<float> line = {-1, 2, 2, 2, 4, 2, 6, 2};
  mrkrec_line(4, line.data());
  int status = 0;
  mrkrec_replay(s.n(), s.x.data(), s.y.data(), 7, 40, s.store, s.nring, status);
  ASSERT_EQ(strokes().size(), 1u);
  EXPECT_NEAR(strokes()[0].front().first, 10, 1e-4);
  EXPECT_NEAR(strokes()[0].back().first, 13, 1e-4);
  // Crossing twice, starting outside: the middle piece alone.
  drawn() = {};
  const std::vector<float> across = {-45, 0, 0, 0, 45, 0};
  mrkrec_reset(0.0, 0.0);
  mrkrec_line(3, across.data());
  mrkrec_replay(s.n(), s.x.data(), s.y.data(), 50, 50, s.store, s.nring, status);
  ASSERT_EQ(strokes().size(), 1u);
  EXPECT_NEAR(strokes()[0].front().first, 10, 1e-4);
  EXPECT_NEAR(strokes()[0].back().first, 90, 1e-4);
}

TEST_F(MarkerFill, OutlinesAgainstEdgesIslandsAndHoles) {
  const Ring outer = rect(10, 10, 90, 90);
  const Ring island = reversed(rect(40, 40, 60, 60));
  const Shade plain({outer}), holed({outer, island});
  const struct {
    const char* name;
    const Shade& shade;
    std::vector<Ring> marker;
    int result;
    double area;
  } cases[] = {
      {"half over a straight edge", plain, {rect(5, 30, 15, 40)}, 1, 50},
      {"straddling an island's edge", holed, {rect(35, 45, 45, 55)}, 1, 50},
      {"an island wholly inside a marker over the outer ring", holed, {rect(30, 5, 70, 70)}, 1, 40 * 60 - 400},
      {"wholly containing the polygon and its island", holed, {rect(0, 0, 100, 100)}, 1, 6400 - 400},
      {"inside, clear of everything", holed, {rect(20, 20, 30, 30)}, 0, 0},
      {"a marker with a hole over the outer ring", plain,
       {rect(0, 20, 30, 50), reversed(rect(5, 25, 25, 45))}, 1, 20 * 30 - 15 * 20},
      {"a marker hole over the island", holed, {rect(30, 30, 70, 70), reversed(rect(35, 35, 50, 50))}, 1,
       1600 - (225 + 400 - 100)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clip(c.marker, c.shade), c.result) << c.name;
    EXPECT_NEAR(inked(drawn().panels, 0, 100), c.area, 0.02 * c.area + 1) << c.name;
  }
}

TEST_F(MarkerFill, PinchedOutlines) {
  const Shade s({rect(10, 10, 90, 90)});
  // A figure-eight pinched at (20, 20), over the polygon's lower left corner.
  // The lower lobe crosses the polygon's corner, the upper one lies inside.
  const std::vector<Ring> eight = {{{12, 12}, {12, 20}, {20, 20}, {20, 28}, {28, 28}, {28, 20}, {20, 20},
                                    {20, 5}, {5, 5}, {5, 12}, {12, 12}}};
  EXPECT_EQ(clip(eight, s), 1);
  EXPECT_NEAR(inked(drawn().panels, 0, 100), 84 + 64, 3);
  // A first loop touched by a second pinch, then a hole: refused.
  const std::vector<Ring> bad = {{{0, 0}, {0, 10}, {5, 10}, {5, 15}, {8, 15}, {8, 10}, {5, 10}, {10, 10},
                                  {10, 0}, {0, 0}, {2, 2}, {3, 2}, {3, 3}, {2, 3}, {2, 2}, {0, 0}}};
  XYList m{};
  for (auto [x, y] : bad[0]) XY_Insert(m, float(x + 5), float(y + 5));
  Capture messages;
  EXPECT_EQ(mfill_clip_polygon(m, s.n(), s.x.data(), s.y.data(), s.store, s.nring), -1);
  EXPECT_TRUE(messages.has("marker contains self-crossing loops, try a larger marker size.")) << messages.all();
}

TEST_F(MarkerFill, TooManyCrossingsLeaveTheOutlineOut) {
  // A comb of 60 teeth crossed by a long marker: 120 crossings.
  Ring comb = {{10, 10}, {10, 50}};
  for (int k = 0; k < 60; ++k) comb.push_back({11 + k, 50}), comb.push_back({11.5 + k, 30}), comb.push_back({12 + k, 50});
  comb.push_back({80, 50}), comb.push_back({80, 10}), comb.push_back({10, 10});
  const Shade s({comb});
  EXPECT_EQ(clip({rect(5, 40, 85, 45)}, s), 1);
  EXPECT_TRUE(drawn().panels.empty());
}

// Random concave polygons with islands, and markers (star-shaped, some with
// a hole, figure-eights and dots) placed over their boundary through the recorder: the
// replayed panels equal the marker's intersection with the polygon.
TEST_F(MarkerFill, ReplayedOutlinesMatchShapely) {
  testsupport::TempDir dir("mfill");
  const std::string py = testsupport::python_with("shapely", dir.path());
  if (py.empty()) GTEST_SKIP() << "python3 with shapely not available";
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0, 1);
  std::ostringstream cases;
  cases.precision(9);
  auto put = [&](const std::vector<Ring>& rings) {
    cases << rings.size();
    for (const Ring& r : rings) {
      cases << " " << r.size();
      for (auto [x, y] : r) cases << " " << float(x) << " " << float(y);
    }
    cases << "\n";
  };
  int replays = 0;
  for (int c = 0; c < 16; ++c) {
    const std::vector<Ring> rings = {star(50, 50, 35, 12 + c, false, &rng, 0.3),
                                     star(42, 50, 4, 7, true, &rng, 0.4), star(58, 52, 4, 9, true, &rng, 0.4)};
    const Shade s(rings);
    mrkrec_reset(0.0, 0.0);
    const int32_t colour[3] = {1, 0, 0};
    const int kind = c % 4;
    std::vector<Ring> marker;
    std::vector<float> recorded;
    if (kind == 3) {
      // A figure-eight: two clockwise lobes pinched at the anchor, recorded
      // from a point of the left lobe.
      auto at = [&](double deg, double r) {
        const double a = deg * M_PI / 180 + c;
        return std::pair{r * std::cos(a), r * std::sin(a)};
      };
      Ring left{{0, 0}}, right{{0, 0}};
      for (double d : {260, 220, 180, 140, 100}) left.push_back(at(d, 3.5));
      for (double d : {80, 40, 0, -40, -80}) right.push_back(at(d, 2.5));
      left.push_back({0, 0}), right.push_back({0, 0});
      marker = {left, right};
      Ring stream(left.begin() + 3, left.end());
      stream.insert(stream.end(), right.begin() + 1, right.end());
      stream.insert(stream.end(), left.begin() + 1, left.begin() + 4);
      recorded = interleaved({stream});
    } else if (kind == 0) {
      marker = {star(0, 0, 3, 9, u(rng) < 0.5, &rng, 0.5)};
    } else if (kind == 1) {
      marker = {star(0, 0, 4, 10, false, &rng, 0.2), star(0.3, 0, 1.5, 6, true)};
    } else {
      mrkrec_dot(5.0f, colour);
    }
    if (!marker.empty()) {
      const std::vector<float> xy = recorded.empty() ? interleaved(marker) : recorded;
      mrkrec_polygon(int(xy.size() / 2), xy.data());
    }
    for (int k = 0; k < 40; ++k) {
      const double a = 2 * M_PI * u(rng), rad = k % 4 == 0 ? 2 + 10 * u(rng) : 20 + 25 * u(rng);
      const float xp = float(50 + rad * std::cos(a)), yp = float(50 + rad * std::sin(a));
      int r = 9, status = 9;
      mrkrec_test(s.n(), s.x.data(), s.y.data(), xp, yp, r);
      if (r != 0) continue;
      drawn() = {};
      mrkrec_replay(s.n(), s.x.data(), s.y.data(), xp, yp, s.store, s.nring, status);
      ASSERT_EQ(status, 0) << c << " " << k;
      ++replays;
      put(rings);
      std::vector<Ring> placed = marker;
      if (kind == 2) placed = {star(0, 0, 2.5, 36, false)};
      for (Ring& m : placed)
        for (auto& [x, y] : m) x += xp, y += yp;
      put(placed);
      put(drawn().panels);
    }
  }
  ASSERT_GT(replays, 50);
  testsupport::write_file(dir / "cases.txt", cases.str());
  // Rings are combined by the even-odd rule (panels may hold holes joined
  // through their first point, so they are split there first). Dots are
  // recorded with sines to four decimals: their tolerance is wider.
  testsupport::write_file(dir / "check.py", R"(
import sys
from shapely.geometry import Polygon
def split(pts):
    out, cur, p0 = [], [pts[0]], pts[0]
    for p in pts[1:]:
        if p == p0:
            if len(cur) >= 3: out.append(cur)
            cur = []
        else: cur.append(p)
    if len(cur) >= 3: out.append(cur)
    return out
def region(line, joined):
    v = line.split(); n = int(v[0]); k = 1; g = Polygon()
    for _ in range(n):
        m = int(v[k]); pts = [(float(v[k+1+2*i]), float(v[k+2+2*i])) for i in range(m)]; k += 1 + 2*m
        for r in (split(pts) if joined else [pts]):
            g = g.symmetric_difference(Polygon(r).buffer(0))
    return g
lines = open(sys.argv[1]).read().split("\n")
bad = 0
for i in range(0, len(lines) - 2, 3):
    shade, marker, got = region(lines[i], False), region(lines[i+1], False), region(lines[i+2], True)
    want = shade.intersection(marker)
    d = want.symmetric_difference(got).area
    if d > 2e-3 * marker.area + 1e-6:
        print("case", i // 3, "differs by", d, "of", want.area, "got", got.area); bad += 1
print(len(lines) // 3, "replays,", bad, "differ")
sys.exit(1 if bad else 0)
)");
  const auto r = testsupport::run({py, (dir / "check.py").string(), (dir / "cases.txt").string()}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}
