// Export of layers to shape files, read back by independent readers
// (pyshp, shapely, ogrinfo): geometry by feature and file type, columns and
// their values, and the failures that must leave no file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "layers/dispatch.h"
#include "layers/layer_export.h"
#include "layers/layer_table.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkfeat/fixtures.h"

namespace {

using testsupport::TempDir;
namespace fs = std::filesystem;

// Polygon 2: the square 0..10 with the island 4..6 (polygon 3) and a
// dangling arc inside; polygon 3 was born on the first day of 1900 and has
// a remark of 300 characters.
const std::string kLongRemark = "second" + std::string(294, 'y');
// Coordinate lists are arcs, and a PAL names its arcs by number. A row of zeros starts a new ring,
// and a minus sign takes the arc backwards, so polygon 2 is arc 1 plus arc 2 reversed as its
// island. The first PAL and the first .PAT row belong to the outside polygon, which the export
// leaves out: three rows here, two records expected. AREA 96 is 100 less the island's 4.
const std::string kParcels =
    "COVERAGE\n"
    "ARC 1 1 1 1 2\n0 0\n0 10\n10 10\n10 0\n0 0\nEND\n"
    "ARC 2 2 2 2 3\n4 4\n4 6\n6 6\n6 4\n4 4\nEND\n"
    "ARC 3 3 4 2 2\n1 1\n2 2\nEND\n"
    "PAL -1 -1 31 11\n-1 0 0\nEND\n"
    "PAL 0 0 10 10\n1 0 1\n3 0 2\n0 0 0\n-2 0 3\nEND\n"
    "PAL 4 4 6 6\n2 0 2\nEND\n"
    "LAB 1 2 1 9\nLAB 2 3 5 5\n"
    "BND 0 0 10 10\n"
    "TABLE .PAT\n"
    "ITEM AREA 8 12 4 2\nITEM NAME 10 10 2 0\nITEM BORN 8 10 1 0\nITEM OWNER 4 4 3 0\n"
    "ITEM PARCEL_OWNER 4 4 3 0\nITEM parcel_ownership 4 4 3 0\nITEM REMARK 300 300 2 0\n"
    "ROW -1|outside|19000101|0|0|0|x\nROW 96|big|19900102|1|1|1|first\nROW 4|island|19000101|2|2|2|" + kLongRemark + "\n"
    "TABLE .AAT\nITEM LEN 8 12 4 2\nROW 40\nROW 8\nROW 1.41\n";

// One coverage is opened as three layers, so the feature type of the layer alone decides what is
// exported. The directory is declared before the path because members are initialised in that
// order and the path is built from it.
struct Export : ::testing::Test {
  TempDir dir{"export"};
  std::string cover = (dir / "parcels").string();
  void SetUp() override {
    std::string error;
    ASSERT_EQ(feat_load_text(kParcels, cover, error), 0) << error;
    lyr_init();
    ASSERT_EQ(lyr_define("P", 4, cover.c_str(), "", "POLYGON"), 0);
    ASSERT_EQ(lyr_define("L", 4, cover.c_str(), "", "LINE"), 0);
    ASSERT_EQ(lyr_define("Lab", 4, cover.c_str(), "", "POINT"), 0);
  }
  void TearDown() override { lyr_term(); }
  // The path has no extension; the checks add .shp, .shx and .dbf themselves.
  std::string out(const char* name) { return (dir / name).string(); }
  // Run a pyshp script on the file `f`; skips when pyshp is absent.
  std::string pyshp(const std::string& f, const std::string& body, const char* module = "shapefile") {
    const std::string py = testsupport::python_with(module, dir.path());
    if (py.empty()) return "<skip>";
    // The script opens the file as r before the body runs, so each body can start from an open
    // reader.
    testsupport::write_file(dir / "read.py", "import shapefile\nr = shapefile.Reader('" + f + "')\n" + body);
    auto r = testsupport::run({py, (dir / "read.py").string()}, dir.path());
    // Standard error is appended, so a Python traceback turns up in the failed comparison instead
    // of an empty string.
    return r.out + r.err;
  }
  // A shape file counts as gone when none of its three parts is left, not just the .shp.
  static bool gone(const std::string& f) {
    return !fs::exists(f + ".shp") && !fs::exists(f + ".shx") && !fs::exists(f + ".dbf");
  }
};

TEST_F(Export, CoveragePolygonsWithIslandsAndEveryColumn) {
  const std::string f = out("all");
  {
    Capture c;
    // An empty column list asks for all columns. Cut to the ten characters of a dBASE name,
    // PARCEL_OWNER and PARCEL_OWNERSHIP both become PARCEL_OWN, so the export stops with 21.
    ASSERT_EQ(lyr_export("P", f.c_str(), {}), 21) << c.all();
    EXPECT_TRUE(c.has("Column PARCEL_OWNER and PARCEL_OWNERSHIP will have identical names when truncated."));
    EXPECT_TRUE(gone(f));
  }
  Capture c;
  // Naming the columns leaves out the clashing pair. REMARK is 300 wide, more than a dBASE
  // character field holds, and is cut with a warning while the export still returns 0.
  ASSERT_EQ(lyr_export("P", f.c_str(), {"AREA", "NAME", "BORN", "OWNER", "REMARK"}), 0) << c.all();
  EXPECT_TRUE(c.has("Truncating column REMARK to a width of 254 from 300.")) << c.all();
  // The first entry of fields is pyshp's deletion flag, not a column, so the listing starts at 1.
  const std::string got = pyshp(f, "print(r.shapeType, len(r))\n"
                                   "print([(x[0], x[1], x[2], x[3]) for x in r.fields[1:]])\n"
                                   "for s in r.iterShapeRecords():\n"
                                   "  print(s.shape.parts, s.shape.points, list(s.record))\n");
  if (got == "<skip>") GTEST_SKIP() << "python3-pyshp not installed";
  // Type 5 is a polygon. Parts 0 and 5 say that the outer ring takes points 0 to 4 and the island
  // starts at point 5, running the other way round. The birth date 19000101 comes back as None,
  // while 19900102 comes back as a date.
  EXPECT_EQ(got,
            "5 2\n"
            "[('area', 'N', 19, 9), ('name', 'C', 10, 0), ('born', 'D', 8, 0), ('owner', 'N', 11, 0), "
            "('remark', 'C', 254, 0)]\n"
            "[0, 5] [(0.0, 0.0), (0.0, 10.0), (10.0, 10.0), (10.0, 0.0), (0.0, 0.0), (4.0, 4.0), (6.0, 4.0), "
            "(6.0, 6.0), (4.0, 6.0), (4.0, 4.0)] [96.0, 'big', datetime.date(1990, 1, 2), 1, 'first']\n"
            "[0] [(4.0, 4.0), (4.0, 6.0), (6.0, 6.0), (6.0, 4.0), (4.0, 4.0)] [4.0, 'island', None, 2, '" +
                kLongRemark.substr(0, 254) + "']\n");
  // The opposite direction of the second ring is what makes it a hole: one interior, and an area
  // of 100 - 4 = 96.
  const std::string geos = pyshp(f, "from shapely.geometry import shape\n"
                                    "g = shape(r.shape(0).__geo_interface__)\n"
                                    "print(g.geom_type, g.is_valid, g.area, len(g.interiors))\n", "shapely");
  // A missing shapely passes over this check without skipping the test, so the ogrinfo check below
  // still gets its turn.
  if (geos != "<skip>") {
    EXPECT_EQ(geos, "Polygon True 96.0 1\n");
  }
  if (testsupport::have_tool("ogrinfo")) {
    auto r = testsupport::run({testsupport::tool_path("ogrinfo"), "-al", "-q", f + ".shp"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("name (String) = island"), std::string::npos) << r.out;
  }
}

TEST_F(Export, LinesAndPointsByFileType) {
  // A polygon layer's arcs go to the line file; a polygon read through a
  // line layer becomes one polyline part.
  const std::string lines = out("lines"), labels = out("labels");
  Capture c;
  ASSERT_EQ(lyr_export("L", lines.c_str(), {}), 0) << c.all();
  ASSERT_EQ(lyr_export("Lab", labels.c_str(), {"NAME"}), 0) << c.all();
  // The script points r at the second file halfway through, so one Python run reads both exports.
  const std::string got = pyshp(lines, "print(r.shapeType, [(s.parts, s.points) for s in r.shapes()])\n"
                                       "r = shapefile.Reader('" + labels + "')\n"
                                       "print(r.shapeType, [s.points for s in r.shapes()])\n");
  if (got == "<skip>") GTEST_SKIP() << "python3-pyshp not installed";
  // Type 3 is a polyline and type 1 a point. The dangling arc from 1,1 to 2,2 is a line like the
  // others, and the points are the two LAB positions.
  EXPECT_EQ(got,
            "3 [([0], [(0.0, 0.0), (0.0, 10.0), (10.0, 10.0), (10.0, 0.0), (0.0, 0.0)]), "
            "([0], [(4.0, 4.0), (4.0, 6.0), (6.0, 6.0), (6.0, 4.0), (4.0, 4.0)]), ([0], [(1.0, 1.0), (2.0, 2.0)])]\n"
            "1 [[[1.0, 9.0]], [[5.0, 5.0]]]\n");
}

TEST_F(Export, FailuresLeaveNoFile) {
  const std::string f = out("none");
  struct Case {
    const char* layer;
    const char* query;
    int code;
    const char* message;
  };
  for (const Case& k : {Case{"P", "NAME = 'nobody'", 1, "No features found."},
                        Case{"Nowhere", "", -1, "Cannot access Nowhere."}}) {
    // The undefined layer has no query to set and goes straight to the export.
    if (*k.query) {
      ASSERT_EQ(lyr_set_query(k.layer, k.query), 0);
    }
    Capture c;
    EXPECT_EQ(lyr_export(k.layer, f.c_str(), {"NAME"}), k.code) << k.layer;
    EXPECT_TRUE(c.has(k.message)) << c.all();
    EXPECT_TRUE(gone(f)) << k.layer;
  }
  // The attribute table cannot be made: a directory holds its name.
  fs::create_directories(f + ".dbf/x");
  Capture c;
  // The layer L has no query on it, unlike P, so its features are found and the export gets as far
  // as the attribute table. The entry x keeps the directory from being empty, so a plain remove
  // cannot clear it away.
  EXPECT_NE(lyr_export("L", f.c_str(), {"LEN"}), 0);
  EXPECT_TRUE(c.has("Unable to create attribute table")) << c.all();
  // The directory itself still bears the .dbf name, which rules out gone() here.
  EXPECT_FALSE(fs::exists(f + ".shp"));
}

// Hands out one shape per feature, with the feature number as column N;
// the cursor fails at feature `fail_at`.
struct Shapes : layer_driver {
  std::vector<layer_shape> shapes;
  // Number of the current feature, counted from 1; its shape is at index at - 1.
  int at = 0;
  // Features count from 1, so 0 lets every shape through.
  int fail_at = 0;
  int columns(const layer_record&, std::vector<column_description>& out) override {
    out.assign(1, column_description{});
    std::snprintf(out[0].name, sizeof out[0].name, "%s", "N");
    out[0].type = COL_INTEGER;
    return 0;
  }
  // The comma expression stores the handle and returns 0. One handle is enough, as the position is
  // kept in the driver and not by cursor.
  int open(layer_record&, const std::vector<std::string>&, int& handle) override { return handle = 1, 0; }
  int close(int) override { return 0; }
  int cursor_columns(int, std::vector<column_description>& out) override { return columns(layer_record{}, out); }
  // Going back to 0 before stepping lets the same driver serve a new list of shapes for each
  // export.
  int first(int, int& f) override { return at = 0, next(0, f); }
  // With two shapes the steps give 1 and 2; the third raises the counter to 3, past the size, and
  // returns 1 with f unchanged.
  int next(int, int& f) override { return ++at > static_cast<int>(shapes.size()) ? 1 : (f = at, 0); }
  int value(int, const char*, layer_value& v) override {
    v.type = COL_INTEGER;
    v.number = at;
    return 0;
  }
  int shape(int, shape_ptr& s) override {
    if (at == fail_at) return -7;
    s = shape_copy(&shapes[static_cast<size_t>(at) - 1]);
    return 0;
  }
};

// Takes x and y alternating, so eight numbers make four points. For a donut, ring_start is the
// index, from 0, of the first point of the first island.
layer_shape make(int type, std::vector<double> xy, int ring_start = 0) {
  layer_shape s;
  s.type = type;
  // The count has to be taken before the next line moves the coordinates away.
  s.count = static_cast<int32_t>(xy.size() / 2);
  s.points = std::move(xy);
  s.ring_start = ring_start;
  return s;
}

TEST_F(Export, ShapesByFileTypeAndAFailureAfterWriting) {
  Shapes d;
  // The layers were defined in SetUp with driver 4, so from here on they get their features from
  // d.
  lyr_set_driver(4, &d);
  struct Case {
    const char* layer;
    std::vector<layer_shape> shapes;
    const char* want;
  };
  // The last number of each record is column N, the feature it came from. The donut has nine
  // points with its island starting at index 4; the closing return to 0,0 is dropped, which leaves
  // eight points in parts 0 and 4.
  const Case cases[] = {
      // Three points each: three records each.
      {"Lab",
       {make(SHAPE_POINT, {1, 0, 1, 1, 1, 2}), make(SHAPE_POINT, {2, 0, 2, 1, 2, 2})},
       "[([0], [[1.0, 0.0]], 1), ([0], [[1.0, 1.0]], 1), ([0], [[1.0, 2.0]], 1), ([0], [[2.0, 0.0]], 2), "
       "([0], [[2.0, 1.0]], 2), ([0], [[2.0, 2.0]], 2)]\n"},
      // A polygon becomes one polyline part; a donut one part per ring,
      // without the returns to its first point.
      {"L",
       {make(SHAPE_POLYGON, {0, 0, 0, 4, 4, 4, 0, 0}),
        make(SHAPE_DONUT, {0, 0, 0, 9, 9, 9, 0, 0, 1, 1, 2, 1, 2, 2, 1, 1, 0, 0}, 4)},
       "[([0], [[0.0, 0.0], [0.0, 4.0], [4.0, 4.0], [0.0, 0.0]], 1), "
       "([0, 4], [[0.0, 0.0], [0.0, 9.0], [9.0, 9.0], [0.0, 0.0], [1.0, 1.0], [2.0, 1.0], [2.0, 2.0], [1.0, 1.0]], "
       "2)]\n"},
  };
  std::string got;
  for (const Case& k : cases) {
    d.shapes = k.shapes;
    const std::string f = out(k.layer);
    Capture c;
    EXPECT_EQ(lyr_export(k.layer, f.c_str(), {}), 0) << c.all();
    // Point shapes are given the part list 0 by the script itself, so both cases print in one
    // form.
    got = pyshp(f, "print([(list(s.shape.parts) if s.shape.shapeType != 1 else [0], "
                   "[list(p) for p in s.shape.points], s.record[0]) for s in r.iterShapeRecords()])\n");
    if (got != "<skip>") {
      EXPECT_EQ(got, k.want) << k.layer;
    }
  }
  // The shapes of the line case are still loaded. Feature 1 is handed over before feature 2 fails
  // with -7, and that status must come back from the export with all files removed.
  d.fail_at = 2;
  const std::string failed = out("failed");
  EXPECT_EQ(lyr_export("L", failed.c_str(), {}), -7);
  // The driver is a local of this test and TearDown runs after it is destroyed, so it must be
  // unregistered here.
  lyr_set_driver(4, nullptr);
  EXPECT_TRUE(gone(failed));
  // Skipping waits until the end so that the failure check runs without pyshp too.
  if (got == "<skip>") GTEST_SKIP() << "python3-pyshp not installed";
}

TEST_F(Export, ThroughTheScriptDriver) {
  // The script runs in its own process and has to define the layer again. Both exports write to
  // the same name, and the second succeeds over the files of the first.
  testsupport::write_file(dir / "run.txt", "define P 4 " + cover + " POLYGON\nexport P " + out("s") +
                                               " NAME owner\nexport P " + out("s") + " REMARK\n");
  auto r = testsupport::run({testsupport::bin("layerscript").string(), (dir / "run.txt").string()}, dir.path());
  EXPECT_EQ(r.out, "define 0\nexport 0\nWarning: Truncating column REMARK to a width of 254 from 300.\nexport 0\n") << r.err;
  EXPECT_TRUE(fs::exists(out("s") + ".dbf"));
}

}  // namespace
