// The text engine over the rendering interface: requests from the text
// state, advances on the four paths, kerning and expansion, extents and
// positions, the mask box, glyph boxes, contours and bitmaps.
#include "fonts/text_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "fonts/code_set.h"
#include "fonts/font_index.h"
#include "fonts/if_directory.h"
#include "fonts/outline/font_select.h"
#include "fonts/render.h"
#include "fonts/text_state.h"
#include "vkbase/messages.h"
#include "vkbase/names.h"
#include "vkbase/settings.h"

namespace {
constexpr double kInchPerPoint = 0.01383;
// Turns size in points times design units into inches; an em is 8782 units.
constexpr double kDesignToInch = 1.5748121156911865e-6;  // 0.01383 / 8782
constexpr int kSpaceHalfEm = 1752;

// State shared by the functions below. The request lasts between calls, and its file_path points
// into request_path, so the string has to be set before the pointer is taken. The contours belong
// to the latest glyph_contours call.
struct Engine {
  bool started = false;
  int res_x = 0, res_y = 0;
  int glyph_flags = 0;
  int font_type = 0;
  const uint8_t* if_table = nullptr;
  FontRequest request{};
  std::string request_path;  // the request's file path lives here
  ContourList contours;
};
Engine& engine() {
  static Engine e;
  return e;
}

// Sets the output kind for one request and puts the old one back.
class GlyphFlags {
 public:
  // text_make_request copies glyph_flags into the request, so the guard has to be alive before
  // that call. When it ends, the request already made keeps its kind; the next one gets the old
  // kind.
  explicit GlyphFlags(int kind) : saved_(engine().glyph_flags) { engine().glyph_flags = kind; }
  ~GlyphFlags() { engine().glyph_flags = saved_; }
  GlyphFlags(const GlyphFlags&) = delete;
  GlyphFlags& operator=(const GlyphFlags&) = delete;

 private:
  int saved_;
};

FontTextState state() {
  FontTextState s{};
  text_state_get(s);
  return s;
}

// Engine started and a resolution to divide by.
bool usable() {
  const Engine& e = engine();
  return e.started && e.res_x != 0 && e.res_y != 0;
}

bool is_space(long glyph) {
  return glyph == 812 || glyph == 813 || glyph == 814 || glyph == 1751 || glyph == 1752 || glyph == 1753 ||
         glyph == 0x3000;
}

// Widths in design units: a quarter em is 2195, a half em 4391, and the remaining spaces take the
// full 8782.
int space_width(long glyph) {
  if (glyph == 812 || glyph == 1751) return 2195;
  if (glyph == 813 || glyph == 1752) return 4391;
  return 8782;
}

struct GlyphOf {
  int member;
  long glyph;
};

// Without code mapping the code is itself the glyph number, taken from member 2. With mapping, a
// blank that maps to plain 32 becomes the half-em space 1752, so is_space recognises it and its
// width comes from space_width instead of the font.
GlyphOf glyph_of(int code) {
  if (!state().map_codes) return {2, code};
  const uint32_t c = static_cast<uint32_t>(code);
  long glyph = codeset_glyph(c);
  if (code == 32 && glyph == 32) glyph = kSpaceHalfEm;
  return {codeset_member(c), glyph};
}

// The character record of a glyph for the current request, or nullptr.
RenderedChar* fetch(long glyph, uint16_t& status) {
  RenderedChar* rec = nullptr;
  status = fx_get_glyph(static_cast<int>(glyph), rec, 0);
  if (status != 0 && status != 607) return nullptr;
  return rec;
}

// Size of the text in points for metrics, and the factor to the true size
// when metrics are taken at the nominal size.
void metric_size(const FontTextState& s, double res, double& size, double& factor) {
  // The width is in pixels, so 83 pixels at 300 an inch make 83 / 4.149, about 20 points. At the
  // nominal size that becomes 12 points with a factor of about 1.67, and the product of the two
  // stays the true size.
  size = s.width / (res * kInchPerPoint);
  factor = 1.0;
  if (s.nominal_size) {
    factor = size / 12.0;
    size = 12.0;
  }
}

// Ray test: the point lies inside the closed contour.
bool inside(const OutlineContour& c, double px, double py) {
  // Each edge crossed to the right of the point flips the answer. The spans test includes the
  // lower end of an edge and leaves out the upper one, so a vertex shared by two edges is not
  // counted twice. It also rejects horizontal edges, which keeps the division by yj - yi away from
  // zero.
  bool in = false;
  const int n = c.points;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    const double xi = c.xy[2 * i], yi = c.xy[2 * i + 1], xj = c.xy[2 * j], yj = c.xy[2 * j + 1];
    const bool spans = (py >= yi && py < yj) || (py >= yj && py < yi);
    if (spans && px < xi + (xj - xi) * (py - yi) / (yj - yi)) in = !in;
  }
  return in;
}

// Gives twice the area, positive for a clockwise contour with y upward: the square (0,0), (0,1),
// (1,1), (1,0), (0,0) sums to 0 + 2 + 0 + 0 = 2. The sum covers the stored edges and adds no
// closing one. Coordinates are widened to double before they are subtracted or added.
double signed_area(const OutlineContour& c) {
  double s = 0;
  for (int k = 0; k + 1 < c.points; ++k)
    s += (static_cast<double>(c.xy[2 * k + 2]) - c.xy[2 * k]) *
         (static_cast<double>(c.xy[2 * k + 3]) + c.xy[2 * k + 1]);
  return s;
}

void rotate_about(float& u, float& v, float cx, float cy, double a) {
  // Both differences are taken first because u is overwritten before v is computed.
  const double du = u - cx, dv = v - cy;
  u = static_cast<float>(cx + du * std::cos(a) - dv * std::sin(a));
  v = static_cast<float>(cy + du * std::sin(a) + dv * std::cos(a));
}

// The positions of the extent and the positions: request, advances,
// expansion.
int laid_out(int n, const int* codes, std::vector<float>& p, std::vector<float>& c) {
  // The expansion scales the positions along the path in p; the sideways offsets in c stay as they
  // were.
  if (!usable()) return 1;
  text_make_request(1, 1);
  if (text_advances(n, codes, p, c) != 0) return 1;
  text_expand(n, p);
  return 0;
}
}  // namespace

void path_replace_first(std::string& path, const std::string& old_word, const std::string& new_word) {
  const size_t at = path.find(old_word);
  // An empty old_word would be found at position 0 and insert the new word there, so it is
  // excluded. A path without the word stays unchanged.
  if (at != std::string::npos && !old_word.empty()) path.replace(at, old_word.size(), new_word);
}

// Reads the code set and the font index before the outline engine starts. Failures give 1 for the
// code set, 2 for the font index, 4 for the configuration and 5 for opening the engine.
int text_engine_start(int max_open_files) {
  Engine& e = engine();
  char fallback[256] = {};
  anameC("codeset", fallback, -34);
  const char* env = KEVO_getenv("VKCODESET");
  const std::string codeset = env && *env ? env : fallback;
  if (codeset_read(codeset) != 0) {
    meschrC(codeset.c_str(), 0);
    nonftlC("Cannot open VKCODESET file %1%", -1);
    return 1;
  }
  env = KEVO_getenv("VKFONTINDEX");
  // The default index path is the default code set path with its first "codeset" replaced by
  // "fontindex". It starts from the fallback and not from VKCODESET, so overriding one file does
  // not move the other.
  std::string index = fallback;
  path_replace_first(index, "codeset", "fontindex");
  if (env && *env) index = env;
  if (fontindex_read(index) != 0) {
    meschrC(index.c_str(), 0);
    nonftlC("Cannot open VKFONTINDEX file %1%", -1);
    return 2;
  }
  int size = 0;
  e.if_table = if_directory_build(size);
  // The Intellifont directory is the outline engine's preset font directory.
  if (e.if_table) dir_set_preset(e.if_table, size);
  EngineConfig config;
  config.max_open_files = static_cast<int16_t>(max_open_files);
  config.row_align = 2;
  config.bitmap_limit = 0;
  fx_init_pools();
  if (fx_configure(config) != 0) return 4;
  if (fx_open() != 0) return 5;
  e.glyph_flags = 0;
  // Set last, so a first start that fails leaves usable() false and the measuring and drawing
  // calls return early.
  e.started = true;
  return 0;
}

int text_engine_stop() {
  // The engine closes while its preset directory is still set; the preset is withdrawn afterwards.
  fx_close();
  // The directory goes with the engine; a later start builds it again.
  if (engine().if_table) dir_set_preset(nullptr, 0);
  engine().if_table = nullptr;
  engine().started = false;
  return 0;
}

bool text_engine_started() { return engine().started; }

// Pixels per inch on both axes. Zero on either axis makes usable() false, which guards the
// divisions by resolution.
int text_set_resolution(int x, int y) {
  engine().res_x = x;
  engine().res_y = y;
  return 0;
}

void text_get_resolution(int& x, int& y) {
  x = engine().res_x;
  y = engine().res_y;
}

int text_select_name(const std::string& name) { return fontindex_select(1, {name}); }

int text_select_names(const std::vector<std::string>& names) {
  // Names beyond the capacity of a font set are dropped without an error.
  return fontindex_select(static_cast<int>(std::min<size_t>(names.size(), kFontSetMembers)), names);
}

// Builds the engine request from the text state and hands it to fx_set_font. With upright set the
// rotation is left out, as the metrics need; glyphs to be drawn pass 0 and get the angle. Returns
// 1 for a font type the outline engine does not handle and 2 when the engine refuses the request.
int text_make_request(int member, int upright) {
  Engine& e = engine();
  int type = e.font_type, number = e.request.font_number;
  std::string path;
  // With nothing selected the request keeps what it held before.
  if (fontindex_member(member, type, path, number) == 0) e.request_path = path;
  e.font_type = type;
  FontTextState s = state();
  // A zero size becomes 1 pixel and is written back to the text state, so later readers see it
  // too. It also keeps the ratio of width to height below from dividing by zero.
  if (s.width == 0) s.width = 1.0f;
  if (s.height == 0) s.height = 1.0f;
  text_state_put(s);
  FontRequest& r = e.request;
  if (s.nominal_size && upright) {
    // Nominal metrics use 12 points, which is 96 eighths. The width keeps the proportion of the
    // text: width 20 with height 40 gives 48.
    r.height_8pt = 96;
    r.width_8pt = static_cast<int16_t>(96.0 * s.width / s.height);
  } else {
    // Pixels become eighths of a point, cut to a whole number: a height of 50 at 300 an inch is
    // 400 / 4.149 = 96.4, stored as 96.
    r.height_8pt = static_cast<int16_t>(8.0 * s.height / (e.res_y * kInchPerPoint));
    r.width_8pt = static_cast<int16_t>(8.0 * s.width / (e.res_x * kInchPerPoint));
  }
  // The slant is measured from the vertical and turned into an angle from the baseline, in 16.16
  // fixed point. A slant of 0 gives a cosine of 0 and a sine of 65535 after truncation.
  r.slant_cos = static_cast<int32_t>(std::cos(1.57079 - s.slant) * 65536);
  r.slant_sin = static_cast<int32_t>(std::sin(1.57079 - s.slant) * 65536);
  r.rot_cos = upright ? 65536 : static_cast<int32_t>(std::cos(s.angle) * 65536);
  r.rot_sin = upright ? 0 : static_cast<int32_t>(std::sin(s.angle) * 65536);
  // Dots per metre: 300 an inch gives 11811.
  r.dpm_x = static_cast<int32_t>(e.res_x / 0.0254);
  r.dpm_y = static_cast<int32_t>(e.res_y / 0.0254);
  r.scale_x = r.scale_y = 0x10000;
  r.bold_x = r.bold_y = r.symset = 0;
  // Intellifont faces are chosen by number with no path. The file formats carry number 0, which
  // makes fx_set_font select by path, and a format bit that picks the handler.
  switch (type) {
    case FONT_INTELLIFONT:
      r.font_number = number;
      r.file_path = nullptr;
      r.flags = static_cast<uint16_t>(e.glyph_flags);
      break;
    case FONT_POSTSCRIPT:
    case FONT_TRUETYPE:
      r.font_number = 0;
      r.file_path = e.request_path.c_str();
      r.flags = static_cast<uint16_t>(e.glyph_flags | (type == FONT_POSTSCRIPT ? 0x1000 : 0x2000));
      break;
    default:
      return 1;
  }
  return fx_set_font(r) != 0 ? 2 : 0;
}

// Measures one glyph upright: its advance in x pixels, and the height and lower edge of its
// outline. Heights stay 0 for spaces and for records without contours. False means the font itself
// failed, or an outline came without a vertical scale.
bool glyph_advance(int code, float& advance, float& height, float& bottom) {
  Engine& e = engine();
  advance = height = bottom = 0;
  const GlyphOf g = glyph_of(code);
  GlyphFlags flags(1);
  text_make_request(g.member, 1);
  const FontTextState s = state();
  double size = 0, f = 1;
  metric_size(s, e.res_x, size, f);
  double d = 0;
  RenderedChar* rec = nullptr;
  if (g.glyph == 0) {
    // Glyph 0 takes a quarter em and is not looked up in the font.
    d = 2195;
  } else if (is_space(g.glyph)) {
    d = space_width(g.glyph);
  } else {
    uint16_t status = 0;
    rec = fetch(g.glyph, status);
    if (rec) d = rec->metrics.advance;
    // A glyph the font does not have (64), or no font the engine can make
    // glyphs of (53, a resident printer font), measures nothing; any other
    // failure is the font's own (its file cannot be read) and is passed on.
    if (!rec && status != 64 && status != 53) return false;
  }
  // Size in points times design units times resolution: a full em of 8782 units at 10 points and
  // 300 an inch gives 10 * 0.01383 * 300 = 41.49 pixels. The factor f brings a nominal measurement
  // back to the true size.
  advance = static_cast<float>(f * size * d * e.res_x * kDesignToInch);
  if (rec && rec->kind != 0 && outline_contour_count(*rec) > 0) {
    if (rec->pixel_y == 0) return false;
    const int top = rec->box[1], low = rec->box[3];
    // Both rows of the box count, hence the added 1. Dividing by pixel_y turns outline units into
    // pixels.
    height = static_cast<float>(f * (top - low + 1) / rec->pixel_y);
    bottom = static_cast<float>(f * low / rec->pixel_y);
  }
  return true;
}

// Fills k so that k[i] belongs to the gap between codes i and i + 1; the last entry stays 0.
// Spacing 2 asks for kerning kind 0 and spacing 3 for kind 1. Other spacings and font types return
// zeros, since fx_kern_pairs refuses the file formats.
int text_kerning(int n, const int* codes, std::vector<float>& k) {
  Engine& e = engine();
  k.assign(static_cast<size_t>(std::max(n, 0)), 0.0f);
  const FontTextState s = state();
  if (n < 2 || (s.spacing != 2 && s.spacing != 3) || e.font_type != FONT_INTELLIFONT) return 0;
  std::vector<int> order(codes, codes + n);
  // Pairs are looked up from left to right on the page, so text running leftward is reversed
  // first.
  if (s.direction == 1) std::reverse(order.begin(), order.end());
  double size = 0, f = 1;
  metric_size(s, e.res_y, size, f);
  GlyphFlags flags(1);
  int requested = 0;
  for (int i = 0; i + 1 < n; ++i) {
    auto member_glyph = [&](int code, int& member) -> long {
      if (!s.map_codes) {
        member = 1;
        return code;
      }
      member = codeset_member(static_cast<uint32_t>(code));
      return codeset_glyph(static_cast<uint32_t>(code));
    };
    int m1 = 0, m2 = 0;
    const long g1 = member_glyph(order[static_cast<size_t>(i)], m1);
    const long g2 = member_glyph(order[static_cast<size_t>(i) + 1], m2);
    // Maps the reversed pair back to the order of the codes: with three codes, pair 0 joins codes
    // 2 and 1 and is stored in k[1].
    const size_t at = static_cast<size_t>(s.direction == 1 ? n - 2 - i : i);
    // Glyphs from different members come from different fonts and get no kerning.
    if (m1 != m2) {
      k[at] = 0;
      continue;
    }
    // Runs of the same member share one request.
    if (m1 != requested) {
      text_make_request(m1, 1);
      requested = m1;
    }
    KernPair pair{static_cast<uint16_t>(g1), static_cast<uint16_t>(g2), 0};
    if (fx_kern_pairs(s.spacing == 2 ? 0 : 1, 1, &pair) != 0) return 1;
    k[at] = static_cast<float>(f * pair.value * e.res_x * size * kDesignToInch);
  }
  return 0;
}

// Fills p with n + 1 positions along the path and c with offsets across it, starting at 0 and
// before expansion. Horizontal glyphs use p alone. Directions 1 and 2 place glyph i at entry i +
// 1, directions 0 and 3 at entry i, and text_positions depends on this.
int text_advances(int n, const int* codes, std::vector<float>& p, std::vector<float>& c) {
  Engine& e = engine();
  n = std::max(n, 0);
  p.assign(static_cast<size_t>(n) + 1, 0.0f);
  c.assign(static_cast<size_t>(n) + 1, 0.0f);
  if (!usable()) return 1;
  std::vector<float> A(static_cast<size_t>(n)), H(static_cast<size_t>(n)), B(static_cast<size_t>(n));
  // Code 0 is skipped and keeps zero measurements.
  for (int i = 0; i < n; ++i)
    if (codes[i] != 0 && !glyph_advance(codes[i], A[static_cast<size_t>(i)], H[static_cast<size_t>(i)],
                                        B[static_cast<size_t>(i)]))
      return 1;
  const FontTextState s = state();
  std::vector<float> k(static_cast<size_t>(n), 0.0f);
  if ((s.direction == 0 || s.direction == 1) && s.spacing != 0 && text_kerning(n, codes, k) != 0) return 1;
  // The pitch of constant spacing is the text width rescaled from y to x pixels, so it equals
  // s.width when both resolutions agree.
  const float P = static_cast<float>(e.res_x * (s.width / (e.res_y * kInchPerPoint)) * kInchPerPoint);
  const float G = s.vertical_gap * s.height;
  const bool constant = s.spacing == 0;
  auto a = [&](int i) { return A[static_cast<size_t>(i)]; };
  auto pi = [&](int i) -> float& { return p[static_cast<size_t>(i)]; };
  if (n == 0) return 0;
  switch (s.direction) {
    case 0:
      if (constant) {
        for (int i = 0; i < n; ++i) pi(i) = static_cast<float>(i) * P;
        pi(n) = pi(n - 1) + a(n - 1);
      } else {
        // A positive kerning value pulls the next glyph closer.
        for (int i = 0; i < n; ++i) pi(i + 1) = pi(i) + a(i) - k[static_cast<size_t>(i)];
      }
      break;
    case 1:
      if (constant) {
        for (int i = 0; i < n; ++i) pi(i) = -static_cast<float>(i) * P - (P - a(i)) / 2;
        pi(n) = pi(n - 1) - a(n - 1);
      } else {
        pi(1) = pi(0) - a(0);
        // The path runs toward negative x, so kerning is added to close the gap. It uses k[i - 1],
        // the gap before glyph i.
        for (int i = 1; i < n; ++i) pi(i + 1) = pi(i) - a(i) + k[static_cast<size_t>(i) - 1];
      }
      break;
    case 2:
      if (constant) {
        for (int i = 0; i < n; ++i) pi(i + 1) = pi(i) - s.height;
      } else {
        pi(1) = pi(0) - s.height;
        // Puts the top of glyph i a gap G below the lower edge of the glyph before it. With height
        // 12, H = 10, B = -2 and G = 1 for both glyphs, the baselines fall at -12 and -23: the
        // first ends at -14 and the second starts at -15.
        for (int i = 1; i < n; ++i)
          pi(i + 1) = pi(i) - H[static_cast<size_t>(i)] - B[static_cast<size_t>(i)] + B[static_cast<size_t>(i) - 1] - G;
      }
      // Centres each glyph in the pitch; the index follows p, where entry i + 1 belongs to glyph
      // i.
      for (int i = 0; i < n; ++i) c[static_cast<size_t>(i) + 1] = (P - a(i)) / 2;
      break;
    default:
      if (constant) {
        for (int i = 0; i < n; ++i) pi(i + 1) = pi(i) + s.height;
      } else {
        // The mirror of the downward path: the lower edge of glyph i + 1 lands a gap G above the
        // top of glyph i. The last glyph has no successor, so the text height closes the path.
        for (int i = 0; i + 1 < n; ++i)
          pi(i + 1) = pi(i) + H[static_cast<size_t>(i)] + B[static_cast<size_t>(i)] - B[static_cast<size_t>(i) + 1] + G;
        pi(n) = pi(n - 1) + s.height;
      }
      for (int i = 0; i < n; ++i) c[static_cast<size_t>(i)] = (P - a(i)) / 2;
      break;
  }
  return 0;
}

// An expansion of 0 means none was set; it is stored as 1 so that it does not collapse the text
// onto its start.
int text_expand(int n, std::vector<float>& p) {
  FontTextState s = state();
  if (s.expansion == 0) {
    s.expansion = 1.0f;
    text_state_put(s);
  }
  if (s.expansion == 1.0f) return 0;
  for (int i = 0; i <= n && static_cast<size_t>(i) < p.size(); ++i) p[static_cast<size_t>(i)] *= s.expansion;
  return 0;
}

int text_rotate(int n, std::vector<float>& x, std::vector<float>& y) {
  const double a = state().angle;
  for (int i = 0; i < n; ++i) rotate_about(x[static_cast<size_t>(i)], y[static_cast<size_t>(i)], 0, 0, a);
  return 0;
}

// Gives left, bottom, right and top relative to the text origin, without the angle. Paths 1 and 2
// run toward negative coordinates, so their last position is the smaller edge.
int text_extent(int n, const int* codes, float box[4]) {
  std::vector<float> p, c;
  if (laid_out(n, codes, p, c) != 0) return 1;
  const Engine& e = engine();
  const FontTextState s = state();
  n = std::max(n, 0);
  const float first = p[0], last = p[static_cast<size_t>(n)];
  // The column width of vertical text: the text height converted from y to x pixels.
  const float W = s.height * static_cast<float>(e.res_x) / static_cast<float>(e.res_y);
  switch (s.direction) {
    case 0: box[0] = first, box[1] = 0, box[2] = last, box[3] = s.height; break;
    case 1: box[0] = last, box[1] = 0, box[2] = first, box[3] = s.height; break;
    case 2: box[0] = 0, box[1] = last, box[2] = W, box[3] = first; break;
    default: box[0] = 0, box[1] = first, box[2] = W, box[3] = last; break;
  }
  return 0;
}

int text_positions(int n, const int* codes, float x, float y, std::vector<float>& xs, std::vector<float>& ys) {
  std::vector<float> p, c;
  n = std::max(n, 0);
  xs.assign(static_cast<size_t>(n), 0.0f);
  ys.assign(static_cast<size_t>(n), 0.0f);
  if (laid_out(n, codes, p, c) != 0) return 1;
  const FontTextState s = state();
  // Picks the entry that text_advances assigned to glyph i for the direction, and for vertical
  // text adds the centring offset as x.
  for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
    switch (s.direction) {
      case 0: xs[i] = p[i], ys[i] = 0; break;
      case 1: xs[i] = p[i + 1], ys[i] = 0; break;
      case 2: xs[i] = c[i + 1], ys[i] = p[i + 1]; break;
      default: xs[i] = c[i], ys[i] = p[i]; break;
    }
  }
  // Rotation comes before the shift, so the text turns about its anchor (x, y) and not about the
  // page origin.
  if (s.angle != 0) text_rotate(n, xs, ys);
  for (size_t i = 0; i < static_cast<size_t>(n); ++i) xs[i] += x, ys[i] += y;
  return 0;
}

// Collects a glyph's outline at (x, y) as polygons. Kinds 0 to 2 join holes to their outer
// contour, and 10 to 12 give each contour its own polygon; the last digit plus 1 is the engine's
// output kind. The list belongs to the engine and is overwritten by the next call, including one
// made by glyph_box. A result of 0 may come with an empty list.
int glyph_contours(int kind, int code, float x, float y, const ContourList*& out) {
  Engine& e = engine();
  ContourList& list = e.contours;
  list.polygons.clear();
  out = &list;
  const bool separate = kind >= 10;
  const int base = kind % 10;
  if (!usable()) return 1;
  const GlyphOf g = glyph_of(code);
  if (g.glyph < 1) return 0;
  if (kind < 0 || base > 2 || (kind > 2 && kind < 10) || kind > 12) return 1;
  RenderedChar* rec = nullptr;
  {
    GlyphFlags flags(base + 1);
    text_make_request(g.member, 0);
    if (is_space(g.glyph)) return 2;
    uint16_t status = 0;
    rec = fetch(g.glyph, status);
    if (!rec) return 2;
  }
  const int count = outline_contour_count(*rec);
  if (count == 0) return 0;
  if (count > kMaxGlyphContours) {
    mesintC(static_cast<int>(g.glyph));
    mesintC(kMaxGlyphContours);
    nonftlC("Symbol %1% contains more than maximum of %2% closed loops", -1);
    return 4;
  }
  if (rec->pixel_x == 0 || rec->pixel_y == 0) return 1;
  std::vector<OutlineContour> cs(static_cast<size_t>(count));
  std::vector<double> area(static_cast<size_t>(count));
  std::vector<bool> outer(static_cast<size_t>(count));
  int outers = 0;
  for (int i = 0; i < count; ++i) {
    const size_t u = static_cast<size_t>(i);
    if (!outline_contour(*rec, i, cs[u])) return 2;
    area[u] = signed_area(cs[u]);
    // The contour flag says which way outer contours turn: clockwise for flag 0, counterclockwise
    // otherwise. A contour turning the other way is a hole.
    outer[u] = (cs[u].flag == 0 && area[u] >= 0) || (cs[u].flag != 0 && area[u] < 0);
    outers += outer[u] ? 1 : 0;
  }
  const int holes = count - outers;
  std::vector<int> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  // With few contours or a single outer one no search is needed. An outer contour is moved to the
  // front so that the first polygon does not begin with a hole.
  if (count < 3 || outers < 2) {
    if (!outer[0])
      for (int i = 1; i < count; ++i)
        if (outer[static_cast<size_t>(i)]) {
          std::swap(order[0], order[static_cast<size_t>(i)]);
          break;
        }
  } else if (holes > 0) {
    // Outer contours are tried from small to large, and a hole goes to the first one that contains
    // its first point. For an island of area 10 in a hole of 50 in an outer contour of 100, the
    // island does not contain the hole's point, so the large contour takes it.
    std::vector<int> by_size = order;
    std::stable_sort(by_size.begin(), by_size.end(), [&](int a, int b) {
      return std::fabs(area[static_cast<size_t>(a)]) < std::fabs(area[static_cast<size_t>(b)]);
    });
    std::vector<bool> placed(static_cast<size_t>(count), false);
    order.clear();
    for (int o : by_size) {
      if (!outer[static_cast<size_t>(o)]) continue;
      order.push_back(o);
      for (int h : by_size) {
        const size_t hu = static_cast<size_t>(h);
        if (outer[hu] || placed[hu] || cs[hu].points < 1) continue;
        if (inside(cs[static_cast<size_t>(o)], cs[hu].xy[0], cs[hu].xy[1])) {
          order.push_back(h);
          placed[hu] = true;
        }
      }
    }
    // Holes that lie in no outer contour are kept and go to the end, joining the last polygon
    // unless contours are separate.
    for (int h = 0; h < count; ++h)
      if (!outer[static_cast<size_t>(h)] && !placed[static_cast<size_t>(h)]) order.push_back(h);
  }
  const double px = rec->pixel_x, py = rec->pixel_y;
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t i = static_cast<size_t>(order[k]);
    const OutlineContour& c = cs[i];
    if (k == 0 || outer[i] || separate) list.polygons.emplace_back();
    ContourPolygon& poly = list.polygons.back();
    // Output has outer contours clockwise and holes counterclockwise, whatever the font's own
    // sense; contours that differ are read backward.
    const bool keep = (outer[i] && area[i] >= 0) || (!outer[i] && area[i] < 0);
    for (int j = 0; j < c.points; ++j) {
      const int src = keep ? j : c.points - 1 - j;
      poly.xy.push_back(static_cast<float>(x + c.xy[2 * src] / px));
      poly.xy.push_back(static_cast<float>(y + c.xy[2 * src + 1] / py));
    }
    for (int j = 0; j < c.segments; ++j) {
      // Reversed segments keep entry 0 in front and turn the rest: four segments are read as 0, 3,
      // 2, 1.
      const int src = keep || j == 0 ? j : c.segments - j;
      poly.types.push_back(c.types[src]);
    }
    // After a hole the path returns to the polygon's first point, so the outer contour and its
    // holes form one connected loop.
    if (!separate && !outer[i] && poly.xy.size() >= 2) {
      const float fx = poly.xy[0], fy = poly.xy[1];
      poly.xy.push_back(fx);
      poly.xy.push_back(fy);
      poly.types.push_back(0);
    }
  }
  return 0;
}

// Returns the bitmap with its origin and blank margins. The result is -1 for a space and 2 when no
// bitmap record comes back; 0 with an empty bitmap means there is nothing to draw.
int glyph_bitmap(int code, float x, float y, int grow, GlyphRaster& out) {
  out = GlyphRaster{};
  if (!usable()) return 1;
  const GlyphOf g = glyph_of(code);
  if (g.glyph <= 0) return 0;
  RenderedChar* rec = nullptr;
  {
    GlyphFlags flags(0);
    text_make_request(g.member, 0);
    if (is_space(g.glyph)) return -1;
    uint16_t status = 0;
    rec = fetch(g.glyph, status);
    if (!rec || rec->kind != 0) return 2;
  }
  const CharMetrics& m = rec->metrics;
  // Glyph origins are in sixteenths of a pixel: 24 moves the bitmap by 1.5.
  out.x_origin = x + static_cast<float>(m.origin_x) / 16.0f;
  out.y_origin = y + static_cast<float>(m.origin_y) / 16.0f;
  if (m.rows <= 0 || m.row_bytes <= 0) return 0;  // a width and nothing to draw
  if (bitmap_init(out.bitmap, m.row_bytes * 8, m.rows, 2, rec->data()) != 0) return 3;
  out.left = m.zero[0];
  out.top = m.zero[1];
  // What remains of the padded row after the left margin and last_col: 3 bytes give 24 columns,
  // and with 2 and 19 the right margin is 3.
  out.right = m.row_bytes * 8 - out.left - m.last_col;
  out.bottom = m.rows - out.top - m.rows2;
  if (grow != 0) {
    const int steps = std::abs(grow);
    int l = out.left, r = out.right, t = out.top, b = out.bottom;
    // Room is added before growing so that the thicker shape has blank pixels to spread into. The
    // origin then moves left and up by the added margin, which keeps the glyph in place on the
    // page.
    if (bitmap_pad(out.bitmap, 0, steps, l, r, t, b) != 0) return 4;
    if (bitmap_grow(out.bitmap, grow < 0 ? 1 : 0, steps) != 0) return 5;
    out.x_origin -= static_cast<float>(l);
    out.y_origin += static_cast<float>(t);
    out.left += l, out.right += r, out.top += t, out.bottom += b;
  }
  return 0;
}

// Finds the smallest box around the contour points as left, bottom, right and top. Returns -1 for
// glyph 0 and 1 for a space, a failure or a glyph without points; the box is meaningful with 0
// alone.
int glyph_box(int code, float x, float y, float box[4]) {
  const GlyphOf g = glyph_of(code);
  if (g.glyph == 0) return -1;
  {
    GlyphFlags flags(1);
    text_make_request(g.member, 1);
  }
  if (is_space(g.glyph)) return 1;
  const ContourList* list = nullptr;
  if (glyph_contours(0, code, x, y, list) != 0) return 1;
  // The limits start inverted, so the first point replaces all four.
  box[0] = box[1] = 9999999.0f;
  box[2] = box[3] = -9999999.0f;
  bool any = false;
  for (const ContourPolygon& p : list->polygons)
    for (size_t i = 0; i + 1 < p.xy.size(); i += 2) {
      box[0] = std::min(box[0], p.xy[i]), box[2] = std::max(box[2], p.xy[i]);
      box[1] = std::min(box[1], p.xy[i + 1]), box[3] = std::max(box[3], p.xy[i + 1]);
      any = true;
    }
  return any ? 0 : 1;
}

namespace {
struct Box {
  float left, bottom, right, top;
};
struct Pt {
  float x, y;
};

// Step 4 of the mask box: the outline along the box tops forward and the
// bottoms back, for the horizontal paths.
std::vector<Pt> horizontal_outline(const std::vector<Box>& b, float m) {
  const float h = m / 2;
  std::vector<Pt> pts{{b[0].left, b[0].bottom}, {b[0].left, b[0].top}};
  auto last = [&]() -> Pt& { return pts.back(); };
  auto add = [&](float x, float y) { pts.push_back({x, y}); };
  auto remove_last = [&]() {
    if (pts.size() > 1) pts.pop_back();
  };
  bool mark = false;
  for (size_t i = 0; i + 1 < b.size(); ++i) {
    const Box& s = b[i];
    const Box& t = b[i + 1];
    if (std::fabs(s.top - t.top) < h) continue;
    if (s.top <= t.top) {
      // Drops corners that the taller next box covers. A corner higher than that box stops the
      // search and sets mark, so the outline comes down at that corner instead.
      while (t.left < last().x && pts.size() > 1) {
        if (t.top < last().y) {
          mark = true;
          break;
        }
        remove_last();
      }
      if (last().x == t.left) {
        if (last().y != t.top) add(last().x, t.top);
        add(t.right, t.top);
      } else if (!mark) {
        // Runs level to the next box, then up and across: tops 10 and 15 with the second box from
        // 8 to 20 add (8,10), (8,15) and (20,15).
        if (last().x != t.left) add(t.left, last().y);
        add(t.left, t.top);
        add(t.right, t.top);
      } else {
        add(last().x, t.top);
        mark = false;
      }
    } else {
      // The higher box keeps its full width, so the step down is at its right edge and not at the
      // left edge of the next.
      add(s.right, s.top);
      add(s.right, t.top);
    }
  }
  const Box& e = b.back();
  add(e.right, e.top);
  {
    // Ignored steps can leave the last two points at slightly different heights; both take the
    // higher one so that the closing top edge is level.
    const float y = std::max(pts[pts.size() - 1].y, pts[pts.size() - 2].y);
    pts[pts.size() - 1].y = pts[pts.size() - 2].y = y;
  }
  add(e.right, e.bottom);
  mark = false;
  for (size_t i = b.size() - 1; i > 0; --i) {
    const Box& s = b[i];
    const Box& t = b[i - 1];
    if (std::fabs(s.bottom - t.bottom) < h) continue;
    if (s.bottom <= t.bottom) {
      if (!(s.left < last().x)) continue;
      // The way back mirrors the tops: corners above the deeper box are removed back to its right
      // edge, and a corner that lies lower stops the search.
      while (last().x < s.right && pts.size() > 1) {
        if (last().y < s.bottom) {
          mark = true;
          break;
        }
        remove_last();
      }
      if (last().x == s.right || mark) {
        if (last().y != s.bottom) add(last().x, s.bottom);
        add(s.left, s.bottom);
        add(s.left, t.bottom);
        mark = false;
      } else {
        if (last().x != s.right) add(s.right, last().y);
        add(s.right, s.bottom);
        add(s.left, s.bottom);
        add(s.left, t.bottom);
      }
    } else {
      add(s.left, s.bottom);
      add(s.left, t.bottom);
    }
  }
  if (pts.size() >= 2 && pts[pts.size() - 1].x != pts[pts.size() - 2].x) {
    const float y = std::max(pts[pts.size() - 1].y, pts[pts.size() - 2].y);
    pts[pts.size() - 1].y = pts[pts.size() - 2].y = y;
  }
  pts.push_back(pts.front());
  return pts;
}

// Step 5: the outline along the right edges down and the left edges back,
// for the vertical paths.
std::vector<Pt> vertical_outline(const std::vector<Box>& b, float m) {
  const float h = m / 2;
  std::vector<Pt> pts{{b[0].left, b[0].top}, {b[0].right, b[0].top}};
  for (size_t i = 0; i + 1 < b.size(); ++i) {
    const Box& s = b[i];
    const Box& t = b[i + 1];
    if (std::fabs(s.right - t.right) < h) continue;
    // The step goes where the wider box begins or ends, so neither box is cut: if the right edge
    // moves from 10 to 14 and the next top is 19, the points are (10,19) and (14,19).
    const float y = t.right > s.right ? t.top : s.bottom;
    pts.push_back({s.right, y});
    pts.push_back({t.right, y});
  }
  pts.push_back({b.back().right, b.back().bottom});
  pts.push_back({b.back().left, b.back().bottom});
  for (size_t i = b.size() - 1; i > 0; --i) {
    const Box& s = b[i];
    const Box& t = b[i - 1];
    if (std::fabs(s.left - t.left) < h) continue;
    const float y = t.left <= s.left ? t.bottom : s.top;
    pts.push_back({s.left, y});
    pts.push_back({t.left, y});
  }
  pts.push_back(pts.front());
  return pts;
}
}  // namespace

// Makes a closed outline around the drawn glyphs, widened by margin and turned by the text angle.
// Fill 0 gives one rectangle; other values follow the glyph boxes. Returns -1 when no glyph has a
// box and 1 when the positions fail.
int text_mask_box(int n, const int* codes, float x, float y, int fill, float margin, std::vector<float>& bx,
                  std::vector<float>& by) {
  bx.clear();
  by.clear();
  FontTextState s = state();
  const float angle = s.angle;
  s.angle = 0;
  text_state_put(s);
  // The boxes are made upright; the angle comes back when they are made.
  struct Restore {
    float angle;
    ~Restore() {
      // Reads the state again and changes the angle alone, so defaults stored during the
      // measurement, such as an expansion of 1, are kept.
      FontTextState t = state();
      t.angle = angle;
      text_state_put(t);
    }
  } restore{angle};
  std::vector<float> xs, ys;
  if (text_positions(n, codes, x, y, xs, ys) != 0) return 1;
  n = std::max(n, 0);
  std::vector<Box> boxes(static_cast<size_t>(n));
  std::vector<bool> has(static_cast<size_t>(n), false);
  int first_with = -1;
  for (int i = 0; i < n; ++i) {
    float b[4];
    const size_t u = static_cast<size_t>(i);
    if (glyph_box(codes[i], xs[u], ys[u], b) == 0) {
      boxes[u] = {b[0] - margin, b[1] - margin, b[2] + margin, b[3] + margin};
      has[u] = true;
      if (first_with < 0) first_with = i;
    }
  }
  if (first_with < 0) return -1;
  // Glyphs without a box, such as spaces, copy the one before; those at the start copy the first
  // real box. The outlines then have no gaps to handle.
  for (int i = 0; i < n; ++i) {
    const size_t u = static_cast<size_t>(i);
    if (!has[u]) boxes[u] = i == 0 ? boxes[static_cast<size_t>(first_with)] : boxes[u - 1];
  }
  std::vector<Pt> pts;
  if (fill == 0) {
    Box all{1e9f, 1e9f, -1e9f, -1e9f};
    for (const Box& b : boxes) {
      all.left = std::min(all.left, b.left), all.bottom = std::min(all.bottom, b.bottom);
      all.right = std::max(all.right, b.right), all.top = std::max(all.top, b.top);
    }
    pts = {{all.left, all.bottom}, {all.left, all.top}, {all.right, all.top}, {all.right, all.bottom},
           {all.left, all.bottom}};
  } else {
    const int dir = s.direction;
    // Reading order: direction 1 and 3 run from the last glyph to the first.
    if (dir == 1 || dir == 3) std::reverse(boxes.begin(), boxes.end());
    pts = dir == 0 || dir == 1 ? horizontal_outline(boxes, margin) : vertical_outline(boxes, margin);
  }
  for (Pt& p : pts) {
    // The upright outline turns about the text anchor, the same point about which text_positions
    // turns the glyphs.
    if (angle != 0) rotate_about(p.x, p.y, x, y, angle);
    bx.push_back(p.x);
    by.push_back(p.y);
  }
  return 0;
}

// Spaces count as present without a lookup. For other glyphs the status is not looked at, so a
// font that cannot be read also answers 1.
int glyph_missing(int code) {
  const GlyphOf g = glyph_of(code);
  GlyphFlags flags(1);
  text_make_request(g.member, 1);
  if (is_space(g.glyph)) return 0;
  uint16_t status = 0;
  return fetch(g.glyph, status) ? 0 : 1;
}

// A nonzero answer from fontindex_known gives 1 at once. Otherwise the font has to be found with
// type FONT_IGL; a failed lookup gives 0.
int font_number_is_stroke(const std::string& name) {
  if (fontindex_known(name) != 0) return 1;
  int type = 0, number = 0;
  std::string path;
  return fontindex_find_font(name, type, path, number) == 0 && type == FONT_IGL ? 1 : 0;
}
