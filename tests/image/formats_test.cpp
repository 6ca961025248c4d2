// Run-length, Sun raster and ERDAS images and the keyword colormaps,
// checked against independent tools (netpbm, GDAL) where installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/colormap.h"
#include "image/formats.h"
#include "image/georef.h"
#include "image/image.h"
#include "image/single_image.h"
#include "image_helpers.h"
#include "support/test_support.h"
#include "vkbase/messages.h"

namespace {

using testsupport::have_tool;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

using imagetest::bytes;
using imagetest::read_image;
using imagetest::sh;

// Write rows of 32-bit values through the single-image interface.
void write_image(const std::string& path, int type, int option, int bits, int rows, int cols, int bands,
                 const std::vector<int32_t>& v, const img_colormap_desc* cmap = nullptr, int max_value = 255) {
  // The last argument selects the band: 1 opens a one-band image, 0 takes all bands of an image
  // with several.
  ASSERT_EQ(img_open_rw(path.c_str(), 'w', type, bands == 1 ? 1 : 0), 1);
  img_size_desc size{bits, rows, cols, bands, max_value};
  img_header_desc hd;
  ASSERT_EQ(img_header_build(type, 1, option, nullptr, size, cmap, hd), 0);
  ASSERT_GE(img_header_write(type, hd, cmap), 0);
  // The values are ordered by row and, within a row, by band: row r starts at r * cols * bands and
  // holds the columns of the first band, then those of the second. read_image returns the same
  // order, so results can be compared with v directly.
  for (int r = 0; r < rows; ++r)
    ASSERT_GE(img_write_row(r, v.data() + static_cast<size_t>(r) * cols * bands, cols * bands), 0);
  // The image is closed before a test looks at the file, so what the writer still has to finish is
  // on disk by then.
  ASSERT_EQ(img_close_rw('w'), 1);
}

// ---- RLC ------------------------------------------------------------------

TEST(Rlc, RowRecords) {
  TempDir dir("fmt");
  const std::string p = (dir / "m.rlc").string();
  // Five rows of four columns; the value of row r and column c is at r * 4 + c.
  std::vector<int32_t> v(5 * 4, 0);
  v[2 * 4 + 1] = v[2 * 4 + 2] = 1;  // row 2: columns 1 and 2
  v[3 * 4 + 0] = 7;                 // row 3: column 0 only
  v[4 * 4 + 3] = 1;
  write_image(p, IMG_RLC, 0, 1, 5, 4, 1, v);
  // Columns are stored counted from the right edge, as a start and an end that is not included:
  // columns 1 and 2 of row 2 become the pair 1, 3 and column 0 of row 3 becomes 3, 4. The empty
  // rows 0 and 1 have a zero count and no pair.
  EXPECT_EQ(read_file(p), bytes({0, 5, 0, 4, 0, 0, 0, 0, 0, 1, 0, 1, 0, 3, 0, 1, 0, 3, 0, 4, 0, 1, 0, 0, 0, 1}));

  int rows, cols, bands;
  std::vector<int32_t> back = read_image(p, IMG_RLC, 1, rows, cols, bands);
  // The format keeps one bit per pixel, so the 7 written in row 3 comes back as 1; the expected
  // values are reduced the same way.
  for (auto& x : v) x = x != 0;
  EXPECT_EQ(back, v);

  // sequential reading: row 3 first, then a request for row 1 gets row 4's record
  ASSERT_EQ(img_open_rw(p.c_str(), 'r', IMG_RLC, 1), 1);
  std::vector<int32_t> row(4);
  ASSERT_EQ(img_read_row(3, row.data(), 4), 1);
  EXPECT_EQ(row, (std::vector<int32_t>{1, 0, 0, 0}));
  ASSERT_EQ(img_read_row(1, row.data(), 4), 1);
  EXPECT_EQ(row, (std::vector<int32_t>{0, 0, 0, 1}));
  img_close_rw('r');
  // With no image open there is no colour count to give, and the call returns -1.
  EXPECT_EQ(img_colors(), -1);
}

TEST(Rlc, RunsAndBadCounts) {
  TempDir dir("fmt");
  const std::string p = (dir / "r.rlc").string();
  write_file(p, bytes({0, 2, 0, 5, 0, 1, 0, 0, 0, 2, 0, 3}));  // row 0: pair (0, 2); row 1: count 3
  ASSERT_EQ(img_open_rw(p.c_str(), 'r', IMG_RLC, 1), 1);
  // The file holds no colormap, yet two colours are reported: index 1 is the set pixel and shows
  // as white.
  EXPECT_EQ(img_colors(), 2);
  int first, last;
  uint8_t r[2], g[2], b[2];
  ASSERT_EQ(img_colormap_get(first, last, r, g, b), 1);
  EXPECT_EQ(r[1], 255);
  // Switches the open image to reading by runs; 0 stands for the reading side, and the writer test
  // below passes 1.
  ASSERT_EQ(img_runs_enable(0), 1);
  int count = 0;
  uint16_t lengths[8];
  uint8_t values[8];
  ASSERT_EQ(img_read_row_runs(0, count, lengths, values), 1);
  // The pair (0, 2) counts from the right edge of five columns, so the two set pixels are columns
  // 3 and 4: a run of three zeros, then a run of two ones.
  ASSERT_EQ(count, 2);
  EXPECT_EQ(lengths[0], 3);
  EXPECT_EQ(values[0], 0);
  EXPECT_EQ(lengths[1], 2);
  EXPECT_EQ(values[1], 1);
  EXPECT_EQ(img_read_row_runs(1, count, lengths, values), -1);  // 3 runs cannot fit 5 columns
  img_close_rw('r');
  // Opened afresh to read the same two rows as values; the good row must agree with its runs and
  // the bad one must be refused here as well.
  ASSERT_EQ(img_open_rw(p.c_str(), 'r', IMG_RLC, 1), 1);
  std::vector<int32_t> row(5);
  ASSERT_EQ(img_read_row(0, row.data(), 5), 1);
  EXPECT_EQ(row, (std::vector<int32_t>{0, 0, 0, 1, 1}));
  EXPECT_EQ(img_read_row(1, row.data(), 5), -1);
  img_close_rw('r');
}

// Writes one row through the value interface and again through the run interface and requires the
// same bytes in both files.
TEST(Rlc, RunsWriterMatchesValueWriter) {
  TempDir dir("fmt");
  const std::string a = (dir / "a.rlc").string(), b = (dir / "b.rlc").string();
  std::vector<int32_t> v = {1, 1, 0, 0, 1, 0, 1, 1};
  write_image(a, IMG_RLC, 0, 1, 1, 8, 1, v);
  ASSERT_EQ(img_open_rw(b.c_str(), 'w', IMG_RLC, 1), 1);
  img_header_desc hd;
  ASSERT_EQ(img_header_build(IMG_RLC, 1, 0, nullptr, img_size_desc{1, 1, 8, 1, 1}, nullptr, hd), 0);
  ASSERT_EQ(img_header_write(IMG_RLC, hd, nullptr), 1);
  ASSERT_EQ(img_runs_enable(1), 1);
  // The lengths add up to the eight columns and spell out v: 1 1, 0 0, 1, 0, 1 1.
  const uint16_t lengths[] = {2, 2, 1, 1, 2};
  const uint8_t values[] = {1, 0, 1, 0, 1};
  ASSERT_EQ(img_write_row_runs(0, 5, lengths, values), 1);
  img_close_rw('w');
  EXPECT_EQ(read_file(a), read_file(b));
}

// ---- Sun raster -------------------------------------------------------------

TEST(SunRaster, RowBytesAndEncoding) {
  // Rows are padded to a multiple of 16 bits. Three pixels of 8 bits take 3 bytes and become 4,
  // three of 1 bit take 1 and become 2, and three of 24 bits take 9 and become 10.
  EXPECT_EQ(sun_row_bytes(3, 8), 4);
  EXPECT_EQ(sun_row_bytes(3, 1), 2);
  EXPECT_EQ(sun_row_bytes(3, 24), 10);
  // The encoder carries a run over from one sun_encode call to the next. It must therefore be
  // reset before a new input, and finished afterwards to put out the run still pending.
  auto enc = [](const std::vector<uint8_t>& in) {
    sun_encoder_reset();
    std::vector<uint8_t> out;
    sun_encode(in.data(), in.size(), out);
    sun_encoder_finish(out);
    return out;
  };
  // A run is the escape byte 0x80, the length less one, and the value: four sevens give 0x80 3 7.
  EXPECT_EQ(enc({7, 7, 7, 7}), (std::vector<uint8_t>{0x80, 3, 7}));
  // Two equal bytes stay as they are, since a coded run would take three.
  EXPECT_EQ(enc({7, 7}), (std::vector<uint8_t>{7, 7}));
  // A single 0x80 in the data would be read as the escape, so it is written as 0x80 followed by 0.
  EXPECT_EQ(enc({0x80}), (std::vector<uint8_t>{0x80, 0}));
  // Two escape bytes are coded as a run, three bytes in place of the four that two single ones
  // would take.
  EXPECT_EQ(enc({0x80, 0x80}), (std::vector<uint8_t>{0x80, 1, 0x80}));
  // The length byte ends at 0xFF, a run of 256, so 300 is split into 256 and 44, the latter stored
  // as 43.
  EXPECT_EQ(enc(std::vector<uint8_t>(300, 9)), (std::vector<uint8_t>{0x80, 0xFF, 9, 0x80, 43, 9}));
}

// Builds a Sun raster in memory: eight big-endian header words, then the colormap, then the data.
// Both length words come from the strings passed in, so the tests can vary depth, type and map
// type while the lengths stay right.
std::string sun_file(int w, int h, int depth, int type, int map_type, const std::string& map, const std::string& data) {
  auto word = [](uint32_t v) { return bytes({int(v >> 24), int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)}); };
  return word(0x59A66A95) + word(w) + word(h) + word(depth) + word(static_cast<uint32_t>(data.size())) + word(type) +
         word(map_type) + word(static_cast<uint32_t>(map.size())) + map + data;
}

TEST(SunRaster, ReadsPlainEncodedAndRefuses) {
  TempDir dir("fmt");
  const std::string p = (dir / "s.ras").string();
  // 3 x 2 image of 8 bits, byte-encoded: row 0 = 5 5 5 pad, row 1 = 1 2 3 pad
  write_file(p, sun_file(3, 2, 8, 2, 1, "\x01\x02\x03\x04\x05\x06", bytes({0x80, 0x02, 5, 0, 1, 2, 3, 0})));
  int rows, cols, bands;
  // The encoded bytes expand to two rows of four; the fourth byte of a row is padding and must not
  // show up as a pixel.
  EXPECT_EQ(read_image(p, IMG_SUNRASTER, 1, rows, cols, bands), (std::vector<int32_t>{5, 5, 5, 1, 2, 3}));
  ASSERT_EQ(img_open_rw(p.c_str(), 'r', IMG_SUNRASTER, 1), 1);
  // The six map bytes are three bytes for each of two colours.
  EXPECT_EQ(img_colors(), 2);
  img_close_rw('r');

  // Same kind of image but with colormap type 2, which is refused when the file is opened.
  write_file(p, sun_file(3, 1, 8, 1, 2, "\x01\x02\x03", "abcd"));
  EXPECT_EQ(img_open_rw(p.c_str(), 'r', IMG_SUNRASTER, 1), -1);
  write_file(p, sun_file(3, 1, 4, 1, 0, "", "abcd"));
  // The capture has to exist before the open that reports the message.
  Capture cap;
  EXPECT_EQ(img_open_rw(p.c_str(), 'r', IMG_SUNRASTER, 1), -1);
  EXPECT_TRUE(cap.has("SUNRASTER 4-Bit data not supported"));
}

TEST(SunRaster, TrueColourSplitsIntoBands) {
  TempDir dir("fmt");
  const std::string p = (dir / "c.ras").string();
  // 2 x 1 of 24 bits: pixels stored blue, green, red
  write_file(p, sun_file(2, 1, 24, 1, 0, "", bytes({1, 2, 3, 4, 5, 6})));
  int rows, cols, bands;
  // The two pixels 1 2 3 and 4 5 6 are split by band with red first: red 3 6, green 2 5, blue 1 4.
  EXPECT_EQ(read_image(p, IMG_SUNRASTER, 0, rows, cols, bands), (std::vector<int32_t>{3, 6, 2, 5, 1, 4}));
  EXPECT_EQ(bands, 3);
  // and written back from three bands
  const std::string q = (dir / "d.ras").string();
  write_image(q, IMG_SUNRASTER, 0, 8, 1, 2, 3, {3, 6, 2, 5, 1, 4});
  // The data starts after the 32-byte header. Two pixels of three bytes make an even row, so no
  // padding follows.
  EXPECT_EQ(read_file(q).substr(32), bytes({1, 2, 3, 4, 5, 6}));
}

TEST(SunRaster, EncodedOutputRewritesLength) {
  TempDir dir("fmt");
  const std::string p = (dir / "e.ras").string();
  // Four rows of one repeated value, so the encoded data is far shorter than the 1200 bytes of
  // pixels and a length taken from the image size would be wrong.
  std::vector<int32_t> v(4 * 300, 9);
  write_image(p, IMG_SUNRASTER, 1, 8, 4, 300, 1, v);
  const std::string f = read_file(p);
  ASSERT_GE(f.size(), 32u);
  const auto* b = reinterpret_cast<const uint8_t*>(f.data());
  // Bytes 16 to 19 are the data length, big-endian. It depends on how well the rows compress, so
  // it is checked against the size the file really has.
  const uint32_t length = uint32_t{b[16]} << 24 | b[17] << 16 | b[18] << 8 | b[19];
  EXPECT_EQ(length, f.size() - 32);
  // The low byte of the type word; 2 marks byte-encoded data.
  EXPECT_EQ(b[23], 2);
  int rows, cols, bands;
  EXPECT_EQ(read_image(p, IMG_SUNRASTER, 1, rows, cols, bands), v);
}

TEST(SunRasterInterop, Netpbm) {
  if (!have_tool("pnmtorast") || !have_tool("rasttopnm")) GTEST_SKIP() << "netpbm not installed";
  TempDir dir("fmt");
  // Five columns make odd rows, so the padding byte is tested in both directions between the two
  // programs.
  write_file(dir / "in.pgm", "P2\n5 3\n255\n0 10 20 30 40\n50 60 70 80 90\n255 254 1 2 3\n");
  const std::vector<int32_t> grey = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 255, 254, 1, 2, 3};
  for (const char* opt : {"-standard", "-rle"}) {
    SCOPED_TRACE(opt);
    const std::string ras = (dir / "in.ras").string();
    ASSERT_EQ(sh("pnmtorast " + std::string(opt) + " '" + (dir / "in.pgm").string() + "' > '" + ras + "'"), 0);
    ASSERT_EQ(img_open_rw(ras.c_str(), 'r', IMG_SUNRASTER, 1), 1);
    // The raster may come with a colormap or without one. With one, the row values are indices and
    // are turned into shades through the map; without one, they are the shades already.
    const int n = img_colors();
    std::vector<int32_t> row(5), idx;
    for (int r = 0; r < 3; ++r) {
      ASSERT_EQ(img_read_row(r, row.data(), 5), 1);
      idx.insert(idx.end(), row.begin(), row.end());
    }
    std::vector<uint8_t> red(256), green(256), blue(256);
    int first = 0, last = 0;
    std::vector<int32_t> shade;
    if (n > 0) {
      ASSERT_EQ(img_colormap_get(first, last, red.data(), green.data(), blue.data()), 1);
      // The image is grey, so the red part of the map is enough to get the shade.
      for (int32_t i : idx) shade.push_back(red[i]);
    } else {
      shade = idx;
    }
    EXPECT_EQ(shade, grey);
    img_close_rw('r');
  }
  // what is written reads back through netpbm
  for (int option : {0, 1}) {
    const std::string out = (dir / "o.ras").string();
    write_image(out, IMG_SUNRASTER, option, 8, 3, 5, 1, grey);
    ASSERT_EQ(sh("rasttopnm '" + out + "' | pnmtopnm -plain > '" + (dir / "o.pnm").string() + "'"), 0) << option;
    std::istringstream in(read_file(dir / "o.pnm"));
    std::string magic;
    int w, h, maxv;
    in >> magic >> w >> h >> maxv;
    std::vector<int32_t> got;
    int x;
    while (in >> x) got.push_back(x);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(got, grey) << option;
  }
}

TEST(SunRasterInterop, NetpbmTrueColourAndBits) {
  if (!have_tool("pnmtorast")) GTEST_SKIP() << "netpbm not installed";
  TempDir dir("fmt");
  // 20 x 20 pixels of distinct colours: written as a 24-bit raster
  std::string ppm = "P3\n20 20\n255\n";
  // Laid out as read_image returns it: row r, band k, column c is at (r * 3 + k) * 20 + c. For row
  // 1, band 2, column 5 that is 105, holding 25.
  std::vector<int32_t> planes(3 * 400);
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 20; ++c) {
      // Red and green alone tell all 400 pixels apart. That is more than a colormap of 256 entries
      // can hold, so the raster has to be true colour.
      const int rgb[3] = {r * 12, c * 12, (r * 20 + c) % 256};
      for (int k = 0; k < 3; ++k) {
        ppm += std::to_string(rgb[k]) + " ";
        planes[(r * 3 + k) * 20 + c] = rgb[k];
      }
    }
  write_file(dir / "c.ppm", ppm);
  for (const char* opt : {"-standard", "-rle"}) {
    const std::string ras = (dir / "c.ras").string();
    ASSERT_EQ(sh("pnmtorast " + std::string(opt) + " '" + (dir / "c.ppm").string() + "' > '" + ras + "'"), 0);
    int rows, cols, bands;
    EXPECT_EQ(read_image(ras, IMG_SUNRASTER, 0, rows, cols, bands), planes) << opt;
    EXPECT_EQ(bands, 3);
  }
  write_file(dir / "b.pbm", "P1\n10 2\n1 0 1 0 0 0 0 0 0 1\n0 1 0 0 0 0 0 0 1 1\n");
  const std::string bits = (dir / "b.ras").string();
  ASSERT_EQ(sh("pnmtorast '" + (dir / "b.pbm").string() + "' > '" + bits + "'"), 0);
  // the pixels netpbm itself decodes from that file
  ASSERT_EQ(sh("rasttopnm '" + bits + "' | pnmtopnm -plain > '" + (dir / "back.pbm").string() + "'"), 0);
  std::istringstream in(read_file(dir / "back.pbm"));
  std::string magic;
  int w = 0, h = 0;
  in >> magic >> w >> h;
  std::vector<int32_t> expect;
  char ch;
  // Plain PBM may put its digits together without spaces, so they are read one character at a
  // time; the stream skips the white space.
  while (in >> ch)
    if (ch == '0' || ch == '1') expect.push_back(ch - '0');
  int rows, cols, bands;
  EXPECT_EQ(read_image(bits, IMG_SUNRASTER, 1, rows, cols, bands), expect);
  // Ten columns by two rows. Without this check, an empty result on both sides would pass as
  // equal.
  EXPECT_EQ(expect.size(), 20u);
}

// 16-bit Sun pixels are written big-endian and read back as the same
// values (netpbm knows no such pixels).
TEST(SunRaster, SixteenBitsWrittenAndReadBack) {
  TempDir dir("fmt");
  const std::string p = (dir / "w.ras").string();
  // 1239 is 0x04D7, so its two bytes differ and swapped ones would show; 65535 would come back
  // negative from a signed read.
  const std::vector<int32_t> v = {1, 1239, 65535, 0};
  write_image(p, IMG_SUNRASTER, 0, 16, 2, 2, 1, v);
  const std::string f = read_file(p);
  ASSERT_EQ(f.size(), 32u + 8u);
  // The fourth header word, at byte 12, is the depth.
  EXPECT_EQ(f.substr(12, 4), bytes({0, 0, 0, 16}));
  EXPECT_EQ(f.substr(32), bytes({0x00, 0x01, 0x04, 0xd7, 0xff, 0xff, 0x00, 0x00}));
  int rows, cols, bands;
  EXPECT_EQ(read_image(p, IMG_SUNRASTER, 1, rows, cols, bands), v);
}

// Every writer takes the values its samples hold and refuses a row with one
// beyond them, instead of storing its low bits.
TEST(ImageWriters, ValuesBeyondTheSamplesAreRefused) {
  // One kind of image a writer supports. In high, the 32-bit Sun raster has 0xFFFFFF, as its
  // pixels carry three colour bytes and not a full 32-bit number.
  struct Case {
    int type;
    const char* ext;
    int bits, bands;
    int32_t high;  // the largest value stored; -1 is refused by every one
  };
  const Case cases[] = {
      {IMG_BMP, "bmp", 1, 1, 1},          {IMG_BMP, "bmp", 4, 1, 15},
      {IMG_BMP, "bmp", 8, 1, 255},        {IMG_BMP, "bmp", 8, 3, 255},
      {IMG_JFIF, "jpg", 8, 1, 255},       {IMG_JFIF, "jpg", 8, 3, 255},
      {IMG_ERDAS, "gis", 4, 1, 15},       {IMG_ERDAS, "gis", 8, 1, 255},
      {IMG_ERDAS, "lan", 16, 2, 65535},   {IMG_SUNRASTER, "ras", 1, 1, 1},
      {IMG_SUNRASTER, "ras", 8, 1, 255},  {IMG_SUNRASTER, "ras", 16, 1, 65535},
      {IMG_SUNRASTER, "ras", 8, 3, 255},  {IMG_SUNRASTER, "ras", 32, 1, 0xFFFFFF},
  };
  TempDir dir("fmt");
  int i = 0;
  for (const Case& c : cases) {
    const std::string p = (dir / ("o" + std::to_string(i++) + "." + c.ext)).string();
    SCOPED_TRACE(p + " bits " + std::to_string(c.bits) + " bands " + std::to_string(c.bands));
    const int cols = 2, n = cols * c.bands;
    // Tries the value just above the limit and then -1, with the file opened again for both. The
    // sum is made in 64 bits and still fits 32 for every limit listed.
    for (const int64_t bad : {int64_t{c.high} + 1, int64_t{-1}}) {
      ASSERT_EQ(img_open_rw(p.c_str(), 'w', c.type, c.bands == 1 ? 1 : 0), 1);
      img_size_desc size{c.bits, 2, cols, c.bands, 255};
      img_header_desc hd;
      ASSERT_EQ(img_header_build(c.type, 1, 0, nullptr, size, nullptr, hd), 0);
      ASSERT_GE(img_header_write(c.type, hd, nullptr), 0);
      // A row filled with the largest allowed value has to pass first, which shows that the
      // refusal below is due to the one changed value.
      std::vector<int32_t> row(static_cast<size_t>(n), c.high);
      EXPECT_GE(img_write_row(0, row.data(), n), 0);
      // The bad value goes in the last place, in the last band, so a check that stops early would
      // miss it.
      row[static_cast<size_t>(n - 1)] = static_cast<int32_t>(bad);
      EXPECT_LT(img_write_row(1, row.data(), n), 0) << bad;
      img_close_rw('w');
    }
  }
}

// ---- ERDAS ------------------------------------------------------------------

TEST(Erdas, FourBitPackingAndTrailer) {
  TempDir dir("fmt");
  const std::string p = (dir / "c.gis").string();
  std::vector<int32_t> v = {0, 1, 2, 3, 4, 5, 1, 2};
  img_colormap_desc cm;
  // Sixteen equal colours with different red, green and blue, so the order of the tables in the
  // trailer can be told from the values.
  cm.count = 16;
  cm.red.assign(16, 200);
  cm.green.assign(16, 100);
  cm.blue.assign(16, 50);
  write_image(p, IMG_ERDAS, 0, 4, 1, 8, 1, v, &cm, 5);
  const std::string f = read_file(p);
  // A 128-byte header, then eight pixels of four bits in four bytes.
  ASSERT_EQ(f.size(), 128u + 4);
  // The last byte holds the pixels 1 and 2; the first of a pair goes in the low four bits.
  EXPECT_EQ(static_cast<uint8_t>(f[128 + 3]), 0x21);
  EXPECT_EQ(f.substr(0, 6), "HEAD74");
  // The colours are not in the image file but in a trailer of the same name, with the extension
  // trl.
  const std::string trl = read_file(dir / "c.trl");
  // 128 bytes of label and three tables of 256. Green comes first, at 128, and red second, at 384.
  ASSERT_EQ(trl.size(), 896u);
  EXPECT_EQ(trl.substr(0, 7), "TRAIL74");
  EXPECT_EQ(static_cast<uint8_t>(trl[128 + 15]), 100);  // green
  // Entry 16 lies past the sixteen colours given and is zero.
  EXPECT_EQ(trl[128 + 16], 0);
  EXPECT_EQ(static_cast<uint8_t>(trl[384]), 200);  // red
  int rows, cols, bands;
  EXPECT_EQ(read_image(p, IMG_ERDAS, 1, rows, cols, bands), v);
  ASSERT_EQ(img_open_rw(p.c_str(), 'r', IMG_ERDAS, 1), 1);
  // The trailer's tables are of full size, so 256 colours are reported though sixteen were
  // written.
  EXPECT_EQ(img_colors(), 256);
  img_close_rw('r');
}

TEST(Erdas, BandsAndStatistics) {
  TempDir dir("fmt");
  const std::string lan = (dir / "m.lan").string();
  std::vector<int32_t> v(2 * 10 * 3);
  // The values reach 59000, above 32767, so 16-bit samples must be read back as unsigned.
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int32_t>(i * 1000);
  write_image(lan, IMG_ERDAS, 0, 16, 2, 10, 3, v);
  int rows, cols, bands;
  EXPECT_EQ(read_image(lan, IMG_ERDAS, 0, rows, cols, bands), v);
  img_handle h;
  ASSERT_EQ(img_open(h, lan.c_str(), IMG_ERDAS, 2, 0, nullptr, nullptr), 1);
  // A stored row spans the bands, even with one band chosen: 10 columns of 2 bytes in 3 bands.
  EXPECT_EQ(h.row_bytes, 60);
  img_close_free(h);
  {
    Capture cap;
    EXPECT_EQ(img_open(h, lan.c_str(), IMG_ERDAS, 4, 0, nullptr, nullptr), -1);
    EXPECT_TRUE(cap.has("Invalid band number, " + lan + " has 3 band(s)"));
    // The handle is closed after the failed open too, before it is used again.
    img_close_free(h);
  }
  // statistics of band 2: mean 100, deviation 20
  std::string rec(1152, '\0');
  std::memcpy(&rec[0], "TRAIL74", 7);
  // The file has one record of 1152 bytes per band. The first keeps zero statistics, so the
  // expected numbers can come from the second record alone.
  std::string sta = rec;
  const float mean = 100, dev = 20;
  std::memcpy(&rec[12], &mean, 4);
  std::memcpy(&rec[24], &dev, 4);
  sta += rec;
  write_file(dir / "m.sta", sta);
  // The same band as before, now with the statistics asked for by the 1 after the band number.
  ASSERT_EQ(img_open(h, lan.c_str(), IMG_ERDAS, 2, 1, nullptr, nullptr), 1);
  // The stretch runs two deviations to either side of the mean: 100 - 40 = 60 and 100 + 40 = 140.
  // The scale is 256 / 80 = 3.2.
  EXPECT_EQ(h.colormap.stretch_min, 60);
  EXPECT_EQ(h.colormap.stretch_max, 140);
  EXPECT_FLOAT_EQ(h.colormap.stretch_scale, 3.2f);
  img_close_free(h);

  const std::string gis = (dir / "one.gis").string();
  write_image(gis, IMG_ERDAS, 0, 8, 1, 3, 1, {7, 8, 9});
  Capture cap;
  // Band 2 of a GIS file is answered with a message and the data of its one band, not with a
  // failure.
  EXPECT_EQ(read_image(gis, IMG_ERDAS, 2, rows, cols, bands), (std::vector<int32_t>{7, 8, 9}));
  EXPECT_TRUE(cap.has("An ERDAS GIS image has only 1 band"));
  // The extension decides between GIS and LAN, so a name ending in img is refused before anything
  // is written.
  EXPECT_EQ(img_open_rw((dir / "x.img").c_str(), 'w', IMG_ERDAS, 1), -1);
  EXPECT_TRUE(cap.has("Unknown Erdas File Type"));
}

// Writes a one-bit image with a colormap of its own and expects that map to be replaced: the green
// table starts with 255 and 0, not with the 1 and 2 passed in.
TEST(Erdas, OneBitIsWrittenAsFourBitWithBlackAndWhite) {
  TempDir dir("fmt");
  const std::string p = (dir / "b.gis").string();
  img_colormap_desc cm;
  cm.count = 2;
  cm.red = {1, 2};
  cm.green = {1, 2};
  cm.blue = {1, 2};
  write_image(p, IMG_ERDAS, 0, 1, 1, 4, 1, {0, 1, 1, 0}, &cm, 1);
  const std::string trl = read_file(dir / "b.trl");
  ASSERT_EQ(trl.size(), 896u);
  EXPECT_EQ(static_cast<uint8_t>(trl[128]), 255);
  EXPECT_EQ(static_cast<uint8_t>(trl[129]), 0);
  EXPECT_EQ(read_file(p)[6], 1);  // packing: four bits
}

// Reads one band through GDAL as text lines of x, y and value, keeping the values in file order. A
// failed conversion gives an empty list, which the caller's size check reports.
std::vector<int32_t> gdal_cells(const std::string& path, int band, const TempDir& dir) {
  const std::string out = (dir / "cells.xyz").string();
  if (sh("gdal_translate -q -of XYZ -b " + std::to_string(band) + " '" + path + "' '" + out + "'") != 0) return {};
  std::istringstream in(read_file(out));
  std::vector<int32_t> cells;
  double x, y, z;
  while (in >> x >> y >> z) cells.push_back(static_cast<int32_t>(z));
  return cells;
}

TEST(ErdasInterop, Gdal) {
  if (!have_tool("gdal_translate")) GTEST_SKIP() << "gdal-bin not installed";
  TempDir dir("fmt");
  const std::string lan = (dir / "g.lan").string();
  std::vector<int32_t> v(3 * 4 * 2);
  // The remainder keeps the values below 250, within eight bits.
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int32_t>(i * 9 % 250);
  write_image(lan, IMG_ERDAS, 0, 8, 3, 4, 2, v);
  for (int b = 1; b <= 2; ++b) {
    const auto cells = gdal_cells(lan, b, dir);
    ASSERT_EQ(cells.size(), 12u) << b;
    // GDAL gives one band at a time while v has the bands interleaved by row. Band 2, row 1,
    // column 0 is cell 4 and v[(1 * 2 + 1) * 4] = v[12], which is 108.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(cells[r * 4 + c], v[(r * 2 + b - 1) * 4 + c]);
  }
  // a LAN file written by GDAL reads with the same pixels
  write_file(dir / "in.asc", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 200 3\n4 5 60000\n");
  const std::string out = (dir / "gd.lan").string();
  ASSERT_EQ(sh("gdal_translate -q -of LAN -ot Int16 '" + (dir / "in.asc").string() + "' '" + out + "'"), 0);
  int rows, cols, bands;
  auto back = read_image(out, IMG_ERDAS, 1, rows, cols, bands);
  ASSERT_EQ(back.size(), 6u);
  // These two cells fit the Int16 type the file is made with; 60000 is beyond its largest value,
  // 32767, and is not compared.
  EXPECT_EQ(back[1], 200);
  EXPECT_EQ(back[0], 1);
}

// ---- header-only files ----------------------------------------------------

TEST(HeaderFiles, EachReadBackByItsReader) {
  TempDir dir("fmt");
  auto p = [&](const char* name) { return (dir / name).string(); };
  // Run-length: rows and columns, big-endian.
  ASSERT_EQ(rlc_header_file_write(p("h.rlc").c_str(), rlc_header{7, 300}), 1);
  // 300 columns are 1 * 256 + 44, so the column bytes are 1 and 44.
  EXPECT_EQ(read_file(p("h.rlc")), bytes({0, 7, 1, 44}));
  // Sun raster: eight big-endian words.
  const sun_header sun{SUN_MAGIC, 5, 3, 8, 0, 1, 0, 0};
  ASSERT_EQ(sun_header_file_write(p("h.ras").c_str(), sun), 1);
  EXPECT_EQ(read_file(p("h.ras")).size(), 32u);
  // ERDAS: the header of an image the library wrote, alone in a new file.
  std::vector<int32_t> v(3 * 4 * 2, 9);
  write_image(p("src.lan"), IMG_ERDAS, 0, 8, 3, 4, 2, v);
  erdas_header e;
  ASSERT_EQ(erdas_header_read(p("src.lan").c_str(), e), 1);
  ASSERT_EQ(erdas_header_file_write(p("h.lan").c_str(), e), 1);
  // The copied header must match the first 128 bytes of the image it was read from.
  EXPECT_EQ(read_file(p("h.lan")), read_file(p("src.lan")).substr(0, 128));
  struct Case {
    const char* file;
    int type, rows, cols, bands;
  } cases[] = {{"h.rlc", IMG_RLC, 7, 300, 1}, {"h.ras", IMG_SUNRASTER, 3, 5, 1}, {"h.lan", IMG_ERDAS, 3, 4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    int rows = 0, cols = 0;
    // The size comes from the header alone, so this works on the files without image data. For the
    // raster, the width 5 in the header must come back as columns and the height 3 as rows.
    ASSERT_EQ(img_size_get(c.type, p(c.file).c_str(), rows, cols), 1);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(cols, c.cols);
    // The full reader wants the image data too: blank rows follow the header.
    const std::string whole = p("whole") + std::string(c.file).substr(1);
    // Replacing the leading h keeps the extension, which the ERDAS reader needs. The 256 zero
    // bytes are more than enough: the LAN image takes 3 * 4 * 2 = 24, the raster three padded rows
    // of 6, and the run-length file a zero count of two bytes for each of 7 rows.
    write_file(whole, read_file(p(c.file)) + std::string(256, '\0'));
    img_handle h;
    ASSERT_EQ(img_open(h, whole.c_str(), c.type, 1, 0, nullptr, nullptr), 1);
    EXPECT_EQ(h.rows, c.rows);
    EXPECT_EQ(h.cols, c.cols);
    EXPECT_EQ(h.bands, c.bands);
    img_close_free(h);
  }
  // A file that cannot be made, and an ERDAS header of the old kind.
  const std::string nowhere = p("none/h.rlc");
  EXPECT_EQ(rlc_header_file_write(nowhere.c_str(), rlc_header{1, 1}), -1);
  EXPECT_EQ(sun_header_file_write(nowhere.c_str(), sun), -1);
  EXPECT_EQ(erdas_header_file_write(nowhere.c_str(), e), -1);
  erdas_header old = e;
  // Replaces the six-character label at the start and leaves the rest of the good header, so the
  // label alone causes the refusal.
  std::memcpy(old.bytes, "HEADER", 6);
  EXPECT_EQ(erdas_header_file_write(p("old.lan").c_str(), old), -1);
  // The label is checked without leaving a file behind.
  EXPECT_FALSE(std::filesystem::exists(p("old.lan")));
  if (have_tool("gdalinfo")) {
    const auto r = testsupport::run({testsupport::tool_path("gdalinfo"), p("h.lan")}, dir.path());
    // GDAL prints columns before rows, so 3 rows of 4 columns read as "4, 3".
    EXPECT_NE(r.out.find("Size is 4, 3"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("Band 2 "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Band 3 "), std::string::npos) << r.out;
  }
}

// ---- colormaps ----------------------------------------------------------------

TEST(Colormaps, Keywords) {
  img_colormap m;
  int first = -1, last = -1, kind = 0;
  // 257 entries for 256 values: entry 0 is kept for no-data, and value k is at entry k + 1. That
  // is why last is 255 while the brightest shade is at 256.
  EXPECT_EQ(img_colormap_read("GRAYISH", m, first, last, kind), 257);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(last, 255);
  EXPECT_EQ(m.red[256], 255);
  EXPECT_EQ(img_colormap_read("gray", m, first, last, kind), 257);
  EXPECT_EQ(img_colormap_read("nominal", m, first, last, kind), 17);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(last, 15);
  // Entry 9 is the colour of value 8.
  EXPECT_EQ((std::vector<int>{m.red[9], m.green[9], m.blue[9]}), (std::vector<int>{255, 165, 0}));
  EXPECT_EQ(m.red[1], 0);
  EXPECT_EQ(m.red[2], 255);
  // The keywords pass in all capitals or all small letters; mixed case is not taken as a keyword.
  EXPECT_EQ(img_colormap_read("Gray", m, first, last, kind), -1);  // read as a file name, which is missing

  TempDir dir("fmt");
  write_file(dir / "c.map", "0 1 2 3\n15 4 5 6\n");
  // The map has lines for the values 0 and 15, which land in entries 1 and 16.
  ASSERT_EQ(img_colormap_read((dir / "c.map").c_str(), m, first, last, kind), 17);
  EXPECT_EQ(m.red[1], 1);
  EXPECT_EQ(m.red[16], 4);
  // Value 4 has no line in the map. Its 30 lies outside the range 1 to 4 of the two given reds, so
  // gaps are not filled by interpolating between them.
  EXPECT_EQ(m.red[5], 30);
  EXPECT_EQ(m.red[0], 0);

  // Makes value 5 the no-data colour, so the next colormap read copies entry 6 into entry 0;
  // without it, entry 0 was black above.
  ASSERT_EQ(img_nodata_set(1, 5, nullptr), 1);
  ASSERT_EQ(img_colormap_read("NOMINAL", m, first, last, kind), 17);
  EXPECT_EQ(m.green[0], m.green[6]);
  EXPECT_EQ(m.green[0], 255);
  EXPECT_EQ(img_nodata_set(1, -1, nullptr), -1);
  // The no-data setting outlives the colormap and would carry over into later tests of this
  // process, so it is switched off again.
  img_nodata_set(-1, 0, nullptr);
}

}  // namespace
