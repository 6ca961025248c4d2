// Intellifont character building. Every part of a character (one for a
// simple character) is loaded, decoded and fitted in its own device frame,
// which its origin shift brings to whole pixels at 0; the build places each
// further part by its design offset from part 0, rounded to whole pixels,
// and keeps the union of the parts' pixel boxes. Output sends the parts in
// order, each moved to its place: as lines or fitted cubics for outline
// lists, and scan-converted one by one into the character bitmap.
#include "fonts/outline/if_build.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fonts/outline/font_select.h"
#include "fonts/outline/if_char.h"
#include "fonts/outline/scale.h"

namespace {

CharPlacement placement;

// What the build keeps for the metrics and the output of the character.
struct Built {
  int32_t os0_x = 0, os0_y = 0;  // part 0's origin shift
  int16_t part0_y = 0;           // part 0's y offset (design units)
  bool origin_flag = false;      // part 0's origin placement
  // Union of the parts' pixel boxes, in whole pixels of part 0's frame.
  bool any = false;
  int32_t ux0 = 0, uy0 = 0, ux1 = 0, uy1 = 0;
  int32_t reversals[kMaxParts] = {};
} built;

int16_t clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// The part's own extent in pixels after its set-up: every pixel whose
// centre can lie inside its fitted box.
void part_extent(CharPart& p) {
  const ScaleState& st = scale_state();
  const int32_t* b = if_fit().box;
  if (if_char().contours == 0) {
    p.columns = p.rows = 0;
    return;
  }
  p.columns = clamp16(std::max<int32_t>(1, (b[2] + st.half_pixel) >> st.shift));
  p.rows = clamp16(std::max<int32_t>(1, b[3] >> st.shift));
}

void add_to_union(const CharPart& p) {
  if (p.columns == 0) return;
  const int32_t x0 = p.dx, y0 = p.dy, x1 = p.dx + p.columns, y1 = p.dy + p.rows;
  if (!built.any) {
    built.ux0 = x0, built.uy0 = y0, built.ux1 = x1, built.uy1 = y1;
    built.any = true;
    return;
  }
  built.ux0 = std::min(built.ux0, x0), built.uy0 = std::min(built.uy0, y0);
  built.ux1 = std::max(built.ux1, x1), built.uy1 = std::max(built.uy1, y1);
}

// Sets a part up, moves its fitted box by (l, r - half a pixel), raises the
// precision by 3 bits for the body, and puts everything back afterwards.
template <class Body>
uint16_t placed_part(int index, CharPart& part, int32_t l, int32_t r, Body&& body) {
  if (uint16_t s = ifont_setup_part(index, part)) return s;
  ScaleState& st = scale_state();
  int32_t* box = if_fit().box;
  int32_t saved[4];
  std::memcpy(saved, box, sizeof saved);
  box[0] += l, box[2] += l;
  box[1] += r - st.half_pixel, box[3] += r - st.half_pixel;
  const int shift = st.shift;
  const int32_t pixel = st.pixel, half = st.half_pixel, mask = st.mask;
  st.shift += 3;
  st.pixel *= 8, st.half_pixel *= 8;
  st.mask = -st.pixel;
  for (int i = 0; i < 4; ++i) box[i] *= 8;
  const uint16_t status = body(l + placement.origin_shift_x, r + placement.origin_shift_y);
  st.shift = shift, st.pixel = pixel, st.half_pixel = half, st.mask = mask;
  std::memcpy(box, saved, sizeof saved);
  return status;
}

// Path operations of the fitted-curve output, sent to the installed path
// callbacks.
uint16_t cb_begin(void*, int direction) { return path_callbacks().begin_contour(direction); }
uint16_t cb_move(void*, int32_t x, int32_t y) { return path_callbacks().move_to(x, y); }
uint16_t cb_line(void*, int32_t x, int32_t y) { return path_callbacks().line_to(x, y); }
uint16_t cb_curve(void*, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
  return path_callbacks().cubic_to(x1, y1, x2, y2, x3, y3);
}
uint16_t cb_end(void*) { return path_callbacks().end_contour(); }

// The scan converter's outline: the part being scanned, whole.
uint16_t scan_part_outline(int32_t dx, int32_t dy) {
  const PathCallbacks& cb = path_callbacks();
  if (uint16_t s = cb.begin_char(glyph_metrics())) return s;
  if (uint16_t s = ifont_walk_contours(dx, dy)) return s;
  return cb.end_char(if_char().contours);
}

// Scan-converts a part into a bitmap whose bottom-left pixel lies at
// (x, y) pixels of the character's frame.
uint16_t scan_part(int index, CharPart& part, const ScanBitmap& bm, int32_t x, int32_t y) {
  const ScaleState& st = scale_state();
  const int32_t l = x * st.pixel, r = y * st.pixel + st.half_pixel;
  return placed_part(index, part, l, r, [&](int32_t dx, int32_t dy) {
    const int32_t extrema = st.extrema ? std::max<int32_t>(built.reversals[index], 1) : 0;
    return scan_outline(bm, st.small_char, extrema, scan_part_outline, dx, dy);
  });
}

}  // namespace

CharPlacement& char_placement() { return placement; }

uint16_t ifont_setup_part(int index, CharPart& part) {
  if (index == 0 && placement.part_cache == 0) return 0;
  placement.part_cache = -1;
  if (uint16_t s = ifont_load_char_hq(part)) return s;
  if_device_offset() = IfDeviceOffset{};
  if (uint16_t s = if_skel_fit_character()) return s;
  const ScaleState& st = scale_state();
  int32_t* b = if_fit().box;
  placement.origin_shift_x = -((b[0] + st.half_pixel) & st.mask);
  placement.origin_shift_y = (st.half_pixel - b[1]) & st.mask;
  b[0] += placement.origin_shift_x, b[2] += placement.origin_shift_x;
  b[1] += placement.origin_shift_y, b[3] += placement.origin_shift_y;
  if_device_offset() = IfDeviceOffset{clamp16(placement.origin_shift_x), clamp16(placement.origin_shift_y)};
  b[1] += st.half_pixel, b[3] += st.half_pixel;
  placement.part_cache = index;
  return 0;
}

uint32_t ifont_part_offset(uint32_t reference, const CharPart& part) {
  const PartsState& ps = char_parts();
  const ScaleState& st = scale_state();
  int32_t rx = 0, ry = 0;
  ifont_pixel_dim(part.x_offset - ps.parts[0].x_offset, st.x, 2, rx);
  ifont_pixel_dim(part.y_offset - ps.parts[0].y_offset, st.y, 2, ry);
  IfDeviceOffset& offset = if_device_offset();
  const IfDeviceOffset before = offset;
  offset = IfDeviceOffset{if_px(reference), if_py(reference)};
  const uint32_t d = if_xform(if_pack(rx, ry));
  offset = before;
  // The offset was rounded to whole pixels in design units; its device
  // value is taken to the nearest whole pixel.
  const int32_t x = (if_px(d) - before.x + st.half_pixel) >> st.shift;
  const int32_t y = (if_py(d) - before.y + st.half_pixel) >> st.shift;
  return if_pack(x, y);
}

void ifont_count(GlyphMetrics& m) {
  const int quality = scale_state().quality;
  const bool with_curves = if_char().with_midpoints && (quality == 3 || m.kind == 3);
  IfContour c;
  for (bool more = ifont_first_contour(c); more; more = ifont_next_contour(c)) {
    ++m.contours;
    if (with_curves) {
      m.lines += c.n - c.m;
      m.quads += 2 * c.m;
    } else {
      m.lines += c.np;
    }
  }
}

uint16_t ifont_build_char(FontRecord&, GlyphMetrics& m) {
  // The hq3.fnt fallback may replace the font spec; it is restored on
  // every way out.
  const FontSpec saved = font_spec();
  PartsState& ps = char_parts();
  const ScaleState& st = scale_state();
  auto done = [&](uint16_t status) {
    font_spec() = saved;
    return status;
  };
  placement = CharPlacement{};
  built = Built{};
  m.contours = 0;
  m.lines = m.quads = m.cubics = 0;
  m.esc_unit_x = m.esc_unit_y = 8782;
  if (ps.count <= 0) return done(0);  // a compound without parts: a width only
  CharPart& p0 = ps.parts[0];
  if (uint16_t s = ifont_setup_part(0, p0)) return done(s);
  const IfChar& ch = if_char();
  if (m.kind == 0 && st.orientation != 0 && (ps.orientation & 4) &&
      std::abs(-p0.y_offset - (ch.box[1] + ch.box[3] - 2 * ch.origin_y)) < 25) {
    p0.y_offset = 0;
    placement.mirrored_in_place = true;
  }
  built.os0_x = placement.origin_shift_x;
  built.os0_y = placement.origin_shift_y;
  built.part0_y = p0.y_offset;
  built.origin_flag = ch.origin_flag;
  const uint32_t ref = if_pack(ch.origin_x - p0.x_offset, ch.origin_y - p0.y_offset);
  const int32_t width = ps.compound ? ps.compound_width : ch.esc_x - ch.origin_x;
  ifont_count(m);
  p0.dx = p0.dy = 0;
  part_extent(p0);
  add_to_union(p0);
  built.reversals[0] = if_fit().reversals;
  const uint32_t reference = if_pack(built.os0_x, built.os0_y);
  for (int k = 1; k < ps.count; ++k) {
    CharPart& p = ps.parts[k];
    if (uint16_t s = ifont_setup_part(k, p)) return done(s);
    const uint32_t d = ifont_part_offset(reference, p);
    p.dx = if_px(d), p.dy = if_py(d);
    ifont_count(m);
    part_extent(p);
    add_to_union(p);
    built.reversals[k] = if_fit().reversals;
  }
  int32_t extrema = 0;
  for (int k = 0; k < ps.count; ++k) extrema = std::max(extrema, built.reversals[k]);
  m.extrema = extrema;
  if (!built.any) built.ux0 = built.uy0 = built.ux1 = built.uy1 = 0;
  const int32_t P = st.pixel;
  if (m.kind == 0) {
    // The bitmap starts at the union's first column and row.
    m.origin_dx = clamp16(static_cast<int64_t>(built.ux0) * P);
    m.origin_dy = clamp16(static_cast<int64_t>(built.uy0) * P);
  } else {
    // Outlines are placed at the reference point, snapped to whole pixels.
    if_device_offset() = IfDeviceOffset{};
    const uint32_t e = if_xform(ref);
    m.origin_dx = clamp16(((if_px(e) + built.os0_x + st.half_pixel) & st.mask));
    m.origin_dy = clamp16(((if_py(e) + built.os0_y + st.half_pixel) & st.mask));
  }
  m.pixel_x = clamp16(8 * static_cast<int64_t>(P));
  m.pixel_y = clamp16(8 * static_cast<int64_t>(P));
  m.box[0] = (built.ux0 * P - m.origin_dx) * 8;
  m.box[1] = (built.uy0 * P - m.origin_dy) * 8;
  m.box[2] = (built.ux1 * P - m.origin_dx) * 8;
  m.box[3] = (built.uy1 * P - m.origin_dy) * 8;
  m.design_box[0] = m.box[0], m.design_box[1] = m.box[2], m.design_box[2] = m.box[1], m.design_box[3] = m.box[3];
  m.escapement[0] = static_cast<int32_t>(ref);
  m.escapement[1] = if_px(ref);
  m.escapement[2] = if_px(ref) + width;
  return done(0);
}

uint16_t ifont_walk_contours(int32_t dx, int32_t dy) {
  const PathCallbacks& cb = path_callbacks();
  const bool curves = if_char().with_midpoints && scale_state().quality == 3;
  auto at = [&](const IfContour& c, int i, int axis) {
    return static_cast<int32_t>((static_cast<int64_t>(c.points[2 * i + axis]) + (axis ? dy : dx)) * 8);
  };
  IfContour c;
  for (bool more = ifont_first_contour(c); more; more = ifont_next_contour(c)) {
    if (uint16_t s = cb.begin_contour(c.direction ? 1 : 0)) return s;
    if (uint16_t s = cb.move_to(at(c, 0, 0), at(c, 0, 1))) return s;
    if (!curves) {
      // Every decoded point, midpoints included, is a corner.
      for (int pos = 1; pos <= c.np; ++pos)
        if (uint16_t s = cb.line_to(at(c, pos, 0), at(c, pos, 1))) return s;
    } else {
      int pos = 0;
      for (int i = 0; i < c.n && pos < c.np; ++i) {
        if (!(c.flags[i] & 1) && pos + 2 <= c.np) {
          if (uint16_t s = ifont_flatten_curve(at(c, pos + 1, 0), at(c, pos + 1, 1), at(c, pos + 2, 0), at(c, pos + 2, 1)))
            return s;
          pos += 2;
        } else {
          ++pos;
          if (uint16_t s = cb.line_to(at(c, pos, 0), at(c, pos, 1))) return s;
        }
      }
    }
    if (uint16_t s = cb.end_contour()) return s;
  }
  return 0;
}

uint16_t ifont_emit_part(int index, CharPart& part) {
  const GlyphMetrics& m = glyph_metrics();
  const ScaleState& st = scale_state();
  const int32_t l = part.dx * st.pixel - m.origin_dx, r = part.dy * st.pixel - m.origin_dy;
  return placed_part(index, part, l, r, [&](int32_t dx, int32_t dy) -> uint16_t {
    if (m.kind == 1) return ifont_walk_contours(dx, dy);
    if (m.kind == 3) {
      if_path_set_ops(IfPathOps{cb_begin, cb_move, cb_line, cb_curve, cb_end, nullptr});
      return if_path_emit(dx, dy);
    }
    return 950;
  });
}

uint16_t ifont_emit_outline(FontRecord&, int32_t, int32_t) {
  const PathCallbacks& cb = path_callbacks();
  PartsState& ps = char_parts();
  if (uint16_t s = cb.begin_char(glyph_metrics())) return s;
  for (int k = 0; k < ps.count; ++k)
    if (uint16_t s = ifont_emit_part(k, ps.parts[k])) return s;
  return cb.end_char(ps.count);
}

void ifont_bitmap_extent(int32_t& columns, int32_t& rows) {
  columns = built.ux1 - built.ux0;
  rows = built.uy1 - built.uy0;
}

void ifont_char_metrics(CharMetrics& r, int32_t width) {
  const GlyphMetrics& m = glyph_metrics();
  const ScaleState& st = scale_state();
  const PartsState& ps = char_parts();
  const uint32_t ref = static_cast<uint32_t>(m.escapement[0]);
  int32_t px = if_px(ref);
  const int32_t py = if_py(ref);
  int32_t w = width;
  if (width_override > 0) {
    const int32_t d = (width_override - w) / 2;
    px += (ps.orientation & 2) ? d : -d;
    w = width_override;
  }
  r.advance = clamp16(w);
  r.esc_unit_x = m.esc_unit_x;
  r.esc_unit_y = m.esc_unit_y;
  // The frame of the output: part 0's device points moved by its origin
  // shift, less the character's origin.
  IfDeviceOffset& offset = if_device_offset();
  const IfDeviceOffset saved = offset;
  offset = IfDeviceOffset{clamp16(built.os0_x - m.origin_dx), clamp16(built.os0_y - m.origin_dy)};
  const int s = st.shift;
  const int o = st.orientation;
  uint32_t e;
  if (o == 0) {
    e = if_xform_general(if_pack(px, py));
  } else {
    // Two device points along the writing direction, taken back to design
    // units: the bitmap's extent there.
    uint32_t u, v;
    if (o == 1 || o == 3 || o == -1 || o == -3) {
      u = if_pack(0, 0), v = if_pack(static_cast<int32_t>(r.last_col) << s, 0);
      if (o == 3 || o == -1) std::swap(u, v);
    } else {
      u = if_pack(0, static_cast<int32_t>(r.rows) << s), v = if_pack(0, 0);
      if (o == 2 || o == -4) std::swap(u, v);
    }
    const int32_t lx = if_px(if_xform_inverse(u)), mx = if_px(if_xform_inverse(v));
    int32_t shift_x;
    if (built.origin_flag) {
      int32_t rounded = 0;
      ifont_pixel_dim(px, st.x, 2, rounded);
      shift_x = lx - rounded;
    } else {
      // Centred in the escapement box.
      shift_x = ((m.escapement[2] - m.escapement[1]) - (mx - lx)) / 2 + (m.escapement[1] - px);
    }
    e = if_xform_fixed(if_pack(clamp16(lx - shift_x), clamp16(st.typeface_dim_rounded - built.part0_y)));
  }
  offset = saved;
  r.origin_x = -to_sixteenths(if_px(e), 0);
  r.origin_y = to_sixteenths((static_cast<int32_t>(r.rows) << s) - if_py(e), 1);
  if (placement.mirrored_in_place) {
    if (o == 1 || o == 3 || o == -1 || o == -3)
      r.origin_y = r.rows2 * 16 - r.origin_y;
    else
      r.origin_x = -(r.last_col * 16) - r.origin_x;
  }
}

uint16_t ifont_scan_parts(const ScanBitmap& bm) {
  PartsState& ps = char_parts();
  for (int k = 0; k < ps.count; ++k) {
    CharPart& p = ps.parts[k];
    if (p.columns == 0) continue;
    const int32_t x = p.dx - built.ux0, y = p.dy - built.uy0;
    if (ps.count == 1) return scan_part(k, p, bm, x, y);
    // A part of a compound character: into a bitmap of its own box, so
    // that no dropout mark reaches past it, then OR-ed into place.
    const int row_bytes = (p.columns + 7) / 8;
    const int bytes = row_bytes * p.rows;
    auto* temp = static_cast<uint8_t*>(cache_alloc(bytes));
    if (!temp) return 63;
    std::memset(temp, 0, static_cast<size_t>(bytes));
    const ScanBitmap part_bm{temp, row_bytes, p.rows};
    const uint16_t s = scan_part(k, p, part_bm, 0, 0);
    if (s == 0) bitmap_or_at(part_bm, p.columns, bm, x, y);
    mem_free(0, temp);
    if (s) return s;
  }
  return 0;
}
