// The routine-style layer entries: the shape cache and its weeding, shade
// lines of layer polygons (joined pieces, sub-lines, the segments checked
// against GEOS), the layer iterator, values, columns, searches and item
// definitions. End to end through layerscript where the script reaches
// them, in-process otherwise.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "layers/dispatch.h"
#include "layers/layer_entries.h"
#include "layers/layer_table.h"
#include "support/test_support.h"
#include "symbols/gap_structures.h"
#include "symbols/layer_gaps.h"
#include "vkbase/growable_arrays.h"
#include "vkfeat/fixtures.h"

namespace {

using testsupport::TempDir;

// Arc 1 is a line of ten points. Polygon 2 is the square 0..20 with the
// islands 3 (a square with a point on its side) and 4 (a quadrilateral);
// its outer ring has two points on its sides. Polygons 5 and 6 are squares
// with a notch from the top down to y 2, 1e-11 and 1e-10 wide.
const char* const kCover =
    "COVERAGE\n"
    "ARC 1 1 2 1 1\n0 30\n1 31\n2 30\n3 31\n4 30\n5 31\n6 30\n7 31\n8 30\n9 31\nEND\n"
    "ARC 2 3 3 1 2\n0 0\n0 10\n0 20\n20 20\n20 0\n10 0\n0 0\nEND\n"
    "ARC 3 4 4 2 3\n4 4\n4 6\n4 8\n8 8\n8 4\n4 4\nEND\n"
    "ARC 4 5 5 2 4\n12 12\n12 16\n16 16\n14 13\n12 12\nEND\n"
    "ARC 5 6 6 1 5\n40 0\n40 10\n45 10\n45 2\n45.00000000001 2\n45.00000000001 10\n50 10\n50 0\n40 0\nEND\n"
    "ARC 6 7 7 1 6\n60 0\n60 10\n65 10\n65 2\n65.0000000001 2\n65.0000000001 10\n70 10\n70 0\n60 0\nEND\n"
    "PAL -1 -1 71 32\n-2 0 0\nEND\n"
    "PAL 0 0 20 20\n2 0 1\n0 0 0\n-3 0 3\n0 0 0\n-4 0 4\nEND\n"
    "PAL 4 4 8 8\n3 0 2\nEND\n"
    "PAL 12 12 16 16\n4 0 2\nEND\n"
    "PAL 40 0 50 10\n5 0 1\nEND\n"
    "PAL 60 0 70 10\n6 0 1\nEND\n"
    "BND 0 0 70 31\n"
    "TABLE .PAT\n"
    "ITEM AREA 8 12 4 2\nITEM NAME 10 10 2 0\nITEM BORN 8 10 1 0\nITEM OWNER 4 4 3 0\nITEM CODE 4 4 3 0\n"
    "ROW -1|outside|19000101|0|0\nROW 352|big|19970303|1|5\nROW 16|islandA|19910506|2|6\n"
    "ROW 8|islandB|19910507|3|7\nROW 100|notch|20000229|4|8\nROW 100|notch2|20000301|5|9\n"
    "TABLE .AAT\nITEM LEN 8 12 4 2\nROW 13\nROW 80\nROW 16\nROW 14\nROW 56\nROW 56\n";

struct Entries : ::testing::Test {
  TempDir dir{"lyrentries"};
  std::string cover = load();
  std::string load() {
    std::string error, path = (dir / "cover").string();
    EXPECT_EQ(feat_load_text(kCover, path, error), 0) << error;
    return path;
  }
  // Run a script after the coverage's polygon and line layers are defined.
  std::string run(const std::string& text) {
    testsupport::write_file(dir / "run.txt", "define P 4 " + cover + " POLYGON\ndefine L 4 " + cover + " LINE\n" + text);
    auto r = testsupport::run({testsupport::bin("layerscript").string(), (dir / "run.txt").string()}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string head = "define 0\ndefine 0\n";
    EXPECT_EQ(r.out.substr(0, head.size()), head);
    return r.out.substr(std::min(head.size(), r.out.size()));
  }
  // In-process: the layer manager with the same two layers.
  void start() {
    LYRINI();
    ASSERT_EQ(lyr_define("P", 4, cover.c_str(), "", "POLYGON"), 0);
    ASSERT_EQ(lyr_define("L", 4, cover.c_str(), "", "LINE"), 0);
  }
  void TearDown() override { LYRTRM(); }
};

// A blank-padded field of a text.
template <int N>
struct Field {
  char f[N];
  explicit Field(const std::string& s = "") { set(s); }
  void set(const std::string& s) {
    std::memset(f, ' ', N);
    std::memcpy(f, s.data(), std::min<size_t>(s.size(), N));
  }
  std::string str() const { return std::string(f, N); }
};

TEST_F(Entries, PointsComeOutOfTheCacheInRanges) {
  EXPECT_EQ(run("cache L 1 2 0\npoints 8 3\npoints 1 10\npoints 1 11\npoints 1 0\npoints 2 -1\nlabel\n"
                "close\npoints 1 1\n"),
            "2 10 0\n0 30\n1 31\ncache 0\n"
            "2 30\n3 31\n4 30\n5 31\n6 30\n7 31\n8 30\n9 31\npoints 0\n"
            "9 31\npoints 0\n"
            // Past the end and before the first point nothing is read.
            "points -1\npoints -1\npoints -1\n"
            // A line has no label point; closing the cursor empties the cache.
            "label -2\nclose 0\npoints -1\n");
}

TEST_F(Entries, WeedingADonutKeepsItsRingsClosed) {
  const std::string whole = "0 0\n0 10\n0 20\n20 20\n20 0\n10 0\n0 0\n4 4\n8 4\n8 8\n4 8\n4 6\n4 4\n0 0\n"
                            "12 12\n14 13\n16 16\n12 16\n12 12\n0 0\n";
  EXPECT_EQ(run("shape P 2\ncache P 2 100 0\ncache P 2 100 0.01\npoints 30 6\nlabel\n"),
            "4 20 7\n" + whole + "shape 0\n" +
                // Tolerance 0 leaves the points alone.
                "4 20 7\n" + whole + "cache 0\n" +
                // The points on the sides go; every ring stays closed, the
                // first point follows each island, ring_start moves to 5.
                "4 17 5\n0 0\n0 20\n20 20\n20 0\n0 0\n4 4\n8 4\n8 8\n4 8\n4 4\n0 0\n"
                "12 12\n14 13\n16 16\n12 16\n12 12\n0 0\ncache 0\n"
                // The ranges address the weeded points.
                "4 4\n8 4\n8 8\n4 8\n4 4\n0 0\n12 12\n14 13\n16 16\n12 16\n12 12\n0 0\npoints 0\n"
                // A coverage polygon's label is the one its driver stored.
                "10 10\nlabel 0\n");
}

TEST_F(Entries, ShadeLinePiecesThatTouchAreJoined) {
  const std::string out = run("shade P 5 0 1 0 0.5 0\nshade P 6 0 1 0 0.5 0\n");
  std::string one = "start 40 1 0\n", two = "start 60 1 0\n";
  for (int k = 0; k < 10; ++k) {
    const std::string y = std::to_string(k) + ".5";
    one += "40 50 " + y + "\n";
    two += k < 2 ? "60 70 " + y + "\n" : "60 65 " + y + "\n65.0000000001 70 " + y + "\n";
  }
  // Ends 1e-11 apart make one segment; 1e-10 apart they stay two.
  EXPECT_EQ(out, one + "shade 0\n" + two + "shade 0\n");
}

TEST_F(Entries, SubLinesAcrossTheLineWidth) {
  struct Case {
    const char* width;
    const char* limit;
    const char* start;
  } cases[] = {
      {"0", "0", "start 40 1 0"},                // limit at the width: one line
      {"10", "1", "start 40 14 0.714285714286"},  // step 0.75 gives 13 + 1 lines of 10/14
      {"10", "12", "start 40 1 0"},
  };
  for (const Case& c : cases) {
    const std::string out = run(std::string("shade P 5 ") + c.width + " 20 0 0 " + c.limit + "\n");
    EXPECT_EQ(out.substr(0, out.find('\n')), c.start) << c.width << " " << c.limit;
  }
}

TEST_F(Entries, AFeatureThatCannotBeFetchedLeavesTheArraysClosed) {
  start();
  int cursor = -1, feature = 0, st = 0;
  Field<1> none;
  LYROPN("P", 1, 0, none.f, 1, cursor, st);
  ASSERT_EQ(st, 0);
  LYRFST(cursor, feature, st);
  ASSERT_EQ(st, 0);
  double first = 0;
  LGPSTA(cursor, 0.0, 1.0, 0.0, 0.0, 0.0f, first, st);
  ASSERT_EQ(st, 0);
  EXPECT_NE(gapmem().crossings, 0);
  shape_ptr s;
  const int expected = lyr_shape(cursor + 50, s);
  ASSERT_NE(expected, 0);
  LGPSTA(cursor + 50, 0.0, 1.0, 0.0, 0.0, 0.0f, first, st);
  EXPECT_EQ(st, expected);
  EXPECT_EQ(gapmem().crossings, 0);
  EXPECT_EQ(gapmem().sides, 0);
  EXPECT_EQ(gapmem().points, 0);
  double xy[2];
  LYRPTS(1, 1, xy, st);
  EXPECT_EQ(st, -1);
  LYRCLS(cursor, st);
}

TEST_F(Entries, ShadeSegmentsAreThePiecesGeosFinds) {
  const std::string py = testsupport::python_with("shapely", dir.path());
  if (py.empty()) GTEST_SKIP() << "python3-shapely not installed";
  // The coverage polygon and its copy in a shape file, whose label point
  // comes from the shade lines.
  const std::string out = run("export P " + (dir / "s.shp").string() + "\ndefine S 2 " + (dir / "s.shp").string() +
                              " POLYGON\nshade P 2 0 0.7 30 0.1 0\nshade S 1 0 0.7 -65 0.3 0\ncache S 1 0 0\nlabel\n");
  testsupport::write_file(dir / "out.txt", out);
  testsupport::write_file(dir / "check.py", R"(import math
from shapely.geometry import LineString, Point, Polygon
poly = Polygon([(0,0),(0,20),(20,20),(20,0)], [[(4,4),(4,8),(8,8),(8,4)], [(12,12),(12,16),(16,16),(14,13)]])
lines = open('out.txt').read().split('\n')
runs, cur, label = [], None, None
for i, l in enumerate(lines):
    w = l.split()
    if w and w[0] == 'start': cur = []; runs.append(cur)
    elif w and w[0] in ('shade', 'define', 'export', 'cache', 'label'): cur = None
    elif cur is not None and len(w) == 3: cur.append(tuple(map(float, w)))
    elif len(w) == 2 and i + 1 < len(lines) and lines[i + 1] == 'label 0': label = Point(float(w[0]), float(w[1]))
bad = 0
for segs, (angle, sep) in zip(runs, [(30, 0.7), (-65, 0.7)]):
    # The degree in single precision, as the shade routines take it.
    c, s = math.cos(angle * 0.01745329238474369), math.sin(angle * 0.01745329238474369)
    def pieces(v):
        line = LineString([(u * c - v * s, u * s + v * c) for u in (-100, 100)])
        g = line.intersection(poly)
        parts = [g] if g.geom_type == 'LineString' else list(getattr(g, 'geoms', []))
        out = []
        for p in parts:
            if p.geom_type != 'LineString' or p.length < 1e-9: continue
            us = sorted(x * c + y * s for x, y in p.coords)
            out.append((us[0], us[-1]))
        return sorted(out)
    vs = sorted(set(v for _, _, v in segs))
    for v in vs:
        ours = sorted((min(a, b), max(a, b)) for a, b, w in segs if w == v)
        theirs = pieces(v)
        if len(ours) != len(theirs) or any(abs(a - b) > 1e-7 for o, t in zip(ours, theirs) for a, b in zip(o, t)):
            bad += 1; print('line', v, ours, theirs)
    steps = [b - a for a, b in zip(vs, vs[1:])]
    if any(abs(d - sep) > 1e-9 for d in steps) or pieces(vs[0] - sep) or pieces(vs[-1] + sep): bad += 1; print('lines', vs)
print(len(runs), len(runs[0]) > 10 and len(runs[1]) > 10, bad, label is not None and poly.contains(label))
)");
  auto r = testsupport::run({py, (dir / "check.py").string()}, dir.path());
  EXPECT_EQ(r.out, "2 True 0 True\n") << r.err << out;
}

TEST_F(Entries, LayersByClassAndSource) {
  const std::string shp = (dir / "s.shp").string(), lines = (dir / "l.shp").string();
  EXPECT_EQ(run("export P " + shp + "\nexport L " + lines + "\ndefine S 2 " + shp + " POLYGON\ndefine T 2 " + lines +
                " LINE\nlayers - -\nlayers POLYGON -shape\nlayers LINE -\nlayers -POLYGON zul\n"),
            "export 0\nexport 0\ndefine 0\ndefine 0\n"
            "P\nL\nS\nT\nlayers 1\nS\nlayers 1\nL\nT\nlayers 1\nlayers 1\n");
  // A layer deleted during a pass is not handed out.
  start();
  ASSERT_EQ(lyr_define("S", 2, shp.c_str(), "", "POLYGON"), 0);
  Field<1> empty;
  Field<8> name;
  int st = 0;
  LYRSEL(0, empty.f, 1, empty.f, 1, name.f, 8, st);
  EXPECT_EQ(name.str(), "P       ");
  LYRDEL("L", 1, st);
  LYRSEL(1, empty.f, 1, empty.f, 1, name.f, 8, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(name.str(), "S       ");
  LYRSEL(1, empty.f, 1, empty.f, 1, name.f, 8, st);
  EXPECT_EQ(st, 1);
}

TEST_F(Entries, ValuesColumnsSearchesAndItems) {
  start();
  int type = -1, st = 0;
  LYRFTY("NONE", 4, type);
  EXPECT_EQ(type, 0);
  LYRFTY("P  ", 3, type);
  EXPECT_EQ(type, 3);

  std::vector<column_description> cols;
  ASSERT_EQ(lyr_columns("P", cols), 0);
  ASSERT_GE(cols.size(), 5u);
  int count = -1, types[3], widths[3];
  Field<16> names[3];
  LYRCOL("P", 1, 3, count, types, widths, names[0].f, 16, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(names[2].str().substr(0, std::strlen(cols[2].name)), cols[2].name);
  LYRCTY("P", 1, "born", 4, type, widths[0], st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(type, COL_DATE);
  LYRCTY("P", 1, "NOSUCH", 6, type, widths[0], st);
  EXPECT_EQ(st, 1);
  EXPECT_EQ(type, 0);

  // Values of polygon 2: its date as yyyymmdd, its name blank-padded and
  // cut to the field.
  int cursor = -1, feature = 0, length = 0;
  LYROPN("P", 1, 2, "NAMEBORN", 4, cursor, st);
  ASSERT_EQ(st, 0);
  LYRFST(cursor, feature, st);
  ASSERT_EQ(feature, 2);
  double number = 0;
  Field<6> text;
  LYRVAL(cursor, "BORN", 4, type, number, text.f, 6, length, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(type, COL_DATE);
  EXPECT_EQ(number, 19970303.0);
  LYRVAL(cursor, "NAME", 4, type, number, text.f, 6, length, st);
  EXPECT_EQ(text.str(), "big   ");
  Field<2> narrow;
  LYRVAL(cursor, "NAME", 4, type, number, narrow.f, 2, length, st);
  EXPECT_EQ(narrow.str(), "bi");
  LYRCLS(cursor, st);

  // Searches: a feature of another layer, then a polygon of five points.
  Field<8> other;
  int method = 0, shape_type = 0, sense = 0;
  double distance = 0, xy[10];
  LYRSRF("L", 1, 9, 2.5, "P", 1, 2, st);
  ASSERT_EQ(st, 0);
  LYRGSR("L", 1, 4, method, distance, shape_type, count, xy, other.f, 8, feature, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(method, 9);
  EXPECT_EQ(distance, 2.5);
  EXPECT_EQ(shape_type, 10);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(feature, 2);
  EXPECT_EQ(other.str(), "P       ");
  const double square[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  LYRFLS("L", 1, 7, 0.0, 3, 4, square, 0, st);
  ASSERT_EQ(st, 0);
  LYRGFL("L", 1, 4, method, distance, shape_type, count, xy, other.f, 8, feature, sense, st);
  EXPECT_EQ(st, 1);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(shape_type, 3);
  LYRGFL("L", 1, 5, method, distance, shape_type, count, xy, other.f, 8, feature, sense, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(xy[8], 0.0);
  LYRGSR("P", 1, 4, method, distance, shape_type, count, xy, other.f, 8, feature, st);
  EXPECT_EQ(st, -1);

  // Item definitions: ok, width, item type, decimals, output width.
  const int expected[8][5] = {{1, 2, 5, 0, 5},  {1, 4, 5, 0, 10}, {1, 4, 6, 3, 10}, {1, 8, 6, 3, 12},
                              {1, 12, 2, 0, 12}, {0, -1, -1, -1, -1}, {1, 8, 1, 3, 10}, {0, -1, -1, -1, -1}};
  for (int t = 1; t <= 8; ++t) {
    int item[5] = {-1, -1, -1, -1, -1};
    LYRITM(t, 12, 5, item);
    EXPECT_EQ(std::vector<int>(item, item + 5), std::vector<int>(expected[t - 1], expected[t - 1] + 5)) << t;
  }
  int item[5] = {-1, -1, -1, -1, -1};
  LYRITM(2, 0, 1, item);
  EXPECT_EQ(item[4], -1);
}

TEST(GrowableArrays, PutsGrowGetsAndBadHandlesFail) {
  int a = 0, b = 0, st = -9;
  ARRAYCREDBLE(0, 0, a, st);
  ASSERT_EQ(st, 0);
  ARRAYCREINT(4, 0, b, st);
  ASSERT_EQ(st, 0);
  ARRAYPUTDBLE(a, 3, 2.5, st);
  EXPECT_EQ(st, 0);
  double d = -1;
  ARRAYGETDBLE(a, 1, d, st);  // the gap a put leaves is zero
  EXPECT_EQ(st, 0);
  EXPECT_EQ(d, 0.0);
  ARRAYGETDBLE(a, 3, d, st);
  EXPECT_EQ(d, 2.5);
  int v = 0;
  struct Case {
    int handle, index;
  } bad[] = {{b, 1}, {b, 0}, {b, -1}, {0, 1}, {b + 100, 1}};
  for (const Case& c : bad) {
    ARRAYGETINT(c.handle, c.index, v, st);
    EXPECT_EQ(st, -1) << c.handle << " " << c.index;
  }
  ARRAYPUTINT(b, 1 << 30, 7, st);  // far beyond what an array grows to
  EXPECT_EQ(st, -1);
  ARRAYCLOSEDBLE(a);
  ARRAYGETDBLE(a, 3, d, st);
  EXPECT_EQ(st, -1);
  ARRAYCLOSEINT(b);
}

}  // namespace
