// Canvas records, the draw buffer, shapes, canvas operations and driver
// images on the in-memory window system.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/canvas/areas.h"
#include "display/canvas/canvas_records.h"
#include "display/canvas/canvas_ops.h"
#include "display/canvas/canvas_windows.h"
#include "display/canvas/driver_state.h"
#include "display/canvas/images.h"
#include "display/canvas/canvas_lines.h"
#include "display/canvas/palette.h"
#include "win32/win32_testing.h"

using namespace display;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);

// The redraw callback takes no user pointer, so it counts in a global; SetUp sets the count back
// to 0 before a test body runs.
int g_redraws = 0;
void count_redraw(const int&) { ++g_redraws; }

// Runs a test on a freshly reset window system. canvas() makes a window and selects its canvas,
// polyline() draws in pixels with y counted up from the bottom, and backing_pixel() reads the
// canvas's bitmap where win32_client_pixel() reads the window. Comparing the two shows how far a
// drawing has got. The window row is the height less y, so y 70 on an 80 pixel high canvas is row
// 10.
class Canvas : public ::testing::Test {
 protected:
  // These settings are not tied to one window, so they are put back here; otherwise the buffer
  // limits or XOR mode of one test would carry over to the next. The white class brush gives the
  // colour that undrawn pixels are compared with.
  void SetUp() override {
    win32_reset();
    WNDCLASS wc{};
    wc.lpszClassName = "CanvasTest";
    wc.lpfnWndProc = DefWindowProc;
    wc.hbrBackground = CreateSolidBrush(kWhite);
    RegisterClass(&wc);
    set_dynamic_pan(0);
    set_use_backing_store(1);
    set_use_draw_buffer(1);
    set_max_buf_points(12000);
    set_max_buf_arcs(1500);
    set_geometric_pen(0);
    set_dark_canvas(0);
    set_drag_mode(0);
    set_xor_drawing(0);
    set_tracking(0);
    set_brush_mode(0);
    g_redraws = 0;
  }
  // The batch and the line buffer are ended while the canvases still exist; the canvas objects go
  // next and the window system is reset last.
  void TearDown() override {
    end_batch();
    free_line_buffer();
    for (HWND w : windows_) destroy_canvas_object(w);
    win32_reset();
  }
  // A drawing window of w x h client pixels with canvas `number`, made current.
  HWND canvas(int number, int w = 100, int h = 80) {
    // A WS_POPUP window without a border style has no frame or caption, so its client area is the
    // full w x h and pixel positions need no correction.
    HWND win = CreateWindowEx(0, "CanvasTest", "Canvas", WS_POPUP | WS_VISIBLE, 0, 0, w, h,
                              nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(create_canvas_object(win, number, 0, 0), 1);
    windows_.push_back(win);
    // The setters below take no canvas number, so the canvas has to be current before they run.
    // Tests can then rely on red lines one pixel wide and green fills.
    select_canvas(number);
    set_line_color_all(kRed);
    set_fill_color_all(kGreen);
    set_line_width(1);
    return win;
  }
  // Reads one pixel of the bitmap behind the window through a temporary memory DC, without
  // touching the window's own pixels. With dynamic pan on, the caller must add the window's offset
  // in the bitmap.
  static COLORREF backing_pixel(HWND w, int x, int y) {
    HBITMAP b = nullptr;
    get_backing_bitmap(w, &b);
    HDC dc = GetDC(w);
    HDC m = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(m, b);
    COLORREF c = GetPixel(m, x, y);
    // The bitmap has to leave the memory DC before that is deleted: GDI allows a bitmap in one DC
    // at a time, and the canvas still has to draw into it.
    SelectObject(m, old);
    DeleteDC(m);
    ReleaseDC(w, dc);
    return c;
  }
  // Takes x, y pairs in one flat vector, hence half its size as the point count. A failed ASSERT
  // here leaves this helper but not the test that called it.
  static void polyline(std::vector<float> xy) {
    ASSERT_EQ(canvas_polyline(static_cast<int>(xy.size() / 2), xy.data(), 1), 1);
  }
  std::vector<HWND> windows_;
};

TEST_F(Canvas, LookupsAndPens) {
  HWND a = canvas(4);
  HWND b = canvas(4);
  HWND found = nullptr;
  EXPECT_EQ(canvas_window_of(4, &found), 1);
  EXPECT_EQ(found, b) << "the newest record of a number wins";
  // 4 + 65536 is 0x10004, whose low 16 bits are 4 again.
  EXPECT_EQ(canvas_window_of(4 + 65536, &found), 1) << "only the low 16 bits count";
  EXPECT_EQ(canvas_window_of(5, &found), 0);

  CanvasRecord* r = nullptr;
  // r points at the live record, so the checks below see what a setter changed without another
  // lookup.
  ASSERT_EQ(find_canvas_by_window(b, &r), 1);
  HPEN pen = r->pen;
  // canvas() has already set width 1, so this call asks for no change.
  EXPECT_EQ(set_line_width(1), 1);
  EXPECT_EQ(r->pen, pen) << "an equal width keeps the pen";
  EXPECT_EQ(set_line_width(3), 1);
  EXPECT_NE(r->pen, pen);
  pen = r->pen;
  // The setter reports success here although the pen stays as it was; a caller cannot tell from
  // the result whether the cap took effect.
  EXPECT_EQ(set_line_cap(PS_ENDCAP_ROUND), 1) << "geometric pens off";
  EXPECT_EQ(r->pen, pen);
  EXPECT_EQ(r->line_cap, 0);
  set_geometric_pen(1);
  EXPECT_EQ(set_line_cap(PS_ENDCAP_SQUARE), 1);
  EXPECT_NE(r->pen, pen);
  EXPECT_EQ(r->line_cap, PS_ENDCAP_SQUARE);
  (void)a;
}

TEST_F(Canvas, ResizeSkipsTinyAndMinimisedSizes) {
  HWND w = canvas(1);
  ASSERT_EQ(set_redraw_callback(1, count_redraw), 1);
  // Refusing the null callback leaves count_redraw in place, as the redraw counted further down
  // shows.
  EXPECT_EQ(set_redraw_callback(1, nullptr), 0);
  CanvasRecord* r = nullptr;
  ASSERT_EQ(find_canvas_by_window(w, &r), 1);
  HBITMAP before = r->backing;
  EXPECT_EQ(SendMessage(w, WM_SIZE, 0, MAKELPARAM(1, 1)), 0);
  EXPECT_EQ(g_redraws, 0);
  // A wParam of 1 is SIZE_MINIMIZED. The size passed equals the current one, so it is the
  // minimised state that is tested here and not a tiny size.
  SendMessage(w, WM_SIZE, 1, MAKELPARAM(100, 80));
  EXPECT_EQ(g_redraws, 0) << "minimising only erases the overlays";
  EXPECT_EQ(r->backing, before);
  MoveWindow(w, 0, 0, 60, 50, FALSE);  // sends WM_SIZE
  EXPECT_EQ(g_redraws, 1) << "the next normal resize is handled";
  EXPECT_EQ(r->units.height, 50);
  // The factor is the smaller side over 100: min(60, 50) / 100 = 0.5.
  EXPECT_FLOAT_EQ(r->units.factor, 0.5f);
  BITMAP info{};
  GetObject(r->backing, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 60);
  EXPECT_EQ(info.bmHeight, 50);
}

TEST_F(Canvas, DynamicPanDrawsAtTheOffsetAndPaintsFromIt) {
  set_dynamic_pan(1);
  HWND w = canvas(1, 40, 30);
  // The bitmap is three windows wide and high, 120 x 90 here, with the window showing its middle
  // tile. Window pixel (0, 0) is therefore bitmap pixel (40, 30).
  polyline({0, 30, 0, 30});  // window pixel (0, 0)
  flush_line_buffer();
  EXPECT_EQ(backing_pixel(w, 40, 30), kRed);
  EXPECT_EQ(backing_pixel(w, 0, 0), kWhite);
  EXPECT_EQ(win32_client_pixel(w, 0, 0), kRed) << "copied back to the window";
  // A paint of (10, 10, 20, 20) copies the bitmap's (50, 40, 60, 50).
  HDC dc = GetDC(w);
  PatBlt(dc, 0, 0, 40, 30, BLACKNESS);
  ReleaseDC(w, dc);
  // y 15 on a height of 30 is window row 15, which is (55, 45) in the bitmap.
  polyline({15, 15, 15, 15});
  flush_line_buffer();
  dc = GetDC(w);
  // Blackened again because the flush has just copied the red pixel to the window. Red found there
  // later can come from WM_PAINT alone.
  PatBlt(dc, 0, 0, 40, 30, BLACKNESS);
  ReleaseDC(w, dc);
  RECT area{10, 10, 20, 20};
  // Validating the whole window first drops any pending update region, so the paint covers just
  // the 10 x 10 area invalidated next.
  ValidateRect(w, nullptr);
  InvalidateRect(w, &area, FALSE);
  SendMessage(w, WM_PAINT, 0, 0);
  EXPECT_EQ(win32_client_pixel(w, 15, 15), kRed);
  EXPECT_EQ(win32_client_pixel(w, 11, 11), kWhite);
  EXPECT_EQ(win32_client_pixel(w, 25, 25), RGB(0, 0, 0)) << "outside the paint";
  // Clearing clears all nine tiles of the bitmap.
  EXPECT_EQ(clear_canvas(), 1);
  EXPECT_EQ(backing_pixel(w, 40, 30), kWhite);
  EXPECT_EQ(backing_pixel(w, 55, 45), kWhite);
}

TEST_F(Canvas, PolylinePoints) {
  HWND w = canvas(1, 100, 300);
  // The bounds gather what is drawn, so they are reset to make the bottom edge come from the next
  // line. Its y of 0 gives row 300 - 0 = 300, one below the last client row.
  reset_draw_bounds();
  polyline({10, 0, 20, 0});
  EXPECT_EQ(get_draw_bounds().bottom, 300) << "(10, 0) with pixel flag 1 is row 300";
  // Drops the first line undrawn, so that the point count below starts from an empty buffer.
  discard_line_buffer();
  polyline({50, 250, 50, 250, 50, 250});
  EXPECT_EQ(buffered_points(), 2) << "three equal points are one doubled point";
  flush_line_buffer();
  EXPECT_EQ(win32_client_pixel(w, 50, 50), kRed);
  // The doubled point must mark a single pixel, so its four neighbours stay white.
  for (auto [x, y] : {std::pair{49, 50}, {51, 50}, {50, 49}, {50, 51}})
    EXPECT_EQ(win32_client_pixel(w, x, y), kWhite) << x << "," << y;
  // Drawing units: the pixel factor is the smaller side / 100 = 1.
  float f = 0;
  get_pixel_factor(&f);
  EXPECT_FLOAT_EQ(f, 1.0f);
}

TEST_F(Canvas, LongFiguresAreDrawnWhole) {
  HWND w = canvas(1, 700, 100);
  std::vector<float> xy;
  // A zigzag of 600 points, one per column, with y 50 at even x and 51 at odd x. That puts even
  // columns on row 50 and odd ones on row 49.
  for (int i = 0; i < 600; ++i) {
    xy.push_back(static_cast<float>(i));
    xy.push_back(static_cast<float>(50 + (i % 2)));
  }
  // The failed assertion only writes to stderr; the call still returns 1 and the line is drawn in
  // full. Capturing the text lets the test require the report as well as the drawing.
  testing::internal::CaptureStderr();
  ASSERT_EQ(canvas_polyline(600, xy.data(), 1), 1);
  flush_line_buffer();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Assertion failed"), std::string::npos) << err;
  for (int x : {0, 509, 510, 511, 598})
    EXPECT_EQ(win32_client_pixel(w, x, 100 - 50 - (x % 2)), kRed) << x;

  std::vector<float> ring;
  // The points swing between x 100 and 600 while y climbs by one every 75 points, from 10 to 89,
  // because i * 80 / 6000 is an integer division. Pixel (300, 50) lies well inside.
  for (int i = 0; i < 6000; ++i) {
    ring.push_back(static_cast<float>(i % 2 ? 600 : 100));
    ring.push_back(static_cast<float>(10 + i * 80 / 6000));
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(canvas_fill_polygon(6000, ring.data(), 0), 1);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Assertion failed"), std::string::npos) << err;
  EXPECT_EQ(win32_client_pixel(w, 300, 50), kGreen);
}

TEST_F(Canvas, DrawBuffer) {
  HWND w = canvas(1);
  polyline({10, 70, 30, 70});
  EXPECT_EQ(buffered_polylines(), 1);
  EXPECT_EQ(win32_client_pixel(w, 20, 10), kWhite) << "waits for the flush";
  // Drag mode and XOR drawing together make the next line go straight to the window. Both are
  // turned off again before the flush, so that later lines are buffered.
  set_drag_mode(1);
  set_xor_drawing(1);
  polyline({10, 60, 30, 60});
  EXPECT_NE(win32_client_pixel(w, 20, 20), kWhite) << "XOR lines skip the buffer";
  EXPECT_EQ(win32_client_pixel(w, 20, 10), kWhite) << "the buffered line still waits";
  set_drag_mode(0);
  set_xor_drawing(0);
  flush_line_buffer();
  EXPECT_EQ(win32_client_pixel(w, 20, 10), kRed);

  // With room for one arc, adding the line for row 40 pushes the line for row 30 into the bitmap
  // and takes its place in the buffer.
  set_max_buf_arcs(1);
  polyline({10, 50, 30, 50});
  polyline({10, 40, 30, 40});
  EXPECT_EQ(backing_pixel(w, 20, 30), kRed) << "one arc: the previous line is flushed";
  EXPECT_EQ(buffered_polylines(), 1);
  flush_line_buffer();
  EXPECT_EQ(win32_client_pixel(w, 20, 30), kRed);
  EXPECT_EQ(win32_client_pixel(w, 20, 40), kRed);
  // A full buffer's copy to the window waits for the next flush from
  // outside the buffer, and copies only what was drawn since.
  HDC dc = GetDC(w);
  // Blackening the window, but not the bitmap, makes a later copy visible: rows that turn red
  // again were copied after this point.
  PatBlt(dc, 0, 0, 100, 80, BLACKNESS);
  ReleaseDC(w, dc);
  // The same line twice: the second call flushes the first into the bitmap at row 35, and the copy
  // to the window is still owed.
  polyline({10, 45, 30, 45});
  polyline({10, 45, 30, 45});
  EXPECT_EQ(backing_pixel(w, 20, 35), kRed);
  EXPECT_EQ(win32_client_pixel(w, 20, 35), RGB(0, 0, 0)) << "the copy waits";
  flush_line_buffer();
  EXPECT_EQ(win32_client_pixel(w, 20, 35), kRed);
  EXPECT_EQ(win32_client_pixel(w, 20, 30), RGB(0, 0, 0)) << "only what was drawn since is copied";
  EXPECT_EQ(win32_client_pixel(w, 20, 40), RGB(0, 0, 0));
  polyline({10, 40, 30, 40});
  EXPECT_EQ(buffered_polylines(), 1);
  // Clearing has to empty the buffer as well as the bitmap, or the next flush would draw the old
  // line on the cleared canvas.
  clear_canvas();
  EXPECT_EQ(buffered_polylines(), 0);
  flush_line_buffer();
  EXPECT_EQ(win32_client_pixel(w, 20, 40), kWhite) << "cleared lines never appear";

  // Lines that cannot sit in the buffer are drawn at once.
  for (auto [points, arcs] : {std::pair{3, 1500}, {0, 1500}, {12000, 0}}) {
    // The line has four points. A limit of 3 is too small for it, and a limit of 0 points or 0
    // arcs leaves no room at all. Clearing on each pass makes sure the red pixel comes from that
    // pass.
    set_max_buf_points(points);
    set_max_buf_arcs(arcs);
    clear_canvas();
    polyline({10, 30, 20, 30, 30, 30, 40, 30});
    EXPECT_EQ(buffered_polylines(), 0) << points << " " << arcs;
    EXPECT_EQ(win32_client_pixel(w, 25, 50), kRed) << points << " " << arcs;
  }
  set_max_buf_points(12000);
  set_max_buf_arcs(1500);
  polyline({10, 20, 30, 20});
  // Freeing throws away the line still waiting for row 60 without drawing it, so callers that want
  // it must flush first.
  free_line_buffer();
  EXPECT_EQ(buffered_polylines(), 0);
  EXPECT_EQ(buffered_points(), 0);
  flush_line_buffer();
  EXPECT_EQ(win32_client_pixel(w, 20, 60), kWhite);
}

// A rubber line drawn on the window alone goes over the lines flushed
// before it, their copy to the window made first: the later copy of the
// lines flushed after does not wipe it.
TEST_F(Canvas, RubberLinesGoOverLinesWaitingForTheirCopy) {
  HWND w = canvas(1);
  set_max_buf_arcs(1);
  polyline({10, 40, 30, 40});  // window row 40
  polyline({10, 20, 30, 20});  // flushes the first, its copy put off
  std::int16_t segment[4] = {0, 0, 0, 0};
  // Rubber line positions are window pixels with y down, unlike those of polyline(). The line runs
  // straight down x 20 between rows 10 and 70.
  ASSERT_EQ(rubber_line_move(w, 20, 70, POINT{20, 10}, segment), 1);  // crosses row 40 at x 20
  // The rubber line's colour depends on what lies beneath it. A value unlike both red and the
  // crossing at row 30, which is over white, proves that the red line had already been copied to
  // the window.
  const COLORREF crossed = win32_client_pixel(w, 20, 40);
  EXPECT_NE(crossed, kRed);
  EXPECT_NE(crossed, win32_client_pixel(w, 20, 30)) << "the line was on the window before the rubber line";
  // This draws the second line at row 60. If its copy still took in row 40, the crossing pixel
  // would turn back to plain red.
  flush_line_buffer();
  EXPECT_EQ(win32_client_pixel(w, 20, 40), crossed);
  EXPECT_EQ(win32_client_pixel(w, 25, 40), kRed);
}

TEST_F(Canvas, BatchesAndLabels) {
  HWND w = canvas(2);
  ASSERT_EQ(begin_draw_batch(), 1);
  // Batches do not nest: a second begin is refused and the first stays open.
  EXPECT_EQ(begin_draw_batch(), 0);
  set_line_color_all(RGB(0, 0, 255));
  EXPECT_EQ(get_batching(), 1) << "the batch survives a colour change";
  polyline({5, 5, 50, 5});
  std::vector<float> box{60, 10, 90, 10, 90, 40, 60, 40};
  EXPECT_EQ(canvas_fill_polygon(4, box.data(), 0), 1);
  // Ending the batch brings both shapes to the window and the bitmap with no separate flush. The
  // line is on row 80 - 5 = 75 and the box covers rows 40 to 70.
  EXPECT_EQ(end_draw_batch(), 1);
  EXPECT_EQ(win32_client_pixel(w, 20, 75), RGB(0, 0, 255));
  EXPECT_EQ(backing_pixel(w, 20, 75), RGB(0, 0, 255));
  EXPECT_EQ(win32_client_pixel(w, 70, 60), kGreen);
  EXPECT_EQ(backing_pixel(w, 70, 60), kGreen);

  int number = -1;
  ASSERT_EQ(create_canvas_window("Roads map", RECT{0, 0, 200, 200}, 0, 0, 1, &number), 1);
  int n = -1;
  EXPECT_EQ(find_canvas_by_label("Roads", &n), 0) << "a prefix does not match";
  EXPECT_EQ(find_canvas_by_label("Roads map", &n), 1);
  EXPECT_EQ(n, number);
  // This window was not made by canvas() and is not in windows_, so TearDown would not destroy its
  // canvas.
  close_all_canvas_windows();
}

TEST_F(Canvas, DotsBoxesAndInvertingShapes) {
  HWND w = canvas(1);
  POINT p{20, 60};
  EXPECT_EQ(canvas_dot(&p, 1), 1);
  // canvas_dot writes the window row back into the point, 80 - 60 = 20. A caller must set the
  // point again before reusing it, as is done below.
  EXPECT_EQ(p.y, 20);
  EXPECT_EQ(win32_client_pixel(w, 20, 20), kRed);
  EXPECT_EQ(win32_client_pixel(w, 21, 20), kWhite);
  p = POINT{50, 60};
  EXPECT_EQ(canvas_dot(&p, 2), 1);
  int set = 0;
  // The scan goes two pixels beyond the 3 x 3 square allowed around (50, 20). How many of the nine
  // are set is left open; at least one must be.
  for (int y = 17; y <= 23; ++y)
    for (int x = 47; x <= 53; ++x)
      if (win32_client_pixel(w, x, y) != kWhite) {
        ++set;
        EXPECT_TRUE(x >= 49 && x <= 51 && y >= 19 && y <= 21) << x << "," << y;
      }
  EXPECT_GT(set, 0);

  const COLORREF before = win32_client_pixel(w, 70, 10);
  HBITMAP b = nullptr;
  get_backing_bitmap(w, &b);
  invert_rectangle(w, 70, 10, 90, 30, 1, b);
  EXPECT_NE(win32_client_pixel(w, 70, 10), before);
  EXPECT_NE(backing_pixel(w, 70, 10), before);
  // Inverting the same rectangle a second time restores it, in the window and in the bitmap alike.
  invert_rectangle(w, 70, 10, 90, 30, 1, b);
  EXPECT_EQ(win32_client_pixel(w, 70, 10), before);
  EXPECT_EQ(backing_pixel(w, 70, 10), before);

  set_crosshair_color(0);
  POINT record[3]{};
  // Both fixed ends are (10, 40), so the two sides of the polygon fall on one segment. Drawn twice
  // by inversion they would cancel out and leave nothing to see.
  rubber_polygon_move(w, 40, 40, POINT{10, 40}, POINT{10, 40}, record);
  EXPECT_NE(win32_client_pixel(w, 25, 40), kWhite) << "one segment, not erased by its return";
  rubber_polygon_move(w, 40, 40, POINT{10, 40}, POINT{10, 40}, record);
  EXPECT_NE(win32_client_pixel(w, 25, 40), kWhite) << "moved twice to one point: drawn once";
  rubber_polygon_erase(w, record);
  EXPECT_EQ(win32_client_pixel(w, 25, 40), kWhite);
}

TEST_F(Canvas, TransparentTilesPaintOnlyTheirOneBits) {
  HWND w = canvas(1);
  // A 2 x 2 checker tile (rows padded to 16 bits).
  const unsigned char bits[] = {0x80, 0, 0x40, 0};
  HBITMAP tile = CreateBitmap(2, 2, 1, 1, bits);
  // The set bits are pixel 0 of the first row and pixel 1 of the second. Set bits take the second
  // colour, green; red, the first, must not show up in this fill mode.
  set_tile_pattern_all(tile);
  set_tile_colors_all(kRed, kGreen);
  // Every corner is negative, so the figure lies wholly off the canvas and the fill returns 0.
  std::vector<float> neg{-10, -10, -2, -10, -2, -2};
  EXPECT_EQ(canvas_fill_polygon(3, neg.data(), 2), 0);
  std::vector<float> box{10, 70, 40, 70, 40, 40, 10, 40};
  EXPECT_EQ(canvas_fill_polygon(4, box.data(), 2), 1);
  int green = 0, white = 0;
  // The box covers rows 10 to 40 and columns 10 to 40. Scanning 15 to 34 keeps clear of its edges
  // and gives 20 x 20 = 400 pixels, half of them green.
  for (int y = 15; y < 35; ++y)
    for (int x = 15; x < 35; ++x) {
      const COLORREF c = win32_client_pixel(w, x, y);
      EXPECT_TRUE(c == kGreen || c == kWhite) << x << "," << y;
      (c == kGreen ? green : white) += 1;
      EXPECT_EQ(backing_pixel(w, x, y), c) << x << "," << y;
    }
  EXPECT_EQ(green, 200);
  EXPECT_EQ(white, 200);
  DeleteObject(tile);
}

TEST_F(Canvas, DriverImageMasks) {
  HWND w = canvas(1, 40, 10);
  driver_image_record* image = nullptr;
  ASSERT_EQ(create_image(17, 2, &image), 1);
  // 17 one-bit pixels need 3 bytes, padded to 4.
  EXPECT_EQ(image_mask_row_bytes(image), 4);
  // 24-bit rows of 17 pixels padded to 52 bytes: pixel 0 (0, 0, 1), pixel 3 red.
  std::vector<unsigned char> rows(52 * 2, 0);
  // Byte 2 of a pixel is its red part. The value 1 is the smallest that is not zero, so a mask
  // made by rounding to the nearest of black and white would lose this pixel.
  rows[2] = 1;
  rows[3 * 3 + 2] = 255;
  set_image_data(image, rows.data());
  RECT band{5, 2, 22, 6};  // four rows asked of a two-row image
  // The band starts at (5, 2), so image pixels 0 and 3 land on window pixels 5 and 8 of row 2.
  EXPECT_EQ(set_image_mask(image, band, 0, static_cast<std::int32_t>(RGB(0, 0, 255))), 1);
  EXPECT_EQ(put_image(image, band, 1), 1);
  EXPECT_EQ(win32_client_pixel(w, 5, 2), RGB(0, 0, 255)) << "(0, 0, 1) sets its mask bit";
  EXPECT_EQ(win32_client_pixel(w, 8, 2), RGB(0, 0, 255));
  EXPECT_EQ(win32_client_pixel(w, 6, 2), kWhite) << "zero pixels leave the window";
  EXPECT_EQ(win32_client_pixel(w, 5, 3), kWhite);
  EXPECT_EQ(put_image(image, RECT{0, 6, 17, 8}, 0), 1);
  EXPECT_EQ(win32_client_pixel(w, 3, 6), kRed) << "opaque: the image's own colours";
  EXPECT_EQ(win32_client_pixel(w, 1, 6), RGB(0, 0, 0));
  EXPECT_EQ(destroy_image(image), 1);
  // What was drawn stays in the bitmap after the image is gone.
  EXPECT_EQ(backing_pixel(w, 5, 2), RGB(0, 0, 255));
  EXPECT_EQ(backing_pixel(w, 3, 6), kRed);
  EXPECT_EQ(destroy_image(nullptr), 0);
  EXPECT_EQ(put_image(nullptr, band, 0), 0);
}

TEST_F(Canvas, KeyColourOnAPaletteDeviceIsAPaletteIndex) {
  win32_reset();  // a palette device is chosen before any window exists
  // The reset also dropped the window class, so SetUp runs again to register it before a window is
  // made.
  SetUp();
  win32_set_depth(8);
  HWND w = CreateWindowEx(0, "CanvasTest", "Canvas", WS_POPUP | WS_VISIBLE, 0, 0, 20, 4, nullptr,
                          nullptr, nullptr, nullptr);
  // The palette and the display depth must be in place between making the window and making its
  // canvas, which is why canvas() is not used here.
  set_up_palette(w);
  set_display_depth(8);
  ASSERT_EQ(create_canvas_object(w, 1, 0, 0), 1);
  windows_.push_back(w);
  select_canvas(1);
  driver_image_record* image = nullptr;
  ASSERT_EQ(create_image(4, 1, &image), 1);
  std::vector<unsigned char> row{0, 7, 0, 0};
  set_image_data(image, row.data());
  RECT band{0, 0, 4, 1};
  EXPECT_EQ(set_image_mask(image, band, 0, 5), 1);
  EXPECT_EQ(put_image(image, band, 1), 1);
  HDC dc = GetDC(w);
  HPALETTE old = SelectPalette(dc, screen_palette(), FALSE);
  // A reference pixel drawn with entry 5 of the same palette, outside the 4 x 1 image. Comparing
  // against it spares the test from knowing that entry's RGB value.
  SetPixel(dc, 10, 2, PALETTEINDEX(5));
  SelectPalette(dc, old, FALSE);
  ReleaseDC(w, dc);
  EXPECT_EQ(win32_client_pixel(w, 1, 0), win32_client_pixel(w, 10, 2));
  EXPECT_NE(win32_client_pixel(w, 0, 0), win32_client_pixel(w, 1, 0));
  destroy_image(image);
  destroy_canvas_object(w);
  // The canvas has just been destroyed by hand, so it is taken off the list to keep TearDown from
  // destroying it twice.
  windows_.clear();
  free_palette();
  // SetUp does not set the display depth, so it goes back to 24 here for the tests that follow.
  set_display_depth(24);
}

}  // namespace
