// Lines and the current point, the segment clipper and dash patterns with
// their emulation for devices that cannot draw them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/igl.h"
#include "vkbase/messages.h"

namespace {
constexpr int kDraw = 2, kSkip = 110, kLine = 900, kDash = 114;
// Codes of the preset patterns 1 to 9 (digits in millimetres, dash first),
// used while dash_state holds no code of its own for the number: 1 = 4 2,
// 2 = 2 1, 3 = 6 3, 4 = 6 1 2 1, 5 = 1 1, 6 = 8 2, 7 = 4 1 2 1, 8 = 8 2 2 2,
// 9 = 3 1. A pattern without elements draws solid.
constexpr int kPresets[9] = {42, 21, 63, 6121, 11, 82, 4121, 8222, 31};
// A segment needing more dash steps than this is drawn solid.
constexpr long kMaxDashSteps = 100000;

void send(int op, float x, float y) {
  float p[2] = {x, y};
  DDGRPH(op, 2, p);
}

// A move of the pen restarts the dash pattern at its leftmost digit.
void move_to(float x, float y) {
  IglCmn& g = iglcmn();
  send(1, x, y);
  g.dash_phase = 1;
  g.dash_state[0] = 1;
  g.dash_length = 0.0f;
}

bool emulated() {
  const IglCmn& g = iglcmn();
  return g.dash_pattern[0] != 0 && (g.dash_pattern[0] < 0 || g.dash_pattern[0] > g.dev_dashes);
}

// One segment from the start (or a move there) to the end, as DRAW does it.
void segment(float sx, float sy, float ex, float ey, bool move_first) {
  if (move_first) move_to(sx, sy);
  if (emulated())
    emdash(sx, sy, ex, ey);
  else
    send(2, ex, ey);
}

class Polyline {
 public:
  void flush() {
    if (xy_.size() >= 4) {
      int count = static_cast<int>(xy_.size());
      DDGRPH(42, count, xy_.data());
    }
  }
  void reset() { xy_.clear(); }
  void add(float x, float y) {
    xy_.push_back(x);
    xy_.push_back(y);
  }

 private:
  std::vector<float> xy_;
};

// The common body of LINE and LINE2 on transformed points. Unclipped on a
// device that takes polylines (and no pattern to emulate) the line goes out
// whole and the current point stays; otherwise it is drawn segment by
// segment, clipped or not, and the current point ends at the last point.
void polyline(int n, const float* pts) {
  IglCmn& g = iglcmn();
  g.skip_next = 1;
  const bool whole = g.dev_polylines && g.dash_pattern[0] == 0;
  if (!g.clip_on && whole) {
    if (n >= 2) {
      std::vector<float> xy(pts, pts + 2 * n);
      DDGRPH(42, 2 * n, xy.data());
    }
    return;
  }
  Polyline buf;
  for (int i = 0; i < n; ++i) {
    float ex = pts[2 * i], ey = pts[2 * i + 1];
    float sx = g.skip_next ? ex : g.cur_x, sy = g.skip_next ? ey : g.cur_y;
    int start_moved = 0, end_moved = 0, rejected = 0;
    clip2(sx, sy, ex, ey, start_moved, end_moved, rejected);
    bool closed = false;
    if (rejected) {
      buf.flush();
      buf.reset();
    } else if (!whole) {
      if (g.skip_next)
        move_to(sx, sy);
      else
        segment(sx, sy, ex, ey, start_moved);
    } else if (g.skip_next) {
      buf.flush();
      buf.reset();
      buf.add(sx, sy);
    } else if (start_moved) {
      buf.flush();
      buf.reset();
      buf.add(sx, sy);
      buf.add(ex, ey);
      if (end_moved) {
        buf.flush();
        closed = true;
      }
    } else if (end_moved) {
      buf.add(ex, ey);
      buf.flush();
      closed = true;
    } else {
      buf.add(ex, ey);
    }
    g.cur_x = pts[2 * i], g.cur_y = pts[2 * i + 1];
    if (closed) buf.reset();
    g.skip_next = 0;
  }
  if (whole) buf.flush();
}

// The caller's count cut to 500 with the message.
void truncate(int& n) {
  if (n <= IGL_LINE_POINTS) return;
  MESINT(n);
  static const char text[] = "%1% POINT LINE TRUNCATED TO 500 POINTS";
  INFORM(text, sizeof text - 1, -1);
  n = IGL_LINE_POINTS;
}
}  // namespace

void CLIP() {
  PSCAP(53, 0, nullptr, 0, nullptr);
  iglcmn().clip_on = 1;
  igl_done(53);
}

void NOCLIP() {
  PSCAP(54, 0, nullptr, 0, nullptr);
  iglcmn().clip_on = 0;
  igl_done(54);
}

void DASHPT(const int& n) {
  IglCmn& g = iglcmn();
  if (n != 0 && std::log10(std::fabs(double(static_cast<float>(n)))) >= 9.0) return igl_fail(1, kDash, 1);
  if (n == g.dash_pattern[0]) return;
  const int32_t rec = n;
  PSCAP(kDash, 1, &rec, 0, nullptr);
  g.dash_pattern[0] = n;
  if (n != 0) {
    g.dash_phase = 0;
    g.dash_count = 0;
    long k = n;
    if (n >= 1 && n <= 9) k = g.dash_state[n] != 0 ? g.dash_state[n] : kPresets[n - 1];
    const bool negative = k < 0;
    if (negative) k = -k;
    while (k > 0 && g.dash_count < 10) {
      g.dash_pattern[++g.dash_count] = static_cast<int>(k % 10);
      k /= 10;
    }
    if (negative && g.dash_count < 10) g.dash_pattern[++g.dash_count] = 0;
    g.dash_state[0] = g.dash_count;
    g.dash_length = g.dash_count ? g.dash_pattern[g.dash_count] * 10.0f / g.dev_height_cm : 0.0f;
  }
  if (n >= 0 && n <= g.dev_dashes) {
    DDGRPH(4, n, nullptr);
  } else if (g.dev_dashes != -1) {
    DDGRPH(4, 0, nullptr);
  }
  igl_done(kDash);
}

void clip2(float& x1, float& y1, float& x2, float& y2, int& start_moved, int& end_moved, int& rejected) {
  start_moved = end_moved = rejected = 0;
  const IglCmn& g = iglcmn();
  if (!g.clip_on || g.dev_clips) return;
  const float right = g.edge[0], left = g.edge[1], top = g.edge[2], bottom = g.edge[3];
  bool slope = false;
  float dx = 0, dy = 0;
  // Move a point along the line to x = edge (or y = edge); the slope is
  // taken once, at its first use.
  auto to_x = [&](float& x, float& y, float edge) {
    if (!slope) dx = x2 - x1, dy = y2 - y1, slope = true;
    y += (edge - x) * dy / dx;
    x = edge;
  };
  auto to_y = [&](float& x, float& y, float edge) {
    if (!slope) dx = x2 - x1, dy = y2 - y1, slope = true;
    x += (edge - y) * dx / dy;
    y = edge;
  };
  if (x1 < left || x1 > right) {
    if ((x1 < left && x2 < left) || (x1 > right && x2 > right)) return void(rejected = 1);
    to_x(x1, y1, x1 < left ? left : right);
    start_moved = 1;
  }
  if (y1 < bottom || y1 > top) {
    if ((y1 < bottom && y2 < bottom) || (y1 > top && y2 > top)) return void(rejected = 1);
    to_y(x1, y1, y1 < bottom ? bottom : top);
    start_moved = 1;
  }
  if (x1 < left || x1 > right) return void(rejected = 1);
  if (x2 < left || x2 > right) {
    to_x(x2, y2, x2 < left ? left : right);
    end_moved = 1;
  }
  if (y2 < bottom || y2 > top) {
    to_y(x2, y2, y2 < bottom ? bottom : top);
    end_moved = 1;
  }
}

void emdash(const float& x1, const float& y1, const float& x2, const float& y2) {
  IglCmn& g = iglcmn();
  const float scale = 10.0f / g.dev_height_cm;
  bool any = false;
  for (int k = 1; k <= g.dash_count; ++k) any |= g.dash_pattern[k] != 0;
  // A pattern without a length to walk draws solid, as does a segment that
  // would take too many steps.
  float total = 0;
  for (int k = 1; k <= g.dash_count; ++k) total += g.dash_pattern[k] * scale;
  const float d0 = std::hypot(x2 - x1, y2 - y1);
  if (!any || !(total > 0) || !std::isfinite(d0) || d0 / total * g.dash_count > kMaxDashSteps) {
    send(2, x2, y2);
    return;
  }
  float px = x1, py = y1;
  for (;;) {
    const float d = std::hypot(x2 - px, y2 - py);
    if (d < g.epsilon) break;
    const float step = std::min(d, g.dash_length);
    px += (x2 - px) * step / d;
    py += (y2 - py) * step / d;
    send(g.dash_phase == 1 ? 1 : 2, px, py);
    g.dash_length -= step;
    if (g.dash_length < g.epsilon) {
      g.dash_state[0] -= 1;
      g.dash_phase = g.dash_phase ? 0 : 1;
      if (g.dash_state[0] <= 0) {
        g.dash_state[0] = g.dash_count;
        g.dash_phase = 0;
      }
      g.dash_length = g.dash_pattern[std::clamp(g.dash_state[0], 1, 10)] * scale;
    }
  }
}

void SKIP() {
  PSCAP(kSkip, 0, nullptr, 0, nullptr);
  iglcmn().skip_next = 1;
  igl_done(kSkip);
}

void MOVE(const float& x, const float& y) {
  SKIP();
  DRAW(x, y);
}

void DRAW(const float& x, const float& y) {
  const float rec[2] = {x, y};
  PSCAP(kDraw, 0, nullptr, 2, rec);
  IglCmn& g = iglcmn();
  float ex = 0, ey = 0;
  TRAN2(x, y, ex, ey);
  const float ux = ex, uy = ey;
  float sx = g.skip_next ? ex : g.cur_x, sy = g.skip_next ? ey : g.cur_y;
  int start_moved = 0, end_moved = 0, rejected = 0;
  clip2(sx, sy, ex, ey, start_moved, end_moved, rejected);
  if (!rejected) {
    if (g.skip_next)
      move_to(sx, sy);
    else
      segment(sx, sy, ex, ey, start_moved);
  }
  g.cur_x = ux, g.cur_y = uy;
  g.polar_valid = 0;
  g.skip_next = 0;
  igl_done(kDraw);
}

void LINE(int& n, const float* x, const float* y) {
  truncate(n);
  if (n <= 0) return;
  IglCmn& g = iglcmn();
  if (g.capture_on) {
    std::vector<float> rec(x, x + n);
    rec.insert(rec.end(), y, y + n);
    PSCAP(kLine, 0, nullptr, 2 * n, rec.data());
  }
  std::vector<float> pts(2 * static_cast<size_t>(n));
  tran3(n, x, y, pts.data());
  polyline(n, pts.data());
  igl_done(kLine);
}

void LINE2(int& n, const float* xy) {
  truncate(n);
  if (n <= 0) return;
  IglCmn& g = iglcmn();
  if (g.capture_on) {
    std::vector<float> rec(2 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) rec[static_cast<size_t>(i)] = xy[2 * i], rec[static_cast<size_t>(n + i)] = xy[2 * i + 1];
    PSCAP(kLine, 0, nullptr, 2 * n, rec.data());
  }
  std::vector<float> pts(2 * static_cast<size_t>(n));
  tran4(n, xy, pts.data());
  polyline(n, pts.data());
  igl_done(kLine);
}
