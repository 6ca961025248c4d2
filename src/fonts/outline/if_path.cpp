// Intellifont path output: the fitted contours go to the output processor
// as moves, lines and cubic curves. Runs of curve points are broken where
// the turn or the tangent changes, and each run is replaced by cubic
// Bezier segments fitted to its end tangents and checked against the
// original curve.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "fonts/outline/if_char.h"

namespace {

// The callbacks receive every contour in order, and a nonzero status from one ends the output at
// once. Curve segments are gathered into runs, and a run is sent only when a break, a line or the
// end of the contour closes it. While a run grows, a tangent angle is recorded for each of its
// points, and the later fit depends on those angles.
IfPathOps ops{};

struct Vec {
  int64_t x = 0, y = 0;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
// Tangent components can reach about 4e15, whose products do not fit in 64 bits.
__int128 cross(Vec a, Vec b) { return static_cast<__int128>(a.x) * b.y - static_cast<__int128>(a.y) * b.x; }
__int128 dot(Vec a, Vec b) { return static_cast<__int128>(a.x) * b.x + static_cast<__int128>(a.y) * b.y; }

// Angles in half-degrees for ratios from 1 to 15.25 in steps of 1/16: entry 0 is 90 (45 degrees)
// and entry 16, ratio 2, is 127.
const std::array<int16_t, 229>& atan_table() {
  static const std::array<int16_t, 229> t = [] {
    std::array<int16_t, 229> v{};
    for (int k = 0; k < 229; k++)
      v[k] = static_cast<int16_t>(std::lround(2 * std::atan(1 + k / 16.0) * 180 / 3.14159265358979323846));
    return v;
  }();
  return t;
}

const std::array<int32_t, 181>& tan_table() {
  static const std::array<int32_t, 181> t = [] {
    std::array<int32_t, 181> v{};
    for (int i = 0; i < 180; i++)
      v[i] = static_cast<int32_t>(std::lround(std::tan(i / 2.0 * 3.14159265358979323846 / 180) * 65536));
    // The tangent of 90 degrees has no finite value, so the last entry is the largest 32-bit
    // number.
    v[180] = 0x7FFFFFFF;
    return v;
  }();
  return t;
}

// Returns half-degrees from -360 to 360. The angle comes from the ratio of the longer to the
// shorter side and is then folded into its octant: (10, 20) has ratio 2 and gives 127, (20, 10)
// gives 180 - 127 = 53, (-20, 10) gives 307 and (-20, -10) gives -307. A zero vector gives 0.
int angle_of(Vec v) {
  const int64_t x = v.x, y = v.y;
  int c = 180;
  if (x != 0 && y != 0) {
    const int64_t big = std::max(std::llabs(x), std::llabs(y)), small = std::min(std::llabs(x), std::llabs(y));
    const int64_t q = (big << 16) / small;
    // Subtracting 0xF800 instead of 0x10000 rounds to the nearest sixteenth.
    const int64_t k = (q - 0xF800) >> 12;
    // Beyond the table each threshold passed adds one half-degree, from 172 up to 180.
    static constexpr int64_t kSteps[] = {229, 266, 318, 392, 508, 718, 1207, 3651};
    if (k < 229) {
      c = atan_table()[static_cast<size_t>(std::max<int64_t>(k, 0))];
    } else {
      c = 172;
      for (int64_t s : kSteps)
        if (k >= s) c++;
    }
  }
  if (std::llabs(y) <= std::llabs(x)) c = 180 - c;
  if (x < 0) c = 360 - c;
  if (y < 0) c = -c;
  return c;
}

// An angle difference brought into -360 (exclusive) .. 360.
int norm(int a) {
  while (a > 360) a -= 720;
  while (a <= -360) a += 720;
  return a;
}

// True within one degree of horizontal or vertical, in either direction.
bool axial(int a) {
  const int m = std::abs(a);
  return m <= 2 || std::abs(m - 180) <= 2 || m >= 358;
}

int sign(__int128 v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }
int sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// The contour being sent.
struct Contour {
  const int16_t* pts = nullptr;
  int np = 0;
  int32_t dx = 0, dy = 0;
  // One angle per outline point, closing point included; if_path_emit checks np + 1 against this
  // size.
  std::array<int16_t, 8200> angle{};
  Vec at(int i) const { return {pts[2 * i], pts[2 * i + 1]}; }
};
Contour cur;

struct RunState {
  bool strict = true, fresh = true;
  int prev_w = 0, prev_a = 0;
};

int64_t out_coord(int64_t v, int32_t off) {
  // The offset is added before the scaling by 8, and the result saturates at the 32-bit limits.
  const int64_t r = (v + off) * 8;
  return std::clamp<int64_t>(r, INT32_MIN, INT32_MAX);
}

uint16_t emit_line(Vec p) {
  return ops.line_to(ops.ctx, static_cast<int32_t>(out_coord(p.x, cur.dx)), static_cast<int32_t>(out_coord(p.y, cur.dy)));
}

uint16_t emit_curve(Vec b, Vec c, Vec d) {
  return ops.curve_to(ops.ctx, static_cast<int32_t>(out_coord(b.x, cur.dx)), static_cast<int32_t>(out_coord(b.y, cur.dy)),
                      static_cast<int32_t>(out_coord(c.x, cur.dx)), static_cast<int32_t>(out_coord(c.y, cur.dy)),
                      static_cast<int32_t>(out_coord(d.x, cur.dx)), static_cast<int32_t>(out_coord(d.y, cur.dy)));
}

// May the run that began at s continue through the curve point n (its
// intermediate point n - 1, the previous curve point n - 2)?
bool if_path_break(RunState& rs, int s, int n) {
  const Vec prev = cur.at(n - 2), q = cur.at(n - 1), p = cur.at(n);
  rs.fresh = true;
  const int chord = angle_of(p - prev);
  // On a circular arc the half chord lies midway between tangent and full chord, so doubling it
  // and subtracting the chord gives the tangent. A quarter arc with chord 90 and half chords 45
  // and 135 gives 0 at the start and 180 at the end.
  const int t = norm(2 * angle_of(q - prev) - chord);
  const int a = norm(2 * angle_of(p - q) - chord);
  // This replaces the end angle stored by the preceding curve; prev_a still holds that one for the
  // comparison below.
  cur.angle[n - 2] = static_cast<int16_t>(t);
  cur.angle[n - 1] = static_cast<int16_t>(chord);
  cur.angle[n] = static_cast<int16_t>(a);
  const int w = sign(cross(p - prev, q - prev));
  bool brk;
  // A run is cut by length first, while its first curve is accepted untested. After that it breaks
  // when the turn changes side or the tangent jumps by more than 5 degrees.
  if (n - s >= 23) {
    brk = true;
  } else if (n <= s + 2) {
    brk = false;
  } else if (w != rs.prev_w || std::abs(norm(t - rs.prev_a)) > 10) {
    brk = true;
  } else {
    // fresh stays false only when the direction tests are reached. After a break emit_contour
    // copies it into strict, so a run begun by a direction break starts without them.
    rs.fresh = false;
    if (!axial(t)) rs.strict = true;
    if (!rs.strict || axial(a)) {
      brk = false;
    } else if (axial(t) || axial(rs.prev_a)) {
      brk = true;
    } else {
      // Encodes the quadrant as one number: 90 gives 3, 270 gives 1, -90 gives -1 and -270 gives
      // -3.
      auto quadrant = [](int v) { return sign(v) * 2 + sign(180 - std::abs(v)); };
      brk = !(quadrant(a) == quadrant(t) && quadrant(t) == quadrant(rs.prev_a));
    }
  }
  rs.prev_w = w;
  rs.prev_a = a;
  return brk;
}

// Tangent at p0 of the circle through p0, p1, p2.
Vec if_path_tangent(Vec p0, Vec p1, Vec p2) {
  // The tangent points towards p1. For (0,0), (70,30), (100,100) the factor is 5800 / 20000 =
  // 0.29, which gives (41, 1), nearly horizontal. A zero dot product falls back to the chord to
  // p1.
  const Vec d1 = p1 - p0, d2 = p2 - p0;
  const __int128 dp = dot(d1, d2);
  if (dp == 0) return d1;
  const __int128 l2 = dot(d1, d1);
  auto part = [&](int64_t c) {
    const long double v = static_cast<long double>(c) * static_cast<long double>(l2) / (2.0L * static_cast<long double>(dp));
    return static_cast<int64_t>(std::clamp<long double>(v, -4e15L, 4e15L));
  };
  return {d1.x - part(d2.x), d1.y - part(d2.y)};
}

// Direction of a recorded angle (half-degrees) as a vector.
void direction_of(int a, double& dx, double& dy) {
  // Only the line matters, not its sense, so angles are reduced modulo 180 degrees; 270 becomes
  // slope -65536 over 65536.
  int m = ((a % 360) + 360) % 360;
  if (m == 180) {
    dx = 0, dy = 1;
    return;
  }
  const double slope = m < 180 ? tan_table()[m] : -static_cast<double>(tan_table()[360 - m]);
  dx = 65536, dy = slope;
}

bool near_piece(double qx, double qy, double x0, double y0, double x1, double y1) {
  if (qx < std::min(x0, x1) - 60 || qx > std::max(x0, x1) + 60 || qy < std::min(y0, y1) - 60 ||
      qy > std::max(y0, y1) + 60)
    return false;
  const double ddx = x1 - x0, ddy = y1 - y0;
  // The distance is measured along the axis where the piece is shorter, so the division is by the
  // larger difference.
  if (std::fabs(ddx) >= std::fabs(ddy)) {
    if (ddx == 0) return true;
    return std::fabs(y0 + (qx - x0) * ddy / ddx - qy) <= 60;
  }
  return std::fabs(x0 + (qy - y0) * ddx / ddy - qx) <= 60;
}

// Is q within 60 units of the original outline between points i0 and i1?
bool near_outline(double qx, double qy, int i0, int i1) {
  for (int i = i0; i <= i1; i++) {
    const Vec p = cur.at(i);
    if (std::fabs(qx - p.x) <= 60 && std::fabs(qy - p.y) <= 60) return true;
  }
  // The outline between neighbouring points is rebuilt as a quadratic from their recorded angles
  // and tested as eight straight pieces.
  for (int i = i0; i < i1; i++) {
    const Vec a = cur.at(i), b = cur.at(i + 1);
    double ax, ay, bx, by;
    direction_of(cur.angle[i], ax, ay);
    direction_of(cur.angle[i + 1], bx, by);
    // The control point: the two tangent lines intersected, else the chord's midpoint.
    double cx = (a.x + b.x) / 2.0, cy = (a.y + b.y) / 2.0;
    const double det = ax * by - ay * bx;
    if (det != 0) {
      const double u = ((b.x - a.x) * by - (b.y - a.y) * bx) / det;
      const double ix = a.x + u * ax, iy = a.y + u * ay;
      if (std::isfinite(ix) && std::isfinite(iy)) cx = ix, cy = iy;
    }
    double px = a.x, py = a.y;
    for (int j = 1; j <= 8; j++) {
      const double t = j / 8.0, s = 1 - t;
      const double x = s * s * a.x + 2 * s * t * cx + t * t * b.x, y = s * s * a.y + 2 * s * t * cy + t * t * b.y;
      if (near_piece(qx, qy, px, py, x, y)) return true;
      px = x, py = y;
    }
  }
  return false;
}

bool if_path_check(Vec a, Vec b, Vec c, Vec d, int s, int f, int e) {
  // The cubic is sampled at t = 1/4 and 3/4. The first sample must lie near the outline before f,
  // the second near the outline after it.
  const double q1x = (27.0 * a.x + 27.0 * b.x + 9.0 * c.x + d.x) / 64, q1y = (27.0 * a.y + 27.0 * b.y + 9.0 * c.y + d.y) / 64;
  const double q3x = (a.x + 9.0 * b.x + 27.0 * c.x + 27.0 * d.x) / 64, q3y = (a.y + 9.0 * b.y + 27.0 * c.y + 27.0 * d.y) / 64;
  return near_outline(q1x, q1y, s, f) && near_outline(q3x, q3y, f, e);
}

struct Range {
  int s, e;
  Vec t1, t2;
};

uint16_t if_path_fit(int s0, int e0) {
  std::array<Range, 32> stack;
  int top = 0;
  // Both tangents point into the run, the end one being taken with its points in reverse. The run
  // must span at least one curve, that is, two points.
  stack[top++] = {s0, e0, if_path_tangent(cur.at(s0), cur.at(s0 + 1), cur.at(s0 + 2)),
                  if_path_tangent(cur.at(e0), cur.at(e0 - 1), cur.at(e0 - 2))};
  while (top > 0) {
    const Range r = stack[--top];
    const Vec A = cur.at(r.s), D = cur.at(r.e);
    // Parallel tangents do not meet, so the range is sent as a straight line.
    if (cross(r.t1, r.t2) == 0) {
      if (uint16_t st = emit_line(D)) return st;
      continue;
    }
    // The tangent lines through A and D meet at X.
    const long double lambda = static_cast<long double>(cross(D - A, r.t2)) / static_cast<long double>(cross(r.t1, r.t2));
    const long double xx = A.x + lambda * r.t1.x, xy = A.y + lambda * r.t1.y;
    if (!std::isfinite(static_cast<double>(xx)) || std::fabs(static_cast<double>(xx)) > 1e15 ||
        std::fabs(static_cast<double>(xy)) > 1e15) {
      if (uint16_t st = emit_line(D)) return st;
      continue;
    }
    const Vec X{std::llround(static_cast<double>(xx)), std::llround(static_cast<double>(xy))};
    const Vec V1 = X - A, V2 = X - D;
    // Rounding X to whole units can make the two sides parallel, which would leave a zero
    // determinant below.
    if (cross(V1, V2) == 0) {
      if (uint16_t st = emit_line(D)) return st;
      continue;
    }
    // f is the point whose tangent is closest to the chord's direction. A range of a single curve
    // skips the loop and keeps its midpoint.
    int f = (r.s + r.e) / 2;
    const int target = angle_of(D - A);
    int best = 1 << 30;
    for (int i = r.s + 2; i <= r.e - 1; i++) {
      const int dist = std::abs(norm(cur.angle[i] - target));
      if (dist < best) best = dist, f = i;
    }
    const Vec M = cur.at(f);
    // The cubic must pass through M at t = 1/2, which gives alpha * V1 + beta * V2 = (8M - 4A -
    // 4D) / 3. For A (0,0), D (100,100), X (100,0) and M (70,30) both factors are 0.533, so B is
    // (53,0) and C is (100,47).
    const double lx = (8.0 * M.x - 4.0 * A.x - 4.0 * D.x) / 3, ly = (8.0 * M.y - 4.0 * A.y - 4.0 * D.y) / 3;
    const double det = static_cast<double>(cross(V1, V2));
    const double alpha = (lx * V2.y - ly * V2.x) / det, beta = (V1.x * ly - V1.y * lx) / det;
    bool ok = alpha >= 0 && beta >= 0 && !(alpha > 1 && beta > 1);
    Vec B, C;
    if (ok) {
      B = {A.x + std::llround(alpha * V1.x), A.y + std::llround(alpha * V1.y)};
      C = {D.x + std::llround(beta * V2.x), D.y + std::llround(beta * V2.y)};
      ok = if_path_check(A, B, C, D, r.s, f, r.e);
    }
    if (ok) {
      if (uint16_t st = emit_curve(B, C, D)) return st;
      continue;
    }
    if (r.e - r.s > 2 && top + 2 <= static_cast<int>(stack.size())) {
      // A split must fall on a curve endpoint, an even distance from s, with a whole curve left
      // after it. In 0..6, f 3 moves to 4, and f 5 moves to 6 and then back to 4.
      if ((f - r.s) & 1) f++;
      if (f >= r.e) f = r.e - 2;
      const Vec P = cur.at(f);
      // The later half is pushed first, so the earlier half is popped and sent first and the
      // output stays in contour order.
      stack[top++] = {f, r.e, if_path_tangent(P, cur.at(f + 1), cur.at(f + 2)), r.t2};
      stack[top++] = {r.s, f, r.t1, if_path_tangent(P, cur.at(f - 1), cur.at(f - 2))};
      continue;
    }
    // When no split is possible, two curves through M still carry the path to D.
    if (uint16_t st = emit_curve(A + r.t1, A + r.t1, M)) return st;
    if (uint16_t st = emit_curve(D + r.t2, D + r.t2, D)) return st;
  }
  return 0;
}

uint16_t emit_contour(const IfContour& c, bool curves) {
  if (uint16_t st = ops.begin_contour(ops.ctx, c.direction ? 1 : 0)) return st;
  cur.pts = c.points;
  cur.np = c.np;
  const Vec first = cur.at(0);
  if (uint16_t st = ops.move_to(ops.ctx, static_cast<int32_t>(out_coord(first.x, cur.dx)),
                                static_cast<int32_t>(out_coord(first.y, cur.dy))))
    return st;
  RunState rs;
  int s = 0, pos = 0;
  for (int i = 0; i < c.n; i++) {
    // A line takes one point and a curve two. Without midpoints every segment is sent as a line.
    // The last segment may end at index np, the copy of the first point.
    if (!curves || (c.flags[i] & 1)) {
      pos++;
      if (uint16_t st = emit_line(cur.at(pos))) return st;
      s = pos;
      rs.strict = true;
      continue;
    }
    const int n = pos + 2;
    // The new curve cannot join, so the run up to its start is sent and the curve opens the next
    // run.
    if (if_path_break(rs, s, n)) {
      if (uint16_t st = if_path_fit(s, n - 2)) return st;
      s = n - 2;
      rs.strict = rs.fresh;
    }
    pos = n;
    const bool next_curve = i + 1 < c.n && !(c.flags[i + 1] & 1);
    if (!next_curve || pos >= c.np) {
      if (uint16_t st = if_path_fit(s, pos)) return st;
      s = pos;
      rs.strict = rs.fresh;
    }
  }
  return ops.end_contour(ops.ctx);
}

}  // namespace

void if_path_set_ops(const IfPathOps& o) { ops = o; }
const int16_t* if_atan_table() { return atan_table().data(); }
const int32_t* if_tan_table() { return tan_table().data(); }
int if_angle(int32_t x, int32_t y) { return angle_of({x, y}); }

uint16_t if_path_emit(int32_t dx, int32_t dy) {
  // All five callbacks are needed; if one is missing nothing is sent.
  if (!ops.begin_contour || !ops.move_to || !ops.line_to || !ops.curve_to || !ops.end_contour) return 950;
  cur.dx = dx, cur.dy = dy;
  const bool curves = if_char().with_midpoints;
  IfContour c;
  for (bool more = ifont_first_contour(c); more; more = ifont_next_contour(c)) {
    if (c.np + 1 > static_cast<int>(cur.angle.size())) return 703;
    if (uint16_t st = emit_contour(c, curves)) return st;
  }
  return 0;
}
