// Loading coverage features into existing shape files through the script
// driver, read back by pyshp: column mapping, polygons from their arcs,
// growth of the shape room, refused rings and appending to old records.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "vkfeat/fixtures.h"
#include "vkshape/shapeio.h"

namespace {

using testsupport::TempDir;

std::string repeated(const std::string& line, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line;
  return out;
}

// Polygon 2: the square 0..10 from arcs 1 and 4 (arc 4 starts where arc 1
// ends), with the island 4..6 (arc 2) and a dangling arc 3 (both sides
// polygon 2); polygon 3 the island; polygon 4 a ring left open; polygon 5
// lists the dangling arc 10000 times before the square's arcs, so that
// they come from the continuation of its arc list.
const std::string kCover =
    "COVERAGE\n"
    "ARC 1 1 2 1 2\n0 0\n0 10\n10 10\nEND\n"
    "ARC 2 3 3 2 3\n4 4\n4 6\n6 6\n6 4\n4 4\nEND\n"
    "ARC 3 4 5 2 2\n1 1\n2 2\nEND\n"
    "ARC 4 2 1 1 2\n10 10\n10 0\n0 0\nEND\n"
    "ARC 5 6 7 1 4\n20 0\n30 0\n30 10\nEND\n"
    "PAL -1 -1 31 11\n-1 0 0\nEND\n"
    "PAL 0 0 10 10\n1 0 1\n3 0 2\n4 0 1\n0 0 0\n-2 0 3\nEND\n"
    "PAL 4 4 6 6\n2 0 2\nEND\n"
    "PAL 20 0 30 10\n5 0 1\nEND\n"
    "PAL 0 0 10 10\n" + repeated("3 0 2\n", 10000) + "1 0 1\n4 0 1\nEND\n"
    "LAB 1 2 1 9\nLAB 2 3 5 5\nTIC 1 -1 -2\n"
    "BND 0 0 30 10\n"
    "TABLE .PAT\n"
    "ITEM LAND# 4 5 3 0\nITEM USE-CODE 6 6 2 0\nITEM OLD 8 8 2 0\n"
    "ROW 0|x|x\nROW 7|farm|renamed\nROW 9|lake|other\nROW 3|open|x\n"
    "TABLE .NAT\nITEM ARC# 4 5 5 0\nROW 2\nROW 4\n";

ShapeColumnDef column(const char* name, char type, int width) {
  ShapeColumnDef d{};
  std::snprintf(d.name, sizeof d.name, "%s", name);
  d.type = type;
  d.width = static_cast<uint8_t>(width);
  return d;
}

// Text columns read back empty where nothing was set.
// A shape file of the type with the columns LAND_, USE_CODE, NOTE, KEPT
// and one record already in it.
void make_target(const std::string& path, int type) {
  ShapeFile* f = ShapeFile_Create(path.c_str(), type);
  ASSERT_NE(f, nullptr);
  const ShapeColumnDef defs[] = {column("LAND_", 'N', 11), column("USE_CODE", 'C', 10), column("NOTE", 'C', 10),
                                 column("KEPT", 'C', 10)};
  ASSERT_EQ(ShapeAttribute_Create(f, 4, defs, 0), 0);
  Shape* s = Shape_Allocate(f, 4, 1);
  const double xy[] = {100, 100, 100, 101, 101, 101, 100, 100};
  s->nPoints = type == SHAPE_TYPE_POINT ? 1 : 4;
  s->nParts = type == SHAPE_TYPE_POINT ? 0 : 1;
  std::copy(xy, xy + 8, s->points.begin());
  if (s->nParts) s->parts[0] = 0;
  ShapeAttribute_MakeNil(s);
  ASSERT_EQ(Shape_Verify(f, s, 0, 1), 0);
  int record = 0;
  ASSERT_EQ(ShapeFile_WriteSequential(f, record, s), 0);
  Shape_Free(s);
  ShapeFile_Close(f);
}

struct Load : ::testing::Test {
  TempDir dir{"shpload"};
  std::string cover = (dir / "land").string();
  void SetUp() override {
    std::string error;
    ASSERT_EQ(feat_load_text(kCover, cover, error), 0) << error;
  }
  std::string script(const std::string& text) {
    testsupport::write_file(dir / "run.txt", text);
    auto r = testsupport::run({testsupport::bin("layerscript").string(), (dir / "run.txt").string()}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }
  std::string pyshp(const std::string& file) {
    const std::string py = testsupport::python_with("shapefile", dir.path());
    if (py.empty()) return "<skip>";
    testsupport::write_file(dir / "read.py", "import shapefile\nr = shapefile.Reader('" + file +
                                                 "')\nfor s in r.iterShapeRecords():\n"
                                                 "  print(s.shape.parts, [tuple(p) for p in s.shape.points], "
                                                 "list(s.record))\n");
    auto r = testsupport::run({py, (dir / "read.py").string()}, dir.path());
    return r.out + r.err;
  }
};

// Every write gives the new feature 0: the engine names no feature id for a
// shape it appends (the shapes written are read back below).
TEST_F(Load, PolygonsFromArcsWithMappedColumns) {
  const std::string f = (dir / "parcels").string();
  make_target(f, SHAPE_TYPE_POLYGON);
  const std::string c = " " + cover + " ";
  EXPECT_EQ(script("define T 2 " + f + " POLYGON\n"
                   "load T polygon" + c + "2\n"
                   "load T begin 1\n"
                   "load T map" + c + "3 old note\n"
                   "load T attributes" + c + "3 2\nload T polygon" + c + "2\n"
                   "load T attributes" + c + "3 3\nload T polygon" + c + "3\n"
                   "load T attributes" + c + "3 4\nload T polygon" + c + "4\nload T polygon" + c + "5\n"
                   "load T end\nload T polygon" + c + "2\n"),
            "define 0\nfeature 0\nload -3\nload 0\nload 0\nload 0\nfeature 0\nload 0\nload 0\nfeature 0\nload 0\n"
            "load 0\nError: SHAPE Error(31) " + std::string(ShapeIO_Message(31)) + "\nfeature 0\nload -10\n"
            "feature 0\nload 0\nload 0\nfeature 0\nload -3\n");
  const std::string got = pyshp(f);
  if (got == "<skip>") GTEST_SKIP() << "python3-pyshp not installed";
  // Arc 4's first vertex repeats the last point: left out; the dangling
  // arc adds nothing; the island is a second part.
  EXPECT_EQ(got,
            "[0] [(100.0, 100.0), (100.0, 101.0), (101.0, 101.0), (100.0, 100.0)] [None, '', '', '']\n"
            "[0, 5] [(0.0, 0.0), (0.0, 10.0), (10.0, 10.0), (10.0, 0.0), (0.0, 0.0), (4.0, 4.0), (6.0, 4.0), "
            "(6.0, 6.0), (4.0, 6.0), (4.0, 4.0)] [7, 'farm', 'renamed', '']\n"
            "[0] [(4.0, 4.0), (4.0, 6.0), (6.0, 6.0), (6.0, 4.0), (4.0, 4.0)] [9, 'lake', 'other', '']\n"
            "[0] [(0.0, 0.0), (0.0, 10.0), (10.0, 10.0), (10.0, 0.0), (0.0, 0.0)] [3, 'open', 'x', '']\n");
}

TEST_F(Load, PointsAndLinesAppendToOldRecords) {
  const std::string pts = (dir / "pts").string(), lines = (dir / "lines").string();
  make_target(pts, SHAPE_TYPE_POINT);
  make_target(lines, SHAPE_TYPE_ARC);
  const std::string c = " " + cover + " ";
  EXPECT_EQ(script("define P 2 " + pts + " POINT\ndefine L 2 " + lines + " LINE\n"
                   "load P begin 1\nload P map" + c + "1\n"
                   "load P attributes" + c + "1 2\nload P label" + c + "2\n"
                   "load P tic" + c + "1\nload P tic" + c + "9\nload P node" + c + "2\nload P end\n"
                   "load L begin 1\nload L arc" + c + "4\nload L arcrecord 0 0 5 5 9 9\n"
                   "load L arclist" + c + "1 4 0 -2\nload L end\n"),
            "define 0\ndefine 0\nload 0\nload 0\nload 0\nfeature 0\nload 0\nfeature 0\nload 0\nfeature 0\nload -4\n"
            "feature 0\nload 0\nload 0\n"
            "load 0\nfeature 0\nload 0\nfeature 0\nload 0\nfeature 0\nload 0\nload 0\n");
  if (testsupport::have_tool("ogrinfo")) {
    auto r = testsupport::run({testsupport::tool_path("ogrinfo"), "-so", "-al", pts + ".shp"}, dir.path());
    EXPECT_NE(r.out.find("Feature Count: 4"), std::string::npos) << r.out << r.err;
  }
  std::string got = pyshp(pts);
  if (got == "<skip>") GTEST_SKIP() << "python3-pyshp not installed";
  // The node's arc 4 ends there (from node 2: its first vertex).
  EXPECT_EQ(got, "[] [(100.0, 100.0)] [None, '', '', '']\n[] [(5.0, 5.0)] [7, 'farm', '', '']\n"
                 "[] [(-1.0, -2.0)] [7, 'farm', '', '']\n[] [(10.0, 10.0)] [7, 'farm', '', '']\n");
  EXPECT_EQ(pyshp(lines),
            "[0] [(100.0, 100.0), (100.0, 101.0), (101.0, 101.0), (100.0, 100.0)] [None, '', '', '']\n"
            "[0] [(10.0, 10.0), (10.0, 0.0), (0.0, 0.0)] [None, '', '', '']\n"
            "[0] [(0.0, 0.0), (5.0, 5.0), (9.0, 9.0)] [None, '', '', '']\n"
            "[0, 5] [(0.0, 0.0), (0.0, 10.0), (10.0, 10.0), (10.0, 0.0), (0.0, 0.0), (4.0, 4.0), (6.0, 4.0), "
            "(6.0, 6.0), (4.0, 6.0), (4.0, 4.0)] [None, '', '', '']\n");
}

}  // namespace
