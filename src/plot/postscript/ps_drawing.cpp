// PostScript drawing: polylines and the line state, polygons with the
// small-polygon shortcuts and ring splitting, dots, the clip rectangle,
// groups and the panel outline flag.
#include <algorithm>
#include <cmath>
#include <vector>

#include "plot/postscript/ps_driver.h"
#include "plot/postscript/ps_streams.h"
#include "drawing/rings.h"

namespace {

constexpr int kRingPoints = 5000;
constexpr int kRings = 512;

// Device steps to points: polylines, polygons and widths divide by
// 0.013889, everything else multiplies by 72; the mark margin is added.
double path_x(int x) { return x / pstcmn().step / 0.013889 + pstcmn().mx; }
double path_y(int y) { return y / pstcmn().step / 0.013889 + pstcmn().my; }
double point_x(double x) { return x / pstcmn().step * 72.0 + pstcmn().mx; }
double point_y(double y) { return y / pstcmn().step * 72.0 + pstcmn().my; }

void out(const char* line) { ps_put_line(0, line); }

// The page frame of path points, read once for the points of one call.
struct PathFrame {
  float step = pstcmn().step;
  int mx = pstcmn().mx, my = pstcmn().my;
  double x(int v) const { return v / step / 0.013889 + mx; }
  double y(int v) const { return v / step / 0.013889 + my; }
};

// True when ink within `reach` of path point (x, y) can grow the box: the
// box is kept, and the point so far from every edge is not inside it.
bool can_grow_box(double x, double y, double reach) {
  const PstCommon& p = pstcmn();
  if (p.measured || p.fixed_extent == 1) return false;
  return x - reach < p.extent[0] || y - reach < p.extent[1] || x + reach > p.extent[2] || y + reach > p.extent[3];
}

// A stroked point grown into the box by the ink around it, `reach` points
// on every side; a point whose ink lies inside the box leaves it as it is.
void grow_box(double px, double py, double reach) {
  if (!can_grow_box(px, py, reach)) return;
  PSTBOX(px - reach, py - reach);
  PSTBOX(px + reach, py + reach);
}

// One path point (in points) with its operator, also grown into the box.
void path_point_at(double px, double py, const char* op, double reach) {
  ps_line_reset();
  ps_line_real(px, 2);
  ps_line_real(py, 2);
  ps_line_text(op);
  ps_line_write();
  grow_box(px, py, reach);
}

void path_point(int x, int y, const char* op, double reach = 0) { path_point_at(path_x(x), path_y(y), op, reach); }

// The miter limit in force: a mitered join reaches at most this many half
// line widths from its vertex; a sharper one is bevelled. PostScript's
// set-up sets 3.85; the illustration form sets none, so its reader's
// initial limit of 10 holds there.
double miter_limit() { return pstcmn().device2 ? 3.85 : 10.0; }

// How far a stroke's ink reaches beyond its path: half the line width (until
// one is set, the set-up's 0.72, or the reader's initial 1 in the
// illustration form), times the square root of 2 for the corners of square
// caps and of joins no sharper than a right angle.
double stroke_reach() {
  const float width = pstcmn().line_width;
  return (width > 0 ? width : pstcmn().device2 ? 0.72 : 1.0) / 2 * 1.4142136;
}

// The reach at a vertex joining the segments from a to b and from b to c:
// a mitered join reaches 1 / sin(half the angle between them) half widths,
// when that is within the miter limit.
double join_reach(double reach, double ax, double ay, double bx, double by, double cx, double cy) {
  const double ux = ax - bx, uy = ay - by, vx = cx - bx, vy = cy - by;
  const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
  if (lu == 0 || lv == 0) return reach;
  const double cosine = std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0, 1.0);
  const double half_sine = std::sqrt((1 - cosine) / 2);
  const double ratio = half_sine > 0 ? 1 / half_sine : miter_limit() + 1;
  return ratio <= miter_limit() ? std::max(reach, ratio * reach / 1.4142136) : reach;
}

}  // namespace

// Polylines of one line state go into one path, one subpath each, stroked
// when the state changes or the path holds this many points (within what
// a level 1 interpreter holds): the same pixels, one stroke for many lines.
constexpr int kPathPoints = 1400;

void pst_end_path() {
  PstCommon& p = pstcmn();
  if (p.path_x == -10000) return;
  out("S");
  p.path_x = -10000;
  p.path_points = 0;
}

void PSTPLN(const int& n, const std::int32_t* points) {
  PstCommon& p = pstcmn();
  if (p.lines_suppressed || n < 1) return;
  p.pen_width_flag = 0;
  // A segment of no length is drawn one step long.
  const int lift = n == 2 && points[0] == points[2] && points[1] == points[3] ? 1 : 0;
  const auto x = [&](int i) { return points[2 * i] + (i == 1 ? lift : 0); };
  const auto y = [&](int i) { return points[2 * i + 1] + (i == 1 ? lift : 0); };
  if (p.path_x != -10000 && p.path_points + n > kPathPoints) pst_end_path();
  PSTCLA();
  const double reach = stroke_reach();
  // The longest a mitered join can reach; a path that goes on from the last
  // one's end joins there, at a join not known, so the box takes it. One
  // that starts elsewhere begins a subpath of the open path.
  const double longest = p.join == 0 ? std::max(reach, miter_limit() * reach / 1.4142136) : reach;
  const bool goes_on = p.path_x == x(0) && p.path_y == y(0);
  p.path_points += n;
  const PathFrame f;
  // The vertex before and the vertex at i, in points.
  double ax = 0, ay = 0, bx = f.x(x(0)), by = f.y(y(0));
  if (!goes_on) path_point_at(bx, by, "m", reach);
  else grow_box(bx, by, longest);
  for (int i = 1; i < n; ++i) {
    ax = bx, ay = by;
    bx = f.x(x(i)), by = f.y(y(i));
    double r = reach;
    // The exact join only where a miter could reach beyond the box.
    if (i + 1 < n && longest > reach && can_grow_box(bx, by, longest))
      r = join_reach(reach, ax, ay, bx, by, f.x(x(i + 1)), f.y(y(i + 1)));
    path_point_at(bx, by, "l", r);
  }
  p.path_x = x(n - 1);
  p.path_y = y(n - 1);
}

void PSTSLW(const int& width) {
  PstCommon& p = pstcmn();
  if (p.pen_width_flag) return;
  const int w = width == 0 ? 1 : width;
  const float points = static_cast<float>(w / p.step / 0.013889);
  if (points == p.line_width) return;
  pst_end_path();  // the path drawn at the old width
  p.line_width = points;
  ps_line_reset();
  ps_line_real(points, 2);
  ps_line_text("w");
  ps_line_write();
}

void PSTCAP(const int& cap) {
  pst_end_path();
  pstcmn().cap = cap == 1 || cap == 2 ? cap : 0;
  out(cap == 1 ? "1 J" : cap == 2 ? "2 J" : "0 J");
}

void PSTJON(const int& join) {
  pst_end_path();
  pstcmn().join = join == 1 || join == 2 ? join : 0;
  out(join == 1 ? "1 j" : join == 2 ? "2 j" : "0 j");
}

void PSTPTH(int n, const int* x, const int* y) {
  for (int i = 0; i < n; ++i) path_point(x[i], y[i], i == 0 ? "m" : "l");
}

void PSTPGN(const int& n, const std::int32_t* points) {
  PstCommon& p = pstcmn();
  if (p.fills_suppressed || n < 1) return;
  pst_end_path();
  PSTCLA();
  auto same = [&](int a, int b) { return points[2 * a] == points[2 * b] && points[2 * a + 1] == points[2 * b + 1]; };
  if (p.device2 && !p.tile_active && n <= 6) {
    int m = n;
    if (m > 1 && same(m - 1, 0)) --m;
    if (m > 1 && same(m - 1, 0)) --m;
    if (m == 3 || m == 4) {
      ps_line_reset();
      for (int i = 0; i < m; ++i) {
        const double px = path_x(points[2 * i]), py = path_y(points[2 * i + 1]);
        ps_line_real(px, 2);
        ps_line_real(py, 2);
        PSTBOX(px, py);
      }
      ps_line_text(m == 3 ? "F3" : "F4");
      ps_line_write();
      return;
    }
  }
  // Rings, each closed, the outer one first; the input is work space. An
  // outline that does not end at its start is closed first, since ring
  // splitting finds a ring only where the outline returns to a vertex.
  const int used = std::min(n, kRingPoints * 3 / 4 - 1);
  static std::vector<int> work, x, y, lengths;  // reused: polygons come by the thousand
  work.assign(points, points + 2 * static_cast<size_t>(used));
  if (used > 1 && !(work[0] == work[2 * used - 2] && work[1] == work[2 * used - 1])) {
    work.push_back(work[0]);
    work.push_back(work[1]);
  }
  const size_t m = work.size() / 2;
  x.resize(m + m / 3 + 8);
  y.resize(x.size());
  lengths.resize(m / 3 + 8);
  int count = 0;
  RNGSPI(static_cast<int>(m), work.data(), count, lengths.data(), x.data(), y.data(), 1, 1, 1, 0);
  count = std::min(count, kRings);
  if (count <= 0) return;
  if (!p.device2 && count > 1) out("*u");
  size_t at = 0;
  for (int r = 0; r < count; ++r) {
    const int len = lengths[static_cast<size_t>(r)];
    PSTPTH(len, x.data() + at, y.data() + at);
    at += static_cast<size_t>(len);
    if (!p.device2) out("F");
  }
  if (!p.device2 && count > 1) out("*U");
  if (p.device2) {
    if (p.tile_active) {
      int tile = p.tile_number;
      if (tile < 0) {
        out("trTb");
        tile = -tile;
      }
      ps_line_reset();
      ps_line_text("/t" + std::to_string(tile));
      ps_line_real(p.tile_width / p.step * 72.0f, 2);
      ps_line_real(p.tile_height / p.step * 72.0f, 2);
      ps_line_text("TF");
      ps_line_write();
    } else {
      out("F");
    }
  }
  if (p.restore_line_colour) {
    p.restore_line_colour = false;
    PSTSLC(p.saved_line_colour);
  }
}

void PSTDOT(const int& x, const int& y, const int& size, const std::int32_t* colour) {
  PstCommon& p = pstcmn();
  pst_end_path();
  PSTCLA();
  PSTSFC(colour);
  if (p.fills_suppressed) return;
  const double cx = point_x(x), cy = point_y(y), r = size / p.step * 72.0 / 2.0, h = 1.333 * r;
  ps_line_reset();
  ps_line_real(cx - r, 2);
  ps_line_real(cy, 2);
  ps_line_text("m");
  for (double v : {cx - r, cy + h, cx + r, cy + h, cx + r, cy}) ps_line_real(v, 2);
  ps_line_text("c");
  ps_line_write();
  ps_line_reset();
  for (double v : {cx + r, cy - h, cx - r, cy - h, cx - r, cy}) ps_line_real(v, 2);
  ps_line_text("c F");
  ps_line_write();
  PSTBOX(cx - r, cy - r);
  PSTBOX(cx + r, cy + r);
}

void PSTCLP(const int& x1, const int& y1, const int& x2, const int& y2) {
  PstCommon& p = pstcmn();
  pst_end_path();
  if (!p.device2) return;
  p.clip_requested[0] = static_cast<float>(point_x(x1));
  p.clip_requested[1] = static_cast<float>(point_y(y1));
  p.clip_requested[2] = static_cast<float>(point_x(x2));
  p.clip_requested[3] = static_cast<float>(point_y(y2));
  p.clip_pending = true;
}

void PSTCLA() {
  PstCommon& p = pstcmn();
  if (!p.clip_pending) return;
  p.clip_pending = false;
  if (std::equal(p.clip_requested, p.clip_requested + 4, p.clip_applied)) return;
  out("grestore gsave");
  const float* b = p.clip_requested;
  const float corners[5][2] = {{b[0], b[1]}, {b[2], b[1]}, {b[2], b[3]}, {b[0], b[3]}, {b[0], b[1]}};
  for (int i = 0; i < 5; ++i) {
    ps_line_reset();
    ps_line_real(corners[i][0], 2);
    ps_line_real(corners[i][1], 2);
    ps_line_text(i == 0 ? "m" : "l");
    ps_line_write();
  }
  out("clip newpath");
  std::copy(b, b + 4, p.clip_applied);
  // "grestore" went back to the set-up's state: the line state and the
  // colours in force are written again.
  if (p.line_width >= 0.0f) {
    ps_line_reset();
    ps_line_real(p.line_width, 2);
    ps_line_text("w");
    ps_line_write();
  }
  if (p.cap != 0) out(p.cap == 1 ? "1 J" : "2 J");
  if (p.join != 0) out(p.join == 1 ? "1 j" : "2 j");
  if (!p.line_colour_text.empty()) ps_put_line(0, p.line_colour_text);
  if (!p.fill_colour_text.empty()) ps_put_line(0, p.fill_colour_text);
  ps_text_forget_font();
}

void PSTGBG() {
  PstCommon& p = pstcmn();
  // A group mark paints nothing on the printer's form, so a path of one
  // line state goes on across it there; the illustration form keeps each
  // group's paths inside the group.
  if (!p.device2) pst_end_path();
  if (p.group_open) return;
  out("u");
  p.group_open = true;
}

void PSTGND() {
  PstCommon& p = pstcmn();
  // A group mark paints nothing on the printer's form, so a path of one
  // line state goes on across it there; the illustration form keeps each
  // group's paths inside the group.
  if (!p.device2) pst_end_path();
  if (!p.group_open) return;
  out("U");
  p.group_open = false;
}

void PSTPED(const int&) { pst_end_path(); }
