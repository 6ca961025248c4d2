// The window entries of the driver interface in whole runs of
// display_script: opening the window system, canvases and their queries,
// picks and brush strokes from scripted input, and the Pan/Zoom menu
// handing its points to the map routines.
#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace testsupport;

namespace {

// Writes the script to s.txt in the temporary directory and runs display_script there, handing
// back its exit code and both output streams. The environment is taken by value, so adding
// CANVASCOLOR does not touch the caller's list. The pixel checks below rely on that white
// background.
RunResult run_script(const TempDir& dir, const std::string& script,
                     std::vector<std::string> env = {}) {
  write_file(dir / "s.txt", script);
  env.push_back("CANVASCOLOR=white");
  return run({bin("display_script").string(), "s.txt"}, dir.path(), env);
}

// Searches for every entry, followed by a newline, anywhere in the output. Neither order nor
// repetition is checked, and a match may begin in the middle of a line. Where adjacent lines
// matter, one entry holds them all with newlines between, as the tile pattern entries do.
void expect_lines(const std::string& out, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) EXPECT_NE(out.find(l + "\n"), std::string::npos) << l << "\n" << out;
}

// In these scripts a "?" stands for an output argument, and the driver prints the outputs after
// the entry's name. Number 9999 addresses the default canvas, while canvases made later are
// addressed by the number CREATECANVAS returned.
TEST(WindowEntries, OpenCanvasesAndAskAboutThem) {
  TempDir dir("win");
  RunResult r = run_script(dir,
                           "VKWININIT 0 ?\n"
                           "GEVTHN ?\n"
                           "VKWININIT 1 ?\n"
                           "VKWININIT 1 ?\n"
                           "GEVTHN ?\n"
                           "GETWINLABEL 9999 ?\n"
                           "GETWINSIZE 9999 ? ?\n"
                           "GETFRAME4LABEL \"display_script\" 0 ?\n"
                           "GETFRAME4LABEL \"display\" 0 ?\n"
                           "CREATECANVAS \"\" 0 {-1, 0, 0, -1, 0, 0, 0} {1, 800, 600} 1 1 0 ? ?\n"
                           "GETWINLABEL 1 ?\n"
                           "GETWINSIZE 1 ? ?\n"
                           "CREATECANVAS \"Roads\" 0 {15, 0, 0, -1, 15, 0, 0} {0, 0, 100} 2 2 0 ? ?\n"
                           "GETWINPOS 2 ? ?\n"
                           "CREATECANVAS \"Hidden\" 0 {0, 5, 5, -1, 0, 0, 0} {1, 100, 100} 9 1 0 ? ?\n"
                           "GETWINLABEL 3 ?\n"
                           "GETXWINID 77 ?\n"
                           "DESTROYCANVAS 9999 ?\n"
                           "DESTROYCANVAS 0 ?\n"
                           "DESTROYCANVAS 3 ?\n"
                           "DESTROYCANVAS 3 ?\n"
                           "GETWINLABEL 9999 ?\n"
                           "VKWINCLOSE 1\n"
                           "GETWINLABEL 9999 ?\n");
  // The exit code is asserted, not merely expected: after a run that broke off, the searches below
  // would only add follow-on failures.
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  // The entries follow the script's order. 499 is 480 plus 19 for the bar. CREATECANVAS prints the
  // canvas number, the status and the size record, which it can rewrite: {0, 0, 100} comes back as
  // {0, 300, 300}. On the 1024 x 768 screen its centred corner is (1024 - 300) / 2 = 362 and (768
  // - 300) / 2 = 234.
  expect_lines(r.out, {
      "VKWININIT: 0", "GEVTHN: -7",  // size code 0 opens nothing
      "GEVTHN: 0",                   // the default canvas by its plain number
      "GETWINLABEL: \"display_script\"",
      "GETWINSIZE: 640 499",         // 640 x 480 and a menu bar
      "GETFRAME4LABEL: 9999", "GETFRAME4LABEL: -1",
      "CREATECANVAS: 1 0 {1, 800, 600}", "GETWINLABEL: \"View 1\"", "GETWINSIZE: 800 600",
      // A size of zero width becomes 300 x 300 without a menu bar, centred.
      "CREATECANVAS: 2 0 {0, 300, 300}", "GETWINPOS: 362 234",
      "CREATECANVAS: 3 0 {1, 100, 100}", "GETWINLABEL: \"\"",
      "GETXWINID: \"untouched\"",
      "DESTROYCANVAS: -1", "DESTROYCANVAS: -1", "DESTROYCANVAS: 0", "DESTROYCANVAS: -2",
      "GETWINLABEL: \"\"",           // closed: the output is left as it was
  });
  EXPECT_EQ(r.out.find("VKWININIT: 0\nGEVTHN: 0\nVKWININIT: 0\nGEVTHN: 0"), std::string::npos);
}

// Covers the two ways of reading the pointer: single picks, which report a code, a position and a
// canvas, and brush strokes, which collect points until an event ends them or the caller's buffer
// is full.
TEST(WindowEntries, PicksAndBrushStrokesFromScriptedInput) {
  TempDir dir("win");
  // Input is queued ahead of the entry that waits for it, so every GETPICKLOCATION and DOBRUSH
  // stands after its own clicks and keys. The first argument of DOBRUSH is the number of points it
  // may store: 10 for the first stroke, 2 for the second, which is offered three.
  RunResult r = run_script(dir,
                           "VKWININIT 1 ?\n"
                           "display.unit_transforms\n"
                           "display.drawing_window 9999 => $d\n"
                           "w32.click $d 100 40 1 0x000C\n"  // right button, Shift and Ctrl
                           "GETPICKLOCATION ? ? ? ?\n"
                           "w32.key $d 0x30\n"
                           "w32.key $d 0x41\n"
                           "w32.key $d 0x35\n"
                           "GETPICKLOCATION ? ? ? ?\n"
                           "SETBRUSH\n"
                           "w32.mouse $d WM_LBUTTONDOWN 10 10 MK_LBUTTON\n"
                           "w32.click $d 40 40 2 MK_SHIFT\n"
                           "DOBRUSH 10 ? ? ? ?\n"
                           "w32.pixel $d 10 10\n"
                           "SETBRUSH\n"
                           "w32.mouse $d WM_LBUTTONDOWN 10 20 MK_LBUTTON\n"
                           "w32.mouse $d WM_MOUSEMOVE 30 20 MK_LBUTTON\n"
                           "w32.mouse $d WM_MOUSEMOVE 30 40 MK_LBUTTON\n"
                           "w32.mouse $d WM_LBUTTONUP 30 40 0\n"
                           "DOBRUSH 2 ? ? ? ?\n"
                           "display.save_canvas $d \"brush.png\" \"back.png\"\n");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  // Picks come in pixels here: 437 - 40 = 397. Brush points are still divided by 4.37 pixels a
  // unit: x 10 gives 2.2883 and y 10 gives (437 - 10) / 4.37 = 97.7117. The Shift click at (40,
  // 40) ends the first stroke with code 5 and is not stored as a point.
  expect_lines(r.out, {
      "GETPICKLOCATION: 9 100 397 9999",  // Control wins; y counted up from the bottom
      "GETPICKLOCATION: 5 100 397 9999",  // "0" and "A" are ignored; the key at the pointer
      "DOBRUSH: 1 [2.288329601] [97.71166992] 5",
      "w32.pixel: 16777215",               // the first point draws nothing
      // A full buffer ends the stroke with code 0 after two points.
      "DOBRUSH: 2 [2.288329601, 6.864988804] [95.42333984, 95.42333984] 0",
  });
  // The skip comes after the text checks, so those still count on a machine without the tool; only
  // the pixel checks below are left out.
  if (!have_tool("gdallocationinfo")) GTEST_SKIP() << "gdallocationinfo (gdal-bin) is not installed";
  // save_canvas wrote two images, and both must show the stroke alike.
  for (const char* file : {"brush.png", "back.png"}) {
    // With -valonly the tool prints one band value per line, so a pixel reads as three numbers,
    // each ended by a newline. Its coordinates count from the top left, like the mouse positions
    // in the script.
    auto pixel = [&](int x, int y) {
      return run({tool_path("gdallocationinfo"), "-valonly", (dir / file).string(),
                  std::to_string(x), std::to_string(y)},
                 dir.path())
          .out;
    };
    // (20, 20) lies halfway between the stored points (10, 20) and (30, 20), so it must be black.
    // (30, 30) would lie on the segment to (30, 40), which did not fit in the buffer of two
    // points.
    EXPECT_EQ(pixel(20, 20), "0\n0\n0\n") << file << ": the segment between the two points";
    EXPECT_EQ(pixel(30, 30), "255\n255\n255\n") << file << ": the third point was refused";
  }
}

// Drives the menu by command number and lets record_map_calls print what the map routines would
// receive. Some commands act at once, some wait for one click and some for two. A single
// GETPICKLOCATION at the end works through all of the queued input.
TEST(WindowEntries, PanZoomMenuHandsItsPointsToTheMapRoutines) {
  TempDir dir("win");
  // Commands 1005, 1006, 1008 and 1009 need no click. 1003, 1004, 1010 and 1002 take one, 1007 and
  // 1001 take two corners. The Control click after the first 1002 cancels it, so it leaves no line
  // in the output. Key 0x56 with Control starts a command from the keyboard that takes the click
  // at (50, 50).
  RunResult r = run_script(dir,
                           "VKWININIT 1 ?\n"
                           "display.unit_transforms\n"
                           "display.record_map_calls\n"
                           "display.canvas_frame 9999 => $f\n"
                           "display.drawing_window 9999 => $d\n"
                           "w32.menu $f 1003\n"
                           "w32.click $d 100 34\n"
                           "w32.menu $f 1004\n"
                           "w32.click $d 100 34\n"
                           "w32.menu $f 1005\n"
                           "w32.menu $f 1006\n"
                           "w32.menu $f 1008\n"
                           "w32.menu $f 1009\n"
                           "w32.menu $f 1010\n"
                           "w32.click $d 200 134\n"
                           "w32.menu $f 1002\n"
                           "w32.click $d 10 10 1 MK_CONTROL\n"
                           "w32.menu $f 1002\n"
                           "w32.click $d 200 134\n"
                           "w32.menu $f 1007\n"
                           "w32.click $d 100 34\n"
                           "w32.click $d 300 234\n"
                           "w32.menu $f 1001\n"
                           "w32.click $d 100 34\n"
                           "w32.click $d 300 234\n"
                           "w32.key $d 0x56 MK_CONTROL\n"
                           "w32.click $d 50 50\n"
                           "w32.menu $f 1012\n"
                           "w32.click $d 1 1\n"
                           "GETPICKLOCATION ? ? ? ?\n"
                           "GETWINLABEL 9999 ?\n"
                           "display.cursor_mode\n");
  // A failed run would make the long comparison below meaningless.
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  // Client 632 x 437 pixels: 4.37 pixels a unit.
  const std::string want =
      "  CANZM2 0 1 22.8833 92.2197 0 0\n"
      "  CANZM2 0 2 22.8833 92.2197 0 0\n"
      "  CANZM2 9999 4 0 0 0 0\n"
      "  CANZM2 9999 5 0 0 0 0\n"
      "  CANINF 9999 \"display_script\"\n"
      "  GTOBND 1\n"
      "  CANZM2 9999 3 1 2 30 40\n"
      "  CANS12 0 0 45.7666 69.3364\n"
      "  CANPN2 0 45.7666 69.3364\n"
      "  CANZM2 0 3 22.8833 92.2197 68.6499 46.4531\n"
      "  CANSP2 0 -99999 0 22.8833 92.2197 68.6499 46.4531 1 callback\n"
      "  CANZM2 0 1 11.4416 88.5584 0 0\n"
      "GETPICKLOCATION: 1 1 436 9999\n"
      "GETWINLABEL: \"display_script\"\n"  // Quit keeps the default window
      "display.cursor_mode: 0\n";
  // The whole block is searched as one string, so order matters here, and an extra call between
  // two expected ones fails the test.
  EXPECT_NE(r.out.find(want), std::string::npos) << r.out;
}

// A scripted run has no user who could still click. A wait on an empty queue must therefore stop
// the program with an error instead of hanging the test.
TEST(WindowEntries, AWaitWithoutInputEndsTheRun) {
  TempDir dir("win");
  RunResult r = run_script(dir, "VKWININIT 1 ?\nGETPICKLOCATION ? ? ? ?\n");
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("no more input"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// The attribute entries share one record, printed after each of them, so a setting made early
// shows up in every later line. The second half of the script draws with those attributes and
// checks the pixels, also while capturing is switched on.
TEST(DrawingEntries, ColoursAttributesTilesAndPrimitives) {
  TempDir dir("draw");
  // Colours starting with -1 carry their own ink amounts, where 32000 is full: 32000 in the first
  // place paints cyan, in the second magenta, and all zeros is white. DRAGMODE is set back to 0
  // and unit_transforms is run before the drawing, so the coordinates below are pixels.
  RunResult r = run_script(dir,
                           "VKWININIT 1 ?\n"
                           "SETLINECOLOR c[3, 0, 0, 0, 0, 0]\n"
                           "SETFILLCOLOR c[-1, 0, 0, 0, 0, 0]\n"
                           "SETFILLPAT -1\n"
                           "SETLINEWIDTH 0\n"
                           "SETVKLINECAP 7\n"
                           "SETVKLINEJOIN 7\n"
                           "SETVKLINECAP 2\n"
                           "SETVKLINEJOIN 2\n"
                           "DRAGMODE 2\n"
                           "GETDRAGMODE\n"
                           "display.fake_patterns\n"
                           "SETTILEPAT -5 300 300\n"
                           "SETTILEPAT -5 300 300\n"
                           "SETTILEPAT 10005 16 16\n"
                           "GRACONTEXTRESET\n"
                           "SETTILEPAT 10005 16 16\n"
                           "SETTILEPAT 7 0 0\n"
                           "DRAGMODE 0\n"
                           "display.drawing_window 9999 => $d\n"
                           "display.unit_transforms\n"
                           "SETLINECOLOR c[-1, 0, 32000, 0, 0, 0]\n"
                           "DRAWLINE 10 10 100 10\n"
                           "SETFILLCOLOR c[-1, 32000, 0, 0, 0, 0]\n"
                           "FILLPOLYGON [10, 20, 60, 20, 60, 60, 10, 60]\n"
                           "SETTILEFILLLCOLOR c[-1, 0, 0, 32000, 0, 0] c[-1, 0, 0, 0, 32000, 0]\n"
                           "TILEPOLYGON [100, 20, 160, 20, 160, 60, 100, 60]\n"
                           "display.set_capture_active 1\n"
                           "DRAWLINE 10 80 100 80\n"
                           "FILLPOLYGON [200, 20, 260, 20, 260, 60, 200, 60]\n"
                           "display.set_capture_active 1\n"
                           "TILEPOLYGON [300, 20, 360, 20, 360, 60, 300, 60]\n"
                           "display.save_canvas $d \"draw.png\" \"back.png\"\n");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  // 33619712 is 0x0200FF00, a high byte of 2 over pure green. Cap 2 turns 512 (flat) into 256
  // (square), and join 2 turns 8192 (miter) into 4096 (bevel); the join still reads 8192 after the
  // earlier value 7. A tile of 300 is fetched at 256, and a negative number sets the transparent
  // flag. After GRACONTEXTRESET the same tile is fetched again.
  expect_lines(r.out, {
      // Index 3 is green as a palette-relative value; the record reads the same.
      "SETLINECOLOR: 33619712 0 0 512 8192 c[3, 0, 0, 0, 0, 0]",
      "SETFILLCOLOR: 33619712 16777215 0 512 8192 c[-1, 0, 0, 0, 0, 0]",
      "SETFILLPAT: 33619712 16777215 0 512 8192",
      "SETLINEWIDTH: 33619712 16777215 1 512 8192",  // 0 draws as 1
      "SETVKLINECAP: 33619712 16777215 1 256 8192", "SETVKLINEJOIN: 33619712 16777215 1 256 4096",
      "GETDRAGMODE: 2",
      "  pattab_get 5 0 256 256\nSETTILEPAT: 0 1\nSETTILEPAT: 0 1",  // built once, transparent
      "  pattab_get 5 0 16 16\nSETTILEPAT: 0 0\nGRACONTEXTRESET:\n  pattab_get 5 0 16 16",
      // At its own size a pattern wider than the tile is asked for again.
      "  pattab_get 7 0 0 0\n  pattab_get 7 0 256 200\nSETTILEPAT: 0 0",
      // While capturing a line is not drawn; nothing takes the command here, so
      // capturing ends.
      "DRAWLINE: 0",
  });
  if (!have_tool("gdallocationinfo")) GTEST_SKIP() << "gdallocationinfo (gdal-bin) is not installed";
  // The window's picture and the second image must agree, so that a drawing entry reaching only
  // one of them is caught.
  for (const char* file : {"draw.png", "back.png"}) {
    auto pixel = [&](int x, int y) {
      RunResult p = run({tool_path("gdallocationinfo"), "-valonly", (dir / file).string(),
                         std::to_string(x), std::to_string(y)},
                        dir.path());
      // Newlines become blanks to keep the expected values readable. The last one becomes a blank
      // too, hence the trailing blank in "255 0 255 ".
      for (char& c : p.out)
        if (c == '\n') c = ' ';
      return p.out;
    };
    // The script's y of 10 is picture row 437 - 10 = 427.
    const int h = 437;  // client height: y counts up from it
    EXPECT_EQ(pixel(50, h - 10), "255 0 255 ") << file << ": the magenta line";
    EXPECT_EQ(pixel(30, h - 40), "0 255 255 ") << file << ": the cyan polygon";
    EXPECT_EQ(pixel(50, h - 80), "255 255 255 ") << file << ": the line drawn while capturing";
    EXPECT_EQ(pixel(230, h - 40), "0 255 255 ") << file << ": capturing ended: the polygon is drawn";
    // Two neighbouring rows inside the tile polygon must differ. An empty area or a solid fill
    // would give the same colour in both, so this proves a pattern without naming its colours.
    EXPECT_NE(pixel(330, h - 40), pixel(330, h - 41)) << file << ": a tile polygon is drawn anyway";
  }
}

}  // namespace

namespace {

// Walks through the order capturing needs: start, layer list, cover, feature, drawing, and then
// the ends in reverse. Calls made too early or once too often are included to show their error
// codes.
TEST(CaptureEntries, ALineDrawnWhileCapturingBecomesAFeature) {
  TempDir dir("cap");
  // The first cap_clist_init comes before cap_start and must fail; the same call succeeds
  // afterwards. The second cap_feat_end has no open feature left to close.
  RunResult r = run_script(dir,
                           "VKWININIT 1 ?\n"
                           "cap_clist_init \"roads\" 2 2 \"\" ? ?\n"
                           "cap_start 1 [0, 0, 100, 50]\n"
                           "cap_clist_init \"roads\" 2 2 \"\" ? ?\n"
                           "cap_cov_start \"roads\" \"\" ?\n"
                           "cap_feat_start 7 0 ?\n"
                           "SETLINECOLOR c[-1, 0, 32000, 0, 0, 0]\n"
                           "DRAWLINE 10 10 13 14\n"
                           "cap_feat_end ?\n"
                           "cap_feat_end ?\n"
                           "cap_cov_end\n"
                           "display.captured_feature 1 7\n"
                           "cap_cov_exists \"roads\" 2 \"\" ?\n"
                           "cap_clist_drop\n"
                           "cap_clist_init \"rivers\" 2 2 \"\" ? ?\n");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  // The line runs 3 across and 4 up, so its length is 5, the number after the bounds. In the list
  // a code stands before its values: 8 before the cap 512, 9 before the join 8192, 6 before the
  // coordinates 10, 10, 13, 14. The final 0 ends the list.
  expect_lines(r.out, {
      "cap_clist_init: -7 -1",  // not started
      "cap_start: 640 499",
      "cap_clist_init: 1 0",
      "DRAWLINE: 1",            // recorded, not drawn
      "cap_feat_end: 0", "cap_feat_end: -1",
      // The colour, then the attributes before the first primitive, the line, 0.
      "display.captured_feature: [10, 10, 14, 13] 5 "
      "[64, 1, 16711935, 1, 16711935, 4, 0, 8, 512, 9, 8192, 6, 10, 10, 13, 14, 0]",
      "cap_cov_exists: 0",
      "cap_clist_init: 1 0",    // the dropped id again
  });
}

}  // namespace

namespace {

// Captures a wide line and a filled polygon, replays them from memory, then writes, frees, reads
// and replays them again. Both replays must give identical images, so whatever is lost on the way
// through the file shows up as a difference.
TEST(CaptureEntries, AReplayAfterWritingAndReadingDrawsTheSamePixels) {
  TempDir dir("replay");
  // cap_free_all and CLEARVIEW both matter: without them the second image could come from features
  // still in memory or from pixels still on the canvas. cap_write is given "scene", and the file
  // is read back as "scene.gri".
  RunResult r = run_script(dir,
                           "VKWININIT 1 ?\n"
                           "display.unit_transforms\n"
                           "display.drawing_window 9999 => $d\n"
                           "cap_start 1 [0, 0, 145, 100]\n"
                           "cap_clist_init \"roads\" 2 2 \"\" ? ?\n"
                           "cap_cov_start \"roads\" \"\" ?\n"
                           // The capture's resize gives the kernel its own page
                           // transformation; draw in pixels again.
                           "display.unit_transforms\n"
                           "cap_feat_start 1 0 ?\n"
                           "SETLINECOLOR c[-1, 0, 32000, 0, 0, 0]\n"
                           "SETLINEWIDTH 3\n"
                           "DRAWLINES [10, 10, 80, 60]\n"
                           "cap_feat_end ?\n"
                           "cap_feat_start 2 0 ?\n"
                           "SETFILLCOLOR c[-1, 32000, 0, 0, 0, 0]\n"
                           "FILLPOLYGON [300, 50, 500, 50, 500, 250, 300, 250]\n"
                           "cap_feat_end ?\n"
                           "cap_cov_end\n"
                           "display.unit_transforms\n"
                           "display.save_canvas $d \"before.png\"\n"
                           "InitTraverseFeatures 1 [0, 0, 145, 100] 1\n"
                           "display.save_canvas $d \"first.png\"\n"
                           "cap_write \"scene\"\n"
                           "cap_free_all\n"
                           "CLEARVIEW\n"
                           "cap_read \"scene.gri\" ? ?\n"
                           "ListCoverEntries ?\n"
                           "InitTraverseFeatures 1 [0, 0, 145, 100] 1\n"
                           "display.save_canvas $d \"again.png\"\n");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  // The list entry gives the cover's number, name, kind and state, which shows that the file
  // restored more than the shapes.
  expect_lines(r.out, {"cap_read: 1 0", "ListCoverEntries: \"1 roads ARC ON,\""});
  EXPECT_NE(r.err.find("Writing 1 roads ARC"), std::string::npos) << r.err;
  // Compares the files byte by byte, which needs no image tool and therefore stands before the
  // skip.
  EXPECT_EQ(read_file(dir / "first.png"), read_file(dir / "again.png"));
  if (!have_tool("gdallocationinfo")) GTEST_SKIP() << "gdallocationinfo (gdal-bin) is not installed";
  auto pixel = [&](const char* file, int x, int y) {
    RunResult p = run({tool_path("gdallocationinfo"), "-valonly", (dir / file).string(),
                       std::to_string(x), std::to_string(y)},
                      dir.path());
    for (char& c : p.out)
      if (c == '\n') c = ' ';
    return p.out;
  };
  for (const char* file : {"first.png", "again.png"}) {
    // With the client height of 437, row 300 is y 137, inside the polygon's 50 to 250, and x 390
    // is inside 300 to 500. The pixel (10, 10) is y 427, clear of both shapes, and proves that the
    // replay did not flood the picture.
    EXPECT_EQ(pixel(file, 390, 300), "0 255 255 ") << file << ": the polygon";
    EXPECT_EQ(pixel(file, 10, 10), "255 255 255 ") << file;
  }
  // This image was saved after the capture but before the first replay, so any colour here would
  // mean that a captured shape was drawn as well.
  EXPECT_EQ(pixel("before.png", 390, 300), "255 255 255 ") << "nothing is drawn while capturing";
}

}  // namespace
