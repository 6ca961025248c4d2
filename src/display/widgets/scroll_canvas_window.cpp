// The windows of the scrolling canvases of dialogs: their creation, paint,
// scroll bar and keys, and the click that picks a symbol for the form.
#include "display/widgets/scroll_canvas_window.h"

#include <algorithm>
#include <memory>

#include "display/bridge/bitmaps.h"
#include "display/bridge/display_calls.h"
#include "display/bridge/modal_events.h"
#include "display/bridge/window_wrappers.h"
#include "display/bridge/xlib.h"
#include "display/canvas/canvas_records.h"
#include "display/canvas/canvas_windows.h"
#include "display/canvas/driver_state.h"
#include "display/widgets/forms.h"

namespace display {
namespace {

// Shows a tall drawing through a smaller window in a dialog. Each canvas has a visible window that
// paints and takes input, and a hidden drawing window whose backing bitmap supplies the picture.
// Both are tied together by a ScrollCanvasRecord, whose position is the number of pixel rows
// scrolled off the top; scrolling changes it, and painting and clicks add it to their y
// coordinates. Keys are turned into scroll messages, so they take the same path as the scroll bar.
constexpr const char* kModule = "graphics/win32/xlib/scrollcanvas";
// Distances in pixels for a line and a page step.
constexpr std::int16_t kLine = 5, kPage = 50;

// Works out the wanted position, limits it to the range and shifts the pixels already on screen.
// Codes above SB_BOTTOM, such as SB_ENDSCROLL, carry no movement and are dropped.
void scroll(ScrollCanvasRecord& r, int code, int thumb) {
  if (!r.scroll || code > SB_BOTTOM) return;
  int p = r.position;
  switch (code) {
    case SB_LINEUP: p -= kLine; break;
    case SB_LINEDOWN: p += kLine; break;
    case SB_PAGEUP: p -= kPage; break;
    case SB_PAGEDOWN: p += kPage; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: p = thumb; break;
    case SB_TOP: p = 0; break;
    case SB_BOTTOM: p = r.maximum; break;
  }
  // A page up from 20 gives -30, which becomes 0, so the picture moves by 20 rows and not by 50.
  p = std::clamp(p, 0, static_cast<int>(r.maximum));
  if (p == r.position) return;
  // Old minus new: a higher position moves the picture up, so going from 0 to 5 scrolls the pixels
  // by -5.
  const int delta = r.position - p;
  // Must be stored before UpdateWindow, which paints the uncovered strip at once and reads the
  // position there.
  r.position = static_cast<std::int16_t>(p);
  if (ScrollWindowEx(r.visible, 0, delta, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE) == 0)
    report_api_error(kModule, 0, "ScrollWindowEx", GetLastError());
  UpdateWindow(r.visible);
  set_window_scroll_pos(r.visible, 1, r.position);
}

// Turns a click in the visible window into world coordinates of the drawing window and asks SYMPIK
// for a symbol there. The event posted to the form names the canvas, not the symbol found.
void click(ScrollCanvasRecord& r, int x, int y) {
  if (!r.scroll) return;
  double wx = 0, wy = 0;
  if (pixels_to_world(r.drawing, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y + r.position), &wx, &wy) != 1)
    return;
  // Preset to "nothing picked", so the form hears nothing if SYMPIK leaves it alone.
  int symbol = -1;
  display_calls().SYMPIK(r.number, wx, wy, symbol);
  if (symbol == -1) return;
  int form = 0;
  if (get_form_of_window(r.parent, &form) == 1) post_form_event(form, r.id, 1000);
}

void paint(ScrollCanvasRecord& r) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(r.visible, &ps);
  if (dc && r.bitmap) {
    // Maps the area to repaint onto the bitmap: at position 50, window row 10 comes from bitmap
    // row 60. With dynamic pan on, the source lies a further canvas width to the right and height
    // down.
    POINT from{ps.rcPaint.left, r.position + ps.rcPaint.top};
    if (get_dynamic_pan()) {
      from.x += r.width;
      from.y += r.height;
    }
    blit_bitmap_from(dc, r.bitmap, ps.rcPaint, from);
  }
  // Runs even without a bitmap, because BeginPaint needs its EndPaint on every path.
  EndPaint(r.visible, &ps);
}

}  // namespace

// Makes the record, the two windows and the canvas object, in that order, and returns the visible
// window or null.
HWND create_scroll_canvas(HWND parent, int id, const RECT& rect, int vertical_bar) {
  const UINT style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  register_class_once(kModule, kBitmapScrollClass, ScrollCanvasWndProc, style, nullptr,
                      GetSysColorBrush(COLOR_BTNFACE), nullptr);
  register_class_once(kModule, kScrollCanvasClass, ScrollCanvasWndProc, style, nullptr,
                      static_cast<HBRUSH>(GetStockObject(get_dark_canvas() ? BLACK_BRUSH : WHITE_BRUSH)),
                      nullptr);
  if (!list_find(kScrollCanvasList) && list_create(kScrollCanvasList) != 1) return nullptr;
  auto owned = std::make_unique<ScrollCanvasRecord>();
  ScrollCanvasRecord* r = owned.get();
  r->id = static_cast<std::int16_t>(id);
  r->parent = parent;
  if (list_insert(kScrollCanvasList, 1, r) != 1) return nullptr;
  // The list holds the bare pointer from here on, so the unique_ptr must let go; before this point
  // a failed insert still frees the record.
  owned.release();
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  // Messages sent while this call runs find no record with this window, as visible is assigned on
  // return, and so get default handling.
  r->visible = CreateWindowEx(0, kBitmapScrollClass, "",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | (vertical_bar ? WS_VSCROLL : 0),
                              rect.left, rect.top, width, height, parent,
                              reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)),
                              GetModuleHandle(nullptr), nullptr);
  // Created without WS_VISIBLE, since it serves as the drawing surface. With a scroll bar it is
  // 1000 pixels high whatever the visible height, and its id is offset by 20000 to differ from its
  // sibling's.
  if (r->visible)
    r->drawing = CreateWindowEx(0, kScrollCanvasClass, "", WS_CHILD, rect.left, rect.top, width,
                                vertical_bar ? 1000 : height, parent,
                                reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id + 20000)),
                                GetModuleHandle(nullptr), nullptr);
  const int number = r->drawing ? next_canvas_window_number() : -1;
  r->number = static_cast<std::int16_t>(number);
  // Any failure since the insert ends here. The windows go before the record, because their
  // destruction still sends messages that look it up.
  if (!r->drawing || number < 0 || create_canvas_object(r->drawing, number, 1, 1) != 1) {
    if (r->drawing) DestroyWindow(r->drawing);
    if (r->visible) DestroyWindow(r->visible);
    free_scroll_canvas_record(r);
    return nullptr;
  }
  r->rect = rect;
  r->scroll = vertical_bar ? 1 : 0;
  // The backing bitmap is asked for after create_canvas_object has succeeded on the drawing
  // window.
  backing_bitmap_of(r->drawing, &r->bitmap);
  recompute_scroll_range(*r);
  return r->visible;
}

LRESULT ScrollCanvasWndProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  ScrollCanvasRecord* r = nullptr;
  // Both window classes share this procedure, but the drawing window fails the second test and
  // gets default handling throughout.
  if (find_scroll_canvas_by_window(window, &r) == 1 && window == r->visible) {
    switch (message) {
      case WM_PAINT: paint(*r); return 0;
      case WM_VSCROLL:
        scroll(*r, LOWORD(wp), static_cast<std::int16_t>(HIWORD(wp)));
        return 0;
      case WM_KEYDOWN: {
        // -1 marks a key without a scroll meaning; 0 would not do, as it is SB_LINEUP. Such keys
        // leave the switch and reach DefWindowProc.
        int code = -1;
        switch (static_cast<int>(wp)) {
          case VK_PRIOR: code = SB_PAGEUP; break;
          case VK_NEXT: code = SB_PAGEDOWN; break;
          case VK_END: code = SB_BOTTOM; break;
          case VK_HOME: code = SB_TOP; break;
          case VK_UP: code = SB_LINEUP; break;
          case VK_DOWN: code = SB_LINEDOWN; break;
        }
        if (code < 0) break;
        SendMessage(window, WM_VSCROLL, static_cast<WPARAM>(code), 0);
        return 0;
      }
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
        click(*r, static_cast<std::int16_t>(LOWORD(lp)), static_cast<std::int16_t>(HIWORD(lp)));
        return 0;
    }
  }
  return DefWindowProc(window, message, wp, lp);
}

}  // namespace display
