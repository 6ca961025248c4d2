// BIL, BIP and BSQ images: companion files, the openers, the standard
// writer, the single-image interface over them, and agreement with an
// independent reader and writer (GDAL) where installed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/bil/bil_files.h"
#include "image/image.h"
#include "image/single_image.h"
#include "image/bil/std.h"
#include "image_helpers.h"
#include "support/test_support.h"
#include "vkbase/messages.h"

namespace {

using testsupport::have_tool;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

// Builds the text of a .hdr file with little-endian byte order (I). `extra` goes in after NBITS
// exactly as given, so each keyword line in it must bring its own newline, and a caller may append
// more lines to the result.
std::string hdr(int rows, int cols, int bands, int bits, const std::string& layout, const std::string& extra = "") {
  std::ostringstream o;
  o << "BYTEORDER I\nLAYOUT " << layout << "\nNROWS " << rows << "\nNCOLS " << cols << "\nNBANDS " << bands
    << "\nNBITS " << bits << "\n" << extra;
  return o.str();
}

TEST(BilFiles, HeaderKeywordsAndValues) {
  TempDir dir("bil");
  const std::string img = (dir / "a.bil").string();
  img_bil_header h;
  // Mixes cases on purpose: keywords and values must match in either case, and the words after
  // NCOLS 4 must be ignored. ULXMAP stands without ULYMAP, and half a position does not count as
  // one, so map_flag stays 0 although XDIM is still stored.
  write_file(dir / "a.hdr", "byteorder m\nlayout bsq\nNROWS 3\nncols 4 extra words\nULXMAP 10.5\nXDIM 2\nYDIM 3\n");
  ASSERT_EQ(bil_header_read(img.c_str(), h), 1);
  EXPECT_EQ(h.byte_order, IMG_BIG_ENDIAN);
  EXPECT_EQ(h.layout, IMG_BSQ);
  EXPECT_EQ(h.rows, 3);
  EXPECT_EQ(h.cols, 4);
  EXPECT_EQ(h.map_flag, 0);  // no ULYMAP
  EXPECT_FLOAT_EQ(h.xdim, 2.0f);
  // The value begins with the accepted letter m, yet one bad value makes the whole read return -1,
  // even with a good NROWS beside it.
  write_file(dir / "a.hdr", "BYTEORDER motorola\nNROWS 3\n");
  EXPECT_EQ(bil_header_read(img.c_str(), h), -1);
  // a number followed by anything else is a damaged value, not its leading digits
  for (const char* bad : {"NROWS three\n", "NCOLS 14NC\n", "NROWS 1e9\n", "NBANDS 3NBANDS\n"}) {
    write_file(dir / "a.hdr", bad);
    EXPECT_EQ(bil_header_read(img.c_str(), h), -1) << bad;
  }
  // The lower-case file has to go first, so that the next read can only succeed through the
  // upper-case .HDR suffix. Between the two steps there is no header at all, which is an error and
  // not a set of defaults.
  std::remove((dir / "a.hdr").c_str());
  EXPECT_EQ(bil_header_read(img.c_str(), h), -1);
  write_file(dir / "a.HDR", "NROWS 7\n");
  ASSERT_EQ(bil_header_read(img.c_str(), h), 1);
  EXPECT_EQ(h.rows, 7);
  // The expected name is what replacing the last four characters gives: "image.tiff" loses "tiff",
  // keeps its dot and gains ".hdr", hence the two dots.
  EXPECT_EQ(img_companion_write_name("image.tiff", ".hdr"), "image..hdr");
}

TEST(BilFiles, HeaderWrittenForBsqHasNineLines) {
  TempDir dir("bil");
  const std::string img = (dir / "o.bsq").string();
  img_bil_header h;
  // Init supplies what the test leaves alone: byte order I, 8 bits and a gap of 0 all appear in
  // the expected text. No map position is set, so no ULXMAP, ULYMAP, XDIM or YDIM line is expected
  // after the nine.
  img_bil_header_init(h);
  h.layout = IMG_BSQ;
  h.rows = 2;
  h.cols = 3;
  h.bands = 3;
  h.band_row_bytes = 3;
  h.total_row_bytes = 3;
  ASSERT_EQ(bil_header_write(img.c_str(), h), 1);
  const std::string text = read_file(dir / "o.hdr");
  EXPECT_EQ(text,
            "BYTEORDER      I\nLAYOUT       BSQ\nNROWS         2\nNCOLS         3\nNBANDS        3\n"
            "NBITS         8\nBANDROWBYTES         3\nTOTALROWBYTES        3\nBANDGAPBYTES         0\n");
  // 7 is none of the three layouts, and the writer must return an error for it.
  h.layout = 7;
  EXPECT_EQ(bil_header_write(img.c_str(), h), -1);
}

TEST(BilFiles, ColourFile) {
  TempDir dir("bil");
  // Holds both kinds of comment line, a negative value and a gap at 4. clr_read drops the -1 line
  // and returns one entry per value from first to last: 3, 4 and 5 make three, with the absent 4
  // coming back as grey 30, 30, 30.
  write_file(dir / "c.clr", "# value red green blue\n3 255 0 0\n! note\n-1 1 1 1\n5 0 0 255\n");
  std::vector<uint8_t> r, g, b;
  int first = 0, last = 0;
  ASSERT_EQ(clr_read((dir / "c.bil").c_str(), r, g, b, first, last), 3);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 5);
  EXPECT_EQ((std::vector<int>{r[0], g[0], b[0], r[1], g[1], b[1], r[2], g[2], b[2]}),
            (std::vector<int>{255, 0, 0, 30, 30, 30, 0, 0, 255}));
  // With a last argument of 1 the result has one entry per colour line, the -1 line included, and
  // no filled gap: four entries, where a range from -1 to 5 would need seven. Index 1 is therefore
  // the line of value 3, with red 255.
  ASSERT_EQ(clr_file_read((dir / "c.clr").c_str(), r, g, b, first, last, 1), 4);
  EXPECT_EQ(r[1], 255);
  // A file without a single colour line is an error, not an empty colour table.
  write_file(dir / "c.clr", "# only\n! comments\n");
  EXPECT_EQ(clr_read((dir / "c.bil").c_str(), r, g, b, first, last), -1);
  const uint8_t red[2] = {1, 2}, green[2] = {3, 4}, blue[2] = {5, 6};
  // Index 0 of the arrays belongs to the first value, so 7 gets 1 3 5 and 8 gets 2 4 6. The image
  // name goes in, and the colours land beside it under .clr.
  ASSERT_EQ(clr_write((dir / "w.bil").c_str(), red, green, blue, 7, 8), 1);
  EXPECT_EQ(read_file(dir / "w.clr"), "# value red green blue\n\n7 1 3 5\n8 2 4 6\n");
}

TEST(BilFiles, StatisticsFile) {
  TempDir dir("bil");
  // A # stands for a figure that is not known; mean and deviation then read as -1 while the
  // stretch limits after them keep their places. The line for band 11 must not end the read: the
  // call still returns 1 and band 3, which follows it, is stored.
  write_file(dir / "s.stx", "# comment\n2 0 255 # # 10 200\n11 0 255\n3 1 9 5.5 1.25\n");
  img_bil_header h;
  img_bil_header_init(h);
  ASSERT_EQ(stx_read((dir / "s.bil").c_str(), h.stat_present, h.stat_min, h.stat_max, h.stat_mean, h.stat_std,
                     h.stretch_low, h.stretch_high),
            1);
  EXPECT_EQ(h.stat_present[2], 1);
  EXPECT_FLOAT_EQ(h.stat_max[2], 255);
  EXPECT_FLOAT_EQ(h.stat_mean[2], -1.0f);
  EXPECT_FLOAT_EQ(h.stat_std[2], -1.0f);
  EXPECT_FLOAT_EQ(h.stretch_low[2], 10);
  EXPECT_FLOAT_EQ(h.stretch_high[2], 200);
  EXPECT_FLOAT_EQ(h.stat_std[3], 1.25f);
  // The arrays are indexed by the band number itself, so entry 0 stays unset along with the bands
  // that have no line.
  for (int b = 0; b < 11; ++b)
    if (b != 2 && b != 3) {
      EXPECT_EQ(h.stat_present[b], 0) << b;
    }

  img_bil_header w;
  img_bil_header_init(w);
  // Band 1 sets only its maximum, to show how unset figures go out: # for mean and deviation, and
  // nothing for the stretch limits.
  w.stat_present[1] = 1;
  w.stat_max[1] = 9;
  w.stat_present[4] = 1;
  w.stat_min[4] = 1;
  w.stat_max[4] = 2;
  w.stat_mean[4] = 1.5f;
  w.stat_std[4] = 0.25f;
  w.stretch_low[4] = 1;
  w.stretch_high[4] = 2;
  ASSERT_EQ(stx_write((dir / "t.bil").c_str(), w.stat_present, w.stat_min, w.stat_max, w.stat_mean, w.stat_std,
                      w.stretch_low, w.stretch_high),
            1);
  // Mean, deviation and stretch limits carry one decimal, so this file does not keep full
  // precision: 0.25 is an exact tie in binary and goes out as 0.2. The line of band 1 keeps a
  // space after its last #.
  EXPECT_EQ(read_file(dir / "t.stx"), "1 0 9 # # \n4 1 2 1.5 0.2 1.0 2.0\n");
}

TEST(BilOpen, RowLayoutAndRefusals) {
  TempDir dir("bil");
  const std::string img = (dir / "m.bil").string();
  // Two rows of the widest accepted case, 312 bytes each. The 300-byte case needs only 600 of the
  // 624 bytes, so a file longer than its image must still open.
  write_file(img, std::string(312 * 2, '\x05'));
  // A negative expect_row_bytes means the open must fail with `message`. 100 columns of 3 bands at
  // 8 bits need 100 bytes a band and 300 a row: BANDROWBYTES 104 pads the row to 3 * 104 = 312,
  // while 96 and a TOTALROWBYTES of 299 are too small to hold the samples.
  struct Case {
    std::string extra;
    int bits;
    int expect_row_bytes;
    const char* message;
  } cases[] = {
      {"", 8, 300, nullptr},
      {"BANDROWBYTES 104\n", 8, 312, nullptr},
      {"BANDROWBYTES 96\n", 8, -1, "Inconsistent value for BANDROWBYTES in header"},
      {"TOTALROWBYTES 299\n", 8, -1, "Inconsistent value for TOTALROWBYTES in header"},
      {"", 12, -1, "Standard 12-Bit data not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra + std::to_string(c.bits));
    write_file(dir / "m.hdr", hdr(2, 100, 3, c.bits, "BIL", c.extra));
    // A fresh capture for each case, made before the open, so that a message from an earlier case
    // cannot satisfy this one.
    Capture cap;
    img_handle h;
    const int r = img_open(h, img.c_str(), IMG_BIL, 2, 0, nullptr, nullptr);
    if (c.expect_row_bytes < 0) {
      EXPECT_EQ(r, -1);
      EXPECT_TRUE(cap.has(c.message));
    } else {
      ASSERT_EQ(r, 1);
      EXPECT_EQ(h.row_bytes, c.expect_row_bytes);
      // Bands of a BIL row lie one after another, so the offset of band 2 is one band row, padding
      // included: 312 / 3 = 104.
      EXPECT_EQ(h.band_offset, c.expect_row_bytes / 3);
    }
    // Runs after refused opens too, so img_close_free must accept a handle whose open failed.
    img_close_free(h);
  }
  write_file(dir / "m.hdr", hdr(2, 100, 3, 8, "BIL"));
  Capture cap;
  img_handle h;
  EXPECT_EQ(img_open(h, img.c_str(), IMG_BIL, 4, 0, nullptr, nullptr), -1);
  EXPECT_TRUE(cap.has("Invalid band number, " + img + " has 3 band(s)"));
  img_close_free(h);
  EXPECT_EQ(img_open(h, img.c_str(), IMG_BIL, 0, 1, nullptr, nullptr), -1);  // display needs a band
  img_close_free(h);
}

TEST(BilOpen, HugeHeaderIsRefused) {
  TempDir dir("bil");
  const std::string img = (dir / "h.bil").string();
  write_file(img, "x");
  // The first two overflow a signed 32-bit row size: 2000000000 columns of 4 one-byte bands make
  // 8000000000 bytes, and 600000000 columns of 4 bytes make 2400000000, against a limit of
  // 2147483647. The other two have no rows and a negative number of columns.
  for (const char* size : {"NROWS 1\nNCOLS 2000000000\nNBANDS 4\n", "NROWS 1\nNCOLS 600000000\nNBANDS 1\nNBITS 32\n",
                           "NROWS 0\nNCOLS 5\n", "NROWS 5\nNCOLS -5\n"}) {
    SCOPED_TRACE(size);
    write_file(dir / "h.hdr", std::string("LAYOUT BIL\n") + size);
    img_handle h;
    EXPECT_EQ(img_open(h, img.c_str(), IMG_BIL, 0, 0, nullptr, nullptr), -1);
    img_close_free(h);
  }
}

// Declared sizes the data file cannot hold, through IMAGEGRID: BIL, BIP and
// BSQ headers and ERDAS LAN headers share the check against the file length.
TEST(BilOpen, SizesBeyondTheFileRefusedThroughImagegrid) {
  TempDir dir("bil");
  std::string lan(128, '\0');
  lan.replace(0, 6, "HEAD74");
  lan[8] = 1;                                   // one band of 8 bits
  // Writes the column count low byte first into bytes 16 to 19. The file stops after its 128-byte
  // header, so none of the 270000000 declared bytes exist.
  for (int i = 0; i < 4; ++i) lan[16 + i] = static_cast<char>(270000000 >> (8 * i));  // columns
  lan[20] = 1;                                  // one row
  std::string short_lan = lan;
  // All four bytes are rewritten, because the copy still holds the large count; leaving the upper
  // three would not give 10 columns.
  for (int i = 0; i < 4; ++i) short_lan[16 + i] = static_cast<char>(i == 0 ? 10 : 0);
  short_lan[20] = 5;
  short_lan += std::string(49, '\x03');          // 5 rows of 10 bytes but one
  // Each BIL, BIP or BSQ case is measured against 60 bytes. b.bip needs 5 * 5 * 3 = 75. c.bsq
  // needs exactly 3 * 5 * 4 = 60 for its samples, so only the one-byte gaps between bands push it
  // past the end. d.bil has the smallest int as its row count, written as a subtraction because
  // 2147483648 is not an int literal; it fails as an image that cannot be opened, not as a short
  // one.
  struct Case {
    const char* image;
    std::string header;  // the .hdr beside a BIL, BIP or BSQ image of 60 bytes
    std::string lan;     // or the bytes of a LAN image
    std::string message;
  } cases[] = {
      {"a.bil", hdr(100000, 100000, 1, 8, "BIL"), "", "a.bil ends before its image data"},
      {"b.bip", hdr(5, 5, 3, 8, "BIP"), "", "b.bip ends before its image data"},
      {"c.bsq", hdr(3, 5, 4, 8, "BSQ", "BANDGAPBYTES 1\n"), "", "c.bsq ends before its image data"},
      {"d.bil", hdr(-2147483647 - 1, 4, 1, 8, "BIL"), "", "Unable to open image d.bil"},
      {"w.lan", "", lan, "w.lan ends before its image data"},
      {"s.lan", "", short_lan, "s.lan ends before its image data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    // Image names have one letter before the dot, so the first character is the whole stem, and
    // a.bil gets a.hdr.
    const std::string stem = std::string(c.image).substr(0, 1);
    if (c.lan.empty()) {
      write_file(dir / c.image, std::string(60, '\x02'));
      write_file(dir / (stem + ".hdr"), c.header);
    } else {
      write_file(dir / c.image, c.lan);
    }
    imagetest::expect_imagegrid_refuses(dir.path(), c.image, c.message);
  }
}

TEST(BilOpen, DisplayStretchFromStatistics) {
  TempDir dir("bil");
  const std::string img = (dir / "s.bil").string();
  write_file(img, std::string(2 * 4 * 2, '\0'));
  write_file(dir / "s.hdr", hdr(2, 4, 1, 16, "BIL"));
  // Fields are band, minimum, maximum, mean and deviation. The stretch comes from the last two and
  // not from 0 to 4000: 1000 - 2 * 100 = 800 and 1000 + 2 * 100 = 1200, and the scale is 256 / 400
  // = 0.64.
  write_file(dir / "s.stx", "1 0 4000 1000 100\n");
  img_handle h;
  ASSERT_EQ(img_open(h, img.c_str(), IMG_BIL, 1, 1, nullptr, nullptr), 1);
  EXPECT_EQ(h.colormap.stretch_min, 800);
  EXPECT_EQ(h.colormap.stretch_max, 1200);
  EXPECT_FLOAT_EQ(h.colormap.stretch_scale, 0.64f);
  EXPECT_NE(h.stretch_row, nullptr);
  EXPECT_EQ(h.colormap.count, 257);  // identity colours for the display
  img_close_free(h);
}

TEST(BilOpen, OneBitBipOfOneBandReadsAsBil) {
  TempDir dir("bil");
  const std::string img = (dir / "b.bip").string();
  // The length is given because the second byte is a NUL, which would otherwise end the string.
  // Ten 1-bit columns take two bytes, read from the high bit down: A0 is 1010 0000, so columns 0
  // and 2 are 1.
  write_file(img, std::string("\xA0\x00", 2));
  write_file(dir / "b.hdr", hdr(1, 10, 1, 1, "BIP"));
  ASSERT_EQ(img_open_rw(img.c_str(), 'r', IMG_BIP, 1), 1);
  std::vector<int32_t> row(10);
  ASSERT_EQ(img_read_row(0, row.data(), 10), 1);
  EXPECT_EQ(row, (std::vector<int32_t>{1, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  img_close_rw('r');
  // With one band, pixel and line interleaving are the same order, which is why the read above
  // works. Two bands of single bits differ, and the open is refused.
  write_file(dir / "b.hdr", hdr(1, 10, 2, 1, "BIP"));
  EXPECT_EQ(img_open_rw(img.c_str(), 'r', IMG_BIP, 1), -1);
}

TEST(SingleImage, ReadSideOverBil) {
  TempDir dir("bil");
  const std::string img = (dir / "r.bil").string();
  // 2 rows, 3 columns, 2 bands of 16 bits: values 300 + 10*row + band*3 + col
  std::string data;
  for (int r = 0; r < 2; ++r)
    for (int b = 0; b < 2; ++b)
      for (int c = 0; c < 3; ++c) {
        const int v = 300 + 10 * r + 3 * b + c;
        data += static_cast<char>(v & 255);
        data += static_cast<char>(v >> 8);
      }
  write_file(img, data);
  write_file(dir / "r.hdr", hdr(2, 3, 2, 16, "BIL"));
  ASSERT_EQ(img_open_rw(img.c_str(), 'r', IMG_BIL, 0), 1);
  // Only one image can be open for reading at a time; a second open gets -2, distinct from the -1
  // of a failed one, and leaves the first usable.
  EXPECT_EQ(img_open_rw(img.c_str(), 'r', IMG_BIL, 0), -2);
  EXPECT_EQ(img_rows(), 2);
  EXPECT_EQ(img_cols(), 3);
  EXPECT_EQ(img_bands(), 2);
  EXPECT_EQ(img_depth(), 16);
  EXPECT_EQ(img_type_read(), IMG_BIL);
  EXPECT_EQ(img_read_all_bands(), 1);
  std::vector<int32_t> row(6);
  // The count must cover every band of the row, 3 columns * 2 bands = 6, so 5 is refused.
  EXPECT_EQ(img_read_row(1, row.data(), 5), -1);
  ASSERT_EQ(img_read_row(1, row.data(), 6), 1);
  // A row comes back band after band: 310 to 312 are band 1 and 313 to 315 band 2.
  EXPECT_EQ(row, (std::vector<int32_t>{310, 311, 312, 313, 314, 315}));
  std::vector<uint8_t> bytes(6);
  ASSERT_EQ(img_read_row8(0, bytes.data(), 6), 1);
  // The sample is 300, and the 8-bit read limits it to 255; keeping the low byte would give 44.
  EXPECT_EQ(bytes[0], 255);
  EXPECT_EQ(img_read_row(2, row.data(), 6), -1);
  EXPECT_EQ(img_read_row(-1, row.data(), 6), -1);
  EXPECT_EQ(img_close_rw('r'), 1);
  // The queries answer for the open image, so after the close they return -1.
  EXPECT_EQ(img_rows(), -1);
}

TEST(SingleImage, ColoursAgreeWithColormap) {
  TempDir dir("bil");
  const std::string img = (dir / "c.bil").string();
  write_file(img, std::string(4, '\x02'));
  write_file(dir / "c.hdr", hdr(2, 2, 1, 8, "BIL"));
  write_file(dir / "c.clr", "1 10 20 30\n2 40 50 60\n3 70 80 90\n");
  ASSERT_EQ(img_open_rw(img.c_str(), 'r', IMG_BIL, 1), 1);
  // The caller owns the colour arrays and must size them first: img_colormap_get receives bare
  // pointers and no length, so img_colors has to agree with last - first + 1.
  const int n = img_colors();
  ASSERT_EQ(n, 3);
  std::vector<uint8_t> r(n), g(n), b(n);
  int first = 0, last = 0;
  ASSERT_EQ(img_colormap_get(first, last, r.data(), g.data(), b.data()), 1);
  EXPECT_EQ(last - first + 1, n);
  EXPECT_EQ(r[2], 70);
  img_header_desc out;
  img_colormap_desc cm;
  // Success is 0 here, unlike the 1 of the open, read and close calls. The colormap is optional,
  // as the call with nullptr below shows.
  ASSERT_EQ(img_header_get(IMG_BIL, out, &cm), 0);
  EXPECT_EQ(out.as<img_bil_header>().cols, 2);
  EXPECT_EQ(cm.count, 3);
  img_close_rw('r');
  EXPECT_EQ(img_header_get(IMG_BIL, out, nullptr), -1);
}

// Write an image of `type` through the single-image interface.
void write_image(const std::string& path, int type, int bits, int rows, int cols, int bands,
                 const std::vector<int32_t>& values, const img_colormap_desc* cmap = nullptr) {
  // ASSERT leaves only this helper, not the test that called it, so a caller carries on after a
  // failure here. One band is opened as band 1, several as band 0, which stands for all of them.
  ASSERT_EQ(img_open_rw(path.c_str(), 'w', type, bands == 1 ? 1 : 0), 1);
  // World file order: x cell size, two rotations, y cell size, then the centre of the upper-left
  // pixel. The y size is negative because rows run downwards.
  const double world[6] = {30, 0, 0, -30, 1015, 2985};
  img_size_desc size{bits, rows, cols, bands, 255};
  img_header_desc hd;
  // The order matters: the header is built from the size, written, and only then do rows follow.
  // Success is 0 for the build and each row, but 1 for the open, the header write and the close.
  ASSERT_EQ(img_header_build(type, 1, 0, world, size, cmap, hd), 0);
  ASSERT_EQ(img_header_write(type, hd, cmap), 1);
  for (int r = 0; r < rows; ++r)
    ASSERT_EQ(img_write_row(r, values.data() + static_cast<size_t>(r) * cols * bands, cols * bands), 0) << r;
  ASSERT_EQ(img_close_rw('w'), 1);
}

std::vector<int32_t> read_image(const std::string& path, int type, int band, int rows, int cols, int bands) {
  // `bands` is the number of bands returned per row, not the number in the file: pass all of them
  // with band 0, or 1 with a single band number. The checks are EXPECT because ASSERT cannot be
  // used in a function that returns a value.
  std::vector<int32_t> out(static_cast<size_t>(rows) * cols * bands);
  EXPECT_EQ(img_open_rw(path.c_str(), 'r', type, band), 1);
  for (int r = 0; r < rows; ++r)
    EXPECT_EQ(img_read_row(r, out.data() + static_cast<size_t>(r) * cols * bands, cols * bands), 1);
  img_close_rw('r');
  return out;
}

TEST(StandardWriter, RoundTripEveryLayoutAndDepth) {
  TempDir dir("bil");
  for (int type : {IMG_BIL, IMG_BIP, IMG_BSQ})
    for (int bits : {1, 4, 8, 16, 32})
      for (int bands : {1, 3}) {
        // Single-bit samples are tested with one band only; BIP refuses more.
        if (bits == 1 && bands > 1) continue;
        SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(bits) + "/" + std::to_string(bands));
        // Five columns leave part of a byte over at 1 and 4 bits (5 * 4 = 20 bits), so the padding
        // at row ends is exercised too.
        const int rows = 4, cols = 5;
        std::vector<int32_t> v(static_cast<size_t>(rows) * cols * bands);
        // Keeps samples within the depth: at 4 bits the series runs 3, 10, 17 % 16 = 1. At 16 and
        // 32 bits it climbs to 59 * 7 + 3 = 416 with three bands, past one byte. 32 bits has its
        // own limit, since 2^32 would not fit int32_t.
        const int64_t top = bits == 32 ? 100000 : (int64_t{1} << bits);
        for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int32_t>((i * 7 + 3) % top);
        const std::string path = (dir / (std::string("o") + std::to_string(type) + "_" + std::to_string(bits) + "_" +
                                         std::to_string(bands) + ".img")).string();
        write_image(path, type, bits, rows, cols, bands, v);
        EXPECT_EQ(read_image(path, type, 0, rows, cols, bands), v);
        if (bands == 3) {
          // band 2 alone
          auto b2 = read_image(path, type, 2, rows, cols, 1);
          // In `v` a row holds its bands in turn, so band 2 of row 1 starts at (1 * 3 + 1) * 5 =
          // 20, whichever layout the file has.
          for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) EXPECT_EQ(b2[r * cols + c], v[(r * bands + 1) * cols + c]);
        }
      }
}

TEST(StandardWriter, DepthRulesAndColourFile) {
  TempDir dir("bil");
  const std::string path = (dir / "d.bil").string();
  ASSERT_EQ(img_open_rw(path.c_str(), 'w', IMG_BIL, 1), 1);
  img_header_desc hd;
  // 12 bits has no standard form, so the build rounds it up to 16. The edits to `bits` below
  // bypass the build, to reach the checks in the header write itself.
  ASSERT_EQ(img_header_build(IMG_BIL, 1, 0, nullptr, img_size_desc{12, 2, 2, 1, 0}, nullptr, hd), 0);
  EXPECT_EQ(hd.as<img_bil_header>().bits, 16);
  hd.as<img_bil_header>().bits = 48;
  {
    Capture cap;
    EXPECT_EQ(img_header_write(IMG_BIL, hd, nullptr), -1);
    EXPECT_TRUE(cap.has("Standard 48-Bit data not supported"));
  }
  // A refused header leaves the image open for writing, so a second attempt may succeed. Here 3
  // bits is not refused but raised to 4.
  hd.as<img_bil_header>().bits = 3;
  img_colormap_desc cm;
  cm.count = 2;
  cm.first = 0;
  cm.last = 1;
  cm.red = {1, 2};
  cm.green = {3, 4};
  cm.blue = {5, 6};
  ASSERT_EQ(img_header_write(IMG_BIL, hd, &cm), 1);
  EXPECT_NE(read_file(dir / "d.hdr").find("NBITS         4\n"), std::string::npos);
  EXPECT_EQ(read_file(dir / "d.clr"), "# value red green blue\n\n0 1 3 5\n1 2 4 6\n");
  img_close_rw('w');

  // 1-bit BIP of one band is written as BIL, with even band row bytes
  const std::string bip = (dir / "b.bip").string();
  ASSERT_EQ(img_open_rw(bip.c_str(), 'w', IMG_BIP, 1), 1);
  ASSERT_EQ(img_header_build(IMG_BIP, 1, 0, nullptr, img_size_desc{1, 2, 20, 1, 0}, nullptr, hd), 0);
  ASSERT_EQ(img_header_write(IMG_BIP, hd, nullptr), 1);
  const std::string text = read_file(dir / "b.hdr");
  EXPECT_NE(text.find("LAYOUT       BIL\n"), std::string::npos);
  // 20 columns of one bit fill 3 bytes, and the even rule makes that 4.
  EXPECT_NE(text.find("BANDROWBYTES         4\n"), std::string::npos);
  img_close_rw('w');
  ASSERT_EQ(img_open_rw(bip.c_str(), 'w', IMG_BIP, 0), 1);
  ASSERT_EQ(img_header_build(IMG_BIP, 1, 0, nullptr, img_size_desc{1, 2, 20, 3, 0}, nullptr, hd), 0);
  EXPECT_EQ(img_header_write(IMG_BIP, hd, nullptr), -1);
  img_close_rw('w');

  // BSQ output starts as a file of '0' bytes
  const std::string bsq = (dir / "q.bsq").string();
  ASSERT_EQ(img_open_rw(bsq.c_str(), 'w', IMG_BSQ, 0), 1);
  ASSERT_EQ(img_header_build(IMG_BSQ, 1, 0, nullptr, img_size_desc{8, 10, 100, 2, 0}, nullptr, hd), 0);
  ASSERT_EQ(img_header_write(IMG_BSQ, hd, nullptr), 1);
  img_close_rw('w');
  // No row was written, so the filler from the header write remains: 10 rows * 100 columns * 2
  // bands = 2000 bytes, each the character '0' and not a zero byte.
  EXPECT_EQ(read_file(bsq), std::string(2000, '0'));
}

// ---- independent reader and writer --------------------------------------

// The cells of one band through gdal_translate to an ASCII grid.
std::vector<int32_t> gdal_cells(const std::string& path, int band, const TempDir& dir) {
  const std::string out = (dir / "cells.asc").string();
  const std::string cmd = "gdal_translate -q -of AAIGrid -b " + std::to_string(band) + " '" + path + "' '" + out +
                          "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(out);
  std::string word;
  std::vector<int32_t> cells;
  int header = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    ls >> word;
    // The grid header is told by its leading letter and not by a fixed count, because the
    // NODATA_value line is optional: five or six lines are skipped.
    if (header < 6 && !word.empty() && std::isalpha(static_cast<unsigned char>(word[0]))) {
      ++header;
      continue;
    }
    // A second stream starts the line again, as the first has already consumed its first number.
    std::istringstream all(line);
    double v;
    while (all >> v) cells.push_back(static_cast<int32_t>(v));
  }
  return cells;
}

TEST(StandardInterop, GdalReadsWhatIsWritten) {
  if (!have_tool("gdal_translate") || !have_tool("gdalinfo")) GTEST_SKIP() << "gdal-bin not installed";
  TempDir dir("bil");
  const int rows = 3, cols = 4, bands = 2;
  std::vector<int32_t> v(rows * cols * bands);
  // 251 is prime and above 24, so all 24 samples differ and still fit 8 bits; a swapped row, band
  // or column cannot go unnoticed.
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int32_t>(i * 11 % 251);
  for (auto [type, ext] : {std::pair{IMG_BIL, ".bil"}, {IMG_BIP, ".bip"}, {IMG_BSQ, ".bsq"}}) {
    SCOPED_TRACE(ext);
    const std::string path = (dir / (std::string("g") + ext)).string();
    write_image(path, type, 8, rows, cols, bands, v);
    for (int b = 1; b <= bands; ++b) {
      const auto cells = gdal_cells(path, b, dir);
      ASSERT_EQ(cells.size(), static_cast<size_t>(rows * cols));
      // GDAL counts bands from 1, hence b - 1. Row 1 of band 2 starts at (1 * 2 + 1) * 4 = 12 in
      // `v`.
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) EXPECT_EQ(cells[r * cols + c], v[(r * bands + (b - 1)) * cols + c]);
    }
    // the header places the upper-left pixel centre at (1015, 2985), 30 m cells
    FILE* p = popen(("gdalinfo '" + path + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string info;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) info += buf;
    pclose(p);
    // GDAL reports the outer corner, half a cell from the pixel centre: 1015 - 15 = 1000 and 2985
    // + 15 = 3000.
    EXPECT_NE(info.find("Origin = (1000.000000000000000,3000.000000000000000)"), std::string::npos) << info;
  }
}

// 32-bit samples a grid cell cannot hold are refused by name, never read as
// other numbers: unsigned 3000000000 once became -1294967296, a float NaN
// 0 and an infinity 2147483647. GDAL reads the fixture's true values.
TEST(BilOpen, SamplesOutsideTheCellRangeAreRefused) {
  TempDir dir("bil");
  // Lays out four bytes low first, matching the byte order that hdr declares.
  auto u32 = [](uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
  };
  auto f32 = [&](float f) {
    uint32_t u;
    // Copies the bit pattern; a cast would convert the number instead.
    std::memcpy(&u, &f, 4);
    return u32(u);
  };
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    bool is_float;
    std::string sample;  // the third of four samples; the others are 7
    const char* message;  // empty: read
    double value;         // the cell read, or GDAL's value of the sample
  } cases[] = {
      {"u3000000000", false, u32(3000000000u), "holds 3000000000 (row 1)", 3000000000.0},
      {"u4294967295", false, u32(4294967295u), "holds 4294967295 (row 1)", 4294967295.0},
      {"u2147483647", false, u32(2147483647u), "", 2147483647.0},
      {"fnan", true, f32(std::nanf("")), "holds the floating-point sample nan (row 1)", NAN},
      {"finf", true, f32(inf), "holds the floating-point sample inf (row 1)", inf},
      {"fminf", true, f32(-inf), "holds the floating-point sample -inf (row 1)", -inf},
      {"f3e9", true, f32(3e9f), "holds the floating-point sample 3e+09 (row 1)", 3e9f},
      {"fm3e9", true, f32(-3e9f), "holds the floating-point sample -3e+09 (row 1)", -3e9f},
      {"f1e9", true, f32(-1e9f), "", -1e9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = std::string(c.name) + ".bil";
    const std::string seven = c.is_float ? f32(7.0f) : u32(7);
    write_file(dir / image, seven + seven + c.sample + seven);
    // Without PIXELTYPE FLOAT the 32-bit samples are taken as integers, so this line alone decides
    // how the same four bytes are read.
    write_file(dir / (std::string(c.name) + ".hdr"),
               hdr(1, 4, 1, 32, "BIL", c.is_float ? "PIXELTYPE FLOAT\n" : "") + "ULXMAP 0.5\nULYMAP 0.5\nXDIM 1\nYDIM 1\n");
    if (have_tool("gdallocationinfo")) {
      FILE* p = popen(("gdallocationinfo -valonly '" + (dir / image).string() + "' 2 0 2>/dev/null").c_str(), "r");
      ASSERT_NE(p, nullptr);
      char buf[128] = {};
      const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
      pclose(p);
      ASSERT_TRUE(got);
      // Exact comparison is fair: 3e9 is 5859375 * 512 and fits the 24-bit significand of a float,
      // as does 1e9. NaN equals nothing, itself included, and needs its own test.
      const double gdal = std::strtod(buf, nullptr);
      if (std::isnan(c.value)) EXPECT_TRUE(std::isnan(gdal)) << buf;
      else EXPECT_EQ(gdal, c.value) << buf;
    }
    if (*c.message) {
      imagetest::expect_imagegrid_refuses(dir.path(), image, std::string(c.name) + ".bil " + c.message);
    } else {
      const auto v = read_image((dir / image).string(), IMG_BIL, 1, 1, 4, 1);
      ASSERT_EQ(v.size(), 4u);
      EXPECT_EQ(v[2], static_cast<int32_t>(c.value));
      // The neighbour after the sample must be untouched, which shows that each sample took
      // exactly four bytes.
      EXPECT_EQ(v[3], 7);
    }
  }
}

// Header numbers keep every digit of their 64-bit values, written and read:
// a cell size of 0.0002625 degrees once went out as 0.000262 and a corner
// as six decimals of a 32-bit float, moving grids by up to half a cell.
TEST(BilFiles, HeaderNumbersKeepTheirDigits) {
  TempDir dir("bil");
  const std::string img = (dir / "d.bil").string();
  img_bil_header h;
  img_bil_header_init(h);
  h.layout = IMG_BIL;
  h.rows = 2;
  h.cols = 3;
  h.bits = 8;
  // Marks the position and cell size as present, so that the writer puts them out.
  h.map_flag = 1;
  h.ulxmap = -77.12345678901234;
  h.ulymap = 4500123.45678;
  h.xdim = 0.0002625;
  // One third has no short decimal form, so it needs the full 17 digits to come back unchanged,
  // while 0.0002625 must stay as short as it was typed.
  h.ydim = 1.0 / 3.0;
  ASSERT_EQ(bil_header_write(img.c_str(), h), 1);
  const std::string text = read_file(dir / "d.hdr");
  EXPECT_NE(text.find("XDIM         0.0002625\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ULYMAP       4500123.45678\n"), std::string::npos) << text;
  img_bil_header back;
  ASSERT_EQ(bil_header_read(img.c_str(), back), 1);
  // EXPECT_EQ and not a tolerance: the text must restore the very same double.
  EXPECT_EQ(back.ulxmap, h.ulxmap);
  EXPECT_EQ(back.ulymap, h.ulymap);
  EXPECT_EQ(back.xdim, h.xdim);
  EXPECT_EQ(back.ydim, h.ydim);
}

// Through the commands: a degree grid of 0.0002625 cells to BIL, read by
// GDAL's EHdr driver at the grid's own corner and cell size, and back into
// a grid on the same box.
TEST(StandardInterop, GridCornersAndCellSizesSurviveTheHeader) {
  if (!have_tool("gdalinfo")) GTEST_SKIP() << "gdalinfo (gdal-bin) not installed";
  TempDir dir("bil");
  const double xll = -77.123456789, yll = 38.987654321, cell = 0.0002625;
  std::ostringstream asc;
  // The stream default of 6 digits would turn -77.123456789 into -77.1235 before the commands ever
  // saw it.
  asc.precision(17);
  asc << "ncols 4\nnrows 3\nxllcorner " << xll << "\nyllcorner " << yll << "\ncellsize " << cell << "\n";
  for (int r = 0; r < 3; ++r) asc << r << " " << r + 1 << " " << r + 2 << " " << r + 3 << "\n";
  write_file(dir / "in.asc", asc.str());
  auto r = testsupport::run_qor({"kestrel", "asciigrid", "in.asc", "g", "INT"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = testsupport::run_qor({"kestrel", "gridimage", "g", "", "g.bil", "BIL"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  FILE* p = popen(("gdalinfo -json '" + (dir / "g.bil").string() + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string info;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) info += buf;
  pclose(p);
  const size_t at = info.find("\"geoTransform\"");
  ASSERT_NE(at, std::string::npos) << info;
  double gt[6];
  const char* q = info.c_str() + info.find('[', at) + 1;
  // strtod skips leading white space but stops at a comma, so the separators are stepped over by
  // hand before the next of the six numbers.
  for (double& v : gt) {
    char* end = nullptr;
    v = std::strtod(q, &end);
    q = end;
    while (*q == ',' || *q == ' ' || *q == '\n') ++q;
  }
  // Entries 0 and 3 are the outer upper-left corner. The grid is placed by its lower-left one, so
  // the top lies 3 rows of cells above yll. Entry 5 is negative because lines run downwards.
  EXPECT_NEAR(gt[0], xll, 1e-9);
  EXPECT_NEAR(gt[3], yll + 3 * cell, 1e-9);
  EXPECT_NEAR(gt[1], cell, 1e-15);
  EXPECT_NEAR(gt[5], -cell, 1e-15);
  r = testsupport::run_qor({"kestrel", "imagegrid", "g.bil", "back", "", "1"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::istringstream header(read_file(dir / "back" / "value.hdr"));
  std::map<std::string, double> values;
  for (std::string line; std::getline(header, line);) {
    std::istringstream words(line);
    std::string key;
    double value = 0;
    // Lines whose second word is not a number, such as the layout, are left out of the map.
    if (words >> key >> value) values[key] = value;
  }
  // Checked before the lookups below, because operator[] on a missing key would quietly insert 0.
  ASSERT_EQ(values.count("ULXMAP") + values.count("ULYMAP") + values.count("XDIM"), 3u);
  // The header gives the centre of the upper-left cell: half a cell right of xll, and 3 - 0.5 =
  // 2.5 cells above yll.
  EXPECT_NEAR(values["ULXMAP"], xll + cell / 2, 1e-9);
  EXPECT_NEAR(values["ULYMAP"], yll + 2.5 * cell, 1e-9);
  EXPECT_NEAR(values["XDIM"], cell, 1e-13);  // a 32-bit float is 1.5e-11 off
}

TEST(StandardInterop, ReadsWhatGdalWrites) {
  if (!have_tool("gdal_translate")) GTEST_SKIP() << "gdal-bin not installed";
  TempDir dir("bil");
  // 40000 and 65535 lie above 32767, so reading the samples as signed 16-bit numbers would give
  // -25536 and -1.
  write_file(dir / "in.asc",
             "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1000 2000 3000\n40000 5 65535\n");
  const std::string out = (dir / "g.bil").string();
  const std::string cmd = "gdal_translate -q -of EHdr -ot UInt16 '" + (dir / "in.asc").string() + "' '" + out +
                          "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(read_image(out, IMG_BIL, 1, 2, 3, 1), (std::vector<int32_t>{1000, 2000, 3000, 40000, 5, 65535}));
}

}  // namespace
