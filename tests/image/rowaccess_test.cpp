// Row access of band-interleaved files: reading by window and band,
// unpacking at every depth, stretch and remap, packing for the writers and
// the display packers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/rowaccess.h"
#include "image_helpers.h"
#include "support/test_support.h"

namespace {

using testsupport::TempDir;

// A handle reading `bytes` as a band-interleaved file.
struct Reader {
  img_handle h;
  Reader(const std::string& path, int type, int mode, int bits, int rows, int cols, int bands,
         int order = IMG_LITTLE_ENDIAN) {
    img_handle_init(h);
    h.type = type;
    h.bits = bits;
    h.rows = rows;
    h.cols = cols;
    h.bands = mode == IMG_ONE_BAND ? 1 : bands;
    h.byte_order = order;
    h.band_row_bytes = (cols * bits + 7) / 8;
    if (type == IMG_BIP) h.band_row_bytes = (cols * bits * bands + 7) / 8;
    h.row_bytes = type == IMG_BSQ ? h.band_row_bytes : (type == IMG_BIP ? h.band_row_bytes : bands * h.band_row_bytes);
    h.file = std::fopen(path.c_str(), "rb");
    h.raw_row.assign(static_cast<size_t>(h.row_bytes * bands + 8), 0);
    img_read_routines r;
    EXPECT_TRUE(std_read_routines(type, mode, bits, r));
    h.row_transfer = r.read;
    h.row_transform = r.unpack;
  }
  void window(int first, int last) {
    ASSERT_EQ(img_window_set(h, h.type, first, last, 0, h.rows - 1), 1);
    img_window_prepare(h);
    ASSERT_EQ(img_row_alloc(h, h.type), 1);
  }
};

using imagetest::bytes;

TEST(RowAccess, BigEndian16ReadsLikeLittleEndian) {
  TempDir dir("row");
  std::string le, be;
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 4; ++c) {
      const int v = r * 1000 + c * 7 + 300;
      le += bytes({v & 255, v >> 8});
      be += bytes({v >> 8, v & 255});
    }
  testsupport::write_file(dir / "le", le);
  testsupport::write_file(dir / "be", be);
  Reader a((dir / "le").string(), IMG_BIL, IMG_ONE_BAND, 16, 10, 4, 1, IMG_LITTLE_ENDIAN);
  Reader b((dir / "be").string(), IMG_BIL, IMG_ONE_BAND, 16, 10, 4, 1, IMG_BIG_ENDIAN);
  // One image is read by position at a time: read a's rows, then b's.
  std::vector<std::vector<uint16_t>> va, vb;
  a.window(1, 3);
  for (int row : {9, 5, 0, 7}) {  // any order: seeks are relative
    ASSERT_EQ(a.h.row_transfer(a.h, row), 0);
    va.emplace_back(a.h.row16, a.h.row16 + 3);
  }
  EXPECT_EQ(a.h.row_transfer(a.h, 10), -1);  // past the end: short read
  // A second pass after preparing the window again reads the same rows.
  img_window_prepare(a.h);
  ASSERT_EQ(a.h.row_transfer(a.h, 5), 0);
  EXPECT_EQ(a.h.row16[0], 5 * 1000 + 7 + 300);
  b.window(1, 3);
  for (int row : {9, 5, 0, 7}) {
    ASSERT_EQ(b.h.row_transfer(b.h, row), 0);
    vb.emplace_back(b.h.row16, b.h.row16 + 3);
  }
  EXPECT_EQ(va, vb);
  EXPECT_EQ(va[0][0], 9 * 1000 + 7 + 300);

}

TEST(RowAccess, FourBitWindowNibbles) {
  TempDir dir("row");
  // one row of 8 columns: values 1..8, high nibble first
  testsupport::write_file(dir / "f", bytes({0x12, 0x34, 0x56, 0x78}));
  Reader r((dir / "f").string(), IMG_BIL, IMG_ONE_BAND, 4, 1, 8, 1);
  r.window(3, 6);  // starts on a low nibble, ends on a high nibble
  ASSERT_EQ(r.h.row_transfer(r.h, 0), 0);
  EXPECT_EQ(std::vector<uint8_t>(r.h.row8, r.h.row8 + 4), (std::vector<uint8_t>{4, 5, 6, 7}));
  r.window(2, 2);  // one byte, one column
  ASSERT_EQ(r.h.row_transfer(r.h, 0), 0);
  EXPECT_EQ(r.h.row8[0], 3);
}

TEST(RowAccess, OneBitWindowAcrossBytes) {
  TempDir dir("row");
  testsupport::write_file(dir / "f", bytes({0b00000001, 0b10000000}));
  Reader r((dir / "f").string(), IMG_BIL, IMG_ONE_BAND, 1, 1, 16, 1);
  r.window(7, 8);
  ASSERT_EQ(r.h.row_transfer(r.h, 0), 0);
  EXPECT_EQ(r.h.row8[0], 1);
  EXPECT_EQ(r.h.row8[1], 1);
}

TEST(RowAccess, AllBandsOfBilBipBsq) {
  TempDir dir("row");
  // 2 rows, 3 columns, 2 bands; value = 10*row + 3*band + col + 1
  auto v = [](int r, int b, int c) { return 10 * r + 3 * b + c + 1; };
  std::string bil, bip, bsq;
  for (int r = 0; r < 2; ++r)
    for (int b = 0; b < 2; ++b)
      for (int c = 0; c < 3; ++c) bil.push_back(static_cast<char>(v(r, b, c)));
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      for (int b = 0; b < 2; ++b) bip.push_back(static_cast<char>(v(r, b, c)));
  for (int b = 0; b < 2; ++b)
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c) bsq.push_back(static_cast<char>(v(r, b, c)));
  testsupport::write_file(dir / "bil", bil);
  testsupport::write_file(dir / "bip", bip);
  testsupport::write_file(dir / "bsq", bsq);
  const std::vector<uint8_t> row1 = {11, 12, 13, 14, 15, 16};
  for (auto [name, type] : {std::pair{"bil", IMG_BIL}, {"bip", IMG_BIP}, {"bsq", IMG_BSQ}}) {
    SCOPED_TRACE(name);
    Reader r((dir / name).string(), type, IMG_ALL_BANDS, 8, 2, 3, 2);
    r.h.band_offset = type == IMG_BIP ? 0 : 3;
    r.window(0, 2);
    ASSERT_EQ(r.h.row_transfer(r.h, 1), 0);
    EXPECT_EQ(std::vector<uint8_t>(r.h.row8, r.h.row8 + 6), row1);
    ASSERT_EQ(r.h.row_transfer(r.h, 0), 0);
    EXPECT_EQ(r.h.row8[5], 6);
    if (type == IMG_BSQ) {
      // the stream stands at the end of the row in band 1
      EXPECT_EQ(ftell(r.h.file), 3);
    }
  }
}

TEST(RowAccess, RgbOfBipUsesRedBlueGreenOffsets) {
  TempDir dir("row");
  testsupport::write_file(dir / "f", bytes({1, 2, 3, 4, 5, 6}));  // 2 columns, 3 bands
  Reader r((dir / "f").string(), IMG_BIP, IMG_RGB, 8, 1, 2, 3);
  r.h.bands = 3;
  r.h.red_offset = 2;    // red from band 3
  r.h.blue_offset = 0;   // blue from band 1
  r.h.green_offset = 1;  // green from band 2
  r.window(0, 1);
  ASSERT_EQ(img_row_alloc_rgb(r.h, IMG_BIP), 1);
  ASSERT_EQ(r.h.row_transfer(r.h, 0), 0);
  EXPECT_EQ(r.h.rgb8[0][0], 3);
  EXPECT_EQ(r.h.rgb8[1][0], 2);
  EXPECT_EQ(r.h.rgb8[2][1], 4);
}

TEST(RowAccess, StretchAndRemapEdges) {
  img_handle h;
  img_handle_init(h);
  h.win_cols = 5;
  std::vector<uint16_t> v = {99, 100, 150, 200, 201};
  h.row16 = v.data();
  h.colormap.stretch_min = 100;
  h.colormap.stretch_max = 200;
  h.colormap.stretch_scale = 2.55f;
  std_stretch16(h);
  EXPECT_EQ(v, (std::vector<uint16_t>{0, 0, 127, 255, 255}));
  std::vector<uint16_t> same = {1, 2, 3, 4, 5};
  h.row16 = same.data();
  h.colormap.stretch_scale = 0;
  std_stretch16(h);
  EXPECT_EQ(same, (std::vector<uint16_t>{1, 2, 3, 4, 5}));

  h.colormap.count = 10;
  h.colormap.first = 10;
  h.colormap.last = 14;
  h.colormap.base_slot = 2;
  h.colormap.outside_slot = 1;
  std::vector<int32_t> w = {9, 10, 14, 15, -1};
  h.row32 = w.data();
  img_remap32(h);
  EXPECT_EQ(w, (std::vector<int32_t>{1, 2, 6, 1, 1}));  // -1 compares unsigned: outside
}

TEST(RowAccess, PackersForWriters) {
  img_handle h;
  img_handle_init(h);
  h.cols = 10;
  h.bands = 1;
  h.raw_row.assign(16, 0xEE);
  std::vector<int32_t> ones(10, 0);
  ones[0] = 1;
  ones[8] = 1;
  ones[9] = 5;
  h.row32 = ones.data();
  std_pack_routine(IMG_BIL, 1, true, false)(h);
  EXPECT_EQ(h.raw_row[0], 0x80);
  EXPECT_EQ(h.raw_row[1], 0xC0);  // columns 9 and 10 in the top bits, zeros below

  h.cols = 5;
  h.bands = 2;
  h.band_row_bytes = 3;
  h.raw_row.assign(16, 0xEE);
  std::vector<int32_t> nib = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  h.row32 = nib.data();
  std_pack_routine(IMG_BIL, 4, false, false)(h);
  EXPECT_EQ(std::vector<uint8_t>(h.raw_row.begin(), h.raw_row.begin() + 6),
            (std::vector<uint8_t>{0x12, 0x34, 0x50, 0x67, 0x89, 0xA0}));
  std_pack_routine(IMG_BIP, 8, false, false)(h);
  EXPECT_EQ(std::vector<uint8_t>(h.raw_row.begin(), h.raw_row.begin() + 4), (std::vector<uint8_t>{1, 6, 2, 7}));

  h.cols = 2;
  h.bands = 1;
  std::vector<int32_t> colours = {0x030201, 0x060504};
  h.row32 = colours.data();
  std_pack_routine(IMG_BIP, 8, true, true)(h);
  EXPECT_EQ(std::vector<uint8_t>(h.raw_row.begin(), h.raw_row.begin() + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));

  h.cols = 2;
  h.byte_order = IMG_BIG_ENDIAN;
  std::vector<int32_t> sixteen = {0x0102, 0x0304};
  h.row32 = sixteen.data();
  std_pack_routine(IMG_BIL, 16, true, false)(h);
  EXPECT_EQ(std::vector<uint8_t>(h.raw_row.begin(), h.raw_row.begin() + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(RowAccess, WriteAndReadBackBsq) {
  TempDir dir("row");
  const auto path = (dir / "w.bsq").string();
  img_handle w;
  img_handle_init(w);
  w.type = IMG_BSQ;
  w.cols = 3;
  w.rows = 2;
  w.bands = 2;
  w.row_bytes = 3;
  w.byte_order = IMG_LITTLE_ENDIAN;
  w.raw_row.assign(6, 0);
  w.file = std::fopen(path.c_str(), "wb");
  w.row_transform = std_pack_routine(IMG_BSQ, 8, false, false);
  bil_writer_reset();
  std::vector<int32_t> r0 = {1, 2, 3, 7, 8, 9}, r1 = {4, 5, 6, 10, 11, 12};
  w.row32 = r0.data();
  ASSERT_EQ(std_write_bsq(w, 0), 0);
  w.row32 = r1.data();
  ASSERT_EQ(std_write_bsq(w, 1), 0);
  img_stream_close(w);
  EXPECT_EQ(testsupport::read_file(path), bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST(RowAccess, DisplayPackers) {
  std::vector<int32_t> v(33, 0);
  v[0] = 1;
  v[31] = 1;
  v[32] = 7;
  uint32_t words[4] = {};
  img_display_packer(1)(v.data(), words, 33);
  EXPECT_EQ(words[0], 0x80000001u);
  EXPECT_EQ(words[1], 1u);
  std::vector<int32_t> n = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  img_display_packer(4)(n.data(), words, 10);
  EXPECT_EQ(words[0], 0x12345678u);
  EXPECT_EQ(words[1], 0x9A000000u);
  uint8_t b[6];
  std::vector<int32_t> c = {0x112233, 0x445566};
  img_display_packer(24)(c.data(), b, 2);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 6), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
  EXPECT_EQ(img_display_packer(5), nullptr);
}

TEST(RowAccess, UserFormatTable) {
  ASSERT_NE(img_udf_driver_for(1002), nullptr);
  EXPECT_STREQ(img_udf_driver_for(1002)->name, "NITF");
  EXPECT_STREQ(img_udf_driver_at(0)->extension, ".CIB");
  EXPECT_EQ(img_udf_driver_at(3), nullptr);
  EXPECT_EQ(img_udf_driver_for(1003), nullptr);
}

}  // namespace
