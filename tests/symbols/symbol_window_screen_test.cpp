// Symbol windows drawn on the in-memory window system: the cells of a list
// window saved as PNG and read back by netpbm.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <string>
#include <vector>

#include "display/canvas/canvas_records.h"
#include "display/bridge/display_calls.h"
#include "display/canvas/input_loop.h"
#include "display/canvas/canvas_lines.h"
#include "display/canvas/palette.h"
#include "display/driver/window_entries.h"
#include "graphics/devices.h"
#include "graphics/file_units.h"
#include "graphics/igl.h"
#include "graphics/stroke_store.h"
#include "mapcomp/canvases.h"
#include "mapcomp/slot_setup.h"
#include "mapslots/records.h"
#include "support/pnm.h"
#include "support/symbol_sets.h"
#include "support/test_support.h"
#include "symbols/line_symbols.h"
#include "symbols/shade.h"
#include "symbols/symbol_window_draw.h"
#include "symbols/symbol_windows.h"
#include "win32/win32_testing.h"

using namespace testsupport;

namespace {

class SymbolWindowScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // A light canvas, on which pen 1 (labels and "None") is black.
    setenv("CANVASCOLOR", "white", 1);
    win32_reset();
    display::display_calls() = display::default_display_calls();
    UIOINI();
    igl_install_drivers();
    INIFNT();
    PGEINI();
    MAPINI();
    CSHINI();
    clncmn() = clncmn_t{};
    cmkcmn() = cmkcmn_t{};
    display::set_up_palette(
        CreateWindowEx(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
    int type = 9999;
    NEWDEV(type, 1);
    ASSERT_EQ(IERRNM(1), 0);
    HWND w = nullptr;
    display::canvas_window_of(0, &w);
    ASSERT_NE(w, nullptr);
    RECT c{};
    GetClientRect(w, &c);
    IGLRESIZE(c.right - c.left, c.bottom - c.top, kDefaultWindow);
  }
  void TearDown() override {
    SYMINI();
    int one = 1;
    display::VKWINCLOSE(&one);
    display::display_calls() = display::default_display_calls();
    win32_reset();
    unsetenv("CANVASCOLOR");
  }
  // A page-unit canvas window of its own for a symbol window.
  static int canvas_window() {
    display::window_placement p{0, 0, 0, -1, 0, 0, 0};
    display::window_size s{1, 200, 300};
    int unused = 0, type = 2, units = 1, canvas = -1, status = -1;
    display::CREATECANVAS("Symbols", &unused, &p, &s, &type, &units, nullptr, &canvas, &status);
    EXPECT_EQ(status, 0);
    return canvas;
  }
  // A list window of symbols of a kind (lines unless said) on a canvas window of its own, drawn;
  // its canvas number, or -1.
  static int open_list(const std::string& list, int numbers, int kind = 1) {
    const int canvas = canvas_window();
    int status = 9;
    SYMOPN(kind, list.data(), static_cast<int>(list.size()), 1, numbers, canvas, status);
    if (status != 0) return -1;
    SYMDRW(canvas);
    return canvas;
  }
};

// The client area of a canvas window saved as PNG and read by netpbm.
bool saved_surface(int canvas, PnmImage& image) {
  display::flush_line_buffer();
  HWND w = nullptr;
  display::canvas_window_of(canvas, &w);
  TempDir dir("symwin");
  if (!w || !win32_save_client(w, (dir.path() / "cells.png").string())) return false;
  RunResult r = run({"/bin/sh", "-c", "pngtopnm cells.png"}, dir.path());
  return r.exit_code == 0 && pnm_read(r.out, image);
}

// The page height of a pixel row of a canvas window.
double page_y(int canvas, int row) {
  HWND w = nullptr;
  display::canvas_window_of(canvas, &w);
  double x = 0, y = 0;
  display::pixels_to_world(w, 0, static_cast<std::int16_t>(row), &x, &y);
  return y;
}

// The colours of the inked rows, top first, each once for a run of rows
// of one colour; the background is the colour of the top right corner.
std::vector<std::string> ink_runs(const PnmImage& image) {
  std::vector<std::string> runs;
  const int corner = image.width - 1;
  const int back[3] = {image.at(corner, 0, 0), image.at(corner, 0, 1), image.at(corner, 0, 2)};
  std::string last;
  for (int y = 0; y < image.height; ++y) {
    std::string colour;
    for (int x = 0; x < image.width && colour.empty(); ++x) {
      const int r = image.at(x, y, 0), g = image.at(x, y, 1), b = image.at(x, y, 2);
      if (r == back[0] && g == back[1] && b == back[2]) continue;
      colour = std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b);
    }
    if (!colour.empty() && colour != last) runs.push_back(colour);
    if (!colour.empty()) last = colour;
  }
  return runs;
}

TEST_F(SymbolWindowScreen, ListCellsShowBottomToTopFromTheHighestNumber) {
  if (!have_tool("pngtopnm")) GTEST_SKIP() << "netpbm is not installed";
  ASSERT_EQ(load_symbol_set("line 1 1 line_type=1 width=0.05 colour=rgb:255,0,0\n"
                            "line 2 1 line_type=1 width=0.05 colour=rgb:0,255,0\n"
                            "line 3 1 line_type=1 width=0.05 colour=rgb:0,0,255\n"
                            "line 7 1 line_type=1 width=0.05 colour=rgb:255,0,255\n"),
            "");
  const int canvas = open_list("1-3,7", 0);
  ASSERT_GE(canvas, 0);
  const int slot = 0;
  for (int n : {1, 2, 3, 7}) EXPECT_EQ(symcmn().drawn[slot][n], 1) << n;
  // A partial redraw draws the cells near its heights that are not drawn.
  symcmn().drawn[slot][7] = 0;
  symcmn().drawn[slot][1] = 0;
  SYMRDW(0.0, 0.3, canvas);
  EXPECT_EQ(symcmn().drawn[slot][7], 1);
  EXPECT_EQ(symcmn().drawn[slot][1], 0) << "far above the heights asked";
  SYMRDW(0.0, symcmn().height[slot], canvas);
  PnmImage image;
  ASSERT_TRUE(saved_surface(canvas, image));
  EXPECT_EQ(ink_runs(image), (std::vector<std::string>{"255,0,0", "0,255,0", "0,0,255", "255,0,255"}))
      << "1, 2, 3 from the top, 7 at the bottom";
}

TEST_F(SymbolWindowScreen, NoneRowOnTopIsPickedFromItsPixels) {
  if (!have_tool("pngtopnm")) GTEST_SKIP() << "netpbm is not installed";
  // Text symbol 1001 is the style of the labels and of "None".
  ASSERT_EQ(load_symbol_set("text 1001 1 font=0 size=0.1,0.08\n"
                            "line 5 1 line_type=1 width=0.05 colour=rgb:0,0,255\n"
                            "line 6 1 line_type=1 width=0.05 colour=rgb:0,255,0\n"),
            "");
  const int canvas = open_list("0,5", 1);
  ASSERT_GE(canvas, 0);
  int status = 9;
  PnmImage image;
  ASSERT_TRUE(saved_surface(canvas, image));
  // The labels in black ("None" on top), the line of 5 between them.
  EXPECT_EQ(ink_runs(image), (std::vector<std::string>{"0,0,0", "0,0,255", "0,0,0"}));
  // The "None" row keeps the top 0.25 of the 0.64 high window free of cells.
  int first = 0;
  while (first < image.height && image.at(image.width / 2, first, 1) == 255) ++first;
  EXPECT_GT(first, image.height * 0.25 / 0.64);
  EXPECT_LT(first, image.height);
  int symbol = -2;
  SYMPIK(canvas, 0.0, page_y(canvas, 2), symbol);
  EXPECT_EQ(symbol, 0) << "a pick in the top row";
  SYMPIK(canvas, 0.0, page_y(canvas, first + 2), symbol);
  EXPECT_EQ(symbol, 5) << "a pick on the line of 5";
  // A change to a list of the same symbols draws nothing; another list
  // redraws at once.
  symcmn().drawn[0][5] = 0;
  const std::string same = "5,0";
  SYMCHS(1, same.data(), static_cast<int>(same.size()), 1, 1, canvas, status);
  EXPECT_EQ(symcmn().drawn[0][5], 0);
  const std::string other = "6";
  SYMCHS(1, other.data(), static_cast<int>(other.size()), 1, 1, canvas, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(symcmn().drawn[0][6], 1);
  ASSERT_TRUE(saved_surface(canvas, image));
  const std::vector<std::string> runs = ink_runs(image);
  EXPECT_NE(std::find(runs.begin(), runs.end(), "0,255,0"), runs.end());
}

TEST_F(SymbolWindowScreen, MarkerAndShadeCellsInkTheirSamples) {
  if (!have_tool("pngtopnm")) GTEST_SKIP() << "netpbm is not installed";
  ASSERT_EQ(load_symbol_set("marker 2 1 font=0 character=3 size_x=0.2 size_y=0.2 displacement=0,0 "
                            "colour=rgb:0,0,255\n"
                            "shade 4 1 type=8 colour=rgb:255,0,0\n"),
            "");
  struct Case {
    int kind;
    const char* list;
    const char* colour;
  } const cases[] = {{2, "2", "0,0,255"}, {3, "4", "255,0,0"}};
  for (const Case& c : cases) {
    const int canvas = open_list(c.list, 0, c.kind);
    ASSERT_GE(canvas, 0) << c.kind;
    PnmImage image;
    ASSERT_TRUE(saved_surface(canvas, image));
    EXPECT_EQ(ink_runs(image), (std::vector<std::string>{c.colour})) << c.kind;
    int st = 0;
    SYMCLS(canvas, st);
  }
}

}  // namespace
