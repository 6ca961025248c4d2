// Grid cell values to colormap entries: the conversion steps and the row
// and rectangle transfers of grids shown as images.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/grid/grid_values.h"
#include "image/image.h"
#include "support/test_support.h"
#include "vkgridio/gridio.h"
#include "vkgridio/remap.h"

namespace {

int32_t fbits(float f) {
  int32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

TEST(GridValues, FloatToInteger) {
  std::vector<int32_t> v = {fbits(3.0e9f), fbits(-3.0e9f), fbits(MISSINGFLOAT), fbits(2.7f), fbits(-2.7f),
                            fbits(2147483648.0f)};
  img_float_to_int(v.data(), static_cast<int>(v.size()));
  EXPECT_EQ(v, (std::vector<int32_t>{2147483646, -2147483646, IMG_NODATA, 2, -2, 2147483646}));
}

TEST(GridValues, StretchPresenceAndTables) {
  img_display_state d;
  d.stat_min = 10;
  d.stat_max = 20;
  d.scale = 25.5;
  std::vector<int32_t> v = {5, 10, 15, 20, 99, IMG_NODATA};
  img_int_stretch(d, v.data(), 6);
  EXPECT_EQ(v, (std::vector<int32_t>{0, 0, 127, 255, 255, IMG_NODATA}));
  std::vector<int32_t> f = {fbits(15.0f), fbits(MISSINGFLOAT)};
  img_float_stretch(d, f.data(), 2);
  EXPECT_EQ(f, (std::vector<int32_t>{127, IMG_NODATA}));

  std::vector<int32_t> p = {0, IMG_NODATA, 7};
  img_int_presence(p.data(), 3);
  EXPECT_EQ(p, (std::vector<int32_t>{0, 0, 1}));
  std::vector<int32_t> fp = {fbits(0.0f), fbits(MISSINGFLOAT), fbits(0.5f)};
  img_float_presence(fp.data(), 3);
  EXPECT_EQ(fp, (std::vector<int32_t>{0, 0, 1}));

  d.direct_table = 1;
  d.table_first = 3;
  d.table_last = 5;
  d.table = {30, 40, 50};
  std::vector<int32_t> t = {2, 3, 5, 6, IMG_NODATA};
  img_int_table(d, t.data(), 5);
  EXPECT_EQ(t, (std::vector<int32_t>{IMG_NODATA, 30, 50, IMG_NODATA, IMG_NODATA}));
  std::vector<int32_t> ft = {fbits(4.5f), fbits(5.5f)};
  img_float_table(d, ft.data(), 2);
  EXPECT_EQ(ft, (std::vector<int32_t>{40, IMG_NODATA}));

  const float lows[] = {0, 10}, highs[] = {9.5f, 20};
  const int32_t values[] = {1, 2};
  d.direct_table = 0;
  d.remap_table = RMPMemoInit("g", 1, 1, 1, lows, highs, values, 2, 0);
  ASSERT_GE(d.remap_table, 0);
  std::vector<int32_t> r = {3, 15, 25, IMG_NODATA};
  img_int_table(d, r.data(), 4);
  EXPECT_EQ(r, (std::vector<int32_t>{1, 2, IMG_NODATA, IMG_NODATA}));
  RMPChannelFree(d.remap_table);
}

TEST(GridValues, ColormapMappingWithAndWithoutWrap) {
  img_handle h;
  img_handle_init(h);
  ASSERT_EQ(img_display_alloc(h), 1);
  h.colormap.first = 0;
  h.colormap.last = 15;
  std::vector<int32_t> v = {20, 0, 15, -1, IMG_NODATA};
  img_colormap_map(h, v.data(), 5);
  EXPECT_EQ(v, (std::vector<int32_t>{0, 1, 16, 0, 0}));
  h.display->wrap = 1;
  v = {20, 0, 15, -3, IMG_NODATA};
  img_colormap_map(h, v.data(), 5);
  EXPECT_EQ(v, (std::vector<int32_t>{5, 1, 16, 4, 0}));
  h.display->remap_kind = 10;  // presence results are not mapped
  v = {1, 0};
  img_colormap_map(h, v.data(), 2);
  EXPECT_EQ(v, (std::vector<int32_t>{1, 0}));
}

TEST(GridValues, HueSaturationValue) {
  std::vector<int32_t> h = {0, 120, IMG_NODATA}, s = {100, 100, 50}, v = {100, 100, 50};
  img_hsv_to_rgb(h.data(), s.data(), v.data(), 3);
  EXPECT_EQ((std::vector<int32_t>{h[0], s[0], v[0]}), (std::vector<int32_t>{255, 0, 0}));
  EXPECT_EQ((std::vector<int32_t>{h[1], s[1], v[1]}), (std::vector<int32_t>{0, 255, 0}));
  EXPECT_EQ(h[2], IMG_NODATA);
}

TEST(GridValues, GridRowsAndRectangles) {
  testsupport::TempDir dir("grv");
  const std::string name = (dir / "elev").string();
  GridIOInit();
  const double cell[2] = {1, 1}, box[4] = {0, 0, 4, 2};
  CellLyrDescription desc = CellLyrDescriptionMake(1);
  int layer = CellLyrCreate(name.c_str(), 2, 1, &desc, cell, box);
  ASSERT_GE(layer, 0);
  std::vector<int32_t> r0 = {10, 12, 14, 16}, r1 = {IMG_NODATA, 20, 20, 20};
  ASSERT_EQ(PutWindowRow(layer, 0, r0.data()), 0);
  ASSERT_EQ(PutWindowRow(layer, 1, r1.data()), 0);
  ASSERT_EQ(CellLyrClose(layer), 0);

  int cell_type = 0;
  double cs[2];
  img_handle h;
  img_handle_init(h);
  ASSERT_EQ(img_display_alloc(h), 1);
  h.type = IMG_GRID;
  h.rows = 2;
  h.cols = 4;
  h.bits = 32;
  h.channel = CellLyrOpen(name.c_str(), "VALUE", 1, 1, &cell_type, &desc, cs);
  ASSERT_GE(h.channel, 0);
  h.win_first_row = 0;
  h.win_cols = 4;
  h.display->value_kind = 1;
  h.display->remap_kind = 2;
  h.display->stat_min = 10;
  h.display->stat_max = 20;
  h.display->scale = 25.5;
  h.colormap.first = 0;
  h.colormap.last = 255;
  ASSERT_EQ(img_grid_row(h, 0), 1);
  EXPECT_EQ(std::vector<int32_t>(h.row32, h.row32 + 4), (std::vector<int32_t>{1, 52, 103, 154}));
  ASSERT_EQ(img_grid_row(h, 1), 1);
  EXPECT_EQ(h.row32[0], 0);  // no data becomes entry 0
  EXPECT_EQ(h.row32[1], 256);

  // sampled display columns from runs
  h.sampled_mode = 1;
  h.col_list = {0, 3};
  h.col_list_count = 2;
  ASSERT_EQ(img_grid_row(h, 1), 1);
  EXPECT_EQ(h.sampled_row[0], 0);
  EXPECT_EQ(h.sampled_row[1], 256);
  h.display->window_relative = 1;
  EXPECT_EQ(img_grid_row(h, 1), -1);
  h.display->window_relative = 0;
  h.sampled_mode = 0;

  ASSERT_EQ(img_grid_rect(h, 1, 0, 2, 2), 1);
  EXPECT_EQ(h.display->rect, (std::vector<int32_t>{52, 103, 256, 256}));
  ASSERT_EQ(img_grid_rect_runs(h, 0, 1, 4, 1), 1);
  EXPECT_EQ(h.display->rect_run_counts[0], 2);
  EXPECT_EQ(h.display->rect[0], 0);
  EXPECT_EQ(h.display->rect[1], 256);
  CellLyrClose(h.channel);
}

}  // namespace
