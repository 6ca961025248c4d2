// Segment contact, point in polygon, circles and weeding.
#include "vkfeat/segments.h"

#include <algorithm>
#include <cmath>

namespace {

double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

}  // namespace

void DCROSS(const double& x1, const double& y1, const double& x2, const double& y2, const double& x3,
            const double& y3, const double& x4, const double& y4, const double& tol, double* xa, double* xb,
            int& code) {
  code = 0;
  double rx = x2 - x1, ry = y2 - y1, sx = x4 - x3, sy = y4 - y3;
  double rr = rx * rx + ry * ry, ss = sx * sx + sy * sy;
  double t2 = tol * tol;
  double denom = cross(rx, ry, sx, sy);
  double qpx = x3 - x1, qpy = y3 - y1;
  // Squared distance of point (px,py) from segment a-b, and its nearest point.
  auto near = [](double px, double py, double ax, double ay, double bx, double by, double& nx, double& ny) {
    double dx = bx - ax, dy = by - ay, l = dx * dx + dy * dy;
    // A segment of no length gives t = 0, so the distance is measured to its single point without
    // dividing by zero.
    double t = l > 0 ? ((px - ax) * dx + (py - ay) * dy) / l : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    nx = ax + t * dx;
    ny = ay + t * dy;
    return (px - nx) * (px - nx) + (py - ny) * (py - ny);
  };
  double len = std::sqrt(std::max(rr, ss));
  // The bound grows with the squared lengths: two unit segments count as parallel when the cross
  // product is at most 2e-12.
  bool parallel = std::fabs(denom) <= 1e-12 * std::max(1.0, rr + ss);
  if (parallel || len == 0.0) {
    // Collinear within the tolerance: the common stretch, if any.
    double nx, ny;
    bool colinear = near(x3, y3, x1, y1, x2, y2, nx, ny) <= t2 || near(x4, y4, x1, y1, x2, y2, nx, ny) <= t2 ||
                    near(x1, y1, x3, y3, x4, y4, nx, ny) <= t2 || near(x2, y2, x3, y3, x4, y4, nx, ny) <= t2;
    if (!colinear) return;
    // The cross product divided by the length of the first segment is the distance of point 3 from
    // its line, which must stay within tol.
    if (std::fabs(cross(rx, ry, qpx, qpy)) > (tol + 1e-12 * std::max(1.0, rr)) * std::sqrt(rr) && rr > 0) return;
    if (rr == 0.0) {
      if (near(x1, y1, x3, y3, x4, y4, nx, ny) <= t2) {
        code = 1;
        xa[0] = x1;
        xa[1] = y1;
      }
      return;
    }
    // Positions of points 3 and 4 along the first segment, 0 at its start and 1 at its end. For
    // (0,0)-(10,0) and (4,0)-(14,0) they are 0.4 and 1.4, clipped to 0.4 and 1: the common stretch
    // runs from (4,0) to (10,0) and code is -1.
    double ta = (qpx * rx + qpy * ry) / rr;
    double tb = ((x4 - x1) * rx + (y4 - y1) * ry) / rr;
    double lo = std::max(0.0, std::min(ta, tb)), hi = std::min(1.0, std::max(ta, tb));
    // The tolerance as a fraction of the first segment, so collinear segments with a gap of up to
    // tol still meet in a point.
    double slack = tol / std::sqrt(rr);
    if (lo > hi + slack) return;
    // Returns the given coordinates at end points instead of computed ones, so shared vertices
    // stay bit-identical.
    auto at = [&](double t, double* p) {
      if (t <= 0.0) { p[0] = x1; p[1] = y1; }
      else if (t >= 1.0) { p[0] = x2; p[1] = y2; }
      else if (t == ta) { p[0] = x3; p[1] = y3; }
      else if (t == tb) { p[0] = x4; p[1] = y4; }
      else { p[0] = x1 + t * rx; p[1] = y1 + t * ry; }
    };
    at(lo, xa);
    at(std::max(lo, hi), xb);
    code = (hi - lo) * std::sqrt(rr) > tol ? -1 : 1;
    return;
  }
  // Solves p1 + t*r = p3 + u*s. For (0,0)-(4,0) and (1,-1)-(1,3), denom is 16 and both t and u are
  // 0.25, giving (1,0).
  double t = cross(qpx, qpy, sx, sy) / denom;
  double u = cross(qpx, qpy, rx, ry) / denom;
  double px = x1 + t * rx, py = y1 + t * ry;
  // Snap to end points within the tolerance, so a meeting at a vertex is
  // reported as exactly that vertex.
  const double ends[4][2] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  double nx, ny;
  for (const auto& e : ends) {
    // The added 1e-24 lets end points about 1e-12 apart match even with a tol of zero.
    bool on_a = near(e[0], e[1], x1, y1, x2, y2, nx, ny) <= t2 + 1e-24;
    bool on_b = near(e[0], e[1], x3, y3, x4, y4, nx, ny) <= t2 + 1e-24;
    if (on_a && on_b) {
      code = 1;
      xa[0] = e[0];
      xa[1] = e[1];
      return;
    }
  }
  const double eps = 1e-12;
  if (t < -eps || t > 1 + eps || u < -eps || u > 1 + eps) return;
  code = 1;
  xa[0] = px;
  xa[1] = py;
}

int PIPOLY(const double& x, const double& y, const int& n, const double* xy) {
  bool inside = false;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    double xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
    // Each edge crossed by the ray towards greater x flips the result. The half-open test on y
    // counts a vertex shared by two edges consistently and skips horizontal edges, so the division
    // never meets yj equal to yi.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside ? 1 : 0;
}

int genarcC(double cx, double cy, double r, double a0, double a1, int maxpts, double* out) {
  // At least two points are written, so out needs room for 2 * max(2, maxpts) doubles.
  int n = std::max(2, maxpts);
  for (int i = 0; i < n; ++i) {
    double a = i == n - 1 ? a1 : a0 + (a1 - a0) * i / (n - 1);
    out[2 * i] = cx + r * std::cos(a);
    out[2 * i + 1] = cy + r * std::sin(a);
  }
  // A full turn ends exactly where it began.
  if (std::fabs(std::fabs(a1 - a0) - 6.283185307179586) < 1e-12) {
    out[2 * n - 2] = out[0];
    out[2 * n - 1] = out[1];
  }
  return n;
}

int dweedC(double* xy, int n, double mode, double tol) {
  if (n <= 1) return std::max(n, 0);
  double t2 = tol * tol;
  int k = 1;
  for (int i = 1; i < n; ++i) {
    double dx = xy[2 * i] - xy[2 * (k - 1)], dy = xy[2 * i + 1] - xy[2 * (k - 1) + 1];
    bool last = i == n - 1 && mode < 0;
    if (dx * dx + dy * dy < t2 && !last) continue;
    // With k at 1 the near neighbour is the first point, which is kept and the last one appended.
    // For x = 0, 1, 5, 5.5 with tol 2, a negative mode leaves 0 and 5.5, any other mode 0 and 5.
    if (last && dx * dx + dy * dy < t2 && k > 1) --k;  // the last point replaces a near neighbour
    xy[2 * k] = xy[2 * i];
    xy[2 * k + 1] = xy[2 * i + 1];
    ++k;
  }
  return k;
}
