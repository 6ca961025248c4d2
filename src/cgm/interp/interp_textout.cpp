// CGM interpreter text output: the metrics of device fonts, the stroke
// transform, aligning and measuring a string, and drawing it as whole
// strings or single characters handed to the device, or as glyph strokes
// of a stroke font.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "cgm/interp/interp.h"

namespace {
using ExtentFn = int (*)(void* dev, const CgxTextAttr* text, const char* string, float* width, float* height,
                         int& status);  // 41
using FontFn = int (*)(void* dev, const CgxTextAttr* text, CgxFontDescription* out, int& status);  // 52

// Must stay at 2 or more: draw_glyph moves on by one point less than a piece, so a size of 1 would
// never advance.
constexpr int kStrokeBuffer = 256;
constexpr double kUnits = 8192;

// Paths 2 and 3 step along the up vector, the others along the base vector.
bool vertical(int path) { return path == 2 || path == 3; }
// Keeps table lookups in range; a path outside 0 to 3 counts as 0.
int path_index(int path) { return path >= 0 && path <= 3 ? path : 0; }

double length(const float* v) { return std::hypot(v[0], v[1]); }

// Font units to device units along the up vector.
double font_scale(const CgxStrokeFont& f, double height) {
  // The character height spans base to cap, not the whole body: base 4, cap 24 and height 10 give
  // 0.5. A font with no such span gets scale 0 instead of a division by zero.
  int body = f.cap - f.base;
  return body != 0 ? height / body : 0;
}

// The default device font of a picture.
CgxFontDescription default_description(const CgxContext& cx) {
  // These values stand when slot 52 is empty or the device answers 1.
  CgxFontDescription d;
  double vh = std::fabs(cx.viewport[3] - cx.viewport[1]);
  d.heights[0] = static_cast<float>(0.0001 * vh);
  d.heights[1] = static_cast<float>(vh);
  d.expansions[0] = 0.001f;
  d.expansions[1] = 10.0f;
  d.spacings[0] = -10.0f;
  d.spacings[1] = 10.0f;
  d.fixed = 1;
  d.scalable = 0;
  d.left = 0;
  d.bottom = -0.3f;
  d.base = 0;
  d.half = 0.5f;
  d.cap = 1;
  d.top = 1.2f;
  d.first = 32;
  d.last = 126;
  d.widths[0] = 0.6f;
  d.rotation = 2;
  d.skew = 1;
  return d;
}

// Whether a count-or-range list offers more than the one value `only`.
bool offers(int count, const float* list, float only) {
  // With no count the first two entries are the ends of a range, which offers a choice if it has
  // any width. With a count, {1} against 1 gives false and {1, 2} gives true.
  if (count <= 0) return list[1] > list[0];
  for (int k = 0; k < count; ++k)
    if (list[k] != only) return true;
  return false;
}

// A device font value in font units, within the 16-bit range of font
// files.
int units(double v) {
  // Only a NaN differs from itself; clamp would let it through to the integer cast, which is
  // undefined for it.
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(v, -32768.0, 32767.0));
}

// The characters a string draws, in drawing order.
std::string drawing_order(const std::string& text, int path) {
  // Paths 1 and 3 draw "ABC" as C, B, A, because the pen only ever steps forward along the base or
  // up vector.
  return path == 1 || path == 3 ? std::string(text.rbegin(), text.rend()) : text;
}
}  // namespace

// Gives the left and right edges of a character in font units and, for a stroke font, the glyph to
// draw; glyph stays -1 for a device font. False means the code lies outside the font, and both
// measuring and drawing then skip the character without any advance.
bool cgx_char_metrics(const CgxStrokeFont& font, int code, bool stroke, int& left, int& right, int& glyph) {
  left = right = 0;
  glyph = -1;
  if (code < font.first || code > font.last) return false;
  int index = code - font.first;
  if (stroke && !font.glyphs.empty()) {
    // Glyph entries are pairs, the stroke count and then the first stroke, so the even entry tells
    // whether there is anything to draw.
    auto has_strokes = [&](int i) { return font.glyphs[2 * static_cast<size_t>(i)] > 0; };
    // A lower-case letter without strokes borrows its capital: with first 32, 'a' moves from index
    // 65 to 33.
    if (!has_strokes(index) && std::islower(code)) {
      int upper = std::toupper(code) - font.first;
      if (upper >= 0 && upper <= font.last - font.first && has_strokes(upper)) index = upper;
    }
    // Anything still without strokes becomes the font's first glyph. The widths below use the
    // replaced index, so the advance matches what is drawn.
    if (!has_strokes(index)) index = 0;
    glyph = index;
  }
  // Widths are left and right pairs; a table too short for this index falls back to the font-wide
  // cell.
  if (font.proportional() && font.widths.size() >= 2 * static_cast<size_t>(index) + 2) {
    left = font.widths[2 * static_cast<size_t>(index)];
    right = font.widths[2 * static_cast<size_t>(index) + 1];
  } else {
    left = font.left;
    right = font.width + font.left;
  }
  return true;
}

// Method 2 uses the selected stroke font, any other method the cached device font. The result is
// null until one is there, and it points into the context, so renewed device metrics change what
// it shows.
const CgxStrokeFont* cgx_text_font(const CgxContext& cx) {
  const CgxTextState& t = cx.text;
  if (t.method == 2) return t.slot >= 0 ? &t.slots[t.slot] : nullptr;
  return t.device_font_known ? &t.device_font : nullptr;
}

// Describes the device font in the layout of a stroke font, so that measuring, aligning and
// drawing can treat both alike. If the device reports a status, the previous description stays in
// place.
void cgx_device_font_metrics(CgxContext& cx, int& status) {
  status = 0;
  CgxTextState& t = cx.text;
  const CgxTextAttr& r = cx.text_rec;
  const std::string name = r.font_name ? r.font_name : "";
  // A scalable font needs no new query when only the height changes; any other font is asked again
  // for each height.
  if (t.device_font_known && name == t.device_font_name && (t.device_scalable || r.height == t.device_font_height))
    return;
  CgxFontDescription d = default_description(cx);
  if (auto fn = cgx_slot<FontFn>(&cx, 52)) {
    // The device fills a copy that starts from the defaults: fields it leaves alone keep them, and
    // an answer of 1 discards the copy.
    CgxFontDescription asked = d;
    int answer = fn(cx.device, &r, &asked, status);
    if (status) return;
    if (answer != 1) d = asked;
  }
  d.height_count = std::clamp(d.height_count, 0, kCgxFontList);
  d.expansion_count = std::clamp(d.expansion_count, 0, kCgxFontList);
  d.spacing_count = std::clamp(d.spacing_count, 0, kCgxFontList);
  // The body runs from its left edge to 1.0; the lines are measured from
  // the bottom line in units of 1/8192 of the body.
  if (!(d.left < 1) || !(d.left > -1000)) d.left = 0;
  // Left 0 gives 8192 units and left -1 gives 4096. The test above keeps the divisor positive, and
  // its negated comparisons also catch a NaN.
  const double s = kUnits / (1.0 - d.left);
  CgxStrokeFont& f = t.device_font;
  f = CgxStrokeFont{};
  f.first = std::clamp(d.first, 0, 65535);
  f.last = std::min(d.last, f.first + kCgxFontWidths - 1);
  f.left = 0;
  f.right = static_cast<int>(kUnits);
  // Each line is shifted so that the bottom is 0: with the defaults, cap is 1.3 * 8192, cut to
  // 10649, and base is 2457.
  f.top = units((d.top - d.bottom) * s);
  f.cap = units((d.cap - d.bottom) * s);
  f.half = units((d.half - d.bottom) * s);
  f.base = units((d.base - d.bottom) * s);
  f.bottom = 0;
  f.width = units(d.widths[0] * s);
  if (!d.fixed && f.last >= f.first) {
    f.flags = 1;
    int widest = 0;
    for (int c = f.first; c <= f.last; ++c) {
      int w = units(d.widths[c - f.first] * s);
      f.widths.push_back(0);
      f.widths.push_back(static_cast<int16_t>(w));
      widest = std::max(widest, w);
    }
    // The widest character stands for the whole font where a column of text is measured or
    // aligned.
    f.width = widest;
  }
  t.rotation = d.rotation;
  t.can_expand = offers(d.expansion_count, d.expansions, 1);
  t.can_space = offers(d.spacing_count, d.spacings, 0);
  t.device_heights.assign(d.heights, d.heights + d.height_count);
  t.device_scalable = d.scalable != 0;
  t.device_font_height = r.height;
  t.device_font_name = name;
  t.device_font_known = true;
  // The transform depends on these metrics, so it must be rebuilt before the next drawing.
  t.valid = false;
}

// Copies the text attributes into the state, normalised and limited to what the device offers. It
// only marks the transform stale when a value differs; cgx_stroke_transform does the rebuilding.
void cgx_update_stroke_state(CgxContext& cx) {
  CgxTextState& t = cx.text;
  const CgxTextAttr& r = cx.text_rec;
  double len = length(r.up);
  float up[2] = {0, 1}, base[2] = {r.base[0], r.base[1]};
  // Both vectors are divided by the length of up, so base keeps its relative length: up (0,2) with
  // base (4,0) becomes (0,1) and (2,0), twice as wide. A zero up vector is replaced by (0,1).
  if (len > 0) {
    up[0] = static_cast<float>(r.up[0] / len);
    up[1] = static_cast<float>(r.up[1] / len);
    base[0] = static_cast<float>(r.base[0] / len);
    base[1] = static_cast<float>(r.base[1] / len);
  }
  float height = r.height, expansion = r.expansion;
  if (t.method == 1) {
    if (!t.can_expand) expansion = 1;
    if (!t.device_heights.empty()) {
      // Picks the largest listed height not above the request, or the first entry if none fits:
      // from 10, 20, 40 a request of 25 gives 20 and a request of 5 gives 10.
      float best = t.device_heights[0];
      bool found = false;
      for (float h : t.device_heights)
        if (h <= r.height && (!found || h > best)) best = h, found = true;
      height = best;
    }
  }
  // This comparison has to come before the copies below, which overwrite the old values.
  if (up[0] != t.up[0] || up[1] != t.up[1] || base[0] != t.base[0] || base[1] != t.base[1] || r.path != t.path ||
      height != t.height || expansion != t.expansion || r.spacing != t.spacing)
    t.valid = false;
  t.up[0] = up[0], t.up[1] = up[1], t.base[0] = base[0], t.base[1] = base[1];
  t.path = r.path;
  t.height = height;
  t.expansion = expansion;
  t.spacing = r.spacing;
}

void cgx_stroke_transform(CgxContext& cx) {
  CgxTextState& t = cx.text;
  if (t.valid) return;
  const CgxStrokeFont* f = cgx_text_font(cx);
  t.scale = f ? font_scale(*f, t.height) : 0;
  const double s = t.scale, e = t.expansion;
  // The matrix maps font x along base and font y along up. With upright vectors, scale 0.5 and
  // expansion 2, it is 1, 0, 0, 0.5.
  t.m[0] = t.base[0] * e * s;
  t.m[1] = t.up[0] * s;
  t.m[2] = t.base[1] * e * s;
  t.m[3] = t.up[1] * s;
  const int base = f ? f->base : 0;
  // Lowers the glyph so that its base line lands on the pen: with base 4 and scale 0.5 the offset
  // is -2 along up.
  t.offset[0] = -t.m[1] * base;
  t.offset[1] = -t.m[3] * base;
  t.advance[0] = t.m[0];
  t.advance[1] = t.m[2];
  // Spacing is a fraction of the character height, not a device distance.
  const double gap = static_cast<double>(t.spacing) * t.height;
  t.spacing_vector[0] = t.base[0] * gap;
  t.spacing_vector[1] = t.base[1] * gap;
  // One step of a vertical path is the full body, top to bottom, plus the gap.
  const double pitch = f ? s * (f->top - f->bottom) + gap : gap;
  t.pitch[0] = t.up[0] * pitch;
  t.pitch[1] = t.up[1] * pitch;
  t.valid = true;
}

void cgx_measure_string(CgxContext& cx, const std::string& text, double& width, double& height, int& status) {
  status = 0;
  width = height = 0;
  if (text.empty()) return;
  CgxTextState& t = cx.text;
  const bool path_capable = cx.text_caps.flags[kCgxCapPath + path_index(t.path)] != 0;
  // Method 0 always asks the device; method 1 asks only if the device can write along this path.
  // Any answer but 0 falls through to the font metrics.
  if (t.method == 0 || (t.method == 1 && path_capable)) {
    if (auto fn = cgx_slot<ExtentFn>(&cx, 41)) {
      float w = 0, h = 0;
      int r = fn(cx.device, &cx.text_rec, text.c_str(), &w, &h, status);
      if (status) return;
      if (r == 0) {
        width = w;
        height = h;
        return;
      }
    }
  }
  const CgxStrokeFont* f = cgx_text_font(cx);
  if (!f) return;
  const double s = font_scale(*f, t.height), e = t.expansion, gap = static_cast<double>(t.spacing) * t.height;
  int n = 0;
  double advance = 0;
  for (unsigned char c : text) {
    int left = 0, right = 0, glyph = -1;
    if (!cgx_char_metrics(*f, c, t.method == 2, left, right, glyph)) continue;
    ++n;
    advance += right - left;
  }
  if (n == 0) return;
  if (vertical(t.path)) {
    // There is one gap fewer than characters: three of body height 15 with gap 2 measure 49.
    height = n * s * (f->top - f->bottom) + (n - 1) * gap;
    width = f->width * s * e;
  } else {
    height = t.height;
    width = advance * s * e + (n - 1) * gap;
  }
  width *= length(t.base);
}

void cgx_align_text(CgxContext& cx, const std::string& text, float* start, int& status) {
  status = 0;
  CgxTextState& t = cx.text;
  const CgxAttributes& a = cx.attr;
  const int p = path_index(t.path);
  int h = a.halign == 0 ? kCgxNormalHorizontal[p] : a.halign;
  int v = a.valign == 0 ? kCgxNormalVertical[p] : a.valign;
  const CgxStrokeFont* f = cgx_text_font(cx);
  const double s = f ? font_scale(*f, t.height) : 0;
  double hf = 0, hoff = 0, vf = 0, voff = 0;
  if (vertical(t.path)) {
    // Left, centre and right are taken from the font's width about the body's centre line: edges 0
    // and 20 with width 12 give offsets 4, 10 and 16.
    if (f) {
      double centre = (f->left + f->right) / 2.0;
      hoff = h == 2 ? centre : h == 3 ? centre + f->width / 2.0 : centre - f->width / 2.0;
      hoff *= s * t.expansion;
    }
  } else {
    hf = h == 2 ? 0.5 : h == 3 ? 1 : h == 4 ? a.cont_halign : 0;
  }
  // The vertical shift is a share of the string height plus a distance between font lines. Case 5
  // gives a negative distance, which raises the start.
  switch (v) {
    case 1:
      vf = 1;
      if (f) voff = (f->top - f->cap) * s;
      break;
    case 2: vf = 1; break;
    case 3: vf = 0.5; break;
    case 5:
      if (f) voff = (f->bottom - f->base) * s;
      break;
    case 6: vf = a.cont_valign; break;
    default: break;
  }
  double w = 0, ht = 0;
  // Measuring is skipped when no share of the extent is needed; restricted text uses its given
  // extent instead.
  if (hf != 0 || vf != 0) {
    if (t.restricted) {
      w = t.extent[0];
      ht = t.extent[1];
    } else {
      cgx_measure_string(cx, text, w, ht, status);
      if (status) return;
    }
  }
  const double up = ht * vf + voff;
  // The measured width already includes the length of base, so only its direction is used here.
  double bl = length(t.base);
  double bu[2] = {bl > 0 ? t.base[0] / bl : 1, bl > 0 ? t.base[1] / bl : 0};
  // Along a vertical path the offset is in font units across the glyphs,
  // which the base vector scales as it scales the glyphs.
  double along = vertical(t.path) ? hoff * bl : w * hf;
  start[0] -= static_cast<float>(t.up[0] * up + bu[0] * along);
  start[1] -= static_cast<float>(t.up[1] * up + bu[1] * along);
}

namespace {
// The strokes of one glyph at a pen position: filled outlines through the
// fill-area slot, lines through the polyline slot in pieces of at most
// 256 points that share their joints.
void draw_glyph(CgxContext& cx, const CgxStrokeFont& f, int glyph, const double* pen, int& status) {
  const CgxTextState& t = cx.text;
  // Three tables are chained: a glyph gives a count and first stroke, a stroke gives a count and
  // first point, and points are x, y pairs.
  const int count = f.glyphs[2 * static_cast<size_t>(glyph)], first = f.glyphs[2 * static_cast<size_t>(glyph) + 1];
  auto line = cgx_slot<CgxPolylineFn>(&cx, 25);
  auto fill = cgx_slot<CgxFillFn>(&cx, 23);
  std::vector<float> pts;
  for (int k = first; k < first + count && status == 0; ++k) {
    const int n = f.strokes[2 * static_cast<size_t>(k)], from = f.strokes[2 * static_cast<size_t>(k) + 1];
    pts.clear();
    for (int i = from; i < from + n; ++i) {
      double x = f.points[2 * static_cast<size_t>(i)], y = f.points[2 * static_cast<size_t>(i) + 1];
      pts.push_back(static_cast<float>(pen[0] + t.offset[0] + x * t.m[0] + y * t.m[1]));
      pts.push_back(static_cast<float>(pen[1] + t.offset[1] + x * t.m[2] + y * t.m[3]));
    }
    if (f.filled()) {
      if (n > 2 && fill) fill(cx.device, &cx.edge_rec, &cx.fill_rec, n, pts.data(), status);
      continue;
    }
    if (n < 2 || !line) continue;
    for (int s = 0; status == 0;) {
      // 600 points go out as 0 to 255, 255 to 510 and 510 to 599; the repeated point keeps the
      // line unbroken.
      int c = std::min(n - s, kStrokeBuffer);
      line(cx.device, &cx.line_rec, c, pts.data() + 2 * s, status);
      if (s + c >= n) break;
      s += c - 1;
    }
  }
}
}  // namespace

// Aligns the start point in place, then offers the whole string to the device under method 0; if
// that is declined, or under the other methods, it places the characters one by one.
void cgx_draw_string(CgxContext& cx, const std::string& text, float* start, int final, int& status) {
  status = 0;
  CgxTextState& t = cx.text;
  auto align = [&]() {
    // Bit 1 asks for alignment and bit 2 records that it was done, so the start is never shifted
    // twice.
    if ((t.align_pending & 1) && !(t.align_pending & 2)) {
      cgx_align_text(cx, text, start, status);
      t.align_pending |= 2;
    }
  };
  align();
  if (status) return;
  auto device_text = cgx_slot<CgxTextFn27>(&cx, 27);
  if (t.method == 0) {
    if (device_text) {
      int r = device_text(cx.device, &cx.text_rec, start, text.c_str(), final, status);
      if (status || r == 0) return;
    }
    // The device did not draw it: stroke fonts from here on, placed here.
    t.method = 2;
    t.valid = false;
    t.last_name.clear();
    cgx_select_stroke_font(cx, status);
    if (status) return;
    // The height and expansion limits of the device apply to method 1 only, so the state is taken
    // afresh for the stroke font.
    cgx_update_stroke_state(cx);
    t.align_pending |= 1;
    align();
    if (status) return;
  }
  if (t.method != 1 && t.method != 2) return;
  cgx_stroke_transform(cx);
  const CgxStrokeFont* f = cgx_text_font(cx);
  if (!f) return;
  const bool stroke = t.method == 2;
  if (stroke) {
    const CgxAttributes& a = cx.attr;
    if (f->filled())
      cgx_stage_solid_fill(cx, a.asf[10] ? 1 : a.text_colour, a.text_rgb, status);
    else
      cgx_stage_as_line(cx, 14, status);
    if (status) return;
  }
  double pen[2] = {start[0], start[1]};
  int previous_right = 0;
  bool drawn = false;
  const double centre = (f->left + f->right) / 2.0;
  // The unsigned type keeps bytes above 127 positive for the range test on the code.
  for (unsigned char c : drawing_order(text, t.path)) {
    int left = 0, right = 0, glyph = -1;
    if (!cgx_char_metrics(*f, c, stroke, left, right, glyph)) continue;
    double at[2];
    if (vertical(t.path)) {
      if (drawn) pen[0] += t.pitch[0], pen[1] += t.pitch[1];
      // Each glyph centred on the body's centre line.
      double shift = centre - (left + right) / 2.0;
      at[0] = pen[0] + shift * t.advance[0];
      at[1] = pen[1] + shift * t.advance[1];
    } else {
      if (drawn) pen[0] += t.spacing_vector[0], pen[1] += t.spacing_vector[1];
      // Joins this glyph's left edge to the previous right edge: right 10 and left 2 move the pen
      // 8 units. For the first glyph the previous edge is 0, so its left edge falls on the start.
      pen[0] += (previous_right - left) * t.advance[0];
      pen[1] += (previous_right - left) * t.advance[1];
      at[0] = pen[0], at[1] = pen[1];
    }
    if (stroke) {
      if (glyph >= 0) draw_glyph(cx, *f, glyph, at, status);
    } else if (device_text) {
      // Each character is a complete string to the device, hence the final flag of 1.
      const char one[2] = {static_cast<char>(c), 0};
      const float p[2] = {static_cast<float>(at[0]), static_cast<float>(at[1])};
      device_text(cx.device, &cx.text_rec, p, one, 1, status);
    }
    if (status) return;
    previous_right = right;
    drawn = true;
  }
}
