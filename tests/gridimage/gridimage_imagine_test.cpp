// GRIDIMAGE to IMAGINE files: names, pixel types, blocks in the grid's tile
// size, colour tables, map information from the grid's projection file,
// stacks as layers, and the files read back by GDAL.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "convert/gridimage.h"
#include "gridimage/gridimage_support.h"
#include "projection/spheroid.h"

using testsupport::read_file;
using testsupport::RunResult;
using testsupport::write_file;
namespace fs = std::filesystem;

namespace {

// Converts small grids and stacks to IMAGINE files and checks the result from outside. A test
// writes its grids into the fixture's scratch directory, edits their header or projection file
// where needed, runs GRIDIMAGE, then looks at exit status, messages and files before asking GDAL
// for type, blocks, colours, position and cells. Checks that need no outside reader mostly stand
// ahead of the GDAL guard, so a machine without gdal-bin still tests the conversion and reports
// the rest as skipped. Header and projection edits must follow make_grid and precede the run that
// reads them.
class GridImagineTest : public gitest::Fixture {
 protected:
  // Give a grid another tile size in its header.
  void retile(const std::string& grid, int bx, int by) {
    std::string h = read_file(p(grid) + "/header.txt");
    // Replaces the text from the keyword to the end of its line, so the old number may have any
    // length. The blank after the keyword keeps a longer keyword with the same beginning from
    // matching. An ASSERT inside a lambda leaves only the lambda: a missing keyword is recorded as
    // a failure, but the code after the call still runs.
    auto set = [&](const std::string& key, int v) {
      const size_t at = h.find(key + " ");
      ASSERT_NE(at, std::string::npos);
      const size_t end = h.find('\n', at);
      h.replace(at, end - at, key + " " + std::to_string(v));
    };
    set("BLOCKX", bx);
    set("BLOCKY", by);
    write_file(p(grid) + "/header.txt", h);
  }
  bool gdal() const { return testsupport::have_tool("gdalinfo"); }
};

TEST_F(GridImagineTest, ColourTableMapInfoAndValues) {
  make_grid("g", "10 11 12\n13 0 *\n", 1, 500000, 4100000, 30);
  write_file(p("g") + "/projection.prj", "Projection UTM\nZone 17\nUnits METERS\nSpheroid CLARKE1866\nParameters\n");
  write_file(p("c.clr"), "10 255 0 0\n11 0 255 0\n12 0 0 255\n13 255 255 0\n");
  RunResult r = gridimage({"g", p("c.clr"), "out", "IMAGINE"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_TRUE(fs::exists(p("out.img"))) << r.err;
  // The world file gives the centre of the upper-left cell: 500000 + 15 = 500015 across, and
  // 4100000 + 2 rows of 30 - 15 = 4100045 up.
  EXPECT_EQ(gitest::numbers(read_file(p("out.imgw"))), (std::vector<double>{30, 0, 0, -30, 500015, 4100045}));
  if (!gdal()) GTEST_SKIP() << "gdal-bin not installed";
  // The missing cell, the last of the second row, is stored as 0.
  EXPECT_EQ(gitest::gdal_cells(p("out.img")), "10 11 12\n13 0 0\n");
  const std::string info = gitest::gdalinfo(p("out.img"));
  EXPECT_NE(info.find("Type=Byte"), std::string::npos) << info;
  // GDAL reports the outer corner and not the cell centre, so the same place reads 500000 and
  // 4100000 + 60 = 4100060, half a cell away from the world file's numbers.
  EXPECT_NE(info.find("Origin = (500000.000000000000000,4100060.000000000000000)"), std::string::npos) << info;
  EXPECT_NE(info.find("Pixel Size = (30.000000000000000,-30.000000000000000)"), std::string::npos) << info;
  EXPECT_NE(info.find("UTM zone 17"), std::string::npos) << info;
  // Rows 0 to 13: black below the first index, then the colour map's colours.
  EXPECT_NE(info.find("Color Table (RGB with 14 entries)"), std::string::npos) << info;
  EXPECT_NE(info.find(" 9: 0,0,0,255"), std::string::npos) << info;
  EXPECT_NE(info.find("10: 255,0,0,255"), std::string::npos) << info;
  EXPECT_NE(info.find("13: 255,255,0,255"), std::string::npos) << info;
}

TEST_F(GridImagineTest, PixelTypeFollowsTheRange) {
  struct Case {
    const char* rows;
    const char* type;
  };
  // The type steps up just past what the smaller one holds: 255 still fits a Byte, 256 needs
  // UInt16 and 65536 needs UInt32. A minimum below 0 switches to signed types, where -300 fits
  // Int16 and -40000, below -32768, needs Int32.
  const Case cases[] = {{"0 1\n1 0\n", "Type=Byte"},
                        {"0 255\n1 0\n", "Type=Byte"},
                        {"0 256\n1 0\n", "Type=UInt16"},
                        {"0 65536\n1 0\n", "Type=UInt32"},
                        {"-300 10\n1 0\n", "Type=Int16"},
                        {"-40000 10\n1 0\n", "Type=Int32"}};
  int i = 0;
  for (const Case& c : cases) {
    // The increment sits in the second name, which is initialised after the first, so grid and
    // image share a number: g0 goes with o0.IMG.
    const std::string g = "g" + std::to_string(i), out = "o" + std::to_string(i++) + ".IMG";
    make_grid(g, c.rows);
    RunResult r = gridimage({g, "", out, "IMAGINE"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(fs::exists(p(out))) << "an .IMG name is used as it is";
    // Goes on instead of skipping, so that all six conversions run without GDAL too; the skip is
    // reported once after the loop.
    if (!gdal()) continue;
    EXPECT_NE(gitest::gdalinfo(p(out)).find(c.type), std::string::npos) << c.rows;
  }
  if (!gdal()) GTEST_SKIP() << "gdal-bin not installed";
  // One bit: GDAL reports the layer as a Byte band of 1 bit.
  EXPECT_NE(gitest::gdalinfo(p("o0.IMG")).find("NBITS=1"), std::string::npos);
  // o2 and o3 come from the third and fourth cases, the first values past 8 and past 16 bits.
  // Reading the cells back shows that the samples were really widened, not just the type label.
  EXPECT_EQ(gitest::gdal_cells(p("o2.IMG")), "0 256\n1 0\n");
  EXPECT_EQ(gitest::gdal_cells(p("o3.IMG")), "0 65536\n1 0\n");
}

// A grid holding nothing but zeros is an input error, unlike the grids above that mix 0 with other
// values, and it must leave no image behind.
TEST_F(GridImagineTest, AllZeroGridIsRefused) {
  make_grid("z", "0 0\n0 0\n");
  RunResult r = gridimage({"z", "", "z", "IMAGINE"});
  EXPECT_NE(r.err.find("Invalid input data"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(p("z.img")));
}

TEST_F(GridImagineTest, NamesAndAnExistingFile) {
  make_grid("g", "1 2\n3 4\n");
  RunResult r = gridimage({"g", "", "pic.tif", "IMAGINE"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Another extension is kept and .img is added after it; only a name that already ends in the
  // IMAGINE extension stays as it is.
  EXPECT_TRUE(fs::exists(p("pic.tif.img")));
  write_file(p("old.img"), "keep");
  // The name is given without its extension, so the refusal shows that the existence check looks
  // at the finished name old.img.
  r = gridimage({"g", "", "old", "IMAGINE"});
  EXPECT_NE(r.err.find("Output image file exists."), std::string::npos) << r.err;
  EXPECT_EQ(read_file(p("old.img")), "keep");
}

TEST_F(GridImagineTest, BlocksInTheGridsTileSize) {
  // 100 columns by 70 rows in 64 x 64 tiles: 2 x 2 blocks, the last ones 36
  // columns wide and 6 rows high.
  std::ostringstream rows;
  for (int r = 0; r < 70; ++r) {
    // The values stay within 0 to 249, so one byte holds them, and they differ from block to
    // block: the four blocks start with 0, 192, 198 and 140. A swapped or shifted block therefore
    // changes the cells read back.
    for (int c = 0; c < 100; ++c) rows << (r * 7 + c * 3) % 250 << (c == 99 ? "\n" : " ");
  }
  make_grid("big", rows.str(), 1, 0, 0, 2);
  // Must come after make_grid, which writes the header, and before the run, which takes the block
  // size from it.
  retile("big", 64, 64);
  RunResult r = gridimage({"big", "", "big", "IMAGINE"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  if (!gdal()) GTEST_SKIP() << "gdal-bin not installed";
  EXPECT_NE(gitest::gdalinfo(p("big.img")).find("Block=64x64"), std::string::npos);
  EXPECT_EQ(gitest::gdal_cells(p("big.img")), rows.str());
}

TEST_F(GridImagineTest, StackLayersWithOneColourMessage) {
  make_grid("a", "1 2\n3 4\n");
  make_grid("b", "5 6\n7 8\n");
  make_grid("c", "9 10\n11 12.5\n", 2);
  make_stack("s", {"a", "b", "c"});
  // A colour map asked for a stack is dropped with a message and the conversion still succeeds,
  // hence exit status 0 below.
  RunResult r = gridimage({"s", "GRAY", "s", "IMAGINE"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto count = [&](const std::string& text) {
    size_t n = 0;
    // Starts again one character after the last hit, and ends when find returns npos.
    for (size_t at = r.err.find(text); at != std::string::npos; at = r.err.find(text, at + 1)) ++n;
    return n;
  };
  // Three layers are written, yet the message must come once for the image and not once per layer.
  EXPECT_EQ(count("Output image has multiple bands"), 1u) << r.err;
  EXPECT_EQ(count("Output image cannot store colormap"), 1u) << r.err;
  if (!gdal()) GTEST_SKIP() << "gdal-bin not installed";
  const std::string info = gitest::gdalinfo(p("s.img"));
  EXPECT_NE(info.find("Band 3"), std::string::npos) << info;
  EXPECT_EQ(info.find("Color Table"), std::string::npos) << info;
  EXPECT_EQ(gitest::gdal_cells(p("s.img"), 1), "1 2\n3 4\n");
  EXPECT_EQ(gitest::gdal_cells(p("s.img"), 2), "5 6\n7 8\n");
  // The third grid is made with cell type 2 and holds 12.5, which the layer stores cut to 12.
  EXPECT_EQ(gitest::gdal_cells(p("s.img"), 3), "9 10\n11 12\n");
}

TEST_F(GridImagineTest, KeywordColourMapsAndNoProjection) {
  make_grid("g", "1 2\n3 4\n");
  ASSERT_EQ(gridimage({"g", "GRAY", "gray", "IMAGINE"}).exit_code, 0);
  ASSERT_EQ(gridimage({"g", "NOMINAL", "nominal", "IMAGINE"}).exit_code, 0);
  // Replaces the projection file only after the two colour runs, so they work from the grid as it
  // was made. A projection of UNKNOWN must still give an image, just one without UTM in its
  // description.
  write_file(p("g") + "/projection.prj", "Projection UNKNOWN\nUnits METERS\nParameters\n");
  ASSERT_EQ(gridimage({"g", "", "unknown", "IMAGINE"}).exit_code, 0);
  ASSERT_TRUE(fs::exists(p("unknown.img")));
  if (!gdal()) GTEST_SKIP() << "gdal-bin not installed";
  // The keyword fixes the size of the table, not the grid's range: values 1 to 4 still get 256
  // entries with GRAY and 16 with NOMINAL.
  EXPECT_NE(gitest::gdalinfo(p("gray.img")).find("Color Table (RGB with 256 entries)"), std::string::npos);
  EXPECT_NE(gitest::gdalinfo(p("nominal.img")).find("Color Table (RGB with 16 entries)"), std::string::npos);
  const std::string info = gitest::gdalinfo(p("unknown.img"));
  EXPECT_EQ(info.find("UTM"), std::string::npos) << info;
  EXPECT_EQ(gitest::gdal_cells(p("unknown.img")), "1 2\n3 4\n");
}

}  // namespace

namespace {

TEST_F(GridImagineTest, OptionCompressesTheLayer) {
  make_grid("g", "1 2 3 4\n5 6 7 8\n");
  ASSERT_EQ(gridimage({"g", "", "plain", "IMAGINE", "0"}).exit_code, 0);
  ASSERT_EQ(gridimage({"g", "", "packed", "IMAGINE", "1"}).exit_code, 0);
  if (!gdal()) GTEST_SKIP() << "gdal-bin not installed";
  // The run with option 0 serves as the control: without it, the check on packed.img could not
  // tell an effect of option 1 from a layer that is compressed anyway.
  EXPECT_EQ(gitest::gdalinfo(p("plain.img")).find("COMPRESSION=RLE"), std::string::npos);
  EXPECT_NE(gitest::gdalinfo(p("packed.img")).find("COMPRESSION=RLE"), std::string::npos);
  EXPECT_EQ(gitest::gdal_cells(p("packed.img")), "1 2 3 4\n5 6 7 8\n");
}

TEST_F(GridImagineTest, FailedConversionLeavesNoFile) {
  make_grid("g", "1 2\n3 4\n");
  RunResult r = gridimage({"g", p("none.clr"), "bad", "IMAGINE"});
  EXPECT_NE(r.err.find("Unable to open input colormap file " + p("none.clr")), std::string::npos) << r.err;
  // A file left here would make the second run below fail on the existence check that
  // NamesAndAnExistingFile covers.
  EXPECT_FALSE(fs::exists(p("bad.img")));
  // So the same name can be written at once.
  r = gridimage({"g", "", "bad", "IMAGINE"});
  EXPECT_EQ(r.err.find("Output image file exists."), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(p("bad.img")));
}

}  // namespace

// Angles go into IMAGINE in radians and UTM carries its hemisphere word, so
// that other readers place the image where its projection file says.
TEST_F(GridImagineTest, ProjectionParametersReachOtherReaders) {
  // Skips at the very start, since what this test adds can be seen only through GDAL.
  if (!gdal()) GTEST_SKIP() << "gdal-bin not installed";
  struct Case {
    const char* prj;
    std::vector<std::string> expect;
  };
  // The Albers angles are written as degrees, minutes and seconds: 29 30 0.0 is 29 + 30/60 = 29.5.
  // After the trip through radians some come back a hair off, 45.5 as 45.4999... and -96 as
  // -95.9999..., so the expected texts are only the leading digits.
  const Case cases[] = {
      {"Projection ALBERS\nUnits METERS\nSpheroid GRS80\nParameters\n29 30 0.0\n45 30 0.0\n-96 0 0.0\n23 0 0.0\n0.0\n0.0\n",
       {"Albers Equal Area", "standard parallel\",29.5,", "standard parallel\",45.4999", "false origin\",-95.9999",
        "false origin\",23,"}},
      {"Projection UTM\nZone 17\nUnits METERS\nSpheroid GRS80\nParameters\n", {"UTM zone 17N"}},
  };
  int i = 0;
  for (const Case& c : cases) {
    const std::string g = "p" + std::to_string(i), out = "p" + std::to_string(i++) + ".img";
    make_grid(g, "1 2\n3 4\n", 1, 500000, 4100000, 30);
    write_file(p(g) + "/projection.prj", c.prj);
    RunResult r = gridimage({g, "", out, "IMAGINE"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string info = gitest::gdalinfo(p(out));
    for (const std::string& e : c.expect) EXPECT_NE(info.find(e), std::string::npos) << e << "\n" << info;
  }
}

// Every spheroid keyword of the spheroid table reaches the IMAGINE file with
// its own axes: GDAL reads them back, and so does IMAGEGRID (the keyword it
// writes into the grid's projection file names a spheroid of those axes).
TEST_F(GridImagineTest, SpheroidKeywordsCarryTheirAxes) {
  const bool have_gdal = gdal();
  // Turns a keyword back into its table code by trying the codes in turn. An unknown keyword gives
  // -1, the same value read_code starts with, so one check below catches both a missing Spheroid
  // line and a keyword outside the table.
  auto code_of = [](const std::string& kw) {
    for (int c = 0; c < SPHEROID_COUNT; ++c) {
      char text[33];
      if (prjkwdC(c, text, 3) == 0 && kw == text) return c;
    }
    return -1;
  };
  for (int code = 0; code < SPHEROID_COUNT; ++code) {
    char kw[33];
    ASSERT_EQ(prjkwdC(code, kw, 3), 0) << code;
    const double a = spheroid_axes[code][0], b = spheroid_axes[code][1];
    const std::string g = "s" + std::to_string(code), out = g + ".img", back = g + "back";
    make_grid(g, "1 2\n3 4\n", 1, 500000, 4100000, 30);
    write_file(p(g) + "/projection.prj",
               std::string("Projection UTM\nZone 17\nUnits METERS\nSpheroid ") + kw + "\nParameters\n");
    RunResult r = gridimage({g, "", out, "IMAGINE"});
    ASSERT_EQ(r.exit_code, 0) << kw << "\n" << r.err;
    if (have_gdal) {
      // ELLIPSOID["name",a,1/f,...] of GDAL's WKT; 1/f is 0 for a sphere.
      const std::string info = gitest::gdalinfo(p(out));
      const size_t at = info.find("ELLIPSOID[\"");
      ASSERT_NE(at, std::string::npos) << kw << "\n" << info;
      const size_t comma = info.find(',', at);
      std::istringstream in(info.substr(comma + 1));
      // If parsing stops before the flattening, invf keeps its -1; the second axis then comes out
      // as twice the first and the check fails, where a start value of 0 would pass for a sphere.
      double ga = 0, invf = -1;
      char sep = 0;
      in >> ga >> sep >> invf;
      EXPECT_NEAR(ga, a, 1e-6) << kw;
      // The polar axis follows from b = a * (1 - 1/invf). For Clarke 1866, 6378206.4 with
      // 294.9786982 gives about 6356583.8. A sphere is taken apart first, because its 0 would be a
      // division by zero.
      const double gb = invf == 0 ? ga : ga * (1 - 1 / invf);
      // The tolerance is wider than for the first axis because this one is computed from a
      // flattening printed with limited digits.
      EXPECT_NEAR(gb, b, 1e-4) << kw;
    }
    r = testsupport::run_qor({"kestrel", "imagegrid", out, back, "", "1"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << kw << "\n" << r.err;
    std::istringstream prj(read_file(p(back) + "/projection.prj"));
    std::string key, value;
    int read_code = -1;
    while (prj >> key)
      if (key == "Spheroid" && prj >> value) read_code = code_of(value);
    ASSERT_GE(read_code, 0) << kw;
    // Compares axes exactly, and not codes: another keyword with the same axes is accepted, but a
    // rounding in either direction of the trip is not.
    EXPECT_EQ(spheroid_axes[read_code][0], a) << kw << " read back as " << read_code;
    EXPECT_EQ(spheroid_axes[read_code][1], b) << kw << " read back as " << read_code;
  }
}
