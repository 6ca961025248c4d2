// Cell layers drawn by tiles and the display entries: the scale and window
// arithmetic, the tile layout, and whole drawings through imgdraw of grids,
// IMAGINE and ADRG images checked against GDAL.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include <cstring>
#include <filesystem>

#include "display/canvas/canvas_records.h"
#include "host/graphics_files.h"
#include "host/startup_records.h"
#include "image/drape_records.h"
#include "display/canvas/canvas_windows.h"
#include "display/canvas/color_services.h"
#include "display/canvas/driver_state.h"
#include "rasterdisplay/display_entry.h"
#include "rasterdisplay/image_display.h"
#include "rasterdisplay/drawing_fixture.h"
#include "support/capture.h"
#include "support/test_support.h"
#include "vkbase/user_break.h"
#include "win32/win32_testing.h"

using namespace testsupport;

namespace {

// Covers the arithmetic that turns a transformation and a device window into scales, a first
// source cell and a clipped device box. With t[4] and t[5] holding the device position of the
// middle of the first cell, the start is (x0 - t[4]) / scale. In the window inside the image that
// gives (10 - 1) / 2 = 4.5 columns and (4 - 1) / 2 = 1.5 rows. A start of -0.5 therefore means the
// outer edge of the first cell.
TEST(DisplayEntry, ScaleStartCellAndRotation) {
  // Off-diagonal terms are judged relative to the diagonal: 0.01 over 1 is refused, while 0.01
  // over 10, a ratio of 0.001, passes. The clipped box may be empty: an image whose edge lies at
  // device column 50 leaves x0 one past the window's last column, 10, and cols 0, still with
  // status 0.
  struct Case {
    const char* what;
    double t[6];
    int window[4];
    int status;
    float xscale, yscale, start_col, start_row;
    int x0, y0, cols, rows;
  } cases[] = {
      {"off-diagonal 0.002 is within the ratio", {1, 0.002, 0, 1, 0.5, 0.5}, {0, 0, 9, 9}, 0, 1, 1, -0.5f, -0.5f, 0, 0, 10, 10},
      {"off-diagonal 0.01 with diagonal 1 rotates", {1, 0.01, 0, 1, 0.5, 0.5}, {0, 0, 9, 9}, -1, 0, 0, 0, 0, 0, 0, 0, 0},
      {"the other off-diagonal term too", {1, 0, 0.01, 1, 0.5, 0.5}, {0, 0, 9, 9}, -1, 0, 0, 0, 0, 0, 0, 0, 0},
      {"off-diagonal 0.01 with diagonal 10", {10, 0.01, 0, 10, 5, 5}, {0, 0, 99, 99}, 0, 10, 10, -0.5f, -0.5f, 0, 0, 100, 100},
      {"a window left of the image clips to its edge", {2, 0, 0, 2, 21, 1}, {0, 0, 39, 9}, 0, 2, 2, -0.5f, -0.5f, 20, 0, 20, 10},
      {"a window inside the image", {2, 0, 0, 2, 1, 1}, {10, 4, 19, 9}, 0, 2, 2, 4.5f, 1.5f, 10, 4, 10, 6},
      {"an image right of the window leaves no columns", {1, 0, 0, 1, 50.5, 0.5}, {0, 0, 9, 9}, 0, 1, 1, -0.5f, -0.5f, 10, 0, 0, 10},
      {"rows counted downward with a negative d3", {1, 0, 0, -1, 0.5, 9.5}, {0, 0, 9, 9}, 0, 1, 1, -0.5f, 9.5f, 0, 0, 10, 10},
  };
  // A negative d3 gives a positive yscale, and the start row carries the direction instead: (0 -
  // 9.5) / -1 = 9.5, the bottom edge of a ten-row image.
  for (const Case& c : cases) {
    float xs = 0, ys = 0, sc = 0, sr = 0;
    // Status starts at 9, a value no case expects, so a call that leaves it unset cannot pass.
    int x0 = 0, y0 = 0, cols = 0, rows = 0, status = 9;
    IMGSCL(c.t, c.window, xs, ys, sc, sr, x0, y0, cols, rows, status);
    ASSERT_EQ(status, c.status) << c.what;
    // For a refused transformation only the status is compared; the zeros in those table rows are
    // fillers.
    if (status != 0) continue;
    EXPECT_FLOAT_EQ(xs, c.xscale) << c.what;
    EXPECT_FLOAT_EQ(ys, c.yscale) << c.what;
    EXPECT_FLOAT_EQ(sc, c.start_col) << c.what;
    EXPECT_FLOAT_EQ(sr, c.start_row) << c.what;
    EXPECT_EQ(std::vector<int>({x0, y0, cols, rows}), std::vector<int>({c.x0, c.y0, c.cols, c.rows})) << c.what;
  }
}

// The window limits are inclusive. The touching image has its first cell at device column 99, the
// window's last column, and must still count as a hit.
TEST(DisplayEntry, ImageBoxMeetsWindowAndReplayWithoutRecords) {
  const int window[4] = {0, 0, 99, 99};
  // All three images are 20 x 20 cells at scale 1 and differ only in their origin: well inside,
  // 400 columns beyond the right edge, and exactly on that edge.
  const double inside[6] = {1, 0, 0, 1, 10, 10}, outside[6] = {1, 0, 0, 1, 500, 10}, touching[6] = {1, 0, 0, 1, 99, 0};
  int hit = -1;
  IMGSKP(inside, window, 20, 20, hit);
  EXPECT_EQ(hit, 1);
  IMGSKP(outside, window, 20, 20, hit);
  EXPECT_EQ(hit, 0);
  IMGSKP(touching, window, 20, 20, hit);
  EXPECT_EQ(hit, 1);
  // A channel without drape records: checking fails, nothing is drawn.
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  int status = 0;
  // Nothing has been opened on channel 4 here, so the check in mode 0 finds no records to validate
  // and has to answer -1.
  IMGRPL(0, 4, identity, 0, status);
  EXPECT_EQ(status, -1);
}

// A tile is one storage block at the display scale, limited to the window's width. 256 x 0.5 gives
// 128 device columns, so 300 columns take three tiles and the last holds 300 - 256 = 44. 128 x 4
// gives 512, so 1100 columns leave 1100 - 1024 = 76 for the third.
TEST(TileLayout, TilesFollowTheBlockSizeAtTheScale) {
  struct Case {
    const char* what;
    int block, cols, dev_width;
    double scale;
    int tile, across, last_width;
  } cases[] = {
      {"256 blocks at 0.5 over 300 columns", 256, 1000, 300, 0.5, 128, 3, 44},
      {"128 blocks at 4: 512-pixel tiles", 128, 1000, 1100, 4, 512, 3, 76},
      {"a tile never wider than the window", 128, 1000, 200, 4, 200, 1, 200},
  };
  // The order matters: img_display_alloc provides the display part that receives the block size,
  // and the window must be set before setup_tiles can divide it.
  for (const Case& c : cases) {
    img_display d;
    d.h.cols = c.cols;
    d.h.rows = c.cols;
    d.h.bits = 8;
    ASSERT_EQ(img_display_alloc(d.h), 1);
    d.h.display->block_width = d.h.display->block_height = c.block;
    // The start of -0.5 puts the window's edge on the outer edge of the first cell, so the first
    // device pixels fall in source cell 0.
    ASSERT_EQ(set_display_window(d, IMG_TIFF, 0, 0, c.dev_width, c.dev_width, c.scale, c.scale, -0.5, -0.5), 1)
        << c.what;
    ASSERT_EQ(setup_tiles(d, IMG_GRID, c.scale, c.scale), 1) << c.what;
    const tile_layout& L = d.tiles;
    EXPECT_EQ(L.tile_width, c.tile) << c.what;
    EXPECT_EQ(L.across, c.across) << c.what;
    ASSERT_EQ(static_cast<int>(L.col_offsets.size()), c.across) << c.what;
    // The offset table of a tile has one entry per device column, so its length is also the tile's
    // width.
    EXPECT_EQ(static_cast<int>(L.col_offsets.back().size()), c.last_width) << c.what;
    // Offsets are relative to each tile's first source column; the row
    // table shows each source row on 1/scale device rows.
    for (size_t t = 0; t < L.col_offsets.size(); ++t) EXPECT_EQ(L.col_offsets[t][0], 0) << c.what;
    // Only the 1100-column case has both a scale of 4 and a second tile. Four device pixels share
    // each source cell there, and the second tile's offsets start again at 0 although its first
    // source column is 128.
    if (c.scale == 4 && c.across > 1) {
      EXPECT_EQ(std::vector<uint32_t>(d.row_table.begin(), d.row_table.begin() + 9),
                std::vector<uint32_t>({0, 0, 0, 0, 1, 1, 1, 1, 2}))
          << c.what;
      EXPECT_EQ(std::vector<int32_t>(L.col_offsets[1].begin(), L.col_offsets[1].begin() + 5),
                std::vector<int32_t>({0, 0, 0, 0, 1}))
          << c.what;
    }
  }
  // The window size is filled in by hand so that the zero x scale reaches setup_tiles itself,
  // which must return -1 instead of building a layout from it.
  img_display zero;
  zero.h.cols = zero.h.rows = 10;
  ASSERT_EQ(img_display_alloc(zero.h), 1);
  zero.h.display->block_width = zero.h.display->block_height = 4;
  zero.dev_cols = 10;
  zero.dev_rows = 10;
  EXPECT_EQ(setup_tiles(zero, IMG_GRID, 0, 1), -1);
}

// A paletted TIFF whose cells come in 2 x 2 blocks, its grid (IMAGEGRID,
// with the colour file), an ASCII grid with no-data cells, and the same
// data written by GDAL as IMAGINE and as ADRG.
// A four-colour paletted VRT over an 8-bit PGM.
std::string palette_vrt(const std::string& pgm, int cols, int rows) {
  // A cell value picks the entry by its position: 0 is red, 1 green, 2 blue and 3 the yellow 250,
  // 200, 10. The PGM is looked up relative to the VRT, so both must lie in the same directory.
  return "<VRTDataset rasterXSize=\"" + std::to_string(cols) + "\" rasterYSize=\"" + std::to_string(rows) +
         "\"><VRTRasterBand dataType=\"Byte\" band=\"1\"><ColorInterp>Palette</ColorInterp><ColorTable>"
         "<Entry c1=\"255\" c2=\"0\" c3=\"0\" c4=\"255\"/><Entry c1=\"0\" c2=\"255\" c3=\"0\" c4=\"255\"/>"
         "<Entry c1=\"0\" c2=\"0\" c3=\"255\" c4=\"255\"/><Entry c1=\"250\" c2=\"200\" c3=\"10\" c4=\"255\"/>"
         "</ColorTable><SimpleSource><SourceFilename relativeToVRT=\"1\">" + pgm + "</SourceFilename>"
         "<SourceBand>1</SourceBand></SimpleSource></VRTRasterBand></VRTDataset>";
}

// Prepares one small picture in every format the tests draw, all derived from pal.tif, so that any
// difference between drawings comes from the display code and not from the data.
class TileDrawn : public DrawingTest {
 protected:
  TileDrawn() : DrawingTest("tiles") {}
  static constexpr int kCols = 16, kRows = 12;
  void SetUp() override {
    // Skipping inside SetUp also keeps the test body from running, so the tests never work with
    // missing inputs.
    if (!have_tool("gdal_translate")) GTEST_SKIP() << "gdal_translate not installed";
    std::string pgm = "P5\n" + std::to_string(kCols) + " " + std::to_string(kRows) + "\n255\n";
    // Each 2 x 2 block has one value, for example x = 4, y = 2 gives (2 + 1 * 3) % 4 = 1. At scale
    // 0.5 one device pixel covers exactly one block, so it does not matter which of the four cells
    // nearest sampling picks.
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < kCols; ++x) pgm += static_cast<char>((x / 2 + (y / 2) * 3) % 4);
    write_file(dir / "idx.pgm", pgm);
    write_file(dir / "pal.vrt", palette_vrt("idx.pgm", kCols, kRows));
    // The steps build on one another: the VRT becomes pal.tif, which feeds the IMAGINE file, the
    // RGB copy and the grid. The corners 0, 120 and 160, 0 make each cell 10 x 10 map units.
    gdal({"-of", "GTiff", "-a_ullr", "0", "120", "160", "0", "pal.vrt", "pal.tif"});
    gdal({"-of", "HFA", "pal.tif", "pal.img"});
    // GDAL's ADRG driver writes three-band data only, so the palette has to be expanded to RGB
    // before the conversion.
    gdal({"-of", "GTiff", "-expand", "rgb", "pal.tif", "rgb.tif"});
    gdal({"-of", "ADRG", "rgb.tif", "ABCDEF01.GEN"});
    // Besides the grid g this writes col.clr, the colour file that later drawings of g name in
    // order to get the TIFF's palette back.
    RunResult r = run_qor({"kestrel", "imagegrid", "pal.tif", "g", "col.clr", "0", "1"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
};

TEST_F(TileDrawn, GridImagineAndAdrgEqualGdalNearest) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // before the scale
  } cases[] = {
      {"grid", {"--describe", " ", "col.clr", "10", "g", "1"}},
      {"IMAGINE", {"--describe", " ", " ", "12", "pal.img", "1"}},
      {"ADRG composite", {"--rgb", "1", "2", "3", "--describe", " ", " ", "13", "ABCDEF01.IMG", "1"}},
  };
  for (const char* scale : {"0.5", "1", "2"}) {
    const double s = std::stod(scale);
    const std::string w = std::to_string(static_cast<int>(kCols * s)), h = std::to_string(static_cast<int>(kRows * s));
    // One reference per scale serves all three formats, since each of them holds the same picture.
    gdal({"-of", "PNG", "-expand", "rgb", "-outsize", w, h, "-r", "near", "pal.tif", "ref.png"});
    for (const Case& c : cases) {
      // ADRG sets are whole 128-cell tiles: the window keeps to the data.
      std::vector<std::string> args = {"--window", "0", "0", std::to_string(std::stoi(w) - 1),
                                       std::to_string(std::stoi(h) - 1)};
      args.insert(args.end(), c.args.begin(), c.args.end());
      args.insert(args.end(), {scale, "out.png"});
      RunResult r = imgdraw(args);
      ASSERT_EQ(r.exit_code, 0) << c.what << " at " << scale << ": " << r.err;
      EXPECT_EQ(pixels("out.png"), pixels("ref.png")) << c.what << " at scale " << scale;
    }
  }
}

TEST_F(TileDrawn, RefusalsNoticesAndFallbacks) {
  // Rotation is refused with status -2 by the display and the plot entries.
  struct Refusal {
    std::vector<std::string> args;
    const char* message;
  } refusals[] = {
      {{"--transform", "1", "0.01", "0", "1", "0.5", "0.5", "10", "g"},
       "Cannot display grid g because the map transformation involves rotation."},
      {{"--transform", "1", "0", "0.01", "1", "0.5", "0.5", "7", "pal.tif"},
       "Cannot display image pal.tif because the map transformation involves rotation."},
      {{"--plot", "p.eps", "--transform", "1", "0.01", "0", "1", "0.5", "0.5", "7", "pal.tif"},
       "Cannot plot image pal.tif because the map transformation involves rotation."},
  };
  for (const Refusal& f : refusals) {
    std::vector<std::string> args = f.args;
    args.insert(args.end(), {"1", "1", "x.png"});
    RunResult r = imgdraw(args);
    EXPECT_NE(r.exit_code, 0) << f.message;
    // The message may arrive on either stream. An unsuccessful find returns npos, and the unsigned
    // sum equals 2 * npos only when both searches fail; a single hit at position p gives p - 1
    // after wrapping.
    EXPECT_NE(r.out.find(f.message) + r.err.find(f.message), 2 * std::string::npos) << r.out << r.err;
    EXPECT_NE(r.err.find("status -2"), std::string::npos) << r.err;
  }
  // Ratios within the limit draw as if unrotated.
  ASSERT_EQ(imgdraw({"--describe", " ", "col.clr", "10", "g", "1", "1", "plain.png"}).exit_code, 0);
  // The term 0.002 is the same ratio that IMGSCL accepts, and the other terms match an unrotated
  // placement at scale 1, so the two pictures must agree pixel for pixel.
  ASSERT_EQ(imgdraw({"--transform", "1", "0.002", "0", "1", "0.5", "0.5", "--describe", " ", "col.clr", "10", "g",
                     "1", "1", "skew.png"})
                .exit_code,
            0);
  EXPECT_EQ(pixels("skew.png"), pixels("plain.png"));
  // A composite of a one-band grid cannot be tiled nor drawn by rows: it is
  // drawn as its one band.
  ASSERT_EQ(imgdraw({"--describe", " ", " ", "10", "g", "1", "1", "one.png"}).exit_code, 0);
  ASSERT_EQ(imgdraw({"--rgb", "1", "2", "3", "--describe", " ", " ", "10", "g", "1", "1", "rgb.png"}).exit_code, 0);
  EXPECT_EQ(pixels("rgb.png"), pixels("one.png"));
  // TRANSPARENT plotting becomes OPAQUE, with two notices.
  RunResult p = imgdraw({"--mode", "1", "--plot", "p.eps", "--describe", " ", " ", "7", "pal.tif", "1", "1", "x.png"});
  for (const char* notice : {"TRANSPARENT mode not supported for plotting", "Plotting image in OPAQUE mode"})
    EXPECT_NE((p.out + p.err).find(notice), std::string::npos) << notice;
}

TEST_F(TileDrawn, TransparentGridLeavesTheCanvasUnderNoData) {
  std::string asc = "ncols 8\nnrows 6\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9\n";
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      // Values come in 2 x 2 blocks again, and every third block along a row is no-data: block
      // columns 0 to 3 of the first row give -9, 1, 2, -9.
      const int v = (x / 2 + y / 2) % 3;
      asc += (v == 0 ? std::string("-9") : std::to_string(v)) + (x == 7 ? "\n" : " ");
    }
  write_file(dir / "n.asc", asc);
  RunResult g = run_qor({"kestrel", "asciigrid", "n.asc", "ng", "int"}, dir.path());
  ASSERT_EQ(g.exit_code, 0) << g.err;
  // The mono colour paints every valid cell red whether it is 1 or 2, so only no-data cells can
  // let the background 10 20 30 show through.
  ASSERT_EQ(imgdraw({"--mode", "1", "--background", "102030", "--describe", " ", "MONO_TRN RGB 255 0 0", "10", "ng",
                     "1", "2", "t.png"})
                .exit_code,
            0);
  const std::string shown = pixels("t.png");
  // This check must come before the subtraction below, which is unsigned and would wrap around if
  // the picture were too small.
  ASSERT_GE(shown.size(), size_t{16 * 12 * 3});
  // Whatever precedes the pixel bytes in the string is skipped by counting back from its end, 3
  // bytes for each of 16 x 12 pixels.
  const size_t head = shown.size() - 16 * 12 * 3;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      // At scale 2 a block of two cells covers four device pixels, so x / 4 and y / 4 give the
      // block numbers that x / 2 and y / 2 gave when the grid was written.
      const bool nodata = (x / 4 + y / 4) % 3 == 0;
      const std::string px = shown.substr(head + 3 * static_cast<size_t>(y * 16 + x), 3);
      // The explicit length is needed for red because its bytes include zeros, at which a plain
      // string constructor would stop.
      EXPECT_EQ(px, nodata ? std::string("\x10\x20\x30") : std::string("\xff\x00\x00", 3)) << x << "," << y;
    }
}

}  // namespace

namespace {

TEST_F(TileDrawn, AdrgAtScaleFourDithersEachDeviceRow) {
  // A uniform gray between the palette's levels: at scale 4 each source row
  // shows on 4 device rows, each with its own row of the dither matrix.
  std::string ppm = "P6\n8 8\n255\n";
  for (int i = 0; i < 64; ++i) ppm += std::string(3, static_cast<char>(120));
  write_file(dir / "u.ppm", ppm);
  // A separate directory is used because SetUp has already written an ABCDEF01 set into the main
  // one.
  std::filesystem::create_directories(dir / "u");
  gdal({"-of", "GTiff", "-a_ullr", "0", "8", "8", "0", "u.ppm", "u/u.tif"});
  gdal({"-of", "ADRG", "u/u.tif", "u/ABCDEF01.GEN"});
  // The window of 32 x 32 pixels is exactly the 8 x 8 cells at scale 4 and leaves out the rest of
  // the 128-cell ADRG tile.
  ASSERT_EQ(imgdraw({"--depth", "8", "--window", "0", "0", "31", "31", "--rgb", "1", "2", "3", "--describe", " ",
                     " ", "13", "u/ABCDEF01.IMG", "1", "4", "d.png"})
                .exit_code,
            0);
  const std::string shown = pixels("d.png");
  ASSERT_GE(shown.size(), size_t{32 * 32 * 3});
  const size_t head = shown.size() - 32 * 32 * 3;
  auto row = [&](int y) { return shown.substr(head + static_cast<size_t>(y) * 32 * 3, 32 * 3); };
  // The source is uniform, so differences between rows 0 to 3 can come only from the dither. Using
  // one matrix row for all four device rows of a source row would make them equal. Row a matching
  // row a + 4 shows that the pattern repeats with the next source row.
  for (int a = 0; a < 4; ++a) {
    for (int b = a + 1; b < 4; ++b) EXPECT_NE(row(a), row(b)) << "rows " << a << " and " << b;
    EXPECT_EQ(row(a), row(a + 4)) << "row " << a;
  }
}

TEST_F(TileDrawn, InterruptionAfterTheFirstTileEndsWithSuccess) {
  // 200 x 100 cells written by GDAL as IMAGINE in 64-cell blocks: 4 x 2 tiles.
  std::string pgm = "P5\n200 100\n255\n";
  for (int i = 0; i < 200 * 100; ++i) pgm += static_cast<char>(i % 3);
  write_file(dir / "w.pgm", pgm);
  gdal({"-of", "HFA", "-co", "BLOCKSIZE=64", "w.pgm", "w.img"});
  win32_set_depth(24);
  WNDCLASS wc{};
  wc.lpszClassName = "TileBreak";
  wc.lpfnWndProc = DefWindowProc;
  // The white background marks what was not drawn, since the image itself contains no white cell.
  wc.hbrBackground = CreateSolidBrush(RGB(255, 255, 255));
  RegisterClass(&wc);
  // A popup without a border has a client area equal to its full size, so the 200 x 100 cells at
  // scale 1 fill it exactly.
  HWND win = CreateWindowEx(0, "TileBreak", "Image", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                            nullptr, nullptr);
  ASSERT_NE(win, nullptr);
  display::set_display_depth(24);
  display::set_use_backing_store(1);
  // The canvas has to exist and be selected before the direct call below, which takes no window
  // argument and draws on the current canvas.
  ASSERT_EQ(display::create_canvas_object(win, 1, 0, 0), 1);
  display::select_canvas(1);
  display::set_color_device(display::kScreenColorDevice);
  // The break is armed only after the window and canvas are ready, so that it is the drawing that
  // gets interrupted.
  user_break_after(1);
  const std::string img = (dir / "w.img").string();
  // An interrupted drawing still returns 1: stopping on request is not reported as an error. The
  // count goes back to 0 before the window is saved and destroyed.
  EXPECT_EQ(display_imagine_tiles(img.c_str(), IMG_IMAGINE, 0, 0, 200, 100, 1, 1, -0.5, -0.5, 0, 1, 0, 0, " ", " "),
            1);
  user_break_after(0);
  ASSERT_TRUE(win32_save_client(win, (dir / "cut.png").string()));
  display::destroy_canvas_object(win);
  const std::string shown = pixels("cut.png");
  ASSERT_GE(shown.size(), size_t{200 * 100 * 3});
  const size_t head = shown.size() - 200 * 100 * 3;
  auto at = [&](int x, int y) { return shown.substr(head + 3 * static_cast<size_t>(y * 200 + x), 3); };
  const std::string white(3, '\xff');
  // Cells of value 0, 1, 2 are dark grays: the first tile is drawn, the
  // tile beside it and the row below are not.
  EXPECT_NE(at(0, 0), white);
  // Pixel 63, 63 is the last one of the first 64 x 64 tile. The points 64, 0 and 10, 64 lie just
  // across its right and lower borders, so a tile too many or too few is noticed.
  EXPECT_NE(at(63, 63), white);
  EXPECT_EQ(at(64, 0), white);
  EXPECT_EQ(at(10, 64), white);
  EXPECT_EQ(at(199, 99), white);
}

}  // namespace

namespace {

// A graphics file holding a point and then, when `group`, opcode 930 and a
// drape image of 2 x 3 cells (with or without its box record).
bool write_replay_file(const std::filesystem::path& path, bool group, bool box = true) {
  CPINI();
  const float state[2] = {0, 2};
  int channel = 0, status = 0;
  const std::string name = path.string();
  CPCREA(channel, name.data(), static_cast<int>(name.size()), nullptr, state, status);
  if (status != 0) return false;
  const float window[4] = {0, 0, 1000, 1000};
  const float p[2] = {5, 6};
  int32_t w[2];
  // Record data is passed as 32-bit words, so the bits of the two floats are copied unchanged
  // rather than converted to integers.
  std::memcpy(w, p, 8);
  CPWRIT(2, 0, 2, w, window, status);
  if (group) {
    CPWRIT(930, 0, 0, nullptr, window, status);
    // The box follows from the placement: two columns of width 1 from x = 100 end at 102, and
    // three rows going down from y = 200 end at 197. Changing the image size means changing the
    // bounds as well.
    const double world[6] = {1, 0, 0, -1, 100, 200}, bounds[4] = {100, 197, 102, 200};
    drape_world_write(world);
    if (box) drape_box_write(bounds);
    // Rows come first, then columns. The loop below must write exactly this many rows of this many
    // cells before the end record.
    drape_size_write(3, 2);
    drape_colour_kind_write(0, 0);
    const int32_t row[2] = {1, 2};
    for (int r = 0; r < 3; ++r) drape_row_write(row, 2);
    drape_end_write();
  }
  CPCLOS(0);
  return true;
}

// The file open for reading after its opcode 930 (or at its end); the channel.
int open_after_930(const std::filesystem::path& path) {
  float header[8], st[CP_STATE_MAX];
  int channel = 0, status = 0;
  const std::string name = path.string();
  CPOPEN(channel, name.data(), static_cast<int>(name.size()), 1, header, st, status);
  if (status != 0) return -1;
  int command = 0, ni = 0, nr = 0;
  int32_t data[16];
  // Stops just behind opcode 930, so the next reader meets the drape records. Without that opcode
  // the loop runs until command -1 or a read error, and the reader finds no drape records. The
  // channel stays open, and the caller must close it with CPCLOS.
  do {
    CPREAD(channel, command, ni, nr, data, 16, status);
  } while (status == 0 && command != 930 && command != -1);
  return channel;
}

TEST(DisplayReplay, CheckRestoreAndUnusableRecords) {
  TempDir dir{"replay"};
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  // Missing records give -1 when checking (mode 0) or restoring (mode 2), but -2 when displaying
  // (mode 1). A drape image without its box also ends a display with -2, this time with a message.
  struct Case {
    const char* what;
    bool group, box;
    int mode, status;
    const char* message;
  } cases[] = {
      {"check of a drape image", true, true, 0, 0, nullptr},
      {"check without drape records", false, true, 0, -1, nullptr},
      {"restore only", true, true, 2, 0, nullptr},
      {"restore without drape records", false, true, 2, -1, nullptr},
      {"display without drape records", false, true, 1, -2, nullptr},
      {"a placement without its box", true, false, 1, -2, "Unable to determine image to world transformation"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(write_replay_file(dir / "r.gra", c.group, c.box)) << c.what;
    const int channel = open_after_930(dir / "r.gra");
    ASSERT_GT(channel, 0) << c.what;
    // The capture has to be in place before IMGRPL runs, or its message would be missed.
    Capture cap;
    int status = 9;
    IMGRPL(c.mode, channel, identity, 0, status);
    CPCLOS(channel);
    EXPECT_EQ(status, c.status) << c.what;
    if (c.message) {
      EXPECT_TRUE(cap.has(c.message)) << c.what << ": " << cap.all();
    }
  }
  // The same through imgdraw's replay of a file.
  ASSERT_TRUE(write_replay_file(dir / "none.gra", false));
  ASSERT_TRUE(write_replay_file(dir / "drape.gra", true));
  struct Run {
    const char* file;
    const char* mode;
    int exit_code;
    const char* status;
  } runs[] = {{"none.gra", "0", 1, "status -1"}, {"drape.gra", "0", 0, "status 0"}, {"drape.gra", "2", 0, "status 0"},
              {"drape.gra", "5", 0, "status 0"}, {"drape.gra", "1", 0, "status 0"}};
  // A status of -1 also makes the program exit with 1, so scripts can detect it without reading
  // the output.
  for (const Run& r : runs) {
    RunResult got = run({bin("imgdraw").string(), "--replay", r.file, r.mode, "out.png"}, dir.path());
    EXPECT_EQ(got.exit_code, r.exit_code) << r.file << " " << r.mode << ": " << got.err;
    EXPECT_NE(got.out.find(r.status), std::string::npos) << got.out;
  }
}

}  // namespace

namespace {

TEST_F(TileDrawn, UnreadableTileEndsTheDrawingWithAnError) {
  // An ADRG set of 3 x 2 tiles cut short: its last tiles cannot be read.
  std::string ppm = "P6\n300 200\n255\n";
  for (int i = 0; i < 300 * 200 * 3; ++i) ppm += static_cast<char>((i * 7) % 251);
  write_file(dir / "a.ppm", ppm);
  std::filesystem::create_directories(dir / "cut");
  gdal({"-of", "GTiff", "-a_ullr", "0", "2", "3", "0", "a.ppm", "cut/a.tif"});
  gdal({"-of", "ADRG", "cut/a.tif", "cut/ABCDEF01.GEN"});
  // GDAL is given the GEN name but stores the cells in the IMG file beside it, which is the one to
  // shorten.
  const std::filesystem::path img = dir / "cut" / "ABCDEF01.IMG";
  const std::vector<std::string> args = {"--rgb", "1", "2", "3", "--describe", " ", " ", "13", "cut/ABCDEF01.IMG",
                                         "1", "1", "cut.png"};
  // The intact set must draw first, which shows that the later failure comes from the cut alone.
  // Its picture is then removed, so that the final check proves the failing run wrote none.
  ASSERT_EQ(imgdraw(args).exit_code, 0);
  std::filesystem::remove(dir / "cut.png");
  // A tile of 128 x 128 cells in 3 bands takes 49152 bytes, so removing 40000 leaves the start of
  // the file intact: the set still opens and the failure comes during drawing.
  std::filesystem::resize_file(img, std::filesystem::file_size(img) - 40000);
  RunResult r = imgdraw(args);
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE((r.out + r.err).find("Error in cell layer data"), std::string::npos) << r.out << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "cut.png"));
}

}  // namespace

namespace {

TEST_F(TileDrawn, FineGridsAreDrawnByRowsInStrips) {
  // 30000 x 40 cells in 20-cell blocks. At scale 0.05 a window of 1500
  // device columns covers 30000 source columns, more than one strip of
  // 20480: strips of 1024 and 476 device columns drawn by rows. 1000
  // columns fit one strip and are drawn by tiles. The transformation puts
  // each device pixel on the middle of a block, as GDAL's nearest does.
  constexpr int kWide = 30000, kHigh = 40;
  std::string pgm = "P5\n" + std::to_string(kWide) + " " + std::to_string(kHigh) + "\n255\n";
  // Neighbouring blocks in a row always differ, the values running 0, 3, 2, 1, so a column shifted
  // by one device pixel, for instance where two strips meet, changes the picture.
  for (int y = 0; y < kHigh; ++y)
    for (int x = 0; x < kWide; ++x) pgm += static_cast<char>(((x / 20) * 7 + (y / 20) * 3) % 4);
  write_file(dir / "wide.pgm", pgm);
  std::string vrt = palette_vrt("wide.pgm", kWide, kHigh);
  write_file(dir / "wide.vrt", vrt);
  gdal({"-of", "GTiff", "-a_ullr", "0", "40", "30000", "0", "wide.vrt", "wide.tif"});
  RunResult g = run_qor({"kestrel", "imagegrid", "wide.tif", "w", "wide.clr", "0", "1"}, dir.path());
  ASSERT_EQ(g.exit_code, 0) << g.err;
  for (int cols : {1500, 1000}) {
    // Device column i falls on source position (i + 0.475) / 0.05 = 20 i + 9.5, the middle of
    // block i. The window's rows 0 and 1 cover all 40 source rows in the same way.
    RunResult r = imgdraw({"--transform", "0.05", "0", "0", "0.05", "-0.475", "-0.475", "--window", "0", "0",
                           std::to_string(cols - 1), "1", "--describe", " ", "wide.clr", "10", "w", "1", "0.05",
                           "out.png"});
    ASSERT_EQ(r.exit_code, 0) << cols << ": " << r.err;
    // The reference is cut to the same source columns, cols * 20, so the narrower window is
    // compared with the first 20000 columns and not with the whole grid squeezed into 1000.
    gdal({"-of", "PNG", "-expand", "rgb", "-srcwin", "0", "0", std::to_string(cols * 20), "40", "-outsize",
          std::to_string(cols), "2", "-r", "near", "wide.tif", "ref.png"});
    EXPECT_EQ(pixels("out.png"), pixels("ref.png")) << cols << " columns";
  }
}

}  // namespace
