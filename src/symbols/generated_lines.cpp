// Generated line symbols: the renderers that load the generation state from
// a layer, pattern digits, fitting whole patterns to a line, the walker that
// resamples the line into a bounded buffer of breaks, and the kernel exit.
#include "symbols/generated_lines.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "graphics/stroke_fonts.h"
#include "graphics/igl.h"
#include "graphics/text.h"
#include "mapslots/records.h"
#include "vkbase/text.h"

namespace {

constexpr int kBuffer = 499;          // points of one walker buffer load
constexpr double kMaxBreaks = 1.0e6;  // breaks of one line before the walk gives up resampling

// The pattern of a layer into the on and off counts. Characters below "0"
// count as 0, so that no element runs backwards.
void load_pattern(dlscmn_t& g, const char* pattern, int length) {
  int v[16];
  brkup(pattern, length, v);
  int sum = 0;
  for (int s = 0; s < 8; ++s) {
    g.on[s] = std::max(0, v[2 * s]);
    g.off[s] = std::max(0, v[2 * s + 1]);
    sum += g.on[s] + g.off[s];
  }
  if (sum == 0) {
    g.on[0] = 1;
    sum = 1;
  }
  g.patlen = sum;
}

// The values every renderer loads the same way: pen, offset, angle, offset
// parameter, adjust percentage, the pattern and (when fitting is on) the
// interval.
void load_common(dlscmn_t& g, float pen, float offset, float interval, float angle, float offparam, float adjust,
                 const char* pattern, int length) {
  load_pattern(g, pattern, length);
  g.pen = pen;
  g.offset = offset;
  g.angle = angle;
  g.offparam = offparam;
  g.adjust = adjust;
  if (g.adjust >= 0) g.interval = interval;
}

// Fit whole patterns to the line when the layer asks for it.
void fit(dlscmn_t& g, int n, const double* xy) {
  if (g.adjust >= 0) intadj(g.interval, g.patlen, g.adjust, n, xy);
}

void fit_and_walk(dlscmn_t& g, int type, int n, const double* xy) {
  fit(g, n, xy);
  g.type = type;
  GENLIN(n, xy);
}

double line_length(int n, const double* xy) {
  double length = 0;
  for (int k = 1; k < n; ++k) length += std::hypot(xy[2 * k] - xy[2 * k - 2], xy[2 * k + 1] - xy[2 * k - 1]);
  return length;
}

// The walker's buffer: resampled points and the positions of the breaks.
class Walker {
 public:
  Walker(const dlscmn_t& g, double x, double y) : g_(g) {
    npat_ = g.patlen;
    if (g.type == 6 || g.type == 7 || g.type == 8 || (g.type == 5 && g.patlen == 1)) npat_ *= 2;
    // Ticks, dots and markers sit on single breaks: a load ends on its last
    // whole pattern, and the next starts at the following break. Dashes,
    // double lines and rails run between breaks: the load also takes the
    // break that starts the next, so a dash ending there is drawn whole.
    k0_ = g.type <= 8 || g.type == 13 ? 0 : 1;
    pts_.reserve(2 * kBuffer);
    add(x, y, true);
  }
  // Append a point; a full buffer goes to GENOUT. True when the buffer
  // started afresh at this point as a first break.
  bool add(double x, double y, bool is_break) {
    pts_.push_back(x);
    pts_.push_back(y);
    if (is_break) brk_.push_back(count());
    return count() == kBuffer && flush();
  }
  // True when (x, y) lies more than tol from the last buffer point.
  bool far(double x, double y, double tol) const {
    return std::hypot(x - pts_[pts_.size() - 2], y - pts_.back()) > tol;
  }
  void end(const double* last) {
    if (far(last[0], last[1], g_.pen / 100)) add(last[0], last[1], false);
    if (brk_.back() != count()) brk_.push_back(-count());
    if (count() >= 2) GENOUT(static_cast<int>(brk_.size()), brk_.data(), pts_.data());
  }

 private:
  int count() const { return static_cast<int>(pts_.size() / 2); }
  // Hand whole patterns to GENOUT and move the rest to the front.
  bool flush() {
    const int nb = static_cast<int>(brk_.size());
    if (npat_ >= nb) {
      // No break after whole patterns: the load ends at the last point,
      // which starts the next load as its first break.
      bool tail = brk_.back() != count();
      if (tail) brk_.push_back(-count());
      GENOUT(static_cast<int>(brk_.size()), brk_.data(), pts_.data());
      restart(count());
      return tail;
    }
    int d = (nb / npat_) * npat_;
    if (d == nb) d -= npat_;
    GENOUT(d + 1 - k0_, brk_.data(), pts_.data());
    restart(brk_[d]);
    return false;
  }
  // Keep the points from position `from` on, the first a break.
  void restart(int from) {
    pts_.erase(pts_.begin(), pts_.begin() + 2 * (from - 1));
    std::vector<int> rest;
    rest.push_back(1);
    for (int b : brk_)
      if (b > from) rest.push_back(b - from + 1);
    brk_ = std::move(rest);
  }

  const dlscmn_t& g_;
  int npat_ = 1, k0_ = 0;
  std::vector<double> pts_;
  std::vector<int> brk_;
};

}  // namespace

dlscmn_t& dlscmn() {
  static dlscmn_t state;
  return state;
}

void brkup(const char* text, int length, int* values) {
  std::fill(values, values + 16, 0);
  const int used = std::min(LENCHR(text, length), 16);
  for (int i = 0; i < used; ++i) values[i] = static_cast<unsigned char>(text[i]) - 48;
}

void intadj(double& interval, const int& count, const double& percent, const int& n, const double* xy) {
  if (percent <= 0 || interval <= 0) return;
  const double length = line_length(n, xy);
  const double pattern = count * interval;
  const double k = std::trunc(length / pattern);
  const double surplus = k == 0 ? pattern : (length - k * pattern) / k;
  const double shortfall = ((k + 1) * pattern - length) / (k + 1);
  const double tol = percent * pattern / 100;
  if (shortfall >= surplus) {
    if (surplus <= tol) interval = (pattern + surplus) / count;
  } else if (shortfall <= tol) {
    interval = (pattern - shortfall) / count;
  }
}

void dbllin(const float* v, const char* pattern, int length, const float& pen, const int& n, const double* xy) {
  if (n < 2) return;
  dlscmn_t& g = dlscmn();
  load_common(g, pen, v[2], v[3], v[5], v[6], v[7], pattern, length);
  g.outer = v[0] - pen;
  g.inner = pen + v[1];
  if (g.patlen < 2) g.interval = 0;
  fit(g, n, xy);
  g.type = (g.interval > g.pen ? 3 : 1) + (std::lround(v[4]) == 1 ? 1 : 0);
  GENLIN(n, xy);
}

void hzdlin(const float* v, const char* pattern, int length, const float& pen, const int& n, const double* xy) {
  if (n < 2) return;
  static const int kTypes[] = {9, 5, 6, 10, 7, 8};
  const long code = std::lround(v[0]);
  if (code < 1 || code > 6) return;
  dlscmn_t& g = dlscmn();
  load_common(g, pen, v[2], v[3], v[6], v[7], v[8], pattern, length);
  g.outer = v[1] - pen;
  g.inner = pen + v[5];
  g.swap = std::lround(v[4]) >= 1 ? 1 : 0;
  if (g.outer <= g.pen) g.outer = 4 * g.pen;
  if (g.interval <= g.pen) g.interval = 0.04;
  fit_and_walk(g, kTypes[code - 1], n, xy);
}

void dotlin(const float* v, const char* pattern, int length, const float& pen, const int& n, const double* xy) {
  if (n < 2) return;
  dlscmn_t& g = dlscmn();
  load_common(g, pen, v[2], v[3], v[4], v[5], v[6], pattern, length);
  g.outer = v[0] - pen;
  g.inner = pen + v[1];
  if (g.outer <= g.pen) g.outer = 3 * g.pen;
  if (g.interval <= g.pen) g.interval = 0.04;
  fit_and_walk(g, 11, n, xy);
}

void mrklin(const float* v, const char* pattern, int length, const float& pen, const int& n, const double* xy) {
  if (n < 2) return;
  const int code = std::bit_cast<int32_t>(v[0]);
  if (code < 1) return;
  dlscmn_t& g = dlscmn();
  load_common(g, pen, v[2], v[3], v[7], v[8], v[9], pattern, length);
  g.outer = v[1] - pen;
  if (g.outer <= g.pen) g.outer = 0.03 > g.pen ? 0.03 : 3 * g.pen;
  const bool vertices = g.interval == -1.0;
  if (g.interval <= g.pen && !vertices) g.interval = 0.04;
  MRKSIZ(v[4], v[4]);
  int font = code / 10000;
  FNTGET(font, 1);
  MRKFNT(font);
  g.marker = code % 10000;
  g.along = VALPGE(1) * v[5];
  g.across = VALPGE(1) * v[6];
  if (vertices) {
    g.type = 12;
    GENLIN(n, xy);
  } else {
    fit_and_walk(g, 12, n, xy);
  }
}

void hrdlin(const float* v, const char* pattern, int length, const float& pen, const int& dash, const int& n,
            const double* xy) {
  if (n < 2) return;
  dlscmn_t& g = dlscmn();
  load_common(g, pen, v[0], v[1], v[2], v[3], v[4], pattern, length);
  if (g.patlen < 2) g.interval = 0;
  fit(g, n, xy);
  g.type = 13;
  DASHPT(dash);
  if (g.interval < g.pen && std::fabs(g.offset) <= g.pen / 100) {
    // The kernel's dash pattern does the dashing of the whole line.
    const int breaks[2] = {1, -n};
    GENOUT(2, breaks, xy);
  } else {
    GENLIN(n, xy);
  }
  DASHPT(0);
}

void GENLIN(const int& n, const double* xy) {
  if (n < 1) return;
  const dlscmn_t& g = dlscmn();
  const bool keep = (g.type >= 1 && g.type <= 4) || g.type == 12 || g.type == 13;
  Walker w(g, xy[0], xy[1]);
  const double step = g.interval;
  // Walking needs an interval of some length: a zero interval (a pen of
  // 0) or one that would cut the line into more breaks than can be drawn
  // takes the vertices as breaks.
  const bool walk = step >= g.pen && step > 0 && line_length(n, xy) / step <= kMaxBreaks;
  if (!walk) {
    for (int i = 1; i < n; ++i) w.add(xy[2 * i], xy[2 * i + 1], true);
  } else {
    const double tol = g.pen / 100;
    double carry = 0;  // distance walked since the last break
    for (int i = 1; i < n; ++i) {
      const double x0 = xy[2 * i - 2], y0 = xy[2 * i - 1], x1 = xy[2 * i], y1 = xy[2 * i + 1];
      if (x0 == x1 && y0 == y1) continue;
      const double d = std::hypot(x1 - x0, y1 - y0);
      if (d + carry > step) {
        const double ux = (x1 - x0) / d, uy = (y1 - y0) / d;
        const double t = step - carry;
        const int count = static_cast<int>((d - t + step) / step);
        for (int j = 0; j < count; ++j) {
          const double at = t + j * step;
          w.add(x0 + ux * at, y0 + uy * at, true);
        }
        carry = d - (t + (count - 1) * step);
      } else {
        carry += d;
      }
      if (keep && w.far(x1, y1, tol) && w.add(x1, y1, false)) carry = 0;
    }
  }
  w.end(xy + 2 * (n - 1));
}

void WRKOUT(const int& n, const double* xy) {
  const int m = std::abs(n);
  if (m < 2) return;
  constexpr int kBlock = 500;
  std::vector<float> x, y;
  x.reserve(kBlock);
  y.reserve(kBlock);
  int start = 0;
  while (start < m - 1) {
    const int len = std::min(kBlock, m - start);
    x.clear();
    y.clear();
    for (int k = start; k < start + len; ++k) {
      x.push_back(static_cast<float>(xy[2 * k]));
      y.push_back(static_cast<float>(xy[2 * k + 1]));
    }
    int count = len;
    LINE(count, x.data(), y.data());
    start += len - 1;
  }
}
