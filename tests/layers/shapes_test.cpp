// Layer shapes: construction, copying, orientation, buffers and the spatial
// relations, checked on small cases and against Shapely on random shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "layers/layer_shape.h"
#include "support/test_support.h"

namespace {

// The count is the number of pairs, so an empty vector asks for a shape of 0 points. The vector
// dies on return, and the tests read the points afterwards, so the shape has to hold its own copy.
shape_ptr make(int type, std::vector<double> xy) {
  return shape_make(type, static_cast<int>(xy.size() / 2), xy.data());
}

TEST(LayerShape, MakeClosesRingsAndRefusesBadInput) {
  // Input type 4 means two corners and comes back as type 5. An open ring of three points gains a
  // fourth, while one that is already closed keeps its count.
  struct Case {
    int type;
    std::vector<double> xy;
    int want_type, want_count;  // want_type 0: none
  } cases[] = {
      {3, {0, 0, 4, 0, 4, 3, 0, 0}, 3, 4},     // already closed
      {3, {0, 0, 4, 0, 4, 3}, 3, 4},           // closed by the first point
      {4, {0, 0, 1, 1, 2, 2}, 0, 0},           // a box needs two points
      {4, {1, 2, 5, 7}, 5, 2},
      {1, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5}, 1, 1},  // only the first point
      {2, {0, 0, 1, 1, 2, 0}, 2, 3},
      {7, {0, 0, 1, 1}, 0, 0},
      {2, {}, 0, 0},
  };
  for (const Case& c : cases) {
    auto s = make(c.type, c.xy);
    if (c.want_type == 0) {
      EXPECT_EQ(s, nullptr) << c.type;
      continue;
    }
    ASSERT_NE(s, nullptr) << c.type;
    EXPECT_EQ(s->type, c.want_type);
    EXPECT_EQ(s->count, c.want_count);
    EXPECT_EQ(s->points.size(), 2u * c.want_count);
  }
  // The closing copy of (2,1) becomes the fourth point, at indexes 6 and 7, and the box spans x 2
  // to 4 and y 0 to 3.
  auto s = make(3, {2, 1, 4, 0, 4, 3});
  EXPECT_EQ(s->box[0], 2);
  EXPECT_EQ(s->box[1], 0);
  EXPECT_EQ(s->box[2], 4);
  EXPECT_EQ(s->box[3], 3);
  EXPECT_EQ(s->points[6], 2);  // closing point
  EXPECT_EQ(s->points[7], 1);
}

TEST(LayerShape, CopyPointsOutAndReverse) {
  auto s = make(2, {0, 0, 1, 1, 2, 0});
  s->z = {5, 6, 7};
  shape_bounds(*s);
  EXPECT_EQ(s->z_range[0], 5);
  EXPECT_EQ(s->z_range[1], 7);
  auto c = shape_copy(s.get());
  EXPECT_EQ(shape_copy(nullptr), nullptr);
  c->points[0] = 9;
  EXPECT_EQ(s->points[0], 0);  // independent arrays
  int type = 0, count = 0;
  double out[6] = {};
  // With room for two points the call returns 1 and leaves the array as it was, yet still reports
  // type and count, so a caller can size its array and ask again. Room for three succeeds.
  EXPECT_EQ(shape_points_out(*s, 2, type, count, out), 1);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(shape_points_out(*s, 3, type, count, out), 0);
  EXPECT_EQ(out[4], 2);
  shape_reverse(*s);  // lines are left alone
  EXPECT_EQ(s->points[0], 0);
  auto p = make(3, {0, 0, 4, 0, 4, 3});
  // One z for each of the four points, the closing one included. Reversal gives (0,0), (4,3),
  // (4,0), (0,0), with z 1, 3, 2, 1.
  p->z = {1, 2, 3, 1};
  shape_reverse(*p);
  EXPECT_EQ(p->points[2], 4);
  EXPECT_EQ(p->points[3], 3);
  EXPECT_EQ(p->z[1], 3);
  shape_free(*p);
  EXPECT_TRUE(p->points.empty() && p->z.empty());
}

TEST(LayerShape, OrientMovesInnerRingsBehindTheReversedOuterRing) {
  // The engine's layout: outer ring then each hole, each closed, no links.
  layer_shape d;
  d.type = SHAPE_DONUT;
  d.points = {0, 0, 0, 10, 10, 10, 10, 0, 0, 0,  // outer, clockwise
              2, 2, 4, 2, 4, 4, 2, 2,             // hole A
              6, 6, 8, 6, 8, 8, 6, 6};            // hole B
  // Five points of the outer ring and four of each hole.
  d.count = 13;
  d.z.resize(13);
  // Each z is the point's old index, so the checks below can tell where a point came from. The
  // outer ring 0 to 4 becomes 4, 3, 2, 1, 0, which puts 3 at index 1.
  for (int i = 0; i < 13; ++i) d.z[i] = i;
  shape_orient(d);
  const std::vector<double> want = {0, 0, 10, 0, 10, 10, 0, 10, 0, 0,  // outer reversed
                                    2, 2, 4, 4, 4, 2, 2, 2, 0, 0,      // A reversed, then the first point
                                    6, 6, 8, 8, 8, 6, 6, 6, 0, 0};
  EXPECT_EQ(d.points, want);
  // Every hole is followed by a copy of the first point, so two holes turn 13 points into 15. This
  // shifts hole B from index 9 to index 10.
  EXPECT_EQ(d.count, 15);
  EXPECT_EQ(d.ring_start, 5);
  EXPECT_EQ(d.z[1], 3);   // z values move with their points
  EXPECT_EQ(d.z[6], 7);   // hole A reversed
  EXPECT_EQ(d.z[11], 11);  // hole B reversed
}

TEST(LayerShape, RelationCases) {
  auto far1 = make(4, {0, 0, 1, 1});
  auto far2 = make(4, {10, 10, 11, 11});
  auto l1 = make(2, {0, 0, 2, 2});
  auto l2 = make(2, {2, 2, 4, 0});     // shares only the vertex (2,2)
  auto l3 = make(2, {0, 2, 2, 0});     // crosses l1 at (1,1)
  auto l4 = make(2, {1, 1, 3, 3});     // overlaps l1 along (1,1)-(2,2)
  auto l5 = make(2, {1, 1, 0, 3});     // ends on a vertex-free point of l1... (1,1)
  auto l6 = make(2, {0, 0, 1, 1, 2, 2});  // same points as l1 plus one
  auto sq = make(3, {0, 0, 4, 0, 4, 4, 0, 4});
  auto in = make(3, {1, 1, 2, 1, 2, 2, 1, 2});
  auto pin = make(1, {1, 1});
  // The shapes are held by reference and must outlive the table. A sense of 0 turns the answer
  // round, even for a method without a relation: method 0 gives 0 with sense 1 and 1 with sense 0.
  struct Case {
    const char* what;
    const layer_shape& a;
    const layer_shape& f;
    int method, sense, want;
  } cases[] = {
      {"far boxes, sense 1", *far1, *far2, 1, 1, 0},
      {"far boxes, sense 0", *far1, *far2, 1, 0, 1},
      {"method 0", *l1, *l1, 0, 1, 0},
      {"method 0 inverted", *l1, *l1, 0, 0, 1},
      {"lines sharing a vertex, method 6", *l1, *l2, 6, 1, 1},
      {"cross at a vertex of both", *l1, *l2, 3, 1, 0},
      {"cross inside both", *l1, *l3, 3, 1, 1},
      {"ends on the other's middle", *l1, *l5, 3, 1, 1},
      {"common line", *l1, *l4, 4, 1, 1},
      {"no common line", *l1, *l3, 4, 1, 0},
      {"common point", *l1, *l2, 2, 1, 1},
      {"identical, different counts", *l1, *l6, 15, 1, 0},
      {"identical", *l1, *l1, 15, 1, 1},
      {"hole inside, no edge touch", *sq, *in, 11, 1, 1},
      {"edge touch", *sq, *l1, 11, 1, 0},
      {"point in polygon", *pin, *sq, 13, 1, 1},
      {"centroid in polygon", *sq, *in, 14, 1, 1},
      {"area intersect, line inside", *sq, *l4, 7, 1, 1},
      {"area intersect, polygon inside", *in, *sq, 6, 1, 1},
      {"contained by, no contact", *sq, *in, 9, 1, 1},
      {"no area without a polygon", *l1, *l3, 7, 1, 0},
      {"unknown method", *l1, *l1, 16, 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(shape_relation(c.a, c.f, c.method, 0.0, c.sense), c.want) << c.what;
  EXPECT_STREQ(shape_method_name(6), "EDGE.TOUCH.OR.AREA.INTERSECT");
  EXPECT_STREQ(shape_method_name(0), "Unknown");
}

TEST(LayerShape, BuffersHoldTheNearPoints) {
  // Boxes and donuts have no buffer; callers get null and must be ready for it.
  EXPECT_EQ(shape_buffer(*make(4, {0, 0, 1, 1}), 1.0, 0.0), nullptr);
  layer_shape donut;
  donut.type = SHAPE_DONUT;
  EXPECT_EQ(shape_buffer(donut, 1.0, 0.0), nullptr);

  // The fixed seed makes a failing point come up again on the next run.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-3, 3);
  auto pt = make(1, {5, 5});
  auto circle = shape_buffer(*pt, 2.0, 0.01);
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->type, SHAPE_POLYGON);
  EXPECT_LE(circle->count, 361);
  EXPECT_NEAR(circle->label[0], 5, 1e-9);
  // The 361-point circle's chords lie within 2(1 - cos(pi/360)) of the circle.
  const double chord = 2.0 * std::cos(3.141592653589793 / 360);
  auto line = shape_buffer(*make(2, {0, 0, 10, 0, 10, 10}), 1.0, 0.01);
  ASSERT_NE(line, nullptr);
  auto poly = shape_buffer(*make(3, {0, 0, 4, 0, 4, 4, 0, 4}), 1.0, 0.01);
  ASSERT_NE(poly, nullptr);
  for (int i = 0; i < 2000; ++i) {
    double x = 5 + u(rng), y = 5 + u(rng);
    auto p = make(1, {x, y});
    double r = std::hypot(x - 5, y - 5);
    if (r < chord) {
      EXPECT_EQ(shape_relation(*p, *circle, 13, 0.0, 1), 1) << x << " " << y;
    }
    if (r > 2.0) {
      EXPECT_EQ(shape_relation(*p, *circle, 13, 0.0, 1), 0) << x << " " << y;
    }
    // Near the line (within 0.99) and near the square.
    double lx = 2.5 * x - 2.5, ly = 2.5 * y - 2.5;  // -10 .. 15
    // Distance to an L of two segments, one along y = 0 and one along x = 10; clamping finds the
    // nearest point of each. The limit 0.99 below leaves room for the chords of a buffer of
    // distance 1 made with tolerance 0.01.
    double dl = std::min(std::hypot(lx - std::clamp(lx, 0.0, 10.0), ly),
                         std::hypot(lx - 10, ly - std::clamp(ly, 0.0, 10.0)));
    if (dl < 0.99) {
      EXPECT_EQ(shape_relation(*make(1, {lx, ly}), *line, 13, 0.0, 1), 1) << lx << " " << ly;
    }
    double sx = x - 3, sy = y - 3;  // -1 .. 5 about the square 0..4
    // Clamping in both directions gives 0 inside the square, so its interior must lie in the
    // buffer as well.
    double ds = std::hypot(sx - std::clamp(sx, 0.0, 4.0), sy - std::clamp(sy, 0.0, 4.0));
    if (ds < 0.99) {
      EXPECT_EQ(shape_relation(*make(1, {sx, sy}), *poly, 13, 0.0, 1), 1) << sx << " " << sy;
    }
  }
}

// Random points, lines and star-shaped polygons; Shapely's predicates must
// agree wherever no vertex lies near the other shape's boundary.
TEST(LayerShape, RelationsAgreeWithShapely) {
  const std::string python = testsupport::python_with("shapely");
  if (python.empty()) GTEST_SKIP() << "no python3 with shapely (python3-shapely)";
  testsupport::TempDir dir("layers");

  std::mt19937 rng(104);
  std::uniform_real_distribution<double> u(0, 10);
  // Lines get two to four points, polygons three to eight.
  auto random_shape = [&](int type) {
    std::vector<double> xy;
    if (type == 1) {
      xy = {u(rng), u(rng)};
    } else if (type == 2) {
      int n = 2 + static_cast<int>(rng() % 3);
      for (int i = 0; i < 2 * n; ++i) xy.push_back(u(rng));
    } else {
      double cx = u(rng), cy = u(rng);
      int n = 3 + static_cast<int>(rng() % 6);
      for (int i = 0; i < n; ++i) {
        // The angle stays between 0.1 and 0.9 of sector i, so angles grow from vertex to vertex
        // and the ring cannot cross itself. The radius runs from 0.5 to 5.5.
        double a = 6.283185307179586 * (i + 0.1 + 0.8 * u(rng) / 10) / n, r = 0.5 + u(rng) / 2;
        xy.push_back(cx + r * std::cos(a));
        xy.push_back(cy + r * std::sin(a));
      }
    }
    auto s = make(type, xy);
    // Method 14 tests the label of the second shape. Fixing it at the box centre and writing it to
    // the case file gives both sides the same point.
    s->label[0] = (s->box[0] + s->box[2]) / 2;
    s->label[1] = (s->box[1] + s->box[3]) / 2;
    return s;
  };
  // Seventeen digits bring a double back unchanged. Rings need no closing here because make has
  // closed them.
  auto wkt = [](const layer_shape& s) {
    std::ostringstream o;
    o.precision(17);
    o << (s.type == 1 ? "POINT (" : s.type == 2 ? "LINESTRING (" : "POLYGON ((");
    for (int i = 0; i < s.count; ++i) o << (i ? ", " : "") << s.points[2 * i] << " " << s.points[2 * i + 1];
    o << (s.type == 3 ? "))" : ")");
    return o.str();
  };
  // method, A type, F type: contains (14, 13), contains_properly (11),
  // crosses (3), equals (15).
  const int plans[][3] = {{14, 3, 3}, {14, 3, 2}, {13, 1, 3}, {11, 3, 1}, {11, 3, 2},
                          {11, 3, 3}, {3, 2, 2},  {15, 2, 2}, {15, 3, 3}};
  std::ofstream cases(dir / "cases.txt");
  cases.precision(17);
  std::vector<int> ours;
  for (const auto& plan : plans)
    for (int k = 0; k < 150; ++k) {
      auto a = random_shape(plan[1]);
      // Two random shapes would practically never be equal, so odd cases of method 15 compare a
      // shape with its copy.
      auto f = plan[0] == 15 && k % 2 ? shape_copy(a.get()) : random_shape(plan[2]);
      ours.push_back(shape_relation(*a, *f, plan[0], 0.0, 1));
      cases << plan[0] << "|" << wkt(*a) << "|" << wkt(*f) << "|" << f->label[0] << " " << f->label[1] << "\n";
    }
  // Closing flushes the cases before Python opens the file.
  cases.close();
  // The script prints one word for each case. It skips those where a vertex lies within 1e-7 of
  // the other shape's boundary, since rounding could decide them either way. Where Shapely lacks
  // contains_properly, the relation pattern gives the same test.
  testsupport::write_file(dir / "check.py", R"(import sys
from shapely import wkt
from shapely.geometry import Point
for line in open(sys.argv[1]):
    m, a, f, lab = line.strip().split('|')
    m, a, f = int(m), wkt.loads(a), wkt.loads(f)
    lab = Point(*map(float, lab.split()))
    eps = 1e-7
    def close(g, h):
        edge = h.boundary if h.geom_type != 'Point' else h
        pts = g.exterior.coords if g.geom_type == 'Polygon' else g.coords
        return any(Point(c).distance(edge) < eps for c in pts)
    if m in (13, 14, 11) and (close(a, f) or close(f, a)) or m == 14 and a.boundary.distance(lab) < eps:
        print('skip'); continue
    if m == 14: r = a.contains(lab)
    elif m == 13: r = f.contains(Point(a.coords[0]))
    elif m == 11: r = a.contains_properly(f) if hasattr(a, 'contains_properly') else a.relate_pattern(f, 'T**FF*FF*')
    elif m == 3: r = a.crosses(f)
    else: r = a.equals(f)
    print(1 if r else 0)
)");
  auto r = testsupport::run({python, (dir / "check.py").string(), (dir / "cases.txt").string()}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::istringstream in(r.out);
  std::string word;
  size_t i = 0, checked = 0;
  while (in >> word) {
    ASSERT_LT(i, ours.size());
    if (word != "skip") {
      EXPECT_EQ(ours[i], std::stoi(word)) << "case " << i + 1;
      ++checked;
    }
    // Skipped cases advance the index too, or later answers would be compared with the wrong case.
    ++i;
  }
  EXPECT_EQ(i, ours.size());
  // Without this, a run that skipped nearly everything would pass.
  EXPECT_GT(checked, ours.size() / 2);
}

}  // namespace
