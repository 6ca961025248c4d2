// Measuring text: the advance of a run of character codes, the extent of a
// string from the current point and the box it covers once placed; the
// justification settings of typesetting; and the reading of a number
// written as character codes.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "fonts/font_interface.h"
#include "graphics/stroke_fonts.h"
#include "graphics/igl.h"
#include "graphics/stroke_store.h"
#include "graphics/text.h"
#include "graphics/text_internal.h"
#include "plot/metafile/metafile.h"

int checked_stroke_font(int font, int routine) {
  const int32_t* s = chrcmn().chrsto;
  const int top = s[1];
  if (top < 3 || top > CHR_LAST || s[top] != CHR_END) {
    igl_fail(1, routine, 30);
    return 0;
  }
  if (font < 0 || font > s[0] || 3 + font >= top) {
    igl_fail(1, routine, 21);
    return 0;
  }
  const int r = s[3 + font];
  if (r <= 0 || r + 8 > CHR_LAST) {
    igl_fail(1, routine, 22);
    return 0;
  }
  if (s[r + 1] != font) {
    igl_fail(1, routine, 23);
    return 0;
  }
  return r;
}

StrokeReader::StrokeReader(int index) : at_(index + 1), end_(0) {
  const int32_t* s = chrcmn().chrsto;
  if (index > 0 && index <= CHR_LAST) end_ = std::clamp(s[index], 0, CHR_LAST);
}

bool StrokeReader::starts_with_command() const {
  if (at_ >= end_) return false;
  const int32_t w = chrcmn().chrsto[at_];
  return w < 0 && w != CHR_END;
}

StrokeReader::Kind StrokeReader::next() {
  const int32_t* s = chrcmn().chrsto;
  if (pending_ >= 0) {
    x_ = pending_ / 16, y_ = pending_ % 16 - 3;
    pending_ = -1;
    return Point;
  }
  if (at_ >= end_) return End;
  const int32_t w = s[at_++];
  if (w == CHR_END) return End;
  if (w < 0) {
    const int64_t c = -static_cast<int64_t>(w);
    type_ = static_cast<int>(c / 100), command_ = static_cast<int>(c % 100);
    return Command;
  }
  switch (type_) {
    case 2: x_ = w / 256 - 50, y_ = w % 256 - 50; break;
    case 3:
      if (at_ >= end_ || s[at_] < 0) return BrokenPair;
      x_ = w - 10000, y_ = s[at_++] - 10000;
      break;
    case 4: x_ = w / 4096 - 256, y_ = w % 4096 - 256; break;
    default: {
      const int h = w / 256, l = w - 256 * h;
      x_ = h / 16, y_ = h % 16 - 3;
      if (l < 128) pending_ = l;
    }
  }
  return Point;
}

int text_to_codes(int n, const char* text, int length, int* codes, int room) {
  int count = 0;
  font_text_codes(n, text, length, codes, room, count);
  return std::clamp(count, 0, room);
}

namespace {
constexpr int kMetafileDriver = 107;

// The advances (in text widths) of a stroke font's characters as the
// metafile device sets them in its own characters, where it does: text at
// quality 2 or 3 in a stroke font with a device font goes out as device
// text, whose characters the kernel's stroke widths would not space.
// `spaced`: the device sets the character gap after each character, as a
// fraction of the height.
bool device_widths(int n, const int* codes, std::vector<float>& widths, int& spaced) {
  const IglCmn& g = iglcmn();
  const int quality = text_quality_in_force();
  if (g.driver != kMetafileDriver || (quality != 2 && quality != 3) || g.text_font < 0 || g.text_font > 40)
    return false;
  const int device_font = g.device_fonts[g.text_font];
  if (device_font < 0 || device_font > g.dev_font_max) return false;
  widths.assign(static_cast<size_t>(n), 0.0f);
  int status = 1;
  UPDTXW(device_font, n, codes, g.text_colour, widths.data(), spaced, status);
  return status == 0;
}

// Advance of a run of codes; `between` puts gaps only between characters.
void measure(int routine, bool between, const int& n, const int* codes, const float& limit, int& count,
             float& length) {
  IglCmn& g = iglcmn();
  count = 0, length = 0;
  const float w = g.text_size[0], h = g.text_size[1];
  const float gap = w * g.char_gap;
  if (n <= 0) return;
  int stroke = 0;
  font_is_stroke(g.text_font, stroke);
  // A stroke font the device sets in a font of its own is measured by the
  // advances it prints, in every spacing mode, and by the character gap
  // only where the device sets it too: it sets the string so, and
  // justification and the pen's move follow its ink.
  std::vector<float> device;
  int spaced = 0;
  if (stroke && device_widths(n, codes, device, spaced)) {
    const float device_gap = spaced ? h * g.char_gap : 0.0f;
    for (int i = 0; i < n; ++i) {
      const float advance = device[static_cast<size_t>(i)] * w + (between && i == 0 ? 0.0f : device_gap);
      if (limit > 0 && length + advance > limit) break;
      length += advance;
      ++count;
    }
    return;
  }
  if (g.text_spacing == 1) {
    count = n;
    if (limit > 0) {
      const double fit = std::trunc((double(limit) + gap) / (double(w) + gap));
      count = fit >= 0 && fit < n ? static_cast<int>(fit) : fit >= n ? n : 0;
    }
    length = (w + gap) * static_cast<float>(count) - (between && count > 0 ? gap : 0.0f);
    return;
  }
  if (!stroke) {
    int status = 0;
    font_select(g.text_font, status);
    const float inch = g.dev_height_cm / 254.0f;
    float out = 0;
    font_text_box(codes, n, g.text_spacing, h * inch, w * inch, g.text_slant, g.text_angle, g.char_gap, out, status);
    length = inch > 0 ? out / inch : 0.0f;
    return;
  }
  const int r = checked_stroke_font(g.text_font, routine);
  if (!r) return;
  const int32_t* s = chrcmn().chrsto;
  const float cell = static_cast<float>(static_cast<int64_t>(s[r + 4]) - s[r + 3]);
  for (int i = 0; i < n; ++i) {
    const int saved = IERRNM(1);
    int index = 0;
    TXTPAG(codes[i], g.text_font, index);
    float width = w;
    if (index > 0) {
      g.error_word = saved;
      StrokeReader rd(index);
      if (!rd.starts_with_command()) {
        igl_fail(0, routine, 31);
      } else if (rd.next() == StrokeReader::Command && rd.command() == 8) {
        int xs[2] = {}, got = 0;
        while (got < 2) {
          const StrokeReader::Kind k = rd.next();
          if (k == StrokeReader::BrokenPair) igl_fail(0, routine, 32);
          if (k != StrokeReader::Point) break;
          xs[got++] = rd.x();
        }
        if (got == 2 && cell != 0)
          width = static_cast<float>(static_cast<int64_t>(xs[1]) - xs[0]) * w / cell;
      }
    }
    const float advance = width + (between && i == 0 ? 0.0f : gap);
    if (limit > 0 && length + advance > limit) break;
    length += advance;
    ++count;
  }
}

// The text's codes, cut to the kernel's 320 with warning `routine`-21.
int codes_of(int routine, const int& n, const char* text, int length, int* codes) {
  if (n > IGL_TEXT_CODES) igl_fail(0, routine, 21);
  return text_to_codes(std::min(n, IGL_TEXT_CODES), text, length, codes, IGL_TEXT_CODES);
}

void justify(int op, int value) {
  PSCAP(op, 0, nullptr, 0, nullptr);
  iglcmn().text_justify = value;
  iglcmn().text_dirty = 1;
  igl_done(op);
}
}  // namespace

void linsiz(const int& n, const int* codes, const float& limit, int& count, float& length) {
  measure(17, false, n, codes, limit, count, length);
}

void linsiz2(const int& n, const int* codes, const float& limit, int& count, float& length) {
  measure(948, true, n, codes, limit, count, length);
}

void TXTENT2(const int& n, const char* text, int text_length, const int& mode, float& x1, float& y1, float& x2,
             float& y2) {
  IglCmn& g = iglcmn();
  if (n < 0) return igl_fail(1, 628, 1);
  int codes[IGL_TEXT_CODES];
  const int k = codes_of(628, n, text, text_length, codes);
  int count = 0;
  float length = 0;
  const float none = 0;
  if (mode == 0)
    linsiz(k, codes, none, count, length);
  else
    linsiz2(k, codes, none, count, length);
  igl_world_point(g.cur_x, g.cur_y, x1, y1);
  igl_world_point(g.cur_x + length, g.cur_y + g.text_size[1], x2, y2);
}

void txtent(const int& n, const char* text, int text_length, float& x1, float& y1, float& x2, float& y2) {
  TXTENT2(n, text, text_length, 0, x1, y1, x2, y2);
}

void TXBOX(const int& n, const char* text, int text_length, float* box, float* xs, float* ys) {
  const IglCmn& g = iglcmn();
  float xc = 0, yc = 0;
  WHERE(xc, yc);
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  txtent(n, text, text_length, x1, y1, x2, y2);
  const int c = g.text_icursor;
  const float dx = (c == 2 || c == 5 || c == 8) ? (x2 - x1) / 2 : (c == 3 || c == 6 || c == 9) ? x2 - x1 : 0.0f;
  const float dy = (c == 4 || c == 5 || c == 6) ? (y2 - y1) / 2 : (c == 7 || c == 8 || c == 9) ? y2 - y1 : 0.0f;
  x1 -= dx, x2 -= dx, y1 -= dy, y2 -= dy;
  const float cx[4] = {x1, x2, x2, x1}, cy[4] = {y1, y1, y2, y2};
  const float ca = std::cos(g.text_angle), sa = std::sin(g.text_angle);
  for (int k = 0; k < 4; ++k) {
    const float u = cx[k] - xc, v = cy[k] - yc;
    xs[k] = xc + u * ca - v * sa;
    ys[k] = yc + u * sa + v * ca;
  }
  box[0] = *std::min_element(xs, xs + 4);
  box[1] = *std::min_element(ys, ys + 4);
  box[2] = *std::max_element(xs, xs + 4);
  box[3] = *std::max_element(ys, ys + 4);
}

void txleft() { justify(125, 1); }
void txrite() { justify(126, 2); }
void txcent() { justify(127, 3); }
void txboth() { justify(128, 4); }

void CVA2R(const int& n, const int* codes, float& value, int& next) {
  constexpr int kRoutine = 554;
  const IglCmn& g = iglcmn();
  if (n < 1 || n > 25) return igl_fail(1, kRoutine, 1);
  enum Stage { Start, Signed, Whole, Fraction, Letter, ExpSigned, Exponent };
  Stage stage = Start;
  double mantissa = 0, place = 0.1;
  int sign = 1, exp_sign = 1, exponent = 0;
  bool digits = false, mantissa_digits = false;
  int i = 0;
  for (; i < n; ++i) {
    const int c = codes[i];
    if (c == ' ') continue;
    const bool digit = c >= '0' && c <= '9';
    const int d = c - '0';
    if ((c == '+' || c == '-') && (stage == Start || stage == Letter)) {
      (stage == Start ? sign : exp_sign) = c == '-' ? -1 : 1;
      stage = stage == Start ? Signed : ExpSigned;
    } else if (digit && stage <= Whole) {
      mantissa = mantissa * 10 + d;
      stage = Whole;
      digits = mantissa_digits = true;
    } else if (c == '.' && stage <= Whole) {
      stage = Fraction;
    } else if (digit && stage == Fraction) {
      mantissa += d * place;
      place /= 10;
      digits = mantissa_digits = true;
    } else if ((c == 'E' || c == 'D') && stage <= Fraction) {
      if (!mantissa_digits) mantissa = 1;
      stage = Letter;
    } else if (digit && stage >= Letter) {
      if ((g.real_exp_range - d) / 10 < exponent) return igl_fail(1, kRoutine, 22);
      exponent = exponent * 10 + d;
      stage = Exponent;
      digits = true;
    } else {
      igl_fail(0, kRoutine, 21);
      break;
    }
  }
  next = i + 1;
  if (!digits) {
    value = 0;
    igl_fail(0, kRoutine, 23);
    return;
  }
  // Reals of this platform stop near 3.4E38: larger values are held at the
  // largest float.
  const double v = sign * mantissa * std::pow(10.0, exp_sign * exponent);
  value = static_cast<float>(std::clamp(v, -double(FLT_MAX), double(FLT_MAX)));
}
