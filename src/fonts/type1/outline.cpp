// Type 1 outline building: contours written into the outline buffer (points
// upwards from its start, each contour's counts and flags downwards from its
// end), the glyph's box and segment counts, and flex.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fonts/outline/font_select.h"
#include "fonts/outline/scale.h"
#include "fonts/type1/type1.h"

namespace {

// Builds one glyph's outline at a time in a single shared state, `b`, which t1_begin_glyph resets
// and t1_end_glyph turns into metrics. In between, the move, line and curve calls map charstring
// coordinates to device units, widen the box, count vertical reversals and append points and
// flags. t1_close_path then fills in the contour's start slot and count words, so a contour can be
// read back only once closed. t1_stored_contour finds contours by walking that same layout again.
constexpr int kBufferSize = 16384;
constexpr int kTop = kBufferSize - 4;  // the first contour's point-count word

struct Builder {
  uint8_t* buf = nullptr;
  int point_at = 0;   // byte offset of the next point
  int slot_at = 0;    // byte offset of the open contour's start slot
  int desc_at = kTop; // offset of the open contour's point-count word
  // Below the count word at desc_at lies the curve word at desc_at - 2, so the first flag goes at
  // desc_at - 3.
  int flag_at = kTop - 3;
  // `points` counts segments, not stored points: a curve adds one here but three points to the
  // buffer.
  int points = 0, curves = 0, contours = 0;
  int32_t start_x = 0, start_y = 0;
  // The box starts inside out, so the first point sets all four sides.
  int32_t min_x = 32000, min_y = 32000, max_x = -32000, max_y = -32000;
  int32_t last_y = 0;
  bool up = true, first_segment = false;
  int32_t extrema = 0;
  int32_t lines = 0, cubics = 0;
  int first_contour_desc = kTop;
};
Builder b;
T1Area* font = nullptr;
GlyphMetrics* metrics = nullptr;
uint8_t fallback_buffer[kBufferSize];

bool extrema_on() { return scale_state().extrema; }

void widen(int32_t x, int32_t y) {
  b.min_x = std::min(b.min_x, x);
  b.max_x = std::max(b.max_x, x);
  b.min_y = std::min(b.min_y, y);
  b.max_y = std::max(b.max_y, y);
}

// The first segment after a move sets the direction, a level one counting as up; equal y later
// changes nothing. From a start at 0, the values 50, 30, 60 give two reversals, at 30 and at 60.
void reversal(int32_t y) {
  if (!extrema_on()) return;
  if (b.first_segment) {
    b.up = y >= b.start_y;
    b.first_segment = false;
  }
  if ((b.up && y < b.last_y) || (!b.up && y > b.last_y)) {
    ++b.extrema;
    b.up = !b.up;
  }
  b.last_y = y;
}

void put_point(int32_t x, int32_t y) {
  std::memcpy(b.buf + b.point_at, &x, 4);
  std::memcpy(b.buf + b.point_at + 4, &y, 4);
  b.point_at += 8;
}

// Transforms, widens the box and checks the direction.
void device_point(int32_t x, int32_t y, int32_t& dx, int32_t& dy) {
  t1_transform(x, y, dx, dy);
  widen(dx, dy);
  reversal(dy);
}

// Both offsets name the next free byte, so equal offsets still leave one byte between the areas.
bool areas_met() { return b.point_at > b.flag_at; }

void put16(int at, uint16_t v) { std::memcpy(b.buf + at, &v, 2); }
uint16_t get16(int at) {
  uint16_t v;
  std::memcpy(&v, b.buf + at, 2);
  return v;
}

// Device y of the point stored last (for the flex joint adjustment).
int32_t* last_point() { return b.point_at >= 8 ? reinterpret_cast<int32_t*>(b.buf + b.point_at - 8) : nullptr; }

}  // namespace

void t1_outline_target(T1Area* area, GlyphMetrics* m) {
  font = area;
  metrics = m;
}

uint16_t t1_begin_glyph(int32_t sbx, int32_t sby, int32_t width) {
  (void)sbx;
  (void)sby;
  b = Builder{};
  auto* shared = static_cast<uint8_t*>(outline_buffer());
  // Without a shared buffer the outline goes into the static one, so building works the same way.
  b.buf = shared ? shared : fallback_buffer;
  b.extrema = 0;
  if (uint16_t s = t1_reset_knots()) return s;
  GlyphMetrics& m = metrics ? *metrics : glyph_metrics();
  m.origin_dx = m.origin_dy = 0;
  m.escapement[0] = 0;
  const double m0 = font && font->font_matrix[0] != 0 ? font->font_matrix[0] : 0.001;
  int32_t u = static_cast<int32_t>(std::lround(1.0 / std::fabs(m0)));
  if (u <= 0) u = 1000;
  // Adding u / 2 rounds to nearest for positive widths: with u 1000 and width 500, 4391500 / 1000
  // gives 4391. The 64-bit product is clamped because the field has 16 bits.
  m.advance = static_cast<int16_t>(std::clamp<int64_t>((u / 2 + static_cast<int64_t>(width) * 8782) / u, -32768, 32767));
  m.esc_unit_x = m.esc_unit_y = 8782;
  m.contours = 0;
  m.lines = m.cubics = 0;
  b.slot_at = 0;
  // The first 8 bytes are the start slot, left open until t1_close_path.
  b.point_at = 8;
  b.desc_at = kTop;
  b.flag_at = kTop - 3;
  return 0;
}

// Stores no point: the start waits in `b` for t1_close_path. It widens the box here, which is why
// closing need not.
uint16_t t1_move_to(int32_t x, int32_t y) {
  t1_finish_knots();
  int32_t dx, dy;
  t1_transform(x, y, dx, dy);
  b.start_x = dx;
  b.start_y = dy;
  widen(dx, dy);
  if (extrema_on()) {
    // Each move counts as one extremum itself, before any reversal.
    ++b.extrema;
    b.first_segment = true;
    b.last_y = dy;
  }
  return 0;
}

uint16_t t1_line_to(int32_t x, int32_t y) {
  t1_finish_knots();
  int32_t dx, dy;
  device_point(x, y, dx, dy);
  // Flag 1 means a line with one point, flag 0 a curve with three.
  b.buf[b.flag_at--] = 1;
  put_point(dx, dy);
  ++b.points;
  return areas_met() ? 328 : 0;
}

uint16_t t1_curve_to(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
  t1_finish_knots();
  int32_t d[6];
  device_point(x1, y1, d[0], d[1]);
  device_point(x2, y2, d[2], d[3]);
  device_point(x3, y3, d[4], d[5]);
  b.buf[b.flag_at--] = 0;
  put_point(d[0], d[1]);
  put_point(d[2], d[3]);
  put_point(d[4], d[5]);
  ++b.points;
  ++b.curves;
  return areas_met() ? 328 : 0;
}

// Always adds a closing line back to the start, even if the last point already lies there.
uint16_t t1_close_path() {
  b.buf[b.flag_at--] = 1;
  put_point(b.start_x, b.start_y);
  reversal(b.start_y);
  if (areas_met()) return 328;
  std::memcpy(b.buf + b.slot_at, &b.start_x, 4);
  std::memcpy(b.buf + b.slot_at + 4, &b.start_y, 4);
  // Two lines and a curve give points 3, so count 4 with the closing line, curve word 0x8001, 3
  // lines and 1 cubic.
  const int count = b.points + 1;
  put16(b.desc_at, static_cast<uint16_t>(count));
  put16(b.desc_at - 2, static_cast<uint16_t>(b.curves | 0x8000));
  GlyphMetrics& m = metrics ? *metrics : glyph_metrics();
  m.lines += count - b.curves;
  m.cubics += b.curves;
  ++b.contours;
  b.points = b.curves = 0;
  // The next contour's two words below the flags, at an even address.
  b.desc_at = (b.flag_at - 1) & ~1;
  // After four flags from 16377 down, flag_at is 16373, the next count word goes to 16372 and its
  // first flag to 16369.
  b.flag_at = b.desc_at - 3;
  b.slot_at = b.point_at;
  b.point_at += 8;
  return 0;
}

uint16_t t1_end_glyph() {
  GlyphMetrics& m = metrics ? *metrics : glyph_metrics();
  m.contours = static_cast<int16_t>(b.contours);
  // A move alone widens the box, so a glyph with no closed contour gets a zero box instead.
  if (b.contours > 0) {
    m.design_box[0] = b.min_x;
    m.design_box[1] = b.max_x;
    m.design_box[2] = b.min_y;
    m.design_box[3] = b.max_y;
  } else {
    std::fill(m.design_box, m.design_box + 4, 0);
  }
  m.pixel_x = m.pixel_y = 16;
  m.extrema = b.extrema;
  return 0;
}

// Draws a flex as a straight line when its depth at the current size is below the threshold,
// otherwise as two curves. Equal x and y extents, or a zero factor for the main direction, give
// plain curves without hints.
uint16_t t1_flex(int32_t xref, int32_t yref, const int32_t c1[6], const int32_t c2[6], int32_t height) {
  const T1Hints* h = font ? &font->hints : nullptr;
  const int32_t yf = h ? h->y_flex_factor : 0, xf = h ? h->x_flex_factor : 0;
  const int32_t x3 = c2[4], y3 = c2[5];
  // Height 50 gives 32. With d 20 and factor 512, depth is (40960 + 1024) >> 11 = 20, so that flex
  // becomes a line; a depth of 32 would keep the curves.
  const int32_t threshold = height * 64 / 100;
  auto depth = [](int32_t d, int32_t f) {
    return std::abs(static_cast<int32_t>((static_cast<int64_t>(d) * 4 * f + 1024) >> 11));
  };
  auto both_curves = [&]() -> uint16_t {
    if (uint16_t s = t1_curve_to(c1[0], c1[1], c1[2], c1[3], c1[4], c1[5])) return s;
    return t1_curve_to(c2[0], c2[1], c2[2], c2[3], c2[4], c2[5]);
  };
  const int32_t ax = std::abs(x3 - xref), ay = std::abs(y3 - yref);
  if (yf != 0 && ax > ay) {
    const int32_t ym = c1[5];
    if (threshold > depth(y3 - ym, yf)) return t1_line_to(x3, y3);
    // The point stored before the flex, kept for the joint adjustment.
    const int before = b.point_at - 8;
    // The stem must be entered before the curves, since t1_curve_to finishes the knots before
    // mapping its points.
    if (uint16_t s = t1_hstem(ym, yref)) return s;
    if (uint16_t s = both_curves()) return s;
    int32_t* end = last_point();
    // `before` is 0 when the flex opens the first contour: only the start slot lies there, so
    // there is no joint to level.
    if (before >= 8 && end) {
      auto* p = reinterpret_cast<int32_t*>(b.buf + before);
      // Levels the joint with the flex's end when they differ by less than 32 device units, two
      // pixels: y 100 against 90 becomes 90.
      if (std::abs(p[1] - end[1]) < 32) p[1] = end[1];
    }
    return 0;
  }
  // The same for a mainly vertical flex, with x levelled instead of y.
  if (xf != 0 && ax < ay) {
    const int32_t xm = c1[4];
    if (threshold > depth(x3 - xm, xf)) return t1_line_to(x3, y3);
    const int before = b.point_at - 8;
    if (uint16_t s = t1_vstem(xm, 2000)) return s;
    if (uint16_t s = t1_vstem(xref, 2000)) return s;
    if (uint16_t s = both_curves()) return s;
    int32_t* end = last_point();
    if (before >= 8 && end) {
      auto* p = reinterpret_cast<int32_t*>(b.buf + before);
      if (std::abs(p[0] - end[0]) < 32) p[0] = end[0];
    }
    return 0;
  }
  return both_curves();
}

int t1_stored_contours() { return b.contours; }

// Contours vary in size, so each lookup walks from the first one. The pointers handed out lead
// into the buffer itself and hold only until the next glyph overwrites it.
bool t1_stored_contour(int index, T1Contour& out) {
  if (index < 0 || index >= b.contours || !b.buf) return false;
  int desc = kTop, point = 0;
  for (int i = 0;; ++i) {
    const int count = get16(desc);
    const uint16_t curves = get16(desc - 2);
    if (i == index) {
      out.points = count;
      out.curves = curves;
      out.flags = b.buf + desc - 3;
      out.xy = reinterpret_cast<const int32_t*>(b.buf + point);
      return true;
    }
    // The mask drops the 0x8000 mark. Count 4 with one curve then skips 8 * (1 + 3 + 3) = 56
    // bytes.
    const int ncurves = curves & 0x7FFF;
    // Start slot, lines and closing point one point each, curves three.
    point += 8 * (1 + (count - ncurves) + 3 * ncurves);
    const int next_free = desc - 3 - count;  // the byte below the last flag
    // Must match the rounding in t1_close_path, or every contour after the first is misread.
    desc = (next_free - 1) & ~1;
    if (desc < 0) return false;
  }
}

int32_t t1_extrema_count() { return b.extrema; }
