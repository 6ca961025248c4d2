// Filled, hollow and rubber shapes of the display driver.
#include "display/canvas/areas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "display/canvas/canvas_records.h"
#include "display/canvas/driver_state.h"
#include "display/canvas/canvas_lines.h"
#include "display/canvas/palette.h"
#include "display/bridge/xlib.h"

namespace display {
namespace {

// Draws filled polygons, boxes, dots and inverted rectangles, and the rubber shapes that follow
// the pointer. The fixed shapes draw on the window and, with the backing flag, again on the
// backing bitmap at its offset, so both hold the same picture; while a batch is open, the tiled
// fill uses the batch's contexts instead. Rubber shapes go through rubber_draw on the window
// alone, where XOR makes a second drawing of the same shape remove it. The caller's record must
// therefore hold exactly what is on screen between calls, and an all-zero record means nothing is
// there.
constexpr const char* kPolygonModule = "graphics/win32/driver/polygon";
constexpr const char* kBoxModule = "graphics/win32/driver/box";
constexpr const char* kCircleModule = "graphics/win32/driver/circle";

// Call this straight after the failing GDI call, because the last error is read here and a later
// call could replace it.
void failed(const char* module, int line, const char* call) {
  report_api_error(module, line, call, GetLastError());
}

// Works on a copy, so the caller's points stay in window pixels and can be drawn again with
// another offset.
std::vector<POINT> moved(const POINT* points, int count, POINT off) {
  std::vector<POINT> out(points, points + count);
  for (POINT& p : out) {
    p.x += off.x;
    p.y += off.y;
  }
  return out;
}

// Runs `draw(dc, offset)` on the window and, with the backing flag, on a
// memory context holding the backing bitmap (offset by dynamic pan).
template <class Draw>
DriverStatus on_window_and_backing(HWND window, int backing, HBITMAP bitmap, Draw draw) {
  HDC dc = nullptr;
  get_window_dc(window, &dc);
  // Without a window context nothing is drawn and the result is 0. A result of 1 means only that
  // the context was obtained: failures inside draw are reported, not returned.
  if (!dc) return 0;
  HPALETTE old_pal = nullptr;
  select_palette(dc, &old_pal);
  draw(dc, POINT{0, 0});
  if (backing) {
    HDC m = nullptr;
    create_memory_dc(dc, &m);
    if (m) {
      HPALETTE old_mpal = nullptr;
      select_palette(m, &old_mpal);
      // GDI lets a bitmap be selected into only one context at a time, so the backing bitmap is
      // held just for the draw and taken out before the context is deleted.
      HGDIOBJ old = SelectObject(m, bitmap);
      // The same draw runs again with the backing offset, so draw must add the offset to each
      // coordinate and keep no state from its first run.
      draw(m, backing_offset(window));
      SelectObject(m, old);
      restore_palette(m, old_mpal);
      delete_memory_dc(m);
    }
  }
  restore_palette(dc, old_pal);
  release_window_dc(window, dc);
  return 1;
}

// Selects pen and brush (and the invert mode with XOR), draws, restores.
template <class Draw>
void with_tools(HDC dc, HPEN pen, HBRUSH brush, int xor_flag, Draw draw) {
  HPEN old_pen = nullptr;
  HBRUSH old_brush = nullptr;
  int old_rop = 0;
  select_pen(dc, pen, &old_pen);
  // A null brush handle asks for a hollow shape: box_outline and circle_dot pass nullptr so that
  // what lies inside the outline stays visible.
  if (brush)
    select_brush(dc, brush, &old_brush);
  else
    select_null_brush(dc, &old_brush);
  if (xor_flag == 1) set_invert_mode(dc, &old_rop);
  draw(dc);
  if (xor_flag == 1) restore_rop_mode(dc, old_rop);
  restore_brush(dc, old_brush);
  restore_pen(dc, old_pen);
}

// For a monochrome pattern brush GDI paints 0-bits in the text colour and 1-bits in the background
// colour, so tile0 colours the 0-bits and tile1 the 1-bits. Without tile_flag the context's
// colours are left alone.
void tiled_polygon(HDC dc, const POINT* points, int count, int tile_flag, COLORREF tile0,
                   COLORREF tile1) {
  COLORREF old_text = 0, old_bk = 0;
  if (tile_flag == 1) {
    set_text_color(dc, tile0, &old_text);
    set_bk_color(dc, tile1, &old_bk);
  }
  if (!Polygon(dc, points, count)) failed(kPolygonModule, __LINE__, "Polygon");
  if (tile_flag == 1) {
    restore_text_color(dc, old_text);
    restore_bk_color(dc, old_bk);
  }
}

}  // namespace

DriverStatus polygon_fill(HWND window, const POINT* points, int count, HPEN pen, HBRUSH brush,
                          int xor_flag, int backing, HBITMAP bitmap, int tile_flag,
                          COLORREF tile0, COLORREF tile1) {
  // During a batch the contexts already carry the pen, brush and raster mode set by begin_batch,
  // so the window, tools, xor_flag and bitmap passed here are not used.
  if (get_batching()) return polygon_fill_batched(points, count, tile_flag, tile0, tile1);
  return on_window_and_backing(window, backing, bitmap, [&](HDC dc, POINT off) {
    std::vector<POINT> p = moved(points, count, off);
    with_tools(dc, pen, brush, xor_flag, [&](HDC d) {
      tiled_polygon(d, p.data(), count, tile_flag, tile0, tile1);
    });
  });
}

DriverStatus polygon_fill_batched(const POINT* points, int count, int tile_flag, COLORREF tile0,
                                  COLORREF tile1) {
  // This is null when no batch is open, so a call outside a batch returns 0.
  HDC dc = batch_window_dc();
  if (!dc) return 0;
  tiled_polygon(dc, points, count, tile_flag, tile0, tile1);
  // Null unless the batch was begun with backing and its memory context was created; then only the
  // window is drawn.
  if (HDC m = batch_memory_dc()) {
    std::vector<POINT> p = moved(points, count, backing_offset(batch_window()));
    tiled_polygon(m, p.data(), count, tile_flag, tile0, tile1);
  }
  return 1;
}

// Paints only the tile's 1-bits, leaving the window visible through the 0-bits. GDI has no such
// brush mode, so the shape is first built as a one-bit mask and then copied in two steps. The pen
// is ignored, so there is no outline.
DriverStatus polygon_fill_transparent(HWND window, const POINT* points, int count, HPEN,
                                      HBRUSH tile_brush, int xor_flag, int backing,
                                      HBITMAP bitmap, COLORREF colour) {
  if (count < 1) return 0;
  // The mask runs from the window origin to the largest x and y, so points need no shifting. A
  // triangle (2,3), (10,3), (2,8) gives a mask 10 wide and 8 high. Parts at negative coordinates
  // fall outside it.
  LONG w = 0, h = 0;
  for (int i = 0; i < count; ++i) {
    w = std::max(w, points[i].x);
    h = std::max(h, points[i].y);
  }
  if (w <= 0 || h <= 0) return 0;
  HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
  if (!mask) return 0;
  HDC dc = nullptr;
  get_window_dc(window, &dc);
  if (!dc) {
    DeleteObject(mask);
    return 0;
  }
  HDC m = nullptr;
  create_memory_dc(dc, &m);
  if (m) {
    HGDIOBJ old_mask = SelectObject(m, mask);
    // A new bitmap has undefined contents, so all bits are cleared first; bits left at 0 keep the
    // target unchanged.
    PatBlt(m, 0, 0, w, h, BLACKNESS);
    HPEN old_pen = nullptr;
    HBRUSH old_brush = nullptr;
    select_null_pen(m, &old_pen);
    select_brush(m, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), &old_brush);
    if (!Polygon(m, points, count)) failed(kPolygonModule, __LINE__, "Polygon");
    // The tile's 0-bits clear the inside, its 1-bits keep it.
    HBRUSH plain = nullptr;
    // The replaced white brush goes into plain, so old_brush still holds the context's original
    // brush for the restore below.
    select_brush(m, tile_brush, &plain);
    if (!Polygon(m, points, count)) failed(kPolygonModule, __LINE__, "Polygon");
    restore_brush(m, old_brush);
    restore_pen(m, old_pen);
    auto paint = [&](HDC target, POINT off) {
      COLORREF old_bk = 0, old_text = 0;
      // Copying a one-bit source turns 1-bits into the background colour and 0-bits into the text
      // colour. With black and white here, the AND blackens the target under 1-bits and keeps it
      // under 0-bits.
      set_bk_color(target, 0x02000000, &old_bk);
      set_text_color(target, 0x02FFFFFF, &old_text);
      BitBlt(target, off.x, off.y, w, h, m, 0, 0, SRCAND);
      // Now 1-bits become colour and 0-bits black, so the OR puts colour onto the blackened pixels
      // and leaves the rest. The nullptr arguments keep the originals saved above from being
      // overwritten.
      set_bk_color(target, colour, nullptr);
      set_text_color(target, 0x02000000, nullptr);
      BitBlt(target, off.x, off.y, w, h, m, 0, 0, SRCPAINT);
      restore_bk_color(target, old_bk);
      restore_text_color(target, old_text);
    };
    (void)xor_flag;
    paint(dc, POINT{0, 0});
    if (backing) {
      HDC b = nullptr;
      create_memory_dc(dc, &b);
      if (b) {
        HGDIOBJ old = SelectObject(b, bitmap);
        paint(b, backing_offset(window));
        SelectObject(b, old);
        delete_memory_dc(b);
      }
    }
    // The mask must leave the context before it is deleted, as GDI does not delete a bitmap that
    // is still selected.
    SelectObject(m, old_mask);
    delete_memory_dc(m);
  }
  release_window_dc(window, dc);
  DeleteObject(mask);
  return 1;
}

DriverStatus box_outline(HWND window, const RECT& rect, HPEN pen, int xor_flag, int backing,
                         HBITMAP bitmap) {
  return on_window_and_backing(window, backing, bitmap, [&](HDC dc, POINT off) {
    with_tools(dc, pen, nullptr, xor_flag, [&](HDC d) {
      if (!Rectangle(d, rect.left + off.x, rect.top + off.y, rect.right + off.x,
                     rect.bottom + off.y))
        failed(kBoxModule, __LINE__, "Rectangle");
    });
  });
}

DriverStatus circle_dot(HWND window, const RECT& rect, POINT centre, int size, COLORREF colour,
                        HPEN pen, int xor_flag, int backing, HBITMAP bitmap) {
  return on_window_and_backing(window, backing, bitmap, [&](HDC dc, POINT off) {
    with_tools(dc, pen, nullptr, xor_flag, [&](HDC d) {
      // A dot below size 2 is one pixel at centre in colour, where rect and pen play no part. From
      // size 2 on, rect alone places the ellipse and pen colours its outline.
      if (size < 2)
        SetPixel(d, centre.x + off.x, centre.y + off.y, colour);
      else
        Ellipse(d, rect.left + off.x, rect.top + off.y, rect.right + off.x, rect.bottom + off.y);
    });
  });
}

DriverStatus invert_rectangle(HWND window, std::int16_t left, std::int16_t top,
                              std::int16_t right, std::int16_t bottom, int backing,
                              HBITMAP bitmap) {
  // No pen is selected, so the outline is drawn with the pen each context already holds; the null
  // brush keeps the inside unchanged.
  return on_window_and_backing(window, backing, bitmap, [&](HDC dc, POINT off) {
    HBRUSH old_brush = nullptr;
    int old_rop = 0;
    select_null_brush(dc, &old_brush);
    set_invert_mode(dc, &old_rop);
    if (!Rectangle(dc, left + off.x, top + off.y, right + off.x, bottom + off.y))
      failed(kBoxModule, __LINE__, "Rectangle");
    restore_rop_mode(dc, old_rop);
    restore_brush(dc, old_brush);
  });
}

namespace {

// Also true for n of 0. A real shape lying wholly on the origin is skipped too, but equally when
// drawn and when erased, so the XOR pairs still match.
bool all_zero(const POINT* p, int n) {
  return std::all_of(p, p + n, [](const POINT& q) { return q.x == 0 && q.y == 0; });
}
bool zero_rect(const RECT& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// An erased (all-zero) record draws nothing.
void poly(HDC dc, const POINT* p, int n) {
  if (all_zero(p, n)) return;
  if (!Polyline(dc, p, n)) failed(kPolygonModule, __LINE__, "Polyline");
}
void closed(HDC dc, const POINT* p, int n) {
  if (all_zero(p, n)) return;
  if (!Polygon(dc, p, n)) failed(kBoxModule, __LINE__, "Polygon");
}
void ellipse(HDC dc, const RECT& r) {
  if (zero_rect(r)) return;
  if (!Ellipse(dc, r.left, r.top, r.right, r.bottom)) failed(kCircleModule, __LINE__, "Ellipse");
}
void rubber_polygon_shape(HDC dc, const POINT r[3]) {
  // When the first and last anchors coincide, a three-point path would run out to the pointer and
  // back over the same pixels, and XOR would cancel it. Two points draw that segment once.
  const bool two = r[2].x == r[0].x && r[2].y == r[0].y;
  poly(dc, r, two ? 2 : 3);
}
// Narrows to 16 bits and widens again with the sign, so values beyond 32767 wrap: 40000 becomes
// -25536.
POINT p16(int x, int y) { return POINT{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)}; }

}  // namespace

DriverStatus rubber_polygon_move(HWND window, int x, int y, POINT first, POINT last_anchor,
                                 POINT record[3]) {
  // The copy is needed because record is overwritten next, and the old points are what removes the
  // shape now on screen.
  POINT old[3] = {record[0], record[1], record[2]};
  record[0] = first;
  record[1] = p16(x, y);
  record[2] = last_anchor;
  return rubber_polygon_redraw(window, old, record);
}
// Both shapes are drawn within one rubber_draw call, so they share its pen and XOR mode. On the
// first move the old record is zero and only the new shape appears.
DriverStatus rubber_polygon_redraw(HWND window, const POINT old_record[3], const POINT record[3]) {
  return rubber_draw(window, [&](HDC dc) {
    rubber_polygon_shape(dc, old_record);
    rubber_polygon_shape(dc, record);
  });
}
DriverStatus rubber_polygon_erase(HWND window, POINT record[3]) {
  DriverStatus s = rubber_draw(window, [&](HDC dc) { rubber_polygon_shape(dc, record); });
  // Cleared only after the drawing, which needs the points. A second erase, or the next move, then
  // finds nothing to remove.
  std::fill(record, record + 3, POINT{0, 0});
  return s;
}

DriverStatus rubber_box_move(HWND window, int x, int y, POINT anchor, POINT record[4]) {
  POINT old[4] = {record[0], record[1], record[2], record[3]};
  // Corners go round the box, and Polygon closes the last side. Anchor (10,10) with the pointer at
  // (30,25) gives (10,10), (30,10), (30,25), (10,25).
  record[0] = anchor;
  record[1] = p16(x, anchor.y);
  record[2] = p16(x, y);
  record[3] = p16(anchor.x, y);
  return rubber_box_redraw(window, old, record);
}

DriverStatus rubber_ratio_box_move(HWND window, int x, int y, double ratio, POINT anchor,
                                   POINT record[4]) {
  // The ratio is used as a divisor below. Returning before record is touched keeps it in step with
  // the shape on screen.
  if (ratio == 0) {
    assert_failed("graphics/win32/driver/box", 61);
    return 0;
  }
  // Differences run from the pointer to the anchor, so the corners below subtract them: a pointer
  // right of the anchor gives a negative dx and a corner at a larger x.
  auto dx = static_cast<std::int16_t>(anchor.x - x);
  auto dy = static_cast<std::int16_t>(anchor.y - y);
  if (std::abs(dy) >= ratio * std::abs(dx)) {
    const auto step = static_cast<std::int16_t>(std::abs(dy) / ratio);
    dx = static_cast<std::int16_t>(dx > 0 ? dx + step : dx - step);
  } else {
    const auto step = static_cast<std::int16_t>(ratio * std::abs(dx));
    dy = static_cast<std::int16_t>(dy > 0 ? dy + step : dy - step);
  }
  POINT old[4] = {record[0], record[1], record[2], record[3]};
  record[0] = anchor;
  record[1] = p16(anchor.x - dx, anchor.y);
  record[2] = p16(anchor.x - dx, anchor.y - dy);
  record[3] = p16(anchor.x, anchor.y - dy);
  return rubber_box_redraw(window, old, record);
}

// Polygon would normally fill the box, but rubber_draw has selected a null brush, so only the
// outline is XORed.
DriverStatus rubber_box_redraw(HWND window, const POINT old_record[4], const POINT record[4]) {
  return rubber_draw(window, [&](HDC dc) {
    closed(dc, old_record, 4);
    closed(dc, record, 4);
  });
}
DriverStatus rubber_box_erase(HWND window, POINT record[4]) {
  DriverStatus s = rubber_draw(window, [&](HDC dc) { closed(dc, record, 4); });
  std::fill(record, record + 4, POINT{0, 0});
  return s;
}

DriverStatus rubber_circle_move(HWND window, int x, int y, POINT centre, RECT* record) {
  const auto dx = static_cast<std::int16_t>(x - centre.x);
  const auto dy = static_cast<std::int16_t>(y - centre.y);
  // The radius is the distance to the pointer, cut to a whole number: 3 across and 4 down give 5,
  // so centre (50,50) yields the rectangle 45 to 55 both ways. Squaring as double avoids int
  // overflow, since two squares of -32768 add up to 2^31.
  const int r = static_cast<int>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
  RECT old = *record;
  *record = RECT{centre.x - r, centre.y - r, centre.x + r, centre.y + r};
  return rubber_circle_redraw(window, old, *record);
}
// Here the pointer is the centre and the radius is fixed, unlike rubber_circle_move, where the
// pointer sets the radius.
DriverStatus circle_cursor_move(HWND window, int x, int y, int radius, RECT* record) {
  RECT old = *record;
  *record = RECT{x - radius, y - radius, x + radius, y + radius};
  return rubber_circle_redraw(window, old, *record);
}
DriverStatus rubber_circle_redraw(HWND window, const RECT& old_record, const RECT& record) {
  return rubber_draw(window, [&](HDC dc) {
    ellipse(dc, old_record);
    ellipse(dc, record);
  });
}
DriverStatus rubber_circle_erase(HWND window, RECT* record) {
  DriverStatus s = rubber_draw(window, [&](HDC dc) { ellipse(dc, *record); });
  *record = RECT{0, 0, 0, 0};
  return s;
}

DriverStatus rubber_parallel_move(HWND window, int x, int y, const std::int16_t base[4],
                                  POINT record[5]) {
  POINT old[5] = {record[0], record[1], record[2], record[3], record[4]};
  record[0] = p16(base[0], base[1]);
  record[1] = p16(base[2], base[3]);
  record[2] = p16(x, y);
  // The fourth corner is the pointer moved by the base side taken backwards. Base (10,10) to
  // (30,10) with the pointer at (40,25) gives (20,25), making opposite sides equal and parallel.
  record[3] = p16(x + base[0] - base[2], y + base[1] - base[3]);
  // Polyline does not close a figure, so the first point is repeated to draw the last side.
  record[4] = record[0];
  return rubber_parallel_redraw(window, old, record);
}
DriverStatus rubber_parallel_redraw(HWND window, const POINT old_record[5], const POINT record[5]) {
  return rubber_draw(window, [&](HDC dc) {
    poly(dc, old_record, 5);
    poly(dc, record, 5);
  });
}
DriverStatus rubber_parallel_erase(HWND window, POINT record[5]) {
  DriverStatus s = rubber_draw(window, [&](HDC dc) { poly(dc, record, 5); });
  std::fill(record, record + 5, POINT{0, 0});
  return s;
}

DriverStatus crosshair_move(HWND window, int x, int y, POINT vertical[2], POINT horizontal[2]) {
  RECT c{};
  // On failure both records stay as they were, still matching the lines on screen.
  if (!GetClientRect(window, &c)) return 0;
  POINT ov[2] = {vertical[0], vertical[1]}, oh[2] = {horizontal[0], horizontal[1]};
  vertical[0] = p16(x, 0);
  // A client rectangle starts at 0,0 and its bottom and right lie just past the last pixel, so the
  // lines span the whole client area.
  vertical[1] = p16(x, c.bottom);
  horizontal[0] = p16(0, y);
  horizontal[1] = p16(c.right, y);
  return crosshair_redraw(window, ov, oh, vertical, horizontal);
}
// The old lines are drawn from their own stored end points, so they are removed correctly even if
// the client size has changed since.
DriverStatus crosshair_redraw(HWND window, const POINT old_vertical[2],
                              const POINT old_horizontal[2], const POINT vertical[2],
                              const POINT horizontal[2]) {
  return rubber_draw(window, [&](HDC dc) {
    poly(dc, old_vertical, 2);
    poly(dc, old_horizontal, 2);
    poly(dc, vertical, 2);
    poly(dc, horizontal, 2);
  });
}
DriverStatus crosshair_erase(HWND window, POINT vertical[2], POINT horizontal[2]) {
  DriverStatus s = rubber_draw(window, [&](HDC dc) {
    poly(dc, vertical, 2);
    poly(dc, horizontal, 2);
  });
  // Both records are cleared together, so the next crosshair_move starts with no old lines to
  // remove.
  std::fill(vertical, vertical + 2, POINT{0, 0});
  std::fill(horizontal, horizontal + 2, POINT{0, 0});
  return s;
}

}  // namespace display
