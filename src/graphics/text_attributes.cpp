// Text attributes (size, angle, slant, gaps, font, colour, spacing, cursor,
// direction, mask, quality, margin, escape character) and the negotiation
// of the text environment with the device, which decides whether the device
// draws a text as a string, one character at a time, or leaves it to the
// kernel.
#include <algorithm>
#include <cmath>

#include "fonts/font_interface.h"
#include "graphics/stroke_fonts.h"
#include "graphics/file_units.h"
#include "graphics/igl.h"
#include "graphics/stroke_store.h"
#include "graphics/text.h"
#include "graphics/text_internal.h"

namespace {
constexpr int kWarnRoutine = 308, kWarnCode = 22;  // a stroke font the device cannot show
constexpr float kAngleStep = 0.0349065f;           // 2 degrees: smaller turns are not sent

// Cursor table: horizontal and vertical fraction of the text box, modes 1..9.
constexpr float kCursor[9][2] = {{0, 0}, {0.5f, 0}, {1, 0}, {0, 0.5f}, {0.5f, 0.5f},
                                 {1, 0.5f}, {0, 1}, {0.5f, 1}, {1, 1}};

// A setter without operands that changes one word and makes the text dirty.
void dirty_setter(int op, int& field, int value) {
  PSCAP(op, 0, nullptr, 0, nullptr);
  field = value;
  iglcmn().text_dirty = 1;
  igl_done(op);
}

int one_real(int op, float v) {
  PSCAP(op, 0, nullptr, 1, &v);
  return op;
}

// Replace the angle (which 0) or slant (1) while text attributes are given
// in world units: the size goes to world terms and back with the new value.
void world_angle(int which, float value) {
  IglCmn& g = iglcmn();
  float w = 0, h = 0, a = 0, s = 0;
  TX2GDU(0, g.text_size[0], g.text_size[1], g.text_angle, g.text_slant, w, h, a, s);
  (which == 0 ? a : s) = value;
  TX2GDU(1, w, h, a, s, g.text_size[0], g.text_size[1], g.text_angle, g.text_slant);
}

void warn_font() { igl_fail(0, kWarnRoutine, kWarnCode); }

bool is_stroke(int font) {
  int stroke = 0;
  font_is_stroke(font, stroke);
  return stroke != 0;
}

bool store_font(int font) { return font >= 0 && font <= chrcmn().chrsto[0]; }

// A send whose refusal shows only as an error word: the caller's error word
// is taken before and handed back, with the refusal's.
int refused_send(int op, int value, int32_t* codes, void* data) {
  const int saved = IERRNM(1);
  ddout(op, value, codes, data);
  const int refusal = IERRNM(1);
  iglcmn().error_word = saved;
  return refusal;
}

// Step 2 of the environment: the character size.
void send_size(int quality, int& mode) {
  IglCmn& g = iglcmn();
  const float eps = g.epsilon;
  if (std::fabs(g.text_size[0] - g.hw_char_width) <= eps && std::fabs(g.text_size[1] - g.hw_char[0]) <= eps) return;
  const int fallback = quality == 2 ? 2 : 3;
  if (g.dev_text_caps[1]) {
    float size[2] = {g.text_size[0], g.text_size[1]};
    // A device that refuses the size may still have taken it as its own:
    // its size stays what it was, so that the next text asks again and is
    // drawn the same way whatever text came before.
    const float width = g.hw_char_width, kept[3] = {g.hw_char[0], g.hw_char[1], g.hw_char[2]};
    if (refused_send(5, 2, nullptr, size)) {
      mode = 3;
      g.hw_char_width = width;
      std::copy(kept, kept + 3, g.hw_char);
    }
    return;
  }
  if (g.hw_char_sizes < 1) {
    mode = fallback;
    return;
  }
  int best = 1;
  float nearest = -1;
  for (int k = 1; k <= std::min(g.hw_char_sizes, 4); ++k) {
    const float d = std::fabs(g.hw_char_ratio[k - 1] * g.hw_char_default[0] - g.text_size[0]);
    if (nearest < 0 || d < nearest) nearest = d, best = k;
  }
  if (nearest > eps) mode = fallback;
  if (best != g.txenv_state[2] && mode < 3) {
    refused_send(5, best, nullptr, nullptr);
    g.txenv_state[2] = best;
  }
}

// Steps 3 and 4: angle (which 0, op 3) and slant (1, op 4).
void send_turn(int which, int quality, int& mode) {
  IglCmn& g = iglcmn();
  if (mode >= 3) return;
  float value = which == 0 ? g.text_angle : g.text_slant;
  const bool able = which == 0 ? g.dev_text_caps[0] != 0 : g.dev_text_cap3 != 0;
  const bool changed = std::fabs(value - g.txenv_sent[which]) > kAngleStep;
  if (changed) g.txenv_sent[which] = value;
  if (able) {
    if (changed) ddout(which == 0 ? 3 : 4, 1, nullptr, &value);
  } else if (std::fabs(value) > g.epsilon) {
    if (which == 0)
      mode = quality == 3 ? 3 : 2;
    else if (quality == 3)
      mode = 3;
  }
}

// Step 5: the font.
void send_font(int quality, int& mode) {
  IglCmn& g = iglcmn();
  const int font = g.text_font;
  const bool stroke = is_stroke(font);
  if (mode >= 3) {
    if (stroke && !store_font(font)) {
      warn_font();
      g.text_font = 0;
    }
    return;
  }
  int number = font;
  if (stroke) {
    const int device = font >= 0 && font <= 40 ? g.device_fonts[font] : -1;
    if (device >= 0 && device <= g.dev_font_max) {
      if (device == g.txenv_state[1]) return;
      number = device;
    } else if (quality == 3 || g.dev_font_max < 0) {
      // A device with no fonts of its own (the screen) cannot draw a
      // stroke font as device text: the kernel draws it.
      mode = 3;
      return;
    } else {
      warn_font();
      if (g.txenv_state[1] == 0) return;
      number = 0;
    }
  }
  const int saved = IERRNM(1);
  ddout(6, number, nullptr, nullptr);
  const int refusal = IERRNM(1);
  if (!refusal) {
    g.txenv_state[1] = number;
    g.error_word = saved;
    return;
  }
  if (!stroke) {
    g.error_word = saved;
    g.text_quality[0] = 3;
    mode = 3;
  } else if (quality == 3 && store_font(font)) {
    g.error_word = refusal;
    mode = 3;
  } else {
    warn_font();
    ddout(6, 0, nullptr, nullptr);
    g.txenv_state[1] = 0;
  }
}
}  // namespace

void TXSIZE(const int& mode, const float& width, const float& height) {
  const float rec[2] = {width, height};
  PSCAP(141, 1, &mode, 2, rec);
  IglCmn& g = iglcmn();
  if (mode < 0) {
    igl_fail(1, 141, 1);
    return igl_done(141);
  }
  const int m = mode == 0 && width == 0 && height == 0 ? 1 : mode;
  const float old[2] = {g.text_size[0], g.text_size[1]};
  const int old_mode = g.text_size_mode;
  const float* d = g.hw_char_default;
  if (m == 0) {
    float w = width, h = height;
    if (!g.text_world) w *= g.gdu_per_unit, h *= g.gdu_per_unit;
    if (w == 0 && d[1] != 0)
      w = h * d[0] / d[1];
    else if (h == 0 && d[0] != 0)
      h = w * d[1] / d[0];
    if (g.text_world) {
      float ow = 0, oh = 0, a = 0, s = 0;
      TX2GDU(0, g.text_size[0], g.text_size[1], g.text_angle, g.text_slant, ow, oh, a, s);
      TX2GDU(1, w, h, a, s, g.text_size[0], g.text_size[1], g.text_angle, g.text_slant);
    } else {
      g.text_size[0] = w, g.text_size[1] = h;
    }
  } else {
    const float factor = m <= std::min(g.hw_char_sizes, 4) ? g.hw_char_ratio[m - 1] : static_cast<float>(m);
    g.text_size[0] = d[0] * factor, g.text_size[1] = d[1] * factor;
  }
  g.text_size_mode = m;
  if (m != old_mode || g.text_size[0] != old[0] || g.text_size[1] != old[1]) g.text_dirty = 1;
  igl_done(141);
}

void TXANGL(const float& angle) {
  one_real(133, angle);
  IglCmn& g = iglcmn();
  const float a = g.angle_factor * angle;
  if (g.text_world)
    world_angle(0, a);
  else
    g.text_angle = a;
  g.text_dirty = 1;
  igl_done(133);
}

void TXSLNT(const float& slant) {
  one_real(132, slant);
  IglCmn& g = iglcmn();
  const float s = g.angle_factor * slant;
  if (std::fabs(std::cos(s)) < g.epsilon) {
    igl_fail(1, 132, 1);
  } else if (g.text_world) {
    world_angle(1, s);
    g.text_dirty = 1;
  } else if (s != g.text_slant) {
    g.text_slant = s;
    g.text_dirty = 1;
  }
  igl_done(132);
}

void TXGAP(const float& char_gap, const float& line_gap) {
  const float rec[2] = {char_gap, line_gap};
  PSCAP(144, 0, nullptr, 2, rec);
  IglCmn& g = iglcmn();
  const float* d = g.hw_char_default;
  g.char_gap = char_gap <= -99 ? (d[0] != 0 ? d[2] / d[0] : 0.0f) : char_gap - 1;
  g.line_gap = line_gap <= -99 ? (d[1] != 0 ? d[3] / d[1] : 0.0f) : line_gap - 1;
  g.text_dirty = 1;
  igl_done(144);
}

void TXFONT(const int& font) {
  PSCAP(137, 1, &font, 0, nullptr);
  int f = font;
  FNTGET(f, 1);
  iglcmn().text_font = f;
  iglcmn().text_dirty = 1;
  igl_done(137);
}

void TXTCLR(const int32_t* clr) {
  IglCmn& g = iglcmn();
  if (g.erase_mode || std::equal(clr, clr + 3, g.text_colour)) return;
  PSCAP(136, 3, clr, 0, nullptr);
  std::copy(clr, clr + 3, g.text_colour);
  g.text_dirty = 1;
  igl_done(136);
}

void TXCONS() { dirty_setter(122, iglcmn().text_spacing, 1); }
void TXPROP() { dirty_setter(123, iglcmn().text_spacing, 2); }
void TXKRN1() { dirty_setter(910, iglcmn().text_spacing, 3); }
void TXKRN2() { dirty_setter(911, iglcmn().text_spacing, 4); }

void TXICUR(const int& mode) {
  PSCAP(134, 1, &mode, 0, nullptr);
  IglCmn& g = iglcmn();
  if (mode < 1 || mode > 9) {
    igl_fail(1, 134, 1);
  } else {
    g.text_icursor = mode;
    g.text_cursor[0] = kCursor[mode - 1][0];
    g.text_cursor[1] = kCursor[mode - 1][1];
  }
  igl_done(134);
}

void TXFCUR(const int& mode) {
  PSCAP(135, 1, &mode, 0, nullptr);
  if (mode < 1 || mode > 3)
    igl_fail(1, 135, 1);
  else
    iglcmn().text_fcursor = mode;
  igl_done(135);
}

void TXTDIR(const int& direction) {
  PSCAP(947, 1, &direction, 0, nullptr);
  iglcmn().text_direction[0] = direction;
  iglcmn().text_dirty = 1;
  igl_done(947);
}

void set_mask(int op, const int& mode, const float& margin, const int32_t* clr, int& mode_field,
              float& margin_field, int32_t* colour_field) {
  if (mode == mode_field && margin == margin_field && std::equal(clr, clr + 3, colour_field)) return;
  const int32_t ints[4] = {mode, clr[0], clr[1], clr[2]};
  PSCAP(op, 4, ints, 1, &margin);
  mode_field = mode;
  margin_field = margin;
  std::copy(clr, clr + 3, colour_field);
  igl_done(op);
}

void TXTMSK(const int& mode, const float& margin, const int32_t* clr) {
  IglCmn& g = iglcmn();
  set_mask(929, mode, margin, clr, g.text_mask_mode, g.text_mask_margin, g.text_mask_colour);
}

void TXQUAL(const int& quality) {
  PSCAP(130, 1, &quality, 0, nullptr);
  IglCmn& g = iglcmn();
  if (quality < 1 || quality > 4) {
    igl_fail(1, 130, 1);
  } else {
    g.text_quality[0] = g.text_quality[quality];
    g.text_dirty = 1;
  }
  igl_done(130);
}

void MARGIN(const float& margin) {
  one_real(129, margin);
  IglCmn& g = iglcmn();
  g.margin_point[0] = g.cur_x, g.margin_point[1] = g.cur_y;
  g.margin_start = 1.0f;
  if (!g.text_world) {
    g.margin = margin * g.gdu_per_unit;
  } else {
    // The length of one GDU along the text angle, in world units.
    float x1 = 0, y1 = 0, x0 = 0, y0 = 0;
    igl_world_point(std::cos(g.text_angle), std::sin(g.text_angle), x1, y1);
    igl_world_point(0.0f, 0.0f, x0, y0);
    const float unit = std::hypot(x1 - x0, y1 - y0);
    g.margin = unit > 0 ? margin / unit : 0.0f;
  }
  igl_done(129);
}

void TXESC(const char* character, int length) {
  int code = -1;
  if (length > 0) CHRTIA(1, character, length, &code);
  PSCAP(145, 1, &code, 0, nullptr);
  if (code < 0 || code > 127)
    igl_fail(1, 145, 1);
  else
    ATXESC(code);
  igl_done(145);
}

void ATXESC(const int& code) {
  PSCAP(562, 1, &code, 0, nullptr);
  if (code < 0 || code > 127)
    igl_fail(1, 562, 1);
  else
    iglcmn().text_escape = code;
  igl_done(562);
}

void TXWORL() {
  PSCAP(142, 0, nullptr, 0, nullptr);
  if (iglcmn().trans_stale) NEWTRN();
  iglcmn().text_world = 1;
  igl_done(142);
}

void TXSCRN() {
  PSCAP(143, 0, nullptr, 0, nullptr);
  if (iglcmn().trans_stale) NEWTRN();
  iglcmn().text_world = 0;
  igl_done(143);
}

void DEVFNT(const int& font, const int& device_font) {
  const int32_t rec[2] = {font, device_font};
  PSCAP(39, 2, rec, 0, nullptr);
  IglCmn& g = iglcmn();
  // A replayed file can carry any font number: only 0..40 have a slot.
  if (font < 0 || font > 40)
    igl_fail(1, 39, 1);
  else if (device_font < 0 || device_font > g.dev_font_max)
    igl_fail(1, 39, 2);
  else
    g.device_fonts[font] = device_font;
  igl_done(39);
}

int text_quality_in_force() {
  const IglCmn& g = iglcmn();
  return g.text_quality[0] != 0 ? g.text_quality[0] : g.text_quality[3];
}

void txenvt() {
  IglCmn& g = iglcmn();
  int mode = 1;
  const int quality = text_quality_in_force();
  // A kernel whose text size was never set writes the device's own default
  // character, as hardware size 1.
  if (g.text_size[0] == 0 && g.text_size[1] == 0) {
    const float factor = g.hw_char_sizes >= 1 ? g.hw_char_ratio[0] : 1.0f;
    g.text_size[0] = g.hw_char_default[0] * factor, g.text_size[1] = g.hw_char_default[1] * factor;
  }
  if (quality == 4) {
    mode = 3;
    if (is_stroke(g.text_font) && !store_font(g.text_font)) {
      warn_font();
      g.text_font = 0;
    }
  } else if (quality == 2 || quality == 3) {
    send_size(quality, mode);
    send_turn(0, quality, mode);
    send_turn(1, quality, mode);
    send_font(quality, mode);
    if (mode < 2 && std::fabs(g.char_gap * g.text_size[0] - g.hw_char[1]) > g.epsilon) {
      if (g.txenv_state[0]) {
        float size[3] = {g.text_size[0], g.text_size[1], g.char_gap * g.text_size[0]};
        ddout(5, 3, nullptr, size);
      } else {
        mode = 2;
      }
    }
    if (quality == 2)
      g.text_spacing = 1;
    else if (g.text_spacing > 1 && mode != 1)
      mode = 3;
  }
  int32_t colour[3] = {g.text_colour[0], g.text_colour[1], g.text_colour[2]};
  refused_send(7, 3, colour, nullptr);
  font_set_direction(g.text_direction[0]);
  g.text_dirty = 0;
  g.txenv_mode = mode;
}
