// Grids shown as images, unit level: display texts, the memory remap table,
// 8-bit display values, display buffers and the memory grid.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/canvas/images.h"
#include "image/display_buffers.h"
#include "image/display_texts.h"
#include "image/grid/grid_image.h"
#include "image/grid/grid_values.h"
#include "image/image.h"
#include "support/capture.h"
#include "drawing/colour.h"
#include "symbols/shade.h"
#include "vkgridio/gridio.h"

namespace {

using bytes = std::vector<uint8_t>;

TEST(DisplayTexts, RemapTexts) {
  struct Case {
    const char* text;
    const char* word;
    int wrap, kind;
  } cases[] = {
      {"", " ", 0, REMAP_IDENTITY},
      {"LINEAR WRAP", "LINEAR", 1, REMAP_LINEAR},
      {"LINEAR nowrap", "LINEAR", 1, REMAP_LINEAR},
      {"LINEAR anything", "LINEAR", 1, REMAP_LINEAR},
      {"LINEAR NOWRAP", "LINEAR", 0, REMAP_LINEAR},
      {"  linear", "linear", 0, REMAP_LINEAR},
      {"Linear", "Linear", 0, REMAP_TABLE},
      {"identityx", "identityx", 0, REMAP_IDENTITY},
      {"EQUALAREA", "EQUALAREA", 0, REMAP_EQUALAREA},
      {"memorytable WRAP", "memorytable", 1, REMAP_MEMORYTABLE},
      {"BINARY", "BINARY", 0, REMAP_BINARY},
      {"landuse.rmp", "landuse.rmp", 0, REMAP_TABLE},
  };
  // The cases are split first and the word is then classified. After a keyword, a second word
  // other than exactly NOWRAP turns wrapping on, and no second word leaves it off. Keywords match
  // in all upper or all lower case, so Linear is taken for a table name, and identityx still
  // counts as the identity.
  for (const Case& c : cases) {
    std::string word;
    EXPECT_EQ(remap_spec_split(c.text, word), c.wrap) << c.text;
    EXPECT_EQ(word, c.word) << c.text;
    EXPECT_EQ(remap_kind_of(word, "", ""), c.kind) << c.text;
  }
  std::string word;
  EXPECT_EQ(remap_spec_split(std::string(200, 'a').c_str(), word), -1);  // refused, not cut
  std::string text;
  remap_spec_text("LINEAR", 1, text);
  EXPECT_EQ(text, "LINEAR WRAP");
  // Only the flag 1 is written as WRAP. Another nonzero value such as 7 comes out as NOWRAP.
  remap_spec_text("LINEAR", 7, text);
  EXPECT_EQ(text, "LINEAR NOWRAP");
}

TEST(DisplayTexts, MonoTextsAndTwoEntryTables) {
  int mode = 0;
  mono_colour one, zero;
  // The first colour belongs to cells of one and the second to cells of zero. Lower case and
  // repeated blanks are accepted, and the sums 0 and 3 * 255 = 765 check all three components at
  // once.
  ASSERT_EQ(mono_colormap_parse("mono_opq rgb 0 0 0   rgb 255 255 255", mode, one, zero), 1);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(one.red + one.green + one.blue, 0);
  EXPECT_EQ(zero.red + zero.green + zero.blue, 765);
  // In turn: a missing component, an unknown colour form, a shade that is no number, a wrong
  // leading word, and an opaque text with only one of its two colours.
  for (const char* bad : {"MONO_OPQ RGB 1 2", "MONO_TRN XYZ 1", "MONO_TRN SHD x", "COLOR RGB 1 2 3", "MONO_OPQ RGB 1 2 3"})
    EXPECT_EQ(mono_colormap_parse(bad, mode, one, zero), -1) << bad;
  EXPECT_EQ(mono_colormap_test("mono_trn SHD 3"), 1);
  EXPECT_EQ(mono_colormap_test("Mono_trn SHD 3"), 0);

  // The written form reads back.
  int32_t black[8] = {}, white[8] = {};
  clrvalues w;
  w.pen = -1;
  clr_pack(w, white);  // process colour with no ink: white
  clrvalues k;
  k.pen = -1;
  // 32767 is full ink, so this colour is pure black. The same value in m and y gives the red used
  // further down.
  k.k = 32767;
  clr_pack(k, black);
  std::string text;
  // Ones are given as shade 7 and zeros as a packed colour. The packed colour for ones can be null
  // because the shade number takes its place.
  mono_colormap_text(2, 1, 7, nullptr, 0, 0, white, text);
  ASSERT_EQ(mono_colormap_parse(text.c_str(), mode, one, zero), 1) << text;
  EXPECT_EQ(one.is_shade, 1);
  EXPECT_EQ(one.shade, 7);
  EXPECT_EQ(zero.red, 255);
  // A transparent text carries no colour for zeros, hence the null pointer.
  mono_colormap_text(1, 0, 0, black, 0, 0, nullptr, text);
  EXPECT_EQ(text.rfind("MONO_TRN ", 0), 0u);

  // Shade symbol 7 is red; a transparent text used as OPAQUE takes white for 0.
  cshnewC();
  int32_t rec[CSH_WORDS] = {};
  rec[0] = 8;
  clrvalues red;
  red.pen = -1;
  red.m = 32767;
  red.y = 32767;
  clr_pack(red, rec + 2);
  ASSERT_EQ(cshputC(7, 1, rec), 0);
  img_handle h;
  h.type = IMG_GRID;
  ASSERT_EQ(img_mono_colormap(h, "g", 10, 2, 0, "", "MONO_TRN SHD 7"), 1);
  EXPECT_EQ(h.colormap.count, 2);
  // Index 0 is the colour for zeros and index 1 the colour for ones. In the symbol list -1 marks a
  // colour that did not come from a shade symbol.
  EXPECT_EQ((bytes{h.colormap.red[0], h.colormap.green[0], h.colormap.blue[0]}), (bytes{255, 255, 255}));
  EXPECT_EQ((bytes{h.colormap.red[1], h.colormap.green[1], h.colormap.blue[1]}), (bytes{255, 0, 0}));
  EXPECT_EQ(h.colormap.symbols, (std::vector<int32_t>{-1, 7}));
  EXPECT_EQ(h.colormap.has_symbols, 1);
  // The reverse is refused: an opaque text cannot serve a transparent display (mode 1). With mode
  // 3 the text is not examined, so even "anything" succeeds.
  EXPECT_EQ(img_mono_colormap(h, "g", 10, 1, 0, "", "MONO_OPQ RGB 1 2 3 RGB 4 5 6"), -1);
  EXPECT_EQ(img_mono_colormap(h, "g", 10, 3, 0, "", "anything"), 1);
  img_colormap map;
  int first = 0, last = 0, kind = 0;
  EXPECT_EQ(mono_colormap_read("MONO_OPQ RGB 1 2 3 RGB 4 5 6", map, first, last, kind), 2);
  // The text lists the colour for ones first, but the map is indexed by cell value. Red is
  // therefore 4 at index 0 and 1 at index 1.
  EXPECT_EQ((bytes{map.red[0], map.red[1]}), (bytes{4, 1}));
  img_handle rgb;
  rgb.type = IMG_TIFF;
  // An 8-bit image is refused with a message, while the grid handle above passed without its bits
  // being set.
  rgb.bits = 8;
  Capture cap;
  EXPECT_EQ(img_mono_colormap(rgb, "t", 7, 1, 0, "", "MONO_TRN RGB 0 0 0"), -1);
  EXPECT_TRUE(cap.has("OPAQUE or TRANSPARENT options can only be used on 1-bit images"));
  cshnewC();
}

TEST(DisplayTexts, MemoryTable) {
  const float *lo = nullptr, *hi = nullptr;
  const int32_t* v = nullptr;
  // A table needs room for at least one entry, and one that has room but no entries yet cannot be
  // fetched either.
  EXPECT_EQ(memory_table_init(0), -1);
  ASSERT_EQ(memory_table_init(3), 1);
  EXPECT_EQ(memory_table_get(lo, hi, v), -1);
  EXPECT_EQ(memory_table_add(0, 0, 10, 1), 1);
  EXPECT_EQ(memory_table_add(1, 5, 8, 2), -1);   // inside (0, 10)
  // Only a range that lies within an existing one is refused here. 5 to 20 overlaps 0 to 10 in
  // part and is accepted.
  EXPECT_EQ(memory_table_add(1, 20, 5, 3), 1);   // swapped to (5, 20): ends beyond
  EXPECT_EQ(memory_table_add(3, 30, 40, 4), -1);  // index outside the capacity
  // Initialising again discards the earlier entries, otherwise the ranges added next would meet
  // those of the first table.
  ASSERT_EQ(memory_table_init(2), 1);
  EXPECT_EQ(memory_table_add(0, 10, 20, 1), 1);
  EXPECT_EQ(memory_table_add(1, 0, 5, 2), 1);
  // Index 1 is within the capacity, so it is the number of entries already held that refuses this
  // one.
  EXPECT_EQ(memory_table_add(1, 30, 40, 3), -1);  // full
  // Entries come back sorted by their lower bound, not in the order or at the index of adding: 0
  // to 5 was added second and is now first, together with its value 2.
  ASSERT_EQ(memory_table_get(lo, hi, v), 2);
  EXPECT_EQ(lo[0], 0.0f);
  EXPECT_EQ(v[0], 2);
  EXPECT_EQ(lo[1], 10.0f);
  ASSERT_EQ(memory_table_init(2), 1);
  EXPECT_EQ(memory_table_add(0, 4, 4, 1), 1);
  EXPECT_EQ(memory_table_add(1, 4, 9, 2), -1);  // starts on a single value
}

TEST(Grid8, RemapAndColourIndexSteps) {
  img_display_state d;
  d.stat_min = 1;
  d.stat_max = 86;
  d.scale = 3;
  // The stretch is (value - stat_min) * scale, held to 0..255: 43 gives 42 * 3 = 126, 86 gives 85
  // * 3 = 255, and 90 would give 267 and is cut to 255. The input 255 is no data and stays as it
  // is.
  bytes row = {0, 43, 86, 90, 255};
  grid8_linear(d, row.data(), 5);
  EXPECT_EQ(row, (bytes{0, 126, 255, 255, 255}));
  img_handle h;
  h.display = std::make_unique<img_display_state>();
  h.display->remap_kind = REMAP_LINEAR;
  h.colormap.first = 0;
  h.colormap.last = 255;
  // Works on the row left by the stretch above. The result is value - first + 1, so 0 becomes 1
  // and 126 becomes 127, and index 0 stays free for no data.
  grid8_colour_index(h, row.data(), 5);
  EXPECT_EQ(row, (bytes{1, 127, 0, 0, 0}));  // 255 counts as no data

  row = {0, 1, 7, 255};
  // Every nonzero value becomes class 1 except 255, which is no data and goes to 0.
  grid8_two_class(d, row.data(), 4);
  EXPECT_EQ(row, (bytes{0, 1, 1, 0}));

  h.colormap.first = 10;
  h.colormap.last = 12;
  // Three colours, 10 to 12, take the indexes 1 to 3. Without wrapping, 9 and 13 fall to 0. With
  // it, 13 is 3 past the start and returns to index 1, while 9 is wrapped by its distance of 1 and
  // gets index 2, not 3.
  for (int wrap : {0, 1}) {
    h.display->wrap = wrap;
    row = {9, 10, 12, 13, 255};
    grid8_colour_index(h, row.data(), 5);
    const bytes expect = wrap ? bytes{2, 1, 3, 1, 0} : bytes{0, 1, 3, 0, 0};
    EXPECT_EQ(row, expect) << wrap;
  }

  // A lookup table as long as its input range: values outside it are no data.
  d.direct_table = 1;
  // The table is indexed by value - table_first, so 2 reads the first entry and 4 the third.
  // Values outside the range become 255.
  d.table_first = 2;
  d.table_last = 4;
  d.table = {20, 30, 40};
  row = {1, 2, 4, 5, 255};
  grid8_remap(d, row.data(), 5);
  EXPECT_EQ(row, (bytes{255, 20, 40, 255, 255}));
  // The value 5 is now within the declared range, but its position 3 is past the three entries, so
  // the length of the table has to be checked too.
  d.table_last = 200;  // a range longer than the table is held to the table
  row = {4, 5, 150};
  grid8_remap(d, row.data(), 3);
  EXPECT_EQ(row, (bytes{40, 255, 255}));

  // Each column is one cell, converted in place: hue turns into red, saturation into green and
  // value into blue. Saturation and value run to 100. A 255 in one band leaves all three bytes of
  // that cell unchanged.
  bytes hue = {0, 120, 10}, sat = {100, 255, 100}, val = {100, 50, 0};
  grid8_hsv_to_rgb(hue.data(), sat.data(), val.data(), 3);
  EXPECT_EQ((bytes{hue[0], sat[0], val[0]}), (bytes{255, 0, 0}));
  EXPECT_EQ((bytes{hue[1], sat[1], val[1]}), (bytes{120, 255, 50}));  // no data in saturation
  EXPECT_EQ((bytes{hue[2], sat[2], val[2]}), (bytes{0, 0, 0}));
}

TEST(Grid8, SpreadOverDisplayColumns) {
  img_handle h;
  // The filler -7 occurs in no input, so a display column that was never written stands out.
  std::vector<int32_t> line(4, -7);
  const int16_t lengths[] = {3, 2};
  const uint8_t values[] = {5, 9};
  EXPECT_EQ(grid8_runs_to_line(h, 2, lengths, values, line.data()), -1);  // no column map
  // The runs cover columns 0 to 2 with 5 and columns 3 to 4 with 9. The list names the source
  // column of each display column, so 0 and 2 fall in the first run and 3 and 4 in the second.
  h.col_list = {0, 2, 3, 4};
  h.col_list_count = 4;
  ASSERT_EQ(grid8_runs_to_line(h, 2, lengths, values, line.data()), 1);
  EXPECT_EQ(line, (std::vector<int32_t>{5, 5, 9, 9}));
  h.col_list = {0, 2, 3, 9};
  ASSERT_EQ(grid8_runs_to_line(h, 2, lengths, values, line.data()), 1);
  EXPECT_EQ(line[3], 9);  // beyond the last run: its value
  const uint8_t row[] = {1, 2, 3, 4, 5};
  // For a plain row the source columns may come in any order and repeat, which is how a row is
  // enlarged.
  h.col_list = {4, 0, 1, 1};
  ASSERT_EQ(grid8_row_to_line(h, 5, row, line.data()), 1);
  EXPECT_EQ(line, (std::vector<int32_t>{5, 1, 2, 2}));
  // Column 5 is one past the five cells. Here it is an error, unlike the run form, which repeats
  // its last value.
  h.col_list = {0, 5, 1, 1};
  EXPECT_EQ(grid8_row_to_line(h, 5, row, line.data()), -1);
  h.col_list = {0, -1, 1, 1};
  EXPECT_EQ(grid8_row_to_line(h, 5, row, line.data()), -1);
  // The 32-bit picks hold to the row too.
  const int32_t row32[] = {10, 20, 30};
  h.col_list = {2, 1, 0, 0};
  ASSERT_EQ(img_sample_row(h, row32, 3, line.data()), 1);
  EXPECT_EQ(line, (std::vector<int32_t>{30, 20, 10, 10}));
  h.col_list = {2, 1, 0, 3};
  EXPECT_EQ(img_sample_row(h, row32, 3, line.data()), -1);
}

TEST(DisplayBuffers, DepthRowsLinesZoomAndTiles) {
  img_handle h;
  h.display = std::make_unique<img_display_state>();
  h.display->display_width = 600;
  struct Case {
    int depth;
    size_t words;
    int width;
  } cases[] = {{24, 450, 600}, {6, 113, 602}, {1, 19, 608}, {32, 600, 600}};
  // A row takes width * depth bits rounded up to whole 32-bit words, and the image width is what
  // those words can hold. At depth 6, 3600 bits need 113 words, which hold 602 whole pixels; at
  // depth 1, 19 words hold 608.
  for (const Case& c : cases) {
    ASSERT_EQ(img_display_depth_bits(h, c.depth), 1);
    EXPECT_EQ(img_background(), 0xFFFFFF);
    ASSERT_EQ(img_display_row_alloc(h, 0), 1) << c.depth;
    EXPECT_EQ(h.packed_row.size(), c.words) << c.depth;
    EXPECT_EQ(display::image_width(static_cast<display::driver_image_record*>(h.driver_image.get())), c.width);
    EXPECT_EQ(img_transparent_rop(), c.depth == 1 ? -1 : 0xEE0086);
  }
  {
    Capture cap;
    EXPECT_EQ(img_display_depth_bits(h, 15), -1);
    EXPECT_TRUE(cap.has("15-bit displays not supported")) << cap.all();
  }
  EXPECT_EQ(img_fill_pixel(), 0xFFFFFF);  // a light canvas

  h.win_cols = 1000;
  h.display->display_width = 300;
  // The letter selects the buffer and its length: 'p' sizes line1 by the 1000 window columns, 's'
  // sizes line2 by the display width of 300.
  ASSERT_EQ(img_line_alloc(h, 'p'), 1);
  EXPECT_EQ(h.line1.size(), 1000u);
  ASSERT_EQ(img_line_alloc(h, 's'), 1);
  EXPECT_EQ(h.line2.size(), 300u);
  EXPECT_EQ(img_line_alloc(h, 'x'), -1);
  img_line_free(h);
  EXPECT_EQ(h.line1_current, nullptr);
  img_line_free(h);  // a second free does nothing

  img_display_state& d = *h.display;
  d.tile_width = d.tile_height = 256;
  d.block_width = d.block_height = 128;
  h.bits = 8;
  struct Zoom {
    double scale;
    int result, size;
  } zooms[] = {{0.5, 1, 1024}, {4, 1, 256}, {0, -1, 0}, {-2, -1, 0}, {1e-9, -1, 0}};
  for (const Zoom& z : zooms) {
    // Cleared before each call, so that a refused scale has to leave the sizes at 0 instead of
    // showing those of the case before. The scale 1e-9 is positive but would ask for far too large
    // a buffer.
    d.zoom_cols = d.zoom_rows = 0;
    EXPECT_EQ(img_zoom_alloc(h, IMG_GRID, z.scale, z.scale), z.result) << z.scale;
    EXPECT_EQ(d.zoom_cols, z.size) << z.scale;
    EXPECT_EQ(d.zoom_rows, z.size) << z.scale;
  }
  // Still the buffer of scale 4, the last one accepted: the refused calls after it did not release
  // it. With 8 bits per cell the 32-bit buffer stays empty.
  EXPECT_EQ(d.zoom_rect8.size(), 256u * 256u);
  EXPECT_TRUE(d.zoom_rect32.empty());
  ASSERT_EQ(img_rect_alloc(h, 's'), 1);
  EXPECT_EQ(d.rect.size(), 256u * 256u);
  // 2^30 * 256 is 2^38 and does not fit in 32 bits, where the product would wrap to 0 and look
  // harmless.
  d.tile_width = 1 << 30;  // sizes computed wide and refused above the limit
  EXPECT_EQ(img_rect_alloc(h, 's'), -1);
  img_rect_free(h);
  img_zoom_free(h);
  EXPECT_TRUE(d.zoom_rect8.empty());

  // The last depth accepted above was 32, so 24 has to be set again: 100 pixels * 24 bits are 75
  // words per row, for 10 rows.
  ASSERT_EQ(img_display_depth_bits(h, 24), 1);
  img_tile_size_set(h, 100, 10);
  ASSERT_EQ(img_tile_alloc(h, 0), 1);
  EXPECT_EQ(h.tile_rows.size(), 75u * 10u);
  img_tile_size_set(h, 0, 10);
  EXPECT_EQ(img_tile_alloc(h, 0), -1);
  img_tile_size_set(h, 1 << 30, 1 << 20);
  EXPECT_EQ(img_tile_alloc(h, 0), -1);
  img_display_rows_free(h);
  EXPECT_EQ(h.driver_image, nullptr);
}

TEST(MemoryGrid, RegistrationWindowRowsAndOpen) {
  // The name is recognised by its beginning, so a suffix such as 7 is allowed, but the closing
  // underscores must be complete.
  EXPECT_EQ(memgrid_is_name("__grdmem__"), 1);
  EXPECT_EQ(memgrid_is_name("__grdmem__7"), 1);
  EXPECT_EQ(memgrid_is_name("__grdmem_"), 0);
  // With no grid registered, neither rows nor a window can be set. The order needed is memgrid_set
  // first, then the rows and the window.
  memgrid_clear();
  EXPECT_EQ(memgrid_rows_set(0, 1, nullptr), -1);
  EXPECT_EQ(memgrid_window_set(0, 0, 1, 1), -1);
  CellLyrDescription desc = CellLyrDescriptionMake(1);
  ASSERT_EQ(memgrid_set(3, 10, &desc), 1);
  std::vector<std::vector<int32_t>> cells(3, std::vector<int32_t>(10));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 10; ++c) cells[size_t(r)][size_t(c)] = r * 10 + c;
  cells[1][5] = IMG_NODATA;
  // The table starts at grid row 1 and holds two rows. Row 0 is left out on purpose, to be asked
  // for later.
  int32_t* table[2] = {cells[1].data(), cells[2].data()};
  ASSERT_EQ(memgrid_rows_set(1, 2, table), 1);
  // The arguments are first column, first row, columns and rows. 6 + 4 = 10 just fits the ten
  // columns, 7 + 4 does not, and row 3 is past the last row, 2.
  EXPECT_EQ(memgrid_window_set(6, 0, 4, 1), 1);
  EXPECT_EQ(memgrid_window_set(7, 0, 4, 1), -1);
  EXPECT_EQ(memgrid_window_set(0, 3, 1, 1), -1);
  std::vector<int32_t> out(10, -5);
  EXPECT_EQ(memgrid_row_get(0, out.data()), -1);  // before the row table
  ASSERT_EQ(memgrid_window_set(2, 0, 4, 1), 1);
  // The window's columns do apply: starting at column 2, its four cells are 22 to 25, and the
  // fifth element of out keeps its filler.
  ASSERT_EQ(memgrid_row_get(2, out.data()), 1);  // outside the window's rows, inside the table
  EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + 5), (std::vector<int32_t>{22, 23, 24, 25, -5}));

  // The shade set gives the colours: symbols 20..29.
  cshnewC();
  for (int s = 20; s <= 29; ++s) {
    int32_t rec[CSH_WORDS] = {};
    rec[0] = 8;
    clrvalues c;
    c.pen = 3;
    clr_pack(c, rec + 2);
    ASSERT_EQ(cshputC(s, 1, rec), 0);
  }
  // A memory grid refuses these two remaps. Each attempt uses a fresh handle, so nothing carries
  // over from a failed open.
  for (const char* remap : {"LINEAR", "EQUALAREA"}) {
    img_handle h;
    EXPECT_EQ(img_open(h, "__grdmem__", IMG_GRID, 1, 1, remap, ""), -1) << remap;
  }
  img_handle h;
  ASSERT_EQ(img_open(h, "__grdmem__1", IMG_GRID, 1, 1, "IDENTITY", "ignored"), 1);
  EXPECT_EQ(h.rows, 3);
  EXPECT_EQ(h.cols, 10);
  EXPECT_EQ(h.bits, 32);
  EXPECT_EQ(h.colormap.first, 20);
  EXPECT_EQ(h.colormap.last, 29);
  // The colours start at slot 1, which leaves slot 0 for no data and for values outside 20 to 29.
  EXPECT_EQ(h.colormap.base_slot, 1);
  EXPECT_EQ(img_memgrid_flag(), 1);
  ASSERT_EQ(img_window_set(h, IMG_GRID, 3, 7, 1, 2), 1);
  // The picks count from the first column of the window, so 0 to 4 stand for grid columns 3 to 7.
  h.col_list = {0, 1, 2, 3, 4};
  h.col_list_count = 5;
  ASSERT_EQ(h.row_transfer(h, 1), 1);
  // Values 13..17 (15 no data) against the colours of 20..29: all outside but none.
  EXPECT_EQ(h.sampled_row, (std::vector<int32_t>{0, 0, 0, 0, 0}));
  ASSERT_EQ(h.row_transfer(h, 2), 1);
  // The slot is value - 20 + 1, so 23 gives 4 and 27 gives 8.
  EXPECT_EQ(h.sampled_row, (std::vector<int32_t>{4, 5, 6, 7, 8}));  // 23..27
  EXPECT_EQ(h.row_transfer(h, 0), -1);
  // Closing the image resets the flag but keeps the grid registered. Only memgrid_clear removes
  // it, after which the same name no longer opens.
  img_close_free(h);
  EXPECT_EQ(img_memgrid_flag(), 0);
  int rows = 0, cols = 0;
  EXPECT_EQ(memgrid_describe(nullptr, rows, cols), 1);  // still registered
  memgrid_clear();
  cshnewC();
  img_handle none;
  EXPECT_EQ(img_open(none, "__grdmem__", IMG_GRID, 1, 1, "IDENTITY", ""), -1);
}

}  // namespace
