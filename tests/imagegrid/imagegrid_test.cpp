// IMAGEGRID end to end through qor: images that GDAL, netpbm or the test
// itself writes become grids holding the values and georeference that GDAL
// reads from the same files; bands, stacks, resampling, colour files, GRASS
// projections and categories, IMAGINE layers, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "convert/imagegrid.h"
#include "convert/kestrel.h"
#include "elib/elib.h"
#include "projection/projection_file.h"
#include "support/test_support.h"
#include "vkgridio/gridio.h"
#include "vkgridio/gridtext.h"
#include "vkstakio/stackio.h"

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::write_file;

namespace {

std::string capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool have(const std::string& program) { return !capture("command -v " + program + " 2>/dev/null").empty(); }

std::vector<double> numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> v;
  double d;
  while (in >> d) v.push_back(d);
  return v;
}

// The cells of one band as GDAL reads them, top row first; with
// `nodata_missing` the cells of the band's no-data value as NaN.
std::vector<double> gdal_cells(const std::string& path, int band = 1, bool nodata_missing = false) {
  const std::string text = capture("gdal_translate -q -b " + std::to_string(band) + " -of AAIGrid '" + path +
                                   "' /vsistdout/ 2>/dev/null");
  std::istringstream in(text);
  std::string line, body;
  bool has_nodata = false;
  double nodata = 0;
  while (std::getline(in, line)) {
    if (line.rfind("NODATA_value", 0) == 0) {
      has_nodata = true;
      nodata = std::strtod(line.c_str() + 12, nullptr);
    }
    if (!line.empty() && !std::isalpha(static_cast<unsigned char>(line[0]))) body += line + "\n";
  }
  std::vector<double> v = numbers(body);
  if (nodata_missing && has_nodata)
    for (double& x : v)
      if (x == nodata) x = std::nan("");
  return v;
}

// NaN (a missing cell) as one comparable value.
std::vector<double> nan_as_marker(std::vector<double> v) {
  for (double& x : v)
    if (std::isnan(x)) x = -1.5e308;
  return v;
}

// The box GDAL gives the image: xmin, ymin, xmax, ymax.
std::vector<double> gdal_box(const std::string& path) {
  const std::string info = capture("gdalinfo '" + path + "' 2>/dev/null");
  auto pair_after = [&](const std::string& key) {
    const size_t at = info.find(key);
    if (at == std::string::npos) return std::vector<double>{};
    std::string t = info.substr(at + key.size(), info.find(')', at) - at - key.size());
    for (char& c : t)
      if (c == ',' || c == '(' || c == ')') c = ' ';
    return numbers(t);
  };
  const std::vector<double> size = pair_after("Size is "), origin = pair_after("Origin = "),
                            pixel = pair_after("Pixel Size = ");
  if (size.size() < 2 || origin.size() < 2 || pixel.size() < 2) return {};
  const double x1 = origin[0] + size[0] * pixel[0], y1 = origin[1] + size[1] * pixel[1];
  return {std::min(origin[0], x1), std::min(origin[1], y1), std::max(origin[0], x1), std::max(origin[1], y1)};
}

class ImageGridTest : public ::testing::Test {
 protected:
  TempDir dir{"imagegrid"};
  std::string p(const std::string& n) const { return (dir / n).string(); }

  RunResult imagegrid(const std::string& image, const std::string& grid, const std::string& colour = "",
                      int band = 0, int tile = 1) {
    return testsupport::run_qor(
        {"kestrel", "imagegrid", image, grid, colour, std::to_string(band), std::to_string(tile)}, dir.path());
  }

  // An ASCII grid of cols x rows made of the value rule, lower-left corner
  // (1000, 2000), cells of 10.
  std::string ascii(const std::string& name, int cols, int rows, int (*rule)(int r, int c)) {
    std::ostringstream t;
    t << "ncols " << cols << "\nnrows " << rows << "\nxllcorner 1000\nyllcorner 2000\ncellsize 10\n";
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) t << (c ? " " : "") << rule(r, c);
      t << "\n";
    }
    write_file(p(name), t.str());
    return p(name);
  }

  // gdal_translate from a source into an image; false when it failed.
  bool translate(const std::string& options, const std::string& from, const std::string& to) {
    const std::string cmd = "gdal_translate -q " + options + " '" + from + "' '" + p(to) + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0 || !fs::exists(p(to))) return false;
    // World files as this system names them: image name + "w".
    const std::string wld = p(fs::path(to).stem().string() + ".wld");
    if (fs::exists(wld)) fs::copy_file(wld, p(to + "w"), fs::copy_options::overwrite_existing);
    return true;
  }

  GridData grid(const std::string& name) {
    GridData d;
    EXPECT_EQ(grid_read(p(name), d), 0) << name;
    return d;
  }

  // The grid holds what GDAL reads from band `band` of the image, and lies
  // where GDAL places the image.
  void expect_same_as_gdal(const std::string& image, const std::string& name, int band = 1) {
    const GridData d = grid(name);
    const std::vector<double> want = gdal_cells(p(image), band, true);
    ASSERT_EQ(d.cells.size(), want.size()) << image << " band " << band;
    EXPECT_EQ(nan_as_marker(d.cells), nan_as_marker(want)) << image << " band " << band;
    const std::vector<double> box = gdal_box(p(image));
    ASSERT_EQ(box.size(), 4u) << image;
    EXPECT_NEAR(d.xmin, box[0], 1e-6) << image;
    EXPECT_NEAR(d.ymin, box[1], 1e-6) << image;
    EXPECT_NEAR(d.xmin + d.cols * d.cellsize, box[2], 1e-6) << image;
    EXPECT_NEAR(d.ymin + d.rows * d.cellsize, box[3], 1e-6) << image;
  }
};

int ramp(int r, int c) { return (r * 7 + c * 3) % 250; }
int wide_ramp(int r, int c) { return r * 1000 + c * 17; }
int checker(int r, int c) { return (r / 3 + c / 5) % 2; }

}  // namespace

TEST(ImageGridMaps, NearestNeighbourIndexes) {
  std::vector<int> m;
  // Pixels twice as high as wide: window rows take source rows 0, 1, 1, 2, 2, 3 ...
  imagegrid::index_map(100, 50, m);
  ASSERT_EQ(m.size(), 100u);
  EXPECT_EQ(std::vector<int>(m.begin(), m.begin() + 6), (std::vector<int>{0, 1, 1, 2, 2, 3}));
  EXPECT_EQ(m[98], 49);
  EXPECT_EQ(m[99], 49);
  imagegrid::index_map(4, 4, m);
  EXPECT_EQ(m, (std::vector<int>{0, 1, 2, 3}));
  imagegrid::index_map(7, 3, m);
  EXPECT_EQ(m, (std::vector<int>{0, 0, 1, 1, 2, 2, 2}));
  for (int v : m) EXPECT_LE(v, 2);
}

TEST(ImageGridMaps, SpheroidNames) {
  EXPECT_EQ(ImagineSpheroidCode("WGS 84"), 27);
  EXPECT_EQ(ImagineSpheroidCode("wgs 84"), 27);
  EXPECT_EQ(ImagineSpheroidCode("Clarke 1866"), 0);
  EXPECT_EQ(ImagineSpheroidCode("GRS 1980 (NAD83)"), 8);
  EXPECT_EQ(ImagineSpheroidCode("Sphere of Radius 6370997 meters"), 19);
  EXPECT_EQ(ImagineSpheroidCode("WGS 8"), 0);
  EXPECT_EQ(ImagineSpheroidCode("Unknown spheroid"), 0);
  EXPECT_EQ(ImagineSpheroidCode(nullptr), 0);
}

TEST_F(ImageGridTest, EveryTypeGdalWritesGivesGdalsCells) {
  if (!have("gdal_translate")) GTEST_SKIP() << "gdal_translate (gdal-bin) not installed";
  const std::string byte_src = ascii("b.asc", 37, 23, ramp);
  const std::string wide_src = ascii("w.asc", 37, 23, wide_ramp);
  struct Case {
    const char* image;
    const char* options;
    bool wide;
  };
  const Case cases[] = {
      {"plain.tif", "-ot Byte -co COMPRESS=NONE", false},
      {"lzw.tif", "-ot Byte -co COMPRESS=LZW", false},
      {"packbits.tif", "-ot Byte -co COMPRESS=PACKBITS", false},
      {"strips.tif", "-ot Byte -co BLOCKYSIZE=5", false},
      {"u16.tif", "-ot UInt16", true},
      {"u16lzw.tif", "-ot UInt16 -co COMPRESS=LZW -co PREDICTOR=1", true},
      {"bigendian.tif", "-ot UInt16 -co ENDIANNESS=BIG", true},
      {"u32.tif", "-ot UInt32", true},
      {"bmp8.bmp", "-of BMP -ot Byte -co WORLDFILE=YES", false},
      {"jpeg8.jpg", "-of JPEG -ot Byte -co WORLDFILE=YES", false},
      {"plain.img", "-of HFA -ot Byte", false},
      {"packed.img", "-of HFA -ot Byte -co COMPRESSED=YES", false},
      {"wide.img", "-of HFA -ot Int32", true},
      {"lan8.lan", "-of LAN -ot Byte", false},
      {"lan16.lan", "-of LAN -ot Int16", true},
      {"plain.bil", "-of EHdr -ot Byte", false},
      {"wide.bil", "-of EHdr -ot UInt16", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    ASSERT_TRUE(translate(c.options, c.wide ? wide_src : byte_src, c.image));
    // ERDAS headers without a map type carry no georeference here: a world
    // file places them.
    if (fs::path(c.image).extension() == ".lan") write_file(p(std::string(c.image) + "w"), "10\n0\n0\n-10\n1005\n2225\n");
    const std::string g = "g" + std::to_string(n++);
    RunResult r = imagegrid(c.image, g);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("Converting Image to Grid ..."), std::string::npos);
    ASSERT_TRUE(CellLyrExists(p(g).c_str())) << r.err;
    expect_same_as_gdal(c.image, g);
  }
}

TEST_F(ImageGridTest, BandsStacksAndPlanarTiff) {
  if (!have("gdal_translate")) GTEST_SKIP() << "gdal_translate (gdal-bin) not installed";
  ascii("b.asc", 21, 13, ramp);
  // Three different bands, pixel-interleaved and planar.
  const std::string vrt = p("three.vrt");
  ASSERT_EQ(std::system(("gdalbuildvrt -q -separate '" + vrt + "' '" + p("b.asc") + "' '" + p("b.asc") + "' '" +
                         p("b.asc") + "' >/dev/null 2>&1")
                            .c_str()),
            0);
  ASSERT_TRUE(translate("-ot Byte -scale_2 0 250 250 0 -scale_3 0 250 0 125", vrt, "pixel.tif"));
  ASSERT_TRUE(translate("-ot Byte -co INTERLEAVE=BAND", p("pixel.tif"), "planar.tif"));
  ASSERT_TRUE(translate("-of HFA", p("pixel.tif"), "three.img"));

  ASSERT_TRUE(translate("-of BMP -co WORLDFILE=YES", p("pixel.tif"), "rgb.bmp"));
  ASSERT_TRUE(translate("-of JPEG -co WORLDFILE=YES", p("pixel.tif"), "rgb.jpg"));
  for (const std::string image : {"pixel.tif", "planar.tif", "rgb.bmp", "rgb.jpg"}) {
    SCOPED_TRACE(image);
    const std::string tag = image.substr(0, 2) + image.substr(image.size() - 1);
    const std::string s = "s_" + tag;
    RunResult r = imagegrid(image, s, "", 0);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("Output will be a Multi-Band Stack"), std::string::npos) << r.err;
    GridNameList names;
    ASSERT_EQ(GenStackNamesRead(p(s).c_str(), names), 3);
    for (int b = 0; b < 3; ++b) expect_same_as_gdal(image, fs::path(names[static_cast<size_t>(b)]).filename(), b + 1);

    const std::string one = "b2_" + tag;
    r = imagegrid(image, one, "", 2);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("Stack"), std::string::npos);
    expect_same_as_gdal(image, one, 2);

    // A band the image does not have is refused; nothing is made.
    r = imagegrid(image, "b4_" + tag, "", 4);
    EXPECT_NE(r.err.find("The selected layer goes beyond total number of layers"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(p("b4_" + tag)));
  }

  // IMAGINE layers: all of them as a stack, the third alone, a fourth refused.
  RunResult r = imagegrid("three.img", "si", "", 0);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Output will be a Multi-Layer Stack"), std::string::npos) << r.err;
  GridNameList names;
  ASSERT_EQ(GenStackNamesRead(p("si").c_str(), names), 3);
  for (int b = 0; b < 3; ++b) expect_same_as_gdal("three.img", fs::path(names[static_cast<size_t>(b)]).filename(), b + 1);
  r = imagegrid("three.img", "i3", "", 3);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  expect_same_as_gdal("three.img", "i3", 3);
  r = imagegrid("three.img", "i4", "", 4);
  EXPECT_NE(r.err.find("The selected layer goes beyond total number of layers"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(p("i4")));

  // A one-band image gives its band for band 0 or 1; a band it does not
  // have is refused as of a many-band image.
  ASSERT_TRUE(translate("-ot Byte", p("b.asc"), "one.tif"));
  for (const int band : {0, 1}) {
    const std::string g = "o" + std::to_string(band);
    r = imagegrid("one.tif", g, "", band);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    expect_same_as_gdal("one.tif", g);
  }
  r = imagegrid("one.tif", "o5", "", 5);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("The selected layer goes beyond total number of layers: band 5 of one.tif, which has 1 band"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(p("o5")));
}

TEST_F(ImageGridTest, ImagineTilesFloatsAndProjection) {
  if (!have("gdal_translate")) GTEST_SKIP() << "gdal_translate (gdal-bin) not installed";
  // 150 x 70 cells in 64 x 64 blocks: three tiles across, two down.
  std::ostringstream t;
  t << "ncols 150\nnrows 70\nxllcorner 500000\nyllcorner 4100000\ncellsize 30\n";
  for (int r = 0; r < 70; ++r) {
    for (int c = 0; c < 150; ++c) t << (c ? " " : "") << (r * 0.25 + c * 0.5 - 3.75);
    t << "\n";
  }
  write_file(p("f.asc"), t.str());
  ASSERT_TRUE(translate("-of HFA -ot Float32 -a_srs EPSG:32612", p("f.asc"), "f.img"));
  RunResult r = imagegrid("f.img", "fg");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  int cell_type = 0;
  double cs[2];
  int bx = 0, by = 0;
  ASSERT_EQ(HdrRead(p("fg").c_str(), &cell_type, cs, &bx, &by), 0);
  EXPECT_EQ(cell_type, 2);  // float values stay floats
  EXPECT_EQ(bx, 64);
  EXPECT_EQ(by, 64);
  expect_same_as_gdal("f.img", "fg");
  const std::string prj = read_file(p("fg") + "/projection.prj");
  EXPECT_NE(prj.find("UTM"), std::string::npos) << prj;
  EXPECT_NE(prj.find("12"), std::string::npos) << prj;
  EXPECT_NE(prj.find("WGS84"), std::string::npos) << prj;

  // Without projection parameters there is no projection file.
  ASSERT_TRUE(translate("-of HFA -ot Int16", p("f.asc"), "plain.img"));
  r = imagegrid("plain.img", "pg");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(CellLyrExists(p("pg").c_str()));
  EXPECT_FALSE(fs::exists(p("pg") + "/projection.prj"));
  expect_same_as_gdal("plain.img", "pg");
}

TEST_F(ImageGridTest, OneBitImagesMoveAsRuns) {
  if (!have("gdal_translate")) GTEST_SKIP() << "gdal_translate (gdal-bin) not installed";
  ascii("c.asc", 45, 19, checker);
  struct Case {
    const char* image;
    const char* options;
  };
  const Case cases[] = {
      {"g4.tif", "-ot Byte -co NBITS=1 -co COMPRESS=CCITTFAX4"},
      {"mh.tif", "-ot Byte -co NBITS=1 -co COMPRESS=CCITTRLE"},
      {"bits.tif", "-ot Byte -co NBITS=1"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    ASSERT_TRUE(translate(c.options, p("c.asc"), c.image));
    const std::string g = "r" + std::to_string(n++);
    RunResult r = imagegrid(c.image, g);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    expect_same_as_gdal(c.image, g);
  }
}

// IMAGINE images whose pixels lie in a spill file beside the .img, as
// GDAL writes them: one band of one block in UTM zone 11, and three bands of
// several blocks each. A spill file that is missing or cut short is refused
// with the toolkit's reason, leaving no grid.
TEST_F(ImageGridTest, ImagineSpillFiles) {
  if (!have("gdal_translate")) GTEST_SKIP() << "gdal_translate (gdal-bin) not installed";
  ascii("s.asc", 10, 15, ramp);
  ASSERT_TRUE(translate("-ot Byte -a_srs EPSG:26711 -of HFA -co USE_SPILL=YES", p("s.asc"), "s.img"));
  ASSERT_TRUE(fs::exists(p("s.ige")));
  RunResult r = imagegrid("s.img", "sg");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  expect_same_as_gdal("s.img", "sg");
  const std::string prj = read_file(p("sg") + "/projection.prj");
  EXPECT_NE(prj.find("UTM"), std::string::npos) << prj;
  EXPECT_NE(prj.find("11"), std::string::npos) << prj;

  const std::string b1 = ascii("m1.asc", 100, 70, ramp), b2 = ascii("m2.asc", 100, 70, wide_ramp),
                    b3 = ascii("m3.asc", 100, 70, checker);
  ASSERT_EQ(std::system(("gdalbuildvrt -q -separate '" + p("m.vrt") + "' '" + b1 + "' '" + b2 + "' '" + b3 + "'").c_str()), 0);
  ASSERT_TRUE(translate("-ot UInt16 -of HFA -co USE_SPILL=YES", p("m.vrt"), "m.img"));
  r = imagegrid("m.img", "mg");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  GridNameList names;
  ASSERT_EQ(GenStackNamesRead(p("mg").c_str(), names), 3);
  for (int b = 0; b < 3; ++b) expect_same_as_gdal("m.img", fs::path(names[static_cast<size_t>(b)]).filename(), b + 1);

  const std::string whole = read_file(p("s.ige"));
  write_file(p("s.ige"), whole.substr(0, whole.size() - 100));
  r = imagegrid("s.img", "short");
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("spill file " + p("s.ige") + " is shorter than layer Layer_1 needs"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(p("short")));
  fs::remove(p("s.ige"));
  r = imagegrid("s.img", "none");
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("spill file " + p("s.ige") + " of layer Layer_1 cannot be opened"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(p("none")));
}

// The spill file's label is checked (a file of another kind beside the
// .img was read as pixels; GDAL finds it corrupt), and a block its valid
// flags do not mark is read as zeros, as GDAL reads it (it was read as
// data). Each layer's flags: a 20-byte header, then a bit per block.
TEST_F(ImageGridTest, ImagineSpillLabelAndValidFlags) {
  if (!have("gdal_translate")) GTEST_SKIP() << "gdal_translate (gdal-bin) not installed";
  const std::string b1 = ascii("v1.asc", 100, 70, ramp), b2 = ascii("v2.asc", 100, 70, wide_ramp),
                    b3 = ascii("v3.asc", 100, 70, checker);
  ASSERT_EQ(std::system(("gdalbuildvrt -q -separate '" + p("v.vrt") + "' '" + b1 + "' '" + b2 + "' '" + b3 + "'").c_str()), 0);
  ASSERT_TRUE(translate("-ot UInt16 -of HFA -co USE_SPILL=YES", p("v.vrt"), "v.img"));
  std::string ige = read_file(p("v.ige"));
  // Header of 47 bytes and two more, then per layer 20 + 2 bytes of flags
  // (2 x 2 blocks of 64): all four blocks valid in each.
  ASSERT_GT(ige.size(), 49u + 3 * 22);
  for (int layer = 0; layer < 3; ++layer) {
    EXPECT_EQ(ige[49 + 22 * layer], 1) << layer;
    EXPECT_EQ(ige.substr(49 + 22 * layer + 20, 2), std::string("\x03\x03", 2)) << layer;
  }
  // Block (1, 1) not written, in every layer (GDAL takes the first layer's
  // flags for each).
  for (int layer = 0; layer < 3; ++layer) ige[49 + 22 * layer + 20 + 1] = 0x01;
  write_file(p("v.ige"), ige);
  RunResult r = imagegrid("v.img", "vg");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  GridNameList names;
  ASSERT_EQ(GenStackNamesRead(p("vg").c_str(), names), 3);
  for (int b = 0; b < 3; ++b) expect_same_as_gdal("v.img", fs::path(names[static_cast<size_t>(b)]).filename(), b + 1);
  const GridData second = grid(fs::path(names[1]).filename().string());
  EXPECT_EQ(second.cells[static_cast<size_t>(69 * second.cols + 99)], 0);
  EXPECT_NE(second.cells[static_cast<size_t>(69 * second.cols + 60)], 0);

  ige.replace(0, 26, "NOT_A_SPILL_FILE_AT_ALL!!", 26);
  write_file(p("v.ige"), ige);
  r = imagegrid("v.img", "label");
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("spill file " + p("v.ige") + " of layer Layer_1 does not begin with the spill file label"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(p("label")));
  EXPECT_FALSE(translate("-of ENVI", p("v.img"), "gdal.bsq")) << "GDAL read it";
}

TEST_F(ImageGridTest, NonSquarePixelsAreResampled) {
  if (!have("gdal_translate")) GTEST_SKIP() << "gdal_translate (gdal-bin) not installed";
  // 100 columns by 50 rows over 200 x 200: pixels 2 wide and 4 high.
  ascii("n.asc", 100, 50, wide_ramp);
  ASSERT_TRUE(translate("-ot UInt32 -a_ullr 0 200 200 0", p("n.asc"), "tall.tif"));
  RunResult r = imagegrid("tall.tif", "tall");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  GridData d = grid("tall");
  ASSERT_EQ(d.cols, 100);
  ASSERT_EQ(d.rows, 100);
  EXPECT_DOUBLE_EQ(d.cellsize, 2.0);
  EXPECT_DOUBLE_EQ(d.xmin, 0.0);
  EXPECT_DOUBLE_EQ(d.ymin, 0.0);
  for (int j = 0; j < 100; ++j) {
    const int source = std::min(static_cast<int>(j / 2.0 + 0.5), 49);
    for (int c : {0, 57, 99})
      ASSERT_EQ(d.cells[static_cast<size_t>(j * 100 + c)], wide_ramp(source, c)) << "row " << j << " col " << c;
  }
  // Pixels 4 wide and 2 high: the columns are mapped.
  ASSERT_TRUE(translate("-ot UInt32 -a_ullr 0 100 400 0", p("n.asc"), "flat.tif"));
  r = imagegrid("flat.tif", "flat");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  d = grid("flat");
  ASSERT_EQ(d.cols, 200);
  ASSERT_EQ(d.rows, 50);
  for (int c = 0; c < 200; ++c)
    ASSERT_EQ(d.cells[static_cast<size_t>(10 * 200 + c)], wide_ramp(10, std::min(static_cast<int>(c / 2.0 + 0.5), 99)))
        << c;
  // IMAGINE resamples the same way.
  ASSERT_TRUE(translate("-of HFA -ot Int32 -a_ullr 0 200 200 0", p("n.asc"), "tall.img"));
  r = imagegrid("tall.img", "talli");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(grid("talli").cells, grid("tall").cells);
}

// The header's LAYOUT, not the extension, says how the rows are stored:
// three bands of 16 bits in every layout under every extension, in both byte
// orders, give GDAL's cells band by band (GDAL follows LAYOUT too).
TEST_F(ImageGridTest, HeaderLayoutDecidesOverTheExtension) {
  if (!have("gdal_translate")) GTEST_SKIP() << "gdal_translate (gdal-bin) not installed";
  const int cols = 5, rows = 7, bands = 3;
  auto value = [](int b, int r, int c) { return b * 1000 + r * 37 + c * 300 + 1; };
  for (const std::string layout : {"BIL", "BIP", "BSQ"})
    for (const std::string ext : {"bil", "bip", "bsq"})
      for (const bool big : {false, true}) {
        const std::string what = layout + " as ." + ext + (big ? " big-endian" : " little-endian");
        std::vector<int> order;  // (band, row, col) of each sample in file order
        for (int i = 0; i < bands * rows * cols; ++i) {
          int b, r, c;
          if (layout == "BSQ") b = i / (rows * cols), r = i / cols % rows, c = i % cols;
          else if (layout == "BIL") r = i / (bands * cols), b = i / cols % bands, c = i % cols;
          else r = i / (cols * bands), c = i / bands % cols, b = i % bands;
          order.push_back(value(b, r, c));
        }
        std::string data;
        for (int v : order) {
          const char hi = static_cast<char>(v >> 8), lo = static_cast<char>(v & 0xFF);
          data += big ? std::string{hi, lo} : std::string{lo, hi};
        }
        const std::string name = "l." + ext;
        write_file(p(name), data);
        write_file(p("l.hdr"), std::string("nrows 7\nncols 5\nnbands 3\nnbits 16\nbyteorder ") + (big ? "M" : "I") +
                                   "\nlayout " + layout + "\nulxmap 105\nulymap 265\nxdim 10\nydim 10\n");
        fs::remove_all(p("lg"));
        const RunResult r = imagegrid(name, "lg");
        ASSERT_EQ(r.exit_code, 0) << what << "\n" << r.err;
        GridNameList names;
        ASSERT_EQ(GenStackNamesRead(p("lg").c_str(), names), bands) << what;
        for (int b = 0; b < bands; ++b) {
          GridData d;
          ASSERT_EQ(grid_read(p(names[static_cast<size_t>(b)]), d), 0) << what;
          const std::vector<double> want = gdal_cells(p(name), b + 1);
          ASSERT_EQ(want.size(), 35u) << what;
          EXPECT_EQ(want[0], value(b, 0, 0)) << what;
          EXPECT_EQ(d.cells, want) << what << " band " << b + 1;
        }
        for (int b = 0; b < bands; ++b) fs::remove_all(p(names[static_cast<size_t>(b)]));
        fs::remove(p(name));
      }
}

TEST_F(ImageGridTest, RawBandLayoutsWithHeaderColourAndStatistics) {
  // Two bands of 5 x 3 bytes in the three layouts; GDAL reads them too.
  const int cols = 5, rows = 3, bands = 2;
  auto value = [](int b, int r, int c) { return static_cast<char>(b * 100 + r * 10 + c); };
  struct Layout {
    const char* name;
    const char* layout;
  };
  for (const Layout& l : {Layout{"x.bil", "BIL"}, Layout{"x.bip", "BIP"}, Layout{"x.bsq", "BSQ"}}) {
    SCOPED_TRACE(l.name);
    std::string data;
    const std::string layout = l.layout;
    if (layout == "BSQ") {
      for (int b = 0; b < bands; ++b)
        for (int r = 0; r < rows; ++r)
          for (int c = 0; c < cols; ++c) data += value(b, r, c);
    } else if (layout == "BIL") {
      for (int r = 0; r < rows; ++r)
        for (int b = 0; b < bands; ++b)
          for (int c = 0; c < cols; ++c) data += value(b, r, c);
    } else {
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
          for (int b = 0; b < bands; ++b) data += value(b, r, c);
    }
    write_file(p(l.name), data);
    const std::string stem = fs::path(l.name).stem().string() + "_" + layout;
    const std::string hdr = p(l.name).substr(0, p(l.name).size() - 4) + ".hdr";
    write_file(hdr, "nrows 3\nncols 5\nnbands 2\nnbits 8\nlayout " + layout +
                        "\nulxmap 105\nulymap 225\nxdim 10\nydim 10\n");
    RunResult r = imagegrid(l.name, stem);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    GridNameList names;
    ASSERT_EQ(GenStackNamesRead(p(stem).c_str(), names), 2);
    for (int b = 0; b < bands; ++b) {
      GridData d;
      ASSERT_EQ(grid_read(p(names[static_cast<size_t>(b)]), d), 0);
      ASSERT_EQ(d.cells.size(), 15u);
      for (int rr = 0; rr < rows; ++rr)
        for (int c = 0; c < cols; ++c) EXPECT_EQ(d.cells[static_cast<size_t>(rr * cols + c)], value(b, rr, c));
      EXPECT_DOUBLE_EQ(d.xmin, 100.0);
      EXPECT_DOUBLE_EQ(d.ymin, 200.0);
      EXPECT_DOUBLE_EQ(d.cellsize, 10.0);
      if (have("gdal_translate")) {
        const std::vector<double> g = gdal_cells(p(l.name), b + 1);
        EXPECT_EQ(d.cells, g);
      }
    }
    fs::remove(hdr);
  }

  // A one-band image with a colour file: the colours go to the output colour file.
  write_file(p("c.bil"), std::string("\x01\x02\x03\x04", 4));
  write_file(p("c.hdr"), "nrows 2\nncols 2\nnbits 8\n");
  write_file(p("c.clr"), "1 10 20 30\n2 40 50 60\n3 70 80 90\n4 100 110 120\n");
  RunResult r = imagegrid("c.bil", "cg", "out.clr");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<double> clr = numbers(read_file(p("out.clr")).substr(read_file(p("out.clr")).find('\n')));
  EXPECT_EQ(clr, (std::vector<double>{1, 10, 20, 30, 2, 40, 50, 60, 3, 70, 80, 90, 4, 100, 110, 120}));
  EXPECT_EQ(grid("cg").cells, (std::vector<double>{1, 2, 3, 4}));

  // An existing colour file is refused like an existing grid: it stays as
  // it was and no grid is made.
  write_file(p("keep.clr"), "mine\n");
  r = imagegrid("c.bil", "cg2", "keep.clr");
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("Colour file keep.clr already exists"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(p("keep.clr")), "mine\n");
  EXPECT_FALSE(fs::exists(p("cg2")));
}

TEST_F(ImageGridTest, SunRasterFromNetpbm) {
  if (!have("pnmtorast")) GTEST_SKIP() << "pnmtorast (netpbm) not installed";
  // A 6 x 4 grey image, plain and run-length coded.
  std::string pgm = "P5\n6 4\n255\n";
  for (int i = 0; i < 24; ++i) pgm += static_cast<char>(i < 12 ? 7 : i * 9);
  write_file(p("s.pgm"), pgm);
  int n = 0;
  for (const char* option : {"-standard", "-rle"}) {
    SCOPED_TRACE(option);
    const std::string image = "s" + std::to_string(n) + ".ras";
    ASSERT_EQ(std::system(("pnmtorast " + std::string(option) + " '" + p("s.pgm") + "' > '" + p(image) +
                           "' 2>/dev/null")
                              .c_str()),
              0);
    const std::string g = "sg" + std::to_string(n++);
    RunResult r = imagegrid(image, g);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    GridData d = grid(g);
    ASSERT_EQ(d.cols, 6);
    ASSERT_EQ(d.rows, 4);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(d.cells[static_cast<size_t>(i)], i < 12 ? 7 : i * 9) << i;
  }
}

TEST_F(ImageGridTest, RefusalsLeaveNoGrid) {
  // A rotated world file: the two messages and no grid.
  write_file(p("r.bil"), std::string(6, '\x05'));
  write_file(p("r.hdr"), "nrows 2\nncols 3\nnbits 8\n");
  write_file(p("r.bilw"), "1\n0.5\n0.5\n-1\n100\n200\n");
  RunResult r = imagegrid("r.bil", "rg");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Image to Map transformation contains rotation"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Please rectify image OR delete world file"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(p("rg")));

  // No such image.
  r = imagegrid("none.tif", "ng");
  EXPECT_NE(r.err.find("Unable to identify image none.tif"), std::string::npos) << r.err;

  // An existing output grid is a non-fatal error.
  write_file(p("e.bil"), std::string(6, '\x02'));
  write_file(p("e.hdr"), "nrows 2\nncols 3\nnbits 8\n");
  ASSERT_EQ(imagegrid("e.bil", "eg").exit_code, 0);
  r = imagegrid("e.bil", "eg");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Grid eg already exists"), std::string::npos) << r.err;

  // A file shorter than its header says fails on a row: no partial grid is
  // left, and once the file is whole a second run succeeds.
  write_file(p("t.bil"), std::string(40, '\x03'));
  write_file(p("t.hdr"), "nrows 10\nncols 10\nnbits 8\n");
  r = imagegrid("t.bil", "tg");
  EXPECT_FALSE(fs::exists(p("tg"))) << r.err;
  write_file(p("t.bil"), std::string(100, '\x03'));
  r = imagegrid("t.bil", "tg");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(grid("tg").cells, std::vector<double>(100, 3.0));
}

// Every refusal of IMAGEGRID and of its IMAGINE reader is a failed command
// for the host, with its message; no grid is left behind.
TEST_F(ImageGridTest, EveryFailureEndsWithAFailingStatus) {
  write_file(p("e.bil"), std::string(6, '\x02'));
  write_file(p("e.hdr"), "nrows 2\nncols 3\nnbits 8\n");
  ASSERT_EQ(imagegrid("e.bil", "eg").exit_code, 0);
  write_file(p("t3.bil"), std::string(12, '\x02'));
  write_file(p("t3.hdr"), "nrows 2\nncols 2\nnbands 3\nnbits 8\n");
  write_file(p("cut.bil"), std::string(40, '\x03'));
  write_file(p("cut.hdr"), "nrows 10\nncols 10\nnbits 8\n");
  write_file(p("r.bil"), std::string(6, '\x05'));
  write_file(p("r.hdr"), "nrows 2\nncols 3\nnbits 8\n");
  write_file(p("r.bilw"), "1\n0.5\n0.5\n-1\n100\n200\n");
  write_file(p("b12.bil"), std::string(8, '\0'));
  write_file(p("b12.hdr"), "nrows 2\nncols 2\nnbits 12\n");
  struct Case {
    std::string image, grid;
    int band;
    std::string message;
  };
  std::vector<Case> cases = {
      {"none.tif", "g1", 0, "Unable to identify image none.tif"},
      {"e.bil", "eg", 0, "Grid eg already exists"},
      {"t3.bil", "g2", 4, "The selected layer goes beyond total number of layers"},
      {"r.bil", "g3", 0, "Image to Map transformation contains rotation"},
      {"cut.bil", "g4", 0, "Unable to open image cut.bil"},
      {"b12.bil", "g7", 0, "Unable to open image b12.bil"},
  };
  if (have("gdal_translate")) {
    // A tiled TIFF is identified but cannot be opened; a three-layer
    // IMAGINE file has no fourth layer.
    const std::string src = ascii("src.asc", 8, 8, [](int r, int c) { return r * 8 + c; });
    if (translate("-ot Byte -co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=16", src, "tiled.tif"))
      cases.push_back({"tiled.tif", "g5", 0, "Unable to open image tiled.tif"});
    if (translate("-ot Byte -of HFA -b 1 -b 1 -b 1", src, "three.img"))
      cases.push_back({"three.img", "g6", 4, "The selected layer goes beyond total number of layers"});
  }
  for (const Case& c : cases) {
    RunResult r = imagegrid(c.image, c.grid, "", c.band);
    EXPECT_EQ(r.exit_code, 1) << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find("Error: " + c.message), std::string::npos) << r.err;
    // The image library's own messages are one line each.
    EXPECT_EQ(r.err.find("\n\n"), std::string::npos) << r.err;
    if (c.grid != "eg") {
      EXPECT_FALSE(fs::exists(p(c.grid))) << c.grid;
    }
  }
  // A colour file that cannot be written fails the run after the grid was
  // made: the grid goes too.
  write_file(p("c.bil"), std::string("\x01\x02\x03\x04", 4));
  write_file(p("c.hdr"), "nrows 2\nncols 2\nnbits 8\n");
  write_file(p("c.clr"), "1 10 20 30\n2 40 50 60\n3 70 80 90\n4 100 110 120\n");
  RunResult r = imagegrid("c.bil", "cg", p("nodir") + "/out.clr");
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("Error: Unable to write colour file"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(p("cg")));

  r = imagegrid("e.bil", "fine");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Converting Image to Grid ..."), std::string::npos) << r.err;
}

TEST_F(ImageGridTest, TileOption) {
  write_file(p("big.bil"), std::string(300 * 150, '\x09'));
  write_file(p("big.hdr"), "nrows 150\nncols 300\nnbits 8\n");
  for (int option : {1, 2}) {
    const std::string g = "tile" + std::to_string(option);
    RunResult r = imagegrid("big.bil", g, "", 0, option);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    int cell_type = 0, bx = 0, by = 0;
    double cs[2];
    ASSERT_EQ(HdrRead(p(g).c_str(), &cell_type, cs, &bx, &by), 0);
    EXPECT_EQ(bx, option == 2 ? 128 : DefaultBlockXCells());
    EXPECT_EQ(by, option == 2 ? 64 : DefaultBlockYCells());
  }
}

namespace {

// A GRASS location made by hand: one-byte plain cells of a 3 x 4 map.
void grass_map(const fs::path& loc, const std::string& name, int proj, int zone, const std::string& cats) {
  for (const char* e : {"cellhd", "cell", "cats", "cell_misc/" })
    fs::create_directories(loc / "PERMANENT" / e);
  fs::create_directories(loc / "PERMANENT" / "cell_misc" / name);
  write_file(loc / "PERMANENT" / "cellhd" / name,
             "proj: " + std::to_string(proj) + "\nzone: " + std::to_string(zone) +
                 "\nnorth: 4100300\nsouth: 4100000\neast: 500400\nwest: 500000\nrows: 3\ncols: 4\nformat: 0\n"
                 "compressed: 0\n");
  write_file(loc / "PERMANENT" / "cell" / name, std::string("\x00\x01\x02\x03\x01\x01\x02\x02\x03\x03\x00\x01", 12));
  write_file(loc / "PERMANENT" / "cell_misc" / name / "range", "0 3\n");
  // A null file without null cells: the cells of 0 are category 0.
  write_file(loc / "PERMANENT" / "cell_misc" / name / "null", std::string(3, '\0'));
  if (!cats.empty()) write_file(loc / "PERMANENT" / "cats" / name, cats);
}

// The CATEGORY text of the value-table record holding a value, without its
// padding ("?" when no record holds it).
std::string vat_label(int table, VatItemDef& def, int value) {
  int record = 0;
  if (VatRecnoGet(table, value, &record) != 0) return "?";
  char text[64] = "";
  double x = 0;
  if (VatValueGet(table, record, &def, &x, text) != 0) return "?";
  std::string t(text);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

}  // namespace

// Pixel sizes far apart, from a world file, GeoTIFF pixel scales, GRASS
// edges or IMAGINE map information, would resample a few pixels into a
// grid of gigabytes: such an extent is refused and no grid is made.
TEST_F(ImageGridTest, RunawayResamplingIsRefused) {
  write_file(p("w.bil"), "\x01\x02\x03\x04\x05\x06");
  write_file(p("w.hdr"), "nrows 2\nncols 3\nnbits 8\n");
  write_file(p("v.bil"), "\x01\x02\x03\x04\x05\x06");
  write_file(p("v.hdr"), "nrows 2\nncols 3\nnbits 8\n");
  write_file(p("w.bilw"), "100000000\n0\n0\n-1\n0\n10\n");
  write_file(p("v.bilw"), "0.0000001\n0\n0\n-1\n0\n10\n");
  std::vector<std::string> images = {"w.bil", "v.bil"};
  const fs::path loc = dir / "loc";
  grass_map(loc, "wide", 1, 12, "");
  write_file(loc / "PERMANENT" / "cellhd" / "wide",
             "proj: 1\nzone: 12\nnorth: 4100003\nsouth: 4100000\neast: 900000000\nwest: 500000\nrows: 3\n"
             "cols: 4\nformat: 0\ncompressed: 0\n");
  images.push_back("loc:PERMANENT:wide");
  if (have("gdal_translate")) {
    const std::string src = ascii("src.asc", 3, 2, [](int r, int c) { return r * 3 + c; });
    if (translate("-ot Byte -a_ullr 0 2 300000000 0", src, "scale.tif")) images.push_back("scale.tif");
    if (translate("-ot Byte -of HFA -a_ullr 0 2 300000000 0", src, "scale.img")) images.push_back("scale.img");
  }
  int n = 0;
  for (const std::string& image : images) {
    const std::string g = "rg" + std::to_string(n++);
    RunResult r = imagegrid(image, g);
    EXPECT_EQ(r.exit_code, 1) << image << "\n" << r.err;
    EXPECT_NE(r.err.find("Error: Unable to get image extent for " + image), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(p(g))) << image;
  }
}

TEST_F(ImageGridTest, GrassProjectionAndCategories) {
  const fs::path loc = dir / "loc";
  grass_map(loc, "soils", 1, 12, "# 3 categories\nSoils\n\n0.00 0.00 0.00 0.00\n0:water\n1:sand\n2:loam\n3:clay soil\n");
  RunResult r = imagegrid("loc:PERMANENT:soils", "soils");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Adding grass category labels to VAT"), std::string::npos) << r.err;
  GridData d = grid("soils");
  EXPECT_EQ(d.cells, (std::vector<double>{0, 1, 2, 3, 1, 1, 2, 2, 3, 3, 0, 1}));
  EXPECT_DOUBLE_EQ(d.xmin, 500000.0);
  EXPECT_DOUBLE_EQ(d.ymin, 4100000.0);
  EXPECT_DOUBLE_EQ(d.cellsize, 100.0);
  const std::string prj = read_file(p("soils") + "/projection.prj");
  for (const char* word : {"UTM", "12", "METERS"}) EXPECT_NE(prj.find(word), std::string::npos) << prj;
  {
    reg_prj_calls();
    int flip = 0, quadrant = 0, projection = 0, zone = 0, units = 0, zunits = 0, spheroid = 0, densify = 0,
        generalize = 0, datum = 0;
    double xs = 0, ys = 0, uf = 0, zf = 0, dd = 0, gd = 0, params[15];
    char zname[41] = "", format[81] = "";
    ASSERT_GE(prj_hook_call2(p("soils").c_str(), 3, &flip, &xs, &ys, &quadrant, &projection, &zone, &units, &uf,
                             &zunits, &zf, zname, &spheroid, params, format, &densify, &dd, &generalize, &gd, &datum),
              0);
    EXPECT_EQ(projection, 1);
    EXPECT_EQ(zone, 12);
    EXPECT_EQ(units, 2);
    EXPECT_EQ(flip, 2);
    EXPECT_EQ(quadrant, 1);
  }
  int table = -1;
  ASSERT_EQ(VatOpen(p("soils").c_str(), 1, &table), 0);
  VatItemDef def{};
  ASSERT_EQ(VatItmfmtGet(table, "CATEGORY", &def), 0);
  EXPECT_EQ(def.width, 9 + 5);
  const char* labels[] = {"water", "sand", "loam", "clay soil"};
  for (int v = 0; v < 4; ++v) EXPECT_EQ(vat_label(table, def, v), labels[v]) << v;
  VatClose(table);

  // State plane in feet; empty labels add no item.
  grass_map(loc, "plane", 2, 3301, "# 3 categories\nPlane\n\n0.00 0.00 0.00 0.00\n");
  r = imagegrid("loc:PERMANENT:plane", "plane");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("All grass category labels are emptys strings"), std::string::npos) << r.err;
  const std::string sp = read_file(p("plane") + "/projection.prj");
  for (const char* word : {"STATEPLANE", "3301", "FEET"}) EXPECT_NE(sp.find(word), std::string::npos) << sp;
  ASSERT_EQ(VatOpen(p("plane").c_str(), 1, &table), 0);
  EXPECT_LT(VatItmfmtGet(table, "CATEGORY", &def), 0);
  VatClose(table);
}

// A category file that declares two thousand million categories in a few
// bytes labels the values the grid holds and no more.
TEST_F(ImageGridTest, GrassCategoriesFollowTheGridNotTheDeclaredCount) {
  const fs::path loc = dir / "loc";
  grass_map(loc, "big", 1, 12, "# 2000000000 categories\nBig\nclass $1\n1.0 0.0 0.0 0.0\n");
  RunResult r = imagegrid("loc:PERMANENT:big", "big");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  int table = -1;
  ASSERT_EQ(VatOpen(p("big").c_str(), 1, &table), 0);
  VatItemDef def{};
  ASSERT_EQ(VatItmfmtGet(table, "CATEGORY", &def), 0);
  EXPECT_EQ(def.width, 12);  // "class 3" and 5
  for (int v = 0; v < 4; ++v) EXPECT_EQ(vat_label(table, def, v), "class " + std::to_string(v)) << v;
  VatClose(table);
}

TEST_F(ImageGridTest, ColourFilesFromPalettes) {
  if (!have("gdal_translate")) GTEST_SKIP() << "gdal_translate (gdal-bin) not installed";
  ascii("p.asc", 4, 3, [](int r, int c) { return (r * 4 + c) % 3; });
  ASSERT_TRUE(translate("-ot Byte", p("p.asc"), "src.tif"));
  write_file(p("pal.vrt"),
             "<VRTDataset rasterXSize=\"4\" rasterYSize=\"3\"><GeoTransform>1000,10,0,2030,0,-10</GeoTransform>"
             "<VRTRasterBand dataType=\"Byte\" band=\"1\"><ColorInterp>Palette</ColorInterp><ColorTable>"
             "<Entry c1=\"10\" c2=\"20\" c3=\"30\" c4=\"255\"/><Entry c1=\"200\" c2=\"100\" c3=\"0\" c4=\"255\"/>"
             "<Entry c1=\"255\" c2=\"255\" c3=\"255\" c4=\"255\"/></ColorTable><SimpleSource>"
             "<SourceFilename relativeToVRT=\"1\">src.tif</SourceFilename><SourceBand>1</SourceBand>"
             "</SimpleSource></VRTRasterBand></VRTDataset>\n");
  const std::vector<double> head = {0, 10, 20, 30, 1, 200, 100, 0, 2, 255, 255, 255};
  for (const char* image : {"pal.tif", "pal.img", "pal.bmp"}) {
    SCOPED_TRACE(image);
    const std::string ext = fs::path(image).extension().string();
    ASSERT_TRUE(translate(ext == ".img" ? "-of HFA" : ext == ".bmp" ? "-of BMP -co WORLDFILE=YES" : "", p("pal.vrt"),
                          image));
    const std::string g = "g" + ext.substr(1), clr = g + ".clr";
    RunResult r = imagegrid(image, g, clr);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    expect_same_as_gdal(image, g);
    const std::string text = read_file(p(clr));
    const std::vector<double> v = numbers(text.substr(text.find('\n')));
    ASSERT_GE(v.size(), head.size()) << text;
    EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + 12), head) << text;
  }
  // Without a colour-file name none is written.
  ASSERT_EQ(imagegrid("pal.tif", "nocolour").exit_code, 0);
  EXPECT_FALSE(fs::exists(p("nocolour.clr")));
}

TEST_F(ImageGridTest, OneBitImageResampledOnTheByteRows) {
  if (!have("gdal_translate")) GTEST_SKIP() << "gdal_translate (gdal-bin) not installed";
  ascii("c.asc", 45, 19, checker);
  ASSERT_TRUE(translate("-ot Byte -co NBITS=1 -co COMPRESS=CCITTFAX4 -a_ullr 0 76 90 0", p("c.asc"), "tall.tif"));
  RunResult r = imagegrid("tall.tif", "tall");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const GridData d = grid("tall");
  ASSERT_EQ(d.cols, 45);
  ASSERT_EQ(d.rows, 38);
  for (int j = 0; j < 38; ++j)
    for (int c = 0; c < 45; ++c)
      ASSERT_EQ(d.cells[static_cast<size_t>(j * 45 + c)], checker(std::min(static_cast<int>(j / 2.0 + 0.5), 18), c))
          << j << " " << c;
}

TEST_F(ImageGridTest, ImagineColourTableToBytes) {
  // A 4 x 3 layer written through the toolkit with a 256-entry colour table
  // whose red values include 0.5 and 1.2.
  const std::string image = p("ct.img");
  Eerr_ErrorReport* err = nullptr;
  Eint_InitToolkitData* toolkit = eint_InitToolkit(&err);
  ASSERT_NE(toolkit, nullptr);
  Eimg_Layer* layer = eimg_LayerCreate((image + "(:Layer_1)").c_str(), 1, EGDA_TYPE_U8, 4, 3, toolkit, &err,
                                       EIMG_LAYER_OPTION_END);
  ASSERT_TRUE(layer && !err);
  Eimg_PixelRect* rect = eimg_PixelRectCreate(4, 3, EGDA_TYPE_U8, &err);
  for (int i = 0; i < 12; ++i) rect->data[i] = static_cast<unsigned char>(i % 3);
  eimg_LayerWrite(layer, 0, 0, 4, 3, rect, &err);
  ASSERT_FALSE(err);
  eimg_LayerChangeOptions(layer, &err, EIMG_LAYER_OPTION_DESCRIPTOR, "Descriptor_Table", 256, 0, 0);
  const double red[3] = {0.0, 0.5, 1.2};
  for (int c = 0; c < 3; ++c) {
    Esta_ColorTable* t = esta_ColorTableCreate(256, &err);
    std::vector<double> v(256, 0.25);
    for (int i = 0; i < 3; ++i) v[static_cast<size_t>(i)] = c == 0 ? red[i] : 1.0;
    egda_BaseDataSet(t, v.data(), 0, 0, &err);
    eimg_ColorTableWrite(layer, t, c, 0, 256, &err);
    ASSERT_FALSE(err);
    esta_ColorTableDelete(t, &err);
  }
  eimg_PixelRectDelete(rect, &err);
  eimg_LayerClose(layer, &err);
  ASSERT_FALSE(err);

  RunResult r = imagegrid("ct.img", "ct", "ct.clr", 1);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(grid("ct").cells, (std::vector<double>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2}));
  const std::string text = read_file(p("ct.clr"));
  const std::vector<double> v = numbers(text.substr(text.find('\n')));
  ASSERT_EQ(v.size(), 256u * 4u) << text;
  EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + 12),
            (std::vector<double>{0, 0, 255, 255, 1, 127, 255, 255, 2, 255, 255, 255}));
  EXPECT_EQ(std::vector<double>(v.end() - 4, v.end()), (std::vector<double>{255, 63, 63, 63}));
}

TEST_F(ImageGridTest, ShippedSampleTiff) {
  // samples/elev.tif holds the sample grid's elevations, 0 where unknown,
  // and declares 0 as its no-data value: those cells come back missing.
  const fs::path sample = fs::path(GIS_SOURCE_DIR) / "samples";
  RunResult r = imagegrid((sample / "elev.tif").string(), "elev", "", 1);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const GridData d = grid("elev");
  GridData want;
  ASSERT_EQ(grid_read((sample / "elev").string(), want), 0);
  ASSERT_EQ(d.cells.size(), want.cells.size());
  for (size_t i = 0; i < want.cells.size(); ++i) {
    if (std::isnan(want.cells[i]) || want.cells[i] == 0)
      EXPECT_TRUE(std::isnan(d.cells[i])) << i;
    else
      EXPECT_EQ(d.cells[i], want.cells[i]) << i;
  }
  EXPECT_DOUBLE_EQ(d.xmin, want.xmin);
  EXPECT_DOUBLE_EQ(d.ymin, want.ymin);
  EXPECT_DOUBLE_EQ(d.cellsize, want.cellsize);
}

TEST_F(ImageGridTest, ImagineBlocksDecideTheTilesAndComplexIsRefused) {
  if (!have("gdal_translate")) GTEST_SKIP() << "gdal_translate (gdal-bin) not installed";
  ascii("b.asc", 70, 40, ramp);
  ASSERT_TRUE(translate("-of HFA -ot Byte -co BLOCKSIZE=32", p("b.asc"), "b32.img"));
  // The tile option does not apply: the grid takes the file's 32 x 32 blocks.
  RunResult r = imagegrid("b32.img", "b32", "", 0, 2);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  int cell_type = 0, bx = 0, by = 0;
  double cs[2];
  ASSERT_EQ(HdrRead(p("b32").c_str(), &cell_type, cs, &bx, &by), 0);
  EXPECT_EQ(cell_type, 1);
  EXPECT_EQ(bx, 32);
  EXPECT_EQ(by, 32);
  expect_same_as_gdal("b32.img", "b32");

  ASSERT_TRUE(translate("-of HFA -ot CFloat32", p("b.asc"), "complex.img"));
  r = imagegrid("complex.img", "cx");
  EXPECT_NE(r.err.find("Cannot handle complex or string data image"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(p("cx")));
}

// IMAGINE files carry angles in radians and the UTM hemisphere in a
// parameter: the projection file gets packed angles and no stray parameter.
TEST_F(ImageGridTest, ImagineProjectionParametersArePacked) {
  if (!have("gdal_translate")) GTEST_SKIP() << "gdal-bin not installed";
  write_file(p("a.asc"), "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 30\n1 2\n3 4\n");
  struct Case {
    const char* srs;
    std::vector<std::string> expect;
  };
  const Case cases[] = {
      {"\"+proj=aea +lat_1=29.5 +lat_2=45.5 +lat_0=23 +lon_0=-96 +x_0=0 +y_0=0 +ellps=GRS80 +units=m\"",
       {"ALBERS", "GRS1980", " 29 30  0.000", " 45 30  0.000", "-96  0  0.000", " 23  0  0.000"}},
      {"EPSG:32633", {"UTM", "Zone          33", "Parameters\n"}},
      {"EPSG:32733",
       {"TRANSVERSE", "0.99960000", " 15  0  0.000", "500000.00000", "10000000.00000 /* false northing"}},
  };
  int i = 0;
  for (const Case& c : cases) {
    const std::string img = "a" + std::to_string(i) + ".img", g = "ag" + std::to_string(i++);
    ASSERT_TRUE(translate(std::string("-of HFA -ot Byte -a_srs ") + c.srs, p("a.asc"), img));
    RunResult r = imagegrid(img, g);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string prj = read_file(p(g) + "/projection.prj");
    for (const std::string& e : c.expect) EXPECT_NE(prj.find(e), std::string::npos) << e << "\n" << prj;
  }
}

// The numbers of a gdalinfo -json section: the first n numbers after key.
std::vector<double> json_numbers(const std::string& info, const std::string& key, size_t n) {
  const size_t at = info.find("\"" + key + "\"");
  if (at == std::string::npos) return {};
  const std::string t = info.substr(at + key.size() + 2);
  static const std::regex number(R"(-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?)");
  std::vector<double> v;
  for (auto it = std::sregex_iterator(t.begin(), t.end(), number); it != std::sregex_iterator() && v.size() < n; ++it)
    v.push_back(std::stod(it->str()));
  return v;
}

// A southern UTM zone survives IMAGEGRID and GRIDIMAGE: other readers place
// the written IMAGINE file where the original was.
TEST_F(ImageGridTest, SouthernUtmZoneRoundTrip) {
  if (!have("gdal_translate")) GTEST_SKIP() << "gdal-bin not installed";
  write_file(p("a.asc"), "ncols 4\nnrows 3\nxllcorner 500000\nyllcorner 8000000\ncellsize 30\n"
                         "1 2 3 4\n5 6 7 8\n9 10 11 12\n");
  ASSERT_TRUE(translate("-of HFA -ot Byte -a_srs EPSG:32733", p("a.asc"), "south.img"));
  RunResult r = imagegrid("south.img", "sg");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = testsupport::run_qor({"kestrel", "gridimage", "sg", "", "back", "IMAGINE", "0"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string before = capture("gdalinfo -json '" + p("south.img") + "' 2>/dev/null");
  const std::string after = capture("gdalinfo -json '" + p("back.img") + "' 2>/dev/null");
  EXPECT_NE(after.find("\"proj:epsg\":32733"), std::string::npos) << after;
  // Corners in metres within a centimetre; in geographic degrees as
  // gdalinfo prints them (the WGS84 axes come back as the file had them).
  for (const auto& [key, n, tolerance] : {std::tuple<const char*, size_t, double>{"cornerCoordinates", 8, 0.01},
                                          {"wgs84Extent", 10, 0.0}}) {
    const std::vector<double> a = json_numbers(before, key, n), b = json_numbers(after, key, n);
    ASSERT_EQ(a.size(), n) << key << "\n" << before;
    ASSERT_EQ(b.size(), n) << key << "\n" << after;
    for (size_t i = 0; i < n; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << key << " " << i;
  }
  EXPECT_EQ(gdal_cells(p("back.img")), gdal_cells(p("south.img")));
}

TEST_F(ImageGridTest, SignedTiffSamplesKeepTheirSignAndFloatsAreRefused) {
  if (!have("gdal_translate")) GTEST_SKIP() << "gdal_translate (gdal-bin) not installed";
  // A DEM with -9999 as no-data and negative heights, wide signed values,
  // and unsigned values above 32767 that must stay unsigned.
  const std::string dem = ascii("dem.asc", 11, 7, [](int r, int c) { return r == 2 && c > 6 ? -9999 : (r - 3) * 811 - c * 97; });
  const std::string wide = ascii("wide.asc", 11, 7, [](int r, int c) {
    return r == 0 && c == 0 ? -9999 : (r - 3) * 300000001 + (c - 5) * 17;
  });
  const std::string high = ascii("high.asc", 11, 7, [](int r, int c) { return 55537 + r * 1000 + c; });
  struct Case {
    const char* image;
    const char* options;
    std::string source;
  };
  const Case cases[] = {
      {"i16.tif", "-ot Int16 -a_nodata -9999", dem},
      {"i16lzw.tif", "-ot Int16 -a_nodata -9999 -co COMPRESS=LZW -co BLOCKYSIZE=3", dem},
      {"i16big.tif", "-ot Int16 -co ENDIANNESS=BIG", dem},
      {"i32.tif", "-ot Int32 -a_nodata -9999", wide},
      {"i32pack.tif", "-ot Int32 -co COMPRESS=PACKBITS", wide},
      {"u16.tif", "-ot UInt16", high},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    ASSERT_TRUE(translate(c.options, c.source, c.image));
    const std::string g = std::string("s").append(std::to_string(n++));
    RunResult r = imagegrid(c.image, g);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(CellLyrExists(p(g).c_str())) << r.err;
    expect_same_as_gdal(c.image, g);
  }
  // The declared no-data value (-9999, not 55537) gives missing cells.
  const std::vector<double> cells = grid("s0").cells;
  EXPECT_EQ(std::count_if(cells.begin(), cells.end(), [](double v) { return std::isnan(v); }), 4);
  EXPECT_EQ(std::count(cells.begin(), cells.end(), 55537.0), 0);
  EXPECT_EQ(grid("s5").cells.front(), 55537.0);

  // Signed bytes (SampleFormat 2, 8 bits): GDAL marks the band SIGNEDBYTE and
  // gives the stored bytes, which are the two's-complement values.
  const std::string bytes = ascii("b8.asc", 11, 7, [](int r, int c) { return (r * 37 + c * 23 + 120) % 256; });
  ASSERT_TRUE(translate("-ot Byte -co PIXELTYPE=SIGNEDBYTE", bytes, "i8.tif"));
  RunResult r = imagegrid("i8.tif", "s8");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<double> want = gdal_cells(p("i8.tif"));
  for (double& v : want)
    if (v > 127) v -= 256;
  EXPECT_EQ(grid("s8").cells, want);
  EXPECT_LT(*std::min_element(want.begin(), want.end()), 0.0);

  // Floating point samples are refused at open and leave no grid.
  ASSERT_TRUE(translate("-ot Float32", dem, "f32.tif"));
  r = imagegrid("f32.tif", "sf");
  EXPECT_NE(r.err.find("Floating point TIFF samples are not supported"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Unable to open image f32.tif"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(p("sf")));
  EXPECT_FALSE(CellLyrExists(p("sf").c_str()));
}

// BIL samples of PIXELTYPE FLOAT (as GDAL writes them) are read as floats:
// each cell is the value truncated toward zero, not the float's bits.
// Double precision is refused with a message that names it.
TEST_F(ImageGridTest, FloatStandardSamplesAreTruncatedTowardZero) {
  if (!have("gdal_translate")) GTEST_SKIP() << "gdal_translate (gdal-bin) not installed";
  std::ostringstream t;
  t << "ncols 20\nnrows 20\nxllcorner 1000\nyllcorner 2000\ncellsize 10\n";
  for (int r = 0; r < 20; ++r) {
    for (int c = 0; c < 20; ++c) t << (c ? " " : "") << (r - 10) * 0.3216 + (c - 7) * 13.75 + (r == 3 ? 1e6 : 0);
    t << "\n";
  }
  write_file(p("f.asc"), t.str());
  ASSERT_TRUE(translate("-ot Float32 -of EHdr", p("f.asc"), "float32.bil"));
  ASSERT_NE(read_file(p("float32.hdr")).find("FLOAT"), std::string::npos);
  RunResult r = imagegrid("float32.bil", "fg", "", 1);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<double> want = gdal_cells(p("float32.bil"));
  ASSERT_EQ(want.size(), 400u);
  for (double& v : want) v = std::trunc(v);
  EXPECT_EQ(grid("fg").cells, want);
  // The single-image copy to TIFF holds the same whole numbers.
  const RunResult c = testsupport::run({testsupport::bin("imgcopy").string(), "float32.bil", "copy.tif", "7"}, dir.path());
  ASSERT_EQ(c.exit_code, 0) << c.err;
  EXPECT_EQ(gdal_cells(p("copy.tif")), want);

  // GDAL writes no double-precision BIL: a header made by hand.
  write_file(p("float64.hdr"), "BYTEORDER I\nLAYOUT BIL\nNROWS 20\nNCOLS 20\nNBITS 64\nPIXELTYPE FLOAT\n");
  write_file(p("float64.bil"), std::string(3200, '\0'));
  r = imagegrid("float64.bil", "dg", "", 1);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("float64.bil holds 64-bit floating-point samples: not supported"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(p("dg")));
}

// Signed IMAGINE layers keep their sign through the single-image reader: a
// signed 8-bit layer (as GDAL writes it) copied to TIFF is a signed 8-bit
// TIFF of the same values.
TEST_F(ImageGridTest, SignedImagineBytesCopyToSignedTiff) {
  if (!have("gdal_translate")) GTEST_SKIP() << "gdal_translate (gdal-bin) not installed";
  // The stored bytes of -128, -1, 0, 1, 127.
  write_file(p("b.asc"), "ncols 5\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n128 255 0 1 127\n");
  ASSERT_TRUE(translate("-of HFA -ot Byte -co PIXELTYPE=SIGNEDBYTE", p("b.asc"), "stats_signed_byte.img"));
  const RunResult c =
      testsupport::run({testsupport::bin("imgcopy").string(), "stats_signed_byte.img", "out.tif", "7"}, dir.path());
  ASSERT_EQ(c.exit_code, 0) << c.err;
  EXPECT_NE(testsupport::gdalinfo_lines(p("out.tif"), {"    PIXELTYPE"}).find("SIGNEDBYTE"), std::string::npos);
  // GDAL gives the stored bytes of a signed-byte band.
  EXPECT_EQ(gdal_cells(p("out.tif")), (std::vector<double>{128, 255, 0, 1, 127}));
  RunResult r = imagegrid("out.tif", "g", "", 1);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(grid("g").cells, (std::vector<double>{-128, -1, 0, 1, 127}));
}

// An IMAGINE image's datum reaches the grid's projection files where they
// have a keyword for it, and GDAL places the grid in the image's CRS; our
// own IMAGINE writer carries it on. A projection the projection files cannot
// name gives a grid without one, and a warning.
TEST_F(ImageGridTest, ImagineDatumAndUnnamedProjection) {
  if (!have("gdal_translate") || !have("gdalsrsinfo")) GTEST_SKIP() << "gdal-bin not installed";
  write_file(p("a.asc"), "ncols 3\nnrows 2\nxllcorner 500000\nyllcorner 4000000\ncellsize 30\n1 2 3\n4 5 6\n");
  auto epsg_of = [&](const std::string& file) {
    const std::string out = capture("gdalsrsinfo -o epsg '" + p(file) + "' 2>/dev/null");
    const size_t at = out.find("EPSG:");
    return at == std::string::npos ? out : out.substr(at, out.find_first_of("\n ", at) - at);
  };
  const struct {
    const char* epsg;
    const char* datum;
  } cases[] = {{"EPSG:26917", "Datum NAD83"}, {"EPSG:26717", "Datum NAD27"}, {"EPSG:32617", "Datum WGS84"}};
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.epsg);
    const std::string img = "d" + std::to_string(i) + ".img", g = "dg" + std::to_string(i),
                      back = "db" + std::to_string(i), g2 = "dh" + std::to_string(i++);
    ASSERT_TRUE(translate(std::string("-of HFA -ot Byte -a_srs ") + c.epsg, p("a.asc"), img));
    RunResult r = imagegrid(img, g);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char* f : {"/projection.prj", "/value.prj"})
      EXPECT_NE(read_file(p(g) + f).find(c.datum), std::string::npos) << f << "\n" << read_file(p(g) + f);
    EXPECT_EQ(epsg_of(g + "/value.bil"), c.epsg);
    r = testsupport::run_qor({"kestrel", "gridimage", g, "", back, "IMAGINE", "0"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(epsg_of(back + ".img"), c.epsg);
    r = imagegrid(back + ".img", g2);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(epsg_of(g2 + "/value.bil"), c.epsg);
  }
  // New Zealand Map Grid: no projection file at all, rather than a wrong one.
  ASSERT_TRUE(translate("-of HFA -ot Byte -a_srs EPSG:27200 -a_ullr 2500000 6000060 2500090 6000000", p("a.asc"),
                        "nz.img"));
  const RunResult r = imagegrid("nz.img", "nzg");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE((r.out + r.err).find("New Zealand Map Grid has no projection file keyword: the grid has no projection file"),
            std::string::npos)
      << r.out << r.err;
  EXPECT_TRUE(fs::exists(p("nzg/value.bil")));
  EXPECT_FALSE(fs::exists(p("nzg/projection.prj")));
  EXPECT_FALSE(fs::exists(p("nzg/value.prj")));
}
