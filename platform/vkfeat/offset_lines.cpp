// Offset lines with their point map, chord distance and three-point arcs.
#include "vkfeat/offset_lines.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Unit direction of the segment from point s to s + 1; false when its two
// points coincide.
bool direction(const double* xy, int s, double& ux, double& uy) {
  const double dx = xy[2 * s + 2] - xy[2 * s], dy = xy[2 * s + 3] - xy[2 * s + 1];
  const double l = std::sqrt(dx * dx + dy * dy);
  if (l == 0.0) return false;
  ux = dx / l;
  uy = dy / l;
  return true;
}

// Where the offset line of a segment (direction u, right normal n, through
// p moved by d) crosses the line perpendicular to m at distance len from p.
void square_point(const double* p, double ux, double uy, double d, double mx, double my, double len, double* q) {
  const double nx = uy, ny = -ux;
  const double um = ux * mx + uy * my;
  const double t = std::fabs(um) > 1e-12 ? (len - d * (nx * mx + ny * my)) / um : 0.0;
  q[0] = p[0] + d * nx + t * ux;
  q[1] = p[1] + d * ny + t * uy;
}

}  // namespace

void OFFGEN(const int& n, const double* xy, const double&, const double& offset, const double& tol, double* out,
            int& nout, int* map) {
  nout = 0;
  if (n < 1) return;
  const auto copy = [&] {
    std::copy(xy, xy + 2 * n, out);
    for (int i = 0; i < n; ++i) map[i] = i + 1;
    nout = n;
  };
  if (n < 2 || offset == 0.0) return copy();
  const bool closed = n > 3 && xy[0] == xy[2 * n - 2] && xy[1] == xy[2 * n - 1];
  double d = offset;
  if (closed) {
    double area = 0;
    for (int i = 0; i + 1 < n; ++i) area += xy[2 * i] * xy[2 * i + 3] - xy[2 * i + 1] * xy[2 * i + 2];
    if (area < 0) d = -d;  // clockwise: outward is to the left
  }
  const int segs = n - 1;
  // The first and the last segment of some length.
  int first = -1, last = -1;
  double fx = 0, fy = 0, lx = 0, ly = 0;
  for (int s = 0; s < segs && first < 0; ++s)
    if (direction(xy, s, fx, fy)) first = s;
  if (first < 0) return copy();  // every point the same
  for (int s = segs - 1; s >= 0 && last < 0; --s)
    if (direction(xy, s, lx, ly)) last = s;
  double limit = tol > 0 ? std::max(4.0, std::fabs(offset) / tol) : 1e3;
  limit = std::min(limit, 1e3);
  // Incoming segment: the last one of some length before the point;
  // outgoing: the first one at or after it.
  double ax = closed ? lx : fx, ay = closed ? ly : fy;
  int next = first;
  double bx = fx, by = fy;
  const int points = closed ? n - 1 : n;
  for (int i = 0; i < points; ++i) {
    if (next < i) {
      int s = i;
      while (s < segs && !direction(xy, s, bx, by)) ++s;
      if (s < segs) {
        next = s;
      } else {
        next = segs;  // past the last segment: straight on, or round a ring
        bx = closed ? fx : ax, by = closed ? fy : ay;
      }
    }
    if (!closed && i == 0) ax = bx, ay = by;
    const double* p = xy + 2 * i;
    const double nax = ay, nay = -ax, nbx = by, nby = -bx;
    const double sx = nax + nbx, sy = nay + nby;
    const double denom = 1.0 + (nax * nbx + nay * nby);
    if (denom > 1e-12 && 2.0 / denom <= limit * limit) {
      out[2 * nout] = p[0] + d * sx / denom;
      out[2 * nout + 1] = p[1] + d * sy / denom;
      map[i] = ++nout;
    } else {
      // A sharp turn: square the corner off where the mitre reaches the
      // limit, the midpoint of the two points on the mitre's line.
      double mx = ax, my = ay;  // a turn straight back goes on ahead
      const double sl = std::sqrt(sx * sx + sy * sy);
      if (sl > 1e-9) mx = (d > 0 ? sx : -sx) / sl, my = (d > 0 ? sy : -sy) / sl;
      const double len = limit * std::fabs(d);
      square_point(p, ax, ay, d, mx, my, len, out + 2 * nout);
      square_point(p, bx, by, d, mx, my, len, out + 2 * nout + 2);
      map[i] = -(nout + 1);
      nout += 2;
    }
    if (next == i) ax = bx, ay = by;
  }
  if (closed) {
    out[2 * nout] = out[0];
    out[2 * nout + 1] = out[1];
    map[n - 1] = ++nout;
  }
}

double SDIST(const double* p1, const double* p3, const double* p2) {
  const double dx = p3[0] - p1[0], dy = p3[1] - p1[1];
  const double l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? ((p2[0] - p1[0]) * dx + (p2[1] - p1[1]) * dy) / l2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p2[0] - (p1[0] + t * dx), p2[1] - (p1[1] + t * dy));
}

void A3PNT(const double* p1, const double* p2, const double* p3, const double& tol, const int& maxpts, int& n,
           double* out, int& status) {
  n = 0;
  status = -1;
  if (maxpts < 3) return;
  // Centre: where the perpendicular bisectors of p1-p2 and p2-p3 meet.
  const double ax = p2[0] - p1[0], ay = p2[1] - p1[1], bx = p3[0] - p2[0], by = p3[1] - p2[1];
  const double det = 2.0 * (ax * by - ay * bx);
  const double scale = (ax * ax + ay * ay) + (bx * bx + by * by);
  if (scale == 0.0 || std::fabs(det) <= 1e-12 * scale) return;
  const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by;
  // Centre relative to p2.
  const double cx = (-a2 * by - b2 * ay) / det, cy = (a2 * bx + b2 * ax) / det;
  const double ox = p2[0] + cx, oy = p2[1] + cy;
  const double r = std::hypot(cx, cy);
  const double t1 = std::atan2(p1[1] - oy, p1[0] - ox), t3 = std::atan2(p3[1] - oy, p3[0] - ox);
  // Turning counter-clockwise when p1, p2, p3 turn left.
  double sweep = t3 - t1;
  if (det > 0) {
    if (sweep <= 0) sweep += 2 * kPi;
  } else if (sweep >= 0) {
    sweep -= 2 * kPi;
  }
  int segments = maxpts - 1;
  if (tol > 0) {
    const double half = tol < r ? std::acos(1.0 - tol / r) : kPi / 2;
    segments = std::max(2, static_cast<int>(std::ceil(std::fabs(sweep) / (2 * half))));
    if (segments + 1 > maxpts) return;
  }
  for (int k = 0; k <= segments; ++k) {
    const double t = t1 + sweep * k / segments;
    out[2 * k] = ox + r * std::cos(t);
    out[2 * k + 1] = oy + r * std::sin(t);
  }
  out[0] = p1[0], out[1] = p1[1];
  out[2 * segments] = p3[0], out[2 * segments + 1] = p3[1];
  n = segments + 1;
  status = 0;
}
