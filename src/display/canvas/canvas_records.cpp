// Canvas records and the window procedure of drawing windows.
#include "display/canvas/canvas_records.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "display/canvas/canvas_ops.h"
#include "display/canvas/coordinates.h"
#include "display/bridge/display_calls.h"
#include "display/canvas/driver_state.h"
#include "display/canvas/canvas_lines.h"
#include "display/canvas/palette.h"
#include "display/bridge/window_wrappers.h"
#include "display/canvas/pointer.h"
#include "display/canvas/canvas_numbers.h"
#include "display/canvas/scroll_canvas.h"
#include "display/bridge/xlib.h"
#include "host/display_settings.h"

namespace display {
namespace {

// Keeps one heap record per canvas window in the list kCanvasList and routes the window's messages
// through CanvasSubclassProc. create_canvas_object subclasses the window, makes its backing bitmap
// and lists the record; destroy_canvas_object undoes this and frees the GDI objects the record
// owns. The current canvas is remembered only as a window handle, and current_canvas looks its
// record up at each use. A size change replaces the backing bitmap, selects the canvas and calls
// its redraw callback, while painting just copies from the bitmap. Changes of pen or width flush
// the line buffer before the old pen is deleted.
struct ModuleState {
  HWND current = nullptr;
  bool resizing = false;
};
ModuleState& state() {
  static ModuleState s;
  return s;
}

// The rectangle starts at zero, so a window that cannot be measured counts as empty.
RECT client_of(HWND window) {
  RECT r{0, 0, 0, 0};
  GetClientRect(window, &r);
  return r;
}

// Deletes the record through a temporary owner, the counterpart of the release() in
// create_canvas_object.
void free_record(CanvasRecord* r) { std::unique_ptr<CanvasRecord> owner(r); }

// One hundred drawing units span the shorter side of the client area: 800 by 600 pixels give a
// factor of 6. The height is kept for turning y-up coordinates into window rows, so both have to
// be set again after each size change.
void set_units_from_client(CanvasRecord& r) {
  RECT c = client_of(r.window);
  LONG w = c.right - c.left, h = c.bottom - c.top;
  r.units.factor = static_cast<float>(std::min(w, h)) / 100.0f;
  r.units.height = static_cast<std::int16_t>(h);
}

// Fills a device context's rectangle with the canvas colour.
void clear_to_canvas_color(HDC dc, int x, int y, int w, int h) {
  PatBlt(dc, x, y, w, h, get_dark_canvas() ? BLACKNESS : WHITENESS);
}

}  // namespace

namespace {
// The middle ninth of a dynamic-pan bitmap begins a third of the way in.
bool third_of(HBITMAP bitmap, POINT& at) {
  BITMAP b{};
  // GetObject returns 0 for a handle that is no bitmap; `at` is then left alone and the caller has
  // to use another way.
  if (!bitmap || GetObject(bitmap, sizeof b, &b) == 0) return false;
  at = POINT{b.bmWidth / 3, b.bmHeight / 3};
  return true;
}
}  // namespace

// Gives what must be added to a window pixel to find the same pixel in the backing bitmap. It is
// zero without dynamic pan, and 800, 600 for a bitmap of 2400 by 1800.
POINT backing_offset(HWND window) {
  if (!get_dynamic_pan()) return POINT{0, 0};
  // The canvas's bitmap decides, so that what is drawn into it while the
  // window is being resized lands where its picture is.
  CanvasRecord* r = nullptr;
  POINT at{0, 0};
  if (find_canvas_by_window(window, &r) == 1 && third_of(r->backing, at)) return at;
  // Without a record or bitmap the client size serves instead; it equals a third of the bitmap
  // that create_backing_bitmap would make for this window.
  RECT c = client_of(window);
  return POINT{c.right - c.left, c.bottom - c.top};
}

namespace {
// Copies the picture of a canvas's old backing bitmap into its new one,
// its visible part anchored at the top left of the client area, so that
// what was drawn before a resize stays until the canvas is redrawn.
void carry_picture(HWND window, HBITMAP from, HBITMAP to) {
  BITMAP old{};
  if (GetObject(from, sizeof old, &old) == 0) return;
  POINT was{0, 0}, now{0, 0};
  // Without dynamic pan both offsets stay 0 and the picture is copied corner to corner.
  if (get_dynamic_pan() && (!third_of(from, was) || !third_of(to, now))) return;
  HDC dc = nullptr;
  get_window_dc(window, &dc);
  if (!dc) return;
  HDC src = nullptr, dst = nullptr;
  create_memory_dc(dc, &src);
  create_memory_dc(dc, &dst);
  // A memory context holds one bitmap at a time, so copying from bitmap to bitmap takes two of
  // them.
  if (src && dst) {
    HGDIOBJ old_src = SelectObject(src, from);
    HGDIOBJ old_dst = SelectObject(dst, to);
    // Shifts by the difference of the two offsets, so the old visible corner lands on the new one.
    // Growing from 800 by 600 to 1000 by 700 under dynamic pan moves the picture by 200, 100.
    // Parts that do not fit are clipped.
    BitBlt(dst, now.x - was.x, now.y - was.y, old.bmWidth, old.bmHeight, src, 0, 0, SRCCOPY);
    SelectObject(dst, old_dst);
    // Both bitmaps have to be deselected here: resize_canvas deletes the old one next, and
    // DeleteObject fails for a bitmap still selected in a context.
    SelectObject(src, old_src);
  }
  if (dst) delete_memory_dc(dst);
  if (src) delete_memory_dc(src);
  release_window_dc(window, dc);
}
}  // namespace

// Returns a cleared bitmap owned by the caller, or null if the context or the bitmap cannot be
// had.
HBITMAP create_backing_bitmap(HWND window) {
  RECT c = client_of(window);
  // An empty client area still gets a bitmap of one pixel, so a canvas can be created before its
  // window has a size.
  int w = std::max<LONG>(1, c.right - c.left), h = std::max<LONG>(1, c.bottom - c.top);
  if (get_dynamic_pan()) {
    w *= 3;
    h *= 3;
  }
  HDC dc = nullptr;
  get_window_dc(window, &dc);
  if (!dc) return nullptr;
  // The bitmap is made from the window's context. One made from a fresh memory context would be
  // monochrome.
  HBITMAP b = CreateCompatibleBitmap(dc, w, h);
  if (b) {
    HDC m = nullptr;
    create_memory_dc(dc, &m);
    if (m) {
      HGDIOBJ old = SelectObject(m, b);
      // A new bitmap has no defined contents, so it is filled with the canvas colour before
      // painting can show it.
      clear_to_canvas_color(m, 0, 0, w, h);
      SelectObject(m, old);
      delete_memory_dc(m);
    }
  }
  release_window_dc(window, dc);
  return b;
}

DriverStatus create_canvas_object(HWND window, int number, int window_type, int units) {
  // The list is created with the first canvas; later calls find it in place.
  if (list_first(kCanvasList) != 1) {
    DriverStatus s = list_create(kCanvasList);
    if (s != 1) return s;
  }
  // Until release() below, an early return frees the record by itself.
  std::unique_ptr<CanvasRecord> r(new (std::nothrow) CanvasRecord);
  if (!r) return kNoMemory;
  if (get_geometric_pen()) {
    r->line_cap = PS_ENDCAP_FLAT;
    r->line_join = PS_JOIN_MITER;
  }
  r->window = window;
  r->units.units = units;
  set_units_from_client(*r);
  r->redraw = ::REDRAW;
  // From here messages already reach CanvasSubclassProc. Until the record is listed,
  // get_old_window_proc finds nothing for the window and they go to DefWindowProc.
  r->old_proc = set_window_procedure(window, CanvasSubclassProc);
  if (!r->old_proc) return 0;
  // The number is stored in 16 bits, and find_canvas_by_number narrows its argument in the same
  // way, so both sides agree.
  r->number = static_cast<std::int16_t>(number);
  r->window_type = window_type;
  r->mark = kCanvasMark;
  r->backing_store = get_use_backing_store();
  r->backing = create_backing_bitmap(window);
  DriverStatus s = list_insert(kCanvasList, 0, r.get());
  if (s != 1) {
    // Without a listed record the subclass procedure could not find the old one, so the window
    // gets it back. The bitmap is deleted by hand, since the smart pointer frees only the record.
    set_window_procedure(window, r->old_proc);
    if (r->backing) DeleteObject(r->backing);
    return s;
  }
  // The list now holds the plain pointer, and destroy_canvas_object is what frees it.
  r.release();
  return 1;
}

// Reduces the status to 1 or 0, so callers cannot tell kNoMemory from other failures.
int make_canvas_object(HWND window, int number, int window_type, int units) {
  return create_canvas_object(window, number, window_type, units) == 1 ? 1 : 0;
}

namespace {
// Walks the list and stops at the first record that matches. The result is set to null first, so
// it is never left unset on failure. A match without the canvas mark gives kBadMark, which is why
// callers compare the status with 1 and do not just test it for zero.
template <class Match>
DriverStatus find_canvas(Match match, CanvasRecord** record) {
  if (record) *record = nullptr;
  if (list_first(kCanvasList) != 1) return 0;
  for (ListItem* i = list_head(kCanvasList); i; i = i->next) {
    auto* r = static_cast<CanvasRecord*>(i->object);
    if (!r || !match(*r)) continue;
    if (r->mark != kCanvasMark) return kBadMark;
    if (record) *record = r;
    return 1;
  }
  return 0;
}
}  // namespace

DriverStatus find_canvas_by_window(HWND window, CanvasRecord** record) {
  return find_canvas([window](const CanvasRecord& r) { return r.window == window; }, record);
}

DriverStatus find_canvas_by_number(int number, CanvasRecord** record) {
  // Narrowed like the stored number in create_canvas_object; comparing the full int could miss a
  // record whose number was cut.
  const auto n = static_cast<std::int16_t>(number);
  return find_canvas([n](const CanvasRecord& r) { return r.number == n; }, record);
}

DriverStatus destroy_canvas_object(HWND window) {
  CanvasRecord* r = nullptr;
  DriverStatus s = find_canvas_by_window(window, &r);
  if (s != 1) return s;
  const int number = r->number;
  // Announced while the record is still listed, so that code called from here can still look the
  // canvas up.
  display_calls().CANCLR(number);
  // If the old procedure cannot be put back, the record and its objects stay, because the subclass
  // procedure still needs them.
  if (!set_window_procedure(window, r->old_proc)) return 0;
  if (r->pen) DeleteObject(r->pen);
  if (r->fill_brush) DeleteObject(r->fill_brush);
  if (r->tile_brush) DeleteObject(r->tile_brush);
  if (r->backing) DeleteObject(r->backing);
  for (ListItem* i = list_first(kCanvasList) == 1 ? list_head(kCanvasList) : nullptr; i; i = i->next) {
    if (i->object == r) {
      // list_remove_current works on the current item, so the item found is made current first.
      // The walk ends right after, as `i` is no longer to be used once removed.
      list_set_current(kCanvasList, i);
      list_remove_current(kCanvasList);
      break;
    }
  }
  free_record(r);
  return 1;
}

// Gives null in `window` along with the failing status when the number is unknown.
DriverStatus canvas_window_of(int number, HWND* window) {
  CanvasRecord* r = nullptr;
  DriverStatus s = find_canvas_by_number(number, &r);
  if (window) *window = s == 1 ? r->window : nullptr;
  return s;
}

// Null means the window has no record; CanvasSubclassProc then uses DefWindowProc.
WNDPROC get_old_window_proc(HWND window) {
  CanvasRecord* r = nullptr;
  return find_canvas_by_window(window, &r) == 1 ? r->old_proc : nullptr;
}

// The default canvas is passed to the kernel as 9999, other canvases under their own number.
int kernel_canvas_number(const CanvasRecord& record) {
  return canvas_to_driver_number(record.number);
}

void select_canvas(int number) {
  CanvasRecord* r = nullptr;
  if (find_canvas_by_number(number, &r) != 1) return;
  // Lines buffered so far were meant for the canvas drawn on until now, so they go out before the
  // switch.
  flush_line_buffer();
  state().current = r->window;
  RECT c = client_of(r->window);
  const int w = c.right - c.left, h = c.bottom - c.top;
  // The canvas is already current at this point. A window without area, such as a minimised one,
  // only skips the calls that need a size.
  if (w <= 0 || h <= 0) return;
  const int k = kernel_canvas_number(*r);
  // Passes the client size and the driver's number for the canvas; this comes after the switch, so
  // code called from here sees the new current canvas.
  display_calls().IGLRESIZE(w, h, k);
  display_calls().CMAP();
}

DriverStatus get_current_window(HWND* window) {
  if (window) *window = state().current;
  return 1;
}

DriverStatus set_current_window(HWND window) {
  state().current = window;
  return 1;
}

// Gives 0 in `number` when there is no current canvas, so the status has to be checked to tell
// this from a canvas numbered 0.
DriverStatus get_current_canvas_number(int* number) {
  CanvasRecord* r = nullptr;
  DriverStatus s = current_canvas(&r);
  if (number) *number = s == 1 ? r->number : 0;
  return s;
}

// Searches by the remembered window at each call. After that canvas has been destroyed the caller
// gets a failing status and null, not a pointer to a freed record.
DriverStatus current_canvas(CanvasRecord** record) {
  return find_canvas_by_window(state().current, record);
}

namespace {
// Shared by the callback setters: it refuses a null callback and an unknown window with 0. A
// callback can therefore be replaced but not removed this way.
template <class Set>
DriverStatus set_by_window(HWND window, bool present, Set set) {
  CanvasRecord* r = nullptr;
  if (!present || find_canvas_by_window(window, &r) != 1) return 0;
  set(*r);
  return 1;
}
}  // namespace

DriverStatus set_motion_callback(HWND window, MotionCallback f) {
  return set_by_window(window, f != nullptr, [f](CanvasRecord& r) { r.motion = f; });
}
DriverStatus set_anchor_callback(HWND window, AnchorCallback f) {
  return set_by_window(window, f != nullptr, [f](CanvasRecord& r) { r.anchor = f; });
}
DriverStatus set_cursor_callback(HWND window, CursorCallback f) {
  return set_by_window(window, f != nullptr, [f](CanvasRecord& r) { r.cursor = f; });
}
// Found by canvas number, unlike the other callbacks, which go by window. Null is refused, so the
// default ::REDRAW stays until another function is given.
DriverStatus set_redraw_callback(int number, RedrawCallback f) {
  CanvasRecord* r = nullptr;
  if (!f || find_canvas_by_number(number, &r) != 1) return 0;
  r->redraw = f;
  return 1;
}
RedrawCallback get_redraw_callback(int number) {
  CanvasRecord* r = nullptr;
  return find_canvas_by_number(number, &r) == 1 ? r->redraw : nullptr;
}

// The new pen is made before the old one is deleted, so on failure the record keeps a usable pen.
// Buffered lines or an open batch may still refer to the old handle, so callers have to deal with
// those first.
DriverStatus make_canvas_pen(CanvasRecord& record) {
  LOGBRUSH b{BS_SOLID, record.line_color, 0};
  // Cap and join are combined into the style word and must therefore be PS_ENDCAP and PS_JOIN
  // flags, not plain counters.
  HPEN p = ExtCreatePen(static_cast<DWORD>(PS_GEOMETRIC | record.line_cap | record.line_join),
                        static_cast<DWORD>(static_cast<std::int32_t>(record.line_width)), &b, 0,
                        nullptr);
  if (!p) return 0;
  if (record.pen) DeleteObject(record.pen);
  record.pen = p;
  return 1;
}

// Works like make_canvas_pen: the old brush goes only once the new one exists.
DriverStatus make_fill_brush(CanvasRecord& record) {
  HBRUSH b = CreateSolidBrush(record.fill_color);
  if (!b) return 0;
  if (record.fill_brush) DeleteObject(record.fill_brush);
  record.fill_brush = b;
  return 1;
}

// The brush does not take over the bitmap, which remains the caller's to delete.
DriverStatus make_tile_brush(CanvasRecord& record, HBITMAP bitmap) {
  HBRUSH b = CreatePatternBrush(bitmap);
  if (!b) return 0;
  if (record.tile_brush) DeleteObject(record.tile_brush);
  record.tile_brush = b;
  return 1;
}

DriverStatus set_line_width(std::int16_t width) {
  CanvasRecord* r = nullptr;
  DriverStatus s = current_canvas(&r);
  if (s != 1) return s;
  // An unchanged width returns before the flush, so repeated settings do not break up the line
  // buffer.
  if (r->line_width == width) return 1;
  flush_line_buffer();
  const bool batch = get_batching() != 0;
  // The batch was begun with the pen about to be deleted, so it is closed around the change and
  // opened again with the new pen.
  if (batch) end_draw_batch();
  r->line_width = width;
  s = make_canvas_pen(*r);
  if (batch) begin_draw_batch();
  return s;
}

namespace {
// Sets cap or join through a member pointer, so that both share one path. Without geometric pens
// the call succeeds and changes nothing.
DriverStatus set_pen_style(std::int32_t CanvasRecord::*field, std::int32_t value) {
  if (!get_geometric_pen()) return 1;
  CanvasRecord* r = nullptr;
  DriverStatus s = current_canvas(&r);
  if (s != 1) return s;
  flush_line_buffer();
  if (r->*field == value) return 1;
  r->*field = value;
  return make_canvas_pen(*r);
}

// Reads one field of a canvas by number. For an unknown canvas it gives the type's zero value and
// status 0, so a colour of 0 is black only if the status is 1.
template <class T>
DriverStatus get_field(int number, T CanvasRecord::*field, T* out) {
  CanvasRecord* r = nullptr;
  if (find_canvas_by_number(number, &r) != 1) {
    if (out) *out = T{};
    return 0;
  }
  if (out) *out = r->*field;
  return 1;
}
}  // namespace

DriverStatus set_line_cap(std::int32_t cap) { return set_pen_style(&CanvasRecord::line_cap, cap); }
DriverStatus set_line_join(std::int32_t join) {
  return set_pen_style(&CanvasRecord::line_join, join);
}

DriverStatus get_line_color(int number, COLORREF* c) { return get_field(number, &CanvasRecord::line_color, c); }
DriverStatus get_fill_color(int number, COLORREF* c) { return get_field(number, &CanvasRecord::fill_color, c); }
DriverStatus get_line_width(int number, std::int16_t* w) { return get_field(number, &CanvasRecord::line_width, w); }
DriverStatus get_line_cap(int number, std::int32_t* v) { return get_field(number, &CanvasRecord::line_cap, v); }
DriverStatus get_line_join(int number, std::int32_t* v) { return get_field(number, &CanvasRecord::line_join, v); }

// A factor of 0 goes with a failing status; callers that divide by it have to check first.
DriverStatus get_pixel_factor(float* factor) {
  CanvasRecord* r = nullptr;
  DriverStatus s = current_canvas(&r);
  if (factor) *factor = s == 1 ? r->units.factor : 0.0f;
  return s;
}

// Changes the units of every canvas with this window type, not just the current one; later
// conversions use the new code.
DriverStatus set_window_units(int units, int window_type) {
  for_each_canvas([&](CanvasRecord& r) {
    if (r.window_type == window_type) r.units.units = units;
  });
  return 1;
}

DriverStatus world_to_pixels(int number, double x, double y, std::int16_t* px, std::int16_t* py) {
  CanvasRecord* r = nullptr;
  DriverStatus s = find_canvas_by_number(number, &r);
  if (s != 1) return s;
  // The units are fixed at 1 rather than taken from the record, so the result does not depend on
  // set_window_units. The coordinates are narrowed to float on the way.
  DevicePoint d = world_to_device(r->window, 1, static_cast<float>(x), static_cast<float>(y),
                                  r->units.m, r->units.k);
  if (px) *px = d.column;
  if (py) *py = d.row;
  return 1;
}

DriverStatus pixels_to_world(HWND window, std::int16_t px, std::int16_t py, double* x, double* y) {
  CanvasRecord* r = nullptr;
  DriverStatus s = find_canvas_by_window(window, &r);
  if (s != 1) return s;
  // The way back uses the canvas's own units code, with the inverse kernel and map
  // transformations.
  MapPoint p = device_to_world(window, r->units.units, px, py, r->units.k, r->units.ki, r->units.mi);
  if (x) *x = p.x;
  if (y) *y = p.y;
  return 1;
}

DriverStatus canvas_height_pixels(int number, float height, std::int16_t* pixels) {
  CanvasRecord* r = nullptr;
  DriverStatus s = find_canvas_by_number(number, &r);
  if (s != 1) return s;
  // The second row of the kernel transformation: b = k[3], c = k[5].
  const float h = r->units.k[3] * height + r->units.k[5];
  // The transformed height is in hundredths of the shorter side. With k[3] = 1, k[5] = 0, a height
  // of 2 and canvas_min_side giving 600, the result is 12 pixels; fractions are cut off.
  if (pixels) *pixels = static_cast<std::int16_t>(h * canvas_min_side(r->window) / 100.0f);
  return 1;
}

DriverStatus set_drawing_window_height(int number, std::int16_t pixels) {
  HWND w = nullptr;
  if (canvas_window_of(number, &w) != 1) return 0;
  RECT r{};
  get_window_rect(w, &r);
  POINT tl{r.left, r.top};
  HWND parent = GetParent(w);
  // MoveWindow expects a child's position in the parent's client coordinates, while the window
  // rectangle is in screen coordinates. Without the conversion the window would jump when only its
  // height should change.
  if (parent) ScreenToClient(parent, &tl);
  return MoveWindow(w, tl.x, tl.y, r.right - r.left, pixels, TRUE) ? 1 : 0;
}

// Lends the record's handle and does not copy it. The record still owns the bitmap, and the next
// resize replaces it, so the handle must not be deleted or kept.
DriverStatus get_backing_bitmap(HWND window, HBITMAP* bitmap) {
  CanvasRecord* r = nullptr;
  DriverStatus s = find_canvas_by_window(window, &r);
  if (bitmap) *bitmap = s == 1 ? r->backing : nullptr;
  return s;
}
DriverStatus backing_bitmap_of(HWND window, HBITMAP* bitmap) { return get_backing_bitmap(window, bitmap); }
DriverStatus get_current_backing_bitmap(HBITMAP* bitmap) {
  return get_backing_bitmap(state().current, bitmap);
}

DriverStatus resize_canvas(HWND window) {
  CanvasRecord* r = nullptr;
  DriverStatus s = find_canvas_by_window(window, &r);
  if (s != 1) return s;
  // Lines buffered for the old bitmap are drawn into it before it goes.
  flush_line_buffer();
  RECT c = client_of(window);
  HDC dc = nullptr;
  get_window_dc(window, &dc);
  if (dc) {
    clear_to_canvas_color(dc, 0, 0, c.right - c.left, c.bottom - c.top);
    release_window_dc(window, dc);
  }
  if (r->backing_store) {
    HBITMAP fresh = create_backing_bitmap(window);
    if (r->backing) {
      // The old picture is copied over before its bitmap is deleted, so the window has something
      // to show until the redraw.
      if (fresh) carry_picture(window, r->backing, fresh);
      if (!DeleteObject(r->backing)) {
        // If the old bitmap cannot be deleted, the record keeps it and the new one is dropped, so
        // neither handle is lost.
        if (fresh) DeleteObject(fresh);
        return 0;
      }
    }
    // This may be null if no new bitmap could be made; drawing and painting test for that and
    // leave the bitmap out.
    r->backing = fresh;
    // The scroll canvas was given the old handle, which is deleted by now, so it needs the new one
    // before anything refreshes it.
    if (r->window_type == 1) set_scroll_canvas_bitmap(r->number, r->backing);
  }
  // Done before the redraw, which converts coordinates with the new factor and height.
  set_units_from_client(*r);
  const int number = r->number;
  const int k = kernel_canvas_number(*r);
  RedrawCallback redraw = r->redraw;
  // Makes the resized canvas the current one, so that what the callback draws goes into it. The
  // values needed afterwards were read from the record beforehand.
  select_canvas(number);
  if (redraw) redraw(k);
  return 1;
}

DriverStatus paint_canvas(HWND window) {
  PAINTSTRUCT ps{};
  // BeginPaint also marks the area as painted. It is called even for a window without a record or
  // bitmap, as Windows would otherwise keep sending WM_PAINT.
  HDC dc = BeginPaint(window, &ps);
  CanvasRecord* r = nullptr;
  if (dc && find_canvas_by_window(window, &r) == 1 && r->backing) {
    HDC m = nullptr;
    create_memory_dc(dc, &m);
    if (m) {
      HPALETTE old_pal = nullptr, old_mpal = nullptr;
      select_palette(dc, &old_pal);
      select_palette(m, &old_mpal);
      HGDIOBJ old = SelectObject(m, r->backing);
      const POINT off = backing_offset(window);
      const RECT& p = ps.rcPaint;
      // Copies only the part that needs painting, from the same place in the bitmap moved by the
      // pan offset. With an offset of 800, 600 the window pixel 10, 20 comes from 810, 620.
      if (!BitBlt(dc, p.left, p.top, p.right - p.left, p.bottom - p.top, m, p.left + off.x,
                  p.top + off.y, SRCCOPY))
        report_api_error("graphics/win32/driver/canvas", __LINE__, "BitBlt", GetLastError());
      SelectObject(m, old);
      restore_palette(m, old_mpal);
      restore_palette(dc, old_pal);
      delete_memory_dc(m);
    }
  }
  // Each BeginPaint needs its EndPaint, so this is reached on every path, including the one that
  // copied nothing.
  EndPaint(window, &ps);
  return 1;
}

DriverStatus redraw_canvas(int number) {
  CanvasRecord* r = nullptr;
  if (find_canvas_by_number(number, &r) != 1) return 0;
  std::int32_t flags = 0;
  double value = 0;
  // The overlay state is read before the next line clears the crosshair flags, since it is needed
  // to bring the overlays back after the redraw.
  query_overlays(number, &flags, &value);
  for_each_canvas([](CanvasRecord& c) { c.overlays.crosshair.active = 0; });
  const int k = kernel_canvas_number(*r);
  if (r->redraw) r->redraw(k);
  // Flags of 0 mean that no overlay was on, and nothing is switched on again.
  if (flags) reactivate_overlays(flags, value);
  return 1;
}

DriverStatus canvas_focus_gained(HWND window) {
  SetFocus(window);
  CanvasRecord* r = nullptr;
  // The kernel is told the driver's number, 9999 for the default canvas; a window without a record
  // is not reported.
  if (find_canvas_by_window(window, &r) == 1) ::CNVFOC(kernel_canvas_number(*r));
  return 1;
}

DriverStatus canvas_focus_lost() {
  // A brush stroke under way is ended before the loss of focus is reported, but only if it has
  // points.
  if (get_brush_mode() && brush_has_points() == 1) end_brush(0);
  ::CNVFOC(-1);
  return 1;
}

// Handles a message for the canvas first and then, except where a case returns, passes it on to
// the window's earlier procedure.
LRESULT CanvasSubclassProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  bool pass = true;
  switch (message) {
    case WM_SIZE:
      // Redrawing can itself cause another WM_SIZE. The flag keeps such a nested message from
      // starting a second resize, while it still goes on to the old procedure.
      if (!state().resizing) {
        state().resizing = true;
        erase_canvas_overlays(window);
        // A window less than 2 pixels wide or high keeps its old bitmap and picture, and the
        // message ends here. The flag has to be reset on this path too, or later size changes
        // would be ignored.
        if (LOWORD(static_cast<std::uintptr_t>(lp)) < 2 || HIWORD(static_cast<std::uintptr_t>(lp)) < 2) {
          state().resizing = false;
          return 0;
        }
        // The value 1 is SIZE_MINIMIZED; the bitmap is kept for when the window comes back.
        if (wp != 1) resize_canvas(window);
        state().resizing = false;
      }
      break;
    case WM_SETFOCUS:
      canvas_focus_gained(window);
      break;
    case WM_PAINT:
      // Overlays are taken off before the copy from the bitmap paints over them.
      erase_canvas_overlays(window);
      paint_canvas(window);
      // Painting is finished, so the old procedure does not get the message and cannot draw over
      // the picture.
      return 0;
    case WM_SETCURSOR: {
      CanvasRecord* r = nullptr;
      // A callback that returns 1 keeps the message from the old procedure, which could set a
      // cursor of its own. Without a callback, or with another result, the message is passed on.
      if (find_canvas_by_window(window, &r) == 1 && r->cursor && r->cursor(window) == 1) return 0;
      break;
    }
    case WM_CHAR:
      canvas_key_event(window, wp);
      break;
    case WM_MOUSEMOVE:
      canvas_mouse_move(window, wp, lp);
      break;
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
      canvas_button_event(window, message, wp, lp);
      break;
    case WM_LBUTTONUP:
      canvas_button_up(window, wp, lp);
      break;
    default:
      break;
  }
  if (pass) {
    // Looked up after the handling above, not before it: if a handler destroyed the canvas, there
    // is no record any more and DefWindowProc takes the message.
    WNDPROC old = get_old_window_proc(window);
    result = old ? CallWindowProc(old, window, message, wp, lp) : DefWindowProc(window, message, wp, lp);
  }
  return result;
}

}  // namespace display
