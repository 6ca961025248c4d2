// Canvas drawing operations on the current canvas (or every canvas for the
// colour and pattern setters).
#include "display/canvas/canvas_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "display/canvas/areas.h"
#include "display/canvas/coordinates.h"
#include "display/canvas/driver_state.h"
#include "display/canvas/canvas_lines.h"
#include "display/canvas/palette.h"
#include "display/canvas/canvas_windows.h"
#include "display/canvas/pointer.h"
#include "display/canvas/scroll_canvas.h"
#include "display/bridge/xlib.h"

namespace display {
namespace {

// Draws on the current canvas's window with GDI and, when the record has a backing store and a
// bitmap, repeats the drawing in that bitmap. A typical entry looks up the record with
// current_canvas, hands back any status other than 1, turns y-up input into window rows and then
// draws. Polylines go to line_polyline, which may hold them in the line buffer, so the other
// drawing operations flush that buffer first to keep the drawing order, while the clearing
// operations discard it. Colour changes also close and reopen an open batch, because it was begun
// with the pen and brush they replace. The damage rectangle and the saved bitmap are shared
// through ops() and belong to no single canvas.
constexpr const char* kCanvasModule = "graphics/win32/driver/canvas";

// The bounds start inverted (left and top 20000, right and bottom 0), so the first point added
// replaces left and top at once. The bitmap in `saved` is owned here: save_area deletes the old
// one before it stores another.
struct OpsState {
  RECT bounds{20000, 20000, 0, 0};
  HBITMAP saved = nullptr;
};
OpsState& ops() {
  static OpsState s;
  return s;
}

// Window type 1 is the scrolling view, which shows the canvas through a separate scroll canvas and
// so has to be told that the picture changed.
void refresh_scrolling(const CanvasRecord& r) {
  if (r.window_type == 1) invalidate_scroll_canvas(r.number);
}

// Runs a colour or pattern change on every canvas, closing an open batch
// around it and opening it again on the current canvas.
template <class Change>
DriverStatus change_all(Change change) {
  // Buffered lines were handed over with the old pen, so they are drawn before the change deletes
  // that pen.
  flush_line_buffer();
  const bool batch = get_batching() != 0;
  // An open batch was begun with the current canvas's pen and fill brush. It has to let go of them
  // before the change deletes and replaces them, and begin_draw_batch then picks up the new
  // handles.
  if (batch) end_draw_batch();
  for_each_canvas(change);
  if (batch) begin_draw_batch();
  return 1;
}

// Hands the run over with the record's pen, colour and backing bitmap. The scrolling flag and
// canvas number go along too, so canvas_polyline does not call refresh_scrolling itself.
DriverStatus draw_polyline_run(CanvasRecord& r, std::vector<POINT>& points) {
  return line_polyline(r.window, points.data(), static_cast<int>(points.size()), r.pen,
                       r.line_color, get_xor_drawing(), r.backing_store, r.backing,
                       r.window_type == 1 ? 1 : 0, r.number);
}

// The pixel rectangle of a box in drawing units, y up; false when empty.
bool box_to_pixels(const CanvasRecord& r, const double box[4], RECT* out) {
  // Adding 0.5 before the cut rounds positive values to the nearest pixel. In an 800 by 600 window
  // the factor is 6, so the box 10, 20, 50, 80 gives left 60, top 600 - 480 = 120, right 300 and
  // bottom 600 - 120 = 480.
  auto px = [&](double v) { return static_cast<LONG>(r.units.factor * v + 0.5); };
  RECT p{px(box[0]), r.units.height - px(box[3]), px(box[2]), r.units.height - px(box[1])};
  // Only the low side is clamped; edges beyond the right or bottom of the window stay as they are.
  // A box wholly to the left of the window ends with left and right both 0, which passes the test
  // below with zero width.
  p.left = std::max<LONG>(p.left, 0);
  p.top = std::max<LONG>(p.top, 0);
  p.right = std::max<LONG>(p.right, 0);
  p.bottom = std::max<LONG>(p.bottom, 0);
  if (p.right < p.left || p.bottom < p.top) return false;
  *out = p;
  return true;
}

// Rounds exactly as box_to_pixels does, so an area saved from a box and restored at its left and
// upper edge lands on the same pixels.
POINT pixel_of(const CanvasRecord& r, double x, double y) {
  return POINT{static_cast<LONG>(r.units.factor * x + 0.5),
               r.units.height - static_cast<LONG>(r.units.factor * y + 0.5)};
}

// Fills a rectangle of the window and, with the backing store, of the
// backing bitmap (shifted by dynamic pan) with the canvas colour.
void clear_rect(const CanvasRecord& r, const RECT& window_rect, const RECT& backing_rect) {
  // These raster operations ignore the brush selected in the context, so no brush has to be set up
  // or put back.
  const DWORD rop = get_dark_canvas() ? BLACKNESS : WHITENESS;
  HDC dc = nullptr;
  get_window_dc(r.window, &dc);
  if (!dc) return;
  PatBlt(dc, window_rect.left, window_rect.top, window_rect.right - window_rect.left,
         window_rect.bottom - window_rect.top, rop);
  if (r.backing_store && r.backing) {
    HDC m = nullptr;
    create_memory_dc(dc, &m);
    if (m) {
      HGDIOBJ old = SelectObject(m, r.backing);
      PatBlt(m, backing_rect.left, backing_rect.top, backing_rect.right - backing_rect.left,
             backing_rect.bottom - backing_rect.top, rop);
      // The backing bitmap is taken out of the context before that goes, since a bitmap can be
      // selected into only one memory context at a time.
      SelectObject(m, old);
      delete_memory_dc(m);
    }
  }
  release_window_dc(r.window, dc);
}

// Blits `source` (selected in a memory context) into the window and, with the
// backing store, into the backing bitmap at the dynamic-pan offset.
template <class Blit>
void blit_to_canvas(const CanvasRecord& r, Blit blit) {
  HDC dc = nullptr;
  get_window_dc(r.window, &dc);
  if (!dc) return;
  HPALETTE old_pal = nullptr;
  // The palette is selected before any pixels are copied, and put back only after the backing
  // bitmap has been served, because the memory context is made from this one.
  select_palette(dc, &old_pal);
  blit(dc, POINT{0, 0});
  if (r.backing_store && r.backing) {
    HDC m = nullptr;
    create_memory_dc(dc, &m);
    if (m) {
      HPALETTE old_mpal = nullptr;
      select_palette(m, &old_mpal);
      HGDIOBJ old = SelectObject(m, r.backing);
      // The same blit runs a second time, now shifted by backing_offset. It must therefore leave
      // its context as it found it and release its source bitmap, or the second run could not
      // select that bitmap again.
      blit(m, backing_offset(r.window));
      SelectObject(m, old);
      restore_palette(m, old_mpal);
      delete_memory_dc(m);
    }
  }
  restore_palette(dc, old_pal);
  release_window_dc(r.window, dc);
}

}  // namespace

// Stores the six kernel coefficients and their inverse on the current canvas only. Buffered
// polylines already hold pixels, so they are not affected and need no flush.
DriverStatus set_kernel_transform(const float forward[6], const float inverse[6]) {
  CanvasRecord* r = nullptr;
  DriverStatus s = current_canvas(&r);
  if (s != 1) return s;
  std::copy(forward, forward + 6, r->units.k);
  std::copy(inverse, inverse + 6, r->units.ki);
  return 1;
}

// Stores the map transformation next to the kernel one; world_to_device takes both forward sets,
// and device_to_world uses the inverses.
DriverStatus set_map_transform(const double forward[6], const double inverse[6]) {
  CanvasRecord* r = nullptr;
  DriverStatus s = current_canvas(&r);
  if (s != 1) return s;
  std::copy(forward, forward + 6, r->units.m);
  std::copy(inverse, inverse + 6, r->units.mi);
  return 1;
}

// Records the colour and rebuilds the pen on each canvas, since a GDI pen has its colour fixed
// when it is created.
DriverStatus set_line_color_all(COLORREF colour) {
  return change_all([colour](CanvasRecord& r) {
    r.line_color = colour;
    make_canvas_pen(r);
  });
}

DriverStatus set_fill_color_all(COLORREF colour) {
  return change_all([colour](CanvasRecord& r) {
    r.fill_color = colour;
    make_fill_brush(r);
  });
}

// The tile colours are handed to polygon_fill at each call and are not part of a brush or of
// begin_batch's arguments, so a flush is enough and an open batch can stay open.
DriverStatus set_tile_colors_all(COLORREF colour1, COLORREF colour2) {
  flush_line_buffer();
  for_each_canvas([&](CanvasRecord& r) {
    r.tile_color1 = colour1;
    r.tile_color2 = colour2;
  });
  return 1;
}

// Each canvas gets a pattern brush of its own made from the one bitmap, so each record can delete
// its brush independently.
DriverStatus set_tile_pattern_all(HBITMAP bitmap) {
  flush_line_buffer();
  for_each_canvas([bitmap](CanvasRecord& r) { make_tile_brush(r, bitmap); });
  return 1;
}

DriverStatus canvas_polyline(int n, const float* xy, int pixel_flag) {
  CanvasRecord* r = nullptr;
  DriverStatus s = current_canvas(&r);
  if (s != 1) return s;
  if (n > kMaxPolylinePoints) assert_failed(kCanvasModule, __LINE__);
  const int w = r->line_width;
  std::vector<POINT> run;
  run.reserve(static_cast<size_t>(std::min(n, kMaxPolylinePoints)) + 1);
  s = 1;
  for (int i = 0; i < n; ++i) {
    const float x = xy[2 * i], y = xy[2 * i + 1];
    POINT p;
    if (pixel_flag == 1) {
      // Pixel input is only flipped to y down. Drawing units are scaled first: with a factor of 6
      // and a height of 600, the point 50, 25 becomes column 300 and row 600 - 150 = 450.
      // Fractions are cut off, not rounded.
      p = POINT{static_cast<LONG>(x), static_cast<LONG>(r->units.height - y)};
    } else {
      p = POINT{static_cast<LONG>(x * r->units.factor),
                r->units.height - static_cast<LONG>(r->units.factor * y)};
    }
    // Neighbouring points that fall on the same pixel are merged, so short segments do not use up
    // places in the run.
    if (!run.empty() && run.back().x == p.x && run.back().y == p.y) continue;
    // The damage rectangle grows by the line width less one on each side. With width 3 the point
    // 100, 200 adds 102, 202 and 98, 198; with width 1 it adds just the point.
    extend_draw_bounds(p.x + w - 1, p.y + w - 1);
    extend_draw_bounds(p.x - w + 1, p.y - w + 1);
    // A long figure is drawn in runs of at most 510 points sharing their ends.
    if (static_cast<int>(run.size()) == kMaxPolylinePoints) {
      s = draw_polyline_run(*r, run);
      // The last point stays as the start of the next run, so there is no gap between them. With
      // 1000 distinct points the first run has 510 and the second 491, the shared point included.
      // Such a count has already gone through assert_failed above.
      run.erase(run.begin(), run.end() - 1);
    }
    run.push_back(p);
  }
  // A figure that shrank to one pixel is given a second, equal point, because a polyline needs
  // two. An empty figure falls through to the next line and counts as success.
  if (run.size() == 1) run.push_back(run[0]);
  if (run.size() < 2) return 1;
  // The status of an earlier run is kept: the result is 1 only if the last run succeeded and s was
  // not lowered before it.
  return draw_polyline_run(*r, run) == 1 ? s : 0;
}

DriverStatus canvas_fill_polygon(int n, const float* xy, int kind) {
  CanvasRecord* r = nullptr;
  DriverStatus s = current_canvas(&r);
  if (s != 1) return s;
  if (n > kMaxPolygonPoints) assert_failed(kCanvasModule, __LINE__);
  // Lines still in the buffer were requested before this polygon, so they have to be drawn first
  // to lie beneath it.
  flush_line_buffer();
  if (n < 1) return 1;
  std::vector<POINT> p(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    p[static_cast<size_t>(i)] = POINT{static_cast<LONG>(xy[2 * i]),
                                      r->units.height - static_cast<LONG>(xy[2 * i + 1])};
  // Closes the ring by repeating the first point unless the caller has done so; a triangle given
  // as three points is passed on as four.
  if (p.back().x != p.front().x || p.back().y != p.front().y) p.push_back(p.front());
  // The null pen leaves out the outline, so only the brush decides the filled pixels. It is a
  // stock object and is never deleted here.
  HPEN none = static_cast<HPEN>(GetStockObject(NULL_PEN));
  const int count = static_cast<int>(p.size());
  const int x = get_xor_drawing();
  if (kind == 0)
    s = polygon_fill(r->window, p.data(), count, none, r->fill_brush, x, r->backing_store,
                     r->backing, 0, 0, 0);
  else if (kind == 1)
    s = polygon_fill(r->window, p.data(), count, none, r->tile_brush, x, r->backing_store,
                     r->backing, 1, r->tile_color1, r->tile_color2);
  else
    s = polygon_fill_transparent(r->window, p.data(), count, none, r->tile_brush, x,
                                 r->backing_store, r->backing, r->tile_color2);
  // The polygon calls get no scrolling flag, unlike line_polyline, so the scrolling view is
  // refreshed here.
  refresh_scrolling(*r);
  return s;
}

DriverStatus canvas_box(RECT* rect) {
  CanvasRecord* r = nullptr;
  DriverStatus s = current_canvas(&r);
  if (s != 1) return s;
  flush_line_buffer();
  // The caller's rectangle is converted in place and holds window rows after the call. With a
  // height of 600, a top of 500 becomes 100. Passing the same rectangle again would flip it back.
  rect->top = r->units.height - rect->top;
  rect->bottom = r->units.height - rect->bottom;
  s = box_outline(r->window, *rect, r->pen, get_xor_drawing(), r->backing_store, r->backing);
  refresh_scrolling(*r);
  return s;
}

DriverStatus canvas_dot(POINT* point, int size) {
  CanvasRecord* r = nullptr;
  DriverStatus s = current_canvas(&r);
  if (s != 1) return s;
  flush_line_buffer();
  // The caller's point is changed to a window row as well, so it has to be set afresh for another
  // call.
  point->y = r->units.height - point->y;
  RECT box{0, 0, 0, 0};
  // Sizes up to 1 leave the box empty and rely on the point alone. Size 5 at column 100 gives left
  // 100 - 2 = 98 and right 103, which is five pixels wide whether the size is odd or even.
  if (size > 1) {
    box.left = point->x - size / 2;
    box.top = point->y - size / 2;
    box.right = box.left + size;
    box.bottom = box.top + size;
  }
  s = circle_dot(r->window, box, *point, size, r->line_color, r->pen, get_xor_drawing(),
                 r->backing_store, r->backing);
  refresh_scrolling(*r);
  return s;
}

DriverStatus clear_canvas() {
  CanvasRecord* r = nullptr;
  DriverStatus s = current_canvas(&r);
  if (s != 1) return s;
  // Lines still waiting would be wiped at once by the clearing, so they are dropped instead of
  // drawn.
  discard_line_buffer();
  // Overlays and rubber lines come off while the pixels they were drawn over are still there.
  erase_canvas_overlays(r->window);
  erase_rubber_lines(r->number);
  RECT c{};
  GetClientRect(r->window, &c);
  RECT whole = c;
  // With dynamic pan the backing bitmap is three client areas wide and high, so the whole of it is
  // cleared: 2400 by 1800 for a window of 800 by 600.
  if (get_dynamic_pan()) {
    whole.right *= 3;
    whole.bottom *= 3;
  }
  clear_rect(*r, c, whole);
  refresh_scrolling(*r);
  return 1;
}

DriverStatus clear_canvas_rect(int x1, int y1, int x2, int y2) {
  CanvasRecord* r = nullptr;
  DriverStatus s = current_canvas(&r);
  if (s != 1) return s;
  discard_line_buffer();
  erase_canvas_overlays(r->window);
  RECT w{x1, y1, x2, y2};
  // The corners are window pixels with y down and are not flipped. Only the copy for the backing
  // bitmap is moved, to where the visible part begins in it.
  const POINT off = backing_offset(r->window);
  RECT b{x1 + off.x, y1 + off.y, x2 + off.x, y2 + off.y};
  clear_rect(*r, w, b);
  refresh_scrolling(*r);
  return 1;
}

DriverStatus draw_raster_bitmap(const std::uint16_t* rows, int width_words, int height, int x,
                                int y, COLORREF colour) {
  CanvasRecord* r = nullptr;
  DriverStatus s = current_canvas(&r);
  if (s != 1) return s;
  flush_line_buffer();
  if (width_words <= 0 || height <= 0) return 1;
  std::vector<std::uint16_t> swapped(rows, rows + static_cast<size_t>(width_words) * height);
  // CreateBitmap reads the leftmost pixel from the high bit of the first byte, while a 16-bit word
  // is stored low byte first. Swapping puts the word's high bit leftmost: 0x8000 becomes 0x0080,
  // whose bytes in memory are 80 00. The caller's rows are not touched.
  for (std::uint16_t& v : swapped) v = static_cast<std::uint16_t>((v >> 8) | (v << 8));
  HBITMAP b = CreateBitmap(width_words * 16, height, 1, 1, swapped.data());
  if (!b) {
    report_api_error(kCanvasModule, __LINE__, "CreateBitmap", GetLastError());
    return 0;
  }
  const int w = width_words * 16;
  blit_to_canvas(*r, [&](HDC dc, POINT off) {
    HDC m = nullptr;
    create_memory_dc(dc, &m);
    if (!m) return;
    HGDIOBJ old = SelectObject(m, b);
    COLORREF old_bk = 0, old_text = 0;
    // Copying a monochrome bitmap to a colour context turns 1 bits into the background colour and
    // 0 bits into the text colour. With black and white set, SRCAND blackens the pixels under 1
    // bits and leaves the others alone.
    set_bk_color(dc, 0x02000000, &old_bk);
    set_text_color(dc, 0x02FFFFFF, &old_text);
    BitBlt(dc, x + off.x, y + off.y, w, height, m, 0, 0, SRCAND);
    // In the second pass 1 bits carry the wanted colour and 0 bits black. SRCPAINT therefore puts
    // the colour into the blackened pixels and leaves the rest, which gives a transparent
    // background.
    set_bk_color(dc, colour, nullptr);
    set_text_color(dc, 0x02000000, nullptr);
    BitBlt(dc, x + off.x, y + off.y, w, height, m, 0, 0, SRCPAINT);
    restore_bk_color(dc, old_bk);
    restore_text_color(dc, old_text);
    SelectObject(m, old);
    delete_memory_dc(m);
  });
  DeleteObject(b);
  return 1;
}

// Copies from sx, sy of the caller's bitmap to window pixels x, y, with y down. The bitmap stays
// the caller's and must not be selected in another context during the call. A failing BitBlt is
// reported, while the status remains 1.
DriverStatus canvas_blit_bitmap(HBITMAP bitmap, int x, int y, int width, int height, int sx,
                                int sy, DWORD rop) {
  CanvasRecord* r = nullptr;
  DriverStatus s = current_canvas(&r);
  if (s != 1) return s;
  flush_line_buffer();
  blit_to_canvas(*r, [&](HDC dc, POINT off) {
    HDC m = nullptr;
    create_memory_dc(dc, &m);
    if (!m) return;
    HGDIOBJ old = SelectObject(m, bitmap);
    if (!BitBlt(dc, x + off.x, y + off.y, width, height, m, sx, sy, rop))
      report_api_error(kCanvasModule, __LINE__, "BitBlt", GetLastError());
    SelectObject(m, old);
    delete_memory_dc(m);
  });
  return 1;
}

DriverStatus set_clip_rect(const RECT& rect) {
  CanvasRecord* r = nullptr;
  DriverStatus s = current_canvas(&r);
  if (s != 1) return s;
  flush_line_buffer();
  // The clip is set on contexts made for this call only, so it does not
  // outlast the call.
  HRGN region = CreateRectRgn(rect.left, r->units.height - rect.top, rect.right,
                              r->units.height - rect.bottom);
  HDC dc = nullptr;
  get_window_dc(r->window, &dc);
  if (dc) {
    SelectClipRgn(dc, region);
    if (r->backing_store) {
      HDC m = nullptr;
      create_memory_dc(dc, &m);
      if (m) {
        SelectClipRgn(m, region);
        delete_memory_dc(m);
      }
    }
    release_window_dc(r->window, dc);
  }
  // SelectClipRgn works with a copy of the region, so this one still belongs to the function.
  if (region) DeleteObject(region);
  return 1;
}

DriverStatus begin_draw_batch() {
  CanvasRecord* r = nullptr;
  DriverStatus s = current_canvas(&r);
  if (s != 1) return s;
  flush_line_buffer();
  // The batch is given the record's own handles, so these must outlive it. Code that replaces the
  // pen or fill brush ends the batch first and begins it again afterwards.
  return begin_batch(r->window, r->pen, r->backing_store, r->backing, r->fill_brush);
}

DriverStatus end_draw_batch() {
  // Buffered lines belong inside the batch and are drawn before its contexts are closed.
  flush_line_buffer();
  return end_batch();
}

DriverStatus enable_canvas_windows(BOOL enable) {
  for_each_canvas([enable](CanvasRecord& r) { EnableWindow(r.window, enable); });
  return 1;
}

DriverStatus find_canvas_by_label(const char* title, int* number) {
  if (!title) return 0;
  const size_t length = std::strlen(title);
  DriverStatus found = 0;
  for_each_canvas([&](CanvasRecord& r) {
    // The walk over the canvases is not stopped early, so later records are skipped here and the
    // first match wins.
    if (found) return;
    HWND frame = canvas_window_frame(r.number);
    if (!frame) return;
    // Holds captions of up to 1024 characters and the closing zero; a longer title cannot match.
    // The comparison is exact and case matters.
    char text[1025] = {0};
    GetWindowText(frame, text, sizeof text);
    if (std::strlen(text) == length && std::memcmp(text, title, length) == 0) {
      if (number) *number = r.number;
      found = 1;
    }
  });
  return found;
}

// Makes the rectangle empty in its inverted form. Adding 102, 202 and then 98, 198 gives 98, 198,
// 102, 202.
void reset_draw_bounds() { ops().bounds = RECT{20000, 20000, 0, 0}; }

void extend_draw_bounds(int x, int y) {
  RECT& b = ops().bounds;
  const auto x16 = static_cast<std::int16_t>(x), y16 = static_cast<std::int16_t>(y);
  b.left = std::min<LONG>(b.left, x16);
  b.top = std::min<LONG>(b.top, y16);
  b.right = std::max<LONG>(b.right, x16);
  b.bottom = std::max<LONG>(b.bottom, y16);
}

RECT get_draw_bounds() { return ops().bounds; }

// Copies a window rectangle (pixels, y down) into a new bitmap. On success the caller owns that
// bitmap; with a null `bitmap` the copy is made and deleted again. An empty rectangle or a failed
// step gives 0 and a null result.
DriverStatus copy_area_to_bitmap(const CanvasRecord& record, const RECT& rect, HBITMAP* bitmap) {
  if (bitmap) *bitmap = nullptr;
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return 0;
  HDC dc = nullptr;
  get_window_dc(record.window, &dc);
  if (!dc) return 0;
  HBITMAP b = CreateCompatibleBitmap(dc, w, h);
  DriverStatus s = 0;
  if (b) {
    HDC target = nullptr, source = nullptr;
    create_memory_dc(dc, &target);
    HGDIOBJ old_target = target ? SelectObject(target, b) : nullptr;
    POINT from{rect.left, rect.top};
    HDC src = dc;
    HGDIOBJ old_source = nullptr;
    // The backing bitmap is preferred as the source, because it also holds the parts of the
    // picture that another window covers on the screen. Without it the window itself is read.
    if (record.backing_store && record.backing) {
      create_memory_dc(dc, &source);
      if (source) {
        old_source = SelectObject(source, record.backing);
        const POINT off = backing_offset(record.window);
        from.x += off.x;
        from.y += off.y;
        src = source;
      }
    }
    if (target) s = BitBlt(target, 0, 0, w, h, src, from.x, from.y, SRCCOPY) ? 1 : 0;
    if (source) {
      SelectObject(source, old_source);
      delete_memory_dc(source);
    }
    if (target) {
      // The new bitmap is deselected before it is handed out or deleted; the caller could not
      // select it elsewhere otherwise.
      SelectObject(target, old_target);
      delete_memory_dc(target);
    }
    if (s == 1 && bitmap)
      *bitmap = b;
    else
      DeleteObject(b);
  }
  release_window_dc(record.window, dc);
  return s;
}

DriverStatus save_area(const double box[4], SIZE* size) {
  CanvasRecord* r = nullptr;
  DriverStatus s = current_canvas(&r);
  if (s != 1) return s;
  flush_line_buffer();
  RECT p{};
  // A box that turns out reversed ends the call here, with the previously saved area still in
  // place.
  if (!box_to_pixels(*r, box, &p)) return 0;
  if (size) *size = SIZE{p.right - p.left, p.bottom - p.top};
  // From here on the old area is gone, so if the copy below fails nothing is saved and
  // restore_area returns 0.
  if (ops().saved) DeleteObject(ops().saved);
  ops().saved = nullptr;
  return copy_area_to_bitmap(*r, p, &ops().saved);
}

DriverStatus restore_area(double x, double y) {
  CanvasRecord* r = nullptr;
  DriverStatus s = current_canvas(&r);
  if (s != 1) return s;
  if (!ops().saved) return 0;
  BITMAP info{};
  GetObject(ops().saved, sizeof info, &info);
  // The point is the upper left corner of the restored picture, in drawing units. With a factor of
  // 6 and a height of 600, 10, 80 gives column 60 and row 120.
  const POINT at = pixel_of(*r, x, y);
  return canvas_blit_bitmap(ops().saved, at.x, at.y, info.bmWidth, info.bmHeight, 0, 0, SRCCOPY);
}

DriverStatus point_and_margins(double x, double y, POINT* point, SIZE* margins) {
  CanvasRecord* r = nullptr;
  DriverStatus s = current_canvas(&r);
  if (s != 1) return s;
  const POINT p = pixel_of(*r, x, y);
  RECT c{};
  GetClientRect(r->window, &c);
  if (point) *point = p;
  // The margins are the pixels left to the right of and below the point. In an 800 by 600 window
  // the point 50, 50 falls on 300, 300 and leaves 500 and 300; a point outside gives negative
  // margins.
  if (margins) *margins = SIZE{c.right - p.x, c.bottom - p.y};
  return 1;
}

DriverStatus save_canvas_area(int number, int whole, const double box[4], HBITMAP* bitmap) {
  CanvasRecord* r = nullptr;
  DriverStatus s = find_canvas_by_number(number, &r);
  if (s != 1) return s;
  RECT p{};
  if (whole == 1) {
    GetClientRect(r->window, &p);
  } else {
    const WindowUnits& u = r->units;
    // The box is in world coordinates here, not in the drawing units of save_area, and passes
    // through the map and kernel transformations. With y up, box[3] is the upper edge and so
    // belongs to the top left corner.
    DevicePoint tl = world_to_device(r->window, u.units, box[0], box[3], u.m, u.k);
    DevicePoint br = world_to_device(r->window, u.units, box[2], box[1], u.m, u.k);
    p = RECT{std::max<LONG>(tl.column, 0), std::max<LONG>(tl.row, 0),
             std::max<LONG>(br.column, 0), std::max<LONG>(br.row, 0)};
  }
  if (p.right <= p.left || p.bottom <= p.top) return 0;
  return copy_area_to_bitmap(*r, p, bitmap);
}

DriverStatus canvas_length_to_pixels(double length, std::int16_t* pixels) {
  CanvasRecord* r = nullptr;
  DriverStatus s = current_canvas(&r);
  if (s != 1) return s;
  // With units code 0 the length already counts pixels and is only cut to a whole number.
  if (r->units.units == 0) {
    if (pixels) *pixels = static_cast<std::int16_t>(length);
    return 1;
  }
  const WindowUnits& u = r->units;
  // Transforms the end and the start of a horizontal length and takes the distance between the
  // columns, which cancels the shift in the transformations: columns 450 and 400 give 50 pixels.
  DevicePoint a = world_to_device(r->window, u.units, length, 0, u.m, u.k);
  DevicePoint o = world_to_device(r->window, u.units, 0, 0, u.m, u.k);
  if (pixels) *pixels = static_cast<std::int16_t>(std::abs(std::abs(a.column) - std::abs(o.column)));
  return 1;
}

}  // namespace display
