// GRIDMOSS and MOSSGRID: names, the description file, cell lines that stay
// separable for wide numbers, round trips, header rules and failures.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/kestrel.h"
#include "convert/moss.h"
#include "convert/projection_hooks.h"
#include "support/test_support.h"
#include "vkgridio/gridio.h"
#include "vkgridio/gridtext.h"

using testsupport::read_file;
using testsupport::run_qor;
using testsupport::write_file;
namespace fs = std::filesystem;

namespace {

// Checks the exchange of grids with MOSS file pairs, a .dat description and an .ex file of cell
// lines. The formatting helpers are called directly, while the conversions go through run_qor with
// the test's directory as working directory, so commands take bare names and the checks take full
// paths from p. Expected values are either literal text of the files or cells, extents and
// projection parameters read back from the grid made. Projection tests compare packed degrees,
// minutes and seconds on the grid side with decimal degrees on the MOSS side.
class MossTest : public ::testing::Test {
 protected:
  std::string p(const std::string& n) const { return (dir / n).string(); }
  std::string grid_text(const std::string& g) {
    GridData d;
    EXPECT_EQ(grid_read(g, d), 0) << g;
    return grid_to_text(d);
  }
  testsupport::TempDir dir{"moss"};
};

// The base name loses one suffix at most, so "region.dat.ex" keeps its .dat.
TEST(MossFormat, NamesDatesAnglesAndCellLines) {
  for (const char* n : {"region.ex", "region.dat", "region"}) EXPECT_EQ(moss_base_name(n), "region") << n;
  EXPECT_EQ(moss_base_name("region.dat.ex"), "region.dat");
  // SOURCE starts in the same column whatever the day's width.
  std::string d5 = moss_date_line(5, 3, 2024), d15 = moss_date_line(15, 3, 2024);
  // The arguments are day, month, year, but the line puts the month first and counts the year from
  // 1900: 2024 gives 124.
  EXPECT_EQ(d5, " DATE           3/5/124            SOURCE QOR/TAVO GRID\n");
  EXPECT_EQ(d5.find("SOURCE"), d15.find("SOURCE"));
  // Packed angles hold degrees, minutes and seconds in one number: -1193000 is -(119 + 30/60) =
  // -119.5. The fraction of a second in 450030.9 is dropped.
  EXPECT_DOUBLE_EQ(moss_dms_degrees(-1193000), -119.5);
  EXPECT_DOUBLE_EQ(moss_dms_degrees(450030.9), 45 + 30.0 / 3600);
  double params[15] = {0, 0, -1193000, 450000};
  std::FILE* f = std::tmpfile();
  moss_write_parameters(f, 1, 0, params);
  // The stream was just written, and C requires a repositioning call before it may be read.
  std::rewind(f);
  char buf[256];
  ASSERT_TRUE(std::fgets(buf, sizeof buf, f));
  EXPECT_STREQ(buf, " LONGITUDE                                        -119.5000000\n");
  std::fclose(f);
  std::string a, b, c;
  // Fields are five wide, and a number that would fill its field or overflow it gets a blank in
  // front. The row 10000 needs none, since nothing stands before it.
  moss_cell_line(a, 1, 2, 3);
  moss_cell_line(b, 10000, 12345, -9999);
  moss_cell_line(c, 2, 100000, 123456789);
  EXPECT_EQ(a, "    1    2    3\n");
  EXPECT_EQ(b, "10000 12345 -9999\n");
  EXPECT_EQ(c, "    2 100000 123456789\n");
  std::string names[2];
  // The first name is cut to ten characters, the second is the full one. A code without a name
  // here, such as 8, gives UNKNOWN.
  moss_projection_name(4, names[0], names[1]);
  EXPECT_EQ(names[0], "LAMBERT CO");
  EXPECT_EQ(names[1], "LAMBERT CONFORMAL CONIC");
  moss_projection_name(8, names[0], names[1]);
  EXPECT_EQ(names[0], "UNKNOWN");
}

TEST_F(MossTest, RoundTripKeepsCellsExtentAndWideNumbers) {
  // 10001 columns: column numbers of five digits and more.
  GridData g;
  g.cols = 10001;
  g.rows = 2;
  g.xmin = 1000;
  g.ymin = 2000;
  g.cellsize = 25;
  for (int i = 0; i < g.cols * g.rows; ++i) g.cells.push_back(i % 7 == 3 ? std::nan("") : (i % 5) * 123456 - 99999);
  ASSERT_EQ(grid_make(p("g"), g), 0);
  auto r = run_qor({"kestrel", "gridmoss", "g", "region.dat.ex"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The output name loses its .ex, and the rest, "region.dat", is the base name to which .dat is
  // added again.
  ASSERT_TRUE(fs::exists(p("region.dat.dat")));
  std::string desc = read_file(p("region.dat.dat"));
  EXPECT_EQ(desc.substr(0, 25), "DESC REGION.DAT HE PR SU\n");
  EXPECT_NE(desc.find(" STUDY AREA                       PROJECTION UNKNOWN\n"), std::string::npos);
  EXPECT_NE(desc.find(" NUMBER OF ROWS               2   NUMBER OF COLUMNS           10001\n"), std::string::npos);
  char mbr[128];
  // The upper corner follows from the lower one: 2000 + 2 * 25 = 2050 north and 1000 + 10001 * 25
  // = 251025 east.
  std::snprintf(mbr, sizeof mbr, " MBR: NORTH%20.7f   EAST%29.7f\n", 2050.0, 251025.0);
  EXPECT_NE(desc.find(mbr), std::string::npos) << desc.substr(0, 800);
  EXPECT_NE(desc.find("     5 SUBJECTS IN MAP REGION.DAT\n"), std::string::npos) << desc;
  // The value -99999 falls on every fifth of the 20002 cells, 4001 times. Of these, 572 also meet
  // i % 7 == 3 and are missing, which leaves 3429.
  EXPECT_NE(desc.find("     1    -99999.0000       3429.0\n"), std::string::npos) << desc;
  EXPECT_EQ(desc.find("MAP PROJECTION"), std::string::npos);
  r = run_qor({"kestrel", "mossgrid", "region.dat.ex", "back"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  GridData b;
  ASSERT_EQ(grid_read(p("back"), b), 0);
  EXPECT_EQ(b.cols, g.cols);
  EXPECT_EQ(b.rows, g.rows);
  EXPECT_DOUBLE_EQ(b.xmin, 1000);
  EXPECT_DOUBLE_EQ(b.ymin, 2000);
  EXPECT_DOUBLE_EQ(b.cellsize, 25);
  // Mismatches are counted so that a failure prints one number, not thousands of lines. NaN never
  // equals itself, so missing cells are compared through isnan.
  int wrong = 0;
  for (size_t i = 0; i < g.cells.size(); ++i)
    wrong += std::isnan(g.cells[i]) ? !std::isnan(b.cells[i]) : b.cells[i] != g.cells[i];
  EXPECT_EQ(wrong, 0);
}

TEST_F(MossTest, ReadsFusedCellLinesAndRectangularCells) {
  write_file(p("m.dat"),
             " STUDY AREA PROJECTION UTM\n CELL HEIGHT 30 CELL WIDTH 60\n NUMBER OF ROWS 2 NUMBER OF COLUMNS 2\n"
             " ZONE 17\n COORDINATE UNITS ARE: METERS\n MBR: NORTH 60 EAST 120\n SOUTH 0 WEST 0\n");
  // Wide values touch their neighbours in the five-column form.
  write_file(p("m.ex"), "    1    1123456\n    1    2    7\n    2    1-12345\n    2    2    9\n");
  reg_prj_calls();
  auto r = run_qor({"kestrel", "mossgrid", "m", "g"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The 60 x 30 cells become square ones of the smaller side, so each column is written twice: 120
  // / 30 = 4 columns from 2. In the line "    1    1123456" the first ten characters are row and
  // column, and the value is what remains.
  EXPECT_EQ(grid_text(p("g")), "123456 123456 7 7\n-12345 -12345 9 9\n");
  double cs[2];
  CellLyrDescribe(p("g").c_str(), nullptr, nullptr, cs);
  EXPECT_DOUBLE_EQ(cs[0], 30);
  EXPECT_DOUBLE_EQ(cs[1], 30);
  int projection = 0, zone = 0, units = 0;
  double params[15];
  ASSERT_EQ(grid_projection_read(p("g").c_str(), projection, zone, units, params), 0);
  EXPECT_EQ(projection, 1);
  EXPECT_EQ(zone, 17);
  EXPECT_EQ(units, 2);
}

TEST_F(MossTest, ProjectionNamesOfTheHeader) {
  reg_prj_calls();
  // Code 45 is what the reader reports for a grid without projection.prj. It is expected when the
  // name is not recognised, as with the underscore in LAMBERT_AZIMUTHAL, and when the word
  // PROJECTION is absent. The last case names its projection by number on a "#" line.
  struct Case {
    const char* line;
    int code;
  } cases[] = {{" STUDY AREA PROJECTION LAMBERT CONFORMAL CONIC", 4},
               {" STUDY AREA PROJECTION LAMBERT", 4},
               {" STUDY AREA PROJECTION LAMBERT AZIMUTHAL", 11},
               {" STUDY AREA PROJECTION LAMBERT_AZIMUTHAL", 45},
               {" STUDY AREA UTM", 45},
               {"  #  5 MERCATOR", 5}};
  write_file(p("m.ex"), "    1    1    4\n");
  for (const Case& c : cases) {
    // The header gives no row or column count, so the size has to come from the box and the cell
    // size: one cell.
    write_file(p("m.dat"), std::string(c.line) +
                               "\n CELL HEIGHT 1 CELL WIDTH 1\n MBR: NORTH 1 EAST 1\n SOUTH 0 WEST 0\n"
                               " LATITUDE OF 1ST STANDARD PARALLEL 29.5\n LONGITUDE OF CENTRAL MERIDIAN -96\n");
    // Without this, a projection.prj left by the case before could pass for one written now.
    fs::remove_all(p("g"));
    auto r = run_qor({"kestrel", "mossgrid", "m.dat", "g"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << c.line << r.err;
    int projection = 0, zone = 0, units = 0;
    double params[15] = {};
    grid_projection_read(p("g").c_str(), projection, zone, units, params);
    EXPECT_EQ(projection, c.code) << c.line;
    EXPECT_EQ(fs::exists(p("g/projection.prj")), c.code != 45) << c.line;
    if (c.code == 4) {
      // 29.5 degrees in the header is 29 degrees 30 minutes, hence 293000.
      EXPECT_DOUBLE_EQ(params[2], 293000);  // packed DDDMMSS
      EXPECT_DOUBLE_EQ(params[4], -960000);
    }
  }
  // And GRIDMOSS writes the projection it finds.
  ASSERT_EQ(grid_projection_write(p("g").c_str(), 4, 0, 1, std::array<double, 15>{0, 0, 293000, 453000, -960000}.data()), 0);
  auto r = run_qor({"kestrel", "gridmoss", "g", "out"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string d = read_file(p("out.dat"));
  // The study area line carries the ten-character name, and the "#" line further down the full
  // one. Unit code 1 is written as FEET, and the packed 453000 comes out as 45.5.
  EXPECT_NE(d.find(" STUDY AREA                       PROJECTION LAMBERT CO\n"), std::string::npos) << d;
  EXPECT_NE(d.find("  # 4 LAMBERT CONFORMAL CONIC\n     COORDINATE UNITS ARE: FEET\n"), std::string::npos) << d;
  EXPECT_NE(d.find(" LATITUDE OF 2ND STANDARD PARALLEL                  45.5000000\n"), std::string::npos) << d;
}

// The header's angles are in decimal degrees whatever unit the projection
// reader holds them in; a UTM zone gives its central meridian. MOSSGRID
// reads the conic's angles back into the same projection.
TEST_F(MossTest, HeaderAnglesInDegrees) {
  struct Line {
    const char* label;
    double value;
  };
  struct Case {
    const char* name;
    const char* prj;
    std::vector<Line> lines;
    bool read_back;
  };
  // The UTM file lists no parameters, so its longitude comes from the zone: 11 * 6 - 183 = -117.
  // In the others an angle is three numbers, and the sign of the degrees covers the minutes too:
  // -100 30 0 is -100.5.
  const Case cases[] = {
      {"utm", "Projection UTM\nZone 11\nUnits METERS\nParameters\n", {{"LONGITUDE ", -117}, {"LATITUDE ", 0}}, false},
      {"robinson", "Projection ROBINSON\nUnits METERS\nParameters\n-100 30 0\n1000\n2000\n",
       {{"LONGITUDE OF CENTRAL MERIDIAN", -100.5}, {"FALSE EASTING", 1000}, {"FALSE NORTHING", 2000}}, false},
      {"albers", "Projection ALBERS\nUnits METERS\nParameters\n29 30 0\n45 30 0\n-96 0 0\n23 0 0\n100\n200\n",
       {{"LATITUDE OF 1ST STANDARD PARALLEL", 29.5},
        {"LATITUDE OF 2ND STANDARD PARALLEL", 45.5},
        {"LONGITUDE OF CENTRAL MERIDIAN", -96},
        {"LATITUDE ORIGIN OF PROJECTION", 23}},
       true},
      {"azimuthal", "Projection LAMBERT_AZIMUTHAL\nUnits METERS\nParameters\n6370997\n-100 30 0\n45 0 0\n300\n400\n",
       {{"LONGITUDE OF CENTRAL OF PROJECTION", -100.5}, {"LATITUDE OF CENTER OF PROJECTION", 45}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string g = p(c.name);
    ASSERT_EQ(grid_from_text(g, "1 2\n3 4\n"), 0);
    // The projection is put in place as text, so the command has to parse the file itself.
    write_file(g + "/projection.prj", c.prj);
    auto r = run_qor({"kestrel", "gridmoss", c.name, std::string(c.name) + "_m"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string d = read_file(p(std::string(c.name) + "_m.dat"));
    for (const Line& l : c.lines) {
      const size_t at = d.find(std::string(" ") + l.label);
      ASSERT_NE(at, std::string::npos) << l.label << "\n" << d;
      // Cuts the text from the label to the end of its line; the number is whatever follows the
      // last blank there.
      const std::string line = d.substr(at, d.find('\n', at) - at);
      EXPECT_DOUBLE_EQ(std::stod(line.substr(line.find_last_of(' ') + 1)), l.value) << line;
    }
    if (!c.read_back) continue;
    reg_prj_calls();
    r = run_qor({"kestrel", "mossgrid", std::string(c.name) + "_m", std::string(c.name) + "_back"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    int projection[2] = {}, zone = 0, units = 0;
    double params[2][15] = {};
    grid_projection_read(g.c_str(), projection[0], zone, units, params[0]);
    grid_projection_read(p(std::string(c.name) + "_back").c_str(), projection[1], zone, units, params[1]);
    EXPECT_EQ(projection[1], projection[0]);
    // These are the third to eighth parameters, which for Albers hold the two parallels, the
    // central meridian, the origin latitude and the two false offsets. The tolerance allows for
    // angles passing through decimal text.
    for (int i = 2; i < 8; ++i) EXPECT_NEAR(params[1][i], params[0][i], 1e-6) << "parameter " << i + 1;
  }
}

TEST_F(MossTest, Failures) {
  ASSERT_EQ(grid_from_text(p("f"), "celltype 2\n1.5 2\n"), 0);
  auto r = run_qor({"kestrel", "gridmoss", "f", "out"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Error: Unable to open input grid f\n");
  EXPECT_FALSE(fs::exists(p("out.dat")));
  EXPECT_FALSE(fs::exists(p("out.ex")));
  const std::string header = " CELL HEIGHT 1 CELL WIDTH 1\n MBR: NORTH 2 EAST 1\n SOUTH 0 WEST 0\n";
  // The good header describes two rows of one column. The first case jumps to row 3 and the second
  // ends after one cell. The third has no MBR, the fourth no cell width; its cell file is empty
  // too, yet the header's message appears, so the header is read first.
  struct Case {
    std::string dat, ex, message;
  } cases[] = {
      {header, "    1    1    4\n    3    1    5\n",
       "MOSS Cell values not sorted by row and column\nError: Unable to read cell values for m\n"},
      {header, "    1    1    4\n", "Error: Unable to read cell values for m\n"},
      {" CELL HEIGHT 1 CELL WIDTH 1\n", "    1    1    4\n", "Error: Unable to open header file for m\n"},
      {" CELL HEIGHT 1 FOO\n MBR: NORTH 1 EAST 1\n SOUTH 0 WEST 0\n", "", "Error: Unable to open header file for m\n"},
      {header, "", "Error: Unable to read cell values for m\n"},
  };
  for (const Case& c : cases) {
    write_file(p("m.dat"), c.dat);
    write_file(p("m.ex"), c.ex);
    r = run_qor({"kestrel", "mossgrid", "m", "g"}, dir.path());
    EXPECT_EQ(r.exit_code, 1) << c.dat;
    EXPECT_EQ(r.err, c.message) << c.dat << c.ex;
    // A failed conversion must leave no grid, even when some cells had been read.
    EXPECT_FALSE(fs::exists(p("g")));
  }
  fs::remove(p("m.ex"));
  write_file(p("m.dat"), header);
  r = run_qor({"kestrel", "mossgrid", "m", "g"}, dir.path());
  EXPECT_EQ(r.err, "Error: Unable to open cell value file for m\n");
}

}  // namespace

// The sample elevation grid (two missing cells) through GRIDMOSS and
// MOSSGRID: the statistics, and GDAL's valid cells and range of the cell
// file, are the source's.
TEST_F(MossTest, RoundTripKeepsMissingCells) {
  const fs::path src = dir / "elev";
  // Works on a copy, as gdalinfo -stats may write an .aux.xml file beside the raster it reads.
  fs::copy(fs::path(GIS_SOURCE_DIR) / "samples" / "elev", src, fs::copy_options::recursive);
  auto r = run_qor({"kestrel", "gridmoss", "elev", "e"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = run_qor({"kestrel", "mossgrid", "e", "back"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto lines = [](const fs::path& stats) {
    std::string keep;
    for (const std::string key : {"COUNT ", "MIN ", "MAX ", "MEAN "}) {
      const std::string t = read_file(stats);
      // Looks for the key at the start of a line, and falls back to a plain search because the
      // first line of the file has no newline before it.
      const size_t at = t.find("\n" + key) == std::string::npos ? t.find(key) : t.find("\n" + key) + 1;
      keep += at == std::string::npos ? "" : t.substr(at, t.find('\n', at) - at + 1);
    }
    return keep;
  };
  EXPECT_EQ(lines(dir / "back" / "statistics.txt"), lines(src / "statistics.txt"));
  // A key that is not found adds nothing, so two unreadable files would compare equal; this makes
  // sure that real statistics were compared.
  EXPECT_NE(lines(src / "statistics.txt").find("COUNT 430"), std::string::npos);
  // The skip comes after the statistics checks, so these run even where GDAL is not installed.
  if (!testsupport::have_tool("gdalinfo")) GTEST_SKIP() << "gdalinfo not installed";
  auto gdal = [&](const fs::path& bil) {
    const testsupport::RunResult g = testsupport::run({testsupport::tool_path("gdalinfo"), "-stats", bil.string()}, dir.path());
    std::string keep;
    for (const std::string key : {"Minimum=", "STATISTICS_VALID_PERCENT="}) {
      const size_t at = g.out.find(key);
      keep += at == std::string::npos ? "none\n" : g.out.substr(at, g.out.find('\n', at) - at + 1);
    }
    return keep;
  };
  const std::string want = gdal(src / "value.bil");
  // Missing keys become "none" on both sides and would match, so the source's minimum is checked
  // before the two are compared.
  EXPECT_NE(want.find("Minimum=1134.000"), std::string::npos) << want;
  EXPECT_EQ(gdal(dir / "back" / "value.bil"), want);
}
