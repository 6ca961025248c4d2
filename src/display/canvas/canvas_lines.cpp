// Line drawing, the draw buffer and batched drawing of the display driver.
#include "display/canvas/canvas_lines.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "display/canvas/canvas_records.h"
#include "display/canvas/canvas_ops.h"
#include "display/canvas/driver_state.h"
#include "display/canvas/palette.h"
#include "display/canvas/scroll_canvas.h"
#include "display/bridge/xlib.h"

namespace display {
namespace {

constexpr const char* kLineModule = "graphics/win32/driver/line";

struct Target {
  HWND window = nullptr;
  HPEN pen = nullptr;
  int xor_flag = 0;
  int backing = 0;
  HBITMAP bitmap = nullptr;
};

struct DrawBuffer {
  std::vector<POINT> points;  // QORMAXBUFPOINTS once allocated
  std::vector<std::int32_t> counts;  // QORMAXBUFARCS once allocated
  bool allocated = false;
  int lines = 0;
  int used = 0;
  Target target;
  COLORREF colour = 0;
  // Pixels the buffered polylines touch: other lines drawn meanwhile empty
  // the shared drawn-points rectangle, so the buffer keeps its own.
  RECT bounds{20000, 20000, 0, 0};
};

struct Batch {
  HWND window = nullptr;
  HDC dc = nullptr;
  HPALETTE dc_palette = nullptr;
  HDC memory = nullptr;
  HPALETTE memory_palette = nullptr;
  HPEN dc_pen = nullptr, memory_pen = nullptr;
  HBRUSH dc_brush = nullptr, memory_brush = nullptr;
  int dc_rop = 0, memory_rop = 0;
  HGDIOBJ memory_bitmap = nullptr;
  int backing = 0;
  int xor_flag = 0;
  HBITMAP bitmap = nullptr;
  bool open = false;
};

struct Pending {
  int flag = 0;
  int canvas = -500;
};

// Copies to the window that flushes of a full buffer put off. Between such a
// flush and the next flush from outside the buffer only buffered polylines
// are drawn, into the backing bitmap alone, and each later flush copies the
// rectangle its own lines touched; so copying the union of the put-off
// rectangles once, at the next outside flush, leaves the window exactly as
// copying each at its time would. At most kMaxDeferred are kept, so a long
// drawing still reaches the window in steps.
constexpr size_t kMaxDeferred = 32;
struct DeferredCopy {
  HWND window = nullptr;
  HBITMAP bitmap = nullptr;
  POINT off{0, 0};
  std::vector<RECT> rects;  // inclusive pixel rectangles of the window
};

DrawBuffer& buffer() {
  static DrawBuffer b;
  return b;
}
Batch& batch() {
  static Batch b;
  return b;
}
Pending& pending() {
  static Pending p;
  return p;
}
DeferredCopy& deferred() {
  static DeferredCopy d;
  return d;
}

void failed(int line, const char* call) { report_api_error(kLineModule, line, call, GetLastError()); }

// The points moved by the backing bitmap's offset.
const POINT* shifted(const POINT* points, int count, POINT off, std::vector<POINT>& out) {
  if (off.x == 0 && off.y == 0) return points;
  out.assign(points, points + count);
  for (POINT& p : out) {
    p.x += off.x;
    p.y += off.y;
  }
  return out.data();
}

// Sets the raster mode of XOR polylines: invert while dragging or tracking,
// else the rubber-shape mode.
void set_polyline_xor(HDC dc, int* old) {
  if (get_drag_mode() || get_tracking())
    set_invert_mode(dc, old);
  else
    set_xor_mode(dc, old);
}

// Draws into `dc` with `pen` (and the XOR mode when asked), restoring both.
template <class Draw>
void with_pen(HDC dc, HPEN pen, int xor_flag, Draw draw) {
  HPEN old_pen = nullptr;
  int old_rop = 0;
  select_pen(dc, pen, &old_pen);
  if (xor_flag == 1) set_polyline_xor(dc, &old_rop);
  draw(dc);
  restore_pen(dc, old_pen);
  if (xor_flag == 1) restore_rop_mode(dc, old_rop);
}

// Runs `draw` on a memory context holding the backing bitmap.
template <class Draw>
void with_backing(HDC window_dc, HBITMAP bitmap, Draw draw) {
  HDC m = nullptr;
  create_memory_dc(window_dc, &m);
  if (!m) return;
  HPALETTE old_pal = nullptr;
  select_palette(m, &old_pal);
  HGDIOBJ old = SelectObject(m, bitmap);
  draw(m);
  SelectObject(m, old);
  restore_palette(m, old_pal);
  delete_memory_dc(m);
}

// Copies every pixel of the union of the deferred rectangles once, from the
// backing bitmap in `memory` to the window: band by band, where the set of
// covering rectangles stays the same, each run of merged x spans in one copy.
void copy_deferred(HDC window_dc, HDC memory) {
  DeferredCopy& d = deferred();
  std::vector<LONG> ys;
  ys.reserve(2 * d.rects.size());
  for (const RECT& r : d.rects) ys.push_back(r.top), ys.push_back(r.bottom + 1);
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::vector<std::pair<LONG, LONG>> spans;  // [left, right) of one band
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    const LONG y0 = ys[i], y1 = ys[i + 1];
    spans.clear();
    for (const RECT& r : d.rects)
      if (r.top <= y0 && r.bottom + 1 >= y1) spans.emplace_back(r.left, r.right + 1);
    std::sort(spans.begin(), spans.end());
    for (size_t k = 0; k < spans.size();) {
      LONG left = spans[k].first, right = spans[k].second;
      for (++k; k < spans.size() && spans[k].first <= right; ++k) right = std::max(right, spans[k].second);
      if (!BitBlt(window_dc, left, y0, right - left, y1 - y0, memory, left + d.off.x, y0 + d.off.y, SRCCOPY))
        failed(__LINE__, "BitBlt");
    }
  }
  d.rects.clear();
}

// Keeps the drawn-points rectangle as a copy put off, then empties it.
void defer_draw_bounds(HWND window, HBITMAP bitmap, POINT off) {
  const RECT r = get_draw_bounds();
  reset_draw_bounds();
  if (r.right < r.left || r.bottom < r.top) return;
  DeferredCopy& d = deferred();
  d.window = window, d.bitmap = bitmap, d.off = off;
  d.rects.push_back(r);
}

// Carries out the deferred copies on their own contexts, when the canvas
// still shows that backing bitmap (a window going away keeps nothing).
void copy_deferred_now() {
  DeferredCopy& d = deferred();
  if (d.rects.empty()) return;
  CanvasRecord* r = nullptr;
  HDC dc = nullptr;
  if (find_canvas_by_window(d.window, &r) == 1 && r->backing == d.bitmap) get_window_dc(d.window, &dc);
  if (dc) {
    HPALETTE old_pal = nullptr;
    select_palette(dc, &old_pal);
    with_backing(dc, d.bitmap, [&](HDC m) { copy_deferred(dc, m); });
    restore_palette(dc, old_pal);
    release_window_dc(d.window, dc);
  }
  d.rects.clear();
}

// The drawn-points rectangle already holds the polyline about to be buffered
// when a flush makes room for it, and the flush empties it: this grows it
// again by the polyline's points as the canvas did (plus and minus the line
// width less one), or the polyline would never reach the window.
void keep_polyline_bounds(const POINT* points, int count) {
  CanvasRecord* r = nullptr;
  const int w = current_canvas(&r) == 1 ? r->line_width : 1;
  for (int i = 0; i < count; ++i) {
    extend_draw_bounds(points[i].x + w - 1, points[i].y + w - 1);
    extend_draw_bounds(points[i].x - w + 1, points[i].y - w + 1);
  }
}

// Puts the buffered polylines' pixels back into the drawn-points rectangle.
void restore_buffer_bounds() {
  RECT& r = buffer().bounds;
  if (r.right >= r.left && r.bottom >= r.top) {
    extend_draw_bounds(r.left, r.top);
    extend_draw_bounds(r.right, r.bottom);
  }
  r = RECT{20000, 20000, 0, 0};
}

void draw_buffered(HDC dc, POINT off) {
  DrawBuffer& b = buffer();
  std::vector<POINT> tmp;
  int at = 0;
  for (int i = 0; i < b.lines; ++i) {
    const int n = b.counts[static_cast<size_t>(i)];
    draw_points(dc, shifted(b.points.data() + at, n, off, tmp), n);
    at += n;
  }
}

// Draws the buffered polylines. A flush because the buffer is full puts the
// copy to the window off (see DeferredCopy).
void flush_direct(bool full) {
  DrawBuffer& b = buffer();
  const Target& t = b.target;
  HDC dc = nullptr;
  get_window_dc(t.window, &dc);
  if (dc) {
    HPALETTE old_pal = nullptr;
    select_palette(dc, &old_pal);
    if (!t.backing) {
      with_pen(dc, t.pen, t.xor_flag, [](HDC d) { draw_buffered(d, POINT{0, 0}); });
    } else {
      const POINT off = backing_offset(t.window);
      DeferredCopy& d = deferred();
      // Copies put off for another target or offset are made first.
      if (!d.rects.empty() && (d.window != t.window || d.bitmap != t.bitmap || d.off.x != off.x || d.off.y != off.y))
        copy_deferred_now();
      with_backing(dc, t.bitmap, [&](HDC m) {
        with_pen(m, t.pen, t.xor_flag, [&](HDC pd) { draw_buffered(pd, off); });
        restore_buffer_bounds();
        defer_draw_bounds(t.window, t.bitmap, off);
        if (!full || d.rects.size() >= kMaxDeferred) copy_deferred(dc, m);
      });
    }
    restore_palette(dc, old_pal);
    release_window_dc(t.window, dc);
  }
  b.lines = 0;
  b.used = 0;
  b.bounds = RECT{20000, 20000, 0, 0};
  do_pending_scroll_refresh();
}

void flush_batched() {
  Batch& k = batch();
  if (k.backing && k.memory) {
    draw_buffered(k.memory, backing_offset(k.window));
    restore_buffer_bounds();
    copy_draw_bounds(k.dc, k.memory, backing_offset(k.window));
  } else if (k.dc) {
    draw_buffered(k.dc, POINT{0, 0});
  }
  buffer().lines = 0;
  buffer().used = 0;
  buffer().bounds = RECT{20000, 20000, 0, 0};
  do_pending_scroll_refresh();
  reset_draw_bounds();
}

// 1 when a polyline of `count` points can ever sit in the buffer.
bool fits_buffer(int count) {
  const int max_points = get_max_buf_points(), max_arcs = get_max_buf_arcs();
  return max_points >= 1 && max_arcs >= 1 && count < max_points;
}

DriverStatus buffer_polyline(int count, const POINT* points) {
  DrawBuffer& b = buffer();
  const int max_points = get_max_buf_points(), max_arcs = get_max_buf_arcs();
  if (b.lines + 1 >= max_arcs || b.used + count >= max_points) {
    if (b.lines > 0 && !batch().open)
      flush_direct(true);
    else
      flush_line_buffer();
    keep_polyline_bounds(points, count);
  }
  if (!b.allocated) {
    if (b.lines != 0) assert_failed(kLineModule, 853);
    if (b.used != 0) assert_failed(kLineModule, 854);
    try {
      b.points.assign(static_cast<size_t>(max_points), POINT{0, 0});
      b.counts.assign(static_cast<size_t>(max_arcs), 0);
    } catch (const std::bad_alloc&) {
      b.points.clear();
      b.counts.clear();
      return kNoMemory;
    }
    b.allocated = true;
    b.lines = 0;
    b.used = 0;
  }
  std::copy(points, points + count, b.points.begin() + b.used);
  b.counts[static_cast<size_t>(b.lines)] = count;
  b.lines += 1;
  b.used += count;
  const RECT d = get_draw_bounds();
  b.bounds = RECT{std::min(b.bounds.left, d.left), std::min(b.bounds.top, d.top),
                  std::max(b.bounds.right, d.right), std::max(b.bounds.bottom, d.bottom)};
  return 1;
}

bool same_target(const Target& a, const Target& b) {
  return a.window == b.window && a.pen == b.pen && a.xor_flag == b.xor_flag &&
         a.backing == b.backing && a.bitmap == b.bitmap;
}

}  // namespace

void copy_draw_bounds(HDC window_dc, HDC memory, POINT off) {
  const RECT r = get_draw_bounds();
  if (r.right >= r.left && r.bottom >= r.top) {
    if (!BitBlt(window_dc, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, memory,
                r.left + off.x, r.top + off.y, SRCCOPY))
      failed(__LINE__, "BitBlt");
  }
  reset_draw_bounds();
}

DriverStatus draw_points(HDC dc, const POINT* points, int count) {
  if (count == 2 && points[0].x == points[1].x && points[0].y == points[1].y) {
    return SetPixel(dc, points[0].x, points[0].y, buffer().colour) == CLR_INVALID ? 0 : 1;
  }
  if (!Polyline(dc, points, count)) {
    failed(__LINE__, "Polyline");
    return 0;
  }
  return 1;
}

DriverStatus line_polyline(HWND window, POINT* points, int count, HPEN pen, COLORREF colour,
                           int xor_flag, int backing, HBITMAP bitmap, int scrolling, int canvas) {
  set_pending_scroll_refresh(scrolling, canvas);
  if (xor_flag == 0 && !get_brush_mode() && get_use_draw_buffer() && fits_buffer(count)) {
    Target t{window, pen, xor_flag, backing, bitmap};
    // Polylines of another target are drawn before this one is kept.
    if (buffer().lines > 0 && !same_target(buffer().target, t)) {
      flush_line_buffer();
      keep_polyline_bounds(points, count);
    }
    buffer().colour = colour;
    if (!batch().open) buffer().target = t;
    return buffer_polyline(count, points);
  }
  buffer().colour = colour;
  if (batch().open) return line_polyline_batched(points, count);
  HDC dc = nullptr;
  get_window_dc(window, &dc);
  if (!dc) return 0;
  HPALETTE old_pal = nullptr;
  select_palette(dc, &old_pal);
  DriverStatus s = 1;
  if (!backing) {
    with_pen(dc, pen, xor_flag, [&](HDC d) { s = draw_points(d, points, count); });
  } else {
    const POINT off = backing_offset(window);
    std::vector<POINT> tmp;
    const POINT* p = shifted(points, count, off, tmp);
    with_backing(dc, bitmap, [&](HDC m) {
      with_pen(m, pen, xor_flag, [&](HDC d) { s = draw_points(d, p, count); });
      copy_draw_bounds(dc, m, off);
    });
  }
  restore_palette(dc, old_pal);
  release_window_dc(window, dc);
  do_pending_scroll_refresh();
  return s;
}

DriverStatus line_polyline_direct(HWND window, POINT* points, int count, HPEN pen, int xor_flag,
                                  int backing, HBITMAP bitmap, int scrolling, int canvas) {
  set_pending_scroll_refresh(scrolling, canvas);
  HDC dc = nullptr;
  get_window_dc(window, &dc);
  if (!dc) return 0;
  HPALETTE old_pal = nullptr;
  select_palette(dc, &old_pal);
  with_pen(dc, pen, xor_flag, [&](HDC d) { draw_points(d, points, count); });
  if (backing) {
    std::vector<POINT> tmp;
    const POINT* p = shifted(points, count, backing_offset(window), tmp);
    with_backing(dc, bitmap, [&](HDC m) {
      with_pen(m, pen, xor_flag, [&](HDC d) { draw_points(d, p, count); });
    });
  }
  restore_palette(dc, old_pal);
  release_window_dc(window, dc);
  do_pending_scroll_refresh();
  return 1;
}

DriverStatus line_polyline_batched(const POINT* points, int count) {
  Batch& k = batch();
  if (!k.open) return 0;
  if (k.backing && k.memory) {
    const POINT off = backing_offset(k.window);
    std::vector<POINT> tmp;
    draw_points(k.memory, shifted(points, count, off, tmp), count);
    copy_draw_bounds(k.dc, k.memory, off);
  } else if (k.dc) {
    draw_points(k.dc, points, count);
  }
  do_pending_scroll_refresh();
  reset_draw_bounds();
  return 1;
}

void flush_line_buffer() {
  if (buffer().lines == 0) {
    copy_deferred_now();
    return;
  }
  if (batch().open) {
    copy_deferred_now();
    flush_batched();
  } else {
    flush_direct(false);
  }
}

void discard_line_buffer() {
  // Lines flushed before are on the window already; only the buffered go.
  copy_deferred_now();
  buffer().lines = 0;
  buffer().used = 0;
  buffer().bounds = RECT{20000, 20000, 0, 0};
}

void free_line_buffer() {
  DrawBuffer& b = buffer();
  // The buffered polylines name a window and pen that are going away.
  discard_line_buffer();
  std::vector<POINT>().swap(b.points);
  std::vector<std::int32_t>().swap(b.counts);
  b.allocated = false;
  b.target = Target{};
}

int buffered_polylines() { return buffer().lines; }
int buffered_points() { return buffer().used; }

DriverStatus rubber_draw(HWND window, const std::function<void(HDC)>& draw) {
  // Shapes drawn on the window alone go over the lines already copied.
  copy_deferred_now();
  HDC dc = nullptr;
  get_window_dc(window, &dc);
  if (!dc) return 0;
  HPEN pen = CreatePen(PS_SOLID, 1, get_crosshair_color());
  HPEN old_pen = nullptr;
  HBRUSH old_brush = nullptr;
  int old_rop = 0;
  select_pen(dc, pen, &old_pen);
  select_null_brush(dc, &old_brush);
  set_xor_mode(dc, &old_rop);
  draw(dc);
  restore_rop_mode(dc, old_rop);
  restore_brush(dc, old_brush);
  restore_pen(dc, old_pen);
  if (pen) DeleteObject(pen);
  release_window_dc(window, dc);
  return 1;
}

namespace {
void segment_line(HDC dc, const std::int16_t s[4]) {
  POINT p[2] = {{s[0], s[1]}, {s[2], s[3]}};
  if (!Polyline(dc, p, 2)) failed(__LINE__, "Polyline");
}
}  // namespace

DriverStatus rubber_line_move(HWND window, std::int16_t x, std::int16_t y, POINT anchor,
                              std::int16_t segment[4]) {
  std::int16_t old[4] = {segment[0], segment[1], segment[2], segment[3]};
  segment[0] = static_cast<std::int16_t>(anchor.x);
  segment[1] = static_cast<std::int16_t>(anchor.y);
  segment[2] = x;
  segment[3] = y;
  return rubber_line_redraw(window, old, segment);
}

DriverStatus rubber_line_redraw(HWND window, const std::int16_t old_segment[4],
                                const std::int16_t new_segment[4]) {
  return rubber_draw(window, [&](HDC dc) {
    segment_line(dc, old_segment);
    segment_line(dc, new_segment);
  });
}

DriverStatus rubber_line_erase(HWND window, std::int16_t segment[4]) {
  DriverStatus s = rubber_draw(window, [&](HDC dc) { segment_line(dc, segment); });
  std::fill(segment, segment + 4, std::int16_t{0});
  return s;
}

DriverStatus invert_line(HWND window, int x1, int y1, int x2, int y2, int backing, HBITMAP bitmap) {
  copy_deferred_now();
  HDC dc = nullptr;
  get_window_dc(window, &dc);
  if (!dc) return 0;
  auto line = [](HDC d, int ax, int ay, int bx, int by) {
    int old = 0;
    set_invert_mode(d, &old);
    POINT p[2] = {{ax, ay}, {bx, by}};
    if (!Polyline(d, p, 2)) failed(__LINE__, "Polyline");
    restore_rop_mode(d, old);
  };
  line(dc, x1, y1, x2, y2);
  if (backing) {
    const POINT off = backing_offset(window);
    with_backing(dc, bitmap, [&](HDC m) {
      HPEN current = static_cast<HPEN>(GetStockObject(BLACK_PEN));
      HPEN old_pen = nullptr;
      select_pen(m, current, &old_pen);
      line(m, x1 + off.x, y1 + off.y, x2 + off.x, y2 + off.y);
      restore_pen(m, old_pen);
    });
  }
  release_window_dc(window, dc);
  return 1;
}

DriverStatus begin_batch(HWND window, HPEN pen, int backing, HBITMAP bitmap, HBRUSH brush) {
  Batch& k = batch();
  if (k.open) return 0;
  k = Batch{};
  k.window = window;
  k.backing = backing;
  k.bitmap = bitmap;
  k.xor_flag = get_xor_drawing() == 1 ? 1 : 0;
  get_window_dc(window, &k.dc);
  if (!k.dc) return 0;
  select_palette(k.dc, &k.dc_palette);
  select_pen(k.dc, pen, &k.dc_pen);
  select_brush(k.dc, brush, &k.dc_brush);
  if (k.xor_flag) set_invert_mode(k.dc, &k.dc_rop);
  if (backing == 1) {
    create_memory_dc(k.dc, &k.memory);
    if (k.memory) {
      select_palette(k.memory, &k.memory_palette);
      select_pen(k.memory, pen, &k.memory_pen);
      select_brush(k.memory, brush, &k.memory_brush);
      if (k.xor_flag) set_invert_mode(k.memory, &k.memory_rop);
      k.memory_bitmap = SelectObject(k.memory, bitmap);
    }
  }
  k.open = true;
  return 1;
}

DriverStatus end_batch() {
  Batch& k = batch();
  if (!k.open) return 0;
  restore_pen(k.dc, k.dc_pen);
  restore_brush(k.dc, k.dc_brush);
  if (k.xor_flag) restore_rop_mode(k.dc, k.dc_rop);
  if (k.memory) {
    restore_pen(k.memory, k.memory_pen);
    restore_brush(k.memory, k.memory_brush);
    if (k.xor_flag) restore_rop_mode(k.memory, k.memory_rop);
    SelectObject(k.memory, k.memory_bitmap);
    restore_palette(k.memory, k.memory_palette);
    delete_memory_dc(k.memory);
  }
  restore_palette(k.dc, k.dc_palette);
  release_window_dc(k.window, k.dc);
  k = Batch{};
  return 1;
}

int get_batching() { return batch().open ? 1 : 0; }
HWND batch_window() { return batch().open ? batch().window : nullptr; }
HDC batch_window_dc() { return batch().open ? batch().dc : nullptr; }
HDC batch_memory_dc() { return batch().open && batch().backing ? batch().memory : nullptr; }

void set_pending_scroll_refresh(int flag, int canvas) {
  if (pending().canvas != -500) do_pending_scroll_refresh();
  pending().flag = flag;
  pending().canvas = canvas;
}

void do_pending_scroll_refresh() {
  if (pending().flag == 1) invalidate_scroll_canvas(pending().canvas);
  pending().flag = 0;
  pending().canvas = -500;
}

}  // namespace display
