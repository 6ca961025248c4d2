// Image handle, dispatchers, read windows, colour-table and remap
// descriptions and the library utilities.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "image/descriptions.h"
#include "image/image.h"
#include "image/single_image.h"
#include "image/utilities.h"
#include "image_helpers.h"
#include "support/test_support.h"
#include "vkbase/messages.h"

namespace {

using testsupport::TempDir;

// Each code gets its own path, so the existence check shows that the refusal came before anything
// was created for that very code. One handle goes through all three refused calls without a close
// between them.
TEST(ImageDispatch, UnknownTypesAreRefusedWithoutTouchingFiles) {
  TempDir dir("img");
  for (int type : {0, 16, 99, 101, 999}) {
    SCOPED_TRACE(type);
    const std::string path = (dir / ("out" + std::to_string(type))).string();
    img_handle h;
    EXPECT_EQ(img_open(h, path.c_str(), type, 1, 0, nullptr, nullptr), -1);
    EXPECT_EQ(h.type, -1);
    EXPECT_EQ(img_open_rgb(h, path.c_str(), type, 1, 2, 3, 0, nullptr, nullptr), -1);
    EXPECT_EQ(img_create(h, path.c_str(), type, 1, 0), -1);
    img_header_desc out;
    EXPECT_EQ(img_header_build(type, 1, 0, nullptr, img_size_desc{}, nullptr, out), -1);
    EXPECT_FALSE(std::filesystem::exists(path));
    img_close_free(h);
  }
  // codes from 1003 up have no format entry: their opens fail
  img_handle h;
  EXPECT_EQ(img_open(h, (dir / "u").c_str(), 1003, 1, 0, nullptr, nullptr), -1);
  img_close_free(h);
}

TEST(ImageDispatch, CreateRefusals) {
  TempDir dir("img");
  const std::string path = (dir / "x").string();
  {
    // A fresh capture for each block keeps a message from one refusal from satisfying the check of
    // the next. The grid and ADRG loop below depends on this too, as it expects no message at all.
    Capture cap;
    img_handle h;
    EXPECT_EQ(img_create(h, path.c_str(), IMG_GRASS, 1, 0), -1);
    EXPECT_TRUE(cap.has("GRASS Not Supported !"));
  }
  {
    Capture cap;
    img_handle h;
    EXPECT_EQ(img_create(h, path.c_str(), IMG_DRAPE, 1, 0), -1);
    EXPECT_TRUE(cap.has("GRAFILE Not Supported !"));
  }
  for (int type : {IMG_GRID, IMG_ADRG}) {
    Capture cap;
    img_handle h;
    EXPECT_EQ(img_create(h, path.c_str(), type, 1, 0), -1);
    EXPECT_TRUE(cap.lines.empty());
  }
  // All four refused creates share this path, so one check at the end covers them.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ImageDispatch, CompositeOpenRefusedForSingleBandTypes) {
  for (int type : {IMG_RLC, IMG_SUNRASTER, IMG_SVF, IMG_LATTICE, IMG_DRAPE, IMG_GRASS}) {
    img_handle h;
    EXPECT_EQ(img_open_rgb(h, "/nonexistent/x", type, 1, 2, 3, 0, nullptr, nullptr), -1) << type;
    img_close_free_rgb(h);
  }
}

// Closing a handle that was never opened returns 0 and may be repeated.
TEST(ImageHandle, InitAndCloseWithoutOpen) {
  img_handle h;
  EXPECT_EQ(img_handle_init(h), 1);
  EXPECT_EQ(h.type, -1);
  EXPECT_EQ(h.bands, 1);
  EXPECT_STREQ(h.colormap.name, "DEFAULT");
  EXPECT_EQ(h.colormap.kind, 2);
  EXPECT_EQ(h.remap.kind, 1);
  EXPECT_EQ(img_close_free(h), 0);
  EXPECT_EQ(img_close_file(h), 0);
  EXPECT_EQ(h.display, nullptr);
}

TEST(ImageHandle, CloseClosesStreamAndFreesDisplay) {
  TempDir dir("img");
  const auto p = dir / "f";
  testsupport::write_file(p, "abc");
  img_handle h;
  img_handle_init(h);
  // The type and stream are set by hand, without an open call, so closing has to work from the
  // handle's fields alone. It takes over the stream: the test must not call fclose itself.
  h.type = IMG_ERDAS;
  h.file = std::fopen(p.c_str(), "rb");
  ASSERT_NE(h.file, nullptr);
  ASSERT_EQ(img_display_alloc(h), 1);
  img_close_file(h);
  EXPECT_EQ(h.file, nullptr);
  EXPECT_EQ(h.display, nullptr);
}

TEST(ImageWindow, ClampsAndComputesOffsets) {
  img_handle h;
  img_handle_init(h);
  h.rows = 20;
  h.cols = 10;
  h.bits = 4;
  // Columns -5 to 20 and rows -1 to 30 are cut back to the image, 0 to 9 and 0 to 19. A window
  // whose last column lies before its first is refused instead.
  ASSERT_EQ(img_window_set(h, IMG_BIL, -5, h.cols + 10, -1, 30), 1);
  EXPECT_EQ(h.win_first_col, 0);
  EXPECT_EQ(h.win_last_col, 9);
  EXPECT_EQ(h.win_first_row, 0);
  EXPECT_EQ(h.win_last_row, 19);
  EXPECT_EQ(h.win_cols, 10);
  EXPECT_EQ(h.win_rows, 20);
  EXPECT_EQ(img_window_set(h, IMG_BIL, 5, 4, 0, 1), -1);

  // At 4 bits a pixel, column 3 starts at bit 12, which is byte 1, bit 4, and column 8 starts at
  // bit 32, which is byte 4, bit 0. The six pixels need 24 bits, so the unpacked row size is 3
  // bytes even though the window touches four bytes of the file; 3 bytes round up to one word.
  ASSERT_EQ(img_window_set(h, IMG_BIL, 3, 8, 0, 0), 1);
  EXPECT_EQ(h.win_first_byte, 1);
  EXPECT_EQ(h.win_first_bit, 4);
  EXPECT_EQ(h.win_last_byte, 4);
  EXPECT_EQ(h.win_last_bit, 0);
  EXPECT_EQ(h.win_row_bytes, 3);
  EXPECT_EQ(h.win_row_words, 1);

  // Run-length columns count from 1, so window columns 2 to 6 become 3 to 7.
  ASSERT_EQ(img_window_set(h, IMG_RLC, 2, 6, 0, 0), 1);
  EXPECT_EQ(h.rlc_first, 3);
  EXPECT_EQ(h.rlc_last, 7);
}

TEST(ImageWindow, DepthClasses) {
  // Depths round up to the next of 8, 16 or 32 bits, so 24 gives 32; above 32 there is no class
  // and the result is -1.
  const int cases[][2] = {{1, 8}, {4, 8}, {8, 8}, {9, 16}, {16, 16}, {24, 32}, {32, 32}, {33, -1}};
  for (const auto& c : cases) EXPECT_EQ(img_depth_class(c[0]), c[1]) << c[0];
}

TEST(SingleImage, RowOrderAndClosedSides) {
  int fi, bound, step, fo, count, ostep;
  // BMP rows run from the bottom up: the image row goes from 9 down to 0 while the output row
  // counts up from 0. The bound is inclusive when stepping down (0) but exclusive when stepping up
  // (10 for TIFF), so a loop must treat the two directions differently.
  img_row_order(0, IMG_BMP, 10, fi, bound, step, fo, count, ostep);
  EXPECT_EQ(fi, 9);
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(step, -1);
  EXPECT_EQ(fo, 0);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(ostep, 1);
  img_row_order(0, IMG_TIFF, 10, fi, bound, step, fo, count, ostep);
  EXPECT_EQ(fi, 0);
  EXPECT_EQ(bound, 10);
  EXPECT_EQ(step, 1);

  // These calls take no handle and work on a read side and a write side kept behind the interface.
  // The -1 results rely on no earlier test in the same process leaving a side open.
  EXPECT_EQ(img_close_rw('w'), -1);
  EXPECT_EQ(img_close_rw('r'), -1);
  EXPECT_EQ(img_close_rw('x'), -1);
  EXPECT_EQ(img_rows(), -1);
  EXPECT_EQ(img_bands(), -1);
  EXPECT_EQ(img_type_read(), -1);
  EXPECT_EQ(img_write_rows(), -1);
  std::vector<int32_t> row(4);
  EXPECT_EQ(img_read_row(0, row.data(), 4), -1);
  EXPECT_EQ(img_write_row(0, row.data(), 4), -1);
  img_header_desc hd;
  EXPECT_EQ(img_header_write(IMG_BIL, hd, nullptr), -1);
}

TEST(Descriptions, SlotsAndEntries) {
  // Two extra slots come before the 5 entries, hence a count of 7, while the last index is 10 + 5
  // - 1 = 14.
  auto d = colormap_desc_new("m", 5, 10, 0, 1, 2);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->count, 7);
  EXPECT_EQ(d->last, 14);
  EXPECT_EQ(colormap_desc_entries(*d), 5);
  // The position is relative to the first index: 12 - 10 = 2, stored behind the two slots at array
  // position 4.
  colormap_desc_colour_set(*d, 12 - 10, 1, 2, 3);
  EXPECT_EQ(d->red[4], 1);
  EXPECT_EQ(d->blue[4], 3);
  // The outside colour lives in slot 1 of the same arrays.
  colormap_desc_outside_set(*d, 9, 8, 7);
  int r, g, b;
  colormap_desc_outside_get(*d, r, g, b);
  EXPECT_EQ(r, 9);
  EXPECT_EQ(d->red[1], 9);
  // finish leaves a description with slots unchanged
  d->last = 99;
  colormap_desc_finish(*d);
  EXPECT_EQ(d->last, 99);
  img_colormap_desc plain;
  plain.count = 16;
  // Without slots, finish derives the last index as 3 + 16 - 1 = 18.
  plain.first = 3;
  colormap_desc_finish(plain);
  EXPECT_EQ(plain.last, 18);

  img_colormap_desc copy;
  ASSERT_EQ(colormap_desc_copy(*d, copy), 1);
  // Changing the source after the copy shows that the colour arrays are not shared.
  d->red[4] = 77;
  EXPECT_EQ(copy.red[4], 1);
  colormap_desc_free(d);
  EXPECT_FALSE(d);
}

TEST(Descriptions, RampColours) {
  img_colormap_desc d;
  // The colours follow the array position, slots included: position 4 gives red 100, green 60 (16
  // % 5 = 1) and blue 240. The two slots in front stay 0.
  ASSERT_EQ(colormap_desc_ramp(d, 6, 0, 3, 0, 1, 2), 1);
  for (int i = 2; i <= 5; ++i) {
    EXPECT_EQ(d.red[i], (i % 10) * 25);
    EXPECT_EQ(d.green[i], (i * i % 5) * 60);
    EXPECT_EQ(d.blue[i], (4 - i % 4) * 60);
  }
  EXPECT_EQ(d.red[0], 0);
  EXPECT_EQ(d.red[1], 0);
}

TEST(Descriptions, NamesAndRemapSet) {
  EXPECT_EQ(img_colormap_is_external(nullptr), 0);
  EXPECT_EQ(img_remap_is_external("EXTERNAL"), 1);
  // The name is matched with its case.
  EXPECT_EQ(img_colormap_is_external("external"), 0);
  char out[128];
  EXPECT_EQ(img_colormap_name_take("EXTERNAL", out), 1);
  EXPECT_STREQ(out, " ");
  EXPECT_EQ(img_remap_name_take("elev", out), 0);
  EXPECT_STREQ(out, "elev");
  EXPECT_EQ(img_remap_name_take(nullptr, out), 0);

  img_handle h;
  img_handle_init(h);
  // Filling the colour map first makes the later count of 0 meaningful: setting a remap clears the
  // colour map.
  ASSERT_EQ(colormap_desc_ramp(h.colormap, 4, 0, 3, 0, 0, 0), 1);
  auto rgb = remap_desc_new_rgb("EXTERNAL");
  ASSERT_TRUE(rgb);
  // Channels are numbered from 1 here but stored from 0, so channel 2 is read back as channel[1].
  remap_desc_channel_set(*rgb, 2, 1, 0, 2, 0, 1, {5, 6, 7});
  ASSERT_EQ(img_remap_set(h, *rgb), 1);
  EXPECT_STREQ(h.colormap.name, "DEFAULT");
  EXPECT_EQ(h.colormap.count, 0);
  EXPECT_EQ(h.remap.kind, 0);
  EXPECT_EQ(h.remap.channel[1].table, (std::vector<int32_t>{5, 6, 7}));

  auto one = remap_desc_new("EXTERNAL", 1, 0, 1, 0, 0, {1, 2});
  ASSERT_TRUE(one);
  // A table given for channel 2 of a one-channel remap must not reach the handle, nor may the {5,
  // 6, 7} left by the previous remap survive there.
  remap_desc_table_set(*one, 2, {9});
  ASSERT_EQ(img_remap_set(h, *one), 1);
  EXPECT_EQ(h.remap.channel[0].table, (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(h.remap.channel[1].table.empty());
  remap_desc_free(one);
  remap_desc_free(rgb);
}

TEST(Utilities, AllocationAndMessages) {
  void* p = img_alloc_words(5);
  ASSERT_NE(p, nullptr);
  const unsigned char zero[8] = {};
  // A request of 5 must yield at least eight zeroed bytes, released with std::free.
  EXPECT_EQ(std::memcmp(p, zero, 8), 0);
  std::free(p);
  char* s = img_strndup("abcdef", 3);
  EXPECT_STREQ(s, "abc");
  std::free(s);

  Capture cap;
  const std::string longtext(700, 'x');
  img_printf("%s", longtext.c_str());
  ASSERT_FALSE(cap.lines.empty());
  // A formatted message is cut to 511 characters: a run of 511 is found, one of 512 is not.
  EXPECT_NE(cap.lines.back().find(std::string(511, 'x')), std::string::npos);
  EXPECT_EQ(cap.lines.back().find(std::string(512, 'x')), std::string::npos);

  double deg = 0;
  // The digits are read from the right as two for seconds, two for minutes and the rest for
  // degrees: 1023030.0 is 102 degrees, 30 minutes, 30 seconds. The sign applies to the whole
  // value, so -0453000 gives -45.5, not -44.5.
  img_dms_degrees("1023030.0", deg);
  EXPECT_NEAR(deg, 102.0 + 30.0 / 60 + 30.0 / 3600, 1e-9);
  img_dms_degrees("-0453000", deg);
  EXPECT_NEAR(deg, -45.5, 1e-9);
}

}  // namespace
