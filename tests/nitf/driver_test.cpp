// NITF, CADRG and CIB images through the image library's table-driven
// formats: identification, the size, band and world queries, opens and
// rows, and IMAGEGRID end to end, checked against GDAL's pixels and
// geotransform of the same files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "image/drivers.h"
#include "image/georef.h"
#include "image/image.h"
#include "image/rowaccess.h"
#include "image/single_image.h"
#include "nitf/fixture.h"
#include "support/test_support.h"
#include "vkgridio/gridtext.h"
#include "vkstakio/stackio.h"

namespace {

namespace fs = std::filesystem;
using namespace testsupport;
using nitffix::Image;

// A NITF file of the image with ICORDS 'G' (corners 40N 100W .. 39N 99W),
// after `tweak` has changed its subheader.
bool write_nitf(const std::string& path, const Image& im, void (*tweak)(nitf_image_subheader&) = nullptr) {
  nitf_file f;
  nitf_image_subheader s;
  Image g = im;
  g.icords = 'G';
  nitffix::prepare(g, f, s);
  if (tweak) tweak(s);
  return nitffix::write_file(path, f, s, nitffix::pack(g));
}

// A CIB frame cib.ntf and a CADRG frame cadrg.ntf.
bool write_frames(const TempDir& dir) {
  nitffix::Frame cib;
  cib.colour = false;
  cib.iid = "CIB01";
  nitffix::Frame cadrg;
  cadrg.iid = "CADRG";
  return nitffix::write_frame((dir / "cib.ntf").string(), cib) && nitffix::write_frame((dir / "cadrg.ntf").string(), cadrg);
}

// GDAL's pixels of a file, band-sequential, as numbers.
std::vector<double> gdal_pixels(const TempDir& dir, const std::string& file, bool expand, int bytes) {
  const std::string out = (dir / "gdal.bsq").string();
  std::vector<std::string> argv{tool_path("gdal_translate"), "-q", "-of", "ENVI", "-co", "INTERLEAVE=BSQ"};
  if (expand) argv.insert(argv.end(), {"-expand", "rgb"});
  argv.insert(argv.end(), {file, out});
  const RunResult r = run(argv, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string raw = nitffix::slurp(out);
  std::vector<double> v;
  for (size_t i = 0; i + bytes <= raw.size(); i += bytes)
    v.push_back(bytes == 1 ? uint8_t(raw[i]) : uint8_t(raw[i]) | uint8_t(raw[i + 1]) << 8);
  return v;
}

// GDAL's geotransform: origin x, pixel width, origin y, pixel height.
std::vector<double> gdal_transform(const TempDir& dir, const std::string& file) {
  const RunResult r = run({tool_path("gdalinfo"), file}, dir.path());
  std::vector<double> out;
  for (const char* key : {"Origin = (", "Pixel Size = ("}) {
    const size_t at = r.out.find(key);
    if (at == std::string::npos) return {};
    double a = 0, b = 0;
    std::sscanf(r.out.c_str() + at + std::strlen(key), "%lf,%lf", &a, &b);
    out.push_back(a);
    out.push_back(b);
  }
  return {out[0], out[2], out[1], out[3]};
}

RunResult imagegrid(const TempDir& dir, const std::string& image, const std::string& grid, int band,
                    const std::vector<std::string>& env = {}) {
  return run_qor({"kestrel", "imagegrid", image, grid, "", std::to_string(band)}, dir.path(), env);
}

struct GridCase {
  const char* name;
  std::string file;
  int band;         // IMAGEGRID's band (0: all)
  int planes;       // grids made
  int divide;       // the driver's scaling of samples above 8 bits
  bool expand = false;
  int bytes = 1;
  const Image* own = nullptr;  // values from the image itself, not GDAL
  int tolerance = 0;           // JPEG decoders may differ by one
};

// IMAGEGRID of the case's file: every grid holds GDAL's pixels (or the
// image's own samples) and lies where GDAL places the image.
void expect_grid(const TempDir& dir, const GridCase& c) {
  SCOPED_TRACE(c.name);
  auto p = [&](const std::string& n) { return (dir / n).string(); };
  const std::string grid = fs::path(c.file).stem().string() + "g";
  const RunResult r = imagegrid(dir, c.file, grid, c.band);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<double> want = gdal_pixels(dir, p(c.file), c.expand, c.bytes);
  if (c.own) {
    const std::vector<uint8_t> rows = nitffix::expected_rows(*c.own);
    want.clear();
    for (size_t i = 0; i + 1 < rows.size(); i += 2) want.push_back(rows[i] | rows[i + 1] << 8);
  }
  const std::vector<double> t = gdal_transform(dir, p(c.file));
  ASSERT_EQ(t.size(), 4u);
  std::vector<std::string> grids{grid};
  if (c.planes > 1) {
    GridNameList names;
    ASSERT_EQ(GenStackNamesRead(p(grid).c_str(), names), c.planes);
    grids.assign(names.begin(), names.end());
  }
  for (int k = 0; k < c.planes; ++k) {
    GridData d;
    ASSERT_EQ(grid_read(fs::path(grids[k]).is_absolute() ? grids[k] : p(grids[k]), d), 0);
    const size_t n = size_t(d.rows) * d.cols;
    const int plane = c.planes > 1 ? k : (c.expand ? c.band - 1 : 0);
    ASSERT_GE(want.size(), (plane + 1) * n);
    size_t bad = n;
    for (size_t i = 0; i < n && bad == n; ++i)
      if (std::fabs(d.cells[i] - std::floor(want[plane * n + i] / c.divide)) > c.tolerance) bad = i;
    ASSERT_EQ(bad, n) << "plane " << k << ": " << d.cells[bad] << " for GDAL's " << want[plane * n + bad];
    EXPECT_NEAR(d.xmin, t[0], 1e-9);
    EXPECT_NEAR(d.cellsize, t[1], 1e-9);
    EXPECT_NEAR(d.ymin + d.rows * d.cellsize, t[2], 1e-9);
    EXPECT_NEAR(d.cellsize, -t[3], 1e-9);
  }
}

TEST(NitfImageGrid, EightBitGridsHoldGdalsPixelsAndLieWhereGdalPlacesThem) {
  if (!have_tool("gdal_translate") || !have_tool("gdalinfo")) GTEST_SKIP() << "gdal-bin is not installed";
  TempDir dir("nitfgrid");
  ASSERT_TRUE(write_nitf((dir / "grey.ntf").string(), {9, 9, 1, 8, 'B'}));
  ASSERT_TRUE(write_nitf((dir / "rgb.ntf").string(), {9, 9, 3, 8, 'P', 4, 4, "NC", "RGB"}));
  expect_grid(dir, {"8-bit grey", "grey.ntf", 1, 1, 1});
  expect_grid(dir, {"RGB as a stack", "rgb.ntf", 0, 3, 1});
}

TEST(NitfImageGrid, DeeperSamplesAreScaledByTheirSignificantBits) {
  if (!have_tool("gdal_translate") || !have_tool("gdalinfo")) GTEST_SKIP() << "gdal-bin is not installed";
  TempDir dir("nitfdeep");
  auto p = [&](const std::string& n) { return (dir / n).string(); };
  // GDAL reads these 12-bit blocks otherwise: the image's own samples count.
  const Image twelve{9, 9, 1, 12, 'B', 4, 4};
  ASSERT_TRUE(write_nitf(p("twelve.ntf"), twelve));
  ASSERT_TRUE(write_nitf(p("abpp11.ntf"), {9, 9, 1, 16, 'B'}, [](nitf_image_subheader& s) { s.ABPP = 11; }));
  ASSERT_TRUE(write_nitf(p("wide.ntf"), {9, 9, 1, 16, 'S', 8, 8}));
  const GridCase cases[] = {
      {"12-bit uncompressed", "twelve.ntf", 1, 1, 16, false, 2, &twelve},
      {"ABPP 11 of 16 bits", "abpp11.ntf", 1, 1, 8, false, 2},
      {"16 bits, unsigned", "wide.ntf", 1, 1, 256, false, 2},
  };
  for (const GridCase& c : cases) expect_grid(dir, c);
}

TEST(NitfImageGrid, JpegGridsHoldGdalsPixels) {
  if (!have_tool("gdal_translate") || !have_tool("gdalinfo")) GTEST_SKIP() << "gdal-bin is not installed";
  TempDir dir("nitfjpeg");
  Image jpeg{24, 24, 3, 8, 'P', 8, 8, "C3", "RGB", "00.0"};
  jpeg.icords = 'G';
  ASSERT_TRUE(nitffix::write_jpeg_image((dir / "blocks.ntf").string(), jpeg, 75));
  Image one{16, 16, 1, 8, 'B', 0, 0, "C3", "MONO", "00.0"};
  one.icords = 'G';
  ASSERT_TRUE(nitffix::write_jpeg_image((dir / "onejpeg.ntf").string(), one, 75));
  expect_grid(dir, {"JPEG in blocks", "blocks.ntf", 0, 3, 1, false, 1, nullptr, 1});
  expect_grid(dir, {"JPEG in one block", "onejpeg.ntf", 1, 1, 1, false, 1, nullptr, 1});
}

// JPEG blocks decode with the Huffman tables they carry, standard or made
// for their own data; a block whose data is corrupt fails the read instead
// of giving made-up cells.
TEST(NitfImageGrid, JpegBlocksWithTheirOwnTablesHoldGdalsPixels) {
  if (!have_tool("gdal_translate") || !have_tool("gdalinfo")) GTEST_SKIP() << "gdal-bin is not installed";
  TempDir dir("nitfown");
  std::string pgm = "P5\n64 64\n255\n";
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) pgm.push_back(char((x * 7 + y * 13 + (x * y) % 29) % 256));
  write_file(dir / "in.pgm", pgm);
  const RunResult t = run({tool_path("gdal_translate"), "-q", "-of", "NITF", "-co", "IC=C3", "-co", "BLOCKXSIZE=32",
                           "-co", "BLOCKYSIZE=32", "in.pgm", "gdal.ntf"},
                          dir.path());
  ASSERT_EQ(t.exit_code, 0) << t.err;
  // GDAL's four blocks, from the first block's start to the last one's end,
  // as the data of a 2.0 file (the version this reader takes).
  const std::string gdal = nitffix::slurp((dir / "gdal.ntf").string());
  const size_t first = gdal.find("\xFF\xD8\xFF"), last = gdal.rfind("\xFF\xD9");
  ASSERT_TRUE(first != std::string::npos && last != std::string::npos && last > first);
  ASSERT_NE(gdal.find("\xFF\xC4", first), std::string::npos) << "blocks without tables of their own";
  Image im{64, 64, 1, 8, 'B', 32, 32, "C3", "MONO", "00.0"};
  im.icords = 'G';
  nitf_file f;
  nitf_image_subheader sub;
  nitffix::prepare(im, f, sub);
  ASSERT_TRUE(nitffix::write_file((dir / "own.ntf").string(), f, sub,
                                  std::vector<uint8_t>(gdal.begin() + first, gdal.begin() + last + 2)));
  expect_grid(dir, {"GDAL's JPEG blocks", "own.ntf", 1, 1, 1, false, 1, nullptr, 1});
  // Blocks with Huffman tables made for their own data, grey and colour.
  Image grey{48, 48, 1, 8, 'B', 16, 16, "C3", "MONO", "00.0"};
  Image rgb{24, 24, 3, 8, 'P', 8, 8, "C3", "RGB", "00.0"};
  for (Image* o : {&grey, &rgb}) o->icords = 'G';
  ASSERT_TRUE(nitffix::write_jpeg_image((dir / "optgrey.ntf").string(), grey, 75, true));
  ASSERT_TRUE(nitffix::write_jpeg_image((dir / "optrgb.ntf").string(), rgb, 75, true));
  expect_grid(dir, {"grey blocks with optimised tables", "optgrey.ntf", 1, 1, 1, false, 1, nullptr, 1});
  expect_grid(dir, {"colour blocks with optimised tables", "optrgb.ntf", 0, 3, 1, false, 1, nullptr, 1});
  // End the last block's scan early: libjpeg warns and would pad it.
  std::string bytes = nitffix::slurp((dir / "own.ntf").string());
  const size_t scan = bytes.rfind("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  bytes[scan + 40] = '\xFF';
  bytes[scan + 41] = '\xD9';
  write_file(dir / "cut.ntf", bytes);
  const RunResult r = imagegrid(dir, "cut.ntf", "cutg", 1);
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("Corrupt JPEG data"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Error: Unable to"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "cutg"));
}

TEST(NitfImageGrid, CibFrameGivesGdalsPixelsAndCorners) {
  if (!have_tool("gdal_translate") || !have_tool("gdalinfo")) GTEST_SKIP() << "gdal-bin is not installed";
  TempDir dir("cibgrid");
  ASSERT_TRUE(write_frames(dir));
  expect_grid(dir, {"CIB frame", "cib.ntf", 1, 1, 1});
}

TEST(NitfImageGrid, CadrgFrameBandGivesGdalsExpandedPixels) {
  if (!have_tool("gdal_translate") || !have_tool("gdalinfo")) GTEST_SKIP() << "gdal-bin is not installed";
  TempDir dir("cadrggrid");
  ASSERT_TRUE(write_frames(dir));
  expect_grid(dir, {"CADRG frame, green", "cadrg.ntf", 2, 1, 1, true});
}

TEST(NitfImageGrid, MaskedJpegBlocksAreFoundThroughTheMaskTable) {
  if (!have_tool("gdal_translate") || !have_tool("gdalinfo")) GTEST_SKIP() << "gdal-bin is not installed";
  TempDir dir("m3grid");
  Image blocks{16, 16, 1, 8, 'B', 8, 8, "M3", "MONO", "00.0"};
  blocks.icords = 'G';
  ASSERT_TRUE(nitffix::write_masked_jpeg_image((dir / "blocks.ntf").string(), blocks, 75, 1));
  Image one{16, 16, 3, 8, 'P', 0, 0, "M3", "RGB", "00.0"};
  one.icords = 'G';
  ASSERT_TRUE(nitffix::write_masked_jpeg_image((dir / "one.ntf").string(), one, 75, -1));
  expect_grid(dir, {"four blocks, one not stored", "blocks.ntf", 1, 1, 1, false, 1, nullptr, 1});
  expect_grid(dir, {"one RGB block", "one.ntf", 0, 3, 1, false, 1, nullptr, 1});
}

TEST(NitfImageGrid, RefusedImagesFailWithAMessageAndNoGrid) {
  // Two bands and none chosen; 12-bit JPEG.
  TempDir dir("nitfbad");
  auto p = [&](const std::string& n) { return (dir / n).string(); };
  ASSERT_TRUE(write_nitf(p("two.ntf"), {4, 4, 2, 8, 'B'}));
  ASSERT_TRUE(write_nitf(p("c3twelve.ntf"), {8, 8, 1, 8, 'B'}, [](nitf_image_subheader& s) {
    std::memcpy(s.IC, "C3", 2);
    s.NBPP = 12;
  }));
  // Layouts left out are named before the refusal: a bi-level image, and a
  // file of version 2.1 (only its version differs).
  ASSERT_TRUE(nitffix::write_image(p("bilevel.ntf"), {8, 8, 1, 1, 'B', 0, 0, "C1", "MONO", "1.0 "}));
  ASSERT_TRUE(write_nitf(p("v21.ntf"), {4, 4, 1, 8, 'B'}));
  std::string v21 = nitffix::slurp(p("v21.ntf"));
  v21.replace(0, 9, "NITF02.10");
  testsupport::write_file(p("v21.ntf"), v21);
  struct Refused {
    const char* file;
    std::string cause;  // empty when the reader names none
    const char* message;
  };
  const Refused cases[] = {
      {"two.ntf", "", "Error: Unable to"},
      {"c3twelve.ntf", "c3twelve.ntf is a 12-bit JPEG-compressed NITF image: not supported", "Error: Unable to"},
      {"bilevel.ntf", "bilevel.ntf is a bi-level (C1) NITF image: not supported", "BI-LEVEL Compression is not supported!"},
      {"v21.ntf", "v21.ntf is a NITF 2.1 file: not supported", "Error: Unable to"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.file);
    const RunResult r = imagegrid(dir, c.file, "out", 0);
    EXPECT_NE(r.exit_code, 0);
    const std::string all = r.out + r.err;
    EXPECT_NE(all.find(c.message), std::string::npos) << all;
    // Before the message when both go to the same stream.
    if (!c.cause.empty()) {
      EXPECT_NE(r.err.find(c.cause), std::string::npos) << all;
      if (r.err.find(c.message) != std::string::npos) {
        EXPECT_LT(r.err.find(c.cause), r.err.find(c.message)) << all;
      }
    }
    EXPECT_FALSE(fs::exists(p("out")));
  }
  // A chosen band of the two-band image opens.
  img_udf_params prm;
  EXPECT_EQ(nitf_udf_open(p("two.ntf").c_str(), 2, 0, 0, 0, prm), 0);
  EXPECT_EQ(nitf_udf_close(), 0);
  EXPECT_EQ(nitf_udf_open(p("two.ntf").c_str(), 0, 0, 0, 0, prm), -1);
}

// Compression codes outside the set of the format (NC, NM, C0-C4, M3, M4)
// are refused: "M0" once read as an image of absent blocks (an all-zero
// grid or copy, exit 0) where GDAL refuses it. Codes whose subheader does
// not add up are refused already when the image is identified.
TEST(NitfImageGrid, UnknownCompressionCodesAreRefused) {
  TempDir dir("nitfic");
  auto p = [&](const std::string& n) { return (dir / n).string(); };
  struct Case {
    const char* ic;
    const char* cause;  // nullptr: refused without naming the cause
  } cases[] = {{"M0", "ic.ntf is a NITF image of compression M0: not supported"},
               {"XX", nullptr}, {"M1", nullptr}, {"M9", nullptr}, {"C0", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ic);
    ASSERT_TRUE(nitffix::write_image(p("ic.ntf"), {4, 5, 1, 8, 'B', 0, 0, c.ic, "MONO", "00.0"}));
    const RunResult r = imagegrid(dir, "ic.ntf", "out", 0);
    EXPECT_NE(r.exit_code, 0);
    if (c.cause) {
      EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
    }
    EXPECT_NE(r.err.find("Error"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(p("out")));
    fs::remove_all(p("out"));
    const RunResult copy = run({bin("imgcopy").string(), p("ic.ntf"), p("copy.tif"), "11"}, dir.path());
    EXPECT_NE(copy.exit_code, 0);
    EXPECT_FALSE(fs::exists(p("copy.tif")));
    fs::remove_all(p("copy.tif"));
  }
  if (have_tool("gdal_translate")) {
    ASSERT_TRUE(nitffix::write_image(p("ic.ntf"), {4, 5, 1, 8, 'B', 0, 0, "M0", "MONO", "00.0"}));
    const RunResult gd = run({tool_path("gdal_translate"), "-q", "-of", "ENVI", p("ic.ntf"), p("gdal.bsq")}, dir.path());
    EXPECT_NE(gd.exit_code, 0) << "GDAL read it";
  }
}

// A masked JPEG image whose decoding fails before it starts (its mask table
// unreadable) leaves no raw file behind.
TEST(NitfImageGrid, RawFileOfAFailedDecodingIsRemoved) {
  TempDir dir("nitfrawbad"), tmp("nitfrawbadtmp");
  Image im{16, 16, 1, 8, 'B', 8, 8, "M3", "MONO", "00.0"};
  im.icords = 'G';
  ASSERT_TRUE(nitffix::write_masked_jpeg_image((dir / "m.ntf").string(), im, 75, 1));
  // The mask table's pad code length (after IMDATOFF 26 for four blocks,
  // BMRLNTH 4, TMRLNTH 0) made longer than the file: the table is not read.
  std::string b = nitffix::slurp((dir / "m.ntf").string());
  const size_t table = b.find(std::string("\0\0\0\x1a\0\x04\0\0\0\0", 10));
  ASSERT_NE(table, std::string::npos);
  b.replace(table + 8, 2, "\xff\xff");
  write_file(dir / "m.ntf", b);
  const RunResult r = imagegrid(dir, "m.ntf", "mg", 1, {"TMP=" + tmp.path().string()});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("Error: "), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "mg"));
  for (const auto& e : fs::recursive_directory_iterator(tmp.path())) ADD_FAILURE() << e.path() << " left";
}

// Headers whose numbers are not numbers or whose lengths do not add up:
// IMAGEGRID ends with its message and no grid, where before the image was
// made of header bytes; GDAL refuses the same files.
TEST(NitfImageGrid, HeadersThatDoNotAddUpAreRefused) {
  TempDir dir("nitfhdr");
  auto p = [&](const std::string& n) { return (dir / n).string(); };
  ASSERT_TRUE(write_nitf(p("good.ntf"), {4, 5, 1, 8, 'B'}));
  const std::string good = nitffix::slurp(p("good.ntf"));
  nitf_file f;
  ASSERT_EQ(nitf_open(p("good.ntf").c_str(), "rb", &f), 0);
  const int64_t hl = f.HL, lish = f.segments[0].subheader[0];
  nitf_close(&f);
  // Offsets of the file header: FL 342, HL 354, NUMI 360, LISH 363, LI 369.
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    bool gdal_refuses;
  } cases[] = {
      {"LISH not a number", [](std::string& b) { b.replace(363, 6, "AAAAAA"); }, true},
      {"LI negative", [](std::string& b) { b.replace(369, 10, "00000000-1"); }, true},
      {"NUMI past the header length", [](std::string& b) { b.replace(360, 3, "002"); }, true},
      {"HL short of the header", [&](std::string& b) { b.replace(354, 6, std::to_string(1000000 + hl - 20).substr(1)); }, false},
      {"HL not a number", [](std::string& b) { b.replace(354, 6, "00 3A0"); }, false},
      {"LISH short of the subheader", [&](std::string& b) { b.replace(363, 6, std::to_string(1000000 + lish - 10).substr(1)); }, false},
      {"segments past the end of the file", [](std::string& b) { b.resize(b.size() - 1); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string b = good;
    c.damage(b);
    write_file(dir / "bad.ntf", b);
    nitf_file g;
    nitf_image_subheader s;
    const bool opened = nitf_open(p("bad.ntf").c_str(), "rb", &g) == 0;
    EXPECT_TRUE(!opened || nitf_read_image_subheader(0, &g, &s) != 0);
    if (opened) nitf_close(&g);
    const RunResult r = imagegrid(dir, "bad.ntf", "out", 1);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("Error: Unable to"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(p("out")));
    if (c.gdal_refuses && have_tool("gdal_translate")) {
      const RunResult gd = run({tool_path("gdal_translate"), "-q", "-of", "ENVI", p("bad.ntf"), p("gdal.bsq")}, dir.path());
      EXPECT_NE(gd.exit_code, 0) << "GDAL read it";
    }
  }
  // The good file still converts.
  const RunResult ok = imagegrid(dir, "good.ntf", "goodg", 1);
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
}

TEST(NitfDrivers, IdentificationQueriesAndTheRpfKind) {
  TempDir dir("nitfid");
  auto p = [&](const std::string& n) { return (dir / n).string(); };
  ASSERT_TRUE(write_nitf(p("plain.ntf"), {9, 9, 1, 8, 'B'}, [](nitf_image_subheader& s) {
    nitffix::set(s.IGEOLO, "322000N0923000W322000N0913000W312000N0913000W312000N0923000W");
  }));
  ASSERT_TRUE(write_nitf(p("lut.ntf"), {4, 4, 1, 8, 'B', 0, 0, "NC", "RGB/LUT"}, [](nitf_image_subheader& s) {
    s.ICORDS = 'N';
    nitf_band& b = s.bands[0];
    b.NLUTS = 3;
    b.NELUT = 256;
    b.lut.assign(768, 7);
  }));
  ASSERT_TRUE(write_frames(dir));

  struct Case {
    std::string name;
    int type, kind;
    std::string found;
  } cases[] = {
      {"cib.ntf", 1000, 1, "cib.ntf"},
      {"cadrg.ntf", 1001, 2, "cadrg.ntf"},
      {"plain.ntf", 1002, 2, "plain.ntf"},
      {"plain", 1002, 2, "plain.ntf"},  // ".ntf" appended
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char found[256];
    int type = 0;
    g_rpf_kind = 0;
    ASSERT_EQ(img_identify(p(c.name).c_str(), found, type), 1);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(g_rpf_kind, c.kind);
    EXPECT_EQ(fs::path(found).filename(), c.found);
  }

  double w[6];
  ASSERT_EQ(img_world_get(1002, p("plain.ntf").c_str(), w), 1);
  EXPECT_NEAR(w[4], -92.5, 1e-12);
  EXPECT_NEAR(w[5], 32 + 20.0 / 60, 1e-12);
  EXPECT_NEAR(w[0], 1.0 / 8, 1e-12);
  EXPECT_NEAR(w[3], -1.0 / 8, 1e-12);
  ASSERT_EQ(img_world_get(1002, p("lut.ntf").c_str(), w), 1);  // ICORDS 'N'
  EXPECT_EQ(std::vector<double>(w, w + 6), (std::vector<double>{1, 0, 0, -1, 0, 0}));
  int bands = 0, rows = 0, cols = 0;
  ASSERT_EQ(img_band_count(1002, p("lut.ntf").c_str(), bands), 1);
  EXPECT_EQ(bands, 3);
  ASSERT_EQ(img_size_get(1001, p("cadrg.ntf").c_str(), rows, cols), 1);
  EXPECT_EQ(rows * 10000 + cols, 1536 * 10000 + 1536);
  // The query of a type finds that type's driver only.
  EXPECT_EQ(img_size_get(1003, p("plain.ntf").c_str(), rows, cols), -1);
  img_handle h;
  EXPECT_EQ(img_open(h, p("plain.ntf").c_str(), 1003, 1, 0, nullptr, nullptr), -1);
  img_close(h);
}

TEST(NitfDrivers, SixteenBitDisplayOpenStretchesTheWholeRange) {
  TempDir dir("nitfdisp");
  const std::string file = (dir / "w.ntf").string();
  ASSERT_TRUE(write_nitf(file, {4, 4, 1, 16, 'B'}));
  img_handle h;
  ASSERT_EQ(img_open(h, file.c_str(), 1002, 1, 1, nullptr, nullptr), 1);
  EXPECT_EQ(h.colormap.stretch_scale, 0.00390625f);
  EXPECT_EQ(h.colormap.stretch_min, 0);
  EXPECT_EQ(h.colormap.stretch_max, 65535);
  EXPECT_EQ(h.colormap.count, 256);
  img_close(h);
  // A display open needs a band.
  EXPECT_EQ(img_open(h, file.c_str(), 1002, 0, 1, nullptr, nullptr), -1);
  img_close(h);
}

TEST(NitfDrivers, CompositeOpenDeliversTheChosenBandsInOrder) {
  TempDir dir("nitfrgb");
  const std::string file = (dir / "c.ntf").string();
  ASSERT_TRUE(write_nitf(file, {4, 6, 3, 8, 'P', 0, 0, "NC", "RGB"}));
  img_handle h;
  EXPECT_EQ(img_open_rgb(h, file.c_str(), 1002, 3, 1, 2, 0, nullptr, nullptr), -1);  // display only
  img_close(h);
  ASSERT_EQ(img_open_rgb(h, file.c_str(), 1002, 3, 1, 2, 1, nullptr, nullptr), 1);
  ASSERT_EQ(img_window_set(h, 1002, 0, 5, 0, 3), 1);
  ASSERT_EQ(h.row_transfer(h, 2), 0);
  const int bands[3] = {2, 0, 1};
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 6; ++c) EXPECT_EQ(h.rgb8[k][c], nitffix::sample(bands[k], 2, c, 8)) << k << "," << c;
  img_close(h);
}

// Rows of image 0 through the NITF entry, planes of NCOLS bytes.
std::string entry_rows(const std::string& file) {
  img_udf_params prm;
  if (nitf_udf_open(file.c_str(), 0, 0, 0, 0, prm) != 0) return "open failed";
  std::string out(size_t(prm.bands) * prm.cols, '\0'), all;
  for (int r = 0; r < prm.rows; ++r) {
    if (nitf_udf_read_row(r, reinterpret_cast<uint8_t*>(out.data())) != 0) all += "read failed";
    all += out;
  }
  return nitf_udf_close() == 0 ? all : "close failed";
}

TEST(NitfDrivers, MultiBlockJpegIsDecodedOnceIntoAPrivateRawFile) {
  TempDir tmp("nitftmp"), a("nitfa"), b("nitfb");
  ::setenv("TMP", tmp.path().c_str(), 1);
  Image im{16, 16, 1, 8, 'B', 8, 8, "C3", "MONO", "00.0"};
  ASSERT_TRUE(nitffix::write_jpeg_image((a / "x.ntf").string(), im, 75));
  im.bands = 3;
  im.irep = "RGB";
  ASSERT_TRUE(nitffix::write_jpeg_image((b / "x.ntf").string(), im, 75));
  const std::string first = entry_rows((a / "x.ntf").string());
  ASSERT_EQ(first.size(), 16u * 16);
  std::vector<fs::path> dirs(fs::directory_iterator(tmp.path()), fs::directory_iterator());
  ASSERT_EQ(dirs.size(), 1u);
  struct stat st;
  ASSERT_EQ(::stat(dirs[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The image data destroyed: a second open reads the raw file made before.
  std::string bytes = nitffix::slurp((a / "x.ntf").string());
  std::fill(bytes.end() - 200, bytes.end(), '\0');
  write_file(a / "x.ntf", bytes);
  EXPECT_EQ(entry_rows((a / "x.ntf").string()), first);
  // A file of the same name elsewhere gets its own.
  const std::string other = entry_rows((b / "x.ntf").string());
  EXPECT_EQ(other.size(), 3u * 16 * 16);
  EXPECT_EQ(std::distance(fs::directory_iterator(dirs[0]), fs::directory_iterator()), 2);
  ::unsetenv("TMP");
}

TEST(NitfImageGrid, RawFilesAreRemovedAtTheEndOfTheRun) {
  TempDir dir("nitfrun"), tmp("nitfruntmp");
  Image im{16, 16, 1, 8, 'B', 8, 8, "C3", "MONO", "00.0"};
  ASSERT_TRUE(nitffix::write_jpeg_image((dir / "j.ntf").string(), im, 75));
  const RunResult r = imagegrid(dir, "j.ntf", "jg", 1, {"TMP=" + tmp.path().string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

}  // namespace

// Every NITF of the fuzz corpus but the damaged ones copies whole through
// the single-image interface (the world asked before the open) and holds
// GDAL's pixels; the 12-bit file is packed in a way GDAL reads otherwise, so
// only its copy is checked. The damaged ones are refused.
TEST(NitfImageCopy, CorpusFilesCopyWholeWithGdalsPixels) {
  const bool gdal = have_tool("gdal_translate");
  TempDir dir("nitfcopy");
  int seen = 0;
  for (const auto& e : fs::directory_iterator(fs::path(GIS_SOURCE_DIR) / "fuzz" / "corpus" / "nitf")) {
    const std::string name = e.path().stem().string();
    SCOPED_TRACE(name);
    const std::string out = (dir / (name + ".bsq")).string();
    const RunResult r = run({bin("imgcopy").string(), e.path().string(), out, "11"}, dir.path());
    // Damaged seeds are refused, with nothing written.
    if (name.rfind("damaged-", 0) == 0) {
      EXPECT_NE(r.exit_code, 0);
      EXPECT_FALSE(fs::exists(out));
      continue;
    }
    ++seen;
    ASSERT_EQ(r.exit_code, 0) << r.err;
    if (!gdal || name == "twelve") continue;
    const std::string theirs = (dir / (name + "-gdal.bsq")).string();
    ASSERT_EQ(run({tool_path("gdal_translate"), "-q", "-of", "ENVI", "-co", "INTERLEAVE=BSQ", e.path().string(), theirs},
                  dir.path())
                  .exit_code,
              0);
    EXPECT_EQ(nitffix::slurp(out), nitffix::slurp(theirs));
  }
  EXPECT_EQ(seen, 5);
  if (!gdal) GTEST_SKIP() << "gdal_translate (gdal-bin) is not installed: the images were not read back by GDAL";
}

// While a NITF is open for reading, a query of its own world or size is
// answered from it, one of another file fails, and the open image stays
// readable either way.
TEST(NitfDrivers, QueriesWhileAnImageIsOpenLeaveItReadable) {
  TempDir dir("nitfquery");
  const std::string a = (dir / "a.ntf").string(), b = (dir / "b.ntf").string();
  ASSERT_TRUE(write_nitf(a, {9, 7, 1, 8, 'B'}));
  ASSERT_TRUE(write_nitf(b, {4, 4, 1, 8, 'B'}));
  char found[1024] = {};
  int type = 0;
  ASSERT_EQ(img_identify(a.c_str(), found, type), 1);
  double before[6], during[6];
  ASSERT_EQ(img_world_get(type, a.c_str(), before), 1);
  ASSERT_EQ(img_open_rw(a.c_str(), 'r', type, 1), 1);
  std::vector<int32_t> first(16), again(16);
  ASSERT_EQ(img_read_row(0, first.data(), 16), 1);
  EXPECT_EQ(img_world_get(type, a.c_str(), during), 1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(during[i], before[i]) << i;
  int rows = 0, cols = 0;
  EXPECT_EQ(img_size_get(type, a.c_str(), rows, cols), 1);
  EXPECT_EQ(rows, img_rows());
  EXPECT_EQ(cols, img_cols());
  EXPECT_LT(img_size_get(type, b.c_str(), rows, cols), 0);
  img_handle second;
  EXPECT_LT(img_open(second, b.c_str(), type, 1, 0, " ", " "), 0);
  ASSERT_EQ(img_read_row(0, again.data(), 16), 1);
  EXPECT_EQ(again, first);
  ASSERT_EQ(img_read_row(img_rows() - 1, again.data(), 16), 1);
  img_close_rw('r');
  // Closed, the other file answers again.
  EXPECT_EQ(img_size_get(type, b.c_str(), rows, cols), 1);
  EXPECT_EQ(rows, 4);
}
