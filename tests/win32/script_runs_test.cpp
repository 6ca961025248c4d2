// End-to-end runs of display_script: the window-API error report, the
// raster rules checked on saved PNG files by an independent reader, and
// the end of a run whose queue has no input left.
#include <gtest/gtest.h>

#include <sstream>

#include "support/test_support.h"

using namespace testsupport;

namespace {

// The script is written into dir and run with dir as the working directory, so relative names such
// as "r.png" inside a script end up next to s.txt, where the tests look for them.
RunResult run_script(const TempDir& dir, const std::string& script) {
  write_file(dir / "s.txt", script);
  return run({bin("display_script").string(), "s.txt"}, dir.path());
}

// The RGB values of one pixel of a PNG, read by GDAL.
std::vector<int> rgb(const fs::path& png, int x, int y) {
  // The exit code is not looked at here: a failed lookup shows up as a vector that differs from
  // the expected three numbers, with the pixel's values in the failure text.
  RunResult r = run({tool_path("gdallocationinfo"), "-valonly", png.string(), std::to_string(x),
                     std::to_string(y)},
                    png.parent_path());
  // With -valonly the tool prints one number for each band. Reading stops at the first thing that
  // is not an integer, so empty output gives an empty vector and a PNG with a fourth band gives
  // four values; neither equals an RGB3.
  std::istringstream in(r.out);
  std::vector<int> v;
  for (int n; in >> n;) v.push_back(n);
  return v;
}

using RGB3 = std::vector<int>;

TEST(ApiErrorReport, YesContinuesNoEndsTheRunWithExitCode1) {
  TempDir dir("w32");
  RunResult r = run_script(dir,
                           "display.report_api_error \"graphics/win32/xlib/drawutil\" 12 \"GetDC\" 1400\n"
                           "display.report_api_error \"graphics/win32/xlib/menu\" 7 \"DeleteMenu\" 424242\n"
                           "w32.answer IDNO\n"
                           "display.report_api_error \"graphics/win32/xlib/window\" 3 \"CreateWindow\" 6\n"
                           "w32.depth 24\n");
  // The exit code comes from the No given to the third report, since the first two went on.
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("message box \"Windows API Error\": graphics/win32/xlib/drawutil: Error "
                       "1400 from GetDC on line 12:\nInvalid window handle."),
            std::string::npos)
      << r.err;
  // 424242 has no system text, so the lookup itself fails. The box then carries two errors: the
  // one reported, and 317 from FormatMessage in place of the missing text.
  EXPECT_NE(r.err.find("graphics/win32/xlib/menu: Error 424242 from DeleteMenu on line 7:\n"
                       "Unable to obtain error message text! \ngraphics/win32/xlib/error: Error "
                       "317 from FormatMessage on line 35\n\nContinue execution? -> Yes"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Continue execution? -> No"), std::string::npos) << r.err;
  // The first two reports went on; the run stopped at the third.
  EXPECT_NE(r.out.find("w32.answer: 1"), std::string::npos);
  // w32.depth stands after the third report, so a trace of it in the output would mean that the
  // script went on after No.
  EXPECT_EQ(r.out.find("w32.depth"), std::string::npos) << r.out;
}

// w32.fail makes the GetDC inside display.get_window_dc fail with 1400. The expected text stops
// before the line number, so moving code in the helper does not break the test.
TEST(ApiErrorReport, AFailedCallOfAHelperIsReportedUnderItsName) {
  TempDir dir("w32");
  RunResult r = run_script(dir,
                           "w32.fail \"GetDC\" 1400\n"
                           "display.get_window_dc 0 ?\n");
  // The box gets its default Yes, so a reported failure alone does not fail the run.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("graphics/win32/xlib/drawutil: Error 1400 from GetDC on line "),
            std::string::npos)
      << r.err;
  // The command still prints its result line, which shows that the helper returned to the script
  // after its report.
  EXPECT_NE(r.out.find("display.get_window_dc: 1 0"), std::string::npos) << r.out;
}

TEST(Queue, AnEmptyQueueWithoutInputEndsTheRun) {
  TempDir dir("w32");
  // One click supplies three messages for four w32.get calls. The window is created without
  // WS_VISIBLE, and the fourth call is the one that finds nothing to wait for.
  RunResult r = run_script(dir,
                           "w32.class \"Plain\"\n"
                           "w32.window \"Plain\" \"T\" WS_OVERLAPPEDWINDOW 0 0 100 80 => $w\n"
                           "w32.click $w 5 6\n"
                           "w32.get\nw32.get\nw32.get\nw32.get\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("no more input"), std::string::npos) << r.err;
  // The click came as a move, a press and a release before the end.
  EXPECT_NE(r.out.find("w32.get: 1 513"), std::string::npos) << r.out;
  // 513 is WM_LBUTTONDOWN and 514 is WM_LBUTTONUP, so these two lines are the press and the
  // release.
  EXPECT_NE(r.out.find("w32.get: 1 514"), std::string::npos) << r.out;
}

TEST(Dialogs, ModalBoxesOfTheResourceLibrary) {
  TempDir dir("w32");
  // Enter presses the default button of the choice box (1102), Escape
  // cancels the progress box; an unknown template is reported.
  RunResult r = run_script(dir,
                           "w32.key null 13\n"
                           "display.run_dialog null 1100\n"
                           "w32.key null 27\n"
                           "display.run_dialog null 1000\n"
                           "display.run_dialog null 4711\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The expected text runs across four output lines, so it also fixes the order: the first box has
  // closed before the second key is queued. The 2 is IDCANCEL, and -1 is the failure result for
  // the unknown template.
  EXPECT_NE(r.out.find("display.run_dialog: 1102\nw32.key: 1\ndisplay.run_dialog: 2\n"
                       "display.run_dialog: -1\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("graphics/win32/xlib/dialog: Error 1814 from DialogBox on line "),
            std::string::npos)
      << r.err;
}

// Google Test builds a new fixture object for each test, so every test here has its own directory
// and the PNG names cannot collide.
class RasterRules : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so a machine without the tool reports
    // skipped tests and not wrong pixels.
    if (!have_tool("gdallocationinfo")) GTEST_SKIP() << "gdallocationinfo is not installed";
  }
  TempDir dir{"w32"};
};

TEST_F(RasterRules, RectangleLeavesOutItsRightAndBottomEdges) {
  // Colours are written 0x00BBGGRR, so 0x0000FF is a red pen and 0x00FF00 a green brush. The first
  // rectangle, 5 5 15 12, covers x 5 to 14 and y 5 to 11. The second, 20 5 30 12 with no pen,
  // covers x 20 to 28 and y 5 to 10.
  RunResult r = run_script(dir,
                           "w32.class \"Plain\"\n"
                           "w32.window \"Plain\" \"T\" WS_POPUP 0 0 40 30 => $w\n"
                           "w32.getdc $w => $dc\n"
                           "w32.pen PS_SOLID 1 0x0000FF => $pen\n"
                           "w32.select $dc $pen\n"
                           "w32.brush 0x00FF00 => $brush\n"
                           "w32.select $dc $brush\n"
                           "w32.rectangle $dc 5 5 15 12\n"
                           "w32.stock NULL_PEN => $none\n"
                           "w32.select $dc $none\n"
                           "w32.rectangle $dc 20 5 30 12\n"
                           "w32.save_client $w \"r.png\"\n");
  // An ASSERT, because the pixel checks below mean nothing if the script stopped before saving its
  // picture.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  fs::path png = dir / "r.png";
  struct Case {
    int x, y;
    RGB3 colour;
  } cases[] = {
      {5, 5, {255, 0, 0}},    {14, 11, {255, 0, 0}},  {15, 11, {255, 255, 255}},
      {14, 12, {255, 255, 255}}, {10, 8, {0, 255, 0}},  {4, 5, {255, 255, 255}},
      // A null pen fills one pixel less at the right and bottom.
      {20, 5, {0, 255, 0}},   {28, 10, {0, 255, 0}},  {29, 10, {255, 255, 255}},
      {28, 11, {255, 255, 255}},
  };
  // The coordinates are added to the message because all the cases share this one line.
  for (const Case& c : cases) EXPECT_EQ(rgb(png, c.x, c.y), c.colour) << c.x << "," << c.y;
}

TEST_F(RasterRules, InvertingTwiceRestores) {
  // R2_NOT inverts what is already there and ignores the pen colour, so no pen is selected. The
  // first picture must be saved between the two identical polylines, because the second one wipes
  // out the first.
  RunResult r = run_script(dir,
                           "w32.class \"Plain\" 0x336699\n"
                           "w32.window \"Plain\" \"T\" WS_POPUP 0 0 40 30 => $w\n"
                           "w32.getdc $w => $dc\n"
                           "w32.rop2 $dc R2_NOT\n"
                           "w32.polyline $dc [2, 2, 30, 2, 30, 20]\n"
                           "w32.save_client $w \"once.png\"\n"
                           "w32.polyline $dc [2, 2, 30, 2, 30, 20]\n"
                           "w32.save_client $w \"twice.png\"\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The background 0x336699 is red 0x99, green 0x66, blue 0x33.
  EXPECT_EQ(rgb(dir / "once.png", 10, 2), (RGB3{0x66, 0x99, 0xCC}));
  // This pixel lies on the vertical segment and the one above on the horizontal segment. Each
  // channel is 0xFF minus the background: 0x99 becomes 0x66, 0x66 becomes 0x99, 0x33 becomes 0xCC.
  EXPECT_EQ(rgb(dir / "once.png", 30, 10), (RGB3{0x66, 0x99, 0xCC}));
  EXPECT_EQ(rgb(dir / "once.png", 30, 20), (RGB3{0x99, 0x66, 0x33})) << "the last point is left out";
  EXPECT_EQ(rgb(dir / "twice.png", 10, 2), (RGB3{0x99, 0x66, 0x33}));
  EXPECT_EQ(rgb(dir / "twice.png", 30, 10), (RGB3{0x99, 0x66, 0x33}));
}

TEST_F(RasterRules, MaskAndThenPaintDrawAColourThroughAMask) {
  // A 4 x 2 monochrome mask, 0 where the picture shows (all but x = 2). Mono to colour
  // turns 0 into the text colour (black) and 1 into the background (white),
  // so SRCAND keeps the backdrop under 1 and clears it under 0; SRCPAINT of
  // a colour bitmap black outside the shape then paints the shape in.
  RunResult r = run_script(dir,
                           "w32.class \"Plain\" 0x808080\n"
                           "w32.window \"Plain\" \"T\" WS_POPUP 0 0 20 10 => $w\n"
                           "w32.getdc $w => $dc\n"
                           "w32.monobitmap 4 2 [0x2000, 0x2000] => $mask\n"
                           "w32.memdc $dc => $mdc\n"
                           "w32.select $mdc $mask\n"
                           "w32.bitmap $dc 4 2 => $pic\n"
                           "w32.memdc $dc => $pdc\n"
                           "w32.select $pdc $pic\n"
                           "w32.stock BLACK_BRUSH => $black\n"
                           "w32.fillrect $pdc 0 0 4 2 $black\n"
                           "w32.brush 0x0000FF => $red\n"
                           "w32.fillrect $pdc 0 0 2 2 $red\n"
                           "w32.fillrect $pdc 3 0 4 2 $red\n"
                           "w32.bitblt $dc 5 5 4 2 $mdc 0 0 SRCAND\n"
                           "w32.bitblt $dc 5 5 4 2 $pdc 0 0 SRCPAINT\n"
                           "w32.save_client $w \"m.png\"\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  fs::path png = dir / "m.png";
  EXPECT_EQ(rgb(png, 5, 5), (RGB3{255, 0, 0})) << "mask 0, picture red";
  EXPECT_EQ(rgb(png, 6, 6), (RGB3{255, 0, 0}));
  // Window x 7 is mask x 2: 0x80 AND 0xFF stays 0x80, and OR with black leaves 0x80, which is 128.
  EXPECT_EQ(rgb(png, 7, 5), (RGB3{128, 128, 128})) << "mask 1, picture black: backdrop";
  EXPECT_EQ(rgb(png, 8, 6), (RGB3{255, 0, 0})) << "mask 0 again";
  // One pixel to the left of the blit, to show that it starts at x 5.
  EXPECT_EQ(rgb(png, 4, 5), (RGB3{128, 128, 128}));
}

TEST_F(RasterRules, AnimatedPaletteEntryChangesWhatIsShownWithoutARedraw) {
  // The depth is set before the window exists, and the palette is selected and realized before
  // anything is painted. Palette entries are four numbers: red, green, blue and flags. A colour of
  // the form 0x0100nnnn names palette entry nnnn and not an RGB value, so the two brushes paint
  // with entries 0 and 1.
  RunResult r = run_script(dir,
                           "w32.depth 8\n"
                           "w32.class \"Plain\"\n"
                           "w32.window \"Plain\" \"T\" WS_POPUP 0 0 20 10 => $w\n"
                           "w32.getdc $w => $dc\n"
                           "w32.palette [10, 200, 30, PC_RESERVED, 40, 50, 60, 0] => $pal\n"
                           "w32.selectpalette $dc $pal\n"
                           "w32.realize $dc\n"
                           "w32.brush 0x01000000 => $slot0\n"
                           "w32.fillrect $dc 0 0 10 10 $slot0\n"
                           "w32.brush 0x01000001 => $slot1\n"
                           "w32.fillrect $dc 10 0 20 10 $slot1\n"
                           "w32.save_client $w \"before.png\"\n"
                           "w32.animate $pal 0 [250, 20, 90, PC_RESERVED, 1, 2, 3, 0]\n"
                           "w32.save_client $w \"after.png\"\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(rgb(dir / "before.png", 3, 3), (RGB3{10, 200, 30}));
  // Nothing is drawn between the two saves, so the new colour can only come from looking the
  // stored index up in the changed palette.
  EXPECT_EQ(rgb(dir / "after.png", 3, 3), (RGB3{250, 20, 90}));
  // An entry that is not reserved does not animate.
  EXPECT_EQ(rgb(dir / "after.png", 15, 3), (RGB3{40, 50, 60}));
}

TEST_F(RasterRules, FrameSnapshotShowsTheChildrenOverTheClientArea) {
  // The style 0x50000000 is WS_CHILD with WS_VISIBLE. The child covers x 10 to 39 and y 20 to 29
  // of the parent's client area, and its corner pixel is set to red to mark its origin.
  RunResult r = run_script(dir,
                           "w32.class \"Plain\" 0xFFFFFF\n"
                           "w32.class \"Kid\" 0x00FF00\n"
                           "w32.window \"Plain\" \"T\" WS_OVERLAPPEDWINDOW 0 0 120 90 => $w\n"
                           "w32.window \"Kid\" \"\" 0x50000000 10 20 30 10 $w 5 => $kid\n"
                           "w32.getdc $kid => $dc\n"
                           "w32.setpixel $dc 0 0 0x0000FF\n"
                           "w32.save_frame $w \"f.png\"\n"
                           "w32.save_client $kid \"k.png\"\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The client area starts inside the 4-pixel frame, below the 19-pixel caption.
  fs::path png = dir / "f.png";
  // In the frame picture the child's corner is at 4 + 10 = 14 across and 4 + 19 + 20 = 43 down.
  EXPECT_EQ(rgb(png, 4 + 10, 4 + 19 + 20), (RGB3{255, 0, 0}));
  EXPECT_EQ(rgb(png, 4 + 11, 4 + 19 + 21), (RGB3{0, 255, 0}));
  // x 45 is to the right of the child's last column, 39, so the parent's white background shows.
  EXPECT_EQ(rgb(png, 4 + 45, 4 + 19 + 21), (RGB3{255, 255, 255}));
  EXPECT_EQ(rgb(dir / "k.png", 0, 0), (RGB3{255, 0, 0}));
}

TEST(Snapshots, AFailedSaveLeavesNoFileAndFailsTheRun) {
  TempDir dir("w32");
  RunResult r = run_script(dir,
                           "w32.class \"Plain\"\n"
                           "w32.window \"Plain\" \"T\" WS_POPUP 0 0 20 10 => $w\n"
                           "w32.save_client $w \"missing/dir/x.png\"\n");
  // A failed save ends with 2, unlike the 1 of a refused report or an empty queue, so callers can
  // tell them apart.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("cannot"), std::string::npos) << r.err;
  // The directory is checked and not just the file: the save must not create missing parent
  // directories either.
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

}  // namespace
