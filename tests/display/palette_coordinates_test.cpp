// The screen palette and depth on the in-memory display, the canvas
// coordinate conversions and the wrappers of the map routines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "display/canvas/color_services.h"
#include "display/canvas/coordinates.h"
#include "display/bridge/display_calls.h"
#include "display/canvas/driver_state.h"
#include "display/bridge/display_map_wrappers.h"
#include "display/canvas/palette.h"
#include "drawing/color_table.h"
#include "win32/win32_testing.h"

using namespace display;

namespace {

// Creates a top-level popup with no border style, so a test can read its width and height as the
// canvas size. The class uses DefWindowProc, which leaves the drawing to the test.
HWND make_window(int width, int height) {
  WNDCLASS wc{};
  wc.lpszClassName = "PaletteTest";
  wc.lpfnWndProc = DefWindowProc;
  RegisterClass(&wc);
  return CreateWindow("PaletteTest", "", WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr,
                      nullptr);
}

// Tests choose their depth through at(); until then window is null. TearDown frees the palette
// before it resets the display, then goes back to 24 bits and no colour device, because these
// settings are global and would carry over into the next test.
class Depth : public testing::Test {
 protected:
  void TearDown() override {
    free_palette();
    win32_set_depth(24);
    win32_reset();
    set_color_device(-1);
  }
  // The depth is set before the reset and the window, so that the palette is set up for a display
  // of that depth. A failed ASSERT leaves only this helper, not the test that called it.
  void at(int bits) {
    win32_set_depth(bits);
    win32_reset();
    window = make_window(64, 32);
    ASSERT_EQ(set_up_palette(window), 1);
  }
  HWND window = nullptr;
};

TEST_F(Depth, NormalisedDepths) {
  // Depths are rounded to three kinds: 16 bits counts as 24 and 2 bits as 4. Of the five, only the
  // 8-bit display gets a palette.
  struct Case {
    int bits, depth, no_palette;
  } cases[] = {{24, 24, 1}, {16, 24, 1}, {8, 8, 0}, {4, 4, 1}, {2, 4, 1}};
  for (const Case& c : cases) {
    at(c.bits);
    EXPECT_EQ(get_display_depth(), c.depth) << c.bits;
    EXPECT_EQ(no_palette(), c.no_palette) << c.bits;
    EXPECT_EQ(get_color_device(), kScreenColorDevice);
    std::int32_t v[2] = {0, 255};
    index_pixels(2, v);
    if (c.no_palette) {
      EXPECT_EQ(v[1], 255) << "values stay without a palette";
    }
    // Frees the palette on each turn, so that the next depth does not start with the one made
    // here.
    free_palette();
  }
}

TEST_F(Depth, PaletteOfThe8BitDisplay) {
  at(8);
  HPALETTE pal = screen_palette();
  ASSERT_NE(pal, nullptr);
  PALETTEENTRY e[256];
  ASSERT_EQ(GetPaletteEntries(pal, 0, 256, e), 256u);
  // The 256 slots are split into 0 to 7 fixed, 8 to 31 animatable, 32 to 39 grays and 40 to 255
  // the colour cube: 40 + 6 * 6 * 6 = 256. The flag checks below probe both sides of each edge of
  // the animatable range.
  const color_table_rec& t = color_table();
  // A dark canvas: slot 0 black, slot 1 white.
  EXPECT_EQ(e[0].peRed, 0);
  EXPECT_EQ(e[1].peRed, 255);
  for (int i : {0, 7, 32, 39, 40, 255}) EXPECT_EQ(e[i].peFlags, 0) << i;
  for (int i : {8, 31}) EXPECT_EQ(e[i].peFlags, PC_RESERVED) << i;
  EXPECT_EQ(t.gray_start, 32);
  EXPECT_EQ(t.cube_start, 40);
  EXPECT_EQ(t.cube_side, 6);
  for (int i : {35, 100, 255}) {
    EXPECT_EQ(e[i].peRed, t.red[i]) << i;
    EXPECT_EQ(e[i].peBlue, t.blue[i]) << i;
  }
  // Only indices 1 to 255 can be drawn in: 0 and 256 become -1, while 255 becomes a PALETTEINDEX
  // value, 01 in the high byte and the slot in the low one.
  std::int32_t v[3] = {0, 256, 255};
  index_pixels(3, v);
  EXPECT_EQ(v[0], -1);
  EXPECT_EQ(v[1], -1);
  EXPECT_EQ(v[2], 0x010000FF);
  std::int32_t direct, gray, cube, free_slots;
  EXPECT_EQ(get_color_model(&direct, &gray, &cube, &free_slots), 1);
  EXPECT_EQ(direct, 0);
  EXPECT_EQ(cube, 216);
}

TEST_F(Depth, AnimatableEntryChangesTheShownColourAtOnce) {
  at(8);
  HDC dc = GetDC(window);
  HPALETTE old = nullptr;
  ASSERT_EQ(select_palette(dc, &old), 1);
  // The brush names slot 8 instead of a colour, so the pixels filled here must turn to 10, 20, 30
  // when the slot changes, with no second fill. Slot 40 is refused because it lies outside the
  // animatable range 8 to 31.
  HBRUSH b = CreateSolidBrush(PALETTEINDEX(8));
  RECT r{0, 0, 8, 8};
  FillRect(dc, &r, b);
  EXPECT_EQ(set_palette_entry(8, 10, 20, 30), 1);
  EXPECT_EQ(win32_client_pixel(window, 3, 3), RGB(10, 20, 30));
  EXPECT_EQ(set_palette_entry(40, 1, 2, 3), 0) << "a cube slot";
  EXPECT_EQ(restore_palette(dc, old), 1);
  ReleaseDC(window, dc);
}

// The side is the largest s with s * s * s <= n: 255 gives 6, since 216 fits and 343 does not. The
// exact cubes 8, 343 and 8000 and their neighbours catch a root that is rounded the wrong way.
TEST(PaletteRules, CubeSide) {
  struct Case {
    int n, side;
  } cases[] = {{0, 0}, {7, 1}, {8, 2}, {255, 6}, {256, 6}, {343, 7}, {7999, 19}, {8000, 20}, {8001, 20}};
  for (const Case& c : cases) EXPECT_EQ(cube_side(c.n), c.side) << c.n;
}

TEST(PaletteRules, RubberShapeModeOnADarkCanvasWithABlackCrosshair) {
  set_dark_canvas(1);
  set_crosshair_color(0);
  HDC dc = CreateCompatibleDC(nullptr);
  int old = 0;
  EXPECT_EQ(set_xor_mode(dc, &old), 1);
  // With a black pen R2_NOTXORPEN inverts what lies under it, so the shape shows on a dark canvas
  // and drawing it twice removes it. Plain XOR with black would change nothing.
  EXPECT_EQ(GetROP2(dc), R2_NOTXORPEN);
  DeleteDC(dc);
}

class Coordinates : public testing::Test {
 protected:
  void SetUp() override {
    win32_reset();
    window = make_window(400, 300);
  }
  HWND window = nullptr;
  const float identity[6] = {1, 0, 0, 1, 0, 0};
};

TEST_F(Coordinates, PageToDeviceAndBack) {
  // One page unit is the shorter side over 100, here 300 / 100 = 3 pixels. Rows count down from
  // the top while page y goes up, so y = 10 lands on row 300 - 30 = 270.
  PixelScale s = canvas_scale(window);
  EXPECT_FLOAT_EQ(s.f, 3.0f);
  EXPECT_EQ(s.height, 300);
  DevicePoint p = page_to_device(window, 10, 10, identity);
  EXPECT_EQ(p.column, 30);
  EXPECT_EQ(p.row, 270);
  // A kernel that doubles x and shifts y by 5 (stored K11, K21, K12, K22, K13, K23).
  const float k[6] = {2, 0, 0, 1, 0, 5}, ki[6] = {0.5f, 0, 0, 1, 0, 0};
  // x goes 7.3 * 2 * 3 = 43.8 and must become a whole pixel, so the way back can be off by up to
  // one pixel, a third of a page unit. The inverse ki carries no shift; device_to_page also gets k
  // and takes the 5 off with it.
  DevicePoint q = page_to_device(window, 7.3f, 12.1f, k);
  PagePoint back = device_to_page(window, q.column, q.row, k, ki);
  EXPECT_NEAR(back.x, 7.3f, 1.0f / 3);
  EXPECT_NEAR(back.y, 12.1f, 1.0f / 3);
  // 10 units are 30 pixels, times 1.5, the mean of the kernel's scales 2 and 1.
  EXPECT_EQ(page_length_to_pixels(window, 10, k), 45);
  // Unlike the kernel, the map matrix is stored by rows: x' = 2x + 1, y' = 2y + 1. A length uses
  // only the scale, 4 * 2 * 3 = 24, and keeps its sign. The second argument of world_to_device
  // switches the matrix on: (2 * 2 + 1) * 3 = 15 with it, 2 * 3 = 6 without.
  const double m[6] = {2, 0, 1, 0, 2, 1};
  EXPECT_LT(length_to_pixels(window, 1, -4, m, identity), 0);
  EXPECT_EQ(length_to_pixels(window, 1, 4, m, identity), 24);
  EXPECT_EQ(world_to_device(window, 1, 2, 2, m, identity).column, 15);
  EXPECT_EQ(world_to_device(window, 0, 2, 2, m, identity).column, 6);
}

TEST_F(Coordinates, TallWindowsAndZeroSides) {
  HWND tall = make_window(200, 500);
  EXPECT_FLOAT_EQ(canvas_scale(tall).f, 2.0f);
  EXPECT_FLOAT_EQ(canvas_min_side(tall), 200.0f);
  // A height of 0 gives a scale of 0, which cannot be divided by. device_to_page answers the
  // origin, and device_to_map must stay finite too.
  HWND flat = make_window(300, 0);
  PagePoint p = device_to_page(flat, 10, 10, identity, identity);
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(p.y, 0.0f);
  const double mi[6] = {1, 0, 0, 0, 1, 0};
  MapPoint q = device_to_map(flat, 10, 10, identity, identity, mi);
  EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
}

// Recording fakes of the routines.
struct Record {
  std::string text;
  // The -1 in both lengths stands for "no fake has been called yet", which no real length can be.
  int text_length = -1;
  int name_length = -1;
} rec;

TEST(MapWrappers, PassValuesAsTheRoutinesTakeThem) {
  // display_calls() hands out the one shared table by reference, so this copy is what puts the
  // real routines back at the end. EXPECT does not leave the test on a failure, so the last line
  // is still reached.
  DisplayCalls saved = display_calls();
  DisplayCalls& c = display_calls();
  // The fakes capture nothing and leave what they were given in rec. The text is copied by its
  // length, since the routine is not promised a terminator.
  c.CANINF = [](const int&, const char* t, int n) {
    rec.text.assign(t, static_cast<size_t>(n));
    rec.text_length = n;
  };
  c.CANSP2 = [](const char*, int text_length, const int& name_length, void*, void*, const double&,
                const double&, const double&, const double&, const int&, void*, int* status) {
    rec.text_length = text_length;
    rec.name_length = name_length;
    *status = 77;
  };
  // The two trailing blanks must be counted and passed on: the length is 8, not 6.
  caninfC(9999, "Extent  ");
  EXPECT_EQ(rec.text, "Extent  ");
  EXPECT_EQ(rec.text_length, 8);
  int status = 0;
  // The one length 6 has to arrive twice, once by value for the text and once by reference as the
  // name length, and the 77 must come back through the status pointer.
  cansp2C("Canvas", 6, nullptr, nullptr, 0, 0, 1, 1, 1, nullptr, &status);
  EXPECT_EQ(rec.text_length, 6);
  EXPECT_EQ(rec.name_length, 6);
  EXPECT_EQ(status, 77);
  display_calls() = saved;
}

}  // namespace
