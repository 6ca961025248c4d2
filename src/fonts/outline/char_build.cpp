/*
 * Turns a font request and a character code into a record for the character cache, holding either
 * bitmap rows or a block of contours. char_make runs char_build, where char_setup finds and scales
 * the character and the format's handler builds its metrics; then make_bitmap or make_outline has
 * the handler emit the outline through the shared path callbacks. The steps hand data on in
 * file-level variables and in the shared scale, metrics and placement state, so they must run in
 * this order, one character at a time. Status 607 stands for nothing to draw and can still come
 * with a record.
 */
#include "fonts/outline/char_build.h"

#include <algorithm>
#include <cstring>

#include "fonts/outline/font_select.h"
#include "fonts/outline/if_build.h"
#include "fonts/outline/if_char.h"
#include "fonts/outline/ifont.h"
#include "fonts/outline/scale.h"
#include "fonts/outline/scan.h"
#include "fonts/type1/type1.h"
#include "vkbase/base_queries.h"

// style_substitution fills this in when it is 0 and nothing here puts it back, so it must be set
// anew before the next request.
int16_t width_override = 0;

namespace {

// The block header is the int32 block size, two zero bytes and the int16 contour count. A contour
// entry is five int16: segments, points, flag, offset of its type bytes, offset of its points.
constexpr int kBlockHeader = 8;
constexpr int kContourEntry = 10;

// Record found by the last char_setup. It is also stored when the lookup fails, because char_build
// needs it to recognise an Intellifont space.
FontRecord* current_record = nullptr;
int32_t current_width = 0;

int16_t rd16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void wr16(uint8_t* p, int v) {
  const auto w = static_cast<int16_t>(v);
  std::memcpy(p, &w, 2);
}

// Format 0 is Intellifont, which has its own scan and metrics routines. A null record counts as
// not a file font.
bool file_font(const FontRecord* r) { return r && r->font_format != 0; }

// ---- Counting set: only the current point moves.
uint16_t count_begin(const GlyphMetrics&) { return 0; }
uint16_t count_end(int) { return 0; }
uint16_t count_contour(int) { return 0; }
uint16_t count_end_contour() { return 0; }
// The current point has to follow the path even while counting, because it is the start of the
// next curve.
uint16_t count_point(int32_t x, int32_t y) {
  path_current() = {x, y};
  return 0;
}

// ---- Outline-list set.
struct {
  RenderedChar* rec = nullptr;
  GlyphMetrics metrics{};
  // -1 until the first contour begins; ol_segment refuses points before that.
  int contour = -1;
  int segments = 0, points = 0;  // totals
  // These pointers lead into rec's block. Once ol_end_char has replaced the record they are stale
  // until the next ol_begin_char.
  uint8_t* entries = nullptr;
  int32_t* point_area = nullptr;
  uint8_t* type_area = nullptr;
  uint16_t status = 0;
} ol;

uint8_t* block() { return ol.rec->data(); }
// Rounds up to a multiple of 4, as the points are int32 values: one contour ends at 18 and its
// points start at 20, two contours end at 28 and need no padding.
int points_offset(int contours) { return (kBlockHeader + kContourEntry * contours + 3) & ~3; }

uint16_t ol_begin_char(const GlyphMetrics& m) {
  ol.metrics = m;
  ol.rec = nullptr;
  // Offsets inside the block are stored as int16, so a larger block could not be addressed. The
  // size comes from size_outline, which must have run.
  if (m.block_size <= 0 || m.block_size > 0x7FFF) return 93;
  auto* rec = static_cast<RenderedChar*>(cache_alloc(static_cast<int>(sizeof(RenderedChar)) + m.block_size));
  if (!rec) return 93;
  std::memset(rec, 0, sizeof(RenderedChar) + static_cast<size_t>(m.block_size));
  ol.rec = rec;
  rec->kind = m.kind;
  rec->block_size = m.block_size;
  // The record is already in ol.rec here, so make_outline can still hand out an empty character.
  if (m.contours <= 0) return 607;
  // The metrics keep the low y in slot 1 and the high y in slot 3; the record wants top before
  // bottom, so the two change places.
  rec->box[0] = m.box[0];
  rec->box[1] = m.box[3];
  rec->box[2] = m.box[2];
  rec->box[3] = m.box[1];
  rec->pixel_x = m.pixel_x;
  rec->pixel_y = m.pixel_y;
  uint8_t* b = block();
  std::memcpy(b, &m.block_size, 4);
  wr16(b + 6, m.contours);
  ol.entries = b + kBlockHeader;
  ol.point_area = reinterpret_cast<int32_t*>(b + points_offset(m.contours));
  // The type bytes start after room for points_cap points, not after the points really used.
  // ol_end_char closes that gap.
  ol.type_area = reinterpret_cast<uint8_t*>(ol.point_area) + static_cast<size_t>(m.points_cap) * 8;
  ol.contour = -1;
  ol.segments = ol.points = 0;
  return 0;
}

uint8_t* entry(int k) { return ol.entries + kContourEntry * k; }

// Opens the next entry and notes where its first type byte and point will go, so it must run
// before the contour's first segment. Both offsets count from the end of the block header: with
// one contour the points start at 20 and the stored offset is 12.
uint16_t ol_begin_contour(int flag) {
  if (++ol.contour >= ol.metrics.contours) return 93;
  uint8_t* e = entry(ol.contour);
  wr16(e, 0);
  wr16(e + 2, 0);
  wr16(e + 4, flag);
  wr16(e + 6, static_cast<int>(ol.type_area + ol.segments - (block() + kBlockHeader)));
  wr16(e + 8, static_cast<int>(reinterpret_cast<uint8_t*>(ol.point_area + 2 * ol.points) - (block() + kBlockHeader)));
  return 0;
}
uint16_t ol_end_contour() { return 0; }

// Appends one segment and adds it to the counts of the open contour. xy must hold at least one
// pair, and its last pair becomes the current point.
uint16_t ol_segment(int type, std::initializer_list<int32_t> xy) {
  if (ol.contour < 0) return 93;
  const int n = static_cast<int>(xy.size()) / 2;
  // Checked before anything is written: the block was sized from these limits, and a format that
  // emits more than it counted gets 93.
  if (ol.segments + 1 > ol.metrics.segments_cap || ol.points + n > ol.metrics.points_cap) return 93;
  uint8_t* e = entry(ol.contour);
  wr16(e, rd16(e) + 1);
  wr16(e + 2, rd16(e + 2) + n);
  ol.type_area[ol.segments++] = static_cast<uint8_t>(type);
  int32_t* to = ol.point_area + 2 * ol.points;
  for (const int32_t* v = xy.begin(); v != xy.end(); ++v) *to++ = *v;
  ol.points += n;
  const auto* last = xy.end() - 2;
  path_current() = {last[0], last[1]};
  return 0;
}

uint16_t ol_move(int32_t x, int32_t y) { return ol_segment(0, {x, y}); }
uint16_t ol_line(int32_t x, int32_t y) { return ol_segment(1, {x, y}); }
uint16_t ol_quad(int32_t cx, int32_t cy, int32_t x, int32_t y) { return ol_segment(2, {cx, cy, x, y}); }
uint16_t ol_cubic(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t x, int32_t y) {
  return ol_segment(3, {ax, ay, bx, by, x, y});
}

// A quadratic sent as the cubic of the same curve.
uint16_t quad_as_cubic(int32_t qx, int32_t qy, int32_t x, int32_t y) {
  // The start point is read before cubic_to moves it. Each control point lies two thirds of the
  // way from an end point to the quadratic's: from 0 by 30 to 60 gives 20 and 40.
  const PathPoint p0 = path_current();
  return path_callbacks().cubic_to((p0.x + 2 * qx) / 3, (p0.y + 2 * qy) / 3, (x + 2 * qx) / 3, (y + 2 * qy) / 3, x, y);
}

// Turns the direction of a contour. The moveto stays first while the other types and all points
// are reversed: move M, line A, cubic B C D becomes move D, cubic C B A, line M. The flag is set
// to 1, so the contour is not turned a second time.
void reverse_contour(uint8_t* e) {
  const int segs = rd16(e), pts = rd16(e + 2);
  uint8_t* types = block() + kBlockHeader + rd16(e + 6);
  auto* xy = reinterpret_cast<int32_t*>(block() + kBlockHeader + rd16(e + 8));
  if (segs > 1) std::reverse(types + 1, types + segs);
  for (int i = 0, j = pts - 1; i < j; ++i, --j) {
    std::swap(xy[2 * i], xy[2 * j]);
    std::swap(xy[2 * i + 1], xy[2 * j + 1]);
  }
  wr16(e + 4, 1);
}

uint16_t ol_end_char(int) {
  const GlyphMetrics& m = ol.metrics;
  if (m.kind == 3)
    for (int k = 0; k <= ol.contour && k < m.contours; ++k)
      if (rd16(entry(k) + 4) == 0) reverse_contour(entry(k));
  const int spare_points = m.points_cap - ol.points, spare_types = m.segments_cap - ol.segments;
  if (scale_state().quality != 3 || (m.kind != 1 && m.kind != 3) || (spare_points == 0 && spare_types == 0)) return 0;
  // Give the space left over back: the type bytes move down over the
  // unused points.
  const int size = m.block_size - 8 * spare_points - spare_types;
  // This may evict cached characters, but not ol.rec, which has not been put in the cache list
  // yet.
  auto* small = static_cast<RenderedChar*>(cache_alloc(static_cast<int>(sizeof(RenderedChar)) + size));
  // The larger record is complete and valid, so running out of memory here is no failure.
  if (!small) return 0;
  std::memcpy(small, ol.rec, sizeof(RenderedChar));
  uint8_t* to = small->data();
  const int pts_at = points_offset(m.contours);
  std::memcpy(to, block(), static_cast<size_t>(pts_at) + 8 * static_cast<size_t>(ol.points));
  std::memcpy(to + pts_at + 8 * ol.points, ol.type_area, static_cast<size_t>(ol.segments));
  for (int k = 0; k < m.contours; ++k) {
    uint8_t* e = to + kBlockHeader + kContourEntry * k;
    // The type bytes alone have moved, so the point offsets stay as they are. With 3 spare points
    // each type offset drops by 24.
    wr16(e + 6, rd16(e + 6) - 8 * spare_points);
  }
  std::memcpy(to, &size, 4);
  small->block_size = size;
  mem_free(0, ol.rec);
  ol.rec = small;
  return 0;
}

// ---- Emitting the current character.
uint16_t emit_at(int32_t dx, int32_t dy) {
  FontRecord* r = current_record;
  if (!r || !r->handler || !r->handler->fmt_emit_outline) return 950;
  PathCallbacks& cb = path_callbacks();
  const PathCallbacks saved = cb;
  const int kind = glyph_metrics().kind;
  // An outline of kind 1 holds lines only, so curves go through the flattening routines.
  if (kind == 1) {
    cb.quad_to = flatten_quadto;
    cb.cubic_to = flatten_cubicto;
  } else if (kind == 3 && r->font_format == 0x2000) {
    cb.quad_to = quad_as_cubic;
  }
  const uint16_t status = r->handler->fmt_emit_outline(*r, dx, dy);
  cb = saved;
  return status;
}

uint16_t make_outline(RenderedChar*& out) {
  PathCallbacks& cb = path_callbacks();
  const PathCallbacks saved = cb;
  // With this set installed, whatever the format emits lands in the block of ol.rec.
  cb = PathCallbacks{ol_begin_char, ol_end_char, ol_begin_contour, ol_end_contour, ol_move, ol_line, ol_quad, ol_cubic};
  flatten_set_counting(false);
  // Without this, a failure before ol_begin_char would free or return the record of the previous
  // character.
  ol.rec = nullptr;
  uint16_t status = emit_at(0, 0);
  cb = saved;
  // 607 is let through, since it comes with a usable empty record.
  if (status && status != 607) {
    if (ol.rec) mem_free(0, ol.rec);
    return status;
  }
  if (!ol.rec) return 93;
  out = ol.rec;
  return glyph_metrics().contours > 0 ? status : 607;
}

// Allocates the record and scans the outline into the rows behind it. On an error the record is
// freed and out is null; an empty character keeps a record without rows and returns 607.
uint16_t make_bitmap(const CharMetrics& m, RenderedChar*& out) {
  const GlyphMetrics& gm = glyph_metrics();
  // char_make sets contours to 0 for an empty character, which makes the bitmap size 0 here.
  const int row_bytes = gm.contours > 0 ? m.row_bytes : 0, rows = gm.contours > 0 ? m.rows : 0;
  const int64_t bytes = static_cast<int64_t>(row_bytes) * rows;
  if (bytes > 4194255) return 600;
  auto* rec = static_cast<RenderedChar*>(cache_alloc(static_cast<int>(sizeof(RenderedChar) + bytes)));
  if (!rec) return 63;
  std::memset(rec, 0, sizeof(RenderedChar) + static_cast<size_t>(bytes));
  rec->kind = 0;
  rec->metrics = m;
  rec->metrics.row_bytes = static_cast<int16_t>(row_bytes);
  rec->metrics.rows = rec->metrics.rows2 = static_cast<int16_t>(rows);
  // The cache judges whether a character is large from the head, so the size is stored there as
  // well as in the metrics.
  rec->head.row_bytes = static_cast<int16_t>(row_bytes);
  rec->head.rows = static_cast<int16_t>(rows);
  out = rec;
  if (gm.contours <= 0) {
    rec->metrics.origin_x = rec->metrics.origin_y = 0;
    rec->metrics.last_col = 0;
    return 607;
  }
  if (row_bytes <= 0 || rows <= 0) {
    mem_free(0, rec);
    out = nullptr;
    return 72;
  }
  const ScaleState& st = scale_state();
  const ScanBitmap bm{rec->data(), row_bytes, rows};
  // Intellifont characters are scanned part by part. For the other formats the scan gets emit_at
  // and calls for the outline itself.
  const uint16_t status = !file_font(current_record) ? ifont_scan_parts(bm) : scan_outline(bm, st.small_char, st.extrema ? std::max<int32_t>(gm.extrema, 1) : 0, emit_at,
                                       char_placement().origin_shift_x, char_placement().origin_shift_y + st.half_pixel);
  if (status) {
    mem_free(0, rec);
    out = nullptr;
  }
  return status;
}

// Sizes of the outline list from the build's counts (a counting pass
// first for lines only).
uint16_t size_outline() {
  GlyphMetrics& m = glyph_metrics();
  if (m.kind == 1 && m.contours > 0) {
    PathCallbacks& cb = path_callbacks();
    const PathCallbacks saved = cb;
    cb = PathCallbacks{count_begin, count_end, count_contour, count_end_contour,
                       count_point, count_point, flatten_quadto, flatten_cubicto};
    flatten_set_counting(true);
    FontRecord* r = current_record;
    const uint16_t status = r->handler->fmt_emit_outline(*r, 0, 0);
    flatten_set_counting(false);
    cb = saved;
    if (status) return status;
  }
  // Each contour adds one segment for its moveto, and each segment has at least one point.
  const int64_t segments = static_cast<int64_t>(m.contours) + m.lines + m.quads + m.cubics;
  int64_t points = segments;
  if (m.kind == 2) points += m.quads;
  if (m.kind == 3) points += 2 * static_cast<int64_t>(m.quads) + 5 * static_cast<int64_t>(m.cubics);
  // An upper bound: 3 covers the rounding in points_offset and 10 the header. One contour of 4
  // lines has 5 segments and 5 points, which gives 5 + 40 + 13 + 10 = 68 bytes, while the layout
  // uses 65.
  const int64_t size = segments + 8 * points + (10 * static_cast<int64_t>(m.contours) + 3) + 10;
  if (size > 0x7FFF || segments > 0x7FFF) return 93;
  m.segments_cap = static_cast<int16_t>(segments);
  m.points_cap = static_cast<int16_t>(points);
  m.block_size = static_cast<int32_t>(size);
  return 0;
}

// Style substitution of a small Intellifont character (the typeface's
// switch and threshold in segment 100): the substitute typeface 5500 or
// 5501 in a multibyte code set, synthetic emboldening and slant, and the
// width the character is centred in. False when it does not apply.
bool style_substitution(FontRequest& copy, const FontRecord& rec, int16_t width, int16_t flags) {
  int substitutes = 0;
  for (int i = 0; i < dir_count(); ++i) {
    DirEntry e;
    if (dir_entry(i, e) && (e.typeface == 5500 || e.typeface == 5501)) ++substitutes;
  }
  // Both substitute typefaces must be in the directory, and a request already for one of them is
  // left alone.
  if (substitutes != 2 || copy.font_number == 5500 || copy.font_number == 5501) return false;
  const IfFaceGlobals& g = if_face();
  const ScaleState& st = scale_state();
  const int16_t threshold = g.trailing[3];
  // More design units per pixel means a smaller character, and one axis over the threshold is
  // enough. A threshold of 0 turns substitution off.
  if (threshold == 0 || !(threshold < st.x.units_per_pixel || threshold < st.y.units_per_pixel)) return false;
  if (g.trailing[2] == 0) return false;
  const int code_set = ceucchk();
  // Other code sets keep their typeface but still get the bold, slant and width below.
  if (code_set > -300 && code_set <= -100) copy.font_number = (rec.style & 2) ? 5501 : 5500;
  if ((rec.style & 1) && !(flags & 0x40) && !st.bold) {
    copy.bold_x = 496;
    copy.bold_y = 330;
  }
  if ((rec.style & 4) && !(flags & 0x80)) {
    const IfChar& ch = if_char();
    scale_italic_override = g.italic != 0 && ch.italic_mode == 0 ? 2 * g.italic : 2 * ch.italic;
  }
  if (width_override == 0) width_override = width;
  return true;
}

}  // namespace

// A bitmap record has rows behind it instead of a block, so it reports no contours.
int outline_contour_count(const RenderedChar& c) { return c.kind == 0 || c.block_size < 8 ? 0 : rd16(c.data() + 6); }

bool outline_contour(const RenderedChar& c, int index, OutlineContour& out) {
  if (index < 0 || index >= outline_contour_count(c)) return false;
  const uint8_t* e = c.data() + kBlockHeader + kContourEntry * index;
  out.segments = rd16(e);
  out.points = rd16(e + 2);
  out.flag = rd16(e + 4);
  // Both pointers lead into the record and last only as long as it does.
  out.types = c.data() + kBlockHeader + rd16(e + 6);
  out.xy = reinterpret_cast<const int32_t*>(c.data() + kBlockHeader + rd16(e + 8));
  return true;
}

uint16_t char_lookup(FontRecord& record, int code, int position) {
  PartsState& parts = char_parts();
  parts.orientation = 0;
  const int found = record.font_format == 0 ? ifont_map_char(record, code, parts, position)
                                            : (record.handler->fmt_map_char ? record.handler->fmt_map_char(record, code) : 64);
  return found < 0 ? 64 : static_cast<uint16_t>(found);
}

// Selects the font, then finds the record that has the character and fills the shared parts state.
// out is not touched when the font cannot be selected, so callers pass it in as null.
uint16_t char_locate(const FontRequest& request, int code, FontRecord*& out) {
  if (uint16_t s = font_spec_set(request)) return s;
  out = nullptr;
  if (uint16_t s = find_char(code, char_parts(), out)) return s;
  if (!out) return 64;
  if (out->font_format == 0 && !ifont_face_globals(*out)) return 605;
  return 0;
}

uint16_t char_setup(const FontRequest& request, int code) {
  FontRecord* rec = nullptr;
  current_record = nullptr;
  scale_part_orientation = 0;
  if (uint16_t s = char_locate(request, code, rec)) {
    current_record = rec;
    return s;
  }
  current_record = rec;
  FontRequest copy;
  // The flags, emboldening and slant are changed below for this character alone, so the caller's
  // request is left as it is.
  request_copy(copy, request);
  copy.flags = static_cast<uint16_t>((copy.flags & ~0x3000) | (rec->font_format & 0x3000));
  // An Intellifont character's width and flags: those of a part taken
  // from another typeface, else its own.
  bool has_entry = false;
  int16_t entry_width = 0, entry_flags = 0;
  if (rec->font_format == 0) {
    const PartsState& ps = char_parts();
    scale_part_orientation = ps.orientation;
    if (ps.substituted) {
      has_entry = true;
      entry_width = ps.substitute_width;
      entry_flags = ps.substitute_flags;
    } else if (ps.count > 0) {
      has_entry = ifont_char_entry(*rec, ps.parts[0].index, entry_width, entry_flags);
    }
    // Flags 0x40 and 0x80 switch off the request's emboldening and slant for this character.
    if (has_entry && (entry_flags & 0x40)) copy.bold_x = copy.bold_y = 0;
    if (has_entry && (entry_flags & 0x80)) {
      copy.slant_cos = 0;
      copy.slant_sin = 0x10000;
    }
  }
  // Set for each character, since style_substitution may have left another value from the last
  // one.
  scale_italic_override = 0x20000;
  if (rec->font_format == 0x1000)
    if (const T1Area* t1 = t1_area(*rec)) std::copy(t1->font_matrix, t1->font_matrix + 4, scale_design().font_matrix);
  if (request.flags & 0x3000) return scale_request(copy, *rec);
  // The scale must be current before style_substitution, which compares its units per pixel with
  // the threshold.
  if (uint16_t s = scale_if_changed(copy, *rec)) return s;
  if (has_entry && style_substitution(copy, *rec, entry_width, entry_flags)) {
    FontRecord* sub = nullptr;
    // The typeface number may have changed, so the character is looked up again. This renews the
    // parts state, and the orientation is taken from it afresh.
    const uint16_t s = char_locate(copy, code, sub);
    current_record = sub;
    if (s) return s;
    scale_part_orientation = char_parts().orientation;
    return scale_request(copy, *sub);
  }
  return scale_request(copy, *rec);
}

// Sets up the character, has its format build it and derives the bitmap box and metrics. For
// outline kinds it also sets the block sizes that make_outline relies on.
uint16_t char_build(const FontRequest& request, int code, CharMetrics& out) {
  GlyphMetrics& m = glyph_metrics();
  m = GlyphMetrics{};
  const int kind = request.flags & 0xF;
  if (uint16_t s = char_setup(request, code)) {
    // An Intellifont space: its width and nothing to draw.
    if (s == 607 && current_record && !file_font(current_record) && kind <= 3) {
      m.kind = static_cast<int16_t>(kind);
      out = CharMetrics{};
      out.advance = static_cast<int16_t>(char_parts().space_width);
      out.esc_unit_x = ifont_unit_x();
      out.esc_unit_y = ifont_unit_y();
      // With all counts 0 this still gives a block of 13 bytes; ol_begin_char would refuse a size
      // of 0.
      if (kind != 0) size_outline();
    }
    return s;
  }
  FontRecord* rec = current_record;
  if (kind > 3) return 950;
  // Past this point kind 2 is refused for all formats; just the status differs.
  if (kind == 2 && rec->font_format == 0x2000) return 953;
  if (kind == 2) return 950;
  m.kind = static_cast<int16_t>(kind);
  m.lines = m.quads = m.cubics = 0;
  if (!rec->handler || !rec->handler->fmt_build_char) return 950;
  ScaleState& st = scale_state();
  int32_t width = 0, height = 0;
  if (!file_font(rec)) {
    if (uint16_t s = rec->handler->fmt_build_char(*rec, m)) return s;
    current_width = rec->handler->fmt_char_width(*rec);
    m.advance = static_cast<int16_t>(current_width);
    ifont_bitmap_extent(width, height);
  } else {
    st.quality = 3;
    // Format 0x1000 works in 16 units to the pixel, the others in 64. The mask is the negative
    // pixel size, so an AND with it rounds down to a whole pixel.
    st.shift = rec->font_format == 0x1000 ? 4 : 6;
    st.pixel = 1 << st.shift;
    st.half_pixel = st.pixel >> 1;
    st.mask = -st.pixel;
    if (uint16_t s = rec->handler->fmt_build_char(*rec, m)) return s;
    // 6223 is half the divisor, which rounds a positive advance to the nearest unit: 1000 becomes
    // 1004.
    current_width = (static_cast<int32_t>(m.advance) * 12500 + 6223) / 12447;
    const int32_t half = st.half_pixel, mask = st.mask;
    // Moves the low corner to a whole pixel near 0. With 64 units to the pixel a left edge of 70
    // gives 102, masked to 64, so the shift is -64; a right edge of 300 then makes the width (300
    // - 64 + 32) >> 6 = 4.
    char_placement().origin_shift_x = -((m.design_box[0] + half) & mask);
    char_placement().origin_shift_y = (half - m.design_box[2]) & mask;
    // Both sides keep the half pixel: a column whose centre lies inside the
    // outline is inked by the fill and must lie inside the bitmap.
    width = (m.design_box[1] + char_placement().origin_shift_x + half) >> st.shift;
    height = (m.design_box[3] + char_placement().origin_shift_y + half) >> st.shift;
    if (m.contours > 0) {
      // A stroke thinner than a pixel keeps one column or row for its
      // dropout pixel.
      width = std::max(width, 1);
      height = std::max(height, 1);
    }
    if (kind != 0) {
      // design_box runs low x, high x, low y, high y, while box runs low x, low y, high x, high y.
      m.box[0] = m.design_box[0];
      m.box[1] = m.design_box[2];
      m.box[2] = m.design_box[1];
      m.box[3] = m.design_box[3];
    }
  }
  if (kind != 0)
    if (uint16_t s = size_outline()) return s;
  const int align = std::clamp<int>(engine_config().row_align, 1, 4);
  out = CharMetrics{};
  // Rounds a row up to a multiple of align bytes: with align 2, 16 pixels take 2 bytes and 17 take
  // 4.
  out.row_bytes = static_cast<int16_t>(width > 0 ? ((width - 1) / (8 * align) + 1) * align : 0);
  out.rows = out.rows2 = static_cast<int16_t>(std::clamp<int32_t>(height, 0, 0x7FFF));
  out.last_col = static_cast<int16_t>(std::clamp<int32_t>(width - 1, 0, 0x7FFF));
  // Comes last because the origin is worked out from the row count.
  char_metrics(out);
  return 0;
}

void char_metrics(CharMetrics& r) {
  if (!file_font(current_record)) return ifont_char_metrics(r, current_width);
  const GlyphMetrics& m = glyph_metrics();
  int32_t w = current_width;
  if (width_override > 0) w = width_override;
  r.advance = static_cast<int16_t>(w);
  r.esc_unit_x = m.esc_unit_x;
  r.esc_unit_y = m.esc_unit_y;
  const int s = scale_state().shift;
  const int32_t x = m.origin_dx + char_placement().origin_shift_x, y = m.origin_dy + char_placement().origin_shift_y;
  r.origin_x = -to_sixteenths(x, 0);
  // Rows count down from the top, so the baseline is measured from the bitmap's height.
  r.origin_y = to_sixteenths((static_cast<int32_t>(r.rows) << s) - y, 1);
}

// Sends the outline to the callbacks the caller has installed. char_build must have succeeded for
// the character first.
uint16_t char_emit_outline() { return emit_at(0, 0); }

// Builds a character and returns its record, which is in no cache list yet: the caller adds it
// with cache_add_char or frees it. A status of 607 may come with a record that has a width and no
// outline.
uint16_t char_make(const FontRequest& request, int code, RenderedChar*& out) {
  out = nullptr;
  CharMetrics m{};
  const uint16_t built = char_build(request, code, m);
  // An empty character goes on with no contours, so that the width can be cached; any other status
  // ends here.
  if (built == 607)
    glyph_metrics().contours = 0;
  else if (built)
    return built;
  const int kind = glyph_metrics().kind;
  uint16_t status;
  if (kind == 0)
    status = make_bitmap(m, out);
  else if (kind <= 3)
    status = make_outline(out);
  else
    return 950;
  if (status == 607 && out) {
    out->metrics.advance = m.advance;
    out->metrics.esc_unit_x = m.esc_unit_x;
    out->metrics.esc_unit_y = m.esc_unit_y;
    std::fill(out->box, out->box + 4, 0);
  }
  // make_bitmap copies the metrics itself, but make_outline does not, so outline records get their
  // width and units here.
  if (out && out->kind != 0) {
    out->metrics.advance = m.advance;
    out->metrics.esc_unit_x = m.esc_unit_x;
    out->metrics.esc_unit_y = m.esc_unit_y;
  }
  return status;
}

// Grows box to take in other moved by (dx, dy). Slots 0 and 1 are the low corner, 2 and 3 the high
// one; box must hold a valid box beforehand, since its values take part.
void box_union_offset(int16_t box[4], const int16_t other[4], int16_t dx, int16_t dy) {
  box[0] = std::min<int16_t>(box[0], static_cast<int16_t>(other[0] + dx));
  box[1] = std::min<int16_t>(box[1], static_cast<int16_t>(other[1] + dy));
  box[2] = std::max<int16_t>(box[2], static_cast<int16_t>(other[2] + dx));
  box[3] = std::max<int16_t>(box[3], static_cast<int16_t>(other[3] + dy));
}
