// The display_script entries of the settings, palette and colour services
// in whole runs of the driver.
#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace testsupport;

namespace {

// One binary runs twice on the same script with QORDYNAMICPAN set, first from a copy whose file
// name is CALDER and then under its own name. The copy must report 1 and the other 0.
TEST(DisplayScript, DynamicPanOnlyInTheProgramNamedCalder) {
  TempDir dir("disp");
  write_file(dir / "s.txt", "display.read_dynamic_pan\n");
  fs::copy_file(bin("display_script"), dir / "CALDER");
  RunResult calder = run({(dir / "CALDER").string(), "s.txt"}, dir.path(), {"QORDYNAMICPAN=ON"});
  EXPECT_EQ(calder.out, "display.read_dynamic_pan: 1\n") << calder.err;
  RunResult other = run({bin("display_script").string(), "s.txt"}, dir.path(), {"QORDYNAMICPAN=on"});
  EXPECT_EQ(other.out, "display.read_dynamic_pan: 0\n") << other.err;
}

// The colour model is asked for before display.set_up_palette has run, and -1 with four zeros is
// expected at that point. The index and slot queries come after the palette call, so keep this
// order when adding script lines.
TEST(DisplayScript, PaletteOfAn8BitDisplayAndItsColourServices) {
  TempDir dir("disp");
  write_file(dir / "s.txt",
             "display.get_color_model\n"
             "w32.depth 8\n"
             "w32.class \"Plain\"\n"
             "w32.window \"Plain\" \"T\" WS_POPUP 0 0 40 20 => $w\n"
             "display.set_up_palette $w\n"
             "display.get_color_device\n"
             "display.index_pixels [0, 256, 255]\n"
             "display.map_index_pixels [5]\n"
             "display.get_index_rgb 1\n"
             "display.cube_side 8001\n");
  RunResult r = run({bin("display_script").string(), "s.txt"}, dir.path(), {"CANVASCOLOR=white"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Each expected line is looked up anywhere in the output, so these checks do not notice a change
  // in the order of the lines.
  EXPECT_NE(r.out.find("display.get_color_model: -1 0 0 0 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("display.get_color_device: 9999\n"), std::string::npos) << r.out;
  // Indices 0 and 256 come back as -1, while 255 gives 16777216 + 255 = 16777471, the form of a
  // Win32 PALETTEINDEX value.
  EXPECT_NE(r.out.find("display.index_pixels: 1 [-1, -1, 16777471]\n"), std::string::npos) << r.out;
  // The same form again: 16777216 + 5 = 16777221.
  EXPECT_NE(r.out.find("display.map_index_pixels: 1 [16777221]\n"), std::string::npos) << r.out;
  // A light canvas: slot 1 of the colour table is black.
  EXPECT_NE(r.out.find("display.get_index_rgb: 1 0 0 0\n"), std::string::npos) << r.out;
  // The side is the largest whole number whose cube fits: 20 cubed is 8000, 21 cubed is 9261, so
  // 8001 gives 20.
  EXPECT_NE(r.out.find("display.cube_side: 20\n"), std::string::npos) << r.out;
}

// The red, green and blue of a PNG pixel as gdallocationinfo reads them.
std::string png_pixel(const fs::path& file, int x, int y) {
  RunResult r = run({tool_path("gdallocationinfo"), "-valonly", file.string(), std::to_string(x),
                     std::to_string(y)},
                    file.parent_path());
  std::string v = r.out;
  // The tool prints one band per line, so "255\n0\n0\n" becomes "255 0 0 ". The blank at the end
  // stays, and the expected strings in the tests carry it too.
  for (char& c : v)
    if (c == '\n') c = ' ';
  return v;
}

// A 100 by 80 canvas 3 with backing store and draw buffer, drawing red.
const char* const kBufferedCanvas =
    "display.set_use_backing_store 1\n"
    "display.set_use_draw_buffer 1\n"
    "display.set_max_buf_points 12000\n"
    "display.set_max_buf_arcs 1500\n"
    "w32.class \"Plain\"\n"
    "w32.window \"Plain\" \"T\" 0x90000000 0 0 100 80 => $w\n"
    "display.create_canvas_object $w 3 0 0\n"
    "display.select_canvas 3\n"
    "display.set_line_color_all 255\n";

TEST(DisplayScript, CanvasDrawingReachesWindowAndBackingBitmap) {
  if (!have_tool("gdallocationinfo")) GTEST_SKIP() << "gdallocationinfo (gdal-bin) is not installed";
  TempDir dir("disp");
  // The first save happens while the line is still buffered, the second after the flush and the
  // direct drawing. The black fill then goes straight to the window's DC and wipes the picture
  // there, so painted.png shows whether the repaint brings it back.
  write_file(dir / "s.txt",
             std::string(kBufferedCanvas) +
             "display.set_fill_color_all 65280\n"
             "display.set_line_width 1\n"
             "display.canvas_polyline [10, 70, 50, 70] 1\n"
             "display.line_buffer\n"
             "display.save_canvas $w \"before.png\"\n"
             "display.flush_line_buffer\n"
             "display.canvas_fill_polygon [60, 10, 90, 10, 90, 40, 60, 40] 0\n"
             "display.canvas_dot 30 30 1\n"
             "display.draw_raster_bitmap [0xF000] 1 1 0 0 16711680\n"
             "display.save_canvas $w \"win.png\" \"back.png\"\n"
             "w32.getdc $w => $dc\n"
             "w32.stock BLACK_BRUSH => $black\n"
             "w32.fillrect $dc 0 0 100 80 $black\n"
             "w32.releasedc $w $dc\n"
             "w32.invalidate $w\n"
             "w32.pump\n"
             "display.save_canvas $w \"painted.png\"\n");
  RunResult r = run({bin("display_script").string(), "s.txt"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  // One polyline of two points is waiting: the last two numbers are the lines and the points held.
  EXPECT_NE(r.out.find("display.line_buffer: 1 1 2\n"), std::string::npos) << r.out;
  // Canvas y runs upwards in a height of 80, so the line at y 70 lies in row 80 - 70 = 10 of the
  // image.
  EXPECT_EQ(png_pixel(dir / "before.png", 20, 10), "255 255 255 ") << "buffered, not drawn yet";
  // Expected colours by image row. The polygon from y 10 to 40 covers rows 40 to 70, hence green
  // at row 60, and the dot at y 30 is in row 50. The bitmap word 0xF000 has its four leftmost bits
  // set, so pixel 2 of the top row is blue and pixel 5 stays white.
  struct Case {
    int x, y;
    const char* rgb;
  } cases[] = {
      {20, 10, "255 0 0 "},   {70, 60, "0 255 0 "},  {30, 50, "255 0 0 "},
      {2, 0, "0 0 255 "},     {5, 0, "255 255 255 "}, {40, 40, "255 255 255 "},
  };
  // Window, backing bitmap and repainted window must agree at each of the sample points.
  for (const char* file : {"win.png", "back.png", "painted.png"})
    for (const Case& c : cases)
      EXPECT_EQ(png_pixel(dir / file, c.x, c.y), c.rgb) << file << " " << c.x << "," << c.y;
}

// Lines still in the draw buffer when the canvas is resized are drawn into
// the bitmap they were drawn for and carried into the new one with the
// rest of the picture; after the repaint they are on the window, with and
// without dynamic pan.
TEST(DisplayScript, LinesDrawnJustBeforeAResizeSurviveIt) {
  if (!have_tool("gdallocationinfo")) GTEST_SKIP() << "gdallocationinfo (gdal-bin) is not installed";
  for (const char* pan : {"0", "1"}) {
    SCOPED_TRACE(std::string("dynamic pan ") + pan);
    TempDir dir("disp");
    // One line is flushed and a second is left in the buffer when w32.move changes the size. The
    // two display.line_buffer calls stand on either side of the move, so their output shows the
    // buffer before and after it.
    write_file(dir / "s.txt",
               std::string("display.set_dynamic_pan ") + pan + "\n" + kBufferedCanvas +
                   "display.set_line_width 1\n"
                   "display.canvas_polyline [10, 60, 50, 60] 1\n"
                   "display.flush_line_buffer\n"
                   "display.canvas_polyline [10, 70, 50, 70] 1\n"
                   "display.line_buffer\n"
                   "w32.move $w 0 0 140 120\n"
                   "display.line_buffer\n"
                   "w32.invalidate $w\n"
                   "w32.pump\n"
                   "display.save_canvas $w \"win.png\"\n");
    RunResult r = run({bin("display_script").string(), "s.txt"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("display.line_buffer: 1 1 2\n"), std::string::npos) << "buffered before\n" << r.out;
    EXPECT_NE(r.out.find("display.line_buffer: 1 0 0\n"), std::string::npos) << "flushed by the resize\n" << r.out;
    // Rows 10 (buffered) and 20 (flushed before) from the top, as drawn.
    for (int row : {10, 20}) {
      // The rows come from the old height: 80 - 70 = 10 and 80 - 60 = 20. Measured from the new
      // height of 120, y 70 would be row 50, so this also checks that the old picture keeps its
      // place at the top.
      EXPECT_EQ(png_pixel(dir / "win.png", 30, row), "255 0 0 ") << "row " << row;
      // The lines end at x 50. A picture stretched from 100 to 140 pixels would carry them to x
      // 70.
      EXPECT_EQ(png_pixel(dir / "win.png", 70, row), "255 255 255 ") << "row " << row;
    }
    EXPECT_EQ(png_pixel(dir / "win.png", 120, 100), "255 255 255 ") << "the new part is clear";
  }
}

}  // namespace
