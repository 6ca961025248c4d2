// Pointer interaction on canvases: pick codes, drag, pan and brush, the
// overlays that follow the pointer on every canvas, rubber lines and the
// symbol box. Overlays are drawn inverting on the window only, so drawing
// one twice removes it.
#include "display/canvas/pointer.h"

#include <cmath>

#include "display/canvas/areas.h"
#include "display/canvas/canvas_records.h"
#include "display/canvas/canvas_windows.h"
#include "display/canvas/coordinates.h"
#include "display/bridge/display_calls.h"
#include "display/canvas/driver_state.h"
#include "display/canvas/input_loop.h"
#include "display/canvas/canvas_lines.h"
#include "display/canvas/scroll_canvas.h"
#include "display/bridge/window_wrappers.h"
#include "display/bridge/xlib.h"

namespace display {
namespace {

// Turns mouse and key input on a canvas into drags, pans, brush strokes or pick events, and keeps
// the inverted shapes on all canvases in step with the pointer. A button press sets the anchor
// first and then goes to the mode in force; a move serves that mode while the left button is held,
// then redraws the shapes through move_overlays. Shapes keep world points next to pixel points,
// because one world position falls on different pixels in each canvas. What was last drawn is
// stored per canvas, since inverting exactly the same pixels again is what removes it.
constexpr const char* kModule = "graphics/win32/driver/pointer";

// Pick code of the latest button press or digit key, shared by both handlers; 0 means nothing has
// arrived since take_last_key.
std::int16_t last_key = 0;

std::int16_t s16(long v) { return static_cast<std::int16_t>(v); }
// The cast through a signed 16-bit value matters: with the mouse captured, positions left of or
// above the window are negative, and a low word of 0xFFFB must read as -5, not 65531.
std::int16_t lp_x(LPARAM lp) { return static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lp))); }
std::int16_t lp_y(LPARAM lp) { return static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lp))); }

// World point to pixels and back with the canvas's own window units.
POINT to_pixels(const CanvasRecord& r, double x, double y) {
  DevicePoint d = world_to_device(r.window, r.units.units, x, y, r.units.m, r.units.k);
  return POINT{d.column, d.row};
}
// The caller chooses the units: brush_point asks for 1, rubber_polygon_start for the canvas's own.
WorldXY to_world(const CanvasRecord& r, std::int16_t px, std::int16_t py, int units) {
  MapPoint p = device_to_world(r.window, units, px, py, r.units.k, r.units.ki, r.units.mi);
  return WorldXY{p.x, p.y};
}

// Canvases of window type 1 are shown through a scroll canvas with the same number, so its visible
// window has to be invalidated after drawing.
void refresh_scroll(const CanvasRecord& r) {
  if (r.window_type == 1) invalidate_scroll_canvas(r.number);
}

bool any_active(const CanvasOverlays& o) {
  return o.crosshair.active || o.circle.active || o.cursor.active || o.box.active ||
         o.para.active || o.line.active || o.polygon.active;
}

// kAllOverlays is a request bit that stands for no shape itself, so it is replaced by the mask
// 0x17F, which holds the bits of all the shapes.
std::int32_t expand(std::int32_t flags) { return (flags & kAllOverlays) ? kEveryOverlay : flags; }

// Erases every drawn overlay of one canvas and zeroes its geometry.
void erase_drawn(CanvasRecord& r) {
  CanvasOverlays& o = r.overlays;
  HWND w = r.window;
  crosshair_erase(w, o.crosshair.vertical, o.crosshair.horizontal);
  rubber_circle_erase(w, &o.circle.drawn);
  rubber_circle_erase(w, &o.cursor.drawn);
  rubber_box_erase(w, o.box.drawn);
  rubber_parallel_erase(w, o.para.drawn);
  rubber_line_erase(w, o.line.drawn);
  rubber_polygon_erase(w, o.polygon.drawn);
  refresh_scroll(r);
}

// Input events count y upwards from the bottom edge: in a client area 400 pixels high, a click at
// y 30 is posted as 370. A window that belongs to no canvas posts nothing.
void post_pick(HWND window, int code, std::int16_t x, std::int16_t y) {
  CanvasRecord* r = nullptr;
  if (find_canvas_by_window(window, &r) != 1) return;
  RECT c{};
  GetClientRect(window, &c);
  post_input_event(r->number, s16(code), x, s16(c.bottom - c.top - y));
}

// Left, middle and right give 1, 2 and 3; Shift adds 3 and Control adds 6. Shift with the middle
// button is therefore 5 and Control with the right button 9, the two codes that end modes below.
// Control wins when both keys are held.
int pick_code(UINT message, WPARAM wp) {
  int code = message == WM_MBUTTONDOWN ? 2 : message == WM_RBUTTONDOWN ? 3 : 1;
  if (wp & MK_CONTROL) return code + 6;
  if (wp & MK_SHIFT) return code + 3;
  return code;
}

// Drag.
DriverStatus drag_begin(HWND window, std::int16_t x, std::int16_t y) {
  double wx = 0, wy = 0;
  DriverStatus s = pixels_to_world(window, x, y, &wx, &wy);
  if (s != 1) return s;
  // Mode 0 reports the absolute world start point, whereas the later modes 1 and 2 report the
  // displacement from it, so the start must be stored before drag_notice runs.
  display_calls().CNVDRG(0, wx, wy);
  set_drag_start(wx, wy);
  set_cursor_mode(4);
  return 1;
}
DriverStatus drag_notice(HWND window, int mode, std::int16_t x, std::int16_t y) {
  double wx = 0, wy = 0;
  DriverStatus s = pixels_to_world(window, x, y, &wx, &wy);
  if (s != 1) return s;
  const WorldPoint start = get_drag_start();
  display_calls().CNVDRG(mode, wx - start.x, wy - start.y);
  return 1;
}
// Drag mode and cursor are reset even when the final notice fails, so a failed conversion can't
// leave the canvas stuck in a drag.
DriverStatus drag_end(HWND window, std::int16_t x, std::int16_t y) {
  DriverStatus s = drag_notice(window, 2, x, y);
  set_drag_mode(0);
  set_cursor_mode(0);
  return s;
}

// Pan.
DriverStatus pan_move(HWND window, std::int16_t x, std::int16_t y) {
  set_pan_point(x, y);
  const PixelPoint start = get_pan_start();
  return show_pan_offset(window, x - start.x, y - start.y);
}

// Strips without any area are skipped, so callers may pass the uncovered strips of a pan
// unchecked.
void fill_background(HDC dc, const RECT& r) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(get_dark_canvas() ? BLACK_BRUSH : WHITE_BRUSH)));
}

// Brush.
DriverStatus brush_point(HWND window, std::int16_t x, std::int16_t y) {
  CanvasRecord* r = nullptr;
  DriverStatus s = find_canvas_by_window(window, &r);
  if (s != 1) return s;
  const WorldXY w = to_world(*r, x, y, 1);
  // Read before add_brush_point records the new point, so that it still holds the previous end of
  // the stroke.
  const PixelPoint last = get_last_brush_point();
  // A point that can't be stored ends the whole stroke with code 0 instead of leaving a gap in it.
  if (add_brush_point(x, y, w.x, w.y) != 1) {
    end_brush(0);
    return 0;
  }
  // An x of -25 marks that there is no previous point: the new one is stored, but there is no
  // segment to draw yet.
  if (last.x == -25) return 1;
  CanvasRecord* current = nullptr;
  if (display::current_canvas(&current) != 1) current = r;
  // The brush width is converted with the units of the current canvas, falling back to the canvas
  // under the pointer when there is none.
  std::int16_t width = length_to_pixels(current->window, 1, get_brush_width(), current->units.m,
                                        current->units.k);
  if (width == 0) width = 1;
  LOGBRUSH b{BS_SOLID, get_brush_color(), 0};
  // The pen needs a positive width: a conversion result of -4 gives 4, and 0 has already been
  // raised to 1.
  HPEN pen = ExtCreatePen(PS_GEOMETRIC, static_cast<DWORD>(width < 0 ? -width : width), &b, 0, nullptr);
  if (!pen) {
    report_api_error(kModule, __LINE__, "ExtCreatePen", GetLastError());
    return 0;
  }
  POINT p[2] = {{last.x, last.y}, {x, y}};
  line_polyline_direct(window, p, 2, pen, 0, r->backing_store, r->backing, 0, r->number);
  refresh_scroll(*r);
  DeleteObject(pen);
  return 1;
}

}  // namespace

// ---- overlay control ---------------------------------------------------------

DriverStatus activate_overlays(std::int32_t flags, double value) {
  for_each_canvas([&](CanvasRecord& r) {
    CanvasOverlays& o = r.overlays;
    if (flags & kRubberCircle) o.circle.active = 1;
    if (flags & kRubberLine) o.line.active = 1;
    if (flags & kRubberPolygon) o.polygon.active = 1;
    // The crosshair and the box or parallelogram exclude each other, and this order decides who
    // wins. With both crosshair and box requested on an idle canvas, the crosshair starts and the
    // box is refused; where a box is already active, the crosshair is refused instead.
    if ((flags & kCrosshair) && !o.box.active) o.crosshair.active = 1;
    if (!o.crosshair.active) {
      if (flags & kRubberBox) {
        o.box.active = 1;
        o.box.fixed_ratio = 0;
      }
      if (flags & kRatioBox) {
        o.box.active = 1;
        o.box.fixed_ratio = 1;
        o.box.ratio = value;
      }
      if (flags & kParallelogram) o.para.active = 1;
    }
    if (flags & kCircleCursor) {
      o.cursor.active = 1;
      // For the circle cursor, value is a length in canvas units, so each canvas gets its own
      // pixel radius.
      o.cursor.radius = length_to_pixels(r.window, r.units.units, static_cast<float>(value),
                                         r.units.m, r.units.k);
    }
  });
  return 1;
}

DriverStatus reactivate_overlays(std::int32_t flags, double value) {
  // The cursor bit is masked out because activate_overlays would convert the radius from a length,
  // while here it is already in pixels. Any box ratio still goes through the normal path.
  activate_overlays(flags & ~kCircleCursor, value);
  if (flags & kCircleCursor)
    for_each_canvas([&](CanvasRecord& r) {
      r.overlays.cursor.active = 1;
      r.overlays.cursor.radius = static_cast<std::int16_t>(value);
    });
  return 1;
}

namespace {
// Erases every canvas's drawn overlays, then applies `change` to each
// flagged overlay of every canvas.
template <class Change>
void change_overlays(std::int32_t flags, Change change) {
  flags = expand(flags);
  for_each_canvas([&](CanvasRecord& r) {
    // Erasing comes before the change, while the drawn geometry is still known; resetting a shape
    // first would leave its inverted pixels on the window. Unflagged shapes are erased as well and
    // return with the next move_overlays.
    erase_drawn(r);
    CanvasOverlays& o = r.overlays;
    if (flags & kCrosshair) change(o.crosshair);
    if (flags & kRubberCircle) change(o.circle);
    if (flags & kCircleCursor) change(o.cursor);
    if (flags & (kRubberBox | kRatioBox)) change(o.box);
    if (flags & kParallelogram) change(o.para);
    if (flags & kRubberLine) change(o.line);
    if (flags & kRubberPolygon) change(o.polygon);
  });
}
}  // namespace

DriverStatus erase_overlays(std::int32_t flags) {
  change_overlays(flags, [](auto& overlay) {
    // Resets the whole shape, including anchors, started flags and radius; inactive shapes are
    // left as they are.
    if (overlay.active) overlay = {};
  });
  return 1;
}

DriverStatus drop_overlays(std::int32_t flags) {
  // Only switches the shape off; its anchor points stay in the record, unlike in erase_overlays.
  change_overlays(flags, [](auto& overlay) { overlay.active = 0; });
  return 1;
}

// Either output pointer may be null. For an unknown canvas both outputs are set to 0 and the
// lookup status is returned.
DriverStatus query_overlays(int number, std::int32_t* flags, double* value) {
  CanvasRecord* r = nullptr;
  DriverStatus s = find_canvas_by_number(number, &r);
  std::int32_t f = 0;
  double v = 0;
  if (s == 1) {
    const CanvasOverlays& o = r->overlays;
    if (o.circle.active) f |= kRubberCircle;
    if (o.crosshair.active) f |= kCrosshair;
    if (o.box.active) {
      f |= kRubberBox;
      if (o.box.fixed_ratio) {
        f |= kRatioBox;
        v = o.box.ratio;
      }
    }
    if (o.line.active) f |= kRubberLine;
    if (o.polygon.active) f |= kRubberPolygon;
    if (o.para.active) f |= kParallelogram;
    if (o.cursor.active) {
      f |= kCircleCursor;
      // There is one value for two shapes, so the cursor radius replaces a box ratio when both are
      // active.
      v = o.cursor.radius;
    }
  }
  if (flags) *flags = f;
  if (value) *value = v;
  return s;
}

DriverStatus erase_canvas_overlays(HWND window) {
  CanvasRecord* r = nullptr;
  DriverStatus s = find_canvas_by_window(window, &r);
  if (s != 1) return s;
  erase_drawn(*r);
  return 1;
}

// Recomputes the pixel anchors from the world anchors, which stay valid when a canvas changes its
// transformation or size. Without this the next move would stretch the shapes from outdated
// pixels.
DriverStatus refresh_overlay_points() {
  for_each_canvas([](CanvasRecord& r) {
    CanvasOverlays& o = r.overlays;
    if (o.circle.active) o.circle.anchor_px = to_pixels(r, o.circle.anchor.x, o.circle.anchor.y);
    if (o.box.active) o.box.anchor_px = to_pixels(r, o.box.anchor.x, o.box.anchor.y);
    if (o.line.active) o.line.anchor_px = to_pixels(r, o.line.anchor.x, o.line.anchor.y);
    if (o.para.active) {
      o.para.first_px = to_pixels(r, o.para.first.x, o.para.first.y);
      o.para.current_px = to_pixels(r, o.para.current.x, o.para.current.y);
    }
    if (o.polygon.active) {
      o.polygon.first_px = to_pixels(r, o.polygon.first.x, o.polygon.first.y);
      o.polygon.last_px = to_pixels(r, o.polygon.last.x, o.polygon.last.y);
    }
  });
  return 1;
}

DriverStatus move_pointer_to(int number, double x, double y, int anchor) {
  HWND window = nullptr;
  DriverStatus s = canvas_window_of(number, &window);
  if (s != 1) return s;
  // Anchoring precedes the move so that the shapes are stretched from the new point rather than
  // the old anchor.
  if (anchor == 1) anchor_overlays(window, x, y);
  return move_overlays(window, x, y);
}

DriverStatus move_overlays(HWND window, double x, double y) {
  set_pointer_position(x, y);
  CanvasRecord* own = nullptr;
  // Only the canvas the pointer is in supplies the callback, although the shapes move on all
  // canvases. A window without a canvas still moves them, but no callback follows.
  MotionCallback motion = find_canvas_by_window(window, &own) == 1 ? own->motion : nullptr;
  // Shape code for the motion callback: 0 line, 1 box, 2 circle, 3 polygon or parallelogram, 4
  // none of these. Crosshair and circle cursor don't change it, and with several shapes active the
  // last assignment wins.
  int shape = 4;
  for_each_canvas([&](CanvasRecord& r) {
    CanvasOverlays& o = r.overlays;
    if (!any_active(o)) return;
    const POINT p = to_pixels(r, x, y);
    HWND w = r.window;
    if (o.crosshair.active) crosshair_move(w, p.x, p.y, o.crosshair.vertical, o.crosshair.horizontal);
    if (o.circle.active) {
      rubber_circle_move(w, p.x, p.y, o.circle.anchor_px, &o.circle.drawn);
      shape = 2;
    }
    if (o.cursor.active) circle_cursor_move(w, p.x, p.y, o.cursor.radius, &o.cursor.drawn);
    if (o.box.active) {
      if (o.box.fixed_ratio)
        rubber_ratio_box_move(w, p.x, p.y, o.box.ratio, o.box.anchor_px, o.box.drawn);
      else
        rubber_box_move(w, p.x, p.y, o.box.anchor_px, o.box.drawn);
      shape = 1;
    }
    if (o.line.active) {
      rubber_line_move(w, s16(p.x), s16(p.y), o.line.anchor_px, o.line.drawn);
      shape = 0;
    }
    if (o.polygon.active) {
      rubber_polygon_move(w, p.x, p.y, o.polygon.first_px, o.polygon.last_px, o.polygon.drawn);
      shape = 3;
    }
    if (o.para.active) {
      const std::int16_t base[4] = {s16(o.para.first_px.x), s16(o.para.first_px.y),
                                    s16(o.para.current_px.x), s16(o.para.current_px.y)};
      rubber_parallel_move(w, p.x, p.y, base, o.para.drawn);
      shape = 3;
    }
    refresh_scroll(r);
  });
  if (get_tracking()) display_calls().CNVMOV(x, y);
  // Called after the loop, when the shapes on all canvases already stand at the new position.
  if (motion) motion(window, x, y, shape);
  return 1;
}

DriverStatus anchor_overlays(HWND window, double x, double y) {
  CanvasRecord* own = nullptr;
  AnchorCallback anchor = find_canvas_by_window(window, &own) == 1 ? own->anchor : nullptr;
  for_each_canvas([&](CanvasRecord& r) {
    CanvasOverlays& o = r.overlays;
    // Crosshair and circle cursor have no anchor, so a canvas with only those is skipped.
    if (!(o.circle.active || o.line.active || o.box.active || o.para.active || o.polygon.active))
      return;
    const POINT p = to_pixels(r, x, y);
    const WorldXY w{x, y};
    // The three anchors are set together, even for shapes that are inactive on this canvas.
    o.circle.anchor = o.box.anchor = o.line.anchor = w;
    o.circle.anchor_px = o.box.anchor_px = o.line.anchor_px = p;
    if (o.para.active) {
      // Only the first anchor after activation sets the base point; later ones move just the
      // current point. Anchoring at A, B and C leaves first at A and current at C.
      if (!o.para.started) {
        o.para.first = w;
        o.para.first_px = p;
        o.para.started = 1;
      }
      o.para.current = w;
      o.para.current_px = p;
    }
    if (o.polygon.active) {
      // Works like the parallelogram: first stays at the starting vertex while last follows each
      // new one, and the moving shape is drawn from both.
      if (!o.polygon.started) {
        o.polygon.first = w;
        o.polygon.first_px = p;
        o.polygon.started = 1;
      }
      o.polygon.last = w;
      o.polygon.last_px = p;
    }
  });
  set_anchor_point(x, y);
  if (anchor) anchor(x, y);
  return 1;
}

DriverStatus anchor_at_pixel(HWND window, std::int16_t px, std::int16_t py) {
  double x = 0, y = 0;
  DriverStatus s = pixels_to_world(window, px, py, &x, &y);
  if (s != 1) return s;
  return anchor_overlays(window, x, y);
}

DriverStatus rubber_polygon_start(float* x, float* y) {
  *x = *y = 0;
  CanvasRecord* r = nullptr;
  DriverStatus s = current_canvas(&r);
  if (s != 1) return s;
  // Without an active polygon the call still succeeds and leaves both outputs at 0.
  if (!r->overlays.polygon.active) return 1;
  const POINT p = r->overlays.polygon.first_px;
  const WorldXY w = to_world(*r, s16(p.x), s16(p.y), r->units.units);
  *x = static_cast<float>(w.x);
  *y = static_cast<float>(w.y);
  return 1;
}

DriverStatus resend_mouse_position(HWND window) {
  const PixelPoint m = get_mouse_position();
  // The zero button state keeps canvas_mouse_move out of its drag, pan and brush branches, so that
  // only the shapes are refreshed. SendMessage returns after the handler has finished, hence the
  // move is complete before the cursor message goes out.
  SendMessage(window, WM_MOUSEMOVE, 0, MAKELPARAM(m.x, m.y));
  SendMessage(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(1, WM_MOUSEMOVE));
  return 1;
}

// Reading clears the code, so a second call without new input returns 0.
std::int16_t take_last_key() {
  const std::int16_t k = last_key;
  last_key = 0;
  return k;
}

// ---- message handlers ----------------------------------------------------------

DriverStatus canvas_mouse_move(HWND window, WPARAM wp, LPARAM lp) {
  const std::int16_t x = lp_x(lp), y = lp_y(lp);
  set_mouse_position(x, y);
  // The modes are tested in the order drag, pan, brush, and one of them at most takes the move. If
  // it fails, the shapes aren't moved.
  if (wp & MK_LBUTTON) {
    DriverStatus s = 1;
    if (get_drag_mode()) s = drag_notice(window, 1, x, y);
    else if (get_pan_mode()) s = pan_move(window, x, y);
    else if (get_brush_mode()) s = brush_point(window, x, y);
    if (s != 1) return s;
  }
  double wx = 0, wy = 0;
  DriverStatus s = pixels_to_world(window, x, y, &wx, &wy);
  if (s != 1) return s;
  return move_overlays(window, wx, wy);
}

DriverStatus canvas_button_event(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  const std::int16_t x = lp_x(lp), y = lp_y(lp);
  // Anchors before any mode is looked at, so a press that starts a drag, pan or stroke moves the
  // anchor too.
  anchor_at_pixel(window, x, y);
  if (get_drag_mode()) return drag_begin(window, x, y);
  const int code = pick_code(message, wp);
  if (get_pan_mode()) {
    // Control with the right button leaves pan mode. Any other press starts a new pan, with the
    // mouse captured so that moves outside the window still arrive.
    if (code == 9) return pan_end(window, 1);
    SetCapture(window);
    set_pan_start(x, y);
    set_pan_point(x, y);
    return 1;
  }
  if (get_brush_mode()) {
    // Codes 9 and 5 finish the stroke and are passed on, so the receiver can tell the two endings
    // apart; any other press adds a point.
    if (code == 9 || code == 5) return end_brush(code);
    return brush_point(window, x, y);
  }
  last_key = s16(code);
  post_pick(window, code, x, y);
  return 1;
}

// The message isn't checked for which button was released, so any release ends the drag, pan step
// or stroke.
DriverStatus canvas_button_up(HWND window, WPARAM, LPARAM lp) {
  if (get_drag_mode()) return drag_end(window, lp_x(lp), lp_y(lp));
  if (get_pan_mode()) return pan_end(window, 0);
  if (get_brush_mode()) return end_brush(0);
  return 1;
}

// Digits 1 to 9 stand for the pick codes of the buttons, so 5 and 9 end modes here too. Other
// characters return 0.
DriverStatus canvas_key_event(HWND window, WPARAM character) {
  if (character < '1' || character > '9') return 0;
  const int n = static_cast<int>(character - '0');
  if (n == 9 && get_pan_mode()) return pan_end(window, 1);
  if (get_brush_mode() && (n == 9 || n == 5)) return end_brush(n);
  CanvasRecord* r = nullptr;
  DriverStatus s = find_canvas_by_window(window, &r);
  if (s != 1) return s;
  // A key carries no position, so the last world position from move_overlays is converted to this
  // canvas's pixels.
  const WorldPoint w = get_pointer_position();
  const POINT p = to_pixels(*r, w.x, w.y);
  anchor_at_pixel(window, s16(p.x), s16(p.y));
  last_key = s16(n);
  post_pick(window, n, s16(p.x), s16(p.y));
  return 1;
}

// ---- pan and brush --------------------------------------------------------------

DriverStatus show_pan_offset(HWND window, int dx, int dy) {
  // The shapes must be off the window before the picture moves, or the next erase would invert
  // pixels that now show something else.
  erase_canvas_overlays(window);
  HBITMAP backing = nullptr;
  // Without a backing bitmap there is no picture to shift, which counts as success.
  if (get_backing_bitmap(window, &backing) != 1 || !backing) return 1;
  RECT c{};
  GetClientRect(window, &c);
  const int cw = c.right - c.left, ch = c.bottom - c.top;
  HDC dc = nullptr;
  get_window_dc(window, &dc);
  if (!dc) return 0;
  HDC m = nullptr;
  create_memory_dc(dc, &m);
  if (m) {
    HGDIOBJ old = SelectObject(m, backing);
    if (get_dynamic_pan()) {
      // The source starts one client size into the bitmap, so the neighbouring parts come into
      // view while panning. With a client width of 800 and dx 50, copying starts at column 750 and
      // the picture moves 50 pixels to the right.
      BitBlt(dc, 0, 0, cw, ch, m, cw - dx, ch - dy, SRCCOPY);
    } else {
      RECT moved = c;
      OffsetRect(&moved, dx, dy);
      RECT strip1{}, strip2{};
      uncovered_strips(c, moved, &strip1, &strip2);
      // Only the strips the shifted picture no longer covers are filled; clearing the whole window
      // first would flicker.
      fill_background(dc, strip1);
      fill_background(dc, strip2);
      BitBlt(dc, moved.left, moved.top, cw, ch, m, 0, 0, SRCCOPY);
    }
    SelectObject(m, old);
    delete_memory_dc(m);
  }
  release_window_dc(window, dc);
  return 1;
}

// With cancel 0 the step is completed and pan mode stays on, so another press can pan again. Any
// other value ends the mode without touching the backing bitmap.
DriverStatus pan_end(HWND window, int cancel) {
  ReleaseCapture();
  CanvasRecord* r = nullptr;
  DriverStatus s = find_canvas_by_window(window, &r);
  if (s != 1) return s;
  const PixelPoint a = get_pan_start(), b = get_pan_point();
  double ax = 0, ay = 0, bx = 0, by = 0;
  pixels_to_world(window, a.x, a.y, &ax, &ay);
  pixels_to_world(window, b.x, b.y, &bx, &by);
  const int dxp = b.x - a.x, dyp = b.y - a.y;
  const int k = kernel_canvas_number(*r);
  if (cancel == 0) {
    HDC dc = nullptr;
    get_window_dc(window, &dc);
    HDC m = nullptr;
    if (dc) create_memory_dc(dc, &m);
    if (m && r->backing) {
      HGDIOBJ old = SelectObject(m, r->backing);
      BITMAP info{};
      GetObject(r->backing, sizeof info, &info);
      if (r->backing_store) {
        // Shift the whole bitmap: copy it aside, clear it, copy it back shifted.
        HBITMAP copy = CreateCompatibleBitmap(dc, info.bmWidth, info.bmHeight);
        HDC m2 = nullptr;
        create_memory_dc(dc, &m2);
        if (copy && m2) {
          HGDIOBJ old2 = SelectObject(m2, copy);
          BitBlt(m2, 0, 0, info.bmWidth, info.bmHeight, m, 0, 0, SRCCOPY);
          fill_background(m, RECT{0, 0, info.bmWidth, info.bmHeight});
          BitBlt(m, dxp, dyp, info.bmWidth, info.bmHeight, m2, 0, 0, SRCCOPY);
          SelectObject(m2, old2);
        }
        if (m2) delete_memory_dc(m2);
        if (copy) DeleteObject(copy);
      } else {
        RECT c{};
        GetClientRect(window, &c);
        const POINT off = backing_offset(window);
        // Here the window already shows the shifted picture from show_pan_offset, so it is copied
        // back into the backing bitmap at the canvas's offset.
        BitBlt(m, off.x, off.y, c.right - c.left, c.bottom - c.top, dc, 0, 0, SRCCOPY);
      }
      SelectObject(m, old);
    }
    if (m) delete_memory_dc(m);
    if (dc) release_window_dc(window, dc);
    int status = 1;
    display_calls().CNVPNT(k, bx - ax, by - ay, status);
    return 1;
  }
  set_pan_mode(0);
  // The status tells the receiver how the pan ended: -9999 when the mode is left, 1 for a
  // completed step.
  int status = -9999;
  display_calls().CNVPNT(k, bx - ax, by - ay, status);
  set_cursor_mode(0);
  return 1;
}

// The mode goes off before the event is posted, and the event carries canvas number 0 and no
// position, only the ending code.
DriverStatus end_brush(int code) {
  set_brush_mode(0);
  post_input_event(0, s16(code), 0, 0);
  return 1;
}

// ---- rubber lines and symbol box ------------------------------------------------

DriverStatus draw_rubber_line(double x1, double y1, double x2, double y2) {
  for_each_canvas([&](CanvasRecord& r) {
    const POINT a = to_pixels(r, static_cast<float>(x1), static_cast<float>(y1));
    const POINT b = to_pixels(r, x2, y2);
    invert_line(r.window, a.x, a.y, b.x, b.y, r.backing_store, r.backing);
    refresh_scroll(r);
    // Each line takes four values. At a count of 504 the line fills slots 504 to 507; the next
    // call finds 508 and starts again at 0, which bounds the list to 127 lines.
    if (r.rubber_line_count > 505) r.rubber_line_count = 0;
    std::int16_t* v = r.rubber_lines + r.rubber_line_count;
    // The pixels are kept rather than the world points, so erasing inverts the same line even
    // after the transformation has changed.
    v[0] = s16(a.x);
    v[1] = s16(a.y);
    v[2] = s16(b.x);
    v[3] = s16(b.y);
    r.rubber_line_count = s16(r.rubber_line_count + 4);
  });
  return 1;
}

DriverStatus erase_rubber_lines(int number) {
  CanvasRecord* r = nullptr;
  DriverStatus s = find_canvas_by_number(number, &r);
  if (s != 1) return s;
  if (r->rubber_line_count == 0) return 1;
  // A count that isn't a multiple of four can't be split into lines, so nothing is inverted.
  if (r->rubber_line_count % 4 != 0) return 0;
  for (int i = 0; i + 3 < r->rubber_line_count; i += 4) {
    const std::int16_t* v = r->rubber_lines + i;
    invert_line(r->window, v[0], v[1], v[2], v[3], r->backing_store, r->backing);
  }
  refresh_scroll(*r);
  r->rubber_line_count = 0;
  return 1;
}

DriverStatus erase_all_rubber_lines() {
  for_each_canvas([](CanvasRecord& r) { erase_rubber_lines(r.number); });
  return 1;
}

DriverStatus set_symbol_box(int number, int draw, float x1, float y1, float x2, float y2) {
  CanvasRecord* r = nullptr;
  DriverStatus s = find_canvas_by_number(number, &r);
  if (s != 1) return s;
  std::int16_t* b = r->symbol_box;
  // The old box is inverted away from its stored pixels before b is overwritten. Any draw value
  // other than 1 therefore just removes it.
  if (r->symbol_box_drawn)
    invert_rectangle(r->window, b[0], b[1], b[2], b[3], r->backing_store, r->backing);
  r->symbol_box_drawn = 0;
  if (draw == 1) {
    const POINT a = to_pixels(*r, x1, y1), c = to_pixels(*r, x2, y2);
    b[0] = s16(a.x);
    b[1] = s16(a.y);
    b[2] = s16(c.x);
    b[3] = s16(c.y);
    invert_rectangle(r->window, b[0], b[1], b[2], b[3], r->backing_store, r->backing);
    r->symbol_box_drawn = 1;
  }
  refresh_scroll(*r);
  return 1;
}

}  // namespace display
