// Cells below 0 written by GRIDIMAGE come back as the same numbers, read by
// GDAL and by IMAGEGRID, in every image type that stores signed samples.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gridimage/gridimage_support.h"

namespace {

using testsupport::RunResult;

class GridSignedTest : public gitest::Fixture {
 protected:
  // The cells of a grid read back whole, one line per row, "%.9g" values.
  std::string cells_of(const std::string& grid) {
    GridData d;
    if (grid_read(p(grid), d) != 0) return "unreadable " + grid;
    std::string out;
    for (int r = 0; r < d.rows; ++r)
      for (int c = 0; c < d.cols; ++c) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.9g", d.cells[static_cast<size_t>(r * d.cols + c)]);
        out += buf;
        out += c + 1 < d.cols ? " " : "\n";
      }
    return out;
  }
};

TEST_F(GridSignedTest, NegativeCellsKeepTheirValueInEveryType) {
  struct Grid {
    const char* name;
    const char* rows;    // the grid, "*" missing
    const char* cells;   // what the image holds: missing cells are 0
    int bits;            // the depth written
  };
  const Grid grids[] = {
      {"g300", "-300 -2 0\n5 10 *\n", "-300 -2 0\n5 10 0\n", 16},
      {"g1", "-1 0 1\n1 0 -1\n", "-1 0 1\n1 0 -1\n", 16},
      {"g40000", "-40000 5 0\n* 1 2\n", "-40000 5 0\n0 1 2\n", 32},
      {"g32768", "-32768 32767\n0 -1\n", "-32768 32767\n0 -1\n", 16},
      {"gpos", "0 300 7\n1 2 *\n", "0 300 7\n1 2 0\n", 16},
  };
  struct Type {
    const char* name;
    const char* ext;
  };
  const Type types[] = {{"TIFF", ".tif"}, {"BIL", ".bil"}, {"BSQ", ".bsq"}, {"IMAGINE", ".img"}};
  const bool gdal = testsupport::have_tool("gdalinfo");
  for (const Grid& g : grids) {
    make_grid(g.name, g.rows);
    for (const Type& t : types) {
      // A name of its own for each type: BIL and BSQ images of one name
      // would share their header and statistics files.
      const std::string image = std::string(g.name) + "_" + (t.ext + 1) + t.ext;
      SCOPED_TRACE(image);
      const RunResult w = gridimage({g.name, "", image, t.name});
      ASSERT_EQ(w.exit_code, 0) << w.err;
      // IMAGEGRID takes band 1 back into a grid.
      const std::string back = std::string(g.name) + "_" + (t.ext + 1);
      const RunResult r = testsupport::run_qor({"kestrel", "imagegrid", image, back, "", "1"}, dir.path());
      ASSERT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(cells_of(back), g.cells);
      if (!gdal) continue;
      EXPECT_EQ(gitest::gdal_cells(p(image)), g.cells);
      const std::string info = gitest::gdalinfo(p(image));
      const bool below = g.cells[0] == '-';
      const std::string want = !below ? "Type=UInt16" : g.bits == 16 ? "Type=Int16" : "Type=Int32";
      EXPECT_NE(info.find(want), std::string::npos) << info;
    }
  }
  if (!gdal) GTEST_SKIP() << "gdal-bin not installed: checked by IMAGEGRID only";
  if (!gdal) GTEST_SKIP() << "gdalinfo (gdal-bin) is not installed: the images were not read back by GDAL";
}

TEST_F(GridSignedTest, BilReaderHonoursTheSignedPixelType) {
  // A 16-bit BIL whose header says SIGNEDINT, as GDAL writes an Int16 band.
  const unsigned char cells[] = {0xF1, 0xD8, 0x02, 0x00, 0xFF, 0xFF, 0x00, 0x80};  // -9999 2 -1 -32768
  testsupport::write_file(dir / "s.bil", std::string(reinterpret_cast<const char*>(cells), sizeof cells));
  testsupport::write_file(dir / "s.hdr",
                          "BYTEORDER I\nLAYOUT BIL\nNROWS 2\nNCOLS 2\nNBANDS 1\nNBITS 16\nPIXELTYPE SIGNEDINT\n"
                          "ULXMAP 0.5\nULYMAP 1.5\nXDIM 1\nYDIM 1\n");
  const RunResult r = testsupport::run_qor({"kestrel", "imagegrid", "s.bil", "sg", "", "1"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(cells_of("sg"), "-9999 2\n-1 -32768\n");
  // Without the pixel type the same samples are unsigned.
  testsupport::write_file(dir / "s.hdr", "BYTEORDER I\nLAYOUT BIL\nNROWS 2\nNCOLS 2\nNBANDS 1\nNBITS 16\n");
  const RunResult u = testsupport::run_qor({"kestrel", "imagegrid", "s.bil", "ug", "", "1"}, dir.path());
  ASSERT_EQ(u.exit_code, 0) << u.err;
  EXPECT_EQ(cells_of("ug"), "55537 2\n65535 32768\n");
  // An Int16 BIL that GDAL writes itself.
  if (!testsupport::have_tool("gdal_translate")) GTEST_SKIP() << "gdal-bin not installed";
  testsupport::write_file(dir / "g.asc",
                          "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n-9999 2\n-1 -32768\n");
  const RunResult t = testsupport::run(
      {testsupport::tool_path("gdal_translate"), "-q", "-ot", "Int16", "-of", "EHdr", "g.asc", "gdal.bil"}, dir.path());
  ASSERT_EQ(t.exit_code, 0) << t.err;
  const RunResult g = testsupport::run_qor({"kestrel", "imagegrid", "gdal.bil", "gg", "", "1"}, dir.path());
  ASSERT_EQ(g.exit_code, 0) << g.err;
  EXPECT_EQ(cells_of("gg"), "-9999 2\n-1 -32768\n");
}

}  // namespace

namespace {

class GridRangeTest : public GridSignedTest {
 protected:
  // Files of the scratch directory whose names begin with the stem.
  int files_named(const std::string& stem) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename().string().rfind(stem, 0) == 0) ++n;
    return n;
  }
};

// Image types without signed samples take only the cells their samples
// hold; others are refused by name and range, and nothing is written. What
// they take, IMAGEGRID reads back as the grid's cells, and GDAL and netpbm
// too where they read the samples (GDAL takes ERDAS 16-bit samples as
// signed, netpbm knows no 16-bit Sun pixels).
TEST_F(GridRangeTest, CellsATypeCannotHoldAreRefused) {
  make_grid("neg", "-100 0 5\n1 2 50\n");
  make_grid("wide", "0 1239 7\n65535 2 3\n");
  make_grid("short", "0 1239 7\n32767 2 3\n");
  make_grid("big", "0 70000 7\n1 2 3\n");
  make_grid("byte", "0 255 7\n1 2 128\n");
  make_grid("bit", "0 1 1\n1 0 0\n");
  struct Case {
    const char* grid;
    const char* type;
    const char* refusal;  // "" when written
  };
  const Case cases[] = {
      {"neg", "RLC", "Cells from -100 to 50 cannot be stored in RLC images, which hold 0 to 1"},
      {"neg", "SUN", "Cells from -100 to 50 cannot be stored in SUN images, which hold 0 to 65535"},
      {"neg", "ERDAS", "Cells from -100 to 50 cannot be stored in ERDAS images, which hold 0 to 65535"},
      {"neg", "BMP", "Cells from -100 to 50 cannot be stored in BMP images, which hold 0 to 255"},
      {"neg", "JFIF", "Cells from -100 to 50 cannot be stored in JFIF images, which hold 0 to 255"},
      {"wide", "JFIF", "Cells from 0 to 65535 cannot be stored in JFIF images, which hold 0 to 255"},
      {"wide", "BMP", "Cells from 0 to 65535 cannot be stored in BMP images, which hold 0 to 255"},
      {"wide", "RLC", "Cells from 0 to 65535 cannot be stored in RLC images, which hold 0 to 1"},
      {"big", "ERDAS", "Cells from 0 to 70000 cannot be stored in ERDAS images, which hold 0 to 65535"},
      {"big", "SUN", "Cells from 0 to 70000 cannot be stored in SUN images, which hold 0 to 65535"},
      {"wide", "ERDAS", ""},
      {"wide", "SUN", ""},
      {"short", "ERDAS", ""},
      {"byte", "SUN", ""},
      {"byte", "BMP", ""},
      {"byte", "JFIF", ""},
      {"bit", "RLC", ""},
  };
  int i = 0;
  for (const Case& c : cases) {
    const std::string out = "o" + std::to_string(i++);
    SCOPED_TRACE(std::string(c.grid) + " " + c.type);
    const RunResult r = gridimage({c.grid, "", out, c.type});
    if (*c.refusal) {
      EXPECT_EQ(r.exit_code, 1) << r.err;
      EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
      EXPECT_EQ(files_named(out), 0);
      continue;
    }
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string image;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      const std::string n = e.path().filename().string();
      if (n.rfind(out, 0) == 0 && n.back() != 'w' && n.find(".trl") == std::string::npos) image = n;
    }
    ASSERT_FALSE(image.empty());
    const std::string grid = c.grid;
    const std::string want = grid == "short" ? "0 1239 7\n32767 2 3\n"
                             : grid == "wide" ? "0 1239 7\n65535 2 3\n"
                             : grid == "bit"  ? "0 1 1\n1 0 0\n"
                                              : "0 255 7\n1 2 128\n";
    const RunResult b = testsupport::run_qor({"kestrel", "imagegrid", image, out + "g", "", "1"}, dir.path());
    ASSERT_EQ(b.exit_code, 0) << b.err;
    // JPEG is lossy: its grid is only read.
    if (std::string(c.type) != "JFIF") {
      EXPECT_EQ(cells_of(out + "g"), want);
    }
    if (grid == "wide") continue;
    if (std::string(c.type) == "SUN") {
      if (!testsupport::have_tool("rasttopnm")) continue;
      const std::string pgm = gitest::capture("rasttopnm '" + p(image) + "' 2>/dev/null | pnmtoplainpnm");
      EXPECT_NE(pgm.find("0 255 7 \n1 2 128"), std::string::npos) << pgm;
    } else if (std::string(c.type) == "ERDAS" || std::string(c.type) == "BMP") {
      if (testsupport::have_tool("gdalinfo")) {
        EXPECT_EQ(gitest::gdal_cells(p(image)), want);
      }
    }
  }
  if (!testsupport::have_tool("rasttopnm")) GTEST_SKIP() << "rasttopnm (netpbm) is not installed: the Sun images were not read back";
}

}  // namespace
