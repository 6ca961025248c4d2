// Drawing text at the current point: TEXT records a string and hands its
// codes to ATEXT, which places the text by the text cursor and lets the
// device draw it when the text environment allows; otherwise EMTEXT draws
// the characters itself, stroke fonts from the stroke-character store as
// kernel lines, panels, arcs and dots, outline fonts through the font
// interface. The current point is left where the final cursor says.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fonts/font_interface.h"
#include "graphics/stroke_fonts.h"
#include "graphics/igl.h"
#include "graphics/stroke_store.h"
#include "graphics/text.h"
#include "graphics/text_internal.h"
#include "mapslots/records.h"
#include "plot/metafile/metafile.h"
#include "plot/postscript/ps_driver.h"
#include "plot/wmf/wmf_driver.h"
#include "vkbase/code_pages.h"

namespace {
constexpr int kText = 20, kAtext = 561, kEmtext = 294;
constexpr int kMaxPoints = 5000;

bool stroke_font(int font) {
  int stroke = 0;
  font_is_stroke(font, stroke);
  return stroke != 0;
}

// Moves the pen to a GDU point while moves are relative, whatever the
// transformation in force.
void move_to_gdu(float x, float y) {
  IglCmn& g = iglcmn();
  if (g.trans_stale) NEWTRN();
  const float dx = x - g.cur_x, dy = y - g.cur_y;
  const float* inv = g.inverse;
  MOVE(inv[0] * dx + inv[2] * dy, inv[1] * dx + inv[3] * dy);
}

float measured(int n, const int* codes, bool between) {
  int count = 0;
  float length = 0;
  const float none = 0;
  if (between)
    linsiz2(n, codes, none, count, length);
  else
    linsiz(n, codes, none, count, length);
  return length;
}

// Cuts device text at the clipping window: drops the characters that lie
// outside at either end, moving the pen past those dropped at the front.
// False when nothing of the text is to be drawn.
bool clip_device_text(std::vector<int>& codes, float length) {
  IglCmn& g = iglcmn();
  const float h = g.text_size[1], a = g.text_angle;
  const float bx = std::cos(a), by = std::sin(a), ux = -by, uy = bx;
  const float sx = g.cur_x, sy = g.cur_y;
  const float xs[4] = {sx, sx + h * ux, sx + length * bx, sx + length * bx + h * ux};
  const float ys[4] = {sy, sy + h * uy, sy + length * by, sy + length * by + h * uy};
  const float lo_x = *std::min_element(xs, xs + 4), hi_x = *std::max_element(xs, xs + 4);
  const float lo_y = *std::min_element(ys, ys + 4), hi_y = *std::max_element(ys, ys + 4);
  if (lo_x > g.edge[0] || hi_x < g.edge[1] || lo_y > g.edge[2] || hi_y < g.edge[3]) return false;
  if (g.dev_clips) return true;
  float left = 0, right = 0;
  // The baseline and the top line, each from its end corner to its start.
  for (int k : {0, 1}) {
    float x1 = xs[2 + k], y1 = ys[2 + k], x2 = xs[k], y2 = ys[k];
    int end_moved = 0, start_moved = 0, rejected = 0;
    clip2(x1, y1, x2, y2, end_moved, start_moved, rejected);
    if (rejected) return false;
    right = std::max(right, std::hypot(x1 - xs[2 + k], y1 - ys[2 + k]));
    left = std::max(left, std::hypot(x2 - xs[k], y2 - ys[k]));
  }
  const int n = static_cast<int>(codes.size());
  if (left > 0) {
    int m = 1;
    while (m <= n && measured(m, codes.data(), true) < left) ++m;
    if (m > n) return false;
    const float skip = measured(m, codes.data(), false);
    codes.erase(codes.begin(), codes.begin() + m);
    MOVE(skip * bx, skip * by);
  }
  if (right > 0 && !codes.empty()) {
    const int k = static_cast<int>(codes.size());
    int m = 1;
    while (m <= k && measured(m, codes.data() + (k - m), true) < right) ++m;
    codes.resize(static_cast<size_t>(k - std::min(m, k)));
  }
  return !codes.empty();
}

// Runs a state-setting call of EMTEXT: the caller's error word survives it
// unless the call raises an error other than a code-11 warning.
template <class F>
void keeping_error(F call) {
  const int saved = IERRNM(1);
  call();
  const int raised = IERRNM(1);
  const int code = raised % 100 > 50 ? raised % 100 - 50 : raised % 100;
  iglcmn().error_word = raised != 0 && !(code == 11 && iglcmn().error_fatal == 0) ? raised : saved;
}

int drawing_characters = 0;

// The drawing state EMTEXT sets for its characters and puts back.
class DrawingState {
 public:
  DrawingState() {
    ++drawing_characters;
    IglCmn& g = iglcmn();
    relative_ = g.vec_relative, model_ = g.model_mode, dash_ = g.dash_pattern[0];
    fill_ = g.fill_mode, flag_ = g.fill_flag;
    std::copy(g.line_colour, g.line_colour + 3, line_);
    std::copy(g.shade_colour, g.shade_colour + 3, shade_);
    g.vec_relative = 0, g.model_mode = 1;
    int32_t colour[3];
    std::copy(g.text_colour, g.text_colour + 3, colour);
    keeping_error([&] {
      DASHPT(0);
      FILPAN(0, 1);
      if (iglcmn().dev_panels == 0) FILPAN(24, 1);
      SHDCLR(colour);
      LINCLR(colour);
    });
  }
  ~DrawingState() {
    keeping_error([&] {
      DASHPT(dash_);
      FILPAN(fill_, flag_);
      LINCLR(line_);
      SHDCLR(shade_);
    });
    IglCmn& g = iglcmn();
    g.vec_relative = relative_, g.model_mode = model_;
    TRIDNT(0);
    --drawing_characters;
  }
  DrawingState(const DrawingState&) = delete;
  DrawingState& operator=(const DrawingState&) = delete;

 private:
  int relative_, model_, dash_, fill_, flag_;
  int32_t line_[3], shade_[3];
};

// One character of a stroke font, drawn in font units about its origin;
// `bearing` narrows it by that many font units on each side of its cell.
class StrokeCharacter {
 public:
  StrokeCharacter(float step, int xo, int yo, int wa, int ha, float bearing = 0)
      : step_(step), xo_(xo), yo_(yo), wa_(wa), ha_(ha), bearing_(bearing) {}
  // Walks the definition at index; false when it is malformed (the caller
  // draws the missing-character box).
  bool draw(int index) {
    StrokeReader rd(index);
    if (!rd.starts_with_command()) {
      igl_fail(0, kEmtext, 32);
      return false;
    }
    int command = -1;
    bool mark = false;
    for (;;) {
      const StrokeReader::Kind k = rd.next();
      if (k == StrokeReader::End) break;
      if (k == StrokeReader::BrokenPair) {
        igl_fail(0, kEmtext, 33);
        return false;
      }
      if (k == StrokeReader::Command) {
        if (rd.command() == 6 || rd.command() == 7) {
          mark = rd.command() == 6;
          continue;
        }
        flush(command);
        command = rd.command();
        continue;
      }
      const float x = static_cast<float>(rd.x() - xo_);
      add(wa_ > 0 ? bearing_ + x * (1 - 2 * bearing_ / static_cast<float>(wa_)) : x, static_cast<float>(rd.y() - yo_),
          mark);
    }
    flush(command);
    return true;
  }
  int advance() const { return wa_; }

 private:
  void add(float x, float y, bool mark) {
    if (xs_.size() >= static_cast<size_t>(kMaxPoints)) {
      igl_fail(0, kEmtext, 24);
      xs_.back() = x, ys_.back() = y, marks_.back() = mark;
      return;
    }
    xs_.push_back(x), ys_.push_back(y), marks_.push_back(mark);
  }

  // Draws the points collected for a command, keeping each point whose
  // mark equals its predecessor's (the first point when unmarked).
  void flush(int command) {
    std::vector<float> x, y;
    for (size_t i = 0; i < xs_.size(); ++i)
      if (i == 0 ? !marks_[0] : marks_[i] == marks_[i - 1]) x.push_back(xs_[i]), y.push_back(ys_[i]);
    xs_.clear(), ys_.clear(), marks_.clear();
    if (command < 0 || x.empty()) return;
    IglCmn& g = iglcmn();
    int n = static_cast<int>(x.size());
    switch (command) {
      case 2:
        for (int i = 0; i < n; ++i) {
          MOVE(x[static_cast<size_t>(i)], y[static_cast<size_t>(i)]);
          DRAW(x[static_cast<size_t>(i)], y[static_cast<size_t>(i)]);
        }
        break;
      case 3:
        PANEL(n, x.data(), y.data());
        for (int i = 0; i < n; i += IGL_LINE_POINTS - 1) {
          int k = std::min(IGL_LINE_POINTS, n - i);
          LINE(k, x.data() + i, y.data() + i);
        }
        break;
      case 4:
        if (g.dev_panels == 0) polyline(n, x, y);
        break;
      case 5:
        if (n >= 2) ARC3PT(x[0], y[0], x[1], y[1]);
        break;
      case 6:
      case 7: break;
      case 8:
        if (g.text_spacing == 2 && n >= 2) {
          xo_ += static_cast<int>(x[0]), yo_ += static_cast<int>(y[0]);
          wa_ = static_cast<int>(x[1] - x[0]), ha_ = static_cast<int>(y[1] - y[0]);
        }
        break;
      case 9:
        if (g.pen_type2 != 0 && step_ > 0) {
          // A thick stroke of at most a thousand pen widths.
          const double k = std::trunc(ha_ / double(g.pen_type2) / step_ + 0.5);
          const int strokes = k > 0 ? static_cast<int>(std::min(k, 1000.0)) : 0;
          FATLIN(n, x.data(), y.data(), strokes, step_, g.pen_type);
        }
        break;
      default: polyline(n, x, y);
    }
  }

  static void polyline(int n, const std::vector<float>& x, const std::vector<float>& y) {
    if (n < 2 && n > 0) {
      MOVE(x[0], y[0]);
      return;
    }
    SKIP();
    POLY(n, x.data(), y.data());
  }

  float step_;
  int xo_, yo_, wa_, ha_;
  float bearing_;
  std::vector<float> xs_, ys_;
  std::vector<bool> marks_;
};

// The boxed question mark standing for a character that cannot be drawn.
void missing_character(float wc, float hc) {
  const float fx = wc / 6, fy = hc / 11;
  auto path = [&](std::initializer_list<std::pair<int, int>> points) {
    bool first = true;
    for (auto [x, y] : points) {
      if (first)
        MOVE(x * fx, y * fy);
      else
        DRAW(x * fx, y * fy);
      first = false;
    }
  };
  path({{6, 11}, {0, 11}, {0, 0}, {6, 0}, {6, 11}});
  path({{2, 8}, {2, 9}, {4, 9}, {4, 6}, {3, 6}, {3, 4}});
  path({{3, 2}, {3, 1}});
}

void stroke_text(int n, const int* codes) {
  IglCmn& g = iglcmn();
  int r = checked_stroke_font(g.text_font, kEmtext);
  if (!r) return;
  DrawingState state;
  const int32_t* s = chrcmn().chrsto;
  const int xmin = s[r + 3], xmax = s[r + 4], ymin = s[r + 5], ymax = s[r + 6];
  const float wc = static_cast<float>(xmax - xmin), hc = static_cast<float>(ymax - ymin);
  const float a = g.text_angle, sl = g.text_slant, af = g.angle_factor;
  float x = 0, y = 0;
  WHERE(x, y);
  TRANSL(x, y);
  ROTATE(a / af, (a - sl) / af);
  const int saved = IERRNM(1);
  const float cs = std::fabs(std::cos(sl));
  if (wc <= 0 || hc <= 0 || cs <= 0) {
    igl_fail(1, 73, 1);
  } else {
    SCALE(g.text_size[0] / wc, g.text_size[1] / (cs * hc));
  }
  if (IERRNM(1) != 0) {
    igl_fail(0, kEmtext, 25);
    return;
  }
  g.error_word = saved;
  const float gap = g.char_gap * wc;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  REVTRN(0.0f, 0.0f, x0, y0);
  const float unit = g.dev_resolution > 0 ? 100.0f / g.dev_resolution : 0.0f;
  REVTRN(unit, unit, x1, y1);
  const float step = std::hypot(x1 - x0, y1 - y0);
  const bool marker = g.in_marker != 0;
  int xo = xmin, yo = ymin;
  int wa = xmax - xo, ha = ymax - yo;
  if (marker) {
    xo = static_cast<int>(std::trunc((xmin + xmax) / 2.0 + 0.5));
    yo = static_cast<int>(std::trunc((ymin + ymax) / 2.0 + 0.5));
  }
  const int font = g.text_font;
  // The built-in font's printable characters fill their cell from side to
  // side: set as text they keep a twelfth of it clear on either side, so
  // that characters set without a gap stand apart (its symbols, and every
  // marker, fill the cell).
  const float bearing = font == 0 && !marker ? wc / 12 : 0.0f;
  for (int i = 0; i < n; ++i) {
    if (!marker) wa = xmax - xo, ha = ymax - yo;
    IERRNM(1);
    int index = 0;
    TXTPAG(codes[i], font, index);
    bool drawn = false;
    if (index > 0) {
      StrokeCharacter ch(step, xo, yo, wa, ha, codes[i] >= 32 && codes[i] <= 126 ? bearing : 0.0f);
      drawn = ch.draw(index);
      if (drawn) wa = ch.advance();
    }
    if (!drawn) {
      missing_character(wc, hc);
      TRANSL(wc + gap, 0.0f);
      continue;
    }
    TRANSL(static_cast<float>(wa) + gap, 0.0f);
  }
  MOVE(0.0f, 0.0f);
}

void outline_text(int n, const int* codes) {
  IglCmn& g = iglcmn();
  DrawingState state;
  int status = 0;
  font_select(g.text_font, status);
  float x = 0, y = 0;
  WHERE(x, y);
  const float w = g.text_size[0], h = g.text_size[1], a = g.text_angle;
  if (g.in_marker) {
    font_draw_symbol(codes[0], h, w, a, x, y, status, kernel_glyph_output());
  } else if (g.text_spacing != 1) {
    font_draw_text(codes, n, g.text_spacing, h, w, a, g.text_slant, g.char_gap, x, y, g.dev_resolution, status,
                   kernel_glyph_output());
  } else {
    const float pitch = w + w * g.char_gap;
    for (int i = 0; i < n; ++i) {
      const int one = 1;
      font_draw_text(codes + i, one, g.text_spacing, h, w, a, g.text_slant, g.char_gap, x, y, g.dev_resolution,
                     status, kernel_glyph_output());
      x += std::cos(a) * pitch, y += std::sin(a) * pitch;
    }
  }
}
}  // namespace

namespace {
// Mask bitmaps go to the writer whose file is open: the font engine is told
// 2 by the WMF writer, 1 by the PostScript writer.
void writer_bitmap(const std::uint16_t* bits, const int& words, const int& rows, const std::int32_t* colour,
                   const int& x, const int& y) {
  if (font_get_output() == 2)
    WMFGBM(bits, words, rows, colour, x, y);
  else
    PSTGBM(bits, words, rows, colour, x, y);
}
}  // namespace

const GlyphOutput& kernel_glyph_output() {
  // The PostScript writer's paths, with the kernel's own panels, lines, fill
  // and shade colour, the metafile's polygons and the open writer's bitmaps.
  static const GlyphOutput out = [] {
    GlyphOutput o = ps_glyph_output();
    o.area = PANEL, o.line = LINE, o.line_points = IGL_LINE_POINTS;
    o.fill_pattern = FILPAN, o.shade_colour = SHDCLR, o.polygon = UPDPGN;
    o.bitmap = writer_bitmap;
    return o;
  }();
  return out;
}

bool emtext_drawing() { return drawing_characters > 0; }

void EMTEXT(const int& n, const int* codes) {
  if (n <= 0) return;
  const int count = std::min(n, IGL_TEXT_CODES);
  if (stroke_font(iglcmn().text_font))
    stroke_text(count, codes);
  else
    outline_text(count, codes);
}

void ATEXT(const int& n, const int* codes) {
  IglCmn& g = iglcmn();
  if (n < 0) return igl_fail(1, kAtext, 1);
  int count = n;
  if (count > IGL_TEXT_CODES) {
    igl_fail(0, kAtext, 21);
    count = IGL_TEXT_CODES;
  }
  int font = g.text_font;
  FNTGET(font, 0);
  g.text_font = font;
  const bool stroke = stroke_font(font);
  const bool marker = g.in_marker != 0;
  const bool marker_usable = !stroke_font(g.marker_font) || (g.marker_font >= 0 && g.marker_font <= 19);
  std::vector<int> work(codes, codes + count);
  if (!marker && stroke && font != 0)
    for (int& c : work)
      if ((c >= 1 && c <= 31) || (c >= -127 && c <= -96)) c = 32;
  if (text_quality_in_force() == 1) {
    ddout(2, count, work.data(), nullptr);
    return;
  }
  if (g.text_world && g.trans_stale) NEWTRN();
  if (g.text_dirty) txenvt();
  const int mode = g.txenv_mode;
  const int relative = g.vec_relative;
  g.vec_relative = 1;
  const float a = g.text_angle;
  const float ca = std::cos(a), sa = std::sin(a);
  // The line-feed direction, a GDU unit vector pointing down from the
  // baseline; in world units it follows the world's upright axis.
  float qx = sa, qy = -ca;
  if (g.text_world) {
    const float* inv = g.inverse;
    const float* fw = g.forward;
    const float wx = inv[0] * ca + inv[2] * sa, wy = inv[1] * ca + inv[3] * sa;
    const float tx = -wy, ty = wx;
    const float gx = fw[0] * tx + fw[2] * ty, gy = fw[1] * tx + fw[3] * ty;
    const float len = std::hypot(gx, gy);
    if (len > 0) qx = -gx / len, qy = -gy / len;
  }
  const int world = g.text_world;
  g.text_world = 0;
  float transform[IGL_SAVE_TRANSFORM + 9];
  svetrn(IGL_SAVE_TRANSFORM + 9, transform);
  const float window[4] = {g.window[0], g.window[1], g.window[2], g.window[3]};
  const bool reset = !(marker && !marker_usable);
  if (reset) {
    TRIDNT(0);
    WINDOW(g.viewport[1], g.viewport[0], g.viewport[3], g.viewport[2]);
  }
  // The start point in GDU, and the working units' map to GDU.
  if (g.trans_stale) NEWTRN();
  const float sx = g.cur_x, sy = g.cur_y;
  const float f0 = g.forward[0], f1 = g.forward[1], f2 = g.forward[2], f3 = g.forward[3];
  const float w = g.text_size[0], h = g.text_size[1];
  const float gap = w * g.char_gap;
  const float length = measured(count, work.data(), false);
  const float pitch = w + gap;
  const float v = g.text_cursor[1] * h;
  const float u = g.text_cursor[0] * length + v * std::tan(g.text_slant);
  MOVE(-(u * ca) + v * sa, -(u * sa) - v * ca);
  font_set_raster(g.text_mask_mode, g.text_mask_margin * VALPGE(1), 0, 0, g.text_mask_colour, g.text_colour,
                  g.dev_resolution, g.dev_resolution / 100.0f * g.dev_height, VALOF(1));
  bool draw = true;
  if (mode < 3 && g.clip_on) draw = clip_device_text(work, length);
  if (draw) {
    const int k = static_cast<int>(work.size());
    if (mode == 2) {
      for (int i = 0; i < k; ++i) {
        ddout(1, 1, work.data() + i, nullptr);
        MOVE(pitch * ca, pitch * sa);
      }
    } else if (mode == 3) {
      const int spacing = g.text_spacing;
      if (marker) g.text_spacing = 1;
      EMTEXT(k, work.data());
      if (marker) g.text_spacing = spacing;
    } else {
      // A mask box the device paints through the font engine leaves the
      // kernel's fill and shade colour at the text's; a panel drawn after
      // the label takes the user's own again.
      const int fill = g.fill_mode, flag = g.fill_flag;
      int32_t shade[3];
      std::copy(g.shade_colour, g.shade_colour + 3, shade);
      g.vec_relative = 0;
      ddout(1, k, work.data(), nullptr);
      g.vec_relative = 1;
      if (g.fill_mode != fill || g.fill_flag != flag || !std::equal(shade, shade + 3, g.shade_colour))
        keeping_error([&] {
          FILPAN(fill, flag);
          SHDCLR(shade);
        });
    }
  }
  // Where the pen is left, from the start point.
  float ox = 0, oy = 0;
  if (g.text_fcursor == 2) {
    const float along = (1 - g.text_cursor[0]) * (length + gap), down = g.text_cursor[1] * h;
    ox = along * ca + down * sa, oy = along * sa - down * ca;
  } else if (g.text_fcursor != 3) {
    const float depth = (g.line_gap + 1) * h;
    const float across = qx * sa - qy * ca;  // share of q perpendicular to the baseline
    const float t = std::fabs(across) > 1e-6f ? depth / across : depth;
    ox = t * qx, oy = t * qy;
  }
  move_to_gdu(sx + f0 * ox + f2 * oy, sy + f1 * ox + f3 * oy);
  if (reset) WINDOW(window[1], window[0], window[3], window[2]);
  RESTOR(transform, IGL_SAVE_TRANSFORM + 9);
  g.vec_relative = relative;
  NEWTRN();
  g.text_world = world;
}

void TEXT(const int& n, const char* text, int text_length) {
  IglCmn& g = iglcmn();
  int count = n == -1 ? text_length : n;
  if (count < 0) return igl_fail(1, kText, 1);
  if (count > IGL_TEXT_CODES) {
    igl_fail(0, kText, 21);
    count = IGL_TEXT_CODES;
  }
  count = std::min(count, std::max(text_length, 0));
  int codes[IGL_TEXT_CODES];
  const int ncodes = text_to_codes(count, text, text_length, codes, IGL_TEXT_CODES);
  const int saved = IERRNM(1);
  {
    // The current point again, as an absolute point (a pen-up move in the
    // recording).
    IglAbsolute absolute;
    float x = 0, y = 0;
    WHERE(x, y);
    MOVE(x, y);
  }
  float box[4], xs[4], ys[4];
  TXBOX(count, text, text_length, box, xs, ys);
  std::vector<char> copy(text, text + count);
  CPGCNVTNU(copy.data(), count, count);
  std::vector<int32_t> recorded(copy.begin(), copy.end());
  for (int32_t& c : recorded) c &= 0xff;
  PSCAP(kText, count, recorded.data(), 0, nullptr);
  PSCAP(-9999, 0, nullptr, 4, box);
  // The device takes the box in GDU, as every other coordinate it is sent.
  float device_box[4] = {1.0e30f, 1.0e30f, -1.0e30f, -1.0e30f};
  for (int k = 0; k < 4; ++k) {
    float gx = 0, gy = 0;
    TRAN2(xs[k], ys[k], gx, gy);
    device_box[0] = std::min(device_box[0], gx), device_box[1] = std::min(device_box[1], gy);
    device_box[2] = std::max(device_box[2], gx), device_box[3] = std::max(device_box[3], gy);
  }
  DDGRPH(57, 4, device_box);
  IERRNM(1);
  ATEXT(ncodes, codes);
  if (g.error_word != 0)
    ERRCNV(kAtext, kText);
  else
    g.error_word = saved;
  igl_done(kText);
}
