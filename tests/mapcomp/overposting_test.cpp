// Overposting templates and the placing of text and markers, with Shapely
// as the oracle for point-in-polygon and for the cells a polygon covers.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "mercator_map.h"
#include "mapcomp/neatlines.h"
#include "mapcomp/overposting.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

// Exercises the occupancy grids that keep text and markers from overlapping: creating them,
// marking and testing polygons, searching for a free shift, and the area routines built on top.
// Small wrappers turn the calls into returned status codes, and get() looks into the grid itself.
// Templates and settings are global, so the fixture resets the settings before a test and drops
// the templates after it. Expected results are worked by hand or computed by Shapely, and the last
// tests run the mapdraw program on a script.
struct Poly {
  std::vector<float> x, y;
  int n() const { return static_cast<int>(x.size()); }
};
// Closed polygon from x, y pairs (the first point repeated at the end).
Poly closed(std::vector<float> xy) {
  // Needs at least one x, y pair, since the first point is read back to close the ring. n() then
  // counts that repeated point too: a square has 5.
  Poly p;
  for (size_t k = 0; k + 1 < xy.size(); k += 2) p.x.push_back(xy[k]), p.y.push_back(xy[k + 1]);
  p.x.push_back(p.x[0]), p.y.push_back(p.y[0]);
  return p;
}
Poly square(float x0, float y0, float x1, float y1) { return closed({x0, y0, x0, y1, x1, y1, x1, y0}); }

int create(const std::string& name, float x0, float y0, float x1, float y1, float cell) {
  // The status starts at 99, which none of the template tests expect, so a call that left it unset
  // would show up. The wrappers below do the same.
  int s = 99;
  TMPCRE(name.data(), static_cast<int>(name.size()), x0, y0, x1, y1, cell, s);
  return s;
}
int mark(const std::string& name, const Poly& p) {
  int s = 99;
  TMPPLY(name.data(), static_cast<int>(name.size()), p.n(), p.x.data(), p.y.data(), s);
  return s;
}
int test(const std::string& name, const Poly& p, float dx = 0, float dy = 0) {
  int s = 99;
  TMPTST(name.data(), static_cast<int>(name.size()), p.n(), p.x.data(), p.y.data(), dx, dy, s);
  return s;
}
int find(const std::string& name, float dist, float step, const Poly& p, float& dx, float& dy) {
  int s = 99;
  TMPFND(name.data(), static_cast<int>(name.size()), dist, step, p.n(), p.x.data(), p.y.data(), dx, dy, s);
  return s;
}
// Returns a reference to the live template, so cells marked or cleared later show through it. An
// unknown name throws instead of giving a null pointer to read through.
const OvpTemplate& get(const std::string& name) {
  const OvpTemplate* t = tmp_lookup(name.data(), static_cast<int>(name.size()));
  if (!t) throw std::runtime_error("no template " + name);
  return *t;
}
int occupied_count(const OvpTemplate& t) {
  int k = 0;
  for (int r = 0; r < t.rows; ++r)
    for (int c = 0; c < t.columns; ++c) k += t.occupied(r, c) ? 1 : 0;
  return k;
}

class Overposting : public MapCompTest {
 protected:
  void SetUp() override {
    MapCompTest::SetUp();
    // Initial settings come first; tests and derived fixtures then change what they need.
    ovpini();
    ntlcmn() = NtlCmn{};
  }
  // Without this a template would outlive its test, and the next create() of the same name would
  // answer 3 for a duplicate.
  void TearDown() override { TMPINI(); }
};

TEST_F(Overposting, CreateSizesTheGridInSinglePrecision) {
  struct Case {
    float x1, y1, cell;
    int columns, rows;
    float width, height;
  } cases[] = {
      {11, 8.5f, 0.1f, 109, 84, 0.1009174f, 0.1011905f},
      {36, 48, 0.01f, 3600, 4800, 0.01f, 0.01f},
      {10, 10, 3, 1, 1, 10, 10},  // side 3.015 above the cell: doubled
      {0.5f, 100, 1, 0, 100, INFINITY, 1},
  };
  int k = 0;
  for (const Case& c : cases) {
    const std::string name = "T" + std::to_string(++k);
    ASSERT_EQ(create(name, 0, 0, c.x1, c.y1, c.cell), 0) << name;
    const OvpTemplate& t = get(name);
    // Cells are stretched so that a whole number of them fills the range: 11 / 109 = 0.1009174
    // wide and 8.5 / 84 = 0.1011905 high for a requested 0.1. A range of 0.5 with cell 1 holds no
    // column, and its width becomes infinite.
    EXPECT_EQ(t.columns, c.columns) << name;
    EXPECT_EQ(t.rows, c.rows) << name;
    // The difference of two infinities is not a number and would fail any tolerance, so the width
    // is skipped for the grid without columns.
    if (std::isfinite(c.width)) {
      EXPECT_NEAR(t.cell_width, c.width, 1e-6) << name;
    }
    EXPECT_NEAR(t.cell_height, c.height, 1e-6) << name;
  }
  // No columns: marking changes nothing and every test finds no place.
  const Poly inside = square(0.1f, 1, 0.2f, 2);
  EXPECT_EQ(mark("T4", inside), 0);
  EXPECT_EQ(occupied_count(get("T4")), 0);
  EXPECT_EQ(test("T4", inside), 5);
}

TEST_F(Overposting, CreateAndPolygonResultCodes) {
  ASSERT_EQ(create("GRID", 0, 0, 10, 10, 1), 0);
  const std::string long_name(31, 'N');
  // Each row breaks one rule: empty name, 31-character name, name in use, zero cell, no width,
  // negative height, and a cell larger than both sides. A cell larger than one side alone is
  // accepted, as the 0.5 by 100 grid above shows.
  struct Case {
    std::string name;
    float x0, y0, x1, y1, cell;
    int code;
  } cases[] = {
      {"", 0, 0, 1, 1, 1, 1},         {long_name, 0, 0, 1, 1, 1, 2},  {"GRID", 0, 0, 1, 1, 1, 3},
      {"Z", 0, 0, 1, 1, 0, 4},        {"Z", 1, 0, 1, 1, 0.1f, 5},     {"Z", 0, 1, 1, 0.5f, 0.1f, 6},
      {"Z", 0, 0, 1, 1, 2, 10},
  };
  for (const Case& c : cases) EXPECT_EQ(create(c.name, c.x0, c.y0, c.x1, c.y1, c.cell), c.code) << c.name;

  // Three points are too few, as a closed triangle needs four. The second polygon has enough
  // points, but its last x is 1.5 where the first is 1.
  Poly open3;
  open3.x = {1, 2, 2}, open3.y = {1, 1, 2};
  Poly unclosed = square(1, 1, 2, 2);
  unclosed.x.back() = 1.5f;
  EXPECT_EQ(mark("GRID", open3), 1);
  EXPECT_EQ(mark("GRID", unclosed), 2);
  EXPECT_EQ(mark("NONE", square(1, 1, 2, 2)), 3);
  // A polygon wholly off the grid is an error for a test, while marking it succeeds and changes no
  // cell.
  EXPECT_EQ(test("GRID", square(20, 20, 21, 21)), 4);
  EXPECT_EQ(mark("GRID", square(20, 20, 21, 21)), 0);
  EXPECT_EQ(occupied_count(get("GRID")), 0);

  float dx = 0, dy = 0;
  const Poly p = square(1, 1, 2, 2);
  // The search checks its own numbers first: distance 0 gives 4, a step of 2 beyond the distance 1
  // gives 5, and a step of 0 gives 6. The polygon test's code 4 comes back as 104.
  EXPECT_EQ(find("GRID", 0, 1, p, dx, dy), 4);
  EXPECT_EQ(find("GRID", 1, 2, p, dx, dy), 5);
  EXPECT_EQ(find("GRID", 1, 0, p, dx, dy), 6);
  EXPECT_EQ(find("GRID", 1, 1, square(20, 20, 21, 21), dx, dy), 104);
  int s = 0;
  TMPCLR("NONE", 4, s);
  EXPECT_EQ(s, 1);
  TMPDEL("NONE", 4, s);
  EXPECT_EQ(s, 1);
  // A blank name is no prefix of every name.
  TMPDEL("  ", 2, s);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(mark(" ", square(1, 1, 2, 2)), 3);
  EXPECT_NE(tmp_lookup("GRID", 4), nullptr);
}

TEST_F(Overposting, MarkedSquareAndShiftedTests) {
  ASSERT_EQ(create("GRID", 0, 0, 10, 10, 1), 0);
  ASSERT_EQ(mark("GRID", square(2.5f, 2.5f, 5.5f, 5.5f)), 0);
  const OvpTemplate& t = get("GRID");
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 10; ++c)
      EXPECT_EQ(t.occupied(r, c), r >= 2 && r <= 5 && c >= 2 && c <= 5) << r << " " << c;
  EXPECT_EQ(test("GRID", square(4, 4, 4.5f, 4.5f)), 5);
  EXPECT_EQ(test("GRID", square(6.2f, 6.2f, 6.8f, 6.8f)), 0);
  const Poly p = square(7, 7, 8, 8);
  EXPECT_EQ(test("GRID", p), 0);
  // Shifted by -2 the square covers 5 to 6 and meets the taken cell 5, 5.
  EXPECT_EQ(test("GRID", p, -2, -2), 5);
  // A shift of 3 carries the square past the right edge at 10. That counts as no room, code 5, and
  // not as the code 4 of a polygon that lies off the grid unshifted.
  EXPECT_EQ(test("GRID", p, 3, 0), 5);

  // Clearing frees the cells again.
  int s = 99;
  // The temporary squares live until the whole call has returned, so the pointers into them stay
  // valid while it runs.
  TMPRMV("GRID", 4, square(2.5f, 2.5f, 5.5f, 5.5f).n(), square(2.5f, 2.5f, 5.5f, 5.5f).x.data(),
         square(2.5f, 2.5f, 5.5f, 5.5f).y.data(), s);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(occupied_count(t), 0);

  // A vertex less than two cells left of the grid lands in column 0.
  ASSERT_EQ(mark("GRID", closed({-1.5f, 7.2f, 0.4f, 7.2f, 0.4f, 7.4f})), 0);
  EXPECT_TRUE(t.occupied(7, 0));
}

TEST_F(Overposting, FindTriesRingsEastFirstUpToTheDistance) {
  ASSERT_EQ(create("OVERPOST1", 0, 0, 10, 10, 1), 0);
  // A name's first characters find the template.
  EXPECT_EQ(&get("OVER"), &get("OVERPOST1"));
  const Poly p = square(4.2f, 4.2f, 4.8f, 4.8f);
  float dx = 9, dy = 9;
  // The unshifted place is tried before any ring, so a free polygon gets a shift of 0, 0 in place
  // of the 9s.
  EXPECT_EQ(find("OVER", 2.5f, 1, p, dx, dy), 0);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  ASSERT_EQ(mark("OVER", p), 0);
  EXPECT_EQ(find("OVER", 2.5f, 1, p, dx, dy), 0);
  EXPECT_NEAR(dx, 1, 1e-6);
  EXPECT_NEAR(dy, 0, 1e-6);
  // Every shift of radius 1 and 2 lands on occupied cells: none is free
  // within 2.5.
  ASSERT_EQ(mark("OVER", square(2, 2, 8, 8)), 0);
  EXPECT_EQ(find("OVER", 2.5f, 1, p, dx, dy), 7);
  // At radius 3 east, north-east, north and north-west are still in the
  // block; west is the first one out.
  EXPECT_EQ(find("OVER", 3, 1, p, dx, dy), 0);
  EXPECT_NEAR(dx, -3, 1e-5);
  EXPECT_NEAR(dy, 0, 1e-5);
  ASSERT_EQ(create("WIDE", 0, 0, 20, 20, 1), 0);
  // Takes cells 7 to 12 both ways, plus the cells at the corners. The text reaches over cells 9
  // and 10, so a shift of 3 along an axis still meets cell 7 or 12. At 4 east it spans 13.6 to
  // 14.4 and is free; west would be free too, but east is tried first.
  ASSERT_EQ(mark("WIDE", square(7, 7, 13, 13)), 0);
  const Poly q = square(9.6f, 9.6f, 10.4f, 10.4f);
  EXPECT_EQ(find("WIDE", 2.5f, 1, q, dx, dy), 7);
  EXPECT_EQ(find("WIDE", 4, 1, q, dx, dy), 0);
  EXPECT_NEAR(dx, 4, 1e-5);
  EXPECT_NEAR(dy, 0, 1e-5);
  // Find and add marks the shifted copy.
  int s = 99;
  TMPTAD("WIDE", 4, 4, 1, q.n(), q.x.data(), q.y.data(), dx, dy, s);
  EXPECT_EQ(s, 0);
  // The shifted copy has corners at x 14.4 and y 10.4, hence row 10, column 14.
  EXPECT_TRUE(get("WIDE").occupied(10, 14));
}

TEST_F(Overposting, PointInPolygonCases) {
  // Results are 1 inside, 2 outside, 3 on a vertex and 4 on an edge. Several points share an x or
  // y with a vertex or run in line with an edge, where a crossing count can easily go wrong. The
  // bow crosses itself at 5, 5, which counts as an edge point because no vertex lies there.
  const std::vector<float> sq = {0, 0, 0, 10, 10, 10, 10, 0};
  const std::vector<float> diamond = {5, 0, 10, 5, 5, 10, 0, 5};
  const std::vector<float> notch = {0, 0, 10, 0, 10, 4, 5, 6, 10, 8, 10, 10, 0, 10};
  const std::vector<float> ell = {0, 0, 10, 0, 10, 10, 5, 10, 5, 7, 0, 7};
  const std::vector<float> bow = {0, 0, 10, 10, 10, 0, 0, 10};
  struct Case {
    const std::vector<float>* poly;
    float px, py;
    int result;
  } cases[] = {
      {&sq, 5, 5, 1},      {&sq, 15, 5, 2},     {&sq, 0, 0, 3},      {&sq, 0, 5, 4},
      {&sq, 5, 10, 4},     {&sq, 0.0001f, 5, 1}, {&diamond, 5, 1, 1}, {&diamond, 0, 5, 3},
      {&notch, 5, 2, 1},   {&notch, 7, 6, 2},   {&ell, 5, 2, 1},     {&ell, 5, 8, 4},
      {&bow, 2, 5, 1},     {&bow, 8, 5, 1},     {&bow, 5, 2, 2},     {&bow, 5, 5, 4},
  };
  for (const Case& c : cases) {
    const Poly p = closed(*c.poly);
    int r = 0;
    PNTPLY(p.x.data(), p.y.data(), p.n(), c.px, c.py, r);
    EXPECT_EQ(r, c.result) << c.poly->size() << " points, at " << c.px << " " << c.py;
  }
  // Two or three points cannot enclose an area, even when the last repeats the first, and the
  // answer is 99.
  const float two[] = {0, 1}, three[] = {0, 1, 0};
  int r = 0;
  PNTPLY(two, two, 2, 0.5f, 0.5f, r);
  EXPECT_EQ(r, 99);
  PNTPLY(three, three, 3, 0.5f, 0.5f, r);
  EXPECT_EQ(r, 99);
}

// Concave polygons for the Shapely comparisons.
const std::vector<std::vector<float>> kConcave = {
    {0, 0, 10, 0, 10, 4, 5, 6, 10, 8, 10, 10, 0, 10},
    {0, 0, 10, 0, 10, 10, 5, 10, 5, 7, 0, 7},
    {1.2f, 1.3f, 8.7f, 1.1f, 8.4f, 8.6f, 5.1f, 4.2f, 1.5f, 8.8f},
    {2, 1, 9, 2, 6, 5, 9, 9, 1, 8, 4, 5},
};

std::string wkt(const std::vector<float>& xy) {
  std::ostringstream s;
  // Nine significant digits are enough to tell any two floats apart, so Shapely gets practically
  // the same coordinates as the routine.
  s.precision(9);
  s << "POLYGON((";
  for (size_t k = 0; k < xy.size(); k += 2) s << xy[k] << " " << xy[k + 1] << ", ";
  // WKT rings must end on their first point, while the lists here leave it out.
  s << xy[0] << " " << xy[1] << "))";
  return s.str();
}

// Runs Python with Shapely over a script; its output lines.
std::vector<std::string> shapely(const TempDir& dir, const std::string& py, const std::string& script) {
  write_file(dir / "check.py", script);
  RunResult r = run({py, "check.py"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

TEST_F(Overposting, PointInPolygonAgreesWithShapely) {
  TempDir dir("pntply");
  const std::string py = python_with("shapely", dir.path());
  if (py.empty()) GTEST_SKIP() << "python3-shapely is not installed";
  // Points: a grid over each polygon, its vertices and edge midpoints.
  struct Q {
    size_t poly;
    float x, y;
  };
  std::vector<Q> points;
  for (size_t k = 0; k < kConcave.size(); ++k) {
    const std::vector<float>& v = kConcave[k];
    // Steps of 0.5 are exact in binary, so the loop ends on 10.5 itself and the grid hits whole
    // coordinates exactly. That gives 23 by 23 points per polygon, many of them on vertices and
    // edges.
    for (float x = -0.5f; x <= 10.5f; x += 0.5f)
      for (float y = -0.5f; y <= 10.5f; y += 0.5f) points.push_back({k, x, y});
    for (size_t i = 0; i < v.size(); i += 2) {
      // Wraps from the last vertex to the first, so the closing edge gets a midpoint as well.
      const size_t j = (i + 2) % v.size();
      points.push_back({k, v[i], v[i + 1]});
      points.push_back({k, (v[i] + v[j]) / 2, (v[i + 1] + v[j + 1]) / 2});
    }
  }
  std::ostringstream script;
  script.precision(9);
  script << "from shapely import wkt\nfrom shapely.geometry import Point\npolys = [";
  for (const auto& v : kConcave) script << "wkt.loads('" << wkt(v) << "'),";
  script << "]\npts = [";
  for (const Q& q : points) script << "(" << q.poly << "," << q.x << "," << q.y << "),";
  script << "]\nfor k, x, y in pts:\n  g = polys[k]; p = Point(x, y)\n"
            "  print(int(g.covers(p)), int(g.touches(p)))\n";
  const std::vector<std::string> lines = shapely(dir, py, script.str());
  ASSERT_EQ(lines.size(), points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    const Poly p = closed(kConcave[points[i].poly]);
    int r = 0;
    PNTPLY(p.x.data(), p.y.data(), p.n(), points[i].x, points[i].y, r);
    // Shapely's touches is true on the whole boundary and does not tell a vertex from an edge, so
    // codes 3 and 4 both stand for "1 1".
    const std::string want = r == 1 ? "1 0" : r == 2 ? "0 0" : "1 1";
    EXPECT_EQ(lines[i], want) << "polygon " << points[i].poly << " at " << points[i].x << " " << points[i].y
                              << " gives " << r;
  }
}

TEST_F(Overposting, MarkedCellsAreCoveredCentresAndVertexCells) {
  TempDir dir("tmpply");
  const std::string py = python_with("shapely", dir.path());
  if (py.empty()) GTEST_SKIP() << "python3-shapely is not installed";
  std::ostringstream script;
  script << "from shapely import wkt\nfrom shapely.geometry import Point\n";
  for (const auto& v : kConcave) {
    // The script builds the expected set from two rules: cells whose centre the polygon covers,
    // border included, and cells that hold a vertex. It skips the repeated closing point and
    // vertices on the far edge at 10, where the last cell is 9.
    script << "g = wkt.loads('" << wkt(v) << "')\ncells = set()\n"
           << "for r in range(10):\n  for c in range(10):\n"
           << "    if g.covers(Point(c + 0.5, r + 0.5)): cells.add((r, c))\n"
           << "for x, y in list(g.exterior.coords)[:-1]:\n"
           << "  if 0 <= x < 10 and 0 <= y < 10: cells.add((int(y), int(x)))\n"
           << "print(' '.join('%d,%d' % rc for rc in sorted(cells)))\n";
  }
  const std::vector<std::string> lines = shapely(dir, py, script.str());
  ASSERT_EQ(lines.size(), kConcave.size());
  for (size_t k = 0; k < kConcave.size(); ++k) {
    // Every polygon needs an empty GRID; without the reset the second create() would answer 3.
    TMPINI();
    ASSERT_EQ(create("GRID", 0, 0, 10, 10, 1), 0);
    ASSERT_EQ(mark("GRID", closed(kConcave[k])), 0);
    std::string got;
    const OvpTemplate& t = get("GRID");
    // Row by row, then by column, is the order in which Python sorts the (r, c) pairs, so the two
    // strings can be compared directly.
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 10; ++c)
        if (t.occupied(r, c)) got += (got.empty() ? "" : " ") + std::to_string(r) + "," + std::to_string(c);
    EXPECT_EQ(got, lines[k]) << "polygon " << k;
  }
}

// An active area over a 10 by 8 page, drawing in page units.
class OverpostingArea : public Overposting {
 protected:
  void SetUp() override {
    // The base SetUp runs first because ovpini() would otherwise overwrite the settings made here.
    // The template takes the area's name, box and cell size, so the area routines find a grid that
    // matches them.
    Overposting::SetUp();
    OvpCmn& o = ovpcmn();
    o.area_name = "OVERPOST1";
    o.area_box[0] = 0, o.area_box[1] = 0, o.area_box[2] = 10, o.area_box[3] = 8;
    o.cell_size = 0.1f;
    o.search_distance = 1;
    o.search_step = 0.25f;
    o.areas_in_use = 1;
    o.area_active = 1;
    ASSERT_EQ(create("OVERPOST1", 0, 0, 10, 8, 0.1f), 0);
  }
};

TEST_F(OverpostingArea, TextMovesToTheNearestFreeRingPosition) {
  EXPECT_EQ(QOVPST(), 1);
  const double bx[] = {2, 2, 3, 3, 2}, by[] = {2, 3, 3, 2, 2};
  OVPBLK(5, bx, by);
  double x[] = {2.5, 2.5, 2.9, 2.9, 2.5}, y[] = {2.5, 2.7, 2.7, 2.5, 2.5};
  int s = 99;
  OVPTXT(5, x, y, s);
  ASSERT_EQ(s, 0);
  // Every shift of 0.25 and 0.5 touches the block; the first free one is
  // 0.75 east.
  EXPECT_NEAR(x[0], 3.25, 1e-5);
  EXPECT_NEAR(x[2], 3.65, 1e-5);
  EXPECT_NEAR(y[1], 2.7, 1e-6);
  // The moved text is now occupied too; strict placing without moves refuses.
  ovpcmn().text_move = 0, ovpcmn().text_strict = 1;
  double x2[] = {3.3, 3.3, 3.5, 3.5, 3.3}, y2[] = {2.55, 2.65, 2.65, 2.55, 2.55};
  OVPTXT(5, x2, y2, s);
  // This box lies inside the text just placed at 3.25 to 3.65. With moves off the test's code 5 is
  // passed on and the coordinates stay as given.
  EXPECT_EQ(s, 5);
  EXPECT_EQ(x2[0], 3.3);

  // Markers: the centre moves by the shift, here 0.5 to the north-east (east
  // at 0.5 still touches the block).
  ovpcmn().marker_move = 1;
  ovpcmn().search_step = 0.5f;
  double mx = 2.5, my = 3.05;
  OVPMRK(mx, my, 0.2f, 0.2f, 0, s);
  EXPECT_EQ(s, 0);
  // The diagonal shift is 0.5 * 0.7071 = 0.3536 each way, which puts the marker's lower side at
  // about 3.30, clear of the block's top at 3.
  EXPECT_NEAR(mx, 2.5 + 0.5 * std::sqrt(0.5), 1e-5);
  EXPECT_NEAR(my, 3.05 + 0.5 * std::sqrt(0.5), 1e-5);
}

// A long thin marker turned about its centre: turned +45 degrees it reaches
// down into the block south-west of it, turned -45 degrees or not at all it
// stays clear.
TEST_F(OverpostingArea, TurnedMarkersTakeTheirTurnedBox) {
  const double bx[] = {2, 2, 3, 3, 2}, by[] = {2, 3, 3, 2, 2};
  OVPBLK(5, bx, by);
  ovpcmn().marker_move = 0, ovpcmn().marker_strict = 1;
  struct Case {
    double x, y;
    float angle;
    bool free;
  };
  // Half the length is 2, so at 45 degrees the ends lie 1.41 from the centre in x and y: the lower
  // one at 2.59, 2.59 is in the block. At -45 they are at 2.59, 5.41 and 5.41, 2.59, both clear.
  // The third marker at y = 6.5 passes above the second, so the rows do not disturb each other.
  const Case cases[] = {{4, 4, 45, false}, {4, 4, -45, true}, {5, 6.5, 0, true}};
  for (const Case& c : cases) {
    double x = c.x, y = c.y;
    int s = 99;
    OVPMRK(x, y, 4.0f, 0.1f, c.angle, s);
    EXPECT_EQ(s == 0, c.free) << c.angle << " status " << s;
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

TEST_F(OverpostingArea, SettingsGateTheTests) {
  double x[] = {1, 1, 2, 2, 1}, y[] = {1, 2, 2, 1, 1};
  int s = 99;
  // Initial search distance 0: the search answers 4.
  ovpcmn().search_distance = 0;
  OVPTXT(5, x, y, s);
  EXPECT_EQ(s, 4);
  // The search distance stays 0 from here on, so any search would answer 4. A status of 0 thus
  // shows that the text was let through without one.
  ovpcmn().area_active = 0;
  OVPTXT(5, x, y, s);
  EXPECT_EQ(s, 0);
  ovpcmn().area_active = 1;
  ovpcmn().areas_in_use = 0;
  EXPECT_EQ(QOVPST(), 0);
  OVPTXT(5, x, y, s);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(x[2], 2.0);
  // Outside the area nothing is tested.
  ovpcmn().areas_in_use = 1;
  double fx[] = {20, 20, 21, 21, 20}, fy[] = {1, 2, 2, 1, 1};
  OVPTXT(5, fx, fy, s);
  EXPECT_EQ(s, 0);
}

TEST_F(OverpostingArea, NewPageSizeRebuildsBothTemplates) {
  // The page becomes 11 by 8.5 while the area box still says 10 by 8. This mismatch is what makes
  // OVPRST rebuild.
  PGESIZ(11, 8.5f);
  MAPLMT(1, 1, 9, 7);
  MAPEXT(0, 0, 800, 600);
  int s = 99;
  MAPSET(s);
  ASSERT_EQ(s, 0);
  // The neatline of the visible extent frees the interior; without one the
  // map limits do.
  for (int mode : {0, -1}) {
    SCOPED_TRACE(mode);
    ntlcmn().mode = mode;
    // The first pass sets the box to the new page width. Putting 10 back forces a rebuild in the
    // second pass, which would otherwise find nothing to do.
    ovpcmn().area_box[2] = 10;
    OVPRST(1, " ", 1, s);
    EXPECT_EQ(s, 0);
    const OvpTemplate& frame = get("TEMPLATE1");
    // With cells near 0.1, cell 2, 2 lies in the margin outside the map, 40, 50 in its middle, 11,
    // 11 just inside the corner at 1, 1, and 80, 100 beyond the limits at 9, 7.
    EXPECT_TRUE(frame.occupied(2, 2));
    EXPECT_FALSE(frame.occupied(40, 50));
    EXPECT_FALSE(frame.occupied(11, 11));
    EXPECT_TRUE(frame.occupied(80, 100));
  }
  EXPECT_EQ(ovpcmn().area_box[2], 11.0f);
  EXPECT_EQ(ovpcmn().area_box[3], 8.5f);
  const OvpTemplate& over = get("OVERPOST1");
  EXPECT_EQ(over.columns, 109);
  EXPECT_EQ(over.xmax, 11.0f);
  EXPECT_EQ(occupied_count(over), 0);
  // Same size again: nothing is rebuilt, option 0 of another name is -1.
  OVPRST(0, "OTHER", 5, s);
  EXPECT_EQ(s, -1);
  // The trailing blank is not part of the name, so this still matches the area.
  OVPRST(0, "OVERPOST1 ", 10, s);
  EXPECT_EQ(s, 0);
}

TEST_F(OverpostingArea, MovedTextGoesThroughTheDisplayProjectionAndBack) {
  // Two million metres over 10 and 1.6 million over 8 both make 200000 metres to the page unit.
  // The text then lies at about 5 to 5.56 across and 5.78 to 6.15 up, inside the taken square.
  const double extent[] = {-1000000, 4000000, 1000000, 5600000};
  const float limits[] = {0, 0, 10, 8};
  const MercatorMap map(extent, limits);
  int s = 0;
  CUNITS(2, s);
  ASSERT_EQ(s, 0);
  // The page square 4..7 by 4..7 is taken; the text lies in it.
  const Poly block = square(4, 4, 7, 7);
  ASSERT_EQ(mark("OVERPOST1", block), 0);
  ovpcmn().search_distance = 3;
  ovpcmn().search_step = 1;
  // Takes one point from degrees to the page in two steps, through the display projection and then
  // the page scale, so shifts can be measured where the search makes them.
  auto page = [](double lon, double lat, double& px, double& py) {
    double p[2] = {lon, lat};
    int parts = 0, st = 0;
    TRNPRJ(p, 1, 2, 1, parts, nullptr, st);
    TRNPGE(p[0], p[1], px, py, 0);
  };
  double x[] = {0, 0, 1, 1, 0}, y[] = {42, 42.5, 42.5, 42, 42};
  double before_x[5], before_y[5];
  // OVPTXT overwrites x and y, so the old page positions are worked out first.
  for (int i = 0; i < 5; ++i) page(x[i], y[i], before_x[i], before_y[i]);
  OVPTXT(5, x, y, s);
  ASSERT_EQ(s, 0);
  // Every corner moved by the same page shift, one of the ring positions.
  double px = 0, py = 0;
  page(x[0], y[0], px, py);
  const double dx = px - before_x[0], dy = py - before_y[0];
  // Rules out a shift of 0, which the whole-number check below would accept.
  EXPECT_GT(std::hypot(dx, dy), 0.5);
  // With a step of 1 the distance must be a whole number. Adding 1e-4 keeps a value just under one
  // from leaving a remainder near 1: 1.99995 becomes 2.00005 and leaves 0.00005.
  EXPECT_NEAR(std::fmod(std::hypot(dx, dy) + 1e-4, 1.0), 1e-4, 1e-3);
  // The corners are compared on the page because an equal page shift is not an equal shift in
  // degrees: Mercator stretches latitude more towards the pole.
  for (int i = 1; i < 5; ++i) {
    page(x[i], y[i], px, py);
    EXPECT_NEAR(px - before_x[i], dx, 1e-4) << i;
    EXPECT_NEAR(py - before_y[i], dy, 1e-4) << i;
  }
  CUNITS(1, s);
}

TEST(OverpostingRun, ScriptPlacesTextBesideABlockedArea) {
  TempDir dir("ovptxt");
  // Repeats the block and text of the fixture test above through the program, with points given as
  // x y pairs. The move settings are left at their initial values, and those let the text move.
  write_file(dir / "s.txt",
             "set ovp area_name OVERPOST1\n"
             "set ovp area_box 0 0 10 8\n"
             "set ovp areas_in_use 1\n"
             "set ovp area_active 1\n"
             "set ovp search_distance 1\n"
             "set ovp search_step 0.25\n"
             "QOVPST\n"
             "TMPCRE \"OVERPOST1\" 0 0 10 8 0.1\n"
             "OVPBLK [2 2 2 3 3 3 3 2 2 2]\n"
             "OVPTXT [2.5 2.5 2.5 2.7 2.9 2.7 2.9 2.5 2.5 2.5]\n");
  RunResult r = run({bin("mapdraw").string(), "s.txt"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("QOVPST: 1\n"), std::string::npos) << r.out;
  // The result line starts with the status 0, followed by all five points moved by 0.75 east.
  EXPECT_NE(r.out.find("OVPTXT: 0 3.25 2.5 3.25 2.7 3.65 2.7 3.65 2.5 3.25 2.5\n"), std::string::npos) << r.out;
}

TEST(OverpostingRun, BadOptionCodeIsFatal) {
  TempDir dir("ovprst");
  write_file(dir / "s.txt", "set ovp area_name OVERPOST1\nOVPRST 2 \"OVERPOST1\"\n");
  RunResult r = run({bin("mapdraw").string(), "s.txt"}, dir.path());
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE((r.out + r.err).find("Bad option code."), std::string::npos) << r.out << r.err;
  // The run stops inside the call, so no result line for it may appear.
  EXPECT_EQ(r.out.find("OVPRST:"), std::string::npos);
}

}  // namespace
