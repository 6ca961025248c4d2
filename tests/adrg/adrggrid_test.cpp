// ADRGGRID end to end through qor, on ADRG sets written by GDAL: cells
// against GDAL's pixels and the pixel maps, extents, projection files,
// stacks and the failures that leave nothing behind.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "adrg/adrg_fixtures.h"

using namespace adrgtest;
using testsupport::TempDir;

namespace {

struct Ascii {
  int cols = 0, rows = 0;
  double xll = 0, yll = 0, cell = 0;
  std::vector<long> v;
  long at(int r, int c) const { return v[static_cast<size_t>(r) * cols + c]; }
};

Ascii parse_ascii(const std::string& text) {
  std::istringstream in(text);
  Ascii a;
  std::string key;
  double dx = 0, dy = 0;
  for (int i = 0; i < 6; ++i) {
    in >> key;
    double value = 0;
    in >> value;
    if (key == "ncols") a.cols = static_cast<int>(value);
    if (key == "nrows") a.rows = static_cast<int>(value);
    if (key == "xllcorner") a.xll = value;
    if (key == "yllcorner") a.yll = value;
    if (key == "cellsize") a.cell = value;
    if (key == "dx") dx = value;
    if (key == "dy") dy = value;
  }
  if (a.cell == 0) a.cell = dx == dy ? dx : 0;
  long x;
  while (in >> x) a.v.push_back(x);
  return a;
}

class AdrgGrid : public ::testing::Test {
 protected:
  void make(int rows, int cols, double dx_seconds, double dy_seconds) {
    if (!testsupport::have_tool("gdal_translate")) GTEST_SKIP() << "gdal-bin is not installed";
    ASSERT_TRUE(gdal_adrg(dir.path(), rows, cols, 10.0, 50.0, dx_seconds / 3600, dy_seconds / 3600));
  }
  testsupport::RunResult adrggrid(const std::string& out, const std::string& band,
                                  std::vector<std::string> box = {"0", "0", "1e9", "1e9"}) {
    std::vector<std::string> a{"kestrel", "ADRGGRID", "ABCDEF01.IMG", out, band};
    a.insert(a.end(), box.begin(), box.end());
    return testsupport::run_qor(a, dir.path());
  }
  Ascii grid_ascii(const std::string& grid) {
    const auto r = testsupport::run_qor({"kestrel", "GRIDASCII", grid, grid + ".asc"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return parse_ascii(testsupport::read_file(dir / (grid + ".asc")));
  }
  Ascii gdal_band(int band) {
    const std::string out = "gdal" + std::to_string(band) + ".asc";
    testsupport::run({testsupport::tool_path("gdal_translate"), "-q", "-b", std::to_string(band), "-of", "AAIGrid",
                      "ABCDEF01.GEN", out},
                     dir.path());
    return parse_ascii(testsupport::read_file(dir / out));
  }
  TempDir dir{"adrggrid"};
};

TEST_F(AdrgGrid, BandsAndStackEqualGdalPixels) {
  make(200, 300, 10, 10);
  auto r = adrggrid("green", "2");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Converting ADRG to Grid ..."), std::string::npos);
  const Ascii ours = grid_ascii("green"), theirs = gdal_band(2);
  ASSERT_EQ(ours.cols, 384);
  ASSERT_EQ(ours.rows, 256);
  EXPECT_NEAR(ours.xll, 36000, 1e-6);
  EXPECT_NEAR(ours.yll, 180000 - 2560, 1e-6);
  EXPECT_NEAR(ours.cell, 10, 1e-9);
  EXPECT_EQ(ours.v, theirs.v);
  const std::string prj = testsupport::read_file(dir / "green" / "projection.prj");
  for (const char* line : {"GEOGRAPHIC", "Units         DS", "Spheroid      WGS84"})
    EXPECT_NE(prj.find(line), std::string::npos) << prj;
  // GDAL finds the coordinate system beside the cells, and reads their
  // seconds as the degrees it reads the source in.
  EXPECT_EQ(testsupport::read_file(dir / "green" / "value.prj"), prj);
  const std::vector<std::string> keys = {"GEOGCRS", "Origin = ", "Pixel Size = "};
  const std::string theirs_info = testsupport::gdalinfo_lines(dir / "ABCDEF01.GEN", keys);
  EXPECT_NE(theirs_info.find("GEOGCRS[\"WGS 84\""), std::string::npos) << theirs_info;
  EXPECT_EQ(testsupport::gdalinfo_lines(dir / "green" / "value.bil", keys), theirs_info);

  r = adrggrid("all", "0");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Output will be a Multi-Band Stack"), std::string::npos);
  for (int b = 1; b <= 3; ++b) {
    const std::string layer = "allc" + std::to_string(b);
    EXPECT_EQ(grid_ascii(layer).v, gdal_band(b).v) << layer;
    EXPECT_EQ(testsupport::read_file(dir / layer / "projection.prj"), prj);
    EXPECT_EQ(testsupport::read_file(dir / layer / "value.prj"), prj);
  }
  EXPECT_EQ(testsupport::read_file(dir / "all" / "projection.prj"), prj);
  EXPECT_FALSE(testsupport::fs::exists(dir / "all" / "value.prj"));  // a stack holds no cells
}

TEST_F(AdrgGrid, SmallerBoxTakesTheCellsInsideIt) {
  make(200, 300, 10, 10);
  // 40 columns from column 100 and 30 rows from row 50.
  const double xmin = 36000 + 1000, ymax = 180000 - 500;
  const auto r = adrggrid("part", "1", {std::to_string(xmin), std::to_string(ymax - 300), std::to_string(xmin + 400),
                                        std::to_string(ymax)});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Ascii a = grid_ascii("part");
  ASSERT_EQ(a.cols, 40);
  ASSERT_EQ(a.rows, 30);
  EXPECT_NEAR(a.xll, xmin, 1e-6);
  for (int row = 0; row < a.rows; ++row)
    for (int c = 0; c < a.cols; ++c) ASSERT_EQ(a.at(row, c), pixel(0, 50 + row, 100 + c)) << row << " " << c;
}

// Pixels 1.5 times as wide as high: each cell takes the pixel the maps give.
TEST_F(AdrgGrid, NonSquarePixelsFollowThePixelMaps) {
  make(200, 300, 12, 8);
  const auto r = adrggrid("wide", "3");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Ascii a = grid_ascii("wide");
  ASSERT_EQ(a.cols, 576);  // 384 pixels of 12 seconds in cells of 8
  ASSERT_EQ(a.rows, 256);
  auto map = [](int n, int s, int i) { return std::min(static_cast<int>(i / (static_cast<double>(n) / s) + 0.5), s - 1); };
  for (int row = 0; row < a.rows; ++row)
    for (int c = 0; c < a.cols; ++c) {
      const int pr = map(256, 256, row), pc = map(576, 384, c);
      const long expect = pr < 200 && pc < 300 ? pixel(2, pr, pc) : 0;
      ASSERT_EQ(a.at(row, c), expect) << row << " " << c;
    }
}

TEST_F(AdrgGrid, PolarZoneWritesAzimuthalProjection) {
  make(200, 300, 10, 10);
  // The same image described as one of the north polar zone.
  std::string gen = record("DDR") + record(pad("DSS01\x1e", 10) + "01" + "0101\x1e") + record("OVV01");
  std::string gin = pad("GIN01\x1e" "ADRG", 10) + "ABCDEF01" + std::string(110, ' ') + "09";
  gin += std::string(6, ' ') + "00400000" + "00400000" + "+0100000.00" + "+850000.00" + std::string(89, ' ') + "002003";
  gin += std::string(29, ' ') + "N" + std::string(47, ' ');
  gen += record(gin);
  testsupport::write_file(dir / "ABCDEF01.GEN", gen);
  const auto r = adrggrid("polar", "1", {"-1e9", "-1e9", "1e9", "1e9"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string prj = testsupport::read_file(dir / "polar" / "projection.prj");
  EXPECT_NE(prj.find("AZIMUTHAL"), std::string::npos) << prj;
  EXPECT_NE(prj.find("METERS"), std::string::npos) << prj;
  EXPECT_NE(prj.find(" 90  0  0.000 /* latitude of center of projection"), std::string::npos) << prj;
}

TEST_F(AdrgGrid, FailuresExitNonZeroAndLeaveNothing) {
  make(200, 300, 10, 10);
  ASSERT_EQ(adrggrid("g", "1").exit_code, 0);
  auto r = adrggrid("g", "1");
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("Grid"), std::string::npos);
  EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;

  const struct {
    const char* what;
    std::string band;
    std::vector<std::string> box;
  } refused[] = {{"band 4", "4", {"0", "0", "1e9", "1e9"}},
                 {"box outside the image", "1", {"0", "0", "100", "100"}},
                 {"box of no width", "1", {"37000", "0", "37000", "1e9"}}};
  for (const auto& c : refused) {
    r = adrggrid("x", c.band, c.box);
    EXPECT_NE(r.exit_code, 0) << c.what;
    EXPECT_FALSE(fs::exists(dir / "x")) << c.what;
  }

  // A tile number beyond the data file fails the read; the grids made so
  // far go, so the next run is not refused.
  std::string gen = testsupport::read_file(dir / "ABCDEF01.GEN");
  const size_t at = gen.rfind("000010000200003");
  ASSERT_NE(at, std::string::npos);
  std::string bad = gen;
  bad.replace(at + 25, 5, "00099");
  testsupport::write_file(dir / "ABCDEF01.GEN", bad);
  r = adrggrid("s", "0");
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("Error in get ADRG rectangle data"), std::string::npos) << r.err;
  for (const char* n : {"s", "sc1", "sc2", "sc3"}) EXPECT_FALSE(fs::exists(dir / n)) << n;
  testsupport::write_file(dir / "ABCDEF01.GEN", gen);
  EXPECT_EQ(adrggrid("s", "0").exit_code, 0);
}

// Sets whose files disagree: a general file without the image's record is
// refused (before, the last record's geometry and a map of zero tiles made
// a grid of zeros); the pixels are found where the directory puts them
// whatever the pad says, and a pad that runs into them is refused.
TEST_F(AdrgGrid, SetsThatDoNotMatchAreRefusedOrReadByTheDirectory) {
  make(200, 300, 10, 10);
  const Ascii want = gdal_band(2);
  const std::string gen = testsupport::read_file(dir / "ABCDEF01.GEN");
  const size_t name = gen.rfind("GIN01\x1e" "ADRG");
  ASSERT_NE(name, std::string::npos);
  std::string other = gen;
  other.replace(name + 10, 8, "ABCDEF02");
  testsupport::write_file(dir / "ABCDEF01.GEN", other);
  auto r = adrggrid("nomatch", "2");
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("No match in image .IMG data file"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "nomatch"));
  testsupport::write_file(dir / "ABCDEF01.GEN", gen);

  const std::string img = testsupport::read_file(dir / "ABCDEF01.IMG");
  // The data record follows the descriptive one; its directory names PAD.
  const size_t pad = img.find("PAD", std::stoul(img.substr(0, 5)) + 24);
  ASSERT_NE(pad, std::string::npos);
  const long pad_length = std::stol(img.substr(pad + 3, 9));
  struct Case {
    const char* what;
    long length;
    bool reads;
  } cases[] = {{"pad shorter than its field", pad_length - 69, true}, {"pad into the pixels", pad_length + 40, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%09ld", c.length);
    std::string bad = img;
    bad.replace(pad + 3, 9, digits);
    testsupport::write_file(dir / "ABCDEF01.IMG", bad);
    const std::string out = c.reads ? "padded" : "overlap";
    r = adrggrid(out, "2");
    if (c.reads) {
      ASSERT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(grid_ascii(out).v, want.v);
      EXPECT_EQ(gdal_band(2).v, want.v) << "GDAL reads it the same";
    } else {
      EXPECT_NE(r.exit_code, 0);
      EXPECT_NE(r.err.find("Can not open image data file"), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(dir / out));
    }
  }
  testsupport::write_file(dir / "ABCDEF01.IMG", img);
}

// The data record's leader, directory and fields that do not agree: a
// field-area base address or a pixel field position one off shifted every
// cell by a byte (exit 0); now the record is refused.
TEST_F(AdrgGrid, ImageRecordsWhoseLeaderAndDirectoryDisagreeAreRefused) {
  make(200, 300, 10, 10);
  const std::string img = testsupport::read_file(dir / "ABCDEF01.IMG");
  const size_t record = std::stoul(img.substr(0, 5));
  const long base = std::stol(img.substr(record + 12, 5));
  const size_t scn = img.find("SCN", record + 24);
  ASSERT_NE(scn, std::string::npos);
  ASSERT_LT(scn, record + static_cast<size_t>(base));
  // Entry sizes of the leader: length then position of each field.
  const int length_digits = img[record + 20] - '0', position_digits = img[record + 21] - '0';
  const long position = std::stol(img.substr(scn + 3 + length_digits, position_digits));
  auto number = [](long v, int width) {
    std::string digits = std::to_string(v);
    return std::string(static_cast<size_t>(std::max(0, width - static_cast<int>(digits.size()))), '0') + digits;
  };
  struct Case {
    const char* what;
    size_t at;
    std::string digits;
  } cases[] = {
      {"base address one less", record + 12, number(base - 1, 5)},
      {"base address one more", record + 12, number(base + 1, 5)},
      {"pixels one byte later", scn + 3 + length_digits, number(position + 1, position_digits)},
      {"pixels one byte earlier", scn + 3 + length_digits, number(position - 1, position_digits)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = img;
    bad.replace(c.at, c.digits.size(), c.digits);
    testsupport::write_file(dir / "ABCDEF01.IMG", bad);
    const auto r = adrggrid("shifted", "2");
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("Can not open image data file"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "shifted"));
  }
  testsupport::write_file(dir / "ABCDEF01.IMG", img);
  EXPECT_EQ(adrggrid("whole", "2").exit_code, 0);
}

}  // namespace
