// Shape files: what the shape library writes read back by independent
// readers (pyshp, ogrinfo), the checks before a write, the shape-file layer
// driver on files written by ogr2ogr, and record selection by expression.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "display/bridge/display_calls.h"
#include "layers/dispatch.h"
#include "layers/layer_table.h"
#include "layers/shp_driver.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/bitsets.h"
#include "vkshape/shapeio.h"

namespace {

using testsupport::TempDir;

ShapeValue num(double v) {
  ShapeValue s;
  s.type = 'N';
  s.number = v;
  return s;
}
// Text longer than the value's buffer is cut by snprintf and still terminated.
ShapeValue txt(const std::string& t) {
  ShapeValue s;
  s.type = 'C';
  std::snprintf(s.text, sizeof s.text, "%s", t.c_str());
  return s;
}
// The fields are narrowed without a check. A call with 0, 0, 0 makes the empty date, which pyshp
// reads back as None.
ShapeValue day(int y, int m, int d) {
  ShapeValue s;
  s.type = 'D';
  s.date = {static_cast<int16_t>(y), static_cast<uint8_t>(m), static_cast<uint8_t>(d)};
  return s;
}

// The braces zero the definition first, so the unused bytes of a short name are defined. Width and
// decimals must fit a byte; 255 is the largest width the tests pass.
ShapeColumnDef column(const char* name, char type, int width, int decimals = 0) {
  ShapeColumnDef d{};
  std::snprintf(d.name, sizeof d.name, "%s", name);
  d.type = type;
  d.width = static_cast<uint8_t>(width);
  d.decimals = static_cast<uint8_t>(decimals);
  return d;
}

// Values go to the columns in order, the first to column 1. A record with fewer values than the
// table has columns leaves the rest nil.
struct record {
  std::vector<std::vector<double>> parts;  // (x, y) pairs of each part
  std::vector<ShapeValue> values;
};

// Write a shape file through the shape library; every record is verified.
void write_shapes(const std::string& path, int type, const std::vector<ShapeColumnDef>& cols,
                  const std::vector<record>& recs) {
  ShapeFile* f = ShapeFile_Create(path.c_str(), type);
  ASSERT_NE(f, nullptr) << ShapeFile_ErrorCode(0);
  // The shapes are written through f after this call and read back by the tests, so mode 2 leaves
  // the .shp itself in place.
  ASSERT_EQ(ShapeFile_Delete(path.c_str(), 2), 0);
  // Without columns no attribute table is made. Tests that need logical, memo or deleted rows use
  // this and write the .dbf by hand afterwards.
  if (!cols.empty()) {
    ASSERT_EQ(ShapeAttribute_Create(f, static_cast<int>(cols.size()), cols.data(), 0), 0);
  }
  // The buffer has to be allocated after the table is created: one that predates the table is
  // refused at the write with code 35, as the appending test shows.
  Shape* s = Shape_Allocate(f, 1, 1);
  for (const record& r : recs) {
    int points = 0;
    for (const auto& p : r.parts) points += static_cast<int>(p.size() / 2);
    ASSERT_NE(Shape_Resize(s, points, static_cast<int>(r.parts.size())), nullptr);
    s->nPoints = points;
    // Points and multipoints must carry no parts; verification answers a multipoint that has one
    // with code 27. Their coordinates are still taken from the record's parts.
    s->nParts = type == SHAPE_TYPE_POINT || type == SHAPE_TYPE_MULTIPOINT ? 0 : static_cast<int>(r.parts.size());
    int at = 0;
    for (size_t p = 0; p < r.parts.size(); ++p) {
      // A part is given by the index of its first point, not of its first coordinate. The first
      // parcel gets parts 0 and 5, and its second ring is copied from coordinate 10 on, hence the
      // factor 2 below.
      if (s->nParts) s->parts[p] = at;
      std::copy(r.parts[p].begin(), r.parts[p].end(), s->points.begin() + 2 * at);
      at += static_cast<int>(r.parts[p].size() / 2);
    }
    // One buffer serves all records, so values left by the previous record must be cleared before
    // the columns are set.
    ShapeAttribute_MakeNil(s);
    for (size_t c = 0; c < r.values.size(); ++c)
      ASSERT_EQ(ShapeAttribute_SetColumn(s, static_cast<int>(c) + 1, r.values[c]), 0);
    // The buffer's box is not filled in here, so the third argument must be 0; with 1 the
    // verification checks the box it finds, and an unfilled one gives code 33.
    ASSERT_EQ(Shape_Verify(f, s, 0, 1), 0);
    // The record number is an output; the appending test sees it set to 5 after four existing
    // shapes.
    int n = 0;
    ASSERT_EQ(ShapeFile_WriteSequential(f, n, s), 0);
  }
  // The buffer was allocated for f and is released while f is still open.
  Shape_Free(s);
  ShapeFile_Close(f);
}

// Both forms are closed rings of five points from the same corner. Clockwise goes up the left side
// first, counter-clockwise goes along the bottom.
std::vector<double> square(double x, double y, double side, bool clockwise) {
  if (clockwise) return {x, y, x, y + side, x + side, y + side, x + side, y, x, y};
  return {x, y, x + side, y, x + side, y + side, x, y + side, x, y};
}

// Parcels: AREA (12.2), TYPE (14.6), NAME, CODE, BORN, X.
std::vector<ShapeColumnDef> parcel_columns() {
  // Tests also address these columns by number, counting from 1: 3 is NAME, and 7 is the first
  // number past the end.
  return {column("AREA", 'N', 12, 2), column("TYPE", 'N', 14, 6), column("NAME", 'C', 20), column("CODE", 'C', 4),
          column("BORN", 'D', 8), column("X", 'N', 11)};
}

std::vector<record> parcels() {
  // The four shapes lie apart along x, from 0 to 64, so a search box can pick out chosen parcels.
  // Columns differ enough for an expression to single out records: X is 3, 0, -1 and 7, and CODE
  // holds one lower-case letter. The last parcel has no date.
  return {
      {{square(0, 0, 10, false), square(4, 4, 2, true)},  // outer ring handed in counter-clockwise
       {num(1500), num(1), txt("big"), txt("A"), day(1990, 1, 2), num(3)}},
      {{square(20, 0, 5, true)}, {num(2000), num(3.5), txt("Main"), txt("c"), day(2001, 5, 6), num(0)}},
      {{square(40, 0, 3, true)}, {num(800), num(5), txt("small"), txt("D"), day(1995, 7, 8), num(-1)}},
      {{square(60, 0, 4, true)}, {num(1200), num(2), txt("odd"), txt("F"), day(0, 0, 0), num(7)}},
  };
}

// The script runs inside dir, so it can name its files without a path. EXPECT is used because
// ASSERT cannot leave a function that returns a value; after a failure the caller still gets
// whatever was printed, and its own comparison fails too.
std::string run_python(const std::string& py, const TempDir& dir, const std::string& code) {
  testsupport::write_file(dir / "check.py", code);
  auto r = testsupport::run({py, (dir / "check.py").string()}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

// Runs the layerscript program on the text with dir as its working directory. The commands print a
// line with their status, such as "define 0" or "scan 1", and callers compare that output. The
// exit code is left to the caller, since a failing scan is what some tests want.
testsupport::RunResult script(const TempDir& dir, const std::string& text) {
  testsupport::write_file(dir / "run.txt", text);
  return testsupport::run({testsupport::bin("layerscript").string(), (dir / "run.txt").string()}, dir.path());
}

TEST(ShapeLibrary, WrittenFilesReadByIndependentReaders) {
  TempDir dir("shpwrite");
  const std::string path = (dir / "parcels.shp").string();
  write_shapes(path, SHAPE_TYPE_POLYGON, parcel_columns(), parcels());
  const std::string py = testsupport::python_with("shapefile", dir.path());
  if (!py.empty()) {
    // Ring order as published: outer rings clockwise (negative signed area
    // in pyshp), holes counter-clockwise, whatever order they came in.
    const std::string out = run_python(py, dir, R"(
import shapefile
r = shapefile.Reader('parcels.shp')
for sr in r.iterShapeRecords():
    s = sr.shape
    parts = list(s.parts) + [len(s.points)]
    signs = ['cw' if shapefile.signed_area(s.points[parts[i]:parts[i+1]]) < 0 else 'ccw' for i in range(len(s.parts))]
    rec = sr.record
    print(s.shapeType, len(s.points), ' '.join(signs), rec['AREA'], rec['TYPE'], rec['NAME'], rec['CODE'], rec['BORN'], rec['X'])
)");
    // A line gives shape type, point count, ring directions and the values. The first parcel was
    // handed in with both rings the wrong way round and comes out as cw, then ccw.
    EXPECT_EQ(out,
              "5 10 cw ccw 1500.0 1.0 big A 1990-01-02 3\n"
              "5 5 cw 2000.0 3.5 Main c 2001-05-06 0\n"
              "5 5 cw 800.0 5.0 small D 1995-07-08 -1\n"
              "5 5 cw 1200.0 2.0 odd F None 7\n");
  }
  if (testsupport::have_tool("ogrinfo")) {
    auto r = testsupport::run({testsupport::tool_path("ogrinfo"), "-al", "-q", path}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The outer ring went in as (0 0, 10 0, 10 10, 0 10) and is stored in the opposite direction.
    EXPECT_NE(r.out.find("POLYGON ((0 0,0 10,10 10,10 0,0 0),(4 4,6 4,6 6,4 6,4 4))"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("NAME (String) = Main"), std::string::npos);
    EXPECT_NE(r.out.find("BORN (Date) = 2001/05/06"), std::string::npos);
  }
  // The test skips when neither reader is there, because then nothing has been compared; one of
  // them is enough.
  if (py.empty() && !testsupport::have_tool("ogrinfo")) GTEST_SKIP() << "neither python3-pyshp nor gdal-bin";
}

TEST(ShapeLibrary, VerificationCodes) {
  TempDir dir("shpverify");
  ShapeFile* poly = ShapeFile_Create((dir / "p.shp").c_str(), SHAPE_TYPE_POLYGON);
  ShapeFile* points = ShapeFile_Create((dir / "m.shp").c_str(), SHAPE_TYPE_MULTIPOINT);
  ASSERT_TRUE(poly && points);
  const double nan = std::nan("");
  // Cases without a file test the shape type and counts alone; with a file, the type must also
  // match the file's. The crossing rings are the squares 0 to 2 and 1 to 3, which overlap, and the
  // collapsed ring runs along one line and has no area. A compute_box of 1 makes the call check
  // the box, which this test leaves unfilled.
  struct verify_case {
    const char* what;
    ShapeFile* file;
    int type;
    std::vector<double> xy;
    std::vector<int32_t> parts;
    int compute_box;
    int code;
  } cases[] = {
      {"a good ring", poly, 5, square(0, 0, 1, true), {0}, 0, 0},
      {"a point with two points", nullptr, 1, {0, 0, 1, 1}, {}, 0, 26},
      {"a multipoint with a part", points, 8, {0, 0, 1, 1}, {0}, 0, 27},
      {"a polygon without parts", poly, 5, square(0, 0, 1, true), {}, 0, 28},
      {"a part beyond the points", poly, 5, square(0, 0, 1, true), {0, 5}, 0, 30},
      {"an open ring", poly, 5, {0, 0, 0, 1, 1, 1, 1, 0}, {0}, 0, 31},
      {"shape type 2", nullptr, 2, {0, 0}, {}, 0, 32},
      {"a box that does not fit", poly, 5, square(0, 0, 1, true), {0}, 1, 33},
      {"a NaN", poly, 5, {0, 0, 0, nan, 1, 1, 0, 0}, {0}, 0, 34},
      {"a collapsed ring", poly, 5, {0, 0, 1, 1, 2, 2, 0, 0}, {0}, 0, 37},
      {"crossing rings", poly, 5, [] {
         // The second square's points follow the first's, so its part starts at index 5.
         auto a = square(0, 0, 2, true), b = square(1, 1, 2, true);
         a.insert(a.end(), b.begin(), b.end());
         return a;
       }(), {0, 5}, 0, 38},
      {"an arc in a polygon file", poly, 3, {0, 0, 1, 1}, {0}, 0, 2},
  };
  for (const verify_case& c : cases) {
    Shape* s = Shape_Allocate(c.file, 1, 1);
    const int n = static_cast<int>(c.xy.size() / 2);
    Shape_Resize(s, n, static_cast<int>(c.parts.size()));
    // Set after the allocation, which ties the buffer to the file, so that a case can give a type
    // the file does not have, such as an arc in a polygon file.
    s->shapeType = c.type;
    s->nPoints = n;
    s->nParts = static_cast<int>(c.parts.size());
    std::copy(c.xy.begin(), c.xy.end(), s->points.begin());
    std::copy(c.parts.begin(), c.parts.end(), s->parts.begin());
    EXPECT_EQ(Shape_Verify(c.file, s, c.compute_box, 1), c.code) << c.what;
    Shape_Free(s);
  }
  ShapeFile_Close(poly);
  ShapeFile_Close(points);
  // Errors in words, with the code; codes without a text keep the prefix.
  shp_init();
  // Capturing starts right before the two errors, so exactly two lines are expected.
  Capture cap;
  shp_error(31);
  shp_error(43);
  shp_term();
  ASSERT_EQ(cap.lines.size(), 2u);
  EXPECT_NE(cap.lines[0].find("SHAPE Error(31) A polygon's ring has different 1st and last points."), std::string::npos);
  EXPECT_NE(cap.lines[1].find("SHAPE Error(43) "), std::string::npos);
}

TEST(ShapeLibrary, AppendingAndTheCodesOfMisuse) {
  TempDir dir("shpappend");
  const std::string path = (dir / "parcels.shp").string();
  write_shapes(path, SHAPE_TYPE_POLYGON, parcel_columns(), parcels());
  // Two handles on one file: mode 1 reads, mode 2 updates. The refusals below depend on which
  // handle is used and on the order of the calls.
  ShapeFile* reader = ShapeFile_Open(path.c_str(), 1);
  ShapeFile* f = ShapeFile_Open(path.c_str(), 2);
  ASSERT_TRUE(reader && f);
  Shape* s = Shape_Allocate(f, 5, 1);
  int record = 0;
  EXPECT_EQ(ShapeFile_WriteSequential(reader, record, s), 14);  // opened to read
  EXPECT_EQ(ShapeFile_WriteSequential(f, record, s), 36);       // its table is not open
  // Opening the table takes the handle from code 36 to code 35: the file is ready now, but the
  // buffer s was made before its columns were known. Hence the buffer is freed and allocated again
  // below.
  ASSERT_EQ(ShapeAttribute_Open(f), 0);
  EXPECT_EQ(ShapeAttribute_Open(f), 18);
  EXPECT_EQ(ShapeFile_WriteSequential(f, record, s), 35);  // the buffer predates the table
  Shape_Free(s);
  s = Shape_Allocate(f, 5, 1);
  // Handed in counter-clockwise; ogrinfo further down reads it back as 70 0, 70 2, 72 2, 72 0,
  // which is clockwise.
  const std::vector<double> ring = square(70, 0, 2, false);
  std::copy(ring.begin(), ring.end(), s->points.begin());
  s->nPoints = 5;
  s->nParts = 1;
  s->parts[0] = 0;
  ShapeAttribute_MakeNil(s);
  // Column 3 holds text, so a number is refused with 23; column 7 does not exist, which gives 24.
  EXPECT_EQ(ShapeAttribute_SetColumn(s, 3, num(1)), 23);
  EXPECT_EQ(ShapeAttribute_SetColumn(s, 7, num(1)), 24);
  ASSERT_EQ(ShapeAttribute_SetColumn(s, 3, txt("added")), 0);
  ASSERT_EQ(Shape_Verify(f, s, 0, 1), 0);
  ASSERT_EQ(ShapeFile_WriteSequential(f, record, s), 0);
  // The refused writes added nothing: four parcels and this one make five.
  EXPECT_EQ(record, 5);
  // Tables cannot be made over shapes without filling them, twice, or
  // from bad definitions.
  const ShapeColumnDef good = column("A", 'N', 5), wide = column("T", 'C', 255), noname = column("", 'N', 5);
  // The last argument says whether rows are to be filled in for shapes already there. With 0 the
  // call over existing shapes ends in 20; with 1 it gets past that check and ends in 13, because
  // the file has a table already.
  EXPECT_EQ(ShapeAttribute_Create(reader, 1, &good, 1), 19);
  EXPECT_EQ(ShapeAttribute_Create(f, 0, &good, 1), 22);
  EXPECT_EQ(ShapeAttribute_Create(f, 1, &good, 0), 20);
  EXPECT_EQ(ShapeAttribute_Create(f, 1, &good, 1), 13);
  // The name carries no extension and the creation still succeeds.
  ShapeFile* fresh = ShapeFile_Create((dir / "fresh").c_str(), SHAPE_TYPE_POINT);
  ASSERT_NE(fresh, nullptr);
  // A width of 255 is one more than a dBASE character column can have.
  EXPECT_EQ(ShapeAttribute_Create(fresh, 1, &wide, 0), 21);
  EXPECT_EQ(ShapeAttribute_Create(fresh, 1, &noname, 0), 21);
  EXPECT_EQ(ShapeFile_Create((dir / "bad").c_str(), 2), nullptr);
  // The failed creation returned no handle to ask, so the code is fetched without one.
  EXPECT_EQ(ShapeFile_ErrorCode(0), 32);
  Shape_Free(s);
  ShapeFile_Close(fresh);
  ShapeFile_Close(f);
  ShapeFile_Close(reader);
  // Opened anew after the writer is closed, so the count and the box are those stored in the file.
  // The box's largest x is 70 + 2.
  reader = ShapeFile_Open(path.c_str(), 1);
  ShapeFileMetaData m;
  ShapeFile_MetaData(reader, m);
  EXPECT_EQ(m.nShapes, 5);
  EXPECT_EQ(m.box[2], 72);
  ShapeFile_Close(reader);
  if (testsupport::have_tool("ogrinfo")) {
    // OGR numbers features of a shape file from 0, so feature 4 is the fifth record.
    auto r = testsupport::run({testsupport::tool_path("ogrinfo"), "-al", "-q", "-fid", "4", path}, dir.path());
    EXPECT_NE(r.out.find("NAME (String) = added"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("POLYGON ((70 0,70 2,72 2,72 0,70 0))"), std::string::npos) << r.out;
  }
  EXPECT_EQ(ShapeFile_Delete(path.c_str(), 1), 0);
  EXPECT_EQ(ShapeFile_Exists(path.c_str(), 0) + ShapeFile_Exists(path.c_str(), 1), 0);
  // The first deletion left nothing behind, and deleting again reports that with code 10.
  EXPECT_EQ(ShapeFile_Delete(path.c_str(), 1), 10);
}

// Records whose counts or index entry do not fit the file are refused
// (code 6) without reading past them; the other records still read.
TEST(ShapeLibrary, DamagedRecordsAreRefusedAlone) {
  TempDir dir("shplib");
  const std::string path = (dir / "two.shp").string();
  // The empty column list leaves the file without an attribute table, so the damage below concerns
  // the .shp and .shx alone.
  write_shapes(path, SHAPE_TYPE_POLYGON, {}, {{{square(0, 0, 1, true)}, {}}, {{square(5, 0, 1, true)}, {}}});
  const std::string shp = testsupport::read_file(dir / "two.shp"), shx = testsupport::read_file(dir / "two.shx");
  // The bytes are copied in the host's order, so this needs a little-endian host to match the
  // integers inside a record.
  auto le = [](std::string& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
  // The file header takes 100 bytes and a record header 8. Within the content the shape type (4
  // bytes) and the box (32) come first, so the part count is at 36, the point count at 40 and the
  // first part's start at 44.
  const size_t content = 100 + 8;  // record 1's content
  // The point count 1 << 28 would stand for 4 GiB of coordinates. The two 0x7f bytes hit the high
  // byte of big-endian fields: the first index entry's offset at 100 in the .shx, and the first
  // record's length at 104 in the .shp.
  struct Damage {
    const char* what;
    std::function<void(std::string&, std::string&)> apply;
  } damages[] = {
      {"points past the record", [&](std::string& b, std::string&) { le(b, content + 40, 1 << 28); }},
      {"negative parts", [&](std::string& b, std::string&) { le(b, content + 36, -1); }},
      {"a part past the points", [&](std::string& b, std::string&) { le(b, content + 44, 9); }},
      {"index entry past the file", [&](std::string&, std::string& x) { x[100] = '\x7f'; }},
      {"record length past the file", [&](std::string& b, std::string&) { b[104] = '\x7f'; }},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.what);
    // Damage is applied to new copies of the original bytes, so it does not add up from case to
    // case.
    std::string b = shp, x = shx;
    d.apply(b, x);
    testsupport::write_file(dir / "two.shp", b);
    testsupport::write_file(dir / "two.shx", x);
    ShapeFile* f = ShapeFile_Open(path.c_str(), 1);
    // The file headers are intact, so opening succeeds and the damage shows when record 1 is read.
    ASSERT_NE(f, nullptr);
    Shape* s = Shape_Allocate(f, 1, 1);
    EXPECT_EQ(ShapeFile_ReadRandom(f, 1, s), 6);
    EXPECT_EQ(ShapeFile_ReadRandom(f, 2, s), 0);
    // The buffer that met the refused record is used again; point count and box show that it now
    // holds record 2, whose square starts at x = 5.
    EXPECT_EQ(s->nPoints, 5);
    EXPECT_EQ(s->box[0], 5);
    Shape_Free(s);
    ShapeFile_Close(f);
  }
}

struct ShapeDriver : ::testing::Test {
  TempDir dir{"shpdriver"};
  // Initialised from dir, which has to stay declared above it.
  std::string path = (dir / "parcels.shp").string();
  void SetUp() override {
    write_shapes(path, SHAPE_TYPE_POLYGON, parcel_columns(), parcels());
    lyr_init();
    ASSERT_EQ(lyr_define("P", SOURCE_SHAPE, path.c_str(), "", "POLYGON"), 0);
  }
  void TearDown() override { lyr_term(); }
  // Returns the features the layer selects with this query, in scan order, on top of the search
  // and filter already set. The query stays on the layer after the call. The loop stops at any
  // code other than 0, so a scan that fails part way looks like a short result here; tests that
  // care about the difference run the loop themselves.
  std::vector<int> scan(const char* query) {
    lyr_set_query("P", query);
    int cursor = -1, feature = 0;
    std::vector<int> out;
    EXPECT_EQ(lyr_open("P", {}, cursor), 0);
    for (int rc = lyr_first(cursor, feature); rc == 0; rc = lyr_next(cursor, feature)) out.push_back(feature);
    lyr_close(cursor);
    return out;
  }
};

TEST_F(ShapeDriver, ShapesValuesAndExtent) {
  shape_ptr s;
  ASSERT_EQ(lyr_feature_shape("P", 1, s), 0);
  EXPECT_EQ(s->type, SHAPE_DONUT);
  EXPECT_EQ(s->count, 11);  // ten points and the return to the first
  EXPECT_EQ(s->ring_start, 5);
  // Index 20 is the x of the eleventh point.
  EXPECT_EQ(s->points[20], 0);
  EXPECT_EQ(s->label[0], 5);
  ASSERT_EQ(lyr_feature_shape("P", 2, s), 0);
  EXPECT_EQ(s->type, SHAPE_POLYGON);
  // Records are numbered from 1 to 4; the numbers on both sides of that range are refused with the
  // same code.
  EXPECT_EQ(lyr_feature_shape("P", 0, s), -3);
  EXPECT_EQ(lyr_feature_shape("P", 5, s), -3);
  // No search, filter or query: every record, and the file's box.
  EXPECT_EQ(scan(""), (std::vector<int>{1, 2, 3, 4}));
  layer_extent e;
  ASSERT_EQ(lyr_extent("P", e), 0);
  // The largest x comes from the last parcel, 60 + 4, the largest y from the first.
  EXPECT_EQ(std::vector<double>(e.v, e.v + 4), (std::vector<double>{0, 0, 64, 10}));

  int cursor = -1, feature = 0;
  // Column names are matched without regard to case, and a name the table lacks is dropped, so
  // three requested names yield two columns.
  ASSERT_EQ(lyr_open("P", {"name", "BORN", "nothing"}, cursor), 0);
  std::vector<column_description> cols;
  ASSERT_EQ(lyr_cursor_columns(cursor, cols), 0);
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[1].type, COL_DATE);
  layer_value v;
  // The cursor is open but stands on no record yet, so asking for a value is an error. Once it
  // does, an unknown column gives the positive 1.
  EXPECT_EQ(lyr_value(cursor, "NAME", v), -14);
  ASSERT_EQ(lyr_first(cursor, feature), 0);
  EXPECT_EQ(lyr_value(cursor, "Missing", v), 1);
  ASSERT_EQ(lyr_value(cursor, "born", v), 0);
  EXPECT_EQ(v.type, COL_DATE);
  // A date is also given as the number year * 10000 + month * 100 + day.
  EXPECT_EQ(v.number, 19900102);
  ASSERT_TRUE(v.date);
  // The C library's tm counts years from 1900.
  EXPECT_EQ(v.date->tm_year, 90);
  ASSERT_EQ(lyr_value(cursor, "AREA", v), 0);
  EXPECT_EQ(v.type, COL_DOUBLE);
  EXPECT_EQ(v.number, 1500);
  EXPECT_EQ(lyr_put_value(cursor, "NAME", 0, "x"), -14);  // not for update
  lyr_close(cursor);

  {
    // The inner block ends the capture right after the listing.
    Capture cap;
    EXPECT_EQ(shp_list_columns(path.c_str()), 0);
    const std::string listing = cap.all();
    // The listed type follows width and decimals: 12.2 is DOUBLE, 14.6 is FLOAT, and 11 without
    // decimals is INTEGER.
    for (const char* line : {"AREA                                     DOUBLE", "TYPE                                     FLOAT",
                             "NAME                                     STRING[20]", "BORN                                     DATE",
                             "X                                        INTEGER"})
      EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
  }
  std::string summary;
  EXPECT_EQ(shp_describe(path.c_str(), summary), 0);
  EXPECT_EQ(summary, "----PD-- 2D");
  EXPECT_EQ(shp_describe((dir / "none.shp").c_str(), summary), 1);
  // Names keep their case; upper-case extensions are found as they are.
  for (const char* ext : {"shp", "shx", "dbf"}) {
    std::string upper = ext;
    // Works on lower-case letters alone, which is all the three extensions contain.
    for (char& ch : upper) ch = static_cast<char>(ch - 'a' + 'A');
    std::filesystem::copy_file(dir / (std::string("parcels.") + ext), dir / ("UPPER." + upper));
  }
  // There is an UPPER.SHP but no upper.shp. The refusal relies on a file system that tells the two
  // names apart.
  EXPECT_EQ(lyr_define("U", SOURCE_SHAPE, (dir / "upper.shp").c_str(), "", "POLYGON"), -2);
  ASSERT_EQ(lyr_define("U", SOURCE_SHAPE, (dir / "UPPER.SHP").c_str(), "", "POLYGON"), 0);
  ASSERT_EQ(lyr_open("U", {}, cursor), 0);
  ASSERT_EQ(lyr_first(cursor, feature), 0);
  ASSERT_EQ(lyr_value(cursor, "NAME", v), 0);
  EXPECT_STREQ(v.text, "big");
  lyr_close(cursor);
}

TEST_F(ShapeDriver, PutValueWritesThroughToTheTable) {
  int cursor = -1, feature = 0;
  ASSERT_EQ(lyr_open("P", {}, cursor), 0);
  // Starting the scan with lyr_first_update is what permits lyr_put_value; after a plain lyr_first
  // it returns -14. The lyr_next then puts the cursor on record 2, so the values change there.
  ASSERT_EQ(lyr_first_update(cursor, feature), 0);
  ASSERT_EQ(lyr_next(cursor, feature), 0);
  const std::string long_text(300, 'q');
  ASSERT_EQ(lyr_put_value(cursor, "name", 0, long_text.c_str()), 0);
  layer_value v;
  ASSERT_EQ(lyr_value(cursor, "NAME", v), 0);
  // Before the cursor is closed, the value is cut to the 255 characters a value holds, not to the
  // column's 20. The reopened cursor below sees the shorter text.
  EXPECT_EQ(v.length, 255);  // the value keeps 255 characters
  // Dates are put as the same yyyymmdd number that reading returns.
  ASSERT_EQ(lyr_put_value(cursor, "BORN", 20240105, ""), 0);
  ASSERT_EQ(lyr_put_value(cursor, "AREA", 42.5, ""), 0);
  lyr_close(cursor);
  // A new cursor reads the row from the file: the text cut to the column.
  ASSERT_EQ(lyr_open("P", {}, cursor), 0);
  ASSERT_EQ(lyr_first(cursor, feature), 0);
  ASSERT_EQ(lyr_next(cursor, feature), 0);
  ASSERT_EQ(lyr_value(cursor, "NAME", v), 0);
  EXPECT_EQ(std::string(v.text), std::string(20, 'q'));
  ASSERT_EQ(lyr_value(cursor, "BORN", v), 0);
  EXPECT_EQ(v.number, 20240105);
  ASSERT_EQ(lyr_value(cursor, "AREA", v), 0);
  EXPECT_EQ(v.number, 42.5);
  lyr_close(cursor);
}

// A cursor reading the file sees a row another cursor of the run wrote,
// also when it read the file's bytes around that row before.
TEST_F(ShapeDriver, AnOpenCursorReadsWhatAnotherWrote) {
  int reader = -1, writer = -1, feature = 0;
  layer_value v;
  ASSERT_EQ(lyr_open("P", {}, reader), 0);
  // Reading record 1 first gives this cursor a chance to buffer the neighbouring row 2 with its
  // old text, which is the state the test needs.
  ASSERT_EQ(lyr_first(reader, feature), 0);
  ASSERT_EQ(lyr_value(reader, "NAME", v), 0);
  EXPECT_EQ(std::string(v.text), "big");
  ASSERT_EQ(lyr_open("P", {}, writer), 0);
  ASSERT_EQ(lyr_first_update(writer, feature), 0);
  ASSERT_EQ(lyr_next(writer, feature), 0);
  ASSERT_EQ(lyr_put_value(writer, "NAME", 0, "changed"), 0);
  // The writer closes before the reader moves on, so the reader's next step must see the finished
  // change.
  lyr_close(writer);
  ASSERT_EQ(lyr_next(reader, feature), 0);
  EXPECT_EQ(feature, 2);
  ASSERT_EQ(lyr_value(reader, "NAME", v), 0);
  EXPECT_EQ(std::string(v.text), "changed");
  lyr_close(reader);
}

TEST_F(ShapeDriver, SearchFilterPointAndQuery) {
  // A box search around the first two parcels, a point near the third.
  ASSERT_EQ(lyr_set_search_shape("P", 7, 0, shape_make(4, 2, std::vector<double>{-1, -1, 22, 2}.data())), 0);
  // The box spans x from -1 to 22 and y up to 2. It cuts the squares starting at 0 and 20 and ends
  // before the one at 40.
  EXPECT_EQ(scan(""), (std::vector<int>{1, 2}));
  // The query narrows the search: of the areas 1500 and 2000 inside the box only the second
  // exceeds 1600.
  EXPECT_EQ(scan("AREA GT 1600"), (std::vector<int>{2}));
  // A buffered search: the point (30, 1) grown by 6 reaches parcel 2 only.
  ASSERT_EQ(lyr_set_search_shape("P", 7, 6, shape_make(1, 1, std::vector<double>{31, 1}.data())), 0);
  // From x = 31 the edge of parcel 2 at x = 25 is 6 away and parcel 3 at x = 40 is 9 away.
  EXPECT_EQ(scan(""), (std::vector<int>{2}));
  // Method 0 with no shape removes the search; otherwise it would still limit the scans that
  // follow.
  ASSERT_EQ(lyr_set_search_shape("P", 0, 0, nullptr), 0);
  // A filter with the sense turned round keeps what misses it.
  ASSERT_EQ(lyr_set_filter_shape("P", 7, 0, shape_make(4, 2, std::vector<double>{39, -1, 44, 4}.data()), 0), 0);
  // The box covers parcel 3, and sense 0 keeps the other three.
  EXPECT_EQ(scan(""), (std::vector<int>{1, 2, 4}));
  ASSERT_EQ(lyr_set_filter_shape("P", 0, 0, nullptr, 1), 0);
  int cursor = -1, feature = 0;
  ASSERT_EQ(lyr_open("P", {}, cursor), 0);
  // The point (41, 1) lies in parcel 3, which spans x 40 to 43, and the reach of 0.5 touches no
  // neighbour. The scan it starts is continued with lyr_next like any other.
  ASSERT_EQ(lyr_first_near(cursor, 41, 1, 0.5, feature), 0);
  EXPECT_EQ(feature, 3);
  EXPECT_EQ(lyr_next(cursor, feature), 1);
  lyr_close(cursor);
  // The whole query is used, also past 320 characters.
  const std::string query = "NAME NE '" + std::string(300, 'z') + "' AND AREA GT 0 AND X EQ 7";
  // The deciding condition X EQ 7 stands at the very end. The conditions before it hold for all
  // four parcels, so a shortened query could not give record 4 alone.
  EXPECT_EQ(scan(query.c_str()), (std::vector<int>{4}));
  // And the whole source name, also past 128 characters.
  const auto deep = dir.path() / std::string(150, 'd');
  // A directory name of 150 characters pushes the full path past 128 wherever the temporary
  // directory lies.
  std::filesystem::create_directory(deep);
  for (const char* ext : {".shp", ".shx", ".dbf"})
    std::filesystem::copy_file(dir / (std::string("parcels") + ext), deep / (std::string("parcels") + ext));
  ASSERT_EQ(lyr_define("D", SOURCE_SHAPE, (deep / "parcels.shp").c_str(), "", "POLYGON"), 0);
  // This query needs the attribute table as well, so the long name has to lead to the .dbf and not
  // just to the shapes.
  ASSERT_EQ(lyr_set_query("D", "X EQ 7"), 0);
  ASSERT_EQ(lyr_open("D", {}, cursor), 0);
  EXPECT_EQ(lyr_first(cursor, feature), 0);
  EXPECT_EQ(feature, 4);
  EXPECT_EQ(lyr_next(cursor, feature), 1);
  lyr_close(cursor);
}

// Buffering tolerance: the visible map extent's larger side / 100, asked
// of the display once per scan start; distance / 10 without an extent.
int g_valmap_asked = 0;
bool g_extent_valid = false;
// Stands in for the display's VALMAP. Items up to 10 are minima and the later ones maxima. A valid
// extent is 1e5 by 5e4, whose larger side gives the tolerance 1000; the other answer puts the
// minima at 1 and the maxima at 0, which is no extent.
double visible_extent(const int& item) {
  ++g_valmap_asked;
  if (!g_extent_valid) return item <= 10 ? 1 : 0;  // minima above maxima
  return item <= 10 ? 0 : item == 11 ? 1e5 : 5e4;
}

TEST_F(ShapeDriver, BufferToleranceFromTheVisibleExtent) {
  // The call table is shared by the whole program, so it is saved here and put back at the end.
  const display::DisplayCalls saved = display::display_calls();
  display::display_calls().VALMAP = visible_extent;
  // The same search buffered with either tolerance, against parcel 2.
  shape_ptr parcel;
  ASSERT_EQ(lyr_feature_shape("P", 2, parcel), 0);
  // The corner is 5.4 away in x and in y, about 7.64, just inside the distance 8. Whether the
  // buffer polygon reaches it therefore depends on how coarsely the tolerance draws the circle.
  const std::vector<double> at = {30.4, 10.4};  // 7.6 from the corner (25, 5)
  auto meets = [&](double tolerance) {
    shape_ptr p = shape_make(1, 1, at.data());
    // A null buffer falls back to the bare point, since shape_buffer gives null for what it cannot
    // grow.
    shape_ptr grown = shape_buffer(*p, 8, tolerance);
    return shape_relation(grown ? *grown : *p, *parcel, 7, 0, 1) == 1;
  };
  const bool by_extent = meets(1e5 / 100), by_distance = meets(8.0 / 10);
  // If both tolerances gave the same answer, the loop below could not tell which one the driver
  // used.
  ASSERT_NE(by_extent, by_distance) << "the two tolerances must select differently here";
  ASSERT_EQ(lyr_set_search_shape("P", 7, 8, shape_make(1, 1, at.data())), 0);
  // The filter covers all the parcels and so removes none. It carries a distance of its own, so
  // that a scan has two places where the tolerance is wanted.
  ASSERT_EQ(lyr_set_filter_shape("P", 1, 3, shape_make(4, 2, std::vector<double>{-100, -100, 100, 100}.data()), 1), 0);
  for (bool valid : {true, false}) {
    g_extent_valid = valid;
    g_valmap_asked = 0;
    const std::vector<int> got = scan("");
    const bool selected = std::find(got.begin(), got.end(), 2) != got.end();
    EXPECT_EQ(selected, valid ? by_extent : by_distance) << (valid ? "with" : "without") << " an extent";
    // Four calls are the four limits of one extent.
    EXPECT_EQ(g_valmap_asked, 4);  // search and filter share one answer
  }
  display::display_calls() = saved;
}

// Damaged files end in a code and a message, never in a crash.
TEST_F(ShapeDriver, DamagedFilesFailCleanly) {
  // Garbage in place of a shape file.
  testsupport::write_file(dir / "junk.shp", std::string(200, 'x'));
  testsupport::write_file(dir / "junk.shx", std::string(100, 'y'));
  // The names have valid extensions and the files exist, so the refusal comes from their content.
  EXPECT_EQ(ShapeFile_Open((dir / "junk.shp").c_str(), 1), nullptr);
  EXPECT_EQ(ShapeFile_ErrorCode(0), 6);
  std::string summary;
  EXPECT_EQ(shp_describe((dir / "junk.shp").c_str(), summary), 1);
  EXPECT_EQ(lyr_define("J", SOURCE_SHAPE, (dir / "junk.shp").c_str(), "", "POLYGON"), -2);
  // A table whose rows do not match the shapes.
  std::filesystem::copy_file(dir / "parcels.shp", dir / "short.shp");
  std::filesystem::copy_file(dir / "parcels.shx", dir / "short.shx");
  write_shapes((dir / "one.shp").string(), SHAPE_TYPE_POLYGON, parcel_columns(), {parcels()[0]});
  // Four shapes now stand beside a table of one row. Defining the layer still works, and the
  // mismatch is found when it is opened.
  std::filesystem::copy_file(dir / "one.dbf", dir / "short.dbf");
  ASSERT_EQ(lyr_define("S", SOURCE_SHAPE, (dir / "short.shp").c_str(), "", "POLYGON"), 0);
  {
    Capture cap;
    int cursor = -1;
    EXPECT_EQ(lyr_open("S", {}, cursor), -13);
    EXPECT_TRUE(cap.has("SHAPE Error(17) The number of rows in the attribute table is != to the number of shapes."))
        << cap.all();
  }
  // Shapes cut off part way: records past the cut cannot be read.
  const auto size = std::filesystem::file_size(dir / "parcels.shp");
  // The last record takes 136 bytes, an 8-byte header and 128 of content, so cutting 60 off the
  // end damages it alone and leaves records 1 to 3 whole.
  std::filesystem::resize_file(dir / "parcels.shp", size - 60);
  Capture cap;
  int cursor = -1, feature = 0;
  ASSERT_EQ(lyr_open("P", {}, cursor), 0);
  std::vector<int> got;
  int rc = lyr_first(cursor, feature);
  for (; rc == 0; rc = lyr_next(cursor, feature)) got.push_back(feature);
  // A scan that reaches its end gives 1; this code keeps a failed scan from being taken for a
  // complete one.
  EXPECT_EQ(rc, -23);  // the scan fails: it did not reach the end
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(cap.has("SHAPE Error(6) ")) << cap.all();
  lyr_close(cursor);
  ASSERT_EQ(lyr_set_search_shape("P", 7, 0, shape_make(4, 2, std::vector<double>{-1, -1, 100, 100}.data())), 0);
  ASSERT_EQ(lyr_open("P", {}, cursor), 0);
  // With a search shape the failure already shows at the first call, although the box covers the
  // undamaged records too.
  EXPECT_EQ(lyr_first(cursor, feature), -23);
  lyr_close(cursor);
}

// A dBASE table written by hand: columns (name, type, width) and rows of
// their values side by side (each row gets its deletion flag).
std::string hand_dbf(const std::vector<std::tuple<const char*, char, int>>& columns, const std::vector<std::string>& rows) {
  // Starts at 1 for the deletion flag in front of a row's values.
  int record = 1;
  for (const auto& c : columns) record += std::get<2>(c);
  std::string dbf(32, '\0');
  dbf[0] = 3;
  // Count, header size and record length are written as single low bytes. This holds for fewer
  // than 256 rows, up to six columns (32 + 32 * 6 + 1 = 225) and records shorter than 256 bytes.
  dbf[4] = static_cast<char>(rows.size());
  dbf[8] = static_cast<char>(32 + 32 * columns.size() + 1);
  dbf[10] = static_cast<char>(record);
  for (const auto& [name, type, width] : columns) {
    std::string field(32, '\0');
    // The name sits at the front of the 32-byte field description, with the type letter at byte
    // 11, so names must be shorter than that.
    field.replace(0, std::strlen(name), name);
    field[11] = type;
    field[16] = static_cast<char>(width);
    dbf += field;
  }
  // The byte 0x0d ends the field descriptions; it is the 1 in the header size above.
  dbf += '\x0d';
  // A blank flag marks the row as present. Rows are appended as they are, so a row must be exactly
  // as long as the column widths together.
  for (const std::string& row : rows) dbf += " " + row;
  return dbf + '\x1a';
}

// Logical columns read as the format defines them, and a table cut inside a
// record: the rows before the cut are read, the cut one fails the scan with
// the library's message instead of printing made-up values. pyshp refuses
// the cut file too.
TEST_F(ShapeDriver, LogicalColumnsAndTablesCutInsideARecord) {
  const std::string flags = (dir / "flags.shp").string();
  std::vector<record> recs;
  for (int i = 0; i < 6; ++i) recs.push_back({{{i * 1.0, 0.0}}, {}});
  // No columns are passed, so the table written by hand below is the only one.
  write_shapes(flags, SHAPE_TYPE_POINT, {}, recs);
  // The table by hand (the library writes no logical columns): ID N 11,
  // OK L 1, TAG C 4.
  const char letters[] = "TfYn?t";
  std::vector<std::string> rows;
  for (int i = 0; i < 6; ++i) {
    char row[32];
    // Eleven digits, one letter and the four characters of TAG make the 16 characters the column
    // widths add up to.
    std::snprintf(row, sizeof row, "%11d%cx   ", i + 1, letters[i]);
    rows.push_back(row);
  }
  testsupport::write_file(dir / "flags.dbf", hand_dbf({{"ID", 'N', 11}, {"OK", 'L', 1}, {"TAG", 'C', 4}}, rows));
  const std::string text = "define F 2 " + flags + " POINT\nscan F ID OK TAG\n";
  auto r = script(dir, text);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The letters T, Y and t read as 1, and f, n and the undetermined ? as 0.
  EXPECT_NE(r.out.find("1 1 1 x\n2 2 0 x\n3 3 1 x\n4 4 0 x\n5 5 0 x\n6 6 1 x\n"), std::string::npos) << r.out;

  // Cut in the middle of the fifth row.
  const auto size = std::filesystem::file_size(dir / "flags.dbf");
  // A row is 17 bytes with its flag. The 25 bytes removed are the end mark, all of row six and the
  // last 7 bytes of row five.
  std::filesystem::resize_file(dir / "flags.dbf", size - 1 - 16 - 8);
  r = script(dir, text);
  EXPECT_NE(r.out.find("4 4 0 x\n"), std::string::npos) << r.out;
  // Row five must not appear at all, not even with the ID that lies before the cut.
  EXPECT_EQ(r.out.find("5 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("scan -23\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Error: SHAPE Error(4) Hit end of file on read"), std::string::npos) << r.out;
  const std::string py = testsupport::python_with("shapefile", dir.path());
  if (!py.empty()) {
    testsupport::write_file(dir / "cut.py", "import shapefile\nprint(list(shapefile.Reader('flags').iterRecords()))\n");
    EXPECT_NE(testsupport::run({py, (dir / "cut.py").string()}, dir.path()).exit_code, 0) << "pyshp read it";
  }
}

// Rows marked deleted are passed over by scans, box searches and queries
// (pyshp and OGR skip them too); a column of a letter the driver has no
// type for reads as its text, a memo column as 0.
TEST_F(ShapeDriver, DeletedRowsSkippedAndOtherLettersReadAsText) {
  const std::string pts = (dir / "pts.shp").string();
  std::vector<record> recs;
  for (int i = 0; i < 6; ++i) recs.push_back({{{i * 1.0, 0.0}}, {}});
  write_shapes(pts, SHAPE_TYPE_POINT, {}, recs);
  std::vector<std::string> rows;
  for (int i = 0; i < 6; ++i) {
    char row[40];
    // The widths are 11, 6 (the letter k and five characters) and 10, as the columns below declare
    // them.
    std::snprintf(row, sizeof row, "%11dk%-5d%10d", i + 1, i, 12);
    rows.push_back(row);
  }
  std::string dbf = hand_dbf({{"ID", 'N', 11}, {"KIND", 'V', 6}, {"NOTE", 'M', 10}}, rows);
  // The rows begin after a header of 129 bytes and are 28 bytes long, flag included, so first + i
  // * length is the deletion flag of row i counted from 0.
  const size_t first = 32 + 32 * 3 + 1, length = 1 + 11 + 6 + 10;
  for (int deleted : {1, 3, 4}) dbf[first + static_cast<size_t>(deleted) * length] = '*';  // rows 2, 4 and 5
  testsupport::write_file(dir / "pts.dbf", dbf);
  // Point n lies at x = n - 1. The box from 0.5 to 10 therefore leaves out record 1 and reaches 2
  // to 6, of which 3 and 6 are not deleted. The query on Q takes a separate layer so that the
  // search on F does not limit it.
  auto r = script(dir, "define F 2 pts.shp POINT\ncolumns F\nscan F ID KIND NOTE\n"
                       "search F 10 0 box 0.5 -1 10 1\nscan F ID\n"
                       "define Q 2 pts.shp POINT\nquery Q ID > 0\nscan Q ID\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("KIND 5 6\nNOTE 0 10\n"), std::string::npos) << r.out;
  // Record numbers keep their gaps: deleted rows are passed over but still counted. The memo
  // column holds 12 and reads as 0.
  EXPECT_NE(r.out.find("1 1 k0 0\n3 3 k2 0\n6 6 k5 0\nscan 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3 3\n6 6\nscan 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 1\n3 3\n6 6\nscan 1\n"), std::string::npos) << r.out;
  if (testsupport::have_tool("ogrinfo")) {
    auto o = testsupport::run({testsupport::tool_path("ogrinfo"), "-q", "-al", "pts.shp"}, dir.path());
    std::string listed;
    for (size_t at = o.out.find("KIND (String) = "); at != std::string::npos; at = o.out.find("KIND (String) = ", at + 1))
      listed += o.out.substr(at + 16, 2) + " ";
    EXPECT_EQ(listed, "k0 k2 k5 ") << o.out << o.err;
  }
  const std::string py = testsupport::python_with("shapefile", dir.path());
  if (py.empty()) GTEST_SKIP() << "python3-pyshp not installed";
  EXPECT_EQ(run_python(py, dir, "import shapefile\nprint([(r[0], r[1]) for r in shapefile.Reader('pts').records()])\n"),
            "[(1, 'k0'), (3, 'k2'), (6, 'k5')]\n");
}

// Date columns hold calendar dates: a stored text that is none (a month
// 13, letters, February 29 of a common year) is refused with error 25 like
// a bad logical value, where it read as 2001-13-50 or 0000-00-00; blanks
// are no date.
TEST_F(ShapeDriver, DatesThatAreNoCalendarDateAreRefused) {
  // The first three are accepted, which the index test k < 3 below relies on. 2000 is a leap year
  // and 2001 is not; the last entry has zeros for month and day, which unlike blanks does not
  // count as an empty date.
  const char* const days[] = {"20011231", "20000229", "        ", "20011350", "2001ABCD", "20010229", "20010000"};
  for (size_t k = 0; k < std::size(days); ++k) {
    const char* day = days[k];
    SCOPED_TRACE(day);
    const std::string name = "d" + std::to_string(k);
    const std::string file = (dir / (name + ".shp")).string();
    write_shapes(file, SHAPE_TYPE_POINT, {}, {{{{1.0, 0.0}}, {}}});
    // Ten blanks and the 7 fill the ID column's 11 characters, so the date starts exactly at its
    // own column.
    testsupport::write_file(dir / (name + ".dbf"), hand_dbf({{"ID", 'N', 11}, {"DAY", 'D', 8}}, {"          7" + std::string(day)}));
    auto r = script(dir, "define F 2 " + file + " POINT\nscan F ID DAY\n");
    const bool good = k < 3;
    if (good) {
      ASSERT_EQ(r.exit_code, 0) << r.err;
      const std::string d = day;
      // Blanks print as zeros; a real date is the stored text with two hyphens put in.
      const std::string want =
          d[0] == ' ' ? "1 7 0000-00-00\n" : "1 7 " + d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6) + "\n";
      EXPECT_NE(r.out.find(want), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.out.find("Error: SHAPE Error(25) Column value could not be converted into a number or a date."),
                std::string::npos)
          << r.out;
      // The bad date spoils its own value alone: the ID in the same row still prints, and the
      // error code takes the date's place.
      EXPECT_NE(r.out.find("1 7 !-15\n"), std::string::npos) << r.out;
    }
  }
}

// Selection by expression, with the messages each case issues.
TEST_F(ShapeDriver, SelectionByExpression) {
  // Tokens are separated by blanks, so "(AREA" and "A=1" are taken as single words. A word that is
  // no column is reported and used as text, which is why NAME = Main still selects record 2.
  // Status -1 stands for an expression that cannot be evaluated and -2 for one that is not
  // logical. Column names and operators ignore case, values do not: CODE 'c' is outside 'C'->'F'.
  struct select_case {
    const char* expression;
    int status;
    std::vector<int> selected;
    const char* message;  // "" for none
  } cases[] = {
      {"NAME = Main", 0, {2}, "** ITEM \"Main\" NOT FOUND **"},
      {"NAME = 'Main'", 0, {2}, ""},
      {"( AREA GT 1000 ) AND ( TYPE IN {1, 3->5} )", 0, {1, 2}, ""},
      {"CODE IN {'A' 'C'->'F'}", 0, {1, 3, 4}, ""},
      {"{1,2} IN X", -1, {}, "** Bad IN Syntax **"},
      {"X IN {1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21}", -1, {}, "** More than 20 Elements in a List **"},
      {"X IN { '1' '2' }", -1, {}, ""},
      {"X / 0 > 1", 0, {}, "** ATTEMPTED DIVIDE BY ZERO **"},
      {".TRUE.", 0, {1, 2, 3, 4}, ""},
      {"AREA + 1", -2, {}, ""},
      {"A=1", -2, {}, "** ITEM \"A=1\" NOT FOUND **"},
      {"(AREA GT 1000 )", -1, {}, "** ITEM \"(AREA\" NOT FOUND **"},
      {"area gt 1000 and Not ( x lt 1 ) or .false.", 0, {1, 4}, ""},
      {"NAME <> 'big' & CODE ^= 'c'", 0, {3, 4}, ""},
      {"BORN GT 1995-01-01", 0, {2, 3}, ""},
      {"BORN EQ 0", 0, {4}, ""},
      {"NAME LK 'b*' OR NAME CN 'mal'", 0, {1, 3}, ""},
      {"X ** 0.5 GT 1 ", 0, {1, 4}, "** ATTEMPTED EXPONENTIATION OF A NEGATIVE NUMBER TO A FRACTIONAL POWER **"},
      {"LN X GT 1", 0, {1, 4}, "** ATTEMPTED LOG OF A NON-POSITIVE NUMBER **"},
      {"'unclosed", -1, {}, "** Unmatched quote in token **"},
      {"X IN {1, 2", -1, {}, "** Unmatched quote in token **"},
      {"^X", -1, {}, ""},
      {"{1, 2}", -1, {}, "** NOT AN EXPRESSION **"},
      {"AREA GT", -1, {}, "** NOT AN EXPRESSION **"},
      {"AREA 5 GT 1", -1, {}, "** SYNTAX ERROR **"},
      {"NAME GT 3", -1, {}, "** ERROR - Wrong Item Type. Cannot perform operation. **"},
  };
  char name[128];
  // SHAPESELECT takes the name as a blank-padded array with its length and no terminator. The path
  // must fit the 128 bytes.
  std::memset(name, ' ', sizeof name);
  std::memcpy(name, path.data(), path.size());
  for (const select_case& c : cases) {
    Capture cap;
    int bitmap = 0, status = 0;
    // A new bitmap for each case keeps one selection from showing up in the next.
    BITCRE(bitmap, status);
    SHAPESELECT(name, sizeof name, -1, c.expression, static_cast<int>(std::strlen(c.expression)), bitmap, status);
    EXPECT_EQ(status, c.status) << c.expression << "\n" << cap.all();
    std::vector<int> got;
    // BITNXT gives the first set bit at or after its second argument, so asking from n + 1 moves
    // on; a result that is not positive ends the loop. Bits are record numbers.
    for (int n = BITNXT(bitmap, 1); n > 0; n = BITNXT(bitmap, n + 1)) got.push_back(n);
    BITCLS(bitmap);
    EXPECT_EQ(got, c.selected) << c.expression;
    // An empty message means that nothing at all may be issued, which is stricter than not
    // looking.
    if (*c.message) EXPECT_TRUE(cap.has(c.message)) << c.expression << "\n" << cap.all();
    else EXPECT_TRUE(cap.lines.empty()) << c.expression << "\n" << cap.all();
  }
  // A divide by zero is reported for every record; the tables are free
  // again after each expression.
  Capture cap;
  int bitmap = 0, status = 0;
  BITCRE(bitmap, status);
  for (int i = 0; i < 150; ++i) SHAPESELECT(name, sizeof name, -1, "X / 0 > 1", 9, bitmap, status);
  // 150 expressions over four records, with one message for each record.
  EXPECT_EQ(cap.lines.size(), 600u);
  SHAPESELECT(name, sizeof name, -1, "NAME = 'big'", 12, bitmap, status);
  EXPECT_EQ(status, 0);
  // The bitmap has been through 150 empty selections, and the new expression's record 1 is set in
  // it.
  EXPECT_EQ(BITNXT(bitmap, 1), 1);
  // A file that cannot be opened: the open's status and a notice.
  const std::string missing = (dir / "none.shp").string();
  SHAPESELECT(missing.c_str(), static_cast<int>(missing.size()), -1, ".TRUE.", 6, bitmap, status);
  // This is the code lyr_open gives for a layer it cannot open, not one of the expression codes
  // above.
  EXPECT_EQ(status, -13);
  EXPECT_TRUE(cap.has("Cannot open shape file " + missing));
  BITCLS(bitmap);
}

// Shape files written by ogr2ogr from CSV rows with WKT geometries (the
// output format follows from the ".shp" extension).
void ogr_layers(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& layers) {
  for (const auto& [name, rows] : layers) {
    // The column line is fixed, so the rows must give geometry, NAME, VAL and BORN in that order
    // and end in a line break.
    testsupport::write_file(dir / (name + ".csv"), "WKT,NAME,VAL,BORN\n" + rows);
    // The options take the geometry from the WKT column without keeping it as an attribute, and
    // derive column types from the values. Without the detection VAL and BORN would arrive as
    // text.
    auto r = testsupport::run({testsupport::tool_path("ogr2ogr"), name + ".shp", name + ".csv",
                               "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO", "-oo",
                               "AUTODETECT_TYPE=YES"},
                              dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
}

// Record 1 has two holes, record 2 has two separate parts and no date, and record 3 is a plain
// square. The queries further down count on this order.
const char* const kPolygons =
    "\"POLYGON ((0 0,0 10,10 10,10 0,0 0),(2 2,4 2,4 4,2 4,2 2),(6 6,8 6,8 8,6 8,6 6))\",p1,1500,2001/01/01\n"
    "\"MULTIPOLYGON (((20 0,20 5,25 5,25 0,20 0)),((30 0,30 5,35 5,35 0,30 0)))\",p2,800,\n"
    "\"POLYGON ((40 0,40 3,43 3,43 0,40 0))\",p3,2000,1985/06/15\n";

// Points, multipoints, lines and polygons with holes and several parts:
// the values and layer shapes are those pyshp reads, in the form the
// driver gives them.
TEST(ShapeFilesFromOgr, GeometryAndAttributesAsPyshpReadsThem) {
  if (!testsupport::have_tool("ogr2ogr")) GTEST_SKIP() << "gdal-bin not installed";
  TempDir dir("shpogr");
  const std::string py = testsupport::python_with("shapefile", dir.path());
  if (py.empty()) GTEST_SKIP() << "python3-pyshp not installed";
  // The rows cover negative values, missing dates, a leap day, and shapes of one and of several
  // parts, with a layer for each geometry type.
  ogr_layers(dir, {{"pts", "\"POINT (1 2)\",a,1.5,2020/02/29\n\"POINT (-3 4.25)\",b,-7,\n"},
                   {"mpts", "\"MULTIPOINT ((1 1),(2 2),(3 1))\",m,3,1999/12/31\n"},
                   {"lines", "\"LINESTRING (0 0,1 1,2 0)\",l1,10,\n\"MULTILINESTRING ((0 0,0 1),(5 5,6 6))\",l2,20,\n"},
                   {"polys", kPolygons}});
  // The script for the layer driver and its expected output, from pyshp.
  run_python(py, dir, R"(
import shapefile
script, expect = open('run.txt', 'w'), open('expected.txt', 'w')
for name, cls in [('pts', 'POINT'), ('mpts', 'POINT'), ('lines', 'LINE'), ('polys', 'POLYGON')]:
    script.write('define %s 2 %s.shp %s\nscan %s NAME VAL BORN\n' % (name, name, cls, name))
    expect.write('define 0\n')
    shapes = []
    for n, sr in enumerate(shapefile.Reader(name + '.shp').iterShapeRecords(), 1):
        s, rec = sr.shape, sr.record
        born = rec['BORN']
        born = born.strftime('%Y-%m-%d') if hasattr(born, 'strftime') else '0000-00-00' if born is None else born
        expect.write('%d %s %.10g %s\n' % (n, rec['NAME'], rec['VAL'], born))
        pts = [list(p) for p in s.points]
        t, ring = {1: 1, 8: 1, 3: 2, 5: 3}[s.shapeType], 0
        if s.shapeType == 5 and len(s.parts) > 1:
            t, ring = 4, s.parts[1]
            bounds = list(s.parts) + [len(pts)]
            out = pts[:ring]
            for i in range(1, len(s.parts)):
                out += pts[bounds[i]:bounds[i + 1]] + [pts[0]]
            pts = out
        script.write('shape %s %d\n' % (name, n))
        shapes.append('%d %d %d\n' % (t, len(pts), ring) + ''.join('%g %g\n' % (x, y) for x, y in pts) + 'shape 0\n')
    expect.write('scan 1\n' + ''.join(shapes))
)");
  auto r = testsupport::run({testsupport::bin("layerscript").string(), "run.txt"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The Python script wrote both the commands and this expectation. A polygon of several parts is
  // expected as type 4, with the second part's start as ring start and the first point repeated
  // after each later part: 5 + 6 + 6 = 17 points for the polygon with two holes, and 11 for the
  // one with two parts.
  EXPECT_EQ(r.out, testsupport::read_file(dir / "expected.txt"));
}

// A box search keeps the squares that share area with the box; a square
// that only touches the box's edge stays out (ogrinfo's -spat takes those
// too). pyshp reads the squares back to tell the two kinds apart.
TEST(ShapeFilesFromOgr, BoxSearchLeavesOutSquaresThatOnlyTouchTheBox) {
  TempDir dir("shpbox");
  const std::string py = testsupport::python_with("shapefile", dir.path());
  if (py.empty()) GTEST_SKIP() << "python3-pyshp not installed";
  std::vector<record> squares;
  // Twelve columns and eight rows at a spacing of 10, with sides from 1 to 7. Squares starting at
  // x = 60 or y = 30 touch the box's edge without sharing area with it.
  for (int i = 0; i < 96; ++i)
    squares.push_back({{square((i % 12) * 10.0, (i / 12) * 10.0, 1 + i % 7, true)}, {num(i)}});
  write_shapes((dir / "grid.shp").string(), SHAPE_TYPE_POLYGON, {column("ID", 'N', 6)}, squares);
  // Strict comparisons find shared area. The same test with equality allowed finds the squares
  // that merely touch, which are printed on a second line.
  const std::string sets = run_python(py, dir, R"(
import shapefile
area, touch = [], []
for n, s in enumerate(shapefile.Reader('grid').shapes(), 1):
    x0, y0, x1, y1 = s.bbox
    if x0 < 60 and x1 > 0 and y0 < 30 and y1 > 0: area.append(n)
    elif x0 <= 60 and x1 >= 0 and y0 <= 30 and y1 >= 0: touch.append(n)
print(' '.join(map(str, area)))
print(' '.join(map(str, touch)))
)");
  std::istringstream lines(sets);
  std::string area, touch;
  std::getline(lines, area);
  std::getline(lines, touch);
  // With no touching squares the comparison with OGR could not show the difference.
  ASSERT_FALSE(touch.empty()) << "the grid has squares on the box's edge";
  auto r = script(dir, "define G 2 grid.shp POLYGON\nsearch G 7 0 box 0 0 60 30\nscan G\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The script prints the status of the define and search commands before the features.
  std::string want = "define 0\nsearch 0\n", number;
  for (std::istringstream in(area); in >> number;) want += number + "\n";
  EXPECT_EQ(r.out, want + "scan 1\n");
  // The skip comes after the driver's result has been checked against pyshp; only the comparison
  // with OGR is left out.
  if (!testsupport::have_tool("ogrinfo")) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed: the search was not compared with OGR";
  auto o = testsupport::run({testsupport::tool_path("ogrinfo"), "-q", "-al", "-spat", "0", "0", "60", "30", "grid.shp"},
                            dir.path());
  ASSERT_EQ(o.exit_code, 0) << o.err;
  size_t ogr = 0;
  for (size_t at = o.out.find("OGRFeature(grid):"); at != std::string::npos; at = o.out.find("OGRFeature(grid):", at + 1))
    ++ogr;
  size_t ours = 0, edge = 0;
  for (std::istringstream in(area); in >> number;) ++ours;
  for (std::istringstream in(touch); in >> number;) ++edge;
  // OGR must list the touching squares too, so its count is the sum of both sets.
  EXPECT_EQ(ogr, ours + edge);
}

// A query selects the records of ogrinfo's SQL with the same condition.
TEST(ShapeFilesFromOgr, QueriesSelectWhatOgrSqlSelects) {
  if (!testsupport::have_tool("ogr2ogr") || !testsupport::have_tool("ogrinfo")) GTEST_SKIP() << "gdal-bin not installed";
  TempDir dir("shpsql");
  ogr_layers(dir, {{"polys", kPolygons}});
  // The date is compared as text in the SQL, which gives calendar order because the year comes
  // first and all parts have fixed widths.
  struct query_case {
    const char* ours;
    const char* sql;
  } queries[] = {
      {"VAL GT 1000", "VAL > 1000"},
      {"NAME IN {'p1' 'p3'} OR VAL LT 900", "NAME IN ('p1', 'p3') OR VAL < 900"},
      {"BORN GT 1990-01-01", "CAST(BORN AS CHARACTER(10)) > '1990/01/01'"},
  };
  std::string text = "define L 2 polys.shp POLYGON\n", want;
  for (const query_case& q : queries) {
    auto o = testsupport::run(
        {testsupport::tool_path("ogrinfo"), "-q", "-sql", std::string("SELECT * FROM polys WHERE ") + q.sql, "polys.shp"},
        dir.path());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    want += "query 0\n";
    // OGR's feature numbers start at 0 and the driver's at 1, hence the added 1. The offset 18
    // skips the text searched for, and stoi stops at the first character after the number.
    for (size_t at = o.out.find("OGRFeature(polys):"); at != std::string::npos;
         at = o.out.find("OGRFeature(polys):", at + 1))
      want += std::to_string(std::stoi(o.out.substr(at + 18)) + 1) + "\n";
    want += "scan 1\n";
    // Expected output and script grow together, so one run of the program checks all the queries
    // in order.
    text += std::string("query L ") + q.ours + "\nscan L\n";
  }
  auto r = script(dir, text);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "define 0\n" + want);
}

// A query that does not parse or is not logical is refused and the layer
// keeps its selection; numbers with decimals stay reals through an export.
TEST(ShapeFilesFromPyshp, BadQueriesAreRefusedAndDecimalsKept) {
  TempDir dir("shpquery");
  const std::string py = testsupport::python_with("shapefile", dir.path());
  if (py.empty()) GTEST_SKIP() << "python3-pyshp not installed";
  run_python(py, dir, R"(
import shapefile
w = shapefile.Writer('pts', shapeType=shapefile.POINT)
w.field('V', 'N', 6, 2)
w.field('K', 'N', 6, 0)
w.field('R', 'N', 11, 3)
for x, v, k, r in [(1, 3.5, 1, 12.125), (2, -1.25, 2, 0.5), (3, 0.75, 3, -7.0)]:
    w.point(x, 0)
    w.record(v, k, r)
w.close()
)");
  // The first query leaves record 2 selected. After each of the two refused queries the scan must
  // show record 2 again; "V GT 0.5" then replaces it with records 1 and 3. The bare "query S"
  // removes the selection, so the export holds all three records.
  auto r = script(dir, "define S 2 pts.shp POINT\nquery S K EQ 2\nscan S V K R\n"
                       "query S V + 1\nscan S\nquery S A=1\nscan S\nquery S V GT 0.5\nscan S\n"
                       "query S\nexport S out.shp V K R\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // A=1 without blanks is one unknown word. It is reported as a missing item and then, being mere
  // text, refused as not logical.
  EXPECT_EQ(r.out, "define 0\nquery 0\n2 -1.25 2 0.5\nscan 1\n"
                   "Error: EXPRESSION NOT OF TYPE LOGICAL\nquery -4\n2\nscan 1\n"
                   "Error: ** ITEM \"A=1\" NOT FOUND **\nError: EXPRESSION NOT OF TYPE LOGICAL\nquery -4\n2\nscan 1\n"
                   "query 0\n1\n3\nscan 1\nquery 0\nexport 0\n");
  // Exported names are in lower case, while widths and decimals are unchanged.
  EXPECT_EQ(run_python(py, dir, "import shapefile\nr = shapefile.Reader('out')\n"
                                "print(r.fields[1:])\nprint([list(x) for x in r.records()])\n"),
            "[['v', 'N', 6, 2], ['k', 'N', 6, 0], ['r', 'N', 11, 3]]\n"
            "[[3.5, 1, 12.125], [-1.25, 2, 0.5], [0.75, 3, -7.0]]\n");
}

// dBASE F columns (floating numeric, as shapelib's pline.dbf holds LENGTH,
// F 13.3) are number columns: typed as numbers with decimals, read as
// pyshp reads them, and exported with their width and decimals.
TEST(ShapeFilesFromPyshp, FloatColumnsAreNumbersWithDecimals) {
  TempDir dir("shpfloat");
  const std::string py = testsupport::python_with("shapefile", dir.path());
  if (py.empty()) GTEST_SKIP() << "python3-pyshp not installed";
  run_python(py, dir, R"(
import shapefile
w = shapefile.Writer('pline', shapeType=shapefile.POLYLINE)
w.field('LENGTH', 'F', 13, 3)
w.field('ID', 'N', 11, 0)
for i, v in enumerate([139.45052, -2.5, 7.0]):
    w.line([[[i, 0], [i + 1, 1]]])
    w.record(v, i + 1)
w.close()
)");
  const std::string values = run_python(py, dir, "import shapefile\nprint([r[0] for r in shapefile.Reader('pline').records()])\n");
  // The first value, 139.45052, was rounded to three decimals when written. Pinning that here
  // separates what the file holds from what the driver reads.
  ASSERT_EQ(values, "[139.451, -2.5, 7.0]\n");
  auto r = script(dir, "define S 2 pline.shp LINE\ncolumns S\nscan S LENGTH ID\nshpitems pline.shp\nexport S out.shp LENGTH ID\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The columns command prints the type number and the width after the name.
  EXPECT_NE(r.out.find("LENGTH 4 13\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 139.451 1\n2 -2.5 2\n3 7 3\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("LENGTH                                   DOUBLE"), std::string::npos) << r.out;
  // The export writes the F column as N, with the same width 13 and 3 decimals, so the values come
  // back unchanged.
  EXPECT_EQ(run_python(py, dir, "import shapefile\nr = shapefile.Reader('out')\n"
                                "print(r.fields[1:])\nprint([list(x) for x in r.records()])\n"),
            "[['length', 'N', 13, 3], ['id', 'N', 11, 0]]\n"
            "[[139.451, 1], [-2.5, 2], [7.0, 3]]\n");
}

// A record whose index entry gives more than the record's own header (as
// some writers leave it) is read by its header, as OGR and pyshp read it;
// a scan of more than two blocks of index entries reads every record, as
// pyshp does, also those just past a block's edge.
TEST(ShapeLibrary, RecordsAreReadByTheirOwnHeaderAcrossIndexBlocks) {
  TempDir dir("shpindex");
  const std::string py = testsupport::python_with("shapefile", dir.path());
  const bool ogr = testsupport::have_tool("ogrinfo");
  write_shapes((dir / "long.shp").string(), SHAPE_TYPE_ARC, {column("NAME", 'C', 8)}, {{{{0, 1, 2, 3}}, {txt("a")}}});
  std::string shx = testsupport::read_file(dir / "long.shx");
  // The header is 100 bytes and the single entry 8, which puts the low byte of its big-endian
  // length at 107. Lengths count 16-bit words, so 4 more means 8 bytes.
  ASSERT_EQ(shx.size(), 108u);
  // The entry's length counts the record's 4-word header as well.
  shx[107] = static_cast<char>(static_cast<unsigned char>(shx[107]) + 4);
  testsupport::write_file(dir / "long.shx", shx);
  if (ogr) {
    auto o = testsupport::run({testsupport::tool_path("ogrinfo"), "-q", "-al", "long.shp"}, dir.path());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    EXPECT_NE(o.out.find("LINESTRING (0 1,2 3)"), std::string::npos) << o.out;
  }
  if (!py.empty()) {
    EXPECT_EQ(run_python(py, dir, "import shapefile\nprint([list(p) for p in shapefile.Reader('long').shape(0).points])\n"),
              "[[0.0, 1.0], [2.0, 3.0]]\n");
  }
  auto r = script(dir, "define L 2 long.shp LINE\nscan L NAME\nshape L 1\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The shape is printed as type 2, 2 points and ring start 0, followed by the points.
  EXPECT_EQ(r.out, "define 0\n1 a\nscan 1\n2 2 0\n0 1\n2 3\nshape 0\n");

  // The checks on the first file are done by now; without pyshp only the scan across blocks is
  // left out.
  if (py.empty()) GTEST_SKIP() << "python3-pyshp not installed: the scan across blocks was not compared";
  std::vector<record> points;
  // The division is in integers: 13 rows of 100 points. The fractions 0.5 and 0.25 keep points off
  // the edges of the search box, so it does not matter whether an edge counts as inside.
  for (int i = 0; i < 1300; ++i) points.push_back({{{i % 100 + 0.5, i / 100 * 2 + 0.25}}, {num(i + 1)}});
  write_shapes((dir / "many.shp").string(), SHAPE_TYPE_POINT, {column("ID", 'N', 6)}, points);
  // The whole scan, then a box search over the points read back.
  const std::string expected = run_python(py, dir, R"(
import shapefile
r = shapefile.Reader('many')
print('define 0')
for n, rec in enumerate(r.records(), 1): print(n, rec['ID'])
print('scan 1\nsearch 0')
for n, s in enumerate(r.shapes(), 1):
    x, y = s.points[0]
    if 10 < x < 60 and 3 < y < 21: print(n)
print('scan 1')
)");
  // The box takes 50 points from each of 9 rows, 450 in all, spread over records well apart in the
  // index.
  r = script(dir, "define M 2 many.shp POINT\nscan M ID\nsearch M 7 0 box 10 3 60 21\nscan M\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, expected);
}

}  // namespace
