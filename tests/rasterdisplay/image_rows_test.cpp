// Image display by rows: the window and scale, the converters, the display
// colours, and whole drawings through imgdraw checked against GDAL and
// Ghostscript.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/canvas/color_services.h"
#include "display/canvas/driver_state.h"
#include "mapcomp/layout.h"
#include "plot/shared/image_resolution.h"
#include "drawing/color_table.h"
#include "plot/metafile/metafile.h"
#include "rasterdisplay/image_display.h"
#include "support/plot_device.h"
#include "support/pnm.h"
#include "rasterdisplay/drawing_fixture.h"
#include "support/test_support.h"
#include "vkbase/user_break.h"

using namespace testsupport;

namespace {

// Cell i covers i - 0.5 up to i + 0.5, so a 10-column image runs from -0.5 to 9.5. Each row gives
// a device window, a scale and a source start, and expects the source columns to read and the
// table that maps device columns to them.
TEST(DisplayWindow, SourceAndDeviceWindows) {
  struct Case {
    const char* what;
    int cols, x0, ncols;
    double scale, start;
    int result, first_col, last_col, dev_x0, dev_cols;
    float col_frac;
    // Entries count from first_col, not from column 0: with start 5.2, entry 0 means source column
    // 5. Entry k is the whole part of k / scale + col_frac + 0.5, so scale 2 with fraction -0.5
    // gives 0, 0, 1, 1.
    std::vector<int> table;  // leading entries of the column table
    // Checked apart because the table above holds only the leading entries. At scale 0.25 the
    // tenth device column gives 9 * 4 = 36.
    int last_entry;
  } cases[] = {
      {"start -0.8 at scale 2 begins at cell 0's edge", 10, 0, 20, 2, -0.8, 1, 0, 9, 0, 20, -0.5f, {0, 0, 1, 1}, 9},
      {"past the last column", 10, 0, 20, 1, 5.2, 1, 5, 9, 0, 4, 0.2f, {0, 1, 2, 3}, 3},
      {"scale 0.25 steps by 4", 100, 0, 10, 0.25, -0.5, 1, 0, 41, 0, 10, -0.5f, {0, 4, 8, 12}, 36},
      {"a start in [-0.5, 0.5)", 10, 3, 5, 1, 0.3, 1, 0, 6, 3, 5, 0.3f, {0, 1, 2}, 4},
      {"right of the image", 10, 0, 5, 1, 12, -1, 0, 0, 0, 0, 0, {}, 0},
  };
  for (const Case& c : cases) {
    img_display d;
    d.h.cols = c.cols;
    d.h.rows = 10;
    d.h.bits = 8;
    const int r = set_display_window(d, IMG_TIFF, c.x0, 0, c.ncols, 4, c.scale, c.scale, c.start, -0.5);
    ASSERT_EQ(r, c.result) << c.what;
    // A window that misses the image reports -1, and the record's other fields are not looked at
    // then.
    if (r < 0) continue;
    EXPECT_EQ(d.first_col, c.first_col) << c.what;
    EXPECT_EQ(d.last_col, c.last_col) << c.what;
    EXPECT_EQ(d.win_cols, c.last_col - c.first_col + 1) << c.what;
    EXPECT_FLOAT_EQ(d.col_frac, c.col_frac) << c.what;
    EXPECT_EQ(d.dev_x0, c.dev_x0) << c.what;
    EXPECT_EQ(static_cast<int>(d.dev_cols), c.dev_cols) << c.what;
    // An ASSERT, since the next lines index the list and call back() on it, which needs at least
    // one entry.
    ASSERT_EQ(static_cast<int>(d.h.col_list.size()), c.dev_cols) << c.what;
    for (size_t i = 0; i < c.table.size(); ++i) EXPECT_EQ(d.h.col_list[i], c.table[i]) << c.what << " " << i;
    EXPECT_EQ(d.h.col_list.back(), c.last_entry) << c.what;
    // An entry may not point past the columns that are read: 36 against a last index of 41 in the
    // 0.25 row.
    EXPECT_LE(d.h.col_list.back(), d.win_cols - 1) << c.what;
  }
  // Below the image; and an RLC image's mirrored bounds.
  img_display below;
  // Ten rows end at 9.5, so a start row of 15 lies below the image.
  below.h.cols = below.h.rows = 10;
  below.h.bits = 8;
  EXPECT_EQ(set_display_window(below, IMG_TIFF, 0, 0, 5, 5, 1, 1, -0.5, 15), -1);
  img_display rlc;
  rlc.h.cols = 20;
  rlc.h.rows = 5;
  rlc.h.bits = 1;
  ASSERT_EQ(set_display_window(rlc, IMG_RLC, 0, 0, 4, 5, 1, 1, 5.0, -0.5), 1);
  // Column c of the 20 is counted from the other side as 19 - c, so the bounds swap ends: the last
  // column gives rlc_first, and first column 5 gives rlc_last = 14.
  EXPECT_EQ(rlc.h.rlc_first, 20 - rlc.last_col - 1);
  EXPECT_EQ(rlc.h.rlc_last, 20 - 5 - 1);
}

// A record with the identity pixel table, converting one row of `values`.
void converter_record(img_display& d, const std::vector<int32_t>& values) {
  // out_row points into own_out_row's buffer, so it is set after the values are copied in. The -1
  // in conv_row marks columns that a converter did not write, and the identity table makes a
  // converter's result the bare pixel index.
  d.dev_cols = static_cast<uint32_t>(values.size());
  d.own_out_row = values;
  d.out_row = d.own_out_row.data();
  d.conv_row.assign(values.size(), -1);
  d.pixels.resize(4096);
  for (size_t i = 0; i < d.pixels.size(); ++i) d.pixels[i] = static_cast<int32_t>(i);
}

// The steps are called directly on hand-filled records, with no image file or device. A step
// picked by a select function follows the record's fields at that moment, so the test picks again
// after changing them.
TEST(Converters, DitherAndSteps) {
  // Gray 130 to 4 levels: +28 at (0, 0) gives 2, -32 at (2, 2) gives 1.
  img_display g;
  // The three values are all index 0, and map_red[0] is 130, so only the position changes the
  // result. Two bits leave steps of 64: 130 + 28 = 158 falls in level 2 and 130 - 32 = 98 in level
  // 1.
  converter_record(g, {0, 0, 0});
  g.map_red.assign(1, 130);
  g.gray_bits = 2;
  display_converter_fn gray = converter_for(g, 0, 1);
  gray(g, 0);
  EXPECT_EQ(g.conv_row[0], 2);
  gray(g, 2);
  EXPECT_EQ(g.conv_row[2], 1);
  // A cube of 3, 3, 2 bits at device row 1: all matrices hold 0 at column 0.
  img_display m;
  // With offset 0 the channels are just cut to their bits: 255 >> 5 = 7, 0 >> 5 = 0 and 128 >> 6 =
  // 2. Red goes on top and blue at the bottom, so the index is 224 + 0 + 2 = 226.
  converter_record(m, {0});
  m.map_red = {255};
  m.map_green = {0};
  m.map_blue = {128};
  m.cube_bits[0] = m.cube_bits[1] = 3;
  m.cube_bits[2] = 2;
  converter_for(m, 0, 2)(m, 1);
  EXPECT_EQ(m.conv_row[0], 7 << 5 | 0 << 2 | 2);
  // The dither matrices: the base table scaled by channel bits.
  EXPECT_EQ(dither_offset(4, 0, 0), 7);
  // Offsets halve with each added bit: the -32 used above for 2 bits at (2, 2) is -64 for 1 bit,
  // and the 28 at (0, 0) is 7 for 4 bits.
  EXPECT_EQ(dither_offset(1, 2, 2), -64);
  EXPECT_EQ(dither_offset(8, 1, 3), 0);

  // Tile steps take their positions from the tile's offsets: raw values with
  // converters, pixels for exact colours; zeros stay 0 in the masked lookup.
  img_display t;
  converter_record(t, {0, 0, 0});
  // The added 1000 shows which path ran: raw value 8 stays 8 with converters and becomes 1008
  // through the pixel table.
  for (auto& p : t.pixels) p += 1000;
  std::vector<uint8_t> raw8{5, 6, 7, 8};
  const int32_t offsets[3] = {3, 0, 3};
  t.h.bits = 8;
  t.h.row8 = raw8.data();
  t.use_converters = true;
  select_tile_converters(t, 0);
  t.tile_step(t, 3, offsets);
  EXPECT_EQ(t.own_out_row, (std::vector<int32_t>{8, 5, 8}));
  t.use_converters = false;
  // The step was chosen while use_converters was true; without choosing again, tile_step would
  // still copy raw values.
  select_tile_converters(t, 0);
  t.tile_step(t, 3, offsets);
  EXPECT_EQ(t.own_out_row, (std::vector<int32_t>{1008, 1005, 1008}));
  // Three values as before, so the vector keeps the buffer that out_row points to. Entry 0 of the
  // pixel table is 1000, yet the zeros must come out as 0.
  t.own_out_row = {0, 2, 0};
  std::vector<int32_t> masked(3, -1);
  lookup_nonzero(t, 3, masked.data());
  EXPECT_EQ(masked, (std::vector<int32_t>{0, 1002, 0}));

  // An EXTERNAL remap of 100..200 clamps values outside; 32-bit no-data is kept.
  img_display r;
  // 50 lies below the range and takes the entry of 100, giving 1100; 250 lies above and takes that
  // of 200, giving 1200. The row is rewritten in place.
  std::vector<uint16_t> row{50, 150, 250};
  r.h.bits = 16;
  r.h.row16 = row.data();
  r.win_cols = 3;
  std::snprintf(r.h.remap.name, sizeof r.h.remap.name, "EXTERNAL");
  r.h.remap.channel[0].present = 1;
  r.h.remap.channel[0].first = 100;
  r.h.remap.channel[0].last = 200;
  // The table starts at first, so value v is found at v - 100, and the range 100..200 needs 101
  // entries.
  for (int v = 100; v <= 200; ++v) r.h.remap.channel[0].table.push_back(1000 + v);
  select_index_steps(r);
  r.remap_step(r);
  EXPECT_EQ(row, (std::vector<uint16_t>{1100, 1150, 1200}));
  // The no-data value lies outside 100..200 as well, but it must pass through unchanged instead of
  // being clamped to an end of the range.
  std::vector<int32_t> row32{kDisplayNoData, 120};
  r.h.bits = 32;
  r.h.row32 = row32.data();
  // Set together with the row: the step works through win_cols values, and this row has two where
  // the 16-bit one had three.
  r.win_cols = 2;
  select_index_steps(r);
  r.remap_step(r);
  EXPECT_EQ(row32, (std::vector<int32_t>{kDisplayNoData, 1120}));
}

// Colour device and depth are settings of the display, not of the record, so they are set before
// the first setup call. Each row then builds the gray ramp for its bit depth and samples single
// entries of it.
TEST(DisplayColors, RampsStretchesAndChoices) {
  display::set_color_device(display::kScreenColorDevice);
  display::set_display_depth(24);
  struct Case {
    const char* what;
    int bits;
    float factor;
    int low, high;
    // With the stretch, entry 500 gives (500 - 100) * 0.25 = 100. The same sum gives 225 at 1000,
    // but the high end itself already shows as 255. At 4 bits a step is 255 / 15 = 17.
    std::vector<std::pair<int, int>> entries;  // entry, gray
  } cases[] = {
      {"1 bit: 0 white, 1 black", 1, 0, 0, 0, {{0, 255}, {1, 0}}},
      {"12 bits without stretch: all black", 12, 0, 0, 0, {{0, 0}, {4095, 0}}},
      {"12 bits stretched 100..1000 by 0.25", 12, 0.25f, 100, 1000, {{100, 0}, {500, 100}, {1000, 255}, {4095, 255}}},
      {"4 bits: steps of 17", 4, 0, 0, 0, {{1, 17}, {15, 255}}},
  };
  for (const Case& c : cases) {
    img_display d;
    d.h.type = IMG_TIFF;
    d.h.bits = c.bits;
    d.h.colormap.stretch_scale = c.factor;
    d.h.colormap.stretch_min = c.low;
    d.h.colormap.stretch_max = c.high;
    ASSERT_EQ(setup_image_colors(d, 0), 1) << c.what;
    // The ramp has one entry for each value the bits can hold, 4096 at 12 bits. An ASSERT, because
    // the entries are used as indexes next.
    ASSERT_EQ(d.color_count, 1 << c.bits) << c.what;
    for (auto [e, v] : c.entries) EXPECT_EQ(d.map_red[static_cast<size_t>(e)], v) << c.what << " entry " << e;
    // A true-colour device gives one-band images exact colours.
    EXPECT_FALSE(d.use_converters) << c.what;
    EXPECT_EQ(static_cast<int>(d.pixels.size()), d.color_count) << c.what;
  }
  img_display deep;
  deep.h.type = IMG_TIFF;
  deep.h.bits = 32;
  // One-band setup refuses 32 bits: a ramp of 1 << bits entries, as in the rows above, cannot be
  // built for that depth.
  EXPECT_EQ(setup_image_colors(deep, 0), -1);
  // A composite always converts: true colour, no pixel table.
  img_display rgb;
  rgb.h.type = IMG_TIFF;
  rgb.h.bits = 8;
  // Success is 0 here, while setup_image_colors reports it as 1.
  ASSERT_EQ(setup_rgb_colors(rgb, 0), 0);
  EXPECT_TRUE(rgb.use_converters);
  EXPECT_TRUE(rgb.pixels.empty());
  EXPECT_EQ(rgb.cube_bits[0] + rgb.cube_bits[1] + rgb.cube_bits[2], 24);

  // 0 is taken as 0 bits. 165 lies between 128 and 256 and needs 8, while 512 is an exact power
  // and stays at 9.
  EXPECT_EQ(ceil_log2(0), 0);
  EXPECT_EQ(ceil_log2(1), 0);
  EXPECT_EQ(ceil_log2(165), 8);
  EXPECT_EQ(ceil_log2(512), 9);
  img_colormap_desc map;
  map.count = 2;
  map.red = map.green = map.blue = {255, 0};
  EXPECT_EQ(colormap_is_bilevel(map), 1);
  EXPECT_EQ(colormap_is_gray(map), 1);
  // The second entry becomes (0, 0, 3). Its channels differ, so it is not gray, and it is no
  // longer pure black, so the map is not bilevel either.
  map.blue = {255, 3};
  EXPECT_EQ(colormap_is_bilevel(map), 0);
  EXPECT_EQ(colormap_is_gray(map), 0);
}

// With 8-bit depth the free slots of the colour table decide: enough of them and the image's
// colours are set exactly, with one pixel per entry; too few and values are converted to a cube of
// cube_bits.
TEST(DisplayColors, ExactOrConvertedOnAPaletteDisplay) {
  display::set_color_device(display::kScreenColorDevice);
  display::set_display_depth(8);
  struct Case {
    const char* what;
    // The first row's 165 slots less 125 cube entries leave 40 free, short of the 192 it names;
    // the second row's 325 less 125 leave 200, which reach it.
    int total, cube;  // colour-table slots and cube entries (the rest free)
    int kind, entries;
    bool converters;
    // Compared only when converters are used. The bits follow from the slots: 165 round up to 8
    // bits, shared as 3, 3, 2, and 512 are 9 bits, shared as 3, 3, 3.
    int bits[3];
  } cases[] = {
      {"256 colours, 40 free, 125 cube: B = 192 converts", 165, 125, 2, 256, true, {3, 3, 2}},
      {"256 colours, 200 free: exact", 325, 125, 2, 256, false, {0, 0, 0}},
      {"256 grays, 100 levels and free: 100 >= 96 exact", 100, 0, 1, 256, false, {0, 0, 0}},
      {"a 512-slot table: cube bits 9 give 3, 3, 3", 512, 0, 2, 4096, true, {3, 3, 3}},
  };
  for (const Case& c : cases) {
    // ctab_setup takes these by address, so it gets copies and the row keeps its own values.
    int gray = 0, cube = c.cube, total = c.total;
    ASSERT_EQ(ctab_setup(0, &gray, &cube, &total, 0, 8192), 1) << c.what;
    img_display d;
    d.color_count = c.entries;
    d.map_red.assign(static_cast<size_t>(c.entries), 0);
    d.map_green = d.map_blue = d.map_red;
    // The cast wraps above 255, so in the 4096-entry row entry 256 is red 0 again.
    for (int i = 0; i < c.entries; ++i) d.map_red[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    ASSERT_EQ(allocate_display_colors(d, 0, c.kind, 0), 1) << c.what;
    EXPECT_EQ(d.use_converters, c.converters) << c.what;
    if (c.converters) {
      EXPECT_EQ(std::vector<int>(d.cube_bits, d.cube_bits + 3), std::vector<int>(c.bits, c.bits + 3)) << c.what;
      // One pixel for each cube index: 1 << 8 = 256 for bits 3, 3, 2 and 512 for 3, 3, 3.
      EXPECT_EQ(d.pixels.size(), size_t{1} << (c.bits[0] + c.bits[1] + c.bits[2])) << c.what;
    } else {
      EXPECT_EQ(static_cast<int>(d.pixels.size()), c.entries) << c.what;
    }
  }
  // The depth outlives the test; left at 8, it would reach later tests in the same process.
  display::set_display_depth(24);
}

// Image fixtures made with GDAL: a paletted and a three-band TIFF.
class Drawn : public DrawingTest {
 protected:
  Drawn() : DrawingTest("imgdraw") {}
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests of this class need no check
    // for gdal_translate.
    if (!have_tool("gdal_translate")) GTEST_SKIP() << "gdal_translate not installed";
    std::string ppm = "P6\n5 4\n255\n", pgm = "P5\n5 4\n255\n";
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) {
        // Red depends on the column, green on the row and blue on both, so a shifted or swapped
        // sample shows. The largest values are 200, 240 and 4 * 3 * 20 = 240, which fit a byte.
        ppm += {static_cast<char>(x * 50), static_cast<char>(y * 80), static_cast<char>(x * y * 20)};
        // Indexes 0 to 3, one for each of the four palette entries given below.
        pgm += static_cast<char>((x + y) % 4);
      }
    write_file(dir / "a.ppm", ppm);
    write_file(dir / "idx.pgm", pgm);
    // A PGM cannot hold a palette, so this VRT lays one over idx.pgm, and gdal_translate then
    // writes both into pal.tif.
    write_file(dir / "pal.vrt",
               "<VRTDataset rasterXSize=\"5\" rasterYSize=\"4\"><VRTRasterBand dataType=\"Byte\" band=\"1\">"
               "<ColorInterp>Palette</ColorInterp><ColorTable>"
               "<Entry c1=\"255\" c2=\"0\" c3=\"0\" c4=\"255\"/><Entry c1=\"0\" c2=\"255\" c3=\"0\" c4=\"255\"/>"
               "<Entry c1=\"0\" c2=\"0\" c3=\"255\" c4=\"255\"/><Entry c1=\"250\" c2=\"200\" c3=\"10\" c4=\"255\"/>"
               "</ColorTable><SimpleSource><SourceFilename relativeToVRT=\"1\">idx.pgm</SourceFilename>"
               "<SourceBand>1</SourceBand></SimpleSource></VRTRasterBand></VRTDataset>");
    gdal({"-of", "GTiff", "pal.vrt", "pal.tif"});
    gdal({"-of", "GTiff", "a.ppm", "rgb.tif"});
  }
};

TEST_F(Drawn, EqualsGdalNearestAtEachScale) {
  struct Case {
    std::vector<std::string> options;
    const char* file;
    std::vector<std::string> expand;
  } cases[] = {{{}, "pal.tif", {"-expand", "rgb"}}, {{"--rgb", "1", "2", "3"}, "rgb.tif", {}}};
  for (const Case& c : cases)
    for (int s : {1, 2, 3}) {
      std::vector<std::string> args = c.options;
      args.insert(args.end(), {"7", c.file, "1", std::to_string(s), "out.png"});
      RunResult r = imgdraw(args);
      ASSERT_EQ(r.exit_code, 0) << c.file << " " << s << ": " << r.err;
      std::vector<std::string> ref = {"-of", "PNG"};
      ref.insert(ref.end(), c.expand.begin(), c.expand.end());
      ref.insert(ref.end(), {"-outsize", std::to_string(5 * s), std::to_string(4 * s), "-r", "near", c.file, "ref.png"});
      gdal(ref);
      // The strings carry width and height before the pixels, so a wrong size fails too. If
      // neither PNG could be read, the two texts would still differ by file name.
      EXPECT_EQ(pixels("out.png"), pixels("ref.png")) << c.file << " at scale " << s;
    }
  // Scale 0.5 samples source rows and columns 0, 2, 4 (2k + first + frac + 0.5).
  ASSERT_EQ(imgdraw({"--rgb", "1", "2", "3", "7", "rgb.tif", "1", "0.5", "half.png"}).exit_code, 0);
  // Output cell (i, k) shows source cell (2i, 2k), so blue is 2i * 2k * 20, at most 160. Half of
  // five columns still gives three, because column 4 is sampled too.
  std::string want = "P6\n3 2\n255\n";
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 3; ++i)
      want += {static_cast<char>(2 * i * 50), static_cast<char>(2 * k * 80), static_cast<char>((4 * i * k * 20) % 256)};
  EXPECT_EQ(pixels("half.png"), want);
}

TEST_F(Drawn, PaletteDisplayErasingAndFailures) {
  // A palette display shows each colour as its nearest palette slot.
  ASSERT_EQ(imgdraw({"--depth", "8", "7", "pal.tif", "1", "2", "p8.png"}).exit_code, 0);
  gdal({"-of", "PNG", "-expand", "rgb", "-outsize", "10", "8", "-r", "near", "pal.tif", "ref.png"});
  const std::string shown = pixels("p8.png"), want = pixels("ref.png");
  ASSERT_EQ(shown.size(), want.size());
  // The bytes go through unsigned char because plain char may be signed, which would make 255
  // against 0 look like a difference of 1. Each channel may be off by 12, as the palette slot is
  // only the nearest.
  for (size_t i = 0; i < shown.size(); ++i)
    EXPECT_LE(std::abs(static_cast<unsigned char>(shown[i]) - static_cast<unsigned char>(want[i])), 12) << "byte " << i;
  // A composite on a palette display is dithered: at scale 3 each device row
  // of one source row has its own row of the matrix (period 4).
  write_file(dir / "c.ppm", "P6\n2 2\n255\n" + std::string(12, '\x64'));
  gdal({"-of", "GTiff", "c.ppm", "c.tif"});
  ASSERT_EQ(imgdraw({"--depth", "8", "--rgb", "1", "2", "3", "7", "c.tif", "1", "3", "d.png"}).exit_code, 0);
  const std::string dithered = pixels("d.png");
  // The 6 x 6 picture is the last 108 bytes, 18 to a row. Rows 0 to 2 come from source row 0, and
  // row 4 from source row 1, yet it equals row 0 because the matrix repeats after four rows.
  const size_t head = dithered.size() - 6 * 6 * 3;
  auto device_row = [&](int y) { return dithered.substr(head + static_cast<size_t>(y) * 18, 18); };
  EXPECT_NE(device_row(0), device_row(1));
  EXPECT_NE(device_row(1), device_row(2));
  EXPECT_NE(device_row(0), device_row(2));
  EXPECT_EQ(device_row(4), device_row(0));

  // Erasing fills the window with the canvas background and reads nothing.
  ASSERT_EQ(imgdraw({"--mode", "3", "--background", "102030", "7", "pal.tif", "1", "1", "e.png"}).exit_code, 0);
  const std::string erased = pixels("e.png");
  size_t at = 0;
  // Passes over P6, the width, the height and 255; one whitespace byte then stands before the
  // pixels.
  for (int i = 0; i < 4; ++i) pnm_token(erased, at);
  ++at;
  const std::string white(5 * 4 * 3, '\xff');
  EXPECT_EQ(erased.substr(at), white) << "a light canvas erases to white";

  // One-bit images: black cells take the first colour; TRANSPARENT leaves
  // the others as drawn (on a palette display too), OPAQUE paints them.
  std::string pgm = "P5\n8 2\n255\n";
  // i / 8 is the row, so the second row starts with the other value and the cells form a
  // checkerboard of 0 and 1.
  for (int i = 0; i < 16; ++i) pgm += static_cast<char>((i + i / 8) % 2);
  write_file(dir / "bits.pgm", pgm);
  gdal({"-of", "GTiff", "-co", "NBITS=1", "bits.pgm", "bits.tif"});
  struct Mono {
    std::vector<std::string> args;
    // ink is expected where the cell is 0 and other where it is 1. In the MONO_TRN rows other is
    // the blue background showing through; in the MONO_OPQ row it is the second colour given.
    unsigned char ink[3], other[3];
  } monos[] = {
      {{"--mode", "1", "--mono", "MONO_TRN RGB 255 0 0"}, {255, 0, 0}, {0, 0, 255}},
      {{"--mode", "1", "--depth", "8", "--mono", "MONO_TRN RGB 255 0 0"}, {255, 0, 0}, {0, 0, 255}},
      {{"--mode", "2", "--mono", "MONO_OPQ RGB 0 255 0 RGB 255 255 0"}, {0, 255, 0}, {255, 255, 0}},
  };
  for (const Mono& m : monos) {
    std::vector<std::string> args = m.args;
    args.insert(args.end(), {"--background", "0000FF", "7", "bits.tif", "1", "1", "m.png"});
    RunResult r = imgdraw(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string want = "P6\n8 2\n255\n";
    for (int i = 0; i < 16; ++i) {
      const unsigned char* c = (i + i / 8) % 2 == 0 ? m.ink : m.other;
      want.append(reinterpret_cast<const char*>(c), 3);
    }
    EXPECT_EQ(pixels("m.png"), want) << m.args[1] << " " << m.args.back();
  }

  // A failed drawing ends with 1, a command line imgdraw cannot take with 2.
  struct Failure {
    std::vector<std::string> args;
    const char* message;
    int code;
  } failures[] = {
      {{"7", "missing.tif", "1", "1", "o.png"}, "cannot open image missing.tif", 1},
      {{"--depth", "4", "7", "pal.tif", "1", "1", "o.png"}, "depths 8 and 24", 2},
      {{"7", "pal.tif", "1", "0", "o.png"}, "the scale must be above 0", 2},
  };
  for (const Failure& f : failures) {
    RunResult r = imgdraw(f.args);
    EXPECT_EQ(r.exit_code, f.code) << f.message;
    EXPECT_NE(r.err.find(f.message), std::string::npos) << r.err;
    // The rows share one output name, so a file left by one failure would also fail the next.
    EXPECT_FALSE(fs::exists(dir / "o.png")) << f.message;
  }
}

TEST_F(Drawn, PlotBoxAndInterruptedPlot) {
  if (!have_tool("gs")) GTEST_SKIP() << "gs not installed";
  ASSERT_EQ(imgdraw({"--plot", "p.eps", "7", "pal.tif", "1", "100", "unused.png"}).exit_code, 0);
  RunResult bbox = run({tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox", "p.eps"}, dir.path());
  ASSERT_EQ(bbox.exit_code, 0) << bbox.err;
  // 5 x 4 cells at 100 device units each, 300 units an inch: 120 x 96 points.
  EXPECT_NE(bbox.err.find("%%HiResBoundingBox: 0.000000 0.000000 120.0"), std::string::npos) << bbox.err;

  // One sample per cell: every cell's box is of one colour, equal cells alike.
  RunResult png = run({tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw", "-r72",
                       "-dDEVICEWIDTHPOINTS=120", "-dDEVICEHEIGHTPOINTS=96", "-dFIXEDMEDIA", "-sOutputFile=p.ppm", "p.eps"},
                      dir.path());
  ASSERT_EQ(png.exit_code, 0) << png.err;
  const std::string page = read_file(dir / "p.ppm");
  size_t at = 0;
  ASSERT_EQ(pnm_token(page, at), "P6");
  // The declarators are evaluated from left to right, so the width is read before the height, as
  // the header has them.
  const int pw = std::stoi(pnm_token(page, at)), ph = std::stoi(pnm_token(page, at));
  pnm_token(page, at);
  ++at;
  ASSERT_EQ(pw, 120);
  ASSERT_EQ(ph, 96);
  // Three bytes a pixel and 120 pixels a row; at 72 dots an inch a point is one pixel, so each of
  // the 5 x 4 cells is 24 pixels square.
  auto cell = [&](int x, int y) { return page.substr(at + 3 * (static_cast<size_t>(y) * 120 + x), 3); };
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      // The centre is compared with points 3 and 20 pixels into the 24-pixel box, near two
      // opposite corners. A box matches the top left one only if its palette index (x + y) % 4 is
      // 0 too, as the four colours differ.
      const std::string c = cell(24 * x + 12, 24 * y + 12);
      EXPECT_EQ(cell(24 * x + 3, 24 * y + 3), c) << x << "," << y;
      EXPECT_EQ(cell(24 * x + 20, 24 * y + 20), c) << x << "," << y;
      EXPECT_EQ(c == cell(12, 12), (x + y) % 4 == 0) << x << "," << y;
    }

  // A plot interrupted after two rows still sends every announced row.
  PlotDevice device;
  std::string error;
  const std::string out = (dir / "cut.ps").string();
  ASSERT_TRUE(plot_device_open(2, out, "", device, error)) << error;
  // 5 x 4 cells at 100 device units make 500 x 400, divided by the device's units per inch.
  PGEEXT(0.0f, 0.0f, 500 / device.units_per_inch, 400 / device.units_per_inch);
  display::set_color_device(display::kHardcopyColorDevice);
  user_break_after(2);
  const std::string tif = (dir / "pal.tif").string();
  EXPECT_EQ(plot_image(tif.c_str(), IMG_TIFF, 0, 0, 500, 400, 100, 100, -0.5, -0.5, 400, 0, 1, 0, 0, " ", " "), 1);
  // The break setting and the colour device outlive this plot, so both are put back for the tests
  // that follow.
  user_break_after(0);
  UPDCLS();
  display::set_color_device(display::kScreenColorDevice);
  RunResult g = run({tool_path("gs"), "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox", "cut.ps"}, dir.path());
  EXPECT_EQ(g.exit_code, 0) << g.err;
  EXPECT_EQ(g.err.find("Error"), std::string::npos) << g.err;
  // The cut plot must still reach the full 120 points in width, as the whole one did.
  EXPECT_NE(g.err.find("%%HiResBoundingBox: 0.000000 0.000000 120.0"), std::string::npos) << g.err;
}

}  // namespace
