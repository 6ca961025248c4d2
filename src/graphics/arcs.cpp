// Arcs, circles and spirals as chains of chords through DRAW, and the
// chord fineness.
#include <algorithm>
#include <cmath>

#include "graphics/igl.h"

namespace {
constexpr double kMaxStep = 1.0471967;  // 60 degrees

// A point coincides with another when a quarter of their difference, in
// single precision, does not change it.
bool coincide(double px, double py, double qx, double qy) {
  // The tolerance scales with the size of p's coordinates: near 1000 floats lie about 0.00006
  // apart, so differences below about 0.00012 count as none, while near zero it shrinks towards
  // exact equality.
  const float x = float(px), y = float(py);
  return x + float(0.25 * (px - qx)) == x && y + float(0.25 * (py - qy)) == y;
}

void draw(double x, double y) { DRAW(float(x), float(y)); }
void move(double x, double y) { MOVE(float(x), float(y)); }
}  // namespace

// Angles are in radians, and radius runs linearly with angle, so unequal radii give a spiral. No
// move to the start is made: the first chord leaves from wherever the current position is, so
// callers must already be there.
void EMARC(const float& a0, const float& r0, const float& a1, const float& r1, const float& cx, const float& cy) {
  IglCmn& g = iglcmn();
  const int relative = g.vec_relative;
  float x0 = cx, y0 = cy;
  if (relative) {
    float gx = 0, gy = 0;
    // In relative mode the centre is an offset. Going to device coordinates before VECABS and back
    // afterwards turns it into an absolute point for the chords below.
    TRAN2(cx, cy, gx, gy);
    VECABS();
    REVTRN(gx, gy, x0, y0);
  }
  const float m = std::max(r0, r1);
  float ox = 0, oy = 0, mx = 0, my = 0;
  TRAN2(0.0f, 0.0f, ox, oy);
  TRAN2(m, m, mx, my);
  // Sixth root of a squared length, so the cube root of the radius's device size: chords shorten
  // in angle as arcs grow. With grain 0.8 and length 64, size is 4 and step 0.2, giving a full
  // circle 32 chords.
  double size = std::pow(double(mx - ox) * (mx - ox) + double(my - oy) * (my - oy), 0.166666);
  const double grain = g.grain;
  if (grain / kMaxStep > size) size = grain / kMaxStep;
  const double step = grain / size;
  const double sweep = std::fabs(double(a0) - a1);
  // A step of 0 (no GRAIN yet) gives two chords; no arc takes more chords
  // than the limit.
  double n = step > 0 ? std::floor(sweep / step + 0.99) : 0;
  // The negated test also catches NaN.
  if (!(n <= IGL_ARC_CHORDS)) n = IGL_ARC_CHORDS;
  const double dt = n > 2 ? 1.0 / n : 0.5;
  for (int k = 1; k * dt <= 1.0; ++k) {
    const double t = k * dt;
    const double a = a0 + (double(a1) - a0) * t, r = r0 + (double(r1) - r0) * t;
    draw(x0 + r * std::cos(a), y0 + r * std::sin(a));
  }
  // Rounding in k * dt can end the loop short of t = 1; this lands on the exact end.
  draw(x0 + double(r1) * std::cos(a1), y0 + double(r1) * std::sin(a1));
  g.vec_relative = relative;
}

void DPOLAR(const float& r, const float& theta) {
  const float rec[2] = {r, theta};
  PSCAP(6, 0, nullptr, 2, rec);
  IglCmn& g = iglcmn();
  IglAbsolute absolute;
  if (!g.polar_valid) {
    float x = 0, y = 0;
    REVTRN(g.cur_x, g.cur_y, x, y);
    const double dx = double(x) - g.pivot[0], dy = double(y) - g.pivot[1];
    const double radius = std::hypot(dx, dy);
    // At the pivot the direction is undefined, so angle 0 is taken.
    g.polar_position[0] = radius > g.epsilon ? float(std::atan2(dy, dx)) : 0.0f;
    g.polar_position[1] = float(radius);
  }
  float angle = g.angle_factor * theta, radius = r;
  if (absolute.was_relative()) angle += g.polar_position[0], radius += g.polar_position[1];
  if (g.skip_next)
    draw(g.pivot[0] + double(radius) * std::cos(angle), g.pivot[1] + double(radius) * std::sin(angle));
  else
    EMARC(g.polar_position[0], g.polar_position[1], angle, radius, g.pivot[0], g.pivot[1]);
  // Stored only after drawing, because EMARC reads its start through references to these fields.
  // The angle keeps whole turns: after 370 degrees, an absolute 380 sweeps 10 degrees.
  g.polar_position[0] = angle;
  g.polar_position[1] = radius;
  g.polar_valid = 1;
  igl_done(6);
}

void ARC(const float& r, const float& a1, const float& a2) {
  const float rec[3] = {r, a1, a2};
  PSCAP(4, 0, nullptr, 3, rec);
  {
    IglAbsolute absolute;
    IglCmn& g = iglcmn();
    if (!(r > 0.0f)) {
      igl_fail(1, 4, 1);
    } else {
      float cx = 0, cy = 0;
      WHERE(cx, cy);
      const float s = g.angle_factor * a1, e = g.angle_factor * a2;
      // The sweep runs directly from s to e without wrapping: 350 to 10 degrees goes 340 degrees
      // backwards.
      move(cx + double(r) * std::cos(s), cy + double(r) * std::sin(s));
      EMARC(s, r, e, r, cx, cy);
      MOVE(cx, cy);
    }
  }
  igl_done(4);
}

void ARC3PT(const float& x2, const float& y2, const float& x3, const float& y3) {
  const float rec[4] = {x2, y2, x3, y3};
  PSCAP(15, 0, nullptr, 4, rec);
  IglCmn& g = iglcmn();
  float wx = 0, wy = 0;
  WHERE(wx, wy);
  const double p1x = wx, p1y = wy;
  // Both points are offsets from the current position, p3 not from p2. This must be read before
  // absolute mode is set below.
  const double base_x = g.vec_relative ? p1x : 0, base_y = g.vec_relative ? p1y : 0;
  const double p2x = x2 + base_x, p2y = y2 + base_y, p3x = x3 + base_x, p3y = y3 + base_y;
  {
    IglAbsolute absolute;
    const double pi = g.pi;
    if (coincide(p2x, p2y, p1x, p1y) || coincide(p3x, p3y, p2x, p2y)) {
      draw(p2x, p2y);
      draw(p3x, p3y);
    } else if (coincide(p3x, p3y, p1x, p1y)) {
      // Start and end meet, so p1 to p2 is taken as the diameter of a full circle.
      const double cx = (p1x + p2x) / 2, cy = (p1y + p2y) / 2;
      const double radius = std::hypot(p2x - p1x, p2y - p1y) / 2;
      const double a0 = std::atan2(p1y - cy, p1x - cx);
      EMARC(float(a0), float(radius), float(a0 + 2 * pi), float(radius), float(cx), float(cy));
    } else {
      const double ax = p1x - p2x, ay = p1y - p2y, bx = p3x - p2x, by = p3y - p2y;
      // Negative d means p1, p2, p3 turn counterclockwise; near zero, relative to its two
      // products, means collinear.
      const double d = ax * by - ay * bx;
      if (std::fabs(d) > 0.03 * std::max(std::fabs(ax * by), std::fabs(ay * bx))) {
        const double aa = ax * ax + ay * ay, bb = bx * bx + by * by;
        const double cx = p2x + (by * aa - bb * ay) / (2 * d), cy = p2y + (bb * ax - aa * bx) / (2 * d);
        const double radius = std::hypot(cx - p2x, cy - p2y);
        const double a0 = std::atan2(p1y - cy, p1x - cx);
        double a1 = std::atan2(p3y - cy, p3x - cx);
        // atan2 wraps at pi, so a turn is added or removed to make the sweep pass through p2:
        // counterclockwise from 90 to -90 degrees becomes 90 to 270.
        if (d < 0 && a1 < a0) a1 += 2 * pi;
        if (d >= 0 && a1 > a0) a1 -= 2 * pi;
        EMARC(float(a0), float(radius), float(a1), float(radius), float(cx), float(cy));
      } else if (std::fabs(float(2 * p2x - p1x - p3x)) <= std::fabs(float(p1x - p3x)) &&
                 std::fabs(float(2 * p2y - p1y - p3y)) <= std::fabs(float(p1y - p3y))) {
        // Here p2 lies between the others on both axes, so the straight path visits them in order.
        draw(p2x, p2y);
        draw(p3x, p3y);
      } else {
        // The circle through the points passes through infinity: the two
        // rays of the line pointing away from each other, cut at the surface.
        float sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;
        REVTRN(0.0f, 0.0f, sx0, sy0);
        REVTRN(g.dev_width, g.dev_height, sx1, sy1);
        const double lo[2] = {std::min(sx0, sx1), std::min(sy0, sy1)};
        const double hi[2] = {std::max(sx0, sx1), std::max(sy0, sy1)};
        const double p[2] = {p1x, p1y}, dir[2] = {p3x - p1x, p3y - p1y};
        // Clips p1 + t * dir to the surface, with p1 at t = 0 and p3 at t = 1. For x from 0 to 10,
        // p1 at 2 and p3 at 6 on a horizontal line, t spans -0.5 to 2: draw 2 to 0, jump to 10,
        // draw back to 6.
        double tlo = -INFINITY, thi = INFINITY;
        for (int k = 0; k < 2; ++k) {
          // A line parallel to this axis's edges puts no bound on t, and dividing would fail.
          if (dir[k] == 0) continue;
          double t0 = (lo[k] - p[k]) / dir[k], t1 = (hi[k] - p[k]) / dir[k];
          if (t0 > t1) std::swap(t0, t1);
          tlo = std::max(tlo, t0), thi = std::min(thi, t1);
        }
        if (std::isfinite(tlo) && std::isfinite(thi) && tlo <= thi) {
          draw(p1x + tlo * dir[0], p1y + tlo * dir[1]);
          move(p1x + thi * dir[0], p1y + thi * dir[1]);
          draw(p3x, p3y);
        } else {
          move(p3x, p3y);
        }
      }
    }
  }
  igl_done(15);
}

void GRAIN(const float& gr) {
  PSCAP(116, 0, nullptr, 1, &gr);
  if (gr < 0.0f || gr > 1.0f) igl_fail(0, 116, 1);
  // Maps 0, 0.5 and 1 to 0.2, 0.8 and 1.8; EMARC's angular step is proportional to this, so larger
  // values give coarser arcs.
  iglcmn().grain = 0.8f * gr * gr + 0.8f * gr + 0.2f;
  igl_done(116);
}
