// Text extents and placement: the current text symbol handed to the kernel,
// the box of a string or of a block of lines in current units, and the box
// moved to the reference point of a position code.
#include <algorithm>
#include <string>

#include "fonts/font_interface.h"
#include "graphics/igl.h"
#include "graphics/text.h"
#include "graphics/typeset.h"
#include "mapslots/units.h"
#include "mapslots/records.h"
#include "plot/shared/plot_file.h"
#include "symbols/pen.h"
#include "symbols/text_symbols.h"
#include "vkbase/bit_maps.h"
#include "mapcomp/transform.h"

void CTXIGL() {
  CtxCmn& t = ctxcmn();
  const int n = t.cursym;
  if (n < 1 || n > CTX_MAXSYM || t.index[n] < 1 || t.index[n] > t.count) return;
  const ctxslot& s = t.slot[t.index[n]];
  if (s.font < 0) {
    t.kernel_mode = -1;
    return;
  }
  TXANGL(s.angle);
  TXFONT(s.font);
  int stroke = 0;
  font_is_stroke(s.font, stroke);
  const float scale = SYMSCL(t.scale);
  float width = scale * s.size[0];
  const float height = scale * s.size[1];
  float gap1 = s.gap[0], gap2 = s.gap[1];
  const float no_gap = stroke != 0 ? -100.0f : 1.0f;
  if (gap1 == 0.0f) gap1 = no_gap;
  if (gap2 == 0.0f) gap2 = no_gap;
  if (stroke == 0 && width == 0.0f) width = height;
  TXGAP(gap1, gap2);
  TXSIZE(0, width, height);
  TXSLNT(s.slant);
  TXTCLR(s.colour);
  float pen = s.pen;
  if (pen <= 0.0f) PENGET(pen);
  PENSIZ(pen, pen);
  PENCAP(s.cap);
  PENLJN(s.join);
  TILPAN(0, 0);
  TXTMSK(s.mask, s.mask_margin / VALPGE(4), s.mask_colour);
  if (s.spacing == 0) TXCONS();
  else if (s.spacing == 1 || stroke != 0) TXPROP();
  else if (s.spacing == 2) TXKRN1();
  else TXKRN2();
  t.kernel_mode = s.kind;
  // The symbol's direction modes are the line followers' (1 along the line,
  // 2 and 3 turned, 4 upright beside it); the font's paths are 0 right, 1
  // left, 2 down, 3 up. Along the line reads to the right; the others stack
  // downwards.
  TXTDIR(s.direction >= 2 && s.direction <= 4 ? 2 : 0);
}

namespace {

// Measuring never reaches a plot file and leaves the kernel's point alone.
struct Measuring {
  float kx = 0, ky = 0;
  double px = 0, py = 0;
  Measuring() {
    PLTSUS(1);
    CWHERE(px, py);
    WHERE(kx, ky);
    MOVE(0.0f, 0.0f);
  }
  ~Measuring() {
    PLTSUS(0);
    MOVE(kx, ky);
  }
  Measuring(const Measuring&) = delete;
  Measuring& operator=(const Measuring&) = delete;
};

}  // namespace

void CTXBOX(const int& n, const char* text, int length, const int& mode, double* box, int& nlines,
            int32_t* breaks) {
  CTXIGL();
  nlines = 0;
  const Measuring m;
  std::fill(box, box + 4, 0.0);
  // At most the characters of the field, and no more than the break map holds.
  const int count = std::min({n, length, CTX_BREAK_CHARS});
  if (count <= 0) return;
  float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  if (WIDX(text, count, "\\", 1) > 0) {
    std::string line;
    float lo = 9.0e27f, hi = -9.0e27f, last_height = 0;
    const auto measure = [&] {
      MOVE(0.0f, 0.0f);
      float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      TXTENT2(static_cast<int>(line.size()), line.data(), static_cast<int>(line.size()), mode, x1, y1, x2, y2);
      lo = std::min(lo, x1);
      hi = std::max(hi, x2);
      last_height = y2 - y1;
      ++nlines;
    };
    const auto append = [&](char c) {
      if (line.size() < CTX_LINE_CHARS) line += c;
    };
    for (int i = 0; i < count; ++i) {
      if (text[i] != '\\') {
        append(text[i]);
      } else if (i + 1 < length && text[i + 1] == '\\') {
        append('\\');
        ++i;
      } else if (!line.empty()) {
        measure();
        SETMAP(i + 1, breaks, CTX_BREAK_WORDS);
        line.clear();
      }
    }
    if (!line.empty()) measure();
    if (nlines > 0) {
      xmin = lo, xmax = hi;
      ymax = static_cast<float>(nlines) * (VALOF(47) * last_height);
    }
  } else {
    if (ctxcmn().kernel_mode == 1) {
      const std::string wrapped = "!LIN-1;" + std::string(text, static_cast<size_t>(count)) + "!LIN;";
      MARGIN(-1.0f);
      TYPENT(static_cast<int>(wrapped.size()), wrapped.data(), static_cast<int>(wrapped.size()), xmin, ymin, xmax,
             ymax);
    } else {
      TXTENT2(count, text, length, mode, xmin, ymin, xmax, ymax);
    }
    nlines = 1;
  }
  box[2] = TRNDIS2(static_cast<double>(xmax) - xmin, m.px, m.py);
  box[3] = TRNDIS2(static_cast<double>(ymax) - ymin, m.px, m.py);
}

void CTXENT(const int& n, const char* text, int length, double* box) {
  int32_t breaks[CTX_BREAK_WORDS];
  INIMAP(breaks, CTX_BREAK_WORDS);
  int lines = 0;
  CTXBOX(n, text, length, 0, box, lines, breaks);
}

void CTXENTBLK(const int& n, const char* text, int length, double* box) {
  int32_t breaks[CTX_BREAK_WORDS];
  INIMAP(breaks, CTX_BREAK_WORDS);
  int lines = 0;
  CTXBOX(n, text, length, 1, box, lines, breaks);
}

void TXTLOC(const double& x, const double& y, double* box) {
  const double w = box[2] - box[0], h = box[3] - box[1];
  int code = ctxcmn().position;
  if (code == 0) code = static_cast<int>(VALOF(7));
  double dx = x, dy = y - h;
  switch (code) {
    case 1: dx = x, dy = y; break;
    case 2: dx = x - w / 2, dy = y; break;
    case 3: dx = x - w, dy = y; break;
    case 4: dx = x, dy = y - h / 2; break;
    case 5: dx = x - w / 2, dy = y - h / 2; break;
    case 6: dx = x - w, dy = y - h / 2; break;
    case 8: dx = x - w / 2, dy = y - h; break;
    case 9: dx = x - w, dy = y - h; break;
    default: break;
  }
  box[0] += dx, box[2] += dx;
  box[1] += dy, box[3] += dy;
}
