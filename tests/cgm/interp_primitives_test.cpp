// CGM interpreter primitives: the polygon decomposition checked against
// the even-odd rule, and lines, polygons, conics and cell arrays of binary
// metafiles as a recording device receives them.
#include <algorithm>
#include <cmath>

#include "interp_read_util.h"

using namespace cgxtest;

namespace {

using Piece = std::vector<float>;

std::vector<Piece> decompose(const std::vector<float>& pts, const std::vector<int>& flags, int limit = 1024) {
  std::vector<Piece> out;
  int st = cgx_decompose(static_cast<int>(flags.size()), pts.data(), flags.data(), limit,
                         [&](int n, const float* p, int&) { out.emplace_back(p, p + 2 * n); });
  EXPECT_EQ(st, 0);
  return out;
}

// Even-odd inside test of a closed point list (last point = first).
bool inside(const float* p, size_t n, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    double xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

// Rings of a polygon set as separate closed lists.
std::vector<Piece> rings(const std::vector<float>& pts, const std::vector<int>& flags) {
  std::vector<Piece> out(1);
  for (size_t k = 0; k < flags.size(); ++k) {
    out.back().insert(out.back().end(), {pts[2 * k], pts[2 * k + 1]});
    if (flags[k] > 1 || k + 1 == flags.size()) {
      out.back().insert(out.back().end(), {out.back()[0], out.back()[1]});
      if (k + 1 < flags.size()) out.emplace_back();
    }
  }
  return out;
}

// On a grid of off-edge samples every point is covered by exactly as many
// pieces as the even-odd rule of the rings says (0 or 1).
void expect_even_odd_cover(const std::vector<float>& pts, const std::vector<int>& flags) {
  auto pieces = decompose(pts, flags);
  auto rs = rings(pts, flags);
  for (double y = 0.137; y < 10; y += 0.25)
    for (double x = 0.113; x < 10; x += 0.25) {
      int want = 0, got = 0;
      for (const Piece& r : rs) want ^= inside(r.data(), r.size() / 2, x, y) ? 1 : 0;
      for (const Piece& p : pieces) got += inside(p.data(), p.size() / 2, x, y) ? 1 : 0;
      ASSERT_EQ(got, want) << "at " << x << ", " << y;
    }
}

// Binary parameters: 16-bit integers (VDC, indexes, enumerations).
std::string ints(std::initializer_list<int> v) {
  std::string s;
  for (int x : v) s += Bin::u16(x);
  return s;
}

// What the device was given beyond the Session's record: fills and the
// line colour of each polyline.
struct Drawn {
  std::vector<Piece> fills;
  std::vector<int> line_colours;
};
Drawn* drawn = nullptr;

// A session whose device fills (all interior styles unless `hollow_ok` is
// false) and records the fills beside the polylines.
struct Drawing {
  Drawn d;
  Session s;
  int status = 0;
  // The device clears the view surface itself unless `paint` asks the
  // interpreter to paint the background.
  explicit Drawing(const std::string& body, bool fills_hollow = true, bool paint = false, int device_colours = 0)
      : s(Bin().begin().picture("p", body).end(), 0, device_colours) {
    drawn = &d;
    CgxContext& cx = *s.cx;
    if (!paint)
      cx.table[19] = reinterpret_cast<CgxSlot>(
          +[](void*, int, int, const float*, const float*, int, int, int&) { return 0; });
    cx.table[23] = reinterpret_cast<CgxSlot>(
        +[](void*, const CgxEdgeAttr*, const CgxFillAttr*, int n, const float* p, int&) {
          drawn->fills.emplace_back(p, p + 2 * n);
          return 0;
        });
    cx.table[25] = reinterpret_cast<CgxSlot>(+[](void* dev, const CgxLineAttr* l, int n, const float* p, int&) {
      recorder(dev).polylines.emplace_back(p, p + 2 * n);
      drawn->line_colours.push_back(l->colour_index);
      return 0;
    });
    for (int& f : cx.interior.flags) f = 1;
    cx.interior.flags[0] = fills_hollow ? 1 : 0;
    status = s.interpret({1});
    drawn = nullptr;
  }
  const std::vector<std::vector<float>>& lines() const { return s.rec.polylines; }
};

float span(const Piece& p, int axis) {
  float lo = 1e30f, hi = -1e30f;
  for (size_t k = static_cast<size_t>(axis); k < p.size(); k += 2) lo = std::min(lo, p[k]), hi = std::max(hi, p[k]);
  return hi - lo;
}

}  // namespace

TEST(CgmPolygonDecomposition, PiecesFollowTheEvenOddRule) {
  // A square: one polygon of its four corners and the closing point.
  auto sq = decompose({0, 0, 4, 0, 4, 4, 0, 4}, {1, 1, 1, 1});
  ASSERT_EQ(sq.size(), 1u);
  EXPECT_EQ(sq[0].size(), 10u);
  // A triangle on a horizontal base: apex, left, right, apex.
  auto tri = decompose({0, 0, 4, 0, 2, 3}, {1, 1, 1});
  ASSERT_EQ(tri.size(), 1u);
  EXPECT_EQ(tri[0], (Piece{2, 3, 0, 0, 4, 0, 2, 3}));
  struct Case {
    const char* name;
    std::vector<float> pts;
    std::vector<int> flags;
  } cases[] = {
      {"square with a hole", {1, 1, 9, 1, 9, 9, 1, 9, 3, 3, 7, 3, 7, 7, 3, 7}, {1, 1, 1, 3, 1, 1, 1, 1}},
      {"overlapping squares", {1, 1, 6, 1, 6, 6, 1, 6, 4, 4, 9, 4, 9, 9, 4, 9}, {1, 1, 1, 3, 1, 1, 1, 1}},
      {"bow-tie", {1, 1, 9, 9, 9, 1, 1, 9}, {1, 1, 1, 1}},
      {"star", {5, 9.5f, 7.5f, 1, 0.5f, 6.5f, 9.5f, 6.5f, 2.5f, 1}, {1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_even_odd_cover(c.pts, c.flags);
  }
  // The bow-tie is split where it crosses: two lobes meeting at (5, 5).
  auto lobes = decompose(cases[2].pts, cases[2].flags);
  ASSERT_EQ(lobes.size(), 2u);
  for (const Piece& p : lobes) {
    bool meets = false;
    for (size_t k = 0; k < p.size(); k += 2) meets = meets || (std::fabs(p[k] - 5) < 1e-4 && std::fabs(p[k + 1] - 5) < 1e-4);
    EXPECT_TRUE(meets);
  }
}

// An independent geometry library finds the pieces disjoint, their union
// the even-odd area of the rings.
TEST(CgmPolygonDecomposition, ShapelyFindsDisjointPiecesCoveringTheEvenOddArea) {
  testsupport::TempDir dir("cgxgeos");
  const std::string python = testsupport::python_with("shapely", dir.path());
  if (python.empty()) GTEST_SKIP() << "no python3 with shapely (python3-shapely)";
  const std::vector<std::pair<std::vector<float>, std::vector<int>>> sets = {
      {{1, 1, 9, 1, 9, 9, 1, 9, 3, 3, 7, 3, 7, 7, 3, 7}, {1, 1, 1, 3, 1, 1, 1, 1}},
      {{1, 1, 6, 1, 6, 6, 1, 6, 4, 4, 9, 4, 9, 9, 4, 9}, {1, 1, 1, 3, 1, 1, 1, 1}},
      {{1, 1, 9, 9, 9, 1, 1, 9}, {1, 1, 1, 1}},
      {{5, 9.5f, 7.5f, 1, 0.5f, 6.5f, 9.5f, 6.5f, 2.5f, 1}, {1, 1, 1, 1, 1}},
      {{0, 0, 10, 2, 3, 10, 2, 3, 4, 4, 6, 4, 5, 6}, {1, 1, 1, 3, 1, 1, 1}},
  };
  std::string in;
  auto line = [&](const char* tag, const std::vector<float>& v) {
    in += tag;
    for (float x : v) in += " " + std::to_string(x);
    in += "\n";
  };
  for (const auto& [pts, flags] : sets) {
    in += "case\n";
    for (const Piece& r : rings(pts, flags)) line("ring", r);
    for (const Piece& p : decompose(pts, flags)) line("piece", p);
  }
  testsupport::write_file(dir / "sets.txt", in);
  testsupport::write_file(dir / "check.py", R"(
import sys
from shapely.geometry import Polygon, LineString
from shapely.ops import unary_union, polygonize
def pairs(v): return list(zip(v[0::2], v[1::2]))
cases = []
for l in open(sys.argv[1]):
    w = l.split()
    if w[0] == 'case': cases.append(([], []))
    else: cases[-1][0 if w[0] == 'ring' else 1].append(pairs([float(x) for x in w[1:]]))
for n, (rings, pieces) in enumerate(cases):
    faces = polygonize(unary_union([LineString(r) for r in rings]))
    inside = [f for f in faces
              if sum(Polygon(r).contains(f.representative_point()) for r in rings) % 2 == 1]
    target = unary_union(inside)
    polys = [Polygon(p) for p in pieces]
    for i in range(len(polys)):
        # pieces may pinch to a point where two edges cross, never overlap themselves
        if abs(polys[i].area - polys[i].buffer(0).area) > 1e-6: print(n, 'self-overlapping piece', i)
        for j in range(i):
            if polys[i].intersection(polys[j]).area > 1e-6: print(n, 'pieces overlap', j, i)
    if unary_union(polys).symmetric_difference(target).area > 1e-4: print(n, 'union differs from the even-odd area')
)");
  auto r = testsupport::run({python, "check.py", "sets.txt"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(CgmPolygonDecomposition, LongStripsArePiecedWithinTheLimit) {
  // A zigzag left side makes 600 beams of one trapezoid each.
  std::vector<float> pts = {100, 0, 100, 600};
  for (int k = 600; k >= 0; --k) pts.insert(pts.end(), {static_cast<float>(k % 2), static_cast<float>(k)});
  std::vector<int> flags(pts.size() / 2, 1);
  auto pieces = decompose(pts, flags);
  ASSERT_GT(pieces.size(), 1u);
  for (const Piece& p : pieces) {
    EXPECT_LE(p.size() / 2, 1025u);
    EXPECT_EQ(p[0], p[p.size() - 2]);
    EXPECT_EQ(p[1], p[p.size() - 1]);
  }
}

TEST(CgmPrimitives, PolylinesStreamAndJoin) {
  // 300000 points: three polylines that share their joining points.
  std::vector<std::string> parts;
  std::string data;
  for (int k = 0; k < 300000; ++k) data += ints({k % 30000, (k / 30000) * 1000});
  for (size_t at = 0; at < data.size(); at += 32000) parts.push_back(data.substr(at, 32000));
  Bin big;
  big.parts(4, 1, parts);
  Drawing d(big.b);
  EXPECT_EQ(d.status, 0);
  ASSERT_EQ(d.lines().size(), 3u);
  size_t total = 0;
  for (size_t k = 0; k < 3; ++k) {
    total += d.lines()[k].size() / 2;
    if (k > 0) {
      const auto& a = d.lines()[k - 1];
      EXPECT_EQ(a[a.size() - 2], d.lines()[k][0]);
      EXPECT_EQ(a[a.size() - 1], d.lines()[k][1]);
    }
  }
  EXPECT_EQ(total, 300002u);
  // One point is too few; none draws nothing.
  Drawing one(Bin().el(4, 1, ints({5, 5})).b);
  EXPECT_NE(std::find(one.s.rec.codes.begin(), one.s.rec.codes.end(), -35), one.s.rec.codes.end());
  Drawing none(Bin().el(4, 1).b);
  EXPECT_TRUE(none.s.rec.codes.empty());
  EXPECT_TRUE(none.lines().empty());
  // Disjoint segments and built-in asterisk markers as 2-point polylines.
  Drawing pairs(Bin().el(4, 2, ints({0, 0, 100, 0, 200, 200, 300, 300})).b);
  ASSERT_EQ(pairs.lines().size(), 2u);
  EXPECT_EQ(pairs.lines()[1].size(), 4u);
  Drawing marks(Bin().el(4, 3, ints({1000, 1000, 2000, 2000})).b);
  ASSERT_EQ(marks.lines().size(), 6u);
  for (const auto& l : marks.lines()) EXPECT_EQ(l.size(), 4u);
  // The incremental form: displacements from the point before.
  Drawing rel(Bin().el(4, 20, ints({100, 100, 50, 0, 0, 50})).b);
  ASSERT_EQ(rel.lines().size(), 1u);
  Drawing abs(Bin().el(4, 1, ints({100, 100, 150, 100, 150, 150})).b);
  EXPECT_EQ(rel.lines(), abs.lines());
}

TEST(CgmPrimitives, PolygonsRectanglesAndPolygonSets) {
  const std::string solid = Bin().el(5, 22, ints({1})).b, empty = Bin().el(5, 22, ints({4})).b;
  const std::string edges = Bin().el(5, 30, ints({1})).b;
  // A closed POLYGON is not closed twice.
  Drawing closed(solid + Bin().el(4, 7, ints({0, 0, 1000, 0, 1000, 1000, 0, 0})).b);
  ASSERT_EQ(closed.d.fills.size(), 1u);
  EXPECT_EQ(closed.d.fills[0].size(), 8u);
  Drawing open(solid + Bin().el(4, 7, ints({0, 0, 1000, 0, 1000, 1000})).b);
  ASSERT_EQ(open.d.fills.size(), 1u);
  EXPECT_EQ(open.d.fills[0].size(), 8u);
  // POLYGON SET flags 1 1 3 1 1 1: two rings, each edged closed.
  Drawing set(empty + edges +
              Bin().el(4, 8, ints({0, 0, 1, 1000, 0, 1, 1000, 1000, 3, 2000, 0, 1, 3000, 0, 1, 3000, 1000, 1})).b);
  ASSERT_EQ(set.lines().size(), 2u);
  for (const auto& l : set.lines()) {
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[0], l[6]);
    EXPECT_EQ(l[1], l[7]);
  }
  EXPECT_TRUE(set.d.fills.empty());
  // Filled, the set with a hole reaches the device as hole-free pieces.
  Drawing holed(solid + Bin().el(4, 8, ints({0, 0, 1, 3000, 0, 1, 3000, 3000, 1, 0, 3000, 3, 1000, 1000, 1, 2000,
                                             1000, 1, 2000, 2000, 1, 1000, 2000, 1}))
                            .b);
  ASSERT_GT(holed.d.fills.size(), 1u);
  float hx = 0, hy = 0;
  cgx_to_device(*holed.s.cx, 1500, 1500, hx, hy);
  for (const Piece& p : holed.d.fills) EXPECT_FALSE(inside(p.data(), p.size() / 2, hx, hy));
  // A hollow RECTANGLE on a device that cannot fill hollow: the outline
  // in the fill colour.
  Drawing rect(Bin().el(5, 23, std::string(1, '\x05')).el(5, 22, ints({0})).el(4, 11, ints({0, 0, 500, 800})).b,
               false);
  EXPECT_TRUE(rect.d.fills.empty());
  ASSERT_EQ(rect.lines().size(), 1u);
  EXPECT_EQ(rect.lines()[0].size(), 10u);
  EXPECT_EQ(rect.d.line_colours[0], rect.s.cx->fill_rec.colour_index);
}

TEST(CgmPrimitives, CirclesArcsAndEllipses) {
  const std::string solid = Bin().el(5, 22, ints({1})).b;
  // A large circle gets 360 segments, a tiny one 3.
  Drawing big(solid + Bin().el(4, 12, ints({16384, 16384, 16000})).b);
  ASSERT_EQ(big.d.fills.size(), 1u);
  EXPECT_EQ(big.d.fills[0].size(), 2u * 361);
  Drawing tiny(solid + Bin().el(4, 12, ints({16384, 16384, 20})).b);
  ASSERT_EQ(tiny.d.fills.size(), 1u);
  EXPECT_EQ(tiny.d.fills[0].size(), 2u * 4);
  // A quarter pie: the arc, the centre, the first point.
  Drawing pie(solid + Bin().el(4, 16, ints({10000, 10000, 1, 0, 0, 1, 5000, 0})).b);
  ASSERT_EQ(pie.d.fills.size(), 1u);
  const Piece& q = pie.d.fills[0];
  float cx = 0, cy = 0;
  cgx_to_device(*pie.s.cx, 10000, 10000, cx, cy);
  size_t n = q.size();
  EXPECT_FLOAT_EQ(q[n - 4], cx);
  EXPECT_FLOAT_EQ(q[n - 3], cy);
  EXPECT_EQ(q[n - 2], q[0]);
  EXPECT_EQ(q[n - 1], q[1]);
  EXPECT_NEAR(q[n - 6], cx, 1e-5);  // the arc ends straight above the centre
  // Equal start and end vectors: a full circle.
  Drawing full(Bin().el(4, 15, ints({10000, 10000, 1, 1, 1, 1, 5000})).b);
  ASSERT_EQ(full.lines().size(), 1u);
  const auto& f = full.lines()[0];
  EXPECT_NEAR(f[0], f[f.size() - 2], 1e-5);
  EXPECT_NEAR(f[1], f[f.size() - 1], 1e-5);
  // Collinear and doubled points have no circle.
  for (auto pts : {ints({0, 0, 1000, 1000, 2000, 2000}), ints({0, 0, 0, 0, 2000, 0})}) {
    Drawing bad(Bin().el(4, 13, pts).b);
    EXPECT_NE(std::find(bad.s.rec.codes.begin(), bad.s.rec.codes.end(), -23), bad.s.rec.codes.end());
    EXPECT_TRUE(bad.lines().empty());
  }
  // Parallel diameters draw nothing; perpendicular equal ones a circle.
  Drawing flat(solid + Bin().el(4, 17, ints({10000, 10000, 12000, 10000, 14000, 10000})).b);
  EXPECT_TRUE(flat.d.fills.empty());
  Drawing round(solid + Bin().el(4, 17, ints({10000, 10000, 15000, 10000, 10000, 15000})).b);
  ASSERT_EQ(round.d.fills.size(), 1u);
  float r = cgx_length_to_device(*round.s.cx, 5000);
  cgx_to_device(*round.s.cx, 10000, 10000, cx, cy);
  for (size_t k = 0; k < round.d.fills[0].size(); k += 2)
    EXPECT_NEAR(std::hypot(round.d.fills[0][k] - cx, round.d.fills[0][k + 1] - cy), r, 1e-4);
  // An elliptical arc with equal vectors is the whole ellipse.
  Drawing whole(Bin().el(4, 18, ints({10000, 10000, 16000, 10000, 10000, 13000, 1, 0, 1, 0})).b);
  ASSERT_EQ(whole.lines().size(), 1u);
  const auto& e = whole.lines()[0];
  EXPECT_NEAR(e[0], e[e.size() - 2], 1e-5);
  EXPECT_GT(e.size(), 2u * 100);
  // An ellipse edged, then a polyline: the polyline has the line colour.
  Drawing edged(Bin()
                    .el(5, 30, ints({1}))
                    .el(5, 29, std::string(1, '\x03'))
                    .el(5, 4, std::string(1, '\x02'))
                    .el(5, 22, ints({4}))
                    .el(4, 17, ints({10000, 10000, 16000, 10000, 10000, 13000}))
                    .el(4, 1, ints({0, 0, 100, 100}))
                    .b);
  ASSERT_EQ(edged.d.line_colours.size(), 2u);
  EXPECT_NE(edged.d.line_colours[0], edged.d.line_colours[1]);
}

TEST(CgmCellArrays, RunsBandsAndShapes) {
  auto cells = [](std::initializer_list<int> corners, int nx, int ny, int mode, const std::string& data) {
    std::string p = ints(corners) + ints({nx, ny, 8, mode}) + data;
    return Bin().el(4, 9, p).b;
  };
  auto bytes = [](std::initializer_list<int> v) {
    std::string s;
    for (int x : v) s += static_cast<char>(x);
    return s;
  };
  // Without a device clearing, the background is one rectangle over the
  // picture's viewport, painted before the first primitive.
  Drawing bg(Bin().el(4, 1, ints({0, 0, 10, 10})).b, true, true);
  ASSERT_EQ(bg.d.fills.size(), 1u);
  const float* v = bg.s.cx->viewport;
  EXPECT_EQ(bg.d.fills[0], (Piece{v[0], v[1], v[2], v[1], v[2], v[3], v[0], v[3], v[0], v[1]}));
  // 2 x 2 cells 1 1 / 2 3: three fills, the first spanning its row.
  Drawing two(cells({0, 0, 2000, 2000, 2000, 0}, 2, 2, 1, bytes({1, 1, 2, 3})));
  ASSERT_EQ(two.d.fills.size(), 3u);
  EXPECT_NEAR(span(two.d.fills[0], 0), 2 * span(two.d.fills[1], 0), 1e-5);
  // On a two-colour device 2 and 3 are one device colour: one run.
  Drawing mono(cells({0, 0, 2000, 2000, 2000, 0}, 2, 2, 1, bytes({1, 1, 2, 3})), true, false, 2);
  EXPECT_EQ(mono.d.fills.size(), 2u);
  // Rows of three 8-bit cells take four bytes each: the second row, one
  // colour, is one fill.
  Drawing padded(cells({0, 0, 3000, 2000, 3000, 0}, 3, 2, 1, bytes({1, 2, 3, 0, 4, 4, 4, 0})));
  EXPECT_EQ(padded.d.fills.size(), 4u);
  // Run length: 5 red, 3 blue ends the row; the next entry starts the next.
  Drawing runs(cells({0, 0, 8000, 2000, 8000, 0}, 8, 2, 0,
                     ints({5}) + bytes({2}) + ints({3}) + bytes({3}) + ints({8}) + bytes({4})));
  ASSERT_EQ(runs.d.fills.size(), 3u);
  EXPECT_NEAR(span(runs.d.fills[0], 0) * 3, span(runs.d.fills[1], 0) * 5, 1e-5);
  // A rotated row of four equal cells: one parallelogram.
  Drawing rotated(cells({0, 0, 3000, 5000, 4000, 4000}, 4, 1, 1, bytes({1, 1, 1, 1})));
  ASSERT_EQ(rotated.d.fills.size(), 1u);
  EXPECT_EQ(rotated.d.fills[0].size(), 10u);
  // Rows running upwards: each run a rectangle as tall as its cells.
  Drawing up(cells({1000, 1000, 3000, 5000, 1000, 5000}, 4, 2, 1, bytes({1, 1, 1, 1, 2, 2, 2, 2})));
  ASSERT_EQ(up.d.fills.size(), 2u);
  EXPECT_NEAR(span(up.d.fills[0], 1), cgx_length_to_device(*up.s.cx, 4000), 1e-5);
  EXPECT_NEAR(span(up.d.fills[0], 0), cgx_length_to_device(*up.s.cx, 1000), 1e-5);
  // Sizes the element cannot hold, or none at all, are the metafile's
  // error (-68, which ends the picture), not a cell array dropped or cut
  // short in silence.
  auto refused = [](const Drawing& d) {
    return std::find(d.s.rec.codes.begin(), d.s.rec.codes.end(), -68) != d.s.rec.codes.end();
  };
  Drawing cut(cells({0, 0, 2000, 2000, 2000, 0}, 2, 2, 1, bytes({1, 1})));
  EXPECT_TRUE(refused(cut));
  Drawing huge(cells({0, 0, 2000, 2000, 2000, 0}, 30000, 30000, 1, bytes({1, 1, 2, 3})));
  EXPECT_TRUE(refused(huge));
  EXPECT_TRUE(huge.d.fills.empty());
  Drawing none(cells({0, 0, 2000, 2000, 2000, 0}, 0, 2, 1, bytes({1, 1})));
  EXPECT_TRUE(refused(none));
  Drawing whole(cells({0, 0, 2000, 2000, 2000, 0}, 2, 2, 1, bytes({1, 1, 2, 3})));
  EXPECT_FALSE(refused(whole));
  EXPECT_GE(cgx_severity(nullptr, -68), 3);
}
