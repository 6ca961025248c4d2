// Damaged and unusual TIFF files through IMAGEGRID: hand-made files whose
// declared sizes, types or strips do not fit what they hold are refused with
// the reader's message and a failing status, leaving no grid; those that are
// only unusual give the cells GDAL reads from the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "image/tiff/tiff.h"
#include "support/test_support.h"
#include "tiff_helpers.h"
#include "vkgridio/gridtext.h"

namespace fs = std::filesystem;
using namespace tifftest;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::write_file;

namespace {

// GeoTIFF placement of every file: cells of 1, upper-left corner (100, 200).
std::vector<Tag> placed(std::vector<Tag> tags) {
  tags.push_back({33550, 12, {}, {}, {1, 1, 0}});
  tags.push_back({33922, 12, {}, {}, {0, 0, 0, 100, 200, 0}});
  return tags;
}

// The tags of a w x h image of one sample, `rows` rows a strip.
std::vector<Tag> image_tags(uint32_t w, uint32_t h, uint32_t bits, uint32_t compression, uint32_t rows,
                            std::vector<Tag> extra = {}) {
  std::vector<Tag> t = {{256, 4, {w}},           {257, 4, {h}}, {258, 3, {bits}}, {259, 3, {compression}},
                        {262, 3, {1}},           {273, 4, {}},  {277, 3, {1}},    {278, 4, {rows}},
                        {279, 4, {}}};
  for (const Tag& e : extra) {
    std::erase_if(t, [&](const Tag& x) { return x.tag == e.tag; });
    t.push_back(e);
  }
  return placed(t);
}

std::string u8s(const std::vector<int>& v) {
  std::string s;
  for (int b : v) s += static_cast<char>(b);
  return s;
}

// The 8 x 4 bytes of the plain test image, one strip a row.
std::vector<std::string> ramp_rows() {
  std::vector<std::string> rows;
  for (int r = 0; r < 4; ++r) {
    std::string row;
    for (int c = 0; c < 8; ++c) row += static_cast<char>(r * 40 + c * 3);
    rows.push_back(row);
  }
  return rows;
}
std::vector<double> ramp_cells() {
  std::vector<double> v;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) v.push_back(r * 40 + c * 3);
  return v;
}

std::string coded(const std::string& raw, bool lzw) {
  std::vector<uint8_t> out(raw.size() * 2 + 64);
  const auto* in = reinterpret_cast<const uint8_t*>(raw.data());
  const int64_t n = lzw ? img_lzw_encode(in, out.data(), static_cast<int64_t>(raw.size()))
                        : packbits_encode(in, out.data(), static_cast<int64_t>(raw.size()));
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
}

// A little-endian file with the count of one entry of its directory changed.
std::string with_entry_count(std::string file, int tag, uint32_t count) {
  auto u16 = [&](size_t at) { return static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8; };
  const size_t ifd = u16(4) | static_cast<size_t>(u16(6)) << 16;
  for (size_t e = ifd + 2; e + 12 <= file.size() && e < ifd + 2 + 12 * size_t(u16(ifd)); e += 12)
    if (u16(e) == tag)
      for (int i = 0; i < 4; ++i) file[e + 4 + static_cast<size_t>(i)] = static_cast<char>(count >> (8 * i));
  return file;
}

struct Damage {
  std::string what;
  std::string file;
  int band = 0;
  std::string message;        // the refusal; empty when the file is read
  std::vector<double> cells = {};  // what is read otherwise, top row first
};

}  // namespace

TEST(TiffDamage, RefusedWithTheReadersMessageOrReadAsStored) {
  const std::vector<std::string> rows = ramp_rows();
  const std::string whole = rows[0] + rows[1] + rows[2] + rows[3];
  std::string noise;
  for (int i = 0; i < 64 * 64; ++i) noise += static_cast<char>((i * 7919) >> 3);
  // The image in strips of one row, with the StripByteCounts entries given.
  auto with_counts = [](const std::vector<Tag>& counts) {
    std::vector<Tag> t = image_tags(8, 4, 8, 1, 1);
    std::erase_if(t, [](const Tag& x) { return x.tag == 279; });
    t.insert(t.end(), counts.begin(), counts.end());
    return t;
  };
  const std::vector<Damage> cases = {
      // A text stored as 40 LONGs is no text: it is left out.
      {"text tag stored as LONG", tiff_bytes({whole}, image_tags(8, 4, 8, 1, 4, {{270, 4, std::vector<uint32_t>(40, 0x41414141)}})),
       0, "", ramp_cells()},
      // The first of two StripByteCounts entries is the one read.
      {"StripByteCounts twice, LONG then SHORT",
       tiff_bytes(rows, with_counts({{279, 4, {8, 8, 8, 8}}, {279, 3, {1, 1, 1, 1}}})),
       0, "", ramp_cells()},
      {"SamplesPerPixel 40000 with PackBits",
       tiff_bytes({coded(std::string(64, '\0'), false)},
                  image_tags(8, 4, 8, 32773, 4, {{277, 3, {40000}}})),
       1, "SamplesPerPixel = 40000 is not supported"},
      {"SamplesPerPixel 65535 with LZW",
       tiff_bytes({coded(std::string(64, '\0'), true)}, image_tags(8, 4, 8, 5, 4, {{277, 3, {65535}}})), 1,
       "SamplesPerPixel = 65535 is not supported"},
      {"unsigned 32-bit sample above 2^31",
       tiff_bytes({u8s({1, 0, 0, 0, 0, 0, 0, 0x80, 2, 0, 0, 0, 3, 0, 0, 0})}, image_tags(4, 1, 32, 1, 1)), 0,
       "Unsigned 32 bit TIFF samples above 2147483647 are not supported"},
      {"PackBits strip too short for 3000 x 3000", tiff_bytes({std::string(20, '\x81')}, image_tags(3000, 3000, 8, 32773, 3000)),
       0, "Strip 0 is too short: 20 bytes for 9000000 bytes of rows"},
      {"LZW strip cut in half", tiff_bytes({coded(noise, true).substr(0, coded(noise, true).size() / 2)},
                                           image_tags(64, 64, 8, 5, 64)),
       0, "Strip 0 is too short: it decodes to"},
      // Codes that do not begin with Clear are not searched for a stream that does.
      {"LZW strip starting with junk", tiff_bytes({u8s({0x0E, 0, 0, 1, 3, 0}) + coded(whole, true)}, image_tags(8, 4, 8, 5, 4)),
       0, "Strip 0 is too short: it decodes to 0 bytes of 32"},
      {"PackBits literal past the strip", tiff_bytes({u8s({0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}, image_tags(128, 1, 8, 32773, 1)),
       0, "PackBitsDecode Error: Strip Data Ends Inside a Run"},
      {"StripByteCounts shorter than the strip",
       tiff_bytes(rows, with_counts({{279, 4, {8, 3, 8, 8}}})),
       0, "Strip 1 is too short: 3 bytes for 8 bytes of rows"},
      {"strip past the end of the file",
       tiff_bytes(rows, with_counts({{279, 4, {8, 8, 8, 0x7FFFFFF0}}})),
       0, "Strip 3 lies outside the file"},
      {"ImageWidth as a DOUBLE", tiff_bytes({whole}, image_tags(8, 4, 8, 1, 4, {{256, 12, {}, {}, {8}}})), 0,
       "Tag 256 is not one number (type 12, count 1)"},
      {"Compression given twice in one entry", tiff_bytes({whole}, image_tags(8, 4, 8, 1, 4, {{259, 3, {1, 1}}})), 0,
       "Tag 259 is not one number (type 3, count 2)"},
      {"SampleFormat without values", tiff_bytes({whole}, image_tags(8, 4, 8, 1, 4, {{339, 3, {}}})), 0,
       "A list of 0 values for 1 samples a pixel"},
      {"MinSampleValue as a DOUBLE", tiff_bytes({whole}, image_tags(8, 4, 8, 1, 4, {{280, 12, {}, {}, {0}}})), 0,
       "Tag 280 is not one number (type 12, count 1)"},
      {"CIELab samples", tiff_bytes({whole}, image_tags(8, 4, 8, 1, 4, {{262, 3, {8}}})), 0,
       "PhotometricInterpretation = 8 is not supported"},
      {"undefined 4-bit samples", tiff_bytes({whole.substr(0, 16)}, image_tags(8, 4, 4, 1, 4, {{339, 3, {4}}})), 0,
       "Undefined 4 bit TIFF samples are not supported"},
      {"PlanarConfiguration 3", tiff_bytes({whole}, image_tags(8, 4, 8, 1, 4, {{284, 3, {3}}})), 0,
       "PlanarConfiguration = 3 is not supported"},
      {"RowsPerStrip 0", tiff_bytes({whole}, image_tags(8, 4, 8, 1, 4, {{278, 4, {0}}})), 0,
       "RowsPerStrip = 0 is not supported"},
      {"group 4 coding of 8 samples", tiff_bytes({whole}, image_tags(8, 4, 1, 4, 4, {{277, 3, {8}}})), 0,
       "CCITT compression of 8 samples of 1 bits is not supported"},
      {"group 4 strip of 2 bytes for 100 rows", tiff_bytes({u8s({0x80, 0x80})}, image_tags(100, 100, 1, 4, 100)), 0,
       "Strip 0 is too short: 2 bytes for 1300 bytes of rows"},
      {"StripByteCounts without values", with_entry_count(tiff_bytes(rows, image_tags(8, 4, 8, 1, 1)), 279, 0), 0,
       "StripByteCounts holds no values"},
      {"strips with a tile tag", tiff_bytes({whole}, image_tags(8, 4, 8, 1, 4, {{323, 3, {1}}})), 0,
       "Tiled TIFF images are not supported"},
      {"neither II nor MM", "IM" + tiff_bytes({whole}, image_tags(8, 4, 8, 1, 4), true).substr(2), 0,
       "Unable to get image to map transformation"},
      {"GeoTIFF width past 2^31", tiff_bytes({whole}, image_tags(0x80000000u, 4, 8, 1, 4)), 0,
       "Image of 2147483648 x 4 pixels cannot be read"},
  };
  for (const Damage& c : cases) {
    TempDir dir("tiffdamage");
    write_file(dir / "d.tif", c.file);
    const RunResult r =
        testsupport::run_qor({"kestrel", "imagegrid", "d.tif", "g", "", std::to_string(c.band), "1"}, dir.path());
    if (c.message.empty()) {
      ASSERT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
      GridData g;
      ASSERT_EQ(grid_read((dir / "g").string(), g), 0) << c.what;
      EXPECT_EQ(g.cells, c.cells) << c.what;
      EXPECT_DOUBLE_EQ(g.xmin, 100) << c.what;
    } else {
      EXPECT_NE(r.exit_code, 0) << c.what;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
      EXPECT_FALSE(fs::exists(dir / "g")) << c.what;
    }
  }
}

// Strips stored with offset 0 and byte count 0 hold no data (GDAL writes
// them for empty blocks with SPARSE_OK): their rows read as 0, as GDAL reads
// them, and not from the start of the file. One case is hand-made: a strip
// at offset 0 with a non-zero count is read from there, like any other.
TEST(TiffDamage, SparseStripsReadAsZero) {
  for (const char* tool : {"gdal_translate", "gdal_create"})
    if (!have(tool)) GTEST_SKIP() << tool << " not installed";
  std::string asc = "ncols 6\nnrows 6\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 6; ++c) asc += (c ? " " : "") + std::to_string(r == 2 || r == 3 ? 0 : r * 10 + c + 1);
    asc += "\n";
  }
  struct Sparse {
    std::string what, make;  // shell command writing s.tif in the directory
  };
  const std::string part = "gdal_translate -q -ot Byte -co SPARSE_OK=TRUE -co BLOCKYSIZE=2 ";
  const std::string empty = "gdal_create -q -of GTiff -outsize 10 10 -bands 1 -ot Byte -co SPARSE_OK=TRUE ";
  const std::vector<Sparse> cases = {
      {"1 bit, its one strip sparse", empty + "-co NBITS=1 s.tif"},
      {"8 bits, its one strip sparse", empty + "s.tif"},
      {"group 4, its one strip sparse", empty + "-co NBITS=1 -co COMPRESS=CCITTFAX4 s.tif"},
      {"uncompressed, middle strip sparse", part + "-co COMPRESS=NONE a.asc s.tif"},
      {"LZW, middle strip sparse", part + "-co COMPRESS=LZW a.asc s.tif"},
      {"PackBits, middle strip sparse", part + "-co COMPRESS=PACKBITS a.asc s.tif"},
  };
  for (const Sparse& c : cases) {
    TempDir dir("tiffsparse");
    const std::string d = dir.path().string();
    write_file(dir / "a.asc", asc);
    ASSERT_EQ(sh("cd '" + d + "' && " + c.make), 0) << c.what;
    write_file(dir / "s.tifw", "1\n0\n0\n-1\n0.5\n5.5\n");
    const std::vector<double> want = gdal_band(d + "/s.tif", 1, d);
    ASSERT_FALSE(want.empty()) << c.what;
    const RunResult r = testsupport::run_qor({"kestrel", "imagegrid", "s.tif", "g", "", "0", "1"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
    GridData g;
    ASSERT_EQ(grid_read((dir / "g").string(), g), 0) << c.what;
    EXPECT_EQ(g.cells, want) << c.what;
  }
  // Offset 0 with a count: the strip is the file's first bytes.
  TempDir dir("tiffsparse");
  std::vector<Tag> tags = image_tags(4, 2, 8, 1, 1, {{273, 4, {0, 0}}, {279, 4, {4, 0}}});
  write_file(dir / "h.tif", tiff_bytes({}, tags));
  const RunResult r = testsupport::run_qor({"kestrel", "imagegrid", "h.tif", "g", "", "0", "1"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  GridData g;
  ASSERT_EQ(grid_read((dir / "g").string(), g), 0);
  EXPECT_EQ(g.cells, (std::vector<double>{'I', 'I', 42, 0, 0, 0, 0, 0}));
}

// A BigTIFF (64-bit offsets, version 43) is a layout the reader leaves out:
// it says so before IMAGEGRID's own refusal, in both byte orders.
TEST(TiffDamage, BigTiffIsNamedAsTheCause) {
  const std::string big_le = std::string("II\x2B\0\x08\0\0\0", 8) + std::string(16, '\0');
  const std::string big_be = std::string("MM\0\x2B\0\x08\0\0", 8) + std::string(16, '\0');
  for (const std::string& file : {big_le, big_be}) {
    TempDir dir("bigtiff");
    write_file(dir / "b.tif", file);
    write_file(dir / "b.tifw", "1\n0\n0\n-1\n0.5\n3.5\n");
    const RunResult r = testsupport::run_qor({"kestrel", "imagegrid", "b.tif", "g", "", "0", "1"}, dir.path());
    EXPECT_NE(r.exit_code, 0);
    const size_t cause = r.err.find("b.tif is a BigTIFF file: not supported");
    ASSERT_NE(cause, std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Error: Unable to", cause), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "g"));
  }
  if (!have("gdal_translate")) GTEST_SKIP() << "gdal_translate not installed";
  TempDir dir("bigtiff");
  write_file(dir / "a.asc", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n3 4\n");
  ASSERT_EQ(sh("cd '" + dir.path().string() + "' && gdal_translate -q -co BIGTIFF=YES a.asc g.tif"), 0);
  const RunResult r = testsupport::run_qor({"kestrel", "imagegrid", "g.tif", "g", "", "0", "1"}, dir.path());
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("g.tif is a BigTIFF file: not supported"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "g"));
}

// A TIFF without georeference, resolution or position tags is the plain
// pixel grid: one map unit a pixel, the centre of the lower-left pixel at
// (0, 0), so the top row lies at y = rows - 1. GDAL reads the grid's cells
// file where the image's pixels are.
TEST(TiffWorld, BareTiffGetsThePlainPixelGrid) {
  TempDir dir("tiffbare");
  const int cols = 3, rows = 512;
  std::string pixels;
  for (int i = 0; i < cols * rows; ++i) pixels += static_cast<char>((i * 7) % 251);
  write_file(dir / "bare.tif",
             tiff_bytes({pixels}, {{256, 3, {3}}, {257, 3, {512}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}},
                                   {273, 4, {}}, {277, 3, {1}}, {278, 3, {512}}, {279, 4, {}}}));
  const RunResult r = testsupport::run_qor({"kestrel", "imagegrid", "bare.tif", "g", "", "1"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  GridData g;
  ASSERT_EQ(grid_read((dir / "g").string(), g), 0);
  EXPECT_EQ(g.cols, cols);
  EXPECT_EQ(g.rows, rows);
  EXPECT_DOUBLE_EQ(g.cellsize, 1.0);
  EXPECT_DOUBLE_EQ(g.xmin, -0.5);
  EXPECT_DOUBLE_EQ(g.ymin, -0.5);
  ASSERT_EQ(g.cells.size(), pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(g.cells[i], static_cast<unsigned char>(pixels[i])) << i;
  if (!have("gdalinfo")) GTEST_SKIP() << "gdal-bin not installed";
  const std::string info = testsupport::gdalinfo_lines(dir / "g" / "value.bil", {"Origin", "Pixel Size"});
  EXPECT_NE(info.find("Origin = (-0.500000000000000,511.500000000000000)"), std::string::npos) << info;
  EXPECT_NE(info.find("Pixel Size = (1.000000000000000,-1.000000000000000)"), std::string::npos) << info;
  EXPECT_EQ(gdal_band((dir / "g" / "value.bil").string(), 1, (dir / "s").string()),
            gdal_band((dir / "bare.tif").string(), 1, (dir / "t").string()));
}
