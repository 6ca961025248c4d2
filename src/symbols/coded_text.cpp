// Multi-line coded text: a string split at its line-break codes and drawn
// as a block at the pen position (placed by the position code, the offsets
// and overposting, repeated on every drawing canvas); runs of characters
// drawn one by one along a direction; text that registers its box with
// overposting.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fonts/font_interface.h"
#include "graphics/devices.h"
#include "graphics/igl.h"
#include "graphics/text.h"
#include "graphics/typeset.h"
#include "plot/shared/plot_file.h"
#include "projection/prjcmn.h"
#include "symbols/leaders.h"
#include "symbols/pen.h"
#include "symbols/annotation.h"
#include "symbols/text_symbols_internal.h"
#include "vkbase/bit_maps.h"
#include "vkbase/chars.h"
#include "mapcomp/overposting.h"
#include "mapcomp/layout.h"
#include "mapcomp/transform.h"

namespace {

constexpr double kDegrees = 57.29578f;

// (x, y) turned about (cx, cy) by a degrees.
void turn(double cx, double cy, double a, double& x, double& y) {
  if (a == 0) return;
  const double r = a / kDegrees, u = x - cx, v = y - cy;
  x = cx + u * std::cos(r) - v * std::sin(r);
  y = cy + u * std::sin(r) + v * std::cos(r);
}

// A line of the block with its literal backslash pairs made single.
std::string unescape(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    out += line[i];
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '\\') ++i;
  }
  return out;
}

// The drawing state CTXPLT changes for itself, put back on every return.
struct BlockState {
  int units = 0, switched = 0;
  bool rotated_map = false;
  double map_angle = 0;
  int clip = 0;
  bool cursor_kept = false;
  int cursor = 0;
  ~BlockState() {
    if (cursor_kept) TXICUR(cursor);
    if (rotated_map) {
      MAPANG(map_angle);
      MAPCLP(clip);
    }
    if (switched != 0) {
      int st = 0;
      CUNITS(units, st);
    }
  }
};

// The text of one character code and its box.
void measure_code(int code, char (&one)[8], int& nc, double* box) {
  font_codes_text(1, &code, nc, one, sizeof one);
  CTXENT(nc, one, sizeof one, box);
}

}  // namespace

void CTXPLT(const int& count, const char* text, int length) {
  const int n = std::min(count, length);
  if (n <= 0 || VALCTX(5) < 1.0f || VALCTX(1) < 0.0f) return;
  BlockState keep;
  keep.units = static_cast<int>(VALMAP(5));
  const bool map_units = keep.units == 2 || keep.units == 3;
  const bool rotated = VALMAP(6) != 0;
  int st = 0;
  if (keep.units == 4) {
    CUNITS(1, st);
    keep.switched = 1;
  } else if (keep.units == 2 && VALPRJ(1, 1) != -1) {
    CUNITS(3, st);
    keep.switched = 1;
  }
  if (st != 0) {
    keep.switched = 0;
    return;
  }
  CTXIGL();
  double x = 0, y = 0;
  CWHERE(x, y);
  // A kernel whose cursor mode was never set places text at the lower
  // left of its box, as mode 1 does: kept as 1, so that putting it back
  // is a mode the kernel takes.
  keep.cursor = static_cast<int>(VALOF(7));
  if (keep.cursor < 1 || keep.cursor > 9) keep.cursor = 1;
  keep.cursor_kept = true;
  TXICUR(1);
  if (rotated && map_units) {
    keep.rotated_map = true;
    keep.map_angle = VALMAP(6);
    keep.clip = VALMAP(16) > 0 ? 1 : 0;
    MAPCLP(0);
    MAPANG(0.0);
    const double ax = VALMAP(14), ay = VALMAP(15);
    turn(ax, ay, keep.map_angle, x, y);
  } else {
    CMAP();
  }

  CtxCmn& t = ctxcmn();
  int32_t breaks[CTX_BREAK_WORDS];
  INIMAP(breaks, CTX_BREAK_WORDS);
  double box[4];
  int lines = 0;
  std::string upper(text, static_cast<size_t>(std::min(n, CTX_TEXT_CHARS)));
  CHRCAS(upper.data(), static_cast<int>(upper.size()));
  if (t.kernel_mode == 1 && n == 5 && upper == "!LIN;") CTXBOX(6, " !LIN;", 6, 1, box, lines, breaks);
  else CTXBOX(n, text, length, 1, box, lines, breaks);
  lines = std::max(lines, 1);

  const double angle = VALCTX(2);
  const int direction = static_cast<int>(VALCTX(29));
  const double dx = TRNDIS2(VALCTX(13), x, y), dy = TRNDIS2(VALCTX(14), x, y);
  // Without a position code of its own the block goes where the caller's
  // cursor mode puts it, not by the mode selected above for the lines.
  const bool by_cursor = t.position == 0 && keep.cursor >= 1 && keep.cursor <= 9;
  if (by_cursor) TXICUR(keep.cursor);
  TXTLOC(x, y, box);
  if (by_cursor) TXICUR(1);
  double llx = box[0], lly = box[1];
  turn(x, y, angle, llx, lly);
  llx += dx, lly += dy;

  double sx = 0, sy = 0;
  const bool avoiding = QOVPST() != 0;
  double xs[5], ys[5];
  if (avoiding) {
    const double cx[4] = {box[0], box[2], box[2], box[0]}, cy[4] = {box[1], box[1], box[3], box[3]};
    for (int k = 0; k < 4; ++k) {
      xs[k] = cx[k], ys[k] = cy[k];
      turn(x, y, angle, xs[k], ys[k]);
      xs[k] += dx, ys[k] += dy;
    }
    xs[4] = xs[0], ys[4] = ys[0];
    const double x0 = xs[0], y0 = ys[0];
    OVPTXT(5, xs, ys, st);
    if (st != 0) return;
    sx = xs[0] - x0, sy = ys[0] - y0;
  }
  const double at[2] = {llx + sx, lly + sy};

  GRPBEG();
  const int entry_canvas = VALCAN(2);
  bool beyond_first = false;
  const double block_h = (box[3] - box[1]) / lines, block_w = box[2] - box[0];
  const int position = static_cast<int>(VALCTX(7));
  const auto pass = [&](int canvas, bool single) {
    if (canvas >= 2 && !single) {
      beyond_first = true;
      if (t.not_suspended != 0) {
        PLTSUS(1);
        t.not_suspended = 0;
      }
    } else if (t.canvas_pass == 0 && canvas == 1) {
      ANNPUT(n, text, length, 1, at);
    }
    TXANGL(static_cast<float>(angle));
    int p = 1;
    for (int i = 1; i <= lines; ++i) {
      int q = 0;
      NXTMAP(p, q, breaks, CTX_BREAK_WORDS);
      const int last = q < 1 ? n : std::min(q - 1, n);
      std::string line(text + p - 1, static_cast<size_t>(std::max(last - p + 1, 0)));
      if (q >= 1) p = q + 1;
      if (line.size() > CTX_TEXT_CHARS) line.resize(CTX_TEXT_CHARS);
      double lb[4] = {box[0], box[1], box[2], box[3]};
      if (canvas != entry_canvas || lines > 1 || static_cast<int>(line.size()) != n) {
        int32_t map[CTX_BREAK_WORDS];
        INIMAP(map, CTX_BREAK_WORDS);
        int nl = 0;
        const int len = static_cast<int>(line.size());
        CTXBOX(len, line.data(), len, 1, lb, nl, map);
      }
      if (line.find('\\') != std::string::npos) line = unescape(line);
      const double w = lb[2] - lb[0];
      double o = 0;
      switch (t.alignment) {
        case 1: o = 0; break;
        case 2: o = block_w - w; break;
        case 3: o = (block_w - w) / 2; break;
        default:
          if (sx > 0) o = 0;
          else if (sx < 0) o = block_w - w;
          else o = position == 2 || position == 5 || position == 8 ? (block_w - w) / 2 : 0;
      }
      double rx = box[0] + o, ry = box[3] - i * block_h;
      turn(x, y, angle, rx, ry);
      rx += sx + dx, ry += sy + dy;
      CMOVE(rx, ry);
      const int len = static_cast<int>(line.size());
      if (t.kernel_mode == 1) {
        const std::string wrapped = "!LIN-1;" + line + "!BAK9!LIN;";
        MARGIN(-1.0f);
        TYPSET(static_cast<int>(wrapped.size()), wrapped.data(), static_cast<int>(wrapped.size()));
      } else if (direction >= 2 && direction <= 4) {
        std::vector<int> codes(CTX_TEXT_CHARS);
        int nc = 0;
        font_text_codes(len, line.data(), len, codes.data(), CTX_TEXT_CHARS, nc);
        TXANGL(static_cast<float>(direction == 4 ? 0.0 : angle + 90));
        CTXPLTV(1, nc, codes.data(), angle, rx, ry, direction == 4 ? 1 : 0);
      } else {
        TEXT(len, line.data(), len);
      }
    }
    if (avoiding) LDRPOL(x, y, 5, xs, ys);
  };
  const bool passes = text_canvas_passes([&](int, int canvas) { pass(canvas, false); });
  if (!passes) pass(entry_canvas, true);
  GRPEND();
  if (beyond_first && t.not_suspended == 0) {
    PLTSUS(0);
    t.not_suspended = 1;
  }
}

void CTXPLTV(const int& first, const int& last, const int* codes, const double& angle, double& x, double& y,
             const int& upright) {
  double a = angle;
  if (a <= 0) a += 360;
  else if (a > 360) a -= 360;
  const double r = a / kDegrees;
  int stroke = 0;
  if (upright != 0) font_is_stroke(static_cast<int>(VALCTX(8)), stroke);
  for (int k = first; k <= last; ++k) {
    char one[8];
    int nc = 0;
    double b[4];
    measure_code(codes[k - 1], one, nc, b);
    const double w = b[2] - b[0], hh = b[3] - b[1];
    double s = w;
    if (upright == 0) {
      s = b[3] * VALOF(47) - b[1] * VALOF(47);
      CMOVE(x, y);
      TXANGL(static_cast<float>(a + 90));
    } else {
      double px = x, py = y;
      // An outline font's upright character comes out one height below its
      // point (the kernel's downward path of direction 4): its point is
      // lifted by that height, a stroke font's is not, so that both stand
      // in the box they were measured in (at angle 0 on the pen's line).
      if (stroke == 0) {
        if (a < 90) px = x - w * a / 90, py = y + hh;
        else if (a < 181) px = x - w, py = y + hh * (181 - a) / 90;
        else if (a <= 270) px = x - w * (270 - a) / 90, py = y;
        else px = x, py = y + hh * (a - 270) / 90;
      } else {
        if (a <= 90) px = x - w * a / 90, py = y;
        else if (a <= 180) px = x - w, py = y - hh * (a - 90) / 90;
        else if (a <= 270) px = x - w * (270 - a) / 90, py = y - hh;
        else px = x, py = y - hh * (360 - a) / 90;
      }
      CMOVE(px, py);
      TXANGL(0.0f);
    }
    TEXT(nc, one, sizeof one);
    x += s * std::cos(r);
    y += s * std::sin(r);
  }
}

void BTXPLTV(const int& first, const int& last, const int* codes, const double& angle, double& x, double& y,
             const int& upright) {
  const double r = angle / kDegrees;
  for (int k = first; k <= last; ++k) {
    char one[8];
    int nc = 0;
    double b[4];
    measure_code(codes[k - 1], one, nc, b);
    double s = 0;
    if (upright == 0) {
      s = (b[3] - b[1]) * VALOF(47);
      CMOVE(x + b[0] * std::cos(r) - b[3] * std::sin(r), y + b[0] * std::sin(r) + b[3] * std::cos(r));
    } else {
      const double w = b[2] - b[0], hh = b[3] - b[1];
      s = w * VALOF(46);
      const double px = x + w * std::cos(r), py = y + w * std::sin(r);
      if (angle == 90) CMOVE(x - w, y);
      else if (angle < 90) CMOVE(px - w, py);
      else if (angle < 270) CMOVE(px, py - hh);
      else if (angle == 270) CMOVE(px, py);
      else CMOVE(x, y);
    }
    TEXT(nc, one, sizeof one);
    x += s * std::cos(r);
    y += s * std::sin(r);
  }
}

void OVTEXT(const int& count, const char* text, int length) {
  const int n = std::min(count, length);
  if (n <= 0) return;
  if (QOVPST() == 0) return TEXT(n, text, length);
  double x = 0, y = 0;
  CWHERE(x, y);
  // The angle the string is drawn at; measuring sets the symbol's own.
  const float drawn = VALOF(35);
  TEXT(n, text, length);
  double box[4];
  int32_t map[CTX_BREAK_WORDS];
  INIMAP(map, CTX_BREAK_WORDS);
  int lines = 0;
  CTXBOX(n, text, length, 1, box, lines, map);
  TXANGL(drawn);
  const double cx[4] = {x, x + box[2], x + box[2], x}, cy[4] = {y, y, y + box[3], y + box[3]};
  double xs[5], ys[5];
  for (int k = 0; k < 4; ++k) {
    xs[k] = cx[k], ys[k] = cy[k];
    turn(x, y, drawn, xs[k], ys[k]);
  }
  xs[4] = xs[0], ys[4] = ys[0];
  OVPBLK(5, xs, ys);
}
