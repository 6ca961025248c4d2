// The size and place of new canvas windows on the screen. All sizes and
// coordinates are screen pixels in signed 16-bit arithmetic.
#include "display/driver/window_placement.h"

#include "display/canvas/canvas_windows.h"
#include "display/widgets/forms.h"
#include "display/bridge/window_wrappers.h"
#include "display/bridge/xlib.h"

namespace display {
namespace {

// Works out the screen rectangle of a new window. initial_window_rect first fixes the size through
// outer_window_size, because window_position needs the final width and height to align the window
// and keep it on the screen. For codes that refer to something, reference_anchor turns the
// reference into a point and a size, and place_by_code sets the window against them. The counter
// below is the one state kept between calls, and it moves on with each cascaded placement.
std::int16_t cascade_counter = 50;

// Values outside the 16-bit range wrap: 40000 becomes -25536, which the later range checks then
// see as negative.
std::int16_t s16(int v) { return static_cast<std::int16_t>(v); }

}  // namespace

// A null record or a code outside 1 to 5 gives 0 and leaves the record alone. Kind 2 makes
// outer_window_size add the menu height later.
DriverStatus default_window_size(int code, window_size* size) {
  if (!size || code < 1 || code > 5) return 0;
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  size->kind = 2;
  switch (code) {
    case 1: size->width = 640; size->height = 480; break;
    case 2:
      // The cast drops the fraction: a screen 1366 wide gives 910.
      size->width = static_cast<std::int32_t>(static_cast<float>(sw) * 0.6666666666666666);
      size->height = sh - GetSystemMetrics(SM_CYCAPTION);
      break;
    case 3: size->width = sw; size->height = sh - 120; break;
    case 4: size->width = sw; size->height = sh; break;
    default: size->width = 64; size->height = 64; break;
  }
  return 1;
}

// A size that is not positive becomes 300 by 300, also in the caller's record, and gets no menu
// height. Otherwise, with kind 2, height 480 and a menu of 20, the result is 500.
void outer_window_size(window_size* size, std::int16_t* w, std::int16_t* h) {
  std::int16_t width, height;
  if (size->width <= 0 || size->height <= 0) {
    *size = window_size{0, 300, 300};
    width = height = 300;
  } else {
    width = s16(size->width);
    height = s16(size->height);
    if (size->kind != 1) height = s16(height + get_menu_height());
  }
  // Reached when the narrowing wrapped: a width of 40000 passes the first test but arrives here
  // negative and becomes 10.
  if (width < 1) width = 10;
  if (height < 1) height = 10;
  const Size16 screen = get_screen_size();
  if (width > screen.width) width = screen.width;
  if (height > screen.height) height = screen.height;
  *w = width;
  *h = height;
}

// Answers 50, 75 and so on up to 500, then 50 again. window_position uses one value for both x and
// y, so successive windows step down a diagonal.
std::int16_t next_cascade_position() {
  const std::int16_t v = cascade_counter;
  cascade_counter = s16(cascade_counter + 25);
  if (cascade_counter > 500) cascade_counter = 50;
  return v;
}

// Without a usable reference window the whole screen serves as the reference. A canvas number that
// is not found ends the call with that status before the outputs are written.
DriverStatus reference_anchor(const window_placement* p, std::int16_t* ax, std::int16_t* ay,
                              std::int16_t* rw, std::int16_t* rh) {
  const Size16 screen = get_screen_size();
  std::int16_t L = 0, T = 0, W = screen.width, H = screen.height;
  HWND ref = nullptr;
  bool lookup = false;
  if (p->reference == -2) {
    ref = canvas_window_frame(0);
    lookup = true;
  } else if (p->reference >= 0) {
    get_form_window(p->reference, &ref);
    lookup = ref != nullptr;
  } else if (p->reference <= -10) {
    CanvasWindowRecord* r = nullptr;
    // A reference of -13 means canvas 3, and -10 means canvas 0.
    DriverStatus s = find_canvas_window_by_number(-(p->reference + 10), &r);
    if (s != 1) return s;
    ref = r->frame;
    lookup = true;
  }
  RECT rect{};
  if (lookup && get_window_rect(ref, &rect)) {
    const OriginSize o = rect_origin_size(rect);
    L = o.left;
    T = o.top;
    W = o.width;
    H = o.height;
  }
  const std::int16_t R = s16(L + W), B = s16(T + H), CX = s16(L + W / 2), CY = s16(T + H / 2);
  std::int16_t x = L, y = T;
  // Codes 12 to 19 pick the middles and corners of the rectangle; other values, 11 included, keep
  // its top left corner. Only 0 applies dx and dy.
  switch (p->anchor) {
    case 0: x = s16(L + p->dx); y = s16(T + p->dy); break;
    case 12: x = CX; break;
    case 13: x = R; break;
    case 14: y = CY; break;
    case 15: x = CX; y = CY; break;
    case 16: x = R; y = CY; break;
    case 17: y = B; break;
    case 18: x = CX; y = B; break;
    case 19: x = R; y = B; break;
    default: break;
  }
  *ax = x;
  *ay = y;
  *rw = W;
  *rh = H;
  return 1;
}

// Codes 1 to 4 put the window above, below, left or right of the reference, 5 centres it, and 11
// to 19 lay the window's own matching point on the anchor. With code 19, anchor 800, 600 and size
// 200 by 100, the window starts at 600, 500.
DriverStatus place_by_code(int code, std::int16_t ax, std::int16_t ay, std::int16_t rw,
                           std::int16_t rh, std::int16_t ox, std::int16_t oy, std::int16_t w,
                           std::int16_t h, std::int16_t* x, std::int16_t* y) {
  int px = 0, py = 0;
  switch (code) {
    case 1: px = ax; py = ay - h; break;
    case 2: px = ax; py = ay + rh; break;
    case 3: px = ax - w; py = ay; break;
    case 4: px = ax + rw; py = ay; break;
    case 5: px = ax + (rw - w) / 2; py = ay + (rh - h) / 2; break;
    case 6: px = ax + ox; py = ay + oy; break;
    case 11: px = ax; py = ay; break;
    case 12: px = ax - w / 2; py = ay; break;
    case 13: px = ax - w; py = ay; break;
    case 14: px = ax; py = ay - h / 2; break;
    case 15: px = ax - w / 2; py = ay - h / 2; break;
    case 16: px = ax - w; py = ay - h / 2; break;
    case 17: px = ax; py = ay - h; break;
    case 18: px = ax - w / 2; py = ay - h; break;
    case 19: px = ax - w; py = ay - h; break;
    default: return 0;
  }
  const Size16 screen = get_screen_size();
  std::int16_t cx = s16(px), cy = s16(py);
  // Only the right and bottom edges are held here; window_position raises negative results to 0
  // afterwards.
  if (cx + w > screen.width) cx = s16(screen.width - w);
  if (cy + h > screen.height) cy = s16(screen.height - h);
  *x = cx;
  *y = cy;
  return 1;
}

DriverStatus window_position(const window_placement* p, std::int16_t w, std::int16_t h,
                             std::int16_t* x, std::int16_t* y) {
  *x = *y = 0;
  DriverStatus s = 1;
  if (p->code == -99999) {
    s = 0;
  } else if (p->code == -1) {
    *x = *y = next_cascade_position();
  } else if (p->code == 0) {
    *x = s16(p->x);
    *y = s16(p->y);
  } else {
    std::int16_t ax = 0, ay = 0, rw = 0, rh = 0;
    s = reference_anchor(p, &ax, &ay, &rw, &rh);
    if (s == 1) s = place_by_code(p->code, ax, ay, rw, rh, s16(p->x), s16(p->y), w, h, x, y);
    if (s != 1) *x = *y = 0;
  }
  if (*x < 0) *x = 0;
  if (*y < 0) *y = 0;
  return s;
}

DriverStatus initial_window_rect(window_size* size, const window_placement* placement, RECT* rect) {
  std::int16_t w = 0, h = 0, x = 0, y = 0;
  outer_window_size(size, &w, &h);
  // The status is not passed on, so a placement that fails still yields a window at 0, 0.
  window_position(placement, w, h, &x, &y);
  *rect = RECT{x, y, x + w, y + h};
  return 1;
}

}  // namespace display
