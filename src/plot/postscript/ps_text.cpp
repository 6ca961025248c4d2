// PostScript text and fonts: font selection with resident, downloaded
// (Type 3), outline and bitmap modes, text lines with their matrix and
// advance array, device-3 re-encoding, and the glyph callbacks of the font
// engine.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fonts/font_interface.h"
#include "mapslots/records.h"
#include "plot/shared/device_file.h"
#include "plot/shared/options.h"
#include "plot/postscript/ps_driver.h"
#include "plot/postscript/ps_streams.h"
#include "vkbase/base_queries.h"
#include "vkbase/text.h"

namespace {

constexpr int kTextLine = 254;  // longest text line written

// ISOLatin1Encoding for codes 144 to 255.
const char* const kLatin1[112] = {
    "dotlessi", "grave", "acute", "circumflex", "tilde", "macron", "breve", "dotaccent", "dieresis", ".notdef",
    "ring", "cedilla", ".notdef", "hungarumlaut", "ogonek", "caron", "space", "exclamdown", "cent", "sterling",
    "currency", "yen", "brokenbar", "section", "dieresis", "copyright", "ordfeminine", "guillemotleft",
    "logicalnot", "hyphen", "registered", "macron", "degree", "plusminus", "twosuperior", "threesuperior",
    "acute", "mu", "paragraph", "periodcentered", "cedilla", "onesuperior", "ordmasculine", "guillemotright",
    "onequarter", "onehalf", "threequarters", "questiondown", "Agrave", "Aacute", "Acircumflex", "Atilde",
    "Adieresis", "Aring", "AE", "Ccedilla", "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute",
    "Icircumflex", "Idieresis", "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis",
    "multiply", "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls",
    "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla", "egrave", "eacute",
    "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis", "eth", "ntilde", "ograve",
    "oacute", "ocircumflex", "otilde", "odieresis", "divide", "oslash", "ugrave", "uacute", "ucircumflex",
    "udieresis", "yacute", "thorn", "ydieresis"};

struct TextState {
  std::vector<int> written;  // fonts downloaded or re-encoded in this document
  bool type3 = false;
  float offset_x = 0, offset_y = 0;
  float glyph_box[4] = {};
  std::string font_name;  // of the last "z" line
  float font_size = 0;
};
TextState g_text;

void out(const std::string& line) { ps_put_line(0, line); }

std::string real(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v + 0.0);  // no "-0"
  if (std::strcmp(b, "-0") == 0) return "0";
  return b;
}

bool written(int font) { return std::find(g_text.written.begin(), g_text.written.end(), font) != g_text.written.end(); }

void reencode(const std::string& name) {
  out("%%BeginEncoding: _" + name + " " + name);
  std::string line = "[144";
  size_t i = 0;
  auto names = [&](size_t count) {
    for (size_t k = 0; k < count && i < 112; ++k) line += std::string("/") + kLatin1[i++];
    out(line);
    line.clear();
  };
  names(5);
  for (int l = 0; l < 25; ++l) names(l < 5 ? 5 : 4);
  line += std::string("/") + kLatin1[i++];
  line += std::string("/") + kLatin1[i++] + "]";
  out(line);
  out("/_" + name + " /" + name + " 0 Z");
  out("%%EndEncoding");
}

// The step size and the engine's resolution switched for glyph work.
struct GlyphScale {
  float saved;
  GlyphScale() : saved(pstcmn().step) {
    int st = 0;
    font_set_resolution(100, 100, st);
    pstcmn().step = 300;
  }
  ~GlyphScale() {
    pstcmn().step = saved;
    int st = 0;
    const int r = static_cast<int>(saved);
    font_set_resolution(r, r, st);
  }
  GlyphScale(const GlyphScale&) = delete;
  GlyphScale& operator=(const GlyphScale&) = delete;
};

void download(int font, const std::string& name) {
  constexpr int kSize = 4166;  // 1000 points at 300 steps an inch
  std::vector<std::array<float, 4>> boxes(256);
  int st = 0;
  {
    GlyphScale scale;
    for (int c = 32; c <= 255; ++c) {
      g_text.glyph_box[0] = g_text.glyph_box[1] = 999999;
      g_text.glyph_box[2] = g_text.glyph_box[3] = -999999;
      font_draw_ps(&c, 1, 2, kSize, kSize, 0.0f, 0.0f, 0.0f, 0, 0, 0, st, ps_glyph_output());
      std::copy(g_text.glyph_box, g_text.glyph_box + 4, boxes[static_cast<size_t>(c)].begin());
    }
  }
  auto empty = [](const std::array<float, 4>& b) { return b[0] == 999999 && b[2] == -999999; };
  float urx = 0, ury = 0;
  for (int c = 32; c <= 255; ++c) {
    const auto& b = boxes[static_cast<size_t>(c)];
    if (empty(b)) continue;
    urx = std::max(urx, b[2] - b[0]);
    ury = std::max(ury, b[3] - b[1]);
  }
  g_text.type3 = true;
  const std::string dict = "fontdic" + std::to_string(g_text.written.size());
  out("/" + dict + " 10 dict def");
  out(dict + " begin");
  for (const std::string& l :
       {std::string("  /FontType 3 def"), std::string("/FontMatrix [.001 0 0 .001 0 0] def"),
        "  /FontBBox [0 0 " + real(urx) + " " + real(ury) + "] def", std::string("  /Encoding 256 array def"),
        std::string("  0 1 31 { Encoding exch /.notdef put } for"), std::string("  /str 5 string def"),
        std::string("  32 1 255 { dup str cvs cvn Encoding 3 1 roll put } for"),
        std::string("  /CharProcs 225 dict def"), std::string("  CharProcs begin"), std::string("    /.notdef {} def")})
    out(l);
  {
    GlyphScale scale;
    for (int c = 32; c <= 255; ++c) {
      out("    /" + std::to_string(c) + " {");
      int advance = 0;
      font_text_width(c, 0, 2, kSize, kSize, 0.0f, 0.0f, advance, st);
      const double w = advance * 1000.0 / 300.0 * 72.0 / 1000.0;
      const auto& b = boxes[static_cast<size_t>(c)];
      if (empty(b)) {
        out(real(w) + " 0 0 0 0 0 setcachedevice");
      } else {
        const float shift = b[0] > 0 ? b[0] : 0.0f;
        out(real(w) + " 0 " + real(b[0] - shift) + " " + real(b[1]) + " " + real(b[2] - shift) + " " + real(b[3]) +
            " setcachedevice");
        g_text.offset_x = -shift;
        font_draw_ps(&c, 1, 2, kSize, kSize, 0.0f, 0.0f, 0.0f, 0, 0, 1, st, ps_glyph_output());
        g_text.offset_x = 0;
      }
      out("    } def");
    }
  }
  for (const char* l : {"  end", "  /BuildChar", "    {", "      exch begin", "      Encoding exch get",
                        "      CharProcs exch get", "      end", "      exec", "    } def", "end"})
    out(l);
  out("/" + name + " " + dict + " definefont pop");
  (void)font;
}

// The advance array of a string, or false when the engine fails.
bool advance_array(const int* codes, int n, const int& spacing, int height, int width, float slant, float gap) {
  PstCommon& p = pstcmn();
  std::string line = "save /krnary [";
  std::vector<std::string> lines;
  for (int i = 0; i + 1 < n; ++i) {
    int advance = 0, st = 0;
    font_text_width(codes[i], codes[i + 1], spacing, height, width, slant, gap, advance, st);
    if (st != 0) return false;
    double pts = advance * 1000.0 / p.stepsize * 72.0 / 1000.0;
    if (width != 0) pts *= static_cast<double>(height) / width;
    line += " " + real(pts);
    if (line.size() > 70) {
      lines.push_back(line);
      line.clear();
    }
  }
  line += " ] def";
  lines.push_back(line);
  for (const std::string& l : lines) out(l);
  return true;
}

// One text line, never cut: a string too long for a line continues on the
// next after a backslash, never inside an escape.
void text_line(const std::string& head, const std::string& escaped, const std::string& tail) {
  std::string line = head + "(";
  size_t i = 0;
  while (i < escaped.size()) {
    const size_t piece = escaped[i] == '\\' ? 4 : 1;
    if (line.size() + piece + 1 > static_cast<size_t>(kTextLine)) {
      ps_put_whole_line(0, line + "\\");
      line.clear();
    }
    line += escaped.substr(i, piece);
    i += piece;
  }
  line += ")";
  if (line.size() + tail.size() > static_cast<size_t>(kTextLine)) {
    ps_put_whole_line(0, line);
    line.clear();
  }
  ps_put_whole_line(0, line + tail);
}

// The size of Times-Roman whose capitals are one unit high (cap height 662
// of 1000).
constexpr double kTimesCapScale = 1000.0 / 662.0;

double px(double x) { return x / pstcmn().step * 72.0 + pstcmn().mx; }
double py(double y) { return y / pstcmn().step * 72.0 + pstcmn().my; }

}  // namespace

void ps_text_reset() { g_text = TextState{}; }
void ps_text_forget_font() {
  g_text.font_name.clear();
  g_text.font_size = 0;
}

std::string ps_octal_escape(const char* text, int n) { return ps_escape(std::string(text, static_cast<size_t>(std::max(n, 0)))); }

void PSTPSN(const int& font, std::string& name, int& status) {
  status = 0;
  if (font == 0) {
    name = "Times-Roman";
    return;
  }
  char buf[128];
  font_psname_of(font, buf, sizeof buf, status);
  name = f772c(buf, sizeof buf);
  std::replace(name.begin(), name.end(), ' ', '-');
}

void PSTRES(const std::string& name, int& status) {
  PstCommon& p = pstcmn();
  status = name == "Times-Roman" ? 0 : 1;
  if (status == 0 || !p.model_open) return;
  char line[256];
  int position = 0, st = 0;
  for (;;) {
    DEVSEC("*FONT", 5, position, line, sizeof line, st);
    if (st != 0) return;
    if (f772c(line, sizeof line) == name) {
      status = 0;
      return;
    }
  }
}

void PSTDLD(const int& font, int& status) { status = written(font) ? 0 : 1; }

void PSTFNT(const int& font, int& answer) {
  PstCommon& p = pstcmn();
  pst_end_path();
  std::string name;
  int status = 0;
  PSTPSN(font, name, status);
  if (status != 0) {
    answer = -1;
    return;
  }
  p.font = font;
  answer = 0;
  if (!p.device2 && !name.empty()) {
    if (!written(font)) {
      reencode(name);
      g_text.written.push_back(font);
    }
    p.font_mode = 3;
    return;
  }
  int resident = 1;
  PSTRES(name, resident);
  int mode = opt_font_kind(font);
  if (mode < 0) mode = resident == 0 ? 3 : 0;
  if (!p.device2 && (mode == 1 || mode == 2)) mode = 3;
  if (font == 0) mode = -1;
  p.font_mode = mode;
  if (mode == 2 && !written(font)) {
    font_select(font, status);
    if (status != 0) {
      p.font_mode = 3;
      return;
    }
    download(font, name);
    g_text.written.push_back(font);
  }
}

// Times-Roman's advance and ink box (left, bottom, right, top) of each
// character from blank to tilde, in thousandths of the point size.
struct TimesGlyph {
  short advance, left, bottom, right, top;
};
constexpr TimesGlyph kTimesGlyphs[95] = {
    {250, 125, 0, 125, 0}, {333, 130, -9, 238, 676}, {408, 77, 431, 331, 676}, {500, 5, 0, 496, 662},
    {500, 44, -87, 457, 727}, {833, 61, -13, 772, 676}, {778, 42, -13, 750, 676}, {333, 79, 433, 218, 676},
    {333, 48, -177, 304, 676}, {333, 29, -177, 285, 676}, {500, 69, 265, 432, 676}, {564, 30, 0, 534, 506},
    {250, 56, -141, 195, 102}, {333, 39, 194, 285, 257}, {250, 70, -11, 181, 100}, {278, -9, -14, 287, 676},
    {500, 24, -14, 476, 676}, {500, 111, 0, 394, 676}, {500, 30, 0, 475, 676}, {500, 43, -14, 431, 676},
    {500, 12, 0, 472, 676}, {500, 32, -14, 438, 688}, {500, 34, -14, 468, 684}, {500, 20, -8, 449, 662},
    {500, 56, -14, 445, 676}, {500, 30, -22, 459, 676}, {278, 81, -11, 192, 459}, {278, 80, -141, 219, 459},
    {564, 76, 50, 488, 596}, {564, 30, 120, 534, 386}, {564, 76, 50, 488, 596}, {444, 68, -8, 414, 676},
    {921, 116, -14, 809, 676}, {722, 15, 0, 706, 674}, {667, 17, 0, 593, 662}, {667, 28, -14, 633, 676},
    {722, 16, 0, 685, 662}, {611, 12, 0, 597, 662}, {556, 12, 0, 546, 662}, {722, 32, -14, 709, 676},
    {722, 19, 0, 702, 662}, {333, 18, 0, 315, 662}, {389, 10, -14, 370, 662}, {722, 34, 0, 723, 662},
    {611, 12, 0, 598, 662}, {889, 12, 0, 863, 662}, {722, 12, -11, 707, 662}, {722, 34, -14, 688, 676},
    {556, 16, 0, 542, 662}, {722, 34, -178, 701, 676}, {667, 17, 0, 659, 662}, {556, 42, -14, 491, 676},
    {611, 17, 0, 593, 662}, {722, 14, -14, 705, 662}, {722, 16, -11, 697, 662}, {944, 5, -11, 932, 662},
    {722, 10, 0, 704, 662}, {722, 22, 0, 703, 662}, {611, 9, 0, 597, 662}, {333, 88, -156, 299, 662},
    {278, -9, -14, 287, 676}, {333, 34, -156, 245, 662}, {469, 25, 295, 444, 657}, {500, 2, -132, 499, -82},
    {333, 115, 433, 254, 676}, {444, 37, -10, 442, 460}, {500, 3, -10, 468, 683}, {444, 25, -10, 412, 460},
    {500, 27, -10, 491, 683}, {444, 25, -10, 424, 460}, {333, 20, 0, 383, 683}, {500, 28, -218, 470, 460},
    {500, 9, 0, 487, 683}, {278, 16, 0, 253, 683}, {278, -70, -218, 194, 683}, {500, 7, 0, 505, 683},
    {278, 19, 0, 257, 683}, {778, 16, 0, 775, 460}, {500, 16, 0, 485, 460}, {500, 29, -10, 470, 460},
    {500, 5, -217, 470, 460}, {500, 24, -217, 488, 460}, {333, 5, 0, 335, 460}, {389, 51, -10, 348, 460},
    {278, 13, -10, 279, 579}, {500, 9, -10, 479, 450}, {500, 19, -14, 477, 450}, {722, 21, -14, 694, 450},
    {500, 17, 0, 479, 450}, {500, 14, -218, 475, 450}, {444, 27, 0, 418, 450}, {480, 100, -181, 350, 680},
    {200, 67, -249, 133, 749}, {480, 130, -181, 380, 680}, {541, 42, 198, 501, 331}
};

// The ink of a Times-Roman string from its origin, in thousandths of the
// point size: false when a character lies outside the table.
bool times_ink(const char* text, int count, double& left, double& right, double& bottom, double& top) {
  double pen = 0;
  left = bottom = 1e9, right = top = -1e9;
  for (int i = 0; i < count; ++i) {
    const int c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c > 126) return false;
    const TimesGlyph& g = kTimesGlyphs[c - 32];
    if (g.right > g.left || g.top > g.bottom) {
      left = std::min(left, pen + g.left), right = std::max(right, pen + g.right);
      bottom = std::min<double>(bottom, g.bottom), top = std::max<double>(top, g.top);
    }
    pen += g.advance;
  }
  if (left > right) left = right = bottom = top = 0;  // blanks only
  return true;
}

namespace {
// The PostScript font the text of font 0 is shown in: the pen's text font
// of the colour (device 2), else Times-Roman.
std::string font0_name(const std::int32_t* colour) {
  if (!pstcmn().device2) return "Times-Roman";
  float c = 0, m = 0, yy = 0, k = 0, tint = 0, width_pen = 0;
  std::string spot, pen_text;
  int sign = 0, cs = 0;
  PSTCLR(colour, c, m, yy, k, tint, spot, sign, width_pen, pen_text, cs);
  return pen_text.find_first_not_of(' ') == std::string::npos ? "Times-Roman" : pen_text;
}
}  // namespace

void PSTTXW(const int& font, const int& n, const int* codes, const std::int32_t* colour, float* widths, int& spaced,
            int& status) {
  status = 1;
  spaced = 0;
  if (font != 0 || font0_name(colour) != "Times-Roman") return;
  for (int i = 0; i < n; ++i)
    if (codes[i] < 32 || codes[i] > 126) return;
  // Shown at the size whose capitals stand as high as the text, widened by
  // the width-to-height ratio: an advance a of 1000 is a / 662 widths.
  for (int i = 0; i < n; ++i) widths[i] = static_cast<float>(kTimesGlyphs[codes[i] - 32].advance * kTimesCapScale / 1000.0);
  status = 0;
}

void PSTTXT(const char* text, int length, const int& n, const int& spacing, const float& height,
            const float& width, const float& angle, const float& slant, const float& gap,
            const std::int32_t* colour, const int& x, const int& y) {
  PstCommon& p = pstcmn();
  PSTSFC(colour);
  if (p.fills_suppressed) return;
  pst_end_path();
  PSTCLA();
  const int count = std::max(0, std::min(n, length));
  std::vector<int> codes(static_cast<size_t>(count) + 1);
  int ncodes = 0, st = 0;
  font_text_codes(count, text, length, codes.data(), static_cast<int>(codes.size()), ncodes);
  if (p.font != 0) font_select(p.font, st);
  const int h = static_cast<int>(height), w = static_cast<int>(width);
  // The mask is made from the engine's glyphs, so only for a font the
  // engine holds: the pen's font has none, and the engine's last selection
  // is another font's. Its position is in the engine's caller units, the
  // inch of a resolution of one dot a step; boxes and bitmaps come back in
  // steps.
  if (p.font != 0 && st == 0)
    font_draw_raster(codes.data(), ncodes, spacing, h, w, angle, slant, gap, x / p.step, y / p.step,
                     ps_glyph_output());
  PSTSFC(colour);
  if (p.font_mode == 0) {
    GlyphScale scale;
    pstcmn().step = scale.saved;  // positions stay in the driver's steps
    font_draw_ps(codes.data(), ncodes, spacing, h, w, angle, slant, gap, x, y, 1, st, ps_glyph_output());
    return;
  }
  if (p.font_mode == 1) {
    font_draw_bitmaps(codes.data(), ncodes, spacing, h, w, angle, slant, gap, colour, x, y, st, ps_glyph_output());
    return;
  }
  std::string name;
  if (p.font_mode == -1) {
    name = font0_name(colour);
    // Text before any font selection: the illustration form's re-encoded
    // font must still be written before its first use.
    if (!p.device2 && name == "Times-Roman" && !written(0)) {
      reencode(name);
      g_text.written.push_back(0);
    }
  } else {
    PSTPSN(p.font, name, st);
  }
  if (name != g_text.font_name || height != g_text.font_size) {
    // The stroke font's capitals are as high as the size, Times' 0.662 of
    // its point size: font 0 as Times is scaled up to the same ink.
    const double points = height / p.step * 72.0 * (p.font == 0 && name == "Times-Roman" ? kTimesCapScale : 1.0);
    out(std::string(p.device2 ? "/" : "/_") + name + " " + real(points) + " 0 0 0 z");
    g_text.font_name = name;
    g_text.font_size = height;
  }
  const bool array = p.device2 && (p.font_mode == 2 || p.font_mode == 3) && count > 1 &&
                     advance_array(codes.data(), ncodes, spacing, h, w, slant, gap);
  const double xp = px(x), yp = py(y), r = height != 0.0f ? width / height : 1.0f;
  const double m[6] = {r * std::cos(angle), r * std::sin(angle), -std::sin(angle), std::cos(angle), xp, yp};
  // The string's ink, in points: Times-Roman's as its metrics give it
  // (shown at its own advances, widened by the width-to-height ratio);
  // another font's cell, a character width a character, from a descender's
  // depth below the baseline to the full height above it.
  {
    const double up = height / p.step * 72.0, ca = std::cos(angle), sa = std::sin(angle);
    double u0 = 0, u1 = static_cast<double>(ncodes) * width / p.step * 72.0, v0 = -0.35 * up, v1 = up;
    const bool times = name == "Times-Roman";
    if (times && !array && times_ink(text, count, u0, u1, v0, v1)) {
      const double size = up * (p.font == 0 ? kTimesCapScale : 1.0) / 1000.0;
      u0 *= size * r, u1 *= size * r, v0 *= size, v1 *= size;
    } else if (times && p.font == 0) {
      // Font 0 as Times is scaled to its capitals: its ascenders and
      // descenders reach further.
      v1 = 1.05 * up;
    }
    for (const double u : {u0, u1})
      for (const double v : {v0, v1}) PSTBOX(xp + u * ca - v * sa, yp + u * sa + v * ca);
  }
  std::string head = "[";
  for (double v : m) head += " " + real(v);
  head += " ] e " + std::to_string(count) + " ";
  text_line(head, ps_octal_escape(text, count), " t T");
  if (array) out("restore");
}

// The kernel's measure of a text it hands over: the text entries measure
// what they draw themselves, and the kernel's constant-pitch measure of
// its stroke font would only widen the box.
void PSTTXB(const int&, const int&, const int&, const int&) {}

void PSTGOL(const int& n, const std::int32_t* points, const int& m, const std::uint16_t* codes) {
  PstCommon& p = pstcmn();
  if (n <= 0 || m <= 0) return;
  const int moves = static_cast<int>(std::count(codes, codes + m, 0));
  const bool compound = moves > 1;
  if (!p.device2 && compound) out("*u");
  int at = 0;
  auto point = [&](int k) {
    const int i = std::min(at + k, n - 1);
    const double x = px(points[2 * i]) + g_text.offset_x, y = py(points[2 * i + 1]) + g_text.offset_y;
    PSTBOX(x, y);
    ps_line_real(x, 2);
    ps_line_real(y, 2);
  };
  for (int i = 0; i < m; ++i) {
    ps_line_reset();
    switch (codes[i]) {
      case 1:
        point(0);
        ps_line_text("l");
        at += 1;
        break;
      case 2:
        point(0);
        point(0);
        point(1);
        ps_line_text("c");
        at += 2;
        break;
      case 3:
        point(0);
        point(1);
        point(2);
        ps_line_text("c");
        at += 3;
        break;
      default:
        if (!p.device2 && i > 0) out("F");
        if (!p.device2 && i == m - 1) {
          at += 1;
          continue;
        }
        point(0);
        ps_line_text("m");
        at += 1;
        break;
    }
    ps_line_write();
  }
  // Device 3 fills the last contour too, so that one-contour glyphs show.
  if (p.device2)
    out(g_text.type3 ? "fill" : "F");
  else if (codes[m - 1] != 0)
    out("F");
  if (!p.device2 && compound) out("*U");
}

void PSTGBX(const int& n, const std::int32_t* points, const int&, const std::uint16_t*) {
  for (int i = 0; i < n; ++i) {
    const float x = static_cast<float>(px(points[2 * i])), y = static_cast<float>(py(points[2 * i + 1]));
    g_text.glyph_box[0] = std::min(g_text.glyph_box[0], x);
    g_text.glyph_box[1] = std::min(g_text.glyph_box[1], y);
    g_text.glyph_box[2] = std::max(g_text.glyph_box[2], x);
    g_text.glyph_box[3] = std::max(g_text.glyph_box[3], y);
  }
}

void PSTGBM(const std::uint16_t* bitmap, const int& words, const int& rows, const std::int32_t* colour,
            const int& x, const int& y) {
  PstCommon& p = pstcmn();
  // The illustration form carries no images: its prolog has no mask
  // procedure, and a mask written there would spoil the document.
  if (words <= 0 || rows <= 0 || !p.device2) return;
  PSTSFC(colour);
  // The engine's origin is the bitmap's top left corner; the mask is placed
  // by its lower left one.
  const int xp = static_cast<int>(px(x)), yp = static_cast<int>(py(y - rows));
  const int w = static_cast<int>(words * 16 / p.step * 72.0f), h = static_cast<int>(rows / p.step * 72.0f);
  std::vector<unsigned char> bytes(static_cast<size_t>(words) * 2 * static_cast<size_t>(rows));
  std::memcpy(bytes.data(), bitmap, bytes.size());
  ps_image_mask(xp, yp, w, h, words * 16, rows, bytes);
  PSTBOX(xp, yp);
  PSTBOX(xp + w, yp + h);
}

namespace {
GlyphOutput& writer_output() {
  static GlyphOutput out = [] {
    GlyphOutput o;
    o.outline_path = PSTGOL;
    o.box_path = PSTGBX;
    o.bitmap = PSTGBM;
    return o;
  }();
  return out;
}
}  // namespace

const GlyphOutput& ps_glyph_output() { return writer_output(); }

void ps_set_mask_painting(const GlyphOutput& painting) {
  GlyphOutput& o = writer_output();
  o.area = painting.area;
  o.fill_pattern = painting.fill_pattern;
  o.shade_colour = painting.shade_colour;
}
