// The font interface over the text engine, the font index and the code set:
// each operation fills the text state from its arguments, asks the text
// engine, and hands the glyphs to the kernel, the screen canvas or a writer.
#include "fonts/font_interface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "display/driver/drawing_entries.h"
#include "fonts/code_set.h"
#include "fonts/font_index.h"
#include "fonts/text_engine.h"
#include "fonts/text_state.h"
#include "drawing/colour.h"
#include "vkbase/base_queries.h"
#include "vkbase/text.h"

namespace {

// Turns strings of character codes into glyph output for the kernel, the screen canvas or the file
// writers. A drawing call first writes sizes, slant, angle and spacing into the shared text state,
// then has the text engine place the glyphs, and finally fetches contours or a bitmap for each
// glyph and passes them to the GlyphOutput callbacks or to display::rasdsp. Resolution, mask
// settings and the two modes live in static storage between calls, so they must be set before the
// drawing that depends on them. Masks are painted before the glyphs so that the text lies on top.
constexpr int kMaxOpenFiles = 10;

// Kernel font numbers are looked up in the index as names in decimal, so font 12 is the font named
// "12".
std::string number_name(int font) { return std::to_string(font); }

// Returns a copy: a change takes effect only once it is handed back through text_state_put.
FontTextState state() {
  FontTextState s{};
  text_state_get(s);
  return s;
}

// The state of a measuring or drawing operation: sizes in dots and the
// kernel's spacing code and character gap.
void put_state(float height, float width, float slant, float angle, int spacing, float gap) {
  // Starting from the present state keeps the fields not set here, such as the direction and the
  // code mapping.
  FontTextState s = state();
  s.height = height;
  s.width = width;
  s.slant = slant;
  s.angle = angle;
  // The state counts spacing codes from 0 and the kernel from 1. The gap is a fraction added to
  // the normal advance, so 0.5 gives an expansion of 1.5.
  s.spacing = spacing - 1;
  s.expansion = 1.0f + gap;
  text_state_put(s);
}

// A kernel colour record as the screen canvas takes it: the two 16-bit
// halves of each value, high half first.
void colour_halves(const int32_t* record, int16_t out[6]) {
  for (int i = 0; i < 3; ++i) {
    // The unsigned copy makes the shift independent of the sign. A value of 0x00010002 comes out
    // as the halves 1 and 2.
    const uint32_t v = static_cast<uint32_t>(record[i]);
    out[2 * i] = static_cast<int16_t>(v >> 16);
    out[2 * i + 1] = static_cast<int16_t>(v & 0xFFFF);
  }
}

// The bits of a bitmap as 16-bit words, the first byte of each pair in the
// high half (the screen canvas's order).
std::vector<uint16_t> screen_words(const bitmap1& b) {
  const size_t n = static_cast<size_t>(b.row_bytes) * static_cast<size_t>(b.height) / 2;
  std::vector<uint16_t> w(n);
  // Combining the bytes by arithmetic gives the same word on any host: bytes 0x12 and 0x34 become
  // 0x1234.
  for (size_t i = 0; i < n; ++i) w[i] = static_cast<uint16_t>(b.rows[2 * i] << 8 | b.rows[2 * i + 1]);
  return w;
}

// The bits in memory order as 16-bit words (the writers' order).
std::vector<uint16_t> writer_words(const bitmap1& b) {
  const size_t n = static_cast<size_t>(b.row_bytes) * static_cast<size_t>(b.height) / 2;
  std::vector<uint16_t> w(n);
  // Copying memory leaves the byte order alone, so a little-endian host sees the bytes 0x12, 0x34
  // as 0x3412. The test on n avoids a copy from a null pointer when there are no bits.
  if (n) std::memcpy(w.data(), b.rows, 2 * n);
  return w;
}

// Truncated, one less when negative (the canvas's cell of a real position).
int cell(double v) {
  // The cast cuts towards zero, so 2.7 gives 2 and -0.5 gives -1; a whole negative number also
  // drops by one, -2.0 giving -3.
  const int t = static_cast<int>(v);
  return v < 0 ? t - 1 : t;
}

// One polygon's points as integer pairs.
std::vector<int32_t> int_points(const ContourPolygon& p) {
  std::vector<int32_t> out(p.xy.size());
  for (size_t i = 0; i < p.xy.size(); ++i) out[i] = static_cast<int32_t>(p.xy[i]);
  return out;
}

// A polygon's points divided by k, then moved (or rotated) into place.
void to_caller(const ContourPolygon& p, float k, std::vector<float>& xs, std::vector<float>& ys) {
  // Only the division by k takes place here; font_draw_symbol does the moving and turning
  // afterwards. The callers rule out a k of 0 beforehand.
  xs.resize(static_cast<size_t>(p.points()));
  ys.resize(static_cast<size_t>(p.points()));
  for (int i = 0; i < p.points(); ++i) {
    xs[static_cast<size_t>(i)] = p.xy[2 * static_cast<size_t>(i)] / k;
    ys[static_cast<size_t>(i)] = p.xy[2 * static_cast<size_t>(i) + 1] / k;
  }
}

void panel(const GlyphOutput& out, const std::vector<float>& xs, const std::vector<float>& ys) {
  // A contour of fewer than three points encloses nothing (the kernel
  // would refuse it as an error).
  if (xs.size() < 3 || !out.area) return;
  out.area(static_cast<int>(xs.size()), xs.data(), ys.data());
}

void line(const GlyphOutput& out, const std::vector<float>& xs, const std::vector<float>& ys) {
  // A line call takes at most line_points points; longer contours go in pieces that
  // share their end points.
  if (!out.line || out.line_points < 2) return;
  size_t at = 0;
  // Stepping on by n - 1 repeats the last point as the next first one, which keeps the contour
  // unbroken. Ten points with a limit of 4 go out as points 0-3, 3-6 and 6-9. With a limit below 2
  // the loop could not advance, hence the test above.
  while (at + 1 < xs.size()) {
    int n = static_cast<int>(std::min<size_t>(xs.size() - at, out.line_points));
    out.line(n, xs.data() + at, ys.data() + at);
    at += static_cast<size_t>(n) - 1;
  }
}

// A callback that is not set is skipped, here and in the helpers around it, so a caller supplies
// just those its outlet needs.
void fill(const GlyphOutput& out, int pattern) {
  if (out.fill_pattern) out.fill_pattern(pattern, 0);
}
void shade(const GlyphOutput& out, const int32_t* colour) {
  if (out.shade_colour) out.shade_colour(colour);
}
void writer_bitmap(const GlyphOutput& out, const std::vector<uint16_t>& bits, int words, int rows,
                   const int32_t* colour, int x, int y) {
  if (out.bitmap) out.bitmap(bits.data(), words, rows, colour, x, y);
}

// A mask box painted through the kernel's panel, fill and shade colour in
// the outlet: the mask colour, then the shade colour back.
void paint_box(const GlyphOutput& out, const std::vector<float>& bx, const std::vector<float>& by, float k, float dx,
               float dy, float angle, float x, float y) {
  const FontRasterBlock& r = font_raster_block();
  fill(out, 0);
  shade(out, r.mask_colour);
  std::vector<float> xs(bx.size()), ys(by.size());
  // The order matters: scale down, shift by (dx, dy), turn about the origin, then move to (x, y).
  // The shift therefore chooses the point of the box that the rotation leaves in place.
  for (size_t i = 0; i < bx.size(); ++i) {
    float u = bx[i] / k + dx, v = by[i] / k + dy;
    if (angle != 0) {
      const float ru = u * std::cos(angle) - v * std::sin(angle), rv = u * std::sin(angle) + v * std::cos(angle);
      u = ru, v = rv;
    }
    xs[i] = u + x, ys[i] = v + y;
  }
  panel(out, xs, ys);
  // The panels painted after the box must have the shade colour again. If CLRHDW finds a hardware
  // colour for it, that number serves as the fill pattern; otherwise pattern 0 is set and the
  // colour is given by its values.
  int hardware = 0, status = 0;
  CLRHDW(r.shade_colour, hardware, status);
  if (status == 0 && hardware > 0) {
    fill(out, hardware);
  } else {
    fill(out, 0);
    shade(out, r.shade_colour);
  }
}

// Paints the glyph bitmaps of a mask grown by the margin; false when a
// bitmap cannot be built.
void raster_bitmaps(const GlyphOutput& out, const int* codes, int n, float x, float y) {
  FontRasterBlock& r = font_raster_block();
  std::vector<float> xs, ys;
  // The position is multiplied by the resolution to get dots, so callers that already have dots
  // divide by it first.
  if (text_positions(n, codes, x * r.x_resolution, y * r.y_resolution, xs, ys) != 0) return;
  // The mask grows by at least one dot even if the margin rounds down to nothing: at a resolution
  // of 100, a margin of 0.25 gives 25 dots and one of 0.005 gives 1.
  const int grow = std::max(1, static_cast<int>(r.x_resolution * r.mask_margin));
  int16_t colour[6];
  colour_halves(r.mask_colour, colour);
  for (int i = 0; i < n; ++i) {
    GlyphRaster g;
    const int built = glyph_bitmap(codes[i], xs[static_cast<size_t>(i)], ys[static_cast<size_t>(i)], grow, g);
    // A positive result abandons the rest of the string, while a negative one, or a glyph without
    // bits, just passes over that glyph.
    if (built > 0) return;
    if (built < 0 || !g.bitmap.rows) continue;
    const int words = g.bitmap.row_bytes / 2, rows = g.bitmap.height;
    if (r.device_code == 9999) {
      const std::vector<uint16_t> bits = screen_words(g.bitmap);
      // The row is mirrored for the canvas: with a flip height of 100, cell 0 lands on row 99.
      display::rasdsp(bits.data(), words, rows, colour, cell(g.x_origin), r.flip_height - 1 - cell(g.y_origin), 0);
    } else if (r.output_mode == 1 || r.output_mode == 2) {
      const std::vector<uint16_t> bits = writer_words(g.bitmap);
      const int gx = static_cast<int>(g.x_origin), gy = static_cast<int>(g.y_origin);
      writer_bitmap(out, bits, words, rows, r.mask_colour, gx, gy);
    }
    // The words sent out are a separate copy, so the glyph's own bits can be released in each
    // round.
    bitmap_free(g.bitmap);
  }
}
}  // namespace

// Handed out by reference, so a change made through one call is seen by all later operations.
FontRasterBlock& font_raster_block() {
  static FontRasterBlock block;
  return block;
}

// 0 draws no mask, 1 masks with the grown glyph bitmaps, and 2 and 3 paint a box behind the text,
// differing in the flag they pass to text_mask_box.
int& raster_mode() {
  static int mode = 0;
  return mode;
}

// With 0 font_draw_text fills the glyphs as panels; with another value it leaves the panels out
// and draws the contours as lines.
int& outline_mode() {
  static int mode = 0;
  return mode;
}

void font_open_system(int& status) {
  status = text_engine_start(kMaxOpenFiles);
  // The defaults are put in whatever the start returned; status still carries the result of the
  // start.
  text_state_set_defaults();
}

void font_close_system(int& status) { status = text_engine_stop(); }

void font_set_resolution(const int& x_resolution, const int& y_resolution, int& status) {
  // The resolution is kept twice, here for the scaling done in this layer and in the text engine
  // for its own work, so both have to change together.
  font_raster_block().x_resolution = x_resolution;
  font_raster_block().y_resolution = y_resolution;
  status = text_set_resolution(x_resolution, y_resolution);
}

void font_get_resolution(int& x_resolution, int& y_resolution) {
  x_resolution = font_raster_block().x_resolution;
  y_resolution = font_raster_block().y_resolution;
}

void font_set_outline_mode(const int& value) { outline_mode() = value; }

void font_set_raw_codes(const int& raw, const int&) {
  FontTextState s = state();
  // The sense is reversed: raw 0 turns the code mapping on, and anything else turns it off.
  s.map_codes = raw == 0 ? 1 : 0;
  text_state_put(s);
}

void font_set_direction(const int& direction) {
  // Values outside 0..4 leave the direction as it was, and 4 is stored as 2.
  if (direction < 0 || direction > 4) return;
  FontTextState s = state();
  s.direction = direction == 4 ? 2 : direction;
  text_state_put(s);
}

void font_set_raster(const int& mode, const float& margin, const int& a, const int& b, const int32_t* mask_colour,
                     const int32_t* shade_colour, const float& percent, const float& flip_height,
                     const float& device_code) {
  FontRasterBlock& r = font_raster_block();
  raster_mode() = mode;
  r.mask_margin = margin;
  r.spare[0] = a;
  r.spare[1] = b;
  // Three values are read from each colour record and copied, so the caller's arrays need not
  // outlive the call.
  std::copy(mask_colour, mask_colour + 3, r.mask_colour);
  std::copy(shade_colour, shade_colour + 3, r.shade_colour);
  r.panel_scale = percent;
  // Both values arrive as reals and lose their fraction here.
  r.flip_height = static_cast<int>(flip_height);
  r.device_code = static_cast<int>(device_code);
}

void font_glyph_missing(const int& glyph, int& result) {
  FontTextState s = state();
  const int saved = s.map_codes;
  // Mapping is switched off for the query, so the engine gets the number without code mapping.
  s.map_codes = 0;
  text_state_put(s);
  result = glyph_missing(glyph);
  // The state is read again before the old setting goes back, so whatever else the query changed
  // in it is kept.
  s = state();
  s.map_codes = saved;
  text_state_put(s);
}

void font_select(const int& font, int& status) { status = text_select_name(number_name(font)); }

// Opens nothing and ignores its inputs; it merely reports success.
void font_open_file(const int&, const char*, int, int& status) { status = 0; }

void font_is_stroke(const int& font, int& result) { result = font_number_is_stroke(number_name(font)); }

void font_text_box(const int* codes, const int& n, const int& spacing, const float& height, const float& width,
                   const float& slant, const float& angle, const float& gap, float& width_out, int& status) {
  const FontRasterBlock& r = font_raster_block();
  // Sizes are turned into dots for the engine, and the width that comes back is divided by the
  // same horizontal resolution. On failure width_out keeps its old value.
  put_state(height * r.y_resolution, width * r.x_resolution, slant, angle, spacing, gap);
  float box[4] = {};
  status = text_extent(n, codes, box);
  if (status == 0) width_out = r.x_resolution != 0 ? box[2] / r.x_resolution : 0.0f;
}

void font_draw_text(const int* codes, const int& n, const int& spacing, const float& height, const float& width,
                    const float& angle, const float& slant, const float& gap, const float& x, const float& y,
                    const float& percent, int& status, const GlyphOutput& out) {
  const FontRasterBlock& r = font_raster_block();
  // The glyphs are made at k times the size asked for, and to_caller divides the contours by k
  // again: at 200 percent a height of 10 is made at 20 and then halved.
  const float k = percent / 100.0f;
  put_state(height * k, width * k, slant, angle, spacing, gap);
  if (k == 0 || r.x_resolution == 0 || r.y_resolution == 0) {
    status = 1;
    return;
  }
  if (raster_mode() != 0) {
    // font_draw_raster multiplies by the resolution, so dividing here makes the mask land at x * k
    // and y * k, the same dots as the text positions below.
    const float mx = x * k / r.x_resolution, my = y * k / r.y_resolution;
    font_draw_raster(codes, n, spacing, 0, 0, angle, slant, gap, mx, my, out);
  }
  std::vector<float> xs, ys;
  status = text_positions(n, codes, x * k, y * k, xs, ys);
  if (status != 0) return;
  std::vector<float> px, py;
  for (int i = 0; i < n; ++i) {
    const ContourList* list = nullptr;
    const float gx = xs[static_cast<size_t>(i)], gy = ys[static_cast<size_t>(i)];
    status = glyph_contours(0, codes[i], gx, gy, list);
    // A glyph without contours is left out and the rest of the string is still drawn.
    if (status != 0) continue;
    if (outline_mode() == 0)
      for (const ContourPolygon& p : list->polygons) {
        to_caller(p, k, px, py);
        panel(out, px, py);
      }
    // The lines need contours of another kind, so the list is fetched a second time. They are
    // drawn on top of the panels when ceucchk gives 1 or more, and alone in outline mode.
    if (ceucchk() >= 1 || outline_mode() != 0) {
      status = glyph_contours(10, codes[i], gx, gy, list);
      if (status != 0) continue;
      for (const ContourPolygon& p : list->polygons) {
        to_caller(p, k, px, py);
        line(out, px, py);
      }
    }
  }
}

void font_draw_symbol(const int& code, const float& height, const float& width, const float& angle, const float& x,
                      const float& y, int& status, const GlyphOutput& out) {
  const FontRasterBlock& r = font_raster_block();
  // The scale comes from the value font_set_raster stored, since this call has no percent
  // argument.
  const float k = r.panel_scale / 100.0f;
  // The glyph's contours are made upright; only a bitmap mask is made at
  // the angle (through the text state), so the panels never turn twice.
  put_state(height * k, width * k, 0.0f, 0.0f, 2, 0.0f);
  if (k == 0 || r.x_resolution == 0 || r.y_resolution == 0) {
    status = 1;
    return;
  }
  const ContourList* list = nullptr;
  status = glyph_contours(0, code, 0, 0, list);
  if (status != 0) return;
  float lo_x = 99999, lo_y = 99999, hi_x = -99999, hi_y = -99999;
  // Measures the glyph in the caller's units, so that half its width and height can be taken off
  // the position.
  for (const ContourPolygon& p : list->polygons)
    for (size_t i = 0; i + 1 < p.xy.size(); i += 2) {
      lo_x = std::min(lo_x, p.xy[i] / k), hi_x = std::max(hi_x, p.xy[i] / k);
      lo_y = std::min(lo_y, p.xy[i + 1] / k), hi_y = std::max(hi_y, p.xy[i + 1] / k);
    }
  // A symbol whose box starts at 0 is thereby centred: for a box from 0 to 8, h is 4, and at x =
  // 20 it covers 16 to 24.
  const float h = (hi_x - lo_x) / 2, v = (hi_y - lo_y) / 2;
  const float ox = x - h, oy = y - v;
  if (raster_mode() == 1) {
    // The angle reaches the bitmap mask only through the text state, because font_draw_raster
    // ignores its angle argument. It must be back at 0 before the contours are made, or the panels
    // would be turned a second time.
    FontTextState s = state();
    s.angle = angle;
    text_state_put(s);
    // Taking off 1 / y_resolution lowers the mask by one dot once the position is multiplied by
    // the resolution.
    font_draw_raster(&code, 1, 2, 0, 0, angle, 0.0f, 0.0f, ox * k / r.x_resolution,
                     oy * k / r.y_resolution - 1.0f / r.y_resolution, out);
    s = state();
    s.angle = 0;
    text_state_put(s);
  } else if (raster_mode() == 2 || raster_mode() == 3) {
    std::vector<float> bx, by;
    // The box is measured upright at the origin. paint_box then shifts it by half the symbol's
    // size and turns it, so box and panels turn about the same point.
    if (text_mask_box(1, &code, 0, 0, raster_mode() == 2 ? 1 : 0, r.y_resolution * r.mask_margin, bx, by) == 0)
      paint_box(out, bx, by, k, -h, -v, angle, x, y);
  }
  // With a bitmap mask the panels are placed without being turned.
  const bool rotate_panels = angle != 0 && raster_mode() != 1;
  const bool rotate_lines = angle != 0 && raster_mode() == 0;
  // Turns about the point (h, v) and brings that point to (x, y). With h and v both 4, the contour
  // point (8, 4) at a quarter turn lands on (x, y + 4). At angle 0 both branches give the same
  // place.
  auto place = [&](const ContourPolygon& p, bool rotate, std::vector<float>& xs, std::vector<float>& ys) {
    to_caller(p, k, xs, ys);
    for (size_t i = 0; i < xs.size(); ++i) {
      if (rotate) {
        const float u = xs[i] - h, w = ys[i] - v;
        xs[i] = u * std::cos(angle) - w * std::sin(angle) + x;
        ys[i] = u * std::sin(angle) + w * std::cos(angle) + y;
      } else {
        xs[i] += ox - 0, ys[i] += oy;
      }
    }
  };
  // The contours are asked for anew because the mask step has used the text engine in between, so
  // the earlier list is not relied on.
  status = glyph_contours(0, code, 0, 0, list);
  if (status != 0) return;
  std::vector<float> px, py;
  for (const ContourPolygon& p : list->polygons) {
    place(p, rotate_panels, px, py);
    panel(out, px, py);
  }
  if (ceucchk() >= 1) {
    status = glyph_contours(10, code, 0, 0, list);
    if (status != 0) return;
    for (const ContourPolygon& p : list->polygons) {
      place(p, rotate_lines, px, py);
      line(out, px, py);
    }
  }
}

void font_draw_screen(const int* codes, const int& n, const int& spacing, const float& height, const float& width,
                      const float& angle, const float& slant, const float& gap, const int32_t* colour, const int& x,
                      const int& y, int& status, const GlyphOutput& out) {
  const FontRasterBlock& r = font_raster_block();
  put_state(height * r.x_resolution, width * r.y_resolution, slant, angle, spacing, gap);
  if (r.x_resolution == 0 || r.y_resolution == 0) {
    status = 1;
    return;
  }
  // The row is mirrored here and again in raster_bitmaps, which cancels out: with a flip height of
  // 100, y = 30 becomes 69 and then row 30 again.
  if (raster_mode() != 0)
    font_draw_raster(codes, n, spacing, 0, 0, angle, slant, gap, static_cast<float>(x) / r.x_resolution,
                     static_cast<float>(r.flip_height - y - 1) / r.y_resolution, out);
  std::vector<float> xs, ys;
  // The string is laid out from the origin, and the canvas position is added when a bitmap is
  // sent.
  status = text_positions(n, codes, 0, 0, xs, ys);
  if (status != 0) return;
  int16_t halves[6];
  colour_halves(colour, halves);
  for (int i = 0; i < n; ++i) {
    GlyphRaster g;
    status = glyph_bitmap(codes[i], xs[static_cast<size_t>(i)], ys[static_cast<size_t>(i)], 0, g);
    if (status != 0 || !g.bitmap.rows) continue;
    const std::vector<uint16_t> bits = screen_words(g.bitmap);
    // y_origin is subtracted because canvas rows count in the opposite direction to the engine's
    // y.
    display::rasdsp(bits.data(), g.bitmap.row_bytes / 2, g.bitmap.height, halves, cell(x + g.x_origin), cell(y - g.y_origin),
           0);
    bitmap_free(g.bitmap);
  }
}

namespace {
// The writers' text: the state from sizes already in dots and the glyph
// positions at (x, y); false when the positions cannot be had.
bool writer_layout(const int* codes, int n, int spacing, int height, int width, float angle, float slant,
                   float gap, int x, int y, std::vector<float>& xs, std::vector<float>& ys, int& status) {
  put_state(static_cast<float>(height), static_cast<float>(width), slant, angle, spacing, gap);
  status = text_positions(n, codes, static_cast<float>(x), static_cast<float>(y), xs, ys);
  return status == 0;
}

// Each polygon of each glyph of a laid-out string, with integer points; a
// glyph whose contours cannot be had is skipped.
template <class Fn>
void each_polygon(int kind, const int* codes, int n, const std::vector<float>& xs, const std::vector<float>& ys,
                  int& status, Fn fn) {
  for (int i = 0; i < n; ++i) {
    const ContourList* list = nullptr;
    status = glyph_contours(kind, codes[i], xs[static_cast<size_t>(i)], ys[static_cast<size_t>(i)], list);
    if (status != 0) continue;
    // The integer points are a temporary, so fn has to use them before it returns. The polygon
    // itself goes along for its point count and point types.
    for (const ContourPolygon& p : list->polygons) fn(p, int_points(p));
  }
}
}  // namespace

void font_draw_meta(const int* codes, const int& n, const int& spacing, const int& height, const int& width,
                    const float& angle, const float& slant, const float& gap, const int& x, const int& y,
                    int& status, const GlyphOutput& out) {
  std::vector<float> xs, ys;
  // On failure the status is already set by the layout, and nothing has been sent to the writer.
  if (!writer_layout(codes, n, spacing, height, width, angle, slant, gap, x, y, xs, ys, status)) return;
  each_polygon(0, codes, n, xs, ys, status,
               [&out](const ContourPolygon& p, const std::vector<int32_t>& pts) {
                 // The first argument counts points, so the array behind the second holds twice as
                 // many integers.
                 if (out.polygon) out.polygon(p.points(), pts.data());
               });
}

void font_draw_ps(const int* codes, const int& n, const int& spacing, const int& height, const int& width,
                  const float& angle, const float& slant, const float& gap, const int& x, const int& y,
                  const int& kind, int& status, const GlyphOutput& out) {
  std::vector<float> xs, ys;
  if (!writer_layout(codes, n, spacing, height, width, angle, slant, gap, x, y, xs, ys, status)) return;
  // The callback is chosen once for the whole string: box_path for kind 0, outline_path for the
  // rest.
  const auto path = kind == 0 ? out.box_path : out.outline_path;
  // The path callbacks also receive the point types, as an array with its own count, which need
  // not equal the number of points.
  each_polygon(2, codes, n, xs, ys, status, [path](const ContourPolygon& p, const std::vector<int32_t>& pts) {
    if (path) path(p.points(), pts.data(), static_cast<int>(p.types.size()), p.types.data());
  });
}

void font_draw_bitmaps(const int* codes, const int& n, const int& spacing, const int& height, const int& width,
                       const float& angle, const float& slant, const float& gap, const int32_t* colour,
                       const int& x, const int& y, int& status, const GlyphOutput& out) {
  std::vector<float> xs, ys;
  if (!writer_layout(codes, n, spacing, height, width, angle, slant, gap, x, y, xs, ys, status)) return;
  // The positions already contain (x, y), so the origins go out without an offset. Unlike the
  // screen drawing, they are simply truncated and the bits keep their memory order.
  for (int i = 0; i < n; ++i) {
    GlyphRaster g;
    status = glyph_bitmap(codes[i], xs[static_cast<size_t>(i)], ys[static_cast<size_t>(i)], 0, g);
    if (status != 0 || !g.bitmap.rows) continue;
    const std::vector<uint16_t> bits = writer_words(g.bitmap);
    const int words = g.bitmap.row_bytes / 2, gx = static_cast<int>(g.x_origin), gy = static_cast<int>(g.y_origin);
    writer_bitmap(out, bits, words, g.bitmap.height, colour, gx, gy);
    bitmap_free(g.bitmap);
  }
}

// Unless the device code selects the screen, bitmap masks reach the writer only with mode 1 or 2;
// other values suppress them.
void font_set_output(const int& mode) { font_raster_block().output_mode = mode; }
int font_get_output() { return font_raster_block().output_mode; }

void font_draw_raster(const int* codes, const int& n, const int&, const int&, const int&, const float&, const float&,
                      const float&, const float& x, const float& y, const GlyphOutput& out) {
  // Size, angle, slant and spacing arguments are unnamed and unused: the mask follows the text
  // state, so the caller must have filled that for the same text first.
  const FontRasterBlock& r = font_raster_block();
  const float k = r.panel_scale / 100.0f;
  if (raster_mode() == 1) {
    raster_bitmaps(out, codes, n, x, y);
  } else if ((raster_mode() == 2 || raster_mode() == 3) && k != 0) {
    std::vector<float> bx, by;
    if (text_mask_box(n, codes, x * r.x_resolution, y * r.y_resolution, raster_mode() == 2 ? 1 : 0,
                      r.y_resolution * r.mask_margin, bx, by) == 0)
      paint_box(out, bx, by, k, 0, 0, 0, 0, 0);
  }
}

void font_text_width(const int& code, const int& next, const int& spacing, const int& height, const int& width,
                     const float& slant, const float& gap, int& advance, int& status) {
  put_state(static_cast<float>(height), static_cast<float>(width), slant, 0.0f, spacing, gap);
  const FontTextState s = state();
  // With spacing code 1 the advance does not depend on the characters: a width of 20 and a gap of
  // 0.5 give 30.
  if (spacing == 1) {
    advance = static_cast<int>(s.width * s.expansion);
    return;
  }
  // Without a following character there is no pair to place, so the extent of the character alone
  // is used.
  if (next == 0) {
    float box[4] = {};
    if (text_extent(1, &code, box) == 0) advance = static_cast<int>(box[2]);
    return;
  }
  // Both characters are laid out from 0, so the second one's x is the advance, including whatever
  // the engine puts between this particular pair.
  const int pair[2] = {code, next};
  std::vector<float> xs, ys;
  status = text_positions(2, pair, 0, 0, xs, ys);
  if (status == 0) advance = static_cast<int>(xs[1]);
}

void font_file_of(const int& font, char* path, int length, int& status) {
  int type = 0, number = 0;
  std::string file;
  status = fontindex_find_font(number_name(font), type, file, number) == 0 ? 0 : 1;
  // A failed lookup passes an empty string on to c2f77 instead of skipping the call.
  c2f77(status == 0 ? file : std::string(), path, length);
}

namespace {
void variable_of(int font, const char* variable, char* value, int length, int& status) {
  std::string v;
  // The status is passed through unchanged, so callers can tell an unknown font (1) from a missing
  // variable (2).
  status = fontindex_variable(number_name(font), variable, v);
  c2f77(status == 0 ? v : std::string(), value, length);
}
}  // namespace

void font_name_of(const int& font, char* value, int length, int& status) {
  variable_of(font, "NAME", value, length, status);
}

void font_psname_of(const int& font, char* value, int length, int& status) {
  variable_of(font, "PS-NAME", value, length, status);
}

void font_lookup(const char* name, int length, int& number, int& status) {
  std::string n = f772c(name, length);
  for (char& c : n)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  int type = 0;
  std::string path;
  status = fontindex_find_font(n, type, path, number) == 0 ? 0 : 1;
}

void font_text_codes(const int& n, const char* text, int length, int* codes, const int& room, int& count) {
  // Limits the count to what the text really holds: n = 10 with a length of 8 reads 8 bytes, and a
  // negative n or length reads none.
  const int bytes = std::clamp(n, 0, std::max(length, 0));
  const std::vector<uint32_t> out = codeset_text_codes(bytes, reinterpret_cast<const uint8_t*>(text));
  // Codes that do not fit in the caller's array are dropped, and count tells how many were stored,
  // not how many the text had.
  count = static_cast<int>(std::min<size_t>(out.size(), static_cast<size_t>(std::max(room, 0))));
  for (int i = 0; i < count; ++i) codes[i] = static_cast<int>(out[static_cast<size_t>(i)]);
}

void font_codes_text(const int& n, const int* codes, int& count, char* text, int length) {
  // A negative n gives an empty list, so codes is not read at all.
  std::vector<uint32_t> in(static_cast<size_t>(std::max(n, 0)));
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint32_t>(codes[i]);
  const std::vector<uint8_t> out = codeset_codes_text(static_cast<int>(in.size()), in.data());
  // The bytes are cut to the buffer length before the copy, and count is the length after that
  // cut.
  count = static_cast<int>(std::min<size_t>(out.size(), static_cast<size_t>(std::max(length, 0))));
  c2f77(std::string(out.begin(), out.begin() + count), text, length);
}

// Clears its third argument and leaves the first two untouched.
void font_stub_a(int&, int&, int& c) { c = 0; }
void font_stub_b(int&, int&, int& c) { c = 0; }
void font_stub_c(int&, int&, int& c) { c = 0; }
void font_stub_d(int&, int&) {}

