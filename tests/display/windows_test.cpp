// Canvas windows, placement, the modal loop, overlays, pan, measurement,
// status lines and the MDI frame, driven in-process on the in-memory
// window system. Every wait gets its input queued first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "display/canvas/canvas_records.h"
#include "display/canvas/canvas_windows.h"
#include "display/bridge/display_calls.h"
#include "display/canvas/driver_state.h"
#include "display/canvas/input_loop.h"
#include "display/canvas/canvas_lines.h"
#include "display/mdi/mdi_frame.h"
#include "display/widgets/forms.h"
#include "display/canvas/palette.h"
#include "display/canvas/pointer.h"
#include "display/driver/window_entries.h"
#include "vkbase/base_queries.h"
#include "win32/win32_testing.h"

using namespace display;

namespace {

// The canvas background, set through CANVASCOLOR in SetUp. A rubber shape that has been erased
// must leave this colour behind.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// One log shared by the recorders below, which are plain functions installed in the display_calls
// table and so have nowhere of their own to keep state. SetUp empties it before each test.
std::vector<std::string>& calls() {
  static std::vector<std::string> c;
  return c;
}
// Logs the displacement cut to whole units, so small rounding differences do not matter. The
// status is logged as it arrives, because the caller uses it to tell a release from the end of pan
// mode.
void record_pan(const int& canvas, const double& dx, const double& dy, int& status) {
  calls().push_back("CNVPNT " + std::to_string(canvas) + " " + std::to_string(static_cast<int>(dx)) +
                    " " + std::to_string(static_cast<int>(dy)) + " " + std::to_string(status));
}
// The coordinates are left out of the log; the tests using this recorder look only at which window
// and mode were asked for.
void record_zoom(const int& window, const int& mode, const double&, const double&, const double&,
                 const double&) {
  calls().push_back("CANZM2 " + std::to_string(window) + " " + std::to_string(mode));
}
// Reports a zoom of 0 for a canvas, which leaves the menu items that depend on it grey.
void no_zoom(const int&, int& zoom) { zoom = 0; }
// Multiplies by 100 before cutting to an integer, so two decimals survive: 49.8856 is logged as
// 4988.
void record_drag(const int& mode, const double& dx, const double& dy) {
  calls().push_back("CNVDRG " + std::to_string(mode) + " " + std::to_string(static_cast<int>(dx * 100)) +
                    " " + std::to_string(static_cast<int>(dy * 100)));
}

// The environment settings that the tests or the shell may have set. They are cleared before and
// after each test, so that none carries over.
const char* kSettings[] = {"CANVASCOLOR", "QORMDIAPP", "QORPANZOOM", "QORWINDOWSTATS",
                           "USEBACKINGSTORE", "QORDYNAMICPAN"};

// Gives each test an empty window system, the default call table and an empty log. Modes such as
// pan, drag and brush are process-wide, so TearDown puts them back by hand. Tests that need the
// default canvas call open(); the others make canvases of their own.
class Windows : public ::testing::Test {
 protected:
  // The reset comes first because the palette is then set up on a new window of the emptied
  // system. CANVASCOLOR is among the cleared settings, so it has to be set after the loop.
  void SetUp() override {
    win32_reset();
    // A true-colour display, whatever another test left.
    set_up_palette(CreateWindowEx(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
    for (const char* s : kSettings) unsetenv(s);
    setenv("CANVASCOLOR", "white", 1);
    display_calls() = default_display_calls();
    calls().clear();
  }
  // Windows are closed through the display code while they still exist, so that its own records go
  // with them. Only then is the window system itself reset.
  void TearDown() override {
    int one = 1;
    VKWINCLOSE(&one);
    close_mdi_frame();
    set_pan_mode(0);
    set_drag_mode(0);
    set_brush_mode(0);
    set_tracking(0);
    set_am_i_nmx(0);
    free_line_buffer();
    win32_reset();
    display_calls() = default_display_calls();
    for (const char* s : kSettings) unsetenv(s);
  }
  // Opens the window system; every canvas gets identity transformations.
  int open() {
    // The status starts at a value the entry does not return on success, so an output left
    // untouched would be noticed.
    int code = 1, status = -7;
    VKWININIT(&code, &status);
    identity();
    return status;
  }
  // Has to run again whenever a canvas is made or resized, since that gives it transformations of
  // its own. The two arrays are both identities in different layouts: k has its offsets in the
  // last two places, m has one at the end of each row of three.
  static void identity() {
    for_each_canvas([](CanvasRecord& r) {
      const float k[6] = {1, 0, 0, 1, 0, 0};
      const double m[6] = {1, 0, 0, 0, 1, 0};
      std::copy(k, k + 6, r.units.k);
      std::copy(k, k + 6, r.units.ki);
      std::copy(m, m + 6, r.units.m);
      std::copy(m, m + 6, r.units.mi);
    });
  }
  static HWND drawing(int number) {
    HWND w = nullptr;
    canvas_window_of(number, &w);
    return w;
  }
  // The number must belong to an open canvas, because the record pointer is used without a check.
  static CanvasRecord& record(int number) {
    CanvasRecord* r = nullptr;
    find_canvas_by_number(number, &r);
    return *r;
  }
  // A canvas window of its own, not the default one.
  static int canvas(const RECT& rect) {
    int n = -1;
    EXPECT_EQ(create_canvas_window("extra", rect, 0, 0, 1, &n), 1);
    identity();
    return n;
  }
};

// The size record is both input and output, and each row checks the rectangle together with the
// size handed back. The screen is 1024 x 768 throughout.
TEST_F(Windows, SizesAndPlacementOnTheScreen) {
  struct Case {
    window_size size;
    window_placement place;
    RECT want;
    // A width or height that is not positive turns the whole size into {0, 300, 300}. A size that
    // is merely too large, such as 5000 x 5000, is cut down in the rectangle but keeps its record.
    window_size after;
  } cases[] = {
      {{0, 0, 100}, {0, 10, 20, -1, 0, 0, 0}, {10, 20, 310, 320}, {0, 300, 300}},
      {{1, 800, -5}, {0, 0, 0, -1, 0, 0, 0}, {0, 0, 300, 300}, {0, 300, 300}},
      {{1, 800, 600}, {0, 0, 0, -1, 0, 0, 0}, {0, 0, 800, 600}, {1, 800, 600}},
      {{0, 800, 600}, {0, 0, 0, -1, 0, 0, 0}, {0, 0, 800, 619}, {0, 800, 600}},
      {{2, 800, 600}, {0, 0, 0, -1, 0, 0, 0}, {0, 0, 800, 619}, {2, 800, 600}},
      {{1, 5000, 5000}, {0, 0, 0, -1, 0, 0, 0}, {0, 0, 1024, 768}, {1, 5000, 5000}},
      // Centred on the screen; the screen's bottom-right corner; kept on it.
      {{1, 300, 300}, {15, 0, 0, -1, 15, 0, 0}, {362, 234, 662, 534}, {1, 300, 300}},
      {{1, 100, 50}, {19, 0, 0, -3, 19, 0, 0}, {924, 718, 1024, 768}, {1, 100, 50}},
      {{1, 100, 50}, {4, 0, 0, -1, 13, 0, 0}, {924, 0, 1024, 50}, {1, 100, 50}},
      {{1, 100, 50}, {6, 7, 9, -1, 0, 10, 20}, {17, 29, 117, 79}, {1, 100, 50}},
      {{1, 100, 50}, {-99999, 40, 40, -1, 0, 0, 0}, {0, 0, 100, 50}, {1, 100, 50}},
      {{1, 100, 50}, {8, 40, 40, -1, 0, 0, 0}, {0, 0, 100, 50}, {1, 100, 50}},
      // A canvas-window reference that is not open.
      {{1, 100, 50}, {11, 0, 0, -17, 0, 0, 0}, {0, 0, 100, 50}, {1, 100, 50}},
  };
  // Each case is copied because the call may rewrite its size.
  for (Case c : cases) {
    RECT r{};
    EXPECT_EQ(initial_window_rect(&c.size, &c.place, &r), 1);
    EXPECT_EQ(r.left, c.want.left) << c.place.code;
    EXPECT_EQ(r.top, c.want.top) << c.place.code;
    EXPECT_EQ(r.right, c.want.right) << c.place.code;
    EXPECT_EQ(r.bottom, c.want.bottom) << c.place.code;
    EXPECT_EQ(c.size.kind, c.after.kind);
    EXPECT_EQ(c.size.width, c.after.width);
  }
  // Codes 7 to 10 do not use the position given with them: 40, 40 is ignored and the window goes
  // to the corner of the screen.
  for (int code = 7; code <= 10; ++code) {
    window_size s{1, 100, 50};
    window_placement p{code, 40, 40, -1, 0, 0, 0};
    RECT r{};
    initial_window_rect(&s, &p, &r);
    EXPECT_EQ(r.left, 0) << code;
    EXPECT_EQ(r.top, 0) << code;
  }
  // Code 4 beside a canvas window at the right edge moves back onto the screen.
  const int n = canvas(RECT{824, 100, 1024, 300});
  window_size s{1, 200, 200};
  // A reference of -10 - n means canvas window n. Beside it the window would start at the screen
  // edge, 1024, so it is pushed left by its own width to 824.
  window_placement p{4, 0, 0, -10 - n, 0, 0, 0};
  RECT r{};
  initial_window_rect(&s, &p, &r);
  EXPECT_EQ(r.left, 824);
  EXPECT_EQ(r.top, 100);
}

TEST_F(Windows, CascadeRestartsAfter500) {
  // The cascade position is process-wide and may stand anywhere after other tests. The sequence
  // has 19 values, from 50 to 500 in steps of 25, so 20 calls are enough to meet 50.
  for (int i = 0; i < 20 && next_cascade_position() != 50; ++i) {
  }
  // The loop above has already taken the 50, so it is entered by hand and counting goes on with
  // the second position. The nineteenth is 50 + 18 * 25 = 500.
  std::vector<int> seen{50};
  for (int i = 2; i <= 20; ++i) seen.push_back(next_cascade_position());
  EXPECT_EQ(seen[1], 75);
  EXPECT_EQ(seen[18], 500);  // the nineteenth
  EXPECT_EQ(seen[19], 50);   // the twentieth
}

// Code 2 gives two thirds of the 1024 pixels, cut to 682, and 768 - 19 = 749 in height, so that
// the 19 added for kind 2 just fills the screen.
TEST_F(Windows, DefaultSizesByCode) {
  struct Case {
    int code;
    window_size want;
  } cases[] = {{1, {2, 640, 480}}, {2, {2, 682, 749}}, {3, {2, 1024, 648}},
               {4, {2, 1024, 768}}, {5, {2, 64, 64}}};
  for (const Case& c : cases) {
    window_size s{};
    EXPECT_EQ(default_window_size(c.code, &s), 1);
    EXPECT_EQ(s.kind, c.want.kind);
    EXPECT_EQ(s.width, c.want.width) << c.code;
    EXPECT_EQ(s.height, c.want.height) << c.code;
  }
  // The odd starting values show that an unknown code returns 0 without writing to the record.
  window_size s{7, 8, 9};
  EXPECT_EQ(default_window_size(6, &s), 0);
  EXPECT_EQ(s.kind, 7);
}

// Posts two events while handling one message, so both arrive before the waiting loop regains
// control.
LRESULT poster(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER) {
    post_input_event(1, 2, 3, 4);
    post_input_event(5, 6, 7, 8);
    return 0;
  }
  return DefWindowProc(w, m, wp, lp);
}

// There is room for one pending event, not a queue. The wait must return the second post's values,
// 5 to 8, and neither the first post's nor the 9s left from before it began.
TEST_F(Windows, TwoPostsInOneDispatchTheLastWins) {
  WNDCLASS wc{};
  wc.lpszClassName = "Poster";
  wc.lpfnWndProc = poster;
  RegisterClass(&wc);
  HWND w = CreateWindowEx(0, "Poster", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  post_input_event(9, 9, 9, 9);  // before any wait: dropped by the next one
  PostMessage(w, WM_USER, 0, 0);
  std::int16_t c = 0, k = 0, x = 0, y = 0;
  wait_for_input(&c, &k, &x, &y);
  EXPECT_EQ(c, 5);
  EXPECT_EQ(k, 6);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
}

// Success and an open canvas are separate things: in the alternate host mode the status is 0
// although no canvas exists. The repeated call also returns 0, so callers may open the window
// system more than once.
TEST_F(Windows, OpeningTheWindowSystem) {
  set_am_i_nmx(1);
  EXPECT_EQ(open(), 0);
  EXPECT_EQ(get_default_canvas(), -1) << "the alternate host mode opens nothing";
  set_am_i_nmx(0);
  EXPECT_EQ(open(), 0);
  EXPECT_EQ(get_default_canvas(), 0);
  EXPECT_EQ(open(), 0);
  CanvasWindowRecord* r = nullptr;
  EXPECT_EQ(find_canvas_window_by_number(1, &r), 0) << "a second VKWININIT opens no second canvas";
  HWND frame = canvas_window_frame(0);
  char title[64] = {};
  GetWindowText(frame, title, sizeof title);
  char who[64] = {};
  meswhoC(who, sizeof who);
  // The default window's title is the program's own name as meswhoC reports it.
  EXPECT_STREQ(title, who);
  EXPECT_TRUE(IsWindowVisible(frame));
}

// Tries the close box, the Quit command and DESTROYCANVAS in turn; none may remove the default
// window, and the menus must not offer it either.
TEST_F(Windows, TheDefaultWindowCannotBeClosed) {
  open();
  HWND frame = canvas_window_frame(0);
  SendMessage(frame, WM_CLOSE, 0, 0);
  SendMessage(frame, WM_COMMAND, kCmdQuit, 0);
  // The status starts at 7, so the -1 below must have been written by the call.
  int id = 9999, status = 7;
  DESTROYCANVAS(&id, &status);
  EXPECT_EQ(status, -1);
  EXPECT_TRUE(IsWindow(frame));
  // GetMenuState returns 0xFFFFFFFF for an item that does not exist, which tells a removed Quit
  // from a grey one. The system menu's Close item stays but is grey.
  EXPECT_EQ(GetMenuState(GetMenu(frame), kCmdQuit, MF_BYCOMMAND), 0xFFFFFFFFu) << "Quit removed";
  EXPECT_TRUE(GetMenuState(GetSystemMenu(frame, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
  // Closing all stops at the window that stays instead of meeting it again and again.
  EXPECT_EQ(close_all_canvas_windows(), 0);
  EXPECT_TRUE(IsWindow(frame));
  // Another canvas closes with its close box.
  const int n = canvas(RECT{0, 0, 100, 100});
  HWND other = canvas_window_frame(n);
  SendMessage(other, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(other));
  EXPECT_EQ(canvas_window_frame(n), nullptr);
}

// Numbers run from 0 to 98. These canvases are made directly, without opening the window system,
// so none is the protected default window and closing all of them succeeds with 1.
TEST_F(Windows, NinetyNineNumbersAtMost) {
  reset_canvas_window_numbers();
  std::vector<int> numbers;
  for (int i = 0; i < 99; ++i) {
    int n = -1;
    ASSERT_EQ(create_canvas_window(nullptr, RECT{0, 0, 40, 90}, 0, 0, 1, &n), 1) << i;
    numbers.push_back(n);
  }
  EXPECT_EQ(numbers.front(), 0);
  EXPECT_EQ(numbers.back(), 98);
  int n = -1;
  // The hundredth window fails and leaves the number output at -1.
  EXPECT_EQ(create_canvas_window(nullptr, RECT{0, 0, 40, 90}, 0, 0, 1, &n), 0);
  EXPECT_EQ(n, -1);
  // A freed number is found again.
  close_canvas_window(canvas_window_frame(42));
  EXPECT_EQ(create_canvas_window(nullptr, RECT{0, 0, 40, 90}, 0, 0, 1, &n), 1);
  EXPECT_EQ(n, 42);
  EXPECT_EQ(close_all_canvas_windows(), 1);
  EXPECT_EQ(canvas_window_frame(0), nullptr);
}

// The routine that reports the zoom is replaced before CREATECANVAS, since the new canvas's menu
// is inspected straight after creation.
TEST_F(Windows, ZoomMenuStates) {
  open();
  display_calls().CANGZM = no_zoom;
  window_placement p{0, 0, 0, -1, 0, 0, 0};
  window_size s{1, 200, 200};
  int unused = 0, type = 1, units = 1, canvas = -1, status = -1;
  CREATECANVAS("", &unused, &p, &s, &type, &units, nullptr, &canvas, &status);
  HMENU m = GetMenu(canvas_window_frame(canvas));
  ASSERT_NE(m, nullptr);
  // Relies on the command numbers being consecutive from kCmdCreate to kCmdQuit. With a zoom of 0,
  // three of them stay usable: create, get extent and quit.
  for (UINT id = kCmdCreate; id <= kCmdQuit; ++id) {
    const bool on = id == kCmdCreate || id == kCmdGetExtent || id == kCmdQuit;
    EXPECT_EQ((GetMenuState(m, id, MF_BYCOMMAND) & MF_GRAYED) == 0, on) << id;
  }
  int flag = 1;
  // The variable type also serves as the canvas number here: its value 1 is the number of the
  // first canvas after the default one.
  ZOOMMENU(&type, &flag);
  EXPECT_EQ(GetMenuState(m, kCmdZoomIn, MF_BYCOMMAND) & MF_GRAYED, 0u);
  flag = 0;
  DISABLEZOOM(&type, &flag);
  EXPECT_TRUE(GetMenuState(m, 0, MF_BYPOSITION) & MF_GRAYED) << "the Pan/Zoom popup";
  // Without the pan/zoom setting there is no menu bar at all.
  setenv("QORPANZOOM", "off", 1);
  CREATECANVAS("", &unused, &p, &s, &type, &units, nullptr, &canvas, &status);
  EXPECT_EQ(GetMenu(canvas_window_frame(canvas)), nullptr);
}

// Whichever of the two starts first keeps the pointer, and starting the other has no effect until
// WINDOWDONE. The test tries both orders, then turns to the ratio box and the circle cursor.
TEST_F(Windows, CrosshairAndRubberBoxExcludeEachOther) {
  open();
  std::int32_t flags = 0;
  double value = 0;
  WINDOWBOXES();
  double x = 5, y = 5;
  STARTPOSITION(&x, &y);
  query_overlays(0, &flags, &value);
  EXPECT_EQ(flags, kRubberBox);
  WINDOWDONE();
  STARTPOSITION(&x, &y);
  WINDOWBOXES();
  // With the crosshair active the ratio box is refused too. After WINDOWDONE the same call sets
  // both box flags and stores its ratio, 2.
  double r = 2;
  WINDOWRATIO(&x, &y, &r);
  query_overlays(0, &flags, &value);
  EXPECT_EQ(flags, kCrosshair);
  WINDOWDONE();
  WINDOWRATIO(&x, &y, &r);
  query_overlays(0, &flags, &value);
  EXPECT_EQ(flags, kRubberBox | kRatioBox);
  EXPECT_EQ(value, 2);
  // The circle cursor: its radius in pixels, kept over a redraw, then erased.
  int on = 1;
  CURSORCIRCLE(&on, &r);
  int number = 9999;
  REDRAWCANVAS(&number);
  query_overlays(0, &flags, &value);
  EXPECT_EQ(flags & kCircleCursor, kCircleCursor);
  // 2 * 4.37 = 8.74, cut to 8 whole pixels.
  EXPECT_EQ(value, 8) << "2 units at 4.37 pixels a unit";
  int off = 0;
  CURSORCIRCLE(&off, &r);
  query_overlays(0, &flags, &value);
  EXPECT_EQ(flags & kCircleCursor, 0);
  // Shape numbers are not cursor modes: 9 leaves the mode at 0, and 2 gives mode 5.
  int shape = 9;
  WINDOWCURSOR(&shape);
  EXPECT_EQ(get_cursor_mode(), 0);
  shape = 2;
  WINDOWCURSOR(&shape);
  EXPECT_EQ(get_cursor_mode(), 5);
}

TEST_F(Windows, APointerMoveRedrawsTheShapesOfEveryCanvasInItsOwnTransformation) {
  open();
  // The second canvas has other proportions than the default one, so a shape drawn with the wrong
  // canvas's scale would miss the expected corner.
  const int b = canvas(RECT{0, 0, 220, 300});
  HWND da = drawing(0), db = drawing(b);
  WINDOWBOXES();
  move_overlays(da, 10, 10);
  for (HWND w : {da, db}) {
    RECT c{};
    GetClientRect(w, &c);
    // 100 units span the shorter side of the client area. For the default canvas that is 437 / 100
    // = 4.37 pixels a unit, so world 10 falls on pixel 43.
    const float f = static_cast<float>(std::min(c.right, c.bottom)) / 100.0f;
    const int px = static_cast<int>(f * 10), py = c.bottom - static_cast<int>(f * 10);
    // drawn holds the corners as last painted, in pixels. Index 2 is the corner that follows the
    // pointer.
    const POINT corner = record(w == da ? 0 : b).overlays.box.drawn[2];
    EXPECT_EQ(corner.x, px);
    EXPECT_EQ(corner.y, py);
  }
  WINDOWDONE();
  for (HWND w : {da, db}) {
    const POINT corner = record(w == da ? 0 : b).overlays.box.drawn[2];
    EXPECT_EQ(corner.x, 0);
    RECT c{};
    GetClientRect(w, &c);
    const float f = static_cast<float>(std::min(c.right, c.bottom)) / 100.0f;
    // One pixel below the corner lies on the box's side, so white there shows that the outline was
    // erased and not just forgotten in the record.
    EXPECT_EQ(win32_client_pixel(w, static_cast<int>(f * 10), c.bottom - static_cast<int>(f * 10) + 1),
              kWhite);
  }
}

TEST_F(Windows, The128thRubberLineRestartsTheList) {
  open();
  HWND d = drawing(0);
  // Each line is vertical at x = i from y 10 to 20, so a single row can test any of them. The last
  // one is at 128 * 4.37 = 559 pixels, still inside the 632 wide client area.
  for (int i = 1; i <= 128; ++i) {
    double x = i, y1 = 10, x2 = i, y2 = 20;
    WINDOWLINE(&x, &y1, &x2, &y2);
  }
  RECT c{};
  GetClientRect(d, &c);
  // Half way up the lines: 15 * 4.37 = 65.55, cut to 65.
  const int y = c.bottom - 65;  // world y 15
  auto column = [](int i) { return static_cast<int>(4.37f * static_cast<float>(i)); };
  EXPECT_EQ(win32_client_pixel(d, column(1), y), kBlack);
  EXPECT_EQ(win32_client_pixel(d, column(128), y), kBlack);
  // A line takes four numbers, so a count of 4 means the list holds just the newest line. The
  // earlier ones remain on the canvas but are no longer remembered, which is why the next call
  // cannot erase them.
  EXPECT_EQ(record(0).rubber_line_count, 4);
  int shape = 1;
  WINDOWCURSOR(&shape);
  EXPECT_EQ(win32_client_pixel(d, column(128), y), kWhite) << "the newest is erased";
  EXPECT_EQ(win32_client_pixel(d, column(1), y), kBlack) << "the older ones stay";
  EXPECT_EQ(win32_client_pixel(d, column(127), y), kBlack);
}

// Fills the canvas's whole backing bitmap red.
void fill_backing(HWND w) {
  HBITMAP b = nullptr;
  get_backing_bitmap(w, &b);
  // The size is read from the bitmap itself, so that any part reaching beyond the visible window
  // is filled as well.
  BITMAP info{};
  GetObject(b, sizeof info, &info);
  HDC dc = GetDC(w);
  HDC m = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(m, b);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT all{0, 0, info.bmWidth, info.bmHeight};
  FillRect(m, &all, red);
  DeleteObject(red);
  // The bitmap belongs to the canvas and can be selected into only one device context at a time.
  // It has to be released here before the display code can use it again.
  SelectObject(m, old);
  DeleteDC(m);
  ReleaseDC(w, dc);
}

// Drags the picture by 20 pixels right and 10 down, which uncovers a strip at the left and one at
// the top. A red backing bitmap on a white canvas shows which of the two fills them.
TEST_F(Windows, PanShowsBackgroundStripsOnlyWithoutDynamicPan) {
  set_use_backing_store(1);
  const int n = canvas(RECT{0, 0, 200, 160});
  display_calls().CNVPNT = record_pan;
  HWND d = drawing(n);
  for (int dynamic : {0, 1}) {
    set_dynamic_pan(dynamic);
    // The resize applies the new dynamic pan setting to the backing bitmap. The transformations
    // and the red fill must come after it, because the resize replaces them.
    resize_canvas(d);
    identity();
    fill_backing(d);
    PANCD();
    canvas_button_event(d, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
    canvas_mouse_move(d, MK_LBUTTON, MAKELPARAM(120, 110));
    // x 5 is inside the 20 wide left strip and y 5 inside the 10 high top strip. The point (150,
    // 60) lies in the moved picture and is red either way.
    EXPECT_EQ(win32_client_pixel(d, 5, 50), dynamic ? RGB(255, 0, 0) : kWhite) << dynamic;
    EXPECT_EQ(win32_client_pixel(d, 150, 5), dynamic ? RGB(255, 0, 0) : kWhite) << dynamic;
    EXPECT_EQ(win32_client_pixel(d, 150, 60), RGB(255, 0, 0)) << dynamic;
    canvas_button_up(d, 0, MAKELPARAM(120, 110));
    EXPECT_EQ(get_pan_mode(), 1) << "pan mode stays on";
    // Releasing the left button ends one drag but not the mode; the right button with Control
    // leaves it.
    canvas_button_event(d, WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, MAKELPARAM(0, 0));
    EXPECT_EQ(get_pan_mode(), 0);
  }
  set_dynamic_pan(0);
  // 20 x 10 pixels at 0.98 a unit; y counts up in the world.
  ASSERT_EQ(calls().size(), 4u);
  const std::string id = std::to_string(n);
  EXPECT_EQ(calls()[0], "CNVPNT " + id + " 20 -10 1");
  EXPECT_EQ(calls()[1], "CNVPNT " + id + " 20 -10 -9999");
}

std::string status_text(int number) {
  char t[1100] = {};
  GetWindowText(drawing_status_window(canvas_window_frame(number)), t, sizeof t);
  return t;
}

// From (1, 1) to (3, 4) the distance is the root of 4 + 9 = 3.60555 and the box's area 2 * 3 = 6.
// From (1, 1) to (4, 5) the circle's radius is the root of 9 + 16 = 5.
TEST_F(Windows, MeasurementText) {
  open();
  HWND d = drawing(0);
  WINDOWBOXES();
  double x = 1, y = 1;
  WINDOWBEGIN(&x, &y);
  move_overlays(d, 3, 4);
  EXPECT_EQ(status_text(0), "X:3.00000 Y:4.00000 dx:2.00000 dy:3.00000 Dist 3.60555 Area 6.00000");
  WINDOWDONE();
  WINDOWCIRCLE();
  WINDOWBEGIN(&x, &y);
  move_overlays(d, 4, 5);
  EXPECT_EQ(status_text(0), "X:4.00000 Y:5.00000 dx:3.00000 dy:4.00000 Dist 5.00000 Radius 5.00000");
  WINDOWDONE();
  double zero = 0;
  // The polygon starts at the origin and each move adds a vertex. (0, 0), (4, 0) and (4, 3) form a
  // triangle of area 4 * 3 / 2 = 6.
  WINDOWPOLY(&zero, &zero, &zero, &zero);
  move_overlays(d, 4, 0);
  move_overlays(d, 4, 3);
  EXPECT_NE(status_text(0).find(" Area 6.00000"), std::string::npos) << status_text(0);
  WINDOWDONE();
  // Once WINDOWDONE has ended the polygon, a move must not add a vertex.
  move_overlays(d, 1, 1);
  EXPECT_EQ(get_measurement().vertices, 0);
  // Long polygons keep their first 600 vertices (on a small canvas, alone).
  int one = 1;
  VKWINCLOSE(&one);
  const int n = canvas(RECT{0, 0, 40, 100});
  select_canvas(n);
  HWND small = drawing(n);
  activate_overlays(kRubberPolygon, 0);
  anchor_overlays(small, 0, 0);
  // x changes with every move, so no position repeats the one before it. Of 2500 moves 600
  // vertices are kept, and the area is still reported.
  for (int i = 0; i < 2500; ++i) move_overlays(small, 4 + i % 7, 3);
  EXPECT_EQ(get_measurement().vertices, 600);
  EXPECT_NE(status_text(n).find(" Area "), std::string::npos);
}

// Whether any pixel of the rectangle has the colour.
bool has_colour(HWND w, int x0, int y0, int x1, int y1, COLORREF c) {
  // The right and bottom limits are not part of the rectangle.
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (win32_client_pixel(w, x, y) == c) return true;
  return false;
}

TEST_F(Windows, StatusLinesPaintTheirText) {
  WNDCLASS wc{};
  wc.lpszClassName = "Owner";
  wc.lpfnWndProc = DefWindowProc;
  RegisterClass(&wc);
  // The owner is wide enough to hold more than the painted text: 512 characters of 8 pixels from x
  // = 4 end at 4100, well short of 4300.
  HWND owner = CreateWindowEx(0, "Owner", "", WS_POPUP | WS_VISIBLE, 0, 0, 4300, 60, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_EQ(create_drawing_status_line(owner, 2, nullptr, 0, ""), 1);
  EXPECT_EQ(create_drawing_status_line(owner, 2, nullptr, 0, ""), 0) << "one per owner";
  HWND s = drawing_status_window(owner);
  EXPECT_EQ(drawing_status_height(owner), 19);
  RECT r{};
  GetWindowRect(s, &r);
  EXPECT_EQ(r.bottom - r.top, 19);
  EXPECT_EQ(r.right - r.left, 4300);
  // The line sits at the bottom of its owner: 60 - 19 = 41.
  EXPECT_EQ(r.top, 41);
  // 600 characters of 8 pixels from x = 4: only 512 are painted.
  EXPECT_EQ(set_drawing_status_text(owner, std::string(600, 'W').c_str()), 1);
  const COLORREF text = GetSysColor(COLOR_BTNTEXT), shadow = GetSysColor(COLOR_BTNSHADOW);
  // The last 100 pixels before 4100 must contain text and the area after it none, which fixes the
  // cut at 512 characters from both sides.
  EXPECT_TRUE(has_colour(s, 4000, 3, 4100, 16, text));
  EXPECT_FALSE(has_colour(s, 4100, 3, 4290, 16, text));
  EXPECT_FALSE(has_colour(s, 6, 3, 100, 16, shadow));
  // No text is set again here; the change of state alone has to bring about the new colour.
  EnableWindow(s, FALSE);
  EXPECT_TRUE(has_colour(s, 6, 3, 100, 16, shadow)) << "a disabled line paints in the shadow colour";
  EXPECT_FALSE(has_colour(s, 6, 3, 100, 16, text));
  // A null text is refused with 0 and does not count as an empty line.
  EXPECT_EQ(set_drawing_status_text(owner, nullptr), 0);
  EXPECT_EQ(destroy_drawing_status_line(owner), 1);
  EXPECT_FALSE(IsWindow(s));
  EXPECT_EQ(drawing_status_height(owner), 0);
  // Form status lines: no form is open, so none can be made.
  EXPECT_EQ(create_status_line(3, 7, nullptr, 0, "x"), 0);
  EXPECT_EQ(status_line_control_id(3), -1);
}

// The same canvas code runs inside an MDI frame here. The setting must be made before open(),
// where the frame is created.
TEST_F(Windows, MdiFrameHoldsTheCanvasWindows) {
  setenv("QORMDIAPP", "on", 1);
  open();
  HWND frame = get_mdi_frame(), client = get_mdi_client();
  ASSERT_NE(frame, nullptr);
  char title[32] = {};
  GetWindowText(frame, title, sizeof title);
  EXPECT_STREQ(title, "QOR/TAVO");
  HWND canvas_frame = canvas_window_frame(0);
  EXPECT_EQ(GetParent(canvas_frame), client);
  EXPECT_EQ(GetMenu(canvas_frame), nullptr) << "no Pan/Zoom menu in an MDI child";
  // The accelerators still reach the focused canvas frame.
  display_calls().CANZM2 = record_zoom;
  HWND d = drawing(0);
  // The key is handled inside GETPICKLOCATION and zooms at once, without producing a pick. The
  // click queued after it is what lets the wait return.
  win32_input_key(d, 'I', MK_CONTROL);
  win32_input_click(d, 5, 5, 0);
  int key = 0, canvas = 0;
  float x = 0, y = 0;
  GETPICKLOCATION(&key, &x, &y, &canvas);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0], "CANZM2 9999 4");
  // Help has no viewer: the request is logged.
  testing::internal::CaptureStderr();
  SendMessage(frame, WM_COMMAND, 4001, 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("help"), std::string::npos);
  // Command numbers above 25000 turn into negative values, 25000 - 25010 = -10, while ordinary
  // ones pass through unchanged.
  EXPECT_EQ(frame_command_value(25010), -10);
  EXPECT_EQ(frame_command_value(1001), 1001);
  // Closing the frame removes even the default canvas, which refuses to close on its own, and
  // resets the default number to -1.
  SendMessage(frame, WM_CLOSE, 0, 0);
  EXPECT_EQ(get_mdi_frame(), nullptr);
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_EQ(canvas_window_frame(0), nullptr) << "its canvas windows went with it";
  EXPECT_EQ(get_default_canvas(), -1);
}

// The first argument of the notice tells the stage: 0 on press, 1 on move, 2 on release. Unlike
// pan mode, drag mode ends with the release and the cursor returns to 0.
TEST_F(Windows, DragNoticesAndHiddenCanvases) {
  open();
  display_calls().CNVDRG = record_drag;
  HWND d = drawing(0);
  DRAGCD();
  EXPECT_EQ(get_cursor_mode(), 3);
  // Client y 437 is the bottom edge and so world 0. The move to x 218 gives 218 / 4.37 = 49.8856,
  // and the release at (437, 0) is 100 units both ways.
  canvas_button_event(d, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 437));
  canvas_mouse_move(d, MK_LBUTTON, MAKELPARAM(218, 437));
  canvas_button_up(d, 0, MAKELPARAM(437, 0));
  EXPECT_EQ(get_drag_mode(), 0);
  EXPECT_EQ(get_cursor_mode(), 0);
  const std::vector<std::string> want{"CNVDRG 0 0 0", "CNVDRG 1 4988 0", "CNVDRG 2 10000 10000"};
  EXPECT_EQ(calls(), want);
  // Window type 9 makes a hidden canvas without a title.
  window_placement p{0, 0, 0, -1, 0, 0, 0};
  window_size s{1, 100, 100};
  // The name "Named" is passed all the same, to show that a hidden canvas does not take it as its
  // title.
  int unused = 0, type = 9, units = 1, canvas = -1, status = -1;
  CREATECANVAS("Named", &unused, &p, &s, &type, &units, nullptr, &canvas, &status);
  EXPECT_EQ(status, 0);
  HWND frame = canvas_window_frame(canvas);
  EXPECT_FALSE(IsWindowVisible(frame));
  EXPECT_EQ(GetWindowTextLength(frame), 0);
}

// Loses the focus after SETBRUSH but before DOBRUSH has supplied a buffer. The notice is still
// answered with 1, and the mode must survive it, so that a stroke can follow.
TEST_F(Windows, FocusLostInBrushModeWithoutABuffer) {
  open();
  SETBRUSH();
  EXPECT_EQ(canvas_focus_lost(), 1);
  EXPECT_EQ(get_brush_mode(), 1) << "no points: the stroke stays open";
}

}  // namespace
