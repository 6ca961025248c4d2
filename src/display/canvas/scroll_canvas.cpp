// The records of the scrolling canvases of dialogs.
#include "display/canvas/scroll_canvas.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "display/bridge/bitmaps.h"
#include "display/canvas/canvas_records.h"
#include "display/canvas/canvas_windows.h"
#include "display/bridge/display_calls.h"
#include "display/canvas/driver_state.h"
#include "display/bridge/window_wrappers.h"
#include "display/bridge/xlib.h"

namespace display {
namespace {

// Keeps the list of scroll canvases, each pairing a visible window with a separate drawing window
// and the bitmap to show. Lookups go by number, by either window, or by parent and id, and the
// other calls build on them. Setting a bitmap resets the scroll position, recomputes the range and
// invalidates the visible window. Destroying a canvas closes its windows first and frees the
// record last.
std::vector<ScrollCanvasRecord*> all_records() {
  return list_objects<ScrollCanvasRecord>(kScrollCanvasList);
}

template <class Match>
DriverStatus find_by(Match match, ScrollCanvasRecord** record) {
  return find_list_object(kScrollCanvasList, &ScrollCanvasRecord::mark, kScrollCanvasMark, match,
                          record);
}

// A record whose visible window is still null isn't found, so callers can use that window without
// checking it.
DriverStatus by_number(int number, ScrollCanvasRecord** r) {
  return find_by([number](const ScrollCanvasRecord& x) { return x.number == number && x.visible; }, r);
}

// With dynamic panning, bitmaps count as three times the shown size in each direction, so sizes
// are divided by 3.
int pan_divisor() { return get_dynamic_pan() ? 3 : 1; }

}  // namespace

void recompute_scroll_range(ScrollCanvasRecord& r) {
  int h = 0, w = 0;
  get_bitmap_size(r.bitmap, &h, &w);
  r.width = static_cast<std::int16_t>(w / pan_divisor());
  r.height = static_cast<std::int16_t>(h / pan_divisor());
  RECT c{};
  GetClientRect(r.visible, &c);
  // The range is the part of the picture that doesn't fit: 1200 rows in a client area 400 high
  // give 800, but with dynamic panning the height counts as 400 and the range is 0. Smaller
  // pictures are clamped to 0.
  r.maximum = r.bitmap ? static_cast<std::int16_t>(std::max<LONG>(0, r.height - c.bottom)) : 0;
  if (r.scroll) set_window_scroll_range(r.visible, 1, 0, r.maximum);
}

void free_scroll_canvas_record(ScrollCanvasRecord* r) {
  // Unlinked before the owner deletes the record at the end of the scope, so the list never holds
  // a dangling pointer.
  list_remove_object(kScrollCanvasList, r);
  std::unique_ptr<ScrollCanvasRecord> owned(r);
}


DriverStatus set_scroll_canvas_bitmap(int number, HBITMAP bitmap) {
  ScrollCanvasRecord* r = nullptr;
  DriverStatus s = by_number(number, &r);
  if (s != 1) return s;
  // A canvas that can't scroll is resized to the picture instead, before the range is computed
  // from its client area.
  if (!r->scroll) {
    int h = 0, w = 0;
    get_bitmap_size(bitmap, &h, &w);
    RECT at{};
    get_child_window_rect(r->visible, &at);
    MoveWindow(r->visible, at.left, at.top, w / pan_divisor(), h / pan_divisor(), TRUE);
  }
  r->x_offset = r->position = 0;
  // Only the handle is stored; the previous bitmap isn't deleted here.
  r->bitmap = bitmap;
  recompute_scroll_range(*r);
  InvalidateRect(r->visible, nullptr, TRUE);
  return 1;
}

DriverStatus invalidate_scroll_canvas(int number) {
  ScrollCanvasRecord* r = nullptr;
  DriverStatus s = by_number(number, &r);
  if (s == 1) InvalidateRect(r->visible, nullptr, TRUE);
  return s;
}

DriverStatus find_scroll_canvas_by_window(HWND window, ScrollCanvasRecord** record) {
  return find_by(
      [window](const ScrollCanvasRecord& x) { return x.visible == window || x.drawing == window; },
      record);
}

DriverStatus find_scroll_canvas(HWND parent, int id, ScrollCanvasRecord** record) {
  return find_by([&](const ScrollCanvasRecord& x) { return x.parent == parent && x.id == id; },
                 record);
}

DriverStatus destroy_scroll_canvas(HWND parent, int id) {
  ScrollCanvasRecord* r = nullptr;
  DriverStatus s = find_scroll_canvas(parent, id, &r);
  if (s != 1) return s;
  DestroyWindow(r->visible);
  int status = 0;
  display_calls().SYMCLS(r->number, status);
  destroy_canvas_object(r->drawing);
  DestroyWindow(r->drawing);
  // Must come last, as the steps above still read the number and drawing window from the record.
  free_scroll_canvas_record(r);
  return 1;
}

DriverStatus destroy_scroll_canvases_of(HWND parent) {
  // Loops over a separate vector of pointers, so removing records from the list doesn't disturb
  // the iteration.
  for (ScrollCanvasRecord* r : all_records())
    if (r && r->mark == kScrollCanvasMark && r->parent == parent) destroy_scroll_canvas(parent, r->id);
  return 1;
}

DriverStatus scroll_canvas_number(HWND parent, int id, int* number) {
  ScrollCanvasRecord* r = nullptr;
  DriverStatus s = find_scroll_canvas(parent, id, &r);
  if (s == 1 && number) *number = r->number;
  return s;
}

DriverStatus scroll_canvas_exists(HWND parent, int id) {
  ScrollCanvasRecord* r = nullptr;
  return find_scroll_canvas(parent, id, &r);
}

DriverStatus scroll_canvas_selection_text(HWND parent, int id, char* text, int length) {
  ScrollCanvasRecord* r = nullptr;
  DriverStatus s = find_scroll_canvas(parent, id, &r);
  if (s != 1) return s;
  int symbol = -1;
  display_calls().SYMGET(r->number, symbol);
  // The length excludes the terminator, so the buffer needs length + 1 bytes; with length 3, the
  // number 12345 is cut to "123".
  if (text && length >= 0) std::snprintf(text, static_cast<std::size_t>(length) + 1, "%d", symbol);
  return 1;
}

DriverStatus fit_scroll_canvas_drawing(HWND visible) {
  ScrollCanvasRecord* r = nullptr;
  DriverStatus s = find_scroll_canvas_by_window(visible, &r);
  if (s != 1) return s;
  RECT outer{};
  get_child_window_rect(visible, &outer);
  // The drawing window covers the visible one except for 17 pixels at the right: 217 wide becomes
  // 200.
  MoveWindow(r->drawing, outer.left, outer.top, outer.right - outer.left - 17,
             outer.bottom - outer.top, FALSE);
  return 1;
}

DriverStatus scroll_canvases_extent(HWND parent, RECT* extent) {
  *extent = RECT{};
  for (ScrollCanvasRecord* r : all_records())
    if (r && r->parent == parent) {
      // Left and top stay 0, so the result spans from the parent's origin to the furthest edges,
      // and is empty when the parent has no scroll canvases.
      extent->right = std::max(extent->right, r->rect.right);
      extent->bottom = std::max(extent->bottom, r->rect.bottom);
    }
  return 1;
}


}  // namespace display
