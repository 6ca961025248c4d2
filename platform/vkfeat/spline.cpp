/*
 * Turns a line into a denser polyline along a smooth cubic curve. SPLINE makes one Hermite span
 * per pair of neighbouring points, and refine halves it until its chords lie close enough,
 * appending to one vector shared by the spans. The output array is filled only after the whole
 * curve has proved to fit.
 */
#include "vkfeat/spline.h"

#include <cmath>
#include <vector>

namespace {

struct P {
  double x, y;
};

// One span of the curve in Hermite form.
struct Span {
  P a, b, ta, tb;
  P at(double t) const {
    const double t2 = t * t, t3 = t2 * t;
    const double h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
    return {h00 * a.x + h10 * ta.x + h01 * b.x + h11 * tb.x, h00 * a.y + h10 * ta.y + h01 * b.y + h11 * tb.y};
  }
};

double off_chord(P p, P a, P b) {
  const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
  // Coinciding ends give no direction to measure from and would divide by zero, so the distance to
  // the point itself counts.
  if (len == 0) return std::hypot(p.x - a.x, p.y - a.y);
  return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / len;
}

// Points of the span after parameter t0 up to t1 (t1's point included).
void refine(const Span& s, double t0, double t1, double tol, int depth, size_t limit, std::vector<P>& out) {
  if (out.size() > limit) return;
  const P a = s.at(t0), b = s.at(t1);
  bool flat = true;
  // Three probes, because an S-shaped span can cross its chord at the middle and look flat there.
  for (double f : {0.25, 0.5, 0.75})
    if (off_chord(s.at(t0 + f * (t1 - t0)), a, b) > tol) flat = false;
  if (flat || depth >= 16) {
    out.push_back(b);
    return;
  }
  const double tm = (t0 + t1) / 2;
  refine(s, t0, tm, tol, depth + 1, limit, out);
  refine(s, tm, t1, tol, depth + 1, limit, out);
}

}  // namespace

void SPLINE(const int& n, const double* xy, const double& tolerance, const int& room, int& m, double* out,
            int& status) {
  m = 0;
  status = -1;
  if (n < 1 || room < n || !(tolerance > 0)) return;
  std::vector<P> p(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) p[i] = {xy[2 * i], xy[2 * i + 1]};
  std::vector<P> curve{p[0]};
  const auto tangent = [&](int i) -> P {
    const P lo = p[i > 0 ? i - 1 : 0], hi = p[i < n - 1 ? i + 1 : n - 1];
    // An end point has one neighbour and takes the full difference, an inner point half of that
    // between its neighbours: x values 0, 4, 10 give tangents 4, 5, 6.
    const double f = (i > 0 && i < n - 1) ? 0.5 : 1.0;
    return {(hi.x - lo.x) * f, (hi.y - lo.y) * f};
  };
  for (int i = 0; i + 1 < n; ++i) {
    refine(Span{p[i], p[i + 1], tangent(i), tangent(i + 1)}, 0.0, 1.0, tolerance, 0, static_cast<size_t>(room), curve);
    if (static_cast<int>(curve.size()) > room) return;
  }
  for (size_t k = 0; k < curve.size(); ++k) out[2 * k] = curve[k].x, out[2 * k + 1] = curve[k].y;
  m = static_cast<int>(curve.size());
  status = 0;
}
