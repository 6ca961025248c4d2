// TIFF images written and read through the single-image interface: every
// compression the writer supports at every depth, and exchange with libtiff's
// tools and GDAL both ways where they are installed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "image/georef.h"
#include "image/tiff/tiff.h"
#include "support/test_support.h"
#include "tiff_helpers.h"

using namespace tifftest;
using testsupport::TempDir;

namespace {

// One round-trip case. The option is the compression code handed to write_tiff, which can settle
// on another one: option 1 on a 4-bit image ends as 32773.
struct Case {
  int bits, bands, option, w, h;
};

// The size is left out of the name, so two cases with equal bits, bands and option would share a
// file. The table has no such pair; a new entry that repeats a triple would overwrite the earlier
// file.
std::string name_of(const Case& c) {
  return "b" + std::to_string(c.bits) + "x" + std::to_string(c.bands) + "c" + std::to_string(c.option) + ".tif";
}

// Several widths leave a row ending inside a byte: 333 one-bit pixels need 42 bytes with 3 bits of
// padding, 301 two-bit pixels need 76 bytes with 6, and 999 four-bit pixels end on half a byte.
// The 6-bit case is stored as 8 bits, yet its values must come back unchanged.
const Case kCases[] = {
    {1, 1, 0, 1000, 150},    {1, 1, 1, 1000, 150},   {1, 1, 4, 1000, 150},  {1, 1, 5, 1000, 150},
    {1, 1, 32773, 333, 70},  {2, 1, 0, 301, 40},     {2, 1, 5, 301, 40},    {4, 1, 1, 1000, 40},
    {4, 1, 5, 999, 40},      {8, 1, 0, 1000, 40},    {8, 1, 5, 1000, 40},   {8, 1, 32773, 1000, 40},
    {8, 3, 0, 1000, 20},     {8, 3, 5, 1000, 20},    {8, 3, 32773, 401, 20}, {16, 1, 0, 500, 30},
    {16, 1, 5, 500, 30},     {16, 1, 32773, 500, 30}, {24, 1, 0, 300, 30},  {24, 1, 5, 300, 30},
    {32, 1, 0, 300, 30},     {32, 1, 5, 300, 30},    {6, 1, 0, 100, 20},
};

// The dimensions are asserted first because the loop indexes b by the length of a. It stops at the
// first difference, so a broken decoder gives one message and not thousands. A fatal assertion
// here leaves just this helper; the calling test goes on with its next step. The depth is not
// compared, which lets a 6-bit source match the 8-bit image read back.
void expect_same(const Img& a, const Img& b, const std::string& what) {
  ASSERT_EQ(a.w, b.w) << what;
  ASSERT_EQ(a.h, b.h) << what;
  ASSERT_EQ(a.bands, b.bands) << what;
  for (size_t i = 0; i < a.px.size(); ++i)
    if (a.px[i] != b.px[i]) {
      ADD_FAILURE() << what << ": first difference at value " << i << " (" << a.px[i] << " vs " << b.px[i] << ")";
      return;
    }
}

}  // namespace

TEST(TiffRoundTrip, EveryCompressionAndDepth) {
  TempDir dir("tiffrt");
  for (const Case& c : kCases) {
    const std::string path = (dir / name_of(c)).string();
    // The second pass writes to the same path, so it also covers replacing an existing file.
    for (int smooth = 0; smooth < 2; ++smooth) {
      Img src = pattern(c.w, c.h, c.bands, c.bits, 7u + static_cast<unsigned>(c.option), smooth == 1);
      ASSERT_EQ(write_tiff(path, src, c.option), 1) << path;
      Img back;
      ASSERT_TRUE(read_tiff(path, back)) << path;
      expect_same(src, back, path + (smooth ? " smooth" : " random"));
    }
  }
}

// Reads single bands out of a three-band file, first with the bands interleaved and then, if
// tiffcp is there, with a plane per band. Without tiffcp the test still passes on the first layout
// alone.
TEST(TiffRoundTrip, OneBandOfSeveral) {
  TempDir dir("tiffband");
  const Img src = pattern(50, 9, 3, 8, 3);
  const std::string path = (dir / "rgb.tif").string();
  ASSERT_EQ(write_tiff(path, src, 5), 1);
  std::vector<std::string> files = {path};
  const std::string planar = (dir / "planar.tif").string();
  // Strips of 4 rows split the 9 rows into 4, 4 and 1 in each plane, so band 3 starts at the
  // seventh strip and every plane ends in a short one.
  if (have("tiffcp") && sh("tiffcp -p separate -r 4 '" + path + "' '" + planar + "'") == 0) files.push_back(planar);
  for (const std::string& f : files)
    for (int band = 1; band <= 3; ++band) {
      Img one;
      ASSERT_TRUE(read_tiff(f, one, band));
      // The band argument of read_tiff counts from 1 and the index of at() from 0. The single band
      // that was read lands at index 0, whichever band was asked for.
      for (int r = 0; r < src.h; ++r)
        for (int c = 0; c < src.w; ++c) ASSERT_EQ(one.at(r, 0, c), src.at(r, band - 1, c)) << f << " " << band;
    }
}

// Reads bilevel rows as run lengths and values instead of pixels, for modified Huffman (option 1)
// and group 4 (option 4), then copies a file run by run without expanding it to pixels in the
// test.
TEST(TiffRoundTrip, RunRowsOfBilevelImages) {
  TempDir dir("tiffruns");
  const Img src = pattern(700, 40, 1, 1, 11, true);
  for (int option : {1, 4}) {
    const std::string path = (dir / ("runs" + std::to_string(option) + ".tif")).string();
    ASSERT_EQ(write_tiff(path, src, option), 1);
    ASSERT_EQ(img_open_rw(path.c_str(), 'r', IMG_TIFF, 1), 1);
    ASSERT_EQ(img_runs_enable(0), 1);
    // A row of 700 pixels cannot hold more than 700 non-empty runs, so 1024 entries are enough.
    std::vector<uint16_t> lengths(1024);
    std::vector<uint8_t> values(1024);
    for (int r = 0; r < src.h; ++r) {
      int count = 0;
      ASSERT_EQ(img_read_row_runs(r, count, lengths.data(), values.data()), 1);
      // The column carries on from one run to the next, and its final value is checked against the
      // width. That catches a row whose runs are right but stop early, which comparing values
      // alone would miss.
      int c = 0;
      for (int k = 0; k < count; ++k)
        for (int i = 0; i < lengths[static_cast<size_t>(k)]; ++i, ++c) ASSERT_EQ(values[static_cast<size_t>(k)], src.at(r, 0, c));
      ASSERT_EQ(c, src.w);
    }
    img_close_rw('r');
  }
  // Runs written to a modified Huffman output come back as the same pixels.
  const std::string in = (dir / "runs1.tif").string(), out = (dir / "copy.tif").string();
  // The reading and the writing side are open at the same time and are closed separately, by 'r'
  // and 'w'.
  ASSERT_EQ(img_open_rw(in.c_str(), 'r', IMG_TIFF, 1), 1);
  ASSERT_EQ(img_open_rw(out.c_str(), 'w', IMG_TIFF, 1), 1);
  img_size_desc size{1, src.h, src.w, 1, 1};
  img_header_desc hd;
  // Success codes differ between these calls: img_header_build gives 0, while img_header_write and
  // the run calls give 1. Further down, img_write_row gives 0 and img_read_row gives 1.
  ASSERT_EQ(img_header_build(IMG_TIFF, 1, 1, nullptr, size, nullptr, hd), 0);
  ASSERT_EQ(img_header_write(IMG_TIFF, hd, nullptr), 1);
  // Mode 2 is used here, where runs are both read and written; the loop above, which just reads
  // them, uses mode 0.
  ASSERT_EQ(img_runs_enable(2), 1);
  std::vector<uint16_t> lengths(1024);
  std::vector<uint8_t> values(1024);
  for (int r = 0; r < src.h; ++r) {
    int count = 0;
    ASSERT_EQ(img_read_row_runs(r, count, lengths.data(), values.data()), 1);
    ASSERT_EQ(img_write_row_runs(r, count, lengths.data(), values.data()), 1);
  }
  // Both sides are closed before the copy is opened again, so the comparison works on a finished
  // file.
  img_close_rw('r');
  img_close_rw('w');
  Img back;
  ASSERT_TRUE(read_tiff(out, back));
  expect_same(src, back, "runs copy");
}

// LZW codes depend on those before them, so a compressed strip can only be decoded forwards.
// Uncompressed rows lie at computable offsets and can be read in any order.
TEST(TiffRoundTrip, CompressedRowsOnlyGoForward) {
  TempDir dir("tiffback");
  const Img src = pattern(1000, 30, 1, 8, 5);
  const std::string lzw = (dir / "l.tif").string(), none = (dir / "n.tif").string();
  ASSERT_EQ(write_tiff(lzw, src, 5), 1);
  ASSERT_EQ(write_tiff(none, src, 0), 1);
  std::vector<int32_t> row(1000);
  ASSERT_EQ(img_open_rw(lzw.c_str(), 'r', IMG_TIFF, 1), 1);
  // Starting at row 20 is allowed: skipping ahead is not an error, even though the rows before it
  // in the strip must be decoded on the way.
  EXPECT_EQ(img_read_row(20, row.data(), 1000), 1);
  // An 8-bit row of 1000 pixels gives strips of 9 rows, so rows 19, 20 and 25 share the strip of
  // rows 18 to 26. Going back one row is refused with -1, and the next read shows that the refusal
  // leaves the reader usable.
  EXPECT_EQ(img_read_row(19, row.data(), 1000), -1);
  EXPECT_EQ(img_read_row(25, row.data(), 1000), 1);
  img_close_rw('r');
  ASSERT_EQ(img_open_rw(none.c_str(), 'r', IMG_TIFF, 1), 1);
  // The order jumps back and forth, and the pixels are compared as well as the return code, so a
  // row fetched from the wrong offset is noticed.
  for (int r : {29, 3, 17, 0}) {
    ASSERT_EQ(img_read_row(r, row.data(), 1000), 1);
    for (int c = 0; c < 1000; ++c) ASSERT_EQ(row[static_cast<size_t>(c)], src.at(r, 0, c));
  }
  img_close_rw('r');
}

// ---- the directory the writer builds ----------------------------------------

namespace {
// Opens a file through the low-level directory calls, so tests can look at the tags as stored
// rather than as the image interface presents them. It expects little-endian order and the TIFF
// number 42. The directory pointer stays null when the open fails, so check it before relying on
// the lookups.
struct Dir {
  std::FILE* f = nullptr;
  std::unique_ptr<tif_file> tf;
  tif_ifd* dir = nullptr;
  explicit Dir(const std::string& path) {
    f = std::fopen(path.c_str(), "rb");
    tf = tifOpen(f, TIF_II, 42, 0);
    int n = 0;
    if (tf) dir = tifReadIFD(tf.get(), n);
  }
  ~Dir() {
    if (tf) tifClose(tf, 1);
  }
  // Gives the 32-bit value field of the entry, which suits tags holding one small number. In a
  // TIFF, data too long for the field lies elsewhere and the field holds its offset, so lists are
  // read with tifReadData instead. A missing tag gives 0xFFFFFFFF, which matches none of the
  // expected values.
  uint32_t value(int tag) const {
    const tif_entry* e = tif_find(dir, tag);
    return e ? e->value : 0xFFFFFFFF;
  }
  // A missing tag counts as 0, so the same call serves to check that a tag is absent.
  uint32_t count(int tag) const {
    const tif_entry* e = tif_find(dir, tag);
    return e ? e->count : 0;
  }
};
}  // namespace

// Checks which compression the writer settles on and how many rows it puts in a strip. Option 0
// becomes 1 (none), option 1 becomes 2 on bilevel images but 32773 (PackBits) on 4 bits, and
// option 4 on 8 bits also becomes PackBits.
TEST(TiffWriter, SettledCompressionAndStrips) {
  TempDir dir("tiffw");
  // Most strip heights are 8191 / row bytes + 1 in whole numbers: 64 pixels of 4 bits take 32
  // bytes, giving 255 + 1 = 256. Group 4 at 3000 pixels expects 32, where 375 bytes would give 22.
  // The 3-bit row expects 22, which follows from its 375 bytes at 3 bits and not from the 1000
  // bytes it takes once stored as 8 bits.
  struct Row {
    int bits, w, option;
    uint32_t compression, rows_per_strip;
  } const table[] = {
      {1, 64, 1, 2, 8191 / 8 + 1},  {4, 64, 1, 32773, 256},   {8, 64, 0, 1, 128},   {1, 2000, 4, 4, 33},
      {1, 3000, 4, 4, 32},          {8, 1000, 5, 5, 9},       {3, 1000, 0, 1, 22},  {8, 50, 4, 32773, 164},
  };
  for (const Row& t : table) {
    const std::string path = (dir / "s.tif").string();
    // Three rows are fewer than the smallest strip height in the table, 9, so each image fits in
    // one strip. The counts of 1 for the strip offsets (273) and byte counts (279) below depend on
    // this.
    ASSERT_EQ(write_tiff(path, pattern(t.w, 3, 1, t.bits, 1), t.option), 1);
    Dir d(path);
    ASSERT_TRUE(d.dir);
    EXPECT_EQ(d.value(259), t.compression) << t.bits << " " << t.w << " " << t.option;
    EXPECT_EQ(d.value(278), t.rows_per_strip) << t.bits << " " << t.w;
    // A 3-bit image is written as 8 bits; one strip keeps its values in the entries.
    EXPECT_EQ(d.value(258), t.bits == 3 ? 8u : static_cast<uint32_t>(t.bits));
    EXPECT_EQ(d.count(273), 1u);
    EXPECT_EQ(d.count(279), 1u);
    // The directory comes straight after the 8-byte file header, ahead of the pixel data.
    EXPECT_EQ(d.dir->offset, 8u);
  }
}

// Writes a palette image, checks the stored map and then reads the colours back. The three
// channels follow different ramps, so swapped or shifted channels would show.
TEST(TiffWriter, ColourMapOfSixteenColours) {
  TempDir dir("tiffcm");
  img_colormap_desc m;
  m.count = 16;
  m.first = 0;
  m.red.assign(16, 0);
  m.green.assign(16, 0);
  m.blue.assign(16, 0);
  for (int i = 0; i < 16; ++i) {
    m.red[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
    m.green[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 16);
    m.blue[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  }
  const std::string path = (dir / "cm.tif").string();
  ASSERT_EQ(write_tiff(path, pattern(20, 4, 1, 4, 2), 0, nullptr, &m), 1);
  {
    Dir d(path);
    // A TIFF colour map holds three values per colour, 3 * 16 = 48. This must hold before the list
    // is read into a buffer of 48.
    ASSERT_EQ(d.count(320), 48u);
    EXPECT_EQ(d.value(262), 3u);
    std::vector<uint16_t> map(48);
    ASSERT_EQ(tifReadData({d.tf.get(), d.dir, 320, 0, map.data(), 48, TIF_LIST}), 1);
    // The map stores all reds, then all greens, then all blues, each as the byte times 256. Red 0
    // is 255 * 256 = 65280, green 2 sits at 16 + 2 as 32 * 256, and blue 15 at 32 + 15 as 15 *
    // 256.
    EXPECT_EQ(map[0], 65280);
    EXPECT_EQ(map[16 + 2], 32 * 256);
    EXPECT_EQ(map[32 + 15], 15 * 256);
  }
  // Read back: 16-bit map values give colour bytes value / 256.
  ASSERT_EQ(img_open_rw(path.c_str(), 'r', IMG_TIFF, 1), 1);
  EXPECT_EQ(img_colors(), 16);
  uint8_t r[16], g[16], b[16];
  int first = 0, last = 0;
  ASSERT_EQ(img_colormap_get(first, last, r, g, b), 1);
  EXPECT_EQ(r[0], 255);
  EXPECT_EQ(g[2], 32);
  EXPECT_EQ(b[15], 15);
  img_close_rw('r');
  if (have("tiffinfo")) {
    EXPECT_EQ(sh("tiffinfo -D '" + path + "'"), 0);
  }
}

// ---- georeference --------------------------------------------------------------

TEST(TiffGeoreference, TiePointOnTheCornerAndRotationMatrix) {
  TempDir dir("tiffgeo");
  const std::string flat = (dir / "flat.tif").string(), rot = (dir / "rot.tif").string(),
                    small = (dir / "small.tif").string(), none = (dir / "none.tif").string();
  // A world is x scale, two rotation terms, y scale, then the x and y of the centre of the first
  // cell. The three versions differ just in rotation: 0.02 is enough for the writer to store a
  // matrix, while 0.005 is small enough to be left out in favour of a tie point.
  const double world[6] = {10, 0, 0, -10, 1005, 1995};
  const double tilt[6] = {10, 0.02, 0.02, -10, 1005, 1995};
  const double slight[6] = {10, 0.005, 0.005, -10, 1005, 1995};
  const Img img = pattern(30, 20, 1, 8, 4);
  ASSERT_EQ(write_tiff(flat, img, 0, world), 1);
  ASSERT_EQ(write_tiff(rot, img, 0, tilt), 1);
  ASSERT_EQ(write_tiff(small, img, 0, slight), 1);
  ASSERT_EQ(write_tiff(none, img, 0, nullptr), 1);
  {
    Dir d(flat);
    std::vector<double> tie(6);
    ASSERT_EQ(tifReadData({d.tf.get(), d.dir, 33922, 0, tie.data(), 6, TIF_LIST}), 1);
    // The tie point holds three raster coordinates and then three world ones, so entries 3 and 4
    // are x and y. They name the corner of the cell, half a cell from the centre: 1005 - 5 = 1000
    // and 1995 + 5 = 2000.
    EXPECT_EQ(tie[3], 1000);
    EXPECT_EQ(tie[4], 2000);
    EXPECT_EQ(d.count(33550), 3u);
    EXPECT_EQ(d.count(34264), 0u);
  }
  {
    Dir d(rot);
    // The matrix is 4 by 4, hence 16 values, and it replaces the tie point rather than joining it.
    EXPECT_EQ(d.count(34264), 16u);
    EXPECT_EQ(d.count(33922), 0u);
  }
  {
    Dir d(small);
    EXPECT_EQ(d.count(33922), 6u);
    EXPECT_EQ(d.count(34264), 0u);
  }
  {
    Dir d(none);
    EXPECT_EQ(d.count(33922) + d.count(34264) + d.count(33550), 0u);
    // One rational is two 32-bit numbers, so a count of 1 fills both entries. They start at 9 so
    // that a read that stored nothing could not pass; an image without a world has the resolution
    // 0/1000.
    uint32_t res[2] = {9, 9};
    ASSERT_EQ(tifReadData({d.tf.get(), d.dir, 282, 0, res, 1, TIF_LIST}), 1);
    EXPECT_EQ(res[0], 0u);
    EXPECT_EQ(res[1], 1000u);
  }
  // The system reads its own files back to the world it wrote.
  for (const auto& [path, w] : {std::pair{flat, world}, std::pair{rot, tilt}}) {
    // The slightly rotated file is left out of this loop, because a tie point and scale cannot
    // carry its 0.005 terms back.
    double back[6];
    ASSERT_EQ(tiff_world_get(path.c_str(), back), 1);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(back[i], w[i], 1e-9) << path << " " << i;
  }
  double plain[6];
  // A file without a georeference still succeeds and gets a default world of unit cells with y
  // pointing up. With 20 rows the first row's centre is at y = 19, which puts the last row at 0.
  ASSERT_EQ(tiff_world_get(none.c_str(), plain), 1);
  EXPECT_EQ(plain[0], 1);
  EXPECT_EQ(plain[3], -1);
  EXPECT_EQ(plain[5], 19);
  // The skip comes after the checks that need no outside tool, so those run everywhere.
  if (!have("gdalinfo")) GTEST_SKIP() << "gdalinfo not installed";
  const std::string info = (dir / "info.txt").string();
  ASSERT_EQ(sh("gdalinfo '" + flat + "' > '" + info + "'"), 0);
  const std::string text = testsupport::read_file(info);
  EXPECT_NE(text.find("Origin = (1000.000000000000000,2000.000000000000000)"), std::string::npos) << text;
  EXPECT_NE(text.find("Pixel Size = (10.000000000000000,-10.000000000000000)"), std::string::npos) << text;
  // The rotated file: the matrix maps raster (0, 0), the first cell's corner.
  ASSERT_EQ(sh("gdalinfo '" + rot + "' > '" + info + "'"), 0);
  const std::string rtext = testsupport::read_file(info);
  // The corner lies half a cell back along both axes, rotation included: x is 1005 - 10/2 - 0.02/2
  // = 999.99 and y is 1995 - 0.02/2 + 10/2 = 1999.99.
  EXPECT_NE(rtext.find("999.99, 10, 0.02"), std::string::npos) << rtext;
  EXPECT_NE(rtext.find("1999.99, 0.02, -10"), std::string::npos) << rtext;
}

// A GeoTIFF may tie its coordinates to a cell's corner (area) or centre (point). Both files
// describe the same ground, so the reader has to apply the half-cell shift to the first kind and
// not to the second.
TEST(TiffGeoreference, OtherWritersPixelIsAreaAndPoint) {
  if (!have("gdal_translate")) GTEST_SKIP() << "gdal_translate not installed";
  TempDir dir("tiffgdalgeo");
  const std::string src = (dir / "src.tif").string(), area = (dir / "area.tif").string(),
                    point = (dir / "point.tif").string();
  ASSERT_EQ(write_tiff(src, pattern(30, 20, 1, 8, 4), 0), 1);
  // The corners span 300 by 200 units over 30 by 20 pixels, so cells are 10 wide and the first
  // centre is at 1005, 1995.
  ASSERT_EQ(sh("gdal_translate -q -a_ullr 1000 2000 1300 1800 '" + src + "' '" + area + "'"), 0);
  ASSERT_EQ(sh("gdal_translate -q -a_ullr 1000 2000 1300 1800 -mo AREA_OR_POINT=Point '" + src + "' '" + point + "'"), 0);
  for (const std::string& p : {area, point}) {
    double w[6];
    ASSERT_EQ(tiff_world_get(p.c_str(), w), 1) << p;
    EXPECT_NEAR(w[0], 10, 1e-9) << p;
    EXPECT_NEAR(w[3], -10, 1e-9) << p;
    EXPECT_NEAR(w[4], 1005, 1e-9) << p;
    EXPECT_NEAR(w[5], 1995, 1e-9) << p;
  }
}

// ---- exchange with libtiff's tools and GDAL ---------------------------------------

TEST(TiffExchange, OurFilesReadByLibtiffAndGdal) {
  if (!have("tiffcp") || !have("tiffinfo")) GTEST_SKIP() << "libtiff-tools not installed";
  TempDir dir("tiffout");
  for (const Case& c : kCases) {
    if (c.bits == 6) continue;  // written as 8 bits: covered by the 8-bit cases
    const std::string ours = (dir / name_of(c)).string(), plain = (dir / "plain.tif").string();
    const Img src = pattern(c.w, c.h, c.bands, c.bits, 21, c.bits == 1);
    ASSERT_EQ(write_tiff(ours, src, c.option), 1);
    // The messages on the error stream are folded into the output so that grep sees them. The
    // command gives 0 when neither word appears, which makes a mere warning from libtiff a
    // failure.
    EXPECT_EQ(sh("tiffinfo -D '" + ours + "' 2>&1 | grep -qi -e error -e warning && exit 1 || exit 0"), 0) << ours;
    if (have("tiffdump")) {
      EXPECT_EQ(sh("tiffdump '" + ours + "'"), 0) << ours;
    }
    // tiffcp unpacks the file first, so what is compared was decoded by libtiff and not by the
    // library's own decompressor.
    ASSERT_EQ(sh("tiffcp -c none '" + ours + "' '" + plain + "'"), 0) << ours;
    Img back;
    ASSERT_TRUE(read_tiff(plain, back)) << ours;
    expect_same(src, back, "tiffcp of " + ours);
    if (have("gdal_translate") && c.bits != 24) {
      const std::string g = (dir / "gdal.tif").string();
      // The same name serves every case, so the previous output is removed first. On the first
      // pass there is nothing to remove and the result is ignored.
      std::remove(g.c_str());
      ASSERT_EQ(sh("gdal_translate -q -co COMPRESS=NONE '" + ours + "' '" + g + "'"), 0) << ours;
      Img gb;
      ASSERT_TRUE(read_tiff(g, gb)) << ours;
      gb.bits = src.bits;
      expect_same(src, gb, "gdal_translate of " + ours);
    }
  }
}

TEST(TiffExchange, LibtiffAndGdalFilesReadHere) {
  if (!have("tiffcp")) GTEST_SKIP() << "libtiff-tools not installed";
  TempDir dir("tiffin");
  // The options vary what this writer does not produce itself: big-endian files (-B), separate
  // planes, reversed bit order within bytes (lsb2msb) and odd strip heights. With 23 rows, -r 7
  // gives strips of 7, 7, 7 and 2.
  struct Variant {
    int bits, bands;
    std::string tool;  // command with %I (input) and %O (output)
  } const variants[] = {
      {8, 1, "tiffcp -c lzw %I %O"},          {8, 1, "tiffcp -c packbits -r 3 %I %O"},
      {8, 1, "tiffcp -B -c lzw %I %O"},        {16, 1, "tiffcp -B %I %O"},
      {16, 1, "tiffcp -c lzw %I %O"},          {32, 1, "tiffcp -B -c packbits %I %O"},
      {8, 3, "tiffcp -p separate %I %O"},      {8, 3, "tiffcp -p separate -c lzw -r 7 %I %O"},
      {8, 3, "tiffcp -B -p separate -c packbits %I %O"},
      {1, 1, "tiffcp -c g4 %I %O"},            {1, 1, "tiffcp -c g4 -r 3 %I %O"},
      {1, 1, "tiffcp -c g4 -f lsb2msb %I %O"}, {1, 1, "tiffcp -B -c g4 -r 5 %I %O"},
      {4, 1, "tiffcp -c lzw %I %O"},            {2, 1, "tiffcp -B -c packbits %I %O"},
      {8, 1, "gdal_translate -q -co COMPRESS=LZW %I %O"},
      {8, 1, "gdal_translate -q -co COMPRESS=PACKBITS -co BLOCKYSIZE=4 %I %O"},
      {8, 3, "gdal_translate -q -co COMPRESS=LZW -co INTERLEAVE=BAND %I %O"},
      {1, 1, "gdal_translate -q -co NBITS=1 -co COMPRESS=CCITTRLE %I %O"},
      {1, 1, "gdal_translate -q -co NBITS=1 -co COMPRESS=CCITTFAX4 -co BLOCKYSIZE=3 %I %O"},
  };
  int n = 0;
  for (const Variant& v : variants) {
    // The first word of the command names the program. As tiffcp is already known to be present,
    // the check below passes over the GDAL variants where GDAL is missing.
    const std::string tool = v.tool.substr(0, v.tool.find(' '));
    if (!have(tool.c_str())) continue;
    const std::string in = (dir / "in.tif").string(), out = (dir / ("v" + std::to_string(n++) + ".tif")).string();
    // Widths that are not multiples of 8 or 32, and patterns with long and short runs.
    const Img src = pattern(61, 23, v.bands, v.bits, 31u + static_cast<unsigned>(n), v.bits == 1 && n % 2 == 0);
    ASSERT_EQ(write_tiff(in, src, 0), 1);
    std::string cmd = v.tool;
    cmd.replace(cmd.find("%I"), 2, "'" + in + "'");
    cmd.replace(cmd.find("%O"), 2, "'" + out + "'");
    ASSERT_EQ(sh(cmd), 0) << cmd;
    Img back;
    ASSERT_TRUE(read_tiff(out, back)) << cmd;
    expect_same(src, back, cmd);
  }
  // Reported at the end, so the variants that could run have been checked before the test is
  // marked as skipped.
  if (!have("tiffcp") || !have("gdal_translate")) GTEST_SKIP() << "tiffcp (libtiff-tools) or gdal_translate (gdal-bin) is not installed: some files were not written";
}

// A compression the reader lacks must give a failed read and a message that names it, not an image
// of wrong pixels.
TEST(TiffExchange, GroupThreeFilesAreRefused) {
  if (!have("tiffcp")) GTEST_SKIP() << "libtiff-tools not installed";
  TempDir dir("tiffg3");
  const std::string in = (dir / "in.tif").string(), out = (dir / "g3.tif").string();
  ASSERT_EQ(write_tiff(in, pattern(40, 10, 1, 1, 2), 0), 1);
  ASSERT_EQ(sh("tiffcp -c g3 '" + in + "' '" + out + "'"), 0);
  // The capture begins just before the read, after the input has been written and converted.
  Capture cap;
  Img back;
  EXPECT_FALSE(read_tiff(out, back));
  EXPECT_TRUE(cap.has("CCITT group 3 compression is not supported"));
}

// ---- the library's queries by type reach the TIFF driver --------------------------

TEST(TiffQueries, IdentifySizeBandsAndWorldByType) {
  TempDir dir("tiffq");
  const std::string path = (dir / "scan.tif").string(), renamed = (dir / "scan.bmp").string();
  const double world[6] = {2, 0, 0, -2, 101, 199};
  ASSERT_EQ(write_tiff(path, pattern(12, 7, 3, 8, 1), 5, world), 1);
  char found[256];
  int type = 0;
  // The name is given without its extension, and the lookup has to find scan.tif. This has to come
  // before the rename, which takes that file away.
  ASSERT_EQ(img_identify((dir / "scan").string().c_str(), found, type), 1);
  EXPECT_EQ(type, IMG_TIFF);
  // Content decides when the extension does not fit.
  std::rename(path.c_str(), renamed.c_str());
  ASSERT_EQ(img_identify(renamed.c_str(), found, type), 1);
  EXPECT_EQ(type, IMG_TIFF);
  int rows = 0, cols = 0, bands = 0;
  // Rows come before columns in the results: the pattern is 12 wide and 7 high.
  ASSERT_EQ(img_size_get(IMG_TIFF, renamed.c_str(), rows, cols), 1);
  EXPECT_EQ(rows, 7);
  EXPECT_EQ(cols, 12);
  ASSERT_EQ(img_band_count(IMG_TIFF, renamed.c_str(), bands), 1);
  EXPECT_EQ(bands, 3);
  double w[6];
  ASSERT_EQ(img_world_get(IMG_TIFF, renamed.c_str(), w), 1);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(w[i], world[i], 1e-9) << i;
  // A missing file gives -1, unlike the 1 of the successful queries above.
  EXPECT_EQ(img_size_get(IMG_TIFF, (dir / "missing.tif").string().c_str(), rows, cols), -1);
}

// Writing back to an earlier row is refused with -1. The rows that follow are still accepted, and
// the final comparison shows that the refused call left no trace in the file.
TEST(TiffRoundTrip, RowsAreWrittenInOrder) {
  TempDir dir("tifforder");
  const std::string path = (dir / "o.tif").string();
  const Img src = pattern(1000, 20, 1, 8, 2);
  ASSERT_EQ(img_open_rw(path.c_str(), 'w', IMG_TIFF, 1), 1);
  img_size_desc size{8, src.h, src.w, 1, 255};
  img_header_desc hd;
  ASSERT_EQ(img_header_build(IMG_TIFF, 1, 5, nullptr, size, nullptr, hd), 0);
  ASSERT_EQ(img_header_write(IMG_TIFF, hd, nullptr), 1);
  // With one band, row r starts at r * width in the pixel array, so row 3 begins at value 3000.
  for (int r = 0; r <= 3; ++r) ASSERT_EQ(img_write_row(r, src.px.data() + r * src.w, src.w), 0);
  EXPECT_EQ(img_write_row(2, src.px.data() + 2 * src.w, src.w), -1);
  for (int r = 4; r < src.h; ++r) ASSERT_EQ(img_write_row(r, src.px.data() + r * src.w, src.w), 0);
  img_close_rw('w');
  Img back;
  ASSERT_TRUE(read_tiff(path, back));
  expect_same(src, back, "in order");
}

// Builds red, green and blue from chosen bands of a four-band image, in both layouts, through a
// handle that is opened, given a window, prepared, given row buffers, read row by row and then
// closed.
TEST(TiffComposite, ThreeBandsOfChunkyAndPlanarFiles) {
  TempDir dir("tiffrgb");
  const Img src = pattern(33, 7, 4, 8, 8);
  const std::string chunky = (dir / "c.tif").string(), planar = (dir / "p.tif").string();
  ASSERT_EQ(write_tiff(chunky, src, 32773), 1);
  std::vector<std::string> files = {chunky};
  if (have("tiffcp")) {
    // Strips of 3 rows: the last strip holds one row in each plane.
    ASSERT_EQ(sh("tiffcp -p separate -r 3 -c lzw '" + chunky + "' '" + planar + "'"), 0);
    files.push_back(planar);
  }
  for (const std::string& path : files) {
    img_handle h;
    // Bands 4, 1 and 2 are asked for, counted from 1, so red, green and blue must match indices 3,
    // 0 and 1. The choice is out of file order and passes over band 3, so a reader that took the
    // first three bands would fail.
    ASSERT_EQ(img_open_rgb(h, path.c_str(), IMG_TIFF, 4, 1, 2, 1, nullptr, nullptr), 1) << path;
    // The window bounds are inclusive, hence the width and height less one.
    ASSERT_EQ(img_window_set(h, IMG_TIFF, 0, src.w - 1, 0, src.h - 1), 1);
    img_window_prepare(h);
    ASSERT_EQ(img_row_alloc_rgb(h, IMG_TIFF), 1);
    for (int r = 0; r < src.h; ++r) {
      // The transfer goes through a function held in the handle and gives 0 on success, whereas
      // the set-up calls give 1.
      ASSERT_EQ(h.row_transfer(h, r), 0) << path << " row " << r;
      for (int c = 0; c < src.w; ++c) {
        ASSERT_EQ(h.rgb8[0][c], src.at(r, 3, c)) << path << " " << r << " " << c;
        ASSERT_EQ(h.rgb8[1][c], src.at(r, 0, c)) << path << " " << r << " " << c;
        ASSERT_EQ(h.rgb8[2][c], src.at(r, 1, c)) << path << " " << r << " " << c;
      }
    }
    img_close_free_rgb(h);
  }
  // Composites take 8-bit samples and uncompressed, LZW or PackBits strips only.
  const std::string deep = (dir / "d.tif").string(), g4 = (dir / "g4.tif").string();
  ASSERT_EQ(write_tiff(deep, pattern(10, 4, 1, 16, 1), 0), 1);
  ASSERT_EQ(write_tiff(g4, pattern(10, 4, 1, 1, 1), 4), 1);
  {
    Capture cap;
    img_handle h;
    // Band 1 is named three times because the file has just one, which leaves the depth as the
    // reason for the refusal.
    EXPECT_EQ(img_open_rgb(h, deep.c_str(), IMG_TIFF, 1, 1, 1, 1, nullptr, nullptr), -1);
    EXPECT_TRUE(cap.has("True color image with depth 16 is not supported"));
    // The handle is released after a failed open too, and the second attempt starts with a fresh
    // one.
    img_close_free_rgb(h);
    img_handle k;
    EXPECT_EQ(img_open_rgb(k, g4.c_str(), IMG_TIFF, 1, 1, 1, 1, nullptr, nullptr), -1);
    EXPECT_TRUE(cap.has("Compression 4 is not supported"));
    img_close_free_rgb(k);
  }
}
