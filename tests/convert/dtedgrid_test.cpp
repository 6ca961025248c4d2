// DTEDGRID end to end: geometry in seconds, profiles turned into rows,
// interpolation between profiles, raw elevation coding, failures, and a
// DTED file written by GDAL where it is installed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "convert/dted_fixture.h"
#include "support/test_support.h"
#include "vkgridio/gridio.h"
#include "vkgridio/gridtext.h"

using testsupport::dted;
using testsupport::run_qor;
namespace fs = std::filesystem;

namespace {

int sm(int v) { return v < 0 ? 0x8000 | -v : v; }  // sign and magnitude

class DtedTest : public ::testing::Test {
 protected:
  std::string p(const std::string& n) const { return (dir / n).string(); }
  testsupport::TempDir dir{"dted"};
};

TEST_F(DtedTest, ProfilesBecomeColumnsInSeconds) {
  // 30 seconds square at 3 seconds: 11 profiles of 11 points.
  testsupport::write_file(p("a.dt1"), dted("300000N", "1000000W", "300030N", "0995930W", 30, 30, 11, 11, [](int pr, int q) {
                            if (pr == 0 && q == 0) return 0x8005;  // -5
                            if (pr == 1 && q == 0) return 0xFFFF;  // missing
                            return sm(100 * pr + q);
                          }));
  auto r = run_qor({"kestrel", "dtedgrid", "a.dt1", "g"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Converting a.dt1 to Grid...\nXmin:  1000000W\nYmin:  0300000N\nDx:    0030\nDy:    0030\n"
                       "Ncols: 0011\nNrows: 0011\nCode: 4\nName: ACC\n"),
            std::string::npos)
      << r.err;
  const std::string prj = testsupport::read_file(p("g/projection.prj"));
  for (const char* word : {"GEOGRAPHIC", "DS", "WGS84", "METERS"})
    EXPECT_NE(prj.find(word), std::string::npos) << word << "\n" << prj;
  GridData d;
  ASSERT_EQ(grid_read(p("g"), d), 0);
  EXPECT_EQ(d.cell_type, 1);
  EXPECT_EQ(d.cols, 11);
  EXPECT_EQ(d.rows, 11);
  EXPECT_DOUBLE_EQ(d.cellsize, 3);
  EXPECT_DOUBLE_EQ(d.xmin, -360001.5);
  EXPECT_DOUBLE_EQ(d.ymin, 107998.5);
  for (int i = 0; i < 11; ++i)
    for (int j = 0; j < 11; ++j) {
      double got = d.cells[static_cast<size_t>(i * 11 + j)];
      int q = 10 - i;
      if (j == 1 && q == 0) EXPECT_TRUE(std::isnan(got));
      else EXPECT_EQ(got, j == 0 && q == 0 ? -5 : 100 * j + q) << i << " " << j;
    }
}

TEST_F(DtedTest, WiderProfileSpacingIsInterpolated) {
  // Longitude spacing 6 seconds, latitude 3: 6 profiles of 11 points, k = 2.
  testsupport::write_file(p("b.dt1"), dted("300030S", "0000000E", "300000S", "0000030E", 30, 60, 11, 6, [](int pr, int q) {
                            if (q == 0) return sm(pr == 0 ? -5 : -8);  // half of -3 truncates to -1
                            if (q == 1 && pr == 2) return 0xFFFF;
                            return sm(100 * pr + q);
                          }));
  auto r = run_qor({"kestrel", "dtedgrid", "b.dt1", "g"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  GridData d;
  ASSERT_EQ(grid_read(p("g"), d), 0);
  ASSERT_EQ(d.cols, 11);
  ASSERT_EQ(d.rows, 11);
  EXPECT_DOUBLE_EQ(d.xmin, -1.5);
  EXPECT_DOUBLE_EQ(d.ymin, -108031.5);  // southern hemisphere: negative seconds
  auto at = [&](int q, int j) { return d.cells[static_cast<size_t>((10 - q) * 11 + j)]; };
  EXPECT_EQ(at(5, 0), 5);
  EXPECT_EQ(at(5, 1), 55);
  EXPECT_EQ(at(5, 2), 105);
  EXPECT_EQ(at(5, 9), 455);
  EXPECT_EQ(at(0, 1), -6);
  EXPECT_EQ(at(0, 2), -8);
  EXPECT_EQ(at(1, 2), 101);
  EXPECT_TRUE(std::isnan(at(1, 3)));  // the missing point and both sides of it
  EXPECT_TRUE(std::isnan(at(1, 4)));
  EXPECT_TRUE(std::isnan(at(1, 5)));
  EXPECT_EQ(at(1, 6), 301);
}

TEST_F(DtedTest, UnreadableFilesReportOnce) {
  testsupport::write_file(p("h.dt1"), dted("300000N", "1000000W", "300030N", "0995930W", 30, 30, 11, 11,
                                           [](int, int) { return 0; }, false));
  for (const char* f : {"none.dt1", "h.dt1"}) {
    auto r = run_qor({"kestrel", "dtedgrid", f, "g"}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(std::string("Error: Unable to open input DTED file: ") + f + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Error:"), r.err.rfind("Error:"));
    EXPECT_FALSE(fs::exists(p("g")));
  }
}

TEST_F(DtedTest, ReadsDtedWrittenByGdal) {
  const std::string translate = testsupport::tool_path("gdal_translate");
  if (translate.empty()) GTEST_SKIP() << "gdal-bin not installed";
  // A level-0 cell: 121 x 121 posts 30 seconds apart over one degree.
  std::string asc = "ncols 121\nnrows 121\nxllcorner -100.004166666666667\nyllcorner 29.995833333333333\n"
                    "cellsize 0.008333333333333333\nNODATA_value -32767\n";
  auto value = [](int i, int j) { return (i * 7 + j * 13) % 900 - 100; };
  for (int i = 0; i < 121; ++i) {
    for (int j = 0; j < 121; ++j) asc += std::to_string(value(i, j)) + " ";
    asc += "\n";
  }
  testsupport::write_file(p("in.asc"), asc);
  auto r = testsupport::run({translate, "-q", "-of", "DTED", "-a_srs", "EPSG:4326", p("in.asc"), p("cell.dt0")},
                            dir.path());
  if (r.exit_code != 0) GTEST_SKIP() << "GDAL could not write DTED: " << r.err;
  r = run_qor({"kestrel", "dtedgrid", "cell.dt0", "g"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  GridData d;
  ASSERT_EQ(grid_read(p("g"), d), 0);
  ASSERT_EQ(d.cols, 121);
  ASSERT_EQ(d.rows, 121);
  EXPECT_DOUBLE_EQ(d.cellsize, 30);
  EXPECT_DOUBLE_EQ(d.xmin, -360015);
  EXPECT_DOUBLE_EQ(d.ymin, 107985);
  int wrong = 0;
  for (int i = 0; i < 121; ++i)
    for (int j = 0; j < 121; ++j) wrong += d.cells[static_cast<size_t>(i * 121 + j)] != value(i, j);
  EXPECT_EQ(wrong, 0);
  // GDAL reads the grid's cells where it reads the source's posts, in degrees.
  const std::vector<std::string> keys = {"GEOGCRS", "Origin = ", "Pixel Size = "};
  const std::string theirs = testsupport::gdalinfo_lines(p("cell.dt0"), keys);
  EXPECT_NE(theirs.find("GEOGCRS[\"WGS 84\""), std::string::npos) << theirs;
  EXPECT_EQ(testsupport::gdalinfo_lines(p("g/value.bil"), keys), theirs);
}

}  // namespace

// Geometry that the records cannot fill: the intervals, corners and counts
// of the DSI record must describe the data records the file holds, before
// a scratch grid is sized from them.
TEST_F(DtedTest, GeometryThatDisagreesWithTheRecordsIsRefused) {
  auto flat = [](int, int) { return 7; };
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      // 0.1-second intervals over a whole degree: a 36001-square grid.
      {"tenth-second", dted("300000N", "1000000W", "310000N", "0990000W", 1, 1, 11, 11, flat)},
      // Corners a degree apart for 11 points at 3 seconds.
      {"corners", dted("300000N", "1000000W", "310000N", "0990000W", 30, 30, 11, 11, flat)},
      // Profiles twenty times farther apart than the points.
      {"ratio", dted("300000N", "1000000W", "300030N", "0995000W", 30, 600, 11, 11, flat)},
      {"no profiles", dted("300000N", "1000000W", "300030N", "0995930W", 30, 30, 11, 0, flat)},
  };
  for (const Case& c : cases) {
    testsupport::write_file(p("x.dt1"), c.file);
    auto r = run_qor({"kestrel", "dtedgrid", "x.dt1", "g"}, dir.path());
    EXPECT_EQ(r.exit_code, 1) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find("Unable to open input DTED file: x.dt1"), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_FALSE(fs::exists(p("g"))) << c.what;
  }
  // Data records that end early (the last profile cut, or every profile
  // missing): the file opens and its profiles cannot be read.
  std::string whole = dted("300000N", "1000000W", "300030N", "0995930W", 30, 30, 11, 11, flat);
  const size_t first = whole.size() - 11 * (2 * 11 + 12);
  for (const std::string& cut : {whole.substr(0, whole.size() - 10), whole.substr(0, first + 8)}) {
    testsupport::write_file(p("x.dt1"), cut);
    auto r = run_qor({"kestrel", "dtedgrid", "x.dt1", "g"}, dir.path());
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("Read error"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Unable to open input DTED file"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(p("g")));
  }
}

// "$NAME" parts of the input name come from the environment; an unset one
// stays as written and the open fails on that name.
TEST_F(DtedTest, PathVariables) {
  fs::create_directory(p("cells"));
  testsupport::write_file(p("cells/n30.dt1"), dted("300000N", "1000000W", "300030N", "0995930W", 30, 30, 11, 11,
                                                   [](int, int) { return 3; }));
  const std::string where = "DTED_TEST_DIR=" + p("cells");
  for (const char* name : {"$DTED_TEST_DIR/n30.dt1", "${DTED_TEST_DIR}/n30.dt1"}) {
    auto r = run_qor({"kestrel", "dtedgrid", name, "g"}, dir.path(), {where});
    ASSERT_EQ(r.exit_code, 0) << name << "\n" << r.err;
    GridData d;
    ASSERT_EQ(grid_read(p("g"), d), 0);
    EXPECT_EQ(d.cells[0], 3);
    fs::remove_all(p("g"));
  }
  auto r = run_qor({"kestrel", "dtedgrid", "$DTED_UNSET_VARIABLE/n30.dt1", "g"}, dir.path());
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("Unable to open input DTED file: $DTED_UNSET_VARIABLE/n30.dt1"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(p("g")));
}

// A grid folder written over: replaced when the new grid is whole, with the
// user's own file in it kept; left as it was when the conversion fails.
TEST_F(DtedTest, AnExistingGridFolderIsReplacedOnlyWhole) {
  ASSERT_EQ(grid_from_text(p("dg"), "celltype 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n7 7\n7 7\n"), 0);
  testsupport::write_file(p("dg/mine.txt"), "the user's own file\n");
  std::map<std::string, std::string> before;
  for (const auto& e : fs::directory_iterator(p("dg")))
    before[e.path().filename().string()] = testsupport::read_file(e.path());
  // Cut short after its records: the conversion fails.
  std::string cell = dted("300000N", "1000000W", "300030N", "0995930W", 30, 30, 11, 11, [](int, int) { return 5; });
  testsupport::write_file(p("short.dt1"), cell.substr(0, cell.size() - 40));
  auto r = run_qor({"kestrel", "dtedgrid", "short.dt1", "dg"}, dir.path());
  EXPECT_NE(r.exit_code, 0) << r.err;
  std::map<std::string, std::string> after;
  for (const auto& e : fs::directory_iterator(p("dg")))
    after[e.path().filename().string()] = testsupport::read_file(e.path());
  EXPECT_TRUE(after == before) << r.err;

  testsupport::write_file(p("a.dt1"), cell);
  r = run_qor({"kestrel", "dtedgrid", "a.dt1", "dg"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  GridData d;
  ASSERT_EQ(grid_read(p("dg"), d), 0);
  EXPECT_EQ(d.cols, 11);
  EXPECT_EQ(d.cells[0], 5);
  EXPECT_EQ(testsupport::read_file(p("dg/mine.txt")), "the user's own file\n");
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path() << " left behind";
}

// The new grid is in when its projection file fails to take its name: the
// command fails, and the grid it replaced comes back whole.
TEST_F(DtedTest, AProjectionFileThatFailsLeavesTheOlderGrid) {
  const fs::path shim = testsupport::bin("librefuse_rename.so");
  ASSERT_TRUE(fs::exists(shim)) << shim;
  ASSERT_EQ(grid_from_text(p("dg"), "celltype 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n7 7\n7 7\n"), 0);
  testsupport::write_file(p("dg/mine.txt"), "the user's own file\n");
  testsupport::write_file(p("a.dt1"), dted("300000N", "1000000W", "300030N", "0995930W", 30, 30, 11, 11,
                                           [](int, int) { return 5; }));
  const auto snapshot = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      files[e.path().lexically_relative(dir.path()).string()] = testsupport::read_file(e.path());
    return files;
  };
  const auto before = snapshot();
  std::vector<std::string> env = testsupport::preload_env(shim);
  env.push_back("GIS_TEST_REFUSE_RENAME_TO=/projection.prj");
  auto r = run_qor({"kestrel", "dtedgrid", "a.dt1", "dg"}, dir.path(), env);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("Could not create PRJ file for grid dg"), std::string::npos) << r.err;
  EXPECT_TRUE(snapshot() == before) << r.err;
}
