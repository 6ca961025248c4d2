// GRIDIMAGE to TIFF: palette images from colour maps, 1-bit grids through
// row runs into CCITT Group 4, LZW, 32-bit cells and stacks as samples,
// checked with libtiff's tiffinfo and with GDAL.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gridimage/gridimage_support.h"

using testsupport::RunResult;
using testsupport::write_file;
namespace fs = std::filesystem;

namespace {

// Runs gridimage to turn grids into TIFF files, then has outside readers judge the result rather
// than the program's own code. Each test checks the exit code first, since the later steps need
// the written file. Where tiffinfo is installed it confirms the storage (bit depth, compression,
// samples); GDAL then confirms cell values, position, colours or range. Missing gdalinfo skips the
// rest of a test, so the tiffinfo checks come before that point and still count.
class GridTiffTest : public gitest::Fixture {
 protected:
  static std::string tiffinfo(const std::string& path) { return gitest::capture("tiffinfo '" + path + "' 2>/dev/null"); }
  // The colour table GDAL reports: index -> "r,g,b".
  static std::map<int, std::string> colours(const std::string& info) {
    std::map<int, std::string> m;
    std::istringstream in(info);
    std::string line;
    while (std::getline(in, line)) {
      int i = 0, r = 0, g = 0, b = 0, a = 0;
      // A line counts when all five numbers parse, so the rest of the report is passed over. "10:
      // 255,0,0,255" gives m[10] = "255,0,0"; the fourth component is needed for the match and
      // then dropped.
      if (std::sscanf(line.c_str(), " %d: %d,%d,%d,%d", &i, &r, &g, &b, &a) == 5)
        m[i] = std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b);
    }
    return m;
  }
};

TEST_F(GridTiffTest, PaletteImageWithWrappedColours) {
  make_grid("g", "10 11 12\n13 9 *\n", 1, 100, 200, 10);
  write_file(p("c.clr"), "10 255 0 0\n11 0 255 0\n12 0 0 255\n13 255 255 0\n");
  RunResult r = gridimage({"g", p("c.clr"), "g.tif", "TIFF"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_TRUE(fs::exists(p("g.tif")));
  if (testsupport::have_tool("tiffinfo")) {
    const std::string t = tiffinfo(p("g.tif"));
    EXPECT_NE(t.find("palette color"), std::string::npos) << t;
    EXPECT_NE(t.find("Bits/Sample: 8"), std::string::npos) << t;
  }
  if (!testsupport::have_tool("gdalinfo")) GTEST_SKIP() << "gdal-bin not installed";
  // The missing cell, * in the grid, comes back as 0.
  EXPECT_EQ(gitest::gdal_cells(p("g.tif")), "10 11 12\n13 9 0\n");
  const std::string info = gitest::gdalinfo(p("g.tif"));
  // GDAL's origin is the top left corner, while the grid was placed by its lower left: two rows of
  // 10 above y = 200 give 220.
  EXPECT_NE(info.find("Origin = (100.000000000000000,220.000000000000000)"), std::string::npos) << info;
  EXPECT_NE(info.find("Pixel Size = (10.000000000000000,-10.000000000000000)"), std::string::npos) << info;
  std::map<int, std::string> c = colours(info);
  // Must hold before the lookups below: operator[] on an absent index adds an empty string, and
  // two absent colours would compare equal.
  ASSERT_EQ(c.size(), 256u) << info;
  // Neighbouring colours must differ, or a table of one single colour would pass the equalities
  // that follow.
  EXPECT_NE(c[10], c[11]);
  EXPECT_NE(c[12], c[13]);
  // Values past the map's four colours start again from the first: (14 - 10) mod 4 = 0 gives the
  // colour of 10, and 15 gives that of 11.
  EXPECT_EQ(c[14], c[10]);
  EXPECT_EQ(c[15], c[11]);
  // Below the map the distance from 10 counts without its sign: 9 is 1 away and takes the colour
  // of 11, not 13 as a cyclic wrap would give. Likewise 6 is 4 away, so 10, and 0 is 10 away, 10
  // mod 4 = 2, so 12.
  EXPECT_EQ(c[9], c[11]);
  EXPECT_EQ(c[6], c[10]);
  EXPECT_EQ(c[0], c[12]);
}

TEST_F(GridTiffTest, OneBitGridsAsGroup4Runs) {
  make_grid("bits", "0 1 1 0 1\n1 * 0 1 1\n0 0 1 1 0\n");
  RunResult r = gridimage({"bits", "", "b", "TIFF", "4"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_TRUE(fs::exists(p("b.tif")));
  if (testsupport::have_tool("tiffinfo")) {
    const std::string t = tiffinfo(p("b.tif"));
    EXPECT_NE(t.find("CCITT Group 4"), std::string::npos) << t;
    EXPECT_NE(t.find("Bits/Sample: 1"), std::string::npos) << t;
  }
  if (!testsupport::have_tool("gdalinfo")) GTEST_SKIP() << "gdal-bin not installed";
  EXPECT_EQ(gitest::gdal_cells(p("b.tif")), "0 1 1 0 1\n1 0 0 1 1\n0 0 1 1 0\n");
}

TEST_F(GridTiffTest, DepthsCompressionAndStacks) {
  // 70000 does not fit 16 bits and 300 in the next grid does not fit 8, so the two files must come
  // out at 32 and 16 bits.
  make_grid("w", "70000 5\n3 *\n");
  make_grid("s", "300 2\n1 0\n");
  make_grid("a", "1 2\n3 4\n");
  make_grid("b", "5 6\n7 8\n");
  make_grid("c", "9 10\n11 12\n");
  make_stack("abc", {"a", "b", "c"});
  ASSERT_EQ(gridimage({"w", "", "w.tif", "TIFF"}).exit_code, 0);
  ASSERT_EQ(gridimage({"s", "", "s.tif", "TIFF", "5"}).exit_code, 0);
  ASSERT_EQ(gridimage({"abc", "", "abc.tif", "TIFF"}).exit_code, 0);
  if (testsupport::have_tool("tiffinfo")) {
    EXPECT_NE(tiffinfo(p("w.tif")).find("Bits/Sample: 32"), std::string::npos);
    const std::string t = tiffinfo(p("s.tif"));
    EXPECT_NE(t.find("Bits/Sample: 16"), std::string::npos) << t;
    EXPECT_NE(t.find("LZW"), std::string::npos) << t;
    EXPECT_NE(tiffinfo(p("abc.tif")).find("Samples/Pixel: 3"), std::string::npos);
  }
  if (!testsupport::have_tool("gdalinfo")) GTEST_SKIP() << "gdal-bin not installed";
  EXPECT_EQ(gitest::gdal_cells(p("w.tif")), "70000 5\n3 0\n");
  EXPECT_EQ(gitest::gdal_cells(p("s.tif")), "300 2\n1 0\n");
  // Samples follow the order of the stack's list: band 1 is a, band 3 is c.
  EXPECT_EQ(gitest::gdal_cells(p("abc.tif"), 1), "1 2\n3 4\n");
  EXPECT_EQ(gitest::gdal_cells(p("abc.tif"), 3), "9 10\n11 12\n");
}

TEST_F(GridTiffTest, SampleGridToTiff) {
  const std::string elev = (fs::path(GIS_SOURCE_DIR) / "samples" / "elev").string();
  RunResult r = gridimage({elev, "", "elev.tif", "TIFF", "5"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  if (!testsupport::have_tool("gdalinfo")) GTEST_SKIP() << "gdal-bin not installed";
  const std::string info = gitest::capture("gdalinfo -mm '" + p("elev.tif") + "' 2>&1");
  EXPECT_NE(info.find("Size is 24, 18"), std::string::npos) << info;
  EXPECT_NE(info.find("Origin = (500000.000000000000000,4100540.000000000000000)"), std::string::npos) << info;
  // The sample's missing cells are written as 0, declared as no data: GDAL
  // leaves them out of the range.
  EXPECT_NE(info.find("Computed Min/Max=1134.000,1468.000"), std::string::npos) << info;
  EXPECT_NE(info.find("NoData Value=0"), std::string::npos) << info;
}

}  // namespace
